#pragma once
// A picture control: shows one picture, centred, and nothing else. Unlike a
// QLabel it has no caption, so the text walkers leave it alone (they treat it
// as an image) and a text can never replace the picture.
//
// The picture is either a pixmap (a file the operator supplies, for example)
// or a drawing, which is drawn at paint time at the device pixel ratio of the
// screen, so it stays sharp at any scaling.
//
// Assistive technology sees an image whose name is the control's hint.

#include "widgets/drawn_icon.h"

#include <QPixmap>
#include <QWidget>

class picture_box : public QWidget {
    Q_OBJECT

public:
    explicit picture_box(QWidget* parent = nullptr);

    // Shows `pixmap`, replacing a drawing.
    void setPixmap(const QPixmap& pixmap);
    // Shows `drawing` at `size` device-independent pixels, replacing a pixmap.
    void setDrawing(picture_drawing drawing, QSize size);
    // A pixmap fills the whole control (kept off for drawings, which have
    // their own size).
    void setScaledContents(bool scaled);
    bool hasScaledContents() const { return scaled; }

    // The picture shown: the pixmap, or the drawing at the control's ratio.
    QPixmap pixmap() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_at(qreal device_pixel_ratio) const;

    QPixmap picture;
    picture_drawing drawing;
    QSize drawing_size;
    bool scaled = false;
    // The drawing as last drawn, kept while size and ratio stay the same.
    mutable QPixmap drawn;
};
