#include "chart/screw_filter.h"

#include <algorithm>

namespace {

// The band limits of a window with smallest value mn and range r are
// lim[j] = mn + r * j / 20 (truncated); a value v belongs to the first band j
// in 0..18 with v < lim[j], otherwise to band 19. With d = v - mn that is the
// smallest j with r * j >= 20 * (d + 1), i.e. ceil(20 * (d + 1) / r), capped
// at 19. lim[0] = mn, so band 0 never receives a value.
//
// The division by r is a multiplication with the rounded-up reciprocal
// m = ceil(2^45 / r) and a shift by 45. Since d <= r, the dividend
// u = 20 * (d + 1) + r - 1 stays below 21 * r + 20, so u * (m * r - 2^45),
// the error of the product, stays below 2^45 for every range of a 20-bit
// count: the quotient is exact, and u * m stays below 2^51.
// For r = 0 the reciprocal is 2^45, which puts every value (all equal to mn,
// u = 19) into band 19.

constexpr int BAND_SHIFT = 45;

uint64_t band_reciprocal(int32_t r)
{
    constexpr uint64_t one = uint64_t{1} << BAND_SHIFT;
    if (r == 0)
        return one;
    const uint64_t rr = static_cast<uint64_t>(r);
    return (one + rr - 1) / rr;
}

inline int band_of(int32_t v, int32_t mn, int32_t r, uint64_t recip)
{
    const uint64_t dividend = 20u * static_cast<uint64_t>(v - mn + 1) + static_cast<uint64_t>(r) - 1;
    const uint64_t j = (dividend * recip) >> BAND_SHIFT;
    return static_cast<int>(std::min<uint64_t>(j, SCREW_BINS - 1));
}

int most_populated(const int32_t* cnt)
{
    int32_t top = cnt[0];
    for (int j = 1; j < SCREW_BINS; ++j)
        top = std::max(top, cnt[j]);
    int best = 0;
    while (cnt[best] != top)
        ++best;
    return best;
}

void rebuild(t_screw_hist& h, const int32_t* win, int len)
{
    int32_t mn = win[0];
    int32_t mx = win[0];
    for (int i = 1; i < len; ++i) {
        mn = std::min(mn, win[i]);
        mx = std::max(mx, win[i]);
    }
    const int32_t r = mx - mn;
    const uint64_t recip = band_reciprocal(r);
    // Neighbouring samples mostly fall into the same band; interleaved tallies
    // keep the increments of one band from waiting on each other.
    constexpr int WAYS = 4;
    int32_t cnt[WAYS][SCREW_BINS] = {};
    int32_t sum[WAYS][SCREW_BINS] = {};
    for (int i = 0; i < len; ++i) {
        const int b = band_of(win[i], mn, r, recip);
        ++cnt[i % WAYS][b];
        sum[i % WAYS][b] += win[i];
    }
    for (int j = 0; j < SCREW_BINS; ++j) {
        h.cnt[j] = cnt[0][j] + cnt[1][j] + cnt[2][j] + cnt[3][j];
        h.sum[j] = sum[0][j] + sum[1][j] + sum[2][j] + sum[3][j];
    }
    h.valid = true;
    h.len = len;
    h.mn = mn;
    h.mx = mx;
    h.recip = recip;
    h.best = most_populated(h.cnt);
}

inline int32_t band_mean(const t_screw_hist& h)
{
    return h.sum[h.best] / h.cnt[h.best];
}

// The window win[0..len-1] has just taken `entered` (its newest value) and lost
// `left`. Brings the histogram up to date, or rebuilds it when the window's
// range changed or the histogram is not valid for `len`, and returns
// screw_filter(win, len).
inline int32_t screw_step(t_screw_hist& h, const int32_t* win, int len, int32_t entered, int32_t left)
{
    bool same_range = h.valid && h.len == len && entered >= h.mn && entered <= h.mx;
    if (same_range && (left == h.mn || left == h.mx)) {
        // An extreme left the window; the range holds only if another copy stayed.
        int32_t mn = win[0];
        int32_t mx = win[0];
        for (int i = 1; i < len; ++i) {
            mn = std::min(mn, win[i]);
            mx = std::max(mx, win[i]);
        }
        same_range = mn == h.mn && mx == h.mx;
    }
    if (!same_range) {
        rebuild(h, win, len);
        return band_mean(h);
    }

    const int32_t r = h.mx - h.mn;
    const int bl = band_of(left, h.mn, r, h.recip);
    const int be = band_of(entered, h.mn, r, h.recip);
    h.sum[bl] -= left;
    h.sum[be] += entered;
    if (bl != be) {
        --h.cnt[bl];
        ++h.cnt[be];
        if (bl == h.best) {
            h.best = most_populated(h.cnt);   // the leader shrank: any band may lead now
        } else if (h.cnt[be] > h.cnt[h.best] || (h.cnt[be] == h.cnt[h.best] && be < h.best)) {
            h.best = be;
        }
    }
    return band_mean(h);
}

} // namespace

int32_t screw_filter(const int32_t* win, int len)
{
    t_screw_hist h;
    rebuild(h, win, std::clamp(len, 1, SCREW_WIN_LEN));
    return band_mean(h);
}

void screw_run(t_screw_hist& h, const int32_t* seq, int len, int count, int32_t* out)
{
    for (int t = 0; t < count; ++t)
        out[t] = screw_step(h, seq + t + 1, len, seq[t + len], seq[t]);
}
