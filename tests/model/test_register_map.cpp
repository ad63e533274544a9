/*
 * Checks the register layout helpers: two-word values, text and serial number fields, block
 * bounds, product word indexing, and the decoding of raw, status and error words. Writes go into
 * buffers with guard words around them, so any write past the end of a field shows.
 */
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RegisterMap, TwoRegisterValuesHaveTheLowHalfInTheLowerRegister)
{
    // Low word first: 0x41480000 is the IEEE 754 bit pattern of 12.5f, split as 0x0000 then
    // 0x4148.
    const uint16_t f[2] = {0x0000, 0x4148};
    EXPECT_EQ(regs_to_float(f), 12.5f);

    const uint16_t u[2] = {0x5678, 0x1234};
    EXPECT_EQ(regs_to_u32(u), 0x12345678u);
    const uint16_t neg[2] = {0xFFFE, 0xFFFF};
    EXPECT_EQ(regs_to_i32(neg), -2);

    uint16_t out[2] = {};
    float_to_regs(-3.25f, out);
    EXPECT_EQ(regs_to_float(out), -3.25f);
    float_to_regs(12.5f, out);
    EXPECT_EQ(out[0], 0x0000);
    EXPECT_EQ(out[1], 0x4148);
    u32_to_regs(CAL_RAW_MAX, out);
    EXPECT_EQ(out[0], 0xFFFE);
    EXPECT_EQ(out[1], 0x000F);
}

TEST(RegisterMap, TextRegistersReadZeroAsBlankAndWritePaddedWithBlanks)
{
    // Zero words read as blanks, so all 12 positions are kept.
    const uint16_t regs[12] = {'A', 'b', 0, 'C', 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(regs_to_text(regs), QStringLiteral("Ab C        "));

    uint16_t zero[12] = {};
    EXPECT_EQ(regs_to_text(zero), QString(12, u' '));

    // A product name of exactly 12 characters fills words 24..35 and nothing else.
    uint16_t rec[PROD_REC_LEN];
    // 0xAB in every byte marks words that the write must leave alone on both sides of the 12-word
    // name.
    std::memset(rec, 0xAB, sizeof rec);
    text_to_regs(QStringLiteral("Wheat flour9"), rec + PRD_NAME);
    EXPECT_EQ(rec[PRD_NAME - 1], 0xABAB);
    EXPECT_EQ(rec[PRD_NAME + 12], 0xABAB);
    EXPECT_EQ(rec[PRD_NAME], u'W');
    EXPECT_EQ(rec[PRD_NAME + 11], u'9');
    EXPECT_EQ(regs_to_text(rec + PRD_NAME), QStringLiteral("Wheat flour9"));

    // Shorter texts are padded with blanks, longer ones cut; UTF-16 units kept.
    text_to_regs(QStringLiteral("Äpfel"), rec + PRD_NAME);
    // Ä is the single UTF-16 unit 0x00C4 and is stored as it is; blanks follow the five characters
    // up to word 11.
    EXPECT_EQ(rec[PRD_NAME], 0x00C4);
    EXPECT_EQ(rec[PRD_NAME + 5], u' ');
    EXPECT_EQ(rec[PRD_NAME + 11], u' ');
    // Sixteen characters are cut to 12, and the guard word after the field keeps 0xABAB.
    text_to_regs(QStringLiteral("0123456789ABCDEF"), rec + PRD_NAME);
    EXPECT_EQ(regs_to_text(rec + PRD_NAME), QStringLiteral("0123456789AB"));
    EXPECT_EQ(rec[PRD_NAME + 12], 0xABAB);
}

TEST(RegisterMap, SerialNumbersReadTrimmedAndStoreTrimmedAndPadded)
{
    // field turns zeros into blanks; text also trims blanks and control characters at both ends
    // but keeps inner ones, as in "X 9".
    struct {
        const char* what;
        std::u16string regs;   // the 12 words
        const char* field;     // serial_number_field
        const char* text;      // serial_number_text
    } const cases[] = {
        {"blanks around", u"  A1234     ", "  A1234     ", "A1234"},
        {"zeros read as blanks", std::u16string{u'\0', u'\0', u'B', u'7', 0, 0, 0, 0, 0, 0, 0, 0}, "  B7        ", "B7"},
        {"control characters at both ends", u"\tX 9\r\n      ", "\tX 9\r\n      ", "X 9"},
        {"twelve characters", u"QX-LINE--200", "QX-LINE--200", "QX-LINE--200"},
        {"none", std::u16string(12, u'\0'), "            ", ""},
    };
    for (const auto& c : cases) {
        uint16_t stat[STAT_BLOCK_LEN] = {};
        std::copy(c.regs.begin(), c.regs.end(), stat + STAT_SERNUM);
        EXPECT_EQ(serial_number_field(stat + STAT_SERNUM), QString::fromUtf8(c.field)) << c.what;
        EXPECT_EQ(serial_number_text(stat + STAT_SERNUM), QString::fromUtf8(c.text)) << c.what;
    }

    uint16_t param[PARAM_BLOCK_LEN + 1] = {};
    param[PAR_SERNUM + SERNUM_LEN] = 0x5555;   // the word behind the serial number
    // set_serial_number trims "  S-1\t" to "S-1" before padding with blanks.
    set_serial_number(param + PAR_SERNUM, QStringLiteral("  S-1\t"));
    EXPECT_EQ(regs_to_text(param + PAR_SERNUM), QStringLiteral("S-1         "));
    set_serial_number(param + PAR_SERNUM, QStringLiteral("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(regs_to_text(param + PAR_SERNUM), QStringLiteral("ABCDEFGHIJKL"));
    EXPECT_EQ(param[PAR_SERNUM + SERNUM_LEN], 0x5555) << "nothing written beyond 12 words";
}

TEST(RegisterMap, BlockLayout)
{
    EXPECT_EQ(PROD_BLOCK_LEN, 1728);
    // The product block therefore starts at 5727 - 1728 + 1 = 4000.
    EXPECT_EQ(PROD_BLOCK_START + PROD_BLOCK_LEN - 1, 5727);
    EXPECT_EQ(PARAM_BLOCK_START + PARAM_BLOCK_LEN - 1, 3083);
    EXPECT_EQ(LIVE_BLOCK_START + LIVE_BLOCK_LEN - 1, 2124);
    EXPECT_EQ(live_cal_ofs(LIVE_SAMPLES - 1) + 1, 121);   // the oldest sample ends before the status word
    // 20 is also the reg_idx of txt_raw_5 in the parameter table.
    EXPECT_EQ(prd_cal_raw(4), 20);
    EXPECT_EQ(CMD_WRITE_DONE, 10005);
    EXPECT_EQ(CMD_AOUT_MODE, 10007);
}

TEST(RegisterMap, ProductIndexOutsideTheRecordsNamesNoWord)
{
    // Product records are 72 words: record 23, word 71 gives 23 × 72 + 71 = 1727, the last word of
    // the block, and record 24 or -1 gives -1.
    EXPECT_EQ(prod_word_idx(0, PRD_NAME), 24);
    EXPECT_EQ(prod_word_idx(23, 71), 1727);
    EXPECT_EQ(prod_word_idx(24, 0), -1);
    EXPECT_EQ(prod_word_idx(-1, 0), -1);
    // The status word can carry up to 31 in its product field.
    const status_word s{0x001F};
    // Five product bits allow values up to 31, which is_valid_prod refuses; records end at 23.
    EXPECT_EQ(s.product(), 31);
    EXPECT_FALSE(is_valid_prod(s.product()));
}

TEST(RegisterMap, RawWordDecoding)
{
    // 0xFFFFF fills only the 20 count bits, so the empty word shows no sensor error.
    const raw_word empty{0xFFFFF};
    EXPECT_EQ(empty.count(), 0xFFFFFu);
    EXPECT_FALSE(empty.sensor_error());

    // Traced: the low 20 bits give 0x12345, and the top four bits 1010 give inputs 2 and 4, so
    // din_bits is 0xA.
    const raw_word w{0xA1D12345};   // inputs 2 and 4, alarm 1, sensor error, bits 22, 23 set
    EXPECT_EQ(w.count(), 0x12345u);
    EXPECT_TRUE(w.sensor_error());
    EXPECT_FALSE(w.system_error());
    EXPECT_TRUE(w.alarm(1));
    EXPECT_FALSE(w.alarm(2));
    EXPECT_FALSE(w.din(1));
    EXPECT_TRUE(w.din(2));
    EXPECT_FALSE(w.din(3));
    EXPECT_TRUE(w.din(4));
    EXPECT_EQ(w.din_bits(), 0xAu);

    // Bits 21 and 25 are set: system error and alarm 2, with a zero count.
    const raw_word sys{0x02200000};
    EXPECT_TRUE(sys.system_error());
    EXPECT_TRUE(sys.alarm(2));
    EXPECT_FALSE(sys.alarm(1));
    EXPECT_EQ(sys.count(), 0u);
}

TEST(RegisterMap, StatusAndErrorWordDecoding)
{
    // product 5, degF, unit 2 (%H2O), 3 decimals, temperature off limits
    const status_word s{static_cast<uint16_t>(5 | 0x20 | (2 << 6) | (3 << 8) | 0x400)};
    // As built here: product in the low five bits, 0x20 for Fahrenheit, unit from bit 6, decimals
    // from bit 8, 0x400 for temperature off limits; make gives the same value.
    EXPECT_EQ(s.product(), 5);
    EXPECT_TRUE(s.temp_fahrenheit());
    EXPECT_EQ(s.unit(), 2);
    EXPECT_EQ(s.decimals(), 3);
    EXPECT_TRUE(s.temp_off_limits());
    EXPECT_EQ(status_word::make(5, 2, 3, true, true), s.value);

    const status_word plain{status_word::make(23, 1, 1)};
    EXPECT_EQ(plain.product(), 23);
    EXPECT_FALSE(plain.temp_fahrenheit());
    EXPECT_EQ(plain.unit(), 1);
    EXPECT_EQ(plain.decimals(), 1);
    EXPECT_FALSE(plain.temp_off_limits());

    const error_word e{0x12AB};
    EXPECT_EQ(e.low_byte(), 0xAB);
    EXPECT_EQ(e.high_byte(), 0x12);
}

TEST(RegisterMap, SignedTemperatureRegister)
{
    // Registers are read as two's complement: 0xFF9C is 65436 - 65536 = -100, and 0x8000 is the
    // lowest value.
    EXPECT_EQ(reg_to_signed(250), 250);
    EXPECT_EQ(reg_to_signed(0xFF9C), -100);
    EXPECT_EQ(reg_to_signed(0x8000), -32768);
}

}  // namespace

namespace {

TEST(RegisterMap, SerialNumbersCompareWithoutPaddingBlanksOrZeros)
{
    uint16_t padded[REG_TEXT_LEN];
    text_to_regs(QStringLiteral("SIM0001-1"), padded);
    uint16_t zero_filled[REG_TEXT_LEN] = {'S', 'I', 'M', '0', '0', '0', '1', '-', '1', 0, 0, 0};
    EXPECT_EQ(serial_number_text(padded), QStringLiteral("SIM0001-1"));
    // Trailing blanks written by text_to_regs and trailing zeros compare equal once trimmed, while
    // a different last character does not.
    EXPECT_EQ(serial_number_text(padded), serial_number_text(zero_filled));
    uint16_t other[REG_TEXT_LEN];
    text_to_regs(QStringLiteral("SIM0001-2"), other);
    EXPECT_NE(serial_number_text(padded), serial_number_text(other));
    uint16_t none[REG_TEXT_LEN] = {};
    EXPECT_TRUE(serial_number_text(none).isEmpty());
}

}
