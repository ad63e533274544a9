#pragma once
// Following a device's day log while another program holds the device's port
// and writes the log: the lines appended since the last look are read into the
// slot's buffers, so the live chart and the status group show what the other
// program logs. Only the new part of the file is read (the offset reached is
// remembered), at most once a second. Runs on the service thread, the only
// writer of the buffers.

#include <cstdint>

// Reads the lines appended to today's log of `slot` since the last call (all
// of them the first time or after a new day began) into the buffers, then
// publishes the newest index as last_saved_idx, treats it as written
// (last_written_idx, last_arch_idx) and sets the slot's newest-sample
// snapshot from it. Does nothing when the last read was less than a second
// ago, unless `now`. Returns the number of lines read.
int follow_day_log(int slot, bool now = false);

// Forgets where reading stopped, so the next follow starts afresh.
void reset_day_log_follow(int slot);

// Makes the slot continue today's log after the lines already in it: the next
// good poll starts the day with the buffers kept and appends only slots after
// the last line read (start_new_day).
void continue_day_log(int slot);
