/*
 * Checks the device start on a fixed day from a manual clock. The fixture makes slots 0 to 4
 * active, points every log directory at a temporary folder, and fills each slot with values the
 * start must overwrite. The test places good, damaged, old, inactive and unreadable log files,
 * runs init_all_devices once, and checks the sample buffers, server counters, the rebuilt live
 * channel, the returned damage notes and the one message passed to the callback. TearDown resets
 * the shared setup, sample buffers and clock source, which other tests in this program also use.
 */
#include "chart/device_start.h"
#include "chart/filt_chan.h"
#include "files/log_file_name.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/day_clock.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class InitAllDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The day in the log file names comes from this clock, so today_file and the loader agree
        // on the name.
        set_clock_source(&clock);
        for (int s = 0; s < DEV_COUNT; ++s) {
            t_dev_conn& c = common_setup.dev_conn[s];
            c.active = s < 5;
            c.log_active = true;
            c.tag = QString("Dev %1").arg(s);
            c.log_dir = tmp.path();
            // Entry 66 of read_stat holds the serial number (see below); clearing this block
            // leaves every slot but 0 without one.
            for (int r = 66; r < 78; ++r)
                m_stat.dev_stat[s].read_stat[r] = 0;
            // Stale values: the start must empty the buffers, set last_saved_idx to -1 and mark
            // each slot cleared.
            m_stat.dev_stat[s].smp_raw[7] = 0xABC;   // left over from before
            m_stat.dev_stat[s].last_saved_idx = 99;
            m_stat.dev_stat[s].smp_cleared = false;
        }
        // Slot 0's file is looked up with this serial in its name, "Dev 0_S_" plus the day.
        m_stat.dev_stat[0].read_stat[66] = u'S';     // a serial number restored from the settings
        // Set to 5 so that the reset to 0 can be seen.
        srv_stat.cycle_cnt = srv_stat.poll_cnt = srv_stat.block_err_cnt = 5;
    }
    // The other chart tests in this program find the devices and channels
    // as a program starts.
    void TearDown() override
    {
        // The clock is a member of the fixture and is destroyed with it; the source must not keep
        // pointing at it.
        set_clock_source(nullptr);
        for (int s = 0; s < DEV_COUNT; ++s) {
            common_setup.dev_conn[s] = t_dev_conn{};
            clear_smp_buffers(s);
        }
        // The test activates live channel 3; every live channel is cleared so no other test
        // inherits it.
        for (int ch = 0; ch < DSP_CHAN_COUNT; ++ch)
            common_setup.dsp_chan_live[ch] = t_dsp_chan{};
    }

    QString today_file(int s, const QString& serial = {})
    {
        // Name pattern: the slot's tag, an optional "_" and serial, then the clock's day.
        return tmp.filePath(QString("Dev %1%2_20240305.qlog").arg(s).arg(serial.isEmpty() ? "" : "_" + serial));
    }
    static void write(const QString& path, const QByteArray& text)
    {
        QFile f(path);
        // An ASSERT in a helper ends only the helper, so a failed open still lets the test run on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    manual_clock clock{QDate(2024, 3, 5), 36000000};
    QTemporaryDir tmp;
};

TEST_F(InitAllDevices, LoadsTodaysLogOfActiveSlotsAndClearsTheRest)
{
    // By the checks below, the first line gives sample 7 (raw 1000, calibrated 12.5) and the
    // second gives sample 10 (raw 5).
    const QByteArray good = "00007F83000003E841480000\r\n0000A00100000005C0000000\r\n";
    write(today_file(0, "S"), good);
    write(today_file(1), good + "0000B0010000000\r\n");                    // a damaged last line
    // A file from the day before does not match today's name, so slot 2 stays empty.
    write(tmp.filePath("Dev 2_20240304.qlog"), good);                      // yesterday's
    write(today_file(5), good);                                            // slot inactive
    // A directory under the file's name cannot be read as a file; this is the only case that
    // produces a message.
    QDir(tmp.path()).mkdir("Dev 4_20240305.qlog");                          // unreadable
    t_dsp_chan& raw_chan = common_setup.dsp_chan_live[3];   // raw values of device 0, unfiltered
    raw_chan = t_dsp_chan{};
    raw_chan.active = true;
    raw_chan.meas_mode = 1;
    raw_chan.dev_idx = 0;
    // Emptied beforehand so that the values found afterwards can only come from the rebuild.
    filt_chan[3].filt_raw[7] = 0;
    filt_chan[3].filt_last_idx = -1;
    reset_texts();
    QStringList shown;
    const QStringList damaged = init_all_devices([&](const QString& text) { shown << text; });

    EXPECT_EQ(srv_stat.cycle_cnt, 0);
    EXPECT_EQ(srv_stat.poll_cnt, 0);
    EXPECT_EQ(srv_stat.block_err_cnt, 0);
    const t_dev_stat& d0 = m_stat.dev_stat[0];
    EXPECT_EQ(d0.smp_raw[7], 1000u);
    EXPECT_EQ(d0.smp_cal[7], 12.5f);
    EXPECT_EQ(d0.smp_raw[10], 5u);
    EXPECT_EQ(d0.last_arch_idx, 10);
    // The damaged line costs only itself, and is reported.
    EXPECT_EQ(m_stat.dev_stat[1].smp_raw[7], 1000u);
    EXPECT_EQ(m_stat.dev_stat[1].smp_raw[10], 5u);
    EXPECT_EQ(m_stat.dev_stat[1].last_arch_idx, 10);
    EXPECT_EQ(damaged, QStringList{"Log file " + QDir::toNativeSeparators(today_file(1))
                                   + ": 1 damaged lines skipped, the other lines loaded."});
    // Slot 2 has only the old file, slot 3 has none, slot 4 cannot be read and slots from 5 up are
    // inactive.
    for (int s = 2; s < DEV_COUNT; ++s) {
        EXPECT_EQ(m_stat.dev_stat[s].smp_raw[7], EMPTY_RAW) << s;
        EXPECT_EQ(m_stat.dev_stat[s].smp_raw[10], EMPTY_RAW) << s;
    }
    for (int s = 0; s < DEV_COUNT; ++s) {
        EXPECT_TRUE(m_stat.dev_stat[s].smp_cleared) << s;
        EXPECT_EQ(m_stat.dev_stat[s].last_saved_idx, -1) << s;
        EXPECT_EQ(m_stat.dev_stat[s].last_date, QDate(2024, 3, 5)) << s;
    }
    EXPECT_EQ(filt_chan[3].filt_raw[7], 1000) << "live channel rebuilt from the loaded buffers";
    EXPECT_EQ(filt_chan[3].filt_raw[10], 5);
    EXPECT_EQ(filt_chan[3].filt_last_idx, 10);
    raw_chan.active = false;
    // Exactly one message: a missing or old file is not reported.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith("Data loading failed. [")) << shown[0].toStdString();
    // The message names the device and its file.
    EXPECT_TRUE(shown[0].endsWith("]\r\nDev 4: \"" + today_file(4) + "\"")) << shown[0].toStdString();
}

}
