/*
 * Runs load_archive_table on a QThread while a local event loop keeps the window painting, then
 * copies the result into the channel. A 50 ms timer creates the progress dialog once the delay has
 * passed and maps the worker's atomic done and total counters onto 1000 steps. The worker writes
 * code, error and the table through references, and they are read only after worker->wait().
 * `channel` is used as an index with no range check.
 */
#include "charts/archive_load.h"

#include "chart/archive_reader.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

constexpr int PROGRESS_STEPS = 1000;
constexpr int PROGRESS_REFRESH_MS = 50;

}

log_read_code load_archive_waiting(QWidget* parent, const QString& path, int channel, QString* error_text,
                                   t_log_scan* scan)
{
    // The worker reads its own copies: the channel record may not change
    // under it, and the chart keeps drawing the old table meanwhile.
    const t_dsp_chan chan = common_setup.dsp_chan_arch[channel];
    auto table = std::make_unique<float[]>(SMP_BUF_LEN);
    archive_progress progress;
    log_read_code code = LOGRD_OK;
    QString error;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The lambda captures locals by reference; they outlive the thread because worker->wait() runs
    // before the function returns.
    std::unique_ptr<QThread> worker(QThread::create(
        [&] { code = load_archive_table(path, chan, table.get(), &error, &progress, scan); }));
    QEventLoop wait;
    QObject::connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);

    std::unique_ptr<QProgressDialog> bar;
    QTimer refresh;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&refresh, &QTimer::timeout, &wait, [&] {
        if (!bar) {
            if (clock.elapsed() < ARCHIVE_PROGRESS_DELAY_MS)
                return;
            bar = std::make_unique<QProgressDialog>(QFileInfo(path).fileName(), QString(), 0, PROGRESS_STEPS, parent);
            bar->setObjectName(QStringLiteral("x_dlg_archive_progress"));
            bar->setWindowTitle(get_msg_text(MSG_TITLE_INFO));
            bar->setWindowModality(Qt::WindowModal);
            bar->setMinimumDuration(0);
            bar->setAutoClose(false);
            bar->setAutoReset(false);
            bar->show();
        }
        const int64_t total = progress.total.load(std::memory_order_relaxed);
        const int64_t done = progress.done.load(std::memory_order_relaxed);
        // Until the file is read the bar only shows that something happens.
        if (total <= 0)
            bar->setRange(0, 0);
        else {
            bar->setRange(0, PROGRESS_STEPS);
            // done 250 of total 1000 gives 250 steps; the min caps the value at 1000 when done
            // passes total.
            bar->setValue(int(std::min<int64_t>(PROGRESS_STEPS, done * PROGRESS_STEPS / total)));
        }
    });
    refresh.start(PROGRESS_REFRESH_MS);
    worker->start();
    // A thread already finished gives no quit to come, so the loop is skipped.
    if (!worker->isFinished())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    refresh.stop();
    // The progress dialog is destroyed before the cursor is restored.
    bar.reset();
    QApplication::restoreOverrideCursor();

    t_arch_stat& arch = m_stat.arch_stat[channel];
    // The table is copied whatever the code; only load_file is cleared when the load failed.
    std::copy(table.get(), table.get() + SMP_BUF_LEN, std::begin(arch.smp_tab));
    arch.meas_idx = chan.meas_mode;
    arch.load_file = code == LOGRD_OK ? path : QString();
    if (error_text)
        *error_text = error;
    return code;
}
