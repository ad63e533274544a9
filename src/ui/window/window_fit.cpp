#include "window/window_fit.h"

#include <algorithm>

QRect fit_to_screen(const QRect& stored, const QRect& available, const QMargins& frame, const QSize& minimum)
{
    const QSize decoration(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize client = stored.size().boundedTo(available.size() - decoration).expandedTo(minimum);
    const QSize outer = client + decoration;
    // Right and bottom edges first, then left and top, so a frame larger than
    // the screen keeps its title bar reachable.
    const int x = std::max(std::min(stored.x(), available.x() + available.width() - outer.width()), available.x());
    const int y = std::max(std::min(stored.y(), available.y() + available.height() - outer.height()), available.y());
    return {QPoint(x, y), client};
}
