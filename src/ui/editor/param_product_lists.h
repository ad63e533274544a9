#pragma once
// The product lists of the parameter pages: the default-product box and the
// fifteen product-select boxes of the inputs page, which list the 24
// product names; the product page's choice of the edited product
// (cmb_prod_select, each product with its label, its name and the default
// mark); the default-product check box; the caption of the product group.

#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class param_display;

namespace Ui {
class Tpage_base;
class Tpage_inputs;
class Tpage_products;
}

class param_product_lists {
public:
    param_product_lists(const Ui::Tpage_base& base, const Ui::Tpage_inputs& inputs,
                        const Ui::Tpage_products& products, const param_display& display);

    // The product names into the default-product and product-select boxes,
    // each showing its stored choice; emptied without a configuration.
    void refresh_product_lists() const;
    // The items of cmb_prod_select, the edited product chosen in it, and the
    // default-product box.
    void refresh_product_select() const;
    // " " and the chosen item of cmb_prod_select up to its "[".
    void show_group_caption() const;
    // The operator chose the product to edit: true when the choice was
    // taken (the page must be shown anew).
    bool take_edited_product() const;
    // The operator clicked the default-product box: the edited product
    // becomes the default product; the box cannot be unchecked.
    void make_edited_product_default() const;

private:
    std::array<QComboBox*, 16> boxes_;   // the default-product box first
    QComboBox* default_product_;
    QComboBox* product_select_;
    QCheckBox* default_box_;
    QGroupBox* product_group_;
    const param_display& display_;
};
