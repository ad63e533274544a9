/*
 * Builds the five parameter pages from their forms and hands the forms' controls to helper objects
 * that show, store, restrict, list and lay out the parameter values, forwarding most public calls
 * to them. Operator input reaches storing by three routes: line edits through the event filter
 * (Enter or leaving the field commits, Escape shows the stored value again), bound combo boxes
 * through activated, and check boxes through clicked. Each store is followed by a new products
 * CRC, and some stores also refresh the displays that depend on the changed control. The refresh
 * methods fill controls inside an update_scope, and the handlers do nothing while upd_in_progress
 * is set.
 */
#include "editor/param_editor.h"

#include "ui_page_base.h"
#include "ui_page_batchmode.h"
#include "ui_page_inputs.h"
#include "ui_page_outputs.h"
#include "ui_page_products.h"

#include "editor/calibration_widgets.h"
#include "editor/page_pictures.h"
#include "editor/param_access.h"
#include "editor/param_controls.h"
#include "editor/param_din_grid.h"
#include "editor/param_display.h"
#include "editor/param_location.h"
#include "editor/param_product_lists.h"
#include "editor/param_product_rows.h"
#include "editor/param_store.h"
#include "widgets/numeric_key_filter.h"
#include "widgets/update_guard.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/param_tab.h"
#include "model/products_crc.h"
#include "model/regional_separators.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
    build_pages(pages);
    // The parts take the forms' controls, so they follow the forms' setup.
    controls_ = std::make_unique<param_controls>(*base_, *inputs_, *batchmode_, *outputs_, *products_);
    // The default-product check box is compared against cmb_prod_select (the product being edited)
    // and cmb_curr_prod (the default product).
    display_ = std::make_unique<param_display>(
        *controls_, param_display::default_box{products_->chk_default_prod, products_->cmb_prod_select,
                                               base_->cmb_curr_prod});
    store_ = std::make_unique<param_store>(*controls_);
    access_ = std::make_unique<param_access_view>(*base_, *outputs_, *products_);
    product_lists_ = std::make_unique<param_product_lists>(*base_, *inputs_, *products_, *display_);
    din_grid_ = std::make_unique<param_din_grid>(*inputs_);
    product_rows_ = std::make_unique<param_product_rows>(*products_);
    // This forwards to access_, so it has to follow access_'s creation, and it has to run before
    // any apply_access_mode.
    remember_group_heights();
    connect_controls();
    // The calibration object gets the editor as its QObject parent, so Qt deletes it together with
    // the editor; the raw pointer is never deleted here.
    calibration_ = new calibration_widgets(
        {
            .x_cmb_cal_pts = products_->x_cmb_cal_pts,
            .txt_cal = {products_->txt_cal_1, products_->txt_cal_2, products_->txt_cal_3, products_->txt_cal_4,
                        products_->txt_cal_5},
            .scr_cal_4ma = outputs_->scr_cal_4ma,
            .scr_cal_20ma = outputs_->scr_cal_20ma,
            .cmd_calout_4 = outputs_->cmd_calout_4,
            .cmd_calout_20 = outputs_->cmd_calout_20,
            .x_lbl_cal_4ma_val = outputs_->x_lbl_cal_4ma_val,
            .x_lbl_cal_20ma_val = outputs_->x_lbl_cal_20ma_val,
            .cmb_aout_mode = outputs_->cmb_aout_mode,
        },
        this);
}

param_editor::~param_editor() = default;

void param_editor::build_pages(const page_set& pages)
{
    // Each form is set up on a fresh child of the page, which a zero-margin layout stretches over
    // the whole page.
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

    // The batch timing picture is drawn to the label's minimum size.
    batchmode_->img_batch->setPixmap(batch_timing_picture(batchmode_->img_batch->minimumSize()));
    products_->cmd_cal_diag->setIcon(calibration_diagram_icon());

    // The sensor number (shown by the status display while a device is
    // selected) joins the fields of the base page in the row kept for it.
    if (pages.sens_label && pages.sens_edit) {
        base_->lay_base_fields->addWidget(pages.sens_label, 4, 0);
        base_->lay_base_fields->addWidget(pages.sens_edit, 4, 1);
        pages.sens_edit->setMinimumWidth(base_->txt_dev_sernum->minimumWidth());
        pages.sens_edit->setMaximumWidth(base_->txt_dev_sernum->maximumWidth());
    }
}

void param_editor::connect_controls()
{
    // Only controls that param_tab binds are wired here. cmb_prod_select gets its own handler
    // because choosing in it changes which product is edited instead of storing a value.
    for (const t_bound_control& bound : controls_->all()) {
        if (auto* edit = qobject_cast<QLineEdit*>(bound.widget)) {
            edit->installEventFilter(this);
        } else if (auto* combo = qobject_cast<QComboBox*>(bound.widget)) {
            if (combo == products_->cmb_prod_select)
                connect(combo, &QComboBox::activated, this, &param_editor::cmb_prod_selectChange);
            else
                connect(combo, &QComboBox::activated, this, [this, combo] { combo_chosen(combo); });
        } else if (auto* check = qobject_cast<QCheckBox*>(bound.widget)) {
            // Each bound check box stores its state when clicked, unless the editor is filling
            // controls.
            connect(check, &QCheckBox::clicked, this, [this, check] {
                if (!upd_in_progress)
                    store_check(check);
            });
        }
    }
    // The sensor number is edited like a field without a row: its key
    // filter and exit, but nothing is stored.
    if (pages_.sens_edit)
        pages_.sens_edit->installEventFilter(this);
    // The default-product box is not a param_tab row, so it is wired separately; its handler
    // stores cmb_curr_prod instead of the box.
    connect(products_->chk_default_prod, &QCheckBox::clicked, this, &param_editor::chk_default_prodMouseUp);

    const std::array<QPushButton*, 5> calin{products_->cmd_calin_1, products_->cmd_calin_2, products_->cmd_calin_3,
                                            products_->cmd_calin_4, products_->cmd_calin_5};
    // The loop index is captured by value, so cmd_calin_1 emits point 0 and cmd_calin_5 emits
    // point 4.
    for (int point = 0; point < int(calin.size()); ++point)
        connect(calin[point], &QPushButton::clicked, this, [this, point] { emit capture_wanted(point); });
    connect(products_->cmd_cal_diag, &QPushButton::clicked, this, &param_editor::diagram_wanted);
}

const calibration_pages& param_editor::calibration() const
{
    return *calibration_;
}

// ---------------------------------------------------------------------------
// Access modes

void param_editor::set_access_level(bool expert)
{
    // Expert sets acc_level to 1 and User sets it to 0. The pages are shown again before the
    // access mode is applied, so the enabling by access rule follows the new level.
    m_stat.acc_level = expert ? 1 : 0;
    refresh_device_pages();
    refresh_product_page();
    apply_access_mode();
}

void param_editor::apply_access_mode()
{
    access_->apply_access_mode();
}

void param_editor::apply_service_mode()
{
    access_->apply_service_mode();
}

void param_editor::remember_group_heights()
{
    access_->remember_group_heights();
}

QStringList param_editor::unit_names() const
{
    QStringList names;
    for (int i = 0; i < products_->cmb_unit->count(); ++i)
        names << products_->cmb_unit->itemText(i);
    return names;
}

// ---------------------------------------------------------------------------
// Showing and storing

void param_editor::show_params(QWidget* control)
{
    display_->show(control);
}

void param_editor::store_edit(QLineEdit* edit)
{
    store_->store_edit(edit);
    // A store can change a product word, so the CRC label is recomputed after each store.
    set_prod_crc();
}

void param_editor::store_combo(QComboBox* combo)
{
    store_->store_combo(combo);
    set_prod_crc();
}

void param_editor::store_check(QCheckBox* check)
{
    store_->store_check(check);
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
    // The product name appears in the items of cmb_prod_select and in every product list, so both
    // are rebuilt after a new name is stored.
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
    // Any of the four input-function boxes changes the input assignment grid.
    const bool din_function = combo == inputs_->cmb_din1_fun || combo == inputs_->cmb_din2_fun ||
                              combo == inputs_->cmb_din3_fun || combo == inputs_->cmb_din4_fun;
    if (combo == base_->cmb_curr_prod)
        refresh_product_select();
    else if (din_function)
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
    // take_edited_product returns false when no device is selected and no configuration is loaded;
    // the page is then left as it is.
    if (product_lists_->take_edited_product())
        refresh_product_page();
}

void param_editor::chk_default_prodMouseUp()
{
    if (upd_in_progress)
        return;
    // The default product is chosen by checking, never by unchecking.
    product_lists_->make_edited_product_default();
    // The default product has become the edited product's index in cmb_curr_prod; storing that box
    // writes the index into the image and updates the CRC.
    store_combo(base_->cmb_curr_prod);
}

// The field's row is looked up by control name. The sensor number has no row but takes text. A
// field without a row is treated as numeric.
bool param_editor::is_text_edit(const QLineEdit* edit) const
{
    if (edit == pages_.sens_edit)
        return true;
    const QString name = controls_->name_of(edit);
    for (const t_param_row& row : param_tab) {
        if (row.ctrl_name == name)
            return row.val_type == PVT_TEXT;
    }
    return false;
}

bool param_editor::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);
    // The result of check_key is returned, so Enter, Escape and refused keys never reach the edit.
    if (event->type() == QEvent::KeyPress)
        return check_key(edit, !is_text_edit(edit), event);
    if (event->type() == QEvent::FocusOut) {
        // Leaving the field commits it; a window or popup taking the focus
        // for a moment does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tabbing to another field commits the edit. Switching to another window or opening a
        // popup does not.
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
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        exit_edit(edit);
        return true;
    }
    if (key->key() == Qt::Key_Escape) {
        show_params(edit);
        return true;
    }
    if (numeric)
        return numeric_key_filter::refuses_key(edit, key, true);
    return key->text().contains(u'|');
}

// ---------------------------------------------------------------------------
// Pages and dependent displays

void param_editor::fill_decimal_places_list()
{
    QComboBox* decimals = products_->x_cmb_decp;
    decimals->clear();
    decimals->addItem(QStringLiteral("0000"));
    // With dec_sep "," the items are "0000", "000,0" and "00,00", so a box index is the number of
    // decimals.
    decimals->addItem(QStringLiteral("000") + dec_sep + u'0');
    decimals->addItem(QStringLiteral("00") + dec_sep + QStringLiteral("00"));
}

void param_editor::refresh_pages()
{
    refresh_product_lists();
    refresh_device_pages();
    refresh_aout_mode();
    refresh_product_page();
}

void param_editor::refresh_device_pages()
{
    // The device pages are filled while the scope is alive, so the handlers ignore the changes
    // that filling causes.
    const update_scope filling;
    for (QWidget* page : {pages_.base, pages_.inputs, pages_.batchmode, pages_.outputs})
        show_params(page);
    refresh_din_assignment();
}

void param_editor::refresh_product_page()
{
    {
        const update_scope filling;
        show_params(pages_.products);
        refresh_cal_points();
        refresh_unit_labels();
    }
    // The CRC, the group caption and the product choice are updated after the scope ends.
    set_prod_crc();
    product_lists_->show_group_caption();
    refresh_product_select();
}

void param_editor::refresh_product_lists()
{
    product_lists_->refresh_product_lists();
}

void param_editor::refresh_product_select()
{
    product_lists_->refresh_product_select();
}

void param_editor::refresh_din_assignment()
{
    din_grid_->refresh();
}

void param_editor::refresh_cal_points()
{
    product_rows_->refresh_cal_points();
}

void param_editor::refresh_unit_labels()
{
    product_rows_->refresh_unit_labels();
}

void param_editor::refresh_aout_mode()
{
    // Their texts depend on the output mode.
    for (QLabel* label : {outputs_->lbl_cal_4ma, outputs_->lbl_cal_20ma, outputs_->lbl_aout_err_u})
        label->setText(get_ctrl_text(label->objectName(), TXT_CAPTION, FORM_MAIN));
    const update_scope filling;
    // Their rows depend on the output mode.
    show_params(outputs_->txt_aout_err);
    show_params(outputs_->scr_cal_4ma);
    show_params(outputs_->scr_cal_20ma);
}

void param_editor::set_prod_crc()
{
    // The CRC is computed over the product words of the configuration that is edited at this
    // moment.
    products_->x_lbl_prod_crc->setText(products_crc_text(param_location().products()));
}
