/*
 * Pins the parameter table row by row: the 98 control names in order, the fields of a sample of
 * rows, how find_param_row uses the output mode word to choose between rows bound to
 * current-output or voltage-output words, and the upper limit of raw calibration values.
 * expected_names lists the names exactly as the table must hold them, duplicates included.
 */
#include "model/param_tab.h"
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <string>

#include <QString>
#include <QStringList>

namespace {

QStringList expected_names()
{
    QStringList n = {"txt_dev_tag", "cmb_curr_prod", "cmb_temp_mode", "cmb_baud", "cmb_parity",
                     "cmb_mod_addr", "chk_rs_term", "txt_batch_ts", "txt_batch_te", "txt_batch_tv",
                     "txt_dev_sernum",
                     "cmb_din1_fun", "cmb_din1_dir", "cmb_din2_fun", "cmb_din2_dir",
                     "cmb_din3_fun", "cmb_din3_dir", "cmb_din4_fun", "cmb_din4_dir"};
    // Adds cmb_prod1_sel to cmb_prod15_sel, rows 20 to 34.
    for (int i = 1; i <= 15; ++i)
        n << QStringLiteral("cmb_prod%1_sel").arg(i);
    // The calibration point and output error names appear twice here, once for the current-output
    // row and once for the voltage-output row.
    n << "cmb_al1_mode" << "txt_al1_del" << "chk_al1_min" << "chk_al1_max" << "chk_al1_t_min"
      << "chk_al1_t_max" << "chk_al1_s_err"
      << "cmb_al2_mode" << "txt_al2_del" << "chk_al2_min" << "chk_al2_max" << "chk_al2_t_min"
      << "chk_al2_t_max" << "chk_al2_s_err"
      << "cmb_aout_mode" << "cmb_aout_val" << "scr_cal_4ma" << "scr_cal_20ma" << "scr_cal_4ma"
      << "scr_cal_20ma" << "txt_aout_err" << "txt_aout_err"
      << "chk_aout_min" << "chk_aout_max" << "chk_aout_t_min" << "chk_aout_t_max" << "chk_aout_s_err"
      << "cmb_prod_select" << "txt_prod_name" << "cmb_unit" << "x_cmb_decp" << "txt_rng_beg"
      << "txt_rng_end" << "cmb_med_filt" << "txt_pt_filt" << "txt_scr_filt"
      << "txt_al1_min" << "txt_al1_max" << "txt_al1_hyst" << "txt_al2_min" << "txt_al2_max"
      << "txt_al2_hyst" << "txt_al_auot_min" << "txt_al_auot_max" << "txt_al_auot_hyst"
      << "x_cmb_cal_pts"
      << "txt_cal_1" << "txt_raw_1" << "txt_cal_2" << "txt_raw_2" << "txt_cal_3" << "txt_raw_3"
      << "txt_cal_4" << "txt_raw_4" << "txt_cal_5" << "txt_raw_5"
      << "cmd_calout_4" << "cmd_calout_20"
      << "cmd_calin_1" << "cmd_calin_2" << "cmd_calin_3" << "cmd_calin_4" << "cmd_calin_5"
      << "cmd_cal_diag";
    return n;
}

TEST(ParamTab, HasTheNinetyEightRowsInOrder)
{
    const QStringList names = expected_names();
    ASSERT_EQ(names.size(), 98);
    // std::size checks the array's own length, so a table grown or shrunk away from 98 rows fails
    // here even if the loop below, bounded by PARAM_TAB_LEN, passes.
    ASSERT_EQ(std::size(param_tab), 98u);
    for (int i = 0; i < PARAM_TAB_LEN; ++i)
        EXPECT_EQ(QString(param_tab[i].ctrl_name), names[i]) << "row " << i + 1;
    // No row may have no_limits set.
    for (const t_param_row& r : param_tab)
        EXPECT_EQ(r.no_limits, 0) << QString(r.ctrl_name).toStdString();
}

// Holds the t_param_row fields checked, with the row number as listed, counting from 1.
struct row_case {
    int row;   // 1-based, as listed
    const char* name;
    int val_type, decimals, min_val, max_val, reg_idx;
    uint32_t bit_mask;
    int aout_cond, access, prod_param;
};

// Runs MatchesTheListedFields once for each row_case given to INSTANTIATE_TEST_SUITE_P.
class ParamTabRow : public ::testing::TestWithParam<row_case> {};

TEST_P(ParamTabRow, MatchesTheListedFields)
{
    const row_case& c = GetParam();
    // Converts the 1-based row number to the 0-based table index.
    const t_param_row& r = param_tab[c.row - 1];
    EXPECT_EQ(QString(r.ctrl_name), QString::fromLatin1(c.name));
    EXPECT_EQ(r.val_type, c.val_type);
    EXPECT_EQ(r.decimals, c.decimals);
    EXPECT_EQ(r.min_val, c.min_val);
    EXPECT_EQ(r.max_val, c.max_val);
    EXPECT_EQ(r.reg_idx, c.reg_idx);
    EXPECT_EQ(r.bit_mask, c.bit_mask);
    EXPECT_EQ(r.aout_cond, c.aout_cond);
    EXPECT_EQ(r.access, c.access);
    EXPECT_EQ(r.prod_param, c.prod_param);
}

// A sample of rows, each named row_N by the generator at the end so that a failure shows its row.
// In these samples aout_cond 2 marks current-output rows (words 1, 2, 53), 1 marks voltage-output
// rows (5, 6, 54) and 0 marks unconditional rows. prod_param 1 marks rows from 62 on, whose
// reg_idx is a word within a product record: txt_prod_name at 24 matches PRD_NAME, and txt_raw_5
// at 20 matches prd_cal_raw(4).
INSTANTIATE_TEST_SUITE_P(
    Sample, ParamTabRow,
    ::testing::Values(
        row_case{1, "txt_dev_tag", 3, 12, 0, 0, 16, 0, 0, 0, 0},
        row_case{6, "cmb_mod_addr", 0, 1, 0, 0, 13, 0, 0, 0, 0},
        row_case{7, "chk_rs_term", 0, 0, 0, 0, 14, 0x1, 0, 0, 0},
        row_case{10, "txt_batch_tv", 0, 0, 0, 100, 70, 0, 0, 1, 0},
        row_case{11, "txt_dev_sernum", 3, 12, 0, 0, 72, 0, 0, 2, 0},
        // digital inputs alternate function and direction
        row_case{12, "cmb_din1_fun", 0, 0, 0, 0, 32, 0, 0, 0, 0},
        row_case{13, "cmb_din1_dir", 0, 0, 0, 0, 28, 0, 0, 0, 0},
        row_case{16, "cmb_din3_fun", 0, 0, 0, 0, 34, 0, 0, 0, 0},
        row_case{19, "cmb_din4_dir", 0, 0, 0, 0, 31, 0, 0, 0, 0},
        row_case{20, "cmb_prod1_sel", 0, 0, 0, 0, 36, 0, 0, 0, 0},
        row_case{34, "cmb_prod15_sel", 0, 0, 0, 0, 50, 0, 0, 0, 0},
        row_case{35, "cmb_al1_mode", 0, 0, 0, 0, 58, 0, 0, 0, 0},
        row_case{36, "txt_al1_del", 0, 1, 0, 1000, 60, 0, 0, 0, 0},
        row_case{37, "chk_al1_min", 0, 0, 0, 0, 56, 0x1, 0, 0, 0},
        row_case{39, "chk_al1_t_min", 0, 0, 0, 0, 56, 0x4, 0, 0, 0},
        row_case{41, "chk_al1_s_err", 0, 0, 0, 0, 56, 0x10, 0, 0, 0},
        row_case{43, "txt_al2_del", 0, 1, 0, 1000, 61, 0, 0, 0, 0},
        row_case{45, "chk_al2_max", 0, 0, 0, 0, 57, 0x2, 0, 0, 0},
        row_case{48, "chk_al2_s_err", 0, 0, 0, 0, 57, 0x10, 0, 0, 0},
        row_case{49, "cmb_aout_mode", 0, 0, 0, 0, 0, 0, 0, 1, 0},
        row_case{51, "scr_cal_4ma", 0, 0, 0, 0, 1, 0, 2, 4, 0},
        row_case{52, "scr_cal_20ma", 0, 0, 0, 0, 2, 0, 2, 4, 0},
        row_case{53, "scr_cal_4ma", 0, 0, 0, 0, 5, 0, 1, 4, 0},
        row_case{54, "scr_cal_20ma", 0, 0, 0, 0, 6, 0, 1, 4, 0},
        row_case{55, "txt_aout_err", 0, 2, 0, 0, 53, 0, 2, 1, 0},
        row_case{56, "txt_aout_err", 0, 2, 0, 0, 54, 0, 1, 1, 0},
        row_case{57, "chk_aout_min", 0, 0, 0, 0, 55, 0x1, 0, 1, 0},
        row_case{60, "chk_aout_t_max", 0, 0, 0, 0, 55, 0x8, 0, 1, 0},
        row_case{61, "chk_aout_s_err", 0, 0, 0, 0, 55, 0x10, 0, 1, 0},
        row_case{62, "cmb_prod_select", 4, 0, 0, 0, 0, 0, 0, 0, 1},
        row_case{63, "txt_prod_name", 3, 12, 0, 0, 24, 0, 0, 0, 1},
        row_case{66, "txt_rng_beg", 1, 0, 0, 0, 40, 0, 0, 0, 1},
        row_case{69, "txt_pt_filt", 0, 1, 0, 1000, 37, 0, 0, 0, 1},
        row_case{70, "txt_scr_filt", 0, 0, 0, 10, 38, 0, 0, 0, 1},
        row_case{72, "txt_al1_max", 1, 0, 0, 0, 48, 0, 0, 0, 1},
        row_case{74, "txt_al2_min", 1, 0, 0, 0, 46, 0, 0, 0, 1},
        row_case{79, "txt_al_auot_hyst", 1, 0, 0, 0, 60, 0, 0, 0, 1},
        row_case{80, "x_cmb_cal_pts", 0, 2, 0, 0, 0, 0, 0, 0, 1},
        row_case{81, "txt_cal_1", 1, 0, 0, 0, 2, 0, 0, 0, 1},
        row_case{82, "txt_raw_1", 2, 0, 0, 1048574, 12, 0, 0, 0, 1},
        row_case{89, "txt_cal_5", 1, 0, 0, 0, 10, 0, 0, 0, 1},
        row_case{90, "txt_raw_5", 2, 0, 0, 1048574, 20, 0, 0, 0, 1},
        row_case{91, "cmd_calout_4", 2, 0, 0, 0, 0, 0, 0, 4, 1},
        row_case{92, "cmd_calout_20", 2, 0, 0, 0, 0, 0, 0, 4, 1},
        row_case{93, "cmd_calin_1", 2, 0, 0, 0, 0, 0, 0, 3, 1},
        row_case{97, "cmd_calin_5", 2, 0, 0, 0, 0, 0, 0, 3, 1},
        row_case{98, "cmd_cal_diag", 2, 0, 0, 0, 0, 0, 0, 0, 1}),
    [](const ::testing::TestParamInfo<row_case>& info) { return "row_" + std::to_string(info.param.row); });

// The same control name maps to different rows depending on the mode passed in, and the test reads
// the bound word through reg_idx.
TEST(ParamTab, OutputModeSelectsTheBoundWord)
{
    // word 0 == 0: current output
    EXPECT_EQ(find_param_row(u"scr_cal_4ma", 0)->reg_idx, 1);
    EXPECT_EQ(find_param_row(u"scr_cal_20ma", 0)->reg_idx, 2);
    EXPECT_EQ(find_param_row(u"txt_aout_err", 0)->reg_idx, 53);
    // any other value: voltage output
    for (uint16_t mode : {uint16_t(1), uint16_t(0x8000)}) {
        // 0x8000 is the value aout_dis_mode gives for voltage mode, so a mode word with only its
        // top bit set must still pick the voltage rows 5, 6 and 54.
        EXPECT_EQ(find_param_row(u"scr_cal_4ma", mode)->reg_idx, 5);
        EXPECT_EQ(find_param_row(u"scr_cal_20ma", mode)->reg_idx, 6);
        EXPECT_EQ(find_param_row(u"txt_aout_err", mode)->reg_idx, 54);
    }
    // unconditional rows and unknown names
    EXPECT_EQ(find_param_row(u"txt_prod_name", 1), &param_tab[62]);
    // Names must match in full: a prefix of txt_prod_name finds nothing, and neither does the
    // empty name. For a row without an output condition the mode does not matter; txt_prod_name
    // with mode 1 returns the 63rd row, index 62.
    EXPECT_EQ(find_param_row(u"txt_prod_nam", 0), nullptr);
    EXPECT_EQ(find_param_row(u"", 0), nullptr);
}

TEST(ParamTab, CalibrationRawValuesStopBelowTheEmptyMarker)
{
    for (int j = 1; j <= 5; ++j) {
        const t_param_row* r = find_param_row(QStringLiteral("txt_raw_%1").arg(j), 0);
        ASSERT_NE(r, nullptr);
        // CAL_RAW_MAX is 1048574, that is 0xFFFFE, so the limit of every raw calibration row stays
        // below the empty marker 0xFFFFF checked on the next line.
        EXPECT_EQ(uint32_t(r->max_val), CAL_RAW_MAX);
        EXPECT_LT(uint32_t(r->max_val), 0xFFFFFu);
    }
}

}  // namespace
