#pragma once
// The device connections dialog: edits the connection settings of one device
// slot, common_setup.dev_conn[device_id] (description, USB adapter, Modbus
// address, serial port, baud rate, parity, acquisition, log folder).
//
// The dialog is opened without a modal loop through add_device / edit_device
// (device_list.h): open_device returns at once, the dialog is window-modal to
// its parent (the main window takes no input while it is open, its timer keeps
// running) and stays on top of it. Every close, by OK, Cancel, Escape or the
// window's close button, emits closed(); the main window connects it to its
// refresh_device_list.
//
// Opening scans the serial ports through the service thread (REQR_COMM_LIST),
// so the service must be running; the list shows only ports that opened, and
// beside the chosen port the device path that its COM number stands for (the
// adapter's name for a port bound to a USB adapter). Ports refused for want of
// group membership, and the device's own port when it did not open, are told
// below the fields. The adapter section lists the USB adapters present under
// /dev/serial/by-id and binds a COM number to one (dlg_setup_adapters.cpp).

#include "model/text_table.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

namespace Ui {
class TDlg_setup;
}

class TDlg_setup : public QDialog {
    Q_OBJECT

public:
    // Text-table form number of the dialog.
    static constexpr int FORM_NUMBER = FORM_DEV_SETUP;
    // Longest device description, in characters. The description names the
    // device's log files; this many characters fit whole into a file name even
    // when each takes two bytes on disk (LOG_NAME_DESCRIPTION_BYTES).
    static constexpr int DEV_DESC_MAX_LEN = 100;

    // Item data of cmb_com entries: the port number n of "COMn" and its device path.
    static constexpr int PORT_NUMBER_ROLE = Qt::UserRole;
    static constexpr int PORT_PATH_ROLE = Qt::UserRole + 1;
    // Item data of x_lst_adapters entries: the adapter's stable link and the
    // port number bound to it (0 when none).
    static constexpr int ADAPTER_LINK_ROLE = Qt::UserRole;
    static constexpr int ADAPTER_COM_ROLE = Qt::UserRole + 1;

    explicit TDlg_setup(QWidget* parent = nullptr);
    ~TDlg_setup() override;

    // The slot being edited (0..7).
    int device_id = 0;

    // Shows the dialog for `slot`, then set_dlg_lang and restore_form.
    void open_device(int slot);

    // Caption and control texts of the current language, then a fresh port
    // list (a port scan through the service thread) and the address list.
    void set_dlg_lang();
    // Puts dev_conn[device_id] into the controls.
    void restore_form();
    // Stores the controls into dev_conn[device_id]; true when a setting that
    // identifies the device or its log changed (description, port, address,
    // log folder) or the slot was not in use before. A device in use that
    // changed has its pending samples logged first and is left with
    // acquisition off; cmd_okClick resets the slot and switches it back on.
    bool update_form();

    // Controls, for the main window's tests and this dialog's.
    QLineEdit* txt_dev_desc() const;
    QCheckBox* chk_use_usb() const;
    QComboBox* cmb_modb_addr() const;
    QComboBox* cmb_com() const;
    QLabel* x_lbl_com_path() const;
    QComboBox* cmb_baud() const;
    QComboBox* x_cmb_parity() const;
    QCheckBox* chk_acq_active() const;
    QLineEdit* txt_log_directory() const;
    QToolButton* cmd_dir_select() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_abort() const;
    QLabel* x_lbl_port_problem() const;
    QListWidget* x_lst_adapters() const;
    QComboBox* x_cmb_bind_com() const;
    QPushButton* x_cmd_bind() const;
    QPushButton* x_cmd_unbind() const;

    // Event handlers, also run by the controls.
    void chk_use_usbClick();
    void cmd_dir_selectClick();
    void cmd_okClick();
    void cmd_abortClick();
    // Adapter section: proposes a port number for the selected adapter, binds
    // it (creating or replacing the COMn link of the ports folder), releases
    // the binding; both rescan the ports and choose the port for the device.
    void x_lst_adaptersChange();
    void x_cmd_bindClick();
    void x_cmd_unbindClick();

signals:
    // Emitted after every close of the dialog.
    void closed();

public slots:
    void done(int result) override;

private:
    void fill_port_list();
    void show_port_path();
    void show_port_problems();
    void fill_adapter_list();
    void rescan_ports(int choose_com);
    bool check_storable(const QString& text, const QLabel* caption);
    // Message 3 with the limit and message 4: the description was cut.
    void tell_description_cut();
    // The port number OK stores (an existing device keeps its own when none is chosen).
    int chosen_com_num() const;
    // True when no other device has the chosen port and address, or the
    // operator wants both anyway.
    bool confirm_shared_address();

    std::unique_ptr<Ui::TDlg_setup> ui;
};
