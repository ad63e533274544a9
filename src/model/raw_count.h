#pragma once
// The raw count of a sample: bits 0..19 of its raw word (0..1048575). A count
// with every bit set marks a slot without a sample in the day buffers.

#include <cstdint>

constexpr uint32_t RAW_COUNT_MASK = 0xFFFFF;
