#pragma once
// Rows of the product page that follow the edited product: the calibration
// point rows of grp_calib, as many as the product has points (2..5), and the
// unit labels beside the moisture values, which show the unit chosen in
// cmb_unit.

#include <array>

class QComboBox;
class QLabel;
class QWidget;

namespace Ui {
class Tpage_products;
}

class param_product_rows {
public:
    explicit param_product_rows(const Ui::Tpage_products& products);

    // The rows of the edited product's calibration points; a count outside
    // 2..5 shows 2 or 5 rows.
    void refresh_cal_points() const;
    // The unit of cmb_unit into every unit label.
    void refresh_unit_labels() const;

    static constexpr int MIN_CAL_PTS = 2;
    static constexpr int MAX_CAL_PTS = 5;
    static constexpr int CONTROLS_PER_POINT = 6;

private:
    // The point count box with its label, shown with any count.
    std::array<QWidget*, 2> count_;
    // The six controls of each calibration point, point 1 first.
    std::array<std::array<QWidget*, CONTROLS_PER_POINT>, MAX_CAL_PTS> points_;
    std::array<QLabel*, 16> unit_labels_;
    QComboBox* unit_box_;
};
