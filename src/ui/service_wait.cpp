#include "service_wait.h"

#include "comm/request_post.h"
#include "files/texts.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <climits>

namespace {

// A progress dialog the operator cannot dismiss: the wait ends it.
class service_progress : public QProgressDialog {
public:
    explicit service_progress(QWidget* parent)
        : QProgressDialog(parent)
    {
        setObjectName(QStringLiteral("x_dlg_service_wait"));
        setWindowTitle(app_title);
        setWindowModality(Qt::WindowModal);
        setCancelButton(nullptr);
        setAutoClose(false);
        setAutoReset(false);
        // Shown by the wait itself, never by a time estimate.
        setMinimumDuration(INT_MAX);
        setRange(0, 0);
        setMinimumWidth(320);
        setWindowFlag(Qt::WindowCloseButtonHint, false);
    }

    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class busy_cursor {
public:
    busy_cursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~busy_cursor() { QApplication::restoreOverrideCursor(); }
    busy_cursor(const busy_cursor&) = delete;
    busy_cursor& operator=(const busy_cursor&) = delete;
};

}

service_wait::service_wait(QWidget* window, std::function<bool()> running)
    : window_(window)
    , running_(std::move(running))
{
}

dev_req_stat_t service_wait::run(dev_request_t request, int32_t slot)
{
    shared_store(srv_stat.req_chunks_done, 0);
    shared_store(srv_stat.req_chunks_total, 0);
    post_request(request, slot);
    if (!until([request] { return load_data_req() != request; })) {
        // Nobody will execute it any more; the next request starts clean.
        store_data_req(REQR_IDLE);
        return REQS_ERROR;
    }
    return shared_load(m_stat.req_stat);
}

bool service_wait::until(const std::function<bool()>& done, int timeout_ms)
{
    busy_cursor hourglass;
    service_progress progress(window_);
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    while (!done()) {
        if (!running_())
            return false;
        if (timeout_ms >= 0 && clock.elapsed() >= timeout_ms)
            return false;
        if (!shown && clock.elapsed() >= SHOW_AFTER_MS) {
            progress.show();
            shown = true;
        }
        if (shown) {
            const int total = shared_load(srv_stat.req_chunks_total);
            if (total > 0) {
                progress.setMaximum(total);
                progress.setValue(std::clamp(shared_load(srv_stat.req_chunks_done), 0, total));
            }
        }
        // Painting and timers go on; until the dialog blocks the window,
        // the operator's input waits in the queue. Socket notifiers (a
        // termination signal arrives through one) wait for the end of the
        // request, so the program is never taken down in the middle of it.
        QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeSocketNotifiers;
        if (!shown)
            flags |= QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(flags);
        QThread::msleep(1);
    }
    return true;
}
