// The device connections dialog's USB adapter section and its port problems:
// the adapters present under /dev/serial/by-id, the bindings of COM numbers
// to them in the settings folder's ports folder, and why ports did not open.

#include "devices/dlg_setup.h"
#include "ui_dlg_setup.h"

#include "comm/com_port_map.h"
#include "comm/port_problem.h"
#include "comm/usb_adapters.h"
#include "devices/port_scan.h"
#include "dialogs/dlg_box.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QApplication>
#include <QFileInfo>
#include <QListWidget>

namespace {

// Bound adapters that are unplugged are listed after the present ones, greyed.
QListWidgetItem* add_adapter_item(QListWidget* list, const QString& text, const QString& link, int com_num,
                                  bool present)
{
    auto* item = new QListWidgetItem(text, list);
    item->setData(TDlg_setup::ADAPTER_LINK_ROLE, link);
    item->setData(TDlg_setup::ADAPTER_COM_ROLE, com_num);
    item->setToolTip(link);
    if (!present)
        item->setForeground(list->palette().brush(QPalette::Disabled, QPalette::Text));
    return item;
}

// A port number that nothing uses yet: no link and no device at its standard path.
int first_free_port()
{
    for (int n = 1; n <= COM_TAB_LEN; ++n)
        if (com_link_target(n).isEmpty() && !QFileInfo::exists(com_device_path(n)))
            return n;
    return 1;
}

} // namespace

void TDlg_setup::show_port_problems()
{
    const t_dev_conn& c = common_setup.dev_conn[device_id];
    const QStringList texts = scan_problem_texts(ports.open_error, COM_TAB_LEN, c.active ? c.com_num : 0);
    ui->x_lbl_port_problem->setText(texts.join(QStringLiteral("\n")));
    ui->x_lbl_port_problem->setVisible(!texts.isEmpty());
}

void TDlg_setup::fill_adapter_list()
{
    QListWidget* list = ui->x_lst_adapters;
    list->clear();
    QStringList listed;
    for (const t_usb_adapter& a : usb_adapters()) {
        const int bound = com_bound_to(a.link);
        const QString text = bound > 0
            ? QStringLiteral("COM%1: %2  [%3]").arg(bound).arg(a.description, a.node)
            : QStringLiteral("%1  [%2]").arg(a.description, a.node);
        add_adapter_item(list, text, a.link, bound, true);
        listed << a.link;
    }
    for (int n = 1; n <= COM_TAB_LEN; ++n) {
        const QString target = com_link_target(n);
        if (is_by_id_path(target) && !listed.contains(target))
            add_adapter_item(list, QStringLiteral("COM%1: %2").arg(n).arg(com_port_note(n)), target, n, false);
    }

    if (ui->x_cmb_bind_com->count() != COM_TAB_LEN) {
        ui->x_cmb_bind_com->clear();
        for (int n = 1; n <= COM_TAB_LEN; ++n)
            ui->x_cmb_bind_com->addItem(QStringLiteral("COM%1").arg(n));
    }
    list->setCurrentRow(list->count() > 0 ? 0 : -1);
    x_lst_adaptersChange();
}

void TDlg_setup::x_lst_adaptersChange()
{
    const QListWidgetItem* item = ui->x_lst_adapters->currentItem();
    ui->x_cmd_bind->setEnabled(item != nullptr);
    ui->x_cmb_bind_com->setEnabled(item != nullptr);
    ui->x_cmd_unbind->setEnabled(item != nullptr && item->data(ADAPTER_COM_ROLE).toInt() > 0);
    if (!item)
        return;
    // Propose the number the adapter has: its binding, else the port chosen
    // above when that is this adapter, else the number that reaches it now,
    // else a number nothing uses.
    int proposed = item->data(ADAPTER_COM_ROLE).toInt();
    if (proposed == 0) {
        const QString node = QFileInfo(item->data(ADAPTER_LINK_ROLE).toString()).canonicalFilePath();
        const int chosen = ui->cmb_com->currentData(PORT_NUMBER_ROLE).toInt();
        const auto is_this_adapter = [&](int n) {
            return QFileInfo(com_device_path(n)).canonicalFilePath() == node;
        };
        if (chosen > 0 && is_this_adapter(chosen))
            proposed = chosen;
        for (int n = 1; proposed == 0 && n <= COM_TAB_LEN; ++n)
            if (is_this_adapter(n))
                proposed = n;
        if (proposed == 0)
            proposed = first_free_port();
    }
    ui->x_cmb_bind_com->setCurrentIndex(proposed - 1);
}

void TDlg_setup::x_cmd_bindClick()
{
    const QListWidgetItem* item = ui->x_lst_adapters->currentItem();
    const int com_num = ui->x_cmb_bind_com->currentIndex() + 1;
    if (!item || com_num < 1)
        return;
    const QString link = item->data(ADAPTER_LINK_ROLE).toString();
    QString error;
    // An adapter has one number: binding it anew moves its binding.
    const int before = item->data(ADAPTER_COM_ROLE).toInt();
    if (before > 0 && before != com_num && !unbind_com_port(before, error)) {
        show_error(QStringLiteral("COM%1: %2").arg(before).arg(error));
        return;
    }
    if (!bind_com_port(com_num, link, error)) {
        show_error(QStringLiteral("COM%1: %2").arg(com_num).arg(error));
        return;
    }
    rescan_ports(com_num);
}

void TDlg_setup::x_cmd_unbindClick()
{
    const QListWidgetItem* item = ui->x_lst_adapters->currentItem();
    const int com_num = item ? item->data(ADAPTER_COM_ROLE).toInt() : 0;
    if (com_num < 1)
        return;
    QString error;
    if (!unbind_com_port(com_num, error)) {
        show_error(QStringLiteral("COM%1: %2").arg(com_num).arg(error));
        return;
    }
    rescan_ports(0);
}

// After a change of the bindings: the service probes the ports again (which
// also closes the port it polls, so the next poll opens the new device), the
// lists are refilled, and the port `choose_com` is chosen for the device.
void TDlg_setup::rescan_ports(int choose_com)
{
    const int kept = ui->cmb_com->currentData(PORT_NUMBER_ROLE).toInt();
    const bool scanned = scan_ports();
    ui->cmb_com->clear();
    if (scanned)
        fill_port_list();
    const int wanted = choose_com > 0 ? choose_com : kept;
    ui->cmb_com->setCurrentIndex(ui->cmb_com->findData(wanted, PORT_NUMBER_ROLE));
    show_port_path();
    show_port_problems();
    const QString selected = ui->x_lst_adapters->currentItem()
        ? ui->x_lst_adapters->currentItem()->data(ADAPTER_LINK_ROLE).toString()
        : QString();
    fill_adapter_list();
    for (int row = 0; row < ui->x_lst_adapters->count(); ++row)
        if (ui->x_lst_adapters->item(row)->data(ADAPTER_LINK_ROLE).toString() == selected)
            ui->x_lst_adapters->setCurrentRow(row);
}
