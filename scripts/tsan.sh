#!/usr/bin/env bash
# Builds the threaded core tests with ThreadSanitizer and runs them: the
# service thread, acquisition and the end-to-end polling and logging runs
# share state with the user interface through atomics and the service channel
# only, and a data race fails this run. Only the communication and
# application layers start threads; the layers below are single-threaded and
# their tests are left out, as are the user-interface tests (Qt itself is not
# instrumented).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build-tsan"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_WERROR=ON \
  -DQUIL_TSAN=ON -DQUIL_BUILD_BENCH=OFF >/dev/null
tests=(test_comm test_app)
targets=("${tests[@]}" quil-sim quil-logger)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# Left out until ThreadSanitizer runs clean with libmosquitto: the tests that
# drive an MQTT client (the publisher's tests, and the logger's publishing
# runs). Under ThreadSanitizer libmosquitto reports "destroy of a locked
# mutex" of its own, and a publisher made where a freed client lay then shows
# races on its std::mutex, which ThreadSanitizer never sees made. They run in
# the normal build (ctest) every time.
waits_for_libmosquitto_under_tsan='LoggerPublishing.*'

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 suppressions=$here/scripts/tsan.supp"
for t in "${tests[@]}"; do
  echo "== ThreadSanitizer: $t"
  "$build/tests/$t" --gtest_brief=1 --gtest_filter="-$waits_for_libmosquitto_under_tsan"
done
