#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <gtest/gtest.h>

namespace {

class Texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_texts();
        m_stat.dev_selected = -1;
        m_stat.edit_param[0] = 0;
    }
    void TearDown() override
    {
        reset_texts();
        m_stat.dev_selected = -1;
        m_stat.edit_param[0] = 0;
        for (t_dev_stat& d : m_stat.dev_stat)
            d.edit_param[0] = 0;
    }
};

TEST_F(Texts, MessagesAreLookedUpByNumber)
{
    EXPECT_EQ(get_msg_text(0), QString::fromUtf16(text_tab[551].text));
    EXPECT_EQ(get_msg_text(3), "Entered data is to long. Maximum length: ");
    EXPECT_EQ(get_msg_text(113), QString::fromUtf16(text_tab[551 + 113].text));   // the last message row
    // the last of the rows once left empty (its bar breaks the line)
    EXPECT_EQ(get_msg_text(60), expand_line_breaks(QString::fromUtf16(text_tab[551 + 60].text)));
    EXPECT_EQ(get_msg_text(114), "text index unknown...");
    EXPECT_EQ(get_msg_text(-1), "text index unknown...");
}

TEST_F(Texts, MessagesFollowTheTextsInUseAndBreakAtBars)
{
    curr_texts[MSG_ROW_BASE + 50] = "a|b|c|d";
    EXPECT_EQ(get_msg_text(50), "a\r\nb\r\nc\r\nd\r\n");
}

// A pack made before the program used a message row leaves it empty: such a
// message shows its built-in text. The other messages show what the pack has,
// empty or not.
TEST_F(Texts, AddedMessagesLeftEmptyByAPackShowTheBuiltInText)
{
    for (int msg : ADDED_MESSAGES) {
        curr_texts[MSG_ROW_BASE + msg].clear();
        EXPECT_FALSE(get_msg_text(msg).isEmpty()) << msg;
        EXPECT_EQ(get_msg_text(msg), expand_line_breaks(QString::fromUtf16(text_tab[MSG_ROW_BASE + msg].text))) << msg;
    }
    curr_texts[MSG_ROW_BASE + MSG_PORT_BUSY] = QStringLiteral("%1 ist belegt.");
    EXPECT_EQ(get_msg_text(MSG_PORT_BUSY), QStringLiteral("%1 ist belegt."));
    curr_texts[MSG_ROW_BASE + MSG_CONFIG_SAVED].clear();
    EXPECT_EQ(get_msg_text(MSG_CONFIG_SAVED), QString());
}

// The same for the rows that were spare in the first table and carry
// captions now: an older pack leaves them empty and they show the built-in
// texts; a pack that fills them is used; other empty rows stay empty.
TEST_F(Texts, AddedRowsLeftEmptyByAPackShowTheBuiltInText)
{
    for (const t_row_range& added : ADDED_ROWS)
        for (int row = added.first; row <= added.last; ++row)
            curr_texts[row].clear();
    EXPECT_EQ(get_ctrl_text("menm_publish", TXT_CAPTION, FORM_MAIN), "Publishing...");
    EXPECT_EQ(get_ctrl_text("cmd_pub_test", TXT_CAPTION, FORM_PUBLISH_SETUP), "Test connection");
    EXPECT_TRUE(get_ctrl_text("chk_pub_tls", TXT_HINT, FORM_PUBLISH_SETUP).contains("the host name is verified"));
    QString caption = "design";
    get_form_caption(FORM_PUBLISH_SETUP, caption);
    EXPECT_EQ(caption, "Publishing");

    curr_texts[139] = QStringLiteral("Verbindung testen");
    EXPECT_EQ(get_ctrl_text("cmd_pub_test", TXT_CAPTION, FORM_PUBLISH_SETUP), "Verbindung testen");
    curr_texts[125] = QStringLiteral("Ver\u00f6ffentlichen");
    get_form_caption(FORM_PUBLISH_SETUP, caption);
    EXPECT_EQ(caption, QStringLiteral("Ver\u00f6ffentlichen"));

    curr_texts[54].clear();   // lbl_tag_no, in the first table
    EXPECT_EQ(get_ctrl_text("lbl_tag_no", TXT_CAPTION, FORM_MAIN), "");
}

// Every part of a field message but the value comes from the text table, so a
// language pack translates it: the message first, then the field.
TEST_F(Texts, FieldMessagesGiveTheMessageThenTheFieldAndValue)
{
    EXPECT_EQ(field_message(MSG_TEXT_NOT_STORABLE, QStringLiteral("Log file directory"), QStringLiteral("a|b")),
              get_msg_text(MSG_TEXT_NOT_STORABLE) + QStringLiteral("\r\nLog file directory: \"a|b\""));
    curr_texts[MSG_ROW_BASE + MSG_LOG_DIR_DRIVE_LETTER] = QStringLiteral("Kein Laufwerksbuchstabe.|Bitte einen Ordner w\u00E4hlen.");
    EXPECT_EQ(field_message(MSG_LOG_DIR_DRIVE_LETTER, QStringLiteral("Protokollordner"), QStringLiteral("C:\\x")),
              QStringLiteral("Kein Laufwerksbuchstabe.\r\nBitte einen Ordner w\u00E4hlen.\r\nProtokollordner: \"C:\\x\""));
}

TEST_F(Texts, ControlTextsAreFoundByKeyFormAndKind)
{
    const struct { const char* key; int kind; int form; QString text; } cases[] = {
        {"cmd_ok", TXT_CAPTION, FORM_DLG_BOX, "OK"},
        {"cmd_ok", TXT_CAPTION, FORM_CALIB_IN, "Save"},
        {"cmd_ok", TXT_HINT, FORM_SCALE_SETUP, "Save and redraw"},
        {"cmd_ok", TXT_HINT, FORM_DLG_BOX, ""},            // no hint row for form 8
        {"cmd_ok", TXT_CAPTION, FORM_MAIN, ""},            // no such control on form 0
        {"CMD_OK", TXT_CAPTION, FORM_DLG_BOX, ""},         // keys are case-sensitive
        {"lbl_tag_no", TXT_CAPTION, FORM_MAIN, "Device tag"},
        {"lbl_tag_no", TXT_HINT, FORM_MAIN, "Measuring point designation"},
        {"txt_dev_tag", TXT_CAPTION, FORM_MAIN, ""},       // hint-only row
        {"cmb_din1_fun", TXT_CAPTION, FORM_MAIN, "none|Freeze measurement|Batch control|Product select"},
        {"x_cmd_zin_l", TXT_HINT, FORM_MAIN, "Zoom In"},
        {"application_name", TXT_HINT, FORM_MAIN, "DODureva 2.0"},   // other kinds always answer
        {"mesage_text_50", TXT_MESSAGE, 50, "Quit program?"},
        {"mesage_text_50", TXT_CAPTION, 50, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(get_ctrl_text(c.key, c.kind, c.form), c.text) << c.key << " " << c.kind << " " << c.form;
}

TEST_F(Texts, HintsBreakAtBarsCaptionsKeepThem)
{
    curr_texts[23] = "save|and|close";   // cmd_ok hint, form 1
    curr_texts[22] = "O|K";              // cmd_ok caption, form 1
    EXPECT_EQ(get_ctrl_text("cmd_ok", TXT_HINT, FORM_DEV_SETUP), "save\r\nand\r\nclose");
    EXPECT_EQ(get_ctrl_text("cmd_ok", TXT_CAPTION, FORM_DEV_SETUP), "O|K");
}

TEST_F(Texts, OutputModeRowsAnswerAnyRequest)
{
    // Current mode: the kind-17 row comes first and answers caption and hint.
    EXPECT_TRUE(output_is_current());
    EXPECT_EQ(get_ctrl_text("lbl_cal_4ma", TXT_CAPTION, FORM_MAIN), "Calibration 4mA");
    EXPECT_EQ(get_ctrl_text("lbl_cal_4ma", TXT_HINT, FORM_MAIN), "Calibration 4mA");
    EXPECT_EQ(get_ctrl_text("lbl_aout_err_u", TXT_CAPTION, FORM_MAIN), "mA");

    // Voltage mode: the scan passes row 195 and reaches the hint row first.
    m_stat.edit_param[0] = 1;
    EXPECT_FALSE(output_is_current());
    EXPECT_EQ(get_ctrl_text("lbl_cal_4ma", TXT_CAPTION, FORM_MAIN), "Calibration 2V");
    EXPECT_EQ(get_ctrl_text("lbl_cal_4ma", TXT_HINT, FORM_MAIN),
              "Electrical calibration of Analog Output (lower value)");
    EXPECT_EQ(get_ctrl_text("lbl_cal_20ma", TXT_CAPTION, FORM_MAIN), "Calibration 10V");
    EXPECT_EQ(get_ctrl_text("lbl_aout_err_u", TXT_HINT, FORM_MAIN), "V");
}

TEST_F(Texts, OutputModeComesFromTheSelectedDeviceOrTheOffLineImage)
{
    m_stat.edit_param[0] = 0;
    m_stat.dev_stat[2].edit_param[0] = 1;
    m_stat.dev_selected = 2;
    EXPECT_FALSE(output_is_current());
    EXPECT_EQ(get_ctrl_text("lbl_aout_err_u", TXT_CAPTION, FORM_MAIN), "V");
    m_stat.dev_selected = 3;
    EXPECT_TRUE(output_is_current());
    m_stat.dev_selected = -1;
    m_stat.edit_param[0] = 0x8000;
    EXPECT_FALSE(output_is_current());
}

TEST_F(Texts, FormCaptionIsSetOnlyWhenTheFormHasOne)
{
    QString caption = "before";
    get_form_caption(FORM_SCALE_SETUP, caption);
    EXPECT_EQ(caption, "Scale setup");
    get_form_caption(FORM_MAIN, caption);
    EXPECT_EQ(caption, "DODureva Main display");
    get_form_caption(FORM_DLG_BOX, caption);   // the message box has no form caption row
    EXPECT_EQ(caption, "DODureva Main display");
    get_form_caption(4, caption);
    EXPECT_EQ(caption, "DODureva Main display");
}

TEST(ExpandLineBreaks, EveryThreeBarsAddOneMoreBreak)
{
    const struct { QString in, out; } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"a|b", "a\r\nb"},
        {"a|b|c", "a\r\nb\r\nc"},
        {"a|b|c|d", "a\r\nb\r\nc\r\nd\r\n"},
        {"|", "\r\n"},
        {"a||||||", "a\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"},   // six bars, two extra
    };
    for (const auto& c : cases)
        EXPECT_EQ(expand_line_breaks(c.in), c.out) << c.in.toStdString();
}

TEST(SplitFirst, TakesFieldsFromTheFront)
{
    QString list = "a||b";
    EXPECT_EQ(split_first(list), "a");
    EXPECT_EQ(split_first(list), "");
    EXPECT_FALSE(list.isEmpty());
    EXPECT_EQ(split_first(list), "b");
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(split_first(list), "");

    list = "x|";
    EXPECT_EQ(split_first(list), "x");
    EXPECT_TRUE(list.isEmpty());   // a trailing bar gives no empty last field
}

TEST_F(Texts, ResetRestoresTheBuiltInTexts)
{
    for (QString& t : curr_texts)
        t = "changed";
    reset_texts();
    EXPECT_EQ(curr_texts[0], "DODureva 2.0");
    EXPECT_EQ(curr_texts[283], QString::fromUtf8("Number of calibration points (2\u20265)"));
    EXPECT_EQ(curr_texts[674], "Last upkeep of the logs (compression and removal)");
}

TEST_F(Texts, AppTextsSetTitleAndOnRequestTheFolderNames)
{
    cfg_dir = "old_cfg";
    data_dir = "old_data";
    curr_texts[0] = "Title";
    curr_texts[1] = "Data\\Folder";
    curr_texts[2] = "Cfg\\Folder";
    apply_app_texts(false);
    EXPECT_EQ(app_title, "Title");
    EXPECT_EQ(cfg_dir, "old_cfg");
    EXPECT_EQ(data_dir, "old_data");
    apply_app_texts(true);
    EXPECT_EQ(cfg_dir, "Cfg\\Folder");
    EXPECT_EQ(data_dir, "Data\\Folder");
    cfg_dir.clear();
    data_dir.clear();
}

}
