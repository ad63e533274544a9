#include "chart/raw_filter.h"

#include "chart/median_network.h"
#include "model/sample_timing.h"

#include <algorithm>
#include <cstring>
#include <iterator>

// The chain runs stage by stage over stretches of valid samples. Within a
// stretch each stage sees its inputs as one array in time order, preceded by
// the window history from the state, so a window is a slice of that array:
// nothing is shifted per sample, and the medians of neighbouring samples are
// found together, one per vector lane.

namespace {

constexpr int STRETCH = 1024;                 // samples per pass of the stages
constexpr int MED_HISTORY = MED_WIN_LEN - 1;  // window entries a new sample keeps
constexpr int SCREW_HISTORY = SCREW_WIN_LEN;  // including the one that leaves the longest window

using v4i32 = int32_t __attribute__((vector_size(16)));
constexpr int LANES = sizeof(v4i32) / sizeof(int32_t);

// out[t] = median of seq[t .. t + N - 1] for t < count. The counts (20 bits)
// are ordered as floats, which they convert to exactly.
template <int N, const auto& NET>
void medians(const int32_t* seq, int count, int32_t* out)
{
    int t = 0;
    for (; t + LANES <= count; t += LANES) {
        v4f32 v[N];
        for (int k = 0; k < N; ++k) {
            v4i32 c;
            std::memcpy(&c, seq + t + k, sizeof c);
            v[k] = __builtin_convertvector(c, v4f32);
        }
        const v4i32 m = __builtin_convertvector(median_by_network<N, NET>(v), v4i32);
        std::memcpy(out + t, &m, sizeof m);
    }
    for (; t < count; ++t) {
        int32_t v[N];
        std::memcpy(v, seq + t, sizeof v);
        out[t] = median_by_network<N, NET>(v);
    }
}

void medians_of_depth(int n, const int32_t* seq, int count, int32_t* out)
{
    switch (n) {
    case 3: medians<3, MEDIAN_OF_3>(seq, count, out); break;
    case 5: medians<5, MEDIAN_OF_5>(seq, count, out); break;
    case 7: medians<7, MEDIAN_OF_7>(seq, count, out); break;
    case 9: medians<9, MEDIAN_OF_9>(seq, count, out); break;
    default: medians<11, MEDIAN_OF_11>(seq, count, out); break;
    }
}

// Median stage over x[0..count-1] in place, window depth n.
void median_stage(t_filt_state& s, int n, int32_t* x, int count)
{
    int32_t seq[MED_HISTORY + STRETCH];
    for (int k = 0; k < MED_HISTORY; ++k)
        seq[k] = s.med_win[MED_HISTORY - 1 - k];
    std::copy_n(x, count, seq + MED_HISTORY);
    medians_of_depth(n, seq + MED_HISTORY - (n - 1), count, x);
    for (int j = 0; j < MED_WIN_LEN; ++j)
        s.med_win[j] = seq[MED_HISTORY + count - 1 - j];
}

// Screw stage over x[0..count-1] in place, window length len.
void screw_stage(t_filt_state& s, int len, int32_t* x, int count)
{
    int32_t seq[SCREW_HISTORY + STRETCH];
    for (int k = 0; k < SCREW_HISTORY; ++k)
        seq[k] = s.screw_win[SCREW_HISTORY - 1 - k];
    std::copy_n(x, count, seq + SCREW_HISTORY);
    screw_run(s.screw_hist, seq + SCREW_HISTORY - len, len, count, x);
    for (int j = 0; j < SCREW_WIN_LEN; ++j)
        s.screw_win[j] = seq[SCREW_HISTORY + count - 1 - j];
}

// Pt1 stage over x[0..count-1] in place, p samples. The quotient acc / p of
// one sample is the output, and the same quotient starts the next sample, so
// one division per sample does.
//
// Counts stay below 2^20, so an accumulator in 0 .. p * 2^21 stays there
// (acc - acc / p + x <= acc - acc / p + 2^20 - 1 <= p * 2^21 once acc is that
// large). Within that bound and for p below 512 the division is a
// multiplication with m = ceil(2^39 / p) and a shift by 39: the product's
// error acc * (m * p - 2^39) stays below p^2 * 2^21 < 2^39, so the quotient is
// exact, and acc * m stays below 2^61. That takes the division off the chain
// from one sample to the next.
void pt1_stage(t_filt_state& s, int64_t p, int32_t* x, int count)
{
    int64_t acc = s.restart ? int64_t{x[0]} * p : s.pt1_acc;
    constexpr int SHIFT = 39;
    if (p < 512 && acc >= 0 && acc <= (p << 21)) {
        const uint64_t m = ((uint64_t{1} << SHIFT) + static_cast<uint64_t>(p) - 1) / static_cast<uint64_t>(p);
        uint64_t a = static_cast<uint64_t>(acc);
        uint64_t q = (a * m) >> SHIFT;
        for (int t = 0; t < count; ++t) {
            a = a - q + static_cast<uint64_t>(x[t]);
            q = (a * m) >> SHIFT;
            x[t] = static_cast<int32_t>(q);
        }
        s.pt1_acc = static_cast<int64_t>(a);
        return;
    }
    int64_t q = acc / p;
    for (int t = 0; t < count; ++t) {
        acc = acc - q + x[t];
        q = acc / p;
        x[t] = static_cast<int32_t>(q);
    }
    s.pt1_acc = acc;
}

// The chain over count (1..STRETCH) valid counts.
void filter_stretch(t_filt_state& s, int n, int len, int64_t p, int32_t* x, int count)
{
    if (s.restart) {
        std::fill(std::begin(s.med_win), std::end(s.med_win), x[0]);
        std::fill(std::begin(s.screw_win), std::end(s.screw_win), x[0]);
        s.screw_hist.valid = false;
    }
    if (n > 0)
        median_stage(s, n, x, count);
    if (len > 0)
        screw_stage(s, len, x, count);
    else
        s.screw_hist.valid = false;   // the window is not followed while the stage is off
    if (p > 0)
        pt1_stage(s, p, x, count);
    s.restart = false;
}

inline bool is_empty(int32_t raw) { return (raw & FILT_EMPTY) == FILT_EMPTY; }

} // namespace

void filter_raw_run(const int32_t* in, int32_t* out, int count, int32_t filt_med, int32_t filt_pt,
                    t_filt_state& state, int32_t filt_screw)
{
    const int n = filt_med > 0 ? 2 * std::min(filt_med, MED_DEPTH_MAX) + 1 : 0;
    const int len = filt_screw > 0 ? std::min(SAMPLES_PER_SECOND * filt_screw, SCREW_WIN_LEN) : 0;
    const int64_t p = filt_pt / 2;
    int32_t x[STRETCH];
    int i = 0;
    while (i < count) {
        if (is_empty(in[i])) {
            out[i++] = FILT_EMPTY;
            state.restart = true;
            continue;
        }
        int c = 0;
        while (i + c < count && c < STRETCH && !is_empty(in[i + c])) {
            x[c] = in[i + c] & FILT_EMPTY;   // the count only; keeps the arithmetic in range
            ++c;
        }
        filter_stretch(state, n, len, p, x, c);
        std::copy_n(x, c, out + i);
        i += c;
    }
}

int32_t filter_raw(int32_t input, int32_t filt_med, int32_t filt_pt, t_filt_state& state,
                   int32_t filt_screw)
{
    int32_t out;
    filter_raw_run(&input, &out, 1, filt_med, filt_pt, state, filt_screw);
    return out;
}

int32_t window_median(const int32_t* win, int n, int32_t* scratch)
{
    std::memcpy(scratch, win, MED_WIN_LEN * sizeof(int32_t));
    switch (n) {
    case 3: return median_by_network<3, MEDIAN_OF_3>(scratch);
    case 5: return median_by_network<5, MEDIAN_OF_5>(scratch);
    case 7: return median_by_network<7, MEDIAN_OF_7>(scratch);
    case 9: return median_by_network<9, MEDIAN_OF_9>(scratch);
    default: return median_by_network<11, MEDIAN_OF_11>(scratch);
    }
}
