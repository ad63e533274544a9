#pragma once
// Filtered copies of the raw readings for the live chart: one per live display
// channel that shows raw values, kept up to date from the device's sample
// buffer as new samples arrive. User-interface thread only.

#include "chart/raw_filter.h"
#include "model/common_data.h"

#include <QDate>

struct t_filt_chan {
    int32_t filt_raw[SMP_BUF_LEN];   // filtered raw count per slot; FILT_EMPTY without value
    t_filt_state filt_state;
    int32_t filt_last_idx;           // highest slot filtered so far; -1 before the first run
    QDate filt_day;                  // the device's day (last_date) of the filtered slots
};

// One per live display channel (index = channel of dsp_chan_live). About 14 MB.
extern t_filt_chan filt_chan[DSP_CHAN_COUNT];

// Start-up rebuild of one live channel, after today's log files have been read
// into the device buffers: empties the copy and, for an active raw-value channel
// of an active device, filters the slots 0 .. the device's last_arch_idx.
void init_filt_chan(int channel);

// Brings one live channel up to the device's newest stored slot. `full` starts
// over from slot 0 with a restarted chain (channel settings changed); otherwise
// only the slots after filt_last_idx are filtered, or, when the device has
// started a new day, the new day's slots from 0 on with the chain carrying on.
// A newest slot below filt_last_idx on the same day (the clock was set back) is
// followed. Does nothing unless the channel is active, shows raw values and its
// device is active.
void upd_filt_chan(int channel, bool full);
