#!/usr/bin/env bash
# Writes a settings file of quil-config that lists transmitters on one serial
# port, each polled and logged:
#
#   demo_settings.sh FILE LOG_DIR COM_NUM "DESCRIPTION:ADDRESS" ...
#
# FILE is the settings file (…/Dravik/Quil_Cfg/DODureva.cfg), LOG_DIR the log
# folder of the devices, COM_NUM the port number n of COMn, ADDRESS the Modbus
# address 1..200. Every field not named here is left empty, which the program
# reads as its default. The format: 293 fields each followed by "|", then the
# byte 0x1A and the decimal checksum, the sum of (character code XOR 24917) as
# a signed 32-bit integer.
set -euo pipefail
export LC_ALL=C

if (($# < 4)); then
  echo "usage: $0 FILE LOG_DIR COM_NUM DESCRIPTION:ADDRESS..." >&2
  exit 2
fi
file="$1"; log_dir="$2"; com_num="$3"; shift 3
if (($# > 8)); then
  echo "$0: at most eight devices" >&2
  exit 2
fi

# The file stores one byte per character; keep to plain ASCII without "|".
for value in "$log_dir" "$@"; do
  if [[ "$value" == *"|"* || "$value" =~ [^\ -~] ]]; then
    echo "$0: '$value' must be printable ASCII without '|'" >&2
    exit 2
  fi
done

fields=()
empty() { local n=$1; while ((n-- > 0)); do fields+=(""); done; }

fields+=(0 0 1 1 1 1)   # grid selections, raw axes inverted, one decimal
empty 2                 # export separators
empty 7                 # unused
fields+=(0)             # no USB adapters
slot=0
for device in "$@"; do
  tag="${device%:*}"; addr="${device##*:}"
  fields+=(1 1 "$((addr - 1))" "$com_num" 4 0 "$tag" "$log_dir")
  slot=$((slot + 1))
done
while ((slot < 8)); do
  fields+=(0 0 0 0 0 0 "" "")
  slot=$((slot + 1))
done
empty 176               # chart channels
empty 8                 # serial numbers as last seen
empty 1                 # language
fields+=(0)             # last page: device information
empty 22                # temperature units and default scalings
empty 5                 # window placement

if ((${#fields[@]} != 293)); then
  echo "$0: internal error, ${#fields[@]} fields" >&2
  exit 1
fi

text=""
for f in "${fields[@]}"; do text+="$f|"; done

sum=0
for ((i = 0; i < ${#text}; i++)); do
  printf -v code '%d' "'${text:i:1}"
  sum=$((sum + (code ^ 24917)))
done
sum=$(((sum + 2147483648) % 4294967296 - 2147483648))

mkdir -p "$(dirname "$file")"
printf '%s\x1a%d' "$text" "$sum" >"$file"
