/*
 * Event filter that shows a widget's own tool tip for display_ms milliseconds instead of Qt's
 * default duration, reading the tip text from the widget at the moment the tip is requested.
 */
#include "widgets/hint_duration.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

hint_duration::hint_duration(int display_ms, QObject* parent)
    : QObject(parent)
    , display_ms(display_ms)
{
}

bool hint_duration::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->toolTip().isEmpty())
        return false;   // actions in tool bars and menus show their own tips
    const auto* help = static_cast<QHelpEvent*>(event);
    // Returning true consumes the event, so Qt does not also show its default tip, which would
    // replace this one.
    QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), display_ms);
    return true;
}
