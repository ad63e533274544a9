#include "widgets/service_wait.h"

#include "files/texts.h"
#include "model/shared_access.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// How often the progress dialog shows the transactions done.
constexpr int PROGRESS_REFRESH_MS = 50;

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

    void show_chunks_done()
    {
        const int total = shared_load(srv_stat.req_chunks_total);
        if (total > 0) {
            setMaximum(total);
            setValue(std::clamp(shared_load(srv_stat.req_chunks_done), 0, total));
        }
    }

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

// The service's reports (a request completed, a status block published, the
// service stopped) as a Qt signal: service_link calls its listener on the
// service's thread, which emits `reported`; a queued connection brings it to
// the waiting window's thread. Listens for its lifetime.
class service_reports : public QObject {
    Q_OBJECT

public:
    service_reports()
        : id_(service_link.listen([this] { emit reported(); }))
    {
    }
    ~service_reports() override { service_link.unlisten(id_); }

signals:
    void reported();

private:
    int id_;
};

service_wait::service_wait(QWidget* window)
    : window_(window)
{
}

request_result service_wait::wait(const request_handle& request, int timeout_ms)
{
    until([request] { return service_link.is_done(request); }, timeout_ms);
    return service_link.result(request);
}

request_wait service_wait::as_request_wait(int timeout_ms)
{
    return [this, timeout_ms](const request_handle& request) { return wait(request, timeout_ms); };
}

bool service_wait::until(const std::function<bool()>& done, int timeout_ms)
{
    auto finished = [&] { return done() || service_link.stopped(); };
    if (finished())
        return done();

    busy_cursor hourglass;
    service_progress progress(window_);
    // The loop first, the reports after it: they stop before the loop goes,
    // and signals still queued for the loop go with it.
    QEventLoop loop;
    const service_reports reports;
    QObject::connect(&reports, &service_reports::reported, &loop, [&loop] { loop.exit(0); }, Qt::QueuedConnection);

    QTimer show_dialog;
    show_dialog.setSingleShot(true);
    QObject::connect(&show_dialog, &QTimer::timeout, &loop, [&] {
        progress.show();
        progress.show_chunks_done();
    });
    QTimer refresh;
    QObject::connect(&refresh, &QTimer::timeout, &loop, [&] {
        if (progress.isVisible())
            progress.show_chunks_done();
    });
    QTimer time_limit;
    time_limit.setSingleShot(true);
    bool timed_out = false;
    QObject::connect(&time_limit, &QTimer::timeout, &loop, [&] {
        timed_out = true;
        loop.exit(0);
    });
    show_dialog.start(SHOW_AFTER_MS);
    refresh.start(PROGRESS_REFRESH_MS);
    if (timeout_ms >= 0)
        time_limit.start(timeout_ms);

    // Painting and timers go on; the operator's input waits in the queue and
    // the dialog blocks the window once shown. Socket notifiers (a termination
    // signal arrives through one) wait for the end of the request, so the
    // program is never taken down in the middle of it.
    while (!finished() && !timed_out)
        loop.exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
    return done();
}

#include "service_wait.moc"
