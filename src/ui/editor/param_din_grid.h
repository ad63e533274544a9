#pragma once
// The product assignment grid of the inputs page (grp_prod_switch): one
// column per digital input set to "Product select", one row per combination
// of those inputs with the product chosen for it. The grid shows as many
// columns and rows as there are such inputs; none hides it.

#include <array>
#include <vector>

class QGroupBox;
class QLabel;
class QWidget;

namespace Ui {
class Tpage_inputs;
}

class param_din_grid {
public:
    explicit param_din_grid(const Ui::Tpage_inputs& inputs);

    // Columns and rows for the inputs of the edited configuration; hidden
    // without a configuration.
    void refresh() const;

    static constexpr int DIN_COUNT = 4;

private:
    // A control of the grid and its visibility for 1..4 product-select inputs.
    struct t_visibility {
        QWidget* control;
        bool visible[DIN_COUNT];
    };

    QGroupBox* grid_;
    std::array<QLabel*, DIN_COUNT> columns_;
    std::vector<t_visibility> visibility_;
};
