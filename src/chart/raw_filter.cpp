#include "chart/raw_filter.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Band of value v in a screw window with smallest value mn and range r.
// The band limits are lim[j] = mn + r * j / 20 (truncated); v belongs to the
// first band j in 0..18 with v < lim[j], otherwise to band 19. With
// d = v - mn that is the smallest j with r * j >= 20 * (d + 1), so the band
// is found with one division instead of a walk over the limits. lim[0] = mn,
// so band 0 never receives a value.
inline int screw_band(int32_t v, int32_t mn, int32_t r)
{
    if (r == 0)
        return SCREW_BINS - 1;
    const uint32_t need = 20u * static_cast<uint32_t>(v - mn + 1);
    const uint32_t j = (need + static_cast<uint32_t>(r) - 1) / static_cast<uint32_t>(r);
    return j < SCREW_BINS - 1 ? static_cast<int>(j) : SCREW_BINS - 1;
}

// Mean of the most populated band; the lower band wins on equal counts.
inline int32_t screw_winner(const int32_t* cnt, const int32_t* sum)
{
    int best = 0;
    for (int j = 1; j < SCREW_BINS; ++j)
        if (cnt[j] > cnt[best])
            best = j;
    return sum[best] / cnt[best];
}

void screw_rebuild(t_screw_hist& h, const int32_t* win, int len)
{
    const auto [mn_it, mx_it] = std::minmax_element(win, win + len);
    h.mn = *mn_it;
    h.mx = *mx_it;
    h.len = len;
    std::fill(std::begin(h.cnt), std::end(h.cnt), 0);
    std::fill(std::begin(h.sum), std::end(h.sum), 0);
    const int32_t r = h.mx - h.mn;
    for (int i = 0; i < len; ++i) {
        const int b = screw_band(win[i], h.mn, r);
        ++h.cnt[b];
        h.sum[b] += win[i];
    }
    h.valid = true;
}

// Screw stage of the chain: the window has just taken `entered` at index 0 and
// lost `left` from the first `len` entries. Keeps the histogram up to date and
// returns the filter's result, identical to screw_filter(win, len).
int32_t screw_step(t_screw_hist& h, const int32_t* win, int len, int32_t entered, int32_t left)
{
    bool same_range = h.valid && h.len == len && entered >= h.mn && entered <= h.mx;
    if (same_range && (left == h.mn || left == h.mx)) {
        // An extreme left the window; the range holds only if another copy stayed.
        const auto [mn_it, mx_it] = std::minmax_element(win, win + len);
        same_range = *mn_it == h.mn && *mx_it == h.mx;
    }
    if (!same_range) {
        screw_rebuild(h, win, len);
    } else {
        const int32_t r = h.mx - h.mn;
        const int bl = screw_band(left, h.mn, r);
        --h.cnt[bl];
        h.sum[bl] -= left;
        const int be = screw_band(entered, h.mn, r);
        ++h.cnt[be];
        h.sum[be] += entered;
    }
    return screw_winner(h.cnt, h.sum);
}

// Moves the entries of a window one place towards its end and puts v at index 0.
template <int N>
inline int32_t push_front(int32_t (&win)[N], int32_t v)
{
    const int32_t oldest = win[N - 1];
    std::memmove(win + 1, win, (N - 1) * sizeof(int32_t));
    win[0] = v;
    return oldest;
}

} // namespace

int32_t window_median(const int32_t* win, int n, int32_t* scratch)
{
    std::copy_n(win, n, scratch);
    // Insertion sort: the windows hold at most eleven entries.
    for (int i = 1; i < n; ++i) {
        const int32_t v = scratch[i];
        int k = i;
        for (; k > 0 && scratch[k - 1] > v; --k)
            scratch[k] = scratch[k - 1];
        scratch[k] = v;
    }
    return scratch[n / 2];
}

int32_t screw_filter(const int32_t* win, int len)
{
    t_screw_hist h;
    screw_rebuild(h, win, len);
    return screw_winner(h.cnt, h.sum);
}

int32_t filter_raw(int32_t input, int32_t filt_med, int32_t filt_pt, t_filt_state& state,
                   int32_t filt_screw)
{
    int32_t x = input & FILT_EMPTY;   // the count only; keeps the arithmetic in range
    if (x == FILT_EMPTY) {
        state.restart = true;
        return FILT_EMPTY;
    }
    if (state.restart) {
        std::fill(std::begin(state.med_win), std::end(state.med_win), x);
        std::fill(std::begin(state.screw_win), std::end(state.screw_win), x);
        state.screw_hist.valid = false;
    }

    if (filt_med > 0) {
        const int n = 2 * std::min(filt_med, MED_DEPTH_MAX) + 1;
        push_front(state.med_win, x);
        x = window_median(state.med_win, n, state.med_sort);
    }

    if (filt_screw > 0) {
        const int len = std::min(5 * filt_screw, SCREW_WIN_LEN);
        const int32_t left = state.screw_win[len - 1];
        push_front(state.screw_win, x);
        x = screw_step(state.screw_hist, state.screw_win, len, x, left);
    } else {
        state.screw_hist.valid = false;   // the window is not followed while the stage is off
    }

    const int64_t p = filt_pt / 2;
    if (p > 0) {
        if (state.restart)
            state.pt1_acc = int64_t{x} * p;
        state.pt1_acc = state.pt1_acc - state.pt1_acc / p + x;
        x = static_cast<int32_t>(state.pt1_acc / p);
    }

    state.restart = false;
    return x;
}
