#pragma once
// The simulator's own record of every sample it made (quil-sim --dump), and
// a day log held against it: the independent truth for tests of what the
// programs log, across restarts and hand-overs of the port.

#include "files/log_line.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

struct t_made_sample {
    int32_t seq;         // number since the simulator started
    uint32_t raw;
    uint32_t cal_bits;
    int64_t due_us;      // when it fell due, steady clock
    bool read = false;   // a master read a live block that held it
};

// Per bus address, the samples in the order made, each marked when a read of
// the live block held it (the record's "read" lines).
std::map<int, std::vector<t_made_sample>> read_sim_record(const QString& path);

// Microseconds on the steady clock (the simulator's due times).
int64_t steady_now_us();

// The sample slot of a steady-clock time on the computer's local day, from
// one reading of both clocks taken when it is made.
class steady_to_slot {
public:
    steady_to_slot();
    // Milliseconds of the local day at steady time `us`.
    double ms_of_day(int64_t us) const;

private:
    int64_t steady_us_;
    int64_t ms_of_day_;
};

// What a log holds against the record of its device:
// - every line holds a sample that was made, each sample at most once and in
//   the order made (a sample logged twice, or a line that was never made, is
//   a problem);
// - every sample that fell due between `from_us` and `to_us` is in the log;
// - a sample is in the slot it fell due in or the next one (a poll comes
//   after the sample; 20 ms allowed for reading the clocks).
// Lines before slot `from_slot` are not looked at (another program's lines
// that are no samples of the simulator). Returns the problems found, empty
// when there is none.
// With `only_read`, a sample no master ever read (every program was down for
// longer than the device keeps it) may be missing; every other one may not.
QStringList check_log_against_record(const QString& log_path, const std::vector<t_made_sample>& made,
                                     int64_t from_us, int64_t to_us, const steady_to_slot& clock,
                                     int32_t from_slot = 0, bool only_read = false);

// The same for samples that are not read from a log file (as a subscriber
// received them), in the order given. Only the bits `raw_bits` of the raw
// word are compared: what the samples carry of it.
QStringList check_samples_against_record(const std::vector<t_log_record>& samples,
                                         const std::vector<t_made_sample>& made, int64_t from_us, int64_t to_us,
                                         const steady_to_slot& clock, uint32_t raw_bits = ~0u,
                                         bool only_read = false);
