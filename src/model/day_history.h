#pragma once
// Whether the day buffers of the device slots keep the samples that have
// been appended to the log files. The window keeps them: its live chart shows
// the whole day. The logger shows nothing and needs a sample only until it is
// in the log, so it gives the memory of the logged part of the day back to the
// system; eight devices would otherwise hold up to 35 MB by the evening.
//
// Memory given back reads as 0: a slot cleared or logged while history is not
// kept holds 0 instead of the empty marks. Only slots that have been stored
// anew are ever appended to a log, so the logs are the same either way.

#include <cstdint>

// Slots below the newest logged one that keep their memory when no day
// history is kept. A live block reaches 30 slots back: a resynchronised poll
// stores near the newest slots, and the first poll after a restart finds in
// the block where the log ends by its last lines.
constexpr int32_t KEPT_TAIL_SLOTS = 60;

// Default true. Set once at start-up, before the service thread runs.
void set_day_history_kept(bool kept);
bool day_history_kept();

// Gives the memory of slot `slot`'s day buffers for the indices first..end-1
// back to the system (whole pages inside that range only). The range must not
// be written at the same time (the service thread calls it for its own slots,
// start-up before the service runs).
void release_sample_memory(int slot, int32_t first, int32_t end);
