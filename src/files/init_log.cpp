/*
 * Accumulates start-up problems in one global string, each line ended by CR LF.
 */
#include "files/init_log.h"

QString init_log;

void add_init_log_line(const QString& line)
{
    init_log += line;
    init_log += u"\r\n";
}
