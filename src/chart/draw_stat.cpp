/*
 * Defines the two chart state records and the temperature unit text.
 */
#include "chart/draw_stat.h"

t_draw_stat draw_stat[CHART_COUNT];

QString temp_unit_text(int32_t temp_unit)
{
    return temp_unit == 1 ? QStringLiteral("°F") : QStringLiteral("°C");
}
