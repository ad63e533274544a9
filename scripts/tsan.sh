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

# -O1, as ThreadSanitizer suggests: about a third less to compile than -O2.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIL_WERROR=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g -DNDEBUG" \
  -DQUIL_TSAN=ON -DQUIL_BUILD_BENCH=OFF >/dev/null
tests=(test_comm test_publish test_app)
targets=("${tests[@]}" quil-sim quil-logger)
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

# The suppressions name a function inside the C library (tsan.supp), which
# ThreadSanitizer can name only with the library's debugging symbols: without
# them it would report as a race what the suppression is there for.
libc="$(ldd "$build/tests/test_publish" | awk '$1 == "libc.so.6" { print $3 }')"
build_id="$(readelf -n "$libc" | awk '/Build ID:/ { print $3 }')"
if [[ -z $build_id || ! -f /usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug ]]; then
  echo "ThreadSanitizer needs the C library's debugging symbols, and $libc has none in /usr/lib/debug:" \
       "install libc6-dbg, the same version as libc6 (scripts/install-deps.sh does)" >&2
  exit 1
fi

export TSAN_OPTIONS="halt_on_error=1 abort_on_error=0 exitcode=66 suppressions=$here/scripts/tsan.supp"
# The MQTT tests run too: libmosquitto is not instrumented, but a client
# stopped without cancelling its network thread leaves none of its mutexes
# locked (support/mqtt_subscriber.cpp).
# Three at a time, the end-to-end runs of test_app in three parts: they wait
# for the simulated transmitters most of the time. The Sparkplug test runs in
# a process of its own: its test host is a Python program that QProcess
# starts with fork(), and after a fork from a process with threads
# ThreadSanitizer no longer sees the locks of that process's main thread, so
# a test after it in the same process would report races that are none.
runs=("test_comm 0 1 *" "test_publish 0 1 *" "test_app 0 3 -LoggerSparkplug.*" "test_app 1 3 -LoggerSparkplug.*"
      "test_app 2 3 -LoggerSparkplug.*" "test_app 0 1 LoggerSparkplug.*")
printf '%s\n' "${runs[@]}" | xargs -P 3 -L 1 sh -c '
  part="$1 (part $(($2 + 1)) of $3, $4)"
  if out="$(GTEST_SHARD_INDEX=$2 GTEST_TOTAL_SHARDS=$3 "$0/tests/$1" --gtest_brief=1 "--gtest_filter=$4" 2>&1)"; then
    echo "== ThreadSanitizer: $part passed"
  else
    printf "%s\n== ThreadSanitizer: %s FAILED\n" "$out" "$part"; exit 255
  fi' "$build"
