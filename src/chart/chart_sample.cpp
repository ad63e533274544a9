#include "chart/chart_sample.h"

#include "chart/draw_stat.h"
#include "chart/filt_chan.h"
#include "model/day_clock.h"
#include "model/shared_access.h"

#include <algorithm>
#include <atomic>
#include <cmath>

float temp_in_unit(float celsius, int32_t temp_unit)
{
    return temp_unit == 1 ? static_cast<float>(celsius * 1.8 + 32.0) : celsius;
}

// The service thread stores a slot before it advances last_saved_idx, so
// every slot up to the acquired index is complete. Until the device's day has
// started (last_saved_idx still -1), what today's log brought in at start-up
// is complete up to last_arch_idx.
int32_t newest_stored_idx(const t_dev_stat& dev)
{
    const int32_t saved =
        std::atomic_ref<int32_t>(const_cast<int32_t&>(dev.last_saved_idx)).load(std::memory_order_acquire);
    // last_arch_idx is read after that acquire: the service stores it before
    // it releases last_saved_idx (following another program's log).
    return std::min(saved >= 0 ? saved : shared_load(dev.last_arch_idx), SMP_BUF_LEN - 1);
}

bool retire_past_day_logs()
{
    bool retired = false;
    const QDate today = clock_today();
    for (t_dev_stat& dev : m_stat.dev_stat) {
        int32_t loaded = shared_load(dev.last_arch_idx);
        if (loaded < 0 || shared_load(dev.last_saved_idx) >= 0)
            continue;
        if (shared_load(dev.last_date) == today)
            continue;
        // The service may follow a new log into the slot meanwhile: what it
        // stored stays.
        if (std::atomic_ref<int32_t>(dev.last_arch_idx).compare_exchange_strong(loaded, -1, std::memory_order_relaxed))
            retired = true;
    }
    return retired;
}

namespace {

bool live_sample(int channel, int dev_idx, int meas_mode, int32_t idx, float& value)
{
    if (dev_idx < 0 || dev_idx >= DEV_COUNT)
        return false;
    const t_dev_stat& dev = m_stat.dev_stat[dev_idx];
    if (idx > newest_stored_idx(dev))
        return false;
    const float cal = shared_load(dev.smp_cal[idx]);
    if (std::isnan(cal))
        return false;
    switch (meas_mode) {
    case MEAS_SCALED:
        value = cal;
        return true;
    case MEAS_RAW: {
        const t_filt_chan& fc = filt_chan[channel];
        if (idx > fc.filt_last_idx || fc.filt_day != shared_load(dev.last_date))
            return false;
        const int32_t count = fc.filt_raw[idx] & static_cast<int32_t>(EMPTY_RAW);
        if (count == static_cast<int32_t>(EMPTY_RAW))
            return false;
        value = static_cast<float>(count);
        return true;
    }
    case MEAS_TEMP: {
        const auto tenths = static_cast<int16_t>(shared_load(dev.smp_temp[idx]));
        value = temp_in_unit(static_cast<float>(tenths / 10.0), draw_stat[CHART_LIVE].temp_unit);
        return true;
    }
    default:
        if (meas_mode < MEAS_DIN_1 || meas_mode > MEAS_DIN_4)
            return false;
        value = (shared_load(dev.smp_raw[idx]) >> (28 + meas_mode - MEAS_DIN_1)) & 1u ? 1.0f : 0.0f;
        return true;
    }
}

} // namespace

bool get_sample(int draw_idx, int channel, int dev_idx, int meas_mode, int32_t idx, float& value)
{
    if (idx < 0 || idx >= SMP_BUF_LEN || channel < 0 || channel >= DSP_CHAN_COUNT)
        return false;
    if (draw_idx == CHART_LIVE)
        return live_sample(channel, dev_idx, meas_mode, idx, value);
    const float v = m_stat.arch_stat[channel].smp_tab[idx];
    if (std::isnan(v))
        return false;
    value = meas_mode == MEAS_TEMP ? temp_in_unit(v, draw_stat[CHART_ARCH].temp_unit) : v;
    return true;
}
