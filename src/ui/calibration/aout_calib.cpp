#include "calibration/aout_calib.h"

#include "dialogs/dlg_box.h"
#include "widgets/update_guard.h"

#include "comm/service_channel.h"
#include "files/texts.h"
#include "model/aout_calibration.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/register_map.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <utility>

namespace {

// The selected device slot, or -1.
int32_t selected_slot()
{
    const int32_t s = m_stat.dev_selected;
    return s >= 0 && s < DEV_COUNT ? s : -1;
}

void prepare_bar(QScrollBar* bar)
{
    bar->setRange(AOUT_SET_MIN, AOUT_SET_MAX);
    bar->setSingleStep(AOUT_SET_SMALL_STEP);
    bar->setPageStep(AOUT_SET_LARGE_STEP);
    // Entering and leaving the bar start and end the test output.
    bar->setFocusPolicy(Qt::StrongFocus);
}

// A scroll bar's own keys run against its thumb (Left raises a horizontal
// bar). The bar sets the transmitter's output live, so its keys move the
// value the way the thumb moves: Left/Down lower it, Right/Up raise it,
// PageDown/PageUp by a page, Home/End to the ends. The action for `key`, or
// SliderNoAction for a key the bar leaves alone.
QAbstractSlider::SliderAction output_key_action(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        return QAbstractSlider::SliderSingleStepSub;
    case Qt::Key_Right:
    case Qt::Key_Up:
        return QAbstractSlider::SliderSingleStepAdd;
    case Qt::Key_PageDown:
        return QAbstractSlider::SliderPageStepSub;
    case Qt::Key_PageUp:
        return QAbstractSlider::SliderPageStepAdd;
    case Qt::Key_Home:
        return QAbstractSlider::SliderToMinimum;
    case Qt::Key_End:
        return QAbstractSlider::SliderToMaximum;
    default:
        return QAbstractSlider::SliderNoAction;
    }
}

}

TAout_calib::TAout_calib(QScrollBar* scr_cal_4ma, QScrollBar* scr_cal_20ma, QPushButton* cmd_calout_4,
                         QPushButton* cmd_calout_20, QComboBox* cmb_aout_mode, QObject* parent)
    : QObject(parent), scr_4ma(scr_cal_4ma), scr_20ma(scr_cal_20ma), cmb_mode(cmb_aout_mode)
{
    for (QScrollBar* bar : {scr_4ma, scr_20ma}) {
        prepare_bar(bar);
        bar->installEventFilter(this);
        connect(bar, &QScrollBar::valueChanged, this, [this, bar] { drive_output(bar); });
    }
    connect(cmd_calout_4, &QPushButton::clicked, this, [this] { confirm_output_point(AOUT_POINT_LOWER); });
    connect(cmd_calout_20, &QPushButton::clicked, this, [this] { confirm_output_point(AOUT_POINT_UPPER); });
}

bool TAout_calib::eventFilter(QObject* watched, QEvent* event)
{
    auto* bar = qobject_cast<QScrollBar*>(watched);
    // The test output runs from entering the bar to leaving it; a wheel step
    // on a bar that was not entered would set an output that no leave ever
    // releases.
    if (bar && event->type() == QEvent::Wheel && !bar->hasFocus())
        return true;
    if (bar && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QAbstractSlider::SliderAction action =
            key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier
                ? output_key_action(key->key())
                : QAbstractSlider::SliderNoAction;
        if (action != QAbstractSlider::SliderNoAction) {
            bar->triggerAction(action);
            return true;
        }
    }
    if (bar && event->type() == QEvent::FocusIn)
        drive_output(bar);
    else if (bar && event->type() == QEvent::FocusOut)
        release_output(bar);
    return QObject::eventFilter(watched, event);
}

void TAout_calib::show_values_in(QLabel* lower, QLabel* upper)
{
    const std::pair<QScrollBar*, QLabel*> pairs[] = {{scr_4ma, lower}, {scr_20ma, upper}};
    for (const auto& pair : pairs) {
        QLabel* label = pair.second;
        label->setText(QString::number(pair.first->value()));
        connect(pair.first, &QScrollBar::valueChanged, label, [label](int value) { label->setText(QString::number(value)); });
    }
}

void TAout_calib::drive_output(QScrollBar* bar)
{
    const int32_t slot = selected_slot();
    // Only an entered bar drives the output: its leave releases it again.
    if (slot < 0 || upd_in_progress || !bar->hasFocus())
        return;
    const bool voltage = cmb_mode->currentIndex() != 0;
    // Not waited for. A request still on the line is followed, never
    // overwritten: a lost "leave" would keep the output in test mode.
    last_output = service_link.post(
        output_drive_request{.slot = slot, .value = static_cast<uint16_t>(bar->value()), .dis_mode = aout_dis_mode(voltage)});
}

void TAout_calib::release_output(QScrollBar*)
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
    const QScrollBar* bar = tag == AOUT_POINT_UPPER ? scr_20ma : scr_4ma;
    store_aout_point(d.edit_param, tag, static_cast<uint16_t>(bar->value()), *released_feedback());
    if (on_point_stored)
        on_point_stored();
}
