#pragma once
// A chart cursor value as a calibration point. A right click on a cursor cell
// ("Cursor 1", "Cursor 2" or "Avg. C1-C2") of a raw-value channel in a chart's
// setup grid opens the calibration menu: one entry per calibration point of
// the edited product, and the chosen point takes the cell's value, rounded, as
// its raw value. A right click anywhere else in the grid opens the display
// channel menu.
//
// Rows and columns are counted as the grid shows them to the operator: row 0
// is the heading, rows 1 .. 8 the channels, the last row is not a channel.

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>

class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableWidget;

class TCal_menu : public QObject {
    Q_OBJECT

public:
    // Columns of the setup grids that hold cursor values.
    static constexpr int COL_CURSOR_1 = 7;
    static constexpr int COL_CURSOR_2 = 8;
    static constexpr int COL_CURSOR_AVG = 9;

    struct controls {
        QMenu* menp_cal = nullptr;
        std::array<QAction*, 5> menp_cal_pt{};   // Tags 0 .. 4
        QMenu* menp_dsp = nullptr;
        QComboBox* x_cmb_cal_pts = nullptr;      // item i: i + 2 points
        std::array<QLineEdit*, 5> txt_cal{};     // calibrated values of the points
    };

    explicit TCal_menu(const controls& c, QObject* parent = nullptr);

    int calib_data = 0;      // the raw value the calibration menu offers
    QPoint ball_position;    // screen position of the last click in a grid

    // Runs after a point took a raw value (the product page shows it).
    std::function<void()> on_point_stored;

    // How a popup menu is opened at a screen position. Tests replace it; an
    // empty function restores QMenu::popup.
    using popup_opener = std::function<void(QMenu* menu, QPoint global_pos)>;
    static void set_popup_opener(popup_opener opener);

    // Hands the mouse presses on a setup grid to grd_setup_liveMouseDown;
    // `chart` is the grid's chart (its Tag).
    void watch_grid(QTableWidget* grid, int chart);

    // The mouse-down handler of both setup grids; `chart` is the grid's Tag
    // (0 live, 1 off-line); column, row and row_count as described above.
    void grd_setup_liveMouseDown(int chart, Qt::MouseButton button, QPoint global_pos, int column, int row,
                                 int row_count);

    // Captions and visibility of the calibration menu's entries; false when
    // there is no configuration to take a point (off-line without one).
    bool prepare_cal_menu();

    // An entry of the calibration menu: point 0 .. 4 takes calib_data.
    void menp_cal_pt1Click(int point);

    // The value of a cursor cell of chart `chart`, when the cell is one of a
    // raw-value channel and holds a number.
    static bool cursor_cell_value(int chart, int column, int row, int row_count, float& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(QMenu* menu, QPoint global_pos) const;

    controls ui;
};
