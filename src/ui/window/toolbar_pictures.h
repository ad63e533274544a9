#pragma once
// The tool bar's pictures, drawn in code at any size and scaling, in the
// order of the tool-bar bits: load, save, new device, read configuration,
// write configuration, CSV export, bitmap export, stop, play.

#include "widgets/drawn_icon.h"

#include <QSize>

// The size of a tool-bar picture in page pixels; the drawings are laid out on
// a square of this many units.
inline constexpr QSize TOOL_PICTURE_SIZE{24, 24};

// Drawing of button k (0 .. TOOL_BUTTONS - 1); an empty drawing otherwise.
picture_drawing toolbar_picture(int k);

// The picture of button k as an icon: its active look, or the greyed one.
QIcon toolbar_icon(int k, bool active);
