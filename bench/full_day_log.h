#pragma once
// Writes a full day's log file (432000 lines, 11.2 MB) as the program writes
// it, for the benchmarks that read one back. `sample(i, temp, raw, cal)` gives
// the values of slot i.

#include "files/log_line.h"
#include "model/common_data.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>

template <typename SampleFn>
void write_full_day_log(const QString& path, SampleFn sample)
{
    QByteArray text(qsizetype(SLOTS_PER_DAY) * LOG_LINE_STRIDE, Qt::Uninitialized);
    char* out = text.data();
    for (int i = 0; i < SLOTS_PER_DAY; ++i, out += LOG_LINE_STRIDE) {
        uint16_t temp = 0;
        uint32_t raw = 0;
        float cal = 0;
        sample(i, temp, raw, cal);
        encode_log_line(out, uint32_t(i), temp, raw, std::bit_cast<uint32_t>(cal));
        out[LOG_LINE_LEN] = '\r';
        out[LOG_LINE_LEN + 1] = '\n';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        std::abort();
}

// The baseline of the log readers: the file read into memory and nothing else.
inline void read_file_into_memory(benchmark::State& state, const QString& path)
{
    for (auto _ : state) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            state.SkipWithError("cannot open");
        QByteArray content = f.readAll();
        benchmark::DoNotOptimize(content.data());
    }
}
