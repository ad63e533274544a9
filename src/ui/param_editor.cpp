/*
 * Binds the parameter pages to the register words of the selected device's edited configuration.
 * Each control is matched by object name to rows of param_tab, which pick a device parameter word
 * or a word of the edited product. show_control writes a word into its control, and store_edit,
 * store_combo and store_check write the control back into the word. Operator actions arrive
 * through signal connections and an event filter on the line edits. The refresh functions set
 * upd_in_progress while they fill controls and run pending events before clearing it, so the
 * change handlers do not store values that were only being shown.
 */
#include "param_editor.h"

#include "ui_page_base.h"
#include "ui_page_batchmode.h"
#include "ui_page_inputs.h"
#include "ui_page_outputs.h"
#include "ui_page_products.h"

#include "control_tag.h"
#include "dlg_box.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "files/range_check.h"
#include "model/fixed_point.h"
#include "model/message_numbers.h"
#include "model/param_tab.h"
#include "model/products_crc.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "numeric_key_filter.h"
#include "page_pictures.h"
#include "update_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// Number of digital inputs. The visibility tables index their counts of inputs set to "Product
// select" from 1 up to this value.
constexpr int DIN_COUNT = 4;
constexpr uint16_t DIN_PRODUCT_SELECT = 3;   // function word value "Product select"
constexpr int SELECT_ROWS = 16;              // product-select combinations 0..15
// Smallest calibration point count; a count c uses visibility entry c - MIN_CAL_PTS.
constexpr int MIN_CAL_PTS = 2;

// ---- the configuration being edited

uint16_t* edit_param()
{
    // Parameter words of the device selected at call time; changing m_stat.dev_selected redirects
    // every later access.
    return edited_config(m_stat.dev_selected).edit_param;
}

uint16_t* edit_prod()
{
    return edited_config(m_stat.dev_selected).edit_prod;
}

int32_t& ed_prod_id()
{
    // Product being edited. Writing it changes which product every later product-word access
    // reaches.
    return *edited_config(m_stat.dev_selected).ed_prod_id;
}

// Parameter word 0, the analog output mode, that decides between paired rows.
uint16_t aout_mode_word()
{
    return edit_param()[PAR_AOUT_MODE];
}

// Word w of the edited product, nullptr when no product is edited.
uint16_t* edited_product_word(int w)
{
    // A negative index from prod_word_idx means no product is edited and gives nullptr; otherwise
    // the result points into the edited product words.
    const int idx = prod_word_idx(ed_prod_id(), w);
    return idx < 0 ? nullptr : edit_prod() + idx;
}

// ---- parameter table

bool in_param_tab(QStringView name)
{
    // Several rows can share a control name, for example paired rows that differ by analog output
    // mode, so this only checks that at least one row exists.
    return std::any_of(std::begin(param_tab), std::end(param_tab),
                       [&](const t_param_row& row) { return row.ctrl_name == name; });
}

const t_param_row* first_row_named(QStringView name)
{
    // Returns the first row in table order and ignores its analog output condition.
    for (const t_param_row& row : param_tab) {
        if (row.ctrl_name == name)
            return &row;
    }
    return nullptr;
}

int row_decimals(const t_param_row& row)
{
    // Float values take their decimal places from the edited product's decimal-point word, or 0
    // when no product is edited; other types use the row's own decimals.
    if (row.val_type == PVT_FLOAT) {
        const uint16_t* decp = edited_product_word(PRD_DECP);
        return decp ? *decp : 0;
    }
    return row.decimals;
}

// ---- dependent visibility

// A control whose visibility depends on one count: visible[i] for the i-th
// value of the count (digital inputs set to "Product select": 1..4;
// calibration points: 2..5).
struct t_visibility {
    QString name;
    // Entry i is for the (i+1)-th value of the count: input count i+1, or calibration point count
    // i+2.
    bool visible[4];
};

// The product-assignment grid of grp_prod_switch, by the number n of inputs
// set to "Product select": the ON/OFF label of input column K and row M when
// K <= n and M < 2^n, the column captions up to n, the row-0 caption always,
// the product box of row M when M < 2^n.
const std::vector<t_visibility>& din_visibility()
{
    // Built once, on the first call, as a function-local static.
    static const std::vector<t_visibility> table = [] {
        std::vector<t_visibility> t;
        // Fills visible[n-1] with rule(n) for each n from 1 to DIN_COUNT.
        const auto by_n = [](auto rule) {
            t_visibility v{};
            for (int n = 1; n <= DIN_COUNT; ++n)
                v.visible[n - 1] = rule(n);
            return v;
        };
        for (int k = 1; k <= DIN_COUNT; ++k) {
            for (int m = 0; m < SELECT_ROWS; ++m) {
                // Example: k = 2, m = 3 is hidden for n = 1 (2 > 1) and shown for n = 2..4 because
                // 3 < 4, giving {false, true, true, true}.
                t_visibility v = by_n([k, m](int n) { return k <= n && m < (1 << n); });
                v.name = QStringLiteral("x_lbl_sw%1_%2").arg(k).arg(m);
                t.push_back(v);
            }
        }
        for (int k = 1; k <= DIN_COUNT; ++k) {
            t_visibility v = by_n([k](int n) { return k <= n; });
            v.name = QStringLiteral("x_lbl_sw_din%1").arg(k);
            t.push_back(v);
        }
        t_visibility def = by_n([](int) { return true; });
        def.name = QStringLiteral("x_lbl_def_prod");
        t.push_back(def);
        // Product boxes start at row 1; row 0 is the default product, whose label is always shown.
        for (int m = 1; m < SELECT_ROWS; ++m) {
            t_visibility v = by_n([m](int n) { return m < (1 << n); });
            v.name = QStringLiteral("cmb_prod%1_sel").arg(m);
            t.push_back(v);
        }
        return t;
    }();
    return table;
}

// The calibration rows of grp_calib, by the number c of calibration points
// (2..5): the count box always, the six controls of point P when P <= c.
const std::vector<t_visibility>& cal_visibility()
{
    static const std::vector<t_visibility> table = [] {
        std::vector<t_visibility> t;
        // The point-count label and box stay visible for every count.
        for (const char* name : {"lbl_cal_pts", "x_cmb_cal_pts"})
            t.push_back({QLatin1String(name), {true, true, true, true}});
        for (int p = 1; p <= PRD_MAX_CAL_PTS; ++p) {
            for (const char* pattern : {"lbl_cal_%1", "txt_cal_%1", "x_lbl_cal_%1_u", "lbl_raw_%1", "txt_raw_%1",
                                        "cmd_calin_%1"}) {
                // Example: point 3 is hidden for c = 2 and shown for c = 3, 4, 5, giving {false,
                // true, true, true}.
                t_visibility v{QString(QLatin1String(pattern)).arg(p), {}};
                for (int c = MIN_CAL_PTS; c <= PRD_MAX_CAL_PTS; ++c)
                    v.visible[c - MIN_CAL_PTS] = p <= c;
                t.push_back(v);
            }
        }
        return t;
    }();
    return table;
}

// Labels that show the unit of the edited product's moisture values.
const char* const UNIT_LABELS[] = {
    "x_lbl_rng_beg_u", "x_lbl_rng_end_u", "x_lbl_al1_u1", "x_lbl_al1_u2", "x_lbl_al1_u3",
    "x_lbl_al2_u1", "x_lbl_al2_u2", "x_lbl_al2_u3", "x_lbl_al_aout_u1", "x_lbl_al_aout_u2",
    "x_lbl_al_aout_u3", "x_lbl_cal_1_u", "x_lbl_cal_2_u", "x_lbl_cal_3_u", "x_lbl_cal_4_u", "x_lbl_cal_5_u",
};

// Edits that take text (everything else bound to an edit is a number).
bool is_text_edit(QStringView name)
{
    const t_param_row* row = first_row_named(name);
    // The sensor serial field is always text; any other edit counts as text only when its first
    // table row is PVT_TEXT.
    return name == u"txt_sens_serial" || (row && row->val_type == PVT_TEXT);
}

// Runs the window messages that filling controls has queued, with the
// change handlers still silenced.
void process_pending_messages()
{
    // Runs the queued events now, while the caller still holds upd_in_progress, so signals raised
    // by the filling meet the flag and store nothing.
    QCoreApplication::processEvents();
}

} // namespace

// ---------------------------------------------------------------------------

param_editor::param_editor(const page_set& pages, QObject* parent)
    : QObject(parent)
    , base_(std::make_unique<Ui::Tpage_base>())
    , inputs_(std::make_unique<Ui::Tpage_inputs>())
    , batchmode_(std::make_unique<Ui::Tpage_batchmode>())
    , outputs_(std::make_unique<Ui::Tpage_outputs>())
    , products_(std::make_unique<Ui::Tpage_products>())
    , pages_(pages)
{
    setObjectName(QStringLiteral("x_param_editor"));
    // Pages are built before the controls are connected, because connect_controls searches the
    // pages for the controls the forms created.
    build_pages(pages);
    connect_controls();
}

param_editor::~param_editor() = default;

void param_editor::build_pages(const page_set& pages)
{
    // Each form is set up on a fresh child widget, and that widget fills its page with no margins.
    const auto insert = [](QWidget* page, auto& form) {
        auto* content = new QWidget(page);
        form->setupUi(content);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
        // Widgets the window placed on the page itself stay above the form.
        content->lower();
        return content;
    };
    insert(pages.base, base_);
    insert(pages.inputs, inputs_);
    insert(pages.batchmode, batchmode_);
    insert(pages.outputs, outputs_);
    insert(pages.products, products_);

    // The design heights are taken right after setup, before apply_access_mode can collapse a
    // group to height 0.
    remember_group_heights();

    batchmode_->img_batch->setPixmap(batch_timing_picture(batchmode_->img_batch->minimumSize()));
    products_->cmd_cal_diag->setIcon(calibration_diagram_icon());

    // The sensor number (shown by the status display while a device is
    // selected) joins the fields of the base page in the row kept for it.
    auto* sens_label = pages.base->findChild<QLabel*>(QStringLiteral("lbl_sens_serial"));
    auto* sens_edit = pages.base->findChild<QLineEdit*>(QStringLiteral("txt_sens_serial"));
    if (sens_label && sens_edit) {
        // Row 4 of the base field grid; the sensor edit takes the width limits of the device
        // serial edit.
        base_->lay_base_fields->addWidget(sens_label, 4, 0);
        base_->lay_base_fields->addWidget(sens_edit, 4, 1);
        sens_edit->setMinimumWidth(base_->txt_dev_sernum->minimumWidth());
        sens_edit->setMaximumWidth(base_->txt_dev_sernum->maximumWidth());
    }
}

QWidget* param_editor::control(const QString& name) const
{
    // Pages are searched in a fixed order and the first match wins, so an equal name on a later
    // page cannot be reached here.
    for (QWidget* page : {pages_.base, pages_.inputs, pages_.batchmode, pages_.outputs, pages_.products}) {
        if (auto* w = page->findChild<QWidget*>(name))
            return w;
    }
    return nullptr;
}

void param_editor::connect_controls()
{
    const QList<QWidget*> all_pages = {pages_.base, pages_.inputs, pages_.batchmode, pages_.outputs,
                                       pages_.products};
    for (QWidget* page : all_pages) {
        for (QLineEdit* edit : page->findChildren<QLineEdit*>()) {
            // Edits inside combo boxes are not parameter fields.
            if (qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            // Only edits bound to the parameter table, plus the sensor serial field, get the
            // filter that commits on Enter or focus loss.
            if (in_param_tab(edit->objectName()) || edit->objectName() == u"txt_sens_serial")
                edit->installEventFilter(this);
        }
        for (QComboBox* combo : page->findChildren<QComboBox*>()) {
            const QString name = combo->objectName();
            if (name == u"cmb_prod_select") {
                // activated fires only on the operator's choice, not on setCurrentIndex, so
                // filling a combo never stores a value through this connection.
                connect(combo, &QComboBox::activated, this, &param_editor::cmb_prod_selectChange);
            } else if (in_param_tab(name)) {
                connect(combo, &QComboBox::activated, this, [this, combo] { combo_chosen(combo); });
            }
        }
        for (QCheckBox* check : page->findChildren<QCheckBox*>()) {
            if (check->objectName() == u"chk_default_prod") {
                // clicked fires only on the operator's action, not on setChecked, which keeps
                // filling apart from storing.
                connect(check, &QCheckBox::clicked, this, &param_editor::chk_default_prodMouseUp);
            } else if (in_param_tab(check->objectName())) {
                connect(check, &QCheckBox::clicked, this, [this, check] {
                    if (!upd_in_progress)
                        store_check(check);
                });
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Access and values

bool param_editor::config_valid()
{
    return edited_config(m_stat.dev_selected).valid;
}

bool param_editor::access_allowed(uint8_t access)
{
    // A device counts as present whenever the selection index is 0 or more.
    const bool device = m_stat.dev_selected >= 0;
    switch (access) {
    case ACC_EVERYONE: return true;
    case ACC_EXPERT: return m_stat.acc_level > 0;
    case ACC_SERVICE: return m_stat.service_ena;
    case ACC_DEVICE: return device;
    // Needs a device, the Expert level and service mode all at once.
    case ACC_DEVICE_SERVICE: return device && m_stat.acc_level > 0 && m_stat.service_ena;
    // Unknown access codes deny access.
    default: return false;
    }
}

void param_editor::set_access_level(bool expert)
{
    // Both page sets are redrawn so the enabled states follow the new level; only then are the
    // Expert-only controls shown or hidden.
    m_stat.acc_level = expert ? 1 : 0;
    refresh_device_pages();
    refresh_product_page();
    apply_access_mode();
}

void param_editor::apply_access_mode()
{
    const bool expert = m_stat.acc_level > 0;
    for (QWidget* control : std::initializer_list<QWidget*>{base_->grp_serial_if, products_->lbl_scr_filt,
                                                            products_->txt_scr_filt, products_->x_lbl_scr_filt_u,
                                                            products_->lbl_prod_crc, products_->x_lbl_prod_crc})
        control->setVisible(expert);
    // In User mode the alarm group collapses to height 0; Expert mode restores the design height
    // that remember_group_heights stored in its Tag.
    products_->grp_alarms->setFixedHeight(expert ? tag_of(products_->grp_alarms) : 0);
}

void param_editor::apply_service_mode()
{
    const bool service = m_stat.service_ena;
    // Service mode works in Expert; normal mode starts in User.
    m_stat.acc_level = service ? 1 : 0;
    // Output current calibration for 4 mA and 20 mA is visible only in service mode.
    for (QWidget* control : std::initializer_list<QWidget*>{outputs_->lbl_cal_4ma, outputs_->lbl_cal_20ma,
                                                            outputs_->scr_cal_4ma, outputs_->scr_cal_20ma,
                                                            outputs_->cmd_calout_4, outputs_->cmd_calout_20})
        control->setVisible(service);
}

QStringList param_editor::unit_names() const
{
    // Unit names are listed in the order of the product page's unit combo.
    QStringList names;
    for (int i = 0; i < products_->cmb_unit->count(); ++i)
        names << products_->cmb_unit->itemText(i);
    return names;
}

void param_editor::remember_group_heights()
{
    // The groups that User mode collapses keep their design height in Tag.
    for (QWidget* group : {static_cast<QWidget*>(products_->grp_alarms), static_cast<QWidget*>(products_->grp_filter)})
        group->setProperty("Tag", group->height());
}

uint16_t* param_editor::row_value_ptr(const t_param_row& row) const
{
    // Returns nullptr while the configuration is not valid, or for a product row when no product
    // is edited.
    if (!config_valid())
        return nullptr;
    if (row.prod_param == IN_PRODUCT)
        return edited_product_word(row.reg_idx);
    return edit_param() + row.reg_idx;
}

// ---------------------------------------------------------------------------
// Showing

void param_editor::show_params(QWidget* control)
{
    if (!control)
        return;
    // Value controls are shown directly; any other widget is treated as a container and its
    // children are walked depth first.
    if (qobject_cast<QLineEdit*>(control) || qobject_cast<QComboBox*>(control) ||
        qobject_cast<QAbstractButton*>(control) || qobject_cast<QScrollBar*>(control)) {
        show_control(control);
        return;
    }
    for (QObject* child : control->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            show_params(w);
    }
}

void param_editor::show_control(QWidget* control)
{
    const QString name = control->objectName();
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

    // The default-product box is checked when the product on view is also the device's current
    // product.
    if (check && name == u"chk_default_prod") {
        const bool valid = config_valid();
        check->setEnabled(valid);
        check->setChecked(valid && products_->cmb_prod_select->currentIndex() ==
                                       base_->cmb_curr_prod->currentIndex());
        return;
    }
    // Controls without a table row are left untouched.
    if (!in_param_tab(name))
        return;

    if (!config_valid()) {
        show_without_value();
        return;
    }

    if (button) {
        // Buttons carry no value; the last matching row decides.
        for (const t_param_row& row : param_tab) {
            // Rows whose analog output condition fails for the current mode are skipped.
            if (row.ctrl_name == name && aout_cond_holds(row.aout_cond, aout_mode_word()))
                button->setEnabled(access_allowed(row.access));
        }
        return;
    }

    // The row is chosen by both name and analog output mode, so a paired control shows the word
    // that belongs to the active mode.
    const t_param_row* row = find_param_row(name, aout_mode_word());
    if (!row)
        return;
    const bool allowed = access_allowed(row->access);

    if (combo && row->val_type == PVT_PROD_IDX) {
        const int count = combo->count();
        // The list shows the low 16 bits of ed_prod_id, clamped to the list; an empty list gets
        // -1.
        combo->setCurrentIndex(count > 0 ? std::clamp(int(ed_prod_id() & 0xFFFF), 0, count - 1) : -1);
        combo->setEnabled(allowed);
        return;
    }

    uint16_t* value = row_value_ptr(*row);
    if (!value) {
        show_without_value();
        return;
    }

    if (edit) {
        const int d = row_decimals(*row);
        switch (row->val_type) {
        // Word values are read as signed 16-bit registers and scaled by d decimal places.
        case PVT_WORD: edit->setText(int_to_fixed(reg_to_signed(*value), d)); break;
        case PVT_FLOAT: edit->setText(format_fixed(regs_to_float(value), d)); break;
        case PVT_INT32: edit->setText(int_to_fixed(regs_to_i32(value), d)); break;
        case PVT_TEXT: edit->setText(regs_to_text(value, row->decimals)); break;
        default: break;
        }
        edit->setEnabled(allowed);
    } else if (combo) {
        int64_t v = *value;
        // A masked field is shifted down to bit 0. Example: mask 0x0030 gives shift 4; word 0x0025
        // gives (0x25 >> 4) & 0x3 = 2.
        if (row->bit_mask != 0) {
            const int shift = std::countr_zero(row->bit_mask);
            v = (v >> shift) & (row->bit_mask >> shift);
        }
        // For combos, decimals holds the register value of the first list item. In the example
        // above, decimals 1 gives index 1.
        v -= row->decimals;
        const int count = combo->count();
        // Values outside the list are clamped to its first or last item.
        combo->setCurrentIndex(count > 0 ? int(std::clamp<int64_t>(v, 0, count - 1)) : -1);
        combo->setEnabled(allowed);
    } else if (check) {
        // Checked when any bit of the mask is set.
        check->setChecked((*value & row->bit_mask) != 0);
        check->setEnabled(allowed);
    } else if (bar) {
        const int v = std::clamp(int(*value), bar->minimum(), bar->maximum());
        // A nonzero decimals reverses the bar: it shows maximum minus the clamped value.
        bar->setValue(row->decimals != 0 ? bar->maximum() - v : v);
        bar->setEnabled(allowed);
    }
}

// ---------------------------------------------------------------------------
// Storing

void param_editor::store_edit(QLineEdit* edit)
{
    const t_param_row* row = find_param_row(edit->objectName(), aout_mode_word());
    uint16_t* value = row ? row_value_ptr(*row) : nullptr;
    if (row && value) {
        const int d = row_decimals(*row);
        // Rows with no_limits set pass 0 and 0 as bounds to the range check.
        const int64_t lo = row->no_limits == 0 ? row->min_val : 0;
        const int64_t hi = row->no_limits == 0 ? row->max_val : 0;
        switch (row->val_type) {
        case PVT_WORD: {
            int64_t v = 0;
            QString range;
            // On a parse or range error the word stays as it was, and the edit is then rewritten
            // from that unchanged word.
            if (!parse_fixed(edit->text(), d, v))
                show_error(get_msg_text(MSG_INVALID_ENTRY));
            else if (range = scaled_range_error(v, lo, hi, d); !range.isEmpty())
                show_error(range);
            else
                *value = static_cast<uint16_t>(v);
            // The edit is always rewritten from the stored word, so a refused entry is replaced by
            // the old value.
            edit->setText(int_to_fixed(*value, d));
            break;
        }
        case PVT_FLOAT: {
            // Every float parameter is a moisture figure of 0 .. 100.
            constexpr double FLOAT_MIN = 0.0;
            constexpr double FLOAT_MAX = 100.0;
            double v = 0;
            QString range;
            if (!parse_float_text(edit->text(), v))
                show_error(get_msg_text(MSG_INVALID_ENTRY));
            else if (range = range_error(v, FLOAT_MIN, FLOAT_MAX, d); !range.isEmpty())
                show_error(range);
            else
                float_to_regs(static_cast<float>(v), value);
            edit->setText(format_fixed(regs_to_float(value), d));
            break;
        }
        case PVT_INT32: {
            int64_t v = 0;
            QString range;
            if (!parse_fixed(edit->text(), d, v))
                show_error(get_msg_text(MSG_INVALID_ENTRY));
            else if (range = scaled_range_error(v, lo, hi, d); !range.isEmpty())
                show_error(range);
            else
                u32_to_regs(static_cast<uint32_t>(v), value);
            edit->setText(int_to_fixed(regs_to_i32(value), d));
            break;
        }
        case PVT_TEXT: {
            // For text rows, decimals holds the field length in characters.
            const int len = row->decimals;
            QString text = edit->text();
            // The key filter swallows a typed "|"; a pasted one goes the same way.
            text.remove(u'|');
            // Spaces and control characters (codes below 33) are trimmed from both ends.
            while (!text.isEmpty() && text.front().unicode() < 33)
                text.remove(0, 1);
            while (!text.isEmpty() && text.back().unicode() < 33)
                text.chop(1);
            // Text longer than the field is cut to len characters after the message is shown.
            if (text.size() > len) {
                show_error(get_msg_text(MSG_TEXT_TOO_LONG) + QString::number(len) + get_msg_text(MSG_TEXT_TRUNCATED));
                text.truncate(len);
            }
            text_to_regs(text, value, len);
            edit->setText(regs_to_text(value, len));
            break;
        }
        default:
            break;
        }
    }
    // The CRC label is updated after every store attempt, including refused ones.
    set_prod_crc();
}

void param_editor::store_combo(QComboBox* combo)
{
    // Only the first row with this name is considered; when its analog output condition fails,
    // nothing is stored.
    const t_param_row* row = first_row_named(combo->objectName());
    if (row && aout_cond_holds(row->aout_cond, aout_mode_word()) && row->val_type != PVT_PROD_IDX) {
        if (uint16_t* value = row_value_ptr(*row)) {
            // This reverses show_control: list index plus offset, placed under the mask while
            // other bits are kept. Example: mask 0x0030, index 1, decimals 1 gives v = 2, so bits
            // 4..5 become 0x20.
            const uint32_t v = uint32_t(combo->currentIndex() + row->decimals);
            if (row->bit_mask != 0) {
                const int shift = std::countr_zero(row->bit_mask);
                *value = static_cast<uint16_t>((*value & ~row->bit_mask) | ((v & (row->bit_mask >> shift)) << shift));
            } else {
                *value = static_cast<uint16_t>(v);
            }
        }
    }
    set_prod_crc();
}

void param_editor::store_check(QCheckBox* check)
{
    const t_param_row* row = find_param_row(check->objectName(), aout_mode_word());
    if (uint16_t* value = row ? row_value_ptr(*row) : nullptr) {
        // Checking sets every bit of the mask; unchecking clears them all.
        if (check->isChecked())
            *value = static_cast<uint16_t>(*value | row->bit_mask);
        else
            *value = static_cast<uint16_t>(*value & ~row->bit_mask);
    }
    set_prod_crc();
}

// ---------------------------------------------------------------------------
// Handlers

void param_editor::exit_edit(QLineEdit* edit)
{
    // Only what the operator typed or pasted is stored: the shown text is
    // rounded to the field's decimals, and storing it back would change a
    // value read from the device (12.25 shown as "12.3") or complain about
    // one outside the range just because the focus passed through.
    if (upd_in_progress || !edit->isModified())
        return;
    store_edit(edit);
    // A renamed product changes the entries of the product selector and of every product list.
    if (edit == products_->txt_prod_name) {
        refresh_product_select();
        refresh_product_lists();
    }
}

void param_editor::combo_chosen(QComboBox* combo)
{
    if (upd_in_progress)
        return;
    store_combo(combo);
    const QString name = combo->objectName();
    // After the store, only the display that depends on this combo is refreshed: the
    // default-product marker, the input grid, the output rows, the product page, the calibration
    // rows or the unit labels.
    if (combo == base_->cmb_curr_prod)
        refresh_product_select();
    else if (name.startsWith(u"cmb_din") && name.endsWith(u"_fun"))
        refresh_din_assignment();
    else if (combo == outputs_->cmb_aout_mode)
        refresh_aout_mode();
    else if (combo == products_->x_cmb_decp)
        refresh_product_page();
    else if (combo == products_->x_cmb_cal_pts)
        refresh_cal_points();
    else if (combo == products_->cmb_unit)
        refresh_unit_labels();
}

void param_editor::cmb_prod_selectChange()
{
    if (upd_in_progress)
        return;
    const int index = products_->cmb_prod_select->currentIndex();
    // A device's product choice is kept even before its configuration is read.
    if (m_stat.dev_selected < 0 && !config_valid())
        return;
    // The chosen list index becomes the edited product id, and the page is redrawn for that
    // product.
    ed_prod_id() = index;
    refresh_product_page();
}

void param_editor::chk_default_prodMouseUp()
{
    if (upd_in_progress)
        return;
    // The default product is chosen by checking, never by unchecking.
    products_->chk_default_prod->setChecked(true);
    // The product on view becomes the device's current product, and the list labels are rebuilt
    // before the word is stored.
    base_->cmb_curr_prod->setCurrentIndex(products_->cmb_prod_select->currentIndex());
    refresh_product_select();
    store_combo(base_->cmb_curr_prod);
}

bool param_editor::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    // Only line edits are filtered; all other objects pass through unchanged.
    if (!edit)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress)
        return check_key(edit, !is_text_edit(edit->objectName()), event);
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field commits it; a window or popup taking the focus
        // for a moment does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            exit_edit(edit);
    }
    return QObject::eventFilter(watched, event);
}

// The key filters: Enter commits the field, Escape shows the stored value
// again. Text fields refuse "|" (the field separator of the program's
// files); number fields take what the number boxes of the charts take.
// True when the key is swallowed.
bool param_editor::check_key(QLineEdit* edit, bool numeric, QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter commits the field and is swallowed.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        exit_edit(edit);
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        // Redisplaying sets the text again, which also clears the edit's modified flag, so a later
        // focus loss does not store.
        show_params(edit);
        return true;
    }
    // Number fields hand the key to the shared numeric filter.
    if (numeric)
        return numeric_key_filter::refuses_key(edit, key, true);
    return key->text().contains(u'|');
}

// ---------------------------------------------------------------------------
// Pages and dependent displays

void param_editor::fill_decimal_places_list()
{
    QComboBox* decimals = products_->x_cmb_decp;
    // Three patterns show 0, 1 and 2 decimal places, using the regional decimal separator.
    decimals->clear();
    decimals->addItem(QStringLiteral("0000"));
    decimals->addItem(QStringLiteral("000") + dec_sep + u'0');
    decimals->addItem(QStringLiteral("00") + dec_sep + QStringLiteral("00"));
}

void param_editor::refresh_pages()
{
    // Product lists come first so their combos have items before the device pages select values in
    // them.
    refresh_product_lists();
    refresh_device_pages();
    refresh_aout_mode();
    refresh_product_page();
}

void param_editor::refresh_device_pages()
{
    // Pending events run while the flag is still set, and only then is the flag cleared.
    upd_in_progress = true;
    for (QWidget* page : {pages_.base, pages_.inputs, pages_.batchmode, pages_.outputs})
        show_params(page);
    refresh_din_assignment();
    process_pending_messages();
    upd_in_progress = false;
}

void param_editor::refresh_product_page()
{
    upd_in_progress = true;
    show_params(pages_.products);
    refresh_cal_points();
    refresh_unit_labels();
    process_pending_messages();
    upd_in_progress = false;
    // The CRC label is updated after the flag is cleared, from the words now shown.
    set_prod_crc();
    const QString selected = products_->cmb_prod_select->currentText();
    // The group title is the selected item up to its first "[", so "Product 3 [Wheat]" gives "
    // Product 3 ".
    const qsizetype bracket = selected.indexOf(u'[');
    products_->x_grp_product->setTitle(u' ' + (bracket >= 0 ? selected.left(bracket) : selected));
    refresh_product_select();
}

void param_editor::refresh_product_lists()
{
    QComboBox* const boxes[] = {
        base_->cmb_curr_prod,   inputs_->cmb_prod1_sel,  inputs_->cmb_prod2_sel,  inputs_->cmb_prod3_sel,
        inputs_->cmb_prod4_sel, inputs_->cmb_prod5_sel,  inputs_->cmb_prod6_sel,  inputs_->cmb_prod7_sel,
        inputs_->cmb_prod8_sel, inputs_->cmb_prod9_sel,  inputs_->cmb_prod10_sel, inputs_->cmb_prod11_sel,
        inputs_->cmb_prod12_sel, inputs_->cmb_prod13_sel, inputs_->cmb_prod14_sel, inputs_->cmb_prod15_sel,
    };
    // The boxes are cleared even when the configuration is not valid, which leaves them empty.
    upd_in_progress = true;
    for (QComboBox* box : boxes)
        box->clear();
    if (!config_valid()) {
        upd_in_progress = false;
        return;
    }
    QStringList names;
    const uint16_t* prod = edit_prod();
    for (int p = 0; p < PROD_COUNT; ++p)
        names.append(regs_to_text(prod + prod_word_idx(p, PRD_NAME)));
    for (QComboBox* box : boxes) {
        box->addItems(names);
        // show_params then selects each box's stored value.
        show_params(box);
    }
    process_pending_messages();
    upd_in_progress = false;
}

void param_editor::refresh_product_select()
{
    // The flag is saved and restored, so a call inside another refresh leaves the outer flag set.
    const bool was_updating = upd_in_progress;
    upd_in_progress = true;
    // labels passes through split_first once for each product to give each item's caption.
    QString labels = get_ctrl_text(QStringLiteral("cmb_prod_select"), TXT_CAPTION, FORM_MAIN);
    const uint16_t* prod = edit_prod();
    const int default_item = base_->cmb_curr_prod->currentIndex();
    QStringList items;
    for (int p = 0; p < PROD_COUNT; ++p) {
        QString item = split_first(labels) + QStringLiteral(" [") + regs_to_text(prod + prod_word_idx(p, PRD_NAME)) +
                       u']';
        // The device's current product is marked as the default.
        if (p == default_item)
            item += QStringLiteral(" (default)");
        items.append(item);
    }
    QComboBox* select = products_->cmb_prod_select;
    select->clear();
    select->addItems(items);
    // The selection is set only with a device selected or a valid configuration; an id outside
    // 0..PROD_COUNT-1 selects nothing.
    if (m_stat.dev_selected >= 0 || config_valid())
        select->setCurrentIndex(ed_prod_id() >= 0 && ed_prod_id() < PROD_COUNT ? ed_prod_id() : -1);
    // The default-product box follows whether the selected item is the device's current product.
    products_->chk_default_prod->setChecked(select->currentIndex() == default_item);
    process_pending_messages();
    upd_in_progress = was_updating;
}

void param_editor::refresh_din_assignment()
{
    QGroupBox* grid = inputs_->grp_prod_switch;
    if (!config_valid()) {
        grid->hide();
        return;
    }
    QLabel* const columns[DIN_COUNT] = {inputs_->x_lbl_sw_din1, inputs_->x_lbl_sw_din2, inputs_->x_lbl_sw_din3,
                                        inputs_->x_lbl_sw_din4};
    const uint16_t* param = edit_param();
    int n = 0;
    for (int input = 0; input < DIN_COUNT; ++input) {
        // Inputs set to "Product select" fill the columns from the left. Example: inputs 2 and 4
        // give column captions "Din-2" and "Din-4", so n = 2 and rows 0..3 are shown.
        if (param[PAR_DIN_FUN + input] == DIN_PRODUCT_SELECT) {
            columns[n]->setText(QStringLiteral("Din-%1").arg(input + 1));
            columns[n]->show();
            ++n;
        }
    }
    for (int k = n; k < DIN_COUNT; ++k)
        columns[k]->hide();
    // With no input set to "Product select", the whole grid is hidden.
    if (n == 0) {
        grid->hide();
        return;
    }
    grid->show();
    for (const t_visibility& v : din_visibility()) {
        if (auto* w = grid->findChild<QWidget*>(v.name))
            w->setVisible(v.visible[n - 1]);
    }
}

void param_editor::refresh_cal_points()
{
    const uint16_t* count = edited_product_word(PRD_CAL_PTS);
    // The count is clamped to 2..PRD_MAX_CAL_PTS. With no product edited, 2 points are shown.
    const int c = std::clamp(count ? int(*count) : MIN_CAL_PTS, MIN_CAL_PTS, int(PRD_MAX_CAL_PTS));
    QGroupBox* calib = products_->grp_calib;
    for (const t_visibility& v : cal_visibility()) {
        if (auto* w = calib->findChild<QWidget*>(v.name))
            w->setVisible(v.visible[c - MIN_CAL_PTS]);
    }
}

void param_editor::refresh_unit_labels()
{
    const QString unit = products_->cmb_unit->currentText();
    // The unit combo's current text goes to every unit label that exists on the products page.
    for (const char* name : UNIT_LABELS) {
        if (auto* label = pages_.products->findChild<QLabel*>(QLatin1String(name)))
            label->setText(unit);
    }
}

void param_editor::refresh_aout_mode()
{
    for (QLabel* label : {outputs_->lbl_cal_4ma, outputs_->lbl_cal_20ma, outputs_->lbl_aout_err_u})
        label->setText(get_ctrl_text(label->objectName(), TXT_CAPTION, FORM_MAIN));
    const bool was_updating = upd_in_progress;
    upd_in_progress = true;
    // These three controls are shown again because the row that feeds them depends on the analog
    // output mode.
    show_params(outputs_->txt_aout_err);
    show_params(outputs_->scr_cal_4ma);
    show_params(outputs_->scr_cal_20ma);
    process_pending_messages();
    upd_in_progress = was_updating;
}

void param_editor::set_prod_crc()
{
    // The CRC text is computed over the edited product words.
    products_->x_lbl_prod_crc->setText(products_crc_text(edit_prod()));
}
