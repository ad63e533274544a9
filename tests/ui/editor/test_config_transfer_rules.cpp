// The configuration transfer's rules, driven without a window: which requests
// a read and a write post, the serial-number check, the messages, which image
// changes, and when confirm_write asks and what it does with the answer. The
// service is a recording stand-in that answers in the requests themselves; the
// end-to-end run against quil-sim is test_config_transfer.

#include "box_answers.h"
#include "editor/config_transfer.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/register_map.h"
#include "support/request_stand_in.h"

#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Slot of m_stat.dev_stat used by every test here. loaded_device and the device's read handling
// both write to it.
constexpr int SLOT = 3;

// The device: answers the requests, or refuses those listed in `fails`. The
// status block it reads goes into the request alone (not the slot's status
// block), so a transfer that looked at the slot would see another serial.
struct recording_service {
    // Every posted request's code, in order, including the ones that were refused.
    std::vector<dev_request_t> seen;
    std::vector<dev_request_t> fails;
    // Word written into each character of the status serial. 'A' matches loaded_device, and 'B'
    // makes a mismatch.
    uint16_t serial_char = 'A';
    uint16_t written_word_10 = 0;   // parameter word 10 of the last write

    // Returns false for refused requests and true otherwise. written_word_10 is captured before
    // the refusal check, so a refused write still records what it carried.
    bool handle(service_request& posted)
    {
        const dev_request_t request = request_code(posted);
        seen.push_back(request);
        if (const auto* write = std::get_if<config_write_request>(&posted))
            written_word_10 = write->param[10];
        if (std::find(fails.begin(), fails.end(), request) != fails.end())
            return false;
        // The slot comes from the request itself. Only a read touches the slot's images; the
        // status serial stays in the request.
        t_dev_stat& d = m_stat.dev_stat[request_slot(posted)];
        if (auto* status = std::get_if<status_request>(&posted))
            std::fill_n(status->block + STAT_SERNUM, REG_TEXT_LEN, serial_char);
        if (auto* read = std::get_if<config_read_request>(&posted)) {
            // As the service does: into the request and the read images.
            std::fill(std::begin(read->param), std::end(read->param), uint16_t(0x1111));
            std::fill(std::begin(read->prod), std::end(read->prod), uint16_t(0x2222));
            std::copy(std::begin(read->param), std::end(read->param), d.read_param);
            std::copy(std::begin(read->prod), std::end(read->prod), d.read_prod);
        }
        return true;
    }
};

} // namespace

class test_config_transfer_rules : public QObject {
    Q_OBJECT

    recording_service device;
    std::unique_ptr<request_stand_in> service;
    int refreshes = 0;
    int saves = 0;
    bool save_result = true;

    // wait_request is left empty. refresh_pages and save_param_set only count their calls, and the
    // save reports save_result.
    config_transfer make_transfer()
    {
        return config_transfer({
            .wait_request = {},
            .refresh_pages = [this] { ++refreshes; },
            .save_param_set = [this] { ++saves; return save_result; },
        });
    }

    // Shorthand for slot 3's entry in the global m_stat.
    t_dev_stat& dev() { return m_stat.dev_stat[SLOT]; }

    // A read configuration with serial "AAAAAAAAAAAA" in both images.
    void loaded_device()
    {
        reset_dev_stat(SLOT);
        dev().param_read = true;
        std::fill(std::begin(dev().read_param), std::end(dev().read_param), uint16_t(7));
        std::fill(std::begin(dev().read_prod), std::end(dev().read_prod), uint16_t(9));
        std::fill_n(dev().read_param + PAR_SERNUM, REG_TEXT_LEN, uint16_t('A'));
        copy_read_to_edit(SLOT);
        m_stat.dev_selected = SLOT;
    }

private slots:
    void initTestCase()
    {
        reset_texts();
        // Created once for the whole case. The lambda goes through this, so each test's freshly
        // reset device answers.
        service = std::make_unique<request_stand_in>([this](service_request& r) { return device.handle(r); });
    }
    void cleanupTestCase() { service.reset(); }

    void init()
    {
        // Resets the recorded requests, the refusals and the serial character ('A') before every
        // test.
        device = {};
        refreshes = 0;
        saves = 0;
        save_result = true;
        init_req_state();
        m_stat.off_line_vaild = false;
        loaded_device();
    }

    // ed_prod_id 5 must fall back to 0 after a read. The edit images take the 0x1111/0x2222 fill
    // from the read.
    void read_fills_both_images_and_starts_at_product_1()
    {
        box_answers boxes;
        dev().param_read = false;
        dev().ed_prod_id = 5;
        QVERIFY(make_transfer().read_config(SLOT));
        QCOMPARE(device.seen, (std::vector<dev_request_t>{REQR_PARAM_RD}));
        QVERIFY(dev().param_read);
        QCOMPARE(dev().ed_prod_id, 0);
        QCOMPARE(dev().edit_param[0], uint16_t(0x1111));
        QCOMPARE(dev().edit_prod[PROD_BLOCK_LEN - 1], uint16_t(0x2222));
        QVERIFY(!config_changed(SLOT));
        QCOMPARE(refreshes, 1);
        // read_config shows no box; reporting the outcome is left to its caller.
        QVERIFY2(boxes.shown.isEmpty(), "the caller reports");
    }

    // A refused read clears param_read but leaves the edit image as it was, and the pages are
    // still refreshed once.
    void failed_read_keeps_the_edit_image_and_marks_it_invalid()
    {
        dev().edit_param[4] = 0x4444;
        device.fails = {REQR_PARAM_RD};
        QVERIFY(!make_transfer().read_config(SLOT));
        QVERIFY(!dev().param_read);
        QCOMPARE(dev().edit_param[4], uint16_t(0x4444));
        QCOMPARE(refreshes, 1);
    }

    // Worked row "other serial, No": the status read reports 'B', the question is answered No, no
    // write is posted, the boxes are serial-differs then write-failed, the result is false and the
    // edit serial stays 'A'.
    void write_checks_the_serial_number_first()
    {
        struct row {
            const char* what;
            uint16_t device_serial;
            QList<int> answers;
            std::vector<dev_request_t> fails;
            bool result;
            std::vector<dev_request_t> requests;
            QStringList messages;
            uint16_t serial_after;
        };
        const QString serial_differs = get_msg_text(MSG_SERIAL_DIFFERS);
        const QString saved = get_msg_text(MSG_CONFIG_SAVED);
        const QString failed = get_msg_text(MSG_WRITE_FAILED);
        const row rows[] = {
            {"same serial", 'A', {}, {}, true, {REQR_STAT, REQR_PARAM_WR}, {saved}, 'A'},
            {"other serial, Yes", 'B', {Tdlg_box::ANSWER_YES}, {}, true, {REQR_STAT, REQR_PARAM_WR},
             {serial_differs, saved}, 'B'},
            {"other serial, No", 'B', {Tdlg_box::ANSWER_NO}, {}, false, {REQR_STAT}, {serial_differs, failed}, 'A'},
            {"status read fails", 'A', {}, {REQR_STAT}, false, {REQR_STAT}, {failed}, 'A'},
            {"write fails", 'A', {}, {REQR_PARAM_WR}, false, {REQR_STAT, REQR_PARAM_WR}, {failed}, 'A'},
        };
        for (const row& r : rows) {
            loaded_device();
            // Makes config_changed true before the write, so the final check shows whether the
            // write cleared it.
            dev().edit_param[10] = 0x5555;   // a pending change
            device = {};
            device.serial_char = r.device_serial;
            device.fails = r.fails;
            box_answers boxes(r.answers);
            QCOMPARE(make_transfer().write_config(SLOT), r.result);
            QVERIFY2(device.seen == r.requests, r.what);
            QStringList messages;
            for (const shown_box& b : boxes.shown)
                messages << b.message;
            QCOMPARE(messages, r.messages);
            // Only the serial's first word is checked. 'B' after Yes means the edit image took the
            // device's serial.
            QCOMPARE(dev().edit_param[PAR_SERNUM], r.serial_after);
            // The write carries the configuration being edited.
            if (std::find(r.requests.begin(), r.requests.end(), REQR_PARAM_WR) != r.requests.end())
                QCOMPARE(device.written_word_10, uint16_t(0x5555));
            // Only a write that went through makes the change the device's.
            QCOMPARE(config_changed(SLOT), !r.result);
        }
    }

    // Worked row "no change, forced": there is nothing to save, but force still asks one question,
    // and Yes posts a status read then a write.
    void confirm_write_asks_only_about_a_valid_changed_configuration()
    {
        struct row {
            const char* what;
            int selected;
            bool valid;
            bool changed;
            bool force;
            int answer;
            bool save_result;
            bool result;
            int questions;
            std::vector<dev_request_t> requests;
            int saves;
        };
        const row rows[] = {
            {"device not read", SLOT, false, true, true, Tdlg_box::ANSWER_YES, true, true, 0, {}, 0},
            {"no change", SLOT, true, false, false, Tdlg_box::ANSWER_YES, true, true, 0, {}, 0},
            {"no change, forced", SLOT, true, false, true, Tdlg_box::ANSWER_YES, true, true, 1,
             {REQR_STAT, REQR_PARAM_WR}, 0},
            {"change, No", SLOT, true, true, false, Tdlg_box::ANSWER_NO, true, true, 1, {}, 0},
            {"change, Yes", SLOT, true, true, false, Tdlg_box::ANSWER_YES, true, true, 1,
             {REQR_STAT, REQR_PARAM_WR}, 0},
            {"off-line without a set", -1, false, true, false, Tdlg_box::ANSWER_YES, true, true, 0, {}, 0},
            {"off-line change, saved", -1, true, true, false, Tdlg_box::ANSWER_YES, true, true, 1, {}, 1},
            {"off-line change, save cancelled", -1, true, true, false, Tdlg_box::ANSWER_YES, false, false, 1, {}, 1},
        };
        for (const row& r : rows) {
            loaded_device();
            m_stat.dev_selected = r.selected;
            // The copies into the read images make both images equal, so only the bit flip below
            // produces a change.
            const t_edited_config config = edited_config(r.selected);
            std::copy_n(config.edit_param, PARAM_REGS, config.read_param);
            std::copy_n(config.edit_prod, PROD_REGS, config.read_prod);
            // Validity lives in the slot's param_read for a device, and in off_line_vaild for the
            // off-line set (selected -1).
            if (r.selected >= 0)
                dev().param_read = r.valid;
            else
                m_stat.off_line_vaild = r.valid;
            if (r.changed)
                config.edit_prod[100] ^= 1;
            device = {};
            saves = 0;
            save_result = r.save_result;
            box_answers boxes({r.answer});
            QVERIFY2(make_transfer().confirm_write(MSG_CONFIG_CHANGED, r.force) == r.result, r.what);
            int questions = 0;
            // Only question boxes count. Info and error boxes shown along the way are ignored.
            for (const shown_box& b : boxes.shown)
                questions += b.form_mode == Tdlg_box::MODE_QUESTION;
            QVERIFY2(questions == r.questions, r.what);
            QVERIFY2(device.seen == r.requests, r.what);
            QVERIFY2(saves == r.saves, r.what);
        }
        // Leaves the global flag false, since the off-line rows set it true.
        m_stat.off_line_vaild = false;
    }
};

// Supplies main for this test class. The .moc include builds its meta-object code.
QTEST_MAIN(test_config_transfer_rules)
#include "test_config_transfer_rules.moc"
