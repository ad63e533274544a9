/*
 * Matches one Modbus RTU answer byte by byte. The constructor derives the expected frame length
 * from a copy of the request, take() collects bytes up to that length, and judge() checks the
 * finished frame.
 */
#include "comm/rtu_response.h"

#include "model/modbus_crc.h"

#include <algorithm>

namespace {

constexpr uint8_t READ_REGS = 3;
constexpr uint8_t WRITE_REGS = 16;

}

rtu_response::rtu_response(const uint8_t* request)
{
    std::copy_n(request, request_.size(), request_.begin());
    // Example: reading 2 registers gives 2*2+5 = 9 bytes. Reading 126 registers would need 257
    // bytes, more than max_frame, so length_ stays 0. A count of 0 or any other function also
    // leaves it 0.
    const int32_t count = (request_[4] << 8) | request_[5];
    int32_t length = 0;
    if (request_[1] == READ_REGS)
        length = 2 * count + 5;   // address, function, byte count, data, CRC
    else if (request_[1] == WRITE_REGS)
        length = 8;               // address, function, start, count, CRC
    length_ = length <= max_frame && count > 0 ? length : 0;
}

rtu_response::state rtu_response::take(uint8_t byte)
{
    if (state_ != state::incomplete)
        return state_;
    if (received_ == 0 && byte != request_[0])
        return state_;   // noise before the frame
    if (length_ == 0)
        return state_ = state::not_the_answer;
    frame_[received_++] = byte;
    if (received_ == length_)
        state_ = judge();
    return state_;
}

rtu_response::state rtu_response::judge() const
{
    const int32_t body = length_ - 2;
    uint8_t crc_first, crc_second;
    modbus_crc(frame_.data(), static_cast<size_t>(body), crc_first, crc_second);
    if (frame_[body] != crc_first || frame_[body + 1] != crc_second)
        return state::crc_error;
    if (frame_[1] != request_[1])
        return state::not_the_answer;
    if (request_[1] == READ_REGS)
        return frame_[2] == body - 3 ? state::answer : state::not_the_answer;
    // A write answer echoes start and count, bytes 2 to 5 of the request.
    return std::equal(request_.begin() + 2, request_.end(), frame_.begin() + 2) ? state::answer
                                                                                 : state::not_the_answer;
}
