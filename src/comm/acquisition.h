#pragma once
// Sample acquisition: places the samples of a polled live block into the
// slot's day buffers at their 200 ms time slots, reconciling the device's
// sample counter with the clock, starts a new day at midnight, hands full
// batches to the log, and sums raw counts for a calibration capture. Runs on
// the service thread.

#include "model/register_map.h"

#include <QDate>
#include <cstdint>

// Slots that may pass between two good polls before the buffers are
// resynchronised (the gap rule).
constexpr int GAP_SLOTS = 30;
// New slots are appended to the log once they span a second: a program
// killed or a machine that loses power then loses at most that much of what
// it polled (the device still holds the last 6 s for a restart), at one
// append per device and second.
constexpr int APPEND_SLOTS = 5;

// Called by the poll right after a successful live-block read of `slot`.
void process_block(int slot, const uint16_t* samples_regs);

// Which sample of the live block today's log of `slot` ends with (the last
// line, `last_line`, is in the buffers): the block index k whose sample and
// the ones before it equal the log's last lines, or -1 when the log's end is
// older than the block. Of several (a signal that repeats itself), the one
// the clock (`tick`) puts nearest.
int logged_sample_in_block(int slot, const uint16_t* samples_regs, int32_t last_line, int32_t tick);

// Whether the status word in `slot`'s last_dev_data came from the device
// (a live block was read since start). A day log another program writes
// carries no status word: until one was read, its product, unit and decimals
// are unknown.
bool status_word_read(int slot);

// The number of samples the device produced since its counter read `last`.
int32_t seq_diff(const uint16_t* samples_regs, int32_t last);

// Makes the slot's buffers hold `today` and back-fills the block's samples into
// tick, tick - 1, .. (up to 30, never below slot 0). Buffers prepared at
// start-up (smp_cleared) are kept only when they hold `today`; otherwise they
// are cleared first, and once they are refilled reset_live tells the user
// interface to rebuild the live chart. Kept buffers are appended to the log
// only after the last line they were loaded from (last_arch_idx); a block
// that by the clock would reach back into those lines by a slot or two (the
// device made 30 samples since, seen later by the program that logged them)
// is placed right after them instead, so none of its samples is lost.
void start_new_day(int slot, const uint16_t* samples_regs, int32_t tick, QDate today);

// User interface: true once after the service has started a slot's day afresh
// (reset_live), and clears the flag. The acquire pairs with the service's
// release, so the cleared and back-filled buffers are visible.
bool take_reset_live();

// Before the pending slots are appended because acquisition stops (the
// service ends, acquisition is switched off or the device is handed over):
// the newest samples the last poll of `slot` read but held back for the
// next poll (more samples than slots, at most two) go into the slots after
// the newest one, so a stop loses no sample that was read. The next program
// continues after them.
void place_held_back(int slot);

// Stores sample k of the block in slot index i of the buffers.
void store_sample(int slot, const uint16_t* samples_regs, int32_t i, int k);
