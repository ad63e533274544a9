// The device dialog's stable port numbers and port problems, with the real
// service probing the ports: the USB adapters of a by-id folder are listed,
// binding one to a COM number creates the link in the settings folder's ports
// folder and chooses that port for the device; an unplugged bound adapter
// shows as absent and its missing device is named; a port the account may
// not open names the group and the command.

#include "operator_steps.h"
#include "box_answers.h"
#include "devices/device_list.h"
#include "devices/dlg_setup.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "comm/usb_adapters.h"
#include "files/app_data_dir.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/pty_device.h"
#include "support/refusing_port_probe.h"
#include "support/temp_data_home.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>

namespace {

// Link names that pty_device creates under the temporary by-id folder. The expected label for the
// first, "FTDI FT232R USB UART A50285BI", matches the middle part of its name with underscores
// shown as spaces.
const QString FTDI = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString CH340 = QStringLiteral("usb-1a86_USB_Serial-if00-port0");

// Device-list host that ignores selection and refresh requests, so add_device and edit_device can
// drive the dialog without a main window's device list behind it.
struct quiet_host : device_list_host {
    void select_device(int) override {}
    void refresh_device_list() override {}
};

// Collects every row's text in list order, so a whole list can be compared at once or searched for
// one expected entry.
QStringList item_texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Finds a row by the link path stored under ADAPTER_LINK_ROLE rather than by its text, because the
// text gains a "COMn:" prefix once the adapter is bound. Returns -1 when no row holds that link.
int row_of(const QListWidget* list, const QString& link)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(TDlg_setup::ADAPTER_LINK_ROLE).toString() == link)
            return i;
    return -1;
}

} // namespace

class test_dlg_setup_adapters : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    // Temporary folder set as both the by-id root and the sysfs root. Each pty_device made through
    // adapter() puts its link here, and the link lasts only as long as that object.
    std::unique_ptr<QTemporaryDir> by_id;
    // Folder in which binding creates the COMn links. It is computed in init from the temporary
    // data home and handed to set_ports_folder.
    QString ports;
    // Records every message box the dialog shows; a successful bind is expected to leave it empty.
    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<QWidget> main_window;
    std::unique_ptr<TDlg_setup> dlg;
    std::unique_ptr<TModbSerial> master;
    // Built from *master, so cleanup resets it before master to keep it from outliving the serial
    // master it refers to.
    std::unique_ptr<com_service> service;
    quiet_host host;

    // Full path of a by-id link. This is the value rows keep under ADAPTER_LINK_ROLE and what
    // com_link_target returns for a bound number.
    QString adapter(const QString& name) const { return QDir(by_id->path()).filePath(name); }

private slots:
    // Resets the global setup, request state and texts for each test function, then points the
    // ports, by-id and sysfs roots at temporary folders. The dialog and the serial service are
    // created after that, and the service is started last.
    void init()
    {
        common_setup = t_common_setup{};
        init_req_state();
        home = std::make_unique<temp_data_home>();
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        // The ports folder sits in the configuration folder of the temporary data home, so links
        // made by binding never touch the real one.
        ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
        set_ports_folder(ports);
        by_id = std::make_unique<QTemporaryDir>();
        set_by_id_root(by_id->path());
        set_sysfs_root(by_id->path());   // no kernel descriptions: names from the links
        boxes = std::make_unique<box_answers>();
        main_window = std::make_unique<QWidget>();
        main_window->resize(800, 600);
        main_window->show();
        dlg = std::make_unique<TDlg_setup>(main_window.get());
        master = std::make_unique<TModbSerial>();
        service = std::make_unique<com_service>(*master);
        service->start();
    }

    // Tears down in reverse order: the service before its master, and the dialog before its parent
    // window. It then clears the probe and the three roots so the next test function starts from
    // the defaults.
    void cleanup()
    {
        service.reset();
        master.reset();
        dlg.reset();
        main_window.reset();
        boxes.reset();
        set_port_open_probe({});
        set_ports_folder(QString());
        set_by_id_root(QString());
        set_sysfs_root(QString());
        by_id.reset();
        home.reset();
    }

    // Two adapters are plugged in. The FTDI one is bound to COM5, saved as the device's port,
    // moved to COM7 and finally released.
    void binding_an_adapter_links_it_and_chooses_its_port()
    {
        pty_device ftdi(adapter(FTDI).toStdString());
        pty_device ch340(adapter(CH340).toStdString());
        QVERIFY(add_device(host, *dlg));

        QListWidget* list = dlg->x_lst_adapters();
        // Both links exist in the by-id folder, so both adapters are listed before anything is
        // bound.
        QCOMPARE(list->count(), 2);
        const int row = row_of(list, adapter(FTDI));
        QVERIFY(row >= 0);
        QVERIFY2(list->item(row)->text().startsWith(QStringLiteral("FTDI FT232R USB UART A50285BI")),
                 qPrintable(list->item(row)->text()));
        // Before the FTDI row is chosen, the release button must not be offered for it: either it
        // is disabled or another row is current.
        QVERIFY(!dlg->x_cmd_unbind()->isEnabled() || list->currentRow() != row);

        list->setCurrentRow(row);
        // Port numbers start at COM1 in index 0, so index 4 is COM5, just as index 6 is COM7
        // further on.
        dlg->x_cmb_bind_com()->setCurrentIndex(4);   // COM5
        QTest::mouseClick(dlg->x_cmd_bind(), Qt::LeftButton);

        // Binding creates ports/COM5 as a symbolic link whose target is the adapter's by-id link.
        const QFileInfo link(ports + QStringLiteral("/COM5"));
        QVERIFY(link.isSymLink());
        QCOMPARE(com_link_target(5), adapter(FTDI));
        QCOMPARE(dlg->cmb_com()->currentText(), QStringLiteral("COM5"));
        // The path label names the adapter, not its device node.
        QCOMPARE(dlg->x_lbl_com_path()->text(), QStringLiteral("FTDI FT232R USB UART A50285BI"));
        // A bound row reads "COMn: name  [node]", where the node is the canonical path of the pty
        // slave the by-id link resolves to.
        QVERIFY2(item_texts(list).contains(QStringLiteral("COM5: FTDI FT232R USB UART A50285BI  [%1]")
                                               .arg(QFileInfo(QString::fromStdString(ftdi.slave_path()))
                                                        .canonicalFilePath())),
                 qPrintable(item_texts(list).join(u'|')));
        QVERIFY(boxes->shown.isEmpty());

        dlg->txt_dev_desc()->setText(QStringLiteral("Dryer"));
        // OK stores the new device in slot 0 with the bound number 5.
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(common_setup.dev_conn[0].com_num, 5);

        // Binding the same adapter to another number moves the binding.
        edit_device(host, *dlg, 0);
        // Reopening the dialog rebuilds the list, so the FTDI row is looked up again by its link.
        list->setCurrentRow(row_of(list, adapter(FTDI)));
        // A bound adapter proposes its own number in the bind combo, and its release button
        // becomes available.
        QCOMPARE(dlg->x_cmb_bind_com()->currentText(), QStringLiteral("COM5"));   // proposed: its number
        QVERIFY(dlg->x_cmd_unbind()->isEnabled());
        // Rebinding to COM7 (index 6) creates COM7, removes COM5, and the device's port follows to
        // COM7.
        dlg->x_cmb_bind_com()->setCurrentIndex(6);
        dlg->x_cmd_bindClick();
        QCOMPARE(com_link_target(7), adapter(FTDI));
        QCOMPARE(com_link_target(5), QString());
        QCOMPARE(dlg->cmb_com()->currentText(), QStringLiteral("COM7"));
        // Releasing removes the COM7 link. Aborting then leaves the device saved earlier with port
        // 5.
        dlg->x_cmd_unbindClick();
        QCOMPARE(com_link_target(7), QString());
        dlg->cmd_abortClick();
    }

    // The adapter section and the port problems come from the text table, so
    // a language pack covers them.
    void the_adapter_section_follows_the_language_in_use()
    {
        // The adapter exists only long enough to bind COM4; after the reset its link is gone,
        // leaving one bound but absent entry.
        auto ftdi = std::make_unique<pty_device>(adapter(FTDI).toStdString());
        QString error;
        QVERIFY(bind_com_port(4, adapter(FTDI), error));
        ftdi.reset();
        // These rows are changed before add_device builds the dialog, so the adapter section and
        // the absent suffix read the new texts.
        curr_texts[MSG_ROW_BASE + MSG_ADAPTERS_TITLE] = QStringLiteral("USB-Adapter");
        curr_texts[MSG_ROW_BASE + MSG_ADAPTERS_BIND] = QStringLiteral("Binden");
        curr_texts[MSG_ROW_BASE + MSG_ADAPTERS_RELEASE_HINT] = QStringLiteral("Bindung l\u00F6sen");
        curr_texts[MSG_ROW_BASE + MSG_PORT_ADAPTER_ABSENT] = QStringLiteral("fehlt");
        QVERIFY(add_device(host, *dlg));

        QCOMPARE(dlg->findChild<QGroupBox*>(QStringLiteral("x_grp_adapters"))->title(), QStringLiteral("USB-Adapter"));
        QCOMPARE(dlg->x_cmd_bind()->text(), QStringLiteral("Binden"));
        QCOMPARE(dlg->x_cmd_unbind()->toolTip(), QStringLiteral("Bindung l\u00F6sen"));
        // No row is changed for the release button's caption, so it keeps its built-in text while
        // its tool tip follows the table.
        QCOMPARE(dlg->x_cmd_unbind()->text(), QStringLiteral("Release"));   // left as built in
        QCOMPARE(item_texts(dlg->x_lst_adapters()), QStringList{QStringLiteral("COM4: FTDI FT232R USB UART A50285BI - fehlt")});
        dlg->cmd_abortClick();
        // Puts the default texts back so the changed rows do not reach later test functions; init
        // resets them as well.
        reset_texts();
    }

    void an_unplugged_bound_adapter_shows_as_absent()
    {
        auto ftdi = std::make_unique<pty_device>(adapter(FTDI).toStdString());
        QString error;
        QVERIFY(bind_com_port(4, adapter(FTDI), error));
        // The device in slot 0 is active, logs into the temporary home and uses COM4, the number
        // bound just before.
        t_dev_conn c;
        c.active = true;
        c.log_active = true;
        c.tag = QStringLiteral("Mixer");
        c.com_num = 4;
        c.log_dir = home->path();
        common_setup.dev_conn[0] = c;

        ftdi.reset();   // unplugged: its by-id link goes with it
        QVERIFY(!QFileInfo::exists(adapter(FTDI)));
        edit_device(host, *dlg, 0);

        // An absent adapter's number is not offered in the port combo. The path label still shows
        // the binding in parentheses, marked absent.
        QCOMPARE(dlg->cmb_com()->findText(QStringLiteral("COM4")), -1);
        QCOMPARE(dlg->x_lbl_com_path()->text(), QStringLiteral("(COM4: FTDI FT232R USB UART A50285BI - absent)"));
        QCOMPARE(item_texts(dlg->x_lst_adapters()), QStringList{QStringLiteral("COM4: FTDI FT232R USB UART A50285BI - absent")});
        // The problem label is visible and names the missing device by its by-id path.
        const QString problem = dlg->x_lbl_port_problem()->text();
        QVERIFY(dlg->x_lbl_port_problem()->isVisible());
        QVERIFY2(problem.contains(QStringLiteral("COM4: the device %1 does not exist").arg(adapter(FTDI))),
                 qPrintable(problem));
        dlg->cmd_abortClick();
    }

    void a_refused_port_names_the_group_and_the_command()
    {
        // The ports folder is made by hand here because no bind has run yet to create it.
        QVERIFY(QDir().mkpath(ports));
        // The pty's link is ports/COM9 itself, so COM9 exists as a port without any adapter bound
        // to it.
        pty_device terminal((ports + QStringLiteral("/COM9")).toStdString());
        const QString node = QFileInfo(QString::fromStdString(terminal.slave_path())).canonicalFilePath();
        // The superuser opens any node: the probe refuses in its place.
        set_port_open_probe(refusing_port_probe(node));
        QVERIFY(add_device(host, *dlg));

        // The refused port is not offered. The problem names it with its device path and tells the
        // account to join the node's group via usermod.
        QCOMPARE(dlg->cmb_com()->findText(QStringLiteral("COM9")), -1);
        const QString group = QFileInfo(node).group();
        const QString problem = dlg->x_lbl_port_problem()->text();
        QVERIFY(dlg->x_lbl_port_problem()->isVisible());
        QVERIFY2(problem.contains(QStringLiteral("COM9 (%1)").arg(QString::fromStdString(terminal.slave_path()))),
                 qPrintable(problem));
        QVERIFY2(problem.contains(QStringLiteral("sudo usermod -aG %1 $USER").arg(group)), qPrintable(problem));
        dlg->cmd_abortClick();
    }
};

QTEST_MAIN(test_dlg_setup_adapters)
#include "test_dlg_setup_adapters.moc"
