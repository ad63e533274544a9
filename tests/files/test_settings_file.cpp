#include "files/cfg_text_file.h"
#include "files/settings_file.h"
#include "files/stored_text.h"
#include "files/text_file.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "support/temp_data_home.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <map>

namespace {

// A settings text with every field empty except the given ones (1-based).
QString fields_text(const std::map<int, QString>& fields)
{
    QStringList list;
    for (int n = 1; n <= SETTINGS_FIELD_COUNT; ++n) {
        const auto it = fields.find(n);
        list.append(it == fields.end() ? QString() : it->second);
    }
    return list.join(u'|') + u'|';
}

QString field(const QString& text, int number)
{
    return text.section(u'|', number - 1, number - 1);
}

void set_serial(int slot, const char* serial)
{
    for (int i = 0; i < SERNUM_LEN; ++i)
        m_stat.dev_stat[slot].read_stat[STAT_SERNUM + i] = static_cast<uint8_t>(serial[i]);
}

QString serial_of(int slot)
{
    QString s;
    for (int i = 0; i < SERNUM_LEN; ++i)
        s += QChar(m_stat.dev_stat[slot].read_stat[STAT_SERNUM + i]);
    return s;
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { reset_stored_state(); }
    void TearDown() override
    {
        reset_stored_state();
        cfg_dir.clear();
    }

    static void reset_stored_state()
    {
        common_setup = t_common_setup{};
        for (t_dev_stat& dev : m_stat.dev_stat)
            std::fill_n(dev.read_stat + STAT_SERNUM, SERNUM_LEN, uint16_t(0));
        m_stat.service_ena = false;
        m_stat.acc_level = 0;
    }

    // Every stored value set to something other than its default, each one
    // distinct, so a field written to the wrong place cannot go unnoticed.
    static t_settings_extra fill_non_default()
    {
        t_common_setup& s = common_setup;
        s.decp_separator = ",";
        s.field_separator = ";";
        for (int i = 0; i < DEV_COUNT; ++i) {
            t_dev_conn& d = s.dev_conn[i];
            d.active = i % 2 == 0;
            d.log_active = i % 3 == 0;
            d.addr = 100 + i;
            d.com_num = 10 + i;
            d.baud_idx = (i + 1) % 5;
            d.parity = (i + 2) % 3;
            d.tag = QString("Dryer %1").arg(i);
            d.log_dir = QString("/srv/quil/log %1").arg(i);
            d.use_usb = i == 0 || i == 3 || i == 7;
        }
        for (int chart = 0; chart < 2; ++chart) {
            for (int i = 0; i < DSP_CHAN_COUNT; ++i) {
                t_dsp_chan& c = (chart == 0 ? s.dsp_chan_live : s.dsp_chan_arch)[i];
                const int k = chart * 100 + i;
                c.active = i % 2 == 1;
                c.displayed = i % 3 == 1;
                c.sample_file = QString("/srv/quil/f%1.qlog").arg(k);
                c.tag = QString("Chan %1").arg(k);
                c.dev_idx = i;
                c.meas_mode = (i + 1) % 7;
                c.filt_pt = static_cast<uint16_t>(500 + k);
                c.filt_med = 3 + i % 3;
                c.filt_screw = static_cast<uint16_t>(2 + i);
                c.line_thk = 4 + i % 3;
                c.color = 0x102030 + k;
            }
        }
        const char* serials[DEV_COUNT] = {"A1234       ", "SN0000000002", "X9 Y8       ", "            ",
                                          "QW-77_zz+~00", "B00000000005", "CDEFGHIJKLMN", "123456789012"};
        for (int i = 0; i < DEV_COUNT; ++i)
            set_serial(i, serials[i]);
        s.lng_config.curr_lng = "Deutsch";
        s.last_page = 5;

        t_settings_extra extra;
        extra.chart[0] = {2, false, 2, 1, {1.5f, 99.5f, -20.0f, 120.5f, 1000.0f, 1048574.0f, 1, 3, 9000, true}};
        extra.chart[1] = {1, false, 0, 1, {-0.5f, 50.0f, -150.0f, 300.0f, 0.0f, 500000.5f, 2, 11, 432000, true}};
        extra.window = {false, 40, 30, 1024, 768};
        return extra;
    }
};

TEST_F(Settings, FullRoundTripOfAllFields)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));

    const t_settings_extra saved = fill_non_default();
    const t_common_setup before = common_setup;
    QString serials_before[DEV_COUNT];
    for (int i = 0; i < DEV_COUNT; ++i)
        serials_before[i] = serial_of(i);
    const QString text = settings_to_text(saved, u',');
    ASSERT_TRUE(save_settings(saved, u','));

    reset_stored_state();
    t_settings_extra loaded;
    load_settings(loaded, u',');

    // Every value came back.
    const t_common_setup& s = common_setup;
    EXPECT_EQ(s.decp_separator, before.decp_separator);
    EXPECT_EQ(s.field_separator, before.field_separator);
    for (int i = 0; i < DEV_COUNT; ++i) {
        const t_dev_conn& a = before.dev_conn[i];
        const t_dev_conn& b = s.dev_conn[i];
        EXPECT_EQ(std::tie(a.active, a.log_active, a.addr, a.com_num, a.baud_idx, a.parity, a.tag, a.log_dir, a.use_usb),
                  std::tie(b.active, b.log_active, b.addr, b.com_num, b.baud_idx, b.parity, b.tag, b.log_dir, b.use_usb))
            << "device slot " << i;
        EXPECT_EQ(serial_of(i), serials_before[i]) << "device slot " << i;
    }
    for (int chart = 0; chart < 2; ++chart) {
        for (int i = 0; i < DSP_CHAN_COUNT; ++i) {
            const t_dsp_chan& a = (chart == 0 ? before.dsp_chan_live : before.dsp_chan_arch)[i];
            const t_dsp_chan& b = (chart == 0 ? s.dsp_chan_live : s.dsp_chan_arch)[i];
            EXPECT_EQ(std::tie(a.active, a.displayed, a.sample_file, a.tag, a.dev_idx, a.meas_mode, a.filt_med,
                               a.filt_pt, a.filt_screw, a.line_thk, a.color),
                      std::tie(b.active, b.displayed, b.sample_file, b.tag, b.dev_idx, b.meas_mode, b.filt_med,
                               b.filt_pt, b.filt_screw, b.line_thk, b.color))
                << "chart " << chart << " channel " << i;
        }
    }
    EXPECT_EQ(s.lng_config.curr_lng, "Deutsch");
    EXPECT_EQ(s.last_page, 5);
    for (int chart = 0; chart < 2; ++chart) {
        const t_chart_settings& a = saved.chart[chart];
        const t_chart_settings& b = loaded.chart[chart];
        EXPECT_EQ(std::tie(a.grid_sel, a.raw_invert, a.decp_h, a.temp_unit_idx),
                  std::tie(b.grid_sel, b.raw_invert, b.decp_h, b.temp_unit_idx)) << "chart " << chart;
        const t_def_scale& x = a.def_scale;
        const t_def_scale& y = b.def_scale;
        EXPECT_EQ(std::tie(x.def_h_min, x.def_h_max, x.def_t_min, x.def_t_max, x.def_r_min, x.def_r_max,
                           x.def_grid_sel, x.def_time_scale_idx, x.def_view_len, x.def_valid),
                  std::tie(y.def_h_min, y.def_h_max, y.def_t_min, y.def_t_max, y.def_r_min, y.def_r_max,
                           y.def_grid_sel, y.def_time_scale_idx, y.def_view_len, y.def_valid)) << "chart " << chart;
    }
    EXPECT_TRUE(loaded.placement.init_active);
    EXPECT_FALSE(loaded.placement.init_max);
    EXPECT_EQ(std::tie(loaded.placement.init_top, loaded.placement.init_left, loaded.placement.init_wi,
                       loaded.placement.init_hi),
              std::make_tuple(40, 30, 1024, 768));

    // Writing what was read gives the same text again.
    loaded.window = saved.window;
    EXPECT_EQ(settings_to_text(loaded, u','), text);
}

TEST_F(Settings, FieldsStandAtTheirNumbers)
{
    const t_settings_extra extra = fill_non_default();
    const QString text = settings_to_text(extra, u',');
    EXPECT_EQ(text.count(u'|'), SETTINGS_FIELD_COUNT);
    EXPECT_TRUE(text.endsWith(u'|'));

    const std::pair<int, QString> expected[] = {
        {1, "2"}, {2, "1"}, {3, "0"}, {4, "0"}, {5, "2"}, {6, "0"}, {7, ","}, {8, ";"},
        {9, ""}, {15, ""},
        {16, "137"},                                   // slots 0, 3 and 7 use USB
        {17, "1"}, {18, "1"}, {19, "100"}, {20, "10"}, {21, "1"}, {22, "2"}, {23, "Dryer 0"},
        {24, "/srv/quil/log 0"}, {25, "0"}, {27, "101"}, {33, "1"}, {34, "0"}, {80, "/srv/quil/log 7"},
        {81, "0"}, {82, "0"}, {83, "/srv/quil/f0.qlog"}, {84, "Chan 0"}, {85, "0"}, {86, "1"},
        {87, "500"}, {88, "3"}, {89, "2"}, {90, "4"}, {91, QString::number(0x102030)},
        {168, QString::number(0x102037)},
        {169, "0"}, {171, "/srv/quil/f100.qlog"}, {172, "Chan 100"}, {175, "600"},
        {256, QString::number(0x102030 + 107)},
        {257, "A1234       "}, {259, "X9 Y8       "}, {260, "            "}, {264, "123456789012"},
        {265, "Deutsch"}, {266, "5"}, {267, "1"}, {268, "1"},
        {269, "1,5"}, {270, "99,5"}, {271, "-20,0"}, {272, "120,5"}, {273, "1000,0"}, {274, "1048574,0"},
        {275, "1"}, {276, "3"}, {277, "9000"}, {278, "1"},
        {279, "-0,5"}, {284, "500000,5"}, {285, "2"}, {286, "11"}, {287, "432000"}, {288, "1"},
        {289, "0"}, {290, "40"}, {291, "30"}, {292, "1024"}, {293, "768"},
    };
    for (const auto& [number, value] : expected)
        EXPECT_EQ(field(text, number), value) << "field " << number;
}

TEST_F(Settings, NoFileGivesDefaults)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    t_settings_extra extra = fill_non_default();
    extra.placement.init_active = true;

    load_settings(extra, u'.');

    for (const t_chart_settings& chart : extra.chart) {
        EXPECT_EQ(chart.grid_sel, 0);
        EXPECT_TRUE(chart.raw_invert);
        EXPECT_EQ(chart.decp_h, 1);
        EXPECT_EQ(chart.temp_unit_idx, 0);
        EXPECT_FALSE(chart.def_scale.def_valid);
    }
    EXPECT_FALSE(extra.placement.init_active);
    const t_dev_conn& d = common_setup.dev_conn[3];
    EXPECT_EQ(std::tie(d.active, d.log_active, d.addr, d.com_num, d.baud_idx, d.parity, d.use_usb),
              std::make_tuple(false, false, 0, 0, 0, 0, false));
    EXPECT_EQ(d.tag, "");
    const t_dsp_chan& c = common_setup.dsp_chan_arch[7];
    EXPECT_EQ(std::tie(c.active, c.displayed, c.dev_idx, c.meas_mode, c.filt_pt, c.filt_med, c.filt_screw,
                       c.line_thk, c.color),
              std::make_tuple(false, false, -1, -1, uint16_t(0), 0, uint16_t(0), 1, 0));
    EXPECT_EQ(serial_of(0), QString(12, u' '));
    EXPECT_EQ(common_setup.lng_config.curr_lng, "");
    EXPECT_EQ(common_setup.last_page, 0);
    EXPECT_EQ(common_setup.decp_separator, "");
}

TEST_F(Settings, WrongChecksumGivesDefaults)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    t_settings_extra extra = fill_non_default();
    QByteArray bytes = encode_text_file(settings_to_text(extra, u'.'));
    bytes[2] = '7';   // field 2: "1" becomes "7"
    QFile file(cfg_file_path(SETTINGS_FILE_NAME));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    const std::vector<t_set_aside_file> set_aside = load_settings(extra, u'.');
    EXPECT_TRUE(extra.chart[0].raw_invert);
    EXPECT_FALSE(common_setup.dev_conn[0].active);
    EXPECT_EQ(common_setup.lng_config.curr_lng, "");
    // The damaged file is renamed, whole, before anything is saved over it.
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0].name, SETTINGS_FILE_NAME.toString());
    EXPECT_EQ(set_aside[0].kept_path, cfg_file_path(SETTINGS_FILE_NAME) + ".damaged");
    EXPECT_FALSE(QFile::exists(cfg_file_path(SETTINGS_FILE_NAME)));
    QFile kept(set_aside[0].kept_path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), bytes);
    // A missing or intact file is nobody's concern.
    EXPECT_TRUE(load_settings(extra, u'.').empty());
    ASSERT_TRUE(save_settings(extra, u'.'));
    EXPECT_TRUE(load_settings(extra, u'.').empty());
}

// The logger reads the window's settings but never writes or moves them: a
// damaged file is named with what is wrong and left as it is.
TEST_F(Settings, DamagedFileLeftInPlaceSaysWhatIsWrong)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    t_settings_extra extra = fill_non_default();
    const QByteArray whole = encode_text_file(settings_to_text(extra, u'.'));
    const qsizetype mark = whole.indexOf('\x1A');
    ASSERT_GT(mark, 0);
    const struct {
        QByteArray bytes;
        const char* damage;
    } cases[] = {
        {whole.left(mark), "no end mark"},
        {whole.left(mark + 1) + "12a", "the checksum after the end mark is not a number"},
        {QByteArray(whole).replace(2, 1, "7"), "the checksum does not match the text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        QFile file(cfg_file_path(SETTINGS_FILE_NAME));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        const std::vector<t_set_aside_file> found = load_settings(extra, u'.', damaged_cfg_file::leave);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, SETTINGS_FILE_NAME.toString());
        EXPECT_EQ(found[0].kept_path, cfg_file_path(SETTINGS_FILE_NAME));
        EXPECT_TRUE(found[0].damage.startsWith(QLatin1String(c.damage))) << found[0].damage.toStdString();
        EXPECT_FALSE(common_setup.dev_conn[0].active);   // the defaults
        EXPECT_FALSE(QFile::exists(cfg_file_path(SETTINGS_FILE_NAME) + ".damaged"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
        file.close();
    }
}

TEST_F(Settings, GridSelectionKeepsOnlyTemperatureAndRaw)
{
    const struct { int32_t grid_sel; const char* stored; int32_t read_back; } cases[] = {
        {0, "0", 0}, {1, "1", 1}, {2, "2", 2}, {3, "0", 0}, {-1, "0", 0}, {7, "0", 0},
    };
    for (const auto& c : cases) {
        t_settings_extra extra;
        extra.chart[1].grid_sel = c.grid_sel;
        const QString text = settings_to_text(extra, u'.');
        EXPECT_EQ(field(text, 2), c.stored) << c.grid_sel;
        t_settings_extra read;
        settings_from_text(text, read, u'.');
        EXPECT_EQ(read.chart[1].grid_sel, c.read_back) << c.grid_sel;
    }
    t_settings_extra read;
    settings_from_text(fields_text({{1, "3"}, {2, "x"}}), read, u'.');
    EXPECT_EQ(read.chart[0].grid_sel, 0);
    EXPECT_EQ(read.chart[1].grid_sel, 0);
}

TEST_F(Settings, FieldsThatCannotBeConvertedTakeTheirDefaults)
{
    t_settings_extra extra;
    settings_from_text(fields_text({
                           {3, "2"},       // boolean: neither "1" nor "0"
                           {5, "12a"},     // integer with trailing text
                           {16, "5"},      // USB on slots 0 and 2
                           {17, "1"}, {19, " 4"}, {20, "7"},
                           {85, "x"},      // live channel 0 dev_idx
                           {86, "2"},
                           {87, "70000"},  // filt_pt beyond 16 bits
                           {89, "-1"},     // filt_screw below 0
                           {90, ""},       // line_thk missing
                       }),
                       extra, u'.');
    EXPECT_TRUE(extra.chart[0].raw_invert);
    EXPECT_EQ(extra.chart[0].decp_h, 1);
    EXPECT_TRUE(common_setup.dev_conn[0].use_usb);
    EXPECT_FALSE(common_setup.dev_conn[1].use_usb);
    EXPECT_TRUE(common_setup.dev_conn[2].use_usb);
    EXPECT_TRUE(common_setup.dev_conn[0].active);
    EXPECT_EQ(common_setup.dev_conn[0].addr, 0);
    EXPECT_EQ(common_setup.dev_conn[0].com_num, 7);
    const t_dsp_chan& c = common_setup.dsp_chan_live[0];
    EXPECT_EQ(c.dev_idx, -1);
    EXPECT_EQ(c.meas_mode, 2);
    EXPECT_EQ(c.filt_pt, 0);
    EXPECT_EQ(c.filt_screw, 0);
    EXPECT_EQ(c.line_thk, 1);
}

TEST_F(Settings, ShortTextLeavesTheMissingFieldsAtTheirDefaults)
{
    t_settings_extra extra;
    settings_from_text("1|0|0|", extra, u'.');
    EXPECT_EQ(extra.chart[0].grid_sel, 1);
    EXPECT_EQ(extra.chart[1].grid_sel, 0);
    EXPECT_FALSE(extra.chart[0].raw_invert);
    EXPECT_TRUE(extra.chart[1].raw_invert);
    EXPECT_EQ(common_setup.dsp_chan_live[4].line_thk, 1);
    EXPECT_FALSE(extra.placement.init_active);
}

TEST_F(Settings, SerialRegistersAreRestored)
{
    const struct { QString stored, restored; } cases[] = {
        {"            ", "            "},
        {"", "            "},
        {"  A1234 \t", "A1234       "},
        {QString("\x01 B7\x1F"), "B7          "},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"},
        {"A B", "A B         "},
    };
    for (const auto& c : cases) {
        t_settings_extra extra;
        settings_from_text(fields_text({{262, c.stored}}), extra, u'.');
        EXPECT_EQ(serial_of(5), c.restored) << c.stored.toStdString();
    }
}

TEST_F(Settings, BlankSerialRegistersRoundTrip)
{
    // All twelve registers 0: written as twelve blanks, read back as code 32.
    const QString text = settings_to_text(t_settings_extra{}, u'.');
    EXPECT_EQ(field(text, 257), QString(12, u' '));
    t_settings_extra extra;
    settings_from_text(text, extra, u'.');
    for (int i = 0; i < SERNUM_LEN; ++i)
        EXPECT_EQ(m_stat.dev_stat[0].read_stat[STAT_SERNUM + i], 32);
    EXPECT_EQ(settings_to_text(extra, u'.'), text);
}

TEST_F(Settings, WindowPlacementRules)
{
    const struct {
        const char* what;
        QString maximised, top, left, width, height;
        t_window_placement expected;
    } cases[] = {
        {"normal", "0", "40", "30", "1024", "768", {true, false, 30, 40, 1024, 768}},
        {"maximised ignores the numbers", "1", "40", "30", "1024", "768", {true, true, 0, 0, 0, 0}},
        {"maximised flag unreadable", "yes", "40", "30", "1024", "768", {true, false, 30, 40, 1024, 768}},
        {"negative position", "0", "-8", "-8", "640", "480", {true, false, -8, -8, 640, 480}},
        {"one bad number", "0", "40", "3O", "1024", "768", {false, false, 0, 0, 0, 0}},
        {"bad number while maximised", "1", "40", "30", "", "768", {false, false, 0, 0, 0, 0}},
        {"no numbers", "1", "", "", "", "", {false, false, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        t_settings_extra extra;
        extra.placement = {true, true, 1, 2, 3, 4};
        settings_from_text(fields_text({{289, c.maximised}, {290, c.top}, {291, c.left}, {292, c.width},
                                        {293, c.height}}),
                           extra, u'.');
        const t_window_placement& p = extra.placement;
        const t_window_placement& e = c.expected;
        EXPECT_EQ(std::tie(p.init_active, p.init_max, p.init_left, p.init_top, p.init_wi, p.init_hi),
                  std::tie(e.init_active, e.init_max, e.init_left, e.init_top, e.init_wi, e.init_hi))
            << c.what;
    }
}

TEST_F(Settings, DefaultScaleSetNeedsNineReadableNumbers)
{
    const QString good[9] = {"1,5", "99,5", "-20,0", "120,0", "0,0", "1048574,0", "2", "3", "9000"};
    const struct { const char* what; int bad_index; QString bad_value; QString flag; bool valid; } cases[] = {
        {"all readable", -1, "", "1", true},
        {"flag not set", -1, "", "0", false},
        {"flag unreadable", -1, "", "x", false},
        {"moisture minimum unreadable", 0, "abc", "1", false},
        {"raw maximum with the wrong separator", 5, "1048574.0", "1", false},
        {"view length not an integer", 8, "90,5", "1", false},
        {"grid selection missing", 6, "", "1", false},
    };
    for (const auto& c : cases) {
        std::map<int, QString> fields;
        for (int i = 0; i < 9; ++i)
            fields[279 + i] = i == c.bad_index ? c.bad_value : good[i];
        fields[288] = c.flag;
        t_settings_extra extra;
        settings_from_text(fields_text(fields), extra, u',');
        EXPECT_EQ(extra.chart[1].def_scale.def_valid, c.valid) << c.what;
        EXPECT_FALSE(extra.chart[0].def_scale.def_valid) << c.what;
    }

    std::map<int, QString> fields;
    for (int i = 0; i < 9; ++i)
        fields[269 + i] = good[i];
    fields[278] = "1";
    t_settings_extra extra;
    settings_from_text(fields_text(fields), extra, u',');
    const t_def_scale& d = extra.chart[0].def_scale;
    EXPECT_EQ(std::tie(d.def_h_min, d.def_h_max, d.def_t_min, d.def_r_max), std::make_tuple(1.5f, 99.5f, -20.0f, 1048574.0f));
    EXPECT_EQ(std::tie(d.def_grid_sel, d.def_time_scale_idx, d.def_view_len), std::make_tuple(2, 3, 9000));
}

TEST_F(Settings, StoredTextsCannotBreakTheFile)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    t_settings_extra extra = fill_non_default();
    common_setup.dsp_chan_live[0].tag = "a|b";
    common_setup.dev_conn[1].tag = QString::fromUtf8("Silo|3 \u20AC");
    common_setup.dev_conn[2].log_dir = QString("/srv/a\x1A" "b");
    common_setup.field_separator = "|";
    m_stat.dev_stat[4].read_stat[STAT_SERNUM] = '|';

    const QString text = settings_to_text(extra, u'.');
    EXPECT_EQ(field(text, 84), "a~b");
    EXPECT_EQ(field(text, 31), "Silo~3 ~");
    EXPECT_EQ(field(text, 40), "/srv/a~b");
    EXPECT_EQ(field(text, 8), "&#124;");   // escaped, see ExportSeparatorsComeBackExactly
    EXPECT_EQ(field(text, 261).left(1), "~");
    EXPECT_EQ(text.count(u'|'), SETTINGS_FIELD_COUNT);

    ASSERT_TRUE(save_settings(extra, u'.'));
    reset_stored_state();
    t_settings_extra loaded;
    load_settings(loaded, u'.');
    EXPECT_EQ(common_setup.dsp_chan_live[0].tag, "a~b");
    EXPECT_EQ(common_setup.dev_conn[1].tag, "Silo~3 ~");
    EXPECT_EQ(common_setup.lng_config.curr_lng, "Deutsch") << "later fields are not shifted";
    EXPECT_EQ(loaded.placement.init_hi, 768);
}

// The export dialog takes any text as a separator, " | " included: it must
// come back after a restart as it was typed, and the separator fields of
// files written before read as they were.
TEST_F(Settings, ExportSeparatorsComeBackExactly)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    const std::pair<QString, QString> pairs[] = {
        {QStringLiteral(" | "), QStringLiteral("|")},
        {QStringLiteral(","), QStringLiteral(";")},
        {QStringLiteral("(default)"), QStringLiteral("(TAB)")},
        {QStringLiteral("&#59;"), QString::fromUtf8("→ ")},
    };
    for (const auto& [dp, fs] : pairs) {
        t_settings_extra extra = fill_non_default();
        common_setup.decp_separator = dp;
        common_setup.field_separator = fs;
        ASSERT_TRUE(save_settings(extra, u'.'));
        reset_stored_state();
        t_settings_extra loaded;
        EXPECT_TRUE(load_settings(loaded, u'.').empty());
        EXPECT_EQ(common_setup.decp_separator, dp);
        EXPECT_EQ(common_setup.field_separator, fs);
        EXPECT_EQ(common_setup.lng_config.curr_lng, "Deutsch") << "later fields are not shifted";
    }
    // A file of an earlier version: the fields as they were written.
    t_settings_extra read;
    settings_from_text(fields_text({{7, ","}, {8, " ~ "}}), read, u'.');
    EXPECT_EQ(common_setup.decp_separator, ",");
    EXPECT_EQ(common_setup.field_separator, " ~ ");
    settings_from_text(fields_text({{7, "(default)"}, {8, "a&b"}}), read, u'.');
    EXPECT_EQ(common_setup.decp_separator, "(default)");
    EXPECT_EQ(common_setup.field_separator, "a&b");
}

// The language in use is named after its pack's file, which may hold any
// character; the name must come back as it was, or the choice is lost at the
// next start. Names stored by earlier versions read back unchanged.
TEST_F(Settings, LanguageNameOfAnyCharactersSurvivesARestart)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    const QString names[] = {
        QString::fromUtf8("\u0420\u0443\u0441\u0441\u043A\u0438\u0439"),   // Russian, in Cyrillic
        QString::fromUtf8("Fran\u00E7ais"),
        QString::fromUtf8("\u65E5\u672C\u8A9E \U0001F600"),
        QStringLiteral("a|b\x1A" "c"),
        QStringLiteral("R&D &#65; &"),
        QStringLiteral("Englisch"),
    };
    for (const QString& name : names) {
        t_settings_extra extra = fill_non_default();
        common_setup.lng_config.curr_lng = name;
        const QString text = settings_to_text(extra, u'.');
        EXPECT_TRUE(is_storable_text(field(text, 265))) << field(text, 265).toStdString();
        EXPECT_EQ(text.count(u'|'), SETTINGS_FIELD_COUNT);
        ASSERT_TRUE(save_settings(extra, u'.'));
        reset_stored_state();
        t_settings_extra loaded;
        load_settings(loaded, u'.');
        EXPECT_EQ(common_setup.lng_config.curr_lng, name);
        EXPECT_EQ(common_setup.last_page, 5) << "later fields are not shifted";
    }

    std::map<int, QString> fields;
    fields[265] = QString::fromLatin1("Fran\xE7" "ais");   // as written before
    t_settings_extra extra;
    settings_from_text(fields_text(fields), extra, u'.');
    EXPECT_EQ(common_setup.lng_config.curr_lng, QString::fromUtf8("Fran\u00E7ais"));
}

TEST_F(Settings, ServiceModeFile)
{
    temp_data_home home;
    cfg_dir = "Dravik\\Quil_Cfg";
    ASSERT_TRUE(make_work_dir(cfg_dir, "QConfig"));
    t_settings_extra extra;

    load_settings(extra, u'.');
    EXPECT_FALSE(m_stat.service_ena);
    EXPECT_EQ(m_stat.acc_level, 0);

    ASSERT_TRUE(save_cfg_text(SERVICE_MODE_FILE_NAME, u"on"));
    load_settings(extra, u'.');
    EXPECT_TRUE(m_stat.service_ena);
    EXPECT_EQ(m_stat.acc_level, 1);

    ASSERT_TRUE(save_cfg_text(SERVICE_MODE_FILE_NAME, u""));
    load_settings(extra, u'.');
    EXPECT_FALSE(m_stat.service_ena);
    EXPECT_EQ(m_stat.acc_level, 0);

    QFile damaged(cfg_file_path(SERVICE_MODE_FILE_NAME));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("on\x1A" "1");
    damaged.close();
    const std::vector<t_set_aside_file> set_aside = load_settings(extra, u'.');
    EXPECT_FALSE(m_stat.service_ena);
    ASSERT_EQ(set_aside.size(), 1u);
    EXPECT_EQ(set_aside[0].name, SERVICE_MODE_FILE_NAME.toString());
    EXPECT_TRUE(QFile::exists(cfg_file_path(SERVICE_MODE_FILE_NAME) + ".damaged"));
}

}  // namespace
