#pragma once
// The start-up report: problems found while the program starts (missing or bad
// language packs, logo, icon), one line each ended by CR LF. Start-up writes it
// to the settings folder when it is not empty. The language-pack reader keeps
// appending to it when it runs later.

#include <QString>

extern QString init_log;

// Appends line and CR LF.
void add_init_log_line(const QString& line);
