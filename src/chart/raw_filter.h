#pragma once
// The display filter chain for raw readings: median, screw filter and a
// first-order lag (Pt1), all in integer arithmetic on the 20-bit raw count,
// one sample every 200 ms. The chain smooths what the charts show; device
// buffers and log files are never changed by it.

#include <cstdint>

constexpr int32_t FILT_EMPTY = 0xFFFFF;   // a sample without value
constexpr int MED_WIN_LEN = 11;           // deepest median: 2 * 5 + 1
constexpr int MED_DEPTH_MAX = 5;          // item index of the deepest median
constexpr int SCREW_WIN_LEN = 50;         // longest screw window: 5 samples * 10 s
constexpr int SCREW_BINS = 20;

// Histogram of the screw window, kept between samples so that a sample whose
// window keeps its smallest and largest value costs two bin updates instead of
// a pass over the whole window. Only a cache of what screw_filter() computes:
// `valid` false makes the next sample rebuild it.
struct t_screw_hist {
    bool valid;
    int32_t len;                 // window length the bins were built for
    int32_t mn, mx;              // value range the bin limits were built for
    int32_t cnt[SCREW_BINS];
    int32_t sum[SCREW_BINS];
};

// State of one filter chain.
struct t_filt_state {
    int64_t pt1_acc;                  // accumulator of the Pt1 stage
    int32_t screw_win[SCREW_WIN_LEN]; // last inputs of the screw stage, newest at 0
    int32_t med_win[MED_WIN_LEN];     // last inputs of the median stage, newest at 0
    int32_t med_sort[MED_WIN_LEN];    // scratch: sorted copy of the median window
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

// Median of the n newest entries of `win`, sorted in `scratch` (n <= MED_WIN_LEN).
int32_t window_median(const int32_t* win, int n, int32_t* scratch);

// Screw filter of the `len` newest entries of `win` (len 1..SCREW_WIN_LEN): the
// range min..max is cut into twenty bands, and the mean of the most populated
// band (the lower one on equal counts) is the result.
int32_t screw_filter(const int32_t* win, int len);
