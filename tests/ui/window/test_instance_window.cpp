// The window opened on a logger instance (quil-config --instance NAME): it
// starts on the instance's settings folder, made beside the plain one where
// the documentation says, its title names the instance, and what the
// operator does there - Publishing and Log files through their menu items,
// the settings saved at the end - lands in the instance's files only; the
// plain settings folder stays byte for byte as it was. The saved boxes name
// the instance's unit.

#include "box_answers.h"
#include "operator_steps.h"

#include "dialogs/dlg_box.h"
#include "publishing/logging_setup.h"
#include "publishing/publish_setup.h"
#include "window/main_form.h"

#include "files/program_instance.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "support/shared_records.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <memory>

namespace {

// Every file below `folder` with its bytes.
QMap<QString, QByteArray> files_below(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(QDir(folder).relativeFilePath(path), f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("?"));
    }
    return files;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Clicks a check box on its box, as the operator does.
void click_check(QCheckBox* box)
{
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect where = box->style()->subElementRect(QStyle::SE_CheckBoxClickRect, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, where.center());
}

void type_into(QWidget* field, const QString& text)
{
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

} // namespace

class test_instance_window : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<TMainForm> form;

    // Where the documentation puts the folders.
    QString plain() const { return home->path() + QStringLiteral("/Dravik/Quil_Cfg"); }
    QString line2() const { return plain() + QStringLiteral("@line2"); }

    template <class Dialog>
    Dialog* open_from_menu(const char* item)
    {
        const reach_result r = run_command(*form, item);
        if (!r) {
            qWarning("%s", r.reason());
            return nullptr;
        }
        Dialog* dlg = form->findChild<Dialog*>();
        if (!dlg || !QTest::qWaitFor([dlg] { return dlg->isVisible(); }, 5000))
            return nullptr;
        return dlg;
    }

    QString last_info() const
    {
        for (qsizetype i = boxes->shown.size() - 1; i >= 0; --i)
            if (boxes->shown[i].form_mode == Tdlg_box::MODE_INFO)
                return boxes->shown[i].message;
        return {};
    }

private slots:
    void initTestCase() { quiet_offscreen_popups(); }

    void init()
    {
        common_setup = t_common_setup{};
        reset_shared_records();
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        boxes = std::make_unique<box_answers>();
    }

    void cleanup()
    {
        operator_steps::close_menus();
        form.reset();
        boxes.reset();
        start.reset();
        home.reset();
        set_program_instance({});
        reset_texts();
        reset_shared_records();
    }

    void edits_the_instances_files_only()
    {
        // The plain logger's folder, with a device, publishing and log settings.
        QVERIFY(QDir().mkpath(plain() + QStringLiteral("/ports")));
        QVERIFY(QFile::link(QStringLiteral("/dev/ttyUSB7"), plain() + QStringLiteral("/ports/COM1")));
        QVERIFY(write_file(plain() + QStringLiteral("/publishing.conf"), "enabled = no\nhost = plain.broker\n"));
        QVERIFY(write_file(plain() + QStringLiteral("/logging.conf"), "warn_days = 3\n"));
        common_setup.dev_conn[0].active = true;
        common_setup.dev_conn[0].log_active = true;
        common_setup.dev_conn[0].tag = QStringLiteral("Plain dryer");
        common_setup.dev_conn[0].addr = 4;
        common_setup.dev_conn[0].com_num = 1;
        read_regional_separators();
        QVERIFY(save_text_file(plain() + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
        common_setup = t_common_setup{};
        const QMap<QString, QByteArray> plain_before = files_below(plain());
        QVERIFY(plain_before.contains(QStringLiteral("DODureva.cfg")));

        // quil-config --instance line2.
        set_program_instance(QStringLiteral("line2"));
        form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QVERIFY(QFileInfo(line2()).isDir());
        QVERIFY2(form->windowTitle().endsWith(QStringLiteral(" [line2]")), qPrintable(form->windowTitle()));
        // Not the plain logger's device: the instance has none yet.
        for (const t_dev_conn& c : common_setup.dev_conn)
            QVERIFY(!c.active);

        // Publishing, as the operator sets it.
        auto* pub = open_from_menu<TPublish_setup>("menm_publish");
        QVERIFY(pub);
        QVERIFY(!pub->chk_pub_enabled()->isChecked());   // not the plain file's
        QCOMPARE(pub->txt_pub_host()->text(), QString());
        // The defaults shown name the instance.
        QVERIFY2(pub->txt_pub_client_id()->placeholderText().endsWith(QStringLiteral("@line2")),
                 qPrintable(pub->txt_pub_client_id()->placeholderText()));
        click_check(pub->chk_pub_enabled());
        type_into(pub->txt_pub_host(), QStringLiteral("line2.broker"));
        QVERIFY_REACHED(click_button(pub->x_cmd_ok()));
        QVERIFY(!pub->isVisible());
        QVERIFY(read_file(line2() + QStringLiteral("/publishing.conf")).contains(QStringLiteral("host = line2.broker")));
        QVERIFY2(last_info().contains(line2() + QStringLiteral("/publishing.conf")), qPrintable(last_info()));
        QVERIFY2(last_info().contains(QStringLiteral("systemctl --user reload quil-logger@line2")), qPrintable(last_info()));

        // Log files.
        auto* logging = open_from_menu<TLogging_setup>("menm_logging");
        QVERIFY(logging);
        QCOMPARE(logging->txt_log_warn_days()->value(), 14);   // not the plain file's 3
        type_into(logging->txt_log_warn_days(), QStringLiteral("9"));
        QVERIFY_REACHED(click_button(logging->x_cmd_ok()));
        QVERIFY(!logging->isVisible());
        QVERIFY(read_file(line2() + QStringLiteral("/logging.conf")).contains(QStringLiteral("warn_days = 9")));
        QVERIFY2(last_info().contains(QStringLiteral("systemctl --user reload quil-logger@line2")), qPrintable(last_info()));

        // Closed: the settings are saved in the instance's folder.
        boxes->answer_next(Tdlg_box::ANSWER_YES);
        QVERIFY(form->close());
        QVERIFY(QFileInfo::exists(line2() + QStringLiteral("/DODureva.cfg")));

        // The plain folder is as it was, file for file and byte for byte.
        const QMap<QString, QByteArray> plain_after = files_below(plain());
        QCOMPARE(plain_after.keys(), plain_before.keys());
        for (auto it = plain_before.begin(); it != plain_before.end(); ++it)
            QVERIFY2(plain_after.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The command the documentation gives, run as the operator runs it: the
    // program opens on the instance's folder; a name that cannot be one is
    // refused before anything is made.
    void the_command_line_names_the_instance()
    {
#ifndef QUIL_CONFIG_PATH
        QSKIP("quil-config was not built");
#else
        const auto run = [&](const QStringList& args, QProcess& program) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_DATA_HOME"), home->path());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            program.setProcessEnvironment(env);
            program.setWorkingDirectory(start->path());
            program.start(QStringLiteral(QUIL_CONFIG_PATH), args);
            return program.waitForStarted(10000);
        };
        QProcess bad;
        QVERIFY(run({QStringLiteral("--instance"), QStringLiteral("line 2")}, bad));
        QVERIFY(bad.waitForFinished(20000));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY2(bad.readAllStandardError().contains("--instance needs a name"), "no reason given");
        QVERIFY(!QFileInfo::exists(plain() + QStringLiteral("@line 2")));

        QProcess good;
        QVERIFY(run({QStringLiteral("--instance"), QStringLiteral("line2")}, good));
        QVERIFY(QTest::qWaitFor([&] { return QFileInfo(line2()).isDir(); }, 30000));
        good.terminate();   // SIGTERM: it ends in order and saves its settings
        QVERIFY(good.waitForFinished(30000));
        QCOMPARE(good.exitCode(), 0);
        QVERIFY(QFileInfo::exists(line2() + QStringLiteral("/DODureva.cfg")));
        QVERIFY(!QFileInfo::exists(plain() + QStringLiteral("/DODureva.cfg")));
#endif
    }
};

QTEST_MAIN(test_instance_window)
#include "test_instance_window.moc"
