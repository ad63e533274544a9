// An operator's day on the real window, with its start-up, its service thread
// and quil-sim on a pseudo-terminal, every step through what the window shows:
// add a transmitter in the device dialog, select it (its configuration is
// read), change a field on each of the five parameter pages, save the
// parameter set and load it back, write it to the transmitter, watch a live
// channel's trace, export the live view as CSV and as a bitmap, open today's
// log as an off-line channel, zoom and move the pointers, switch the
// language, remove the device and close the window. A step the operator
// cannot reach fails the test.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "operator_steps.h"

#include "charts/chart_image_box.h"
#include "charts/draw_setup.h"
#include "devices/dlg_setup.h"
#include "dialogs/dlg_box.h"
#include "file_dialog_answers.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "comm/com_port_map.h"
#include "comm/sim_line_client.h"
#include "files/cfg_text_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/register_map.h"
#include "support/find_control.h"
#include "support/language_pack_files.h"
#include "support/sim_process.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <memory>
#include <vector>

namespace {

constexpr int COM = 1;
constexpr int BUS_ADDR = 1;

// The transmitter's register map, written out here rather than taken from the
// program, so that a word the program puts in the wrong place shows.
constexpr int PARAM_START = 3000;
constexpr int PARAM_WORDS = 84;
constexpr int PROD_START = 4000;
constexpr int PROD_WORDS = 24 * 72;
constexpr int PROD_RECORD_WORDS = 72;
constexpr int WRITE_DONE_REG = 10005;
constexpr int TAG_WORD = 16;            // 12 characters
constexpr int DIN1_DIR_WORD = 28;       // 0 direct, 1 inverted
constexpr int ALARM1_DELAY_WORD = 60;   // s, 1 decimal
constexpr int BATCH_TS_WORD = 68;       // s, no decimals
constexpr int PROD_NAME_WORD = 24;      // of a product record, 12 characters
constexpr int TEXT_CHARS = 12;

struct transmitter_blocks {
    std::vector<uint16_t> param = std::vector<uint16_t>(PARAM_WORDS);
    std::vector<uint16_t> prod = std::vector<uint16_t>(PROD_WORDS);
    uint16_t write_done = 0;
};

// The transmitter's registers, read by libmodbus (a Modbus master of its own).
bool read_transmitter(const std::string& line, transmitter_blocks& out)
{
    libmodbus_master master(line, BUS_ADDR);
    return master.connected() && master.read(PARAM_START, PARAM_WORDS, out.param.data())
        && master.read(PROD_START, PROD_WORDS, out.prod.data())
        && master.read(WRITE_DONE_REG, 1, &out.write_done);
}

// A text as the map stores it: one character a register; the unused rest
// reads as blanks, whether it holds spaces or zeros.
void expect_text(std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual, int word, const QString& text)
{
    for (int i = 0; i < TEXT_CHARS; ++i) {
        const uint16_t got = actual[word + i];
        expected[word + i] = i < text.size() ? text[i].unicode() : (got == 0 ? 0 : u' ');
    }
}

// The first word where two blocks differ, for the failure message.
QByteArray first_difference(const std::vector<uint16_t>& expected, const std::vector<uint16_t>& actual, int start)
{
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != actual[i])
            return QStringLiteral("register %1: expected %2, found %3")
                .arg(start + int(i)).arg(expected[i]).arg(actual[i]).toUtf8();
    }
    return {};
}

// Dark pixels of a picture: a trace adds some.
int dark_pixels(const QImage& picture)
{
    int n = 0;
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 80;
    }
    return n;
}

QString first_log_file(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.qlog")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).size() > 0)
            return path;
    }
    return {};
}

} // namespace

class test_operator_day : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<sim_process> sim;
    QTemporaryDir files;
    std::unique_ptr<file_dialog_answers> file_dialogs;
    QStringList file_answers;   // what the file dialogs are answered, in order

    template <typename T>
    static T* child(QWidget* root, const QString& name)
    {
        return find_control<T>(root, name);
    }

    static void click_page(TMainForm& form, const char* page_name)
    {
        auto* pages = child<QTabWidget>(&form, QStringLiteral("pgctrl_main"));
        const int index = pages->indexOf(child<QWidget>(&form, QLatin1String(page_name)));
        QTabBar* tabs = pages->tabBar();
        QVERIFY2(index >= 0 && tabs->isTabVisible(index), page_name);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCOMPARE(pages->currentIndex(), index);
    }

    // Types `text` over the field's text and, in a page's field, presses
    // Enter to store it (in a dialog Enter would be OK).
    static void type_into(QLineEdit* field, const QString& text, bool press_enter = true)
    {
        QVERIFY2(field->isVisible() && field->isEnabled(), qPrintable(field->objectName()));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, text);
        if (press_enter)
            QTest::keyClick(field, Qt::Key_Return);
    }

    // The next item of a list box, chosen with the arrow key.
    static void next_item(QComboBox* box)
    {
        QVERIFY2(box->isVisible() && box->isEnabled(), qPrintable(box->objectName()));
        const int before = box->currentIndex();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Down);
        QVERIFY2(box->currentIndex() != before, qPrintable(box->objectName()));
    }

    static int changed_words(int slot)
    {
        const t_dev_stat& d = m_stat.dev_stat[slot];
        int n = 0;
        for (int i = 0; i < PARAM_REGS; ++i)
            n += d.read_param[i] != d.edit_param[i];
        for (int i = 0; i < PROD_REGS; ++i)
            n += d.read_prod[i] != d.edit_prod[i];
        return n;
    }

private slots:
    void initTestCase()
    {
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        QVERIFY(files.isValid());
        quiet_offscreen_popups();
    }

    void init()
    {
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        // Two language packs in the start folder: the Language menu is shown.
        QVERIFY(write_bytes(QStringLiteral("Englisch.lngpack"), pack_bytes(pack_lines(built_in_texts()))));
        QVERIFY(write_bytes(QStringLiteral("Deutsch.lngpack"), pack_bytes(pack_lines(sample_pack_texts("Deutsch")))));
        file_dialogs = std::make_unique<file_dialog_answers>();
        file_dialogs->answer_with = [this](const shown_file_dialog&) {
            return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
        };
    }

    void cleanup()
    {
        file_dialogs.reset();
        sim.reset();
        set_ports_folder(QString());
        start.reset();
        home.reset();
    }

    void a_day_through_the_screen()
    {
        reset_texts();
        TMainForm form;
        TDlg_setup device_dialog(&form);
        Tdraw_setup channel_dialog(&form);
        Tdlg_box box(&form);
        form.set_device_dialog(&device_dialog);
        form.chart_room().channels().set_dialog(&channel_dialog);
        box_answers boxes;
        QVERIFY(form.FormCreate());
        // The transmitter on COM1 of the settings folder's port links (the
        // folder's name comes from the texts the program started with).
        QVERIFY(QDir().mkpath(ports_folder()));
        sim = std::make_unique<sim_process>(QDir(ports_folder()).filePath(QStringLiteral("COM%1").arg(COM)).toStdString(),
                                            std::vector<std::string>{"--addr", std::to_string(BUS_ADDR)});
        QVERIFY2(sim->ready(), sim->error().c_str());
        transmitter_blocks before;
        QVERIFY(read_transmitter(sim->link(), before));
        QCOMPARE(before.param[DIN1_DIR_WORD], uint16_t(0));   // direct: the next item is inverted
        form.resize(1280, 860);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        // ---- a new transmitter in the device dialog
        reach_result r = run_command(form, QStringLiteral("tcmd_new_dev"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(device_dialog.isVisible());
        type_into(device_dialog.txt_dev_desc(), QStringLiteral("Dryer"), false);
        auto* com = child<QComboBox>(&device_dialog, QStringLiteral("cmb_com"));
        com->setFocus();
        QTest::keyClick(com, Qt::Key_Home);
        for (int i = 0; i < com->count() && com->currentText() != QStringLiteral("COM%1").arg(COM); ++i)
            QTest::keyClick(com, Qt::Key_Down);
        QCOMPARE(com->currentText(), QStringLiteral("COM%1").arg(COM));
        r = click_button(device_dialog.cmd_ok());
        QVERIFY2(r, r.reason());
        QVERIFY(!device_dialog.isVisible());
        QVERIFY(common_setup.dev_conn[0].active);
        QVERIFY(child<QFrame>(&form, QStringLiteral("pnl_dev_1"))->isVisible());

        // ---- select it: its configuration is read
        QTest::mouseClick(child<QLabel>(&form, QStringLiteral("x_lbl_dev1_name")), Qt::LeftButton);
        QTRY_COMPARE(m_stat.dev_selected, 0);
        QVERIFY(m_stat.dev_stat[0].param_read);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_CONFIG_LOADED));

        // ---- a field on each of the five parameter pages (Expert mode shows them all)
        r = run_command(form, QStringLiteral("menm_acc_expert"));
        QVERIFY2(r, r.reason());
        click_page(form, "tab_base");
        type_into(child<QLineEdit>(&form, QStringLiteral("txt_dev_tag")), QStringLiteral("LINE-4"));
        int changed = changed_words(0);
        QVERIFY(changed > 0);
        click_page(form, "tab_inputs");
        next_item(child<QComboBox>(&form, QStringLiteral("cmb_din1_dir")));
        QVERIFY(changed_words(0) > changed);
        changed = changed_words(0);
        click_page(form, "tab_batchmode");
        type_into(child<QLineEdit>(&form, QStringLiteral("txt_batch_ts")), QStringLiteral("42"));
        QVERIFY(changed_words(0) > changed);
        changed = changed_words(0);
        click_page(form, "tab_outputs");
        type_into(child<QLineEdit>(&form, QStringLiteral("txt_al1_del")), QStringLiteral("7.5"));
        QVERIFY(changed_words(0) > changed);
        changed = changed_words(0);
        click_page(form, "tab_products");
        // The second product record, so that a name stored into the wrong
        // record shows.
        auto* product_list = child<QComboBox>(&form, QStringLiteral("cmb_prod_select"));
        next_item(product_list);
        const int product = product_list->currentIndex();
        type_into(child<QLineEdit>(&form, QStringLiteral("txt_prod_name")), QStringLiteral("Mixed feed"));
        QVERIFY(changed_words(0) > changed);
        QVERIFY(config_changed(0));
        QVERIFY(boxes.shown.size() == 1);

        // ---- save the parameter set, spoil a field, load the set back
        const QString set_path = files.filePath(QStringLiteral("dryer.qcfg"));
        file_answers = {set_path};
        r = run_command(form, QStringLiteral("tcmd_save"));
        QVERIFY2(r, r.reason());
        QVERIFY(QFileInfo::exists(set_path));
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_PARAM_SET_SAVED));
        click_page(form, "tab_base");
        type_into(child<QLineEdit>(&form, QStringLiteral("txt_dev_tag")), QStringLiteral("SPOILT"));
        file_answers = {set_path};
        r = run_command(form, QStringLiteral("menm_load_cfg"));
        QVERIFY2(r, r.reason());
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_PARAM_SET_LOADED));
        QCOMPARE(regs_to_text(m_stat.dev_stat[0].edit_param + PAR_TAG), QStringLiteral("LINE-4      "));
        QCOMPARE(child<QLineEdit>(&form, QStringLiteral("txt_dev_tag"))->text().trimmed(), QStringLiteral("LINE-4"));

        // ---- write it to the transmitter (the overwrite question answered Yes)
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        r = run_command(form, QStringLiteral("menm_dev_write"));
        QVERIFY2(r, r.reason());
        QTRY_COMPARE(boxes.shown.last().message, get_msg_text(MSG_CONFIG_SAVED));

        // ---- a live channel and its trace
        click_page(form, "tab_online");
        chart_view* live = form.chart_room().chart(CHART_LIVE);
        const int dark_before = dark_pixels(live->img()->grab().toImage());
        r = run_command(form, QStringLiteral("menm_dsp_add"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(channel_dialog.isVisible());
        type_into(child<QLineEdit>(&channel_dialog, QStringLiteral("txt_chan_desc")), QStringLiteral("Moisture"), false);
        next_item(child<QComboBox>(&channel_dialog, QStringLiteral("cmb_src_chan")));
        next_item(child<QComboBox>(&channel_dialog, QStringLiteral("cmb_meas_mode")));
        r = click_button(child<QPushButton>(&channel_dialog, QStringLiteral("cmd_ok")));
        QVERIFY2(r, r.reason());
        QVERIFY(!channel_dialog.isVisible());
        QCOMPARE(used_dsp_chans(CHART_LIVE), 1);
        // Samples are drawn once the batch holding them is logged (every 20 s).
        QTRY_VERIFY_WITH_TIMEOUT(dark_pixels(live->img()->grab().toImage()) > dark_before + 20, 45000);

        // ---- export the live view as CSV and as a bitmap
        const QString csv_path = files.filePath(QStringLiteral("live.csv"));
        const QString bmp_path = files.filePath(QStringLiteral("live.bmp"));
        file_answers = {csv_path};
        r = run_command(form, QStringLiteral("tcmd_exp_exc"));
        QVERIFY2(r, r.reason());
        QFile csv(csv_path);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(csv.readAll().count('\n') >= 2);
        file_answers = {bmp_path};
        r = run_command(form, QStringLiteral("tcmd_exp_bmp"));
        QVERIFY2(r, r.reason());
        QVERIFY(!QImage(bmp_path).isNull());

        // ---- today's log as an off-line channel (the first batch reaches the file after 20 s)
        QString log_path;
        QTRY_VERIFY_WITH_TIMEOUT(!(log_path = first_log_file(common_setup.dev_conn[0].log_dir)).isEmpty(), 45000);
        click_page(form, "tab_offline");
        r = run_command(form, QStringLiteral("menm_dsp_add"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(channel_dialog.isVisible());
        type_into(child<QLineEdit>(&channel_dialog, QStringLiteral("txt_chan_desc")), QStringLiteral("Today"), false);
        type_into(child<QLineEdit>(&channel_dialog, QStringLiteral("txt_src_file")), log_path, false);
        auto* mode = child<QComboBox>(&channel_dialog, QStringLiteral("cmb_meas_mode"));
        next_item(mode);
        next_item(mode);   // raw value
        r = click_button(child<QPushButton>(&channel_dialog, QStringLiteral("cmd_ok")));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY_WITH_TIMEOUT(!channel_dialog.isVisible(), 10000);
        QCOMPARE(used_dsp_chans(CHART_ARCH), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!draw_stat[CHART_ARCH].no_data, 10000);

        // ---- zoom into the off-line chart, then move pointer 2
        chart_view* arch = form.chart_room().chart(CHART_ARCH);
        const t_draw_stat& d = draw_stat[CHART_ARCH];
        const double window_before = d.h_max - d.h_min;
        QWidget* plot = arch->img();
        const int y_top = plot->height() / 3;
        // The rectangle over the newest samples (a short log fills only the right end).
        const int right = d.plot_left + d.plot_w;
        drag(plot, QPoint(right - 60, y_top), QPoint(right - 20, 2 * y_top));
        // The time axis already shows its shortest span here: the value window narrows.
        QVERIFY(d.h_max - d.h_min < window_before / 2);
        QLabel* pointer = arch->img_ptr(2);
        QVERIFY(pointer->isVisible());
        const int col_before = d.ptr_col_2;
        const QPoint grip(pointer->width() / 2, pointer->height() / 2);
        send_mouse(pointer, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        send_mouse(pointer, QEvent::MouseMove, grip + QPoint(d.plot_w / 3, 0), Qt::NoButton, Qt::LeftButton);
        send_mouse(pointer, QEvent::MouseButtonRelease, grip + QPoint(d.plot_w / 3, 0), Qt::LeftButton, Qt::NoButton);
        QVERIFY(d.ptr_col_2 > col_before);

        // ---- switch the language
        QString german;
        for (int k = 1; k <= 5; ++k) {
            if (child<QAction>(&form, QStringLiteral("x_menm_lng_%1").arg(k))->text() == u"Deutsch")
                german = QStringLiteral("x_menm_lng_%1").arg(k);
        }
        QVERIFY(!german.isEmpty());
        const QString file_title = child<QMenu>(&form, QStringLiteral("menm_file"))->title();
        r = run_command(form, german);
        QVERIFY2(r, r.reason());
        const QString german_title = child<QMenu>(&form, QStringLiteral("menm_file"))->title();
        QVERIFY(german_title != file_title);
        QVERIFY(!QKeySequence::mnemonic(german_title).isEmpty());   // an Alt letter of the new words
        QCOMPARE(common_setup.lng_config.curr_lng, QStringLiteral("Deutsch"));

        // ---- remove the device (its live channel goes with it)
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        r = run_command(form, QStringLiteral("x_menm_dev_del_1"));
        QVERIFY2(r, r.reason());
        QVERIFY(!common_setup.dev_conn[0].active);
        QCOMPARE(used_dsp_chans(CHART_LIVE), 0);
        QVERIFY(child<QFrame>(&form, QStringLiteral("pnl_dev_1"))->isHidden());

        // ---- close the window: "Quit program?" answered Yes
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        r = run_command(form, QStringLiteral("menm_exit"));
        QVERIFY2(r, r.reason());
        QTRY_VERIFY(!form.isVisible());
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_QUIT));

        // The settings file holds the day: the language and the off-line
        // channel, and no longer the live channel of the removed device.
        const QString settings = load_text_file(cfg_file_path(SETTINGS_FILE_NAME));
        QVERIFY(!settings.isEmpty());
        QVERIFY(settings.contains(QStringLiteral("Deutsch")));
        QVERIFY(settings.contains(log_path));
        QVERIFY(!settings.contains(QStringLiteral("Moisture")));

        // The transmitter holds what was typed, in the words and scaling of
        // the register map, every other word as it was, and the completion
        // command.
        transmitter_blocks after;
        QVERIFY(read_transmitter(sim->link(), after));
        transmitter_blocks expected = before;
        expect_text(expected.param, after.param, TAG_WORD, QStringLiteral("LINE-4"));
        expected.param[DIN1_DIR_WORD] = 1;
        expected.param[BATCH_TS_WORD] = 42;
        expected.param[ALARM1_DELAY_WORD] = 75;
        expect_text(expected.prod, after.prod, product * PROD_RECORD_WORDS + PROD_NAME_WORD, QStringLiteral("Mixed feed"));
        QVERIFY2(after.param == expected.param, first_difference(expected.param, after.param, PARAM_START));
        QVERIFY2(after.prod == expected.prod, first_difference(expected.prod, after.prod, PROD_START));
        QCOMPARE(after.write_done, uint16_t(1));
    }
};

QTEST_MAIN(test_operator_day)
#include "test_operator_day.moc"
