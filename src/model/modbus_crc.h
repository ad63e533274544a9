#pragma once
#include <cstddef>
#include <cstdint>

// CRC-16/MODBUS by the table method of the Modbus specification: the high-byte
// and low-byte tables. crc_hi receives the byte sent first on the wire (the low
// byte of the CRC value), crc_lo the byte sent second.
void modbus_crc(const uint8_t* buf, size_t len, uint8_t& crc_hi, uint8_t& crc_lo);
