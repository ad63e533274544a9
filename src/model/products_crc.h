#pragma once
// The products checksum the editor shows beside the product list: the Modbus
// CRC-16 over the first 1728 bytes of a product block copy (words in memory
// order, low byte first). That is half the block, products 0..11; the
// transmitter computes its figure over the same bytes, so the two can be
// compared.

#include <QString>
#include <cstdint>

constexpr int PROD_CRC_BYTES = 1728;

// The CRC as shown: the byte that goes first on the wire as the high byte.
// For the bytes "123456789" this is 0x374B.
uint16_t products_crc(const uint16_t* prod);

// products_crc as four upper-case hexadecimal digits.
QString products_crc_text(const uint16_t* prod);
