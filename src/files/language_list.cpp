/*
 * Builds and manages the language list in common_setup.lng_config. find_language_packs fills
 * parallel name and file arrays from the start folder and then the installed data folder.
 * select_language, switch_language and choose_start_language load a listed pack through
 * read_lng_file and set curr_lng only after a successful read. remove_language keeps the arrays
 * packed by shifting later entries down and lowering lng_cnt.
 */
#include "files/language_list.h"

#include "files/init_log.h"
#include "files/language_pack.h"
#include "files/texts.h"
#include "model/common_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString start_dir;

namespace {
t_lng_config& lng() { return common_setup.lng_config; }

bool pack_dir_set = false;
QString pack_dir;
}

QString installed_pack_dir()
{
    // Once set_installed_pack_dir has been called, its folder is returned even when it is empty,
    // which then means no installed folder.
    if (pack_dir_set)
        return pack_dir;
#ifdef QUIL_DATA_FROM_BIN
    // Beside the installed program: <prefix>/bin -> <prefix>/share/quil-config.
    if (QCoreApplication::instance())
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + QStringLiteral(QUIL_DATA_FROM_BIN));
#endif
    return {};
}

void set_installed_pack_dir(const QString& folder)
{
    pack_dir = folder;
    pack_dir_set = true;
}

QString language_name(const QString& file_name)
{
    // An underscore wins over a dot: "de_x.lngpack" and "de.lngpack" both give "de"; a name with
    // neither is kept whole.
    qsizetype end = file_name.indexOf(u'_');
    if (end < 0)
        end = file_name.indexOf(u'.');
    return end < 0 ? file_name : file_name.left(end);
}

QString lng_pack_path(int entry)
{
    return QDir(start_dir).filePath(lng().lng_file[entry]);
}

void find_language_packs()
{
    t_lng_config& cfg = lng();
    cfg.lng_cnt = 0;
    const QStringList pattern{QStringLiteral("*.lngpack")};
    // Packs of the start folder are kept by file name, those of the installed
    // folder by full path (lng_pack_path takes both).
    QStringList files = QDir(start_dir).entryList(pattern, QDir::Files, QDir::Unsorted);
    const QString installed_dir = installed_pack_dir();
    const QDir installed(installed_dir);
    // The installed folder is skipped when it resolves to the start folder, so the same packs are
    // not listed twice.
    if (!installed_dir.isEmpty() && installed.absolutePath() != QDir(start_dir).absolutePath()) {
        for (const QString& file : installed.entryList(pattern, QDir::Files, QDir::Unsorted))
            files.append(installed.absoluteFilePath(file));
    }
    for (const QString& file : files) {
        if (cfg.lng_cnt >= LNG_MAX)
            break;
        cfg.lng_name[cfg.lng_cnt] = language_name(QFileInfo(file).fileName());
        cfg.lng_file[cfg.lng_cnt] = file;
        ++cfg.lng_cnt;
    }
    if (files.isEmpty())
        add_init_log_line(QStringLiteral("language pack file not found"));
    // Entry 0 is tried each time because remove_language shifts the next pack into index 0; the
    // loop ends at the first readable pack or an empty list.
    while (cfg.lng_cnt > 0) {
        if (read_lng_file(lng_pack_path(0)))
            break;
        remove_language(0);
    }
}

bool select_language(const QString& name)
{
    t_lng_config& cfg = lng();
    for (int i = 0; i < cfg.lng_cnt; ++i) {
        if (cfg.lng_name[i] != name)
            continue;
        if (read_lng_file(lng_pack_path(i))) {
            cfg.curr_lng = cfg.lng_name[i];
            return true;
        }
        remove_language(i);
        return false;
    }
    return false;
}

void remove_language(int index)
{
    t_lng_config& cfg = lng();
    if (index < 0 || index >= cfg.lng_cnt)
        return;
    for (int i = index; i < LNG_MAX - 1; ++i) {
        cfg.lng_name[i] = cfg.lng_name[i + 1];
        cfg.lng_file[i] = cfg.lng_file[i + 1];
    }
    --cfg.lng_cnt;
}

void choose_start_language()
{
    t_lng_config& cfg = lng();
    // With at most one entry there is nothing to choose: find_language_packs has already loaded
    // the only remaining pack, or none exists.
    if (cfg.lng_cnt <= 1)
        return;
    if (!select_language(cfg.curr_lng) && !select_language(QStringLiteral("Englisch"))
        && cfg.lng_cnt > 0)
        cfg.curr_lng = cfg.lng_name[0];
    apply_app_texts(false);
}

bool switch_language(int entry)
{
    t_lng_config& cfg = lng();
    if (entry < 0 || entry >= cfg.lng_cnt)
        return false;
    if (!read_lng_file(lng_pack_path(entry)))
        return false;
    cfg.curr_lng = cfg.lng_name[entry];
    return true;
}
