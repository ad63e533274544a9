#pragma once
// Starts the real quil-config as the operator would, but offscreen, with
// `data_home` as its per-user data folder and `start_folder` as the folder it
// is started from. Returns false when it did not start within ten seconds.

#include <QProcess>
#include <QString>

bool start_program(QProcess& program, const QString& executable, const QString& data_home,
                   const QString& start_folder, QProcess::ProcessChannelMode channels);
