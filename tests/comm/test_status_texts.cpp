// The status group's texts: the newest sample of a device decoded into the
// measured value with its decimals and unit, raw count, temperature in the
// device's unit, alarms, state, error code and firmware version, and the
// product names of the product block.

#include "comm/status_texts.h"

#include "files/texts.h"
#include "model/regional_separators.h"

#include <gtest/gtest.h>

#include <array>

namespace {

void put_text(uint16_t* words, const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        words[i] = text[i].unicode();
}

class StatusTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset_texts();
        dec_sep = u'.';
    }
};

struct decoded_case {
    const char* name;
    float cal_val;
    uint32_t raw;
    int32_t temp;
    uint16_t status;
    uint16_t status_2;
    uint16_t firmware;
    std::array<const char*, 8> expected;   // meas, raw, temp, al1, al2, stat, err, firmware
};

const decoded_case decoded_cases[] = {
    {"celsius, system error before sensor error", 5.5f, 0x300000 | raw_word::ALARM_2 | 77, 215,
     uint16_t((0 << 6) | (1 << 8)), 0x00FF, 210,
     {"5.5 %M", "77", "21.5 °C", "Off", "On", "System error", "FF/00", "2.10"}},
    {"unit 3 has no name, no decimals, firmware 7", 42.0f, 0, -5, uint16_t(3 << 6), 0x1234, 7,
     {"42", "0", "-0.5 °C", "Off", "Off", "Connected", "34/12", "0.07"}},
    {"fahrenheit below zero truncates toward zero", 0.125f,
     raw_word::COUNT_MASK | raw_word::ALARM_1 | raw_word::ALARM_2, -401,
     uint16_t(status_word::TEMP_FAHRENHEIT | (2 << 6) | (3 << 8)), 0, 123,
     {"0.125 %H2O", "1048575", "-40.1 °F", "On", "On", "Connected", "00/00", "1.23"}},
};

}

TEST_F(StatusTexts, DecodedValues)
{
    for (const decoded_case& c : decoded_cases) {
        SCOPED_TRACE(c.name);
        const t_last_dev_data d{c.cal_val, c.raw, c.temp, c.status, c.status_2};
        uint16_t read_stat[STAT_REGS] = {};
        read_stat[STAT_FW_VERSION] = c.firmware;
        const t_status_texts t =
            decode_status(d, read_stat, {QStringLiteral("%M"), QStringLiteral("%DS"), QStringLiteral("%H2O")});
        const QString seen[8] = {t.meas_val, t.raw_val, t.temp_val, t.al1_val, t.al2_val, t.stat, t.err_code, t.firmware};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(seen[i], QString::fromUtf8(c.expected[i])) << "field " << i;
    }
}

TEST_F(StatusTexts, ProductNames)
{
    uint16_t prod[PROD_REGS] = {};
    put_text(prod + 24, QStringLiteral("Barley"));
    put_text(prod + 72 * 23 + 24, QStringLiteral("Last product"));
    EXPECT_EQ(product_name(prod, 0), QStringLiteral("Barley      "));
    EXPECT_EQ(product_name(prod, 23), QStringLiteral("Last product"));
    EXPECT_EQ(product_name(prod, 5), QString(12, u' '));
    // Indices beyond the 24 records have no name.
    EXPECT_EQ(product_name(prod, 24), QString(12, u' '));
    EXPECT_EQ(product_name(prod, 31), QString(12, u' '));
}
