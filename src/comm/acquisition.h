#pragma once
// Sample acquisition: places the samples of a polled live block into the
// slot's day buffers. Runs on the service thread.

#include <cstdint>

constexpr int LIVE_BLOCK_REGS = 125;

// Called by the poll right after a successful live-block read of `slot`.
void process_block(int slot, const uint16_t* samples_regs);
