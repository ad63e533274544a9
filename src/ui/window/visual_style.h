#pragma once
// The look of the program: a slate theme over the Fusion style. It follows
// the desktop: light slate on a light desktop, dark slate when the desktop's
// palette (what the platform theme reports at start) is dark. The charts keep
// their white canvas either way; they do not take their colours from here.

#include <QPalette>

class QApplication;

// True for a palette whose window colour is dark.
bool is_dark_palette(const QPalette& palette);

// The two slate palettes.
QPalette light_slate_palette();
QPalette dark_slate_palette();

// Fusion with the slate palette that matches the desktop's current palette.
void apply_visual_style(QApplication& app);
