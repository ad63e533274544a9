// The device connections dialog and the device list: adding, editing and
// removing devices with scripted message-box answers, the USB option, the
// refusal of texts the settings file cannot hold, and the port list.

#include "operator_steps.h"
#include "box_answers.h"
#include "file_dialog_answers.h"
#include "devices/device_list.h"
#include "dialogs/dlg_box.h"
#include "devices/dlg_setup.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "files/app_data_dir.h"
#include "files/device_slots.h"
#include "files/stored_text.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/message_numbers.h"
#include "model/common_data.h"
#include "support/pty_device.h"
#include "support/temp_data_home.h"

#include <QCheckBox>
#include <QDir>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

// Answers the port probe in place of the service thread, with the ports in
// `open` as the ones that opened. Unlike the service it polls no device, so
// the run-time state of the slots stays as the test sets it.
class port_probe_stand_in {
public:
    // The link is reset and attached on the test thread before the worker starts, so the worker's
    // first take() already runs on an attached link.
    explicit port_probe_stand_in(std::set<int> open) : open_ports(std::move(open))
    {
        service_link.reset();
        service_link.attach();
        worker = std::thread([this] { run(); });
    }
    // Setting stop ends the loop within one pass of about a millisecond; join then waits for run()
    // to finish, which also detaches the link on the worker thread.
    ~port_probe_stand_in()
    {
        stop = true;
        worker.join();
    }
    // Counts answered port scans. A test sees 1 after one opening of the dialog, and 0 when
    // add_device opened nothing.
    int probes() const { return probe_count; }

private:
    void run()
    {
        while (!stop) {
            // take() yields a request or null; with nothing queued, the pass only runs the changes
            // and sleeps.
            if (const service_channel::request_ptr request = service_link.take()) {
                auto* scan = std::get_if<port_scan_request>(&request->request);
                if (scan) {
                    // Entry i of found stands for port i + 1, so the default set {3, 12, 27} marks
                    // entries 2, 11 and 26 as open.
                    for (int i = 0; i < COM_TAB_LEN; ++i)
                        scan->found[i] = open_ports.count(i + 1) > 0;
                    ++probe_count;
                }
                // Every taken request is completed, scan or not; the second argument is true only
                // for a port scan.
                service_link.complete(request, scan != nullptr);
            }
            // Runs on every pass, whether or not a request came in.
            service_link.run_changes();
            // The short sleep keeps the polling loop from spinning a core at full load.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Detaches on the same thread that served the link, after the last request has been
        // completed.
        service_link.detach();
    }

    // Port numbers counted from 1, as in the COM names, not array indexes.
    std::set<int> open_ports;
    // Written by the destructor on the test thread and read by the worker, so it must be atomic.
    std::atomic<bool> stop{false};
    // Incremented by the worker and read by the test thread through probes().
    std::atomic<int> probe_count{0};
    std::thread worker;
};

// The main window's and the charts' side, recorded.
struct recording_host : device_list_host, device_chart_host {
    // Every slot passed to select_device, in call order; -1 shows that the list gave up the
    // selection.
    std::vector<int> selected;
    int refreshes = 0;
    // Channel indexes as passed, each taken after the earlier deletions had already shifted the
    // list.
    std::vector<int> deleted_chans;
    int chart_updates = 0;

    void select_device(int slot) override { selected.push_back(slot); }
    void refresh_device_list() override { ++refreshes; }
    // Checks the flags the device list passes for a removal: mode 0, no question and no redraw,
    // because the list redraws once itself through upd_chart.
    void delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp) override
    {
        QVERIFY(chan_mode == 0 && skip_ask && !upd_dsp);
        deleted_chans.push_back(chan);
        // Live channels move down like the chart does it.
        for (int j = chan; j < DSP_CHAN_COUNT - 1; ++j)
            common_setup.dsp_chan_live[j] = common_setup.dsp_chan_live[j + 1];
        // The vacated last entry becomes a default, inactive channel.
        common_setup.dsp_chan_live[DSP_CHAN_COUNT - 1] = t_dsp_chan();
    }
    // Expects only chart 0 to be asked for, without a full diagram, and counts the calls.
    void upd_chart(int chart_id, bool full_diag) override
    {
        QVERIFY(chart_id == 0 && !full_diag);
        ++chart_updates;
    }
};

// Title and text of one message box, recorded in the order the boxes appear.
struct shown_message {
    QString title;
    QString text;
};

// Gives an active, logging serial device (USB off) with parity 2 and log folder
// /var/log/quil/<tag>. The tests show the stored values as they read in the boxes: addr 9 reads
// "10", baud_idx 2 reads "38400" and parity 2 reads "even".
t_dev_conn device(const QString& tag, int com_num, int addr = 4, int baud_idx = 1)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = true;
    c.tag = tag;
    c.com_num = com_num;
    c.addr = addr;
    c.baud_idx = baud_idx;
    c.parity = 2;
    c.log_dir = QStringLiteral("/var/log/quil/") + tag;
    c.use_usb = false;
    return c;
}

// Marks a slot's run-time state so a reset of it can be seen; its buffers
// count as prepared by start-up.
void mark_run_state(int slot)
{
    // Each value differs from the reset state that run_state_was_reset looks for (-1,
    // DEVSTAT_IDLE, not cleared), so an untouched slot fails that check.
    m_stat.dev_stat[slot].last_saved_idx = 1234;
    m_stat.dev_stat[slot].device_stat = DEVSTAT_OK;
    m_stat.dev_stat[slot].smp_cleared = true;
}

// A reset slot also gives up the buffers start-up prepared for the old device:
// its next good poll clears them.
bool run_state_was_reset(int slot)
{
    // All three fields must show the reset. Otherwise, for example, a slot whose buffers stayed
    // marked as cleared would pass unnoticed.
    return m_stat.dev_stat[slot].last_saved_idx == -1 && m_stat.dev_stat[slot].device_stat == DEVSTAT_IDLE
           && !m_stat.dev_stat[slot].smp_cleared;
}

} // namespace

class test_dlg_setup : public QObject {
    Q_OBJECT

    std::unique_ptr<port_probe_stand_in> service;
    // Created after the main window and destroyed before it in cleanup().
    std::unique_ptr<Tdlg_box> box;
    std::unique_ptr<QWidget> main_window;
    // Owned through its parent, the main window, but deleted explicitly in cleanup() before that
    // window goes.
    TDlg_setup* dlg = nullptr;
    recording_host host;
    // Filled by boxes->on_shown; tests count and read the boxes from here.
    std::vector<shown_message> messages;
    // Scripted answers for message boxes; unlisted_answer is given to every question that has no
    // answer of its own.
    std::unique_ptr<box_answers> boxes;

    // Sets the answer for all questions that follow in the test, for example ANSWER_NO for a
    // removal that must be refused.
    void answer_questions_with(int answer) { boxes->unlisted_answer = answer; }

private slots:
    // Global setup is cleared first, so a test that fills slots or channels cannot leak into the
    // next one.
    void init()
    {
        init_req_state();
        for (t_dev_conn& c : common_setup.dev_conn)
            c = t_dev_conn();
        for (t_dsp_chan& ch : common_setup.dsp_chan_live)
            ch = t_dsp_chan();
        // 0 rather than the reset value -1, so a slot that reads -1 later has been reset by the
        // code under test.
        for (int i = 0; i < DEV_COUNT; ++i)
            m_stat.dev_stat[i].last_saved_idx = 0;
        // A fresh recorder, so counts and lists start empty for each test.
        host = recording_host();
        messages.clear();

        // With ports 3, 12 and 27 open, the dialog's port list reads COM3, COM12 and COM27.
        service = std::make_unique<port_probe_stand_in>(std::set<int>{3, 12, 27});
        main_window = std::make_unique<QWidget>();
        main_window->resize(800, 600);
        main_window->show();
        box = std::make_unique<Tdlg_box>(main_window.get());
        boxes = std::make_unique<box_answers>();
        // Records each box as it is shown, with its title and message text.
        boxes->on_shown = [this](Tdlg_box& b) { messages.push_back({b.windowTitle(), b.msg_txt}); };
        dlg = new TDlg_setup(main_window.get());
        // Each close of the dialog counts as one list refresh, as the main window would do it.
        QObject::connect(dlg, &TDlg_setup::closed, [this] { host.refresh_device_list(); });
    }

    void cleanup()
    {
        boxes.reset();
        delete dlg;
        box.reset();
        main_window.reset();
        service.reset();
    }

    // Slots 0 and 1 are in use, so the first free slot is 2; slot 2 is marked so that the reset on
    // OK can be seen.
    void adding_presets_the_first_free_slot_and_stores_it_on_ok()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 3, 5);
        mark_run_state(2);

        // The selection is set only around the call, to show that adding does not call
        // select_device.
        m_stat.dev_selected = 1;
        QVERIFY(add_device(host, *dlg));
        m_stat.dev_selected = -1;
        QVERIFY(host.selected.empty());   // the selected device stays selected
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->windowModality(), Qt::WindowModal);
        QCOMPARE(dlg->device_id, 2);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Device configuration"));

        // New device: USB on, address 1, 115200 baud, no parity, all three fixed.
        QVERIFY(dlg->chk_use_usb()->isChecked());
        QCOMPARE(dlg->cmb_modb_addr()->currentText(), QStringLiteral("1"));
        QCOMPARE(dlg->cmb_baud()->currentText(), QStringLiteral("115200"));
        QCOMPARE(dlg->x_cmb_parity()->currentText(), QStringLiteral("none"));
        QVERIFY(!dlg->cmb_modb_addr()->isEnabled());
        QVERIFY(!dlg->cmb_baud()->isEnabled());
        QVERIFY(!dlg->x_cmb_parity()->isEnabled());
        QVERIFY(dlg->chk_acq_active()->isChecked());
        QCOMPARE(dlg->txt_log_directory()->text(), default_log_dir());
        // 200 entries, the last one reading "200", so each entry reads its index + 1.
        QCOMPARE(dlg->cmb_modb_addr()->count(), 200);
        QCOMPARE(dlg->cmb_modb_addr()->itemText(199), QStringLiteral("200"));
        // The slot stays free until OK.
        QVERIFY(!common_setup.dev_conn[2].active);

        dlg->txt_dev_desc()->setText(QStringLiteral("Mixer"));
        // Chosen by text, because the list holds only the ports the probe reported open.
        dlg->cmb_com()->setCurrentIndex(dlg->cmb_com()->findText(QStringLiteral("COM12")));
        QTest::mouseClick(dlg->cmd_ok(), Qt::LeftButton);

        QVERIFY(!dlg->isVisible());
        QVERIFY(messages.empty());
        const t_dev_conn& c = common_setup.dev_conn[2];
        QVERIFY(c.active);
        QVERIFY(c.log_active);
        QVERIFY(c.use_usb);
        QCOMPARE(c.tag, QStringLiteral("Mixer"));
        QCOMPARE(c.com_num, 12);
        QCOMPARE(c.addr, 0);
        QCOMPARE(c.baud_idx, 4);
        QCOMPARE(c.parity, 0);
        QCOMPARE(c.log_dir, default_log_dir());
        QVERIFY(run_state_was_reset(2));
        // The single refresh comes from the closed signal, not from the save itself.
        QCOMPARE(host.refreshes, 1);
        // The neighbours are untouched.
        QCOMPARE(common_setup.dev_conn[1].tag, QStringLiteral("Silo"));
        QVERIFY(!common_setup.dev_conn[3].active);
    }

    // With all DEV_COUNT slots in use there is no free slot; add_device returns false before any
    // port scan, so probes() stays 0.
    void adding_with_every_slot_in_use_opens_nothing()
    {
        for (int i = 0; i < DEV_COUNT; ++i)
            common_setup.dev_conn[i] = device(QStringLiteral("d%1").arg(i), 3);
        QCOMPARE(first_free_slot(), -1);
        QVERIFY(!add_device(host, *dlg));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(service->probes(), 0);
    }

    // Slot 0 is in use, so the dialog presets slot 1; abort must store neither the typed text nor
    // the active flag.
    void cancel_leaves_the_new_slot_free_with_its_presets()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        QSignalSpy closed(dlg, &TDlg_setup::closed);
        QVERIFY(add_device(host, *dlg));
        dlg->txt_dev_desc()->setText(QStringLiteral("Mixer"));
        QTest::mouseClick(dlg->cmd_abort(), Qt::LeftButton);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(host.refreshes, 1);
        const t_dev_conn& c = common_setup.dev_conn[1];
        QVERIFY(!c.active);
        QVERIFY(c.tag.isEmpty());
        QCOMPARE(c.addr, 1);
        QCOMPARE(c.baud_idx, 4);
        QVERIFY(c.use_usb && c.log_active);
    }

    // The disabled boxes of a USB device always show the adapter's values,
    // also when the box was already checked from the previous opening.
    void a_new_usb_device_shows_address_1_whatever_the_box_showed_before_data()
    {
        // Both starting states of the USB box, one row each.
        QTest::addColumn<bool>("box_checked_before");
        QTest::newRow("box unchecked before") << false;
        QTest::newRow("box checked before") << true;
    }

    void a_new_usb_device_shows_address_1_whatever_the_box_showed_before()
    {
        QFETCH(bool, box_checked_before);
        // Set before opening, so opening may find the box already checked, as after an earlier
        // opening.
        dlg->chk_use_usb()->setChecked(box_checked_before);
        QVERIFY(add_device(host, *dlg));
        QCOMPARE(dlg->cmb_modb_addr()->currentText(), QStringLiteral("1"));
        QCOMPARE(dlg->cmb_baud()->currentText(), QStringLiteral("115200"));
        QVERIFY(!dlg->cmb_modb_addr()->isEnabled());
    }

    // A new device starts with USB checked, so one click unchecks it and frees the three boxes.
    void unchecking_usb_frees_address_baud_and_parity()
    {
        QVERIFY(add_device(host, *dlg));
        dlg->chk_use_usb()->click();
        QVERIFY(dlg->cmb_modb_addr()->isEnabled());
        QVERIFY(dlg->cmb_baud()->isEnabled());
        QVERIFY(dlg->x_cmb_parity()->isEnabled());
        dlg->cmb_modb_addr()->setCurrentIndex(16);
        dlg->x_cmb_parity()->setCurrentIndex(1);
        dlg->cmb_baud()->setCurrentIndex(0);
        dlg->txt_dev_desc()->setText(QStringLiteral("Belt"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        const t_dev_conn& c = common_setup.dev_conn[0];
        QVERIFY(c.active && !c.use_usb);
        QCOMPARE(c.addr, 16);
        QCOMPARE(c.parity, 1);
        QCOMPARE(c.baud_idx, 0);
    }

    // Only description, port, address and log folder count as identifying; changing baud rate,
    // parity or the acquisition flag keeps the run-time state.
    void editing_shows_the_device_and_resets_only_on_identifying_changes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("reset");
        QTest::newRow("nothing") << QStringLiteral("nothing") << false;
        QTest::newRow("baud rate") << QStringLiteral("baud") << false;
        QTest::newRow("parity") << QStringLiteral("parity") << false;
        QTest::newRow("acquisition") << QStringLiteral("acq") << false;
        QTest::newRow("description") << QStringLiteral("desc") << true;
        QTest::newRow("port") << QStringLiteral("port") << true;
        QTest::newRow("address") << QStringLiteral("addr") << true;
        QTest::newRow("log folder") << QStringLiteral("dir") << true;
    }

    // Silo on port 27 with addr 9 and baud_idx 2 must read COM27, "10" and "38400" in the boxes.
    void editing_shows_the_device_and_resets_only_on_identifying_changes()
    {
        QFETCH(QString, change);
        QFETCH(bool, reset);
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 27, 9, 2);
        mark_run_state(1);

        // The selected device itself: given up first, its connection may change.
        m_stat.dev_selected = 1;
        edit_device(host, *dlg, 1);
        m_stat.dev_selected = -1;
        // Because the edited device was selected, editing calls select_device once, with -1.
        QCOMPARE(host.selected, std::vector<int>{-1});
        QCOMPARE(dlg->device_id, 1);
        QCOMPARE(dlg->txt_dev_desc()->text(), QStringLiteral("Silo"));
        QCOMPARE(dlg->cmb_com()->currentText(), QStringLiteral("COM27"));
        QCOMPARE(dlg->cmb_modb_addr()->currentText(), QStringLiteral("10"));
        QCOMPARE(dlg->cmb_baud()->currentText(), QStringLiteral("38400"));
        QCOMPARE(dlg->x_cmb_parity()->currentText(), QStringLiteral("even"));
        QVERIFY(!dlg->chk_use_usb()->isChecked());
        QVERIFY(dlg->cmb_modb_addr()->isEnabled());
        QCOMPARE(dlg->txt_log_directory()->text(), QStringLiteral("/var/log/quil/Silo"));

        // Each row changes one field; the row "nothing" matches no branch and saves the device
        // unchanged.
        if (change == QLatin1String("baud"))
            dlg->cmb_baud()->setCurrentIndex(4);
        else if (change == QLatin1String("parity"))
            dlg->x_cmb_parity()->setCurrentIndex(0);
        else if (change == QLatin1String("acq"))
            dlg->chk_acq_active()->setChecked(false);
        else if (change == QLatin1String("desc"))
            dlg->txt_dev_desc()->setText(QStringLiteral("Silo 2"));
        else if (change == QLatin1String("port"))
            dlg->cmb_com()->setCurrentIndex(dlg->cmb_com()->findText(QStringLiteral("COM3")));
        else if (change == QLatin1String("addr"))
            dlg->cmb_modb_addr()->setCurrentIndex(10);
        else if (change == QLatin1String("dir"))
            dlg->txt_log_directory()->setText(QStringLiteral("/srv/quil"));

        // OK must close the dialog in every row, with no error box.
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(run_state_was_reset(1), reset);
        QVERIFY(common_setup.dev_conn[1].active);
        QCOMPARE(common_setup.dev_conn[1].baud_idx, change == QLatin1String("baud") ? 4 : 2);
        QCOMPARE(common_setup.dev_conn[1].parity, change == QLatin1String("parity") ? 0 : 2);
        QCOMPARE(common_setup.dev_conn[1].log_active, change != QLatin1String("acq"));
        QCOMPARE(common_setup.dev_conn[1].com_num, change == QLatin1String("port") ? 3 : 27);
        QCOMPARE(common_setup.dev_conn[1].addr, change == QLatin1String("addr") ? 10 : 9);
    }

    // One row per missing required field, each with the error text expected for it.
    void missing_description_or_folder_keeps_the_dialog_open_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("message");
        QTest::newRow("no description") << QString() << QStringLiteral("/srv/quil")
                                        << QStringLiteral("Enter device description");
        QTest::newRow("no folder") << QStringLiteral("Mixer") << QString() << QStringLiteral("Select log file path");
    }

    void missing_description_or_folder_keeps_the_dialog_open()
    {
        QFETCH(QString, description);
        QFETCH(QString, folder);
        QFETCH(QString, message);
        QVERIFY(add_device(host, *dlg));
        dlg->txt_dev_desc()->setText(description);
        dlg->txt_log_directory()->setText(folder);
        QTest::mouseClick(dlg->cmd_ok(), Qt::LeftButton);

        // Exactly one error box; the dialog stays open, the slot stays free and untouched, and
        // closed is not emitted, so there is no refresh.
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        QCOMPARE(messages[0].text, message);
        QVERIFY(dlg->isVisible());
        QVERIFY(!common_setup.dev_conn[0].active);
        QCOMPARE(common_setup.dev_conn[0].tag, QString());
        QCOMPARE(host.refreshes, 0);
    }

    // Refused are the bar, control characters, and characters outside Latin-1 such as the euro
    // sign and the Cyrillic letter; the last column is how the message names each of them.
    void texts_the_settings_file_cannot_hold_are_refused_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("refused");   // as the message names it
        const QString ok_folder = QStringLiteral("/srv/quil");
        QTest::newRow("bar in description") << QStringLiteral("Dryer|2") << ok_folder
                                            << QStringLiteral("Channel description") << QStringLiteral("|");
        QTest::newRow("end mark in description") << QStringLiteral("Dryer\x1A") << ok_folder
                                                 << QStringLiteral("Channel description") << QStringLiteral("U+001A");
        QTest::newRow("euro sign in description") << QStringLiteral("Dryer \u20AC") << ok_folder
                                                  << QStringLiteral("Channel description") << QStringLiteral("\u20AC");
        QTest::newRow("bar in folder") << QStringLiteral("Dryer") << QStringLiteral("/srv/a|b")
                                       << QStringLiteral("Log file directory") << QStringLiteral("|");
        QTest::newRow("cyrillic in folder") << QStringLiteral("Dryer") << QStringLiteral("/srv/\u0434")
                                            << QStringLiteral("Log file directory") << QStringLiteral("\u0434");
    }

    void texts_the_settings_file_cannot_hold_are_refused()
    {
        QFETCH(QString, description);
        QFETCH(QString, folder);
        QFETCH(QString, field);
        QFETCH(QString, refused);
        // An existing device is edited, so a refusal must leave its stored tag, folder and
        // run-time state as they were.
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        mark_run_state(0);
        edit_device(host, *dlg, 0);
        dlg->txt_dev_desc()->setText(description);
        dlg->txt_log_directory()->setText(folder);
        QTest::mouseClick(dlg->cmd_ok(), Qt::LeftButton);

        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        // The quoted value in the message is the text of the field the row names.
        const QString& value = field == QStringLiteral("Log file directory") ? folder : description;
        // The message names the refused character.
        QCOMPARE(messages[0].text, QString(get_msg_text(MSG_TEXT_NOT_STORABLE)).replace(QStringLiteral("%1"), refused) +
                                       QStringLiteral("\r\n") + field + QStringLiteral(": \"") + value + u'"');
        // The template puts %1 in double quotes, so the first line holds the refused character in
        // quotes.
        QVERIFY(messages[0].text.section(QStringLiteral("\r\n"), 0, 0).contains(u'"' + refused + u'"'));
        QVERIFY(dlg->isVisible());
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer"));
        QCOMPARE(common_setup.dev_conn[0].log_dir, QStringLiteral("/var/log/quil/Dryer"));
        QVERIFY(!run_state_was_reset(0));

        // Latin-1 letters are fine.
        dlg->txt_dev_desc()->setText(QStringLiteral("Trockner \u00D6fen"));
        // Ö and ü are inside Latin-1, so this second OK goes through.
        dlg->txt_log_directory()->setText(QStringLiteral("/srv/m\u00FChle"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Trockner \u00D6fen"));
    }

    // Both slash kinds, both letter cases, and a drive with no path.
    void a_folder_with_a_drive_letter_is_refused_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("backslashes") << QStringLiteral("C:\\logs\\quil");
        QTest::newRow("small letter, slash") << QStringLiteral("c:/x");
        QTest::newRow("drive only") << QStringLiteral("D:");
    }

    // Such a folder comes from a settings file of another computer; taken as
    // it is, the logs would land below the program's current folder.
    void a_folder_with_a_drive_letter_is_refused()
    {
        // An existing device with a valid folder, so a refusal can be checked against the stored
        // value.
        QFETCH(QString, folder);
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        mark_run_state(0);
        edit_device(host, *dlg, 0);
        dlg->txt_log_directory()->setText(folder);
        QTest::mouseClick(dlg->cmd_ok(), Qt::LeftButton);

        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].title, QStringLiteral("Error"));
        // Checked as non-empty, so the comparison below cannot pass on an empty text.
        const QString reason = get_msg_text(MSG_LOG_DIR_DRIVE_LETTER);
        QVERIFY(!reason.isEmpty());
        // Example for the row "drive only": the reason, CRLF, then Log file directory: "D:".
        QCOMPARE(messages[0].text, reason + QStringLiteral("\r\nLog file directory: \"") + folder + u'"');
        QVERIFY(dlg->isVisible());
        QCOMPARE(common_setup.dev_conn[0].log_dir, QStringLiteral("/var/log/quil/Dryer"));
        QVERIFY(!run_state_was_reset(0));
    }

    // A relative folder is stored, and shown, as the folder below the default
    // data folder that the logs actually go to.
    void a_relative_folder_is_taken_below_the_default_data_folder()
    {
        // Slot 1 holds a stored relative folder with a backslash, to check how it is shown on the
        // second opening.
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 3);
        common_setup.dev_conn[1].log_dir = QStringLiteral("silo\\logs");
        mark_run_state(0);
        edit_device(host, *dlg, 0);
        dlg->txt_log_directory()->setText(QStringLiteral("logs"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QVERIFY(messages.empty());
        QVERIFY(!dlg->isVisible());
        // "logs" is stored below the default data folder, joined with a slash.
        QCOMPARE(common_setup.dev_conn[0].log_dir, default_log_dir() + QStringLiteral("/logs"));

        edit_device(host, *dlg, 1);
        // The stored "silo\\logs" is shown below the default folder with its backslash turned into
        // a slash.
        QCOMPARE(dlg->txt_log_directory()->text(), default_log_dir() + QStringLiteral("/silo/logs"));
    }

    void the_port_list_shows_each_port_with_its_device_path()
    {
        QVERIFY(add_device(host, *dlg));
        QCOMPARE(service->probes(), 1);
        QComboBox* ports = dlg->cmb_com();
        QCOMPARE(ports->count(), 3);
        QCOMPARE(ports->itemText(0), QStringLiteral("COM3"));
        QCOMPARE(ports->itemText(1), QStringLiteral("COM12"));
        QCOMPARE(ports->itemText(2), QStringLiteral("COM27"));
        // Each entry carries its port number and device path in its own item roles; entry 1 is
        // COM12.
        QCOMPARE(ports->itemData(1, TDlg_setup::PORT_NUMBER_ROLE).toInt(), 12);
        QCOMPARE(ports->itemData(1, TDlg_setup::PORT_PATH_ROLE).toString(), com_device_name(12));
        // The drop-down list has room for every entry with its path.
        const QFontMetrics metrics(ports->view()->font());
        // For every entry, the minimum width of the drop-down list is greater than the width of
        // its name and path together.
        for (int i = 0; i < ports->count(); ++i)
            QVERIFY(ports->view()->minimumWidth() >
                    metrics.horizontalAdvance(ports->itemText(i) + ports->itemData(i, TDlg_setup::PORT_PATH_ROLE).toString()));
        // Choosing COM27 shows its device path in the label next to the box.
        ports->setCurrentIndex(2);
        QCOMPARE(dlg->x_lbl_com_path()->text(), com_device_name(27));
        QVERIFY(dlg->x_lbl_com_path()->isVisible());
    }

    // The real service probes the ports: a pseudo-terminal behind a COMn link
    // in the settings folder's ports folder opens; a dangling link and a link
    // to a terminal that has gone away do not.
    void the_port_list_holds_only_ports_that_open()
    {
        service.reset(); // the real service answers this time

        // The settings and data folders are set up under a temporary home, so the ports folder
        // below is made there and not in a real settings folder.
        temp_data_home home;
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        const QString ports_dir = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
        QVERIFY(QDir().mkpath(ports_dir));
        set_ports_folder(ports_dir);
        const auto link = [&](int n) { return (ports_dir + QStringLiteral("/COM%1").arg(n)).toStdString(); };
        // COM7 points at a live pseudo-terminal, COM9 at one closed right away, and COM8 at a path
        // that does not exist.
        pty_device com7(link(7));
        pty_device com9(link(9));
        com9.close();
        replace_symlink("/dev/quil-no-such-device", link(8));

        TModbSerial master;
        {
            com_service real_service(master);
            real_service.start();
            QVERIFY(add_device(host, *dlg));
            dlg->cmd_abortClick();
        }
        // Cleared, so later tests do not look up ports in the removed temporary folder.
        set_ports_folder(QString());

        const QComboBox* ports = dlg->cmb_com();
        QStringList listed;
        for (int i = 0; i < ports->count(); ++i)
            listed << ports->itemText(i);
        QVERIFY2(listed.contains(QStringLiteral("COM7")), qPrintable(listed.join(u' ')));
        QVERIFY(!listed.contains(QStringLiteral("COM8")));
        QVERIFY(!listed.contains(QStringLiteral("COM9")));
        const int com7_index = listed.indexOf(QStringLiteral("COM7"));
        // The path shown for COM7 is the pseudo-terminal the link points to.
        QCOMPARE(ports->itemData(com7_index, TDlg_setup::PORT_PATH_ROLE).toString(),
                 QString::fromStdString(com7.slave_path()));
        // Ascending by number.
        for (int i = 1; i < ports->count(); ++i)
            QVERIFY(ports->itemData(i - 1, TDlg_setup::PORT_NUMBER_ROLE).toInt() <
                    ports->itemData(i, TDlg_setup::PORT_NUMBER_ROLE).toInt());
    }

    // An unplugged adapter's port is missing from the list; editing the
    // device meanwhile keeps its port instead of setting it to 0.
    void an_existing_device_keeps_a_port_that_is_missing_from_the_list()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 5);
        mark_run_state(0);
        edit_device(host, *dlg, 0);
        // Port 5 is not among the open ports 3, 12 and 27, so nothing is selected, but the label
        // still names COM5.
        QCOMPARE(dlg->cmb_com()->currentIndex(), -1);
        QVERIFY(dlg->x_lbl_com_path()->text().startsWith(QStringLiteral("(COM5: ")));
        dlg->txt_dev_desc()->setText(QStringLiteral("Dryer west"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        // With no port chosen in the box, the stored port 5 is kept, while the changed description
        // is saved.
        QCOMPARE(common_setup.dev_conn[0].com_num, 5);
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer west"));
    }

    // No port is picked for the new device, so OK stores port 0 and still activates the slot.
    void a_new_device_without_a_port_gets_port_0()
    {
        QVERIFY(add_device(host, *dlg));
        dlg->txt_dev_desc()->setText(QStringLiteral("Mixer"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(common_setup.dev_conn[0].com_num, 0);
        QVERIFY(common_setup.dev_conn[0].active);
    }

    void the_folder_picker_fills_the_log_folder_unless_cancelled()
    {
        // Two real folders: the device's current folder, where the picker must start, and the one
        // it answers with.
        QTemporaryDir disk;
        const QString start = disk.filePath(QStringLiteral("Dryer"));
        const QString chosen = disk.filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(start) && QDir().mkpath(chosen));
        // Answers in order: the chosen folder first, then an empty string that acts as a cancel.
        file_dialog_answers folders({chosen, QString()});
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        common_setup.dev_conn[0].log_dir = start;
        edit_device(host, *dlg, 0);
        QTest::mouseClick(dlg->cmd_dir_select(), Qt::LeftButton);
        QCOMPARE(folders.shown.size(), 1);
        QVERIFY(folders.shown[0].folders);
        QCOMPARE(folders.shown[0].title, QStringLiteral("Select log file directory"));
        QCOMPARE(folders.shown[0].folder, start);
        // Compared after cleanPath, so only the folder itself counts, not the way its path is
        // written.
        QCOMPARE(QDir::cleanPath(dlg->txt_log_directory()->text()), chosen);

        // Cancelled: the folder stays.
        QTest::mouseClick(dlg->cmd_dir_select(), Qt::LeftButton);
        QCOMPARE(folders.shown.size(), 2);
        QCOMPARE(QDir::cleanPath(dlg->txt_log_directory()->text()), chosen);
    }

    void escape_closes_without_storing()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        edit_device(host, *dlg, 0);
        dlg->txt_dev_desc()->setText(QStringLiteral("changed"));
        // Escape closes like abort: the typed text is dropped, but closed still brings one
        // refresh.
        QTest::keyClick(dlg->txt_dev_desc(), Qt::Key_Escape);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer"));
        QCOMPARE(host.refreshes, 1);
    }

    void removing_needs_a_yes()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 3);
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 3);
        // The removal question gets ANSWER_NO.
        answer_questions_with(Tdlg_box::ANSWER_NO);
        QVERIFY(!remove_device(host, host, 0));
        // The selection is given up with -1 before the question, so it stays given up after the
        // No.
        QCOMPARE(host.selected, std::vector<int>{-1});
        QCOMPARE(messages.size(), size_t(1));
        QCOMPARE(messages[0].title, QStringLiteral("Question"));
        QCOMPARE(messages[0].text, QStringLiteral("Remove device from scan list? Are you sure?"));
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer"));
        // A refused removal leaves the slot as it was and does not refresh the list.
        QCOMPARE(host.refreshes, 0);
    }

    void removing_moves_later_devices_and_their_channels_down()
    {
        // Devices A to E in slots 0 to 4, on ports 3 to 7 with addresses 0 to 4.
        const QStringList names = {"A", "B", "C", "D", "E"};
        for (int i = 0; i < names.size(); ++i)
            common_setup.dev_conn[i] = device(names[i], 3 + i, i);
        // Slot 7 is unused; its USB flag shows which field survives the clearing of the vacated
        // last slot.
        common_setup.dev_conn[7].use_usb = true;
        // E is the only device with logging off, so that the flag can be tracked to its new slot.
        common_setup.dev_conn[4].log_active = false;
        // Run-time state that must travel with D (slot 3) and E (slot 4).
        for (int i = 0; i < 5; ++i) {
            m_stat.dev_stat[i].last_saved_idx = 100 * i;
            m_stat.dev_stat[i].smp_raw[777] = 0x1000u + i;
            srv_stat.dev[i].ind_state = i;
        }
        // Live channels: two of the removed device C (slot 2), one each of D, E, A.
        const int chan_devs[] = {2, 3, 4, 2, 0};
        for (int j = 0; j < 5; ++j) {
            t_dsp_chan& ch = common_setup.dsp_chan_live[j];
            ch.active = true;
            ch.dev_idx = chan_devs[j];
            ch.tag = QStringLiteral("ch%1").arg(j);
        }
        answer_questions_with(Tdlg_box::ANSWER_YES);

        QVERIFY(remove_device(host, host, 2));

        // C's channels were at 3 and 0; deleting the higher one first leaves index 0 pointing at
        // the same channel.
        QCOMPARE(host.deleted_chans, (std::vector<int>{3, 0}));
        QCOMPARE(common_setup.dev_conn[2].tag, QStringLiteral("D"));
        QCOMPARE(common_setup.dev_conn[3].tag, QStringLiteral("E"));
        // D's port 6 (3 + 3) moved with it into slot 2.
        QCOMPARE(common_setup.dev_conn[2].com_num, 6);
        // Slot 4 is free now that E has moved down to slot 3.
        QVERIFY(!common_setup.dev_conn[4].active);
        const t_dev_conn& last = common_setup.dev_conn[7];
        QVERIFY(!last.active && !last.log_active);
        QVERIFY(last.tag.isEmpty() && last.log_dir.isEmpty());
        QCOMPARE(last.com_num, 0);
        // The cleared last slot loses tag, folder, port and flags, but keeps use_usb.
        QVERIFY(last.use_usb); // keeps its value
        QVERIFY(common_setup.dev_conn[2].log_active);
        QVERIFY(!common_setup.dev_conn[3].log_active);
        // D and E took their buffers, log positions and indicators along.
        QCOMPARE(m_stat.dev_stat[2].last_saved_idx, 300);
        QCOMPARE(m_stat.dev_stat[3].last_saved_idx, 400);
        QCOMPARE(m_stat.dev_stat[2].smp_raw[777], 0x1003u);
        QCOMPARE(m_stat.dev_stat[3].smp_raw[777], 0x1004u);
        QCOMPARE(srv_stat.dev[2].ind_state, 3);
        // Slot 1, below the removed device, keeps its 100; the vacated slot 7 reads -1 instead of
        // the 0 set by init.
        QCOMPARE(m_stat.dev_stat[1].last_saved_idx, 100);
        QCOMPARE(m_stat.dev_stat[7].last_saved_idx, -1);
        // Remaining channels: ch1 (D), ch2 (E), ch4 (A), now at 0..2.
        QCOMPARE(common_setup.dsp_chan_live[0].tag, QStringLiteral("ch1"));
        QCOMPARE(common_setup.dsp_chan_live[0].dev_idx, 2);
        QCOMPARE(common_setup.dsp_chan_live[1].tag, QStringLiteral("ch2"));
        QCOMPARE(common_setup.dsp_chan_live[1].dev_idx, 3);
        QCOMPARE(common_setup.dsp_chan_live[2].tag, QStringLiteral("ch4"));
        QCOMPARE(common_setup.dsp_chan_live[2].dev_idx, 0);
        QVERIFY(!common_setup.dsp_chan_live[3].active);
        // One list refresh and one chart redraw for the whole removal, not one per deleted
        // channel.
        QCOMPARE(host.refreshes, 1);
        QCOMPARE(host.chart_updates, 1);
    }

    // A device with no live channels is removed without a chart update, but the list is still
    // refreshed once.
    void removing_a_device_without_channels_does_not_redraw()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("A"), 3);
        answer_questions_with(Tdlg_box::ANSWER_YES);
        QVERIFY(remove_device(host, host, 0));
        QVERIFY(!common_setup.dev_conn[0].active);
        QCOMPARE(host.chart_updates, 0);
        QCOMPARE(host.refreshes, 1);
    }

    // Each toggle flips log_active and refreshes the list, so two toggles restore the flag and
    // give two refreshes.
    void acquisition_toggles_and_refreshes_the_list()
    {
        common_setup.dev_conn[3] = device(QStringLiteral("A"), 3);
        toggle_log_active(host, 3);
        QVERIFY(!common_setup.dev_conn[3].log_active);
        toggle_log_active(host, 3);
        QVERIFY(common_setup.dev_conn[3].log_active);
        QCOMPARE(host.refreshes, 2);
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include is
// needed because the test class is declared in this file.
QTEST_MAIN(test_dlg_setup)
#include "test_dlg_setup.moc"
