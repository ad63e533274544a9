#include "files/archive_reader.h"
#include "files/whole_file.h"

#include "chart/raw_filter.h"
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

// The line field that holds a quantity, if it is one the reader knows.
bool field_of(int32_t quantity, t_log_field& field)
{
    if (quantity == MEAS_SCALED)
        field = LOG_FIELD_CAL;
    else if (quantity == MEAS_TEMP)
        field = LOG_FIELD_TEMP;
    else if (quantity == MEAS_RAW || (quantity >= MEAS_DIN_1 && quantity <= MEAS_DIN_4))
        field = LOG_FIELD_RAW;
    else
        return false;
    return true;
}

// The displayed value of a quantity other than the raw count from its field.
float value_of(int32_t quantity, uint32_t field)
{
    switch (quantity) {
    case MEAS_SCALED: return std::bit_cast<float>(field);
    case MEAS_TEMP: return static_cast<float>(log_temp_signed(field & 0xFFFu) / 10.0);
    default: return (field >> (raw_word::DIN_SHIFT + quantity - MEAS_DIN_1)) & 1u ? 1.0f : 0.0f;
    }
}

// One field of a line that may be shorter than 24 characters: only the
// characters the line has count, and a field without any is not hexadecimal.
bool parse_field_of_line(std::string_view line, t_log_field field, uint32_t& value)
{
    if (line.size() <= field.pos)
        return false;
    const int width = static_cast<int>(std::min<size_t>(field.width, line.size() - field.pos));
    return parse_hex(line.data() + field.pos, width, value);
}

// Reads the lines of a log file into a channel table as one quantity.
class archive_loader {
public:
    archive_loader(const t_dsp_chan& chan, float* table)
        : quantity_(chan.meas_mode), known_(field_of(chan.meas_mode, field_)), table_(table), raw_(chan, table)
    {
    }

    log_read_code load(std::string_view text, archive_progress* progress)
    {
        log_line_splitter lines(text);
        t_log_record rec;
        log_read_code code = LOGRD_OK;
        for (uint32_t n = 0;; ++n) {
            if (progress && (n % PROGRESS_LINES) == 0)
                progress->done.store(lines.position() - text.data(), std::memory_order_relaxed);
            // Lines as the program writes them: 24 digits and CR LF, index in range.
            const char* p = lines.position();
            if (lines.end() - p >= LOG_LINE_STRIDE && p[LOG_LINE_LEN] == '\r' && p[LOG_LINE_LEN + 1] == '\n'
                && decode_log_fields(p, rec) && rec.index <= LOG_MAX_INDEX) {
                lines.skip_written_line();
                store_written(rec);
                continue;
            }
            std::string_view line;
            if (!lines.next(line))
                break;
            code = read_line(line);
            if (code != LOGRD_OK)
                break;
        }
        if (quantity_ == MEAS_RAW)
            raw_.flush();
        return code;
    }

private:
    // Lines between two progress reports.
    static constexpr uint32_t PROGRESS_LINES = 16384;

    void store_written(const t_log_record& rec)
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
            if (known_)
                table_[rec.index] = value_of(quantity_, rec.raw);
            break;
        }
    }

    // Any other line: checked field by field. A line of the wrong length still
    // has its fields read (as far as it has them) and stored before the reading
    // stops with its code.
    log_read_code read_line(std::string_view line)
    {
        log_read_code code = line.size() == LOG_LINE_LEN ? LOGRD_OK : LOGRD_LENGTH;
        uint32_t index;
        if (!parse_field_of_line(line, LOG_FIELD_INDEX, index))
            return LOGRD_INDEX;
        const bool restart = gaps_.restarts_at(index);
        uint32_t field = 0;
        const bool has_value = known_ && parse_field_of_line(line, field_, field);
        if (known_ && !has_value)
            code = LOGRD_TEMP;
        if (index > LOG_MAX_INDEX)
            code = LOGRD_INDEX_RANGE;
        if (has_value) {
            if (quantity_ == MEAS_RAW) {
                if (restart)
                    raw_.restart();
                raw_.add(index, field);
            } else if (index <= LOG_MAX_INDEX) {
                table_[index] = value_of(quantity_, field);
            }
        }
        return code;
    }

    int32_t quantity_;
    t_log_field field_{};
    bool known_;
    float* table_;
    gap_rule gaps_;
    raw_feed raw_;
};

} // namespace

log_read_code load_archive_table(const QString& path, const t_dsp_chan& chan, float* table, QString* error_text,
                                 archive_progress* progress)
{
    std::fill(table, table + SMP_BUF_LEN, empty_cal());
    QByteArray content;
    if (!read_whole_file(path, content, error_text))
        return LOGRD_UNREADABLE;
    if (progress)
        progress->total.store(content.size(), std::memory_order_relaxed);

    archive_loader loader(chan, table);
    const log_read_code code = loader.load(std::string_view(content.constData(), size_t(content.size())), progress);
    if (progress)
        progress->done.store(content.size(), std::memory_order_relaxed);
    return code;
}

log_read_code load_archive(const QString& path, int channel, QString* error_text)
{
    t_arch_stat& arch = m_stat.arch_stat[channel];
    const t_dsp_chan& chan = common_setup.dsp_chan_arch[channel];
    arch.meas_idx = chan.meas_mode;
    arch.load_file.clear();
    const log_read_code code = load_archive_table(path, chan, arch.smp_tab, error_text);
    if (code == LOGRD_OK)
        arch.load_file = path;
    return code;
}
