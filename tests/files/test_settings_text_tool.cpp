// quil-settings-text, the tool that writes a settings file for the demo and
// for the tests that start the whole program.

#include "files/settings_extra.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "model/common_data.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the tool built at QUIL_SETTINGS_TEXT_PATH, passes its output through, and waits up to 30
// s. A timeout or crash returns -1, which can never equal the codes the tests expect (0 or 2).
int run_tool(const QStringList& args)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    tool.start(QStringLiteral(QUIL_SETTINGS_TEXT_PATH), args);
    if (!tool.waitForFinished(30000) || tool.exitStatus() != QProcess::NormalExit)
        return -1;
    return tool.exitCode();
}

class SettingsTextTool : public ::testing::Test {
protected:
    // settings_from_text fills the global common_setup, so each test resets it; otherwise one
    // test's devices would carry into the next.
    void TearDown() override { common_setup = t_common_setup{}; }
    QTemporaryDir dir;
};

// The program reads back exactly the devices the tool was given.
TEST_F(SettingsTextTool, WritesTheDevicesThroughTheProgramsWriter)
{
    // The Quil_Cfg folder does not exist in the fresh temporary folder. The successful run below
    // shows that the tool creates it.
    const QString file = dir.path() + QStringLiteral("/Quil_Cfg/DODureva.cfg");
    // The arguments are the output file, the log folder, the port number, and then tag:address for
    // each device. The tag "Mühle: 2" itself holds a colon; the address is taken after the last
    // one.
    ASSERT_EQ(run_tool({file, QStringLiteral("/srv/quil logs"), QStringLiteral("7"), QStringLiteral("Dryer A:1"),
                        QStringLiteral("M\u00FChle: 2:200")}),
              0);

    const QString text = load_text_file(file);
    // An empty result means either a missing file or a checksum that does not match, since
    // load_text_file reports both the same way.
    ASSERT_FALSE(text.isEmpty()) << "missing, or its checksum does not match";
    t_settings_extra extra;
    settings_from_text(text, extra, u'.');
    const struct { const char* tag; int addr; } expected[] = {{"Dryer A", 0}, {"M\u00FChle: 2", 199}};
    // Slots are filled in the order the devices were given. Each address is stored less one (1
    // becomes 0, 200 becomes 199), and every device shares the port and the log folder.
    for (int slot = 0; slot < 2; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        EXPECT_TRUE(c.active && c.log_active) << slot;
        EXPECT_EQ(c.tag, QString::fromUtf8(expected[slot].tag)) << slot;
        EXPECT_EQ(c.addr, expected[slot].addr) << slot;
        EXPECT_EQ(c.com_num, 7) << slot;
        EXPECT_EQ(c.log_dir, QStringLiteral("/srv/quil logs")) << slot;
    }
    // Every slot past the given devices, up to DEV_COUNT, must stay inactive.
    for (int slot = 2; slot < DEV_COUNT; ++slot)
        EXPECT_FALSE(common_setup.dev_conn[slot].active) << slot;
    // Everything else as the program starts without a settings file.
    const t_chart_settings fresh;
    EXPECT_EQ(extra.chart[0].raw_invert, fresh.raw_invert);
    EXPECT_EQ(extra.chart[1].decp_h, fresh.decp_h);
    EXPECT_FALSE(common_setup.dsp_chan_live[0].active);
}

// With --live-channels every transmitter also gets a live chart channel of
// its scaled value, so the demo's online view draws at once.
TEST_F(SettingsTextTool, LiveChannelsOnePerTransmitter)
{
    const QString file = dir.path() + QStringLiteral("/DODureva.cfg");
    // The option comes before the positional arguments, which keep the same order as in the test
    // above.
    ASSERT_EQ(run_tool({QStringLiteral("--live-channels"), file, QStringLiteral("/srv/logs"), QStringLiteral("1"),
                        QStringLiteral("Dryer inlet:1"), QStringLiteral("Dryer outlet:2"), QStringLiteral("Silo 3:3")}),
              0);
    t_settings_extra extra;
    settings_from_text(load_text_file(file), extra, u'.');
    const char* tags[] = {"Dryer inlet", "Dryer outlet", "Silo 3"};
    QList<int32_t> colors;
    for (int slot = 0; slot < 3; ++slot) {
        const t_dsp_chan& ch = common_setup.dsp_chan_live[slot];
        EXPECT_TRUE(ch.active && ch.displayed) << slot;
        // Live channel i draws device i.
        EXPECT_EQ(ch.dev_idx, slot);
        EXPECT_EQ(ch.meas_mode, MEAS_SCALED);
        EXPECT_EQ(ch.tag, QString::fromLatin1(tags[slot]));
        // colors collects the colours seen so far, so any repeated colour fails here.
        EXPECT_FALSE(colors.contains(ch.color)) << "each trace in a colour of its own";
        colors << ch.color;
        EXPECT_TRUE(common_setup.dev_conn[slot].active);
    }
    // Only three live channels are made, and the archive channels stay untouched.
    EXPECT_FALSE(common_setup.dsp_chan_live[3].active);
    EXPECT_FALSE(common_setup.dsp_chan_arch[0].active);
}

TEST_F(SettingsTextTool, RefusesBadArgumentsAndWritesNothing)
{
    const QString file = dir.path() + QStringLiteral("/DODureva.cfg");
    const QString log_dir = QStringLiteral("/srv/logs");
    QStringList nine_devices{file, log_dir, QStringLiteral("1")};
    for (int i = 1; i <= 9; ++i)
        nine_devices << QStringLiteral("D%1:%1").arg(i);
    // "x" is not a port number, "Dryer" has no address, and ":3" has an empty tag. The Cyrillic
    // letter in the log folder lies above Latin-1, and an empty log folder is refused too.
    const QList<QStringList> cases = {
        {file, log_dir, QStringLiteral("1")},                                   // no device
        {file, log_dir, QStringLiteral("51"), QStringLiteral("Dryer:1")},       // no such port
        {file, log_dir, QStringLiteral("x"), QStringLiteral("Dryer:1")},
        {file, log_dir, QStringLiteral("1"), QStringLiteral("Dryer:0")},        // addresses are 1..200
        {file, log_dir, QStringLiteral("1"), QStringLiteral("Dryer:201")},
        {file, log_dir, QStringLiteral("1"), QStringLiteral("Dryer")},
        {file, log_dir, QStringLiteral("1"), QStringLiteral(":3")},
        {file, log_dir, QStringLiteral("1"), QStringLiteral("Dryer|2:3")},      // the settings file cannot hold these
        {file, QStringLiteral("/srv/\u0434"), QStringLiteral("1"), QStringLiteral("Dryer:3")},
        {file, QString(), QStringLiteral("1"), QStringLiteral("Dryer:3")},
        nine_devices,
    };
    for (const QStringList& args : cases) {
        // Each refused case must exit with 2 and leave no file behind. Since the file is checked
        // after every case, a file left by an earlier case would also fail every later one.
        EXPECT_EQ(run_tool(args), 2) << args.join(u' ').toStdString();
        EXPECT_FALSE(QFile::exists(file)) << args.join(u' ').toStdString();
    }
}

}  // namespace
