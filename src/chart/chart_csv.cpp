/*
 * Builds a chart's CSV export text. chart_source passes sample requests to the chart's sample
 * reader, and chart_csv_text takes the separators, decimals and columns from the settings and
 * draw_stat before handing the view range to build_csv.
 */
#include "chart/chart_csv.h"

#include "chart/chart_sample.h"
#include "chart/csv_export.h"
#include "chart/draw_stat.h"
#include "model/regional_separators.h"

namespace {

class chart_source final : public csv_sample_source {
public:
    explicit chart_source(int draw_idx) : d(draw_idx) {}

    bool sample(int32_t slot, int32_t idx, float& value) const override
    {
        const t_draw_stat& ds = draw_stat[d];
        // The slot is the display channel, read with the chart's own device and measuring mode, so
        // the export has the same values the chart draws.
        return get_sample(d, slot, chan_dev_idx(d, slot), ds.chan_meas_mode[slot], idx, value);
    }

private:
    int d;
};

}

QByteArray chart_csv_text(int draw_idx, const QString& decp_setting, const QString& fsep_setting)
{
    const t_draw_stat& ds = draw_stat[draw_idx];
    const t_dsp_chan* chans = draw_idx == CHART_LIVE ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch;

    t_csv_format format;
    // The stored settings are resolved against the locale's decimal and list separators.
    format.dp = effective_decimal_point(decp_setting, dec_sep);
    format.fs = effective_field_separator(fsep_setting, list_sep);
    format.time_sep = time_sep;
    format.decp_h = ds.decp_h;

    std::vector<t_csv_channel> columns;
    // Every active channel gets a column, hidden ones included, in slot order.
    for (int slot = 0; slot < DSP_CHAN_COUNT; ++slot)
        if (ds.chan_active[slot])
            columns.push_back({slot, chans[slot].tag, ds.chan_meas_mode[slot]});

    return build_csv(format, columns, ds.view_start, ds.view_end, chart_source(draw_idx));
}
