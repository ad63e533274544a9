#pragma once
// The message shown when a typed scale limit is not taken: message 6 for a
// text that is no number, message 5 followed by the allowed range otherwise.

#include "chart/chart_scales.h"

#include <QString>

QString scale_check_text(const t_scale_box_check& check);
