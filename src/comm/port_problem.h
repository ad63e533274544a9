#pragma once
// Why a serial port could not be opened, told so that the operator can act on
// it: an account outside the group that owns the device node is told the
// group and the command that adds it; a missing device node is named. The
// device connections dialog shows these texts after a port scan, the start-up
// report lists them for the ports of the devices in use.
//
// The texts live here, in one place: the text table has no rows for them.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Opens the device at `path` as the Modbus master does and closes it at once:
// 0 when it opened, else the errno value. Tests replace the opening with
// set_port_open_probe (the superuser opens any node, so a refusal cannot be
// produced with file modes there); an empty function restores the real one.
using port_open_probe = std::function<int(const QString& path)>;
void set_port_open_probe(port_open_probe probe);
int probe_port(const QString& path);

// Name of the group that owns the device node (links followed); empty when the
// node or its group cannot be found.
QString device_group(const QString& path);

// "COMn (path)": the port as the operator is shown it.
QString port_label(int com_num);

// The text for port `com_num` that failed to open with `error`; empty for 0.
QString port_problem_text(int com_num, int error);

// Several ports refused for want of the same group, in one text.
QString access_problem_text(const QList<int>& com_nums, const QString& group);

// After a port scan with the open errors of COM1.. in `errors` (0 for a port
// that opened): one text per group whose devices refused access, then the
// text for `own_com` (the port of the device being edited, 0 for none) when it
// did not open for another reason.
QStringList scan_problem_texts(const int* errors, int count, int own_com);

// For the start-up report: the ports of the devices in use that do not open,
// each port once, in slot order.
QStringList device_port_problems();
