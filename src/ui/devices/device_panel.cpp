#include "devices/device_panel.h"

#include "devices/state_pictures.h"
#include "widgets/picture_box.h"

#include "model/common_data.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

constexpr int PANEL_HEIGHT = 34;
// The name's line when notes are shown under it.
constexpr int NAME_HEIGHT = PANEL_HEIGHT / 2 + 1;
constexpr int NAME_LEFT = 8;
const QColor NAME_UNSELECTED(0x80, 0x80, 0x80);
// The note line: smaller than the name, in a dark amber that stands out from
// both panel colours without looking like an error.
constexpr double NOTE_FONT_SCALE = 0.85;
const QColor NOTE_COLOUR(0x80, 0x50, 0x00);
constexpr int KEY_CURSOR_WIDTH = 2;
// Below the last note line: clear of the lowered edge and the key cursor's
// frame, so the line is seen whole.
constexpr int NOTE_BOTTOM_MARGIN = KEY_CURSOR_WIDTH / 2 + 4;

}

device_panel::device_panel(int slot, QWidget* parent)
    : QFrame(parent)
    , slot_(slot)
{
    const int n = slot + 1;
    setObjectName(QStringLiteral("pnl_dev_%1").arg(n));
    setProperty("Tag", slot);
    setMinimumHeight(PANEL_HEIGHT);
    setMaximumHeight(PANEL_HEIGHT);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);

    name_ = new QLabel(QStringLiteral("Device %1").arg(n), this);
    name_->setObjectName(QStringLiteral("x_lbl_dev%1_name").arg(n));
    name_->setProperty("Tag", slot);
    name_->setGeometry(NAME_LEFT, 0, 180, PANEL_HEIGHT);
    name_->installEventFilter(this);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("x_lbl_dev%1_note").arg(n));
    // Each note on a line of its own, wrapped at blanks: the panel grows to
    // show all of it rather than cutting it off.
    note_->setWordWrap(true);
    note_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note_->setProperty("Tag", slot);
    QFont small = note_->font();
    small.setPointSizeF(small.pointSizeF() * NOTE_FONT_SCALE);
    note_->setFont(small);
    QPalette note_look = note_->palette();
    note_look.setColor(QPalette::WindowText, NOTE_COLOUR);
    note_->setPalette(note_look);
    note_->hide();
    note_->installEventFilter(this);

    const auto make_image = [&](const char* kind, int32_t ind_state) {
        auto* img = new picture_box(this);
        img->setObjectName(QStringLiteral("img_dev%1_%2").arg(n).arg(QLatin1String(kind)));
        img->setProperty("Tag", slot);
        img->setGeometry(QRect(QPoint(197, 5), STATE_PICTURE_SIZE));
        // Drawn at the screen's scaling.
        img->setDrawing(state_picture(ind_state), STATE_PICTURE_SIZE);
        img->hide();
        img->installEventFilter(this);
        return img;
    };
    img_ok_ = make_image("ok", IND_CONNECTED);
    img_discon_ = make_image("discon", IND_NOT_CONNECTED);
    img_err_ = make_image("err", IND_CONNECTED_ERROR);
    img_disable_ = make_image("disable", IND_ACQ_OFF);
}

void device_panel::show_device(const QString& tag, const QString& hint)
{
    name_->setText(tag);
    name_->setToolTip(hint);
    setAccessibleName(tag);
}

void device_panel::show_indicator(int32_t ind_state, const QString& hint, const QString& log_problem)
{
    // Samples that do not reach the log are lost when the program ends: the
    // panel must not look fine meanwhile.
    const bool log_fails = !log_problem.isEmpty();
    if (log_fails)
        ind_state = IND_CONNECTED_ERROR;
    picture_box* shown = nullptr;
    switch (ind_state) {
    case IND_ACQ_OFF: shown = img_disable_; break;
    case IND_NOT_CONNECTED: shown = img_discon_; break;
    case IND_CONNECTED_ERROR: shown = img_err_; break;
    case IND_CONNECTED: shown = img_ok_; break;
    default: break;
    }
    for (picture_box* img : {img_ok_, img_discon_, img_err_, img_disable_})
        img->setVisible(img == shown);
    if (shown)
        shown->setToolTip(log_fails ? log_problem + u'\n' + hint : hint);
    else
        img_ok_->setToolTip(QString());
}

void device_panel::show_holder_note(const QString& note)
{
    if (note == holder_note_)
        return;
    holder_note_ = note;
    show_notes();
}

void device_panel::show_address_note(const QString& note)
{
    if (note == address_note_)
        return;
    address_note_ = note;
    show_notes();
}

void device_panel::show_disk_note(const QString& note, const QString& hint)
{
    if (note == disk_note_ && hint == disk_hint_)
        return;
    disk_note_ = note;
    disk_hint_ = hint;
    show_notes();
}

void device_panel::show_notes()
{
    QStringList notes;
    QStringList hints;
    for (const QString& note : {holder_note_, address_note_, disk_note_})
        if (!note.isEmpty())
            notes << note;
    for (const QString& hint : {holder_note_, address_note_, disk_hint_.isEmpty() ? disk_note_ : disk_hint_})
        if (!hint.isEmpty())
            hints << hint;
    const QString text = notes.join(u'\n');
    note_->setToolTip(hints.join(u'\n'));
    note_->setText(text);
    note_->setVisible(!text.isEmpty());
    fit_height();
    place_state_images();
}

int device_panel::text_width() const
{
    return std::max(0, image_left() - name_->x() - 4);
}

int device_panel::image_left() const
{
    // The pictures keep their place from the right edge when notes make the
    // panel taller.
    return width() - (PANEL_HEIGHT - STATE_PICTURE_SIZE.height()) / 2 - 25;
}

void device_panel::fit_height()
{
    int h = PANEL_HEIGHT;
    if (!note_->isHidden())
        h = std::max(PANEL_HEIGHT, NAME_HEIGHT - 2 + note_->heightForWidth(text_width()) + NOTE_BOTTOM_MARGIN);
    if (h != minimumHeight() || h != maximumHeight())
        setFixedHeight(h);
}

void device_panel::hide_indicator()
{
    place_state_images();
    for (picture_box* img : {img_ok_, img_discon_, img_err_, img_disable_})
        img->hide();
}

void device_panel::show_selected(bool selected, const QPalette& base)
{
    setFrameShape(selected ? QFrame::Panel : QFrame::NoFrame);
    setFrameShadow(QFrame::Sunken);
    QPalette look = palette();
    look.setColor(QPalette::Window, base.color(selected ? QPalette::Mid : QPalette::Midlight));
    setPalette(look);
    QPalette text = name_->palette();
    text.setColor(QPalette::WindowText, selected ? QColor(Qt::black) : NAME_UNSELECTED);
    name_->setPalette(text);
}

void device_panel::place_state_images()
{
    const int h = height();
    const int size = STATE_PICTURE_SIZE.height();
    const int top = (h - size) / 2;
    for (picture_box* img : {img_ok_, img_discon_, img_err_, img_disable_})
        img->setGeometry(QRect(QPoint(image_left(), top), STATE_PICTURE_SIZE));
    if (note_->isHidden()) {
        name_->setGeometry(name_->x(), 0, text_width(), h);
        return;
    }
    // Name above, the notes below it.
    name_->setGeometry(name_->x(), 0, text_width(), NAME_HEIGHT);
    note_->setGeometry(name_->x(), NAME_HEIGHT - 2, text_width(), h - NAME_HEIGHT + 1);
}

bool device_panel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (watched == name_ || watched == note_)
            emit pressed(slot_, static_cast<QMouseEvent*>(event)->button());
        // Clicks on the state images do nothing (and do not reach the panel).
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void device_panel::mousePressEvent(QMouseEvent* event)
{
    emit pressed(slot_, event->button());
}

void device_panel::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit pressed(slot_, event->button());
}

void device_panel::show_key_cursor(bool on)
{
    if (on == key_cursor_)
        return;
    key_cursor_ = on;
    update();
}

void device_panel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (!key_cursor_)
        return;
    // A frame in the selection colour, clear of the lowered edge of a
    // selected panel, seen on both panel colours.
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), KEY_CURSOR_WIDTH, Qt::DashLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const int inset = KEY_CURSOR_WIDTH / 2 + 2;
    painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
}

void device_panel::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    // Another width wraps the notes anew.
    if (event->size().width() != event->oldSize().width())
        fit_height();
    place_state_images();
}
