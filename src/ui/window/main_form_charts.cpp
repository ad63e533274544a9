// The main window's side of the two chart pages: it owns one chart_view per
// chart and the scale dialog, routes the chart commands of the "Chart" menu
// and the popup menu to the chart of the visible page, and rebuilds charts
// when their channels or units change.

#include "window/main_form.h"

#include "ui_main_form.h"

#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "charts/chart_channels.h"
#include "charts/chart_view.h"
#include "charts/scale_setup.h"
#include "files/texts.h"
#include "model/text_table.h"
#include "window/page_tags.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>

void TMainForm::setup_charts()
{
    chart_views[CHART_LIVE] = new chart_view(CHART_LIVE, ui->tab_online);
    chart_views[CHART_ARCH] = new chart_view(CHART_ARCH, ui->tab_offline);
    // The controls above a chart keep the width of their texts; the window's
    // smallest size follows from them (fit_window_to_texts).
    for (const chart_view* view : chart_views) {
        const QLayout* tools = view->tools_row();
        for (int i = 0; i < tools->count(); ++i) {
            QWidget* w = tools->itemAt(i)->widget();
            if (w && w->sizePolicy().horizontalPolicy() == QSizePolicy::Preferred)
                w->setSizePolicy(QSizePolicy::Minimum, w->sizePolicy().verticalPolicy());
        }
    }
    for (chart_view* view : chart_views) {
        connect(view, &chart_view::rebuild_wanted, this, [this](int chart) { upd_chart(chart, true); });
        connect(view, &chart_view::follow_state_changed, this, &TMainForm::update_follow_state);
        connect(view, &chart_view::unit_changed, this, &TMainForm::chart_unit_changed);
    }

    scale_dialog = new Tscale_setup(this);
    connect(scale_dialog, &Tscale_setup::applied, this, [this](int chart) {
        create_draw(chart, false, true);
        channels->refresh_menus();
    });

    for (QAction* item : {ui->menm_dsp_scale, ui->menp_dsp_scale})
        connect(item, &QAction::triggered, this, &TMainForm::open_scale_dialog);
    for (QAction* item : {ui->menm_dsp_def, ui->menp_dsp_def})
        connect(item, &QAction::triggered, this, &TMainForm::menp_dsp_defClick);
    for (QAction* item : {ui->menm_dsp_use_default, ui->menp_dsp_set_def})
        connect(item, &QAction::triggered, this, &TMainForm::store_default_scaling);
    for (QAction* item : {ui->menm_dsp_all, ui->menp_dsp_all})
        connect(item, &QAction::triggered, this, &TMainForm::menm_dsp_allClick);
}

int TMainForm::visible_chart() const
{
    switch (active_page_tag()) {
    case PAGE_ONLINE: return CHART_LIVE;
    case PAGE_OFFLINE: return CHART_ARCH;
    default: return -1;
    }
}

chart_view* TMainForm::chart(int draw_idx) const
{
    return draw_idx >= 0 && draw_idx < CHART_COUNT ? chart_views[draw_idx] : nullptr;
}

void TMainForm::create_draw(int draw_idx, bool full_diag, bool upd_scr_bar)
{
    if (chart_view* view = chart(draw_idx))
        view->create_draw(full_diag, upd_scr_bar);
}

void TMainForm::build_charts()
{
    for (chart_view* view : chart_views) {
        view->set_img_frame();
        view->set_started(true);
        upd_chart(view->draw_idx(), true);
    }
}

void TMainForm::open_scale_dialog()
{
    const int c = visible_chart();
    if (c >= 0)
        scale_dialog->open_chart(c);
}

void TMainForm::menp_dsp_defClick()
{
    if (chart_view* view = chart(visible_chart()))
        view->apply_default_scaling();
}

void TMainForm::store_default_scaling()
{
    const int c = visible_chart();
    if (c < 0)
        return;
    set_def_scale(c);
    channels->refresh_menus();
}

void TMainForm::menm_dsp_allClick()
{
    const int c = visible_chart();
    if (c >= 0)
        create_draw(c, true, true);
}

// The temperature autoscale buttons name the unit; the chart of the visible
// page is scanned anew, its temperatures now in the new unit.
void TMainForm::chart_unit_changed()
{
    for (chart_view* view : chart_views)
        view->caption_temperature_scale();
    const int c = visible_chart();
    if (c >= 0)
        create_draw(c, true, true);
}
