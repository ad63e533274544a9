// The message boxes of the stay-on-top dialogs (Log files, Publishing) under
// a real window manager, raised while the dialog works and while it opens:
// each box opens above the dialog that raised it and
// has the keyboard, and its OK button is clicked where the screen shows it,
// so a box hidden behind the dialog leaves the click to the dialog and stays
// open. Which window lies above which is the window manager's: this test runs
// on a display of its own with openbox (tests/support/under_window_manager.sh)
// and reads the stacking order and the active window from the root window's
// properties, as the window manager publishes them, with xprop.

#include "operator_steps.h"

#include "dialogs/dlg_box.h"
#include "publishing/logging_setup.h"
#include "publishing/publish_setup.h"
#include "window/main_form.h"

#include "files/texts.h"
#include "files/work_dirs.h"
#include "support/shared_records.h"
#include "support/temp_data_home.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// A window property of the root window as xprop prints it.
QString root_property(const char* name)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QString::fromLatin1(name)});
    if (!xprop.waitForFinished(5000))
        return {};
    return QString::fromLatin1(xprop.readAllStandardOutput());
}

// The window ids a property lists ("NAME(WINDOW): window id # 0x..., 0x...").
QList<WId> window_ids(const QString& property)
{
    QList<WId> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch& m : hex.globalMatch(property.section(u'#', 1)))
        ids << WId(m.captured().toULongLong(nullptr, 16));
    return ids;
}

// What the window manager says while a box is shown.
struct box_seen {
    bool shown = false;        // a box was shown at all
    QString message;           // its message
    qsizetype box_at = -1;     // places in the stacking order, bottom 0
    qsizetype dialog_at = -1;
    bool box_active = false;   // the box is the active window (has the keyboard)
    bool closed_by_click = false;
};

void shoot(const QString& name)
{
    if (const QByteArray folder = qgetenv("QUIL_SAVE_GRABS"); !folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(folder) + u'/' + name +
                                                             QStringLiteral(".png"));
}

// Watches for the next message box while it waits in its own event loop:
// once the window manager lists it, records where it is stacked against the
// dialog and whether it is active, then clicks its OK button with the X
// server's pointer at the place the screen shows it.
class box_watch : public QObject {
public:
    box_watch(QWidget* dialog, QString shot) : dialog_(dialog), shot_(std::move(shot))
    {
        timer_.setInterval(50);
        connect(&timer_, &QTimer::timeout, this, &box_watch::look);
        timer_.start();
    }

    box_seen seen;

private:
    void look()
    {
        auto* box = qobject_cast<Tdlg_box*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || clicked_)
            return;
        if (!since_.isValid()) {
            since_.start();
            seen.shown = true;
            seen.message = box->msg_txt;
        }
        const QList<WId> stacking = window_ids(root_property("_NET_CLIENT_LIST_STACKING"));
        const QList<WId> active = window_ids(root_property("_NET_ACTIVE_WINDOW"));
        seen.box_at = stacking.indexOf(box->winId());
        seen.dialog_at = stacking.indexOf(dialog_->winId());
        seen.box_active = !active.isEmpty() && active.first() == box->winId();
        // The window manager takes a moment to map, stack and focus a new
        // window (longer on a loaded machine): wait for the right order for
        // up to 10 s.
        // Qt too must have taken the activation, or a click can come before
        // the box is ready for it.
        const bool settled = seen.box_at >= 0 && seen.dialog_at >= 0 && seen.box_at > seen.dialog_at &&
                             seen.box_active && box->isActiveWindow();
        if (!settled && since_.elapsed() < 10000)
            return;
        shoot(shot_);
        clicked_ = true;
        const QPoint at = box->cmd_ok()->mapToGlobal(box->cmd_ok()->rect().center());
        // The pointer comes from elsewhere onto the button, as an operator's
        // hand brings it, and clicks.
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                       QStringLiteral("1"), QStringLiteral("1")});
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                                       QString::number(at.x()), QString::number(at.y())});
        QTest::qWait(100);
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
        // A click that the box did not get leaves it open: close it, so the
        // test goes on to report what it saw.
        QPointer<Tdlg_box> watched(box);
        QTimer::singleShot(0, this, [this, watched] {
            seen.closed_by_click = QTest::qWaitFor([watched] { return !watched || !watched->isVisible(); }, 10000);
            if (watched && watched->isVisible())
                watched->done(0);
        });
    }

    QWidget* dialog_;
    QString shot_;
    QElapsedTimer since_;
    QTimer timer_;
    bool clicked_ = false;
};

// Types into a field as the operator does: click, select all, type.
void type_into(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

} // namespace

class test_box_stacking : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<TMainForm> form;

    QString cfg_folder() const { return home->path() + QStringLiteral("/Dravik/Quil_Cfg"); }

    template <class Dialog>
    Dialog* open_from_menu(const char* command)
    {
        const reach_result r = run_command(*form, command);
        if (!r) {
            qWarning("%s", r.reason());
            return nullptr;
        }
        Dialog* dlg = form->findChild<Dialog*>();
        if (!dlg || !QTest::qWaitForWindowExposed(dlg, 5000))
            return nullptr;
        return dlg;
    }

    // Runs `step` (which raises a box) with a watch on the box, and checks
    // what the window manager did with the box.
    void check_box_above(QWidget* dialog, const QString& shot, const std::function<void()>& step)
    {
        box_watch watch(dialog, shot);
        step();
        QVERIFY(QTest::qWaitFor([&watch] { return watch.seen.closed_by_click || watch.seen.shown; }, 5000));
        QVERIFY(QTest::qWaitFor([] { return !QApplication::activeModalWidget() ||
                                            !qobject_cast<Tdlg_box*>(QApplication::activeModalWidget()); },
                                25000));
        const box_seen& seen = watch.seen;
        QVERIFY2(seen.shown, "no message box was shown");
        QVERIFY2(seen.box_at >= 0 && seen.dialog_at >= 0,
                 qPrintable(QStringLiteral("the window manager does not list the box (%1) or the dialog (%2)")
                                .arg(seen.box_at)
                                .arg(seen.dialog_at)));
        QVERIFY2(seen.box_at > seen.dialog_at,
                 qPrintable(QStringLiteral("the box \"%1\" lies behind the dialog (places %2 and %3, bottom 0)")
                                .arg(seen.message)
                                .arg(seen.box_at)
                                .arg(seen.dialog_at)));
        QVERIFY2(seen.box_active, qPrintable(QStringLiteral("the box \"%1\" is not the active window").arg(seen.message)));
        QVERIFY2(seen.closed_by_click,
                 qPrintable(QStringLiteral("a click on OK where the box shows it left the box \"%1\" open")
                                .arg(seen.message)));
        // The dialog is usable again, and active once more.
        QVERIFY(dialog->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(dialog, 10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "run under tests/support/under_window_manager.sh: stacking needs a window manager");
    }

    void init()
    {
        home = std::make_unique<temp_data_home>();
        reset_shared_records();
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->refresh_device_list();
        form->resize(1000, 700);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void cleanup()
    {
        operator_steps::close_menus();
        form.reset();
        reset_texts();
        reset_shared_records();
        home.reset();
    }

    void log_files_ok_refusing_a_value()
    {
        auto* dlg = open_from_menu<TLogging_setup>("menm_logging");
        QVERIFY(dlg);
        type_into(dlg->txt_log_keep_days(), QStringLiteral("1"));
        check_box_above(dlg, QStringLiteral("box_over_log_files"),
                        [dlg] { QVERIFY_REACHED(click_button(dlg->x_cmd_ok())); });
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }

    void log_files_opened_on_a_file_it_cannot_use()
    {
        QFile conf(cfg_folder() + QStringLiteral("/logging.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("warn_days = 14 # a comment after the value\n");
        conf.close();
        TLogging_setup* dlg = form->findChild<TLogging_setup*>();
        QVERIFY(dlg);
        // The box comes while the dialog opens, before it is on the screen.
        check_box_above(dlg, QStringLiteral("box_over_log_files_opening"),
                        [this] { QVERIFY_REACHED(run_command(*form, "menm_logging")); });
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }

    void publishing_opened_on_a_file_others_may_read()
    {
        QFile conf(cfg_folder() + QStringLiteral("/publishing.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("host = broker.plant.local\nuser = line1\npassword = secret\n");
        conf.close();
        QVERIFY(conf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther));
        TPublish_setup* dlg = form->findChild<TPublish_setup*>();
        QVERIFY(dlg);
        check_box_above(dlg, QStringLiteral("box_over_publishing_opening"),
                        [this] { QVERIFY_REACHED(run_command(*form, "menm_publish")); });
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }

    void publishing_test_connection_refusing_a_url()
    {
        auto* dlg = open_from_menu<TPublish_setup>("menm_publish");
        QVERIFY(dlg);
        type_into(dlg->txt_pub_host(), QStringLiteral("mqtt://localhost"));
        check_box_above(dlg, QStringLiteral("box_over_publishing"),
                        [dlg] { QVERIFY_REACHED(click_button(dlg->cmd_pub_test())); });
        QVERIFY_REACHED(click_button(dlg->x_cmd_abort()));
    }
};

QTEST_MAIN(test_box_stacking)
#include "test_box_stacking.moc"
