#pragma once
// The parameter editor: the five parameter pages of the main window and the
// binding of their controls to the configuration being edited (the edit
// image of the selected device, or the off-line image when none is selected).
//
// The binding is table-driven: a control is found in param_tab by its name,
// and the row says where its value lives, how it is encoded and shown, which
// range is allowed and who may change it. show_params fills controls from the
// edit image; one store handler per control type writes a changed control
// back at once. Reading from and writing to the device is the main window's
// business (configuration transfer); nothing here touches the device.
//
// The editor builds the pages' controls from its Designer forms into the page
// widgets it is given and finds every bound control by name.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
struct t_param_row;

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
    // The page widgets the controls go into (tab_base .. tab_products).
    struct page_set {
        QWidget* base = nullptr;
        QWidget* inputs = nullptr;
        QWidget* batchmode = nullptr;
        QWidget* outputs = nullptr;
        QWidget* products = nullptr;
    };

    param_editor(const page_set& pages, QObject* parent = nullptr);
    ~param_editor() override;

    // A configuration is at hand: the selected device's has been read, or
    // off-line a parameter set has been loaded.
    static bool config_valid();
    // Who may change a control with this access code (0 everyone, 1 expert,
    // 2 service mode, 3 a device is selected, 4 a device in expert and
    // service mode).
    static bool access_allowed(uint8_t access);

    // ---- access modes
    // User (false) or Expert (true): the access level, then every control's
    // enabling (access rows 1 and 4) and the controls only experts see.
    void set_access_level(bool expert);
    // The controls of the pages that only experts see (the serial interface,
    // the alarms, the screw filter, the products CRC): shown in Expert,
    // hidden (the alarm group collapsed) in User mode.
    void apply_access_mode();
    // The access level service mode starts with (Expert, else User) and the
    // output calibration controls, shown only in service mode.
    void apply_service_mode();
    // Remembers the design heights of the groups User mode collapses (their
    // Tag), as start-up does before the first apply_access_mode.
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
    // Write one control back into the edit image.
    void store_edit(QLineEdit* edit);
    void store_combo(QComboBox* combo);
    void store_check(QCheckBox* check);

    // A control of the pages by name (nullptr when there is none).
    QWidget* control(const QString& name) const;

    // The unit names: the items of the product page's unit list (cmb_unit).
    QStringList unit_names() const;

    // The pages' controls, for the windows that work with them.
    const Ui::Tpage_outputs& outputs_page() const { return *outputs_; }
    const Ui::Tpage_products& products_page() const { return *products_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_pages(const page_set& pages);
    void connect_controls();
    void show_control(QWidget* control);
    uint16_t* row_value_ptr(const t_param_row& row) const;

    // Event handlers.
    void exit_edit(QLineEdit* edit);
    // Any combo box of the parameter pages.
    void combo_chosen(QComboBox* combo);
    void cmb_prod_selectChange();
    void chk_default_prodMouseUp();
    bool check_key(QLineEdit* edit, bool numeric, QEvent* event);

    std::unique_ptr<Ui::Tpage_base> base_;
    std::unique_ptr<Ui::Tpage_inputs> inputs_;
    std::unique_ptr<Ui::Tpage_batchmode> batchmode_;
    std::unique_ptr<Ui::Tpage_outputs> outputs_;
    std::unique_ptr<Ui::Tpage_products> products_;
    page_set pages_;
};
