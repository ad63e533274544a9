#pragma once
// Showing the configuration being edited: fills each bound control from the
// value its param_tab row locates, formatted by the row's encoding, and
// enables it by the row's access rule. Without a configuration every bound
// control is emptied and disabled.

class QCheckBox;
class QComboBox;
class QWidget;
class param_controls;

class param_display {
public:
    // The default-product box is no row of param_tab: it is checked when
    // the edited product (`product_select`) is the default (`default_product`).
    struct default_box {
        QCheckBox* box = nullptr;
        QComboBox* product_select = nullptr;
        QComboBox* default_product = nullptr;
    };

    param_display(const param_controls& controls, default_box default_product);

    // Fills one control or, for a container, every control inside it, in
    // child order.
    void show(QWidget* control) const;

private:
    void show_control(QWidget* control) const;
    void show_default_box() const;

    const param_controls& controls_;
    default_box default_;
};
