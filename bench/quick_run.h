#pragma once
// The short run of the benchmarks. With QUIL_BENCH_QUICK set in the
// environment (scripts/bench.sh --quick, which the test run uses) every
// benchmark goes once through all its steps with its settling and measuring
// spans cut to a second or less, to show that it still runs to its end; its
// figures mean nothing then. scripts/bench.sh without --quick measures.

#include <QtGlobal>

#include <algorithm>

inline bool bench_quick_run()
{
    return qEnvironmentVariableIsSet("QUIL_BENCH_QUICK");
}

// A span of `length` units (seconds, milliseconds), or at most `quick` of
// them in the short run.
template <class T>
T bench_span(T length, T quick)
{
    return bench_quick_run() ? std::min(length, quick) : length;
}
