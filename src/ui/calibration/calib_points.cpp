/*
 * Draws the edited product's calibration curve into a fixed-size dialog. Every showing, and a
 * repeated open while visible, runs FormShow: texts are applied, load rebuilds the curve from the
 * selected slot's edited product and sorts it, and draw renders it into a fresh white image sized
 * to the Image1 label, which then shows it as a pixmap. curve and layout stay readable after each
 * draw.
 */
#include "calibration/calib_points.h"
#include "ui_calib_points.h"

#include "widgets/text_walkers.h"

#include "chart/image_canvas.h"
#include "model/calib_points.h"
#include "model/common_data.h"

#include <QLabel>
#include <QPixmap>

namespace {

// The charts' grid spacings when start-up has not measured them (tests).
constexpr int DEFAULT_PIXEL_DIV_X = 90;
constexpr int DEFAULT_PIXEL_DIV_Y = 50;

// A spacing of zero or less counts as not measured and takes the fallback.
int or_default(int value, int fallback)
{
    return value > 0 ? value : fallback;
}

}

TCalib_points::TCalib_points(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TCalib_points>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    connect(ui->cmd_close, &QPushButton::clicked, this, &TCalib_points::cmd_closeClick);
}

TCalib_points::~TCalib_points() = default;

QLabel* TCalib_points::Image1() const { return ui->Image1; }
QPushButton* TCalib_points::cmd_close() const { return ui->cmd_close; }

void TCalib_points::open_window()
{
    if (isVisible()) {
        FormShow();   // already open: show the points as they are now
        activateWindow();
        return;
    }
    show();
}

void TCalib_points::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TCalib_points::FormShow()
{
    apply_form_texts(this, FORM_NUMBER);
    load();
    draw();
}

void TCalib_points::load()
{
    // Cleared first, so an invalid configuration or a missing product leaves an empty curve.
    curve = t_calib_curve{};
    const int32_t slot = m_stat.dev_selected;
    if (!edited_config_valid(slot))
        return;
    if (const uint16_t* prod = edited_product(slot)) {
        curve = load_calib_curve(prod);
        sort_calib_curve(curve);
    }
}

void TCalib_points::draw()
{
    const QSize size = ui->Image1->size();
    // At least 1 by 1 pixel, so a label not yet laid out still yields a valid image.
    image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The canvas lives in its own block and is gone before the image becomes the label's
        // pixmap.
        image_canvas canvas(image);
        const int pdx = or_default(common_setup.pixel_div_x, DEFAULT_PIXEL_DIV_X);
        const int pdy = or_default(common_setup.pixel_div_y, DEFAULT_PIXEL_DIV_Y);
        // The layout is kept for reading; the diagram itself takes only the horizontal spacing.
        layout = calib_layout(canvas, pdx, pdy);
        draw_calib_diagram(canvas, layout, curve, pdx);
    }
    ui->Image1->setPixmap(QPixmap::fromImage(image));
}

void TCalib_points::cmd_closeClick()
{
    close();
}
