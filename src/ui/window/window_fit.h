#pragma once
// Fits a stored window placement to the screen the window opens on: a size
// and position saved on a larger screen (or a screen no longer there) would
// put parts of the window out of reach.

#include <QMargins>
#include <QRect>
#include <QSize>

// The frame position (top-left) and client size for a window stored at
// `stored` (frame top-left, client size) on a screen whose free area is
// `available`, with window decorations `frame` around the client area: the
// size shrinks to what fits, never below `minimum`, and the position moves so
// the whole frame lies on the screen (the top-left corner stays on it when
// even the minimum does not fit).
QRect fit_to_screen(const QRect& stored, const QRect& available, const QMargins& frame, const QSize& minimum);
