// The filter chain for raw readings: each stage on its own cases, and the whole
// chain against a plain, stage-by-stage rendering of the algorithm over long
// random runs with changing settings and empty samples.

#include "chart/raw_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace {

struct t_filter_cfg {
    int32_t med;
    int32_t pt;
    int32_t screw;
};

std::vector<int32_t> run_chain(const std::vector<int32_t>& inputs, t_filter_cfg cfg)
{
    t_filt_state state{};
    state.restart = true;
    std::vector<int32_t> out;
    for (int32_t x : inputs)
        out.push_back(filter_raw(x, cfg.med, cfg.pt, state, cfg.screw));
    return out;
}

TEST(DisplayFilters, AllStagesOffPassInputUnchanged)
{
    std::vector<int32_t> in = {0, 1, 1048574, 500000, 17, 17, 300000};
    EXPECT_EQ(run_chain(in, {0, 0, 0}), in);
    // filt_pt 1 (0.1 s) gives a stage of 0 samples: off as well
    EXPECT_EQ(run_chain(in, {0, 1, 0}), in);
}

TEST(DisplayFilters, MedianRemovesSpikes)
{
    struct t_case {
        const char* what;
        int32_t med;
        std::vector<int32_t> in;
        std::vector<int32_t> expected;
    };
    const t_case cases[] = {
        {"depth 3, single spike", 1, {10, 50, 10, 10}, {10, 10, 10, 10}},
        {"depth 3 keeps a two-sample step", 1, {10, 50, 50, 50}, {10, 10, 50, 50}},
        {"depth 5 removes a double spike", 2, {10, 50, 50, 10, 10}, {10, 10, 10, 10, 10}},
        {"depth 5 follows a ramp two places late", 2, {0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 2, 3}},
        {"depth 11 removes five spikes", 5, {7, 90, 90, 90, 90, 90, 7}, {7, 7, 7, 7, 7, 7, 7}},
        {"index above 5 acts as 5", 9, {7, 90, 90, 90, 90, 90, 7}, {7, 7, 7, 7, 7, 7, 7}},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(run_chain(c.in, {c.med, 0, 0}), c.expected) << c.what;
}

TEST(DisplayFilters, Pt1StepResponse)
{
    // filt_pt 10 = 1.0 s = 5 samples
    std::vector<int32_t> in = {0, 0, 1000, 1000, 1000, 1000, 1000};
    EXPECT_EQ(run_chain(in, {0, 10, 0}), (std::vector<int32_t>{0, 0, 200, 360, 488, 590, 672}));
    // odd tenths round down to whole samples: 11 acts as 10
    EXPECT_EQ(run_chain(in, {0, 11, 0}), run_chain(in, {0, 10, 0}));
}

TEST(DisplayFilters, Pt1StartsAtTheFirstInputAndSettles)
{
    t_filt_state state{};
    state.restart = true;
    EXPECT_EQ(filter_raw(800000, 0, 1000, state, 0), 800000);   // p = 500, no ramp from zero
    int32_t y = 0;
    for (int i = 0; i < 20000; ++i)
        y = filter_raw(1000, 0, 1000, state, 0);
    // the accumulator shrinks by at least one count per sample until it settles
    EXPECT_EQ(y, 1000);
}

TEST(DisplayFilters, ScrewFilterTakesTheMeanOfTheFullestBand)
{
    struct t_case {
        const char* what;
        std::vector<int32_t> win;   // newest first
        int32_t expected;
    };
    const t_case cases[] = {
        {"seven 100s against three 200s", {200, 100, 100, 200, 100, 100, 100, 200, 100, 100}, 100},
        {"all equal: range 0, band 19", {4242, 4242, 4242, 4242, 4242}, 4242},
        {"equal counts: the lower band wins", {100, 200, 100, 200}, 100},
        {"periodic peaks among noise", {500, 502, 900, 501, 503, 900, 500, 504, 502, 500}, 501},
        {"top two twentieths share band 19", {0, 190, 200, 199, 10}, 196},
        {"a single value", {77}, 77},
    };
    for (const t_case& c : cases)
        EXPECT_EQ(screw_filter(c.win.data(), static_cast<int>(c.win.size())), c.expected) << c.what;
}

TEST(DisplayFilters, ScrewStageWindowIsFiveSamplesPerSecond)
{
    // 2 s = 10 samples: after seven 100s (the first one fills the window) three
    // 200s are outvoted; with 1 s = 5 samples the 200s win the window.
    std::vector<int32_t> in = {100, 100, 100, 100, 100, 100, 100, 200, 200, 200};
    EXPECT_EQ(run_chain(in, {0, 0, 2}).back(), 100);
    EXPECT_EQ(run_chain(in, {0, 0, 1}).back(), 200);
}

TEST(DisplayFilters, EmptySampleRestartsTheChain)
{
    t_filt_state state{};
    state.restart = true;
    for (int i = 0; i < 60; ++i)
        filter_raw(1000, 5, 1000, state, 10);
    EXPECT_EQ(filter_raw(FILT_EMPTY, 5, 1000, state, 10), FILT_EMPTY);
    EXPECT_TRUE(state.restart);
    // the first valid sample after the gap comes out unchanged through all stages
    EXPECT_EQ(filter_raw(300000, 5, 1000, state, 10), 300000);
    EXPECT_FALSE(state.restart);
    EXPECT_EQ(filter_raw(300000, 5, 1000, state, 10), 300000);
    // flag bits above the count do not make a sample empty or change it
    EXPECT_EQ(filter_raw(0x30000000 | 300000, 5, 1000, state, 10), 300000);
    EXPECT_EQ(filter_raw(0x300FFFFF, 5, 1000, state, 10), FILT_EMPTY);
}

// ---- The chain written out plainly, stage by stage, as a reference -------

int32_t ref_median(const t_filt_state& s, int32_t filt_med)
{
    const int n = 2 * std::min(filt_med, 5) + 1;
    int32_t sorted[MED_WIN_LEN];
    std::copy_n(s.med_win, n, sorted);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < n; ++i)
            if (sorted[i] > sorted[i + 1]) {
                std::swap(sorted[i], sorted[i + 1]);
                swapped = true;
            }
    }
    return sorted[n / 2];
}

int32_t ref_screw(const int32_t* win, int len)
{
    len = std::min(len, 50);
    int32_t mn = win[0], mx = win[0];
    for (int i = 0; i < len; ++i) {
        mn = std::min(mn, win[i]);
        mx = std::max(mx, win[i]);
    }
    const int32_t r = mx - mn;
    int32_t cnt[20] = {}, sum[20] = {}, lim[20];
    for (int j = 0; j < 20; ++j)
        lim[j] = mn + (r * j) / 20;
    for (int i = 0; i < len; ++i) {
        int j = 0;
        while (j < 19 && !(win[i] < lim[j]))
            ++j;
        ++cnt[j];
        sum[j] += win[i];
    }
    int best = 0;
    for (int j = 1; j < 20; ++j)
        if (cnt[j] > cnt[best])
            best = j;
    return sum[best] / cnt[best];
}

TEST(DisplayFilters, ScrewBandsSplitExactlyAtTheLimits)
{
    // Values on and next to every band limit, for small ranges and ranges near
    // the full 20-bit count: the band of each value decides which mean wins.
    std::vector<int32_t> ranges;
    for (int32_t r = 1; r <= 300; ++r)
        ranges.push_back(r);
    for (int32_t r : {1021, 4096, 99991, 524287, 524288, 1000000, 1048573, 1048574})
        ranges.push_back(r);
    for (int32_t r : ranges) {
        for (int32_t mn : {0, 1048574 - r}) {
            for (int j = 1; j < 20; ++j) {
                const int32_t lim = mn + static_cast<int32_t>(int64_t{r} * j / 20);
                for (int32_t v : {lim - 1, lim, lim + 1}) {
                    if (v < mn || v > mn + r)
                        continue;
                    // two copies of v outvote the extremes unless v shares a band with one
                    const int32_t win[] = {mn, v, mn + r, v};
                    ASSERT_EQ(screw_filter(win, 4), ref_screw(win, 4)) << "range " << r << ", min " << mn
                                                                         << ", value " << v;
                }
            }
        }
    }
}

struct t_ref_state {
    int64_t pt1_acc = 0;
    t_filt_state win{};
    bool restart = true;
};

int32_t ref_filter(int32_t x, int32_t filt_med, int32_t filt_pt, t_ref_state& s, int32_t filt_screw)
{
    if (x == 0xFFFFF) {
        s.restart = true;
        return 0xFFFFF;
    }
    if (s.restart) {
        for (int32_t& v : s.win.med_win)
            v = x;
        for (int32_t& v : s.win.screw_win)
            v = x;
    }
    if (filt_med > 0) {
        for (int i = 10; i > 0; --i)
            s.win.med_win[i] = s.win.med_win[i - 1];
        s.win.med_win[0] = x;
        x = ref_median(s.win, filt_med);
    }
    if (filt_screw > 0) {
        for (int i = 49; i > 0; --i)
            s.win.screw_win[i] = s.win.screw_win[i - 1];
        s.win.screw_win[0] = x;
        x = ref_screw(s.win.screw_win, 5 * filt_screw);
    }
    const int64_t p = filt_pt / 2;
    if (p > 0) {
        if (s.restart)
            s.pt1_acc = int64_t{x} * p;
        s.pt1_acc = s.pt1_acc - s.pt1_acc / p + x;
        x = static_cast<int32_t>(s.pt1_acc / p);
    }
    s.restart = false;
    return x;
}

TEST(DisplayFilters, ChainMatchesThePlainAlgorithmOnLongRandomRuns)
{
    std::mt19937 rng(20240305);
    struct t_signal {
        const char* what;
        int32_t base;
        int32_t noise;      // uniform noise amplitude
        int spike_every;    // a peak every n samples, 0 none
        int empty_every;    // an empty sample every n samples, 0 none
    };
    const t_signal kinds[] = {
        {"quiet", 400000, 3, 0, 0},
        {"noisy with periodic peaks", 400000, 200, 25, 0},
        {"coarse steps and gaps", 100, 1, 7, 97},
        {"full range", 524287, 524287, 13, 0},
        {"flat", 1234, 0, 0, 0},
    };
    for (const t_signal& sig : kinds) {
        t_filt_state state{};
        state.restart = true;
        t_ref_state ref;
        t_filter_cfg cfg{5, 100, 10};
        std::uniform_int_distribution<int32_t> noise(-sig.noise, sig.noise);
        for (int i = 0; i < 60000; ++i) {
            if (i % 5000 == 0 && i > 0) {   // the operator changes the settings now and then
                // now and then a Pt1 beyond the dialog's 100.0 s, as a damaged settings file may hold
                const int32_t long_pt[] = {1022, 1024, 65535};
                cfg = {static_cast<int32_t>(rng() % 7),
                       rng() % 4 == 0 ? long_pt[rng() % 3] : static_cast<int32_t>(rng() % 1001),
                       static_cast<int32_t>(rng() % 11)};
            }
            int32_t x = std::clamp(sig.base + noise(rng), 0, 0xFFFFE);
            if (sig.spike_every && i % sig.spike_every == 0)
                x = std::min(x + 50000, 0xFFFFE);
            if (sig.empty_every && i % sig.empty_every == 0)
                x = 0xFFFFF;
            const int32_t want = ref_filter(x, cfg.med, cfg.pt, ref, cfg.screw);
            const int32_t got = filter_raw(x, cfg.med, cfg.pt, state, cfg.screw);
            ASSERT_EQ(got, want) << sig.what << ", sample " << i << ", median " << cfg.med
                                 << ", pt " << cfg.pt << ", screw " << cfg.screw;
        }
    }
}

TEST(DisplayFilters, RunOverManySamplesEqualsOneSampleAtATime)
{
    std::mt19937 rng(99);
    std::vector<int32_t> in(20000);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<int32_t>(0x20000000u | (200000 + rng() % 5000));
        if (i % 3000 < 3 || i == in.size() - 1)   // empty stretches, also at the very end
            in[i] = 0x300FFFFF;
    }
    const t_filter_cfg cfgs[] = {{5, 100, 10}, {1, 0, 0}, {0, 7, 0}, {0, 0, 3}, {3, 1000, 1}, {0, 0, 0}};
    for (const t_filter_cfg& cfg : cfgs) {
        // split into pieces of uneven length, the way timer ticks hand them over
        t_filt_state run_state{};
        run_state.restart = true;
        std::vector<int32_t> out = in;   // filtered in place
        for (size_t at = 0; at < in.size();) {
            const int n = std::min<int>(static_cast<int>(rng() % 3000), static_cast<int>(in.size() - at));
            filter_raw_run(out.data() + at, out.data() + at, n, cfg.med, cfg.pt, run_state, cfg.screw);
            at += n;
        }
        t_filt_state one_state{};
        one_state.restart = true;
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_EQ(out[i], filter_raw(in[i], cfg.med, cfg.pt, one_state, cfg.screw))
                << "sample " << i << ", median " << cfg.med << ", pt " << cfg.pt << ", screw " << cfg.screw;
        EXPECT_EQ(run_state.pt1_acc, one_state.pt1_acc);
        EXPECT_EQ(run_state.restart, one_state.restart);
        EXPECT_TRUE(std::equal(std::begin(run_state.med_win), std::end(run_state.med_win),
                               std::begin(one_state.med_win)));
        EXPECT_TRUE(std::equal(std::begin(run_state.screw_win), std::end(run_state.screw_win),
                               std::begin(one_state.screw_win)));
    }
}

TEST(DisplayFilters, RunMatchesThePlainAlgorithmForEverySetting)
{
    // The stretch-wise chain (medians side by side, the screw histogram kept
    // from sample to sample) against the plain chain, for every median depth
    // and screw length, over pieces longer and shorter than one stretch.
    struct t_signal {
        const char* what;
        int32_t (*sample)(std::mt19937& rng, int i);
    };
    const t_signal kinds[] = {
        {"plant: drift, noise, screw peaks",
         [](std::mt19937& rng, int i) {
             int32_t x = 400000 + (i / 50) % 2000 + static_cast<int32_t>(rng() % 300);
             return i % 17 < 2 ? x + 60000 : x;
         }},
        {"few values, extremes come in copies",
         [](std::mt19937& rng, int) {
             const int32_t values[] = {100, 101, 101, 102, 120, 140, 140, 160};
             return values[rng() % 8];
         }},
        {"full range white noise",
         [](std::mt19937& rng, int) { return static_cast<int32_t>(rng() % 0xFFFFF); }},
        {"slow ramps between plateaus",
         [](std::mt19937& rng, int i) {
             const int32_t step = (i / 300) % 4 == 0 ? 0 : i % 300;
             return 700000 + 37 * step + static_cast<int32_t>(rng() % 3);
         }},
    };
    std::mt19937 rng(4711);
    for (const t_signal& sig : kinds) {
        t_filt_state state{};
        state.restart = true;
        t_ref_state ref;
        int i = 0;
        for (int32_t med = 0; med <= 6; ++med) {
            for (int32_t screw = 0; screw <= 10; ++screw) {
                const int32_t pts[] = {0, 1, 7, 100, 1000, 65535};
                const int32_t pt = pts[rng() % 6];
                const int n = static_cast<int>(rng() % 2600);
                std::vector<int32_t> in(n);
                for (int k = 0; k < n; ++k, ++i) {
                    in[k] = sig.sample(rng, i);
                    // gaps of one or a few samples, now and then right at the start of a piece
                    if (rng() % 700 == 0 || (k < 3 && rng() % 10 == 0))
                        in[k] = 0xFFFFF;
                }
                std::vector<int32_t> out(n);
                filter_raw_run(in.data(), out.data(), n, med, pt, state, screw);
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(out[k], ref_filter(in[k], med, pt, ref, screw))
                        << sig.what << ", sample " << k << " of " << n << ", median " << med << ", pt "
                        << pt << ", screw " << screw;
            }
        }
    }
}

TEST(DisplayFilters, MedianNetworksFindTheMedianOfEveryZeroOnePattern)
{
    // A comparator network that places the median right for every input of
    // zeros and ones does so for every input (0-1 principle).
    for (int n = 3; n <= 11; n += 2) {
        for (int bits = 0; bits < (1 << n); ++bits) {
            int32_t win[MED_WIN_LEN] = {};
            int ones = 0;
            for (int i = 0; i < n; ++i) {
                win[i] = (bits >> i) & 1;
                ones += win[i];
            }
            int32_t scratch[MED_WIN_LEN];
            ASSERT_EQ(window_median(win, n, scratch), ones > n / 2 ? 1 : 0) << "n " << n << ", bits " << bits;
        }
    }
}

} // namespace
