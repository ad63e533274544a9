/*
 * Builds one chart page from the live or archive form and collects its controls, through
 * t_chart_page, into chart_view's fields. It then wires the page's buttons, boxes and lists to
 * operations on chart draw_idx_. Every change that alters the drawing ends in create_draw, which
 * rebuilds the core picture, repaints the image, emits redrawn and rewrites the scale boxes from
 * draw_stat. upd_in_progress marks values written by code, so the box and list handlers skip them.
 * started_ keeps resizes and unit changes from acting before start-up has finished.
 */
#include "charts/chart_view.h"

#include "charts/chart_image_box.h"
#include "charts/scale_check_text.h"
#include "dialogs/dlg_box.h"
#include "widgets/control_tag.h"
#include "widgets/numeric_key_filter.h"
#include "widgets/update_guard.h"

#include "chart/chart_build.h"
#include "chart/chart_layout.h"
#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "chart/scale_text.h"
#include "files/texts.h"
#include "model/shared_access.h"

#include "ui_chart_page_arch.h"
#include "ui_chart_page_live.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The picture of a pointer: a small arrow whose tip, at the horizontal
// centre of its bottom edge, points down onto the plot.
QPixmap pointer_picture(QSize size)
{
    QPixmap pix(size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QColor(64, 64, 64));
    p.setBrush(QColor(255, 200, 0));
    const int w = size.width();
    const int h = size.height();
    // Five points: the full top edge, both sides down to half height, then both meeting at the
    // bottom centre. A size of 11 × 9 gives (0,0), (10,0), (10,4), (5,8) and (0,4).
    const QPoint arrow[] = {{0, 0}, {w - 1, 0}, {w - 1, h / 2}, {w / 2, h - 1}, {0, h / 2}};
    p.drawPolygon(arrow, 5);
    return pix;
}

// The controls of a chart page, the same for both charts; each form names
// them after its chart.
struct t_chart_page {
    QHBoxLayout* lay_tools;
    chart_image_box* img;
    QWidget* pnl_top;
    QLabel* img_ptr_1;
    QLabel* img_ptr_2;
    QFrame* bvl_ptr_1;
    QFrame* bvl_ptr_2;
    QFrame* bvl_frame;
    QScrollBar* scr;
    QLabel* x_lbl_tdiff;
    QTableWidget* grd_setup;
    QComboBox* cmb_sel_grid;
    QComboBox* x_cmb_sel_tunit;
    QPushButton* cmd_scale_h;
    QPushButton* cmd_scale_t;
    QPushButton* cmd_scale_r;
    QPushButton* cmd_reset_scale;
    QPushButton* x_cmd_zin;
    QPushButton* x_cmd_zout;
    // By Tag: hmin, hmax, tmin, tmax, rmin, rmax.
    QLineEdit* scale_boxes[6];
};

// Each overload maps one form's differently named members onto the same struct, so the rest of the
// class never depends on which chart it shows.
t_chart_page page_controls(const Ui::chart_page_live& f)
{
    return {
        .lay_tools = f.lay_tools_live,
        .img = f.img_live,
        .pnl_top = f.pnl_top_live,
        .img_ptr_1 = f.img_ptr_live1,
        .img_ptr_2 = f.img_ptr_live2,
        .bvl_ptr_1 = f.bvl_ptr_live1,
        .bvl_ptr_2 = f.bvl_ptr_live2,
        .bvl_frame = f.bvl_frame_live,
        .scr = f.scr_live,
        .x_lbl_tdiff = f.x_lbl_tdiff_live,
        .grd_setup = f.grd_setup_live,
        .cmb_sel_grid = f.cmb_sel_grid_1,
        .x_cmb_sel_tunit = f.x_cmb_sel_tunit_1,
        .cmd_scale_h = f.cmd_scale_h_1,
        .cmd_scale_t = f.cmd_scale_t_1,
        .cmd_scale_r = f.cmd_scale_r_1,
        .cmd_reset_scale = f.cmd_reset_scale_1,
        .x_cmd_zin = f.x_cmd_zin_l,
        .x_cmd_zout = f.x_cmd_zout_l,
        .scale_boxes = {f.txt_hmin_1, f.txt_hmax_1, f.txt_tmin_1, f.txt_tmax_1, f.txt_rmin_1, f.txt_rmax_1},
    };
}

t_chart_page page_controls(const Ui::chart_page_arch& f)
{
    return {
        .lay_tools = f.lay_tools_arch,
        .img = f.img_arch,
        .pnl_top = f.pnl_top_arch,
        .img_ptr_1 = f.img_ptr_arch1,
        .img_ptr_2 = f.img_ptr_arch2,
        .bvl_ptr_1 = f.bvl_ptr_arch1,
        .bvl_ptr_2 = f.bvl_ptr_arch2,
        .bvl_frame = f.bvl_frame_arch,
        .scr = f.scr_arch,
        .x_lbl_tdiff = f.x_lbl_tdiff_arch,
        .grd_setup = f.grd_setup_arch,
        .cmb_sel_grid = f.cmb_sel_grid_2,
        .x_cmb_sel_tunit = f.x_cmb_sel_tunit_2,
        .cmd_scale_h = f.cmd_scale_h_2,
        .cmd_scale_t = f.cmd_scale_t_2,
        .cmd_scale_r = f.cmd_scale_r_2,
        .cmd_reset_scale = f.cmd_reset_scale_2,
        .x_cmd_zin = f.x_cmd_zin_a,
        .x_cmd_zout = f.x_cmd_zout_a,
        .scale_boxes = {f.txt_hmin_2, f.txt_hmax_2, f.txt_tmin_2, f.txt_tmax_2, f.txt_rmin_2, f.txt_rmax_2},
    };
}

// Sets up the chart's form in `content` and gives its controls.
t_chart_page set_up_page(int draw_idx, QWidget* content)
{
    // The Ui struct is local, but setupUi creates the widgets as children of `content`, so the
    // pointers taken from it stay valid after it goes.
    if (draw_idx == CHART_LIVE) {
        Ui::chart_page_live form;
        form.setupUi(content);
        return page_controls(form);
    }
    Ui::chart_page_arch form;
    form.setupUi(content);
    return page_controls(form);
}

} // namespace

chart_view::chart_view(int draw_idx, QWidget* page) : QObject(page), draw_idx_(draw_idx)
{
    // The form sits in its own widget, which fills the page with no margins.
    form_ = new QWidget(page);
    const t_chart_page c = set_up_page(draw_idx, form_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);

    lay_tools_ = c.lay_tools;
    img_ = c.img;
    pnl_top_ = c.pnl_top;
    img_ptr_1_ = c.img_ptr_1;
    img_ptr_2_ = c.img_ptr_2;
    bvl_ptr_1_ = c.bvl_ptr_1;
    bvl_ptr_2_ = c.bvl_ptr_2;
    bvl_frame_ = c.bvl_frame;
    scr_ = c.scr;
    x_lbl_tdiff_ = c.x_lbl_tdiff;
    grd_setup_ = c.grd_setup;
    cmb_sel_grid_ = c.cmb_sel_grid;
    x_cmb_sel_tunit_ = c.x_cmb_sel_tunit;
    cmd_scale_t_ = c.cmd_scale_t;
    cmd_reset_scale_ = c.cmd_reset_scale;
    x_cmd_zin_ = c.x_cmd_zin;
    x_cmd_zout_ = c.x_cmd_zout;
    // Boxes are stored in tag order 0 to 5. The lambda captures the box, so one handler serves all
    // six.
    for (int tag = 0; tag < 6; ++tag) {
        QLineEdit* box = c.scale_boxes[tag];
        scale_boxes_[tag] = box;
        new numeric_key_filter(box, true);
        connect(box, &QLineEdit::editingFinished, this, [this, box] { scale_box_left(box); });
    }

    img_ptr_1_->setPixmap(pointer_picture(img_ptr_1_->size()));
    img_ptr_2_->setPixmap(pointer_picture(img_ptr_2_->size()));
    // Stacking order: the frame above its siblings, then both pointer bevels above the frame.
    bvl_frame_->raise();
    bvl_ptr_1_->raise();
    bvl_ptr_2_->raise();

    // Before start-up a resize draws nothing. After it, the bitmap takes the new image size, then
    // the chart is rebuilt with the scroll bar following.
    connect(img_, &chart_image_box::resized, this, [this] {
        if (!started_)
            return;
        set_img_frame();
        create_draw(false, true);
    });
    connect(cmb_sel_grid_, &QComboBox::activated, this, &chart_view::cmb_sel_gridClick);
    connect(x_cmb_sel_tunit_, &QComboBox::activated, this, &chart_view::choose_temp_unit);
    connect(c.cmd_scale_h, &QPushButton::clicked, this, [this] { auto_scale_axis(KIND_H); });
    connect(c.cmd_scale_r, &QPushButton::clicked, this, [this] { auto_scale_axis(KIND_R); });
    connect(cmd_scale_t_, &QPushButton::clicked, this, [this] { auto_scale_axis(KIND_T); });
    connect(cmd_reset_scale_, &QPushButton::clicked, this, &chart_view::apply_default_scaling);
    connect(x_cmd_zin_, &QPushButton::clicked, this, [this] { zoom_view(false); });
    connect(x_cmd_zout_, &QPushButton::clicked, this, [this] { zoom_view(true); });
}

chart_view::~chart_view() = default;

void chart_view::measure_page()
{
    t_chart_page_metrics& m = chart_page_metrics[draw_idx_];
    // Horizontal offset of pnl_top from the image, both mapped into the form. It is stored with
    // the rmax box's width in chart_page_metrics for this chart.
    m.ptr_strip_left = pnl_top_->mapTo(form_, QPoint(0, 0)).x() - img_->mapTo(form_, QPoint(0, 0)).x();
    m.rmax_box_w = scale_boxes_[5]->width();
}

void chart_view::set_img_frame()
{
    set_chart_image_size(draw_idx_, img_->width(), img_->height(), img_->devicePixelRatioF());
}

void chart_view::create_draw(bool full_diag, bool upd_scr_bar)
{
    // The page's metrics are refreshed first so they match the current layout when build_chart
    // runs. The scale boxes are written last, from the draw_stat values left by the build.
    measure_page();
    build_chart(draw_idx_, full_diag);
    img_->update();
    emit redrawn(draw_idx_, upd_scr_bar);
    upd_scale_boxes();
}

void chart_view::upd_scale_boxes()
{
    const t_draw_stat& ds = draw_stat[draw_idx_];
    // The previous flag is restored, not cleared, so a call made while another update is running
    // does not end that update's guard early.
    const bool was = upd_in_progress;
    upd_in_progress = true;
    cmb_sel_grid_->setCurrentIndex(ds.grid_sel);
    // Heights are shown with one decimal, temperatures and raw values as whole numbers.
    scale_boxes_[0]->setText(format_fixed(ds.h_min, 1));
    scale_boxes_[1]->setText(format_fixed(ds.h_max, 1));
    scale_boxes_[2]->setText(format_fixed(ds.t_min, 0));
    scale_boxes_[3]->setText(format_fixed(ds.t_max, 0));
    // The upper raw box shows the value at the top of the plot.
    scale_boxes_[5]->setText(format_fixed(ds.raw_invert ? ds.r_min : ds.r_max, 0));
    scale_boxes_[4]->setText(format_fixed(ds.raw_invert ? ds.r_max : ds.r_min, 0));
    upd_in_progress = was;
}

void chart_view::show_settings()
{
    const bool was = upd_in_progress;
    upd_in_progress = true;
    x_cmb_sel_tunit_->setCurrentIndex(draw_stat[draw_idx_].temp_unit);
    cmb_sel_grid_->setCurrentIndex(draw_stat[draw_idx_].grid_sel);
    upd_in_progress = was;
}

void chart_view::scale_box_left(QLineEdit* box)
{
    // Edits written by code, or made before start-up, are not checked.
    if (upd_in_progress || !started_)
        return;
    const t_scale_box_check check = check_scale_box(draw_idx_, tag_of(box), box->text());
    // A rejected entry shows why. The redraw runs either way, and its upd_scale_boxes rewrites the
    // box from draw_stat.
    if (!check.stored)
        show_error(scale_check_text(check));
    create_draw(false, false);
}

void chart_view::cmb_sel_gridClick(int index)
{
    if (upd_in_progress)
        return;
    draw_stat[draw_idx_].grid_sel = index;
    create_draw(false, false);
}

void chart_view::choose_temp_unit(int index)
{
    // Any index other than 1 stores 0.
    draw_stat[draw_idx_].temp_unit = index == 1 ? 1 : 0;
    // The list is connected to activated, which fires only on a user's choice, so show_settings
    // setting the index does not arrive here.
    if (started_)
        emit unit_changed(draw_idx_);
}

void chart_view::auto_scale_axis(int kind)
{
    auto_scale(draw_idx_, static_cast<scale_kind_t>(kind));
    create_draw(false, false);
}

void chart_view::zoom_view(bool zoom_out)
{
    // Rebuilds only when zoom_step reports that the view changed.
    if (zoom_step(draw_idx_, zoom_out))
        create_draw(false, true);
}

void chart_view::apply_default_scaling()
{
    if (use_def_scale(draw_idx_))
        create_draw(false, true);
}

void chart_view::follow_tick()
{
    if (draw_idx_ != CHART_LIVE)
        return;
    // A set reset flag is cleared and asks for a full rebuild. The follow step still runs
    // afterwards.
    if (shared_load(m_stat.reset_live)) {
        shared_store(m_stat.reset_live, false);
        emit rebuild_wanted(draw_idx_);
    }
    const t_live_follow step = live_follow_step();
    if (step.follow_changed)
        emit follow_state_changed();
    // rebuild asks the owner for a full rebuild. redrawn only repaints the image and lets the
    // scroll bar and pointer values follow.
    if (step.action == live_follow_t::rebuild) {
        emit rebuild_wanted(draw_idx_);
    } else if (step.action == live_follow_t::redrawn) {
        img_->update();
        emit followed(draw_idx_);
    }
}

void chart_view::caption_temperature_scale()
{
    // The caption is the control's text from the main form's table, a space, and the unit list's
    // current text.
    cmd_scale_t_->setText(get_ctrl_text(cmd_scale_t_->objectName(), TXT_CAPTION, FORM_MAIN) + u' '
                          + x_cmb_sel_tunit_->currentText());
}
