// The products checksum: CRC-16/MODBUS over the first 1728 bytes of the
// product block copy, shown with the first byte on the wire as high byte.

#include "model/products_crc.h"
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bitwise CRC-16/MODBUS, an implementation independent of the table method.
uint16_t crc16_modbus(const std::vector<uint8_t>& bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// As shown: the low byte of the CRC value goes first on the wire and is shown first.
uint16_t shown(uint16_t crc)
{
    return uint16_t((crc & 0xFF) << 8 | crc >> 8);
}

TEST(ProductsCrc, CheckValueOfTheNineDigitsReadsAs374B)
{
    EXPECT_EQ(shown(crc16_modbus({'1', '2', '3', '4', '5', '6', '7', '8', '9'})), 0x374B);
}

TEST(ProductsCrc, CoversTheFirst1728BytesLowByteFirst)
{
    std::vector<uint16_t> prod(PROD_BLOCK_LEN + 1);
    for (size_t i = 0; i < prod.size(); ++i)
        prod[i] = uint16_t(i * 7919u + 13u);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < PROD_CRC_BYTES / 2; ++i) {
        bytes.push_back(uint8_t(prod[i] & 0xFF));
        bytes.push_back(uint8_t(prod[i] >> 8));
    }
    EXPECT_EQ(products_crc(prod.data()), shown(crc16_modbus(bytes)));
    EXPECT_EQ(products_crc_text(prod.data()),
              QStringLiteral("%1").arg(shown(crc16_modbus(bytes)), 4, 16, QChar(u'0')).toUpper());
}

TEST(ProductsCrc, ChangesForProducts0To11Only)
{
    std::vector<uint16_t> prod(PROD_BLOCK_LEN + 1, 0);
    const uint16_t base = products_crc(prod.data());
    for (int p = 0; p < PROD_COUNT; ++p) {
        for (int w : {0, PRD_NAME, PROD_REC_LEN - 1}) {
            std::vector<uint16_t> changed = prod;
            changed[prod_word_idx(p, w)] = 0x4141;
            EXPECT_EQ(products_crc(changed.data()) != base, p < 12) << "product " << p << " word " << w;
        }
    }
}

TEST(ProductsCrc, TextIsFourUpperCaseHexDigits)
{
    std::vector<uint16_t> prod(PROD_BLOCK_LEN + 1, 0);
    const QString text = products_crc_text(prod.data());
    EXPECT_EQ(text.size(), 4);
    EXPECT_EQ(text, text.toUpper());
    EXPECT_EQ(text.toUInt(nullptr, 16), products_crc(prod.data()));
}

}
