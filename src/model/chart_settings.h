#pragma once
// What the settings file keeps of each chart: the grid selection, raw-axis
// direction, decimal places, temperature-unit box and default scale set.
// The charts take them over at start-up and hand them back at shutdown.

#include "model/chart_index.h"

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
