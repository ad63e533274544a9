// The display channels of the main window's charts: the channel dialog, the
// channel commands that the device list needs, and which chart the page shown
// belongs to. The channel logic itself lives in chart_channels.

#include "main_form.h"

#include "chart/draw_stat.h"
#include "draw_setup.h"

namespace {

constexpr int PAGE_ONLINE = 6;
constexpr int PAGE_OFFLINE = 7;

}

void TMainForm::set_channel_dialog(Tdraw_setup* dialog)
{
    channels->set_dialog(dialog);
}

int TMainForm::visible_chart() const
{
    switch (active_page_tag()) {
    case PAGE_ONLINE: return CHART_LIVE;
    case PAGE_OFFLINE: return CHART_ARCH;
    default: return -1;
    }
}

bool TMainForm::default_scaling_stored(int /*chart_id*/) const
{
    // No chart keeps a default scaling yet.
    return false;
}

void TMainForm::delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp)
{
    channels->delete_chan(chan, chan_mode, skip_ask, upd_dsp);
}

void TMainForm::upd_chart(int /*chart_id*/, bool /*full_diag*/)
{
    channels->refresh_menus();
}
