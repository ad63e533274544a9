// quil-logger as systemd runs it, and what it does with logs that a power
// cut damaged, a description too long for a file name and a log folder that
// cannot be written:
//
// - the notify protocol on a datagram socket of the test's own: READY=1 once
//   it has started, WATCHDOG=1 while its service loop polls, none while that
//   thread is stopped (the test stops it with ptrace, as a hung driver call
//   would leave it), again once it runs, and STOPPING=1 at the end;
// - today's log with a bad line in the middle and a damaged tail: start-up
//   keeps every good line and says in the journal how many it skipped, and
//   the lines appended against quil-sim are whole;
// - a 300-character description logs; a blocked log folder is reported once
//   when appends fail and once when they work again.
//
// Damaged files are written here from the line format: 24 upper-case
// hexadecimal characters (slot 5, temperature 3, raw word 8, value bits 8)
// and CR LF per slot.

#include "app/disk_budget.h"
#include "files/cfg_text_file.h"
#include "files/day_log_reader.h"
#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/regional_separators.h"
#include "support/logger_process.h"
#include "support/small_file_system.h"
#include "support/sim_process.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <bit>
#include <chrono>
#include <cstring>
#include <csignal>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

constexpr int COM = 1;
constexpr int BAUD_115200 = 4;

// The datagram socket systemd would listen on (NOTIFY_SOCKET).
class notify_socket {
public:
    explicit notify_socket(const QString& path) : path_(path)
    {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray p = path.toLocal8Bit();
        if (fd_ < 0 || size_t(p.size()) >= sizeof addr.sun_path)
            return;
        std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~notify_socket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool bound() const { return bound_; }
    const QString& path() const { return path_; }

    // The messages that came within `limit`, waiting for the first one.
    std::vector<std::string> receive(milliseconds limit)
    {
        std::vector<std::string> got;
        pollfd p{fd_, POLLIN, 0};
        int wait_ms = int(limit.count());
        while (::poll(&p, 1, wait_ms) > 0) {
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0)
                break;
            got.emplace_back(buf, size_t(n));
            wait_ms = 0;   // what else is there already
        }
        return got;
    }

    // Waits up to `limit` for a message that is `text`; the others are dropped.
    bool wait_for(const std::string& text, milliseconds limit)
    {
        const auto give_up = steady_clock::now() + limit;
        while (steady_clock::now() < give_up) {
            for (const std::string& m : receive(100ms))
                if (m == text)
                    return true;
        }
        return false;
    }

private:
    QString path_;
    int fd_ = -1;
    bool bound_ = false;
};

// The thread of `pid` named `name` (/proc/<pid>/task/<tid>/comm), -1 if none.
pid_t thread_named(pid_t pid, const QByteArray& name)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            return tid.toInt();
    }
    return -1;
}

bool wait_until(const std::function<bool()>& done, seconds limit)
{
    const auto give_up = steady_clock::now() + limit;
    while (steady_clock::now() < give_up) {
        if (done())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Samples the simulator made for bus address `addr` so far (its --dump).
int dumped_samples(const QString& dump, int addr)
{
    QFile f(dump);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    int n = 0;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        n += w.size() == 6 && w[0].toInt() == addr;
    }
    return n;
}

class LoggerUnattended : public ::testing::Test {
protected:
    struct t_device {
        QString tag;
        int address;
        QString log_dir;
    };

    void SetUp() override
    {
        if (logger_process::executable().isEmpty())
            GTEST_SKIP() << "quil-logger was not built";
        ASSERT_TRUE(home.isValid() && start.isValid());
        ASSERT_TRUE(QDir().mkpath(cfg() + QStringLiteral("/ports")));
        ASSERT_TRUE(QDir().mkpath(logs()));
        read_regional_separators();
    }

    void TearDown() override
    {
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            std::fill(std::begin(m_stat.dev_stat[s].read_stat), std::end(m_stat.dev_stat[s].read_stat), 0);
        }
    }

    QString cfg() const { return home.path() + QStringLiteral("/Dravik/Quil_Cfg"); }
    QString logs() const { return home.path() + QStringLiteral("/Dravik/Quil_Data"); }
    QString port_link() const { return cfg() + QStringLiteral("/ports/COM%1").arg(COM); }

    // The settings file as the window saves it, with the serial numbers the
    // simulator reports ("LOG-<address>"), so today's log is found at start.
    void write_settings(const std::vector<t_device>& devices)
    {
        for (size_t s = 0; s < devices.size(); ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c.active = true;
            c.log_active = true;
            c.addr = devices[s].address - 1;
            c.com_num = COM;
            c.baud_idx = BAUD_115200;
            c.tag = devices[s].tag;
            c.log_dir = devices[s].log_dir;
            set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM, serial_of(devices[s]));
        }
        ASSERT_TRUE(save_text_file(cfg() + QStringLiteral("/DODureva.cfg"), settings_to_text({}, dec_sep)));
    }

    static QString serial_of(const t_device& device) { return QStringLiteral("LOG-%1").arg(device.address); }

    QString today_log(const t_device& device) const
    {
        return QDir(device.log_dir).filePath(log_file_base_name(device.tag, serial_of(device), QDate::currentDate()));
    }

    QTemporaryDir home;
    QTemporaryDir start;
};

TEST_F(LoggerUnattended, TellsSystemdItIsReadyAndPingsOnlyWhileTheServiceLoopRuns)
{
    notify_socket systemd(start.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(systemd.bound());
    // No settings file: nothing to poll, but the service loop runs.
    logger_process logger(home.path(), start.path(), {},
                          {QStringLiteral("NOTIFY_SOCKET=") + systemd.path(), QStringLiteral("WATCHDOG_USEC=1000000")});
    ASSERT_TRUE(logger.started());
    ASSERT_TRUE(systemd.wait_for("READY=1", 20s)) << logger.err().toStdString();
    EXPECT_TRUE(logger.out().contains(QStringLiteral("started")));
    for (int ping = 0; ping < 3; ++ping)
        ASSERT_TRUE(systemd.wait_for("WATCHDOG=1", 10s)) << "ping " << ping;

    // The service thread stops where it stands, like one stuck in a driver
    // call; the main thread goes on.
    const pid_t service = thread_named(logger.pid(), "com_srv");
    ASSERT_GT(service, 0) << "no thread com_srv";
    ASSERT_EQ(ptrace(PTRACE_SEIZE, service, nullptr, nullptr), 0) << std::strerror(errno);
    // Let go of the thread however the test ends, before the logger is ended.
    struct release {
        pid_t tid;
        ~release()
        {
            if (tid > 0)
                ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
        }
    } held{service};
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, service, nullptr, nullptr), 0);
    int status = 0;
    ASSERT_EQ(waitpid(service, &status, __WALL), service);
    ASSERT_TRUE(WIFSTOPPED(status));

    ASSERT_TRUE(wait_until([&] { return logger.err().contains(QStringLiteral("the service loop has not run")); }, 20s))
        << logger.err().toStdString();
    systemd.receive(0ms);   // a ping sent before the check found the stall
    // Four checks (every 0.5 s) pass without a ping.
    for (const std::string& m : systemd.receive(2000ms))
        EXPECT_NE(m, "WATCHDOG=1") << "a ping while the service loop stands";

    ASSERT_EQ(ptrace(PTRACE_DETACH, service, nullptr, nullptr), 0);
    held.tid = -1;
    EXPECT_TRUE(systemd.wait_for("WATCHDOG=1", 10s)) << "no ping after the service loop ran again";
    EXPECT_TRUE(wait_until([&] { return logger.out().contains(QStringLiteral("the service loop runs again")); }, 10s));

    logger.signal(SIGTERM);
    EXPECT_TRUE(systemd.wait_for("STOPPING=1", 20s));
    EXPECT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
}

TEST_F(LoggerUnattended, WithoutAWatchdogItOnlySaysReadyAndStopping)
{
    notify_socket systemd(start.filePath(QStringLiteral("notify")));
    ASSERT_TRUE(systemd.bound());
    logger_process logger(home.path(), start.path(), {}, {QStringLiteral("NOTIFY_SOCKET=") + systemd.path()});
    ASSERT_TRUE(systemd.wait_for("READY=1", 20s)) << logger.err().toStdString();
    for (const std::string& m : systemd.receive(1500ms))
        EXPECT_NE(m, "WATCHDOG=1");
    logger.signal(SIGTERM);
    EXPECT_TRUE(systemd.wait_for("STOPPING=1", 20s));
    EXPECT_EQ(logger.wait(30000), 0);
}

// Today's log ends with a cut line and 700 NUL bytes after a line that a
// power cut damaged mid-day.
TEST_F(LoggerUnattended, ADamagedDayCostsOnlyItsBadLinesAndTheNextAppendsAreWhole)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    const t_device dryer{QStringLiteral("Dryer"), 1, logs()};
    const QByteArray before = QByteArray("00010F83000003E841480000\r\n")   // slot 16, -12.5 degC, raw 1000, 12.5
                              + "00011F830000\r\n"                           // cut short
                              + "000120C8000003E941500000\r\n"               // slot 18, 20.0 degC, raw 1001, 13.0
                              + "0001300C8" + QByteArray(700, '\0');         // half a line and NUL bytes
    const QString dump = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link().toStdString(), {"--addr", "1", "--serial", "LOG", "--dump", dump.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    write_settings({dryer});
    const QString path = today_log(dryer);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(before), before.size());
    }

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_until([&] { return logger.out().contains(QStringLiteral("connected")); }, 30s))
        << logger.err().toStdString();
    ASSERT_TRUE(wait_until([&] { return dumped_samples(dump, 1) >= 20; }, 30s));
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    if (QDate::currentDate() != QFileInfo(path).lastModified().date())
        GTEST_SKIP() << "the day changed while the test ran";

    // Start-up said what it left out, in the journal.
    EXPECT_TRUE(logger.err().contains(QStringLiteral("%1: 2 damaged lines skipped").arg(QDir::toNativeSeparators(path))))
        << logger.err().toStdString();

    // Nothing of the file was rewritten; what follows the damage starts on a
    // line of its own and is whole lines.
    const QByteArray after = file_bytes(path);
    ASSERT_TRUE(after.startsWith(before));
    const QByteArray appended = after.mid(before.size());
    ASSERT_TRUE(appended.startsWith("\r\n"));
    const QByteArray lines = appended.mid(2);
    ASSERT_GE(lines.size(), 5 * 26);
    ASSERT_EQ(lines.size() % 26, 0);
    static const QRegularExpression whole_line(QStringLiteral("^[0-9A-F]{24}\r\n$"));
    for (qsizetype at = 0; at < lines.size(); at += 26) {
        const QString line = QString::fromLatin1(lines.mid(at, 26));
        ASSERT_TRUE(whole_line.match(line).hasMatch()) << line.toStdString();
        ASSERT_GT(line.left(5).toUInt(nullptr, 16), 0x12u);
    }

    // Read again, as the next start-up does: the two damaged lines only.
    t_log_scan scan;
    ASSERT_EQ(load_day_log(path, 0, nullptr, &scan), LOGRD_OK);
    EXPECT_EQ(scan.skipped, 2);
    EXPECT_EQ(m_stat.dev_stat[0].smp_raw[16], 1000u);
    EXPECT_EQ(m_stat.dev_stat[0].smp_cal[16], 12.5f);
    EXPECT_EQ(m_stat.dev_stat[0].smp_raw[18], 1001u);
    EXPECT_EQ(m_stat.dev_stat[0].last_arch_idx, int32_t(lines.right(26).left(5).toUInt(nullptr, 16)));
}

// A description of 300 characters used to make a file name longer than the
// file system takes: nothing was logged and nothing said. A second device
// logs into a folder that a file blocks until the test removes it.
TEST_F(LoggerUnattended, ALongDescriptionLogsAndAFailingLogIsReportedOnceEachWay)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    const t_device long_name{QString(300, u'L'), 1, logs()};
    const QString blocker = home.filePath(QStringLiteral("blocked"));
    const t_device blocked{QStringLiteral("Kiln"), 2, blocker + QStringLiteral("/logs")};
    {
        QFile f(blocker);   // a file where the log folder's parent belongs
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const QString dump = start.filePath(QStringLiteral("dump.txt"));
    sim_process sim(port_link().toStdString(),
                    {"--addr", "1", "--addr", "2", "--serial", "LOG", "--dump", dump.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    write_settings({long_name, blocked});

    logger_process logger(home.path(), start.path());
    const QString kiln = QStringLiteral("device 2 \"Kiln\": ");
    ASSERT_TRUE(wait_until([&] { return logger.err().contains(kiln + QStringLiteral("log folder")); }, 90s))
        << logger.err().toStdString();
    const QString failing = logger.err();
    EXPECT_TRUE(failing.contains(QStringLiteral("cannot be written (") + QDir::toNativeSeparators(today_log(blocked))))
        << failing.toStdString();
    EXPECT_EQ(failing.count(QStringLiteral("cannot be written")), 1) << failing.toStdString();

    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(wait_until([&] { return logger.out().contains(kiln + QStringLiteral("log folder")); }, 30s))
        << logger.out().toStdString();
    EXPECT_TRUE(logger.out().contains(kiln + QStringLiteral("log folder %1 written again").arg(blocked.log_dir)));
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    EXPECT_EQ(logger.err().count(QStringLiteral("cannot be written")), 1) << "a failing log is reported once";

    for (const t_device& d : {long_name, blocked}) {
        const QString path = today_log(d);
        SCOPED_TRACE(path.toStdString());
        EXPECT_LE(QFile::encodeName(QFileInfo(path).fileName()).size(), 255);
        const QByteArray text = file_bytes(path);
        EXPECT_GE(text.size(), 5 * 26) << "the device logged nothing";
        EXPECT_EQ(text.size() % 26, 0);
        t_log_scan scan;
        EXPECT_EQ(load_day_log(path, 0, nullptr, &scan), LOGRD_OK);
        EXPECT_EQ(scan, t_log_scan{});
    }
}

// gzip's own reading of the file `path` (into `out`, a file of the test's),
// or false. Started with posix_spawn, as the other programs of these tests
// are: QProcess forks, and after a fork from a process with threads
// ThreadSanitizer no longer sees this process's locks.
bool gunzip(const QString& path, const QString& out, QByteArray& bytes)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray to = QFile::encodeName(out);
    char* argv[] = {const_cast<char*>("gzip"), const_cast<char*>("-dc"), const_cast<char*>(file.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "gzip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return false;
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    bytes = f.readAll();
    return true;
}

// The documented layout of a day kept by columns, undone independently of
// the program: byte j of line r is at j * lines + r.
QByteArray lines_from_columns(const QByteArray& columns)
{
    const qsizetype lines = columns.size() / 26;
    QByteArray text(columns.size(), '\0');
    for (qsizetype j = 0; j < 26; ++j)
        for (qsizetype r = 0; r < lines; ++r)
            text[r * 26 + j] = columns[j * lines + r];
    return text;
}

// A day of the format, written from its description (slot, temperature, raw
// word, calibrated bits in hex, CR LF), for the upkeep of old days.
QByteArray full_day_text(int seed)
{
    QByteArray text;
    text.reserve(qsizetype(SLOTS_PER_DAY) * LOG_LINE_STRIDE);
    for (int slot = 0; slot < SLOTS_PER_DAY; ++slot) {
        const uint32_t raw = 150000u + uint32_t((slot / 40 + seed) % 90000) + uint32_t(slot * 2654435761u % 300);
        text += QString::asprintf("%05X%03X%08X%08X\r\n", slot, (240 + slot % 20) & 0xFFF, raw,
                                     std::bit_cast<uint32_t>(float(raw - 150000u) / 18000.0f))
                    .toLatin1();
    }
    return text;
}

// The logger compresses old days on a thread of its own; killed at random
// moments while it does (each run from plain days again; every other kill
// within 0.4 s of a temporary file's appearance), every day is still there
// and reads back whole, plain or compressed. A last run lets it
// finish: Debian's gzip inflates each compressed day to the day.
TEST_F(LoggerUnattended, CompressionKilledAtRandomMomentsLeavesEveryDayWhole)
{
    const t_device dryer{QStringLiteral("Dryer"), 1, logs()};
    write_settings({dryer});
    {
        QFile conf(cfg() + QStringLiteral("/logging.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("compress = yes\ncompress_after_days = 2\n");
    }
    const QString stem = log_file_stem(dryer.tag, serial_of(dryer));
    std::vector<std::pair<QString, QByteArray>> days;
    for (int age = 3; age <= 5; ++age)
        days.emplace_back(day_log_path(logs(), stem, QDate::currentDate().addDays(-age)), full_day_text(age));
    auto put_plain_days = [&] {
        for (const auto& [path, text] : days) {
            QFile::remove(compressed_log_path(path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(text), text.size());
        }
    };
    auto every_day_whole = [&] {
        for (const auto& [path, text] : days) {
            QByteArray content;
            ASSERT_TRUE(read_log_file(path, content)) << path.toStdString();
            ASSERT_TRUE(content == text) << path.toStdString() << ": not the day";
        }
    };

    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> moment_ms(300, 6000);
    std::uniform_int_distribution<int> after_part_us(0, 400'000);
    int caught_mid_way = 0;   // kills that left a temporary file or both copies
    int compressed_seen = 0;
    int mid_pass = 0;         // kills after a day was compressed and before the last
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        put_plain_days();
        logger_process logger(home.path(), start.path());
        ASSERT_TRUE(logger.started());
        // A third of the kills come at any moment; a third fall into the
        // steps that touch the files, from the temporary file's first bytes
        // to the plain day's removal; a third come after a day was
        // compressed, however long a loaded machine takes to get there.
        const auto wait_for = [&](auto seen) {
            const auto give_up = steady_clock::now() + 60s;
            while (!seen() && steady_clock::now() < give_up)
                std::this_thread::sleep_for(1ms);
            std::this_thread::sleep_for(microseconds(after_part_us(rng)));
        };
        if (run % 3 == 0) {
            std::this_thread::sleep_for(milliseconds(moment_ms(rng)));
        } else if (run % 3 == 1) {
            wait_for([&] {
                return std::any_of(days.begin(), days.end(), [](const auto& d) {
                    return QFile::exists(compressed_log_path(d.first) + QStringLiteral(".part"));
                });
            });
        } else {
            wait_for([&] {
                return std::any_of(days.begin(), days.end(), [](const auto& d) {
                    return QFile::exists(compressed_log_path(d.first)) && !QFile::exists(d.first);
                });
            });
        }
        logger.signal(SIGKILL);
        logger.wait(10000);
        int compressed_now = 0;
        bool caught = false;
        for (const auto& [path, text] : days) {
            const bool plain = QFile::exists(path);
            const bool gz = QFile::exists(compressed_log_path(path));
            caught = caught || QFile::exists(compressed_log_path(path) + QStringLiteral(".part")) || (plain && gz);
            compressed_now += gz && !plain;
        }
        caught_mid_way += caught;
        compressed_seen += compressed_now;
        mid_pass += caught || (compressed_now > 0 && compressed_now < int(days.size()));
        every_day_whole();
    }
    std::printf("kills: %d inside a day's compression, %d inside the pass, %d days compressed\n", caught_mid_way,
                mid_pass, compressed_seen);
    EXPECT_GT(mid_pass, 0) << "no kill fell into the pass";
    EXPECT_GT(compressed_seen, 0) << "no compression ended within the runs";

    // Left to finish from what the last kill left.
    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_until([&] {
        return std::all_of(days.begin(), days.end(), [](const auto& d) { return !QFile::exists(d.first); });
    }, 120s)) << logger.out().toStdString() << logger.err().toStdString();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    every_day_whole();
    for (const auto& [path, text] : days) {
        EXPECT_FALSE(QFile::exists(compressed_log_path(path) + QStringLiteral(".part")));
        QByteArray columns;
        ASSERT_TRUE(gunzip(compressed_log_path(path), start.filePath(QStringLiteral("gunzipped")), columns))
            << path.toStdString();
        EXPECT_TRUE(lines_from_columns(columns) == text) << path.toStdString();
    }
    EXPECT_TRUE(logger.out().contains(QStringLiteral("compressed"))) << logger.out().toStdString();
}

// The journal names each day the upkeep removes or compresses as it happens:
// a logger killed in the middle of a pass has named every day it took
// before the kill (a pass's lines kept until its end would be lost with it).
TEST_F(LoggerUnattended, EachDayTheUpkeepTakesIsInTheJournalBeforeTheNext)
{
    const t_device dryer{QStringLiteral("Dryer"), 1, logs()};
    write_settings({dryer});
    {
        QFile conf(cfg() + QStringLiteral("/logging.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("compress = yes\ncompress_after_days = 2\nkeep_days = 6\n");
    }
    const QString stem = log_file_stem(dryer.tag, serial_of(dryer));
    // Ages 2 to 9: the two oldest are removed, the other six compressed.
    QStringList days;
    for (int age = 2; age <= 9; ++age) {
        days << day_log_path(logs(), stem, QDate::currentDate().addDays(-age));
        QFile f(days.last());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray text = full_day_text(age);
        ASSERT_EQ(f.write(text), text.size());
    }
    const auto compressed = [](const QString& d) {
        return !QFile::exists(d) && QFile::exists(compressed_log_path(d));
    };
    const auto plain_left = [&] { return std::count_if(days.begin(), days.end(), [](const QString& d) { return QFile::exists(d); }); };

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_until([&] { return std::any_of(days.begin(), days.end(), compressed); }, 120s))
        << logger.out().toStdString() << logger.err().toStdString();
    logger.signal(SIGKILL);
    logger.wait(10000);
    ASSERT_GT(plain_left(), 0) << "the pass ended before the kill";

    const QString journal = logger.out();
    int named = 0;
    for (const QString& d : days) {
        SCOPED_TRACE(d.toStdString());
        if (compressed(d)) {
            EXPECT_TRUE(journal.contains(QStringLiteral("day log %1 compressed (").arg(d))) << journal.toStdString();
            ++named;
        } else if (!QFile::exists(d) && !QFile::exists(compressed_log_path(d))) {
            EXPECT_TRUE(journal.contains(QStringLiteral("day log %1 removed (at most 6 days of logs are kept)").arg(d)))
                << journal.toStdString();
            ++named;
        }
    }
    EXPECT_GE(named, 3);   // two removed, at least one compressed
}

// The window's upkeep (its disk_budget, run here in the test as the window
// runs it) and a running logger look after the same folder, where old days
// are due for compression and the oldest for removal. Whichever program's
// pass holds the folder does all of it; the other, whose pass comes while it
// works, leaves every day of the folder to it and says so: each day is
// compressed or removed once, by one program, and reads back whole. Both
// ways round: the window at work when the logger starts, and the logger at
// work when the window's pass comes.
TEST_F(LoggerUnattended, TheWindowAndTheLoggerNeverTakeADayTheOtherIsWorkingOn)
{
    const t_device dryer{QStringLiteral("Dryer"), 1, logs()};
    write_settings({dryer});
    {
        QFile conf(cfg() + QStringLiteral("/logging.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("compress = yes\ncompress_after_days = 2\nkeep_days = 4\n");
    }
    set_settings_folder(cfg());
    struct restore_folder {
        ~restore_folder() { set_settings_folder(QString()); }
    } restore;
    const QString stem = log_file_stem(dryer.tag, serial_of(dryer));
    // Ages 2 to 6: four days are kept and compressed, the oldest removed.
    std::vector<std::pair<QString, QByteArray>> days;
    for (int age = 2; age <= 6; ++age)
        days.emplace_back(day_log_path(logs(), stem, QDate::currentDate().addDays(-age)), full_day_text(age));
    const QString oldest = days.back().first;
    auto part_seen = [&] {
        return std::any_of(days.begin(), days.end(), [](const auto& d) {
            return QFile::exists(compressed_log_path(d.first) + QStringLiteral(".part"));
        });
    };
    auto all_done = [&] {
        return std::all_of(days.begin(), days.end(), [](const auto& d) { return !QFile::exists(d.first); });
    };
    const QString left_line = QStringLiteral("looked after by the other program");
    // The lines of days compressed or removed ("day log ... compressed (..."),
    // and of days that could not be.
    auto day_lines = [](const QStringList& lines) {
        return lines.filter(QRegularExpression(QStringLiteral("day log .* (compressed|removed) \\("))).size();
    };
    auto day_problems = [](const QString& text) { return text.split(u'\n').filter(QStringLiteral(".qlog")); };

    for (const bool window_first : {true, false}) {
        SCOPED_TRACE(window_first ? "the window at work first" : "the logger at work first");
        for (const auto& [path, text] : days) {
            QFile::remove(compressed_log_path(path));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(text), text.size());
        }
        disk_budget window;
        ASSERT_TRUE(window.read_settings().isEmpty());
        QStringList window_lines;
        QStringList window_problems;
        auto window_tick = [&] {
            const disk_budget::t_lines l = window.tick();
            window_lines += l.info;
            window_problems += l.problems;
        };
        std::unique_ptr<logger_process> logger;
        if (window_first) {
            window_tick();   // the window's pass starts
            ASSERT_TRUE(wait_until(part_seen, 60s)) << "the window compresses nothing";
            logger = std::make_unique<logger_process>(home.path(), start.path());
            ASSERT_TRUE(wait_until([&] { return logger->out().contains(left_line); }, 60s))
                << logger->out().toStdString() << logger->err().toStdString();
            ASSERT_TRUE(wait_until([&] {
                window_tick();
                return day_lines(window_lines) == int(days.size());
            }, 180s)) << window_lines.join(u'\n').toStdString();
            EXPECT_EQ(day_lines(logger->out().split(u'\n')), 0) << logger->out().toStdString();
        } else {
            logger = std::make_unique<logger_process>(home.path(), start.path());
            ASSERT_TRUE(wait_until(part_seen, 60s)) << logger->out().toStdString() << logger->err().toStdString();
            window_tick();   // the window's pass comes while the logger works
            ASSERT_TRUE(wait_until([&] {
                window_tick();
                return window_lines.filter(left_line).size() == 1;
            }, 60s)) << window_lines.join(u'\n').toStdString();
            ASSERT_TRUE(wait_until(all_done, 180s)) << logger->out().toStdString();
            ASSERT_TRUE(wait_until([&] { return day_lines(logger->out().split(u'\n')) == int(days.size()); }, 30s))
                << logger->out().toStdString();
            EXPECT_EQ(day_lines(window_lines), 0) << window_lines.join(u'\n').toStdString();
        }
        logger->signal(SIGTERM);
        EXPECT_EQ(logger->wait(30000), 0) << logger->err().toStdString();
        window.stop();
        // Neither program found a day the other was working on.
        EXPECT_TRUE(window_problems.isEmpty()) << window_problems.join(u'\n').toStdString();
        EXPECT_TRUE(day_problems(logger->err()).isEmpty()) << logger->err().toStdString();
        EXPECT_FALSE(log_file_exists(oldest));
        for (const auto& [path, text] : days) {
            if (path == oldest)
                continue;
            EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
            EXPECT_FALSE(QFile::exists(compressed_log_path(path) + QStringLiteral(".part")));
            QByteArray content;
            ASSERT_TRUE(read_log_file(path, content)) << path.toStdString();
            EXPECT_TRUE(content == text) << path.toStdString() << ": not the day";
        }
    }
}

// A log folder on a disk of 24 MB: one device's full day is 11.2 MB, so the
// folder is full within about two days, and the journal says so at once
// (before ten minutes are measured, a polled device counts a full day).
TEST_F(LoggerUnattended, ASmallLogFolderIsForecastAndWarnedAboutBeforeItIsFull)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    const QString small = start.filePath(QStringLiteral("small-disk"));
    small_file_system fs(small, 24'000'000);
    if (!fs.mounted())
        GTEST_SKIP() << fs.error().toStdString();
    const t_device dryer{QStringLiteral("Dryer"), 1, small};
    sim_process sim(port_link().toStdString(), {"--addr", "1", "--serial", "LOG"});
    ASSERT_TRUE(sim.ready()) << sim.error();
    write_settings({dryer});

    logger_process logger(home.path(), start.path());
    ASSERT_TRUE(wait_until([&] { return logger.err().contains(QStringLiteral("log folder")); }, 30s))
        << logger.out().toStdString() << logger.err().toStdString();
    const int64_t free_bytes = QStorageInfo(small).bytesAvailable();
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(30000), 0) << logger.err().toStdString();
    ASSERT_EQ(sim.stop(), 0);
    const int days = int(free_bytes / (int64_t(SLOTS_PER_DAY) * LOG_LINE_STRIDE));
    ASSERT_EQ(days, 2);
    EXPECT_TRUE(logger.err().contains(QStringLiteral("log folder %1 is full in about %2 days").arg(small).arg(days)))
        << logger.err().toStdString();
    // Once a day.
    EXPECT_EQ(logger.err().count(QStringLiteral("log folder")), 1) << logger.err().toStdString();
}

} // namespace
