// Two programs of the project on one line: the real quil-config polls a
// simulated transmitter and logs it; a second service (in this test) set up
// for the same transmitter and for a second one on the same port never polls
// while the first holds the port, and follows the first one's day log. When
// the first program ends, the second takes the port over, and the day log
// goes on without a gap or a duplicate line.

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "comm/posix_serial_port.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"
#include "support/program_process.h"
#include "support/sim_process.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

namespace {

std::vector<int32_t> log_indices(const QString& path)
{
    std::vector<int32_t> indices;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return indices;
    const QByteArray text = file.readAll();
    for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                        [&](const t_log_record& rec) { indices.push_back(static_cast<int32_t>(rec.index)); });
    return indices;
}

t_dev_conn device(const QString& tag, int bus_addr, const QString& log_dir)
{
    t_dev_conn c;
    c.active = true;
    c.log_active = true;
    c.addr = bus_addr - 1;
    c.com_num = 1;
    c.baud_idx = 4;
    c.tag = tag;
    c.log_dir = log_dir;
    return c;
}

}

class test_two_masters : public QObject {
    Q_OBJECT

private slots:
    void only_the_holder_polls_and_the_other_takes_over_without_gap_or_duplicate()
    {
#if !defined(QUIL_CONFIG_PATH) || !defined(QUIL_SIM_PATH)
        QSKIP("quil-config or quil-sim is not built");
#else
        const int32_t now = clock_slot(clock_now());
        if (now < 1000 || now > SLOTS_PER_DAY - 1500)
            QSKIP("too close to midnight");
        QTemporaryDir home;
        QTemporaryDir start_folder;
        const QString cfg = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
        const QString logs = home.path() + QStringLiteral("/Dravik/Quil_Data");
        const QString probe_logs = logs + QStringLiteral("/probe");
        QVERIFY(QDir().mkpath(cfg + QStringLiteral("/ports")));
        sim_process sim((cfg + QStringLiteral("/ports/COM1")).toStdString(),
                        {"--addr", "1", "--addr", "2", "--serial", "TWO"});
        QVERIFY2(sim.ready(), sim.error().c_str());

        // The first program polls and logs the transmitter at address 1.
        QProcess writer;
        writer.start(QStringLiteral(QUIL_SETTINGS_TEXT_PATH),
                     {cfg + QStringLiteral("/DODureva.cfg"), logs, QStringLiteral("1"),
                      QStringLiteral("Dryer A:1")});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        QProcess first;
        QVERIFY(start_program(first, QStringLiteral(QUIL_CONFIG_PATH), home.path(), start_folder.path(),
                              QProcess::ForwardedChannels));

        // Polling: the port is locked.
        const QString port = cfg + QStringLiteral("/ports/COM1");
        const auto locked = [&] {
            int error = 0;
            return !TPosixSerialPort::open(port, error) && error == EBUSY;
        };
        QTRY_VERIFY_WITH_TIMEOUT(locked(), 15000);

        // The second: the same transmitter (same log file), and the one at
        // address 2, which only the second would ever ask for.
        set_ports_folder(cfg + QStringLiteral("/ports"));
        srv_stat = t_srv_stat{};
        common_setup = t_common_setup{};
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer A"), 1, logs);
        common_setup.dev_conn[1] = device(QStringLiteral("Probe B"), 2, probe_logs);
        for (int s = 0; s < DEV_COUNT; ++s) {
            reset_dev_stat(s);
            clear_smp_buffers(s);
            drop_pending_log(s);
        }
        text_to_regs(QStringLiteral("TWO-1"), m_stat.dev_stat[0].read_stat + STAT_SERNUM);
        text_to_regs(QStringLiteral("TWO-2"), m_stat.dev_stat[1].read_stat + STAT_SERNUM);
        const QString log = log_file_name(0);
        init_req_state();
        TModbSerial master;
        auto second = std::make_unique<com_service>(master);
        second->start();

        // The first holds the port: the second does not poll, it follows.
        QTRY_VERIFY_WITH_TIMEOUT(port_hold(0).held && port_hold(1).held, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!log_indices(log).empty(), 60000);   // the first batch: about 20 s
        QTRY_VERIFY_WITH_TIMEOUT(port_hold(0).following, 5000);
        QVERIFY(std::atomic_ref<int32_t>(m_stat.dev_stat[0].last_saved_idx).load() >= log_indices(log).back());
        QCOMPARE(shared_load(srv_stat.poll_cnt), 0);
        QVERIFY(!QDir(probe_logs).exists());
        QCOMPARE(first.state(), QProcess::Running);

        // The first program ends; its last lines go into the log before it
        // lets the port go. The second takes over within a few seconds.
        first.terminate();
        QVERIFY(first.waitForFinished(30000));
        QCOMPARE(first.exitCode(), 0);
        const int32_t firsts_last = log_indices(log).back();
        QTRY_VERIFY_WITH_TIMEOUT(shared_load(m_stat.dev_stat[0].device_stat) == DEVSTAT_OK
                                     && shared_load(m_stat.dev_stat[1].device_stat) == DEVSTAT_OK,
                                 5000);
        QVERIFY(!port_hold(0).held);
        QTRY_VERIFY_WITH_TIMEOUT(shared_load(m_stat.dev_stat[0].last_saved_idx) > firsts_last, 20000);
        second.reset();   // ends the thread, which writes out its lines
        QVERIFY(service_link.stopped());
        master.close_com();
        set_ports_folder(QString());

        const std::vector<int32_t> indices = log_indices(log);
        QVERIFY(indices.back() > firsts_last);
        for (size_t i = 1; i < indices.size(); ++i)
            QVERIFY2(indices[i] == indices[i - 1] + 1,
                     qPrintable(QStringLiteral("line %1: slot %2 after %3").arg(i).arg(indices[i]).arg(indices[i - 1])));
        QCOMPARE(QDir(probe_logs).entryList({QStringLiteral("*.qlog")}, QDir::Files).size(), 1);
        QCOMPARE(sim.stop(), 0);
#endif
    }
};

QTEST_MAIN(test_two_masters)
#include "test_two_masters.moc"
