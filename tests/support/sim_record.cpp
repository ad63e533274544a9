#include "support/sim_record.h"

#include "files/log_line.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/sample_timing.h"

#include <QFile>
#include <QTextStream>

#include <chrono>
#include <cmath>
#include <string_view>
#include <unordered_map>

int64_t steady_now_us()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

std::map<int, std::vector<t_made_sample>> read_sim_record(const QString& path)
{
    std::map<int, std::vector<t_made_sample>> made;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return made;
    QTextStream in(&f);
    std::map<int, std::vector<int32_t>> reads;   // per address, the newest sample of each read
    while (!in.atEnd()) {
        // address, counter, number since start, raw, calibrated bits, due time;
        // or "read", address, newest sample's number, time read
        const QStringList w = in.readLine().split(u' ', Qt::SkipEmptyParts);
        if (w.size() == 6)
            made[w[0].toInt()].push_back(
                {w[2].toInt(), w[3].toUInt(nullptr, 16), w[4].toUInt(nullptr, 16), w[5].toLongLong()});
        else if (w.size() == 4 && w[0] == u"read")
            reads[w[1].toInt()].push_back(w[2].toInt());
    }
    for (auto& [addr, samples] : made) {
        std::unordered_map<int32_t, size_t> by_seq;
        for (size_t j = 0; j < samples.size(); ++j)
            by_seq[samples[j].seq] = j;
        for (int32_t newest : reads[addr]) {
            for (int32_t seq = newest - (LIVE_SAMPLES - 1); seq <= newest; ++seq) {
                if (const auto it = by_seq.find(seq); it != by_seq.end())
                    samples[it->second].read = true;
            }
        }
    }
    return made;
}

steady_to_slot::steady_to_slot()
    : steady_us_(steady_now_us())
    , ms_of_day_(clock_now().ms_of_day)
{
}

double steady_to_slot::ms_of_day(int64_t us) const
{
    return double(ms_of_day_) + double(us - steady_us_) / 1000.0;
}

QStringList check_log_against_record(const QString& log_path, const std::vector<t_made_sample>& made,
                                     int64_t from_us, int64_t to_us, const steady_to_slot& clock,
                                     int32_t from_slot, bool only_read)
{
    QFile f(log_path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("%1 is missing").arg(log_path)};
    const QByteArray text = f.readAll();
    std::vector<t_log_record> lines;
    for_each_log_record(std::string_view(text.constData(), size_t(text.size())),
                        [&](const t_log_record& r) {
                            if (int32_t(r.index) >= from_slot)
                                lines.push_back(r);
                        });
    if (lines.empty())
        return {QStringLiteral("%1 holds no line").arg(log_path)};
    return check_samples_against_record(lines, made, from_us, to_us, clock, ~0u, only_read);
}

QStringList check_samples_against_record(const std::vector<t_log_record>& lines,
                                         const std::vector<t_made_sample>& made, int64_t from_us, int64_t to_us,
                                         const steady_to_slot& clock, uint32_t raw_bits, bool only_read)
{
    QStringList problems;
    if (lines.empty())
        return {QStringLiteral("no sample")};
    std::unordered_multimap<uint64_t, size_t> by_value;
    for (size_t j = 0; j < made.size(); ++j)
        by_value.emplace(uint64_t(made[j].raw & raw_bits) << 32 | made[j].cal_bits, j);
    constexpr double slack_ms = 20;
    const auto due_slot = [&](const t_made_sample& s) { return clock.ms_of_day(s.due_us) / SAMPLE_PERIOD_MS; };

    std::vector<bool> logged(made.size(), false);
    long previous = -1;
    int placement_problems = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const t_log_record& r = lines[i];
        // Of equal samples (rare with a noisy signal), the one made nearest the line's slot.
        long found = -1;
        double found_dist = 0;
        const auto [first, last] = by_value.equal_range(uint64_t(r.raw & raw_bits) << 32 | r.cal_bits);
        for (auto it = first; it != last; ++it) {
            const double dist = std::abs(due_slot(made[it->second]) - r.index);
            if (found < 0 || dist < found_dist) {
                found = long(it->second);
                found_dist = dist;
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
        previous = std::max(previous, found);
        logged[size_t(found)] = true;

        // The slot it fell due in, or the next one.
        const double due_ms = clock.ms_of_day(made[size_t(found)].due_us);
        const double slot_start = double(r.index) * SAMPLE_PERIOD_MS;
        if ((slot_start + SAMPLE_PERIOD_MS <= due_ms - slack_ms || slot_start > due_ms + SAMPLE_PERIOD_MS + slack_ms)
            && ++placement_problems <= 10)
            problems << QStringLiteral("line %1: sample %2, due %3 ms into the day, in slot %4 (%5 .. %6 ms)")
                            .arg(i).arg(made[size_t(found)].seq).arg(due_ms, 0, 'f', 0).arg(r.index)
                            .arg(slot_start, 0, 'f', 0).arg(slot_start + SAMPLE_PERIOD_MS, 0, 'f', 0);
    }
    int missing = 0;
    for (size_t j = 0; j < made.size(); ++j) {
        if (made[j].due_us < from_us || made[j].due_us > to_us || logged[j] || (only_read && !made[j].read))
            continue;
        if (++missing <= 10)
            problems << QStringLiteral("sample %1 (due in slot %2%3) is missing")
                            .arg(made[j].seq)
                            .arg(int(due_slot(made[j])))
                            .arg(made[j].read ? QStringLiteral(", read by a master") : QString());
    }
    if (missing > 10)
        problems << QStringLiteral("%1 samples missing in all").arg(missing);
    if (placement_problems > 10)
        problems << QStringLiteral("%1 samples off their slot in all").arg(placement_problems);
    return problems;
}
