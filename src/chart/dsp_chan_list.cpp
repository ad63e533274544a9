/*
 * Keeps each chart's display channel list packed, so counting stops at the first inactive slot.
 * Removing a slot shifts the later channels down. Their per-slot state moves with them: the
 * filtered copies for the live chart, the archive state for the other chart. The freed last slot
 * is then cleared. archive_reload_needed decides from a stored and an edited channel whether the
 * samples must be loaded again.
 */
#include "chart/dsp_chan_list.h"

#include "chart/filt_chan.h"

#include <algorithm>
#include <iterator>

namespace {

void clear_arch_stat(t_arch_stat& arch)
{
    arch.load_file.clear();
    arch.meas_idx = -1;
    std::fill(std::begin(arch.smp_tab), std::end(arch.smp_tab), empty_cal());
}

void move_arch_stat(t_arch_stat& to, const t_arch_stat& from)
{
    to.load_file = from.load_file;
    to.meas_idx = from.meas_idx;
    std::copy(std::begin(from.smp_tab), std::end(from.smp_tab), std::begin(to.smp_tab));
}

}

t_dsp_chan* dsp_chans(int chart)
{
    return chart == CHART_LIVE ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch;
}

void clear_dsp_chan(t_dsp_chan& chan)
{
    chan = t_dsp_chan{};
    chan.dev_idx = -1;
    chan.meas_mode = MEAS_NONE;
}

t_dsp_chan new_dsp_chan()
{
    t_dsp_chan chan;
    clear_dsp_chan(chan);
    chan.displayed = true;
    return chan;
}

int used_dsp_chans(int chart)
{
    const t_dsp_chan* chans = dsp_chans(chart);
    int n = 0;
    // Only the leading run of active slots is counted; an active slot after an inactive one is
    // not.
    while (n < DSP_CHAN_COUNT && chans[n].active)
        ++n;
    return n;
}

int first_free_dsp_chan(int chart)
{
    const int n = used_dsp_chans(chart);
    return n < DSP_CHAN_COUNT ? n : -1;
}

void remove_dsp_chan(int chart, int slot)
{
    if (slot < 0 || slot >= DSP_CHAN_COUNT)
        return;
    t_dsp_chan* chans = dsp_chans(chart);
    // Each slot from `slot` upward takes its successor's contents, which keeps the order. The
    // companion state is copied in the same step, so it stays with its channel.
    for (int k = slot; k < DSP_CHAN_COUNT - 1; ++k) {
        chans[k] = chans[k + 1];
        if (chart == CHART_LIVE)
            filt_chan[k] = filt_chan[k + 1];
        else
            move_arch_stat(m_stat.arch_stat[k], m_stat.arch_stat[k + 1]);
    }
    const int last = DSP_CHAN_COUNT - 1;
    clear_dsp_chan(chans[last]);
    if (chart == CHART_LIVE)
        init_filt_chan(last);
    else
        clear_arch_stat(m_stat.arch_stat[last]);
}

void remove_all_dsp_chans(int chart)
{
    t_dsp_chan* chans = dsp_chans(chart);
    for (int k = 0; k < DSP_CHAN_COUNT; ++k) {
        clear_dsp_chan(chans[k]);
        if (chart == CHART_LIVE)
            init_filt_chan(k);
        else
            clear_arch_stat(m_stat.arch_stat[k]);
    }
}

bool archive_reload_needed(const t_dsp_chan& stored, const t_dsp_chan& edited)
{
    if (stored.active != edited.active || stored.sample_file != edited.sample_file ||
        stored.meas_mode != edited.meas_mode)
        return true;
    // Filter settings count only for raw channels; for example, changing filt_med of a scaled
    // channel needs no reload.
    return edited.meas_mode == MEAS_RAW &&
           (stored.filt_med != edited.filt_med || stored.filt_pt != edited.filt_pt ||
            stored.filt_screw != edited.filt_screw);
}
