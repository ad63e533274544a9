/*
 * Builds, from one compile-time table per page form, the list of name and widget pairs that
 * param_tab binds, plus a hash from widget back to name. Each table row names a form member once
 * through PARAM_CONTROL, and a static_assert rejects any name listed twice across all five tables.
 * The constructor appends the tables in the order base, inputs, batch mode, outputs, products,
 * which is the order all() returns. named scans that list, while name_of and is_bound use the
 * hash.
 */
#include "editor/param_controls.h"

#include "ui_page_base.h"
#include "ui_page_batchmode.h"
#include "ui_page_inputs.h"
#include "ui_page_outputs.h"
#include "ui_page_products.h"

#include <algorithm>
#include <string_view>

namespace {

// One control of a page form: its name and how to take it from the form.
template <typename Form>
struct t_member {
    // A view of the string literal the macro makes from the member name, so it stays valid for the
    // whole run.
    QLatin1StringView name;
    // A captureless lambda turned into a function pointer, which keeps the tables constexpr while
    // still reading the member from a form given later.
    QWidget* (*widget)(const Form& form);
};

// The name is the member's own spelling, so name and control cannot part.
#define PARAM_CONTROL(Form, member)                                                                                    \
    t_member<Form>                                                                                                     \
    {                                                                                                                  \
        QLatin1StringView(#member), [](const Form& form) -> QWidget* { return form.member; }                           \
    }

// The row order here is the order all() gives for this page; each table below follows the same
// rule.
constexpr t_member<Ui::Tpage_base> BASE_CONTROLS[] = {
    PARAM_CONTROL(Ui::Tpage_base, txt_dev_tag),
    PARAM_CONTROL(Ui::Tpage_base, cmb_curr_prod),
    PARAM_CONTROL(Ui::Tpage_base, cmb_temp_mode),
    PARAM_CONTROL(Ui::Tpage_base, txt_dev_sernum),
    PARAM_CONTROL(Ui::Tpage_base, cmb_baud),
    PARAM_CONTROL(Ui::Tpage_base, cmb_parity),
    PARAM_CONTROL(Ui::Tpage_base, cmb_mod_addr),
    PARAM_CONTROL(Ui::Tpage_base, chk_rs_term),
};

constexpr t_member<Ui::Tpage_inputs> INPUTS_CONTROLS[] = {
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din1_fun),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din1_dir),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din2_fun),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din2_dir),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din3_fun),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din3_dir),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din4_fun),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_din4_dir),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod1_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod2_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod3_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod4_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod5_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod6_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod7_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod8_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod9_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod10_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod11_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod12_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod13_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod14_sel),
    PARAM_CONTROL(Ui::Tpage_inputs, cmb_prod15_sel),
};

constexpr t_member<Ui::Tpage_batchmode> BATCHMODE_CONTROLS[] = {
    PARAM_CONTROL(Ui::Tpage_batchmode, txt_batch_ts),
    PARAM_CONTROL(Ui::Tpage_batchmode, txt_batch_te),
    PARAM_CONTROL(Ui::Tpage_batchmode, txt_batch_tv),
};

// The calibration bars and their Confirm buttons are bound too, so param_display finds the
// buttons' rows to enable them by access.
constexpr t_member<Ui::Tpage_outputs> OUTPUTS_CONTROLS[] = {
    PARAM_CONTROL(Ui::Tpage_outputs, cmb_al1_mode),
    PARAM_CONTROL(Ui::Tpage_outputs, txt_al1_del),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al1_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al1_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al1_t_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al1_t_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al1_s_err),
    PARAM_CONTROL(Ui::Tpage_outputs, cmb_al2_mode),
    PARAM_CONTROL(Ui::Tpage_outputs, txt_al2_del),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al2_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al2_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al2_t_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al2_t_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_al2_s_err),
    PARAM_CONTROL(Ui::Tpage_outputs, cmb_aout_mode),
    PARAM_CONTROL(Ui::Tpage_outputs, cmb_aout_val),
    PARAM_CONTROL(Ui::Tpage_outputs, txt_aout_err),
    PARAM_CONTROL(Ui::Tpage_outputs, scr_cal_4ma),
    PARAM_CONTROL(Ui::Tpage_outputs, cmd_calout_4),
    PARAM_CONTROL(Ui::Tpage_outputs, scr_cal_20ma),
    PARAM_CONTROL(Ui::Tpage_outputs, cmd_calout_20),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_aout_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_aout_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_aout_t_min),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_aout_t_max),
    PARAM_CONTROL(Ui::Tpage_outputs, chk_aout_s_err),
};

constexpr t_member<Ui::Tpage_products> PRODUCTS_CONTROLS[] = {
    PARAM_CONTROL(Ui::Tpage_products, cmb_prod_select),
    PARAM_CONTROL(Ui::Tpage_products, txt_prod_name),
    PARAM_CONTROL(Ui::Tpage_products, cmb_unit),
    PARAM_CONTROL(Ui::Tpage_products, x_cmb_decp),
    PARAM_CONTROL(Ui::Tpage_products, txt_rng_beg),
    PARAM_CONTROL(Ui::Tpage_products, txt_rng_end),
    PARAM_CONTROL(Ui::Tpage_products, cmb_med_filt),
    PARAM_CONTROL(Ui::Tpage_products, txt_pt_filt),
    PARAM_CONTROL(Ui::Tpage_products, txt_scr_filt),
    PARAM_CONTROL(Ui::Tpage_products, txt_al1_min),
    PARAM_CONTROL(Ui::Tpage_products, txt_al1_max),
    PARAM_CONTROL(Ui::Tpage_products, txt_al1_hyst),
    PARAM_CONTROL(Ui::Tpage_products, txt_al2_min),
    PARAM_CONTROL(Ui::Tpage_products, txt_al2_max),
    PARAM_CONTROL(Ui::Tpage_products, txt_al2_hyst),
    PARAM_CONTROL(Ui::Tpage_products, txt_al_auot_min),
    PARAM_CONTROL(Ui::Tpage_products, txt_al_auot_max),
    PARAM_CONTROL(Ui::Tpage_products, txt_al_auot_hyst),
    PARAM_CONTROL(Ui::Tpage_products, x_cmb_cal_pts),
    PARAM_CONTROL(Ui::Tpage_products, cmd_cal_diag),
    PARAM_CONTROL(Ui::Tpage_products, txt_cal_1),
    PARAM_CONTROL(Ui::Tpage_products, txt_raw_1),
    PARAM_CONTROL(Ui::Tpage_products, cmd_calin_1),
    PARAM_CONTROL(Ui::Tpage_products, txt_cal_2),
    PARAM_CONTROL(Ui::Tpage_products, txt_raw_2),
    PARAM_CONTROL(Ui::Tpage_products, cmd_calin_2),
    PARAM_CONTROL(Ui::Tpage_products, txt_cal_3),
    PARAM_CONTROL(Ui::Tpage_products, txt_raw_3),
    PARAM_CONTROL(Ui::Tpage_products, cmd_calin_3),
    PARAM_CONTROL(Ui::Tpage_products, txt_cal_4),
    PARAM_CONTROL(Ui::Tpage_products, txt_raw_4),
    PARAM_CONTROL(Ui::Tpage_products, cmd_calin_4),
    PARAM_CONTROL(Ui::Tpage_products, txt_cal_5),
    PARAM_CONTROL(Ui::Tpage_products, txt_raw_5),
    PARAM_CONTROL(Ui::Tpage_products, cmd_calin_5),
};
#undef PARAM_CONTROL

// Every name once: a control listed twice would be shown and stored twice.
template <typename... Forms, std::size_t... N>
constexpr bool names_unique(const t_member<Forms> (&... tables)[N])
{
    // A transient constexpr vector: it lives only inside the constant evaluation. The fold runs
    // the lambda once per table, so names from all five forms land in one list; sorting brings
    // equal names side by side. Example: txt_cal_1 listed in two tables gives two adjacent
    // entries, adjacent_find returns their position instead of end(), and the check is false.
    std::vector<std::string_view> names;
    (..., [&] {
        for (const auto& m : tables)
            names.emplace_back(m.name.data(), std::size_t(m.name.size()));
    }());
    std::ranges::sort(names);
    return std::ranges::adjacent_find(names) == names.end();
}
// Checked across all tables together, so the same name in two different forms fails the build, not
// only a repeat within one form.
static_assert(names_unique(BASE_CONTROLS, INPUTS_CONTROLS, BATCHMODE_CONTROLS, OUTPUTS_CONTROLS, PRODUCTS_CONTROLS));

template <typename Form, std::size_t N>
void add(std::vector<t_bound_control>& to, const t_member<Form> (&table)[N], const Form& form)
{
    // The widget pointer is read from the form once, here, so the forms must already hold their
    // controls when param_controls is built.
    for (const t_member<Form>& m : table)
        to.push_back({m.name, m.widget(form)});
}

} // namespace

param_controls::param_controls(const Ui::Tpage_base& base, const Ui::Tpage_inputs& inputs,
                               const Ui::Tpage_batchmode& batchmode, const Ui::Tpage_outputs& outputs,
                               const Ui::Tpage_products& products)
{
    add(controls_, BASE_CONTROLS, base);
    add(controls_, INPUTS_CONTROLS, inputs);
    add(controls_, BATCHMODE_CONTROLS, batchmode);
    add(controls_, OUTPUTS_CONTROLS, outputs);
    add(controls_, PRODUCTS_CONTROLS, products);
    // Filled after every table is added, converting each Latin-1 name to a QString once for
    // name_of.
    for (const t_bound_control& c : controls_)
        names_.insert(c.widget, c.name);
}

// A linear scan over the 95 bound controls in all() order, comparing the Latin-1 names by content;
// an unknown name falls through to nullptr.
QWidget* param_controls::named(const QString& name) const
{
    for (const t_bound_control& c : controls_) {
        if (c.name == name)
            return c.widget;
    }
    return nullptr;
}
