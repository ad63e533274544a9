// The window beside another program that logs the device: how long after a
// sample fell due the status group shows it.
//
// The window (offscreen, in this process) starts on a device whose port
// another program holds (flock), so it follows the device's day log. This
// benchmark plays the logging program: a slot falls due every 200 ms, and
// once a second the slots due since the last append are appended to the log
// in one write, as the logger does. Each line carries its slot index as raw
// count, so the status group's raw-count label tells which slot it shows.
//
//   BM_FollowedSampleShown   for every slot, the time from its due time to
//                            the first look (every 5 ms) at the label that
//                            shows it or a later slot, over 40 s after 5 s
//                            of settling: mean_ms and max_ms
//
// The due time stands for the logger's poll; a real logger polls each
// device within its 200 ms slot, so its samples are due no later.

#include "quick_run.h"
#include "qt_bench_main.h"
#include "dlg_setup.h"
#include "main_form.h"

#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "support/logged_devices.h"
#include "support/port_lock_holder.h"
#include "support/pty_device.h"
#include "support/temp_data_home.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <bit>
#include <map>
#include <memory>

namespace {

constexpr int SLOT_MS = 200;
constexpr int APPEND_MS = 1000;
const int SETTLE_MS = bench_span(5000, 2000);
const int MEASURE_MS = bench_span(40000, 3000);

void append_lines(const QString& path, int32_t first, int32_t last)
{
    QByteArray text;
    for (int32_t i = first; i <= last; ++i) {
        char line[LOG_LINE_LEN];
        encode_log_line(line, static_cast<uint32_t>(i), 215, static_cast<uint32_t>(i),
                        std::bit_cast<uint32_t>(12.5f));
        text.append(line, LOG_LINE_LEN);
        text.append("\r\n");
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(text) != text.size())
        qFatal("cannot append to %s", qPrintable(path));
}

void BM_FollowedSampleShown(benchmark::State& state)
{
    const int32_t now = clock_slot(clock_now());
    if (now < 200 || now > SLOTS_PER_DAY - (SETTLE_MS + MEASURE_MS) / SLOT_MS - 200) {
        state.SkipWithError("too close to midnight");
        return;
    }
    temp_data_home home;
    reset_texts();
    apply_app_texts(true);
    common_setup = t_common_setup{};
    if (!make_work_dirs())
        qFatal("no work folders");
    const QString ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
    QDir().mkpath(ports);
    pty_device line((ports + QStringLiteral("/COM7")).toStdString());
    port_lock_holder holder((ports + QStringLiteral("/COM7")).toStdString());
    if (!holder.locked()) {
        state.SkipWithError("flock(1) could not lock the port");
        return;
    }
    set_logged_devices({{QStringLiteral("Dryer 1"), 1, 7, {}}}, home.path() + QStringLiteral("/logs"));
    save_settings(t_settings_extra{}, u'.');
    common_setup = t_common_setup{};

    TDlg_setup dialog;
    auto form = std::make_unique<TMainForm>();
    form->set_device_dialog(&dialog);
    if (!form->FormCreate())
        qFatal("the window did not start");
    form->show();
    // Shown from the log, without a configuration: no read is asked for.
    m_stat.dev_stat[0].param_read = true;
    form->select_device(0);
    auto* raw_label = form->findChild<QLabel*>(QStringLiteral("x_lbl_curr_raw_val"));
    if (!raw_label)
        qFatal("no raw-count label");

    const QString log = log_file_name(0);
    QDir().mkpath(QFileInfo(log).path());
    const int32_t first_slot = clock_slot(clock_now());
    append_lines(log, first_slot - 10, first_slot - 1);

    QElapsedTimer clock;
    clock.start();
    std::map<int32_t, qint64> due_ms;   // slot -> due time
    std::map<int32_t, qint64> shown_ms; // slot -> first seen shown
    int32_t appended = first_slot - 1;
    int32_t shown = -1;

    QTimer appender;
    appender.setInterval(APPEND_MS);
    QObject::connect(&appender, &QTimer::timeout, [&] {
        const qint64 t = clock.elapsed();
        const int32_t due = first_slot + static_cast<int32_t>(t / SLOT_MS);
        if (due <= appended)
            return;
        for (int32_t s = appended + 1; s <= due; ++s)
            due_ms[s] = qint64(s - first_slot) * SLOT_MS;
        append_lines(log, appended + 1, due);
        appended = due;
    });
    QTimer looker;
    looker.setInterval(5);
    QObject::connect(&looker, &QTimer::timeout, [&] {
        bool ok = false;
        const int32_t value = raw_label->text().toInt(&ok);
        if (!ok || value <= shown)
            return;
        const qint64 t = clock.elapsed();
        for (int32_t s = std::max(shown + 1, first_slot); s <= value; ++s)
            shown_ms.emplace(s, t);
        shown = value;
    });

    for (auto _ : state) {
        appender.start();
        looker.start();
        QEventLoop loop;
        QTimer::singleShot(SETTLE_MS + MEASURE_MS + 2000, &loop, &QEventLoop::quit);
        loop.exec();
        appender.stop();
        looker.stop();
    }

    double sum = 0;
    qint64 worst = 0;
    int counted = 0;
    int missing = 0;
    for (const auto& [slot, due] : due_ms) {
        if (due < SETTLE_MS || due > SETTLE_MS + MEASURE_MS)
            continue;
        const auto seen = shown_ms.find(slot);
        if (seen == shown_ms.end()) {
            ++missing;
            continue;
        }
        const qint64 latency = seen->second - due;
        sum += double(latency);
        worst = std::max(worst, latency);
        ++counted;
    }
    if (counted == 0 || missing > 0)
        state.SkipWithError("samples were not shown");
    state.counters["mean_ms"] = counted ? sum / counted : 0;
    state.counters["max_ms"] = double(worst);
    state.counters["samples"] = counted;
}

BENCHMARK(BM_FollowedSampleShown)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QApplication>(argc, argv);
}
