/*
 * Computes the product checksum by laying the block words out as bytes and passing them to
 * modbus_crc.
 */
#include "model/products_crc.h"

#include "model/modbus_crc.h"

#include <array>

uint16_t products_crc(const uint16_t* prod)
{
    std::array<uint8_t, PROD_CRC_BYTES> bytes{};
    for (int i = 0; i < PROD_CRC_BYTES / 2; ++i) {
        // Low byte first: word 0x1234 becomes bytes 0x34, 0x12.
        bytes[2 * i] = uint8_t(prod[i] & 0xFF);
        bytes[2 * i + 1] = uint8_t(prod[i] >> 8);
    }
    uint8_t first = 0;
    uint8_t second = 0;
    modbus_crc(bytes.data(), bytes.size(), first, second);
    return uint16_t(first << 8 | second);
}

QString products_crc_text(const uint16_t* prod)
{
    return QStringLiteral("%1").arg(products_crc(prod), 4, 16, QChar(u'0')).toUpper();
}
