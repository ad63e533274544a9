// Why a port did not open, as the operator is told it: a device node the
// account may not open names its group and the usermod command, a missing
// node names its path; the port probe of the service keeps each port's error,
// and the start-up report lists the ports of the devices in use once each.

#include "comm/com_port_map.h"
#include "comm/modbus_serial.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/pty_device.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class PortProblem : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ports;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ports = dir.filePath("ports");
        ASSERT_TRUE(QDir().mkpath(ports));
        set_ports_folder(ports);
    }
    void TearDown() override
    {
        set_port_open_probe({});
        set_ports_folder(QString());
        common_setup = t_common_setup{};
    }
    std::string link(int n) const { return QDir(ports).filePath(QStringLiteral("COM%1").arg(n)).toStdString(); }

    // Makes `node` refuse this account: mode 000 for an ordinary user; the
    // superuser opens any node, so for root the probe reports the refusal.
    void refuse(const std::string& node)
    {
        if (geteuid() != 0) {
            ASSERT_EQ(chmod(node.c_str(), 0), 0);
            return;
        }
        const QString refused = QFileInfo(QString::fromStdString(node)).canonicalFilePath();
        set_port_open_probe([refused](const QString& path) {
            if (QFileInfo(path).canonicalFilePath() == refused)
                return EACCES;
            int error = 0;
            TPosixSerialPort::open(path, error);
            return error;
        });
    }
};

TEST_F(PortProblem, MissingDeviceNamesItsPath)
{
    const QString missing = dir.filePath("usb-Maker_Adapter_X1-if00-port0");
    replace_symlink(missing.toStdString(), link(8));
    const int error = probe_port(com_device_path(8));
    EXPECT_EQ(error, ENOENT);
    const QString text = port_problem_text(8, error);
    EXPECT_TRUE(text.startsWith("COM8: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(missing)) << text.toStdString();
    EXPECT_TRUE(text.contains("does not exist")) << text.toStdString();
    EXPECT_EQ(port_problem_text(8, 0), QString());
}

TEST_F(PortProblem, RefusedDeviceNamesTheGroupAndTheCommand)
{
    pty_device terminal(link(9));
    refuse(terminal.slave_path());
    const QString group = QFileInfo(QString::fromStdString(terminal.slave_path())).group();
    ASSERT_FALSE(group.isEmpty());
    EXPECT_EQ(device_group(com_device_path(9)), group);

    const int error = probe_port(com_device_path(9));
    EXPECT_EQ(error, EACCES);
    const QString text = port_problem_text(9, error);
    EXPECT_TRUE(text.contains(QStringLiteral("COM9 (%1)").arg(QString::fromStdString(terminal.slave_path()))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("not in the group \"%1\"").arg(group))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sudo usermod -aG %1 $USER").arg(group))) << text.toStdString();
}

TEST_F(PortProblem, ProbeKeepsEachPortsErrorAndTheScanTellsThem)
{
    pty_device good(link(7));
    replace_symlink(dir.filePath("gone").toStdString(), link(8));
    pty_device refused(link(9));
    refuse(refused.slave_path());

    bool found[COM_TAB_LEN] = {};
    int errors[COM_TAB_LEN];
    std::fill(std::begin(errors), std::end(errors), -1);
    TModbSerial master;
    EXPECT_EQ(master.fill_com_table(found, COM_TAB_LEN, errors), 0);
    EXPECT_TRUE(found[6]);
    EXPECT_EQ(errors[6], 0);
    EXPECT_FALSE(found[7]);
    EXPECT_EQ(errors[7], ENOENT);
    EXPECT_FALSE(found[8]);
    EXPECT_EQ(errors[8], EACCES);
    for (int i = 0; i < COM_TAB_LEN; ++i)
        EXPECT_NE(errors[i], -1) << "COM" << i + 1;

    // The editor of the device on COM8 is told its device is missing; every
    // refused port is told with its group, whatever the device.
    const QStringList texts = scan_problem_texts(errors, COM_TAB_LEN, 8);
    const QString all = texts.join('\n');
    EXPECT_TRUE(all.contains("COM9 (")) << all.toStdString();
    EXPECT_TRUE(all.contains("usermod -aG")) << all.toStdString();
    EXPECT_TRUE(texts.last().startsWith("COM8: the device")) << all.toStdString();
    EXPECT_FALSE(all.contains("COM7")) << all.toStdString();
    // Without a device of its own the missing port is none of the dialog's business.
    EXPECT_FALSE(scan_problem_texts(errors, COM_TAB_LEN, 0).join('\n').contains("COM8"));
}

TEST_F(PortProblem, RefusalsOfOneGroupMakeOneText)
{
    pty_device a(link(3));
    pty_device b(link(4));
    int errors[COM_TAB_LEN] = {};
    errors[2] = EACCES;
    errors[3] = EACCES;
    const QStringList texts = scan_problem_texts(errors, COM_TAB_LEN, 0);
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].contains("COM3 (") && texts[0].contains("COM4 (")) << texts[0].toStdString();
}

TEST_F(PortProblem, StartUpReportsThePortsOfDevicesInUseOnce)
{
    replace_symlink(dir.filePath("gone").toStdString(), link(8));
    replace_symlink(dir.filePath("gone too").toStdString(), link(6));
    pty_device good(link(7));
    const auto device = [](int com_num, bool active) {
        t_dev_conn c;
        c.active = active;
        c.com_num = com_num;
        return c;
    };
    common_setup.dev_conn[0] = device(8, true);
    common_setup.dev_conn[1] = device(7, true);
    common_setup.dev_conn[2] = device(8, true);
    common_setup.dev_conn[3] = device(6, false);   // not in use: not probed
    const QStringList texts = device_port_problems();
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(texts[0].startsWith("COM8: the device ")) << texts[0].toStdString();
}

// The texts come from the text table, so a language pack translates them;
// a pack that leaves their rows empty (made before they existed) gets the
// built-in ones rather than an empty report.
TEST_F(PortProblem, TextsFollowTheLanguageInUse)
{
    replace_symlink(dir.filePath("gone").toStdString(), link(8));
    curr_texts[MSG_ROW_BASE + MSG_PORT_DEVICE_MISSING] = QStringLiteral("COM%1: Ger\u00E4t %2 fehlt.|Adapter einstecken.");
    EXPECT_EQ(port_problem_text(8, ENOENT),
              QStringLiteral("COM8: Ger\u00E4t %1 fehlt.\r\nAdapter einstecken.").arg(com_device_name(8)));
    curr_texts[MSG_ROW_BASE + MSG_PORT_DEVICE_MISSING].clear();
    EXPECT_EQ(port_problem_text(8, ENOENT),
              QStringLiteral("COM8: the device %1 does not exist. Check that the adapter is plugged in.")
                  .arg(com_device_name(8)));
    curr_texts[MSG_ROW_BASE + MSG_PORT_BUSY] = QStringLiteral("%1 ist belegt.");
    EXPECT_EQ(port_problem_text(8, EBUSY), QStringLiteral("COM8 (%1) ist belegt.").arg(com_device_name(8)));
    reset_texts();
}

} // namespace
