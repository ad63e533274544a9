/*
 * Reads the simulator's dump record and a day log with parsers of its own, then holds a log or a
 * list of samples against the record. read_sim_record and newest_served parse the same two line
 * kinds: six-word sample lines and four-word "served" lines. read_day_log checks the byte layout
 * of each log line. check_log_against_record passes its lines to check_samples_against_record,
 * which matches each line to a made sample by value and then checks order, the slot offset,
 * placement in time and completeness. steady_to_slot turns the simulator's steady-clock times into
 * milliseconds of the local day for the placement check.
 */
#include "support/sim_record.h"

#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/sample_timing.h"

#include <QFile>
#include <QTextStream>

#include <chrono>
#include <climits>
#include <cmath>
#include <unordered_map>

// Counts from the steady clock's own epoch, so only differences between two such values mean
// anything.
int64_t steady_now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::map<int, std::vector<t_made_sample>> read_sim_record(const QString& path)
{
    std::map<int, std::vector<t_made_sample>> made;
    QFile f(path);
    // An unreadable file gives an empty map, the same result as a record with no lines.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return made;
    QTextStream in(&f);
    // One entry per served line, in file order; a served line's answer time is not used here.
    std::map<int, std::vector<int32_t>> reads;   // per address, the newest sample of each read
    while (!in.atEnd()) {
        // address, counter, number since start, raw, calibrated bits, due time;
        // or address, "served", newest sample's number, time of the answer
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        // Field 1 (the counter) is not kept; fields 3 and 4 are hexadecimal without a prefix.
        // Lines of any other shape are skipped.
        if (w.size() == 6)
            made[w[0].toInt()].push_back(
                {w[2].toInt(), w[3].toUInt(nullptr, 16), w[4].toUInt(nullptr, 16), w[5].toLongLong()});
        else if (w.size() == 4 && w[1] == u"served")
            reads[w[0].toInt()].push_back(w[2].toInt());
    }
    for (auto& [addr, samples] : made) {
        // The position of each sample number in the vector; when a number appears twice, the later
        // position wins.
        std::unordered_map<int32_t, size_t> by_seq;
        for (size_t j = 0; j < samples.size(); ++j)
            by_seq[samples[j].seq] = j;
        // reads[addr] makes an empty list for an address that was never served, so all its samples
        // stay unread.
        for (int32_t newest : reads[addr]) {
            // A read is taken to have held the LIVE_SAMPLES consecutive samples that end at its
            // newest one. With newest 40 and LIVE_SAMPLES n, numbers 41-n through 40 are marked,
            // and numbers missing from the record are skipped.
            for (int32_t seq = newest - (LIVE_SAMPLES - 1); seq <= newest; ++seq) {
                if (const auto it = by_seq.find(seq); it != by_seq.end())
                    samples[it->second].read = true;
            }
        }
    }
    return made;
}

std::optional<t_made_sample> newest_served(const QString& path, int address, int64_t before_us)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // Keyed by sample number; a later line with the same number replaces the earlier one.
    std::map<int32_t, t_made_sample> by_seq;
    std::optional<int32_t> newest;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (w.isEmpty() || w[0].toInt() != address)
            continue;
        // A served line counts only when it was answered strictly before before_us, and the
        // largest number among those lines wins, not the last one in the file.
        if (w.size() == 6)
            by_seq[w[2].toInt()] = {w[2].toInt(), w[3].toUInt(nullptr, 16), w[4].toUInt(nullptr, 16), w[5].toLongLong()};
        else if (w.size() == 4 && w[1] == u"served" && w[3].toLongLong() < before_us)
            newest = std::max(newest.value_or(INT32_MIN), w[2].toInt());
    }
    // The result is also empty when the newest served number has no sample line for this address.
    if (!newest || !by_seq.contains(*newest))
        return {};
    return by_seq[*newest];
}

int64_t newest_served_due_us(const QString& path, int address, int64_t before_us)
{
    const std::optional<t_made_sample> s = newest_served(path, address, before_us);
    return s ? s->due_us : -1;
}

namespace {

// The value of `width` upper-case hexadecimal digits, -1 when one is not.
int64_t upper_hex(const char* text, int width)
{
    // Every caller passes a width of 8 or less, so v stays below 2^32. Lower-case letters count as
    // not hexadecimal.
    int64_t v = 0;
    for (int i = 0; i < width; ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        v = v * 16 + digit;
    }
    return v;
}

}

std::vector<t_day_log_line> read_day_log(const QString& path, QStringList& problems,
                                         const QList<QByteArray>& damaged_on_purpose)
{
    constexpr int digits = 24;
    // 24 * 3600 * 5 = 432000 slots, so valid slots run from 0 to 431999.
    constexpr int64_t slots_per_day = 24 * 3600 * 5;
    std::vector<t_day_log_line> lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problems << QStringLiteral("%1 is missing").arg(path);
        return lines;
    }
    const QByteArray text = f.readAll();
    // A copy, so that each expected line can be crossed off once it has been met.
    QList<QByteArray> expected_damage = damaged_on_purpose;
    int bad = 0;
    // bad counts every problem, but only the first ten are listed; the total is added after the
    // loop.
    const auto problem = [&](const QString& what) {
        if (++bad <= 10)
            problems << what;
    };
    int64_t previous = -1;
    qsizetype n = 0;
    // n numbers every line from 0, good or bad, so the problem texts point at the line's place in
    // the file.
    for (qsizetype at = 0; at < text.size(); ++n) {
        // Lines end in CR LF; a damaged line is one bad line, the next
        // begins after its CR LF.
        const qsizetype end = text.indexOf("\r\n", at);
        // Bytes after the last CR LF stop the reading. A file that ends in CR LF never reaches
        // this branch.
        if (end < 0) {
            problem(QStringLiteral("%1: the last %2 bytes are not a whole line").arg(path).arg(text.size() - at));
            break;
        }
        const QByteArray line = text.mid(at, end - at);
        at = end + 2;
        const char* p = line.constData();
        // The layout is 5 digits of slot, 3 of temperature, 8 of raw and 8 of calibrated bits, 24
        // in all. A line of any other length makes all four fields -1.
        const int64_t slot = line.size() == digits ? upper_hex(p, 5) : -1;
        const int64_t temp = line.size() == digits ? upper_hex(p + 5, 3) : -1;
        const int64_t raw = line.size() == digits ? upper_hex(p + 8, 8) : -1;
        const int64_t cal = line.size() == digits ? upper_hex(p + 16, 8) : -1;
        if (slot < 0 || temp < 0 || raw < 0 || cal < 0) {
            // removeOne drops only the first equal entry, so an expected damaged line is excused
            // once and a second copy of it is a problem.
            if (expected_damage.removeOne(line))
                continue;
            problem(QStringLiteral("line %1 is not a whole line (bytes %2)")
                        .arg(n).arg(QString::fromLatin1(line.toHex(' '))));
            continue;
        }
        if (slot >= slots_per_day) {
            problem(QStringLiteral("line %1: slot %2 is beyond the day").arg(n).arg(slot));
            continue;
        }
        // A rejected line leaves previous unchanged, so the next line is judged against the last
        // accepted slot: for slots 10, 9, 11, only 9 is a problem.
        if (slot <= previous) {
            problem(slot == previous ? QStringLiteral("line %1: slot %2 a second time").arg(n).arg(slot)
                                     : QStringLiteral("line %1: slot %2 after slot %3").arg(n).arg(slot).arg(previous));
            continue;
        }
        previous = slot;
        // The temperature is a 12-bit two's-complement value: "FF6" is 4086, which becomes -10,
        // i.e. -1.0 degC.
        lines.push_back({int32_t(slot), int32_t(temp >= 0x800 ? temp - 0x1000 : temp), uint32_t(raw), uint32_t(cal)});
    }
    // Any expected damaged line that was never met is reported here.
    for (const QByteArray& missing : expected_damage)
        problem(QStringLiteral("%1: the line damaged on purpose (%2) is not there").arg(path, QString::fromLatin1(missing)));
    if (bad > 10)
        problems << QStringLiteral("%1 bad lines in all").arg(bad);
    return lines;
}

// Both clocks are read once, one right after the other, and the mapping stays fixed from then on.
steady_to_slot::steady_to_slot()
    : steady_us_(steady_now_us())
    , ms_of_day_(clock_now().ms_of_day)
{
}

double steady_to_slot::ms_of_day(int64_t us) const
{
    // For example, with ms_of_day_ at 3600000, a steady time 2500000 us after the reading gives
    // 3602500.0 ms.
    return double(ms_of_day_) + double(us - steady_us_) / 1000.0;
}

QStringList check_log_against_record(const QString& log_path, const std::vector<t_made_sample>& made,
                                     int64_t from_us, int64_t to_us, const steady_to_slot& clock,
                                     int32_t from_slot, bool only_read)
{
    QStringList problems;
    std::vector<t_log_record> lines;
    // read_day_log's problems come first in the result. The from_slot filter applies after
    // parsing, so earlier lines are still checked for format and order.
    for (const t_day_log_line& l : read_day_log(log_path, problems))
        if (l.slot >= from_slot)
            lines.push_back({uint32_t(l.slot), uint16_t(l.temp), l.raw, l.cal_bits});
    if (lines.empty())
        return problems << QStringLiteral("%1 holds no line").arg(log_path);
    // ~0u compares the whole raw word.
    return problems + check_samples_against_record(lines, made, from_us, to_us, clock, ~0u, only_read);
}

QStringList check_samples_against_record(const std::vector<t_log_record>& lines,
                                         const std::vector<t_made_sample>& made, int64_t from_us, int64_t to_us,
                                         const steady_to_slot& clock, uint32_t raw_bits, bool only_read)
{
    QStringList problems;
    if (lines.empty())
        return {QStringLiteral("no sample")};
    // The key puts the masked raw word in the high 32 bits and the calibrated bits in the low 32,
    // so equal samples share one key.
    std::unordered_multimap<uint64_t, size_t> by_value;
    for (size_t j = 0; j < made.size(); ++j)
        by_value.emplace(uint64_t(made[j].raw & raw_bits) << 32 | made[j].cal_bits, j);
    constexpr double slack_ms = 20;
    // A fractional slot number: the milliseconds of the day divided by SAMPLE_PERIOD_MS.
    const auto due_slot = [&](const t_made_sample& s) { return clock.ms_of_day(s.due_us) / SAMPLE_PERIOD_MS; };

    std::vector<bool> logged(made.size(), false);
    // The highest position in made that has been matched so far, -1 before the first match.
    // Because made is in the order made, a lower position means a line out of order.
    long previous = -1;
    int placement_problems = 0;
    // Slot less sample number, from the first line on.
    std::optional<int64_t> offset;
    int shifted = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const t_log_record& r = lines[i];
        // Of equal samples (two in a row happen): the one the day's offset
        // puts in this slot; else, of those not logged yet, the one made
        // nearest the line's slot; else the nearest of all.
        long found = -1;
        double found_dist = 0;
        bool found_new = false;
        const auto [first, last] = by_value.equal_range(uint64_t(r.raw & raw_bits) << 32 | r.cal_bits);
        for (auto it = first; it != last; ++it) {
            const t_made_sample& m = made[it->second];
            // Once the offset is known, a candidate whose slot minus sample number equals it is
            // taken at once, ahead of every other rule.
            if (offset && int64_t(r.index) - m.seq == *offset) {
                found = long(it->second);
                break;
            }
            const double dist = std::abs(due_slot(m) - r.index);
            const bool is_new = long(it->second) > previous;
            // The first candidate is taken, then replaced by a new one over an old one, or by a
            // nearer one of the same newness.
            if (found < 0 || (is_new && !found_new) || (is_new == found_new && dist < found_dist)) {
                found = long(it->second);
                found_dist = dist;
                found_new = is_new;
            }
        }
        if (found < 0) {
            problems << QStringLiteral("line %1 (slot %2): a sample never made").arg(i).arg(r.index);
            continue;
        }
        if (found == previous)
            problems << QStringLiteral("line %1 (slot %2): sample %3 a second time").arg(i).arg(r.index).arg(made[size_t(found)].seq);
        else if (found < previous)
            problems << QStringLiteral("line %1 (slot %2): sample %3 after sample %4")
                            .arg(i).arg(r.index).arg(made[size_t(found)].seq).arg(made[size_t(previous)].seq);
        // max keeps previous from falling back after a line that is out of order, so each later
        // line is still judged against the furthest sample reached.
        previous = std::max(previous, found);
        logged[size_t(found)] = true;

        // For example, a first line in slot 1000 that holds sample 7 fixes the offset at 993; a
        // later line in slot 1010 holding sample 17 agrees with it.
        const int64_t off = int64_t(r.index) - made[size_t(found)].seq;
        if (!offset)
            offset = off;
        else if (off != *offset && ++shifted <= 10)
            problems << QStringLiteral("line %1: sample %2 in slot %3, %4 slot(s) off the day's first line")
                            .arg(i).arg(made[size_t(found)].seq).arg(r.index).arg(off - *offset);

        // The slot it fell due in, or the next one.
        const double due_ms = clock.ms_of_day(made[size_t(found)].due_us);
        const double slot_start = double(r.index) * SAMPLE_PERIOD_MS;
        // With P as SAMPLE_PERIOD_MS and s as the slot's start, a line is accepted when due - 20 <
        // s + P and s <= due + P + 20. That is the slot the sample fell due in, or the next one,
        // with 20 ms of slack each way.
        if ((slot_start + SAMPLE_PERIOD_MS <= due_ms - slack_ms || slot_start > due_ms + SAMPLE_PERIOD_MS + slack_ms)
            && ++placement_problems <= 10)
            problems << QStringLiteral("line %1: sample %2, due %3 ms into the day, in slot %4 (%5 .. %6 ms)")
                            .arg(i).arg(made[size_t(found)].seq).arg(due_ms, 0, 'f', 0).arg(r.index)
                            .arg(slot_start, 0, 'f', 0).arg(slot_start + SAMPLE_PERIOD_MS, 0, 'f', 0);
    }
    int missing = 0;
    int in_span = 0;
    for (size_t j = 0; j < made.size(); ++j) {
        // Both ends of the span are inclusive; samples due outside it are neither counted nor
        // required.
        if (made[j].due_us < from_us || made[j].due_us > to_us)
            continue;
        ++in_span;
        // A logged sample is never missing. With only_read, a sample no read held is excused as
        // well.
        if (logged[j] || (only_read && !made[j].read))
            continue;
        if (++missing <= 10)
            problems << QStringLiteral("sample %1 (due in slot %2%3) is missing")
                            .arg(made[j].seq)
                            .arg(int(due_slot(made[j])))
                            .arg(made[j].read ? QStringLiteral(", read by a master") : QString());
    }
    // A span without samples would check nothing.
    if (in_span < 5)
        problems << QStringLiteral("%1 samples made in the span checked, too few to tell").arg(in_span);
    if (missing > 10)
        problems << QStringLiteral("%1 samples missing in all").arg(missing);
    if (shifted > 10)
        problems << QStringLiteral("%1 samples shifted in all").arg(shifted);
    if (placement_problems > 10)
        problems << QStringLiteral("%1 samples off their slot in all").arg(placement_problems);
    return problems;
}
