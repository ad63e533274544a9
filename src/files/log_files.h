#pragma once
// Measurement log files: one file per device and day, one 24-character
// hexadecimal line per stored 200 ms slot.

// Appends the buffered slots last_written_idx + 1 .. last_saved_idx of `slot`
// to the day's log file. Runs on the service thread.
void flush_log(int slot);
