#!/usr/bin/env bash
# Builds the unit tests and the window tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs them: an out-of-bounds access, a use
# after free, a leak of the program's own memory or undefined behaviour
# (overflow, bad shift, misaligned or null access) fails this run at the
# first report. Only the test programs and what they start (simulator,
# settings writer, the program itself) are built; no benchmarks.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build-asan"

# The same settings serve the test listing that runs while building.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=67:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=68"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_WERROR=ON \
  -DQUIL_ASAN=ON -DQUIL_BUILD_BENCH=OFF >/dev/null
core_tests=(test_model test_chart test_files test_comm)
# Every window test runs, the end-to-end run of the program with simulated
# transmitters (ui_test_program_run, the slowest) included: once built, the
# whole run takes about a minute and a half on two cores, so none is skipped.
ui_tests=()
for f in "$here"/tests/ui/*/test_*.cpp; do
  ui_tests+=("ui_$(basename "$f" .cpp)")
done
cmake --build "$build" -j "$(nproc)" --target "${core_tests[@]}" "${ui_tests[@]}"

for t in "${core_tests[@]}"; do
  echo "== AddressSanitizer: $t"
  "$build/tests/$t" --gtest_brief=1
done
# The window tests, two at a time.
printf '%s\n' "${ui_tests[@]}" | xargs -P 2 -I{} sh -c '
  if out="$("$1/tests/$2" 2>&1)"; then echo "== AddressSanitizer: $2 passed"
  else printf "%s\n== AddressSanitizer: %s FAILED\n" "$out" "$2"; exit 255; fi' _ "$build" {}
