// Layout of a chart image and its scales: plot area limits, samples per
// column, grid steps and the value-to-pixel mapping.

#include "chart/chart_columns.h"
#include "chart/chart_layout.h"
#include "chart/view_end_margin.h"
#include "chart_fixture.h"

#include <cmath>

namespace {

using ChartLayout = chart_fixture;

QImage canvas_image(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST_F(ChartLayout, PlotWidthIsHeldBetweenTwoDivisionsAnd2999Pixels)
{
    struct row {
        int img_w;
        int img_h;
    };
    for (const row r : {row{50, 40}, row{1920, 700}, row{5000, 700}}) {
        QImage img = canvas_image(r.img_w, r.img_h);
        image_canvas canvas(img);
        set_geometry(CHART_ARCH, canvas);
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        SCOPED_TRACE(r.img_w);
        EXPECT_EQ(ds.plot_w, ds.plot_right - ds.plot_left);
        EXPECT_GE(ds.plot_w, 200);
        EXPECT_LE(ds.plot_w, PLOT_W_MAX);
        EXPECT_GE(ds.plot_bottom - ds.plot_top, 120);
        EXPECT_GT(ds.plot_left, ds.t_axis_x);
        EXPECT_GT(ds.t_axis_x, ds.digit_half_w);
        if (r.img_w == 50) {
            EXPECT_EQ(ds.plot_w, 200);   // partly outside the image
            EXPECT_EQ(ds.plot_bottom - ds.plot_top, 120);
        }
        if (r.img_w == 5000) {
            EXPECT_EQ(ds.plot_w, PLOT_W_MAX);
        }
        if (r.img_w == 1920) {
            EXPECT_LT(ds.plot_right, 1920);
            EXPECT_EQ(ds.plot_bottom, 700 - (ds.label_h / 2 + ds.label_h) + 2);
        }
    }
}

TEST_F(ChartLayout, PageMeasuresWidenTheMargins)
{
    QImage img = canvas_image(1000, 500);
    image_canvas canvas(img);
    chart_page_metrics[CHART_LIVE] = {200, 150};
    set_geometry(CHART_LIVE, canvas);
    chart_page_metrics[CHART_LIVE] = {};
    EXPECT_EQ(draw_stat[CHART_LIVE].plot_left, 212);
    EXPECT_EQ(draw_stat[CHART_LIVE].plot_right, 1000 - 162);
}

// On a scaled screen the image has device pixels: page measures, margins,
// fonts and grid spacing grow by the ratio, so the chart keeps its look and
// covers the same time per division.
TEST_F(ChartLayout, DevicePixelRatioScalesPageMeasuresFontsAndGrid)
{
    struct row {
        double ratio;
        int img_w;   // 1000 page pixels
        int div_x;
        int div_y;
    };
    for (const row r : {row{1.0, 1000, 100, 60}, row{1.5, 1500, 150, 90}, row{2.0, 2000, 200, 120}}) {
        SCOPED_TRACE(r.ratio);
        set_chart_image_size(CHART_LIVE, 1000, 500, r.ratio);
        EXPECT_EQ(chart_image(CHART_LIVE).size(), QSize(r.img_w, int(500 * r.ratio)));
        EXPECT_EQ(chart_pixel_div_x(CHART_LIVE), r.div_x);
        EXPECT_EQ(chart_pixel_div_y(CHART_LIVE), r.div_y);

        chart_page_metrics[CHART_LIVE].ptr_strip_left = 200;
        chart_page_metrics[CHART_LIVE].rmax_box_w = 150;
        image_canvas canvas(chart_image(CHART_LIVE), r.ratio);
        set_geometry(CHART_LIVE, canvas);
        const t_draw_stat& ds = draw_stat[CHART_LIVE];
        EXPECT_EQ(ds.plot_left, std::lround(212 * r.ratio));
        EXPECT_EQ(ds.plot_right, r.img_w - std::lround(162 * r.ratio));

        // Texts keep their size on screen: the line height grows with the ratio.
        QImage plain = canvas_image(10, 10);
        image_canvas unscaled(plain);
        unscaled.set_font(QStringLiteral("Arial"), 8);
        EXPECT_NEAR(ds.label_h, unscaled.text_height(QStringLiteral("100.0 %")) * r.ratio, 2.0);

        // The same time per division in fit mode and from the table.
        draw_stat[CHART_LIVE].time_scale_idx = 2;
        set_time_scale(CHART_LIVE);
        EXPECT_DOUBLE_EQ(ds.smp_per_px * r.ratio, time_scale_tab[ds.time_scale_idx] * 5.0 / 100);
    }
    set_chart_image_size(CHART_LIVE, 1, 1, 1.0);
    chart_page_metrics[CHART_LIVE] = {};
}

// The live chart: its view ends on the newest sample, without the off-line
// chart's margin after it.
TEST_F(ChartLayout, TimeScaleFitsTheViewOrTakesTheTableEntry)
{
    t_draw_stat& ds = draw_stat[CHART_LIVE];
    ds.plot_left = 50;
    ds.plot_right = 1850;   // 1800 columns
    ds.plot_top = 6;
    ds.plot_bottom = 606;
    ds.h_max = 100;
    ds.t_max = 100;
    ds.r_max = R_HIGHEST;

    // 20 s per division at 100 pixels: exactly one sample per column.
    ds.time_scale_idx = 1;
    set_time_scale(CHART_LIVE);
    EXPECT_EQ(ds.sec_per_div, 20);
    EXPECT_EQ(ds.smp_per_px, 1.0);

    // Fit: a whole day on 1800 columns.
    ds.time_scale_idx = 0;
    ds.view_start = 0;
    ds.view_end = 431999;
    set_time_scale(CHART_LIVE);
    EXPECT_EQ(ds.sec_per_div, static_cast<int>(431999.0 / 1800 * 100 / 5.0) + 1);
    EXPECT_EQ(ds.time_scale_idx, 0);
    EXPECT_DOUBLE_EQ(ds.smp_per_px, ds.sec_per_div * 5.0 / 100);

    // A short view falls back to the first entry.
    ds.view_end = 1000;
    set_time_scale(CHART_LIVE);
    EXPECT_EQ(ds.sec_per_div, 20);
    EXPECT_EQ(ds.time_scale_idx, 1);

    // Without data the chart shows 20 s per division; a bad index means fit.
    ds.no_data = true;
    ds.time_scale_idx = 9;
    set_time_scale(CHART_LIVE);
    EXPECT_EQ(ds.sec_per_div, 20);
    ds.no_data = false;
    ds.time_scale_idx = 12;
    ds.view_end = 431999;
    set_time_scale(CHART_LIVE);
    EXPECT_EQ(ds.time_scale_idx, 0);
}

// A following chart in fit mode is redrawn every second without a rescan:
// each redraw places the view at its drawn length, and the time scale must
// come out the same from it, for plot widths that are multiples of 10 too.
// The off-line chart's view, reaching its newest sample, holds the margin
// after it as well, and keeps its scale over redraws the same way.
TEST_F(ChartLayout, FitScaleStaysPutOverRedraws)
{
    common_setup.pixel_div_x = 100;
    for (const int chart : {CHART_LIVE, CHART_ARCH}) {
        t_draw_stat& ds = draw_stat[chart];
        ds.plot_top = 6;
        ds.plot_bottom = 606;
        ds.h_max = 100;
        ds.t_max = 100;
        ds.r_max = R_HIGHEST;
        for (const int plot_w : {800, 1000, 1230, 937}) {
            SCOPED_TRACE(testing::Message() << "chart " << chart << " plot " << plot_w);
            ds.plot_left = 50;
            ds.plot_right = 50 + plot_w;
            ds.plot_w = plot_w;
            ds.no_data = false;
            ds.data_first = 1000;
            ds.data_last = 107000;
            ds.view_start = ds.data_first;
            ds.view_end = ds.data_last;
            ds.time_scale_idx = 0;
            set_time_scale(chart);
            const int32_t first = ds.sec_per_div;
            const int64_t span = ds.data_last - ds.data_first;
            const double smaller = (first - 1) * 5.0 / 100;
            const int32_t margin = end_margin_samples(chart, ds.smp_per_px);
            EXPECT_EQ(margin > 0, chart == CHART_ARCH);
            // The scale fits the span and the margin: the smallest one whose
            // drawn length holds them.
            EXPECT_GE(std::lround(plot_w * ds.smp_per_px), span + margin);
            EXPECT_LT(std::lround(plot_w * smaller), span + end_margin_samples(chart, smaller));
            for (int second = 0; second < 600; ++second) {
                fill_columns(chart);   // places the view at the drawn length
                ds.view_end += 5;      // the follow step moves the view on
                ds.view_start += 5;
                ds.data_last += 5;
                set_time_scale(chart);
                ASSERT_EQ(ds.sec_per_div, first) << "after " << second << " s";
                ASSERT_EQ(ds.time_scale_idx, 0);
            }
            // The data's first sample stays in the view.
            fill_columns(chart);
            EXPECT_LE(ds.view_start, ds.data_first + 600 * 5);
        }
    }
}

TEST_F(ChartLayout, ValueScaleSteps)
{
    t_draw_stat& ds = draw_stat[CHART_ARCH];
    common_setup.pixel_div_y = 50;
    ds.plot_top = 10;

    // 0 .. 100 % on 300 pixels: 20 % every 60 pixels.
    ds.plot_bottom = 310;
    ds.h_min = 0;
    ds.h_max = 100;
    set_value_axis(CHART_ARCH, SCALE_H);
    EXPECT_FLOAT_EQ(ds.h_grid, 20.0f);
    EXPECT_EQ(ds.h_grid_px, 60);
    EXPECT_NEAR(ds.h_per_px, 0.3333f, 1e-4);

    // 20.0 .. 20.2 degC with ten divisions: the smallest step, 0.1 degC per division.
    ds.plot_bottom = 510;
    ds.t_min = 20.0f;
    ds.t_max = 20.2f;
    set_value_axis(CHART_ARCH, SCALE_T);
    EXPECT_FLOAT_EQ(ds.t_grid, 0.1f);
    EXPECT_EQ(ds.t_grid_px, 50);
    EXPECT_FLOAT_EQ(ds.t_per_px, 0.1f / 50);

    // Reduced steps of exactly 2, 3 and 5 go up to the next nice number.
    struct row {
        float r_max;
        float grid;
    };
    ds.plot_bottom = 510;   // ten divisions
    for (const row r : {row{20000, 3000}, row{30000, 5000}, row{50000, 10000}, row{1048574, 200000}, row{1000, 100}}) {
        ds.r_min = 0;
        ds.r_max = r.r_max;
        set_value_axis(CHART_ARCH, SCALE_R);
        SCOPED_TRACE(r.r_max);
        EXPECT_FLOAT_EQ(ds.r_grid, r.grid);
        EXPECT_EQ(ds.r_grid_px, static_cast<int>(std::llround(500.0 * r.grid) / std::llround(r.r_max)));
    }
}

TEST_F(ChartLayout, ValueToPixelRoundsTiesToEvenAndStopsAtZero)
{
    struct row {
        float v;
        float minimum;
        float per_px;
        int32_t px;
    };
    for (const row r : {row{10.0f, 0, 1.0f, 10}, row{2.5f, 0, 1.0f, 2}, row{3.5f, 0, 1.0f, 4},
                        row{-5.0f, 0, 1.0f, 0}, row{50.0f, 0, 0.3333333f, 150}, row{1e9f, 0, 1e-3f, 1000000}}) {
        EXPECT_EQ(value_to_px(r.v, r.minimum, r.per_px), r.px) << r.v;
    }
}

TEST_F(ChartLayout, FirstGridOffset)
{
    struct row {
        double g;
        double v;
        double offset;
    };
    for (const row r : {row{20, 0, 0}, row{20, 40, 0}, row{20, 30, 10}, row{20, -30, 10}, row{20, -20, 20},
                        row{0.1, 20.05, 0.05}, row{2000, 498000, 0}}) {
        EXPECT_NEAR(first_grid_offset(r.g, r.v), r.offset, 1e-6) << r.g << " " << r.v;
    }
}

} // namespace
