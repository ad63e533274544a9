#pragma once
// Smallest and largest value of a stretch of a float sample table, skipping
// samples without value (NaN). The off-line chart reduces its pixel columns
// and scans its data with it, four samples at a time.

#include <cstdint>

// Over p[0 .. n-1]: whether any entry is a number, and if so the smallest and
// largest of them in mn and mx (left alone otherwise).
bool sample_range(const float* p, int32_t n, float& mn, float& mx);
