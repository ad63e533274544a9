/*
 * Turns the errno from opening a serial port into operator messages. probe_port opens and closes a
 * port to learn its error, or calls a probe installed by set_port_open_probe instead.
 * port_problem_text maps one error to one message, looking up the holder on EBUSY and the node's
 * owning group on access errors. scan_problem_texts and device_port_problems build lists over many
 * ports: the first merges access errors into one text per group, and the second gives one text for
 * each distinct port of an active device.
 */
#include "comm/port_problem.h"

#include "comm/com_port_map.h"
#include "comm/port_holder.h"
#include "comm/posix_serial_port.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <mutex>
#include <sys/stat.h>

namespace {

std::mutex probe_mutex;
port_open_probe test_probe;   // guarded by probe_mutex; used by the service thread too

bool is_access_error(int error)
{
    return error == EACCES || error == EPERM;
}

QString system_text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void set_port_open_probe(port_open_probe probe)
{
    std::lock_guard lock(probe_mutex);
    test_probe = std::move(probe);
}

int probe_port(const QString& path)
{
    {
        std::lock_guard lock(probe_mutex);
        // The probe runs while the lock is held, so set_port_open_probe waits until a running
        // probe has returned.
        if (test_probe)
            return test_probe(path);
    }
    int error = 0;
    TPosixSerialPort::open(path, error);   // closed again at once
    return error;
}

QString device_group(const QString& path)
{
    struct stat node {};
    if (path.isEmpty() || ::stat(path.toLocal8Bit().constData(), &node) != 0)
        return {};
    // An unknown group id gives an empty name, and access_problem_text then uses the message that
    // names no group.
    const group* owner = ::getgrgid(node.st_gid);
    return owner ? QString::fromLocal8Bit(owner->gr_name) : QString();
}

QString port_label(int com_num)
{
    return QStringLiteral("COM%1 (%2)").arg(com_num).arg(com_device_name(com_num));
}

QString access_problem_text(const QList<int>& com_nums, const QString& group)
{
    QStringList labels;
    for (int n : com_nums)
        labels << port_label(n);
    const QString ports = labels.join(QStringLiteral(", "));
    if (group.isEmpty())
        return get_msg_text(MSG_PORT_ACCESS_DENIED).arg(ports);
    return get_msg_text(MSG_PORT_ACCESS_GROUP).arg(ports, group);
}

QString port_problem_text(int com_num, int error)
{
    if (error == 0)
        return {};
    const QString path = com_device_name(com_num);
    // Permission errors (EACCES or EPERM) name the group that owns the device node, when it can be
    // found.
    if (is_access_error(error))
        return access_problem_text({com_num}, device_group(com_device_path(com_num)));
    if (error == ENOENT)
        return get_msg_text(MSG_PORT_DEVICE_MISSING).arg(com_num).arg(path);
    if (error == EBUSY) {
        // Tell who holds it, so the operator knows what to stop.
        const t_port_holder holder = find_port_holder(com_device_path(com_num));
        if (holder.known())
            return get_msg_text(MSG_PORT_BUSY_BY).arg(port_label(com_num), holder.program).arg(holder.pid);
        return get_msg_text(MSG_PORT_BUSY).arg(port_label(com_num));
    }
    if (error == ENOTTY)
        return get_msg_text(MSG_PORT_NOT_SERIAL).arg(port_label(com_num));
    return get_msg_text(MSG_PORT_NOT_OPENED).arg(port_label(com_num), system_text(error));
}

QStringList scan_problem_texts(const int* errors, int count, int own_com)
{
    QStringList texts;
    QStringList groups;
    QList<QList<int>> ports_of_group;
    for (int i = 0; i < count; ++i) {
        if (!is_access_error(errors[i]))
            continue;
        const QString group = device_group(com_device_path(i + 1));
        // Ports are collected by owning group, in the order each group is first seen. For example,
        // access errors on COM1 and COM3 under one group and COM2 under another give two texts:
        // COM1 and COM3 first, then COM2.
        qsizetype g = groups.indexOf(group);
        if (g < 0) {
            groups << group;
            ports_of_group.append(QList<int>());
            g = groups.size() - 1;
        }
        ports_of_group[g].append(i + 1);
    }
    for (qsizetype g = 0; g < groups.size(); ++g)
        texts << access_problem_text(ports_of_group[g], groups[g]);
    // own_com is 1-based. Its other errors are added after the group texts. Its access error is
    // already in a group text, and a zero error adds nothing.
    if (own_com >= 1 && own_com <= count && errors[own_com - 1] != 0 && !is_access_error(errors[own_com - 1]))
        texts << port_problem_text(own_com, errors[own_com - 1]);
    return texts;
}

QStringList device_port_problems()
{
    QStringList texts;
    QList<int> seen;
    for (const t_dev_conn& c : common_setup.dev_conn) {
        // Each port number is probed once, even when several active devices share it. Inactive
        // devices and numbers outside 1..COM_TAB_LEN are skipped.
        if (!c.active || c.com_num < 1 || c.com_num > COM_TAB_LEN || seen.contains(c.com_num))
            continue;
        seen.append(c.com_num);
        const QString text = port_problem_text(c.com_num, probe_port(com_device_path(c.com_num)));
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}
