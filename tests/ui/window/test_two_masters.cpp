// Two programs of the project on one line: the real quil-config polls a
// simulated transmitter and logs it; a second service (in this test) set up
// for the same transmitter and for a second one on the same port never polls
// while the first holds the port, and follows the first one's day log. When
// the first program ends, the second takes the port over, and the day log
// goes on without a gap or a duplicate line. The window and the logging
// service hand the port to each other in both directions the same way.
// Every log is held against the simulator's own record of the samples it
// made: each one once, in order, in the slot of the time it was made.

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "comm/posix_serial_port.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/shared_access.h"
#include "support/program_process.h"
#include "support/logger_process.h"
#include "support/sim_process.h"
#include "support/sim_record.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <vector>

namespace {

// The slot indices of the log's lines, read as the format describes them;
// `problems`: a bad line, or a slot logged twice.
std::vector<int32_t> log_indices(const QString& path, QStringList* problems = nullptr)
{
    QStringList found;
    std::vector<int32_t> indices;
    for (const t_day_log_line& line : read_day_log(path, found))
        indices.push_back(line.slot);
    if (problems)
        *problems = found;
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
        const QString dump = start_folder.filePath(QStringLiteral("dump.txt"));
        sim_process sim((cfg + QStringLiteral("/ports/COM1")).toStdString(),
                        {"--addr", "1", "--addr", "2", "--serial", "TWO", "--dump", dump.toStdString()});
        QVERIFY2(sim.ready(), sim.error().c_str());
        const steady_to_slot due_slots;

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
        QTRY_VERIFY_WITH_TIMEOUT(!log_indices(log).empty(), 20000);
        const int64_t logged_us = steady_now_us();
        QTRY_VERIFY_WITH_TIMEOUT(port_hold(0).following, 5000);
        // The holder appends every second: what it had written by now is
        // read by the follower soon after, not at the same instant.
        const int32_t written = log_indices(log).back();
        QTRY_VERIFY_WITH_TIMEOUT(std::atomic_ref<int32_t>(m_stat.dev_stat[0].last_saved_idx).load() >= written, 5000);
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
        const int64_t stopped_us = steady_now_us();
        second.reset();   // ends the thread, which writes out its lines
        QVERIFY(service_link.stopped());
        master.close_com();
        set_ports_folder(QString());

        QStringList bad_lines;
        const std::vector<int32_t> indices = log_indices(log, &bad_lines);
        QVERIFY2(bad_lines.isEmpty(), qPrintable(bad_lines.join(u'\n')));
        QVERIFY(indices.back() > firsts_last);
        for (size_t i = 1; i < indices.size(); ++i)
            QVERIFY2(indices[i] == indices[i - 1] + 1,
                     qPrintable(QStringLiteral("line %1: slot %2 after %3").arg(i).arg(indices[i]).arg(indices[i - 1])));
        QCOMPARE(QDir(probe_logs).entryList({QStringLiteral("*.qlog")}, QDir::Files).size(), 1);
        QCOMPARE(sim.stop(), 0);
        // Up to the last sample handed over before the second stopped.
        const QStringList problems = check_log_against_record(log, read_sim_record(dump)[1], logged_us,
                                                              newest_served_due_us(dump, 1, stopped_us), due_slots);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
#endif
    }

    void the_logger_takes_over_from_the_window() { hand_over(program::window, program::logger); }
    void the_window_takes_over_from_the_logger() { hand_over(program::logger, program::window); }

private:
    enum class program { window, logger };

    // The real quil-config and quil-logger on the same settings: `first` polls
    // and logs, `second` starts beside it and waits; when `first` ends,
    // `second` takes the port over and the log goes on.
    void hand_over(program first_kind, program second_kind)
    {
#if !defined(QUIL_CONFIG_PATH) || !defined(QUIL_SIM_PATH)
        QSKIP("quil-config or quil-sim is not built");
#else
        if (logger_process::executable().isEmpty())
            QSKIP("quil-logger is not built");
        const int32_t now = clock_slot(clock_now());
        if (now < 1000 || now > SLOTS_PER_DAY - 1500)
            QSKIP("too close to midnight");
        QTemporaryDir home;
        QTemporaryDir start_folder;
        QTemporaryDir second_folder;
        const QString cfg = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
        const QString logs = home.path() + QStringLiteral("/Dravik/Quil_Data");
        QVERIFY(QDir().mkpath(cfg + QStringLiteral("/ports")));
        const QString dump = start_folder.filePath(QStringLiteral("dump.txt"));
        sim_process sim((cfg + QStringLiteral("/ports/COM1")).toStdString(),
                        {"--addr", "1", "--serial", "TWO", "--drop", "0.02", "--crc", "0.02", "--dump",
                         dump.toStdString()});
        QVERIFY2(sim.ready(), sim.error().c_str());
        const steady_to_slot due_slots;
        QProcess writer;
        writer.start(QStringLiteral(QUIL_SETTINGS_TEXT_PATH),
                     {cfg + QStringLiteral("/DODureva.cfg"), logs, QStringLiteral("1"), QStringLiteral("Dryer A:1")});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);
        common_setup = t_common_setup{};
        common_setup.dev_conn[0] = device(QStringLiteral("Dryer A"), 1, logs);
        reset_dev_stat(0);
        text_to_regs(QStringLiteral("TWO-1"), m_stat.dev_stat[0].read_stat + STAT_SERNUM);
        const QString log = log_file_name(0);

        // Either program, started and ended the same way.
        struct running_program {
            QProcess window;
            std::unique_ptr<logger_process> logger;
            bool start(program kind, const QString& home, const QString& folder)
            {
                if (kind == program::logger) {
                    logger = std::make_unique<logger_process>(home, folder);
                    return logger->started();
                }
                return start_program(window, QStringLiteral(QUIL_CONFIG_PATH), home, folder,
                                     QProcess::ForwardedChannels);
            }
            bool running() { return logger ? logger->running() : window.state() == QProcess::Running; }
            // SIGTERM; true when it ended cleanly.
            bool stop()
            {
                if (logger) {
                    logger->signal(SIGTERM);
                    return logger->wait(30000) == 0;
                }
                window.terminate();
                return window.waitForFinished(30000) && window.exitCode() == 0;
            }
        };
        running_program first;
        running_program second;

        QVERIFY(first.start(first_kind, home.path(), start_folder.path()));
        QTRY_VERIFY_WITH_TIMEOUT(!log_indices(log).empty(), 20000);
        const int64_t logged_us = steady_now_us();
        QVERIFY(second.start(second_kind, home.path(), second_folder.path()));
        QTest::qWait(4000);   // both run; the second waits for the port
        QVERIFY(first.running());
        QVERIFY(second.running());

        QVERIFY(first.stop());
        const int32_t firsts_last = log_indices(log).back();
        // The second takes over and logs on.
        QTRY_VERIFY_WITH_TIMEOUT(log_indices(log).back() > firsts_last + 15, 15000);
        QTest::qWait(2000);
        const int64_t stopped_us = steady_now_us();
        QVERIFY(second.stop());
        QCOMPARE(sim.stop(), 0);

        // Up to the last sample handed over before the second got SIGTERM.
        const QStringList problems = check_log_against_record(log, read_sim_record(dump)[1], logged_us,
                                                              newest_served_due_us(dump, 1, stopped_us), due_slots);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
#endif
    }
};

QTEST_MAIN(test_two_masters)
#include "test_two_masters.moc"
