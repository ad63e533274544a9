#pragma once
// The data export of a chart as it stands: the samples of its view, one column
// per active channel (hidden ones included) in slot order, in the chart's own
// units and decimals, through the chart's sample reader. Nothing is
// recomputed and the chart is not redrawn.

#include <QByteArray>
#include <QString>

// The file text of chart draw_idx (0 live, 1 off-line) with the stored export
// settings decp_separator and field_separator; the locale's separators come
// from the copies taken at start-up.
QByteArray chart_csv_text(int draw_idx, const QString& decp_setting, const QString& fsep_setting);
