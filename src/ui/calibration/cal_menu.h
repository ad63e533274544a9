#pragma once
// A chart cursor value as a calibration point. A right click on a cursor cell
// ("Cursor 1", "Cursor 2" or "Avg. C1-C2") of a raw-value channel in a chart's
// setup grid opens the calibration menu: one entry per calibration point of
// the edited product, and the chosen point takes the cell's value, rounded, as
// its raw value. A right click anywhere else in the grid opens the display
// channel menu.
//
// The grid (chart_setup_grid) reports a right click with the channel of the
// row (-1 for a row that is no channel) and the column.

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>

class QAction;
class QMenu;
class calibration_pages;

class TCal_menu : public QObject {
    Q_OBJECT

public:
    struct controls {
        QMenu* menp_cal = nullptr;
        std::array<QAction*, 5> menp_cal_pt{};   // Tags 0 .. 4
        QMenu* menp_dsp = nullptr;
        // The product page's number of points and calibrated values.
        const calibration_pages* pages = nullptr;
    };

    explicit TCal_menu(const controls& c, QObject* parent = nullptr);

    int calib_data = 0;      // the raw value the calibration menu offers
    QPoint ball_position;    // screen position of the last right click in a grid

    // Runs after a point took a raw value (the product page shows it).
    std::function<void()> on_point_stored;

    // A right click on either setup grid (grd_setup_live, grd_setup_arch) at
    // screen position global_pos: `chart` is
    // the grid's chart (0 live, 1 off-line), `slot` the channel of the row or
    // -1, `column` the grid column or -1.
    void setup_grid_right_clicked(int chart, int slot, int column, QPoint global_pos);

    // Captions and visibility of the calibration menu's entries; false when
    // there is no configuration to take a point (off-line without one).
    bool prepare_cal_menu();

    // An entry of the calibration menu (menp_cal_pt1 .. menp_cal_pt5): point
    // 0 .. 4 takes calib_data.
    void store_menu_point(int point);

    // The value of a cursor cell ("Cursor 1", "Cursor 2", "Avg. C1-C2") of
    // channel `slot` of chart `chart`, when the channel is active, shows raw
    // values and the cell holds a number.
    static bool cursor_cell_value(int chart, int slot, int column, float& value);

private:
    void open(QMenu* menu, QPoint global_pos) const;

    controls ui;
};
