#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz: one per reader of outside input,
# seeded from tests/fuzz/seeds) with clang and runs each for a short, bounded
# time. A crash, leak or sanitizer report fails the run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build-fuzz"
seconds="${FUZZ_SECONDS:-10}"
# An undefined-behaviour report ends the run like a crash does.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

ls "$here"/tests/fuzz/fuzz_*.cpp >/dev/null 2>&1 || exit 0

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUIL_WERROR=ON -DQUIL_BUILD_FUZZ=ON -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" >/dev/null
targets=()
for f in "$here"/tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  mkdir -p "$corpus"
  seeds="$here/tests/fuzz/seeds/$t"
  [ -d "$seeds" ] || seeds=""
  echo "== fuzzing $t for ${seconds}s"
  "$build/tests/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=4096 \
    -artifact_prefix="$build/" "$corpus" $seeds 2>&1 | tail -n 3
  echo "== $t: no crash"
done
