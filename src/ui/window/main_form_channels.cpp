// The display channels of the main window's charts: the channel dialog, the
// channel commands that the device list needs, and the rebuild of a chart
// after its channels changed. The channel logic itself lives in chart_channels.

#include "window/main_form.h"

#include "ui_main_form.h"

#include "calibration/cal_menu.h"
#include "chart/draw_stat.h"
#include "charts/chart_interaction.h"
#include "charts/chart_setup_grid.h"
#include "charts/chart_view.h"
#include "charts/draw_setup.h"

#include <QMenu>
#include <QPushButton>

void TMainForm::setup_chart_channels()
{
    for (int c = 0; c < CHART_COUNT; ++c) {
        chart_view* view = chart(c);
        chan_grids[c] = new chart_setup_grid(c, view->grd_setup());
        chart_mice[c] = new chart_interaction(*view);
        connect(chan_grids[c], &chart_setup_grid::edit_wanted, this,
                [this](int chart_id, int slot) { channels->edit_chan(chart_id, slot); });
        // The calibration menu for a raw cursor value, else the channel menu.
        connect(chan_grids[c], &chart_setup_grid::context_wanted, this,
                [this](int chart_id, int slot, int column, QPoint global) {
                    cal_menu->setup_grid_right_clicked(chart_id, slot, column, global);
                });
        connect(chart_mice[c], &chart_interaction::context_wanted, this,
                [this](int, QPoint global) { ui->menp_dsp->popup(global); });
        connect(chart_mice[c], &chart_interaction::view_moved, this, &TMainForm::update_follow_state);
        chan_grids[c]->fill();
    }
}

void TMainForm::set_channel_dialog(Tdraw_setup* dialog)
{
    channels->set_dialog(dialog);
}

bool TMainForm::default_scaling_stored(int chart_id) const
{
    return chart_id >= 0 && chart_id < CHART_COUNT && draw_stat[chart_id].def_valid;
}

void TMainForm::enable_default_scaling(int chart_id, bool enabled)
{
    // The chart pages are built after the channel menus.
    if (chart_id >= 0 && chart_id < CHART_COUNT && chart_views[chart_id])
        chart_views[chart_id]->cmd_reset_scale()->setEnabled(enabled);
}

void TMainForm::delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp)
{
    channels->delete_chan(chan, chan_mode, skip_ask, upd_dsp);
}

void TMainForm::upd_chart(int chart_id, bool full_diag)
{
    channels->refresh_menus();
    if (chart_id >= 0 && chart_id < CHART_COUNT)
        chan_grids[chart_id]->fill();
    create_draw(chart_id, full_diag, true);
}
