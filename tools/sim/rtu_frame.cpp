/*
 * Builds and checks Modbus RTU frames for the slave. request_length tells the line code where a
 * request ends and crc_matches vets it. answer_request parses function 3 or 16, calls the
 * register_bank and returns a complete answer with CRC, or an exception frame for an invalid
 * request.
 */
#include "rtu_frame.h"

#include "model/modbus_crc.h"
#include "model/register_map.h"

int get_be16(const uint8_t* p)
{
    return (p[0] << 8) | p[1];
}

namespace {

void put_be16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v & 0xFF));
}

}  // namespace

int request_length(const uint8_t* buf, size_t n)
{
    if (n < 2)
        return 0;
    switch (buf[1]) {
    case FC_READ_HOLDING:
        return 8;
    case FC_WRITE_MULTIPLE:
        // Address, function, start, count and byte count take 7 bytes, then buf[6] data bytes and
        // 2 CRC bytes: writing 2 registers gives 9 + 4 = 13.
        return n < 7 ? 0 : 9 + buf[6];
    default:
        return -1;
    }
}

bool crc_matches(const uint8_t* frame, size_t len)
{
    if (len < 4)
        return false;
    uint8_t hi = 0, lo = 0;
    modbus_crc(frame, len - 2, hi, lo);
    // The CRC bytes are compared in the order modbus_crc reports them, the same order append_crc
    // writes.
    return frame[len - 2] == hi && frame[len - 1] == lo;
}

void append_crc(std::vector<uint8_t>& frame)
{
    uint8_t hi = 0, lo = 0;
    modbus_crc(frame.data(), frame.size(), hi, lo);
    frame.push_back(hi);
    frame.push_back(lo);
}

std::vector<uint8_t> exception_frame(uint8_t addr, uint8_t fc, uint8_t code)
{
    std::vector<uint8_t> out{addr, uint8_t(fc | 0x80), code};
    append_crc(out);
    return out;
}

std::vector<uint8_t> answer_request(register_bank& bank, const uint8_t* frame, size_t len)
{
    const uint8_t addr = frame[0];
    const uint8_t fc = frame[1];
    if (fc == FC_READ_HOLDING) {
        if (len != 8)
            return exception_frame(addr, fc, EX_ILLEGAL_VALUE);
        const int start = get_be16(frame + 2);
        const int count = get_be16(frame + 4);
        if (count < 1 || count > MAX_READ_REGS)
            return exception_frame(addr, fc, EX_ILLEGAL_VALUE);
        uint16_t regs[MAX_READ_REGS];
        if (const uint8_t ex = bank.read_regs(start, count, regs))
            return exception_frame(addr, fc, ex);
        // The answer is address, function, byte count, data and CRC: reading 3 registers gives 3 +
        // 6 + 2 = 11 bytes.
        std::vector<uint8_t> out{addr, fc, uint8_t(2 * count)};
        for (int i = 0; i < count; ++i)
            put_be16(out, regs[i]);
        append_crc(out);
        return out;
    }
    if (fc == FC_WRITE_MULTIPLE) {
        if (len < 9)
            return exception_frame(addr, fc, EX_ILLEGAL_VALUE);
        const int start = get_be16(frame + 2);
        const int count = get_be16(frame + 4);
        const int bytes = frame[6];
        // The byte count must agree with both the register count and the frame length, so a short
        // or padded frame gets an exception rather than a partial write.
        if (count < 1 || count > MAX_WRITE_REGS || bytes != 2 * count || len != size_t(9 + bytes))
            return exception_frame(addr, fc, EX_ILLEGAL_VALUE);
        uint16_t regs[MAX_WRITE_REGS];
        for (int i = 0; i < count; ++i)
            regs[i] = uint16_t(get_be16(frame + 7 + 2 * i));
        if (const uint8_t ex = bank.write_regs(start, count, regs))
            return exception_frame(addr, fc, ex);
        std::vector<uint8_t> out{addr, fc};
        put_be16(out, unsigned(start));
        put_be16(out, unsigned(count));
        append_crc(out);
        return out;
    }
    return exception_frame(addr, fc, EX_ILLEGAL_FUNCTION);
}
