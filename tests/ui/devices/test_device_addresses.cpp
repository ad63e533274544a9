// Modbus addresses of the devices, on the shown window: the device dialog
// shows a stored address as it is and never stores the broadcast address 0 by
// accident; no configuration is read from or written to address 0; two
// devices at one address of one port are told of in the dialog and on both
// panels.

#include "box_answers.h"
#include "devices/dlg_setup.h"
#include "operator_steps.h"
#include "window/main_form.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"
#include "support/find_control.h"
#include "support/request_stand_in.h"
#include "support/shared_records.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int PORT = 3;

t_dev_conn device(const QString& tag, int addr)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = false;   // nothing is polled: the stand-in sees only the window's requests
    c.tag = tag;
    c.com_num = PORT;
    c.addr = addr;
    c.baud_idx = 4;
    c.use_usb = false;
    c.log_dir = QDir::tempPath();
    return c;
}

// The service's side: a port scan finds COM3; every bus request is recorded.
class recording_service {
public:
    recording_service()
        : stand_in([this](service_request& request) {
              if (auto* scan = std::get_if<port_scan_request>(&request)) {
                  for (int i = 0; i < COM_TAB_LEN; ++i)
                      scan->found[i] = i + 1 == PORT;
                  return true;
              }
              const dev_request_t r = request_code(request);
              const int32_t slot = request_slot(request);
              std::lock_guard lock(mutex);
              seen.push_back({r, slot});
              return false;   // nobody answers
          })
    {
    }

    std::vector<std::pair<dev_request_t, int32_t>> requests()
    {
        std::lock_guard lock(mutex);
        return seen;
    }

private:
    std::mutex mutex;
    std::vector<std::pair<dev_request_t, int32_t>> seen;
    request_stand_in stand_in;
};

}

class test_device_addresses : public QObject {
    Q_OBJECT

    std::unique_ptr<recording_service> service;
    std::unique_ptr<TDlg_setup> dialog;
    std::unique_ptr<TMainForm> form;

    template <typename T>
    T* child(QWidget* root, const char* name) const
    {
        return find_control<T>(root, QLatin1String(name));
    }

    void open_form()
    {
        service = std::make_unique<recording_service>();
        dialog = std::make_unique<TDlg_setup>();
        form = std::make_unique<TMainForm>();
        form->set_device_dialog(dialog.get());
        form->set_captions();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->refresh_device_list();
    }

    // Opens the device dialog of `slot` through Devices > Edit device.
    void open_dialog(int slot)
    {
        QVERIFY_REACHED(run_command(*form, QStringLiteral("x_menm_dev_edit_%1").arg(slot + 1)));
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->device_id, slot);
    }

    QLabel* note(int slot) const { return form->findChild<QLabel*>(QStringLiteral("x_lbl_dev%1_note").arg(slot + 1)); }

private slots:
    void initTestCase()
    {
        quiet_offscreen_popups();
        reset_texts();
    }

    void init() { reset_shared_records(); }

    void cleanup()
    {
        form.reset();
        dialog.reset();
        service.reset();
        reset_shared_records();
    }

    // A settings file may hold any address: one above the list's 200 is
    // shown as it is and kept when only the description changes.
    void an_address_above_the_list_is_shown_and_kept()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 219);   // address 220
        open_form();
        open_dialog(0);
        QCOMPARE(dialog->cmb_modb_addr()->currentText(), QStringLiteral("220"));

        box_answers boxes;
        dialog->txt_dev_desc()->selectAll();
        QTest::keyClicks(dialog->txt_dev_desc(), QStringLiteral("Dryer 2"));
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer 2"));
        QCOMPARE(common_setup.dev_conn[0].addr, 219);

        // The list holds 1 to 200 again for the next device.
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 6);
        form->refresh_device_list();
        open_dialog(1);
        QCOMPARE(dialog->cmb_modb_addr()->count(), ADDRESS_COUNT);
        QCOMPARE(dialog->cmb_modb_addr()->currentText(), QStringLiteral("7"));
        QVERIFY_REACHED(click_button(dialog->cmd_abort()));
    }

    // A stored address that no single transmitter can have (0 is the
    // broadcast address) shows no address, and OK refuses until one is chosen.
    void without_a_slave_address_ok_asks_for_one()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), -1);   // address 0
        open_form();
        open_dialog(0);
        QCOMPARE(dialog->cmb_modb_addr()->currentIndex(), -1);

        box_answers boxes;
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CHOOSE_ADDRESS).arg(0));
        QVERIFY(dialog->isVisible());
        QCOMPARE(common_setup.dev_conn[0].addr, -1);

        dialog->cmb_modb_addr()->setCurrentIndex(dialog->cmb_modb_addr()->findText(QStringLiteral("5")));
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(common_setup.dev_conn[0].addr, 4);
    }

    // Neither selecting the device (a read) nor "Write configuration" sends
    // anything to address 0; the operator is told why.
    void no_configuration_goes_to_address_0()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), -1);
        open_form();
        box_answers boxes({Tdlg_box::ANSWER_YES});

        QTest::mouseClick(child<QWidget>(form.get(), "pnl_dev_1"), Qt::LeftButton);
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_NO_SLAVE_ADDRESS).arg(0));

        // A configuration at hand (read before the address was lost): writing
        // it is refused as well.
        m_stat.dev_stat[0].param_read = true;
        form->select_device(0);
        m_stat.dev_stat[0].edit_param[0] ^= 1;
        QVERIFY_REACHED(run_command(*form, "menm_dev_write"));
        QTRY_COMPARE(boxes.shown.size(), 3);
        QCOMPARE(boxes.shown[1].form_mode, int(Tdlg_box::MODE_QUESTION));
        QCOMPARE(boxes.shown[2].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[2].message, get_msg_text(MSG_NO_SLAVE_ADDRESS).arg(0));
        QVERIFY2(service->requests().empty(), "a request went to address 0");
    }

    // The refusal of a description the settings file cannot hold names the
    // character it refuses, even the bar that separates the text table's
    // fields.
    void a_refused_character_is_named_in_the_message()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 4);
        open_form();
        open_dialog(0);
        box_answers boxes;
        dialog->txt_dev_desc()->setText(QStringLiteral("Dryer|2"));
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_COMPARE(boxes.shown.size(), 1);
        const QStringList lines = boxes.shown[0].message.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].contains(QStringLiteral("\"|\"")), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("Channel description: \"Dryer|2\""));
        QVERIFY(dialog->isVisible());
        QCOMPARE(common_setup.dev_conn[0].tag, QStringLiteral("Dryer"));
        QVERIFY_REACHED(click_button(dialog->cmd_abort()));
    }

    // A second device at an address of the same port: the dialog asks, and
    // both panels say which device they share it with.
    void two_devices_at_one_address_are_told_of()
    {
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer"), 4);
        common_setup.dev_conn[1] = device(QStringLiteral("Silo"), 5);
        open_form();
        QVERIFY(note(0)->isHidden() && note(1)->isHidden());

        box_answers boxes({Tdlg_box::ANSWER_NO, Tdlg_box::ANSWER_YES});
        open_dialog(1);
        dialog->cmb_modb_addr()->setCurrentIndex(dialog->cmb_modb_addr()->findText(QStringLiteral("5")));
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_COMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].form_mode, int(Tdlg_box::MODE_QUESTION));
        QCOMPARE(boxes.shown[0].message,
                 get_msg_text(MSG_ADDRESS_SHARED_ASK).arg(QStringLiteral("Dryer")).arg(5).arg(QStringLiteral("COM3")));
        // No: the dialog stays open and nothing is stored.
        QVERIFY(dialog->isVisible());
        QCOMPARE(common_setup.dev_conn[1].addr, 5);

        // Yes: the operator wants it (a transmitter being moved).
        QVERIFY_REACHED(click_button(dialog->cmd_ok()));
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(common_setup.dev_conn[1].addr, 4);

        QTRY_VERIFY(note(0)->isVisible() && note(1)->isVisible());
        QCOMPARE(note(0)->toolTip(), get_msg_text(MSG_ADDRESS_SHARED).arg(QStringLiteral("Silo")));
        QCOMPARE(note(1)->toolTip(), get_msg_text(MSG_ADDRESS_SHARED).arg(QStringLiteral("Dryer")));
        QVERIFY(!note(0)->text().isEmpty());
        const QString shot = QDir::temp().filePath(QStringLiteral("quil_shared_address_panels.png"));
        QVERIFY(child<QWidget>(form.get(), "pnl_left")->grab().save(shot));

        // Another port is another line: no question there.
        common_setup.dev_conn[1].com_num = PORT + 1;
        form->refresh_device_list();
        QVERIFY(note(0)->isHidden() && note(1)->isHidden());
    }
};

QTEST_MAIN(test_device_addresses)
#include "test_device_addresses.moc"
