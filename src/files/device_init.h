#pragma once
// Start-up preparation of the eight device slots: each active slot continues
// today's log file in its buffers, every other slot starts empty.

#include <QString>

#include <functional>

// Shows an error text to the operator (the user interface passes its error box).
using error_box = std::function<void(const QString& text)>;

// Zeroes the service counters, resets every slot, loads today's log file of
// each active slot into its buffers (cleared again when the file is damaged or
// unreadable; cleared when there is no file or the slot is inactive) and marks
// the buffers as prepared for today, then rebuilds the filtered copies of the
// live chart channels from the buffers. A file that exists but cannot be read is
// shown as "Data loading failed. [<system message>]". Runs before the service
// thread starts.
void init_all_devices(const error_box& show_error = {});
