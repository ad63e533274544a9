/*
 * Event filter bound to one line edit that swallows key presses whose printable text holds
 * anything but digits, "-" or, with decimals on, one decimal separator. The static checks work on
 * any box and text without a filter object.
 */
#include "widgets/numeric_key_filter.h"

#include "model/regional_separators.h"

#include <QKeyEvent>
#include <QLineEdit>

// The box is the parent, so the filter is deleted with the box.
numeric_key_filter::numeric_key_filter(QLineEdit* box, bool decimals) : QObject(box), decimals_(decimals)
{
    box->installEventFilter(this);
}

bool numeric_key_filter::accepts(const QLineEdit* box, const QString& text, bool decimals)
{
    // Every character must pass: text with several characters is refused as a whole if any one of
    // them fails.
    for (const QChar c : text) {
        if (c.isDigit() || c == u'-')
            continue;
        if (decimals && c == dec_sep) {
            // One separator: another is allowed only where it replaces the one there.
            const bool has_one = box->text().contains(dec_sep) && !box->selectedText().contains(dec_sep);
            if (!has_one)
                continue;
        }
        return false;
    }
    return true;
}

bool numeric_key_filter::refuses_key(const QLineEdit* box, const QKeyEvent* key, bool decimals)
{
    const QString text = key->text();
    // Editing, navigation and shortcut keys carry no printable text.
    if (text.isEmpty() || !text.front().isPrint() || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    return !accepts(box, text, decimals);
}

bool numeric_key_filter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // The cast is unchecked because the constructor installs the filter on a QLineEdit.
    return refuses_key(static_cast<QLineEdit*>(watched), static_cast<QKeyEvent*>(event), decimals_);
}
