/*
 * Fills the product combo boxes from the names stored in the products image. It keeps
 * cmb_prod_select, its default mark, the default-product check box and the group caption in line
 * with cmb_curr_prod and the edited product. Each method takes a fresh param_location, so it works
 * on the configuration selected at the time of the call. Changing the default moves the mark
 * through a new refresh_product_select.
 */
#include "editor/param_product_lists.h"

#include "ui_page_base.h"
#include "ui_page_inputs.h"
#include "ui_page_products.h"

#include "editor/param_display.h"
#include "editor/param_location.h"
#include "widgets/update_guard.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <QStringList>

namespace {

QString product_name(const param_location& at, int product)
{
    // The name is decoded from the PRD_NAME words of that product in the products image.
    return regs_to_text(at.products() + prod_word_idx(product, PRD_NAME));
}

}

param_product_lists::param_product_lists(const Ui::Tpage_base& base, const Ui::Tpage_inputs& inputs,
                                         const Ui::Tpage_products& products, const param_display& display)
    : boxes_{base.cmb_curr_prod,    inputs.cmb_prod1_sel,  inputs.cmb_prod2_sel,  inputs.cmb_prod3_sel,
             inputs.cmb_prod4_sel,  inputs.cmb_prod5_sel,  inputs.cmb_prod6_sel,  inputs.cmb_prod7_sel,
             inputs.cmb_prod8_sel,  inputs.cmb_prod9_sel,  inputs.cmb_prod10_sel, inputs.cmb_prod11_sel,
             inputs.cmb_prod12_sel, inputs.cmb_prod13_sel, inputs.cmb_prod14_sel, inputs.cmb_prod15_sel}
    , default_product_(base.cmb_curr_prod)
    , product_select_(products.cmb_prod_select)
    , default_box_(products.chk_default_prod)
    , product_group_(products.x_grp_product)
    , display_(display)
{
}

void param_product_lists::refresh_product_lists() const
{
    const update_scope filling;
    // All sixteen boxes are cleared first, so without a valid configuration they stay empty.
    for (QComboBox* box : boxes_)
        box->clear();
    const param_location at;
    if (!at.valid())
        return;
    QStringList names;
    for (int p = 0; p < PROD_COUNT; ++p)
        names.append(product_name(at, p));
    for (QComboBox* box : boxes_) {
        box->addItems(names);
        // The items are added first, so display_ can then select the box's stored choice among
        // them.
        display_.show(box);
    }
}

void param_product_lists::refresh_product_select() const
{
    const update_scope filling;
    const param_location at;
    QString labels = get_ctrl_text(QStringLiteral("cmb_prod_select"), TXT_CAPTION, FORM_MAIN);
    const int default_item = default_product_->currentIndex();
    QStringList items;
    for (int p = 0; p < PROD_COUNT; ++p) {
        // Each item joins a label from the caption text, the product name in brackets, and "
        // (default)" for the index that cmb_curr_prod currently shows.
        QString item = split_first(labels) + QStringLiteral(" [") + product_name(at, p) + u']';
        if (p == default_item)
            item += QStringLiteral(" (default)");
        items.append(item);
    }
    product_select_->clear();
    product_select_->addItems(items);
    // When an out-of-range product is edited, the index is set to -1 and nothing is chosen.
    if (m_stat.dev_selected >= 0 || at.valid()) {
        const int32_t edited = at.edited_product();
        product_select_->setCurrentIndex(is_valid_prod(edited) ? edited : -1);
    }
    default_box_->setChecked(product_select_->currentIndex() == default_item);
}

void param_product_lists::show_group_caption() const
{
    const QString selected = product_select_->currentText();
    const qsizetype bracket = selected.indexOf(u'[');
    // The caption is a space plus the item up to the bracket. For example, "Product 3 [Flour]"
    // gives " Product 3 ", which keeps the space before the bracket.
    product_group_->setTitle(u' ' + (bracket >= 0 ? selected.left(bracket) : selected));
}

bool param_product_lists::take_edited_product() const
{
    const param_location at;
    // A device's product choice is kept even before its configuration is read.
    if (m_stat.dev_selected < 0 && !at.valid())
        return false;
    // The new choice goes into the image's edited-product id, which the next showing of the page
    // reads.
    at.edited_product() = product_select_->currentIndex();
    return true;
}

void param_product_lists::make_edited_product_default() const
{
    default_box_->setChecked(true);
    default_product_->setCurrentIndex(product_select_->currentIndex());
    // The items are rebuilt so that the " (default)" mark moves to the new default product.
    refresh_product_select();
}
