#include "dialogs/dlg_box.h"
#include "model/message_numbers.h"

#include "dialogs/box_pictures.h"
#include "ui_dlg_box.h"
#include "widgets/picture_box.h"
#include "widgets/text_walkers.h"

#include "files/texts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>

namespace {

Tdlg_box* current_box = nullptr;

// A fixed-size box with a title but without title-bar buttons.
constexpr Qt::WindowFlags BOX_FLAGS = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Title messages of the three kinds.

constexpr int PICTURE_SIZE = 46;
constexpr int LBL_RIGHT_MARGIN = 4;
// A wrapped message keeps this much more room from the right edge, about as
// much as the picture has on the left.
constexpr int WRAP_RIGHT_MARGIN = 14;
// A line of a message longer than this many average characters wraps: longer
// lines are hard to read, and a box sized to one long line runs off a small
// screen.
constexpr int READABLE_LINE_CHARS = 80;
// Room kept between the box and the edges of the screen (and its frame).
constexpr int SCREEN_MARGIN = 40;

// Messages carry CR LF line breaks; the label wants plain line feeds.
QString display_text(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

int widest_line(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// Paths and addresses have no blanks: a zero-width space after each of their
// separators lets a long one wrap there instead of running out of the box.
QString with_break_chances(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        out += c;
        if (c == u'/' || c == u'\\' || c == u'_')
            out += QChar(0x200B);
    }
    return out;
}

int run_box(int mode, int title_msg, const QString& text)
{
    Tdlg_box& box = Tdlg_box::instance();
    box.cap_txt = get_msg_text(title_msg);
    box.msg_txt = text;
    box.form_mode = mode;
    box.set_dlg_box();
    return box.show_box();
}

} // namespace

Tdlg_box::Tdlg_box(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tdlg_box>())
{
    ui->setupUi(this);
    setWindowFlags(BOX_FLAGS);
    setFixedSize(size());
    design_lbl_height = ui->lbl_msg->height();
    design_button_y = ui->cmd_ok->y();

    const qreal dpr = devicePixelRatioF();
    ui->img_err->setPixmap(draw_error_picture(PICTURE_SIZE, dpr));
    ui->img_info->setPixmap(draw_info_picture(PICTURE_SIZE, dpr));
    ui->img_question->setPixmap(draw_question_picture(PICTURE_SIZE, dpr));

    connect(ui->cmd_ok, &QPushButton::clicked, this, &Tdlg_box::cmd_okClick);
    connect(ui->cmd_yes, &QPushButton::clicked, this, &Tdlg_box::cmd_yesClick);
    connect(ui->cmd_abort, &QPushButton::clicked, this, &Tdlg_box::cmd_abortClick);

    home_ = parent;
    current_box = this;
}

Tdlg_box::~Tdlg_box()
{
    if (current_box == this)
        current_box = nullptr;
}

Tdlg_box& Tdlg_box::instance()
{
    // Messages may come before the program entry has created the box (or after
    // it is gone); such a box has no parent and lives until the program ends.
    if (!current_box)
        new Tdlg_box();
    return *current_box;
}

QLabel* Tdlg_box::lbl_msg() const { return ui->lbl_msg; }
picture_box* Tdlg_box::img_err() const { return ui->img_err; }
picture_box* Tdlg_box::img_info() const { return ui->img_info; }
picture_box* Tdlg_box::img_question() const { return ui->img_question; }
QPushButton* Tdlg_box::cmd_ok() const { return ui->cmd_ok; }
QPushButton* Tdlg_box::cmd_yes() const { return ui->cmd_yes; }
QPushButton* Tdlg_box::cmd_abort() const { return ui->cmd_abort; }

void Tdlg_box::set_dlg_box()
{
    setWindowTitle(cap_txt);

    // The three pictures share one place.
    for (picture_box* img : {ui->img_info, ui->img_question})
        img->move(ui->img_err->pos());
    for (picture_box* img : {ui->img_err, ui->img_info, ui->img_question})
        img->resize(PICTURE_SIZE, PICTURE_SIZE);

    // Button captions of the current language.
    for (QObject* child : children())
        if (auto* control = qobject_cast<QWidget*>(child))
            apply_texts(control, FORM_NUMBER);

    // Width: the message on one line (each line of a multi-line message) beside
    // the picture, or the title, plus one button width; at least two button
    // widths for OK alone and three for Yes and No. A longer line than
    // max_width() allows wraps, so the box stays readable and on the screen.
    const QString shown = display_text(msg_txt);
    const int w = BUTTON_WIDTH;
    const QFontMetrics lbl_metrics(ui->lbl_msg->font());
    const int msg_width = widest_line(lbl_metrics, shown) + ui->lbl_msg->x();
    const int cap_width = QFontMetrics(font()).horizontalAdvance(cap_txt);
    const int t = std::max(msg_width, cap_width);
    const int minimum = form_mode == MODE_QUESTION ? 3 * w : 2 * w;
    const int width = std::max(std::min(t + w, max_width()), minimum);

    // Height: the design height, grown only when the lines of the message
    // (wrapped to the label's width) do not fit into the label's design
    // height (a message is never cut off).
    const int lbl_width = width - ui->lbl_msg->x() - LBL_RIGHT_MARGIN;
    ui->lbl_msg->setContentsMargins(0, 0, WRAP_RIGHT_MARGIN, 0);
    const QString wrapped = with_break_chances(shown);
    // The last line's leading too, so n lines take n line spacings.
    const int needed =
        lbl_metrics.boundingRect(QRect(0, 0, lbl_width - WRAP_RIGHT_MARGIN, 1 << 20), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                 wrapped)
            .height()
        + std::max(0, lbl_metrics.leading());
    const int lbl_height = std::max(design_lbl_height, needed);
    const int height = CLIENT_HEIGHT + (lbl_height - design_lbl_height);
    setFixedSize(width, height);
    ui->lbl_msg->setGeometry(ui->lbl_msg->x(), ui->lbl_msg->y(), lbl_width, lbl_height);

    const int buttons_y = design_button_y + (lbl_height - design_lbl_height);

    const bool question = form_mode == MODE_QUESTION;
    ui->cmd_ok->setVisible(!question);
    ui->cmd_yes->setVisible(question);
    ui->cmd_abort->setVisible(question);
    ui->img_info->setVisible(form_mode == MODE_INFO);
    ui->img_err->setVisible(form_mode == MODE_ERROR);
    ui->img_question->setVisible(question);
    ui->cmd_ok->move(width / 2 - w / 2, buttons_y);
    ui->cmd_yes->move(width / 2 - w / 8 - w, buttons_y);
    ui->cmd_abort->move(width / 2 + w / 8, buttons_y);

    ui->lbl_msg->setWordWrap(true);
    ui->lbl_msg->setText(wrapped);
}

QWidget* Tdlg_box::raising_window() const
{
    // A dialog that is open (modal, or window-modal as the settings dialogs
    // are) raised the box; it is on the modal stack from the moment it is
    // shown, before the window system has mapped or activated it.
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != this && modal->isVisible())
        return modal->window();
    // A popup menu whose item raised the box is closing: its window is the
    // one beneath it.
    QWidget* active = QApplication::activeWindow();
    while (active && active->windowType() == Qt::Popup)
        active = active->parentWidget() ? active->parentWidget()->window() : nullptr;
    if (active && active != this && active->isVisible())
        return active;
    return home_ ? home_->window() : nullptr;
}

int Tdlg_box::max_width() const
{
    // The screen the box opens on: that of the window it is centred on.
    const QWidget* over = raising_window();
    const QScreen* on = over ? over->screen() : screen();
    if (!on)
        on = QGuiApplication::primaryScreen();
    const int readable = ui->lbl_msg->x() + READABLE_LINE_CHARS * QFontMetrics(ui->lbl_msg->font()).averageCharWidth()
                         + LBL_RIGHT_MARGIN + BUTTON_WIDTH;
    if (!on)
        return readable;
    return std::min(readable, on->availableGeometry().width() - SCREEN_MARGIN);
}

int Tdlg_box::show_box()
{
    // The box belongs to the window that raised it while it is shown: the
    // window manager keeps a window's transients above it and the box is
    // centred on it. A stay-on-top dialog (the settings dialogs are) lies
    // in a layer above the main window, so a box of the main window would
    // open behind it, with the keyboard, and the dialog would seem frozen.
    QWidget* over = raising_window();
    Qt::WindowFlags flags = BOX_FLAGS;
    if (over && over->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        flags |= Qt::WindowStaysOnTopHint;
    if (over != parentWidget() || flags != windowFlags())
        setParent(over, flags);
    const QPointer<Tdlg_box> self(this);
    const int answer = exec();
    if (!self)
        return answer;  // went with a window deleted while it was shown
    // Back to the window the program gave it, so a dialog that is deleted
    // later does not take the box with it.
    if (parentWidget() != home_ || windowFlags() != BOX_FLAGS)
        setParent(home_, BOX_FLAGS);
    return answer;
}

void Tdlg_box::reject()
{
}

void Tdlg_box::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    focus_first_button();
}

// The first visible button in tab order takes the focus: OK, else No.
void Tdlg_box::focus_first_button()
{
    for (QPushButton* button : {ui->cmd_ok, ui->cmd_abort, ui->cmd_yes}) {
        if (!button->isHidden()) {
            button->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Tdlg_box::cmd_okClick() { done(ANSWER_OK); }
void Tdlg_box::cmd_yesClick() { done(ANSWER_YES); }
void Tdlg_box::cmd_abortClick() { done(ANSWER_NO); }

void show_error(const QString& text)
{
    run_box(Tdlg_box::MODE_ERROR, MSG_TITLE_ERROR, text);
}

void show_info(const QString& text)
{
    run_box(Tdlg_box::MODE_INFO, MSG_TITLE_INFO, text);
}

int ask_question(const QString& text)
{
    return run_box(Tdlg_box::MODE_QUESTION, MSG_TITLE_QUESTION, text);
}
