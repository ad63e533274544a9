#include "editor/param_store.h"

#include "dialogs/dlg_box.h"
#include "editor/param_controls.h"
#include "editor/param_location.h"

#include "files/range_check.h"
#include "files/texts.h"
#include "model/fixed_point.h"
#include "model/message_numbers.h"
#include "model/param_tab.h"
#include "model/register_map.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <bit>
#include <optional>

namespace {

// The number of an edit scaled by 10^decimals, within lo..hi (both 0: no
// limits); none when refused, after an error box that says why.
std::optional<int64_t> checked_fixed(const QString& text, int decimals, int64_t lo, int64_t hi)
{
    int64_t v = 0;
    if (!parse_fixed(text, decimals, v)) {
        show_error(get_msg_text(MSG_INVALID_ENTRY));
        return std::nullopt;
    }
    if (const QString range = scaled_range_error(v, lo, hi, decimals); !range.isEmpty()) {
        show_error(range);
        return std::nullopt;
    }
    return v;
}

// The moisture figure of an edit (every float parameter is one, 0 .. 100);
// none when refused, after an error box that says why.
std::optional<double> checked_moisture(const QString& text, int decimals)
{
    constexpr double FLOAT_MIN = 0.0;
    constexpr double FLOAT_MAX = 100.0;
    double v = 0;
    if (!parse_float_text(text, v)) {
        show_error(get_msg_text(MSG_INVALID_ENTRY));
        return std::nullopt;
    }
    if (const QString range = range_error(v, FLOAT_MIN, FLOAT_MAX, decimals); !range.isEmpty()) {
        show_error(range);
        return std::nullopt;
    }
    return v;
}

// The text of a text parameter as it is stored: without "|" and without
// blanks or control characters at either end, cut to `len` characters
// (after an error box that says so).
QString stored_text(QString text, int len)
{
    // The key filter swallows a typed "|"; a pasted one goes the same way.
    text.remove(u'|');
    while (!text.isEmpty() && text.front().unicode() < 33)
        text.remove(0, 1);
    while (!text.isEmpty() && text.back().unicode() < 33)
        text.chop(1);
    if (text.size() > len) {
        show_error(get_msg_text(MSG_TEXT_TOO_LONG) + QString::number(len) + get_msg_text(MSG_TEXT_TRUNCATED));
        text.truncate(len);
    }
    return text;
}

} // namespace

param_store::param_store(const param_controls& controls)
    : controls_(controls)
{
}

void param_store::store_edit(QLineEdit* edit) const
{
    const param_location at;
    const t_param_row* row = find_param_row(controls_.name_of(edit), at.aout_mode_word());
    uint16_t* value = row ? at.value_of(*row) : nullptr;
    if (!row || !value)
        return;
    const int d = at.decimals_of(*row);
    const int64_t lo = row->no_limits == 0 ? row->min_val : 0;
    const int64_t hi = row->no_limits == 0 ? row->max_val : 0;
    // What is refused stores nothing; the edit shows the value stored.
    switch (row->val_type) {
    case PVT_WORD:
        if (const std::optional<int64_t> v = checked_fixed(edit->text(), d, lo, hi))
            *value = static_cast<uint16_t>(*v);
        edit->setText(int_to_fixed(*value, d));
        break;
    case PVT_FLOAT:
        if (const std::optional<double> v = checked_moisture(edit->text(), d))
            float_to_regs(static_cast<float>(*v), value);
        edit->setText(format_fixed(regs_to_float(value), d));
        break;
    case PVT_INT32:
        if (const std::optional<int64_t> v = checked_fixed(edit->text(), d, lo, hi))
            u32_to_regs(static_cast<uint32_t>(*v), value);
        edit->setText(int_to_fixed(regs_to_i32(value), d));
        break;
    case PVT_TEXT: {
        const int len = row->decimals;
        text_to_regs(stored_text(edit->text(), len), value, len);
        edit->setText(regs_to_text(value, len));
        break;
    }
    default:
        break;
    }
}

void param_store::store_combo(QComboBox* combo) const
{
    const param_location at;
    // The first row of the name decides; while its output mode does not
    // hold, nothing is stored.
    const QString name = controls_.name_of(combo);
    const t_param_row* row = nullptr;
    for (const t_param_row& r : param_tab) {
        if (r.ctrl_name == name) {
            row = &r;
            break;
        }
    }
    if (!row || !aout_cond_holds(row->aout_cond, at.aout_mode_word()) || row->val_type == PVT_PROD_IDX)
        return;
    uint16_t* value = at.value_of(*row);
    if (!value)
        return;
    const uint32_t v = uint32_t(combo->currentIndex() + row->decimals);
    if (row->bit_mask != 0) {
        const int shift = std::countr_zero(row->bit_mask);
        *value = static_cast<uint16_t>((*value & ~row->bit_mask) | ((v & (row->bit_mask >> shift)) << shift));
    } else {
        *value = static_cast<uint16_t>(v);
    }
}

void param_store::store_check(QCheckBox* check) const
{
    const param_location at;
    const t_param_row* row = find_param_row(controls_.name_of(check), at.aout_mode_word());
    uint16_t* value = row ? at.value_of(*row) : nullptr;
    if (!value)
        return;
    if (check->isChecked())
        *value = static_cast<uint16_t>(*value | row->bit_mask);
    else
        *value = static_cast<uint16_t>(*value & ~row->bit_mask);
}
