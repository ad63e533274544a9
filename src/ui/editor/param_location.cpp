/*
 * Maps param_tab rows to words of the configuration picked at construction from
 * m_stat.dev_selected. Product rows are located through the edited product's word index, and all
 * other rows index the parameter words directly.
 */
#include "editor/param_location.h"

#include "model/common_data.h"
#include "model/param_tab.h"
#include "model/register_map.h"

param_location::param_location()
    : config_(edited_config(m_stat.dev_selected))
{
}

uint16_t param_location::aout_mode_word() const
{
    return config_.edit_param[PAR_AOUT_MODE];
}

uint16_t* param_location::product_word(int w) const
{
    // When no product is edited, prod_word_idx returns a negative index and the result is nullptr.
    const int idx = prod_word_idx(edited_product(), w);
    return idx < 0 ? nullptr : config_.edit_prod + idx;
}

uint16_t* param_location::value_of(const t_param_row& row) const
{
    if (!valid())
        return nullptr;
    if (row.prod_param == IN_PRODUCT)
        return product_word(row.reg_idx);
    return config_.edit_param + row.reg_idx;
}

int param_location::decimals_of(const t_param_row& row) const
{
    if (row.val_type == PVT_FLOAT) {
        const uint16_t* decp = product_word(PRD_DECP);
        // Float rows take their decimals from the edited product's PRD_DECP word, or 0 when no
        // product is edited.
        return decp ? *decp : 0;
    }
    return row.decimals;
}
