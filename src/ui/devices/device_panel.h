#pragma once
// One device panel of the main window's device list (pnl_dev_1 .. pnl_dev_8):
// the device's name and the four pictures of its connection indicator. The
// main window makes eight, one per device slot, and places them in the list.
//
// Panel N (slot N - 1) holds the name label x_lbl_devN_name, the note line
// x_lbl_devN_note and the state pictures img_devN_ok, img_devN_discon,
// img_devN_err and img_devN_disable;
// the panel and all of these carry the slot in their Tag.

#include <QFrame>

#include <array>
#include <cstdint>

class QLabel;
class picture_box;

class device_panel : public QFrame {
    Q_OBJECT

public:
    device_panel(int slot, QWidget* parent = nullptr);

    int slot() const { return slot_; }
    QLabel* name_label() const { return name_; }

    // The device's description, with `hint` on the name.
    void show_device(const QString& tag, const QString& hint);
    // Shows the picture of indicator state `ind_state` with `hint` and hides
    // the other three; a state without a picture (0, unknown) shows none and
    // clears the hint of the ok picture.
    // A non-empty `log_problem` (appending to the day log fails) outweighs the
    // connection: the err picture is shown, its hint the problem first and
    // then `hint`.
    void show_indicator(int32_t ind_state, const QString& hint, const QString& log_problem = {});
    // Selected: lowered, the workspace colour, a black name. Otherwise flat,
    // the light colour, a grey name. Colours from `base`.
    void show_selected(bool selected, const QPalette& base);
    // All four pictures hidden (start-up).
    void hide_indicator();
    // Lines under the name for what the indicator cannot tell: that another
    // program holds the device's port, that another device has its address.
    // Each note starts a line and wraps at blanks; the panel grows to show
    // them whole. Empty texts: no lines, the name takes the panel's height.
    void show_holder_note(const QString& note);
    void show_address_note(const QString& note);
    // The warning that the device's log folder fills within the warning days
    // (disk_budget.h), one short line; `hint`, in the note's hint, the
    // figures and what to do. Empty: none.
    void show_disk_note(const QString& note, const QString& hint = {});
    QLabel* note_label() const { return note_; }
    // The device list's keyboard cursor on this panel: a focus frame.
    void show_key_cursor(bool on);
    bool has_key_cursor() const { return key_cursor_; }

signals:
    // A mouse button on the panel or its name; clicks on the pictures do
    // nothing.
    void pressed(int slot, Qt::MouseButton button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The pictures at the right end, centred in the height; the name takes
    // the room left of them.
    void place_state_images();

    void show_notes();
    // Height for the name and the notes wrapped to text_width().
    void fit_height();
    int image_left() const;
    // Room for the name and the notes, left of the pictures.
    int text_width() const;

    int slot_;
    QLabel* name_;
    QLabel* note_;
    QString holder_note_;
    QString address_note_;
    bool key_cursor_ = false;
    QString disk_note_;
    QString disk_hint_;
    picture_box* img_ok_;
    picture_box* img_discon_;
    picture_box* img_err_;
    picture_box* img_disable_;
};
