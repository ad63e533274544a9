#include "dlg_setup.h"
#include "model/message_numbers.h"

#include "dlg_box.h"
#include "port_scan.h"
#include "service_wait.h"
#include "ui_dlg_setup.h"

#include "comm/com_port_map.h"
#include "comm/slot_handover.h"
#include "comm/usb_adapters.h"
#include "files/app_data_dir.h"
#include "files/log_file_name.h"
#include "files/log_folder.h"
#include "files/stored_text.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/bus_address.h"
#include "model/dev_conn_store.h"
#include "model/shared_access.h"
#include "text_walkers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QStyle>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// A relative log folder is shown and stored as the folder it stands for, so the
// dialog always shows where the logs go. Others are shown as they are stored
// (a drive letter stays visible until the operator replaces it).
QString shown_log_folder(const QString& stored)
{
    const QString path = disk_path(stored.trimmed());
    if (stored.trimmed().isEmpty() || has_drive_letter(stored) || !QDir::isRelativePath(path))
        return stored;
    return resolve_log_folder(stored).path;
}

// Shows each port of the drop-down list as "COMn" followed by the device path
// the number stands for, so an operator can tell the adapters apart. The item
// text itself stays "COMn".
class port_item_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString path = index.data(TDlg_setup::PORT_PATH_ROLE).toString();
        if (!path.isEmpty())
            option->text = shown_text(option->text, path);
    }

public:
    static QString shown_text(const QString& item_text, const QString& path)
    {
        return item_text + QStringLiteral("    ") + path;
    }
};

void select_index(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// "COM12" gives 12: up to three characters after "COM"; anything else gives 0.
int port_number_of(const QString& item_text)
{
    bool ok = false;
    const int n = item_text.mid(3, 3).toInt(&ok);
    return ok ? n : 0;
}

// The list holds "1" to "200" and, after them, a stored address above 200 as
// it is; each item's text is its bus address.
void fill_address_list(QComboBox* combo)
{
    combo->clear();
    for (int a = 1; a <= ADDRESS_COUNT; ++a)
        combo->addItem(QString::number(a));
}

// Selects the item of `bus_address`; an address above the list's is added to
// it, so the dialog shows what is stored and OK keeps it. No selection for an
// address no single slave can have.
void select_address(QComboBox* combo, int bus_address)
{
    if (!is_slave_address(bus_address)) {
        combo->setCurrentIndex(-1);
        return;
    }
    const QString text = QString::number(bus_address);
    int index = combo->findText(text, Qt::MatchExactly);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// The stored form (bus address - 1) of the chosen item, -1 when none.
int chosen_addr(const QComboBox* combo)
{
    bool ok = false;
    const int bus_address = combo->currentText().toInt(&ok);
    return ok && combo->currentIndex() >= 0 ? bus_address - 1 : -1;
}

} // namespace

TDlg_setup::TDlg_setup(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TDlg_setup>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::WindowModal);

    ui->cmd_dir_select->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    ui->cmb_com->setItemDelegate(new port_item_delegate(ui->cmb_com));
    ui->x_lbl_com_path->setEnabled(false); // grey: a note, not a setting

    connect(ui->chk_use_usb, &QCheckBox::toggled, this, &TDlg_setup::chk_use_usbClick);
    connect(ui->cmd_dir_select, &QToolButton::clicked, this, &TDlg_setup::cmd_dir_selectClick);
    connect(ui->cmd_ok, &QPushButton::clicked, this, &TDlg_setup::cmd_okClick);
    // The description names the device's log files: a longer one is cut at
    // the limit, typed or pasted, and the operator is told.
    ui->txt_dev_desc->setMaxLength(DEV_DESC_MAX_LEN);
    connect(ui->txt_dev_desc, &QLineEdit::inputRejected, this, &TDlg_setup::tell_description_cut);
    connect(ui->cmd_abort, &QPushButton::clicked, this, &TDlg_setup::cmd_abortClick);
    connect(ui->cmb_com, &QComboBox::currentIndexChanged, this, &TDlg_setup::show_port_path);
    connect(ui->x_lst_adapters, &QListWidget::currentRowChanged, this, &TDlg_setup::x_lst_adaptersChange);
    connect(ui->x_cmd_bind, &QPushButton::clicked, this, &TDlg_setup::x_cmd_bindClick);
    connect(ui->x_cmd_unbind, &QPushButton::clicked, this, &TDlg_setup::x_cmd_unbindClick);
}

TDlg_setup::~TDlg_setup() = default;

QLineEdit* TDlg_setup::txt_dev_desc() const { return ui->txt_dev_desc; }
QCheckBox* TDlg_setup::chk_use_usb() const { return ui->chk_use_usb; }
QComboBox* TDlg_setup::cmb_modb_addr() const { return ui->cmb_modb_addr; }
QComboBox* TDlg_setup::cmb_com() const { return ui->cmb_com; }
QLabel* TDlg_setup::x_lbl_com_path() const { return ui->x_lbl_com_path; }
QComboBox* TDlg_setup::cmb_baud() const { return ui->cmb_baud; }
QComboBox* TDlg_setup::x_cmb_parity() const { return ui->x_cmb_parity; }
QCheckBox* TDlg_setup::chk_acq_active() const { return ui->chk_acq_active; }
QLineEdit* TDlg_setup::txt_log_directory() const { return ui->txt_log_directory; }
QToolButton* TDlg_setup::cmd_dir_select() const { return ui->cmd_dir_select; }
QPushButton* TDlg_setup::cmd_ok() const { return ui->cmd_ok; }
QPushButton* TDlg_setup::cmd_abort() const { return ui->cmd_abort; }
QLabel* TDlg_setup::x_lbl_port_problem() const { return ui->x_lbl_port_problem; }
QListWidget* TDlg_setup::x_lst_adapters() const { return ui->x_lst_adapters; }
QComboBox* TDlg_setup::x_cmb_bind_com() const { return ui->x_cmb_bind_com; }
QPushButton* TDlg_setup::x_cmd_bind() const { return ui->x_cmd_bind; }
QPushButton* TDlg_setup::x_cmd_unbind() const { return ui->x_cmd_unbind; }

void TDlg_setup::open_device(int slot)
{
    device_id = slot;
    show();
    set_dlg_lang();
    restore_form();
}

void TDlg_setup::set_dlg_lang()
{
    apply_form_texts(this, FORM_NUMBER);
    // The adapter section is the program's own: the walker leaves its x_
    // controls alone, and its texts are messages.
    ui->x_grp_adapters->setTitle(get_msg_text(MSG_ADAPTERS_TITLE));
    ui->x_lbl_bind_com->setText(get_msg_text(MSG_ADAPTERS_PORT_NUMBER));
    ui->x_cmd_bind->setText(get_msg_text(MSG_ADAPTERS_BIND));
    ui->x_cmd_bind->setToolTip(get_msg_text(MSG_ADAPTERS_BIND_HINT));
    ui->x_cmd_unbind->setText(get_msg_text(MSG_ADAPTERS_RELEASE));
    ui->x_cmd_unbind->setToolTip(get_msg_text(MSG_ADAPTERS_RELEASE_HINT));

    const bool scanned = request_port_scan(this);
    ui->cmb_com->clear();
    if (scanned)
        fill_port_list();
    show_port_problems();
    fill_adapter_list();

    if (ui->cmb_modb_addr->count() != ADDRESS_COUNT)
        fill_address_list(ui->cmb_modb_addr);
}

void TDlg_setup::fill_port_list()
{
    for (int n : found_ports()) {
        const QString path = com_port_note(n);
        ui->cmb_com->addItem(QStringLiteral("COM%1").arg(n));
        const int index = ui->cmb_com->count() - 1;
        ui->cmb_com->setItemData(index, n, PORT_NUMBER_ROLE);
        ui->cmb_com->setItemData(index, path, PORT_PATH_ROLE);
        ui->cmb_com->setItemData(index, path, Qt::ToolTipRole);
    }
    ui->cmb_com->setCurrentIndex(-1);

    // The drop-down list is as wide as its longest entry with its path.
    const QFontMetrics metrics(ui->cmb_com->view()->font());
    int widest = 0;
    for (int i = 0; i < ui->cmb_com->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(port_item_delegate::shown_text(
                                      ui->cmb_com->itemText(i), ui->cmb_com->itemData(i, PORT_PATH_ROLE).toString())));
    const int frame_and_scroll_bar = 2 * ui->cmb_com->view()->frameWidth() +
                                     style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 16;
    ui->cmb_com->view()->setMinimumWidth(widest + frame_and_scroll_bar);
}

void TDlg_setup::show_port_path()
{
    const int index = ui->cmb_com->currentIndex();
    if (index >= 0) {
        ui->x_lbl_com_path->setText(ui->cmb_com->itemData(index, PORT_PATH_ROLE).toString());
        return;
    }
    // No port chosen: an existing device keeps its port (see update_form); show
    // which one, in brackets because it did not open just now.
    const t_dev_conn& c = common_setup.dev_conn[device_id];
    if (c.active && c.com_num > 0)
        ui->x_lbl_com_path->setText(QStringLiteral("(COM%1: %2)").arg(c.com_num).arg(com_port_note(c.com_num)));
    else
        ui->x_lbl_com_path->clear();
}

void TDlg_setup::restore_form()
{
    const t_dev_conn& c = common_setup.dev_conn[device_id];
    ui->txt_dev_desc->setText(c.tag);
    // A settings file written by hand or by another program may hold more.
    if (c.tag.size() > DEV_DESC_MAX_LEN)
        tell_description_cut();
    select_index(ui->cmb_baud, c.baud_idx);
    ui->cmb_com->setCurrentIndex(ui->cmb_com->findText(QStringLiteral("COM%1").arg(c.com_num), Qt::MatchExactly));
    show_port_path();
    select_index(ui->x_cmb_parity, c.parity);
    select_address(ui->cmb_modb_addr, c.addr + 1);
    ui->chk_acq_active->setChecked(c.log_active);
    ui->txt_log_directory->setText(shown_log_folder(c.log_dir));
    // A change of the box runs its click handler; it also runs when the box
    // keeps its state, so the disabled address, baud and parity boxes of a USB
    // device always show the values the adapter uses.
    ui->chk_use_usb->setChecked(c.use_usb);
    chk_use_usbClick();
}

void TDlg_setup::chk_use_usbClick()
{
    const bool usb = ui->chk_use_usb->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ui->lbl_address), static_cast<QWidget*>(ui->cmb_modb_addr),
                       static_cast<QWidget*>(ui->lbl_baud), static_cast<QWidget*>(ui->cmb_baud),
                       static_cast<QWidget*>(ui->lbl_parity), static_cast<QWidget*>(ui->x_cmb_parity)})
        w->setEnabled(!usb);
    if (usb) {
        ui->cmb_modb_addr->setCurrentIndex(ui->cmb_modb_addr->count() > 0 ? 0 : -1);
        ui->cmb_baud->setCurrentIndex(ui->cmb_baud->count() - 1);
        ui->x_cmb_parity->setCurrentIndex(ui->x_cmb_parity->count() > 0 ? 0 : -1);
    }
}

void TDlg_setup::cmd_dir_selectClick()
{
    const QString folder = QFileDialog::getExistingDirectory(this, get_msg_text(MSG_SELECT_LOG_DIR),
                                       resolve_log_folder(ui->txt_log_directory->text()).path);
    if (!folder.isEmpty())
        ui->txt_log_directory->setText(folder);
}

void TDlg_setup::tell_description_cut()
{
    show_error(get_msg_text(MSG_TEXT_TOO_LONG) + QString::number(DEV_DESC_MAX_LEN) + get_msg_text(MSG_TEXT_TRUNCATED));
}

bool TDlg_setup::check_storable(const QString& text, const QLabel* caption)
{
    if (is_storable_text(text))
        return true;
    show_error(unstorable_text_message(caption->text(), text));
    return false;
}

void TDlg_setup::cmd_okClick()
{
    if (ui->txt_dev_desc->text().isEmpty()) {
        show_error(get_msg_text(MSG_NO_DESCRIPTION));
        return;
    }
    if (ui->txt_log_directory->text().isEmpty()) {
        show_error(get_msg_text(MSG_NO_LOG_PATH));
        return;
    }
    // The settings file holds one byte per character and separates its fields
    // with "|": a text it cannot hold would corrupt every later setting.
    if (!check_storable(ui->txt_dev_desc->text(), ui->lbl_dev_desc) ||
        !check_storable(ui->txt_log_directory->text(), ui->lbl_directory))
        return;
    // A drive letter names a folder of another computer; the logs would land
    // somewhere the operator never chose.
    if (has_drive_letter(ui->txt_log_directory->text())) {
        show_error(field_message(MSG_LOG_DIR_DRIVE_LETTER, ui->lbl_directory->text(), ui->txt_log_directory->text()));
        return;
    }
    ui->txt_log_directory->setText(shown_log_folder(ui->txt_log_directory->text()));
    // Without a chosen address the device would get address 0, the
    // broadcast address: every transmitter on the line would take its
    // configuration.
    if (!is_slave_address(chosen_addr(ui->cmb_modb_addr) + 1)) {
        show_error(get_msg_text(MSG_CHOOSE_ADDRESS).arg(common_setup.dev_conn[device_id].addr + 1));
        ui->cmb_modb_addr->setFocus();
        return;
    }
    if (!confirm_shared_address())
        return;

    if (update_form()) {
        reset_dev_stat(device_id);
        // Another device or log: its next good poll starts the day with
        // cleared buffers, not with what start-up loaded for the old one.
        shared_store(m_stat.dev_stat[device_id].smp_cleared, false);
    }
    const uint8_t slot_bit = uint8_t(1u << device_id);
    resume_slots(slot_bit, ui->chk_acq_active->isChecked() ? slot_bit : 0, service_wait(this).as_request_wait());
    done(QDialog::Accepted);
}

int TDlg_setup::chosen_com_num() const
{
    // As update_form stores it: an existing device without a chosen port keeps its own.
    const t_dev_conn& c = common_setup.dev_conn[device_id];
    if (ui->cmb_com->currentIndex() < 0 && c.active)
        return c.com_num;
    return port_number_of(ui->cmb_com->currentText());
}

bool TDlg_setup::confirm_shared_address()
{
    const t_dev_conn& c = common_setup.dev_conn[device_id];
    const int com_num = chosen_com_num();
    const int addr = chosen_addr(ui->cmb_modb_addr);
    // Asked when a device comes to the address; one that stays there was
    // asked before, and its panel tells.
    if (c.active && c.com_num == com_num && c.addr == addr)
        return true;
    const int other = slot_sharing_address(device_id, com_num, addr);
    if (other < 0)
        return true;
    // Both would answer one request and log one transmitter twice; the
    // operator may still want it for a while (moving a transmitter).
    const t_dev_conn& o = common_setup.dev_conn[other];
    return ask_question(get_msg_text(MSG_ADDRESS_SHARED_ASK)
                            .arg(o.tag)
                            .arg(o.addr + 1)
                            .arg(QStringLiteral("COM%1").arg(o.com_num))) == Tdlg_box::ANSWER_YES;
}

void TDlg_setup::cmd_abortClick()
{
    done(QDialog::Rejected);
}

bool TDlg_setup::update_form()
{
    t_dev_conn& c = common_setup.dev_conn[device_id];
    const bool was_active = c.active;
    t_dev_conn next = c;
    bool changed;

    if (ui->txt_dev_desc->text() != c.tag) {
        next.tag = ui->txt_dev_desc->text();
        changed = true;
    } else {
        changed = !was_active; // a new device always counts as changed
    }

    next.baud_idx = ui->cmb_baud->currentIndex();

    // With no port chosen, an existing device keeps its port: the port of an
    // unplugged adapter is missing from the list, and editing the description
    // meanwhile must not lose it. A new device without a port gets 0.
    if (ui->cmb_com->currentIndex() >= 0 || !was_active) {
        const int com_num = port_number_of(ui->cmb_com->currentText());
        if (com_num != c.com_num) {
            next.com_num = com_num;
            changed = true;
        }
    }

    next.parity = ui->x_cmb_parity->currentIndex();

    if (chosen_addr(ui->cmb_modb_addr) != c.addr) {
        next.addr = chosen_addr(ui->cmb_modb_addr);
        changed = true;
    }

    if (ui->txt_log_directory->text() != c.log_dir) {
        next.log_dir = ui->txt_log_directory->text();
        changed = true;
    }

    next.log_active = ui->chk_acq_active->isChecked();
    next.use_usb = ui->chk_use_usb->isChecked();

    // A device in use that becomes another device or gets another log: its
    // samples so far go to the log it had before anything is rewritten, and
    // its acquisition stays off until cmd_okClick has reset the slot.
    if (was_active && changed) {
        pause_acquisition(uint8_t(1u << device_id), service_wait(this).as_request_wait());
        next.log_active = false;
    }
    store_dev_conn(device_id, next);
    return changed;
}

void TDlg_setup::done(int result)
{
    emit closed();
    QDialog::done(result);
}

static_assert(2 * TDlg_setup::DEV_DESC_MAX_LEN <= LOG_NAME_DESCRIPTION_BYTES,
              "a description the dialog takes fits whole into the log file name");
