#pragma once
// The display channels of the two charts as lists: common_setup.dsp_chan_live
// and dsp_chan_arch hold up to eight channels each, packed from slot 0. A
// channel owns per-channel data that moves with it: the filtered raw copy
// (filt_chan) of a live channel, the loaded sample table (m_stat.arch_stat)
// of an off-line one. User-interface thread only.

#include "chart/draw_stat.h"
#include "model/common_data.h"

// The channel list of a chart (CHART_LIVE or CHART_ARCH).
t_dsp_chan* dsp_chans(int chart);

// A free slot: not active, no file or description, no device or measurement
// (-1), filters, line thickness and colour zero.
void clear_dsp_chan(t_dsp_chan& chan);

// The working record of a new channel: like a free slot, but displayed.
t_dsp_chan new_dsp_chan();

// Channels in use: the slots from 0 up to the first free one.
int used_dsp_chans(int chart);

// The first free slot, -1 when all eight are in use.
int first_free_dsp_chan(int chart);

// Removes channel `slot`: every later channel moves one slot down with its
// filtered raw copy (live) or sample table (off-line); slot 7 is cleared.
void remove_dsp_chan(int chart, int slot);

// Clears all eight channels of the chart and their data.
void remove_all_dsp_chans(int chart);

// Whether an off-line channel edited from `stored` to `edited` must load its
// file again: it was not active, its file or measurement changed, or it shows
// raw values and one of its display filters changed.
bool archive_reload_needed(const t_dsp_chan& stored, const t_dsp_chan& edited);
