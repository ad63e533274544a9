#pragma once
// The setup grid below a chart (grd_setup_live, grd_setup_arch): one row per
// display channel with its description, a sample of its line, its source,
// measurement and filters, and the values at the pointers (filled by
// chart_interaction). The header row is the grid's header; below the channel
// rows an extra row of height 0 takes the selection, so no channel row looks
// selected. Double-clicking a channel row opens its channel for editing.

#include <QObject>
#include <QPoint>

class QTableWidget;

class chart_setup_grid : public QObject {
    Q_OBJECT

public:
    // Columns of the grid.
    enum column_t {
        COL_DESC = 0,
        COL_LINE = 1,
        COL_SOURCE = 2,
        COL_MEAS = 3,
        COL_MEDIAN = 4,
        COL_PT1 = 5,
        COL_SCREW = 6,
        COL_CURSOR_1 = 7,   // value at pointer 2 (the left one)
        COL_CURSOR_2 = 8,   // value at pointer 1 (the right one)
        COL_AVG = 9,
        COLUMNS = 10,
    };

    chart_setup_grid(int draw_idx, QTableWidget* grid);

    // Refills the rows from the chart's channels (upd_chart does this before
    // every rebuild); the grid's height follows the number of rows.
    void fill();
    // Column widths from the grid's width.
    void fit_columns();
    // The grid's smallest width: where each column's share still holds its
    // header text. Called again when the texts change.
    void keep_headers_whole();

    QTableWidget* grid() const { return grid_; }

signals:
    // A channel row was double-clicked: edit channel `slot` of the chart.
    void edit_wanted(int draw_idx, int slot);
    // The right button went down over the grid at `global` (screen
    // position); `slot` and `column` are the cell's (-1 when none).
    void context_wanted(int draw_idx, int slot, int column, QPoint global);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int draw_idx_;
    QTableWidget* grid_;
    // The grid's viewport, kept from the start: the filter also sees the
    // events the grid gets while it is being destroyed, when asking the grid
    // for its viewport would call into an object that is no table any more.
    QWidget* viewport_;
};
