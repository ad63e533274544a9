/*
 * Loads a day log into a slot's sample buffers and builds the texts that tell the operator about
 * logs that cannot be read or had lines left out. load_day_log reads the whole file with
 * read_log_file and hands it to for_each_log_record, which passes on only the lines it accepts, in
 * order. What that scan left out goes back to the caller, who turns it into skipped_lines_text.
 */
#include "files/day_log_reader.h"
#include "model/message_numbers.h"

#include "files/texts.h"
#include "files/log_gzip.h"
#include "model/common_data.h"
#include "model/shared_access.h"


#include <QDir>

#include <bit>

QString log_file_line(const QString& owner, const QString& path)
{
    // The text starts with CR LF, so it goes on its own line after a message: owner "Dev1" and
    // path "/d/a.log" give Dev1: "/d/a.log".
    return QStringLiteral("\r\n") + owner + QStringLiteral(": \"") + path + u'"';
}

QString log_unreadable_text(const QString& system_message, const QString& owner, const QString& path)
{
    return get_msg_text(MSG_DATA_LOADING_FAILED) + QStringLiteral(" [") + system_message + u']' +
           log_file_line(owner, path);
}

log_read_code load_day_log(const QString& path, int slot, QString* error_text, t_log_scan* scan)
{
    // Cleared before the read, so a file that cannot be read leaves empty buffers rather than an
    // older day's samples.
    clear_smp_buffers(slot);
    t_dev_stat& d = m_stat.dev_stat[slot];

    QByteArray content;
    if (!read_log_file(path, content, error_text))
        return LOGRD_UNREADABLE;

    const t_log_scan left_out = for_each_log_record(std::string_view(content.constData(), size_t(content.size())),
                                                    [&d](const t_log_record& rec) {
                                                        shared_store(d.smp_raw[rec.index], rec.raw);
                                                        shared_store(d.smp_cal[rec.index],
                                                                     std::bit_cast<float>(rec.cal_bits));
                                                        shared_store(d.smp_temp[rec.index], rec.temp);
                                                        // Stored on each line; the lines arrive with rising
                                                        // indexes, so the last one stored leaves the
                                                        // highest.
                                                        d.last_arch_idx = static_cast<int32_t>(rec.index);
                                                    });
    // `scan` is written only when the file was read; after LOGRD_UNREADABLE it keeps what it held.
    if (scan)
        *scan = left_out;
    return LOGRD_OK;
}

QString skipped_lines_text(const QString& path, const t_log_scan& scan)
{
    return get_msg_text(MSG_LOG_LINES_SKIPPED).arg(QDir::toNativeSeparators(path)).arg(scan.skipped);
}
