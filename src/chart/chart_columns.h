#pragma once
// The reduction of a chart's view to pixel columns: per column the newest and
// oldest sample index, and per channel the smallest and largest value, whether
// the column holds any value and whether its oldest sample had none. The
// drawing and the pointers work from these columns only.

// Recomputes view_start from view_end and the time scale, then fills the
// columns 0 .. plot_w of chart `draw_idx`. The off-line chart reduces whole
// column stretches of its sample tables at once; the result is the same as
// that of fill_columns_by_sample.
void fill_columns(int draw_idx);

// The same, sample by sample through get_sample, newest sample first: the
// plain reduction the fast one is held to, and the one the live chart uses.
void fill_columns_by_sample(int draw_idx);
