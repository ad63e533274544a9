#pragma once
// The two exports of a chart page: the data of the chart's view as a text
// file (chart/chart_csv.h) with the separators of the export setup, and the
// chart picture as last drawn as a BMP file. Both ask for the file through the
// save dialog with the overwrite question and replace an existing file only
// once the new one is completely written; a failure is shown to the operator
// and the program goes on.

#include <QObject>
#include <QString>

class Texp_setup;

class TChart_export : public QObject {
    Q_OBJECT

public:
    // `setup` is the export setup dialog that menm_exp_setupClick opens.
    explicit TChart_export(Texp_setup* setup, QObject* parent = nullptr);

    // Menu items and tool buttons: `chart` is the chart of the page shown (0
    // live, 1 off-line, -1 another page); nothing happens for another page or
    // while the command's tool-bar bit is clear.
    void menm_exp_csvClick(int chart);
    void menm_exp_bmpClick(int chart);
    void menm_exp_setupClick();

    void export_csv(int draw_idx);
    void export_bmp(int draw_idx);

private:
    void report_write_error(const QString& error) const;

    Texp_setup* setup;
};
