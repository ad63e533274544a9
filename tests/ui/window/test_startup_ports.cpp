// The start-up report names the ports of the devices in use that do not
// open: a bound adapter that is unplugged with the path of its missing
// device, a refused device node with its group and the usermod command. A
// device without a Modbus address is not taken for a wiring fault: its panel
// says that no address is set.

#include "box_answers.h"
#include "main_form.h"

#include "comm/com_port_map.h"
#include "comm/port_problem.h"
#include "comm/posix_serial_port.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/init_log.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "support/pty_device.h"
#include "support/refusing_port_probe.h"
#include "support/start_folder.h"
#include "support/temp_data_home.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <memory>

class test_startup_ports : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<start_folder> start;
    std::unique_ptr<box_answers> boxes;
    QString ports;

    // Saves a settings file with active devices on the given ports.
    void save_devices(std::initializer_list<int> com_nums)
    {
        int slot = 0;
        for (int n : com_nums) {
            t_dev_conn& c = common_setup.dev_conn[slot++];
            c.active = true;
            c.log_active = false;   // nothing polls: the report alone tells
            c.com_num = n;
            c.tag = QStringLiteral("Device %1").arg(slot);
            c.log_dir = home->path();
        }
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};
    }

private slots:
    void init()
    {
        common_setup = t_common_setup{};
        home = std::make_unique<temp_data_home>();
        start = std::make_unique<start_folder>();
        boxes = std::make_unique<box_answers>();
        reset_texts();
        apply_app_texts(true);
        QVERIFY(make_work_dirs());
        ports = app_data_dir() + disk_path(cfg_dir) + QStringLiteral("/ports");
        QVERIFY(QDir().mkpath(ports));
    }

    void cleanup()
    {
        set_port_open_probe({});
        boxes.reset();
        start.reset();
        home.reset();
        set_ports_folder(QString());
    }

    void missing_and_refused_ports_are_reported()
    {
        const QString gone = home->path() + QStringLiteral("/usb-Maker_Adapter_X1-if00-port0");
        replace_symlink(gone.toStdString(), (ports + QStringLiteral("/COM8")).toStdString());
        pty_device refused((ports + QStringLiteral("/COM9")).toStdString());
        pty_device fine((ports + QStringLiteral("/COM7")).toStdString());
        const QString node = QFileInfo(QString::fromStdString(refused.slave_path())).canonicalFilePath();
        set_port_open_probe(refusing_port_probe(node));
        save_devices({8, 9, 7});

        auto form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        const QString report = load_cfg_text(INIT_LOG_FILE_NAME);
        QVERIFY2(report.contains(QStringLiteral("COM8: the device %1 does not exist.").arg(gone)), qPrintable(report));
        const QString group = QFileInfo(node).group();
        QVERIFY2(report.contains(QStringLiteral("COM9 (%1)").arg(QString::fromStdString(refused.slave_path()))),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\r\n    sudo usermod -aG %1 $USER\r\n").arg(group)), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("COM7")), qPrintable(report));
        QVERIFY(boxes->shown.isEmpty());
        form.reset();
    }

    // Address 0 (a settings file from elsewhere, or edited by hand): nothing
    // is sent to it, and the panel's indicator says why, not "No connection.
    // Check hardware and COM-Port settings".
    void a_device_without_address_says_so_on_its_panel()
    {
        pty_device line((ports + QStringLiteral("/COM7")).toStdString());
        t_dev_conn& c = common_setup.dev_conn[0];
        c.active = true;
        c.log_active = true;
        c.addr = -1;   // bus address 0
        c.com_num = 7;
        c.tag = QStringLiteral("Dryer");
        c.log_dir = home->path();
        QVERIFY(save_settings(t_settings_extra{}, u'.'));
        common_setup = t_common_setup{};

        auto form = std::make_unique<TMainForm>();
        QVERIFY(form->FormCreate());
        form->show();
        auto* discon = form->findChild<QWidget*>(QStringLiteral("img_dev1_discon"));
        QVERIFY(discon);
        QTRY_VERIFY_WITH_TIMEOUT(discon->isVisible(), 5000);
        QCOMPARE(discon->toolTip(), get_msg_text(MSG_IND_NO_ADDRESS));
        QVERIFY(!discon->toolTip().isEmpty());
        QVERIFY(m_stat.dev_stat[0].device_stat == DEVSTAT_NO_ADDRESS);
        // Not a byte went out on the line.
        QTest::qWait(1000);
        char byte;
        // Nothing to read: nothing waits (EAGAIN), or the port was never
        // opened (EIO).
        QCOMPARE(::read(line.master_fd(), &byte, 1), ssize_t(-1));
        QVERIFY2(errno == EAGAIN || errno == EIO, strerror(errno));
        form.reset();
    }
};

QTEST_MAIN(test_startup_ports)
#include "test_startup_ports.moc"
