/*
 * Carries out the chart page's export commands. Each menu handler first checks its tool-bar bit
 * and the chart number; export_csv or export_bmp then asks for a new file, builds the whole
 * content in memory and hands it to write_file_atomically. Every failure, in conversion or in
 * writing, goes through report_write_error, which appends the error text in brackets to the
 * loading-failure message.
 */
#include "charts/chart_export.h"

#include "charts/exp_setup.h"
#include "dialogs/dlg_box.h"
#include "dialogs/file_choice.h"
#include "widgets/tool_state.h"

#include "chart/chart_build.h"
#include "chart/chart_csv.h"
#include "chart/draw_stat.h"
#include "files/atomic_write.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QApplication>
#include <QBuffer>

namespace {

bool is_chart(int chart)
{
    // Only the live and off-line charts pass, so the -1 of another page is refused.
    return chart == CHART_LIVE || chart == CHART_ARCH;
}

}

TChart_export::TChart_export(Texp_setup* setup_, QObject* parent) : QObject(parent), setup(setup_)
{
}

void TChart_export::report_write_error(const QString& error) const
{
    show_error(get_msg_text(MSG_DATA_LOADING_FAILED) + QStringLiteral(" [") + error + QStringLiteral("]"));
}

void TChart_export::menm_exp_csvClick(int chart)
{
    if ((tool_state & TOOL_EXP_CSV) && is_chart(chart))
        export_csv(chart);
}

void TChart_export::menm_exp_bmpClick(int chart)
{
    if ((tool_state & TOOL_EXP_BMP) && is_chart(chart))
        export_bmp(chart);
}

void TChart_export::menm_exp_setupClick()
{
    if (setup)
        setup->open_dialog();
}

void TChart_export::export_csv(int draw_idx)
{
    const QString path = select_new_file(get_msg_text(MSG_CSV_FILE), QStringLiteral("csv"), get_msg_text(MSG_CSV_FILE));
    // An empty path returns before anything is built or written.
    if (path.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QByteArray text = chart_csv_text(draw_idx, common_setup.decp_separator, common_setup.field_separator);
    QString error;
    const bool written = write_file_atomically(path, text, &error);
    // The wait cursor is restored before any error box appears.
    QApplication::restoreOverrideCursor();
    if (!written)
        report_write_error(error);
}

void TChart_export::export_bmp(int draw_idx)
{
    const QString path = select_new_file(get_msg_text(MSG_SAVE_DIAGRAM), QStringLiteral("bmp"), get_msg_text(MSG_BITMAP));
    if (path.isEmpty())
        return;
    // The chart's bitmap as last drawn (what img_live or img_arch shows).
    const QImage& image = chart_image(draw_idx);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The BMP bytes are made in memory first, so a failed conversion returns before the file is
    // touched.
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) {
        report_write_error(QStringLiteral("the chart picture could not be converted"));
        return;
    }
    QString error;
    if (!write_file_atomically(path, bytes, &error))
        report_write_error(error);
}
