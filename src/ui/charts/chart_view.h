#pragma once
// One chart page (Online view or Off-line analysis): the page's controls from
// its form, the chart rebuild around the core drawing (create_draw), the
// scale boxes, grid and unit boxes, autoscale, zoom and default-scaling
// buttons, and for the live chart the follow step of the timer. The main
// window owns one per chart; the chart interaction (zoom rectangle, pointers,
// scroll bar) hooks in through redrawn() and followed().

#include <QObject>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTableWidget;
class QWidget;
class chart_image_box;

class chart_view : public QObject {
    Q_OBJECT

public:
    // Builds the page's controls into `page` (tab_online for chart 0,
    // tab_offline for chart 1).
    chart_view(int draw_idx, QWidget* page);
    ~chart_view() override;

    int draw_idx() const { return draw_idx_; }

    // Rebuilds the chart: the core drawing (with `full_diag` a new scan of all
    // data), then redrawn(upd_scr_bar) for the scroll bar and pointers, then
    // the scale boxes.
    void create_draw(bool full_diag, bool upd_scr_bar);
    // Ranges and grid selection into the page's boxes (upd_in_progress set).
    void upd_scale_boxes();
    // The bitmap takes the size of the image control.
    void set_img_frame();
    // Shows the stored grid selection and temperature unit (after start-up
    // has read the settings into the chart).
    void show_settings();
    // Charts are drawn from start-up on; before, resizing draws nothing and
    // changing the unit rebuilds nothing.
    void set_started(bool started) { started_ = started; }
    bool started() const { return started_; }

    // The live chart's part of the once-a-second refresh: a new day rebuilds
    // the chart, new samples move it on.
    void follow_tick();

    // Handlers of the page's buttons, also for the menus and tests.
    // Fits the axis of `kind` (scale_kind_t) to the data in view.
    void auto_scale_axis(int kind);
    // One zoom step of the time axis, in or out.
    void zoom_view(bool zoom_out);
    // The chart's stored default scaling, when there is one.
    void apply_default_scaling();

    // Controls of the page.
    // The row of tools above the chart.
    QHBoxLayout* tools_row() const { return lay_tools_; }
    chart_image_box* img() const { return img_; }
    QWidget* pnl_top() const { return pnl_top_; }
    QLabel* img_ptr(int n) const { return n == 1 ? img_ptr_1_ : img_ptr_2_; }
    QFrame* bvl_ptr(int n) const { return n == 1 ? bvl_ptr_1_ : bvl_ptr_2_; }
    QFrame* bvl_frame() const { return bvl_frame_; }
    QScrollBar* scr() const { return scr_; }
    QLabel* x_lbl_tdiff() const { return x_lbl_tdiff_; }
    QTableWidget* grd_setup() const { return grd_setup_; }
    QComboBox* cmb_sel_grid() const { return cmb_sel_grid_; }
    QComboBox* x_cmb_sel_tunit() const { return x_cmb_sel_tunit_; }
    QPushButton* cmd_scale_t() const { return cmd_scale_t_; }
    // The caption of cmd_scale_t: its text of the text table followed by the
    // temperature unit chosen in x_cmb_sel_tunit. The only place it is made.
    void caption_temperature_scale();
    QPushButton* cmd_reset_scale() const { return cmd_reset_scale_; }
    // The zoom buttons of the time axis (x_cmd_zin_l / _a, x_cmd_zout_l / _a).
    QPushButton* zoom_in_button() const { return x_cmd_zin_; }
    QPushButton* zoom_out_button() const { return x_cmd_zout_; }
    // Scale box by Tag: 0 hmin, 1 hmax, 2 tmin, 3 tmax, 4 rmin, 5 rmax.
    QLineEdit* scale_box(int tag) const { return scale_boxes_[tag]; }

signals:
    // The chart was drawn anew; with upd_scr_bar the scroll bar follows the view.
    void redrawn(int draw_idx, bool upd_scr_bar);
    // The live chart moved on with new samples: scroll bar and pointer values.
    void followed(int draw_idx);
    // The chart needs a full rebuild with its menus and grid (upd_chart).
    void rebuild_wanted(int draw_idx);
    // A play request was taken by the follow step.
    void follow_state_changed();
    // The temperature unit box changed (after start-up).
    void unit_changed(int draw_idx);

private:
    void measure_page();
    void scale_box_left(QLineEdit* box);
    void cmb_sel_gridClick(int index);
    void choose_temp_unit(int index);

    int draw_idx_;
    bool started_ = false;
    QWidget* form_ = nullptr;
    QHBoxLayout* lay_tools_ = nullptr;
    chart_image_box* img_ = nullptr;
    QWidget* pnl_top_ = nullptr;
    QLabel* img_ptr_1_ = nullptr;
    QLabel* img_ptr_2_ = nullptr;
    QFrame* bvl_ptr_1_ = nullptr;
    QFrame* bvl_ptr_2_ = nullptr;
    QFrame* bvl_frame_ = nullptr;
    QScrollBar* scr_ = nullptr;
    QLabel* x_lbl_tdiff_ = nullptr;
    QTableWidget* grd_setup_ = nullptr;
    QComboBox* cmb_sel_grid_ = nullptr;
    QComboBox* x_cmb_sel_tunit_ = nullptr;
    QPushButton* cmd_scale_t_ = nullptr;
    QPushButton* cmd_reset_scale_ = nullptr;
    QPushButton* x_cmd_zin_ = nullptr;
    QPushButton* x_cmd_zout_ = nullptr;
    QLineEdit* scale_boxes_[6] = {};
};
