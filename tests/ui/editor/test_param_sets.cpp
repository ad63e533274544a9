// Parameter-set files from the main window: saving the configuration being
// edited, loading into the selected device or the off-line images, the file
// dialogs with the last folder, and the overwrite that must never lose the
// old file.

#include "box_answers.h"
#include "file_dialog_answers.h"
#include "main_form.h"
#include "operator_steps.h"
#include "model/message_numbers.h"
#include "param_set_commands.h"
#include "tool_state.h"

#include "files/cfg_text_file.h"
#include "files/file_error_report.h"
#include "files/param_set_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "support/file_size_limit.h"
#include "support/temp_data_home.h"
#include "support/shared_records.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Fills both images with a pattern set by the seed, with each word different from its neighbours
// and wrapping at 16 bits; seed 100 gives param[2] = 126 and prod[2] = 314.
void fill_words(uint16_t* param, uint16_t* prod, uint16_t seed)
{
    for (int i = 0; i < PARAM_REGS; ++i)
        param[i] = uint16_t(seed + i * 13);
    for (int i = 0; i < PROD_REGS; ++i)
        prod[i] = uint16_t(seed * 3 + i * 7);
}

// Returns an empty array when the file cannot be opened, so two missing files compare equal.
QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test gets its own data home and folder for the sets, a form with no device selected, and
// file dialogs answered from the answers queue.
class test_param_sets : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<QTemporaryDir> files;
    std::unique_ptr<TMainForm> form;
    // Stands in for the real file dialogs while it exists; the handler set in init records each
    // dialog and returns the next queued path.
    std::unique_ptr<file_dialog_answers> file_dialogs;
    QList<shown_file_dialog> dialogs;
    QStringList answers;   // paths typed into the dialogs, in order ("" cancels)

    // Replaces the whole queue; when the queue is empty, the next dialog is cancelled.
    void answer_dialogs_with(const QStringList& paths) { answers = paths; }

    QString file(const QString& name) const { return files->filePath(name); }

private slots:
    void initTestCase() { reset_texts(); }

    void init()
    {
        dec_sep = u'.';
        home = std::make_unique<temp_data_home>();
        files = std::make_unique<QTemporaryDir>();
        // The settings folder must exist so the last folder used can be written to last_path.cfg.
        QVERIFY(QDir().mkpath(app_data_dir_path()));
        reset_shared_records();
        // Slots 1 and 5 get active connections to load into and save from.
        for (int s : {1, 5}) {
            common_setup.dev_conn[s].active = true;
            common_setup.dev_conn[s].tag = QStringLiteral("Dev %1").arg(s);
        }
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Starts with no device selected, so commands work on the off-line images.
        form->select_device(-1);
        dialogs.clear();
        answers.clear();
        file_dialogs = std::make_unique<file_dialog_answers>();
        file_dialogs->answer_with = [this](const shown_file_dialog& shown) {
            dialogs.append(shown);
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
    }

    void cleanup()
    {
        // The dialog hook and the error handler go first; the form is destroyed before its
        // temporary folders and the data home are removed.
        file_dialogs.reset();
        set_file_error_handler({});
        form.reset();
        files.reset();
        home.reset();
    }

    // The settings folder, where "\last_path.cfg" goes.
    static QString app_data_dir_path() { return QFileInfo(cfg_file_path(LAST_PATH_FILE_NAME)).absolutePath(); }

    void device_set_round_trips_into_another_device()
    {
        t_dev_stat& a = m_stat.dev_stat[1];
        a.param_read = true;
        fill_words(a.edit_param, a.edit_prod, 100);
        a.edit_param[PAR_MOD_ADDR] = 4;
        form->select_device(1);
        // Copy of the read image, used to show that saving changes only the file.
        const std::vector<uint16_t> a_read(a.read_param, a.read_param + PARAM_REGS);

        box_answers boxes;
        answer_dialogs_with({file("a.qcfg")});
        QVERIFY_REACHED(run_command(*form, "tcmd_save"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_PARAM_SET_SAVED));
        QCOMPARE(load_text_file(file("a.qcfg")), param_set_text(a.edit_param, a.edit_prod));
        // Saving a device's set leaves its read image alone.
        QVERIFY(std::equal(a_read.begin(), a_read.end(), a.read_param));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(dialogs[0].save);
        QCOMPARE(dialogs[0].title, get_msg_text(MSG_SAVE_PARAM_TITLE));
        QCOMPARE(dialogs[0].default_suffix, QStringLiteral("qcfg"));
        // Save dialog: title, suffix and the two filters.
        QCOMPARE(dialogs[0].filters, QStringList({QStringLiteral("Quil parameter file (*.qcfg)"),
                                                  QStringLiteral("All Files (*)")}));

        // Device B (already read, editing product 9) loads the file.
        t_dev_stat& b = m_stat.dev_stat[5];
        b.param_read = true;
        b.ed_prod_id = 9;
        form->select_device(5);
        // param_read is set while selecting so the pages fill, then cleared, so the load has to
        // set it again.
        b.param_read = false;
        answer_dialogs_with({file("a.qcfg")});
        QVERIFY_REACHED(run_command(*form, "tcmd_load"));
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_PARAM_SET_LOADED));
        QVERIFY(b.param_read);
        // Loading keeps the product being edited: 9 stays 9.
        QCOMPARE(b.ed_prod_id, 9);
        QVERIFY(std::equal(a.edit_param, a.edit_param + PARAM_REGS, b.edit_param));
        QVERIFY(std::equal(a.edit_param, a.edit_param + PARAM_REGS, b.read_param));
        QVERIFY(std::equal(a.edit_prod, a.edit_prod + PROD_REGS, b.edit_prod));
        QVERIFY(std::equal(a.edit_prod, a.edit_prod + PROD_REGS, b.read_prod));
        // Both images of B get A's edit image, so B counts as unchanged.
        QVERIFY(!config_changed(5));
        // The pages show the loaded set.
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("cmb_mod_addr"))->currentText(), QStringLiteral("4"));
        QCOMPARE(dialogs.last().filters, QStringList({QStringLiteral("Quil parameter file (*.qcfg)"),
                                                     QStringLiteral("All Files (*)")}));
        QCOMPARE(dialogs.last().title, get_msg_text(MSG_LOAD_PARAM_TITLE));
        // The folder of the last file is where the next dialog starts.
        QCOMPARE(QDir(load_cfg_text(LAST_PATH_FILE_NAME)).canonicalPath(), QDir(files->path()).canonicalPath());
        QCOMPARE(QDir(dialogs.last().folder).canonicalPath(), QDir(files->path()).canonicalPath());
    }

    void off_line_load_sets_product_1_and_saving_makes_it_unchanged()
    {
        uint16_t param[PARAM_REGS];
        uint16_t prod[PROD_REGS];
        fill_words(param, prod, 7);
        QVERIFY(save_text_file(file("off.qcfg"), param_set_text(param, prod)));
        // Different edited products for the off-line set and for device 1, to show which one the
        // load resets.
        m_stat.ed_prod_id = 6;
        m_stat.dev_stat[1].ed_prod_id = 3;

        box_answers boxes;
        answer_dialogs_with({file("off.qcfg")});
        QVERIFY_REACHED(run_command(*form, "menm_load_cfg"));
        QVERIFY(m_stat.off_line_vaild);
        // The off-line load resets the off-line edited product to 0 (product 1) and leaves device
        // 1's 3 alone.
        QCOMPARE(m_stat.ed_prod_id, 0);
        QCOMPARE(m_stat.dev_stat[1].ed_prod_id, 3);
        QVERIFY(std::equal(param, param + PARAM_REGS, m_stat.edit_param));
        QVERIFY(std::equal(prod, prod + PROD_REGS, m_stat.read_prod));
        QVERIFY(tool_state & TOOL_SAVE);

        // An edit makes it changed; saving makes it unchanged again.
        auto* tag = form->findChild<QLineEdit*>(QStringLiteral("txt_dev_tag"));
        tag->clear();
        QTest::keyClicks(tag, QStringLiteral("CHANGED"));
        QTest::keyClick(tag, Qt::Key_Return);
        QVERIFY(config_changed(-1));
        // Typed without its extension: the dialog adds it.
        answer_dialogs_with({file("off2")});
        // "off2" is typed without a suffix; the file is created as off2.qcfg.
        QVERIFY_REACHED(run_command(*form, "menm_save_cfg"));
        QVERIFY(!config_changed(-1));
        QVERIFY(QFile::exists(file("off2.qcfg")));
        QVERIFY(!QFile::exists(file("off2")));

        // A file the program wrote reads back and saves byte for byte the same.
        answer_dialogs_with({file("off2.qcfg")});
        QVERIFY_REACHED(run_command(*form, "menm_load_cfg"));
        answer_dialogs_with({file("off3.qcfg")});
        QVERIFY_REACHED(run_command(*form, "menm_save_cfg"));
        // A set the program wrote loads and saves again to the same bytes; the non-empty check
        // rules out two missing files matching.
        QCOMPARE(file_bytes(file("off3.qcfg")), file_bytes(file("off2.qcfg")));
        QVERIFY(!file_bytes(file("off3.qcfg")).isEmpty());
    }

    void bad_files_change_nothing_data()
    {
        // The message column tells whether a MSG_NOT_PARAM_SET error box is expected; the damaged
        // file raises none here.
        QTest::addColumn<QString>("content");   // text of a text file with checksum; "" for a damaged file
        QTest::addColumn<bool>("message");
        QTest::newRow("header fields only") << "QU Configuration file|Fromat1|" << true;
        QTest::newRow("other file") << "1|0|1|1|" << true;
        QTest::newRow("damaged checksum") << "" << false;
    }

    void bad_files_change_nothing()
    {
        QFETCH(QString, content);
        QFETCH(bool, message);
        const QString path = file("bad.qcfg");
        if (content.isEmpty()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The damaged file is written byte by byte instead of through save_text_file.
            f.write("QU Configuration file|Fromat1|1|\x1a" "12345");
        } else {
            QVERIFY(save_text_file(path, content));
        }
        // Marker word in the off-line edit image, which must survive the refused load.
        m_stat.edit_param[3] = 77;
        box_answers boxes;
        answer_dialogs_with({path});
        QVERIFY_REACHED(run_command(*form, "tcmd_load"));
        QCOMPARE(boxes.shown.size(), message ? 1 : 0);
        if (message) {
            QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
            QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_NOT_PARAM_SET));
        }
        QVERIFY(!m_stat.off_line_vaild);
        QCOMPARE(int(m_stat.edit_param[3]), 77);
    }

    void cancelling_the_open_dialog_changes_nothing()
    {
        box_answers boxes;
        answer_dialogs_with({QString()});
        QVERIFY_REACHED(run_command(*form, "tcmd_load"));
        QCOMPARE(dialogs.size(), 1);
        QVERIFY(boxes.shown.isEmpty());
        // A cancelled dialog writes no last_path.cfg and leaves the off-line set invalid.
        QVERIFY(!QFile::exists(cfg_file_path(LAST_PATH_FILE_NAME)));
        QVERIFY(!m_stat.off_line_vaild);
    }

    void save_needs_a_configuration()
    {
        box_answers boxes;
        answer_dialogs_with({file("none.qcfg")});
        QVERIFY_REACHED(run_command(*form, "tcmd_save"));
        // With no device and no off-line set, save opens no dialog, so the queued path is never
        // used.
        QVERIFY(dialogs.isEmpty());
        QVERIFY(!QFile::exists(file("none.qcfg")));
    }

    void chart_pages_offer_neither_load_nor_save()
    {
        m_stat.off_line_vaild = true;
        // Page tag 6 clears both load and save from the tool state and menu; the commands then
        // open no dialog even with paths queued.
        form->show_page_by_tag(6);
        form->update_menu_state();
        QVERIFY(!(tool_state & (TOOL_LOAD | TOOL_SAVE)));
        QVERIFY(!can_reach(*form, "menm_load_cfg"));
        box_answers boxes;
        answer_dialogs_with({file("x.qcfg"), file("x.qcfg")});
        QVERIFY_REACHED(run_command(*form, "tcmd_load"));
        QVERIFY_REACHED(run_command(*form, "tcmd_save"));
        QVERIFY(dialogs.isEmpty());
        QVERIFY(boxes.shown.isEmpty());

        // Page tag 5 brings both back.
        form->show_page_by_tag(5);
        form->update_menu_state();
        QCOMPARE(tool_state & (TOOL_LOAD | TOOL_SAVE), TOOL_LOAD | TOOL_SAVE);
    }

    void overwrite_asks_and_a_failed_write_keeps_the_old_file()
    {
        m_stat.off_line_vaild = true;
        fill_words(m_stat.edit_param, m_stat.edit_prod, 3);
        const QString path = file("old.qcfg");
        QVERIFY(save_text_file(path, QStringLiteral("old set")));
        const QByteArray old_bytes = file_bytes(path);

        // No: nothing written.
        box_answers boxes;
        answer_dialogs_with({path});
        // The overwrite question gets the default answer, which here writes nothing and returns
        // false.
        QVERIFY(!save_param_set());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_OVERWRITE_FILE));
        QCOMPARE(file_bytes(path), old_bytes);

        // Yes, and the disk refuses the new file: the old one stays whole.
        QStringList system_messages;
        // Collects the system messages of file errors instead of showing them.
        set_file_error_handler([&](const QString& m) { system_messages.append(m); });
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        answer_dialogs_with({path});
        bool saved = true;
        {
            // The limit applies only inside this block, so the third attempt has room again.
            file_size_limit limit(1024);   // room for the last folder, not for the set
            QVERIFY(limit.ok());
            saved = save_param_set();
        }
        QVERIFY(!saved);
        QCOMPARE(system_messages.size(), 1);
        QCOMPARE(file_bytes(path), old_bytes);
        // Only the old file is left in the folder: the failed write leaves no partial or second
        // file next to it.
        QCOMPARE(QDir(files->path()).entryList(QDir::Files), QStringList{QStringLiteral("old.qcfg")});
        QVERIFY(config_changed(-1));   // the off-line set still counts as unsaved

        // Yes with room on the disk: replaced.
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        answer_dialogs_with({path});
        QVERIFY(save_param_set());
        QCOMPARE(load_text_file(path), param_set_text(m_stat.edit_param, m_stat.edit_prod));
    }

    // A name the save dialog takes but that is no file a new set can
    // replace: a named pipe (a typed folder the dialog enters instead).
    void a_path_that_cannot_be_replaced_gives_message_67()
    {
        m_stat.off_line_vaild = true;
        const QString pipe = file("pipe.qcfg");
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        // The first box, the overwrite question, is answered Yes; the second is the
        // cannot-overwrite error.
        box_answers boxes({Tdlg_box::ANSWER_YES});
        answer_dialogs_with({pipe});
        QVERIFY(!save_param_set());
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[1].message, get_msg_text(MSG_CANNOT_OVERWRITE));
        // The pipe still exists and is still no regular file.
        QVERIFY(!QFileInfo(pipe).isFile() && QFileInfo::exists(pipe));
    }

    void off_line_changes_are_saved_when_switching_to_a_device()
    {
        m_stat.off_line_vaild = true;
        // One word differs from the read image, so the off-line set counts as changed.
        m_stat.edit_param[5] = 1;   // differs from the read image
        m_stat.dev_stat[1].param_read = true;

        // Yes to message 0, then the save dialog is cancelled: stays off-line.
        box_answers boxes({Tdlg_box::ANSWER_YES});
        answer_dialogs_with({QString()});
        form->select_device(1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_CHANGED));
        // Yes to the change question and a cancelled save dialog keeps the selection off-line.
        QCOMPARE(m_stat.dev_selected, -1);

        // Yes and a file: saved, then the device is selected.
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        answer_dialogs_with({file("switch.qcfg")});
        form->select_device(1);
        // Yes with a path saves the set first, then selects the device and leaves nothing changed.
        QCOMPARE(m_stat.dev_selected, 1);
        QVERIFY(QFile::exists(file("switch.qcfg")));
        QVERIFY(!config_changed(-1));
    }

private:
    QAction* child_action(const char* name) const
    {
        auto* action = form->findChild<QAction*>(QLatin1String(name));
        if (!action)
            qFatal("no action %s", name);
        return action;
    }
};

// Creates the application and runs every private slot; the moc include serves the Q_OBJECT class
// declared in this file.
QTEST_MAIN(test_param_sets)
#include "test_param_sets.moc"
