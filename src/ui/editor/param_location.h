#pragma once
// Where the value of a param_tab row lives in the configuration being edited:
// the edit image of the selected device, or the off-line image when no device
// is selected. A param_location is taken for one step of showing or storing;
// it points into the images, so it sees every change made through it.

#include "model/edited_config.h"

#include <cstdint>

struct t_param_row;

class param_location {
public:
    // The configuration the pages edit now (m_stat.dev_selected).
    param_location();

    // A configuration is at hand: the selected device's has been read, or
    // off-line a parameter set has been loaded.
    bool valid() const { return config_.valid; }

    uint16_t* params() const { return config_.edit_param; }
    uint16_t* products() const { return config_.edit_prod; }
    // The product the product page shows.
    int32_t& edited_product() const { return *config_.ed_prod_id; }

    // Parameter word 0, the analog output mode, that decides between the
    // paired rows of param_tab.
    uint16_t aout_mode_word() const;
    // Word w of the edited product, nullptr when no product is edited.
    uint16_t* product_word(int w) const;

    // The value a row is bound to; nullptr without a valid configuration or
    // without an edited product for a product row.
    uint16_t* value_of(const t_param_row& row) const;
    // The decimals a row is shown with: the edited product's for floats,
    // the row's own for every other encoding.
    int decimals_of(const t_param_row& row) const;

private:
    t_edited_config config_;
};
