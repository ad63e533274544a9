#include "comm/acquisition.h"

#include "files/day_log_follower.h"
#include "files/log_end_mark.h"
#include "files/log_files.h"
#include "model/common_data.h"
#include "model/day_clock.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <optional>

namespace {

uint32_t sample_raw(const uint16_t* regs, int k) { return regs_to_u32(regs + live_raw_ofs(k)); }

float sample_cal(const uint16_t* regs, int k) { return regs_to_float(regs + live_cal_ofs(k)); }

std::atomic<bool> status_seen[DEV_COUNT];

// The newest samples a poll read but held back for the next one (more
// samples than slots), newest first: placed (place_held_back) when
// acquisition stops before the next poll, so that a sample read is never
// lost at a stop. Service thread only.
struct t_held_back {
    int count = 0;
    uint16_t temp = 0;
    uint32_t raw[LIVE_SAMPLES] = {};
    float cal[LIVE_SAMPLES] = {};
};
t_held_back held_back[DEV_COUNT];

void increment(int32_t& counter) { shared_store(counter, shared_load(counter) + 1); }

// The newest slot written into the buffers. A release store: the user
// interface loads it with acquire and then reads every slot up to it.
void publish_saved_idx(t_dev_stat& d, int32_t idx)
{
    std::atomic_ref<int32_t>(d.last_saved_idx).store(idx, std::memory_order_release);
}

void refresh_snapshot(t_last_dev_data& last, const uint16_t* regs)
{
    shared_store(last.raw, sample_raw(regs, 0));
    shared_store(last.cal_val, sample_cal(regs, 0));
    shared_store(last.temp, static_cast<int32_t>(static_cast<int16_t>(regs[LIVE_TEMP])));
    shared_store(last.status, regs[LIVE_STATUS]);
    shared_store(last.status_2, regs[LIVE_ERROR]);
}

// Lines of the log compared with the block to find where the log ends in it.
constexpr int MATCH_LINES = 5;

// Slots by which the device's samples and the clock may disagree without a
// trace (a sample held back, a slot left for the next poll).
constexpr int32_t MAX_ABSORBED = 2;

// Slots by which the clock may run ahead of the device's samples while they
// still follow on from the last one stored. A poll's clock reading comes
// late when the service thread waits for the processor on a busy machine:
// the device then seems to have made fewer samples than slots passed, and
// the next poll, on time, shows the rest. Placed by the clock, the first
// poll would leave slots that the second has no samples for (or repeat old
// ones in them) and the second would drop the samples that belong there.
constexpr int32_t MAX_LATE = 10;

// Whether sample k of the block is the one in the buffers' slot i (same raw
// word and calibrated value).
bool block_sample_is(int slot, const uint16_t* regs, int k, int32_t i)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    return shared_load(d.smp_raw[i]) == sample_raw(regs, k)
           && std::bit_cast<uint32_t>(shared_load(d.smp_cal[i])) == std::bit_cast<uint32_t>(sample_cal(regs, k));
}

// The first poll after a restart or a take-over, when today's log was loaded
// into the kept buffers: where the log's end lies against the block.
struct t_log_end {
    int32_t last_line = -1;   // slot of the log's last line, -1: no log to continue
    int k = -1;               // the block's sample in that line, -1: not in the block
    int32_t made_since = -1;  // samples the device made since that line's, -1: unknown
};

t_log_end find_log_end(int slot, const uint16_t* regs, int32_t tick, QDate today)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    t_log_end end;
    if (!shared_load(d.smp_cleared) || shared_load(d.last_date) != today)
        return end;
    if (shared_load(d.last_arch_idx) < 0)
        load_day_log_end(slot);   // start-up did not know the log's name
    const int32_t last_line = shared_load(d.last_arch_idx);
    if (last_line < 0 || last_line >= SLOTS_PER_DAY)
        return end;
    end.last_line = last_line;
    // The program that wrote the line said which device sample it holds:
    // the device's counter tells how many came since, with no need to
    // recognise the line's values (which repeat) in the block.
    if (const std::optional<t_log_end_mark> mark = load_log_end_mark(slot); mark && mark->slot == last_line) {
        const int32_t made = seq_diff(regs, mark->counter);
        if (made < LIVE_SAMPLES) {
            if (block_sample_is(slot, regs, made, last_line)) {   // else the mark is not this device's
                end.k = made;
                end.made_since = made;
                return end;
            }
        } else if (std::abs(last_line + made - tick) <= MAX_ABSORBED) {
            end.made_since = made;   // else the device restarted, or the counter went round
            return end;
        }
    }
    end.k = logged_sample_in_block(slot, regs, last_line, tick);
    return end;
}

// The log (loaded into the kept buffers) ends with a sample the block still
// holds (`end.k`): the poll goes on from that sample as the next poll of the
// program that logged it would have, so each newer sample gets the slot
// after the one before it. Placing the block by the clock instead would put
// the samples one slot off whenever the two programs saw the first sample in
// different slots: one sample twice, or one lost and the rest a slot early.
void continue_logged_samples(int slot, const uint16_t* regs, const t_log_end& end)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    shared_store(d.smp_cleared, false);
    shared_store(d.last_written_idx, end.last_line);
    shared_store(d.last_smp_quil, int32_t((regs[LIVE_COUNTER] - end.k) & 0xFFFF));
    publish_saved_idx(d, end.last_line);
}

// Keeps the samples of the block newer than the newest one stored (held back
// for the next poll), at most the few the placement absorbs.
void keep_held_back(int slot, const uint16_t* regs)
{
    t_held_back& h = held_back[slot];
    const int32_t newer = seq_diff(regs, shared_load(m_stat.dev_stat[slot].last_smp_quil));
    h.count = newer >= 1 && newer <= MAX_ABSORBED ? newer : 0;
    h.temp = regs[LIVE_TEMP];
    for (int k = 0; k < h.count; ++k) {
        h.raw[k] = sample_raw(regs, k);
        h.cal[k] = sample_cal(regs, k);
    }
}

// When the poll's answer began, by the day clock (the day's first
// milliseconds stay in slot 0).
t_clock_reading answer_began(int64_t answer_us)
{
    t_clock_reading now = clock_now();
    now.ms_of_day = std::max<int32_t>(0, now.ms_of_day - int32_t(answer_us / 1000));
    return now;
}

// The first sample after a reset: the samples go on from the end of today's
// log when the block still holds it (true: placed as usual from there on),
// else the buffers start anew (false: the block is placed).
bool continue_after_reset(int slot, const uint16_t* regs, int32_t tick, QDate today)
{
    const t_log_end end = find_log_end(slot, regs, tick, today);
    if (end.k < 0) {
        // The device made more samples since the log's last line than it
        // keeps. When it is known how many, the newest goes that many slots
        // after the line, a slot or two off the clock (which puts it by when
        // the poll came); else by the clock.
        start_new_day(slot, regs, end.made_since >= 0 ? end.last_line + end.made_since : tick, today);
        return false;
    }
    continue_logged_samples(slot, regs, end);
    return true;
}

// More than 30 slots passed and the `c` new samples cannot follow on from the
// last one stored: they are placed by the clock. Of a device that made fewer
// than the block holds, only the new samples are stored, never one the log
// holds already.
void resynchronise(int slot, const uint16_t* regs, int32_t tick, int32_t c)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    increment(srv_stat.dev[slot].gap_cnt);
    flush_log(slot);
    for (int i = 0; i < std::min(c, int32_t(LIVE_SAMPLES)); ++i)
        store_sample(slot, regs, tick - i, i);
    shared_store(d.last_written_idx, tick - LIVE_SAMPLES);
    publish_saved_idx(d, tick);
    shared_store(d.last_smp_quil, regs[LIVE_COUNTER]);
}

// The `c` new samples follow on from the last one stored, `n` slots before
// `tick`: one sample per slot, the few more or fewer samples than slots
// absorbed.
void place_following(int slot, const uint16_t* regs, int32_t tick, int32_t n, int32_t c)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    t_dev_srv_stat& s = srv_stat.dev[slot];
    int k = 0;
    if (n == c) {
        shared_store(s.last_dev, 0);
        shared_store(d.last_smp_quil, regs[LIVE_COUNTER]);
    } else if (n < c) {   // more samples than slots
        const int32_t surplus = c - n;
        shared_store(s.last_dev, surplus);
        if (surplus <= MAX_ABSORBED && c < LIVE_SAMPLES) {
            // Hold the newest samples back for the next poll.
            shared_store(d.last_smp_quil, regs[LIVE_COUNTER] - surplus);
            k = surplus;
        } else {
            shared_store(d.last_smp_quil, regs[LIVE_COUNTER]);
            increment(s.drift_cnt);
        }
    } else {   // more slots than samples
        const int32_t missing = n - c;
        shared_store(s.last_dev, missing);
        shared_store(d.last_smp_quil, regs[LIVE_COUNTER]);
        if (missing > MAX_ABSORBED)
            increment(s.drift_cnt);
        // Only the new samples are stored: a sample the log holds already
        // never goes into a second slot.
        if (missing <= MAX_LATE)
            tick -= missing;   // they follow on; the slots in front wait for the next poll
        // else the device made no samples for a while: they go by the clock,
        // and the slots before them stay empty.
        n = c;
    }

    shared_store(s.last_new, n);
    for (int32_t i = 0; i < n; ++i)
        store_sample(slot, regs, tick - i, k + i);
    publish_saved_idx(d, tick);

    if (tick - shared_load(d.last_written_idx) >= APPEND_SLOTS)
        flush_log(slot);
}

// Places the samples that are new since the last poll: the first sample
// after a reset, a new day, a resynchronisation after a gap, or the normal
// placement of samples that follow on.
void place_new_samples(int slot, const uint16_t* regs, int64_t answer_us)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    const t_clock_reading now = answer_began(answer_us);
    const int32_t tick = clock_slot(now);

    if (shared_load(d.last_saved_idx) < 0 && !continue_after_reset(slot, regs, tick, now.date))
        return;
    if (now.date != shared_load(d.last_date)) {
        flush_log(slot);   // the old day's slots into the old day's file
        start_new_day(slot, regs, tick, now.date);
        return;
    }

    const int32_t n = tick - shared_load(d.last_saved_idx);   // slots that passed
    if (n < 0 && n >= -MAX_ABSORBED) {
        // The samples were placed a slot or two ahead of this clock (they
        // follow the log of a program that saw them later): the new ones
        // wait in the device until the clock has caught up, rather than
        // going into slots that are filled, or logged, already.
        return;
    }
    const int32_t c = seq_diff(regs, shared_load(d.last_smp_quil));   // new device samples
    // A block that still holds every new sample, with a clock a few slots
    // ahead of them, follows on in spite of the gap.
    if (n > GAP_SLOTS && !(c < LIVE_SAMPLES && n - c <= MAX_LATE))
        resynchronise(slot, regs, tick, c);
    else
        place_following(slot, regs, tick, n, c);
}

void add_capture_sums(int slot, const uint16_t* regs)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    const int32_t count = shared_load(d.cal_smp_cnt);
    if (count == 0) {   // a capture has just started
        shared_store(d.cal_smp_cnt, 1);
        shared_store(d.cal_smp_sum, sample_raw(regs, 0) & RAW_COUNT_MASK);
    } else {
        const int32_t c = std::min(seq_diff(regs, shared_load(d.last_calib_smp)), LIVE_SAMPLES);
        uint64_t sum = shared_load(d.cal_smp_sum);
        for (int k = 0; k < c; ++k)
            sum += sample_raw(regs, k) & RAW_COUNT_MASK;
        shared_store(d.cal_smp_sum, sum);
        shared_store(d.cal_smp_cnt, count + std::max(c, 0));
    }
    shared_store(d.last_calib_smp, regs[LIVE_COUNTER]);
}

}

int logged_sample_in_block(int slot, const uint16_t* samples_regs, int32_t last_line, int32_t tick)
{
    const t_dev_stat& d = m_stat.dev_stat[slot];
    // The log's last lines, newest first, as far as they run without a hole.
    int lines = 0;
    while (lines < MATCH_LINES && last_line - lines >= 0
           && shared_load(d.smp_raw[last_line - lines]) != EMPTY_RAW)
        ++lines;
    int best = -1;
    int32_t best_off = 0;
    for (int k = 0; k < LIVE_SAMPLES; ++k) {
        const int compared = std::min(lines, LIVE_SAMPLES - k);
        bool equal = compared > 0;
        for (int j = 0; equal && j < compared; ++j)
            equal = block_sample_is(slot, samples_regs, k + j, last_line - j);
        if (!equal)
            continue;
        const int32_t off = std::abs(tick - k - last_line);
        if (best < 0 || off < best_off) {
            best = k;
            best_off = off;
        }
    }
    return best;
}

int32_t seq_diff(const uint16_t* samples_regs, int32_t last)
{
    const int32_t counter = samples_regs[LIVE_COUNTER];
    return counter - last + (last > counter ? 65536 : 0);
}

void store_sample(int slot, const uint16_t* samples_regs, int32_t i, int k)
{
    if (i >= SLOTS_PER_DAY) {
        int32_t& flags = srv_stat.dev[slot].acq_flags;
        shared_store(flags, shared_load(flags) | ACQ_SLOT_DROPPED);
        return;
    }
    t_dev_stat& d = m_stat.dev_stat[slot];
    shared_store(d.smp_raw[i], sample_raw(samples_regs, k));
    shared_store(d.smp_temp[i], samples_regs[LIVE_TEMP]);
    shared_store(d.smp_cal[i], sample_cal(samples_regs, k));
}

void start_new_day(int slot, const uint16_t* samples_regs, int32_t tick, QDate today)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    // Buffers prepared at start-up are kept when they are today's; a slot
    // first polled on a later day (acquisition off or the adapter unplugged
    // over midnight) starts that day afresh.
    const bool keep = shared_load(d.smp_cleared) && shared_load(d.last_date) == today;
    shared_store(d.smp_cleared, false);
    if (!keep)
        clear_smp_buffers(slot);

    // Today's log goes on, but its last sample is not in the block: every
    // sample of the block is newer. When the device made just 30 since, the
    // program that logged the last one may have seen it a slot or two later
    // than this clock puts it: by the clock the block's oldest samples would
    // go into slots the log holds already, and be lost. They take the slots
    // after the log's last line instead, a slot or two ahead of the clock
    // (place_new_samples waits for it).
    const int32_t logged_up_to = keep ? shared_load(d.last_arch_idx) : -1;
    if (logged_up_to >= 0 && tick - (LIVE_SAMPLES - 1) <= logged_up_to
        && logged_up_to + LIVE_SAMPLES - tick <= MAX_ABSORBED)
        tick = logged_up_to + LIVE_SAMPLES;
    // Up to 30 samples into tick, tick - 1, .., never below slot 0.
    for (int i = 0; i < LIVE_SAMPLES && tick - i >= 0; ++i)
        store_sample(slot, samples_regs, tick - i, i);
    publish_saved_idx(d, tick);
    // Just below the oldest back-filled slot, so the next append starts there;
    // but never at or before the last line already in today's log (a restart
    // within the live block's 6 s, or a port taken over from another program),
    // which would write those slots a second time.
    int32_t written = std::max(tick - LIVE_SAMPLES, -1);
    if (keep)
        written = std::max(written, logged_up_to);
    shared_store(d.last_written_idx, written);
    shared_store(d.last_smp_quil, samples_regs[LIVE_COUNTER]);
    shared_store(d.last_date, today);
    // Announced only now that the new day's buffers are in place.
    if (!keep)
        std::atomic_ref<bool>(m_stat.reset_live).store(true, std::memory_order_release);
}

void place_held_back(int slot)
{
    t_held_back& h = held_back[slot];
    t_dev_stat& d = m_stat.dev_stat[slot];
    const int32_t last_saved = shared_load(d.last_saved_idx);
    if (h.count == 0 || last_saved < 0) {
        h.count = 0;
        return;
    }
    // Oldest first, into the slots after the newest one: a slot or two ahead
    // of the clock, as a program that continues this log places them too.
    for (int k = h.count - 1, i = last_saved + 1; k >= 0; --k, ++i) {
        if (i >= SLOTS_PER_DAY)
            break;
        shared_store(d.smp_raw[i], h.raw[k]);
        shared_store(d.smp_temp[i], h.temp);
        shared_store(d.smp_cal[i], h.cal[k]);
    }
    const int32_t newest = std::min(last_saved + h.count, SLOTS_PER_DAY - 1);
    shared_store(d.last_smp_quil, int32_t((shared_load(d.last_smp_quil) + h.count) & 0xFFFF));
    publish_saved_idx(d, newest);
    h.count = 0;
}

void end_acquisition(int slot)
{
    place_held_back(slot);
    flush_log(slot);
    save_log_end_mark(slot);
}

bool status_word_read(int slot)
{
    return slot >= 0 && slot < DEV_COUNT && status_seen[slot].load(std::memory_order_relaxed);
}

bool take_reset_live()
{
    std::atomic_ref<bool> flag(m_stat.reset_live);
    return flag.load(std::memory_order_relaxed) && flag.exchange(false, std::memory_order_acquire);
}

void process_block(int slot, const uint16_t* samples_regs, int64_t answer_us)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    refresh_snapshot(d.last_dev_data, samples_regs);
    status_seen[slot].store(true, std::memory_order_relaxed);
    held_back[slot].count = 0;
    if (shared_load(common_setup.dev_conn[slot].log_active)) {
        place_new_samples(slot, samples_regs, answer_us);
        if (shared_load(d.last_saved_idx) >= 0)
            keep_held_back(slot, samples_regs);
    }
    if (shared_load(d.calib_req))
        add_capture_sums(slot, samples_regs);
}
