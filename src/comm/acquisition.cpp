#include "comm/acquisition.h"

#include "model/common_data.h"
#include "model/shared_access.h"

#include <bit>

namespace {
uint32_t reg32(const uint16_t* regs, int offset)
{
    return static_cast<uint32_t>(regs[offset]) | (static_cast<uint32_t>(regs[offset + 1]) << 16);
}
}

void process_block(int slot, const uint16_t* samples_regs)
{
    t_last_dev_data& last = m_stat.dev_stat[slot].last_dev_data;
    shared_store(last.raw, reg32(samples_regs, 2));
    shared_store(last.cal_val, std::bit_cast<float>(reg32(samples_regs, 4)));
    shared_store(last.temp, static_cast<int32_t>(static_cast<int16_t>(samples_regs[1])));
    shared_store(last.status, samples_regs[122]);
    shared_store(last.status_2, samples_regs[123]);
}
