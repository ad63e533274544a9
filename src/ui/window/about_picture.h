#pragma once
// The picture of the information page (Image1) when no custom picture is
// supplied: the program's name over a transmitter wired to a chart with two
// curves, drawn in code at 740 x 528 device-independent pixels.

#include "widgets/drawn_icon.h"

#include <QSize>

inline constexpr QSize ABOUT_PICTURE_SIZE{740, 528};

void draw_about_picture(QPainter& painter, QSizeF size);
