// The chart pages on a desktop scaled to 200 %: the chart image has the
// device pixels of its control, its lines (frame, dashed grid, a thin trace)
// are one device pixel wide, the control shows the image pixel for pixel,
// texts keep their size on screen, and the zoom rectangle and the pointers
// pick the same times as at 100 %.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "chart_image_box.h"
#include "chart_view.h"
#include "main_form.h"

#include "chart/chart_build.h"
#include "chart/chart_canvas.h"
#include "chart/chart_layout.h"
#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr QRgb GREEN = 0x00A000;

bool has(const QImage& im, int x, int y, QRgb rgb)
{
    return im.rect().contains(x, y) && (im.pixel(x, y) & 0xFFFFFF) == rgb;
}

// Pixels of colour `rgb` in `area`, or -1 when any two-by-two block there is
// all of that colour. Lines one pixel wide never hold such a block, whatever
// their direction, where they meet or end; a line two pixels wide always does.
int pixels_of_thin_lines(const QImage& im, QRgb rgb, QRect area)
{
    int pixels = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!has(im, x, y, rgb))
                continue;
            ++pixels;
            if (has(im, x + 1, y, rgb) && has(im, x, y + 1, rgb) && has(im, x + 1, y + 1, rgb))
                return -1;
        }
    }
    return pixels;
}

} // namespace

class test_chart_hidpi : public QObject {
    Q_OBJECT

    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<TMainForm> form;

    chart_view* view() const { return form->chart(CHART_ARCH); }
    t_draw_stat& ds() const { return draw_stat[CHART_ARCH]; }

    // The off-line page shown; its chart over 10:00 to 11:00 with a scaled
    // value rising from 20 % to 80 % and a thin level line at 50 %.
    void start_arch_chart()
    {
        QVERIFY(show_chart_pages(*form, 7));
        arch_channel(0, QStringLiteral("moisture"), MEAS_SCALED, 0xFF0000);
        arch_channel(1, QStringLiteral("level"), MEAS_SCALED, GREEN);
        for (int i = 180000; i <= 198000; ++i) {
            m_stat.arch_stat[0].smp_tab[i] = 20.0f + 60.0f * float(i - 180000) / 18000.0f;
            m_stat.arch_stat[1].smp_tab[i] = 50.0f;
        }
        form->upd_chart(CHART_ARCH, true);
        QApplication::processEvents();
    }

    // The chart built anew over all its data with its image at `ratio`.
    void rebuild_at(double ratio)
    {
        chart_image_box* img = view()->img();
        set_chart_image_size(CHART_ARCH, img->width(), img->height(), ratio);
        form->upd_chart(CHART_ARCH, true);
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
        for (t_chart_page_metrics& m : chart_page_metrics)
            m = t_chart_page_metrics{};
    }

    void the_chart_has_device_pixels_and_lines_one_pixel_wide()
    {
        start_arch_chart();
        chart_image_box* box = view()->img();
        QCOMPARE(box->devicePixelRatioF(), 2.0);
        const QImage& im = chart_image(CHART_ARCH);
        QCOMPARE(im.size(), box->size() * 2);
        const t_draw_stat& d = ds();
        QCOMPARE(d.img_w, im.width());

        // The grey frame: one pixel at the plot's bottom and left edges.
        const int mid_x = (d.plot_left + d.plot_right) / 2;
        const int mid_y = (d.plot_top + d.plot_bottom) / 2;
        QVERIFY(has(im, mid_x, d.plot_bottom, CLR_GREY));
        QVERIFY(!has(im, mid_x, d.plot_bottom - 1, CLR_GREY));
        QVERIFY(!has(im, mid_x, d.plot_bottom + 1, CLR_GREY));
        QVERIFY(has(im, d.plot_left, mid_y, CLR_GREY));
        QVERIFY(!has(im, d.plot_left + 1, mid_y, CLR_GREY));
        QVERIFY(!has(im, d.plot_left - 1, mid_y, CLR_GREY));

        // Frame, dashed silver grid and the level trace (pen width 1) are
        // one pixel wide wherever they run (the whole plot with its frame
        // and the scales' ticks on it).
        const QRect plot(d.plot_left - 8, d.plot_top, d.plot_w + 17, d.plot_bottom - d.plot_top + 1);
        QVERIFY(pixels_of_thin_lines(im, CLR_GREY, plot) >= d.plot_w + 2 * (d.plot_bottom - d.plot_top));
        QVERIFY(pixels_of_thin_lines(im, CLR_SILVER, plot) > d.plot_w);
        QVERIFY(pixels_of_thin_lines(im, GREEN, plot) > 20);
        // The level line crosses the columns of the data at one row.
        const int level_row = value_row(CHART_ARCH, MEAS_SCALED, 50.0f);
        int level_columns = 0;
        for (int x = d.plot_left + 1; x < d.plot_right; ++x) {
            if (!has(im, x, level_row, GREEN))
                continue;
            ++level_columns;
            QVERIFY(!has(im, x, level_row - 1, GREEN) && !has(im, x, level_row + 1, GREEN));
        }
        QVERIFY(level_columns > 20);

        // The control shows the image pixel for pixel, not scaled.
        QImage shown = box->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown.size(), im.size());
        QVERIFY(shown == im.convertToFormat(QImage::Format_RGB32));

        const QByteArray folder = qgetenv("QUIL_CHART_SHOTS");
        if (!folder.isEmpty())
            form->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chart_arch_ratio2.png"));
    }

    void texts_and_grid_keep_their_size_on_screen()
    {
        start_arch_chart();
        rebuild_at(1.0);
        const int label_h_1 = ds().label_h;
        const int plot_w_1 = ds().plot_w;
        QCOMPARE(chart_image(CHART_ARCH).size(), view()->img()->size());
        rebuild_at(2.0);
        QVERIFY2(std::abs(ds().label_h - 2 * label_h_1) <= 2, qPrintable(QString::number(ds().label_h)));
        QVERIFY(std::abs(ds().plot_w - 2 * plot_w_1) <= 16);
        QCOMPARE(chart_pixel_div_x(CHART_ARCH), 200);
        QCOMPARE(chart_pixel_div_y(CHART_ARCH), 120);
    }

    // The same drag of the mouse selects the same times at 100 % and 200 %.
    void zoom_and_pointers_pick_the_same_times_at_both_ratios()
    {
        start_arch_chart();
        chart_image_box* img = view()->img();
        const QPoint from(img->width() / 3, 40);
        const QPoint to(img->width() / 2, img->height() - 80);

        struct picked {
            int32_t view_start, view_end, ptr_idx_2;
            double smp_per_px;
        };
        auto pick = [&](double ratio) {
            rebuild_at(ratio);
            picked p{};
            p.smp_per_px = ds().smp_per_px * ratio;   // samples per page pixel
            QLabel* ptr = view()->img_ptr(2);
            const QPoint grip(ptr->width() / 2, ptr->height() / 2);
            send_mouse(ptr, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
            send_mouse(ptr, QEvent::MouseMove, grip + QPoint(300, 0), Qt::NoButton, Qt::LeftButton);
            send_mouse(ptr, QEvent::MouseButtonRelease, grip + QPoint(300, 0), Qt::LeftButton, Qt::NoButton);
            p.ptr_idx_2 = ds().ptr_idx_2;
            drag(img, from, to);
            p.view_start = ds().view_start;
            p.view_end = ds().view_end;
            return p;
        };
        const picked one = pick(1.0);
        const picked two = pick(2.0);
        QCOMPARE(chart_image(CHART_ARCH).size(), img->size() * 2);
        QVERIFY(one.view_end - one.view_start < 198000 - 180000);
        // Within three page pixels' worth of samples.
        const double tolerance = 3 * one.smp_per_px;
        QVERIFY2(std::abs(two.view_start - one.view_start) <= tolerance,
                 qPrintable(QStringLiteral("%1 %2").arg(one.view_start).arg(two.view_start)));
        QVERIFY2(std::abs(two.view_end - one.view_end) <= tolerance,
                 qPrintable(QStringLiteral("%1 %2").arg(one.view_end).arg(two.view_end)));
        QVERIFY(one.ptr_idx_2 > 180000);
        QVERIFY2(std::abs(two.ptr_idx_2 - one.ptr_idx_2) <= tolerance,
                 qPrintable(QStringLiteral("%1 %2").arg(one.ptr_idx_2).arg(two.ptr_idx_2)));
    }
};

int main(int argc, char* argv[])
{
    // The whole window at 200 %, as on a desktop scaled to 200 %.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    test_chart_hidpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chart_hidpi.moc"
