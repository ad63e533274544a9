#pragma once
// A picture control: shows one pixmap, centred, and nothing else. Unlike a
// QLabel it has no caption, so the text walkers leave it alone (they treat it
// as an image) and a text can never replace the picture.

#include <QPixmap>
#include <QWidget>

class picture_box : public QWidget {
    Q_OBJECT

public:
    explicit picture_box(QWidget* parent = nullptr);

    void setPixmap(const QPixmap& pixmap);
    QPixmap pixmap() const { return picture; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture;
};
