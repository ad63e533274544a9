/*
 * Shows or hides the product page's calibration point rows by the edited product's point count,
 * and copies the unit chosen in the unit box into the unit labels beside the moisture values. The
 * constructor takes all the widget pointers from the generated page once. The two refresh methods
 * then read only the edited product word and the unit box, so they can run in any order after a
 * change.
 */
#include "editor/param_product_rows.h"

#include "ui_page_products.h"

#include "editor/param_location.h"

#include "model/register_map.h"

#include <algorithm>

// The rows array is sized by the class constant, so it must equal the register map's point maximum
// or the rows would not match the product's points.
static_assert(param_product_rows::MAX_CAL_PTS == PRD_MAX_CAL_PTS);

// Point N's row holds the six widgets named with N. The five calibration unit labels sit in both a
// point row and the unit list, so a hidden point also hides its unit label.
param_product_rows::param_product_rows(const Ui::Tpage_products& p)
    : count_{p.lbl_cal_pts, p.x_cmb_cal_pts}
    , points_{{
          {p.lbl_cal_1, p.txt_cal_1, p.x_lbl_cal_1_u, p.lbl_raw_1, p.txt_raw_1, p.cmd_calin_1},
          {p.lbl_cal_2, p.txt_cal_2, p.x_lbl_cal_2_u, p.lbl_raw_2, p.txt_raw_2, p.cmd_calin_2},
          {p.lbl_cal_3, p.txt_cal_3, p.x_lbl_cal_3_u, p.lbl_raw_3, p.txt_raw_3, p.cmd_calin_3},
          {p.lbl_cal_4, p.txt_cal_4, p.x_lbl_cal_4_u, p.lbl_raw_4, p.txt_raw_4, p.cmd_calin_4},
          {p.lbl_cal_5, p.txt_cal_5, p.x_lbl_cal_5_u, p.lbl_raw_5, p.txt_raw_5, p.cmd_calin_5},
      }}
    , unit_labels_{p.x_lbl_rng_beg_u,  p.x_lbl_rng_end_u,  p.x_lbl_al1_u1,     p.x_lbl_al1_u2,
                   p.x_lbl_al1_u3,     p.x_lbl_al2_u1,     p.x_lbl_al2_u2,     p.x_lbl_al2_u3,
                   p.x_lbl_al_aout_u1, p.x_lbl_al_aout_u2, p.x_lbl_al_aout_u3, p.x_lbl_cal_1_u,
                   p.x_lbl_cal_2_u,    p.x_lbl_cal_3_u,    p.x_lbl_cal_4_u,    p.x_lbl_cal_5_u}
    , unit_box_(p.cmb_unit)
{
}

void param_product_rows::refresh_cal_points() const
{
    // The diagram button is no point's and stays visible.
    for (QWidget* control : count_)
        control->show();
    const uint16_t* count = param_location().product_word(PRD_CAL_PTS);
    // With no product word the count falls back to 2 rows. A stored 0 shows 2 rows, 3 shows 3, and
    // 7 shows 5.
    const int c = std::clamp(count ? int(*count) : MIN_CAL_PTS, MIN_CAL_PTS, MAX_CAL_PTS);
    for (int point = 1; point <= MAX_CAL_PTS; ++point) {
        // Points are numbered from 1, so point N uses array index N-1.
        for (QWidget* control : points_[point - 1])
            control->setVisible(point <= c);
    }
}

void param_product_rows::refresh_unit_labels() const
{
    const QString unit = unit_box_->currentText();
    for (QLabel* label : unit_labels_)
        label->setText(unit);
}
