// The pictures of the main window: the state images and the information
// picture are picture controls the text walker leaves alone; they, the tool
// bar's pictures and the program icon are drawn at the device pixel ratio
// they are shown at, so they are as sharp at 150 % and 200 % as at 100 %;
// the look follows a dark desktop palette. Runs with QT_SCALE_FACTOR=2, so
// the main window itself is shown at device pixel ratio 2.

#include "devices/state_pictures.h"
#include "widgets/picture_box.h"
#include "widgets/tool_state.h"
#include "window/about_picture.h"
#include "window/main_form.h"
#include "window/program_icon.h"
#include "window/toolbar_pictures.h"
#include "window/visual_style.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "support/find_control.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>

#include <cmath>
#include <memory>

namespace {

// Largest difference of one colour channel (or alpha) between two images of
// the same size; 256 when the sizes differ.
int max_difference(const QImage& a_in, const QImage& b_in)
{
    if (a_in.size() != b_in.size())
        return 256;
    const QImage a = a_in.convertToFormat(QImage::Format_ARGB32);
    const QImage b = b_in.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(la[x]) - qRed(lb[x])), std::abs(qGreen(la[x]) - qGreen(lb[x])),
                              std::abs(qBlue(la[x]) - qBlue(lb[x])), std::abs(qAlpha(la[x]) - qAlpha(lb[x]))});
        }
    }
    return worst;
}

// `picture` laid over a plain background, as a window shows it.
QImage over_background(const QPixmap& picture, QColor background)
{
    QImage image(picture.size(), QImage::Format_ARGB32);
    image.fill(background);
    QImage source = picture.toImage();
    source.setDevicePixelRatio(1.0);   // pixel for pixel
    QPainter painter(&image);
    painter.drawImage(0, 0, source);
    painter.end();
    return image;
}

// What a picture drawn for ratio 1 looks like when a window at `dpr` scales it up.
QImage upscaled(const picture_drawing& drawing, QSize size, qreal dpr)
{
    return draw_picture(drawing, size, 1.0)
        .toImage()
        .scaled(size * dpr, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The widget painted into an image of the given ratio.
QImage render_at(QWidget* widget, qreal dpr)
{
    QImage image(widget->size() * dpr, QImage::Format_ARGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);   // no window background
    return image;
}

} // namespace

class test_pictures : public QObject {
    Q_OBJECT

    std::unique_ptr<TMainForm> form;

    template <typename T>
    T* child(const QString& name) const
    {
        return find_control<T>(form.get(), name);
    }

    void show_about_page()
    {
        auto* pages = child<QTabWidget>(QStringLiteral("pgctrl_main"));
        pages->setCurrentWidget(child<QWidget>(QStringLiteral("tab_about")));
        form->resize(1200, 800);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

private slots:
    void init()
    {
        common_setup = t_common_setup{};
        reset_texts();
        form = std::make_unique<TMainForm>();
    }
    void cleanup() { form.reset(); }

    // A language switch runs the walker over the whole window: captions and
    // hints of controls without a row become empty. The pictures must keep
    // their pictures and the hints the status refresh gave them.
    void the_text_walker_leaves_the_pictures_alone()
    {
        auto* state = child<QWidget>(QStringLiteral("img_dev3_ok"));
        auto* info = child<QWidget>(QStringLiteral("Image1"));
        state->setToolTip(QStringLiteral("Connected"));
        info->setToolTip(QStringLiteral("info"));
        form->set_captions();
        QCOMPARE(state->toolTip(), QStringLiteral("Connected"));
        QCOMPARE(info->toolTip(), QStringLiteral("info"));
        QVERIFY(qobject_cast<picture_box*>(state) != nullptr);
        QVERIFY(!static_cast<picture_box*>(info)->pixmap().isNull());
        QVERIFY(!static_cast<picture_box*>(state)->pixmap().isNull());
    }

    // The window at ratio 2: the information picture and a state image are
    // exactly their drawings at ratio 2, not a ratio-1 picture scaled up.
    void the_window_at_ratio_2_shows_the_pictures_sharp()
    {
        show_about_page();
        form->layout_device_panels();
        auto* state = child<picture_box>(QStringLiteral("img_dev1_ok"));
        state->show();
        const QPixmap window = form->grab();
        QCOMPARE(window.devicePixelRatio(), 2.0);
        const QImage shot = window.toImage();
        const auto crop = [&](QWidget* w) {
            const QRect r(w->mapTo(form.get(), QPoint(0, 0)) * 2, w->size() * 2);
            return shot.copy(r);
        };
        window.save(QStringLiteral("/tmp/quil_main_window_dpr2.png"));

        auto* info = child<picture_box>(QStringLiteral("Image1"));
        const QImage info_source = draw_picture(draw_about_picture, ABOUT_PICTURE_SIZE, 2.0).toImage();
        QCOMPARE(info_source.size(), QSize(1480, 1056));
        QCOMPARE(crop(info).size(), info_source.size());
        QVERIFY2(max_difference(crop(info), info_source) <= 2, "information picture differs from its 2x drawing");
        // The comparison tells a sharp picture from a scaled-up one.
        QVERIFY(max_difference(upscaled(draw_about_picture, ABOUT_PICTURE_SIZE, 2.0), info_source) > 40);

        const QImage shown = crop(state);
        const QColor panel = shown.pixelColor(0, 0);   // a corner the disc leaves free
        const QPixmap state_source = draw_picture(state_picture(IND_CONNECTED), STATE_PICTURE_SIZE, 2.0);
        QVERIFY2(max_difference(shown, over_background(state_source, panel)) <= 3,
                 "state image differs from its 2x drawing");
        const QPixmap blurred = QPixmap::fromImage(upscaled(state_picture(IND_CONNECTED), STATE_PICTURE_SIZE, 2.0));
        QVERIFY(max_difference(over_background(blurred, panel), over_background(state_source, panel)) > 40);
    }

    // The tool bar's icons and the program icon have real pixels for every ratio.
    void icons_have_pixels_for_each_ratio_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }
    void icons_have_pixels_for_each_ratio()
    {
        QFETCH(qreal, dpr);
        const QSize size = TOOL_PICTURE_SIZE;
        const QSize device = size * dpr;
        auto* load = child<QAction>(QStringLiteral("tcmd_load"));
        const QPixmap icon = load->icon().pixmap(size, dpr);
        QCOMPARE(icon.size(), device);
        QPixmap expected = draw_picture(toolbar_picture(0), size, dpr);
        if (!(tool_state & TOOL_LOAD))
            expected = grey_picture(expected);
        QVERIFY(max_difference(icon.toImage(), expected.toImage()) <= 2);
        const QPixmap window_icon = program_icon().pixmap(QSize(48, 48), dpr);
        QVERIFY(window_icon.width() >= qRound(48 * dpr));
    }

    // Each picture control painted at 100 %, 150 % and 200 % equals its
    // drawing at that ratio.
    void picture_controls_paint_at_the_ratio_they_are_shown_at_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
    }
    void picture_controls_paint_at_the_ratio_they_are_shown_at()
    {
        QFETCH(qreal, dpr);
        picture_box box;
        box.resize(ABOUT_PICTURE_SIZE);
        box.setDrawing(draw_about_picture, ABOUT_PICTURE_SIZE);
        const QImage painted = render_at(&box, dpr);
        QCOMPARE(painted.size(), ABOUT_PICTURE_SIZE * dpr);
        QVERIFY(max_difference(painted, draw_picture(draw_about_picture, ABOUT_PICTURE_SIZE, dpr).toImage()) <= 2);

        for (int32_t state : {IND_ACQ_OFF, IND_NOT_CONNECTED, IND_CONNECTED_ERROR, IND_CONNECTED}) {
            picture_box img;
            img.resize(STATE_PICTURE_SIZE);
            img.setDrawing(state_picture(state), STATE_PICTURE_SIZE);
            QVERIFY2(max_difference(render_at(&img, dpr),
                                    draw_picture(state_picture(state), STATE_PICTURE_SIZE, dpr).toImage()) <= 2,
                     qPrintable(QString::number(state)));
        }
    }

    // A disabled edit box (here: the parameter fields without a
    // configuration) is drawn in the window colour, an enabled one in the
    // base colour: the operator tells at a glance which take input. In both
    // slate looks.
    void disabled_edit_boxes_do_not_look_editable()
    {
        for (const QPalette& look : {light_slate_palette(), dark_slate_palette()}) {
            QApplication::setPalette(look);
            form = std::make_unique<TMainForm>();
            auto* pages = child<QTabWidget>(QStringLiteral("pgctrl_main"));
            pages->setCurrentWidget(child<QWidget>(QStringLiteral("tab_base")));
            form->resize(1200, 800);
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
            form->refresh_all_pages();
            QApplication::processEvents();
            auto* locked = child<QLineEdit>(QStringLiteral("txt_dev_tag"));
            QVERIFY(locked->isVisible());
            QVERIFY(!locked->isEnabled());
            const QImage shot = form->grab().toImage();
            shot.save(QStringLiteral("/tmp/quil_disabled_edits_%1.png")
                          .arg(is_dark_palette(look) ? QStringLiteral("dark") : QStringLiteral("light")));
            // Inside the frame, left of any text.
            const QPoint inside = locked->mapTo(form.get(), QPoint(4, locked->height() / 2)) * 2;
            const QColor drawn = shot.pixelColor(inside);
            const QColor editable = look.color(QPalette::Active, QPalette::Base);
            const QColor window = look.color(QPalette::Active, QPalette::Window);
            const auto distance = [](const QColor& a, const QColor& b) {
                return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            };
            QVERIFY2(distance(drawn, window) < distance(drawn, editable),
                     qPrintable(drawn.name() + QStringLiteral(" drawn, editable ") + editable.name()));
        }
        QApplication::setPalette(light_slate_palette());
    }

    // Under a dark desktop palette the window turns dark; the pictures keep
    // their own colours.
    void a_dark_desktop_gives_a_dark_window()
    {
        const QPalette before = QApplication::palette();
        QPalette desktop = before;
        desktop.setColor(QPalette::Window, QColor(0x20, 0x20, 0x24));
        desktop.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        QApplication::setPalette(desktop);
        apply_visual_style(*qApp);
        QVERIFY(is_dark_palette(QApplication::palette()));
        QVERIFY(QApplication::palette().color(QPalette::WindowText).lightness() > 180);

        form = std::make_unique<TMainForm>();
        show_about_page();
        const QImage shot = form->grab().toImage();
        shot.save(QStringLiteral("/tmp/quil_main_window_dark.png"));
        auto* pages = child<QTabWidget>(QStringLiteral("pgctrl_main"));
        const QPoint page_corner = child<QWidget>(QStringLiteral("tab_about"))->mapTo(form.get(), QPoint(2, 2)) * 2;
        QVERIFY2(shot.pixelColor(page_corner).lightness() < 100, qPrintable(shot.pixelColor(page_corner).name()));
        Q_UNUSED(pages);
        auto* info = child<picture_box>(QStringLiteral("Image1"));
        const QRect r(info->mapTo(form.get(), QPoint(0, 0)) * 2, info->size() * 2);
        QVERIFY(max_difference(shot.copy(r), draw_picture(draw_about_picture, ABOUT_PICTURE_SIZE, 2.0).toImage()) <= 2);

        // A light desktop gets the light slate look back.
        QApplication::setPalette(light_slate_palette());
        apply_visual_style(*qApp);
        QVERIFY(!is_dark_palette(QApplication::palette()));
    }
};

int main(int argc, char* argv[])
{
    // The whole window at 200 %, as on a desktop scaled to 200 %.
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    apply_visual_style(app);
    test_pictures test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pictures.moc"

