#pragma once
// The program's icon, drawn in code so that every size is sharp: a light
// water drop with a chart line on a blue rounded square. The same shapes are
// written as an SVG document for the desktop's scalable icon, so the launcher
// and the window show one picture.

#include <QIcon>
#include <QImage>
#include <QString>

// The icon as a square image of `size` device-independent pixels at the given
// device pixel ratio (the image holds size * ratio pixels a side).
QImage draw_program_icon(int size, qreal device_pixel_ratio = 1.0);

// The window and application icon: the drawing at the usual sizes.
QIcon program_icon();

// The same picture as a scalable SVG document.
QString program_icon_svg();
