/*
 * Builds a probe that compares the canonical path of each probed path with that of refused_path. A
 * match returns EACCES; any other path returns the error of a real open. Canonical paths make a
 * link and the node behind it compare equal.
 */
#include "support/refusing_port_probe.h"

#include "comm/posix_serial_port.h"

#include <QFileInfo>

#include <cerrno>

port_open_probe refusing_port_probe(const QString& refused_path)
{
    const QString node = QFileInfo(refused_path).canonicalFilePath();
    return [node](const QString& path) {
        if (QFileInfo(path).canonicalFilePath() == node)
            return EACCES;
        int error = 0;
        TPosixSerialPort::open(path, error);
        return error;
    };
}
