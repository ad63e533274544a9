/*
 * Edits one display channel of a chart in a window-modal dialog. open_chan loads w_chan from the
 * chart's channel list, or from new_dsp_chan for a new one, and fills the controls. The filter
 * boxes are checked as they are left. OK runs the remaining checks in order, writes the controls
 * into w_chan and hands it to the store handler. Both OK and Cancel finish through done, which
 * emits closed first. form_mode, chan_id and new_chan, set by open_chan, say which chart and slot
 * the result belongs to.
 */
#include "draw_setup.h"
#include "model/message_numbers.h"

#include "ui_draw_setup.h"

#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/dsp_chan_text.h"
#include "dlg_box.h"
#include "files/device_slots.h"
#include "files/log_file_name.h"
#include "files/log_gzip.h"
#include "files/stored_text.h"
#include "files/range_check.h"
#include "files/texts.h"
#include "model/regional_separators.h"
#include "text_walkers.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace {

void select_index(QComboBox* combo, int index)
{
    // An index outside the list clears the selection (-1), so a value from an earlier channel
    // never stays selected.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

QColor color_of(int32_t rgb)
{
    // Channels keep colour as 24-bit RGB in an int32. The top byte is masked off in both
    // directions.
    return QColor::fromRgb(static_cast<QRgb>(rgb) & 0xFFFFFFu);
}

int32_t rgb_of(const QColor& color)
{
    return static_cast<int32_t>(color.rgb() & 0xFFFFFFu);
}

} // namespace

Tdraw_setup::Tdraw_setup(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::Tdraw_setup>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Only the parent window is blocked. open_chan uses show(), so the caller does not wait for
    // the result.
    setWindowModality(Qt::WindowModal);
    ui->cmd_dir_select->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));

    connect(ui->cmb_meas_mode, &QComboBox::currentIndexChanged, this, &Tdraw_setup::cmb_meas_modeChange);
    connect(ui->cmd_dir_select, &QToolButton::clicked, this, &Tdraw_setup::cmd_dir_selectClick);
    connect(ui->shp_color, &QToolButton::clicked, this, &Tdraw_setup::shp_colorMouseDown);
    connect(ui->txt_pt1, &QLineEdit::editingFinished, this, &Tdraw_setup::txt_pt1Exit);
    connect(ui->txt_screw, &QLineEdit::editingFinished, this, &Tdraw_setup::txt_screwExit);
    connect(ui->cmd_ok, &QPushButton::clicked, this, &Tdraw_setup::cmd_okClick);
    connect(ui->cmd_cancel, &QPushButton::clicked, this, &Tdraw_setup::cmd_cancelClick);
}

Tdraw_setup::~Tdraw_setup() = default;

// Without a handler, OK stores nothing but still closes the dialog as accepted.
void Tdraw_setup::set_store_handler(store_handler handler)
{
    store_ = std::move(handler);
}

QLineEdit* Tdraw_setup::txt_chan_desc() const { return ui->txt_chan_desc; }
QLineEdit* Tdraw_setup::txt_src_file() const { return ui->txt_src_file; }
QToolButton* Tdraw_setup::cmd_dir_select() const { return ui->cmd_dir_select; }
QComboBox* Tdraw_setup::cmb_src_chan() const { return ui->cmb_src_chan; }
QComboBox* Tdraw_setup::cmb_meas_mode() const { return ui->cmb_meas_mode; }
QComboBox* Tdraw_setup::cmb_med_depth() const { return ui->cmb_med_depth; }
QLineEdit* Tdraw_setup::txt_pt1() const { return ui->txt_pt1; }
QLineEdit* Tdraw_setup::txt_screw() const { return ui->txt_screw; }
QComboBox* Tdraw_setup::cmb_line_thk() const { return ui->cmb_line_thk; }
QToolButton* Tdraw_setup::shp_color() const { return ui->shp_color; }
QCheckBox* Tdraw_setup::chk_display() const { return ui->chk_display; }
QPushButton* Tdraw_setup::cmd_ok() const { return ui->cmd_ok; }
QPushButton* Tdraw_setup::cmd_cancel() const { return ui->cmd_cancel; }

void Tdraw_setup::open_chan(int mode, int slot, bool is_new)
{
    form_mode = mode;
    chan_id = slot;
    new_chan = is_new;
    // From here on, edits go to w_chan. The chart's list changes only through the store handler on
    // OK.
    w_chan = is_new ? new_dsp_chan() : dsp_chans(mode)[slot];
    set_captions();
    restore_form();
    show();
    raise();
    activateWindow();
    ui->txt_chan_desc->setFocus();
}

void Tdraw_setup::set_captions()
{
    apply_form_texts(this, FORM_NUMBER);
}

void Tdraw_setup::restore_form()
{
    // The device list and the file chooser share the place below the description.
    const bool live = form_mode == CHART_LIVE;
    // The live chart picks a device; the archive chart picks a file.
    ui->lbl_src_chan->setVisible(live);
    ui->cmb_src_chan->setVisible(live);
    ui->lbl_src_file->setVisible(!live);
    ui->txt_src_file->setVisible(!live);
    ui->cmd_dir_select->setVisible(!live);

    // Item i of the device list is device slot i of the connection list.
    ui->cmb_src_chan->clear();
    // The list stops at the first inactive connection, so item i is slot i only while the active
    // ones come first.
    for (const t_dev_conn& conn : common_setup.dev_conn) {
        if (!conn.active)
            break;
        ui->cmb_src_chan->addItem(conn.tag);
    }

    ui->txt_chan_desc->setText(w_chan.tag);
    ui->txt_src_file->setText(w_chan.sample_file);
    ui->txt_src_file->setToolTip(w_chan.sample_file);
    select_index(ui->cmb_src_chan, w_chan.dev_idx);
    // The median depth, measurement mode and line thickness are stored as list indexes.
    select_index(ui->cmb_med_depth, w_chan.filt_med);
    select_index(ui->cmb_meas_mode, w_chan.meas_mode);
    select_index(ui->cmb_line_thk, w_chan.line_thk);
    ui->txt_pt1->setText(filt_pt_text(w_chan.filt_pt, dec_sep));
    ui->txt_screw->setText(QString::number(w_chan.filt_screw));
    ui->chk_display->setChecked(w_chan.displayed);
    show_color();
    enable_filters();
}

void Tdraw_setup::show_color()
{
    QPixmap swatch(ui->shp_color->iconSize());
    swatch.fill(color_of(w_chan.color));
    QPainter frame(&swatch);
    frame.setPen(palette().color(QPalette::WindowText));
    frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    ui->shp_color->setIcon(QIcon(swatch));
}

// The display filters apply to raw values only.
void Tdraw_setup::enable_filters()
{
    // The measurement list's index is compared with MEAS_RAW, so the list's order must match the
    // mode numbers.
    const bool raw = ui->cmb_meas_mode->currentIndex() == MEAS_RAW;
    for (QWidget* w : {static_cast<QWidget*>(ui->lbl_median), static_cast<QWidget*>(ui->cmb_med_depth),
                       static_cast<QWidget*>(ui->lbl_pt1), static_cast<QWidget*>(ui->txt_pt1),
                       static_cast<QWidget*>(ui->x_lbl_pt1_unit), static_cast<QWidget*>(ui->lbl_screw),
                       static_cast<QWidget*>(ui->txt_screw), static_cast<QWidget*>(ui->x_lbl_screw_unit)})
        w->setEnabled(raw);
}

void Tdraw_setup::cmb_meas_modeChange()
{
    enable_filters();
}

void Tdraw_setup::cmd_dir_selectClick()
{
    const QString current = ui->txt_src_file->text();
    // Opens at the default log folder when the box is empty, else at the current file's folder.
    const QString start = current.isEmpty() ? default_log_dir() : QFileInfo(current).absolutePath();
    const QString ext = QLatin1String(LOG_FILE_EXT);
    // Days kept compressed are listed beside the plain ones.
    const QString filter = get_msg_text(MSG_LOG_FILES) + QStringLiteral("(*.") + ext + QStringLiteral(" *.") + ext +
                           QLatin1String(COMPRESSED_LOG_SUFFIX) + QStringLiteral(");;") +
                           get_msg_text(MSG_ALL_FILES) + QStringLiteral("(*)");
    const QString path = QFileDialog::getOpenFileName(this, get_msg_text(MSG_SELECT_LOG_FILE), start, filter);
    // An empty path (the dialog was cancelled) or a path that is not a file leaves the box as it
    // was.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return;
    ui->txt_src_file->setText(path);
    ui->txt_src_file->setToolTip(path);
}

void Tdraw_setup::shp_colorMouseDown()
{
    const QColor chosen = QColorDialog::getColor(color_of(w_chan.color), this);
    // An invalid colour means the colour dialog was cancelled; the old colour stays.
    if (!chosen.isValid())
        return;
    w_chan.color = rgb_of(chosen);
    show_color();
}

void Tdraw_setup::txt_pt1Exit()
{
    // checking_ stops a second check while one is still running, for example if the box emits
    // editingFinished again while the error is shown. The flag is shared by both filter boxes.
    if (checking_)
        return;
    checking_ = true;
    const std::optional<int32_t> tenths = parse_tenths(ui->txt_pt1->text(), dec_sep);
    QString range;
    if (!tenths)
        show_error(get_msg_text(MSG_INVALID_ENTRY));
    else if (range = scaled_range_error(*tenths, 0, FILT_PT_MAX, 1); !range.isEmpty())
        show_error(range);
    else
        w_chan.filt_pt = static_cast<uint16_t>(*tenths);
    // The box is always rewritten from w_chan. A rejected entry goes back to the last accepted
    // value, and an accepted one is shown in its normal form.
    ui->txt_pt1->setText(filt_pt_text(w_chan.filt_pt, dec_sep));
    checking_ = false;
}

void Tdraw_setup::txt_screwExit()
{
    if (checking_)
        return;
    checking_ = true;
    // The time constant is a whole number of seconds, checked against 0..FILT_SCREW_MAX.
    const std::optional<int32_t> seconds = parse_whole(ui->txt_screw->text());
    QString range;
    if (!seconds)
        show_error(get_msg_text(MSG_INVALID_ENTRY));
    else if (range = scaled_range_error(*seconds, 0, FILT_SCREW_MAX, 0); !range.isEmpty())
        show_error(range);
    else
        w_chan.filt_screw = static_cast<uint16_t>(*seconds);
    ui->txt_screw->setText(QString::number(w_chan.filt_screw));
    checking_ = false;
}

bool Tdraw_setup::check_storable(const QString& text, const QLabel* caption)
{
    if (is_storable_text(text))
        return true;
    // The message names the field by its label's current text.
    show_error(unstorable_text_message(caption->text(), text));
    return false;
}

void Tdraw_setup::cmd_okClick()
{
    // A filter box being edited is checked before anything else.
    if (ui->txt_pt1->isModified()) {
        // A changed box is checked now, before the text checks. If the entry is rejected, its
        // error is shown, the old value stays in w_chan, and OK goes on.
        ui->txt_pt1->setModified(false);
        txt_pt1Exit();
    }
    if (ui->txt_screw->isModified()) {
        ui->txt_screw->setModified(false);
        txt_screwExit();
    }

    const bool live = form_mode == CHART_LIVE;
    // The first failing check shows its message and keeps the dialog open, so only one error
    // appears per click.
    if (ui->txt_chan_desc->text().isEmpty()) {
        show_error(get_msg_text(MSG_NO_CHANNEL_DESCRIPTION));
        return;
    }
    if (!live) {
        if (ui->txt_src_file->text().isEmpty()) {
            show_error(get_msg_text(MSG_NO_SOURCE_FILE));
            return;
        }
        // A day stored by its plain name may be kept compressed by now.
        if (!log_file_exists(ui->txt_src_file->text())) {
            show_error(get_msg_text(MSG_SOURCE_FILE_MISSING));
            return;
        }
    } else if (ui->cmb_src_chan->currentIndex() < 0) {
        show_error(get_msg_text(MSG_NO_SOURCE_DEVICE));
        return;
    }
    if (ui->cmb_meas_mode->currentIndex() < 0) {
        show_error(get_msg_text(MSG_NO_MEASUREMENT));
        return;
    }
    // The settings file, which keeps the channels, cannot hold every text.
    if (!check_storable(ui->txt_chan_desc->text(), ui->lbl_chan_tag) ||
        (!live && !check_storable(ui->txt_src_file->text(), ui->lbl_src_file)))
        return;

    w_chan.active = true;
    // Fields of the other source kind are cleared: no file for a live channel, device -1 for an
    // archive channel.
    w_chan.sample_file = live ? QString() : ui->txt_src_file->text();
    w_chan.tag = ui->txt_chan_desc->text();
    w_chan.dev_idx = live ? ui->cmb_src_chan->currentIndex() : -1;
    w_chan.meas_mode = ui->cmb_meas_mode->currentIndex();
    // A list with no selection (-1) stores 0.
    w_chan.filt_med = std::max(0, ui->cmb_med_depth->currentIndex());
    w_chan.line_thk = std::max(0, ui->cmb_line_thk->currentIndex());
    w_chan.displayed = ui->chk_display->isChecked();

    // The wait cursor stays up while the handler stores the channel, and is restored before the
    // dialog closes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (store_)
        store_(form_mode, chan_id, w_chan, new_chan);
    QApplication::restoreOverrideCursor();
    done(QDialog::Accepted);
}

void Tdraw_setup::cmd_cancelClick()
{
    done(QDialog::Rejected);
}

void Tdraw_setup::done(int result)
{
    // closed is emitted before the dialog closes. QDialog::reject also calls done, so Escape and
    // the close button pass here too.
    emit closed();
    QDialog::done(result);
}
