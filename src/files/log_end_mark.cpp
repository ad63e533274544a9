#include "files/log_end_mark.h"

#include "files/atomic_write.h"
#include "files/log_file_name.h"
#include "model/common_data.h"
#include "model/shared_access.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

namespace {

// One mark per device, beside its logs and hidden: ".<log file name>.end"
// with the day's name in it would leave one file per day behind; this one
// is rewritten and names the day's log it is for.
QString mark_path(const QString& log_path)
{
    const QFileInfo log(log_path);
    QString stem = log.fileName();
    // "<stem>_yyyymmdd.qlog"
    const qsizetype day_part = qsizetype(sizeof "_yyyymmdd." - 1) + qsizetype(sizeof LOG_FILE_EXT - 1);
    stem.chop(std::min(day_part, stem.size()));
    return log.dir().filePath(QStringLiteral(".") + stem + QStringLiteral(".logend"));
}

// The mark each slot left last: a slot whose acquisition is off is visited
// again and again, and its mark is written once. Service thread only.
struct t_left_mark {
    QString path;
    QByteArray text;
};
t_left_mark left[DEV_COUNT];

}

void save_log_end_mark(int slot)
{
    if (slot < 0 || slot >= DEV_COUNT)
        return;
    const t_dev_stat& d = m_stat.dev_stat[slot];
    const int32_t written = shared_load(d.last_written_idx);
    const int32_t counter = shared_load(d.last_smp_quil);
    if (written < 0 || written != shared_load(d.last_saved_idx) || counter < 0)
        return;
    const QString log = log_file_name(slot);
    const QByteArray text = QFileInfo(log).fileName().toUtf8() + '\n' + QByteArray::number(written) + ' '
                            + QByteArray::number(counter & 0xFFFF) + '\n';
    const QString path = mark_path(log);
    if (left[slot].path == path && left[slot].text == text)
        return;
    if (write_file_atomically(path, text))
        left[slot] = {path, text};
}

std::optional<t_log_end_mark> load_log_end_mark(int slot)
{
    if (slot < 0 || slot >= DEV_COUNT)
        return {};
    const QString log = log_file_name(slot);
    QFile f(mark_path(log));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.read(4096).split('\n');
    if (lines.size() < 2 || QString::fromUtf8(lines[0]) != QFileInfo(log).fileName())
        return {};
    const QList<QByteArray> fields = lines[1].split(' ');
    bool slot_ok = false, counter_ok = false;
    const int32_t at = fields.size() == 2 ? fields[0].toInt(&slot_ok) : -1;
    const uint32_t counter = fields.size() == 2 ? fields[1].toUInt(&counter_ok) : 0;
    if (!slot_ok || !counter_ok || at < 0 || at >= SLOTS_PER_DAY || counter > 0xFFFF)
        return {};
    return t_log_end_mark{at, uint16_t(counter)};
}
