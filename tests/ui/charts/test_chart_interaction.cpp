// The chart pages of the real main window worked with the mouse: the zoom
// rectangle and its 5-pixel rule, the pointers with their dragging limits,
// values and time difference, the setup grid's rows, the scroll bar, a
// channel rebuild with and without a new scan, and the live chart stopped
// while samples arrive.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "charts/chart_image_box.h"
#include "charts/chart_view.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"
#include "charts/chart_channels.h"
#include "operator_steps.h"

#include "chart/chart_build.h"
#include "chart/chart_pointers.h"
#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "chart/view_end_margin.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Pictures for looking at, when QUIL_CHART_SHOTS names a folder.
void keep_picture(QWidget* w, const char* name)
{
    const QByteArray folder = qgetenv("QUIL_CHART_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name));
}

} // namespace

class test_chart_interaction : public QObject {
    Q_OBJECT

    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<TMainForm> form;

    chart_view* view(int c) const { return form->chart_room().chart(c); }
    t_draw_stat& ds(int c) const { return draw_stat[c]; }

    void start_charts(int page_tag) { QVERIFY(show_chart_pages(*form, page_tag)); }

    // Two off-line channels over 10:00 to 11:00: a scaled value rising from
    // 20 % to 80 % and a raw count, and a hidden third one.
    void arch_day()
    {
        arch_channel(0, QStringLiteral("moisture"), MEAS_SCALED, 0xFF0000);
        arch_channel(1, QStringLiteral("raw"), MEAS_RAW, 0x0000FF);
        arch_channel(2, QStringLiteral("hidden"), MEAS_SCALED, 0x00A000, false);
        for (int i = 180000; i <= 198000; ++i) {
            m_stat.arch_stat[0].smp_tab[i] = 20.0f + 60.0f * float(i - 180000) / 18000.0f;
            m_stat.arch_stat[1].smp_tab[i] = float(500000 + (i % 600));
            m_stat.arch_stat[2].smp_tab[i] = 50.0f;
        }
        form->chart_room().upd_chart(CHART_ARCH, true);
    }

private slots:
    void init()
    {
        reset_chart_records();
        boxes = std::make_unique<box_answers>();
        form = std::make_unique<TMainForm>();
    }

    void cleanup()
    {
        form.reset();
        boxes.reset();
        common_setup = t_common_setup{};
        m_stat.play_enable = PLAY_FOLLOW;
    }

    void grid_lists_every_channel_and_draws_the_line_samples()
    {
        start_charts(7);
        arch_day();
        QTableWidget* grid = view(CHART_ARCH)->grd_setup();
        QCOMPARE(grid->rowCount(), 4);   // three channels and the extra row
        QCOMPARE(grid->rowHeight(3), 0);
        QCOMPARE(grid->rowHeight(0), 16 + 3);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("moisture"));
        QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("raw.qlog"));
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("Raw value"));
        QCOMPARE(grid->item(1, 4)->text(), QStringLiteral("Off"));
        QCOMPARE(grid->item(1, 5)->text(), QStringLiteral("0.0 s"));
        QCOMPARE(grid->item(1, 6)->text(), QStringLiteral("0 s"));
        QCOMPARE(grid->item(0, 4)->text(), QString());
        QCOMPARE(grid->currentRow(), 3);

        // The columns fill the grid.
        int sum = 0;
        for (int col = 0; col < 10; ++col)
            sum += grid->columnWidth(col);
        QVERIFY(sum <= grid->viewport()->width());
        QVERIFY(sum >= grid->viewport()->width() - 2);

        // Line samples: red and blue drawn, the hidden channel's not; the
        // hidden channel keeps its row but shows no values.
        const QImage shot = grid->viewport()->grab().toImage();
        keep_picture(form.get(), "channels_window.png");
        const auto cell_has = [&](int row, QRgb rgb) {
            const QRect r = grid->visualRect(grid->model()->index(row, 1));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if ((shot.pixel(x, y) & 0xFFFFFFu) == rgb)
                        return true;
            return false;
        };
        QVERIFY(cell_has(0, 0xFF0000));
        QVERIFY(cell_has(1, 0x0000FF));
        QVERIFY(!cell_has(2, 0x00A000));
        QVERIFY(!grid->item(0, 8)->text().isEmpty());
        QVERIFY(!grid->item(0, 9)->text().isEmpty());
        for (int col = 7; col <= 9; ++col)
            QCOMPARE(grid->item(2, col)->text(), QString());
    }

    void zoom_rectangle_needs_five_pixels_each_way()
    {
        start_charts(7);
        arch_day();
        QApplication::processEvents();
        form->chart_room().upd_chart(CHART_ARCH, true);
        chart_image_box* img = view(CHART_ARCH)->img();
        const int32_t start = ds(CHART_ARCH).view_start;
        const int32_t end = ds(CHART_ARCH).view_end;
        const float h_span = ds(CHART_ARCH).h_max - ds(CHART_ARCH).h_min;
        const QPoint a(ds(CHART_ARCH).plot_left + 100, ds(CHART_ARCH).plot_top + 20);

        // The frame follows the mouse while the button is held.
        send_mouse(img, QEvent::MouseButtonPress, a, Qt::LeftButton, Qt::LeftButton);
        send_mouse(img, QEvent::MouseMove, a + QPoint(-30, 40), Qt::NoButton, Qt::LeftButton);
        QFrame* frame = view(CHART_ARCH)->bvl_frame();
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->geometry(), QRect(img->geometry().topLeft() + a + QPoint(-30, 0), QSize(30, 40)));
        // Smaller than 5 pixels one way: hidden, nothing else.
        send_mouse(img, QEvent::MouseMove, a + QPoint(4, 100), Qt::NoButton, Qt::LeftButton);
        send_mouse(img, QEvent::MouseButtonRelease, a + QPoint(4, 100), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!frame->isVisible());
        drag(img, a, a + QPoint(100, 4));
        QCOMPARE(ds(CHART_ARCH).view_start, start);
        QCOMPARE(ds(CHART_ARCH).view_end, end);
        QCOMPARE(ds(CHART_ARCH).h_max - ds(CHART_ARCH).h_min, h_span);

        // Right of the data: nothing.
        const QPoint right(ds(CHART_ARCH).plot_right + 5, ds(CHART_ARCH).plot_top + 20);
        drag(img, right, right + QPoint(30, 30));
        QCOMPARE(ds(CHART_ARCH).view_end, end);
        QCOMPARE(ds(CHART_ARCH).h_max - ds(CHART_ARCH).h_min, h_span);

        // 5 x 5 zooms: a shorter view, a narrow window, fit mode.
        drag(img, a, a + QPoint(5, 5));
        QVERIFY(ds(CHART_ARCH).view_end < end);
        QVERIFY(ds(CHART_ARCH).view_end - ds(CHART_ARCH).view_start < end - start);
        QVERIFY(ds(CHART_ARCH).h_max - ds(CHART_ARCH).h_min < h_span / 10);
        keep_picture(form.get(), "ch_zoomed_arch.png");

        // "Display all data" returns to the whole day.
        QVERIFY_REACHED(run_command(*form, "menm_dsp_all"));
        QCOMPARE(ds(CHART_ARCH).view_end, end);
        QCOMPARE(ds(CHART_ARCH).view_start, start);
        QCOMPARE(ds(CHART_ARCH).h_max - ds(CHART_ARCH).h_min, h_span);
    }

    void pointers_start_on_the_left_edge_and_the_newest_sample_and_keep_their_order()
    {
        start_charts(7);
        arch_day();
        chart_view* v = view(CHART_ARCH);
        const QRect img = v->img()->geometry();
        const t_draw_stat& d = ds(CHART_ARCH);
        // The off-line view ends a margin after the newest sample; pointer 1
        // stands on that sample's column, left of the plot's right edge.
        const int32_t newest_col = right_pointer_home(CHART_ARCH);
        QVERIFY(newest_col < d.plot_w - 1);
        QVERIFY(d.col_oldest[newest_col] <= d.data_last && d.col_newest[newest_col] == d.data_last);
        QCOMPARE(v->bvl_ptr(1)->x(), img.left() + d.plot_left + newest_col);
        QCOMPARE(v->bvl_ptr(2)->x(), img.left() + d.plot_left);
        QCOMPARE(d.ptr_col_1, newest_col);
        QCOMPARE(d.ptr_col_2, 0);
        QCOMPARE(v->x_lbl_tdiff()->text(), QStringLiteral("dt: %1s").arg((d.ptr_idx_1 - d.ptr_idx_2) / 5));
        QTableWidget* grid = v->grd_setup();
        // Cursor 2 (pointer 1, right) reads the newest value; cursor 1 stands
        // left of the first sample (the plot is wider than the data) and is empty.
        QCOMPARE(grid->item(0, 8)->text(), QStringLiteral("80.0%"));
        QCOMPARE(d.ptr_idx_2 < d.data_first, grid->item(0, 7)->text().isEmpty());

        // Pointer 2 dragged far right stops half a pointer left of pointer 1.
        QLabel* p1 = v->img_ptr(1);
        QLabel* p2 = v->img_ptr(2);
        const QPoint grip(p2->width() / 2, p2->height() / 2);
        send_mouse(p2, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        send_mouse(p2, QEvent::MouseMove, grip + QPoint(5000, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(p2->x(), p1->x() - p1->width() / 2);
        send_mouse(p2, QEvent::MouseButtonRelease, grip + QPoint(5000, 0), Qt::LeftButton, Qt::NoButton);

        // Pointer 1 dragged beyond the plot: its line stays on the edge, and
        // on release the pointer snaps back onto it.
        send_mouse(p1, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        send_mouse(p1, QEvent::MouseMove, grip + QPoint(300, 0), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(v->bvl_ptr(1)->x(), img.left() + d.plot_right);
        send_mouse(p1, QEvent::MouseButtonRelease, grip + QPoint(300, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(p1->x(), v->bvl_ptr(1)->x() - form->findChild<QWidget*>(QStringLiteral("pnl_top_arch"))->x() -
                              p1->width() / 2);

        // Pointer 2 dragged to the middle: the time difference shrinks.
        send_mouse(p2, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
        send_mouse(p2, QEvent::MouseMove, grip - QPoint(d.plot_w / 2, 0), Qt::NoButton, Qt::LeftButton);
        send_mouse(p2, QEvent::MouseButtonRelease, grip - QPoint(d.plot_w / 2, 0), Qt::LeftButton, Qt::NoButton);
        QVERIFY(d.ptr_col_2 > d.plot_w / 3 && d.ptr_col_2 < 2 * d.plot_w / 3);
        QCOMPARE(v->x_lbl_tdiff()->text(), QStringLiteral("dt: %1s").arg((d.ptr_idx_1 - d.ptr_idx_2) / 5));
        keep_picture(form.get(), "ch_pointers_arch.png");
    }

    void scroll_bar_moves_the_view()
    {
        start_charts(7);
        arch_day();
        chart_image_box* img = view(CHART_ARCH)->img();
        const QPoint a(ds(CHART_ARCH).plot_left + 200, ds(CHART_ARCH).plot_top + 10);
        drag(img, a, a + QPoint(100, 300));
        QScrollBar* scr = view(CHART_ARCH)->scr();
        QVERIFY(scr->isEnabled());
        const int32_t length = ds(CHART_ARCH).view_end - ds(CHART_ARCH).view_start;
        scr->setValue(scr->maximum());
        // The right end shows the newest sample with the margin after it.
        QVERIFY(ds(CHART_ARCH).view_end > ds(CHART_ARCH).data_last);
        QVERIFY(ds(CHART_ARCH).view_end <= ds(CHART_ARCH).data_last + 1 + ARCH_END_MARGIN_COLS * ds(CHART_ARCH).smp_per_px);
        QVERIFY(std::abs(ds(CHART_ARCH).view_end - ds(CHART_ARCH).view_start - length) < length / 20);
        QCOMPARE(scr->value(), scr->maximum());
        scr->setValue(0);
        QVERIFY(ds(CHART_ARCH).view_end < ds(CHART_ARCH).data_first + 2 * length);
    }

    void a_new_channel_rescans_an_edited_one_keeps_the_view()
    {
        start_charts(7);
        arch_day();
        chart_image_box* img = view(CHART_ARCH)->img();
        const QPoint a(ds(CHART_ARCH).plot_left + 200, ds(CHART_ARCH).plot_top + 10);
        drag(img, a, a + QPoint(100, 300));
        const int32_t zoom_start = ds(CHART_ARCH).view_start;
        const int32_t zoom_end = ds(CHART_ARCH).view_end;

        t_dsp_chan edited = common_setup.dsp_chan_arch[0];
        edited.color = 0x00FF00;
        form->chart_room().channels().store_channel(CHART_ARCH, 0, edited, false);
        QVERIFY(std::abs(ds(CHART_ARCH).view_start - zoom_start) < (zoom_end - zoom_start) / 20);
        QCOMPARE(ds(CHART_ARCH).view_end, zoom_end);
        QCOMPARE(ds(CHART_ARCH).chan_color[0], 0x00FF00);

        // A new channel (its file fails to load here) rebuilds with a scan.
        t_dsp_chan added = new_dsp_chan();
        added.active = true;
        added.tag = QStringLiteral("more");
        added.sample_file = QStringLiteral("/nonexistent/more.qlog");
        added.meas_mode = MEAS_SCALED;
        form->chart_room().channels().store_channel(CHART_ARCH, 3, added, true);
        QCOMPARE(used_dsp_chans(CHART_ARCH), 3);
        QCOMPARE(ds(CHART_ARCH).data_first, 180000);
        QCOMPARE(ds(CHART_ARCH).data_last, 198000);
        QVERIFY(ds(CHART_ARCH).view_end > 198000);   // the margin after the newest sample
        QVERIFY(ds(CHART_ARCH).view_end <= 198000 + 1 + ARCH_END_MARGIN_COLS * ds(CHART_ARCH).smp_per_px);
        QVERIFY(ds(CHART_ARCH).view_start <= 180000);
    }

    void stopped_live_chart_stays_while_samples_arrive()
    {
        t_dev_conn& conn = common_setup.dev_conn[0];
        conn.active = true;
        conn.tag = QStringLiteral("Dryer 1");
        t_dev_stat& d = m_stat.dev_stat[0];
        clear_smp_buffers(0);
        for (int i = 0; i <= 100000; ++i)
            d.smp_cal[i] = 30.0f + float(i % 1000) / 100.0f;
        d.last_saved_idx = 100000;
        t_dsp_chan ch = new_dsp_chan();
        ch.active = true;
        ch.tag = QStringLiteral("live");
        ch.dev_idx = 0;
        ch.meas_mode = MEAS_SCALED;
        ch.color = 0xFF0000;
        common_setup.dsp_chan_live[0] = ch;
        start_charts(6);
        form->chart_room().upd_chart(CHART_LIVE, true);
        chart_image_box* img = view(CHART_LIVE)->img();
        const QPoint a(ds(CHART_LIVE).plot_left + 200, ds(CHART_LIVE).plot_top + 10);
        drag(img, a, a + QPoint(300, 300));
        QVERIFY(ds(CHART_LIVE).view_end < ds(CHART_LIVE).data_last);
        // The zoom itself turns the tool bar's Stop into Play.
        QVERIFY(form->findChild<QAction*>(QStringLiteral("tcmd_play"))->isVisible());
        QVERIFY(!form->findChild<QAction*>(QStringLiteral("tcmd_stop"))->isVisible());

        // Stopped at the right end: new samples move neither view nor bar.
        view(CHART_LIVE)->scr()->setValue(view(CHART_LIVE)->scr()->maximum());
        QVERIFY(form->findChild<QAction*>(QStringLiteral("tcmd_stop"))->isVisible());
        QVERIFY(!form->findChild<QAction*>(QStringLiteral("tcmd_play"))->isVisible());
        QVERIFY_REACHED(run_command(*form, "tcmd_stop"));
        QCOMPARE(m_stat.play_enable, int32_t(PLAY_STOPPED));
        QVERIFY(form->findChild<QAction*>(QStringLiteral("tcmd_play"))->isVisible());
        const int32_t end = ds(CHART_LIVE).view_end;
        const int bar = view(CHART_LIVE)->scr()->value();
        for (int i = 100001; i <= 101000; ++i)
            d.smp_cal[i] = 31.0f;
        d.last_saved_idx = 101000;
        form->Timer1Timer();
        QCOMPARE(ds(CHART_LIVE).view_end, end);
        QCOMPARE(view(CHART_LIVE)->scr()->value(), bar);

        // Play: the next samples bring the view to the newest data.
        QVERIFY_REACHED(run_command(*form, "tcmd_play"));
        for (int i = 101001; i <= 102000; ++i)
            d.smp_cal[i] = 32.0f;
        d.last_saved_idx = 102000;
        form->Timer1Timer();
        QCOMPARE(m_stat.play_enable, int32_t(PLAY_FOLLOW));
        QCOMPARE(ds(CHART_LIVE).view_end, ds(CHART_LIVE).data_last);
        QVERIFY(form->findChild<QAction*>(QStringLiteral("tcmd_stop"))->isVisible());
        keep_picture(form.get(), "ch_live.png");
        clear_smp_buffers(0);
        d.last_saved_idx = -1;
    }
};

QTEST_MAIN(test_chart_interaction)
#include "test_chart_interaction.moc"
