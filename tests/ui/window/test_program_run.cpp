// The real quil-config, started offscreen against two simulated transmitters
// on one line: it polls them and logs their samples, SIGTERM ends it with
// code 0 after the last samples are in the day's log (every sample the
// transmitters handed over, some of them still waiting at the signal), and the settings file
// is written back with the serial numbers as last seen. The settings come
// from quil-settings-text, as in the demo, so the demo's set-up is exercised too.

#include "files/text_file.h"
#include "support/program_process.h"
#include "support/sim_process.h"
#include "support/sim_record.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <algorithm>
#include <csignal>
#include <limits>
#include <optional>

namespace {

constexpr int POLL_WAIT_MS = 120000;   // generous: the machine may be loaded

struct t_log_summary {
    int lines = 0;
    int newest_index = -1;
};

t_log_summary read_log(const QString& path)
{
    t_log_summary s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return s;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        bool ok = false;
        const int index = line.left(5).toInt(&ok, 16);
        if (line.size() != 24 || !ok)
            return {-1, -1};   // not a log line: fail the caller's checks
        ++s.lines;
        s.newest_index = std::max(s.newest_index, index);
    }
    return s;
}

int slot_of_now()
{
    return QTime::currentTime().msecsSinceStartOfDay() / 200;
}

} // namespace

class test_program_run : public QObject {
    Q_OBJECT

private slots:
    void polls_logs_and_ends_in_order_on_sigterm()
    {
#if !defined(QUIL_CONFIG_PATH) || !defined(QUIL_SIM_PATH)
        QSKIP("quil-config or quil-sim is not built");
#else
        QTemporaryDir home;
        QTemporaryDir start_folder;
        const QString cfg = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
        const QString logs = home.path() + QStringLiteral("/Dravik/Quil_Data");
        QVERIFY(QDir().mkpath(cfg + QStringLiteral("/ports")));

        const QString dump = start_folder.filePath(QStringLiteral("dump.txt"));
        sim_process sim((cfg + QStringLiteral("/ports/COM1")).toStdString(),
                        {"--addr", "1", "--addr", "2", "--serial", "RUN", "--dump", dump.toStdString()});
        QVERIFY2(sim.ready(), sim.error().c_str());
        const steady_to_slot due_slots;

        QProcess writer;
        writer.start(QStringLiteral(QUIL_SETTINGS_TEXT_PATH),
                     {cfg + QStringLiteral("/DODureva.cfg"),
                      home.path() + QStringLiteral("\\Dravik\\Quil_Data"), QStringLiteral("1"),
                      QStringLiteral("Dryer A:1"), QStringLiteral("Dryer B:2")});
        QVERIFY(writer.waitForFinished(30000));
        QCOMPARE(writer.exitCode(), 0);

        const QDate first_day = QDate::currentDate();
        QProcess program;
        QVERIFY(start_program(program, QStringLiteral(QUIL_CONFIG_PATH), home.path(), start_folder.path(),
                              QProcess::ForwardedChannels));

        // Both devices polled and their first samples logged.
        const QStringList name_filter{QStringLiteral("*.qlog")};
        const auto log_files = [&] { return QDir(logs).entryList(name_filter, QDir::Files, QDir::Name); };
        QElapsedTimer waited;
        waited.start();
        QStringList files;
        for (;;) {
            files = log_files();
            bool all_logging = files.size() == 2;
            for (const QString& f : files)
                all_logging = all_logging && read_log(logs + u'/' + f).lines > 0;
            if (all_logging || waited.elapsed() > POLL_WAIT_MS || program.state() != QProcess::Running)
                break;
            QTest::qWait(200);
        }
        const int64_t logging_us = steady_now_us();
        QCOMPARE(program.state(), QProcess::Running);
        QCOMPARE(files.size(), 2);
        QVERIFY2(files[0].startsWith(QStringLiteral("Dryer A_RUN-1_")), qPrintable(files[0]));
        QVERIFY2(files[1].startsWith(QStringLiteral("Dryer B_RUN-2_")), qPrintable(files[1]));
        int lines_before[2];
        int newest_logged = -1;
        for (int i = 0; i < 2; ++i) {
            const t_log_summary log = read_log(logs + u'/' + files[i]);
            lines_before[i] = log.lines;
            newest_logged = std::max(newest_logged, log.newest_index);
            QVERIFY2(lines_before[i] > 0, qPrintable(files[i]));
        }
        // More samples come; they are appended once a second, the newest of
        // them by the final flush.
        QTRY_VERIFY_WITH_TIMEOUT(slot_of_now() >= newest_logged + 15, 10000);

        // The transmitters stop answering (SIGSTOP) while samples they handed
        // over wait to be appended: the newest one is in neither log yet.
        const auto waiting = [&] {
            const int64_t now = steady_now_us();
            for (int i = 0; i < 2; ++i) {
                const std::optional<t_made_sample> newest = newest_served(dump, i + 1, now);
                QStringList problems;
                const std::vector<t_day_log_line> lines = read_day_log(logs + u'/' + files[i], problems);
                if (!newest || std::any_of(lines.begin(), lines.end(), [&](const t_day_log_line& l) {
                        return l.raw == newest->raw && l.cal_bits == newest->cal_bits;
                    }))
                    return false;
            }
            return true;
        };
        bool frozen_waiting = false;
        for (int tries = 0; tries < 20 && !frozen_waiting; ++tries) {
            ::kill(sim.pid(), SIGSTOP);
            QTest::qWait(600);   // an answer on its way is taken in
            frozen_waiting = waiting();
            if (!frozen_waiting) {
                ::kill(sim.pid(), SIGCONT);
                QTest::qWait(300);
            }
        }
        QVERIFY2(frozen_waiting, "no sample waited for the final write");

        const int64_t signal_us = steady_now_us();
        const int slot_at_signal = slot_of_now();
        program.terminate();   // SIGTERM
        const bool ended = program.waitForFinished(30000);
        ::kill(sim.pid(), SIGCONT);
        QVERIFY(ended);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        if (QDate::currentDate() != first_day)
            QSKIP("the day changed while the test ran");

        // The samples polled up to the signal went into the logs.
        for (int i = 0; i < 2; ++i) {
            const t_log_summary log = read_log(logs + u'/' + files[i]);
            QVERIFY2(log.lines > lines_before[i], qPrintable(files[i]));
            QVERIFY2(log.newest_index >= slot_at_signal - 5,
                     qPrintable(QStringLiteral("%1: newest slot %2, signal at slot %3")
                                    .arg(files[i]).arg(log.newest_index).arg(slot_at_signal)));
        }

        // The settings were written back, with the serial numbers as last seen.
        const QStringList fields = load_text_file(cfg + QStringLiteral("/DODureva.cfg")).split(u'|');
        QCOMPARE(fields.size(), 294);   // 293 fields, each followed by "|"
        QCOMPARE(fields[256], QStringLiteral("RUN-1       "));
        QCOMPARE(fields[257], QStringLiteral("RUN-2       "));
        QCOMPARE(fields[258], QString(12, u' '));
        QCOMPARE(fields[22], QStringLiteral("Dryer A"));
        QCOMPARE(sim.stop(), 0);

        // Every sample handed over before the signal is in its log, once and
        // in its slot.
        for (int i = 0; i < 2; ++i) {
            const QStringList problems = check_log_against_record(
                logs + u'/' + files[i], read_sim_record(dump)[i + 1], logging_us,
                newest_served_due_us(dump, i + 1, signal_us), due_slots);
            QVERIFY2(problems.isEmpty(), qPrintable(files[i] + u'\n' + problems.join(u'\n')));
        }
#endif
    }
};

QTEST_GUILESS_MAIN(test_program_run)
#include "test_program_run.moc"
