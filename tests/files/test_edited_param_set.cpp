// The configuration being edited as a parameter-set text: which images the
// text is built from and stored into (the selected device's or the off-line
// ones), and what a text that is no parameter set leaves behind.

#include "files/edited_param_set.h"

#include "files/param_set_file.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "support/shared_records.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Fills the parameter words with seed + 13·i and the product words with 3·seed + 7·i, truncated to
// 16 bits, so that two seeds give images that differ word by word: seed 5 gives param 5, 18, … and
// prod 15, 22, …
void fill_words(uint16_t* param, uint16_t* prod, uint16_t seed)
{
    for (int i = 0; i < PARAM_REGS; ++i)
        param[i] = uint16_t(seed + i * 13);
    for (int i = 0; i < PROD_REGS; ++i)
        prod[i] = uint16_t(seed * 3 + i * 7);
}

// Compares the first count words of both arrays, one by one.
bool same_words(const uint16_t* a, const uint16_t* b, int count)
{
    return std::equal(a, a + count, b);
}

class EditedParamSet : public ::testing::Test {
protected:
    // The records are reset before and after each test, so that selection, images and flags from
    // one test never reach the next.
    void SetUp() override { reset_shared_records(); }
    void TearDown() override { reset_shared_records(); }
};

}

TEST_F(EditedParamSet, BuiltFromTheSelectedDeviceOrTheOffLineImages)
{
    // Seeds 5 and 9 make the off-line and device-2 images differ, so the built text shows which
    // pair was read: the off-line one with no selection (-1), the device's own once device 2 is
    // selected.
    fill_words(m_stat.edit_param, m_stat.edit_prod, 5);
    fill_words(m_stat.dev_stat[2].edit_param, m_stat.dev_stat[2].edit_prod, 9);
    m_stat.dev_selected = -1;
    EXPECT_EQ(build_param_set(), param_set_text(m_stat.edit_param, m_stat.edit_prod));
    m_stat.dev_selected = 2;
    EXPECT_EQ(build_param_set(), param_set_text(m_stat.dev_stat[2].edit_param, m_stat.dev_stat[2].edit_prod));
}

TEST_F(EditedParamSet, StoredIntoBothImagesOfTheSelectedDevice)
{
    uint16_t param[PARAM_REGS];
    uint16_t prod[PROD_REGS];
    fill_words(param, prod, 11);
    t_dev_stat& d = m_stat.dev_stat[3];
    d.ed_prod_id = 4;
    m_stat.dev_selected = 3;
    // A stored set lands in the read and the edit images of the selected device and marks its
    // parameters read.
    ASSERT_TRUE(store_param_set(param_set_text(param, prod)));
    EXPECT_TRUE(d.param_read);
    EXPECT_EQ(d.ed_prod_id, 4);   // the edited product stays
    for (const uint16_t* image : {d.read_param, d.edit_param})
        EXPECT_TRUE(same_words(image, param, PARAM_REGS));
    for (const uint16_t* image : {d.read_prod, d.edit_prod})
        EXPECT_TRUE(same_words(image, prod, PROD_REGS));
    EXPECT_FALSE(m_stat.off_line_vaild);   // the off-line images are not touched
    EXPECT_FALSE(same_words(m_stat.edit_param, param, PARAM_REGS));
}

TEST_F(EditedParamSet, StoredIntoTheOffLineImagesWithoutSelection)
{
    uint16_t param[PARAM_REGS];
    uint16_t prod[PROD_REGS];
    fill_words(param, prod, 23);
    // With no device selected, the off-line images take the set, they are marked valid, and the
    // edited product goes back to index 0.
    m_stat.dev_selected = -1;
    m_stat.ed_prod_id = 6;
    ASSERT_TRUE(store_param_set(param_set_text(param, prod)));
    EXPECT_TRUE(m_stat.off_line_vaild);
    EXPECT_EQ(m_stat.ed_prod_id, 0);   // product 1 is edited
    for (const uint16_t* image : {m_stat.read_param, m_stat.edit_param})
        EXPECT_TRUE(same_words(image, param, PARAM_REGS));
    for (const uint16_t* image : {m_stat.read_prod, m_stat.edit_prod})
        EXPECT_TRUE(same_words(image, prod, PROD_REGS));
}

TEST_F(EditedParamSet, LoadedFieldsKeepTheirLow16Bits)
{
    // The text is the two header fields, then PARAM_REGS parameter fields and PROD_REGS product
    // fields; 70000 keeps its low 16 bits (70000 − 65536 = 4464) and -1 becomes 65535.
    QString text = PARAM_SET_ID.toString() + u'|' + PARAM_SET_FORMAT.toString() + u'|' + QStringLiteral("70000|");
    for (int i = 1; i < PARAM_REGS; ++i)
        text += QStringLiteral("0|");
    text += QStringLiteral("-1|");
    for (int i = 1; i < PROD_REGS; ++i)
        text += QStringLiteral("0|");
    m_stat.dev_selected = -1;
    ASSERT_TRUE(store_param_set(text));
    EXPECT_EQ(int(m_stat.edit_param[0]), 4464);
    EXPECT_EQ(int(m_stat.read_prod[0]), 65535);
}

TEST_F(EditedParamSet, TextThatIsNoParameterSetStoresNothing)
{
    const QString texts[] = {
        QStringLiteral("QU Configuration file|Fromat1|"),   // header fields only
        QStringLiteral("1|0|1|1|"),                         // another file
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        // Each text is tried both without a selection and with device 1 selected.
        for (int selected : {-1, 1}) {
            // Resetting inside the loop lets every text and selection pair start from the same
            // words, 77 and 78, which a rejected text must leave untouched.
            reset_shared_records();
            m_stat.dev_selected = selected;
            m_stat.edit_param[3] = 77;
            m_stat.dev_stat[1].edit_param[3] = 78;
            EXPECT_FALSE(store_param_set(text));
            EXPECT_FALSE(m_stat.off_line_vaild);
            EXPECT_FALSE(m_stat.dev_stat[1].param_read);
            EXPECT_EQ(int(m_stat.edit_param[3]), 77);
            EXPECT_EQ(int(m_stat.dev_stat[1].edit_param[3]), 78);
        }
    }
}
