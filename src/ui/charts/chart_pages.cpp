/*
 * Builds and connects the two chart pages. The constructor creates the channel list, a chart_view
 * per page, the scale dialog, and per chart a setup grid and a chart_interaction, then wires their
 * signals and the menu actions to the commands here. The commands find their chart through
 * shown_chart_ and do nothing when it gives -1. upd_chart is the common rebuild: channel menus
 * first, then the chart's grid, then the drawing with its scroll bar. As chart_channels_host, this
 * object answers the channel list's questions about the visible chart and its default scaling.
 */
#include "charts/chart_pages.h"

#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "charts/chart_interaction.h"
#include "charts/chart_setup_grid.h"
#include "charts/chart_view.h"
#include "charts/scale_setup.h"

#include <QAction>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <utility>

chart_pages::chart_pages(const t_chart_page_controls& controls, std::function<int()> shown_chart, QWidget* form)
    : QObject(form), shown_chart_(std::move(shown_chart))
{
    // The channel menus come first: the charts' default-scaling buttons
    // follow them once the charts exist.
    channels_ = new chart_channels(*this, form, controls.channels);

    views_[CHART_LIVE] = new chart_view(CHART_LIVE, controls.page_live);
    views_[CHART_ARCH] = new chart_view(CHART_ARCH, controls.page_arch);
    // The controls above a chart keep the width of their texts; the window's
    // smallest size follows from them.
    for (const chart_view* view : views_) {
        const QLayout* tools = view->tools_row();
        for (int i = 0; i < tools->count(); ++i) {
            QWidget* w = tools->itemAt(i)->widget();
            // Only widgets with the Preferred horizontal policy become Minimum, which keeps their
            // size hint as their least width; layout items without a widget, such as spacers, are
            // skipped.
            if (w && w->sizePolicy().horizontalPolicy() == QSizePolicy::Preferred)
                w->setSizePolicy(QSizePolicy::Minimum, w->sizePolicy().verticalPolicy());
        }
    }
    for (chart_view* view : views_) {
        // A view's rebuild request goes through upd_chart with a new scan, so the menus and the
        // grid are refreshed as well.
        connect(view, &chart_view::rebuild_wanted, this, [this](int chart) { upd_chart(chart, true); });
        connect(view, &chart_view::follow_state_changed, this, &chart_pages::follow_state_changed);
        connect(view, &chart_view::unit_changed, this, &chart_pages::chart_unit_changed);
    }

    scale_dialog_ = new Tscale_setup(form);
    // An applied scaling redraws the chart without fitting the scales again and resets its scroll
    // bar.
    connect(scale_dialog_, &Tscale_setup::applied, this, [this](int chart) {
        create_draw(chart, false, true);
        channels_->refresh_menus();
    });

    // Both entries of each pair, menu and popup, trigger the same command.
    for (QAction* item : controls.scale)
        connect(item, &QAction::triggered, this, &chart_pages::open_scale_dialog);
    for (QAction* item : controls.use_default)
        connect(item, &QAction::triggered, this, &chart_pages::menp_dsp_defClick);
    for (QAction* item : controls.store_default)
        connect(item, &QAction::triggered, this, &chart_pages::store_default_scaling);
    for (QAction* item : controls.scan_all)
        connect(item, &QAction::triggered, this, &chart_pages::menm_dsp_allClick);

    QMenu* const popup = controls.channels.menp_dsp;
    for (int c = 0; c < CHART_COUNT; ++c) {
        grids_[c] = new chart_setup_grid(c, views_[c]->grd_setup());
        mice_[c] = new chart_interaction(*views_[c]);
        connect(grids_[c], &chart_setup_grid::edit_wanted, this,
                [this](int chart_id, int slot) { channels_->edit_chan(chart_id, slot); });
        connect(grids_[c], &chart_setup_grid::context_wanted, this, &chart_pages::grid_context_wanted);
        // The chart index is not used: the popup's commands act on the chart of the visible page.
        connect(mice_[c], &chart_interaction::context_wanted, this, [popup](int, QPoint global) { popup->popup(global); });
        connect(mice_[c], &chart_interaction::view_moved, this, &chart_pages::follow_state_changed);
        // Each grid is filled once here, before any drawing.
        grids_[c]->fill();
    }
}

chart_view* chart_pages::chart(int draw_idx) const
{
    return draw_idx >= 0 && draw_idx < CHART_COUNT ? views_[draw_idx] : nullptr;
}

void chart_pages::create_draw(int draw_idx, bool full_diag, bool upd_scr_bar)
{
    if (chart_view* view = chart(draw_idx))
        view->create_draw(full_diag, upd_scr_bar);
}

void chart_pages::build_charts()
{
    // The frame and the started state are set before the first full rebuild of each chart.
    for (chart_view* view : views_) {
        view->set_img_frame();
        view->set_started(true);
        upd_chart(view->draw_idx(), true);
    }
}

void chart_pages::keep_headers_whole()
{
    for (chart_setup_grid* grid : grids_)
        grid->keep_headers_whole();
}

void chart_pages::upd_chart(int chart_id, bool full_diag)
{
    channels_->refresh_menus();
    // An id out of range skips the grid, and create_draw then does nothing, but the menus are
    // still refreshed.
    if (chart_id >= 0 && chart_id < CHART_COUNT)
        grids_[chart_id]->fill();
    create_draw(chart_id, full_diag, true);
}

void chart_pages::delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp)
{
    channels_->delete_chan(chan, chan_mode, skip_ask, upd_dsp);
}

int chart_pages::visible_chart() const
{
    return shown_chart_();
}

bool chart_pages::default_scaling_stored(int chart_id) const
{
    // def_valid is read only for a valid chart index; any other index counts as not stored.
    return chart_id >= 0 && chart_id < CHART_COUNT && draw_stat[chart_id].def_valid;
}

void chart_pages::enable_default_scaling(int chart_id, bool enabled)
{
    // The channel menus are refreshed once before the charts exist.
    if (chart_view* view = chart(chart_id))
        view->cmd_reset_scale()->setEnabled(enabled);
}

void chart_pages::open_scale_dialog()
{
    const int c = visible_chart();
    if (c >= 0)
        scale_dialog_->open_chart(c);
}

void chart_pages::menp_dsp_defClick()
{
    if (chart_view* view = chart(visible_chart()))
        view->apply_default_scaling();
}

void chart_pages::store_default_scaling()
{
    const int c = visible_chart();
    if (c < 0)
        return;
    // The menus are refreshed after the default is stored.
    set_def_scale(c);
    channels_->refresh_menus();
}

void chart_pages::menm_dsp_allClick()
{
    const int c = visible_chart();
    if (c >= 0)
        create_draw(c, true, true);
}

void chart_pages::chart_unit_changed()
{
    // Every view renames its temperature buttons, but only the chart of the visible page is
    // scanned again.
    for (chart_view* view : views_)
        view->caption_temperature_scale();
    const int c = visible_chart();
    if (c >= 0)
        create_draw(c, true, true);
}
