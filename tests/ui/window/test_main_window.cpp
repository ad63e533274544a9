// The main window without its start-up: the device panels with their
// indicators and hints, device selection with the configuration read through
// the request handshake, the status group, the tool-bar bits and pictures per
// page and selection, the menus of the device list, access and service mode,
// and the log-folder command.

#include "box_answers.h"
#include "model/message_numbers.h"
#include "dlg_setup.h"
#include "main_form.h"
#include "operator_steps.h"
#include "picture_box.h"
#include "device_panel.h"
#include "tool_state.h"
#include "toolbar_pictures.h"

#include "comm/port_hold.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/regional_separators.h"
#include "model/register_map.h"
#include "support/request_stand_in.h"
#include "support/find_control.h"
#include "support/shared_records.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFrame>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {


// Receives the URLs the program asks the desktop to open.
class url_catcher : public QObject {
    Q_OBJECT
public:
    // Each URL handed to open(), in the order of the calls; the log-folder test compares the whole
    // list, so a folder that is reported as gone must add nothing here.
    QList<QUrl> opened;
public slots:
    // setUrlHandler() finds this method by its name "open", so it has to stay a slot taking a
    // const QUrl&; renaming it stops the file URLs from reaching the list.
    void open(const QUrl& url) { opened.append(url); }
};

// Fills one slot of the shared common_setup as an active, logged device: address 1, COM7, baud
// index 2. The device-list test expects this to show as "Address: 2 / COM7 / 38400". Callers then
// call refresh_device_list() so the window picks the slot up.
void add_device(int slot, const QString& tag)
{
    // A reference, so the change goes straight into the global setup that the form reads; nothing
    // is copied.
    t_dev_conn& c = common_setup.dev_conn[slot];
    c.active = true;
    c.log_active = true;
    c.tag = tag;
    c.addr = 1;
    c.com_num = 7;
    c.baud_idx = 2;
}

// Stores one UTF-16 code unit per register word and writes no terminator, so the words after
// text.size() keep their earlier values; the caller's array must have room for every character.
void put_text(uint16_t* words, const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        words[i] = text[i].unicode();
}

// The image a tool-bar button shows, compared with a picture of the resources.
bool shows_picture(const QAction* button, const QIcon& picture)
{
    // QIcon has no equality test, so both pictures are rendered at the tool-bar size and compared
    // pixel by pixel as images.
    return button->icon().pixmap(TOOL_PICTURE_SIZE).toImage() == picture.pixmap(TOOL_PICTURE_SIZE).toImage();
}

// The tool bits the window should set, rebuilt from the page tag, the selected slot (-1 for none),
// whether a slot is free and whether the chart follows. Example: page 6, device 3, following gives
// NEW_DEV | RD_CFG | WR_CFG | EXP_CSV | EXP_BMP | STOP and no LOAD or SAVE; page 0 with no device
// gives only LOAD | NEW_DEV.
uint16_t expected_tool_bits(int page, int selected, bool free_slot, bool following)
{
    // Pages 6 and 7 are the chart pages: they offer export and hide loading and saving.
    const bool chart = page == 6 || page == 7;
    uint16_t bits = 0;
    if (!chart)
        bits |= TOOL_LOAD;
    if (!chart && selected >= 0)
        bits |= TOOL_SAVE;
    if (free_slot)
        bits |= TOOL_NEW_DEV;
    if (selected >= 0)
        bits |= TOOL_RD_CFG | TOOL_WR_CFG;
    if (chart)
        bits |= TOOL_EXP_CSV | TOOL_EXP_BMP;
    // Only page 6 gets a follow button, and only one of the pair: STOP while following, PLAY while
    // stopped.
    if (page == 6)
        bits |= following ? TOOL_STOP : TOOL_PLAY;
    return bits;
}

} // namespace

// Each test runs on a fresh TMainForm built in init() and destroyed in cleanup(). The shared
// records and tool_state are reset between tests because the form reads and writes them as
// globals.
class test_main_window : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form;

    // Looks a control up by its object name under the form, so the tests depend on the names the
    // form gives its widgets and actions.
    template <typename T>
    T* child(const QString& name) const
    {
        return find_control<T>(form.get(), name);
    }

    // The page control whose tabs carry a "Tag" property that show_page() matches.
    QTabWidget* pages() const { return child<QTabWidget>(QStringLiteral("pgctrl_main")); }

    // Selects the page by its "Tag" property, not by its index, because tab positions and tags
    // need not agree. The form's own active_page_tag() is then checked, so a page-change handler
    // that rejects the switch shows up here.
    void show_page(int tag)
    {
        for (int i = 0; i < pages()->count(); ++i) {
            if (pages()->widget(i)->property("Tag").toInt() == tag)
                pages()->setCurrentIndex(i);
        }
        QCOMPARE(form->active_page_tag(), tag);
    }

    // The image of panel `slot` that is shown, "" when none.
    QString shown_image(int slot) const
    {
        // Joins the kind of every image that is not hidden, so one image gives e.g. "err", none
        // gives "" and two at once give something like "okerr", which no expectation matches.
        // isHidden() is used, not isVisible(), so the answer does not depend on whether the panel
        // itself is shown.
        QString shown;
        for (const char* kind : {"ok", "discon", "err", "disable"}) {
            // Slots count from 0 but the object names count from 1: slot 5 reads img_dev6_*.
            const auto* img = child<picture_box>(QStringLiteral("img_dev%1_%2").arg(slot + 1).arg(QLatin1String(kind)));
            if (!img->isHidden())
                shown += QLatin1String(kind);
        }
        return shown;
    }

private slots:
    // Runs once before all tests: the standard texts are loaded and the decimal separator is set
    // to a point, which the expected strings such as "23.25 %DS" rely on.
    void initTestCase()
    {
        reset_texts();
        dec_sep = u'.';
    }

    // tool_state is cleared before the form is built, so every bit a test sees was set by this
    // form. The access mode is applied before show() so the first exposed frame already has the
    // right tabs.
    void init()
    {
        reset_shared_records();
        tool_state = 0;
        form = std::make_unique<TMainForm>();
        form->apply_access_mode();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    void cleanup()
    {
        // Destroying the form here keeps its widgets and any handlers it holds from reaching into
        // the next test.
        form.reset();
    }

    // The smallest window must hold the design frame "Shape1" plus a margin, or the layouts' own
    // minimum where that is larger.
    void smallest_window_holds_the_layout_extent()
    {
        // The design's extent, or more where the layouts need more with the
        // present texts (so the chart pages cut nothing).
        const QRect extent = child<QFrame>(QStringLiteral("Shape1"))->geometry();
        // right() and bottom() are inclusive, hence +1; then 10 and 60 pixels of margin. Example:
        // a frame ending at x 799, y 539 gives 810 x 600, and expandedTo() raises either side to
        // the size hint when that is bigger.
        const QSize design(extent.right() + 1 + 10, extent.bottom() + 1 + 60);
        QCOMPARE(form->minimumSize(), design.expandedTo(form->minimumSizeHint()));
    }

    // One row per indicator state: 0 and the unknown states 5 and -1 show no image and no hint;
    // for state 3 the detail value picks which error hint is shown.
    void indicator_image_and_hint_data()
    {
        QTest::addColumn<int>("ind_state");
        QTest::addColumn<int>("ind_detail");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("hint");
        QTest::newRow("0 slot not in use") << 0 << 0 << "" << "";
        QTest::newRow("1 acquisition off") << 1 << 0 << "disable" << "Acquisistion deactivated";
        QTest::newRow("2 not connected") << 2 << 1 << "discon" << "No connection. Check hardware and COM-Port settings";
        QTest::newRow("3 system error") << 3 << 3 << "err" << "Connected. System error";
        QTest::newRow("3 sensor error") << 3 << 4 << "err" << "Connected. Sensor error";
        QTest::newRow("3 temperature") << 3 << 5 << "err" << "Connected. Sensor temperature off limits";
        QTest::newRow("4 connected") << 4 << 2 << "ok" << "Connected";
        QTest::newRow("5 unknown state") << 5 << 2 << "" << "";
        QTest::newRow("-1 unknown state") << -1 << 2 << "" << "";
    }

    void indicator_image_and_hint()
    {
        QFETCH(int, ind_state);
        QFETCH(int, ind_detail);
        QFETCH(QString, image);
        QFETCH(QString, hint);
        // Slot 5 is panel 6, so its images are named img_dev6_*.
        constexpr int slot = 5;
        add_device(slot, QStringLiteral("Silo"));
        form->refresh_device_list();
        // A hint left over from an earlier state.
        child<picture_box>(QStringLiteral("img_dev6_ok"))->setToolTip(QStringLiteral("old"));
        // Set after refresh_device_list(), so only update_status_display() below turns them into
        // an image and a hint.
        srv_stat.dev[slot].ind_state = ind_state;
        srv_stat.dev[slot].ind_detail = ind_detail;

        // Reads srv_stat for every slot and updates the images and their hints.
        form->update_status_display();

        QCOMPARE(shown_image(slot), image);
        // The hint is checked on the image that shows; with no image shown, the "old" hint planted
        // on the ok image must have been cleared to an empty string.
        if (!image.isEmpty()) {
            QCOMPARE(child<picture_box>(QStringLiteral("img_dev6_%1").arg(image))->toolTip(), hint);
        } else {
            QCOMPARE(child<picture_box>(QStringLiteral("img_dev6_ok"))->toolTip(), QString());
        }
        // The other panels show nothing.
        QCOMPARE(shown_image(0), QString());
    }

    // Slot 2 gets no device in this test, so update_status_display() must reset its state to 0 in
    // srv_stat itself and show no image for it.
    void inactive_slot_loses_its_indicator()
    {
        srv_stat.dev[2].ind_state = 4;
        srv_stat.dev[2].ind_detail = 2;
        form->update_status_display();
        QCOMPARE(srv_stat.dev[2].ind_state, 0);
        QCOMPARE(shown_image(2), QString());
    }

    // Three labels join their counters with " / ": cycles, polls and block errors; flags, gaps and
    // the last new value; the last device value and the drift count. lbl_comm_count is filled even
    // though it stays hidden.
    void diagnostic_labels()
    {
        srv_stat.cycle_cnt = 120;
        srv_stat.poll_cnt = 33;
        srv_stat.block_err_cnt = 2;
        srv_stat.dev[0].acq_flags = 2;
        srv_stat.dev[0].gap_cnt = 1;
        srv_stat.dev[0].last_new = 5;
        srv_stat.dev[0].last_dev = -1;
        srv_stat.dev[0].drift_cnt = 4;
        form->update_status_display();
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_comm_count"))->text(), QStringLiteral("120 / 33 / 2"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_acq_stat"))->text(), QStringLiteral("2 / 1 / 5"));
        QCOMPARE(child<QLabel>(QStringLiteral("lbl_sync_stat"))->text(), QStringLiteral("-1 / 4"));
        QVERIFY(child<QLabel>(QStringLiteral("lbl_comm_count"))->isHidden());
    }

    // Only slot 3 holds a device, so only panel 4 shows. Menu entries are numbered from 1 like the
    // panels and carry the device tag as their text.
    void device_list_entries_and_hints()
    {
        add_device(3, QStringLiteral("Dryer 2"));
        common_setup.dev_conn[3].log_active = false;
        form->refresh_device_list();

        QVERIFY(!child<QFrame>(QStringLiteral("pnl_dev_4"))->isHidden());
        QVERIFY(child<QFrame>(QStringLiteral("pnl_dev_1"))->isHidden());
        const auto* name = child<QLabel>(QStringLiteral("x_lbl_dev4_name"));
        QCOMPARE(name->text(), QStringLiteral("Dryer 2"));
        QCOMPARE(name->toolTip(), QStringLiteral("Address: 2 / COM7 / 38400"));
        for (const char* entry : {"x_menm_dev_edit_4", "x_menm_dev_del_4", "x_menm_act_4"}) {
            QVERIFY(child<QAction>(QLatin1String(entry))->isVisible());
            QCOMPARE(child<QAction>(QLatin1String(entry))->text(), QStringLiteral("Dryer 2"));
        }
        QVERIFY(!child<QAction>(QStringLiteral("x_menm_act_4"))->isChecked());
        QVERIFY(!child<QAction>(QStringLiteral("x_menm_dev_edit_1"))->isVisible());
        // With one device and free slots left, both the edit submenu and the add entry are
        // enabled.
        QVERIFY(child<QMenu>(QStringLiteral("menm_dev_edit"))->menuAction()->isEnabled());
        QVERIFY(child<QAction>(QStringLiteral("menm_dev_add"))->isEnabled());

        // The acquisition entry switches the device's acquisition.
        QVERIFY_REACHED(run_command(*form, "x_menm_act_4"));
        // Logging was switched off above, so the menu entry turns it on and its check mark
        // follows.
        QVERIFY(common_setup.dev_conn[3].log_active);
        QVERIFY(child<QAction>(QStringLiteral("x_menm_act_4"))->isChecked());
    }

    // Every slot full: adding is neither reachable nor offered in the popup and NEW_DEV is clear.
    // Then an empty setup: editing and removing are unreachable while NEW_DEV comes back.
    // update_menu_state() is called after each refresh because the menus and tool bits are
    // recomputed there.
    void full_and_empty_device_lists()
    {
        for (int i = 0; i < DEV_COUNT; ++i)
            add_device(i, QStringLiteral("D%1").arg(i));
        form->refresh_device_list();
        form->update_menu_state();
        QVERIFY(!can_reach(*form, "menm_dev_add"));
        QVERIFY(!child<QAction>(QStringLiteral("menp_dev_add"))->isEnabled());
        QVERIFY(!(tool_state & TOOL_NEW_DEV));

        common_setup = t_common_setup{};
        form->refresh_device_list();
        form->update_menu_state();
        QVERIFY(!can_reach(*form, "menm_dev_edit"));
        QVERIFY(!can_reach(*form, "menm_dev_delete"));
        QVERIFY(!child<QAction>(QStringLiteral("menp_dev_edit"))->isEnabled());
        QVERIFY(tool_state & TOOL_NEW_DEV);
    }

    // 8 pages × 2 selections × 2 follow states give 32 rows.
    void tool_bits_per_page_and_selection_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("following");
        for (int page = 0; page < 8; ++page) {
            for (int selected : {-1, 3}) {
                for (bool following : {true, false})
                    QTest::addRow("page %d, device %d, %s", page, selected, following ? "following" : "stopped")
                        << page << selected << following;
            }
        }
    }

    // Checks the tool bits and each button's picture against expected_tool_bits() for one page,
    // selection and follow state.
    void tool_bits_per_page_and_selection()
    {
        QFETCH(int, page);
        QFETCH(int, selected);
        QFETCH(bool, following);
        add_device(3, QStringLiteral("Dryer 2"));
        m_stat.dev_stat[3].param_read = true;   // selecting reads nothing
        form->refresh_device_list();
        // Set before the page change because the follow bit is derived from it when the page is
        // shown.
        m_stat.play_enable = following ? PLAY_FOLLOW : PLAY_STOPPED;
        show_page(page);
        form->select_device(selected);

        const uint16_t expected = expected_tool_bits(page, selected, true, following);
        QCOMPARE(tool_state, expected);

        // The array is indexed by bit position: button k belongs to bit 1u << k, so its order must
        // follow the TOOL_* bits.
        const char* buttons[TOOL_BUTTONS] = {"tcmd_load", "tcmd_save", "tcmd_new_dev", "tcmd_rd_cfg", "tcmd_wr_cfg",
                                             "tcmd_exp_exc", "tcmd_exp_bmp", "tcmd_stop", "tcmd_play"};
        for (int k = 0; k < TOOL_BUTTONS; ++k) {
            const bool active = expected & (1u << k);
            // toolbar_icon(k, active) gives the active or inactive picture of button k; the button
            // must show exactly that one.
            QVERIFY2(shows_picture(child<QAction>(QLatin1String(buttons[k])), toolbar_icon(k, active)), buttons[k]);
        }
        // Exactly one of stop and play is visible, on every page, according to the follow state.
        QCOMPARE(child<QAction>(QStringLiteral("tcmd_stop"))->isVisible(), following);
        QCOMPARE(child<QAction>(QStringLiteral("tcmd_play"))->isVisible(), !following);
    }

    // On the first chart page stop sets PLAY_STOPPED and offers PLAY; play then sets PLAY_RESUME,
    // not PLAY_FOLLOW, and brings STOP back.
    void stop_and_play_switch_the_follow_buttons()
    {
        show_page(6);
        QVERIFY_REACHED(run_command(*form, "tcmd_stop"));
        QCOMPARE(m_stat.play_enable, int32_t(PLAY_STOPPED));
        QVERIFY(tool_state & TOOL_PLAY);
        QVERIFY(!(tool_state & TOOL_STOP));
        QVERIFY_REACHED(run_command(*form, "tcmd_play"));
        QCOMPARE(m_stat.play_enable, int32_t(PLAY_RESUME));
        QVERIFY(tool_state & TOOL_STOP);
        QVERIFY(child<QAction>(QStringLiteral("tcmd_stop"))->isVisible());
    }

    void selecting_reads_the_configuration_once()
    {
        add_device(4, QStringLiteral("Mixer"));
        form->refresh_device_list();
        request_stand_in service([](dev_request_t request, int32_t slot) {
            if (request != REQR_PARAM_RD || slot != 4)
                return false;
            t_dev_stat& d = m_stat.dev_stat[slot];
            for (int i = 0; i < PARAM_REGS - 1; ++i)
                d.read_param[i] = uint16_t(1000 + i);
            for (int i = 0; i < PROD_REGS - 1; ++i)
                d.read_prod[i] = uint16_t(i * 3);
            return true;
        });
        box_answers boxes;
        // A product id left over from before, to show that a fresh read resets it to 0.
        m_stat.dev_stat[4].ed_prod_id = 7;

        // A left click on the panel selects its device and starts the read.
        QTest::mouseClick(child<QFrame>(QStringLiteral("pnl_dev_5")), Qt::LeftButton);

        QCOMPARE(m_stat.dev_selected, 4);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_INFO));
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        const t_dev_stat& d = m_stat.dev_stat[4];
        QVERIFY(d.param_read);
        QCOMPARE(d.ed_prod_id, 0);
        // After the read the edit copies equal the read values, so config_changed() reports
        // nothing to write.
        QVERIFY(std::equal(d.read_param, d.read_param + PARAM_REGS - 1, d.edit_param));
        QVERIFY(std::equal(d.read_prod, d.read_prod + PROD_REGS - 1, d.edit_prod));
        QVERIFY(!config_changed(4));
        QVERIFY(!child<QCheckBox>(QStringLiteral("chk_off_line"))->isChecked());
        QVERIFY(child<QCheckBox>(QStringLiteral("chk_off_line"))->isEnabled());
        QVERIFY(child<QMenu>(QStringLiteral("menm_dev_setup"))->menuAction()->isEnabled());
        QCOMPARE(tool_state & (TOOL_RD_CFG | TOOL_WR_CFG), TOOL_RD_CFG | TOOL_WR_CFG);

        // The selected panel looks lowered with a black name, the others flat and grey.
        QCOMPARE(child<QFrame>(QStringLiteral("pnl_dev_5"))->frameShape(), QFrame::Panel);
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_dev5_name"))->palette().color(QPalette::WindowText),
                 QColor(Qt::black));
        QCOMPARE(child<QFrame>(QStringLiteral("pnl_dev_1"))->frameShape(), QFrame::NoFrame);
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_dev1_name"))->palette().color(QPalette::WindowText),
                 QColor(0x80, 0x80, 0x80));

        // The same panel again: no second read, no box.
        QTest::mouseClick(child<QFrame>(QStringLiteral("pnl_dev_5")), Qt::LeftButton);
        // param_read is now true, so clicking the selected panel again issues no second request
        // and shows no second box.
        QCOMPARE(service.answered(), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(m_stat.dev_selected, 4);

        // Clicks on a state image select nothing.
        add_device(1, QStringLiteral("Other"));
        // A second device whose ok image becomes visible, so the click below lands on a shown
        // image.
        form->refresh_device_list();
        srv_stat.dev[1].ind_state = 4;
        form->update_status_display();
        // A click on a state image must not change the selection; slot 4 stays selected.
        QTest::mouseClick(child<picture_box>(QStringLiteral("img_dev2_ok")), Qt::LeftButton);
        QCOMPARE(m_stat.dev_selected, 4);

        // Back off-line through the check box.
        QTest::mouseClick(child<QCheckBox>(QStringLiteral("chk_off_line")), Qt::LeftButton);
        // Checking "off line" drops the selection to -1 and the box then stays checked and
        // disabled until a device is selected again.
        QCOMPARE(m_stat.dev_selected, -1);
        QVERIFY(child<QCheckBox>(QStringLiteral("chk_off_line"))->isChecked());
        QVERIFY(!child<QCheckBox>(QStringLiteral("chk_off_line"))->isEnabled());
    }

    void failed_read_leaves_the_window_off_line()
    {
        add_device(2, QStringLiteral("Dryer"));
        form->refresh_device_list();
        request_stand_in service([](dev_request_t, int32_t) { return false; });
        box_answers boxes;

        form->select_device(2);

        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_READ_FAILED));
        QCOMPARE(m_stat.dev_selected, -1);
        QVERIFY(!m_stat.dev_stat[2].param_read);
        QVERIFY(child<QCheckBox>(QStringLiteral("chk_off_line"))->isChecked());
        QVERIFY(!child<QCheckBox>(QStringLiteral("chk_off_line"))->isEnabled());
        // No device, so neither reading nor writing is offered.
        QCOMPARE(tool_state & (TOOL_RD_CFG | TOOL_WR_CFG), 0);
        QVERIFY(!child<QMenu>(QStringLiteral("menm_dev_setup"))->menuAction()->isEnabled());
    }

    // Slot 1 is selected with its configuration read; one edit value is changed so the
    // configuration counts as changed when a chart page is chosen.
    void leaving_an_edited_configuration_for_a_chart_asks()
    {
        add_device(1, QStringLiteral("Dryer"));
        m_stat.dev_stat[1].param_read = true;
        form->select_device(1);
        show_page(1);
        m_stat.dev_stat[1].edit_param[10] = 5;   // an edit not written yet
        // The queued answer No is used by the one question the page change asks.
        box_answers boxes({int(Tdlg_box::ANSWER_NO)});

        show_page(6);

        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_CHANGED));
        // The page change happens whatever the answer, and the page tag is stored in
        // common_setup.last_page.
        QCOMPARE(form->active_page_tag(), 6);   // the page changes whatever the answer
        QCOMPARE(common_setup.last_page, 6);

        // Between parameter pages nothing is asked.
        show_page(2);
        // Parameter pages 2 and 3 are not chart pages, so no question is added.
        show_page(3);
        QCOMPARE(boxes.shown.size(), 1);
    }

    // Fills the last measured data of a selected device and checks each label of the status group.
    // Worked values: raw 0x12345 shows as 74565, status_2 0x0A3F shows low byte then high byte as
    // "3F/0A", firmware 105 shows as "1.05" and the sensor number 0x1E240 as 123456.
    void status_group_of_the_selected_device()
    {
        constexpr int s = 2;
        add_device(s, QStringLiteral("Dryer 2"));
        t_dev_stat& d = m_stat.dev_stat[s];
        d.param_read = true;
        form->select_device(s);
        d.device_stat = DEVSTAT_OK;
        d.last_dev_data.cal_val = 23.25f;
        d.last_dev_data.raw = 0x12345 | raw_word::ALARM_1 | raw_word::SENSOR_ERR;
        d.last_dev_data.temp = 215;
        d.last_dev_data.status = 3 | status_word::TEMP_FAHRENHEIT | (1 << 6) | (2 << 8);
        d.last_dev_data.status_2 = 0x0A3F;
        d.read_stat[STAT_FW_VERSION] = 105;
        // The 32-bit sensor number is split over two status registers, which the sensor serial
        // field joins again.
        u32_to_regs(0x1E240, d.read_stat + STAT_SENSOR_NUM);
        put_text(d.read_prod + 72 * 3 + 24, QStringLiteral("Wheat"));
        // Makes the edit copies equal the read ones, so the product name shown comes from the same
        // data.
        copy_read_to_edit(s);

        form->update_status_display();

        const auto text = [this](const char* name) { return child<QLabel>(QLatin1String(name))->text(); };
        QVERIFY(!child<QGroupBox>(QStringLiteral("x_grp_current"))->isHidden());
        QCOMPARE(child<QGroupBox>(QStringLiteral("x_grp_current"))->title(), QStringLiteral("Dryer 2"));
        QCOMPARE(text("x_lbl_curr_meas_val"), QStringLiteral("23.25 %DS"));
        QCOMPARE(text("x_lbl_curr_raw_val"), QStringLiteral("74565"));
        QCOMPARE(text("x_lbl_curr_temp_val"), QStringLiteral("70.7 °F"));
        QCOMPARE(text("x_lbl_curr_al1_val"), QStringLiteral("On"));
        QCOMPARE(text("x_lbl_curr_al2_val"), QStringLiteral("Off"));
        QCOMPARE(text("x_lbl_curr_stat"), QStringLiteral("Sensor error"));
        // The product name is shown padded with spaces to a fixed width.
        QCOMPARE(text("x_lbl_stat_prod"), QStringLiteral("Wheat       "));
        QCOMPARE(text("x_lbl_err_code"), QStringLiteral("3F/0A"));
        QCOMPARE(text("x_lbl_firmware"), QStringLiteral("1.05"));
        QVERIFY(!child<QLineEdit>(QStringLiteral("txt_sens_serial"))->isHidden());
        QCOMPARE(child<QLineEdit>(QStringLiteral("txt_sens_serial"))->text(), QStringLiteral("123456"));

        // One missed poll keeps the values.
        d.device_stat = DEVSTAT_WAIT;
        // DEVSTAT_WAIT is one missed poll: the values stay as they were.
        form->update_status_display();
        QCOMPARE(text("x_lbl_curr_raw_val"), QStringLiteral("74565"));

        // Lost: dashes and "Not connected"; the product stays.
        d.device_stat = DEVSTAT_TOUT;
        // DEVSTAT_TOUT blanks every measured value with "---" and the state reads "Not connected",
        // while the product, taken from the configuration, stays.
        form->update_status_display();
        for (const char* name : {"x_lbl_curr_meas_val", "x_lbl_curr_raw_val", "x_lbl_curr_temp_val", "x_lbl_curr_al1_val",
                                 "x_lbl_curr_al2_val", "x_lbl_err_code", "x_lbl_firmware"})
            QCOMPARE(text(name), QStringLiteral("---"));
        QCOMPARE(text("x_lbl_curr_stat"), QStringLiteral("Not connected"));
        QCOMPARE(text("x_lbl_stat_prod"), QStringLiteral("Wheat       "));

        // No device: no status group, no sensor number.
        form->select_device(-1);
        // With no device selected the whole status group and the sensor number field and label are
        // hidden.
        form->update_status_display();
        QVERIFY(child<QGroupBox>(QStringLiteral("x_grp_current"))->isHidden());
        QVERIFY(child<QLineEdit>(QStringLiteral("txt_sens_serial"))->isHidden());
        QVERIFY(child<QLabel>(QStringLiteral("lbl_sens_serial"))->isHidden());
    }

    // User level 0 hides the inputs, outputs and batch tabs; expert level 1 shows them. Service
    // mode forces level 1 and makes both access entries unreachable, with expert checked.
    void access_and_service_modes()
    {
        const auto visible = [this](const char* page) {
            return pages()->isTabVisible(pages()->indexOf(child<QWidget>(QLatin1String(page))));
        };
        form->set_access_mode(false);
        QCOMPARE(m_stat.acc_level, 0);
        QVERIFY(!visible("tab_inputs") && !visible("tab_outputs") && !visible("tab_batchmode"));
        QVERIFY(visible("tab_base") && visible("tab_products") && visible("tab_online"));
        QVERIFY(child<QAction>(QStringLiteral("menm_acc_user"))->isChecked());
        QVERIFY(!child<QAction>(QStringLiteral("menm_acc_expert"))->isChecked());

        QVERIFY_REACHED(run_command(*form, "menm_acc_expert"));
        QCOMPARE(m_stat.acc_level, 1);
        QVERIFY(visible("tab_inputs") && visible("tab_outputs") && visible("tab_batchmode"));
        QVERIFY(!child<QAction>(QStringLiteral("menm_acc_user"))->isChecked());

        m_stat.service_ena = true;
        m_stat.acc_level = 0;
        form->apply_service_mode();
        QCOMPARE(m_stat.acc_level, 1);
        QVERIFY(!can_reach(*form, "menm_acc_user"));
        QVERIFY(!can_reach(*form, "menm_acc_expert"));
        QVERIFY(child<QAction>(QStringLiteral("menm_acc_expert"))->isChecked());
    }

    // A right click on a device name opens the popup with all device entries and selects nothing;
    // a right click on empty list space offers only adding.
    void popup_of_the_device_list()
    {
        add_device(3, QStringLiteral("Dryer 2"));
        common_setup.dev_conn[3].log_active = false;
        form->refresh_device_list();
        auto* popup = child<QMenu>(QStringLiteral("menp_open"));

        QTest::mouseClick(child<QLabel>(QStringLiteral("x_lbl_dev4_name")), Qt::RightButton);
        QTRY_VERIFY(popup->isVisible());
        for (const char* entry : {"menp_dev_add", "menp_dev_edit", "menp_dev_delete", "menp_dev_act", "menp_dsp_path"})
            QVERIFY2(child<QAction>(QLatin1String(entry))->isVisible(), entry);
        QVERIFY(!child<QAction>(QStringLiteral("menp_dev_act"))->isChecked());
        popup->hide();
        QCOMPARE(m_stat.dev_selected, -1);   // the right button selects nothing

        QLabel* name = child<QLabel>(QStringLiteral("x_lbl_dev4_name"));
        // The popup's activation entry switches logging of slot 3 from off to on.
        QVERIFY_REACHED(run_popup_command(name, name->rect().center(), QStringLiteral("menp_dev_act")));
        QVERIFY(common_setup.dev_conn[3].log_active);

        // The point (5, 5) of the device list must lie outside every device panel for the popup to
        // show only the add entry.
        QTest::mouseClick(child<QWidget>(QStringLiteral("gpl_devices")), Qt::RightButton, {}, QPoint(5, 5));
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(child<QAction>(QStringLiteral("menp_dev_add"))->isVisible());
        for (const char* entry : {"menp_dev_edit", "menp_dev_delete", "menp_dev_act", "menp_dsp_path"})
            QVERIFY2(!child<QAction>(QLatin1String(entry))->isVisible(), entry);
        popup->hide();
    }

    void device_commands_open_the_connections_dialog()
    {
        TDlg_setup dialog(form.get());
        form->set_device_dialog(&dialog);
        request_stand_in service([](dev_request_t request, int32_t) {
            if (request == REQR_COMM_LIST) {
                for (int i = 0; i < COM_TAB_LEN; ++i)
                    com_tab[i] = i == 0;
            }
            return true;
        });
        add_device(0, QStringLiteral("Dryer 1"));
        form->refresh_device_list();
        form->update_menu_state();

        // A new device from the tool bar: the first free slot, and the panel
        // appears when the dialog closes with OK.
        QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
        QVERIFY(dialog.isVisible());
        // device_id is zero-based: slot 0 is taken, so the new device goes to the first free slot,
        // 1.
        QCOMPARE(dialog.device_id, 1);
        dialog.txt_dev_desc()->setText(QStringLiteral("Dryer 2"));
        QVERIFY_REACHED(click_button(dialog.cmd_ok()));
        QVERIFY(!dialog.isVisible());
        QVERIFY(common_setup.dev_conn[1].active);
        QVERIFY(!child<QFrame>(QStringLiteral("pnl_dev_2"))->isHidden());
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_dev2_name"))->text(), QStringLiteral("Dryer 2"));

        // Editing from the device menu opens the dialog for that device.
        QVERIFY_REACHED(run_command(*form, "x_menm_dev_edit_2"));
        QVERIFY(dialog.isVisible());
        // Menu entry 2 edits slot 1, the same zero-based id as above.
        QCOMPARE(dialog.device_id, 1);
        QVERIFY_REACHED(click_button(dialog.cmd_abort()));

        // Removing from the menu asks first; the later devices move up.
        box_answers boxes({int(Tdlg_box::ANSWER_YES)});
        // After Yes, the device in slot 1 moves up into slot 0 and slot 1 becomes inactive, so
        // panel 2 hides.
        QVERIFY_REACHED(run_command(*form, "x_menm_dev_del_1"));
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer 2"));
        QVERIFY(!common_setup.dev_conn[1].active);
        QVERIFY(child<QFrame>(QStringLiteral("pnl_dev_2"))->isHidden());

        // With every slot in use the tool button opens nothing.
        for (int i = 0; i < DEV_COUNT; ++i)
            add_device(i, QStringLiteral("D%1").arg(i));
        form->refresh_device_list();
        form->update_menu_state();
        // The command is still reachable with every slot in use, but no dialog opens.
        QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
        QVERIFY(!dialog.isVisible());
        // The dialog is a local object destroyed at the end of this function while the form lives
        // until cleanup(), so it is detached first.
        form->set_device_dialog(nullptr);
    }

    // The device list without a mouse: Tab reaches it, the arrows move a
    // cursor over the devices shown, Enter and F5 select the device under it
    // and read its configuration.
    void the_device_list_works_from_the_keyboard()
    {
        // Two devices with a gap between them (slots 1 and 4), so the arrow keys must skip the
        // panels not shown.
        add_device(1, QStringLiteral("Mixer"));
        add_device(4, QStringLiteral("Silo"));
        common_setup.dev_conn[4].addr = 2;
        form->refresh_device_list();
        request_stand_in service([](dev_request_t request, int32_t slot) {
            if (request != REQR_PARAM_RD)
                return false;
            m_stat.dev_stat[slot].read_param[PAR_TAG] = uint16_t('A' + slot);
            return true;
        });
        box_answers boxes;
        // Key events go to the focus widget only while the window is active.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));

        auto* list = child<QFrame>(QStringLiteral("gpl_devices"));
        QCOMPARE(list->accessibleName(), QStringLiteral("Select device"));
        pages()->setFocus();
        QTRY_VERIFY(pages()->hasFocus());
        // Tab moves the focus from the pages on; 45 presses is a limit so a list that Tab never
        // reaches fails instead of looping forever.
        int presses = 0;
        while (QApplication::focusWidget() && QApplication::focusWidget() != list && presses < 45) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            ++presses;
        }
        QVERIFY2(QApplication::focusWidget() == list, qPrintable(QStringLiteral("%1 Tab presses").arg(presses)));
        const auto cursor_on = [this](int slot) {
            return child<device_panel>(QStringLiteral("pnl_dev_%1").arg(slot + 1))->has_key_cursor();
        };
        // Nothing selected: the cursor starts on the first device shown.
        QVERIFY(cursor_on(1) && !cursor_on(4));
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(cursor_on(4) && !cursor_on(1));
        QTest::keyClick(list, Qt::Key_Down);   // the last device stays under the cursor
        QVERIFY(cursor_on(4));
        QCOMPARE(m_stat.dev_selected, -1);   // moving the cursor reads nothing

        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(m_stat.dev_selected, 4);
        // Return selects the device under the cursor and reads it once; the box that follows
        // reports the loaded configuration.
        QCOMPARE(service.answered(), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        QCOMPARE(m_stat.dev_stat[4].edit_param[PAR_TAG], uint16_t('A' + 4));
        QCOMPARE(child<QFrame>(QStringLiteral("pnl_dev_5"))->frameShape(), QFrame::Panel);

        // The box is gone and the window active again (the offscreen
        // platform has no window manager that does it): the list still has
        // the focus.
        const auto back_in_the_window = [this] {
            form->activateWindow();
            return QTest::qWaitForWindowActive(form.get());
        };
        // The window is activated again by hand because the offscreen platform has no window
        // manager to do it after the box.
        QVERIFY(back_in_the_window());
        QTRY_COMPARE(QApplication::focusWidget(), list);
        QVERIFY(cursor_on(4));
        QTest::keyClick(list, Qt::Key_Up);
        QVERIFY(cursor_on(1));
        if (const QByteArray out = qgetenv("QUIL_SAVE_GRABS"); !out.isEmpty())
            QVERIFY(child<QWidget>(QStringLiteral("pnl_left"))->grab().save(QString::fromLocal8Bit(out)
                                                                             + QStringLiteral("/device_list_keys.png")));
        // F5 on slot 1 selects it and reads its configuration, the second request in total.
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(m_stat.dev_selected, 1);
        QCOMPARE(service.answered(), 2);
        // F5 on the selected device reads its configuration once more.
        QVERIFY(back_in_the_window());
        QTRY_COMPARE(QApplication::focusWidget(), list);
        // F5 on the device already selected reads once more, unlike a second click on its panel;
        // that gives the third request and the third box.
        QTest::keyClick(list, Qt::Key_F5);
        QCOMPARE(service.answered(), 3);
        QCOMPARE(boxes.shown.size(), 3);
        QCOMPARE(m_stat.dev_selected, 1);

        // Leaving the list hides the cursor.
        pages()->setFocus();
        QTRY_VERIFY(!cursor_on(1));
    }

    // Adding a device (cancelled or not) and editing another one leave the
    // selected device selected, its configuration on the pages.
    void adding_or_editing_another_device_keeps_the_selection()
    {
        // Uses a port with no other device so the dialog's new device clashes with nobody; the
        // tests below add and edit devices while slot 0 stays selected.
        TDlg_setup dialog(form.get());
        form->set_device_dialog(&dialog);
        request_stand_in service([](dev_request_t request, int32_t) {
            if (request == REQR_COMM_LIST) {
                for (int i = 0; i < COM_TAB_LEN; ++i)
                    com_tab[i] = i == 5;   // COM6: the new device shares no address
            }
            return true;
        });
        add_device(0, QStringLiteral("Dryer 1"));
        add_device(1, QStringLiteral("Dryer 2"));
        common_setup.dev_conn[1].addr = 2;
        QTemporaryDir logs;
        common_setup.dev_conn[1].log_dir = logs.path();
        t_dev_stat& d = m_stat.dev_stat[0];
        // Read and edit tags are set alike, so the configuration of slot 0 counts as unchanged and
        // the dialogs must not ask about it.
        put_text(d.read_param + PAR_TAG, QStringLiteral("TAG-DRYER"));
        put_text(d.edit_param + PAR_TAG, QStringLiteral("TAG-DRYER"));
        d.param_read = true;
        form->refresh_device_list();
        form->update_menu_state();
        box_answers boxes;
        // param_read is already true, so this click selects slot 0 without a request.
        QTest::mouseClick(child<QFrame>(QStringLiteral("pnl_dev_1")), Qt::LeftButton);
        QCOMPARE(m_stat.dev_selected, 0);
        QVERIFY_REACHED(click_tab(pages(), 1));
        auto* tag = child<QLineEdit>(QStringLiteral("txt_dev_tag"));
        QCOMPARE(tag->text().trimmed(), QStringLiteral("TAG-DRYER"));
        // Still selected means slot 0 is selected, its tag is on page 1 in an enabled field and
        // the off-line box is not checked.
        const auto still_selected = [&] {
            return m_stat.dev_selected == 0 && tag->text().trimmed() == QStringLiteral("TAG-DRYER")
                   && tag->isEnabled() && !child<QCheckBox>(QStringLiteral("chk_off_line"))->isChecked();
        };

        QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
        QVERIFY(dialog.isVisible());
        QVERIFY_REACHED(click_button(dialog.cmd_abort()));
        QVERIFY(!dialog.isVisible());
        QVERIFY(still_selected());

        QVERIFY_REACHED(run_command(*form, "tcmd_new_dev"));
        // Slots 0 and 1 are in use, so the new device gets id 2.
        QCOMPARE(dialog.device_id, 2);
        dialog.txt_dev_desc()->setText(QStringLiteral("Dryer 3"));
        QVERIFY_REACHED(click_button(dialog.cmd_ok()));
        QVERIFY(!dialog.isVisible());
        QVERIFY(common_setup.dev_conn[2].active);
        QVERIFY(still_selected());

        QVERIFY_REACHED(run_command(*form, "x_menm_dev_edit_2"));
        // Menu entry 2 edits slot 1, not the selected slot 0.
        QCOMPARE(dialog.device_id, 1);
        dialog.txt_dev_desc()->setText(QStringLiteral("Dryer 2 east"));
        QVERIFY_REACHED(click_button(dialog.cmd_ok()));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(common_setup.dev_conn[1].tag, QStringLiteral("Dryer 2 east"));
        QVERIFY(still_selected());
        // The message is read only when a box was shown, so an empty list is never indexed.
        QVERIFY2(boxes.shown.isEmpty(), boxes.shown.isEmpty() ? "" : qPrintable(boxes.shown[0].message));
        form->set_device_dialog(nullptr);
    }

    // Beside the logging service: a panel whose device also shares its
    // address shows both notes whole, and the status group shows "---" for
    // the product as for the other values the day log cannot tell.
    void notes_and_missing_values_beside_the_logger_are_shown_whole()
    {
        // add_device() gives both devices address 1 on COM7, which the panel of the first one
        // reports as "Same address as Silo".
        add_device(2, QStringLiteral("Kiln"));
        add_device(3, QStringLiteral("Silo"));   // the same address on the same port
        form->refresh_device_list();
        t_dev_stat& d = m_stat.dev_stat[2];
        d.last_dev_data.raw = 4242;
        d.last_dev_data.cal_val = 12.5f;
        d.last_dev_data.temp = 215;
        // The port of slot 2 is marked as held by a process with this id and name, which the note
        // shows.
        set_port_held(2, t_port_holder{1245678, QStringLiteral("quil-logger")});
        set_port_followed(2);
        box_answers boxes;
        // Selecting slot 2 makes its status group show the last data set above.
        QTest::mouseClick(child<QFrame>(QStringLiteral("pnl_dev_3")), Qt::LeftButton);
        QCOMPARE(m_stat.dev_selected, 2);
        form->update_status_display();

        auto* panel = child<QFrame>(QStringLiteral("pnl_dev_3"));
        auto* note = child<QLabel>(QStringLiteral("x_lbl_dev3_note"));
        QVERIFY(note->isVisible());
        // The two notes are joined by a line break: the holder first, then the shared address.
        QCOMPARE(note->text(), QStringLiteral("In use by quil-logger (process 1245678)\nSame address as Silo"));
        // Whole: the wrapped text fits the label, the label the panel, left
        // of the state pictures.
        QTRY_VERIFY2(note->heightForWidth(note->width()) <= note->height(),
                     qPrintable(QStringLiteral("%1 > %2").arg(note->heightForWidth(note->width())).arg(note->height())));
        QVERIFY(panel->rect().contains(note->geometry()));
        const auto* picture = child<picture_box>(QStringLiteral("img_dev3_ok"));
        QVERIFY(note->geometry().right() < picture->x());
        // Two lines of notes make the panel taller than the minimum height of panel 1.
        QVERIFY(panel->height() > child<QFrame>(QStringLiteral("pnl_dev_1"))->minimumHeight());
        // The next panel moves down to make room.
        QTRY_VERIFY(child<QFrame>(QStringLiteral("pnl_dev_4"))->y() > panel->geometry().bottom());

        // The raw value set above is shown, while the values the day log cannot give show "---".
        QCOMPARE(child<QLabel>(QStringLiteral("x_lbl_curr_raw_val"))->text(), QStringLiteral("4242"));
        for (const char* label : {"x_lbl_stat_prod", "x_lbl_err_code", "x_lbl_firmware"})
            QVERIFY2(child<QLabel>(QLatin1String(label))->text() == QStringLiteral("---"), label);
        if (const QByteArray out = qgetenv("QUIL_SAVE_GRABS"); !out.isEmpty())
            QVERIFY(child<QWidget>(QStringLiteral("pnl_left"))->grab().save(QString::fromLocal8Bit(out)
                                                                             + QStringLiteral("/beside_logger.png")));
        // Undoes set_port_held() above so the hold does not carry into later tests.
        clear_port_hold(2);
    }

    // The popup's log-folder command hands the folder's file URL to the desktop, or reports a
    // folder that is missing or cannot be opened.
    void log_folder_opens_in_the_file_manager()
    {
        QTemporaryDir logs;
        add_device(3, QStringLiteral("Dryer 2"));
        common_setup.dev_conn[3].log_dir = logs.path();
        form->refresh_device_list();
        url_catcher desktop;
        // Routes every file URL that QDesktopServices would open to desktop.open() for the rest of
        // this test.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
        box_answers boxes;

        QFrame* panel = child<QFrame>(QStringLiteral("pnl_dev_4"));
        const auto open_log_folder = [panel] {
            return run_popup_command(panel, QPoint(5, 5), QStringLiteral("menp_dsp_path"));
        };
        QVERIFY_REACHED(open_log_folder());
        QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(logs.path())});
        QVERIFY(boxes.shown.isEmpty());

        // A folder that is gone is reported, nothing is opened.
        common_setup.dev_conn[3].log_dir = logs.path() + QStringLiteral("/gone");
        // The folder does not exist: an error box with the message, a space and the quoted path;
        // the URL list keeps its one entry.
        QVERIFY_REACHED(open_log_folder());
        QCOMPARE(desktop.opened.size(), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message,
                 get_msg_text(MSG_LOG_DIR_MISSING) + QStringLiteral(" \"") + logs.path() + QStringLiteral("/gone\""));
        // Without the handler QDesktopServices goes to the platform, which on offscreen opens
        // nothing, giving the third case below.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        // Without a file manager the folder cannot be opened: that is
        // reported too (the offscreen platform opens nothing).
        common_setup.dev_conn[3].log_dir = logs.path();
        QVERIFY_REACHED(open_log_folder());
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].message,
                 get_msg_text(MSG_LOG_DIR_NOT_OPENED) + QStringLiteral(" \"") + logs.path() + u'"');
    }
};

// QTEST_MAIN builds the application and runs the private slots in order. The .moc include is
// needed because both url_catcher and the test class declare Q_OBJECT inside this .cpp file.
QTEST_MAIN(test_main_window)
#include "test_main_window.moc"
