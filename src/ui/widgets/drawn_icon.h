#pragma once
// An icon drawn in code at the size and device pixel ratio it is shown at, so
// that it is sharp at 100 %, 150 % and 200 % scaling alike. The drawing gets a
// painter whose coordinates span the icon's device-independent square (or
// rectangle) and draws with vector operations.

#include <QIcon>
#include <QPixmap>
#include <QSizeF>

#include <functional>

using picture_drawing = std::function<void(QPainter& painter, QSizeF size)>;

// The drawing as a pixmap of `size` device-independent pixels at `dpr`.
QPixmap draw_picture(const picture_drawing& drawing, QSize size, qreal dpr);

// The same picture in grey that stands back from the window (light grey on a
// light palette, dark grey on a dark one): the look of a tool-bar command
// that is not available.
QPixmap grey_picture(const QPixmap& picture);

// An icon that draws itself at every requested size; `grey` gives the greyed
// look in every mode.
QIcon drawn_icon(picture_drawing drawing, bool grey = false);
