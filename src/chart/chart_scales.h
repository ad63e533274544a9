#pragma once
// Setting a chart's scales: the full-range scan that fits view and scales to
// all data, autoscale of one scale to the view, the zoom steps through
// time_scale_tab, the stored default scaling, and the check of a scale edit
// box.

#include <QString>
#include <cstdint>

// Kinds of autoscale and margins: the measurement modes of the scales.
enum scale_kind_t : int32_t { KIND_H = 0, KIND_R = 1, KIND_T = 2 };

// Scans every sample 0 .. 431999 of the active channels of chart `draw_idx`:
// data range, view on all data, fitted ranges, fit time scale; no_data when
// nothing has a value.
void scan_full_range(int draw_idx);

// Fits one scale to the values of the active channels of that kind between
// view_start and view_end. False (and nothing changed) when there are none.
bool auto_scale(int draw_idx, scale_kind_t kind);

// Widens a found range by a tenth of its span (at least 2 %, 1000 digits or
// 3 degrees), twice as much below for the scaled value, held to the limits.
void add_margin(float& minimum, float& maximum, scale_kind_t kind);

// One zoom step of the time scale. False when nothing changed (no data, or
// zooming out while all data already fit); then the chart needs no redraw.
bool zoom_step(int draw_idx, bool zoom_out);

// Stores the current ranges, grid selection, time scale and view length as
// the chart's default scaling.
void set_def_scale(int draw_idx);

// Restores the default scaling ("Use default scaling"). False when the chart
// has none stored; nothing changes then.
bool use_def_scale(int draw_idx);

// The scale edit boxes: Tag 0 h_min, 1 h_max, 2 t_min, 3 t_max, 4 the lower
// raw box, 5 the upper raw box (r_min / r_max, swapped with raw_invert).
// Why a typed number was not stored; the caller words it for the operator.
enum class scale_refusal_t {
    none,           // stored
    not_a_number,   // the text is no number
    out_of_range,   // outside lower .. upper
    no_such_box,    // the tag names no scale box
};
struct t_scale_box_check {
    bool stored = false;
    scale_refusal_t refusal = scale_refusal_t::no_such_box;
    // The allowed range and the decimals to show it with (out_of_range).
    float lower = 0;
    float upper = 0;
    int digits = 0;
};
t_scale_box_check check_scale_box(int draw_idx, int tag, const QString& text);

// Checks a typed number against lower .. upper (no range check when both are
// 0) and stores it in `target` when it passes; a refusal carries the range
// and `digits`, the decimals to name it with.
t_scale_box_check check_scale_number(const QString& text, float lower, float upper, int digits, float& target);
