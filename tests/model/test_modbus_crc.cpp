/*
 * Checks modbus_crc against the CRC-16/MODBUS check string "123456789" and a six-byte function 03
 * read request, whose two CRC bytes come back as hi and lo.
 */
#include "model/modbus_crc.h"

#include <gtest/gtest.h>

TEST(ModbusCrc, CheckValueAndReadRequestFrame)
{
    uint8_t hi = 0, lo = 0;
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    modbus_crc(check, sizeof check, hi, lo);
    EXPECT_EQ(hi, 0x37);
    EXPECT_EQ(lo, 0x4B);

    const uint8_t read_two_from_slave_one[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x02};
    modbus_crc(read_two_from_slave_one, sizeof read_two_from_slave_one, hi, lo);
    EXPECT_EQ(hi, 0xC4);
    EXPECT_EQ(lo, 0x0B);
}
