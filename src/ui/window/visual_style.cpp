/*
 * Builds the slate palettes from twelve colours each and installs one of them with the Fusion
 * style. apply_visual_style judges the desktop's palette with is_dark_palette, then sets the style
 * and the matching palette. make_palette spreads the colours over the palette roles. It reuses the
 * text colour for several roles and gives disabled text and disabled edit fields values of their
 * own.
 */
#include "window/visual_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace {

// The palette functions pass these by position, so the field order here is the order of the
// colours in each brace list below.
struct slate_colours {
    QColor window, window_text, base, alternate_base, button, light, midlight, mid, dark, shadow, highlight,
        disabled_text;
};

QPalette make_palette(const slate_colours& c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.window_text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternate_base);
    // Text and ButtonText share the window text colour, so edit boxes and buttons read the same as
    // labels.
    p.setColor(QPalette::Text, c.window_text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.window_text);
    p.setColor(QPalette::Light, c.light);
    p.setColor(QPalette::Midlight, c.midlight);
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Dark, c.dark);
    p.setColor(QPalette::Shadow, c.shadow);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE0));
    p.setColor(QPalette::ToolTipText, Qt::black);
    // Placeholder text takes the disabled grey, so a hint stands apart from typed text.
    p.setColor(QPalette::PlaceholderText, c.disabled_text);
    p.setColor(QPalette::Disabled, QPalette::WindowText, c.disabled_text);
    p.setColor(QPalette::Disabled, QPalette::Text, c.disabled_text);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, c.disabled_text);
    // A disabled edit box takes the window colour, as the style draws it,
    // so it does not look like one waiting for input.
    p.setColor(QPalette::Disabled, QPalette::Base, c.window);
    p.setColor(QPalette::Disabled, QPalette::AlternateBase, c.window);
    return p;
}

} // namespace

bool is_dark_palette(const QPalette& palette)
{
    // HSL lightness runs from 0 to 255. The dark slate window (0x2B, 0x31, 0x39) gives (0x39 +
    // 0x2B) / 2 = 50, and the light one (0xE6, 0xEA, 0xEF) gives 234.
    return palette.color(QPalette::Window).lightness() < 128;
}

QPalette light_slate_palette()
{
    return make_palette({QColor(0xE6, 0xEA, 0xEF), QColor(0x1E, 0x25, 0x2D), QColor(0xFB, 0xFC, 0xFD),
                         QColor(0xEE, 0xF1, 0xF5), QColor(0xDC, 0xE2, 0xE9), Qt::white, QColor(0xF2, 0xF4, 0xF7),
                         QColor(0xA9, 0xB4, 0xC2), QColor(0x70, 0x80, 0x90), QColor(0x3A, 0x44, 0x50),
                         QColor(0x4A, 0x6F, 0x94), QColor(0x8A, 0x94, 0xA0)});
}

QPalette dark_slate_palette()
{
    // Mid stays light enough for the black name of the selected device panel.
    return make_palette({QColor(0x2B, 0x31, 0x39), QColor(0xE2, 0xE7, 0xED), QColor(0x1F, 0x24, 0x2A),
                         QColor(0x27, 0x2D, 0x34), QColor(0x3A, 0x42, 0x4D), QColor(0x4E, 0x58, 0x65),
                         QColor(0x36, 0x3E, 0x48), QColor(0x8F, 0x9C, 0xAD), QColor(0x1A, 0x1E, 0x23),
                         QColor(0x0E, 0x10, 0x13), QColor(0x4F, 0x7F, 0xB0), QColor(0x7C, 0x86, 0x92)});
}

void apply_visual_style(QApplication& app)
{
    // The platform theme's palette, before ours replaces it.
    const bool dark = is_dark_palette(QApplication::palette());
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app.setPalette(dark ? dark_slate_palette() : light_slate_palette());
}
