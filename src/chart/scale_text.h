#pragma once
// Texts of the chart scales and values: numbers with a fixed number of
// decimals and the operating system's decimal separator, and times of day
// with its time separator.

#include "model/fixed_point.h"

#include <QString>
#include <cstdint>

// A scaled-value label: the value with decp_h decimals followed by "%".
QString h_label_text(double v, int32_t decp_h);

// Decimals of the scaled-value scale's labels: decp_h, or more when the grid
// step (in percent) is finer, so that neighbouring labels never read the
// same (a step of 0.02 % shows two decimals). At most 2.
int32_t h_scale_decimals(double h_grid, int32_t decp_h);

// A count of seconds as the time of day "hh:nn:ss" with time_sep; counts
// beyond a day (or before it) wrap around midnight.
QString time_of_day_text(int64_t seconds);
