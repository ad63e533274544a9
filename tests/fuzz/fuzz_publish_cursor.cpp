// The publishing position files ("publishing-state/<stem>.cursor") may be
// cut short by a full disk or edited by hand, so any bytes may be in one:
// file -> publish_cursor_store::load. It must never crash; a position it
// takes is a real day and a slot of the day's log, and saving it and loading
// it again gives the same position.

#include "files/log_line.h"
#include "publish/publish_cursor.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* folder = nullptr;
const QString STEM = QStringLiteral("Dryer 1_A1234");

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    if (!folder->isValid() || !QDir(folder->path()).mkpath(QLatin1String(PUBLISH_STATE_FOLDER)))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const publish_cursor_store store(folder->path());
    QFile file(store.path(STEM));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    const std::optional<t_publish_cursor> cursor = store.load(STEM);
    if (!cursor)
        return 0;
    if (!cursor->day.isValid() || cursor->slot < -1 || cursor->slot > int32_t(LOG_MAX_INDEX))
        std::abort();
    if (!store.save(STEM, *cursor) || store.load(STEM) != cursor)
        std::abort();
    return 0;
}
