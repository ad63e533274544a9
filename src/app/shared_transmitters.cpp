/*
 * Finds transmitters that another logger's settings folder also polls. other_folders gathers the
 * plain settings folder and its @NAME siblings, less our own. Each folder's settings file is
 * parsed, and every polled slot of ours is compared with their polled devices, either by serial
 * number or by resolved serial device and bus address.
 */
#include "app/shared_transmitters.h"

#include "app/logger_events.h"
#include "comm/com_port_map.h"
#include "files/app_data_dir.h"
#include "files/cfg_text_file.h"
#include "files/settings_file.h"
#include "files/text_file.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The serial device that port `com_num` stands for in the settings folder
// `folder`, links followed: its COMn link there, or the standard device.
QString device_in_folder(const QString& folder, int com_num)
{
    // A COMn entry under the folder's ports directory wins over the standard device even when it
    // is a dangling link. Its canonical path is then empty, so the link path itself is returned
    // and compared.
    const QString link = QDir(folder).filePath(QStringLiteral("ports/COM%1").arg(com_num));
    const QFileInfo link_info(link);
    QString path;
    if (link_info.isSymLink() || link_info.exists()) {
        path = link;
    } else {
        path = standard_com_device(com_num);
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// A device in use but with acquisition off counts on neither side, since only one program at a
// time polls a port.
bool polled(const t_dev_conn& c) { return c.active && c.log_active; }

struct t_other_folder {
    QString folder;
    QString logger;   // the unit that runs on it
};

// The plain settings folder and the instance folders beside it, less ours.
std::vector<t_other_folder> other_folders()
{
    const QString plain = app_data_dir() + disk_path(cfg_dir);
    const QString own = QFileInfo(settings_folder()).canonicalFilePath();
    std::vector<t_other_folder> folders;
    const auto add = [&](const QString& folder, const QString& logger) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        // A folder that does not exist has no canonical path and is skipped. Comparing canonical
        // paths keeps our own folder out even when it is reached through another path or a link.
        if (!canonical.isEmpty() && canonical != own)
            folders.push_back({folder, logger});
    };
    add(plain, QStringLiteral("quil-logger"));
    const QFileInfo plain_info(plain);
    // For example, a plain folder named cfg gives the pattern cfg@*, and cfg@lab becomes the
    // logger quil-logger@lab.
    const QString prefix = plain_info.fileName() + u'@';
    for (const QString& name :
         plain_info.dir().entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        add(plain_info.dir().filePath(name), QStringLiteral("quil-logger@") + name.mid(prefix.size()));
    return folders;
}

}

QStringList shared_transmitter_problems()
{
    QStringList problems;
    const std::vector<t_other_folder> folders = other_folders();
    if (folders.empty())
        return problems;
    for (const t_other_folder& other : folders) {
        const QString file = other.folder + disk_path(SETTINGS_FILE_NAME.toString());
        const QString text = load_text_file(file);
        // An unreadable or empty settings file adds nothing.
        if (text.isEmpty())
            continue;
        const std::vector<t_stored_device> devices = devices_from_settings_text(text);
        for (int slot = 0; slot < DEV_COUNT; ++slot) {
            const t_dev_conn& ours = common_setup.dev_conn[slot];
            if (!polled(ours))
                continue;
            const QString serial = serial_number_text(m_stat.dev_stat[slot].read_stat + STAT_SERNUM);
            const QString device = device_in_folder(settings_folder(), ours.com_num);
            for (const t_stored_device& theirs : devices) {
                if (!polled(theirs.conn))
                    continue;
                // An empty serial number, one not read yet, never matches, so only the line
                // comparison can pair such a device.
                const bool same_serial = !serial.isEmpty() && serial == theirs.serial;
                const bool same_line = ours.addr == theirs.conn.addr
                                       && device == device_in_folder(other.folder, theirs.conn.com_num);
                if (!same_serial && !same_line)
                    continue;
                const QString what = same_serial ? QStringLiteral("serial number %1").arg(serial)
                                                 : QStringLiteral("%1, address %2").arg(device).arg(ours.addr + 1);
                problems << device_name(slot, ours.tag)
                                + QStringLiteral(": the same transmitter (%1) is also in the settings of %2 (%3); "
                                                 "only one logger can poll it and both would publish it: remove "
                                                 "it from one of the two")
                                      .arg(what, other.logger, QDir::toNativeSeparators(file));
                // One line per slot and folder: further matches in the same file go unreported.
                break;
            }
        }
    }
    return problems;
}
