// The bytes a device sends back after a request, any bytes at all: a faulty
// transmitter, a foreign device at the same address, noise on the line. The
// reader must never read or write outside its frame, and its verdict must be
// the one worked out here from the frame rules alone, with a CRC computed bit
// by bit rather than by the program's table.
//
// Input: byte 0 bit 0 chooses the request (clear: read registers, function
// 3; set: write registers, function 16); byte 1 is the slave address; bytes
// 2 and 3 the start register; byte 4 the register count (1..125 for a read,
// 1..123 for a write, taken modulo); the rest arrives from the line.

#include "comm/rtu_response.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

uint16_t crc16_bitwise(const uint8_t* data, size_t len)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;   // low byte first on the line
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5)
        return 0;
    const bool write = data[0] & 1;
    const uint8_t function = write ? 16 : 3;
    const int count = 1 + data[4] % (write ? 123 : 125);
    const uint8_t request[6] = {data[1], function, data[2], data[3], 0, static_cast<uint8_t>(count)};
    const uint8_t* line = data + 5;
    const size_t line_len = size - 5;

    // What the frame rules say.
    const size_t frame_len = write ? 8 : static_cast<size_t>(2 * count + 5);
    size_t first = 0;
    while (first < line_len && line[first] != request[0])
        ++first;
    rtu_response::state expected = rtu_response::state::incomplete;
    std::vector<uint8_t> frame;
    if (line_len - first >= frame_len) {
        frame.assign(line + first, line + first + frame_len);
        const uint16_t crc = crc16_bitwise(frame.data(), frame_len - 2);
        if (frame[frame_len - 2] != (crc & 0xFF) || frame[frame_len - 1] != (crc >> 8))
            expected = rtu_response::state::crc_error;
        else if (frame[1] != function)
            expected = rtu_response::state::not_the_answer;
        else if (!write)
            expected = frame[2] == 2 * count ? rtu_response::state::answer : rtu_response::state::not_the_answer;
        else
            expected = frame[2] == request[2] && frame[3] == request[3] && frame[4] == 0 && frame[5] == count
                           ? rtu_response::state::answer
                           : rtu_response::state::not_the_answer;
    }

    rtu_response response(request);
    if (response.length() != static_cast<int32_t>(frame_len))
        std::abort();
    rtu_response::state got = rtu_response::state::incomplete;
    for (size_t i = 0; i < line_len; ++i) {
        const rtu_response::state now = response.take(line[i]);
        // A verdict, once given, stays.
        if (got != rtu_response::state::incomplete && now != got)
            std::abort();
        got = now;
    }
    if (got != expected)
        std::abort();
    const size_t received = got == rtu_response::state::incomplete ? line_len - first : frame_len;
    if (response.received() != static_cast<int32_t>(received))
        std::abort();
    if (got == rtu_response::state::answer && !write)
        for (int i = 0; i < count; ++i)
            if (response.word(3 + 2 * i) != ((frame[size_t(3 + 2 * i)] << 8) | frame[size_t(4 + 2 * i)]))
                std::abort();
    return 0;
}
