// quil-logger's workings in this process, with its events collected: a
// settings folder that does not exist stops it at once; a settings file that
// cannot be read when the settings are read again changes nothing (the
// devices go on being logged instead of falling back to an empty list); a
// device removed from a readable file goes, the other continues.

#include "app/logger.h"

#include "comm/com_service.h"
#include "files/cfg_text_file.h"
#include "files/log_files.h"
#include "files/settings_file.h"
#include "model/common_data.h"
#include "model/day_history.h"
#include "model/regional_separators.h"
#include "support/temp_data_home.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace {

constexpr int MISSING_PORT = 49;   // bound to an adapter that is unplugged

class LoggerReload : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "test_app";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
        // COM49 names an adapter that is not there: polled without traffic.
        const QString ports = home.path() + QStringLiteral("/Dravik/Quil_Cfg/ports");
        ASSERT_TRUE(QDir().mkpath(ports));
        ASSERT_TRUE(QFile::link(home.path() + QStringLiteral("/unplugged"),
                                ports + QStringLiteral("/COM%1").arg(MISSING_PORT)));
    }
    void TearDown() override
    {
        set_settings_folder({});
        set_day_history_kept(true);
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            drop_pending_log(s);
        }
    }

    // The text of the window's settings file with devices "Kiln 1".."Kiln n"
    // on a port that does not open (the service polls it without traffic),
    // the first `acquiring` of them with acquisition on.
    // Made before the logger starts: the writer works on the records the
    // logger runs on, which are put back afterwards.
    QString settings_text(int devices, int acquiring = DEV_COUNT)
    {
        t_dev_conn running[DEV_COUNT];
        std::copy_n(common_setup.dev_conn, DEV_COUNT, running);
        for (int s = 0; s < DEV_COUNT; ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c = t_dev_conn{};
            if (s >= devices)
                continue;
            c.active = true;
            c.log_active = s < acquiring;
            c.addr = s;
            c.com_num = MISSING_PORT;
            c.tag = QStringLiteral("Kiln %1").arg(s + 1);
            c.log_dir = home.path() + QStringLiteral("/logs");
        }
        read_regional_separators();
        const QString text = settings_to_text({}, dec_sep);
        std::copy_n(running, DEV_COUNT, common_setup.dev_conn);
        return text;
    }

    bool said(const QString& text) const
    {
        for (const logger_event& e : events)
            if (e.text.contains(text))
                return true;
        return false;
    }

    temp_data_home home;
    std::vector<logger_event> events;
    quil_logger::event_sink sink = [this](const logger_event& e) { events.push_back(e); };
};

TEST_F(LoggerReload, SettingsFolderThatDoesNotExistStopsAtOnce)
{
    logger_options options;
    options.settings_dir = home.path() + QStringLiteral("/nowhere");
    quil_logger logger(options, sink);
    EXPECT_FALSE(logger.start());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, event_level::problem);
    EXPECT_TRUE(said(QStringLiteral("nowhere does not exist")));
    EXPECT_EQ(com_srv, nullptr);
}

TEST_F(LoggerReload, UnreadableSettingsKeepTheDevicesReadableOnesApply)
{
    const QString two_devices = settings_text(2);
    const QString one_device = settings_text(1);
    logger_options options;
    quil_logger logger(options, sink);
    // The settings folder comes from the start-up; the file is written after it.
    ASSERT_TRUE(logger.start());
    EXPECT_TRUE(said(QStringLiteral("no settings file %1").arg(cfg_file_path(SETTINGS_FILE_NAME))));
    EXPECT_TRUE(said(QStringLiteral("nothing to log")));
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, two_devices));
    events.clear();
    logger.reload();
    EXPECT_TRUE(said(QStringLiteral("device 1 \"Kiln 1\": added"))) << events.size();
    EXPECT_TRUE(said(QStringLiteral("device 2 \"Kiln 2\": added")));
    EXPECT_TRUE(said(QStringLiteral("settings read again: 0 devices continue, 2 new")));
    ASSERT_NE(com_srv, nullptr);

    // A damaged file (the checksum fails): nothing changes.
    QFile file(cfg_file_path(SETTINGS_FILE_NAME));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(3);
    file.write("#");
    file.close();
    events.clear();
    logger.reload();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, event_level::problem);
    EXPECT_TRUE(said(QStringLiteral("settings file %1 is damaged (the checksum does not match the text")
                         .arg(cfg_file_path(SETTINGS_FILE_NAME))));
    EXPECT_TRUE(said(QStringLiteral("; the devices stay as they were")));
    // The window's file: left where it is, for the window to set aside.
    EXPECT_TRUE(QFile::exists(cfg_file_path(SETTINGS_FILE_NAME)));
    EXPECT_FALSE(QFile::exists(cfg_file_path(SETTINGS_FILE_NAME) + QStringLiteral(".damaged")));
    EXPECT_TRUE(common_setup.dev_conn[0].active);
    EXPECT_TRUE(common_setup.dev_conn[1].active);
    EXPECT_NE(com_srv, nullptr);

    // The second device removed.
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, one_device));
    events.clear();
    logger.reload();
    EXPECT_TRUE(said(QStringLiteral("device 2 \"Kiln 2\": removed or changed")));
    EXPECT_TRUE(said(QStringLiteral("settings read again: 1 devices continue, 0 new")));
    EXPECT_FALSE(common_setup.dev_conn[1].active);

    events.clear();
    logger.stop(QStringLiteral("test"));
    EXPECT_EQ(com_srv, nullptr);
    EXPECT_TRUE(said(QStringLiteral("stopping (test)")));
    EXPECT_TRUE(said(QStringLiteral("stopped, every log line written")));
    // A second stop says nothing.
    events.clear();
    logger.stop(QStringLiteral("again"));
    EXPECT_TRUE(events.empty());
}

TEST_F(LoggerReload, DeviceSwitchedOffIsToldAsOff)
{
    const QString all_on = settings_text(3);
    const QString third_off = settings_text(3, 2);
    logger_options options;
    quil_logger logger(options, sink);
    ASSERT_TRUE(logger.start());
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, all_on));
    logger.reload();
    ASSERT_TRUE(said(QStringLiteral("settings read again: 0 devices continue, 3 new")));

    // The third device's acquisition switched off in the window.
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, third_off));
    events.clear();
    logger.reload();
    EXPECT_TRUE(said(QStringLiteral("device 3 \"Kiln 3\": acquisition off")));
    EXPECT_TRUE(said(QStringLiteral("settings read again: 3 devices continue, 0 new; 2 with acquisition on, 1 off")));

    // And on again: every device is logged, as the line says without a remark.
    ASSERT_TRUE(save_cfg_text(SETTINGS_FILE_NAME, all_on));
    events.clear();
    logger.reload();
    EXPECT_TRUE(said(QStringLiteral("device 3 \"Kiln 3\": acquisition on")));
    EXPECT_TRUE(said(QStringLiteral("settings read again: 3 devices continue, 0 new")));
    EXPECT_FALSE(said(QStringLiteral("with acquisition on,")));
    logger.stop(QStringLiteral("test"));
}

} // namespace
