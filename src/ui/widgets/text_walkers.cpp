/*
 * Puts text-table entries onto widgets by walking the tree depth first. apply_texts picks a case
 * by class, and containers recurse through apply_children into their direct children. Menus and
 * tool bars are walked separately over their QActions. In apply_texts the container cases come
 * before the "x" name test, so the children of an "x" container are still visited.
 */
#include "widgets/text_walkers.h"

#include "files/texts.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>
#include <QWidgetAction>

namespace {

QString caption_of(const QObject* o, int form_no)
{
    return get_ctrl_text(o->objectName(), TXT_CAPTION, form_no);
}

QString hint_of(const QObject* o, int form_no)
{
    return get_ctrl_text(o->objectName(), TXT_HINT, form_no);
}

// Only a lowercase 'x' counts: "xName" and "x" match, "XName" does not.
bool has_x_name(const QObject* o) { return o->objectName().startsWith(u'x'); }

template <typename T>
bool is_exactly(const QObject* o)
{
    // This compares the exact class, not inheritance. A QLabel inherits QFrame but fails
    // is_exactly<QFrame>, which keeps labels out of is_line and is_panel.
    return o->metaObject() == &T::staticMetaObject;
}

bool is_line(const QWidget* w)
{
    if (!is_exactly<QFrame>(w))
        return false;
    const QFrame::Shape shape = static_cast<const QFrame*>(w)->frameShape();
    return shape == QFrame::HLine || shape == QFrame::VLine;
}

bool is_panel(const QWidget* w)
{
    // Plain QWidget and QFrame must match exactly, so their subclasses are not panels. The
    // container classes below match through qobject_cast, subclasses included.
    if (is_exactly<QWidget>(w))
        return true;
    if (is_exactly<QFrame>(w))
        return !is_line(w);
    return qobject_cast<const QSplitter*>(w) || qobject_cast<const QStackedWidget*>(w)
        || qobject_cast<const QScrollArea*>(w);
}

void apply_children(QWidget* parent, int form_no)
{
    // Only direct children are handed over, and apply_texts recurses on its own. Children of a
    // widget that falls into no container case are never visited.
    const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children)
        apply_texts(child, form_no);
}

void fill_combo(QComboBox* combo, int form_no)
{
    QString items = caption_of(combo, form_no);
    // With no caption text, the combo keeps its current items and selection.
    if (items.isEmpty())
        return;
    // Refilling is not a choice of the operator: no change signals.
    const QSignalBlocker quiet(combo);
    combo->clear();
    // Each split_first call takes the next item from the front of items, and the loop ends when
    // nothing is left.
    while (!items.isEmpty())
        combo->addItem(split_first(items));
    // No item is selected after refilling, whatever was selected before.
    combo->setCurrentIndex(-1);
}

void fill_grid_header(QTableWidget* grid, int form_no)
{
    QString header = caption_of(grid, form_no);
    // The number of titles follows the grid's column count, not the text, so surplus titles are
    // never used.
    for (int col = 0; col < grid->columnCount(); ++col) {
        const QString title = split_first(header);
        // An existing header item only gets new text. A missing one is created and handed to the
        // grid.
        if (QTableWidgetItem* item = grid->horizontalHeaderItem(col))
            item->setText(title);
        else
            grid->setHorizontalHeaderItem(col, new QTableWidgetItem(title));
    }
}

} // namespace

void apply_texts(QWidget* control, int form_no)
{
    if (!control)
        return;
    // A group box named "x..." keeps its title, but its children are still walked.
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        if (!has_x_name(group))
            group->setTitle(caption_of(group, form_no));
        apply_children(group, form_no);
    } else if (is_panel(control)) {
        control->setAccessibleName(caption_of(control, form_no));
        apply_children(control, form_no);
    } else if (auto* pages = qobject_cast<QTabWidget*>(control)) {
        for (int i = 0; i < pages->count(); ++i) {
            // The tab text comes from the page widget's name. The page itself is not passed to
            // apply_texts, only its children.
            QWidget* sheet = pages->widget(i);
            pages->setTabText(i, caption_of(sheet, form_no));
            apply_children(sheet, form_no);
        }
    } else if (auto* box = qobject_cast<QToolBox*>(control)) {
        for (int i = 0; i < box->count(); ++i) {
            QWidget* sheet = box->widget(i);
            box->setItemText(i, caption_of(sheet, form_no));
            apply_children(sheet, form_no);
        }
    } else if (has_x_name(control)) {
        // the program sets this control's text itself
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setText(caption_of(label, form_no));
        label->setToolTip(hint_of(label, form_no));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption_of(button, form_no));
        button->setToolTip(hint_of(button, form_no));
    } else if (qobject_cast<QLineEdit*>(control) || qobject_cast<QAbstractSpinBox*>(control)
               || qobject_cast<QTextEdit*>(control) || qobject_cast<QPlainTextEdit*>(control)) {
        control->setToolTip(hint_of(control, form_no));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setToolTip(hint_of(combo, form_no));
        fill_combo(combo, form_no);
    } else if (is_line(control)) {
        control->setToolTip(hint_of(control, form_no));
    } else if (auto* grid = qobject_cast<QTableWidget*>(control)) {
        fill_grid_header(grid, form_no);
    }
}

void apply_menu_texts(QAction* item, int form_no)
{
    // A "-" text is treated like a separator and gets nothing.
    if (!item || item->isSeparator() || item->text() == u"-")
        return;
    QMenu* sub = item->menu();
    QString name = item->objectName();
    // A sub-menu's action without a name is looked up under its QMenu's objectName instead.
    if (name.isEmpty() && sub)
        name = sub->objectName();
    // Returning here also skips the whole sub-menu below this item.
    if (name.startsWith(u'x'))
        return;
    item->setText(get_ctrl_text(name, TXT_CAPTION, form_no));
    item->setToolTip(get_ctrl_text(name, TXT_HINT, form_no));
    if (sub) {
        const auto sub_items = sub->actions();
        for (QAction* sub_item : sub_items)
            apply_menu_texts(sub_item, form_no);
    }
}

void apply_menu_texts(QMenuBar* menu, int form_no)
{
    const auto items = menu->actions();
    for (QAction* item : items)
        apply_menu_texts(item, form_no);
}

void apply_menu_texts(QMenu* popup, int form_no)
{
    const auto items = popup->actions();
    for (QAction* item : items)
        apply_menu_texts(item, form_no);
}

void apply_toolbar_hints(QToolBar* bar, int form_no)
{
    const auto actions = bar->actions();
    for (QAction* action : actions) {
        // Widget actions hold an embedded widget rather than a button, so they get no hint.
        if (action->isSeparator() || qobject_cast<QWidgetAction*>(action))
            continue;
        action->setToolTip(hint_of(action, form_no));
    }
    // Tool buttons added directly without an action get their own hint. Buttons that show an
    // action already got theirs through the loop above.
    const auto buttons = bar->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (QToolButton* button : buttons)
        if (!button->defaultAction())
            button->setToolTip(hint_of(button, form_no));
}

void apply_form_texts(QWidget* form, int form_no)
{
    QString caption = form->windowTitle();
    // The current title is passed in, so get_form_caption can leave it as it is when the table has
    // none.
    get_form_caption(form_no, caption);
    form->setWindowTitle(caption);
    apply_children(form, form_no);
}
