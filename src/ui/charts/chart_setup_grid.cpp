/*
 * Fills and lays out the setup table under a chart: one row per used display channel, then a last
 * row of height 0, with text cells written through set_cell and two delegates that draw the line
 * sample and shorten archive file names. fill rebuilds the rows from dsp_chans(draw_idx_) and sets
 * every height, including the grid's own. fit_columns shares the grid's width out by
 * COLUMN_PERCENT on each resize of the grid, and keep_headers_whole turns the same percentages
 * into a minimum width. The event filter, installed on both the grid and its viewport, turns a
 * right press into context_wanted and a double click on a channel row into edit_wanted.
 */
#include "charts/chart_setup_grid.h"

#include "chart/dsp_chan_list.h"
#include "chart/dsp_chan_text.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/text_table.h"
#include "charts/draw_setup.h"

#include <QEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <array>

namespace {

// Shares of the usable width, in percent, column by column.
constexpr std::array<int, chart_setup_grid::COLUMNS> COLUMN_PERCENT = {14, 6, 14, 14, 7, 7, 7, 10, 10, 10};
// Pixels taken off the grid's width before the percentages apply, and added back in
// keep_headers_whole, so both methods work from the same usable width. The percentages add up to
// 99, so about one percent is also left for fit_columns to give to the first column.
constexpr int WIDTH_RESERVE = 5;

// Column 1 shows a piece of the channel's line: its colour and width, for a
// channel that is drawn.
class line_sample_delegate : public QStyledItemDelegate {
public:
    line_sample_delegate(int draw_idx, QObject* parent) : QStyledItemDelegate(parent), draw_idx_(draw_idx) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The base class paints the background and any selection first; the line is drawn on top
        // of it.
        QStyledItemDelegate::paint(painter, option, index);
        const int slot = index.row();
        // The extra selection row, and any row past the used channels, gets no sample.
        if (slot >= used_dsp_chans(draw_idx_))
            return;
        const t_dsp_chan& chan = dsp_chans(draw_idx_)[slot];
        if (!chan.displayed)
            return;
        const QRect r = option.rect;
        const int middle = r.top() + r.height() / 2;
        painter->save();
        // Only the low 24 bits of the stored colour count, as red, green and blue.
        QPen pen(QColor::fromRgb(QRgb(chan.color) & 0xFFFFFFu));
        // line_thk is the index in the thickness list, so index 0 draws 1 px and index 2 draws 3
        // px.
        pen.setWidth(chan.line_thk + 1);
        pen.setCapStyle(Qt::FlatCap);
        painter->setPen(pen);
        // The line stays 3 px inside the cell on each side and is centred vertically.
        painter->drawLine(r.left() + 3, middle, r.right() - 3, middle);
        painter->restore();
    }

private:
    int draw_idx_;
};

// The source of an off-line channel is a file named after the device and
// ending in the day: a long name loses its middle, so two days of one device
// stay apart. The cell's hint holds the whole path.
class source_file_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->textElideMode = Qt::ElideMiddle;
        // One line: a name wrapped at its blanks would be cut line by line.
        option->features &= ~QStyleOptionViewItem::WrapText;
    }
};

// Gives the name of measurement mode `mode` from the caption list of cmb_meas_mode. The loop calls
// split_first mode + 1 times and keeps the last result, so mode 2 gives the third item; if the
// list runs out first, the last item read is kept. A negative mode gives an empty name.
QString meas_name(int32_t mode)
{
    QString items = get_ctrl_text(QStringLiteral("cmb_meas_mode"), TXT_CAPTION, Tdraw_setup::FORM_NUMBER);
    QString name;
    for (int i = 0; i <= mode && !items.isEmpty(); ++i)
        name = split_first(items);
    return mode >= 0 ? name : QString();
}

// A positive depth is formatted by median_length_text. Zero or less shows the first item of
// cmb_med_depth's caption list.
QString median_text(int32_t filt_med)
{
    if (filt_med > 0)
        return median_length_text(filt_med);
    QString items = get_ctrl_text(QStringLiteral("cmb_med_depth"), TXT_CAPTION, Tdraw_setup::FORM_NUMBER);
    return split_first(items);
}

// An item is created the first time a cell is written. It is enabled and selectable but not
// editable. The text is set only when it differs, so a refill with unchanged values leaves those
// cells as they are.
void set_cell(QTableWidget* grid, int row, int col, const QString& text)
{
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, col, item);
    }
    if (item->text() != text)
        item->setText(text);
}

}

// The object is a child of the grid, so Qt deletes it with the grid. Fixed section sizes keep the
// user from dragging rows and columns, leaving widths to fit_columns and heights to fill. The
// file-name delegate is set only for the archive chart, whose source column shows file names.
chart_setup_grid::chart_setup_grid(int draw_idx, QTableWidget* grid)
    : QObject(grid), draw_idx_(draw_idx), grid_(grid), viewport_(grid->viewport())
{
    grid_->setColumnCount(COLUMNS);
    grid_->horizontalHeader()->setVisible(true);
    grid_->horizontalHeader()->setHighlightSections(false);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->setItemDelegateForColumn(COL_LINE, new line_sample_delegate(draw_idx, grid_));
    if (draw_idx == CHART_ARCH)
        grid_->setItemDelegateForColumn(COL_SOURCE, new source_file_delegate(grid_));
    // The viewport gets the mouse presses and double clicks; the grid itself gets the resize
    // events.
    viewport_->installEventFilter(this);
    grid_->installEventFilter(this);
}

void chart_setup_grid::fill()
{
    const int n = used_dsp_chans(draw_idx_);
    const t_dsp_chan* chans = dsp_chans(draw_idx_);
    // A row is the text height plus a fifth, and at least 1 px: text_h 15 gives 15 + 3 = 18.
    const int row_h = std::max(1, common_setup.text_h + common_setup.text_h / 5);

    // One row per channel plus the extra selection row.
    grid_->setRowCount(n + 1);
    // Lets row n be set to height 0 below.
    grid_->verticalHeader()->setMinimumSectionSize(0);
    grid_->verticalHeader()->setDefaultSectionSize(row_h);
    grid_->horizontalHeader()->setFixedHeight(row_h);
    for (int slot = 0; slot < n; ++slot) {
        const t_dsp_chan& c = chans[slot];
        grid_->setRowHeight(slot, row_h);
        set_cell(grid_, slot, COL_DESC, c.tag);
        set_cell(grid_, slot, COL_LINE, QString());
        QString source;
        if (draw_idx_ == CHART_LIVE) {
            // A device index outside the connection list leaves the source cell empty.
            if (c.dev_idx >= 0 && c.dev_idx < DEV_COUNT)
                source = common_setup.dev_conn[c.dev_idx].tag;
        } else {
            source = QFileInfo(c.sample_file).fileName();
        }
        set_cell(grid_, slot, COL_SOURCE, source);
        // set_cell above has made sure the item exists. The live chart's tooltip is cleared, so a
        // row never keeps a path from an earlier fill.
        grid_->item(slot, COL_SOURCE)->setToolTip(draw_idx_ == CHART_ARCH ? c.sample_file : QString());
        set_cell(grid_, slot, COL_MEAS, meas_name(c.meas_mode));
        // The filter columns are filled only for raw values, as the channel dialog enables its
        // filters only for MEAS_RAW.
        const bool raw = c.meas_mode == MEAS_RAW;
        set_cell(grid_, slot, COL_MEDIAN, raw ? median_text(c.filt_med) : QString());
        set_cell(grid_, slot, COL_PT1, raw ? filt_pt_text(c.filt_pt, dec_sep) + QStringLiteral(" s") : QString());
        set_cell(grid_, slot, COL_SCREW, raw ? QString::number(c.filt_screw) + QStringLiteral(" s") : QString());
        // The pointer and average columns are emptied here.
        for (int col = COL_CURSOR_1; col <= COL_AVG; ++col)
            set_cell(grid_, slot, col, QString());
    }
    // The extra last row takes the selection and shows nothing.
    grid_->setRowHeight(n, 0);
    for (int col = 0; col < COLUMNS; ++col)
        set_cell(grid_, n, col, QString());
    // Clears any tooltip this row held as a channel row in an earlier fill.
    grid_->item(n, COL_SOURCE)->setToolTip(QString());
    // The current cell sits on the invisible row, so no visible row is shown as selected.
    grid_->setCurrentCell(n, 0);
    // n channel rows plus the header, both row_h high, plus the frame on both sides; the extra row
    // adds nothing. For example, 3 channels, row_h 18 and a 1 px frame give 18 * 4 + 2 = 74.
    grid_->setFixedHeight(row_h * (n + 1) + 2 * grid_->frameWidth());
    grid_->viewport()->update();
}

void chart_setup_grid::fit_columns()
{
    // Example: a grid 505 wide with a 1 px frame gives usable 500. The columns get 70, 30, 70, 70,
    // 35, 35, 35, 50, 50 and 50, which sum to 495.
    const int usable = grid_->width() - WIDTH_RESERVE;
    if (usable <= 0)
        return;
    int sum = 0;
    for (int col = 0; col < COLUMNS; ++col) {
        const int w = usable * COLUMN_PERCENT[col] / 100;
        grid_->setColumnWidth(col, w);
        sum += w;
    }
    // The first column takes what the truncation left, so the columns fill
    // the grid without a scroll bar. The viewport's width is taken from the
    // grid's (there is no vertical scroll bar): while the grid is being
    // resized the viewport still has its old width.
    const int spare = grid_->width() - 2 * grid_->frameWidth() - sum;
    // With the numbers above, spare is 505 - 2 - 495 = 8, and the first column grows from 70 to
    // 77. One pixel is always kept back.
    if (spare > 1)
        grid_->setColumnWidth(COL_DESC, grid_->columnWidth(COL_DESC) + spare - 1);
}

void chart_setup_grid::keep_headers_whole()
{
    const QHeaderView* header = grid_->horizontalHeader();
    int needed = 0;
    for (int col = 0; col < COLUMNS; ++col) {
        // This is the width at which the column's share reaches its header hint, rounded up. For
        // example, a hint of 40 in the 6 % column gives (4000 + 5) / 6 = 667, and 667 * 6 / 100 =
        // 40.
        const int share = (header->sectionSizeHint(col) * 100 + COLUMN_PERCENT[col] - 1) / COLUMN_PERCENT[col];
        needed = std::max(needed, share);
    }
    // With this minimum, fit_columns' usable width (width minus WIDTH_RESERVE) is at least needed.
    grid_->setMinimumWidth(needed + WIDTH_RESERVE + 2 * grid_->frameWidth());
}

bool chart_setup_grid::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is not consumed, so the grid still handles it normally.
    if (watched == grid_ && event->type() == QEvent::Resize)
        fit_columns();
    if (watched == viewport_ && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            const int row = grid_->rowAt(at.y());
            // Cells below the last channel, the extra row among them, are reported as slot -1.
            // Outside any column, columnAt gives -1.
            emit context_wanted(draw_idx_, row < used_dsp_chans(draw_idx_) ? row : -1, grid_->columnAt(at.x()),
                                mouse->globalPosition().toPoint());
            // The press is consumed, so the table does not move the selection onto the clicked
            // row.
            return true;
        }
    }
    if (watched == viewport_ && event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const int row = grid_->rowAt(mouse->position().toPoint().y());
        // A double click on the hidden row or on empty space goes on to the table.
        if (row >= 0 && row < used_dsp_chans(draw_idx_)) {
            emit edit_wanted(draw_idx_, row);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
