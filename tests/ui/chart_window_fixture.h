#pragma once
// Pieces of the tests that work the chart pages of the real main window:
// records of a fresh start with fixed chart metrics, off-line channels with
// hand-made samples, the pages shown and started, and mouse work.

#include "charts/chart_view.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <iterator>

// No channels, default chart state, grid and text sizes fixed so that pixel
// positions do not depend on the fonts installed.
inline void reset_chart_records()
{
    common_setup = t_common_setup{};
    common_setup.text_h = 16;
    common_setup.pixel_div_x = 100;
    common_setup.pixel_div_y = 60;
    for (t_draw_stat& d : draw_stat) {
        d = t_draw_stat{};
        d.decp_h = 1;
    }
    remove_all_dsp_chans(CHART_LIVE);
    remove_all_dsp_chans(CHART_ARCH);
    m_stat.play_enable = PLAY_FOLLOW;
    dec_sep = u'.';
    time_sep = u':';
    reset_texts();
}

// Off-line channel `ch` on a file that is never read: its samples are set by
// the test in m_stat.arch_stat[ch].smp_tab, all empty to begin with.
inline void arch_channel(int ch, const QString& tag, int32_t mode, int32_t rgb, bool displayed = true)
{
    t_dsp_chan c = new_dsp_chan();
    c.active = true;
    c.displayed = displayed;
    c.tag = tag;
    c.sample_file = QStringLiteral("/logs/%1.qlog").arg(tag);
    c.meas_mode = mode;
    c.color = rgb;
    common_setup.dsp_chan_arch[ch] = c;
    std::fill(std::begin(m_stat.arch_stat[ch].smp_tab), std::end(m_stat.arch_stat[ch].smp_tab), empty_cal());
}

// The window at 1200 x 800 showing page `page_tag`, both charts framed and
// started as after start-up. False when the window never got exposed.
[[nodiscard]] inline bool show_chart_pages(TMainForm& form, int page_tag)
{
    form.resize(1200, 800);
    form.show_page_by_tag(page_tag);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return false;
    for (int c = 0; c < CHART_COUNT; ++c) {
        form.chart_room().chart(c)->set_img_frame();
        form.chart_room().chart(c)->set_started(true);
    }
    return true;
}

inline void send_mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// A left-button drag over `w` from `from` to `to`.
inline void drag(QWidget* w, QPoint from, QPoint to)
{
    send_mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send_mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}
