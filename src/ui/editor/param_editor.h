#pragma once
// The parameter editor: the five parameter pages of the main window and the
// binding of their controls to the configuration being edited (the edit
// image of the selected device, or the off-line image when none is selected).
//
// The binding is table-driven: param_tab names each bound control, the
// control itself comes from the page forms (param_controls), and the row says
// where its value lives, how it is encoded and shown, which range is allowed
// and who may change it. The editor builds the pages from their forms, wires
// the operator's changes to storing, and keeps the dependent displays (product
// lists, assignment grid, calibration rows, units, output mode) in step.
// Reading from and writing to the device is the main window's business
// (configuration transfer); nothing here touches the device.

#include <QObject>
#include <QStringList>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QWidget;
class calibration_pages;
class calibration_widgets;
class param_access_view;
class param_controls;
class param_din_grid;
class param_display;
class param_product_lists;
class param_product_rows;
class param_store;

namespace Ui {
class Tpage_base;
class Tpage_inputs;
class Tpage_batchmode;
class Tpage_outputs;
class Tpage_products;
}

class param_editor : public QObject {
    Q_OBJECT

public:
    // The page widgets the controls go into (tab_base .. tab_products), and
    // the sensor number of the main window that joins the base page.
    struct page_set {
        QWidget* base = nullptr;
        QWidget* inputs = nullptr;
        QWidget* batchmode = nullptr;
        QWidget* outputs = nullptr;
        QWidget* products = nullptr;
        QLabel* sens_label = nullptr;
        QLineEdit* sens_edit = nullptr;
    };

    param_editor(const page_set& pages, QObject* parent = nullptr);
    ~param_editor() override;

    // ---- access modes
    // User (false) or Expert (true): the access level, then every control's
    // enabling (access rows 1 and 4) and the controls only experts see.
    void set_access_level(bool expert);
    // The controls of the pages that only experts see: shown in Expert,
    // hidden in User mode.
    void apply_access_mode();
    // The access level service mode starts with and the output calibration
    // controls, shown only in service mode.
    void apply_service_mode();
    // Remembers the design heights of the groups User mode collapses, as
    // start-up does before the first apply_access_mode.
    void remember_group_heights();

    // refresh_product_lists, refresh_device_pages, refresh_aout_mode and
    // refresh_product_page, in this order.
    void refresh_pages();
    void refresh_device_pages();
    void refresh_product_page();
    void refresh_product_lists();
    void refresh_product_select();
    void refresh_din_assignment();
    void refresh_cal_points();
    void refresh_unit_labels();
    void refresh_aout_mode();
    void set_prod_crc();

    // The items of the decimals box x_cmb_decp with the decimal separator
    // in use: "0000", "000" dec_sep "0", "00" dec_sep "00".
    void fill_decimal_places_list();

    // Fills one control from the edit image or, for a container, every
    // control inside it.
    void show_params(QWidget* control);
    // Write one control back into the edit image, then show the products CRC.
    void store_edit(QLineEdit* edit);
    void store_combo(QComboBox* combo);
    void store_check(QCheckBox* check);

    // The unit names: the items of the product page's unit list (cmb_unit).
    QStringList unit_names() const;

    // The controls param_tab binds.
    const param_controls& controls() const { return *controls_; }

    // What the calibration uses of the pages: the editor shows and stores
    // the values, the calibration takes points and drives the output in
    // service mode with them, without the pages' controls.
    const calibration_pages& calibration() const;

signals:
    // "Read raw value" of calibration point 0..4 (cmd_calin_1 .. cmd_calin_5).
    void capture_wanted(int point);
    // The calibration diagram button of the product page (cmd_cal_diag).
    void diagram_wanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_pages(const page_set& pages);
    void connect_controls();

    // Event handlers.
    void exit_edit(QLineEdit* edit);
    // Any bound combo box of the parameter pages.
    void combo_chosen(QComboBox* combo);
    void cmb_prod_selectChange();
    void chk_default_prodMouseUp();
    bool check_key(QLineEdit* edit, bool numeric, QEvent* event);
    // Text fields take any character but "|"; the others take numbers.
    bool is_text_edit(const QLineEdit* edit) const;

    std::unique_ptr<Ui::Tpage_base> base_;
    std::unique_ptr<Ui::Tpage_inputs> inputs_;
    std::unique_ptr<Ui::Tpage_batchmode> batchmode_;
    std::unique_ptr<Ui::Tpage_outputs> outputs_;
    std::unique_ptr<Ui::Tpage_products> products_;
    page_set pages_;
    std::unique_ptr<param_controls> controls_;
    std::unique_ptr<param_display> display_;
    std::unique_ptr<param_store> store_;
    std::unique_ptr<param_access_view> access_;
    std::unique_ptr<param_product_lists> product_lists_;
    std::unique_ptr<param_din_grid> din_grid_;
    std::unique_ptr<param_product_rows> product_rows_;
    // The calibration's view of the pages; a child object.
    calibration_widgets* calibration_ = nullptr;
};
