// The settings reader on arbitrary file content: bytes -> settings file ->
// load_settings. It must never crash, and what it read must survive being
// written and read again unchanged. The one exception is the serial number:
// its registers take the first 12 characters after trimming, so control
// characters may end up at the end of them and are trimmed on the next read.
//
// The first input byte chooses how the rest reaches the file:
//   bit 0 clear: the bytes are the file as is (the checksum check rejects
//                almost everything, which exercises the file format);
//   bit 0 set:   the bytes are the text, stored with a valid end mark and
//                checksum, so they reach the field parser;
//   bit 1:       the regional decimal separator is "," instead of ".".

#include "files/cfg_text_file.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/work_dirs.h"

#include <QByteArray>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {
QString settings_path;

QString without_trailing_controls(QString field)
{
    while (!field.isEmpty() && field.back().unicode() <= 32)
        field.chop(1);
    return field;
}

// The same settings, apart from trailing blanks and control characters of the
// serial number fields.
bool same_settings(const QString& a, const QString& b)
{
    const QStringList fa = a.split(u'|');
    const QStringList fb = b.split(u'|');
    if (fa.size() != fb.size())
        return false;
    for (qsizetype i = 0; i < fa.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        const bool serial = number >= 257 && number <= 264;
        if (serial ? without_trailing_controls(fa[i]) != without_trailing_controls(fb[i]) : fa[i] != fb[i])
            return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static QTemporaryDir data_home;
    if (!data_home.isValid())
        std::abort();
    qputenv("XDG_DATA_HOME", data_home.path().toLocal8Bit());
    cfg_dir = "Dravik\\Quil_Cfg";
    if (!make_work_dir(cfg_dir, "QConfig"))
        std::abort();
    settings_path = cfg_file_path(SETTINGS_FILE_NAME);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool wrap = data[0] & 1;
    const QChar dec_sep = (data[0] & 2) ? u',' : u'.';
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    QFile file(settings_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(wrap ? encode_text_file(QString::fromLatin1(rest)) : rest);
    file.close();

    t_settings_extra extra;
    load_settings(extra, dec_sep);

    const QString once = settings_to_text(extra, dec_sep);
    if (once.count(u'|') != SETTINGS_FIELD_COUNT)
        std::abort();
    t_settings_extra again;
    settings_from_text(once, again, dec_sep);
    if (!same_settings(settings_to_text(again, dec_sep), once))
        std::abort();
    return 0;
}
