/*
 * Copies the system environment, adds the offscreen Qt platform and the given XDG data home, then
 * sets the working folder and channel mode. It starts the executable with no arguments and waits
 * up to 10000 ms for it to start.
 */
#include "support/program_process.h"

#include <QProcessEnvironment>

bool start_program(QProcess& program, const QString& executable, const QString& data_home,
                   const QString& start_folder, QProcess::ProcessChannelMode channels)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data_home);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(start_folder);
    program.setProcessChannelMode(channels);
    program.start(executable, {});
    return program.waitForStarted(10000);
}
