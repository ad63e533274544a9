#include "chart/device_start.h"

#include "chart/filt_chan.h"
#include "model/common_data.h"

QStringList init_all_devices(const error_box& show_error)
{
    const QStringList damaged = prepare_device_slots(show_error);
    for (int channel = 0; channel < DSP_CHAN_COUNT; ++channel)
        init_filt_chan(channel);   // the live chart's filtered copies from the loaded buffers
    return damaged;
}
