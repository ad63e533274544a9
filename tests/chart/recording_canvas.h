/*
 * The recorder keeps the current point and the pen: set_pen only stores width, colour and style,
 * move_to only moves the point, and each line_to records one segment from the current point with
 * the pen set last, then makes its end the new point. Call set_pen before the line_to calls it
 * should apply to; until then lines get width 1, colour 0 and a solid style. Texts go into `texts`
 * in drawing order. Fonts, fills, brushes and rectangles leave no record.
 */
#pragma once
// A canvas that records what is drawn on it (texts with their positions,
// lines with their pen), measuring text with a fixed-width rule: every
// character 6 pixels wide, every text 13 pixels high.

#include "chart/chart_canvas.h"

#include <QString>
#include <vector>

class recording_canvas final : public chart_canvas {
public:
    struct text_rec {
        int x, y;
        QString text;
    };
    struct line_rec {
        int x1, y1, x2, y2;
        int width;
        int32_t rgb;
        pen_style_t style;
    };

    recording_canvas(int w, int h) : w_(w), h_(h) {}

    int width() const override { return w_; }
    int height() const override { return h_; }
    void set_font(const QString&, int, int) override {}
    int text_width(const QString& text) override { return 6 * static_cast<int>(text.size()); }
    int text_height(const QString&) override { return 13; }
    void set_brush(int32_t) override {}
    void fill_rect(int, int, int, int) override {}
    void set_pen(int width, int32_t rgb, pen_style_t style) override
    {
        pen_width_ = width;
        pen_rgb_ = rgb;
        pen_style_ = style;
    }
    void move_to(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }
    void line_to(int x, int y) override
    {
        lines.push_back({x_, y_, x, y, pen_width_, pen_rgb_, pen_style_});
        x_ = x;
        y_ = y;
    }
    void rectangle(int, int, int, int) override {}
    void set_text_color(int32_t) override {}
    void text_out(int x, int y, const QString& text) override { texts.push_back({x, y, text}); }

    // Gives the first text drawn with exactly this string, or null when none was drawn.
    const text_rec* find_text(const QString& text) const
    {
        for (const text_rec& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }

    std::vector<text_rec> texts;
    std::vector<line_rec> lines;

private:
    int w_, h_;
    int x_ = 0, y_ = 0;
    int pen_width_ = 1;
    int32_t pen_rgb_ = 0;
    pen_style_t pen_style_ = pen_style_t::solid;
};
