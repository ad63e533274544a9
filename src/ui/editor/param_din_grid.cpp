#include "editor/param_din_grid.h"

#include "ui_page_inputs.h"

#include "editor/param_location.h"

#include "model/register_map.h"

namespace {

constexpr uint16_t DIN_PRODUCT_SELECT = 3;   // function word value "Product select"
constexpr int SELECT_ROWS = 16;              // product-select combinations 0..15

}

param_din_grid::param_din_grid(const Ui::Tpage_inputs& inputs)
    : grid_(inputs.grp_prod_switch)
    , columns_{inputs.x_lbl_sw_din1, inputs.x_lbl_sw_din2, inputs.x_lbl_sw_din3, inputs.x_lbl_sw_din4}
{
    // The ON/OFF label of input column K and row M.
    QLabel* const cells[DIN_COUNT][SELECT_ROWS] = {
        {inputs.x_lbl_sw1_0, inputs.x_lbl_sw1_1, inputs.x_lbl_sw1_2, inputs.x_lbl_sw1_3, inputs.x_lbl_sw1_4, inputs.x_lbl_sw1_5, inputs.x_lbl_sw1_6, inputs.x_lbl_sw1_7, inputs.x_lbl_sw1_8, inputs.x_lbl_sw1_9, inputs.x_lbl_sw1_10, inputs.x_lbl_sw1_11, inputs.x_lbl_sw1_12, inputs.x_lbl_sw1_13, inputs.x_lbl_sw1_14, inputs.x_lbl_sw1_15},
        {inputs.x_lbl_sw2_0, inputs.x_lbl_sw2_1, inputs.x_lbl_sw2_2, inputs.x_lbl_sw2_3, inputs.x_lbl_sw2_4, inputs.x_lbl_sw2_5, inputs.x_lbl_sw2_6, inputs.x_lbl_sw2_7, inputs.x_lbl_sw2_8, inputs.x_lbl_sw2_9, inputs.x_lbl_sw2_10, inputs.x_lbl_sw2_11, inputs.x_lbl_sw2_12, inputs.x_lbl_sw2_13, inputs.x_lbl_sw2_14, inputs.x_lbl_sw2_15},
        {inputs.x_lbl_sw3_0, inputs.x_lbl_sw3_1, inputs.x_lbl_sw3_2, inputs.x_lbl_sw3_3, inputs.x_lbl_sw3_4, inputs.x_lbl_sw3_5, inputs.x_lbl_sw3_6, inputs.x_lbl_sw3_7, inputs.x_lbl_sw3_8, inputs.x_lbl_sw3_9, inputs.x_lbl_sw3_10, inputs.x_lbl_sw3_11, inputs.x_lbl_sw3_12, inputs.x_lbl_sw3_13, inputs.x_lbl_sw3_14, inputs.x_lbl_sw3_15},
        {inputs.x_lbl_sw4_0, inputs.x_lbl_sw4_1, inputs.x_lbl_sw4_2, inputs.x_lbl_sw4_3, inputs.x_lbl_sw4_4, inputs.x_lbl_sw4_5, inputs.x_lbl_sw4_6, inputs.x_lbl_sw4_7, inputs.x_lbl_sw4_8, inputs.x_lbl_sw4_9, inputs.x_lbl_sw4_10, inputs.x_lbl_sw4_11, inputs.x_lbl_sw4_12, inputs.x_lbl_sw4_13, inputs.x_lbl_sw4_14, inputs.x_lbl_sw4_15},
    };
    // The product box of row M (row 0 is the default product's caption).
    QWidget* const row_boxes[SELECT_ROWS] = {
        inputs.x_lbl_def_prod, inputs.cmb_prod1_sel,  inputs.cmb_prod2_sel,  inputs.cmb_prod3_sel,
        inputs.cmb_prod4_sel,  inputs.cmb_prod5_sel,  inputs.cmb_prod6_sel,  inputs.cmb_prod7_sel,
        inputs.cmb_prod8_sel,  inputs.cmb_prod9_sel,  inputs.cmb_prod10_sel, inputs.cmb_prod11_sel,
        inputs.cmb_prod12_sel, inputs.cmb_prod13_sel, inputs.cmb_prod14_sel, inputs.cmb_prod15_sel,
    };

    // By the number n of inputs set to "Product select": the label of column
    // K and row M when K <= n and M < 2^n, the column captions up to n, the
    // row-0 caption always, the product box of row M when M < 2^n.
    const auto by_n = [](QWidget* control, auto rule) {
        t_visibility v{control, {}};
        for (int n = 1; n <= DIN_COUNT; ++n)
            v.visible[n - 1] = rule(n);
        return v;
    };
    for (int k = 1; k <= DIN_COUNT; ++k) {
        for (int m = 0; m < SELECT_ROWS; ++m)
            visibility_.push_back(by_n(cells[k - 1][m], [k, m](int n) { return k <= n && m < (1 << n); }));
    }
    for (int k = 1; k <= DIN_COUNT; ++k)
        visibility_.push_back(by_n(columns_[k - 1], [k](int n) { return k <= n; }));
    for (int m = 0; m < SELECT_ROWS; ++m)
        visibility_.push_back(by_n(row_boxes[m], [m](int n) { return m < (1 << n); }));
}

void param_din_grid::refresh() const
{
    const param_location at;
    if (!at.valid()) {
        grid_->hide();
        return;
    }
    const uint16_t* param = at.params();
    int n = 0;
    for (int input = 0; input < DIN_COUNT; ++input) {
        if (param[PAR_DIN_FUN + input] == DIN_PRODUCT_SELECT) {
            columns_[n]->setText(QStringLiteral("Din-%1").arg(input + 1));
            columns_[n]->show();
            ++n;
        }
    }
    for (int k = n; k < DIN_COUNT; ++k)
        columns_[k]->hide();
    if (n == 0) {
        grid_->hide();
        return;
    }
    grid_->show();
    for (const t_visibility& v : visibility_)
        v.control->setVisible(v.visible[n - 1]);
}
