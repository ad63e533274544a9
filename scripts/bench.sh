#!/usr/bin/env bash
# Builds every benchmark, runs each benchmark named in the table below once
# and prints each figure beside its goal; a figure that misses its goal (or is
# missing) is marked MISS and makes the script end with status 1. Not part of
# the test command: the figures depend on the machine and its load.
#
#   bench.sh [BUILD_DIR]           (default: build)
#   bench.sh --quick [BUILD_DIR]   the short run of the test command
#
# --quick runs every benchmark of every program in bench/ once, with its
# spans cut short (QUIL_BENCH_QUICK, bench/quick_run.h), and judges no
# figure: it ends with status 1 when a program fails, a benchmark reports an
# error, or a benchmark of the table did not run - a benchmark that no longer
# runs to its end is found by the test command, not months later.
#
# The table has one row per figure, columns separated by blanks, the last one
# taking the rest of the line:
#
#   executable   a benchmark program, bench/<executable>
#   benchmark    regular expression over the benchmark names; the first match
#                gives the figure
#   figure       real_time or cpu_time (both in ms) or a counter of the
#                benchmark; FIGURE/NAME divides it by the same figure of the
#                benchmark NAME (a regular expression) of the same program
#   goal         <=N or >=N
#   what         the words printed beside the figure
#
# A new benchmark gets its goal with one more row.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
if [ "${1:-}" = "--quick" ]; then
  quick=1
  shift
fi
build="${1:-$here/build}"

goals=$(cat <<'ROWS'
bench_service     BM_ServiceCpu/paced:1                       cpu_share                 <=0.02  service thread CPU, share of one core (8 slots, 115200 baud)
bench_service     BM_RoundVsWireTime                          ratio                     <=1.15  visit of 8 slots / their wire time
bench_service     BM_ServiceWakeups/devices:0                 wakeups_per_s             <=10    idle service wake-ups per second (no device in use)
bench_service     BM_ServiceWakeups/devices:0                 cpu_share                 <=0.001 idle service CPU, share of one core (no device in use)
bench_service     BM_ServiceWakeups/devices:8                 wakeups_per_s             <=400   service wake-ups per second polling 8 slots at 115200 baud
bench_service     BM_ServiceWakeups/devices:8                 cpu_share                 <=0.02  service CPU meanwhile, share of one core
bench_service     BM_ServiceWakeups/devices:8                 syscalls_per_poll         <=8     service thread system calls per polled frame (8 slots on one line)
bench_service     BM_ServiceWakeups/devices:8                 wakeups_per_poll          <=3     service thread wake-ups per polled frame
bench_log_files   BM_LoadDayLog                               real_time                 <=40    load_day_log of a full day, ms
bench_log_files   BM_GetlineReader                            real_time/BM_LoadDayLog   >=4     getline reader time / load_day_log time
bench_archive     BM_LoadArchive/meas_mode:1/filtered:1       real_time                 <=60    load_archive of a full day, raw with every filter, ms
bench_filters     BM_filter_raw_run_day/signal:0              real_time                 <=15    display filters over a full day, ms
bench_filters     BM_upd_filt_chan_full_day                   real_time                 <=15    live channel rebuilt for a full day, ms
bench_startup     BM_StartUpEightFullDays/                    real_time                 <=1000  start-up with 8 full-day logs, ms
bench_startup     BM_StartUpEightFullDaysFiltered             real_time                 <=1000  the same with 8 filtered raw channels, ms
bench_startup     BM_StartUpEightFullDaysFiltered             peak_MB                   <=250   highest resident memory, MB
bench_config_transfer BM_ConfigWrite                          ratio                     <=1.1   configuration write at 9600 baud / its wire time
bench_config_transfer BM_ConfigRead                           ratio                     <=1.1   configuration read at 9600 baud / its wire time
bench_config_transfer BM_ConfigWrite                          failed_transfers          <=0     configuration writes that failed and were made again
bench_config_transfer BM_ConfigRead                           failed_transfers          <=0     configuration reads that failed and were made again
bench_refresh_pages BM_RefreshAllPages                        real_time                 <=30    refresh_all_pages on a full configuration, ms
bench_chart_draw  BM_OfflineCreateDraw                        cpu_time                  <=10    create_draw, 8 full-day off-line channels, 1920x700, ms
bench_chart_draw  BM_OfflineColumnFill$                       cpu_time                  <=10    of which the column fill, ms
bench_chart_draw  BM_OfflineDraw                              cpu_time                  <=10    of which the drawing, ms
bench_live_follow BM_LiveFollowEightChannels                  cpu_pct                   <=3     whole program following 8 live channels, % of one core
bench_follow_latency BM_FollowedSampleShown                  max_ms                    <=1500  window beside a logging program: a sample due until shown in the status group, worst, ms
bench_archive_channel BM_AddArchiveChannelUntilDrawn          real_time                 <=60    off-line channel on a full-day log, raw, all filters, until drawn, ms
bench_csv_export  BM_CsvExport                                real_time                 <=500   CSV export of a full-day view with 8 channels, ms
bench_logger      BM_LoggerEightDevices                       cpu_pct                   <=1     quil-logger logging 8 transmitters at 5 samples/s, % of one core
bench_logger      BM_LoggerEightDevices                       rss_MB                    <=30    quil-logger resident memory meanwhile, MB
bench_logger      BM_LoggerEightDevices                       writes_per_device_min     <=62    quil-logger write calls to each device's log per minute (one a second; 31 in the 30 s counted give 62)
bench_logger      BM_LoggerEightDevices                       syscalls_per_frame        <=8     quil-logger system calls (all threads) per polled frame, 8 transmitters on 8 ports
bench_logger      BM_LoggerEightDevices                       wakeups_per_frame         <=2     quil-logger wake-ups (all threads) per polled frame
bench_publish     BM_LoggerEightDevicesPublishing             added_cpu_pct             <=1     publishing 8 transmitters live to MQTT, added CPU of the logger, % of one core
bench_publish     BM_LoggerEightDevicesPublishing             rss_MB                    <=30    quil-logger resident memory while publishing, MB
bench_publish     BM_LoggerEightDevicesPublishing             syscalls_per_frame        <=12    quil-logger system calls per polled frame while publishing 8 transmitters (the publisher looks at each log 5 times a second)
bench_publish     BM_LoggerEightDevicesPublishing             syncs_per_hour            <=600   quil-logger synchronous writes per hour while publishing 8 transmitters live
bench_publish     BM_FullDayBacklog                           real_time                 <=60000 full-day backlog of 8 transmitters to a local broker, ms
bench_publish     BM_SparkplugEightDevicesLive                added_cpu_pct             <=1     Sparkplug B: publishing 8 transmitters live, added CPU of the logger, % of one core
bench_publish     BM_SparkplugDayBacklog                      real_time                 <=60000 Sparkplug B: full-day backlog of 8 transmitters as historical data, ms
bench_publish     BM_PlantFiveInstances                       loggers_cpu_pct           <=5     a plant on one broker: 5 logger instances of 8 transmitters (JSON and Sparkplug B) live, together, % of one core
bench_publish     BM_PlantFiveInstances                       broker_cpu_pct            <=5     the broker meanwhile, % of one core
bench_publish     BM_PlantFiveInstances                       recovery_s                <=10    after a 10-minute broker outage, from the broker's return until every instance has caught up, s
bench_publish     BM_PlantFiveInstances                       catchup_s                 <=10    of which, from an instance's reconnection until it has caught up, worst, s
bench_publish     BM_PlantFiveInstances                       reconnect_s               <=6     of which, from the broker's return until every instance is connected again (tried at most every 5 s), s
bench_log_upkeep  BM_CompressFullDay                          ratio                     >=4     a full day of the simulator's signal, plain bytes / gzip bytes
bench_log_upkeep  BM_CompressFullDay                          day_cpu_pct_8             <=0.1   compressing 8 devices' days, CPU averaged over a day, % of one core
bench_log_upkeep  BM_OpenCompressedDay                        real_time/BM_OpenPlainDay <=2     compressed full day opened as an off-line channel / the plain day
bench_log_upkeep  BM_LoggerCompressingEightDays               added_day_cpu_pct         <=0.1   quil-logger compressing 8 full days beside polling 8 devices, added CPU averaged over a day, % of one core
bench_log_upkeep  BM_LoggerCompressingEightDays               lines_missing             <=0     samples not logged while it compresses (a poll delayed too long)
ROWS
)

# Programs in the order of their first row, and the benchmarks each must run.
declare -A filter=()
programs=()
while read -r exe bench figure _; do
  [ -n "$exe" ] || continue
  if [ -z "${filter[$exe]+set}" ]; then
    programs+=("$exe")
    filter[$exe]="$bench"
  else
    filter[$exe]+="|$bench"
  fi
  if [[ "$figure" == */* ]]; then
    filter[$exe]+="|${figure#*/}"
  fi
done <<<"$goals"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
results="$(mktemp -d)"
trap 'rm -rf "$results"' EXIT

if ((quick)); then
  all=()
  for f in "$here"/bench/bench_*.cpp; do all+=("$(basename "$f" .cpp)"); done
  echo "== building ${all[*]}"
  cmake --build "$build" -j2 --target "${all[@]}" quil-sim quil-config quil-logger >/dev/null
  export QUIL_BENCH_QUICK=1
  failed=0
  for exe in "${all[@]}"; do
    start=$SECONDS
    json="$results/$exe.json"
    if ! "$build/bench/$exe" --benchmark_min_time=0.01 --benchmark_out="$json" \
         --benchmark_out_format=json >"$results/$exe.log" 2>&1; then
      echo "== $exe: FAILED"; tail -n 20 "$results/$exe.log"; failed=1; continue
    fi
    errors="$(jq -r '.benchmarks[] | select(.error_occurred) | "\(.name): \(.error_message)"' "$json")"
    if [ -n "$errors" ]; then
      echo "== $exe: benchmark error"; echo "$errors"; failed=1
    fi
    echo "== $exe: $(jq '.benchmarks | length' "$json") benchmark(s) ran, $((SECONDS - start)) s"
  done
  while read -r exe bench _; do
    [ -n "$exe" ] || continue
    json="$results/$exe.json"
    if [ ! -f "$json" ] || ! jq -e --arg re "$bench" 'any(.benchmarks[]; .name | test($re))' "$json" >/dev/null; then
      echo "== $exe: $bench did not run"; failed=1
    fi
  done <<<"$goals"
  exit "$failed"
fi

echo "== building ${programs[*]}"
cmake --build "$build" -j2 --target "${programs[@]}" quil-sim quil-config quil-logger >/dev/null

for exe in "${programs[@]}"; do
  echo "== $exe"
  "$build/bench/$exe" --benchmark_filter="${filter[$exe]}" \
    --benchmark_out="$results/$exe.json" --benchmark_out_format=json
done

# The figure of the first benchmark matching a name; times in ms.
figure_of() { # json name figure
  jq -r --arg re "$2" --arg f "$3" '
    def in_ms(t): t * ({"ns": 1e-6, "us": 1e-3, "ms": 1, "s": 1e3}[.time_unit]);
    [.benchmarks[] | select(.name | test($re))][0]
    | if . == null then empty
      elif $f == "real_time" then in_ms(.real_time)
      elif $f == "cpu_time" then in_ms(.cpu_time)
      else .[$f] // empty end' "$1"
}

echo
printf '%-62s %12s  %-9s %s\n' "figure" "value" "goal" ""
misses=0
while read -r exe bench figure goal what; do
  [ -n "$exe" ] || continue
  json="$results/$exe.json"
  value="$(figure_of "$json" "$bench" "${figure%%/*}")"
  if [[ -n "$value" && "$figure" == */* ]]; then
    base="$(figure_of "$json" "${figure#*/}" "${figure%%/*}")"
    value="$(awk -v a="$value" -v b="$base" 'BEGIN { if (b != "" && b != 0) printf "%.6g", a / b }')"
  fi
  op="${goal:0:2}"; limit="${goal:2}"
  mark="MISS"
  if [ -n "$value" ]; then
    if awk -v v="$value" -v l="$limit" -v op="$op" \
         'BEGIN { exit !((op == "<=" && v <= l) || (op == ">=" && v >= l)) }'; then
      mark="ok"
    fi
    value="$(awk -v v="$value" 'BEGIN { printf "%.4g", v }')"
  else
    value="(none)"
  fi
  [ "$mark" = ok ] || misses=$((misses + 1))
  printf '%-62s %12s  %-9s %s\n' "$what" "$value" "$op $limit" "$mark"
done <<<"$goals"

if ((misses)); then
  echo "$misses figure(s) miss their goal"
  exit 1
fi
