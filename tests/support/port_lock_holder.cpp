#include "port_lock_holder.h"

#include "comm/posix_serial_port.h"

#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <thread>

port_lock_holder::port_lock_holder(const std::string& device_path)
{
    const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
    if (flock.isEmpty())
        return;
    const QString path = QString::fromStdString(device_path);
    process_.start(flock, {QStringLiteral("-o"), QStringLiteral("-x"), path, QStringLiteral("sleep"),
                           QStringLiteral("120")});
    if (!process_.waitForStarted(5000))
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        int error = 0;
        if (!TPosixSerialPort::open(path, error) && error == EBUSY) {
            locked_ = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

port_lock_holder::~port_lock_holder() { release(); }

void port_lock_holder::release()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
