#pragma once
// Storing what the operator changed on the parameter pages: the text of an
// edit is parsed, checked against its row's range and written into the edit
// image (a refused entry is told in an error box and stores nothing); a
// combo box stores its item index, a check box its bit. The edit shows the
// stored value afterwards.

class QCheckBox;
class QComboBox;
class QLineEdit;
class param_controls;

class param_store {
public:
    explicit param_store(const param_controls& controls);

    // Each writes one control back; a control without a row or without a
    // value location stores nothing.
    void store_edit(QLineEdit* edit) const;
    void store_combo(QComboBox* combo) const;
    void store_check(QCheckBox* check) const;

private:
    const param_controls& controls_;
};
