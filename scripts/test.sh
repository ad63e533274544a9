#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: each build
# configuration once, to keep the whole run within about half an hour
# on two cores.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

bash "$here/scripts/install-deps.sh"

# Every test, core and window, in Debug under AddressSanitizer and
# UndefinedBehaviorSanitizer.
bash "$here/scripts/asan.sh"

# The programs as a packager builds them (Release: -O3 finds warnings of its
# own), so that no configuration's warning comes back unseen; then installed
# into a temporary root and packaged. The benchmarks are built here too, and
# each runs once, briefly, without its figures judged (they depend on the
# machine; scripts/bench.sh measures them): a benchmark that no longer runs
# to its end fails the test run.
(source "$here/scripts/cache-env.sh"
 cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
   -DQUIL_WERROR=ON -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=ON >/dev/null
 cmake --build "$here/build-release" -j "$(nproc)")
bash "$here/scripts/check-install.sh" "$here/build-release"
bash "$here/scripts/bench.sh" --quick "$here/build-release"

# The threaded core tests once more under ThreadSanitizer.
bash "$here/scripts/tsan.sh"

# Short, bounded fuzzing runs of every reader of outside input (libFuzzer, clang).
bash "$here/scripts/fuzz.sh"
