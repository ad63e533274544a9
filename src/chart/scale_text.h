#pragma once
// Texts of the chart scales and values: numbers with a fixed number of
// decimals and the operating system's decimal separator, and times of day
// with its time separator.

#include "model/fixed_point.h"

#include <QString>
#include <cstdint>

// A scaled-value label: the value with decp_h decimals followed by "%".
QString h_label_text(double v, int32_t decp_h);

// A count of seconds as the time of day "hh:nn:ss" with time_sep; counts
// beyond a day (or before it) wrap around midnight.
QString time_of_day_text(int64_t seconds);
