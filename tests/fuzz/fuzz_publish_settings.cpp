// publishing.conf is written by hand as often as by the program, so any
// bytes may be in it: file -> read_publish_settings. It must never crash; a
// refusal names a problem and leaves publishing off; the problem never shows
// the password (it reads the same with the password masked); settings it takes are written by the program and read back
// unchanged.
//
// The first input byte chooses the file's mode: bit 0 set, readable by its
// group too (a password is refused then); the rest is the file.

#include "publish/publish_settings.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir* folder = nullptr;
QTemporaryDir* written_folder = nullptr;

// The file with the value of every password line replaced by as many stars:
// the reader's verdict on it must be the same, word for word, when the
// verdict does not show the password.
QByteArray masked(const QByteArray& bytes)
{
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    for (QString& raw : lines) {
        const QString line = raw.trimmed();
        const qsizetype eq = line.indexOf(u'=');
        if (line.startsWith(u'#') || eq < 0 || line.left(eq).trimmed() != u"password")
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        raw = line.left(eq + 1) + QString(value.size(), u'*');
    }
    return lines.join(u'\n').toUtf8();
}

t_publish_settings_read read_file(const QByteArray& bytes, bool group_may_read)
{
    QFile file(publish_settings_path(folder->path()));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    file.close();
    const QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    file.setPermissions(group_may_read ? owner | QFileDevice::ReadGroup : owner);
    return read_publish_settings(folder->path());
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = new QTemporaryDir;
    written_folder = new QTemporaryDir;
    if (!folder->isValid() || !written_folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const bool group_may_read = data[0] & 1;
    const t_publish_settings_read read = read_file(bytes, group_may_read);
    if (read.status != publish_settings_status::ok) {
        if (read.problem.isEmpty() || read.settings != t_publish_settings{})
            std::abort();
        const t_publish_settings_read blind = read_file(masked(bytes), group_may_read);
        if (blind.status != read.status || blind.problem != read.problem)
            std::abort();
        return 0;
    }

    QString message;
    if (!write_publish_settings(written_folder->path(), read.settings, &message))
        return 0;   // values the program does not write (line breaks)
    const t_publish_settings_read again = read_publish_settings(written_folder->path());
    if (again.status != publish_settings_status::ok || again.settings != read.settings)
        std::abort();
    return 0;
}
