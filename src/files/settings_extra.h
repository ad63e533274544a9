#pragma once
// Values of the settings file whose owners are the charts and the main
// window rather than the records of common_data.h: per chart its stored
// settings (chart_settings.h), and the main window's placement. load_settings
// fills them and save_settings writes them; the charts and the main window
// take them over at start-up and hand them back at shutdown.

#include "model/chart_settings.h"

#include <cstdint>

// The main window as it is when the settings are written.
struct t_window_state {
    bool maximised = false;
    int32_t top = 0;
    int32_t left = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The placement read back, applied at the first paint of the main window.
struct t_window_placement {
    bool init_active = false;      // the file held a valid placement
    bool init_max = false;         // maximise; the numbers below are not used
    int32_t init_left = 0;
    int32_t init_top = 0;
    int32_t init_wi = 0;
    int32_t init_hi = 0;
};

struct t_settings_extra {
    t_chart_settings chart[CHART_COUNT];
    t_window_state window;         // written by save_settings
    t_window_placement placement;  // set by load_settings
};
