#include "editor/calibration_widgets.h"

#include "model/aout_calibration.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

namespace {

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

calibration_widgets::calibration_widgets(const controls& c, QObject* parent)
    : calibration_pages(parent)
    , ui(c)
{
    for (const int point : {AOUT_POINT_LOWER, AOUT_POINT_UPPER}) {
        QScrollBar* set_value = bar(point);
        if (!set_value)
            continue;
        prepare_bar(set_value);
        set_value->installEventFilter(this);
        connect(set_value, &QScrollBar::valueChanged, this, [this, point] { emit output_changed(point); });
    }
    if (ui.cmd_calout_4)
        connect(ui.cmd_calout_4, &QPushButton::clicked, this, [this] { emit output_confirmed(AOUT_POINT_LOWER); });
    if (ui.cmd_calout_20)
        connect(ui.cmd_calout_20, &QPushButton::clicked, this, [this] { emit output_confirmed(AOUT_POINT_UPPER); });
    // The labels show the raw value each bar sends to the output.
    const std::pair<QScrollBar*, QLabel*> shown[] = {{ui.scr_cal_4ma, ui.x_lbl_cal_4ma_val},
                                                     {ui.scr_cal_20ma, ui.x_lbl_cal_20ma_val}};
    for (const auto& [set_value, label] : shown) {
        if (!set_value || !label)
            continue;
        label->setText(QString::number(set_value->value()));
        connect(set_value, &QScrollBar::valueChanged, label, [label](int value) { label->setText(QString::number(value)); });
    }
}

QScrollBar* calibration_widgets::bar(int point) const
{
    return point == AOUT_POINT_UPPER ? ui.scr_cal_20ma : ui.scr_cal_4ma;
}

int calibration_widgets::point_of(const QObject* watched) const
{
    if (watched && watched == ui.scr_cal_4ma)
        return AOUT_POINT_LOWER;
    if (watched && watched == ui.scr_cal_20ma)
        return AOUT_POINT_UPPER;
    return -1;
}

int calibration_widgets::cal_points_item() const
{
    return ui.x_cmb_cal_pts ? ui.x_cmb_cal_pts->currentIndex() : -1;
}

QString calibration_widgets::cal_value_text(int point) const
{
    const QLineEdit* value = point >= 0 && point < int(ui.txt_cal.size()) ? ui.txt_cal[point] : nullptr;
    return value ? value->text() : QString();
}

int calibration_widgets::output_set_value(int point) const
{
    const QScrollBar* set_value = bar(point);
    return set_value ? set_value->value() : 0;
}

bool calibration_widgets::output_voltage() const
{
    return ui.cmb_aout_mode && ui.cmb_aout_mode->currentIndex() != 0;
}

bool calibration_widgets::output_entered(int point) const
{
    const QScrollBar* set_value = bar(point);
    return set_value && set_value->hasFocus();
}

bool calibration_widgets::eventFilter(QObject* watched, QEvent* event)
{
    // A bar being destroyed is a bar no longer (its focus leaves as it goes).
    auto* set_value = qobject_cast<QScrollBar*>(watched);
    const int point = set_value ? point_of(watched) : -1;
    if (point < 0)
        return calibration_pages::eventFilter(watched, event);
    // The test output runs from entering the bar to leaving it; a wheel step
    // on a bar that was not entered would set an output that no leave ever
    // releases.
    if (event->type() == QEvent::Wheel && !set_value->hasFocus())
        return true;
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QAbstractSlider::SliderAction action =
            key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier
                ? output_key_action(key->key())
                : QAbstractSlider::SliderNoAction;
        if (action != QAbstractSlider::SliderNoAction) {
            set_value->triggerAction(action);
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn)
        emit output_changed(point);
    else if (event->type() == QEvent::FocusOut)
        emit output_left(point);
    return calibration_pages::eventFilter(watched, event);
}
