#pragma once
// Start-up preparation of the eight device slots: each active slot continues
// today's log file in its buffers, every other slot starts empty.

#include <QString>
#include <QStringList>

#include <functional>

// Shows an error text to the operator (the user interface passes its error box).
using error_box = std::function<void(const QString& text)>;

// Resets slot `slot` and loads today's log file into its buffers when the slot
// is active (cleared again when the file is damaged or unreadable; cleared
// when there is no file or the slot is inactive), and marks the buffers as
// prepared for today. A file that exists but cannot be read is shown as "Data
// loading failed. [<system message>]". Damaged lines of the file are left out
// and the others loaded; the result then tells how many (skipped_lines_text),
// and is empty otherwise. Without a day history (day_history.h) the buffers'
// memory is given back at the end. Not while the service polls the slot.
QString prepare_device_slot(int slot, const error_box& show_error = {});

// Zeroes the service counters and prepares every slot (prepare_device_slot).
// Returns what each damaged log left out. Runs before the service thread starts.
QStringList prepare_device_slots(const error_box& show_error = {});
