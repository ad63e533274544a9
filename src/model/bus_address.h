#pragma once
// Modbus slave addresses on the RS485 line. A device slot stores its address
// as `addr` = bus address - 1 (t_dev_conn).

constexpr int MAX_BUS_ADDRESS = 247;   // highest address a Modbus slave can have

// Whether `bus_address` addresses one slave: 0 is the broadcast address (a
// write to it reaches every transmitter on the line, and none answers), above
// 247 is reserved.
constexpr bool is_slave_address(int bus_address)
{
    return bus_address >= 1 && bus_address <= MAX_BUS_ADDRESS;
}

// The first device slot in use other than `slot` that has port `com_num` and
// stored address `addr`, or -1. Two devices at one address of one line both
// take every request, and the program would log one transmitter twice.
int slot_sharing_address(int slot, int com_num, int addr);
