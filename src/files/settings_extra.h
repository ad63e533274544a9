#pragma once
// Values of the settings file whose owners are the charts and the main
// window rather than the records of common_data.h: per chart the grid
// selection, raw-axis direction, decimal places, temperature-unit box and
// default scale set, and the main window's placement. load_settings fills
// them and save_settings writes them; the charts and the main window take
// them over at start-up and hand them back at shutdown.

#include <cstdint>

// A chart's stored default scaling (menu "Use default scaling").
struct t_def_scale {
    float def_h_min = 0;
    float def_h_max = 0;
    float def_t_min = 0;
    float def_t_max = 0;
    float def_r_min = 0;
    float def_r_max = 0;
    int32_t def_grid_sel = 0;
    int32_t def_time_scale_idx = 0;
    int32_t def_view_len = 0;
    bool def_valid = false;
};

// Stored settings of one chart (0 live, 1 off-line). The defaults are the
// state without a settings file.
struct t_chart_settings {
    int32_t grid_sel = 0;          // 0 scaled, 1 temperature, 2 raw, 3 no grid (stored as 0)
    bool raw_invert = true;        // raw scale runs downward
    int32_t decp_h = 1;            // decimals of scaled-value labels
    int32_t temp_unit_idx = 0;     // item index of x_cmb_sel_tunit_1 / _2: 0 degC, 1 degF
    t_def_scale def_scale;
};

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
    t_chart_settings chart[2];
    t_window_state window;         // written by save_settings
    t_window_placement placement;  // set by load_settings
};
