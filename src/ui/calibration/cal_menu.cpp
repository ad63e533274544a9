/*
 * Turns a right click in a chart setup grid into either the calibration menu or the display
 * channel menu. setup_grid_right_clicked records the click position, asks cursor_cell_value for a
 * usable cursor value and prepare_cal_menu for the captions, and only when both succeed keeps the
 * rounded value in calib_data and opens the calibration menu. Each point entry, wired in the
 * constructor, calls store_menu_point, which writes calib_data into the selected device's edited
 * product and shows a tooltip at the recorded position, so a right click must come before an entry
 * runs.
 */
#include "calibration/cal_menu.h"

#include "charts/chart_setup_grid.h"
#include "editor/calibration_pages.h"

#include "chart/draw_stat.h"
#include "files/texts.h"
#include "model/calib_points.h"
#include "model/common_data.h"
#include "model/edited_config.h"
#include "model/message_numbers.h"
#include "model/register_map.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>

#include <cmath>

namespace {

// prepare_cal_menu shows an entry with index i from this one on only when the pages'
// cal_points_item() is at least i - 1.
constexpr int FIRST_OPTIONAL_POINT = 2;   // points 1 and 2 are always offered

}

TCal_menu::TCal_menu(const controls& c, QObject* parent) : QObject(parent), ui(c)
{
    // Entries left null in controls get no connection; each lambda keeps its own index, so entry i
    // stores point i.
    for (int i = 0; i < PRD_MAX_CAL_PTS; ++i)
        if (QAction* entry = ui.menp_cal_pt[i])
            connect(entry, &QAction::triggered, this, [this, i] { store_menu_point(i); });
}

void TCal_menu::open(QMenu* menu, QPoint global_pos) const
{
    if (!menu)
        return;
    menu->popup(global_pos);
}

// Only active channels in raw measurement mode qualify, so a scaled display value never becomes a
// raw calibration point; on false, `value` is left as it was.
bool TCal_menu::cursor_cell_value(int chart, int slot, int column, float& value)
{
    if (chart != CHART_LIVE && chart != CHART_ARCH)
        return false;
    if (slot < 0 || slot >= DSP_CHAN_COUNT)
        return false;
    const t_dsp_chan& dsp = (chart == CHART_LIVE ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch)[slot];
    if (!dsp.active || dsp.meas_mode != MEAS_RAW)
        return false;
    // What the cells show: "Cursor 1" the value at pointer 2 (the left one),
    // "Cursor 2" the value at pointer 1, then the mean between them.
    const t_draw_stat& ds = draw_stat[chart];
    float v;
    // Any column other than the three cursor columns yields false.
    switch (column) {
    case chart_setup_grid::COL_CURSOR_1: v = ds.ptr_val[slot][0]; break;
    case chart_setup_grid::COL_CURSOR_2: v = ds.ptr_val[slot][1]; break;
    case chart_setup_grid::COL_AVG: v = ds.ptr_avg[slot]; break;
    default: return false;
    }
    // A NaN or infinite cell yields false.
    if (!std::isfinite(v))
        return false;
    value = v;
    return true;
}

void TCal_menu::setup_grid_right_clicked(int chart, int slot, int column, QPoint global_pos)
{
    // Stored before any check, so the tooltip of store_menu_point appears at the last click,
    // whichever menu opened.
    ball_position = global_pos;
    float value = 0;
    if (cursor_cell_value(chart, slot, column, value) && prepare_cal_menu()) {
        // Negative values become 0 before rounding: -3.2 gives 0, 41.5 gives 42, as std::lround
        // rounds halves away from zero.
        calib_data = static_cast<int>(std::lround(std::max(value, 0.0f)));
        open(ui.menp_cal, global_pos);
        return;
    }
    // Any failed check (wrong cell, unsuitable channel, no number, no configuration) falls back to
    // the display channel menu.
    open(ui.menp_dsp, global_pos);
}

bool TCal_menu::prepare_cal_menu()
{
    // A selected device prefixes its tag to every caption; outside the device range there is no
    // prefix, and a valid edited configuration is required.
    const int32_t slot = m_stat.dev_selected;
    QString prefix;
    if (slot >= 0 && slot < DEV_COUNT)
        prefix = common_setup.dev_conn[slot].tag + QStringLiteral(" - ");
    else if (!edited_config(slot).valid)
        return false;

    // Without pages `extra` is -1 and only the first two entries show; with extra 1 indices 0..2
    // show, with extra 3 all five.
    const int extra = ui.pages ? ui.pages->cal_points_item() : -1;
    for (int i = 0; i < PRD_MAX_CAL_PTS; ++i) {
        QAction* entry = ui.menp_cal_pt[i];
        if (!entry)
            continue;
        entry->setVisible(i < FIRST_OPTIONAL_POINT || extra >= i - 1);
        const QString value = ui.pages ? ui.pages->cal_value_text(i) : QString();
        entry->setText(prefix + get_msg_text(MSG_CAL_POINT_BASE + i + 1) + QStringLiteral(" - ") + value +
                       QStringLiteral(" %"));
    }
    return true;
}

void TCal_menu::store_menu_point(int point)
{
    if (point < 0 || point >= PRD_MAX_CAL_PTS)
        return;
    // No edited product for the selection: nothing is stored and no tooltip appears.
    uint16_t* prod = edited_product(m_stat.dev_selected);
    if (!prod)
        return;
    // calib_data is a public field, so it is clamped to non-negative again before the unsigned
    // conversion.
    set_cal_point_raw(prod, point, static_cast<uint32_t>(std::max(calib_data, 0)));
    QToolTip::showText(ball_position, get_msg_text(MSG_CALIBRATION_UPDATED));
    if (on_point_stored)
        on_point_stored();
}
