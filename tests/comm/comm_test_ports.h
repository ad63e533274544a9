#pragma once
// A ports folder of its own for each test, so COMn links made by a test
// lead to the test's pseudo-terminals.

#include "comm/com_port_map.h"

#include <QDir>
#include <QTemporaryDir>
#include <string>

class test_ports_folder {
public:
    test_ports_folder()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("ports"));
        set_ports_folder(QDir(dir_.path()).filePath(QStringLiteral("ports")));
    }
    ~test_ports_folder() { set_ports_folder(QString()); }

    // Path of the COMn link in the folder.
    std::string link(int com_num) const
    {
        return QDir(ports_folder()).filePath(QStringLiteral("COM%1").arg(com_num)).toStdString();
    }

private:
    QTemporaryDir dir_;
};
