// The text of parameter-set files: header, 85 parameter and 1729 product
// words, each field followed by "|".

#include "files/param_set_file.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <array>

namespace {

// Zero-initialised parameter and product word images, sized by PARAM_REGS and PROD_REGS, in the
// layout param_set_text writes and read_param_set_text fills.
struct images {
    std::array<uint16_t, PARAM_REGS> param{};
    std::array<uint16_t, PROD_REGS> prod{};
};

// Gives every word a distinct value, so a word written to the wrong place shows up as a mismatch.
images sample()
{
    images im;
    // Parameter word i is i * 771 + 1, truncated to 16 bits: word 0 is 1 and word 1 is 772, the
    // third and fourth fields of the text.
    for (int i = 0; i < PARAM_REGS; ++i)
        im.param[i] = uint16_t(i * 771 + 1);
    // Product word i is 65535 - i * 37: word 0 is 65535 and word 1728 is 1599.
    for (int i = 0; i < PROD_REGS; ++i)
        im.prod[i] = uint16_t(65535 - i * 37);
    return im;
}

// Replaces the field numbered from 1. Splitting leaves an empty element after the final bar, so
// joining restores the closing bar.
QString text_with(int field, const QString& value)
{
    const images im = sample();
    QStringList fields = param_set_text(im.param.data(), im.prod.data()).split(u'|');
    fields[field - 1] = value;
    return fields.join(u'|');
}

TEST(ParamSetFile, TextHasHeaderAnd1816BarTerminatedFields)
{
    const images im = sample();
    const QString text = param_set_text(im.param.data(), im.prod.data());
    EXPECT_TRUE(text.startsWith(QStringLiteral("QU Configuration file|Fromat1|1|772|")));
    EXPECT_TRUE(text.endsWith(u'|'));
    // Two header fields, 85 parameter words and 1729 product words make 1816 fields, each closed
    // by a bar.
    EXPECT_EQ(text.count(u'|'), 1816);
    const QStringList fields = text.split(u'|');
    // Index 87 is the 88th field, the first one after the 2 header fields and 85 parameter words.
    EXPECT_EQ(fields[87], QStringLiteral("65535"));             // product word 0
    EXPECT_EQ(fields[1815], QString::number(uint16_t(65535 - 1728 * 37)));   // product word 1728
}

TEST(ParamSetFile, ReadsBackWhatItWrote)
{
    const images im = sample();
    images back;
    ASSERT_TRUE(read_param_set_text(param_set_text(im.param.data(), im.prod.data()), back.param.data(),
                                    back.prod.data()));
    EXPECT_EQ(back.param, im.param);
    EXPECT_EQ(back.prod, im.prod);
}

TEST(ParamSetFile, KeepsTheLow16BitsOfEachField)
{
    images back;
    ASSERT_TRUE(read_param_set_text(text_with(3, QStringLiteral("70000")), back.param.data(), back.prod.data()));
    // Field 3 is parameter word 0, and 70000 - 65536 = 4464.
    EXPECT_EQ(back.param[0], 4464);
    ASSERT_TRUE(read_param_set_text(text_with(88, QStringLiteral("-1")), back.param.data(), back.prod.data()));
    EXPECT_EQ(back.prod[0], 65535);
    ASSERT_TRUE(read_param_set_text(text_with(90, QStringLiteral("+12")), back.param.data(), back.prod.data()));
    EXPECT_EQ(back.prod[2], 12);
}

TEST(ParamSetFile, RefusesBadTextsAndLeavesTheImages)
{
    const QString good = [] {
        const images im = sample();
        return param_set_text(im.param.data(), im.prod.data());
    }();
    const QString bad_texts[] = {
        QStringLiteral("QU Configuration file|Fromat1|"),   // the two header fields only
        QString(),
        text_with(1, QStringLiteral("QU configuration file")),
        text_with(2, QStringLiteral("Format1")),
        text_with(50, QStringLiteral("12a")),
        text_with(50, QString()),
        text_with(1816, QStringLiteral("1.5")),
        good.left(good.lastIndexOf(u'|', -2) + 1),            // the last field missing
    };
    for (const QString& text : bad_texts) {
        images target;
        // Distinct fill patterns show whether a refused text still wrote any words.
        target.param.fill(0x5A5A);
        target.prod.fill(0xA5A5);
        EXPECT_FALSE(read_param_set_text(text, target.param.data(), target.prod.data())) << text.left(60).toStdString();
        EXPECT_EQ(target.param[0], 0x5A5A);
        EXPECT_EQ(target.prod[PROD_REGS - 1], 0xA5A5);
    }
}

TEST(ParamSetFile, IgnoresFieldsAfterTheLast)
{
    const images im = sample();
    images back;
    // The extra fields come after all 1816 expected fields.
    ASSERT_TRUE(read_param_set_text(param_set_text(im.param.data(), im.prod.data()) + QStringLiteral("junk|1|"),
                                    back.param.data(), back.prod.data()));
    EXPECT_EQ(back.prod, im.prod);
}

}
