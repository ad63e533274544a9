/*
 * Checks the static text table text_tab row by row against fixed expectations: selected rows'
 * keys, kinds, form numbers and texts; the product list; the block of message rows; the exact
 * positions of spare rows; and that every kind and form number comes from a closed set. Each row
 * holds a C-string key, a kind, a ref_no that is a form number for ordinary rows and a message
 * number for message rows, and a zero-terminated UTF-16 text. The tests only read the table, so
 * they share no state and can run in any order.
 */
#include "model/text_table.h"

#include <QLatin1String>
#include <QString>
#include <gtest/gtest.h>

#include <set>

namespace {

// QString::fromUtf16 without a length reads up to the terminating zero, so a row whose text is
// just the terminator yields an empty QString; the spare-row and message tests rely on that.
QString text_of(int row) { return QString::fromUtf16(text_tab[row].text); }

// One expected table row; key is compared by content with EXPECT_STREQ, and ref_no is the form
// number, since no message rows appear among the samples.
struct expected_row {
    int row;
    const char* key;
    int kind;
    int ref_no;
    QString text;
};

// Rows from every form group and of every kind, with the texts that are easy
// to get wrong: backslashes, quotes, "&", "…", doubled and trailing blanks.
TEST(TextTable, SampleRowsHaveTheirKeysKindsFormsAndTexts)
{
    // Entries need not follow row order, as each one indexes the table directly. Keys are not
    // unique: lbl_cal_4ma sits at rows 195, 196 and 200 and is told apart only by kind
    // (TXT_CAPTION_MA, TXT_HINT, TXT_CAPTION_V). Every text is compared exactly, so escaped
    // backslashes, quotes, "&", the ellipsis and doubled or trailing blanks must match character
    // for character.
    const expected_row rows[] = {
        {0, "application_name", TXT_APP_NAME, FORM_MAIN, "DODureva 2.0"},
        {1, "app_data_path", TXT_DATA_PATH, FORM_MAIN, "Dravik\\Quil_Data"},
        {2, "app_cfg_path", TXT_CFG_PATH, FORM_MAIN, "Dravik\\Quil_Cfg"},
        {3, "main_form_caption", TXT_FORM_CAPTION, FORM_MAIN, "DODureva Main display"},
        {4, "log_setup_caption", TXT_FORM_CAPTION, FORM_DEV_SETUP, "Device configuration"},
        {5, "set axis caption", TXT_FORM_CAPTION, FORM_SCALE_SETUP, "Scale setup"},
        {6, "set channel caption", TXT_FORM_CAPTION, FORM_DRAW_SETUP, "Setup chart channel"},
        {7, "set cal-diag caption", TXT_FORM_CAPTION, FORM_CALIB_POINTS, "Calibration points"},
        {8, "set export caption", TXT_FORM_CAPTION, FORM_EXP_SETUP, "Export setup"},
        {9, "calib in capture", TXT_FORM_CAPTION, FORM_CALIB_IN, "Capture calibration"},
        {14, "lbl_dev_desc", TXT_CAPTION, FORM_DEV_SETUP, "Channel description"},
        {20, "chk_acq_active", TXT_CAPTION, FORM_DEV_SETUP, "Acquisistion active"},
        {25, "cmd_abort", TXT_HINT, FORM_DEV_SETUP, "Close without save"},
        {26, "cmd_close", TXT_CAPTION, FORM_CALIB_POINTS, "Close"},
        {33, "lbl_click_to_sel", TXT_CAPTION, FORM_MAIN, "Select device"},
        {50, "tab_about", TXT_CAPTION, FORM_MAIN, "Device Info"},
        {56, "txt_dev_tag", TXT_HINT, FORM_MAIN, "Measuring point designation"},
        {72, "lbl_mod_addr", TXT_HINT, FORM_MAIN, "Specify Transmitter Modbus Address "},
        {91, "cmb_din1_fun", TXT_CAPTION, FORM_MAIN, "none|Freeze measurement|Batch control|Product select"},
        {123, "grp_prod_switch", TXT_CAPTION, FORM_MAIN, "Product assignment"},
        {124, "menm_publish", TXT_CAPTION, FORM_MAIN, "Publishing..."},
        {125, "publish_setup_caption", TXT_FORM_CAPTION, FORM_PUBLISH_SETUP, "Publishing"},
        {130, "chk_pub_tls", TXT_HINT, FORM_PUBLISH_SETUP,
         "The broker's certificate must be signed by an authority of the CA file (empty: the system's "
         "authorities) and must name the broker host: the host name is verified."},
        {141, "x_lbl_pub_test_result", TXT_CAPTION, FORM_PUBLISH_SETUP, "Testing the connection to %1 ..."},
        {665, "menm_logging", TXT_CAPTION, FORM_MAIN, "Log files..."},
        {666, "logging_setup_caption", TXT_FORM_CAPTION, FORM_LOGGING_SETUP, "Log files"},
        {672, "logging_saved", TXT_CAPTION, FORM_LOGGING_SETUP,
         "Log file settings saved in %1.|The window uses them now; a running logger after|    systemctl --user reload quil-logger"},
        {152, "txt_batch_tv", TXT_HINT, FORM_MAIN, "Select delay time for output value "},
        {190, "cmb_aout_mode", TXT_CAPTION, FORM_MAIN, "Current output 4..20mA|Voltage output 0..10V"},
        {195, "lbl_cal_4ma", TXT_CAPTION_MA, FORM_MAIN, "Calibration 4mA"},
        {196, "lbl_cal_4ma", TXT_HINT, FORM_MAIN, "Electrical calibration of Analog Output (lower value)"},
        {199, "lbl_aout_err_u", TXT_CAPTION_MA, FORM_MAIN, "mA"},
        {200, "lbl_cal_4ma", TXT_CAPTION_V, FORM_MAIN, "Calibration 2V"},
        {202, "lbl_aout_err_u", TXT_CAPTION_V, FORM_MAIN, "V"},
        {213, "chk_aout_s_err", TXT_CAPTION, FORM_MAIN, "Sensor fault"},
        {243, "cmb_unit", TXT_CAPTION, FORM_MAIN, "%M|%DS|%H2O"},
        {247, "cmb_decp", TXT_CAPTION, FORM_MAIN, "0000|000.0|00.00|00.000"},
        {258, "cmb_med_filt", TXT_CAPTION, FORM_MAIN, "Off|3|5|7|9|11"},
        {280, "txt_al_aout_max", TXT_HINT, FORM_MAIN, "Upper and lower moisture value for analog output alarm"},
        {283, "lbl_cal_pts", TXT_HINT, FORM_MAIN, QString::fromUtf8("Number of calibration points (2\u20265)")},
        {314, "cmd_cal_diag", TXT_HINT, FORM_MAIN, "Display calibration points as diagram"},
        {327, "cmd_ok", TXT_CAPTION, FORM_DLG_BOX, "OK"},
        {328, "cmd_abort", TXT_CAPTION, FORM_DLG_BOX, "No"},
        {329, "cmd_yes", TXT_CAPTION, FORM_DLG_BOX, "Yes"},
        {343, "grd_setup_live", TXT_CAPTION, FORM_MAIN,
         "Description|Line|Signal source|Measurement|Median|Pt1|Screw|Cursor 1|Cursor 2|Avg. C1-C2"},
        {355, "cmd_reset_scale_1", TXT_HINT, FORM_MAIN,
         "Sets the scaling of Y- and X-axis to default values defined in menu \"Scale Setup\""},
        {381, "x_cmd_zout_l", TXT_HINT, FORM_MAIN, "Zoom Out"},
        {402, "menm_exit", TXT_CAPTION, FORM_MAIN, "E&xit"},
        {421, "menm_about", TXT_CAPTION, FORM_MAIN, "---"},
        {435, "menp_dsp_path", TXT_CAPTION, FORM_MAIN, "Open Log File Directory"},
        {446, "menp_dsp_set_def", TXT_CAPTION, FORM_MAIN, "Use current setup as default scaling"},
        {462, "tcmd_play", TXT_HINT, FORM_MAIN, "Continuous diagram update"},
        {476, "cmd_cancel", TXT_CAPTION, FORM_SCALE_SETUP, "Cancel"},
        {489, "cmb_sel_grid", TXT_CAPTION, FORM_SCALE_SETUP, "Scaled value|Temperature|Raw readings|No grid"},
        {495, "txt_r_max", TXT_HINT, FORM_SCALE_SETUP, "Enter raw value  max scale value"},
        {500, "chk_use_as_default", TXT_CAPTION, FORM_SCALE_SETUP, "Use current setup as default scaling"},
        {514, "cmd_ok", TXT_HINT, FORM_DRAW_SETUP, "Save settings and close"},
        {519, "cmb_meas_mode", TXT_CAPTION, FORM_DRAW_SETUP, "Scaled value|Raw value|Temperature|Din 1|Din 2|Din 3|Din 4"},
        {526, "chk_display", TXT_CAPTION, FORM_DRAW_SETUP, "Displayed"},
        {537, "lbl_dec_point", TXT_CAPTION, FORM_EXP_SETUP, "Decimal point"},
        {540, "cmd_cancel", TXT_CAPTION, FORM_EXP_SETUP, "Abort"},
        {544, "lbl_smp_cnt", TXT_CAPTION, FORM_CALIB_IN, "Samples count"},
        {546, "cmd_ok", TXT_CAPTION, FORM_CALIB_IN, "Save"},
        {547, "cmd_abort", TXT_CAPTION, FORM_CALIB_IN, "Cancel"},
        // spare rows that differ from the usual kind 12 / form 0
        {32, "spare", TXT_SPARE, FORM_DEV_SETUP, ""},
        {63, "spare", TXT_CAPTION, FORM_MAIN, ""},
        {463, "reserve", TXT_HINT, FORM_MAIN, ""},
        {465, "reserve", TXT_HINT, FORM_MAIN, ""},
        {490, "reserve", TXT_CAPTION, FORM_SCALE_SETUP, ""},
        {674, "lbl_log_last_pass", TXT_CAPTION, FORM_LOGGING_SETUP, "Last upkeep of the logs (compression and removal)"},
    };
    for (const expected_row& e : rows) {
        // Tags every failure inside this iteration with the row number, so a failing row is
        // identifiable even though the loop goes on through the others.
        SCOPED_TRACE(e.row);
        const t_text_row& r = text_tab[e.row];
        EXPECT_STREQ(r.key, e.key);
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_EQ(r.ref_no, e.ref_no);
        EXPECT_EQ(text_of(e.row), e.text);
    }
}

TEST(TextTable, ProductListHasTwentyFourProducts)
{
    // Built rather than written out, so the expected list has exactly 24 names joined by "|".
    QString expected;
    // The separator goes only before the second and later names: p=1 gives "Product 1", p=2
    // appends "|Product 2", and so on up to p=24, with no leading or trailing "|".
    for (int p = 1; p <= 24; ++p)
        expected += (p > 1 ? "|" : "") + QStringLiteral("Product %1").arg(p);
    EXPECT_STREQ(text_tab[234].key, "cmb_prod_select");
    EXPECT_EQ(text_of(234), expected);
}

TEST(TextTable, MessageNIsRow551PlusN)
{
    // Checks both directions over the whole table: a row inside the message block must have kind
    // TXT_MESSAGE, and no row outside it may have that kind.
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const bool message_row = row >= MSG_ROW_BASE && row < MSG_ROW_BASE + MSG_COUNT;
        EXPECT_EQ(text_tab[row].kind == TXT_MESSAGE, message_row) << row;
        if (message_row) {
            // The message number is the offset into the block, e.g. row MSG_ROW_BASE + 46 must
            // carry ref_no 46.
            EXPECT_EQ(text_tab[row].ref_no, row - MSG_ROW_BASE) << row;
        }
    }
    // Leading and trailing blanks are part of the expected texts (message 3 ends with a blank, 4
    // and 104 begin or end with one), so trimming a message would fail here.
    const struct { int msg; QString text; } samples[] = {
        {0, "Configuration changed. Press [Yes] for write configuration into connected device or [No] for continue without save."},
        {3, "Entered data is to long. Maximum length: "},
        {4, " characters. Entry truncated."},
        {46, "Address: "},
        {50, "Quit program?"},
        {53, "Error"},
        {81, "Language package invalid or damaged."},
        {85, "Cann not read output feedback. Setting aborted."},
        {104, "dt: "},
        {105, "Acquisistion deactivated"},
        {110, "Connected. Sensor temperature off limits"},
        {76, "The broker %1 refused the connection: bad user name or password."},
        {88, "Publishing settings saved in %1.|A running logger takes them after|    systemctl --user reload quil-logger"},
    };
    for (const auto& s : samples)
        EXPECT_EQ(text_of(MSG_ROW_BASE + s.msg), s.text) << s.msg;

    // Rows the program took for messages of its own (ADDED_MESSAGES) carry
    // text; the others of the first table's empty rows stay empty.
    const std::set<int> empty_messages = {};
    // With empty_messages empty, count(n) == 1 is never true, so this requires every row of the
    // message block to have non-empty text; a message number added to the set would instead be
    // required to stay empty.
    for (int n = 0; n < MSG_COUNT; ++n)
        EXPECT_EQ(text_of(MSG_ROW_BASE + n).isEmpty(), empty_messages.count(n) == 1) << n;
}

// The spare rows sit exactly where they are, so every text after them keeps
// its pack line.
TEST(TextTable, SpareRowsAreExactlyTheReservedRanges)
{
    // Inclusive first/last pairs; single-row entries such as {63, 63} and {490, 490} cover one row
    // each.
    const std::pair<int, int> ranges[] = {{10, 13}, {27, 32}, {44, 49}, {51, 52}, {63, 63}, {77, 85},
        {214, 229}, {315, 326}, {330, 341}, {356, 365}, {382, 389},
        {422, 430}, {436, 438}, {447, 453}, {463, 475}, {490, 490}, {501, 510}, {527, 536},
        {541, 543}, {548, 550}};
    // Expanded into a set of row numbers so every table row can be tested for membership.
    std::set<int> spare;
    for (auto [first, last] : ranges)
        for (int r = first; r <= last; ++r)
            spare.insert(r);
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const QLatin1String key(text_tab[row].key);
        // Rows keyed either "spare" or "reserve" count as spare; any other key means a used row.
        const bool is_spare = key == QLatin1String("spare") || key == QLatin1String("reserve");
        // Equivalence both ways: a spare key outside the listed ranges fails, and so does a used
        // key inside them.
        EXPECT_EQ(is_spare, spare.count(row) == 1) << row;
        if (is_spare) {
            EXPECT_TRUE(text_of(row).isEmpty()) << row;
        }
        // Spare rows must have kind TXT_SPARE except 63, 490 and 463 to 465, which the sample test
        // pins to TXT_CAPTION or TXT_HINT. Row 464 is excluded here too, so its kind is checked
        // only for membership in the kinds set.
        EXPECT_EQ(text_tab[row].kind == TXT_SPARE, is_spare && row != 63 && row != 490
                                                      && !(row >= 463 && row <= 465)) << row;
    }
}

TEST(TextTable, KindsAndFormNumbersAreFromTheirSets)
{
    const std::set<int> kinds = {TXT_CAPTION, TXT_MESSAGE, TXT_FORM_CAPTION, TXT_APP_NAME, TXT_SPARE,
        TXT_HINT, TXT_CAPTION_MA, TXT_CAPTION_V, TXT_DATA_PATH, TXT_CFG_PATH};
    // Form number 4 is absent, so a non-message row referring to form 4 fails.
    const std::set<int> forms = {0, 1, 2, 3, 5, 6, 7, 8, 9, 10};
    int mode_rows = 0;
    int form_captions = 0;
    for (int row = 0; row < TEXT_ROWS; ++row) {
        const t_text_row& r = text_tab[row];
        EXPECT_EQ(kinds.count(r.kind), 1u) << row;
        // Message rows skip the form check because their ref_no is a message number, not a form.
        if (r.kind != TXT_MESSAGE) {
            EXPECT_EQ(forms.count(r.ref_no), 1u) << row;
        }
        // The comparisons are bool, added as 0 or 1, so each row adds at most one to each counter.
        mode_rows += r.kind == TXT_CAPTION_MA || r.kind == TXT_CAPTION_V;
        form_captions += r.kind == TXT_FORM_CAPTION;
    }
    EXPECT_EQ(mode_rows, 6);       // rows 195, 197, 199, 200, 201, 202
    EXPECT_EQ(form_captions, 9);   // rows 3 to 9, 125 and 666
}

}
