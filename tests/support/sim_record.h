#pragma once
// The simulator's own record of every sample it made (quil-sim --dump), and
// a day log held against it: the independent truth for tests of what the
// programs log, across restarts and hand-overs of the port.

#include "files/log_line.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

struct t_made_sample {
    int32_t seq;         // number since the simulator started
    uint32_t raw;
    uint32_t cal_bits;
    int64_t due_us;      // when it fell due, steady clock
    bool read = false;   // a master read a live block that held it
};

// Per bus address, the samples in the order made, each marked when a read of
// the live block held it (the record's "served" lines).
std::map<int, std::vector<t_made_sample>> read_sim_record(const QString& path);

// The newest sample of the device at `address` that an intact answer of the
// simulator handed over before `before_us` (steady clock): every sample up to
// it was polled by then. Empty when none was.
std::optional<t_made_sample> newest_served(const QString& path, int address, int64_t before_us);
// Its due time; -1 when none was handed over.
int64_t newest_served_due_us(const QString& path, int address, int64_t before_us);

// One line of a day log as its format describes it.
struct t_day_log_line {
    int32_t slot;
    int32_t temp;        // 0.1 degC, signed
    uint32_t raw;
    uint32_t cal_bits;
};

// Reads a day log byte by byte as the format describes it, without the
// programs' own reader: every line 24 upper-case hexadecimal digits and CR
// LF, slot index 0..431999, each slot above the one before. A line that is
// not whole, a slot logged twice or out of order gives `problems` a line and
// is left out of the result; a missing file gives a problem too. The lines
// of `damaged_on_purpose` (without CR LF) are left out without a problem,
// each once, and one of them missing is a problem.
std::vector<t_day_log_line> read_day_log(const QString& path, QStringList& problems,
                                         const QList<QByteArray>& damaged_on_purpose = {});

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
// - every line is whole and in the format, no slot twice (read_day_log);
// - every line holds a sample that was made, each sample at most once and in
//   the order made (a sample logged twice, or a line that was never made, is
//   a problem);
// - every sample that fell due between `from_us` and `to_us` is in the log,
//   and five at least fell due then (a span that holds none checks nothing);
// - a sample is in the slot it fell due in or the next one (a poll comes
//   after the sample; 20 ms allowed for reading the clocks), and the slot
//   less the sample's number is the same for every line: a day's samples
//   are one slot apart, across restarts and take-overs too.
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
