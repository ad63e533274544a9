#pragma once
// Writes a full day's log file (432000 lines, 11.2 MB) as the program writes
// it, for the benchmarks that read one back. `sample(i, temp, raw, cal)` gives
// the values of slot i.

#include "files/log_line.h"
#include "model/common_data.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdlib>
#include <random>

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

// The benchmark run's own folder, removed when it ends.
inline QTemporaryDir& bench_temp_dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A full day as the program writes it from a working transmitter: a noisy raw
// reading with periodic peaks, a temperature and a scaled value; with
// `din_bits` the digital inputs switch as well. Written once per run.
inline QString write_noisy_full_day(const QString& path, bool din_bits)
{
    std::mt19937 rng(5);
    write_full_day_log(path, [&rng, din_bits](int i, uint16_t& temp, uint32_t& raw, float& cal) {
        uint32_t count = 400000 + uint32_t(i / 50 % 2000) + rng() % 300;
        if (i % 17 < 2)
            count += 60000;
        temp = uint16_t(200 + i % 300);
        raw = din_bits ? (uint32_t(i / 3000 % 16) << 28) | count : count;
        cal = float(count) / 10000;
    });
    return path;
}

inline const QString& noisy_full_day_file(bool din_bits)
{
    if (din_bits) {
        static const QString with_inputs = write_noisy_full_day(bench_temp_dir().filePath("noisy_dins.qlog"), true);
        return with_inputs;
    }
    static const QString without_inputs = write_noisy_full_day(bench_temp_dir().filePath("noisy.qlog"), false);
    return without_inputs;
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
