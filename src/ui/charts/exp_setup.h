#pragma once
// The export setup dialog: chooses the decimal point and the field separator
// of the chart data export. Both boxes are editable: the operator picks an
// item or types any text, and the text is stored as it stands in
// common_setup.decp_separator and field_separator (saved with the settings at
// shutdown). The dialog is not modal; the main window stays usable and an
// export started meanwhile uses the stored settings, not the boxes.

#include "model/text_table.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace Ui {
class Texp_setup;
}

class Texp_setup : public QDialog {
    Q_OBJECT

public:
    // Text-table form number of the dialog.
    static constexpr int FORM_NUMBER = FORM_EXP_SETUP;

    explicit Texp_setup(QWidget* parent = nullptr);
    ~Texp_setup() override;

    // set_captions, restore_form, then shows the dialog without waiting.
    void open_dialog();

    // Caption and control texts of the current language; the two boxes keep
    // their items, which are the same in every language.
    void set_captions();
    // The boxes show the stored separator texts.
    void restore_form();

    QComboBox* x_cmb_decp() const;
    QComboBox* x_cmb_fsep() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_cancel() const;

public slots:
    // Escape and the window's close button: close without storing.
    void reject() override;

private:
    void cmd_okClick();
    void cmd_cancelClick();

    std::unique_ptr<Ui::Texp_setup> ui;
};
