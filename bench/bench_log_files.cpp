// Reading a full day's log file at start-up and appending one batch.
//
//   BM_ReadFileIntoMemory   the floor: the file's bytes into memory, nothing parsed
//   BM_LoadDayLog           today's log reader into a slot's buffers
//   BM_GetlineReader        the same work done with std::getline and strtoul
//   BM_FlushLog101Slots     one batch of 101 slots appended to the day's file

#include "files/day_log_reader.h"
#include "files/log_files.h"
#include "files/log_line.h"
#include "model/common_data.h"

#include "full_day_log.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <bit>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

constexpr int slot = 0;

// A full day: 432000 lines, 11.2 MB.
const QString& full_day_file()
{
    static const QString path = [] {
        const QString p = bench_temp_dir().filePath("full_day.qlog");
        write_full_day_log(p, [](int i, uint16_t& temp, uint32_t& raw, float& cal) {
            temp = uint16_t(200 + i % 300);
            raw = 0x10000000u | uint32_t(i * 7 % 0xFFFFF);
            cal = float(i % 1000) / 10;
        });
        return p;
    }();
    return path;
}

void BM_ReadFileIntoMemory(benchmark::State& state)
{
    read_file_into_memory(state, full_day_file());
}
BENCHMARK(BM_ReadFileIntoMemory)->Unit(benchmark::kMillisecond);

void BM_LoadDayLog(benchmark::State& state)
{
    const QString& path = full_day_file();
    for (auto _ : state)
        if (load_day_log(path, slot) != LOGRD_OK)
            state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadDayLog)->Unit(benchmark::kMillisecond);

// The straightforward reader: line by line from a stream, each field by strtoul.
log_read_code getline_reader(const std::string& path, int s)
{
    clear_smp_buffers(s);
    t_dev_stat& d = m_stat.dev_stat[s];
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return LOGRD_UNREADABLE;
    std::string line;
    auto field = [&line](size_t pos, size_t len, uint32_t& v) {
        const std::string text = line.substr(pos, len);
        char* end = nullptr;
        v = uint32_t(std::strtoul(text.c_str(), &end, 16));
        return end == text.c_str() + len;
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.size() != LOG_LINE_LEN)
            return LOGRD_LENGTH;
        uint32_t idx, temp, raw, cal;
        if (!field(0, 5, idx))
            return LOGRD_INDEX;
        if (!field(5, 3, temp))
            return LOGRD_TEMP;
        if (!field(8, 8, raw))
            return LOGRD_RAW;
        if (!field(16, 8, cal))
            return LOGRD_CAL;
        if (idx > LOG_MAX_INDEX)
            return LOGRD_INDEX_RANGE;
        d.smp_raw[idx] = raw;
        d.smp_cal[idx] = std::bit_cast<float>(cal);
        d.smp_temp[idx] = uint16_t(log_temp_signed(temp));
        d.last_arch_idx = int32_t(idx);
    }
    return LOGRD_OK;
}

void BM_GetlineReader(benchmark::State& state)
{
    const std::string path = full_day_file().toStdString();
    for (auto _ : state)
        if (getline_reader(path, slot) != LOGRD_OK)
            state.SkipWithError("load failed");
}
BENCHMARK(BM_GetlineReader)->Unit(benchmark::kMillisecond);

void BM_FlushLog101Slots(benchmark::State& state)
{
    t_dev_conn& conn = common_setup.dev_conn[slot];
    conn.tag = "Bench";
    conn.log_dir = bench_temp_dir().filePath("flush");
    t_dev_stat& d = m_stat.dev_stat[slot];
    d.last_date = QDate(2024, 3, 5);
    d.last_saved_idx = 200000;
    int64_t batches = 0;
    for (auto _ : state) {
        d.last_written_idx = d.last_saved_idx - 101;
        flush_log(slot);
        if (++batches % 4000 == 0) {   // keep the file at a day's size at most
            state.PauseTiming();
            QFile::remove(conn.log_dir + "/Bench_20240305.qlog");
            state.ResumeTiming();
        }
    }
    if (srv_stat.dev[slot].acq_flags & ACQ_APPEND_FAILED)
        state.SkipWithError("append failed");
}
BENCHMARK(BM_FlushLog101Slots)->Unit(benchmark::kMicrosecond);

}

BENCHMARK_MAIN();
