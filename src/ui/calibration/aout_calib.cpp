#include "calibration/aout_calib.h"

#include "dialogs/dlg_box.h"
#include "editor/calibration_pages.h"
#include "widgets/update_guard.h"

#include "comm/service_channel.h"
#include "files/texts.h"
#include "model/aout_calibration.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/register_map.h"

#include <QApplication>

namespace {

// The selected device slot, or -1.
int32_t selected_slot()
{
    const int32_t s = m_stat.dev_selected;
    return s >= 0 && s < DEV_COUNT ? s : -1;
}

}

TAout_calib::TAout_calib(const calibration_pages& pages, QObject* parent)
    : QObject(parent), pages_(pages)
{
    connect(&pages_, &calibration_pages::output_changed, this, &TAout_calib::drive_output);
    connect(&pages_, &calibration_pages::output_left, this, &TAout_calib::release_output);
    connect(&pages_, &calibration_pages::output_confirmed, this, &TAout_calib::confirm_output_point);
}

void TAout_calib::drive_output(int point)
{
    const int32_t slot = selected_slot();
    // Only an entered bar drives the output: its leave releases it again.
    if (slot < 0 || upd_in_progress || !pages_.output_entered(point))
        return;
    const bool voltage = pages_.output_voltage();
    // Not waited for. A request still on the line is followed, never
    // overwritten: a lost "leave" would keep the output in test mode.
    last_output = service_link.post(
        output_drive_request{.slot = slot, .value = static_cast<uint16_t>(pages_.output_set_value(point)), .dis_mode = aout_dis_mode(voltage)});
}

void TAout_calib::release_output(int)
{
    const int32_t slot = selected_slot();
    if (slot < 0 || upd_in_progress)
        return;
    // Feedback read and normal operation in one request, which brings the
    // feedback back.
    last_output = service_link.post(output_release_request{.slot = slot});
}

std::optional<uint16_t> TAout_calib::released_feedback() const
{
    const request_handle last = last_output;
    if (!last || !service_link.is_done(last) || !std::holds_alternative<output_release_request>(last->request))
        return std::nullopt;
    const output_release_request& release = request_outcome<output_release_request>(last);
    return release.feedback_read ? std::optional<uint16_t>(release.feedback) : std::nullopt;
}

void TAout_calib::confirm_output_point(int tag)
{
    const int32_t slot = selected_slot();
    if (slot < 0)
        return;
    t_dev_stat& d = m_stat.dev_stat[slot];
    // The feedback of the last "leave", once it has run (a leave still
    // waiting behind a move is waited for; requests run in posting order).
    const auto feedback_read = [this] { return released_feedback().has_value(); };
    bool got_feedback = false;
    if (wait_for) {
        got_feedback = wait_for(feedback_read, FEEDBACK_TIMEOUT_MS);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        got_feedback = service_link.wait_until(feedback_read, std::chrono::milliseconds(FEEDBACK_TIMEOUT_MS));
        QApplication::restoreOverrideCursor();
    }
    if (!got_feedback) {
        show_error(get_msg_text(MSG_NO_OUTPUT_FEEDBACK));
        return;
    }
    store_aout_point(d.edit_param, tag, static_cast<uint16_t>(pages_.output_set_value(tag)), *released_feedback());
    if (on_point_stored)
        on_point_stored();
}
