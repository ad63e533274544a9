#include "files/log_files.h"

// The append itself comes with the log file format; until then nothing is
// written and the pending slots stay pending.
void flush_log(int) {}
