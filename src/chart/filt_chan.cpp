#include "chart/filt_chan.h"

#include "chart/chart_sample.h"
#include "model/shared_access.h"

#include <algorithm>
#include <atomic>
#include <iterator>

t_filt_chan filt_chan[DSP_CHAN_COUNT];

namespace {

// The device whose raw readings the live channel shows, or nullptr when the
// channel is not an active raw-value channel of an active device.
t_dev_stat* raw_source(const t_dsp_chan& chan)
{
    if (!chan.active || chan.meas_mode != MEAS_RAW)
        return nullptr;
    if (chan.dev_idx < 0 || chan.dev_idx >= DEV_COUNT || !common_setup.dev_conn[chan.dev_idx].active)
        return nullptr;
    return &m_stat.dev_stat[chan.dev_idx];
}

void filter_range(t_filt_chan& fc, const t_dsp_chan& chan, const t_dev_stat& dev, int32_t first,
                  int32_t last)
{
    constexpr int32_t BATCH = 4096;
    int32_t counts[BATCH];
    for (int32_t i = first; i <= last; i += BATCH) {
        const int32_t n = std::min(BATCH, last - i + 1);
        for (int32_t k = 0; k < n; ++k)
            counts[k] = static_cast<int32_t>(shared_load(dev.smp_raw[i + k]) & EMPTY_RAW);
        filter_raw_run(counts, fc.filt_raw + i, n, chan.filt_med, chan.filt_pt, fc.filt_state,
                       chan.filt_screw);
    }
}

// Empties the copy from slot `from` on and restarts the chain.
void empty_chan(t_filt_chan& fc, int32_t from = 0)
{
    std::fill(std::begin(fc.filt_raw) + std::max(from, 0), std::end(fc.filt_raw), FILT_EMPTY);
    fc.filt_state.restart = true;
}

} // namespace

void init_filt_chan(int channel)
{
    t_filt_chan& fc = filt_chan[channel];
    empty_chan(fc);
    fc.filt_last_idx = -1;
    const t_dsp_chan& chan = common_setup.dsp_chan_live[channel];
    const t_dev_stat* dev = raw_source(chan);
    if (!dev)
        return;
    fc.filt_day = shared_load(dev->last_date);
    // The service moves last_arch_idx on while it follows a log another
    // program writes.
    const int32_t last = std::min(shared_load(dev->last_arch_idx), SMP_BUF_LEN - 1);
    filter_range(fc, chan, *dev, 0, last);
    fc.filt_last_idx = last;
}

void upd_filt_chan(int channel, bool full)
{
    t_filt_chan& fc = filt_chan[channel];
    const t_dsp_chan& chan = common_setup.dsp_chan_live[channel];
    const t_dev_stat* dev = raw_source(chan);
    if (!dev)
        return;
    const int32_t last = newest_stored_idx(*dev);
    const QDate day = shared_load(dev->last_date);
    int32_t first = fc.filt_last_idx + 1;
    if (full) {
        empty_chan(fc, last + 1);   // the slots up to last are all filtered anew below
        first = 0;
    } else if (day != fc.filt_day) {
        // A new day began: its first slots sit below what was filtered
        // yesterday. Filter them too (the chain carries on with its windows),
        // so the chart never shows yesterday's values at today's slots.
        first = 0;
    }
    fc.filt_day = day;
    filter_range(fc, chan, *dev, first, last);
    fc.filt_last_idx = last;
}
