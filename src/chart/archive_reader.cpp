#include "chart/archive_reader.h"
#include "files/log_columns.h"

#include "chart/raw_filter.h"
#include "files/log_gzip.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <string_view>

namespace {

// A line more than two slots after the previous one restarts the raw filter:
// one missing sample is bridged, a longer gap is not. The first line always
// restarts.
class gap_rule {
public:
    bool restarts_at(uint32_t index)
    {
        const bool gap = prev_ + 2 < static_cast<int64_t>(index);
        prev_ = index;
        return gap;
    }

private:
    int64_t prev_ = -10;
};

// Raw counts of the lines, filtered in batches with the channel's display
// filters and stored as floats. A restart travels in the batch as an empty
// sample, which restarts the chain exactly where it stands.
class raw_feed {
public:
    raw_feed(const t_dsp_chan& chan, float* table) : chan_(chan), table_(table) { state_.restart = true; }

    void restart() { push(FILT_EMPTY, NO_SLOT); }
    void add(uint32_t index, uint32_t raw_word)
    {
        push(static_cast<int32_t>(raw_word & RAW_COUNT_MASK), index <= LOG_MAX_INDEX ? static_cast<int32_t>(index) : NO_SLOT);
    }

    void flush()
    {
        filter_raw_run(counts_, counts_, used_, chan_.filt_med, chan_.filt_pt, state_, chan_.filt_screw);
        for (int k = 0; k < used_; ++k)
            if (slot_[k] != NO_SLOT)
                table_[slot_[k]] = static_cast<float>(counts_[k]);
        used_ = 0;
    }

private:
    static constexpr int32_t NO_SLOT = -1;
    static constexpr int BATCH = 4096;

    void push(int32_t count, int32_t slot)
    {
        if (used_ == BATCH)
            flush();
        counts_[used_] = count;
        slot_[used_] = slot;
        ++used_;
    }

    const t_dsp_chan& chan_;
    float* table_;
    t_filt_state state_{};
    int used_ = 0;
    int32_t counts_[BATCH];
    int32_t slot_[BATCH];
};

// The displayed value of a quantity other than the raw count from its field.
float value_of(int32_t quantity, uint32_t field)
{
    switch (quantity) {
    case MEAS_SCALED: return std::bit_cast<float>(field);
    case MEAS_TEMP: return static_cast<float>(log_temp_signed(field & 0xFFFu) / 10.0);
    default: return (field >> (raw_word::DIN_SHIFT + quantity - MEAS_DIN_1)) & 1u ? 1.0f : 0.0f;
    }
}

// Reads the lines of a log file into a channel table as one quantity.
class archive_loader {
public:
    archive_loader(const t_dsp_chan& chan, float* table)
        : quantity_(chan.meas_mode), table_(table), raw_(chan, table)
    {
    }

    t_log_scan load(std::string_view text, archive_progress* progress)
    {
        log_record_reader lines(text);
        t_log_record rec;
        for (uint32_t n = 0;; ++n) {
            if (progress && (n % PROGRESS_LINES) == 0)
                progress->done.store(lines.position() - text.data(), std::memory_order_relaxed);
            if (!lines.next(rec))
                break;
            store(rec);
        }
        if (quantity_ == MEAS_RAW)
            raw_.flush();
        return lines.scan();
    }

    // A day kept by columns, decoded as it is; false when it is not as the
    // program writes it (the table then holds part of it).
    bool load_columns(const QByteArray& columns, unsigned wanted, archive_progress* progress)
    {
        const size_t lines = size_t(columns.size()) / LOG_LINE_STRIDE;
        size_t n = 0;
        const bool whole = for_each_column_record(columns.constData(), lines, [&](const t_log_record& rec) {
            if (progress && (n % PROGRESS_LINES) == 0)
                progress->done.store(int64_t(n) * LOG_LINE_STRIDE, std::memory_order_relaxed);
            ++n;
            store(rec);
        }, wanted);
        if (whole && quantity_ == MEAS_RAW)
            raw_.flush();
        return whole;
    }

private:
    // Lines between two progress reports.
    static constexpr uint32_t PROGRESS_LINES = 16384;

    void store(const t_log_record& rec)
    {
        const bool restart = gaps_.restarts_at(rec.index);
        switch (quantity_) {
        case MEAS_SCALED: table_[rec.index] = std::bit_cast<float>(rec.cal_bits); break;
        case MEAS_RAW:
            if (restart)
                raw_.restart();
            raw_.add(rec.index, rec.raw);
            break;
        case MEAS_TEMP: table_[rec.index] = static_cast<float>(static_cast<int16_t>(rec.temp) / 10.0); break;
        default:
            // A quantity the reader does not know leaves the table empty.
            if (quantity_ >= MEAS_DIN_1 && quantity_ <= MEAS_DIN_4)
                table_[rec.index] = value_of(quantity_, rec.raw);
            break;
        }
    }

    int32_t quantity_;
    float* table_;
    gap_rule gaps_;
    raw_feed raw_;
};

} // namespace

log_read_code load_archive_table(const QString& path, const t_dsp_chan& chan, float* table, QString* error_text,
                                 archive_progress* progress, t_log_scan* scan)
{
    std::fill(table, table + SMP_BUF_LEN, empty_cal());
    // A day kept by columns is inflated only as far as the quantity needs.
    const unsigned field = chan.meas_mode == MEAS_SCALED ? COLS_CAL : chan.meas_mode == MEAS_TEMP ? COLS_TEMP : COLS_RAW;
    const unsigned wanted = COLS_INDEX | field;
    t_log_content kept;
    if (!read_log_content(path, kept, error_text, wanted))
        return LOGRD_UNREADABLE;
    if (progress)
        progress->total.store(kept.bytes.size(), std::memory_order_relaxed);

    t_log_scan left_out;
    if (kept.column_stride != 0 && archive_loader(chan, table).load_columns(kept.bytes, kept.whole ? COLS_ALL : wanted, progress)) {
        // A whole day as written: nothing left out.
    } else {
        // A day whose lines are not all as written has every group read.
        if (!kept.whole && !read_log_content(path, kept, error_text))
            return LOGRD_UNREADABLE;
        QByteArray content = std::move(kept.bytes);
        if (kept.column_stride != 0) {
            // A damaged line is left out as the line reader does it.
            std::fill(table, table + SMP_BUF_LEN, empty_cal());
            content = lines_of_columns(content, kept.column_stride);
        }
        archive_loader loader(chan, table);
        left_out = loader.load(std::string_view(content.constData(), size_t(content.size())), progress);
    }
    if (progress)
        progress->done.store(progress->total.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (scan)
        *scan = left_out;
    return LOGRD_OK;
}

log_read_code load_archive(const QString& path, int channel, QString* error_text, t_log_scan* scan)
{
    t_arch_stat& arch = m_stat.arch_stat[channel];
    const t_dsp_chan& chan = common_setup.dsp_chan_arch[channel];
    arch.meas_idx = chan.meas_mode;
    arch.load_file.clear();
    const log_read_code code = load_archive_table(path, chan, arch.smp_tab, error_text, nullptr, scan);
    if (code == LOGRD_OK)
        arch.load_file = path;
    return code;
}
