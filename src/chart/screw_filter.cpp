#include "chart/screw_filter.h"

#include "model/raw_count.h"

#include <algorithm>
#include <cstring>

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
constexpr int RANGE_BATCH = 1024;   // windows whose ranges are found in one pass

// The band rule of one window range, with everything that does not depend on
// the value worked out once: band(v) = min(((20 * v + base) * recip) >> 45, 19)
// where base = 20 * (1 - mn) + r - 1.
struct t_band_rule {
    int64_t base;
    uint64_t recip;

    t_band_rule(int32_t mn, int32_t mx)
    {
        const int32_t r = mx - mn;
        constexpr uint64_t one = uint64_t{1} << BAND_SHIFT;
        recip = r == 0 ? one : (one + static_cast<uint64_t>(r) - 1) / static_cast<uint64_t>(r);
        base = 20 * (1 - int64_t{mn}) + r - 1;
    }
    t_band_rule(const t_screw_hist& h) : base(h.band_base), recip(h.recip) {}

    int band(int32_t v) const
    {
        const uint64_t j = (static_cast<uint64_t>(20 * int64_t{v} + base) * recip) >> BAND_SHIFT;
        return static_cast<int>(std::min<uint64_t>(j, SCREW_BINS - 1));
    }
};

struct t_range {
    int32_t mn, mx;
};

t_range range_of(const int32_t* win, int len)
{
    t_range range{win[0], win[0]};
    for (int i = 1; i < len; ++i) {
        range.mn = std::min(range.mn, win[i]);
        range.mx = std::max(range.mx, win[i]);
    }
    return range;
}

// Rank of a band: its count above the five bits of its place from the top, so
// that of two bands with equal counts the lower one ranks higher.
constexpr int PLACES = 32;
static_assert(SCREW_BINS <= PLACES && SCREW_WIN_LEN * PLACES + PLACES - 1 <= INT16_MAX);
static_assert(SCREW_RANKS % 8 == 0 && SCREW_RANKS >= SCREW_BINS);

inline int band_of_rank(int rank) { return PLACES - 1 - rank % PLACES; }
inline int count_of_rank(int rank) { return rank / PLACES; }

// The band with the largest count, the lower one on equal counts: the largest
// rank, eight ranks at a time.
int most_populated(const t_screw_hist& h)
{
    using v8i16 = int16_t __attribute__((vector_size(16)));
    auto fold = [](v8i16 a, v8i16 b) { return a > b ? a : b; };
    v8i16 top;
    std::memcpy(&top, h.rank, sizeof top);
    for (int j = 8; j < SCREW_RANKS; j += 8) {
        v8i16 r;
        std::memcpy(&r, h.rank + j, sizeof r);
        top = fold(top, r);
    }
    top = fold(top, __builtin_shufflevector(top, top, 4, 5, 6, 7, 0, 1, 2, 3));
    top = fold(top, __builtin_shufflevector(top, top, 2, 3, 0, 1, 2, 3, 0, 1));
    top = fold(top, __builtin_shufflevector(top, top, 1, 0, 1, 0, 1, 0, 1, 0));
    return band_of_rank(top[0]);
}

// Counts and sums of the bands of win[0..len-1] for the given range.
void rebuild(t_screw_hist& h, const int32_t* win, int len, t_range range)
{
    const t_band_rule rule(range.mn, range.mx);
    // A band's count and sum are tallied together in one 32-bit word, the
    // count above the sum, so a value costs one increment: a window's sum of
    // 20-bit counts fits 26 bits and its count the 6 bits above. Neighbouring
    // samples mostly fall into the same band; four tallies, one per place in a
    // group of four values, keep the increments of one band from waiting on
    // each other.
    constexpr int SUM_BITS = 26;
    static_assert(uint64_t{SCREW_WIN_LEN} * RAW_COUNT_MASK < (uint64_t{1} << SUM_BITS)
                  && SCREW_WIN_LEN < (1 << (32 - SUM_BITS)));
    constexpr uint32_t ONE = uint32_t{1} << SUM_BITS;
    uint32_t tally[4][SCREW_BINS] = {};
    auto add = [&rule](uint32_t* t, int32_t v) { t[rule.band(v)] += ONE + static_cast<uint32_t>(v); };
    int i = 0;
    for (; i + 4 <= len; i += 4) {
        add(tally[0], win[i]);
        add(tally[1], win[i + 1]);
        add(tally[2], win[i + 2]);
        add(tally[3], win[i + 3]);
    }
    for (; i < len; ++i)
        add(tally[0], win[i]);
    for (int j = 0; j < SCREW_BINS; ++j) {
        const uint32_t both = tally[0][j] + tally[1][j] + tally[2][j] + tally[3][j];
        h.sum[j] = static_cast<int32_t>(both & (ONE - 1));
        h.rank[j] = static_cast<int16_t>((both >> SUM_BITS) * PLACES + (PLACES - 1 - j));
    }
    std::fill(h.rank + SCREW_BINS, h.rank + SCREW_RANKS, int16_t{0});
    h.valid = true;
    h.len = len;
    h.mn = range.mn;
    h.mx = range.mx;
    h.band_base = rule.base;
    h.recip = rule.recip;
    h.best = most_populated(h);
}

inline int32_t band_mean(const t_screw_hist& h)
{
    return h.sum[h.best] / count_of_rank(h.rank[h.best]);
}

// The window win[0..len-1] with the range `range` has just taken `entered` (its
// newest value) and lost `left`. Brings the histogram up to date, or rebuilds
// it when the window's range changed or the histogram is not valid for `len`,
// and returns screw_filter(win, len).
inline int32_t screw_step(t_screw_hist& h, const int32_t* win, int len, t_range range, int32_t entered,
                          int32_t left)
{
    if (!h.valid || h.len != len || range.mn != h.mn || range.mx != h.mx) {
        rebuild(h, win, len, range);
        return band_mean(h);
    }

    const t_band_rule rule(h);
    const int bl = rule.band(left);
    const int be = rule.band(entered);
    h.sum[bl] -= left;
    h.sum[be] += entered;
    if (bl != be) {
        h.rank[bl] -= PLACES;
        h.rank[be] += PLACES;
        if (bl == h.best)
            h.best = most_populated(h);   // the leader shrank: any band may lead now
        else if (h.rank[be] > h.rank[h.best])
            h.best = be;
    }
    return band_mean(h);
}

// Range of the window win[0..len-1] that has just taken `entered` and lost
// `left`, from the range of the window before it that the histogram was left
// by: a pass over the window only when it lost an extreme (or the histogram is
// not valid for len).
inline t_range range_after_step(const t_screw_hist& h, const int32_t* win, int len, int32_t entered,
                                int32_t left)
{
    if (!h.valid || h.len != len || left == h.mn || left == h.mx)
        return range_of(win, len);
    return t_range{std::min(h.mn, entered), std::max(h.mx, entered)};
}

// Smallest and largest value of every window of len values over s:
// lo[t], hi[t] of s[t .. t + len - 1] for t < count. The sequence is cut into
// blocks of len values; a window spans the end of one block and the start of
// the next, so the running extremes from each block's end backwards and from
// its start forwards give every window with two compares, whatever its length.
void window_ranges(const int32_t* s, int len, int count, int32_t* lo, int32_t* hi)
{
    constexpr int MOST = RANGE_BATCH + SCREW_WIN_LEN - 1;
    int32_t fwd_lo[MOST], fwd_hi[MOST], bwd_lo[MOST], bwd_hi[MOST];
    const int n = count + len - 1;
    for (int b = 0; b < n; b += len) {
        const int e = std::min(b + len, n);
        int32_t mn = s[b], mx = s[b];
        for (int i = b; i < e; ++i) {
            mn = std::min(mn, s[i]);
            mx = std::max(mx, s[i]);
            fwd_lo[i] = mn;
            fwd_hi[i] = mx;
        }
        mn = s[e - 1];
        mx = s[e - 1];
        for (int i = e - 1; i >= b; --i) {
            mn = std::min(mn, s[i]);
            mx = std::max(mx, s[i]);
            bwd_lo[i] = mn;
            bwd_hi[i] = mx;
        }
    }
    for (int t = 0; t < count; ++t) {
        lo[t] = std::min(bwd_lo[t], fwd_lo[t + len - 1]);
        hi[t] = std::max(bwd_hi[t], fwd_hi[t + len - 1]);
    }
}

} // namespace

int32_t screw_filter(const int32_t* win, int len)
{
    t_screw_hist h;
    len = std::clamp(len, 1, SCREW_WIN_LEN);
    rebuild(h, win, len, range_of(win, len));
    return band_mean(h);
}

void screw_run(t_screw_hist& h, const int32_t* seq, int len, int count, int32_t* out)
{
    if (count < len) {
        // Too few windows to pay for the passes over blocks (a sample or a
        // few at a time): the window is looked over only when an extreme left.
        for (int t = 0; t < count; ++t) {
            const int32_t* win = seq + t + 1;
            out[t] = screw_step(h, win, len, range_after_step(h, win, len, seq[t + len], seq[t]), seq[t + len],
                                seq[t]);
        }
        return;
    }
    int32_t lo[RANGE_BATCH], hi[RANGE_BATCH];
    for (int at = 0; at < count; at += RANGE_BATCH) {
        const int n = std::min(RANGE_BATCH, count - at);
        const int32_t* s = seq + at;
        window_ranges(s + 1, len, n, lo, hi);
        for (int t = 0; t < n; ++t)
            out[at + t] = screw_step(h, s + t + 1, len, t_range{lo[t], hi[t]}, s[t + len], s[t]);
    }
}
