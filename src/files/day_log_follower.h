#pragma once
// Following a device's day log while another program holds the device's port
// and writes the log: the lines appended since the last look are read into the
// slot's buffers, so the live chart and the status group show what the other
// program logs. Only the new part of the file is read (the offset reached is
// remembered); its size is looked at up to five times a second, so what the
// holder appends is shown at the next refresh. Runs on the service thread,
// the only writer of the buffers.

#include <chrono>
#include <cstdint>

// How often a followed log's size is looked at. The holder appends about once
// a second; a look costs one stat, and the file is opened only when it grew,
// so the lines reach the buffers within this time of their append.
constexpr std::chrono::milliseconds day_log_look_interval(200);

// Reads the lines appended to today's log of `slot` since the last call (all
// of them the first time or after a new day began) into the buffers, then
// publishes the newest index as last_saved_idx, treats it as written
// (last_written_idx, last_arch_idx) and sets the slot's newest-sample
// snapshot from it. Does nothing when the last look was less than 200 ms
// ago, unless `now`. Returns the number of lines read.
int follow_day_log(int slot, bool now = false);

// Forgets where reading stopped, so the next follow starts afresh.
void reset_day_log_follow(int slot);

// Makes the slot continue today's log after the lines already in it: the next
// good poll starts the day with the buffers kept and appends only slots after
// the last line read (start_new_day).
void continue_day_log(int slot);

// Reads the last lines of today's log of `slot`, under the name the serial
// number just read from the device gives it, into the buffers and sets
// last_arch_idx to the newest of them. For a first poll that finds no log
// loaded: start-up looks for the log before the device has been polled, and a
// program that ended without saving its settings (killed, or a logging
// service) had not stored the serial number the name needs. False when the
// file holds no line.
bool load_day_log_end(int slot);
