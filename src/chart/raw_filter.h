#pragma once
// The display filter chain for raw readings: median, screw filter and a
// first-order lag (Pt1), all in integer arithmetic on the 20-bit raw count,
// one sample every 200 ms. The chain smooths what the charts show; device
// buffers and log files are never changed by it.

#include "chart/screw_filter.h"
#include "model/raw_count.h"

#include <cstdint>

constexpr int32_t FILT_EMPTY = RAW_COUNT_MASK;   // a sample without value
constexpr int MED_WIN_LEN = 11;           // deepest median: 2 * 5 + 1
constexpr int MED_DEPTH_MAX = 5;          // item index of the deepest median

// State of one filter chain.
struct t_filt_state {
    int64_t pt1_acc;                  // accumulator of the Pt1 stage
    int32_t screw_win[SCREW_WIN_LEN]; // last inputs of the screw stage, newest at 0
    int32_t med_win[MED_WIN_LEN];     // last inputs of the median stage, newest at 0
    bool restart;                     // the next valid sample restarts the chain
    t_screw_hist screw_hist;
};

// Filters one sample and returns the filtered count. `input` is a raw count
// (bits above 19 are ignored); FILT_EMPTY passes through and restarts the
// chain at the next valid sample.
//   filt_med   median depth index: 0 off, k = 1..5 median of 2k + 1 inputs (above 5 acts as 5)
//   filt_pt    Pt1 time constant in 0.1 s; the stage spans filt_pt / 2 samples, 0 or 1 is off
//   filt_screw screw filter length in s (window 5 * filt_screw samples, at most 50), 0 is off
int32_t filter_raw(int32_t input, int32_t filt_med, int32_t filt_pt, t_filt_state& state,
                   int32_t filt_screw);

// Filters `count` consecutive samples: out[i] is what filter_raw would return
// for in[i] called in order, and the state ends the same. Runs the stages over
// whole stretches of samples, several medians at once, which is how a day of
// samples is filtered in a few milliseconds. `out` may be `in`.
void filter_raw_run(const int32_t* in, int32_t* out, int count, int32_t filt_med, int32_t filt_pt,
                    t_filt_state& state, int32_t filt_screw);

// Median of the n newest entries of a median window (n = 3, 5, 7, 9 or 11;
// `win` and `scratch` hold MED_WIN_LEN entries). The window is ordered in
// `scratch`; scratch[n / 2] holds the median afterwards.
int32_t window_median(const int32_t* win, int n, int32_t* scratch);
