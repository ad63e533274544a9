#pragma once
// The drawing surface of the charts and of the calibration diagram: a small
// 2-D canvas with a font, a brush, a pen and a current point, in the manner of
// a window's device context. The chart code draws only through it, so it runs
// and is tested without any window; image_canvas draws into a QImage.
//
// Coordinates are image pixels, x to the right and y downward. Colours are RGB
// values 0xRRGGBB (bits above 23 are ignored), as t_dsp_chan::color holds them.

#include <QString>
#include <cstdint>

enum class pen_style_t { solid, dash };

enum font_style_t : int {
    FONT_REGULAR = 0,
    FONT_BOLD = 1,
    FONT_ITALIC = 2,
    FONT_UNDERLINE = 4,
};

constexpr int32_t CLR_WHITE = 0xFFFFFF;
constexpr int32_t CLR_BLACK = 0x000000;
constexpr int32_t CLR_GREY = 0x808080;     // RGB 128,128,128
constexpr int32_t CLR_SILVER = 0xC0C0C0;   // RGB 192,192,192

class chart_canvas {
public:
    virtual ~chart_canvas() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;

    // The font asked for by name, size in points and style; the font system
    // substitutes a similar face when the name is not installed.
    virtual void set_font(const QString& name, int point_size, int style = FONT_REGULAR) = 0;
    // Extent of a text in the current font: the advance width and the line
    // height (ascent + descent).
    virtual int text_width(const QString& text) = 0;
    virtual int text_height(const QString& text) = 0;

    // The brush fills rectangles and the background of texts; white at first.
    virtual void set_brush(int32_t rgb) = 0;
    // Fills the pixels left <= x < right, top <= y < bottom with the brush.
    virtual void fill_rect(int left, int top, int right, int bottom) = 0;

    // The pen draws lines and rectangle outlines; at first solid black, width 1.
    virtual void set_pen(int width, int32_t rgb, pen_style_t style = pen_style_t::solid) = 0;
    virtual void move_to(int x, int y) = 0;
    // A line from the current point to (x, y), both end points included; (x, y)
    // becomes the current point.
    virtual void line_to(int x, int y) = 0;
    // A rectangle over left <= x < right, top <= y < bottom: the outline in the
    // pen on its outermost pixels, the inside filled with the brush.
    virtual void rectangle(int left, int top, int right, int bottom) = 0;

    // An ellipse inscribed in the box left <= x < right, top <= y < bottom:
    // the outline in the pen, the inside filled with the brush. A canvas
    // without an ellipse of its own draws the outline as a polygon of lines.
    virtual void ellipse(int left, int top, int right, int bottom);

    // The colour of texts; black at first.
    virtual void set_text_color(int32_t rgb) = 0;
    // Draws a text in the text colour with the top-left corner of its line box
    // at (x, y), on a background of the brush colour.
    virtual void text_out(int x, int y, const QString& text) = 0;
};
