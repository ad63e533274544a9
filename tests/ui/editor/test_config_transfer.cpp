// Reading and writing a configuration end to end: the main window, the real
// service thread and Modbus master, and quil-sim on a pseudo-terminal. After
// a write the simulator must hold exactly the edit image and have received
// the completion command; a refused serial-number check writes nothing.
// Also: a wait on a service that has stopped ends as a failure.

#include "box_answers.h"
#include "window/main_form.h"
#include "operator_steps.h"
#include "model/message_numbers.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "support/sim_process.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Index into common_setup.dev_conn and m_stat.dev_stat that init configures and every test works
// on.
constexpr int SLOT = 0;
// Port number given both to the slot's connection and to read_device's own master. The simulator's
// port file is named COM1 to match it.
constexpr int COM = 1;
// Bus address the simulator is started with ("--addr 1"). The slot's connection stores one less
// (see init).
constexpr int BUS_ADDR = 1;

// Registers read back from the simulator after a transfer. The vectors start zeroed and are sized
// to the full parameter and product blocks, so they can be compared word for word with the slot's
// images.
struct device_image {
    std::vector<uint16_t> param = std::vector<uint16_t>(PARAM_BLOCK_LEN);
    std::vector<uint16_t> prod = std::vector<uint16_t>(PROD_BLOCK_LEN);
    uint16_t write_done = 0;
};

// Reads the simulator's registers with a master of its own (the service is
// stopped by then).
bool read_device(device_image& image)
{
    // A separate master is used because stop_service has already closed the service's master. That
    // frees the port for this one.
    TModbSerial master;
    if (!master.setup_port(COM, 0, 0))
        return false;
    // The parameter block comes in one request. The product block is fetched in chunks of at most
    // MAX_READ_REGS; with, say, 250 product words and a limit of 125, the loop reads offsets 0 and
    // 125.
    bool ok = master.get_mod_regs_rep(BUS_ADDR, PARAM_BLOCK_START, PARAM_BLOCK_LEN, image.param.data(), true);
    // Having ok in the loop condition stops the chunking at the first failed read, so later chunks
    // are not requested.
    for (int done = 0; ok && done < PROD_BLOCK_LEN; done += MAX_READ_REGS) {
        const int count = std::min(MAX_READ_REGS, PROD_BLOCK_LEN - done);
        ok = master.get_mod_regs_rep(BUS_ADDR, PROD_BLOCK_START + done, count, image.prod.data() + done, true);
    }
    // The completion register is read only if every block read succeeded. The port is closed
    // whatever the outcome.
    ok = ok && master.get_mod_regs_rep(BUS_ADDR, CMD_WRITE_DONE, 1, &image.write_done, true);
    master.close_com();
    return ok;
}

} // namespace

// Each test gets a fresh temporary port folder, simulator, master, service thread and main window
// from init, and cleanup tears them down again.
class test_config_transfer : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<sim_process> sim;
    std::unique_ptr<TModbSerial> master;
    std::unique_ptr<com_service> service;
    std::unique_ptr<TMainForm> form;

    // The slot's entry in the global m_stat, which both the form and the service update.
    t_dev_stat& dev() const { return m_stat.dev_stat[SLOT]; }

    // Replaces a field's text the way an operator would: clear it, type the text, then press
    // Return. A missing field fails the verification inside this helper only.
    void type(const char* name, const QString& text)
    {
        auto* field = form->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY2(field, name);
        field->clear();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // Safe to call twice, because cleanup calls it again after a test has already stopped the
    // service. The service is destroyed before the global com_srv is cleared and the master's port
    // is closed.
    void stop_service()
    {
        if (!service)
            return;
        service.reset();
        com_srv = nullptr;
        master->close_com();
    }

private slots:
    // Loads the message texts once, since the tests compare box messages with get_msg_text.
    void initTestCase() { reset_texts(); }

    // A '.' separator makes "7.5" parse as a decimal value in read_edit_on_four_pages_and_write.
    void init()
    {
        dec_sep = u'.';
        dir = std::make_unique<QTemporaryDir>();
        // The ports folder lives inside the temporary directory, so the simulator's COM1 entry
        // exists only for this test.
        QVERIFY(QDir(dir->path()).mkpath(QStringLiteral("ports")));
        set_ports_folder(QDir(dir->path()).filePath(QStringLiteral("ports")));
        sim = std::make_unique<sim_process>(QDir(ports_folder()).filePath(QStringLiteral("COM1")).toStdString(),
                                            std::vector<std::string>{"--addr", "1"});
        QVERIFY2(sim->ready(), sim->error().c_str());

        common_setup = t_common_setup{};
        t_dev_conn& c = common_setup.dev_conn[SLOT];
        c.active = true;
        c.log_active = false;   // the requests need no polling
        // The slot holds the address one below BUS_ADDR, so 0 here reaches the simulator on
        // address 1.
        c.addr = BUS_ADDR - 1;
        c.com_num = COM;
        c.tag = QStringLiteral("Sim");
        // Clears the slot's status and the request state, so no read image or pending request
        // carries over from the previous test.
        reset_dev_stat(SLOT);
        init_req_state();
        m_stat.dev_selected = -1;
        m_stat.off_line_vaild = false;
        m_stat.acc_level = 1;
        m_stat.service_ena = false;

        // The window is shown and exposed before the service starts, so the form exists when the
        // first requests are made.
        form = std::make_unique<TMainForm>();
        form->set_captions();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        master = std::make_unique<TModbSerial>();
        service = std::make_unique<com_service>(*master);
        com_srv = service.get();
        service->start();
    }

    // The service stops before the form and master it uses are destroyed. The simulator and its
    // port folder go last.
    void cleanup()
    {
        stop_service();
        form.reset();
        master.reset();
        sim.reset();
        dir.reset();
    }

    // The single queued Yes answers the overwrite question. The config-loaded box shown on
    // selection is informational.
    void read_edit_on_four_pages_and_write()
    {
        box_answers boxes({Tdlg_box::ANSWER_YES});
        form->select_device(SLOT);
        QCOMPARE(m_stat.dev_selected, SLOT);
        QVERIFY(dev().param_read);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].message, get_msg_text(MSG_CONFIG_LOADED));
        // 5 is the batch value the simulator starts with;
        // read_replaces_unsaved_edits_without_asking relies on it too.
        QCOMPARE(dev().edit_param[PAR_BATCH_TS], uint16_t(5));   // as the simulator holds it
        // Snapshot of the device's original parameters, used at the end to show the write really
        // changed the device.
        const std::vector<uint16_t> read_before(dev().read_param, dev().read_param + PARAM_BLOCK_LEN);

        // One field on each of four pages, so the write has to carry edits made across the whole
        // configuration.
        type("txt_dev_tag", QStringLiteral("LINE-4"));             // transmitter settings
        type("txt_batch_ts", QStringLiteral("42"));                // batch control
        type("txt_al1_del", QStringLiteral("7.5"));                // outputs
        type("txt_prod_name", QStringLiteral("Barley"));           // products
        type("txt_al2_max", QStringLiteral("33.3"));
        QVERIFY(config_changed(SLOT));
        // "7.5" is stored as 75: the alarm delay keeps one decimal place in an integer register.
        QCOMPARE(dev().edit_param[PAR_AL1_DELAY], uint16_t(75));

        QVERIFY_REACHED(run_command(*form, "menm_dev_write"));

        // Three boxes in total: loaded on selection, the overwrite question, and the saved info
        // box.
        QCOMPARE(boxes.shown.size(), 3);
        QCOMPARE(boxes.shown[1].message, get_msg_text(MSG_OVERWRITE_DEVICE));
        QCOMPARE(boxes.shown[2].form_mode, int(Tdlg_box::MODE_INFO));
        QCOMPARE(boxes.shown[2].message, get_msg_text(MSG_CONFIG_SAVED));
        QVERIFY(!config_changed(SLOT));

        // The service must stop before read_device, because both use the same port.
        stop_service();
        device_image device;
        QVERIFY(read_device(device));
        QVERIFY(std::equal(device.param.begin(), device.param.end(), dev().edit_param));
        QVERIFY(std::equal(device.prod.begin(), device.prod.end(), dev().edit_prod));
        QCOMPARE(device.write_done, uint16_t(1));
        // Text registers are padded with spaces to twelve characters: "LINE-4" is six characters
        // plus six spaces.
        QCOMPARE(regs_to_text(device.param.data() + PAR_TAG), QStringLiteral("LINE-4      "));
        QCOMPARE(regs_to_text(device.prod.data() + PRD_NAME), QStringLiteral("Barley      "));
        QVERIFY(!std::equal(read_before.begin(), read_before.end(), device.param.begin()));
    }

    // No answers are queued up front. The two answer_next calls cover the overwrite question and
    // then the serial question.
    void serial_mismatch_answered_no_writes_nothing()
    {
        box_answers boxes;
        form->select_device(SLOT);
        QVERIFY(dev().param_read);
        const std::vector<uint16_t> param_before(dev().read_param, dev().read_param + PARAM_BLOCK_LEN);
        const std::vector<uint16_t> prod_before(dev().read_prod, dev().read_prod + PROD_BLOCK_LEN);
        // Only the edit image gets the other serial. The device keeps its own, so the write's
        // serial check finds a mismatch.
        text_to_regs(QStringLiteral("OTHER-UNIT"), dev().edit_param + PAR_SERNUM);
        type("txt_batch_ts", QStringLiteral("9"));

        boxes.answer_next(Tdlg_box::ANSWER_YES);   // write: yes
        boxes.answer_next(Tdlg_box::ANSWER_NO);    // serial number differs: no
        QVERIFY_REACHED(run_command(*form, "menm_dev_write"));

        // Four boxes: loaded, overwrite question, serial differs, and the error box for the
        // refused write.
        QCOMPARE(boxes.shown.size(), 4);
        QCOMPARE(boxes.shown[2].message, get_msg_text(MSG_SERIAL_DIFFERS));
        QCOMPARE(boxes.shown[3].form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown[3].message, get_msg_text(MSG_WRITE_FAILED));
        QVERIFY(config_changed(SLOT));   // still pending

        stop_service();
        device_image device;
        QVERIFY(read_device(device));
        // Refusing the serial check must leave both device blocks untouched and must not send the
        // completion command (write_done stays 0).
        QVERIFY(device.param == param_before);
        QVERIFY(device.prod == prod_before);
        QCOMPARE(device.write_done, uint16_t(0));
    }

    void serial_mismatch_answered_yes_keeps_the_device_serial()
    {
        box_answers boxes;
        form->select_device(SLOT);
        // The serial as the device reports it. Answering Yes twice must keep it both in the edit
        // image and on the device.
        const QString device_serial = regs_to_text(dev().read_param + PAR_SERNUM);
        text_to_regs(QStringLiteral("OTHER-UNIT"), dev().edit_param + PAR_SERNUM);
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        boxes.answer_next(Tdlg_box::ANSWER_YES);
        QVERIFY_REACHED(run_command(*form, "menm_dev_write"));
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_CONFIG_SAVED));
        QCOMPARE(regs_to_text(dev().edit_param + PAR_SERNUM), device_serial);

        stop_service();
        device_image device;
        QVERIFY(read_device(device));
        QCOMPARE(regs_to_text(device.param.data() + PAR_SERNUM), device_serial);
        QCOMPARE(device.write_done, uint16_t(1));
    }

    // A pending edit plus a moved product index. The re-read must discard both without asking a
    // question.
    void read_replaces_unsaved_edits_without_asking()
    {
        box_answers boxes;
        form->select_device(SLOT);
        type("txt_batch_ts", QStringLiteral("77"));
        dev().ed_prod_id = 5;
        QVERIFY(config_changed(SLOT));

        QVERIFY_REACHED(run_command(*form, "tcmd_rd_cfg"));

        // Two boxes, both loaded notices: one from select_device, one from the re-read. None is a
        // question.
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[1].message, get_msg_text(MSG_CONFIG_LOADED));
        QVERIFY(!config_changed(SLOT));
        QCOMPARE(dev().edit_param[PAR_BATCH_TS], uint16_t(5));
        QCOMPARE(dev().ed_prod_id, 0);
        // The field shows the re-read value, so the pages were refreshed from the new edit image.
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("txt_batch_ts"))->text(), QStringLiteral("5"));
    }

    void a_stopped_service_fails_the_wait_instead_of_hanging()
    {
        box_answers boxes;
        form->select_device(SLOT);
        QVERIFY(dev().param_read);
        // Stops the service thread and waits for it, so the following read is posted to a service
        // that will never answer it.
        service->request_stop();
        service->join();
        QVERIFY(service->stopped());

        QVERIFY_REACHED(run_command(*form, "menm_dev_read"));
        QCOMPARE(boxes.shown.last().form_mode, int(Tdlg_box::MODE_ERROR));
        QCOMPARE(boxes.shown.last().message, get_msg_text(MSG_READ_FAILED));
        QVERIFY(!dev().param_read);
        // The failed wait must also leave no bus request pending in service_link.
        QCOMPARE(service_link.bus_requests_pending(), 0);
    }
};

// QTEST_MAIN supplies main, and the .moc include compiles the meta-object code for the Q_OBJECT
// class defined in this file.
QTEST_MAIN(test_config_transfer)
#include "test_config_transfer.moc"
