#pragma once
// Tests run as the superuser, who may open any device node; to see how a port
// that refuses the user is reported, this probe refuses the node behind
// `refused_path` with EACCES and opens every other path for real.

#include "comm/port_problem.h"

#include <QString>

port_open_probe refusing_port_probe(const QString& refused_path);
