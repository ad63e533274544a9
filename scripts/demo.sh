#!/usr/bin/env bash
# The demo: installs what is missing, builds quil-config, quil-logger and the transmitter
# simulator quil-sim, starts three simulated transmitters on one line and
# starts quil-config with a settings folder of its own (build/demo, never the
# operator's) that polls and logs them. Close the window (or press Ctrl+C) to
# end; the simulator is stopped with it. Without a display the program runs
# under xvfb-run.
#
# Delete build/demo for a fresh start; otherwise the demo continues where the
# last run left off (device list, today's log files).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="$here/build"
demo="$build/demo"

bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target quil-config quil-logger quil-sim quil-settings-text

# The program's per-user folder for this demo only.
export XDG_DATA_HOME="$demo/data"
cfg="$XDG_DATA_HOME/Dravik/Quil_Cfg"
mkdir -p "$cfg/ports" "$demo/run"

# Three transmitters at addresses 1, 2 and 3 on the line the program knows
# as COM1: the simulator's pseudo-terminal, linked from the ports folder.
# Each has a live chart channel of its scaled value, so the online view draws
# their traces at once.
if [ ! -f "$cfg/DODureva.cfg" ]; then
  "$build/quil-settings-text" --live-channels "$cfg/DODureva.cfg" "$XDG_DATA_HOME\\Dravik\\Quil_Data" 1 \
    "Dryer inlet:1" "Dryer outlet:2" "Silo 3:3"
fi

sim_out="$demo/run/quil-sim.out"
"$build/quil-sim" --link "$cfg/ports/COM1" --addr 1 --addr 2 --addr 3 --serial DEMO >"$sim_out" 2>&1 &
sim_pid=$!
trap 'kill -TERM "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
  grep -q '^ready' "$sim_out" && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$sim_out" >&2; exit 1; }
  sleep 0.1
done
grep -q '^ready' "$sim_out" || { echo "quil-sim did not start" >&2; exit 1; }

echo "quil-config is starting with three simulated transmitters on COM1."
echo "The Online view draws one trace per transmitter; click a device panel on the left"
echo "to read its configuration and see its live values."
# The program looks for language packs, logo and icon in its start folder.
cd "$demo/run"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  "$build/quil-config"
else
  echo "(no display: running under xvfb-run)"
  xvfb-run -a -s "-screen 0 1280x800x24" "$build/quil-config"
fi
