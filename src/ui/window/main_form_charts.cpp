// The main window's side of the two chart pages: it tells them which chart is
// shown and hands the device list's and the tests' chart requests to them
// (chart_pages.cpp holds the pages' workings).

#include "window/main_form.h"

#include "charts/chart_pages.h"
#include "window/page_tags.h"

#include "model/chart_index.h"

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
    return charts->chart(draw_idx);
}

chart_channels& TMainForm::channel_list()
{
    return charts->channels();
}

void TMainForm::set_channel_dialog(Tdraw_setup* dialog)
{
    charts->channels().set_dialog(dialog);
}

void TMainForm::create_draw(int draw_idx, bool full_diag, bool upd_scr_bar)
{
    charts->create_draw(draw_idx, full_diag, upd_scr_bar);
}

void TMainForm::upd_chart(int chart_id, bool full_diag)
{
    charts->upd_chart(chart_id, full_diag);
}

void TMainForm::delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp)
{
    charts->channels().delete_chan(chan, chan_mode, skip_ask, upd_dsp);
}
