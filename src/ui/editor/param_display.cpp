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

void param_display::show_control(QWidget* control) const
{
    const QString name = controls_.name_of(control);
    auto* edit = qobject_cast<QLineEdit*>(control);
    auto* combo = qobject_cast<QComboBox*>(control);
    auto* check = qobject_cast<QCheckBox*>(control);
    auto* bar = qobject_cast<QScrollBar*>(control);
    auto* button = qobject_cast<QPushButton*>(control);
    // Without a value to show, the control is emptied and locked.
    const auto show_without_value = [&] {
        if (edit)
            edit->clear();
        if (combo)
            combo->setCurrentIndex(-1);
        if (check)
            check->setChecked(false);
        if (bar)
            bar->setValue(bar->minimum());
        control->setEnabled(false);
    };

    const param_location at;
    if (!at.valid()) {
        show_without_value();
        return;
    }

    if (button) {
        // Buttons carry no value; the last matching row decides.
        for (const t_param_row& row : param_tab) {
            if (row.ctrl_name == name && aout_cond_holds(row.aout_cond, at.aout_mode_word()))
                button->setEnabled(access_allowed(row.access));
        }
        return;
    }

    const t_param_row* row = find_param_row(name, at.aout_mode_word());
    if (!row)
        return;
    const bool allowed = access_allowed(row->access);

    if (combo && row->val_type == PVT_PROD_IDX) {
        const int count = combo->count();
        combo->setCurrentIndex(count > 0 ? std::clamp(int(at.edited_product() & 0xFFFF), 0, count - 1) : -1);
        combo->setEnabled(allowed);
        return;
    }

    uint16_t* value = at.value_of(*row);
    if (!value) {
        show_without_value();
        return;
    }

    if (edit) {
        const int d = at.decimals_of(*row);
        switch (row->val_type) {
        case PVT_WORD: edit->setText(int_to_fixed(reg_to_signed(*value), d)); break;
        case PVT_FLOAT: edit->setText(format_fixed(regs_to_float(value), d)); break;
        case PVT_INT32: edit->setText(int_to_fixed(regs_to_i32(value), d)); break;
        case PVT_TEXT: edit->setText(regs_to_text(value, row->decimals)); break;
        default: break;
        }
        edit->setEnabled(allowed);
    } else if (combo) {
        int64_t v = *value;
        if (row->bit_mask != 0) {
            const int shift = std::countr_zero(row->bit_mask);
            v = (v >> shift) & (row->bit_mask >> shift);
        }
        v -= row->decimals;
        const int count = combo->count();
        combo->setCurrentIndex(count > 0 ? int(std::clamp<int64_t>(v, 0, count - 1)) : -1);
        combo->setEnabled(allowed);
    } else if (check) {
        check->setChecked((*value & row->bit_mask) != 0);
        check->setEnabled(allowed);
    } else if (bar) {
        const int v = std::clamp(int(*value), bar->minimum(), bar->maximum());
        bar->setValue(row->decimals != 0 ? bar->maximum() - v : v);
        bar->setEnabled(allowed);
    }
}
