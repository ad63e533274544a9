#pragma once
// Start-up preparation of the eight device slots: each active slot continues
// today's log file in its buffers, every other slot starts empty.

#include <QString>

#include <functional>

// Called for a log file that exists but cannot be read, with the system's
// message; the user interface shows it ("Data loading failed.").
using unreadable_log_report = std::function<void(const QString& path, const QString& system_message)>;

// Zeroes the service counters, resets every slot, loads today's log file of
// each active slot into its buffers (cleared again when the file is damaged or
// unreadable; cleared when there is no file or the slot is inactive) and marks
// the buffers as prepared for today. Runs before the service thread starts.
void init_all_devices(const unreadable_log_report& report_unreadable = {});
