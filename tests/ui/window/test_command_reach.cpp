// What an operator can reach on the shown main window, in every state that
// changes it: each page, no device / a selected device / an off-line set,
// User and Expert mode, service mode, a following and a paused live chart,
// a free device slot or none, charts with no, some or all channels, and the
// Language menu. Every command of the main menu and the tool bar is looked
// up the way an operator finds it (the top menu opened in the menu bar, the
// item in the open menu, the button the tool bar shows) and must be
// clickable exactly where it is available. Then one table of commands run
// through the screen with the effect each must have, the right-click menus
// of the device list and the charts, the keys of the common commands and
// the menus' Alt letters, and what assistive technology sees.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "operator_steps.h"

#include "devices/dlg_setup.h"
#include "charts/draw_setup.h"
#include "charts/exp_setup.h"
#include "file_dialog_answers.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"
#include "window/menu_mnemonics.h"
#include "charts/chart_image_box.h"
#include "widgets/picture_box.h"
#include "charts/scale_setup.h"
#include "widgets/tool_state.h"

#include "chart/dsp_chan_list.h"
#include "comm/com_port_map.h"
#include "files/cfg_text_file.h"
#include "files/log_line.h"
#include "files/param_set_file.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/find_control.h"
#include "support/language_pack_files.h"
#include "support/shared_records.h"
#include "support/sim_process.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QAccessible>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <bit>
#include <memory>

// A state of the window that decides what is available.
struct window_state {
    int page = 1;
    int devices = 2;        // active device slots 0 .. devices-1
    bool selected = false;  // DEVICE_SLOT selected, else off-line
    bool offline_set = false;
    bool expert = true;
    bool service = false;
    bool following = true;
    int chans = 1;          // used channels of both charts
    bool def_scaling = false;
    int languages = 2;
};
Q_DECLARE_METATYPE(window_state)

namespace {

constexpr int DEVICE_SLOT = 1;
constexpr int FILE_MENU_ROW = 390;   // the caption of menm_file in the text table

// The default scalings stored in the settings file, different per chart so
// that the one of the wrong chart shows.
constexpr float LIVE_DEF_H_MIN = 11.0f, LIVE_DEF_H_MAX = 77.0f;
constexpr float ARCH_DEF_H_MIN = 22.0f, ARCH_DEF_H_MAX = 66.0f;

bool chart_page(int page) { return page == 6 || page == 7; }

// Where the operator may click each command in a state.
bool available(const window_state& s, const QString& cmd)
{
    const bool chart = chart_page(s.page);
    const bool free_slot = s.devices < DEV_COUNT;
    const bool dev_on_list = s.devices > DEVICE_SLOT;
    static const QStringList always = {"menm_exit", "tcmd_load", "tcmd_save", "tcmd_new_dev", "tcmd_rd_cfg",
                                       "tcmd_wr_cfg", "tcmd_exp_exc", "tcmd_exp_bmp"};
    if (always.contains(cmd))
        return true;   // tool buttons are never greyed: their pictures tell
    if (cmd == u"menm_save_cfg")
        return !chart && (s.selected || s.offline_set);
    if (cmd == u"menm_load_cfg")
        return !chart;
    if (cmd == u"menm_dev_add")
        return free_slot;
    if (cmd == u"menm_dev_edit" || cmd == u"menm_dev_delete")
        return s.devices > 0;
    if (cmd == u"x_menm_dev_edit_2" || cmd == u"x_menm_dev_del_2" || cmd == u"x_menm_act_2")
        return dev_on_list;
    if (cmd == u"x_menm_dev_edit_8")
        return s.devices == DEV_COUNT;
    if (cmd == u"menm_acc_user" || cmd == u"menm_acc_expert")
        return !s.service;
    if (cmd == u"menm_dev_read" || cmd == u"menm_dev_write")
        return s.selected;
    if (cmd == u"menm_dsp_add")
        return chart && s.chans < DSP_CHAN_COUNT;
    if (cmd == u"menm_dsp_rem_all" || cmd == u"x_menm_dsp_edit1" || cmd == u"x_menm_dsp_del1")
        return chart && s.chans > 0;
    if (cmd == u"x_menm_dsp_edit8")
        return chart && s.chans == DSP_CHAN_COUNT;
    if (cmd == u"menm_dsp_scale" || cmd == u"menm_dsp_all" || cmd == u"menm_dsp_use_default")
        return chart;
    if (cmd == u"menm_dsp_def")
        return chart && s.def_scaling;
    if (cmd == u"menm_exp_csv" || cmd == u"menm_exp_bmp" || cmd == u"menm_exp_setup")
        return chart;
    if (cmd == u"menm_about" || cmd == u"menm_recent")
        return false;   // maintenance commands of the hidden Info menu
    if (cmd == u"x_menm_lng_1" || cmd == u"x_menm_lng_2")
        return s.languages >= 2;
    if (cmd == u"x_menm_lng_3")
        return s.languages >= 3;
    if (cmd == u"tcmd_stop")
        return s.following;
    if (cmd == u"tcmd_play")
        return !s.following;
    qFatal("no availability rule for %s", qPrintable(cmd));
    return false;
}

const QStringList commands = {
    "menm_save_cfg", "menm_load_cfg", "menm_exit", "menm_dev_add", "menm_dev_edit", "menm_dev_delete",
    "x_menm_dev_edit_2", "x_menm_dev_del_2", "x_menm_act_2", "x_menm_dev_edit_8", "menm_acc_user",
    "menm_acc_expert", "menm_dev_read", "menm_dev_write", "menm_dsp_add", "menm_dsp_rem_all", "x_menm_dsp_edit1",
    "x_menm_dsp_del1", "x_menm_dsp_edit8", "menm_dsp_scale", "menm_dsp_all", "menm_dsp_use_default",
    "menm_dsp_def", "menm_exp_csv", "menm_exp_bmp", "menm_exp_setup", "menm_about", "menm_recent",
    "x_menm_lng_1", "x_menm_lng_2", "x_menm_lng_3", "tcmd_load", "tcmd_save", "tcmd_new_dev", "tcmd_rd_cfg",
    "tcmd_wr_cfg", "tcmd_exp_exc", "tcmd_exp_bmp", "tcmd_stop", "tcmd_play"};

// Device slot `slot` on COM1 at bus address slot + 1, not logging (so the
// service thread polls it only when asked).
void put_device(int slot, const QString& log_dir)
{
    t_dev_conn& c = common_setup.dev_conn[slot];
    c.active = true;
    c.log_active = false;
    c.tag = QStringLiteral("Dev %1").arg(slot + 1);
    c.com_num = 1;
    // The fastest line: the master waits out each answer's time on the line,
    // and these cases are about the window's commands, not the line's speed.
    // At 9600 baud every configuration read costs 1.6 s, and the whole test
    // came near its time limit on a busy machine under AddressSanitizer.
    c.baud_idx = 4;
    c.addr = slot;
    c.log_dir = log_dir;
}

// Live channels on device 0 and off-line channels on the log files of
// `logs` (ArchN.qlog, written by the test).
void put_channels(int count, const QString& logs)
{
    for (int ch = 0; ch < count; ++ch) {
        t_dsp_chan live = new_dsp_chan();
        live.active = true;
        live.tag = QStringLiteral("Live %1").arg(ch + 1);
        live.dev_idx = 0;
        live.meas_mode = 0;
        common_setup.dsp_chan_live[ch] = live;
        arch_channel(ch, QStringLiteral("Arch%1").arg(ch + 1), ch == 0 ? 1 : 0, 0x0000FF);
        common_setup.dsp_chan_arch[ch].sample_file = QDir(logs).filePath(QStringLiteral("Arch%1.qlog").arg(ch + 1));
    }
}

// A log file of `lines` samples from slot `first` on.
bool write_log(const QString& path, int first, int lines)
{
    QByteArray text;
    char line[LOG_LINE_LEN];
    for (int i = 0; i < lines; ++i) {
        encode_log_line(line, uint32_t(first + i), 215, 300000u + uint32_t(i), std::bit_cast<uint32_t>(40.0f + float(i)));
        text.append(line, LOG_LINE_LEN).append("\r\n");
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class test_command_reach : public QObject {
    Q_OBJECT

    QTemporaryDir fixture;                 // the simulator's line, log and parameter-set files
    std::unique_ptr<sim_process> sim;
    QString param_set_path;
    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<TDlg_setup> device_dialog;
    std::unique_ptr<Tdraw_setup> channel_dialog;
    std::unique_ptr<file_dialog_answers> file_answerer;
    QList<shown_file_dialog> file_dialogs;
    QStringList file_answers;              // answers of the next file dialogs; then cancelled

    template <typename T>
    T* child(const QString& name) const
    {
        return find_control<T>(form.get(), name);
    }

    // Shows the page with `tag` by clicking its tab, as the operator does.
    void click_page(int tag)
    {
        auto* pages = child<QTabWidget>(QStringLiteral("pgctrl_main"));
        int index = -1;
        for (int i = 0; i < pages->count(); ++i) {
            if (pages->widget(i)->property("Tag").toInt() == tag)
                index = i;
        }
        QTabBar* tabs = pages->tabBar();
        QVERIFY2(index >= 0 && tabs->isTabVisible(index), qPrintable(QStringLiteral("page %1 has no tab").arg(tag)));
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        QCOMPARE(form->active_page_tag(), tag);
    }

    // Builds the window in state `s` the way the program gets there: the
    // settings file (devices, channels, default scalings, language), the
    // service-mode file and the language packs of the start folder are in
    // place before start-up; start-up runs with its service thread and a
    // simulated transmitter behind every device; then the screen: access
    // mode, pausing the live chart, loading a parameter set without a device
    // (the off-line set), selecting a device (its configuration is read) and
    // the page.
    void enter(const window_state& s)
    {
        reset_shared_records();
        reset_chart_records();
        tool_state = 0;
        const QString logs = fixture.path();
        for (int i = 0; i < s.devices; ++i)
            put_device(i, logs);
        put_channels(s.chans, logs);
        common_setup.last_page = 0;
        common_setup.lng_config.curr_lng = QStringLiteral("Lang1");
        t_settings_extra extra;
        const int shown_chart = s.page == 7 ? CHART_ARCH : CHART_LIVE;
        for (int c = 0; c < CHART_COUNT; ++c) {
            t_def_scale& d = extra.chart[c].def_scale;
            d.def_valid = c == shown_chart ? s.def_scaling : !s.def_scaling;
            d.def_h_min = c == CHART_LIVE ? LIVE_DEF_H_MIN : ARCH_DEF_H_MIN;
            d.def_h_max = c == CHART_LIVE ? LIVE_DEF_H_MAX : ARCH_DEF_H_MAX;
            d.def_r_max = 1000000.0f;
            d.def_t_max = 100.0f;
            d.def_view_len = 300;
        }
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        QVERIFY(save_settings(extra, u'.'));
        if (s.service)
            QVERIFY(save_cfg_text(SERVICE_MODE_FILE_NAME, u"on"));
        // The packs differ in the File menu's caption only: whichever pack
        // start-up reads first names the same settings folder.
        for (int k = 1; k <= s.languages; ++k) {
            const QString name = QStringLiteral("Lang%1").arg(k);
            text_set texts = built_in_texts();
            if (k > 1)
                texts[FILE_MENU_ROW] = name + QStringLiteral(" File");
            QVERIFY(write_bytes(name + QStringLiteral(".lngpack"), pack_bytes(pack_lines(texts))));
        }
        // COM1 of the settings folder's ports is the simulator's line.
        const QString ports = settings_folder() + QStringLiteral("/ports");
        QVERIFY(QDir().mkpath(ports));
        QVERIFY(QFile::link(QString::fromStdString(sim->link()), ports + QStringLiteral("/COM1")));
        reset_shared_records();
        reset_chart_records();

        box_answers boxes;
        form = std::make_unique<TMainForm>();
        device_dialog = std::make_unique<TDlg_setup>(form.get());
        channel_dialog = std::make_unique<Tdraw_setup>(form.get());
        form->set_device_dialog(device_dialog.get());
        form->chart_room().channels().set_dialog(channel_dialog.get());
        QVERIFY(form->FormCreate());
        QCOMPARE(m_stat.service_ena, s.service);
        QCOMPARE(used_dsp_chans(CHART_ARCH), s.chans);
        QVERIFY2(boxes.shown.isEmpty(), qPrintable(boxes.shown.value(0).message));
        form->resize(1200, 800);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        if (!s.service && s.expert)
            QVERIFY2(run_command(*form, QStringLiteral("menm_acc_expert")), "Expert mode");
        if (!s.following) {
            click_page(6);
            QVERIFY_REACHED(run_command(*form, QStringLiteral("tcmd_stop")));
            QCOMPARE(m_stat.play_enable, int32_t(PLAY_STOPPED));
        }
        if (s.offline_set) {
            file_answers = {param_set_path};
            QVERIFY_REACHED(run_command(*form, QStringLiteral("menm_load_cfg")));
            QVERIFY(m_stat.off_line_vaild);
        }
        if (s.selected) {
            QTest::mouseClick(child<QLabel>(QStringLiteral("x_lbl_dev%1_name").arg(DEVICE_SLOT + 1)), Qt::LeftButton);
            QTRY_COMPARE(m_stat.dev_selected, DEVICE_SLOT);
            QTRY_VERIFY(m_stat.dev_stat[DEVICE_SLOT].param_read);
            QTRY_COMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        }
        if (s.page != form->active_page_tag())
            click_page(s.page);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        file_dialogs.clear();
    }

    void answer_file_dialogs()
    {
        file_dialogs.clear();
        file_answers.clear();
        file_answerer = std::make_unique<file_dialog_answers>();
        file_answerer->answer_with = [this](const shown_file_dialog& shown) {
            file_dialogs.append(shown);
            return file_answers.isEmpty() ? QString() : file_answers.takeFirst();
        };
    }

private slots:
    void initTestCase()
    {
        quiet_offscreen_popups();
        if (sim_process::executable().empty())
            QSKIP("quil-sim was not built");
        QVERIFY(fixture.isValid());
        std::vector<std::string> args;
        for (int a = 1; a <= DEV_COUNT; ++a)
            args.insert(args.end(), {"--addr", std::to_string(a)});
        sim = std::make_unique<sim_process>(fixture.filePath(QStringLiteral("ttySIM")).toStdString(), args);
        QVERIFY2(sim->ready(), sim->error().c_str());
        // The parameter set that makes the off-line set, and the log files of
        // the off-line channels.
        std::vector<uint16_t> param(PARAM_REGS), prod(PROD_REGS);
        param_set_path = fixture.filePath(QStringLiteral("offline.qcfg"));
        QVERIFY(save_text_file(param_set_path, param_set_text(param.data(), prod.data())));
        for (int ch = 1; ch <= DSP_CHAN_COUNT; ++ch)
            QVERIFY(write_log(fixture.filePath(QStringLiteral("Arch%1.qlog").arg(ch)), 180000 + ch * 10, 50));
    }

    void cleanupTestCase()
    {
        sim.reset();
    }

    void init()
    {
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        answer_file_dialogs();
    }

    void cleanup()
    {
        operator_steps::close_menus();
        device_dialog.reset();
        channel_dialog.reset();
        form.reset();
        file_answerer.reset();
        set_ports_folder(QString());
        start.reset();
        home.reset();
    }

    void main_menu_and_tool_bar_per_state_data()
    {
        QTest::addColumn<window_state>("state");
        const char* selections[] = {"no device", "device", "off-line set"};
        for (int page = 0; page < 8; ++page) {
            for (int sel = 0; sel < 3; ++sel) {
                window_state s;
                s.page = page;
                s.selected = sel == 1;
                s.offline_set = sel == 2;
                QTest::addRow("page %d, %s", page, selections[sel]) << s;
            }
        }
        window_state s;
        s.expert = false;
        s.page = 5;
        QTest::newRow("User mode, products page") << s;
        s = {};
        s.service = true;
        s.selected = true;
        QTest::newRow("service mode, device") << s;
        s = {};
        s.page = 6;
        s.following = false;
        QTest::newRow("online view paused") << s;
        s.def_scaling = true;
        QTest::newRow("online view paused, default scaling stored") << s;
        s.def_scaling = false;
        s.page = 1;
        QTest::newRow("paused, parameter page") << s;
        s = {};
        s.devices = DEV_COUNT;
        QTest::newRow("no free slot") << s;
        s.page = 6;
        s.selected = true;
        QTest::newRow("no free slot, online view, device") << s;
        s = {};
        s.devices = 0;
        QTest::newRow("no devices") << s;
        for (int page : {6, 7}) {
            for (int chans : {0, DSP_CHAN_COUNT}) {
                s = {};
                s.page = page;
                s.chans = chans;
                s.def_scaling = chans > 0;
                QTest::addRow("page %d, %d channels", page, chans) << s;
            }
        }
        for (int languages : {0, 1, 3}) {
            s = {};
            s.languages = languages;
            QTest::addRow("%d language packs", languages) << s;
        }
    }

    void main_menu_and_tool_bar_per_state()
    {
        QFETCH(window_state, state);
        enter(state);
        box_answers boxes;
        QStringList wrong;
        for (const QString& cmd : commands) {
            const reach_result r = can_reach(*form, cmd);
            if (bool(r) != available(state, cmd))
                wrong << (r ? cmd + QStringLiteral(" can be clicked but must not")
                            : cmd + QStringLiteral(" cannot be clicked: ") + r.why);
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u"; ")));
        QVERIFY(boxes.shown.isEmpty());   // looking runs nothing
    }

    // Commands run through the screen and what each must do (or not do) in
    // that state.
    void commands_and_their_effect_data()
    {
        QTest::addColumn<window_state>("state");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("effect");
        window_state s;
        s.selected = true;
        QTest::newRow("save from the menu") << s << "menm_save_cfg" << "file dialog";
        QTest::newRow("save from the tool bar") << s << "tcmd_save" << "file dialog";
        QTest::newRow("load from the menu") << s << "menm_load_cfg" << "file dialog";
        QTest::newRow("load from the tool bar") << s << "tcmd_load" << "file dialog";
        QTest::newRow("read from the menu") << s << "menm_dev_read" << "configuration read";
        QTest::newRow("read from the tool bar") << s << "tcmd_rd_cfg" << "configuration read";
        QTest::newRow("new device from the menu") << s << "menm_dev_add" << "device dialog";
        QTest::newRow("new device from the tool bar") << s << "tcmd_new_dev" << "device dialog";
        QTest::newRow("edit device from the menu") << s << "x_menm_dev_edit_2" << "device dialog";
        QTest::newRow("acquisition from the menu") << s << "x_menm_act_2" << "logging on";
        QTest::newRow("remove device from the menu") << s << "x_menm_dev_del_2" << "question";
        QTest::newRow("write from the tool bar asks first") << s << "tcmd_wr_cfg" << "question";
        QTest::newRow("write from the menu asks first") << s << "menm_dev_write" << "question";
        QTest::newRow("exit asks first") << s << "menm_exit" << "question";
        s.page = 0;
        s.selected = false;
        QTest::newRow("tool bar save without a set does nothing") << s << "tcmd_save" << "nothing";
        QTest::newRow("tool bar read without a device does nothing") << s << "tcmd_rd_cfg" << "nothing";
        QTest::newRow("tool bar write without a device does nothing") << s << "tcmd_wr_cfg" << "nothing";
        QTest::newRow("tool bar export off the charts does nothing") << s << "tcmd_exp_exc" << "nothing";
        QTest::newRow("tool bar bitmap off the charts does nothing") << s << "tcmd_exp_bmp" << "nothing";
        s.offline_set = true;
        QTest::newRow("save an off-line set") << s << "tcmd_save" << "file dialog";
        s = {};
        s.devices = DEV_COUNT;
        QTest::newRow("tool bar new device with no free slot does nothing") << s << "tcmd_new_dev" << "nothing";
        s = {};
        s.page = 6;
        QTest::newRow("user mode from the menu") << s << "menm_acc_user" << "user mode";
        QTest::newRow("load from the tool bar on a chart does nothing") << s << "tcmd_load" << "nothing";
        QTest::newRow("save from the tool bar on a chart does nothing") << s << "tcmd_save" << "nothing";
        QTest::newRow("CSV export from the menu") << s << "menm_exp_csv" << "file dialog";
        QTest::newRow("CSV export from the tool bar") << s << "tcmd_exp_exc" << "file dialog";
        QTest::newRow("bitmap export from the menu") << s << "menm_exp_bmp" << "file dialog";
        QTest::newRow("bitmap export from the tool bar") << s << "tcmd_exp_bmp" << "file dialog";
        QTest::newRow("export setup from the menu") << s << "menm_exp_setup" << "export dialog";
        QTest::newRow("new channel from the menu") << s << "menm_dsp_add" << "channel dialog";
        QTest::newRow("edit channel from the menu") << s << "x_menm_dsp_edit1" << "channel dialog";
        QTest::newRow("remove channel from the menu") << s << "x_menm_dsp_del1" << "question";
        QTest::newRow("remove all channels from the menu") << s << "menm_dsp_rem_all" << "question";
        QTest::newRow("scale setup from the menu") << s << "menm_dsp_scale" << "scale dialog";
        QTest::newRow("stop the live chart") << s << "tcmd_stop" << "stopped";
        QTest::newRow("store the default scaling") << s << "menm_dsp_use_default" << "default stored";
        s.def_scaling = true;
        QTest::newRow("default scaling from the menu") << s << "menm_dsp_def" << "default scaling";
        QTest::newRow("display all data from the menu") << s << "menm_dsp_all" << "all data";
        s.following = false;
        QTest::newRow("play the live chart") << s << "tcmd_play" << "resumed";
        s = {};
        s.page = 7;
        QTest::newRow("CSV export of the off-line chart") << s << "tcmd_exp_exc" << "file dialog";
        QTest::newRow("language from the menu") << s << "x_menm_lng_2" << "language switched";
    }

    void commands_and_their_effect()
    {
        QFETCH(window_state, state);
        QFETCH(QString, command);
        QFETCH(QString, effect);
        enter(state);
        box_answers boxes;   // questions are answered No
        const t_dev_conn before = common_setup.dev_conn[DEVICE_SLOT];
        const t_draw_stat& live = draw_stat[CHART_LIVE];
        if (effect == u"all data") {
            // A narrow scale first, that showing all data must widen.
            QVERIFY_REACHED(run_command(*form, QStringLiteral("menm_dsp_def")));
            QCOMPARE(live.h_min, LIVE_DEF_H_MIN);
            QCOMPARE(live.h_max, LIVE_DEF_H_MAX);
        }
        if (effect == u"default scaling")
            QVERIFY(live.h_min != LIVE_DEF_H_MIN || live.h_max != LIVE_DEF_H_MAX);
        const QString language_item = child<QAction>(QStringLiteral("x_menm_lng_2"))->text();
        const QString file_title = child<QMenu>(QStringLiteral("menm_file"))->title();

        const reach_result r = run_command(*form, command);
        QVERIFY2(r, r.reason());

        const bool file_dialog = !file_dialogs.isEmpty();
        QCOMPARE(file_dialog, effect == u"file dialog");
        QCOMPARE(device_dialog->isVisible(), effect == u"device dialog");
        QCOMPARE(channel_dialog->isVisible(), effect == u"channel dialog");
        QCOMPARE(form->findChild<Tscale_setup*>()->isVisible(), effect == u"scale dialog");
        QCOMPARE(form->findChild<Texp_setup*>()->isVisible(), effect == u"export dialog");
        if (effect == u"configuration read") {
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        }
        const bool asked = !boxes.shown.isEmpty() && boxes.shown[0].form_mode == int(Tdlg_box::MODE_QUESTION);
        QCOMPARE(asked, effect == u"question");
        if (effect == u"nothing")
            QVERIFY(boxes.shown.isEmpty());
        if (effect == u"logging on")
            QVERIFY(common_setup.dev_conn[DEVICE_SLOT].log_active != before.log_active);
        if (effect == u"user mode")
            QCOMPARE(m_stat.acc_level, 0);
        if (effect == u"stopped")
            QCOMPARE(m_stat.play_enable, int32_t(PLAY_STOPPED));
        if (effect == u"resumed")
            QCOMPARE(m_stat.play_enable, int32_t(PLAY_RESUME));
        if (effect == u"default stored")
            QVERIFY(draw_stat[CHART_LIVE].def_valid);
        if (effect == u"question")
            QVERIFY(form->isVisible());   // answered No
        if (effect == u"default scaling" || effect == u"all data" || effect == u"language switched")
            QVERIFY(boxes.shown.isEmpty());
        if (effect == u"default scaling") {
            QCOMPARE(live.h_min, LIVE_DEF_H_MIN);
            QCOMPARE(live.h_max, LIVE_DEF_H_MAX);
        }
        if (effect == u"all data") {
            // No samples yet: the whole range of the scaled value.
            QCOMPARE(live.h_min, 0.0f);
            QVERIFY(live.h_max > LIVE_DEF_H_MAX);
        }
        if (effect == u"language switched") {
            QCOMPARE(common_setup.lng_config.curr_lng, language_item);
            QVERIFY(child<QMenu>(QStringLiteral("menm_file"))->title() != file_title);
        }
        device_dialog->hide();
        channel_dialog->hide();
    }

    // The right-click menu of the device list: device entries only on a
    // device, the add entry greyed without a free slot.
    void device_list_popup_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<bool>("on_device");
        QTest::addColumn<QStringList>("reachable");
        QTest::addColumn<QStringList>("not_reachable");
        const QStringList device_items = {"menp_dev_edit", "menp_dev_delete", "menp_dev_act", "menp_dsp_path"};
        QTest::newRow("on a device") << 2 << true << (QStringList{"menp_dev_add"} + device_items) << QStringList{};
        QTest::newRow("empty area") << 2 << false << QStringList{"menp_dev_add"} << device_items;
        QTest::newRow("on a device, no free slot") << int(DEV_COUNT) << true << device_items
                                                   << QStringList{"menp_dev_add"};
    }

    void device_list_popup()
    {
        QFETCH(int, devices);
        QFETCH(bool, on_device);
        QFETCH(QStringList, reachable);
        QFETCH(QStringList, not_reachable);
        window_state s;
        s.devices = devices;
        enter(s);
        QWidget* target = on_device ? static_cast<QWidget*>(child<QLabel>(QStringLiteral("x_lbl_dev2_name")))
                                    : child<QWidget>(QStringLiteral("gpl_devices"));
        const QPoint at = on_device ? target->rect().center() : QPoint(target->width() / 2, target->height() - 4);
        for (const QString& item : reachable) {
            const reach_result r = popup_item(target, at, item, false);
            QVERIFY2(r, r.reason());
        }
        for (const QString& item : not_reachable)
            QVERIFY2(!popup_item(target, at, item, false), qPrintable(item));

        box_answers boxes;   // questions are answered No
        if (on_device) {
            // The acquisition entry of the popup switches the device under the mouse.
            const bool was = common_setup.dev_conn[1].log_active;
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dev_act")));
            QCOMPARE(common_setup.dev_conn[1].log_active, !was);
            // Edit opens the dialog for that device; remove asks first.
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dev_edit")));
            QVERIFY(device_dialog->isVisible());
            QCOMPARE(device_dialog->device_id, 1);
            QVERIFY_REACHED(click_button(device_dialog->cmd_abort()));
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dev_delete")));
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_QUESTION));
            QVERIFY(common_setup.dev_conn[1].active);
        } else {
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dev_add")));
            QVERIFY(device_dialog->isVisible());
            QCOMPARE(device_dialog->device_id, devices);
            QVERIFY_REACHED(click_button(device_dialog->cmd_abort()));
        }
    }

    // The chart's right-click menu, on the chart and on its grid.
    void chart_popup_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("chans");
        QTest::addColumn<bool>("def_scaling");
        QTest::addColumn<bool>("on_grid");
        for (int page : {6, 7}) {
            for (int chans : {0, 1, int(DSP_CHAN_COUNT)}) {
                for (bool on_grid : {false, true})
                    QTest::addRow("page %d, %d channels, %s", page, chans, on_grid ? "grid" : "chart")
                        << page << chans << (chans == 1) << on_grid;
            }
        }
    }

    void chart_popup()
    {
        QFETCH(int, page);
        QFETCH(int, chans);
        QFETCH(bool, def_scaling);
        QFETCH(bool, on_grid);
        window_state s;
        s.page = page;
        s.chans = chans;
        s.def_scaling = def_scaling;
        enter(s);
        chart_view* view = form->chart_room().chart(page == 6 ? CHART_LIVE : CHART_ARCH);
        QWidget* target = on_grid ? view->grd_setup()->viewport() : static_cast<QWidget*>(view->img());
        const QPoint at = on_grid ? QPoint(5, view->grd_setup()->rowHeight(0) + 2) : target->rect().center();
        const QList<std::pair<QString, bool>> expected = {
            {"menp_dsp_add", chans < DSP_CHAN_COUNT},     {"x_menp_dsp_edit1", chans > 0},
            {"x_menp_dsp_del1", chans > 0},          {"x_menp_dsp_edit8", chans == DSP_CHAN_COUNT},
            {"menp_dsp_dall", chans > 0},            {"menp_dsp_scale", true},
            {"menp_dsp_all", true},                  {"menp_dsp_def", def_scaling},
            {"menp_dsp_set_def", true},
        };
        for (const auto& [item, can] : expected) {
            const reach_result r = popup_item(target, at, item, false);
            QVERIFY2(bool(r) == can, qPrintable(item + QStringLiteral(": ") + (r ? QStringLiteral("reachable") : r.why)));
        }
        if (chans > 0) {
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("x_menp_dsp_edit1")));
            QVERIFY(channel_dialog->isVisible());
            QVERIFY_REACHED(click_button(channel_dialog->cmd_cancel()));
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dsp_scale")));
            auto* scales = form->findChild<Tscale_setup*>();
            QVERIFY(scales->isVisible());
            QVERIFY_REACHED(click_button(scales->cmd_cancel()));
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dsp_all")));
            draw_stat[page == 6 ? CHART_LIVE : CHART_ARCH].def_valid = false;
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dsp_set_def")));
            QVERIFY(draw_stat[page == 6 ? CHART_LIVE : CHART_ARCH].def_valid);
            QVERIFY_REACHED(run_popup_command(target, at, QStringLiteral("menp_dsp_def")));
            box_answers boxes({int(Tdlg_box::ANSWER_YES)});
            const reach_result r = run_popup_command(target, at, QStringLiteral("menp_dsp_dall"));
            QVERIFY2(r, r.reason());
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(used_dsp_chans(page == 6 ? CHART_LIVE : CHART_ARCH), 0);
        } else {
            const reach_result r = run_popup_command(target, at, QStringLiteral("menp_dsp_add"));
            QVERIFY2(r, r.reason());
            QVERIFY(channel_dialog->isVisible());
            channel_dialog->hide();
        }
    }

    // The usual desktop keys, and the menus' Alt letters from their captions.
    void keys_of_the_common_commands()
    {
        window_state s;
        s.selected = true;
        enter(s);
        box_answers boxes;

        // Keys reach the active window: after each dialog, the window is
        // activated again (as the window manager does when a dialog closes).
        QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(file_dialogs.size(), 1);
        QVERIFY(!file_dialogs[0].save);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(file_dialogs.size(), 2);
        QVERIFY(file_dialogs[1].save);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), Qt::Key_F5);
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        // Alt+F opens the File menu, S picks "Save configuration".
        QCOMPARE(child<QMenu>(QStringLiteral("menm_file"))->title(), QStringLiteral("&File"));
        QTest::keyClick(form.get(), Qt::Key_F, Qt::AltModifier);
        auto* file_menu = child<QMenu>(QStringLiteral("menm_file"));
        QTRY_VERIFY(file_menu->isVisible());
        // Pictures to look at: the window with its tool bar, and the open File menu.
        QDir().mkpath(QStringLiteral("/tmp/quil_ui"));
        form->grab().save(QStringLiteral("/tmp/quil_ui/main_window.png"));
        file_menu->grab().save(QStringLiteral("/tmp/quil_ui/file_menu.png"));
        QTest::keyClick(file_menu, Qt::Key_S);
        QCOMPARE(file_dialogs.size(), 3);
        QVERIFY(file_dialogs[2].save);
        QVERIFY(!file_menu->isVisible());

        // Letters are unique on each level.
        QSet<QString> letters;
        for (QAction* top : form->menuBar()->actions()) {
            if (!top->isVisible())
                continue;
            const QString key = QKeySequence::mnemonic(top->text()).toString();
            QVERIFY2(!key.isEmpty(), qPrintable(top->text()));
            QVERIFY2(!letters.contains(key), qPrintable(top->text()));
            letters.insert(key);
        }

        // Ctrl+Q asks "Quit program?"; Yes closes the window.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!form->isVisible());
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_QUIT));
    }

    // Buttons of the parameter pages: capturing a point needs a device; the
    // output calibration is shown in service mode only and needs a device.
    void page_buttons_per_state_data()
    {
        QTest::addColumn<bool>("service");
        QTest::addColumn<bool>("selected");
        for (bool service : {false, true}) {
            for (bool selected : {false, true})
                QTest::addRow("%s, %s", service ? "service mode" : "normal mode", selected ? "device" : "no device")
                    << service << selected;
        }
    }

    void page_buttons_per_state()
    {
        QFETCH(bool, service);
        QFETCH(bool, selected);
        window_state s;
        s.service = service;
        s.selected = selected;
        s.page = 5;
        enter(s);
        const auto clickable = [this](const char* name) {
            auto* button = child<QAbstractButton>(QLatin1String(name));
            return button->isVisible() && button->isEnabled();
        };
        for (const char* name : {"cmd_calin_1", "cmd_calin_2"})
            QVERIFY2(clickable(name) == selected, name);
        click_page(4);
        for (const char* name : {"cmd_calout_4", "cmd_calout_20"}) {
            QVERIFY2(child<QWidget>(QLatin1String(name))->isVisible() == service, name);
            QVERIFY2(clickable(name) == (service && selected), name);
        }
    }

    // Each dialog the window opens answers Enter as OK and Escape as Cancel.
    void dialogs_answer_enter_and_escape_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("press_enter");
        for (const char* dialog : {"device", "channel", "scale", "export"}) {
            QTest::addRow("%s dialog, Enter", dialog) << dialog << true;
            QTest::addRow("%s dialog, Escape", dialog) << dialog << false;
        }
    }

    void dialogs_answer_enter_and_escape()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, press_enter);
        window_state s;
        s.page = dialog == u"device" ? 1 : 6;
        enter(s);
        box_answers boxes;
        auto* scales = form->findChild<Tscale_setup*>();
        auto* exports = form->findChild<Texp_setup*>();
        QSignalSpy applied(scales, &Tscale_setup::applied);
        const int chans_before = used_dsp_chans(CHART_LIVE);

        QDialog* shown = nullptr;
        if (dialog == u"device") {
            QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
            shown = device_dialog.get();
            QTest::keyClicks(device_dialog->txt_dev_desc(), QStringLiteral("Silo"));
            // An address no device of the simulated line uses, so OK asks
            // nothing about a shared address.
            device_dialog->cmb_modb_addr()->setCurrentText(QStringLiteral("150"));
            QCOMPARE(device_dialog->cmb_modb_addr()->currentText(), QStringLiteral("150"));
            device_dialog->txt_dev_desc()->setFocus();
        } else if (dialog == u"channel") {
            QVERIFY_REACHED(run_command(*form, "menm_dsp_add"));
            shown = channel_dialog.get();
            QTest::keyClick(channel_dialog->cmb_src_chan(), Qt::Key_Down);
            QTest::keyClick(channel_dialog->cmb_meas_mode(), Qt::Key_Down);
            QTest::keyClicks(channel_dialog->txt_chan_desc(), QStringLiteral("Moisture"));
            channel_dialog->txt_chan_desc()->setFocus();
        } else if (dialog == u"scale") {
            QVERIFY_REACHED(run_command(*form, "menm_dsp_scale"));
            shown = scales;
        } else {
            QVERIFY_REACHED(run_command(*form, "menm_exp_setup"));
            shown = exports;
            exports->x_cmb_decp()->setFocus();
            QTest::keyClick(exports->x_cmb_decp(), Qt::Key_Down);   // "."
        }
        QVERIFY(shown->isVisible());
        QApplication::setActiveWindow(shown);
        QWidget* focus = shown->focusWidget() ? shown->focusWidget() : shown;
        QTest::keyClick(focus, press_enter ? Qt::Key_Return : Qt::Key_Escape);

        QVERIFY(!shown->isVisible());
        QVERIFY(boxes.shown.isEmpty());
        if (dialog == u"device") {
            QCOMPARE(common_setup.dev_conn[2].active, press_enter);
            QCOMPARE(child<QFrame>(QStringLiteral("pnl_dev_3"))->isVisible(), press_enter);
        } else if (dialog == u"channel") {
            QCOMPARE(used_dsp_chans(CHART_LIVE), chans_before + (press_enter ? 1 : 0));
        } else if (dialog == u"scale") {
            QCOMPARE(applied.size(), press_enter ? 1 : 0);
        } else {
            QCOMPARE(common_setup.decp_separator, press_enter ? QStringLiteral(".") : QString());
        }
        QVERIFY(form->isEnabled());
    }

    // Tab walks the dialogs' fields from top to bottom, past what is greyed
    // or not shown.
    void dialogs_tab_from_top_to_bottom()
    {
        window_state s;
        s.page = 6;
        enter(s);
        const auto walk = [](QDialog* dialog, QWidget* first, int steps) {
            QApplication::setActiveWindow(dialog);
            first->setFocus();
            QStringList names;
            for (int i = 0; i < steps; ++i) {
                names << dialog->focusWidget()->objectName();
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            }
            return names;
        };

        // The USB preset greys address, baud rate and parity.
        QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
        QCOMPARE(walk(device_dialog.get(), device_dialog->txt_dev_desc(), 6),
                 (QStringList{"txt_dev_desc", "chk_use_usb", "cmb_com", "chk_acq_active", "txt_log_directory",
                              "cmd_dir_select"}));
        QTest::keyClick(device_dialog->focusWidget(), Qt::Key_Escape);

        // A live channel has no file; the filters are greyed but for raw values.
        QVERIFY_REACHED(run_command(*form, "menm_dsp_add"));
        QCOMPARE(walk(channel_dialog.get(), channel_dialog->txt_chan_desc(), 7),
                 (QStringList{"txt_chan_desc", "cmb_src_chan", "cmb_meas_mode", "cmb_line_thk", "shp_color",
                              "chk_display", "cmd_ok"}));
    }

    // The letter each caption gets, given the letters its level has taken.
    void alt_letters_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QString>("marked");
        QTest::addColumn<QString>("taken_after");
        QTest::newRow("first letter") << "File" << "" << "&File" << "f";
        QTest::newRow("first free letter") << "Chart" << "c" << "C&hart" << "ch";
        QTest::newRow("own letter kept") << "E&xit" << "e" << "E&xit" << "e";
        QTest::newRow("plain ampersand is no letter") << "A && B" << "a" << "A && &B" << "ab";
        QTest::newRow("digits count") << "1 2" << "1" << "1 &2" << "12";
        QTest::newRow("no free letter") << "ab" << "ab" << "ab" << "ab";
        QTest::newRow("no letters") << "--" << "" << "--" << "";
        QTest::newRow("other scripts") << QStringLiteral("Ärger") << "" << QStringLiteral("&Ärger") << QStringLiteral("ä");
    }

    void alt_letters()
    {
        QFETCH(QString, caption);
        QFETCH(QString, taken);
        QFETCH(QString, marked);
        QFETCH(QString, taken_after);
        QSet<QChar> letters(taken.begin(), taken.end());
        QCOMPARE(with_mnemonic(caption, letters), marked);
        QCOMPARE(letters, QSet<QChar>(taken_after.begin(), taken_after.end()));
    }

    // The device-state images are images named by the state they show, and
    // the tool buttons are named by their hints.
    void assistive_technology_sees_the_state()
    {
        window_state s;
        enter(s);
        // The indicators as the service thread sets them for a connected and
        // for a lost transmitter, set here: a real loss would need an outage
        // of the simulator that every other test shares.
        srv_stat.dev[1].ind_state = 4;
        srv_stat.dev[1].ind_detail = 2;
        form->update_status_display();
        auto* ok = child<picture_box>(QStringLiteral("img_dev2_ok"));
        QVERIFY(ok->isVisible());
        QAccessibleInterface* image = QAccessible::queryAccessibleInterface(ok);
        QVERIFY(image);
        QCOMPARE(image->role(), QAccessible::Graphic);
        QCOMPARE(image->text(QAccessible::Name), QStringLiteral("Connected"));

        srv_stat.dev[1].ind_state = 2;
        srv_stat.dev[1].ind_detail = 1;
        form->update_status_display();
        QAccessibleInterface* discon =
            QAccessible::queryAccessibleInterface(child<picture_box>(QStringLiteral("img_dev2_discon")));
        QCOMPARE(discon->text(QAccessible::Name), QStringLiteral("No connection. Check hardware and COM-Port settings"));

        auto* bar = child<QToolBar>(QStringLiteral("tlb_main"));
        for (const char* name : {"tcmd_load", "tcmd_save", "tcmd_new_dev", "tcmd_rd_cfg", "tcmd_wr_cfg", "tcmd_exp_exc",
                                 "tcmd_exp_bmp", "tcmd_stop"}) {
            QAction* a = child<QAction>(QLatin1String(name));
            QVERIFY2(!a->toolTip().isEmpty(), name);
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(bar->widgetForAction(a));
            QVERIFY2(button, name);
            QCOMPARE(button->role(), QAccessible::Button);
            QCOMPARE(button->text(QAccessible::Name), a->toolTip());
        }
    }
};

QTEST_MAIN(test_command_reach)
#include "test_command_reach.moc"
