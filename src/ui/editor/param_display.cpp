#include "editor/param_display.h"

#include "editor/param_access.h"
#include "editor/param_controls.h"
#include "editor/param_location.h"

#include "model/fixed_point.h"
#include "model/param_tab.h"
#include "model/register_map.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <bit>
#include <optional>

param_display::param_display(const param_controls& controls, default_box default_product)
    : controls_(controls)
    , default_(default_product)
{
}

void param_display::show(QWidget* control) const
{
    if (!control)
        return;
    if (control == default_.box) {
        show_default_box();
        return;
    }
    if (controls_.is_bound(control)) {
        show_control(control);
        return;
    }
    for (QObject* child : control->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            show(w);
    }
}

void param_display::show_default_box() const
{
    const bool valid = param_location().valid();
    default_.box->setEnabled(valid);
    default_.box->setChecked(valid && default_.product_select->currentIndex() ==
                                          default_.default_product->currentIndex());
}

namespace {

// Without a value to show, a control is emptied and locked.
void show_without_value(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->clear();
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentIndex(-1);
    else if (auto* check = qobject_cast<QCheckBox*>(control))
        check->setChecked(false);
    else if (auto* bar = qobject_cast<QScrollBar*>(control))
        bar->setValue(bar->minimum());
    control->setEnabled(false);
}

// Buttons carry no value: the last of the button's rows that holds in this
// output mode decides whether it may be pressed.
void show_button(QPushButton* button, const QString& name, const param_location& at)
{
    for (const t_param_row& row : param_tab) {
        if (row.ctrl_name == name && aout_cond_holds(row.aout_cond, at.aout_mode_word()))
            button->setEnabled(access_allowed(row.access));
    }
}

// An edit box shows the value in the row's encoding; an encoding without a
// text leaves the box as it is.
std::optional<QString> edit_text(const t_param_row& row, const uint16_t* value, int decimals)
{
    switch (row.val_type) {
    case PVT_WORD: return int_to_fixed(reg_to_signed(*value), decimals);
    case PVT_FLOAT: return format_fixed(regs_to_float(value), decimals);
    case PVT_INT32: return int_to_fixed(regs_to_i32(value), decimals);
    case PVT_TEXT: return regs_to_text(value, row.decimals);
    default: return std::nullopt;
    }
}

// A list shows the item of the row's bits, counted from the row's first
// value (its decimals); a value outside the list picks the nearest item.
int list_index(const t_param_row& row, uint16_t value, int count)
{
    int64_t v = value;
    if (row.bit_mask != 0) {
        const int shift = std::countr_zero(row.bit_mask);
        v = (v >> shift) & (row.bit_mask >> shift);
    }
    v -= row.decimals;
    return count > 0 ? int(std::clamp<int64_t>(v, 0, count - 1)) : -1;
}

// Fills a control of a row with its value and enables it by the row's access.
void show_value(QWidget* control, const t_param_row& row, uint16_t* value, const param_location& at)
{
    const bool allowed = access_allowed(row.access);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (const std::optional<QString> text = edit_text(row, value, at.decimals_of(row)))
            edit->setText(*text);
        edit->setEnabled(allowed);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex(list_index(row, *value, combo->count()));
        combo->setEnabled(allowed);
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked((*value & row.bit_mask) != 0);
        check->setEnabled(allowed);
    } else if (auto* bar = qobject_cast<QScrollBar*>(control)) {
        const int v = std::clamp(int(*value), bar->minimum(), bar->maximum());
        bar->setValue(row.decimals != 0 ? bar->maximum() - v : v);
        bar->setEnabled(allowed);
    }
}

}

void param_display::show_control(QWidget* control) const
{
    const param_location at;
    if (!at.valid()) {
        show_without_value(control);
        return;
    }
    const QString name = controls_.name_of(control);
    if (auto* button = qobject_cast<QPushButton*>(control)) {
        show_button(button, name, at);
        return;
    }

    const t_param_row* row = find_param_row(name, at.aout_mode_word());
    if (!row)
        return;
    // The product list of the product page shows the edited product.
    auto* combo = qobject_cast<QComboBox*>(control);
    if (combo && row->val_type == PVT_PROD_IDX) {
        const int count = combo->count();
        combo->setCurrentIndex(count > 0 ? std::clamp(int(at.edited_product() & 0xFFFF), 0, count - 1) : -1);
        combo->setEnabled(access_allowed(row->access));
        return;
    }

    uint16_t* value = at.value_of(*row);
    if (value)
        show_value(control, *row, value, at);
    else
        show_without_value(control);
}
