/*
 * Turns mouse events on a chart page into zooms, pointer moves and scrolls. The constructor
 * installs this object as event filter on the chart image and on both pointer pictures, and lets
 * the mouse pass through the frame and pointer lines that lie over them. Positions are kept in
 * page coordinates and turned into the bitmap's pixels with chart_image_px, and back with page_px.
 * upd_pointers writes the pointer columns and sample indices into the chart's draw_stat entry and
 * fills the setup grid from them. upd_in_progress marks scroll-bar changes made by code, so they
 * are not taken for the operator's.
 */
#include "charts/chart_interaction.h"

#include "charts/chart_image_box.h"
#include "charts/chart_setup_grid.h"
#include "charts/chart_view.h"
#include "widgets/update_guard.h"

#include "chart/chart_layout.h"
#include "chart/chart_pointers.h"
#include "chart/chart_scroll.h"
#include "chart/chart_zoom.h"
#include "chart/draw_stat.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>

namespace {

// Below this size in either direction a rectangle does not zoom.
constexpr int ZOOM_MIN_PX = 5;

// Writes a cell only when its text differs, creating a read-only item when needed; an empty text
// never creates an item.
void set_text_if_changed(QTableWidget* grid, int row, int col, const QString& text)
{
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        if (text.isEmpty())
            return;
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, col, item);
    }
    if (item->text() != text)
        item->setText(text);
}

}

chart_interaction::chart_interaction(chart_view& view)
    : QObject(&view), view_(view), draw_idx_(view.draw_idx())
{
    view_.img()->installEventFilter(this);
    // The frame and the pointer lines lie over the chart; the mouse goes through them.
    for (QWidget* over : {static_cast<QWidget*>(view_.bvl_frame()), static_cast<QWidget*>(view_.bvl_ptr(1)),
                          static_cast<QWidget*>(view_.bvl_ptr(2))})
        over->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pointer pictures are dragged sideways, so they get the filter and the horizontal-resize
    // cursor.
    for (int n = 1; n <= 2; ++n) {
        view_.img_ptr(n)->installEventFilter(this);
        view_.img_ptr(n)->setCursor(Qt::SizeHorCursor);
    }
    connect(view_.scr(), &QScrollBar::valueChanged, this, &chart_interaction::scroll_bar_moved);
    connect(&view_, &chart_view::redrawn, this, [this](int, bool upd_scr_bar) { redrawn(upd_scr_bar); });
    connect(&view_, &chart_view::followed, this, [this](int) { followed(); });
}

double chart_interaction::page_px(int image_px) const
{
    // With a pixel_ratio of 1.5, image pixel 300 is page pixel 200.
    return image_px / chart_page_metrics[draw_idx_].pixel_ratio;
}

int chart_interaction::tip_offset() const
{
    // With the strip at x 10 and a picture 16 wide, a picture at x 100 has its tip at page x 118.
    return view_.pnl_top()->geometry().left() + view_.img_ptr(1)->width() / 2;
}

void chart_interaction::redrawn(bool upd_scr_bar)
{
    if (upd_scr_bar)
        upd_scroll_bar();
    // The pointers go back to their starting places before upd_pointers reads them, so the values
    // belong to the new drawing.
    reset_pointer();
    upd_pointers();
}

void chart_interaction::followed()
{
    upd_scroll_bar();
    upd_pointers();
}

void chart_interaction::reset_pointer()
{
    dragging_ = false;
    const t_draw_stat& ds = draw_stat[draw_idx_];
    const QRect img = view_.img()->geometry();
    // Rounded outward, so that the pointers read the plot's edge columns.
    const int32_t home = right_pointer_home(draw_idx_);
    // A home at or past plot_w has no column to find, so the line goes to the plot's right edge;
    // otherwise page_x_reading picks a page x that reads the home column.
    const int right = home >= ds.plot_w ? int(std::ceil(page_px(ds.plot_right))) : page_x_reading(home);
    // Index 0 is unused, so edges[n] belongs to pointer n: pointer 1 right, pointer 2 on the left
    // edge.
    const int edges[3] = {0, right, int(std::floor(page_px(ds.plot_left)))};
    const int top = int(std::floor(page_px(ds.plot_top)));
    // At least one pixel high, even for a plot without height.
    const int height = std::max(1, int(std::ceil(page_px(ds.plot_bottom - ds.plot_top))));
    for (int n = 1; n <= 2; ++n) {
        QFrame* line = view_.bvl_ptr(n);
        line->setGeometry(edges[n] + img.left(), top + img.top(), 1, height);
        line->show();
        line->raise();
        QLabel* ptr = view_.img_ptr(n);
        // The picture moves so that its tip sits on its line; its y stays.
        ptr->move(line->x() - tip_offset(), ptr->y());
        ptr->show();
    }
}

int chart_interaction::page_x_reading(int32_t col) const
{
    // On a scaled desktop a page pixel spans more than one column: of the two
    // page pixels about the column, one that reads the column's sample.
    const t_draw_stat& ds = draw_stat[draw_idx_];
    const double x = page_px(ds.plot_left + col);
    const int32_t wanted = pointer_sample(draw_idx_, col);
    // The rounded x is tried first, then both neighbours; a column at x 200.33 tries 200, 200 and
    // 201. When none reads the wanted sample, the rounded x is used.
    for (const int candidate : {int(std::lround(x)), int(std::floor(x)), int(std::ceil(x))})
        if (pointer_sample(draw_idx_, chart_image_px(draw_idx_, candidate) - ds.plot_left) == wanted)
            return candidate;
    return int(std::lround(x));
}

void chart_interaction::upd_pointers()
{
    t_draw_stat& ds = draw_stat[draw_idx_];
    const QRect img = view_.img()->geometry();
    const int tip = tip_offset();
    const int top = int(std::floor(page_px(ds.plot_top)));
    const int height = std::max(1, int(std::ceil(page_px(ds.plot_bottom - ds.plot_top))));
    int cols[3] = {0, 0, 0};
    for (int n = 1; n <= 2; ++n) {
        QLabel* ptr = view_.img_ptr(n);
        // The column under each tip is clamped to 0..plot_w, so a pointer beyond the plot reads
        // its edge column; the max keeps the range valid when plot_w is negative.
        const int col = std::clamp(chart_image_px(draw_idx_, tip + ptr->x() - img.left()) - ds.plot_left, 0,
                                   std::max(0, ds.plot_w));
        cols[n] = col;
        QFrame* line = view_.bvl_ptr(n);
        line->setGeometry(int(std::lround(page_px(ds.plot_left + col))) + img.left(), top + img.top(), 1, height);
        line->show();
        ptr->show();
    }
    ds.ptr_col_1 = cols[1];
    ds.ptr_col_2 = cols[2];
    // The sample indices follow from the columns; the grid and the label below read them.
    ds.ptr_idx_1 = pointer_sample(draw_idx_, ds.ptr_col_1);
    ds.ptr_idx_2 = pointer_sample(draw_idx_, ds.ptr_col_2);

    QTableWidget* grid = view_.grd_setup();
    const t_dsp_chan* chans = draw_idx_ == CHART_LIVE ? common_setup.dsp_chan_live : common_setup.dsp_chan_arch;
    // The loop stops at the first inactive channel, so only the leading run of active slots is
    // shown; rows past the grid's count are left alone.
    for (int chan = 0; chan < DSP_CHAN_COUNT && chans[chan].active; ++chan) {
        if (chan >= grid->rowCount())
            break;
        set_text_if_changed(grid, chan, chart_setup_grid::COL_CURSOR_2,
                            pointer_value_text(draw_idx_, chan, ds.ptr_idx_1, 1));
        set_text_if_changed(grid, chan, chart_setup_grid::COL_CURSOR_1,
                            pointer_value_text(draw_idx_, chan, ds.ptr_idx_2, 0));
        set_text_if_changed(grid, chan, chart_setup_grid::COL_AVG,
                            pointer_mean_text(draw_idx_, chan, ds.ptr_idx_1, ds.ptr_idx_2));
    }
    view_.x_lbl_tdiff()->setText(get_msg_text(MSG_DT) + QString::number(pointer_seconds(draw_idx_)) + u's');
}

void chart_interaction::upd_scroll_bar()
{
    const t_scroll_bar bar = scroll_bar_for_view(draw_idx_);
    QScrollBar* scr = view_.scr();
    // setRange and setValue emit valueChanged; the flag makes scroll_bar_moved ignore that. Saving
    // and restoring it keeps an outer update's flag set.
    const bool was = upd_in_progress;
    upd_in_progress = true;
    if (bar.enabled) {
        scr->setRange(0, bar.max);
        // The page step is at least 1 and the single step a tenth of it: a page of 35 steps by 3.
        scr->setPageStep(std::max(1, bar.page));
        scr->setSingleStep(std::max(1, bar.page / 10));
        scr->setValue(bar.pos);
        scr->setEnabled(true);
    } else {
        scr->setEnabled(false);
    }
    upd_in_progress = was;
}

void chart_interaction::scroll_bar_moved(int position)
{
    if (upd_in_progress)
        return;
    // The view is moved from the position relative to the bar's maximum, then redrawn without a
    // new scan and without touching the bar, which already stands there.
    scroll_view_to(draw_idx_, view_.scr()->maximum(), position);
    view_.create_draw(false, false);
    emit view_moved(draw_idx_);
}

bool chart_interaction::eventFilter(QObject* watched, QEvent* event)
{
    // True from the handlers consumes the event; other objects get the default handling.
    if (watched == view_.img())
        return image_mouse(event);
    for (int n = 1; n <= 2; ++n)
        if (watched == view_.img_ptr(n))
            return pointer_mouse(n, event);
    return QObject::eventFilter(watched, event);
}

bool chart_interaction::image_mouse(QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QRect img = view_.img()->geometry();
    // Adding the image's top left gives page coordinates, the frame's own space.
    const QPoint p = img.topLeft() + mouse->position().toPoint();
    QFrame* frame = view_.bvl_frame();

    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::RightButton) {
            emit context_wanted(draw_idx_, mouse->globalPosition().toPoint());
            return true;
        }
        if (mouse->button() != Qt::LeftButton)
            return false;
        anchor_ = p;
        frame->setGeometry(anchor_.x(), anchor_.y(), 1, 1);
        frame->show();
        frame->raise();
        return true;
    }
    // Moves and releases count only while a rectangle begun by a left press is showing.
    if (!frame->isVisible())
        return false;
    if (type == QEvent::MouseMove) {
        const int left = std::min(p.x(), anchor_.x());
        const int top = std::min(p.y(), anchor_.y());
        // Width and height stay at least 1, so the frame does not vanish when the mouse is back on
        // the anchor.
        const int w = std::max(1, std::abs(p.x() - anchor_.x()));
        const int h = std::max(1, std::abs(p.y() - anchor_.y()));
        frame->setGeometry(left, top, w, h);
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    frame->hide();
    const QRect r = frame->geometry();
    // Under 5 page pixels in either direction nothing zooms, so a plain click does not zoom; the
    // event is still consumed.
    if (r.width() < ZOOM_MIN_PX || r.height() < ZOOM_MIN_PX)
        return true;
    const t_draw_stat& ds = draw_stat[draw_idx_];
    // The rectangle in the chart's image pixels.
    const int L = chart_image_px(draw_idx_, r.left() - img.left());
    const int R = chart_image_px(draw_idx_, r.left() - img.left() + r.width());
    const int T = chart_image_px(draw_idx_, r.top() - img.top());
    const int B = chart_image_px(draw_idx_, r.top() - img.top() + r.height());
    // The bounds are relative to the plot's right and bottom edges, one pixel wider on the left
    // and top: with plot_right 800, L 600 and R 700 the span is -201 to -100. Only a true result
    // redraws.
    if (zoom_to_rect(draw_idx_, L - ds.plot_right - 1, R - ds.plot_right, ds.plot_bottom - B,
                     ds.plot_bottom - T + 1)) {
        // The redraw keeps the scales without a new scan but sets the scroll bar to the new span.
        view_.create_draw(false, true);
        emit view_moved(draw_idx_);
    }
    return true;
}

bool chart_interaction::pointer_mouse(int n, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    QLabel* ptr = view_.img_ptr(n);
    if (type == QEvent::MouseButtonPress) {
        // A hidden pointer starts no drag.
        if (mouse->button() != Qt::LeftButton || !ptr->isVisible())
            return false;
        // The screen x is kept because the picture itself moves while dragged, so positions within
        // it would shift.
        press_screen_x_ = int(mouse->globalPosition().x());
        press_left_ = ptr->x();
        drag_ptr_ = n;
        dragging_ = true;
        return true;
    }
    // Moves and releases belong only to the pointer whose press started the drag.
    if (!dragging_ || drag_ptr_ != n)
        return false;
    if (type == QEvent::MouseMove) {
        int left = press_left_ + (int(mouse->globalPosition().x()) - press_screen_x_);
        // Pointer 1 stays right of pointer 2 and pointer 2 left of pointer 1,
        // by half a pointer's width.
        if (n == 1) {
            const QLabel* other = view_.img_ptr(2);
            // With pointer 2 at x 100 and 16 wide, pointer 1 goes no further left than 108.
            left = std::max(left, other->x() + other->width() / 2);
        } else {
            const QLabel* other = view_.img_ptr(1);
            left = std::min(left, other->x() - other->width() / 2);
        }
        ptr->move(left, ptr->y());
        upd_pointers();
        return true;
    }
    if (mouse->button() != Qt::LeftButton)
        return false;
    // The pointer snaps onto its line, which stays on the plot.
    dragging_ = false;
    // upd_pointers placed the line on the clamped column, so a picture dragged beyond the plot
    // jumps back onto it.
    ptr->move(view_.bvl_ptr(n)->x() - tip_offset(), ptr->y());
    return true;
}
