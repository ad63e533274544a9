#pragma once
// Which device sample the last line of a day log holds. The log's lines carry
// no sample number, so a program that starts after the device's 30 samples
// have moved past the log's end (or that sees a value repeat at the edge of
// those 30) cannot tell from the log and the clock alone how many samples the
// device made since: the clock puts a sample into the slot it fell due in or
// the next one, depending on when in the slot the first poll comes. A program
// that stops leaves the device's sample counter of the log's last line beside
// the log; the next program counts on from it, so the log's samples stay one
// slot apart across a stop and a start.

#include <cstdint>
#include <optional>

struct t_log_end_mark {
    int32_t slot;       // slot index of the log's last line
    uint16_t counter;   // the device's sample counter of the sample in it
};

// Leaves the mark of `slot`'s current log: its newest written slot
// (last_written_idx) and the counter of the sample placed there
// (last_smp_quil). For the end of acquisition (the service ends,
// acquisition is switched off, the port is handed over), after the final
// append. Nothing when the slot has placed no sample. Runs on the service
// thread. A mark that cannot be written is no loss: the next program then
// finds the log's end by the samples' values.
void save_log_end_mark(int slot);

// The mark left for `slot`'s current log; empty when there is none, it was
// left for another day's or another device's log, or cannot be read.
std::optional<t_log_end_mark> load_log_end_mark(int slot);
