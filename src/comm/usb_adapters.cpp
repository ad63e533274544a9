/*
 * Lists USB serial adapters from the by-id link folder and describes each one from its sysfs
 * attributes, falling back to the link's own name. The two root folders are shared state behind
 * one mutex so tests can redirect them, and every lookup reads the root afresh. The COM-port
 * helpers check whether a port's link target lies under the by-id root to decide whether it names
 * an adapter.
 */
#include "comm/usb_adapters.h"

#include "comm/com_port_map.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mutex>

namespace {

const QString DEFAULT_BY_ID = QStringLiteral("/dev/serial/by-id");
const QString DEFAULT_SYSFS = QStringLiteral("/sys");

std::mutex roots_mutex;
QString by_id_folder;   // guarded by roots_mutex; empty: the default
// Guarded by roots_mutex like by_id_folder; empty means /sys.
QString sysfs_folder;

QString sysfs_root()
{
    std::lock_guard lock(roots_mutex);
    return sysfs_folder.isEmpty() ? DEFAULT_SYSFS : sysfs_folder;
}

QString read_attribute(const QDir& dir, const QString& name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing or unreadable attribute gives an empty text, which adapter_description treats as
    // not reported.
    return QString::fromUtf8(file.readAll()).trimmed();
}

// The USB device that a tty node belongs to: /sys/class/tty/<node>/device
// leads to the interface; its parents up the tree include the device, the
// first folder that has an idVendor file.
QString usb_device_folder(const QString& node)
{
    const QString start = sysfs_root() + QStringLiteral("/class/tty/") + QFileInfo(node).fileName() +
                          QStringLiteral("/device");
    // Resolving the link gives the real device path, so walking up its parents climbs the USB
    // tree; a missing node gives an empty path and the loop ends at once.
    QString dir = QFileInfo(start).canonicalFilePath();
    const QString top = QFileInfo(sysfs_root()).canonicalFilePath();
    // Stops at the sysfs root or at "/", so a tty without a USB ancestor returns empty instead of
    // climbing out of the tree.
    while (!dir.isEmpty() && dir != top && dir != QStringLiteral("/")) {
        if (QFileInfo::exists(dir + QStringLiteral("/idVendor")))
            return dir;
        dir = QFileInfo(dir).path();
    }
    return {};
}

// "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0" -> "FTDI FT232R USB UART A50285BI"
QString name_from_link(const QString& link)
{
    QString name = QFileInfo(link).fileName();
    // Static so each pattern is compiled once; the bus prefix is the lower-case word up to the
    // first hyphen, such as "usb-".
    static const QRegularExpression bus(QStringLiteral("^[a-z]+-"));
    static const QRegularExpression interface(QStringLiteral("-if[0-9A-Fa-f]+(-port[0-9]+)?$"));
    name.remove(bus);
    name.remove(interface);
    name.replace(u'_', u' ');
    return name.trimmed();
}

} // namespace

QString by_id_root()
{
    std::lock_guard lock(roots_mutex);
    return by_id_folder.isEmpty() ? DEFAULT_BY_ID : by_id_folder;
}

void set_by_id_root(const QString& folder)
{
    std::lock_guard lock(roots_mutex);
    by_id_folder = folder;
}

void set_sysfs_root(const QString& folder)
{
    std::lock_guard lock(roots_mutex);
    sysfs_folder = folder;
}

QString adapter_description(const QString& link, const QString& node)
{
    const QString device = node.isEmpty() ? QString() : usb_device_folder(node);
    if (!device.isEmpty()) {
        const QDir dir(device);
        const QString maker = read_attribute(dir, QStringLiteral("manufacturer"));
        const QString product = read_attribute(dir, QStringLiteral("product"));
        const QString serial = read_attribute(dir, QStringLiteral("serial"));
        // Trimming covers a missing manufacturer or product; when both are missing, the serial
        // alone is not used and the link name is shown instead.
        QString text = (maker + u' ' + product).trimmed();
        if (!text.isEmpty()) {
            if (!serial.isEmpty())
                text += QStringLiteral(" (") + serial + u')';
            return text;
        }
    }
    return name_from_link(link);
}

QList<t_usb_adapter> usb_adapters()
{
    QList<t_usb_adapter> adapters;
    const QDir dir(by_id_root());
    // System lets through links to device nodes, which are not regular files, and dangling links;
    // the dangling ones are dropped below. Sorting by name keeps the order stable between calls.
    const QFileInfoList links = dir.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : links) {
        if (!info.exists())   // a link whose node has gone
            continue;
        t_usb_adapter a;
        a.link = info.absoluteFilePath();
        // The canonical path resolves the link to its node, such as /dev/ttyUSB1.
        a.node = info.canonicalFilePath();
        a.description = adapter_description(a.link, a.node);
        adapters.append(a);
    }
    return adapters;
}

bool is_by_id_path(const QString& path)
{
    const QString root = by_id_root();
    // The trailing slash keeps a sibling folder such as by-id-old from matching.
    return path.startsWith(root + u'/');
}

QString com_port_note(int com_num)
{
    const QString target = com_link_target(com_num);
    if (!is_by_id_path(target))
        return com_device_name(com_num);
    const QFileInfo info(target);
    // The link names an adapter that is unplugged, so only the link's name and the absent notice
    // can be shown.
    if (!info.exists())
        return name_from_link(target) + QStringLiteral(" - ") + get_msg_text(MSG_PORT_ADAPTER_ABSENT);
    return adapter_description(target, info.canonicalFilePath());
}

int com_bound_to(const QString& link)
{
    // Ports are numbered 1 to COM_TAB_LEN; the first port bound to the link wins, so a duplicate
    // binding reports the lower number.
    for (int n = 1; n <= COM_TAB_LEN; ++n)
        if (com_link_target(n) == link)
            return n;
    return 0;
}
