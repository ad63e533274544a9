#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"

bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" "$build"

# The programs once more as a packager builds them (Release: -O3 finds
# warnings of its own), so that no configuration's warning comes back unseen.
(source "$here/scripts/cache-env.sh"
 cmake -S "$here" -B "$here/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
   -DQUIL_WERROR=ON -DQUIL_BUILD_TESTS=OFF -DQUIL_BUILD_BENCH=OFF >/dev/null
 cmake --build "$here/build-release" -j "$(nproc)")

export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure -j 2 --timeout 600)

# Install into a temporary root and check the tree and the Debian package.
bash "$here/scripts/check-install.sh" "$build"

# The core tests once more under ThreadSanitizer.
bash "$here/scripts/tsan.sh"

# The unit and window tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer.
bash "$here/scripts/asan.sh"

# Short, bounded fuzzing runs of the file readers (libFuzzer, clang).
if [ -f "$here/scripts/fuzz.sh" ]; then
  bash "$here/scripts/fuzz.sh"
fi
