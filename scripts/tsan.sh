#!/usr/bin/env bash
# Builds the threaded core tests with ThreadSanitizer and runs them: the
# service thread, acquisition and the end-to-end polling and logging runs
# share state with the user interface through atomics and the service channel
# only, and a data race fails this run. Only the communication, publishing
# and application layers start threads; the layers below are single-threaded and
# their tests are left out, as are the user-interface tests (Qt itself is not
# instrumented).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build-tsan"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_WERROR=ON \
  -DQUIL_TSAN=ON -DQUIL_BUILD_BENCH=OFF >/dev/null
tests=(test_comm test_publish test_app)
targets=("${tests[@]}" quil-sim quil-logger)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 suppressions=$here/scripts/tsan.supp"
# The MQTT tests run too: libmosquitto is not instrumented, but a client
# stopped without cancelling its network thread leaves none of its mutexes
# locked (support/mqtt_subscriber.cpp).
for t in "${tests[@]}"; do
  echo "== ThreadSanitizer: $t"
  "$build/tests/$t" --gtest_brief=1
done
