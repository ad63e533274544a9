#pragma once
// Modbus RTU frames as the slave sees them: request length, CRC, and the
// answers to function codes 3 and 16.

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t FC_READ_HOLDING = 3;
constexpr uint8_t FC_WRITE_MULTIPLE = 16;

// Modbus exception codes.
constexpr uint8_t EX_ILLEGAL_FUNCTION = 1;
constexpr uint8_t EX_ILLEGAL_ADDRESS = 2;
constexpr uint8_t EX_ILLEGAL_VALUE = 3;
constexpr uint8_t EX_DEVICE_FAILURE = 4;

// Length of the request that starts at buf, judged from its function code:
// > 0 the whole frame's length, 0 more bytes are needed to tell, -1 a function
// code of unknown layout (the frame ends at the next silent interval).
int request_length(const uint8_t* buf, size_t n);

// The big-endian 16-bit word at p (a request's start register or count).
int get_be16(const uint8_t* p);

bool crc_matches(const uint8_t* frame, size_t len);
void append_crc(std::vector<uint8_t>& frame);

// The register target of a request; the answers are Modbus exception codes,
// 0 on success.
class register_bank {
public:
    virtual ~register_bank() = default;
    virtual uint8_t read_regs(int start, int count, uint16_t* out) = 0;
    virtual uint8_t write_regs(int start, int count, const uint16_t* in) = 0;
};

// The answer frame (address, PDU, CRC) to a request frame whose CRC is good.
std::vector<uint8_t> answer_request(register_bank& bank, const uint8_t* frame, size_t len);

// An exception answer frame.
std::vector<uint8_t> exception_frame(uint8_t addr, uint8_t fc, uint8_t code);
