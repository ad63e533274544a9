// The life cycle both programs share: the work folders under the per-user
// data folder (or another settings folder), the settings, the device slots
// from today's log, the service; and the shutdown that leaves every pending
// log line written, against quil-sim.

#include "app/application.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "files/cfg_text_file.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"
#include "support/sim_process.h"
#include "support/sim_record.h"
#include "support/temp_data_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

using namespace std::chrono_literals;

class Application : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_settings_folder({});
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            drop_pending_log(s);
        }
    }
    temp_data_home home;
};

TEST_F(Application, FoldersComeUnderTheDataHome)
{
    application app;
    ASSERT_TRUE(app.prepare_folders());
    const QString cfg = home.path() + QStringLiteral("/Dravik/Quil_Cfg");
    EXPECT_TRUE(QFileInfo(cfg).isDir());
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Dravik/Quil_Data")).isDir());
    EXPECT_EQ(settings_folder(), cfg);
    EXPECT_EQ(ports_folder(), cfg + QStringLiteral("/ports"));
    EXPECT_EQ(cfg_file_path(SETTINGS_FILE_NAME), cfg + QStringLiteral("/DODureva.cfg"));
}

TEST_F(Application, AnotherSettingsFolderHoldsSettingsAndPorts)
{
    QTemporaryDir other;
    set_settings_folder(other.path() + u'/');
    application app;
    ASSERT_TRUE(app.prepare_folders());
    EXPECT_EQ(settings_folder(), other.path());
    EXPECT_EQ(ports_folder(), other.path() + QStringLiteral("/ports"));
    EXPECT_EQ(cfg_file_path(SETTINGS_FILE_NAME), other.path() + QStringLiteral("/DODureva.cfg"));
}

TEST_F(Application, NoWorkFolderNoStart)
{
    // A file where the vendor folder belongs.
    QFile blocker(home.path() + QStringLiteral("/Dravik"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    application app;
    EXPECT_FALSE(app.prepare_folders());
    EXPECT_FALSE(app.service_running());
}

TEST_F(Application, StopWritesEveryPendingLine)
{
    if (sim_process::executable().empty())
        GTEST_SKIP() << "quil-sim was not built";
    application app;
    ASSERT_TRUE(app.prepare_folders());
    ASSERT_TRUE(QDir().mkpath(ports_folder()));
    const QString dump = home.path() + QStringLiteral("/dump.txt");
    sim_process sim((ports_folder() + QStringLiteral("/COM2")).toStdString(),
                    {"--addr", "5", "--serial", "APP", "--dump", dump.toStdString()});
    ASSERT_TRUE(sim.ready()) << sim.error();
    const steady_to_slot due_slots;

    // The settings as the window saves them: one device on COM2.
    const QString logs = home.path() + QStringLiteral("/logs");
    t_dev_conn& c = common_setup.dev_conn[1];
    c.active = true;
    c.log_active = true;
    c.addr = 4;
    c.com_num = 2;
    c.baud_idx = 4;
    c.tag = QStringLiteral("Silo");
    c.log_dir = logs;
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, settings_to_text({}, dec_sep)));
    common_setup.dev_conn[1] = t_dev_conn{};

    t_settings_extra extra;
    app.read_settings(extra);
    ASSERT_TRUE(common_setup.dev_conn[1].active);
    EXPECT_TRUE(app.prepare_devices().isEmpty());
    const int64_t started_us = steady_now_us();
    app.start_service();
    ASSERT_TRUE(app.service_running());
    ASSERT_NE(com_srv, nullptr);
    EXPECT_FALSE(service_link.stopped());

    // Samples arrive; the newest are not appended yet (appends come once a second).
    const t_dev_stat& d = m_stat.dev_stat[1];
    const auto give_up = std::chrono::steady_clock::now() + 15s;
    while ((shared_load(d.last_saved_idx) < 0 || QFileInfo(log_file_name(1)).size() < 40 * LOG_LINE_STRIDE
            || shared_load(d.last_saved_idx) == shared_load(d.last_written_idx))
           && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(10ms);
    ASSERT_GE(QFileInfo(log_file_name(1)).size(), 40 * LOG_LINE_STRIDE);

    // The transmitter stopped (SIGSTOP) while samples wait to be appended:
    // no poll succeeds any more, so nothing is appended before the stop.
    const auto pending = [&] { return shared_load(d.last_saved_idx) != shared_load(d.last_written_idx); };
    for (int tries = 0; tries < 20; ++tries) {
        ::kill(sim.pid(), SIGSTOP);
        std::this_thread::sleep_for(600ms);   // an answer on its way is taken in
        if (pending())
            break;
        ::kill(sim.pid(), SIGCONT);
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(pending()) << "no sample waited for the final write";
    const int32_t written_before = shared_load(d.last_written_idx);
    QStringList problems;
    std::vector<t_day_log_line> before = read_day_log(log_file_name(1), problems);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().slot, written_before) << "appended beyond what the service says it wrote";

    const int64_t stop_us = steady_now_us();
    app.stop_service();
    ::kill(sim.pid(), SIGCONT);
    EXPECT_TRUE(service_link.stopped());
    EXPECT_EQ(com_srv, nullptr);
    EXPECT_FALSE(app.service_running());
    const int32_t saved = d.last_saved_idx;
    EXPECT_EQ(d.last_written_idx, saved);

    QFile log(log_file_name(1));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    EXPECT_TRUE(QFileInfo(log.fileName()).fileName().startsWith(QStringLiteral("Silo_APP-5_")));
    const QByteArray text = log.readAll();
    ASSERT_GE(text.size(), 40 * LOG_LINE_STRIDE);
    t_log_record last{};
    ASSERT_EQ(decode_log_line(std::string_view(text.constData() + text.size() - LOG_LINE_STRIDE, LOG_LINE_LEN), last),
              LOGRD_OK);
    EXPECT_EQ(int32_t(last.index), saved) << "the newest samples were not written at the stop";
    EXPECT_GT(saved, written_before);

    // Stopping again does nothing; the port is closed.
    app.stop_service();
    EXPECT_EQ(sim.stop(), 0);
    // Every sample the transmitter handed over is in the log, each once and
    // in its slot, read as the format describes it.
    problems = check_log_against_record(log_file_name(1), read_sim_record(dump)[5], started_us,
                                        newest_served_due_us(dump, 5, stop_us), due_slots);
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
}

} // namespace
