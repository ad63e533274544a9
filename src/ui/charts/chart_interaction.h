#pragma once
// Working a chart page with the mouse: dragging a rectangle over the chart
// zooms into it (time span and all three value scales); the two pointers in
// the strip above the plot mark two instants, and the setup grid shows each
// channel's value at both and the mean between them, with the time difference
// in the page's label; the scroll bar moves the view through the day. The
// right button on the chart asks for the chart popup menu. The main window
// owns one per chart page and calls it after every rebuild.

#include <QObject>
#include <QPoint>

class QEvent;
class chart_view;

class chart_interaction : public QObject {
    Q_OBJECT

public:
    explicit chart_interaction(chart_view& view);

    // After a rebuild: the scroll bar (with upd_scr_bar) and the pointers,
    // back on their starting places with their values (restore_ptr).
    void redrawn(bool upd_scr_bar);
    // After the live chart moved on: the scroll bar and the pointer values;
    // the pointers stay where they are.
    void followed();

    // Both pointers onto their starting places: pointer 2 on the plot's left
    // edge, pointer 1 on its right edge or, off-line, on the newest sample
    // (right_pointer_home).
    void reset_pointer();
    // Reads the pointer positions, places their lines, fills the grid's
    // value columns and the time difference label.
    void upd_pointers();
    // The scroll bar from the view.
    void upd_scroll_bar();
    // The page's scroll bar (scr_live or scr_arch) moved: the view follows.
    void scroll_bar_moved(int position);

    // Distance from a pointer picture's left edge to its tip, in the page's
    // coordinates (the strip's left plus half the picture's width).
    int tip_offset() const;
    // The page x (within the image) of a pointer line that reads the sample
    // of plot column `col`.
    int page_x_reading(int32_t col) const;

signals:
    // The view was moved by the operator (zoom or scroll bar): the live
    // chart's play and stop buttons follow.
    void view_moved(int draw_idx);
    // The right button went down on the chart at `global` (screen position).
    void context_wanted(int draw_idx, QPoint global);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool image_mouse(QEvent* event);
    bool pointer_mouse(int n, QEvent* event);
    // Image pixels of the chart as pixels of the page (the image has the
    // device pixels of its control).
    double page_px(int image_px) const;

    chart_view& view_;
    int draw_idx_;
    QPoint anchor_;              // zoom rectangle corner, page coordinates
    bool dragging_ = false;      // a pointer follows the mouse
    int drag_ptr_ = 0;           // 1 or 2
    int press_screen_x_ = 0;
    int press_left_ = 0;
};
