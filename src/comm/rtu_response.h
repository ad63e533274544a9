#pragma once
// Picks the answer to one Modbus RTU request out of the bytes that arrive
// after it, one byte at a time. Bytes before the first one equal to the
// slave's address are noise (line noise at the turn-around, the tail of an
// earlier exchange); from that byte on the frame is as long as the request
// asks for. A complete frame is the answer when its CRC matches and it
// answers this request: the request's function, and for a read (function 3)
// a byte count of two per register asked for, for a write (function 16) the
// start and count echoed. Anything else - a device that answers another
// request, a foreign device at the same address - is not taken, however
// valid its CRC.
//
// Pure: no port, no clock (TModbSerial waits for the bytes).

#include <array>
#include <cstdint>

class rtu_response {
public:
    enum class state {
        incomplete,      // more bytes are needed
        answer,          // the frame is the answer; word() reads it
        crc_error,       // a complete frame whose CRC does not match
        not_the_answer,  // a complete frame with a valid CRC for another request
    };

    // The longest RTU frame (address, PDU of up to 253 bytes, CRC).
    static constexpr int max_frame = 256;

    // The answer to `request`, the frame as sent: address, function (3 or
    // 16), start and count, big-endian. A request whose answer would not fit
    // in one frame, or of another function, gets not_the_answer for the first
    // byte of its answer.
    explicit rtu_response(const uint8_t* request);

    // Takes the next byte that arrived. After a result other than incomplete
    // the frame is finished: further bytes change nothing.
    state take(uint8_t byte);

    // Bytes of the frame so far (0 while only noise arrived) and of the whole
    // frame with its CRC.
    int32_t received() const { return received_; }
    int32_t length() const { return length_; }

    // The big-endian word at byte `pos` of the frame (function 3: register i
    // at 3 + 2 * i).
    uint16_t word(int32_t pos) const
    {
        return static_cast<uint16_t>((frame_[pos] << 8) | frame_[pos + 1]);
    }

private:
    state judge() const;

    std::array<uint8_t, 6> request_{};
    std::array<uint8_t, max_frame> frame_{};
    int32_t length_ = 0;   // 0: no frame can answer the request
    int32_t received_ = 0;
    state state_ = state::incomplete;
};
