#pragma once
// The screw filter: removes periodic peaks (a screw flight passing the sensor)
// from a window of raw counts. The window's range min..max is cut into twenty
// bands and the result is the mean of the most populated band.

#include "model/sample_timing.h"

#include <cstdint>

constexpr int SCREW_WIN_LEN = SAMPLES_PER_SECOND * 10;   // longest window: 10 s
constexpr int SCREW_BINS = 20;
constexpr int SCREW_RANKS = 24;

// Band histogram of a screw window, kept from one sample to the next so that a
// sample whose window keeps its smallest and largest value costs two band
// updates instead of a pass over the window. Only a cache of what
// screw_filter() computes; `valid` false makes the next sample rebuild it.
struct t_screw_hist {
    bool valid;
    int32_t len;        // window length the bands were built for
    int32_t mn, mx;     // value range the band limits were built for
    int64_t band_base;  // the band rule for this range (see screw_filter.cpp)
    uint64_t recip;
    int32_t best;       // the most populated band (the lower one on equal counts)
    // Per band its count and its place from the top, count * 32 + (31 - band),
    // so that the largest rank is the leader; ranks 20..23 stay 0 and round
    // the table up to whole vectors.
    alignas(16) int16_t rank[SCREW_RANKS];
    int32_t sum[SCREW_BINS];
};

// Screw filter of the `len` values win[0..len-1] (len 1..SCREW_WIN_LEN, raw counts).
int32_t screw_filter(const int32_t* win, int len);

// Screw filter of `count` consecutive windows of length len over a sequence in
// time order: out[t] = screw_filter(seq + t + 1, len) for t < count, so
// seq[0..len-1] is the window before the first one. The histogram `h` carries
// over from the previous call when it is valid for this window length and was
// left by the window seq[0..len-1].
void screw_run(t_screw_hist& h, const int32_t* seq, int len, int count, int32_t* out);
