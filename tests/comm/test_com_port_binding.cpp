// Stable port numbers: the USB adapters listed under a by-id folder, binding
// a COM number to one (a COMn link in the ports folder), the port map
// resolving through that link, and a bound adapter that is unplugged counting
// as absent instead of as whatever device now has its old node.

#include "comm/com_port_map.h"
#include "comm/modbus_serial.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "comm/usb_adapters.h"
#include "model/common_data.h"
#include "support/pty_device.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// The tests expect an adapter listed under a name of this udev by-id form to be described by its
// name without the "usb-" prefix and the "-if00-port0" end, with underscores turned into spaces.
const QString FTDI = QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
const QString PROLIFIC = QStringLiteral("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");

// Each test points the ports folder, the by-id root and the sysfs root at its own temporary
// folders, and TearDown sets all three back to empty strings so that no later test resolves ports
// through this fixture's folders.
class ComPortBinding : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ports, by_id, sysfs;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ports = dir.filePath("cfg/ports");   // created by the first binding
        by_id = dir.filePath("by-id");
        sysfs = dir.filePath("sys");
        ASSERT_TRUE(QDir().mkpath(by_id));
        ASSERT_TRUE(QDir().mkpath(sysfs));
        set_ports_folder(ports);
        set_by_id_root(by_id);
        set_sysfs_root(sysfs);
    }
    void TearDown() override
    {
        set_ports_folder(QString());
        set_by_id_root(QString());
        set_sysfs_root(QString());
    }
    QString adapter_link(const QString& name) const { return QDir(by_id).filePath(name); }
};

TEST_F(ComPortBinding, AdaptersAreListedWithTheirNamesAndNodes)
{
    // A pty_device puts a link at the given by-id name, so the listed adapter's node must be that
    // link's canonical target, the pty's slave.
    pty_device ftdi(adapter_link(FTDI).toStdString());
    pty_device prolific(adapter_link(PROLIFIC).toStdString());
    // A link whose target was never created stands for an unplugged adapter and is left out: only
    // the two live adapters are listed.
    replace_symlink(dir.filePath("unplugged").toStdString(), adapter_link("usb-Gone_Adapter-if00-port0").toStdString());

    const QList<t_usb_adapter> adapters = usb_adapters();
    ASSERT_EQ(adapters.size(), 2);
    EXPECT_EQ(adapters[0].link, adapter_link(FTDI));
    EXPECT_EQ(adapters[0].node, QFileInfo(QString::fromStdString(ftdi.slave_path())).canonicalFilePath());
    EXPECT_EQ(adapters[0].description, "FTDI FT232R USB UART A50285BI");
    EXPECT_EQ(adapters[1].description, "Prolific Technology Inc. USB-Serial Controller");

    // A by-id root that does not exist gives an empty list, not an error.
    set_by_id_root(dir.filePath("no adapter plugged in since boot"));
    EXPECT_TRUE(usb_adapters().isEmpty());
}

TEST_F(ComPortBinding, KernelNamesWinOverTheLinkName)
{
    // sys/class/tty/ttyUSB9/device -> the interface folder below the USB device.
    const QString device = sysfs + "/devices/pci0/usb1/1-2";
    // The tty's folder sits inside the USB interface folder, the class/tty entry's device link
    // points at that interface, and the vendor, manufacturer, product and serial files sit one
    // level up in the USB device folder.
    const QString interface = device + "/1-2:1.0";
    ASSERT_TRUE(QDir().mkpath(interface + "/ttyUSB9"));
    ASSERT_TRUE(QDir().mkpath(sysfs + "/class/tty/ttyUSB9"));
    const auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(device + "/idVendor", "0403\n");
    write(device + "/manufacturer", "FTDI\n");
    write(device + "/product", "FT232R USB UART\n");
    write(device + "/serial", "A50285BI\n");
    replace_symlink(interface.toStdString(), (sysfs + "/class/tty/ttyUSB9/device").toStdString());

    // When the node's kernel entry resolves, the description is manufacturer, product and the
    // serial in parentheses, whatever the link's own name is.
    EXPECT_EQ(adapter_description(adapter_link("usb-x-if00-port0"), "/dev/ttyUSB9"), "FTDI FT232R USB UART (A50285BI)");
    // A node the kernel does not describe: the link's name.
    EXPECT_EQ(adapter_description(adapter_link(FTDI), "/dev/ttyUSB3"), "FTDI FT232R USB UART A50285BI");
}

TEST_F(ComPortBinding, BindingCreatesTheLinkAndThePortMapResolvesThroughIt)
{
    pty_device ftdi(adapter_link(FTDI).toStdString());
    QString error;
    // Binding makes ports/COM3 a link to the adapter's by-id link rather than to its node, so the
    // number keeps following that adapter.
    ASSERT_TRUE(bind_com_port(3, adapter_link(FTDI), error)) << error.toStdString();

    const QFileInfo link(QDir(ports).filePath("COM3"));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(com_link_target(3), adapter_link(FTDI));
    EXPECT_EQ(com_device_path(3), link.filePath());
    EXPECT_EQ(com_bound_to(adapter_link(FTDI)), 3);
    EXPECT_EQ(com_port_note(3), "FTDI FT232R USB UART A50285BI");

    // The master opens the adapter by its port number.
    int open_error = -1;
    auto port = TPosixSerialPort::open(com_device_path(3), open_error);
    ASSERT_TRUE(port) << open_error;
    // Canonicalising /proc/self/fd/N gives the file the descriptor really has open, which must be
    // the pty slave behind the by-id link.
    EXPECT_EQ(QFileInfo(QString("/proc/self/fd/%1").arg(port->fd())).canonicalFilePath(),
              QFileInfo(QString::fromStdString(ftdi.slave_path())).canonicalFilePath());
}

TEST_F(ComPortBinding, RebindingReplacesAndReleasingRestoresTheStandardDevice)
{
    pty_device ftdi(adapter_link(FTDI).toStdString());
    pty_device prolific(adapter_link(PROLIFIC).toStdString());
    QString error;
    ASSERT_TRUE(bind_com_port(3, adapter_link(FTDI), error));
    // Binding a number again replaces its link: the first adapter becomes unbound (com_bound_to
    // gives 0), and the ports folder holds nothing but COM3.
    ASSERT_TRUE(bind_com_port(3, adapter_link(PROLIFIC), error)) << error.toStdString();
    EXPECT_EQ(com_link_target(3), adapter_link(PROLIFIC));
    EXPECT_EQ(com_bound_to(adapter_link(FTDI)), 0);
    EXPECT_EQ(QDir(ports).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), QStringList{"COM3"});

    ASSERT_TRUE(unbind_com_port(3, error));
    EXPECT_EQ(com_link_target(3), QString());
    // With no link, COM3 falls back to the standard device /dev/ttyUSB2, that is number n maps to
    // /dev/ttyUSB(n-1).
    EXPECT_EQ(com_device_path(3), "/dev/ttyUSB2");
    EXPECT_TRUE(unbind_com_port(3, error));   // nothing bound: nothing to do

    // Numbers outside 1..COM_TAB_LEN are refused, and the refusal fills in the error text.
    EXPECT_FALSE(bind_com_port(0, adapter_link(FTDI), error));
    EXPECT_FALSE(bind_com_port(COM_TAB_LEN + 1, adapter_link(FTDI), error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ComPortBinding, UnpluggedBoundAdapterIsAbsentNotAnotherDevice)
{
    QString error;
    auto ftdi = std::make_unique<pty_device>(adapter_link(FTDI).toStdString());
    ASSERT_TRUE(bind_com_port(1, adapter_link(FTDI), error));
    bool found[COM_TAB_LEN] = {};
    int errors[COM_TAB_LEN] = {};
    TModbSerial master;
    master.fill_com_table(found, COM_TAB_LEN, errors);
    EXPECT_TRUE(found[0]);

    ftdi.reset();   // unplugged: udev removes its by-id link
    QFile::remove(adapter_link(FTDI));
    // The COM1 link now dangles, and its path is still the one returned, so an open fails with
    // ENOENT instead of reaching whatever device holds /dev/ttyUSB0.
    EXPECT_EQ(com_device_path(1), QDir(ports).filePath("COM1"));   // never /dev/ttyUSB0
    EXPECT_EQ(com_device_name(1), adapter_link(FTDI));
    EXPECT_EQ(com_port_note(1), "FTDI FT232R USB UART A50285BI - absent");
    EXPECT_EQ(probe_port(com_device_path(1)), ENOENT);
    // The port table scan sees the same thing: COM1 is not found, and its error is ENOENT.
    master.fill_com_table(found, COM_TAB_LEN, errors);
    EXPECT_FALSE(found[0]);
    EXPECT_EQ(errors[0], ENOENT);
    EXPECT_TRUE(usb_adapters().isEmpty());
}

} // namespace
