#!/usr/bin/env bash
# The main test run: builds every test (core and window) in Debug with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs them all with
# ctest. An out-of-bounds access, a use after free, a leak of the program's
# own memory or undefined behaviour (overflow, bad shift, misaligned or null
# access) fails the run, in the test programs and in every program they start
# (simulator, settings writer, quil-config, quil-logger), which inherit the
# settings below. Debug (-O0) compiles the sanitized code about three times
# faster than an optimised build and keeps asserts on; the optimised
# configuration is built without sanitizers by test.sh.
#
#   asan.sh [ctest arguments...]     e.g. asan.sh -R LoggerPublishing
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build-asan"

# The same settings serve the test listing that runs while building.
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:exitcode=67:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=68"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"

# No benchmarks: scripts/bench.sh builds them, optimised, where they run.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUIL_WERROR=ON \
  -DQUIL_ASAN=ON -DQUIL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"

# Four at a time on two cores: most tests wait for the simulated transmitters'
# five samples a second, and the whole run uses about one core.
(cd "$build" && ctest --output-on-failure -j 4 --timeout 600 "$@")
