// The chart pages on a desktop scaled to 200 %: the chart image has the
// device pixels of its control, its lines (frame, dashed grid, a thin trace)
// are one device pixel wide, the control shows the image pixel for pixel,
// texts keep their size on screen, and the zoom rectangle and the pointers
// pick the same times as at 100 %.

#include "box_answers.h"
#include "chart_window_fixture.h"
#include "charts/chart_image_box.h"
#include "charts/chart_setup_grid.h"
#include "charts/chart_view.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"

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
#include <QTableWidget>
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

    chart_view* view() const { return form->chart_room().chart(CHART_ARCH); }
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
        form->chart_room().upd_chart(CHART_ARCH, true);
        QApplication::processEvents();
    }

    // The chart built anew over all its data with its image at `ratio`.
    void rebuild_at(double ratio)
    {
        chart_image_box* img = view()->img();
        set_chart_image_size(CHART_ARCH, img->width(), img->height(), ratio);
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

    // At 20 s per division the view has one sample per page pixel, so at
    // 200 % half the image columns hold none. Wherever the operator puts the
    // pointers, they read samples near the ones read at 100 % (the plot
    // widths of the two ratios differ by a few pixels), with their values,
    // the mean between them and dt.
    void pointers_on_a_short_view_read_samples_at_both_ratios()
    {
        start_arch_chart();
        struct reading {
            int32_t idx_1 = -1, idx_2 = -1;
            double value_1 = -1, value_2 = -1, mean = -1;
            int dt = -1;
        };
        auto percent = [](const QString& text) {
            bool ok = false;
            const double v = QString(text).remove(u'%').toDouble(&ok);
            return ok ? v : -1.0;
        };
        auto read_at = [&](double ratio, int left_dx, int right_dx) {
            rebuild_at(ratio);
            ds().time_scale_idx = 1;   // 20 s per division
            ds().view_end = 190000;
            form->chart_room().create_draw(CHART_ARCH, false, true);
            for (const auto& [n, dx] : {std::pair{2, left_dx}, std::pair{1, -right_dx}}) {
                QLabel* ptr = view()->img_ptr(n);
                const QPoint grip(ptr->width() / 2, ptr->height() / 2);
                send_mouse(ptr, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
                send_mouse(ptr, QEvent::MouseMove, grip + QPoint(dx, 0), Qt::NoButton, Qt::LeftButton);
                send_mouse(ptr, QEvent::MouseButtonRelease, grip + QPoint(dx, 0), Qt::LeftButton, Qt::NoButton);
            }
            QTableWidget* grid = view()->grd_setup();
            const auto cell = [grid](int col) {
                const QTableWidgetItem* item = grid->item(0, col);
                return item ? item->text() : QString();
            };
            reading r;
            r.idx_1 = ds().ptr_idx_1;
            r.idx_2 = ds().ptr_idx_2;
            r.value_1 = percent(cell(chart_setup_grid::COL_CURSOR_2));
            r.value_2 = percent(cell(chart_setup_grid::COL_CURSOR_1));
            r.mean = percent(cell(chart_setup_grid::COL_AVG));
            const QString dt = view()->x_lbl_tdiff()->text();
            r.dt = dt.mid(dt.indexOf(u' ') + 1).chopped(1).toInt();
            return r;
        };
        constexpr int TOLERANCE = 4;            // samples: a few page pixels at one sample each
        constexpr double PER_SAMPLE = 60.0 / 18000;   // the moisture trace's rise per sample
        int tried = 0;
        for (int left_dx = 1; left_dx <= 41; left_dx += 4) {
            for (int right_dx = 3; right_dx <= 43; right_dx += 8) {
                const reading one = read_at(1.0, left_dx, right_dx);
                const reading two = read_at(2.0, left_dx, right_dx);
                const QString at = QStringLiteral("left +%1, right -%2: %3 %4 / %5 %6")
                                       .arg(left_dx).arg(right_dx).arg(one.idx_2).arg(one.idx_1)
                                       .arg(two.idx_2).arg(two.idx_1);
                QVERIFY2(one.idx_2 > 180000 && one.idx_1 > one.idx_2, qPrintable(at));
                QVERIFY2(std::abs(two.idx_2 - one.idx_2) <= TOLERANCE, qPrintable(at));
                QVERIFY2(std::abs(two.idx_1 - one.idx_1) <= TOLERANCE, qPrintable(at));
                // The values of the samples read, the mean and dt between them.
                const double expected_2 = 20.0 + (two.idx_2 - 180000) * PER_SAMPLE;
                const double expected_1 = 20.0 + (two.idx_1 - 180000) * PER_SAMPLE;
                QVERIFY2(std::abs(two.value_2 - expected_2) <= 0.051, qPrintable(at));
                QVERIFY2(std::abs(two.value_1 - expected_1) <= 0.051, qPrintable(at));
                QVERIFY2(std::abs(two.mean - (expected_1 + expected_2) / 2) <= 0.051, qPrintable(at));
                QCOMPARE(two.dt, (two.idx_1 - two.idx_2) / 5);
                QVERIFY2(std::abs(two.dt - one.dt) <= 2, qPrintable(at));
                ++tried;
            }
        }
        QCOMPARE(tried, 66);
    }

    // A log of one sample: at both ratios the right pointer starts on it,
    // left of the plot's right edge, and reads its value.
    void the_right_pointer_starts_on_a_lone_sample_at_both_ratios()
    {
        QVERIFY(show_chart_pages(*form, 7));
        arch_channel(0, QStringLiteral("moisture"), MEAS_SCALED, 0xFF0000);
        m_stat.arch_stat[0].smp_tab[216000] = 42.5f;
        for (const double ratio : {1.0, 1.5, 2.0}) {
            rebuild_at(ratio);
            QApplication::processEvents();
            QVERIFY2(ds().ptr_idx_1 == 216000, qPrintable(QStringLiteral("%1 at %2").arg(ds().ptr_idx_1).arg(ratio)));
            QVERIFY(ds().ptr_col_1 < ds().plot_w - 1);
            QCOMPARE(view()->grd_setup()->item(0, chart_setup_grid::COL_CURSOR_2)->text(), QStringLiteral("42.5%"));
        }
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
