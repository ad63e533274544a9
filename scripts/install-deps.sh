#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
# Only what is missing is installed, so a second run costs a second.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libmodbus-dev libmosquitto-dev libssl-dev mosquitto mosquitto-clients libsystemd-dev zlib1g-dev libdeflate-dev
  libprotobuf-c-dev protobuf-c-compiler
  protobuf-compiler python3-protobuf python3-paho-mqtt
  openssl
  jq
  clang libclang-rt-14-dev
  xvfb xauth openbox x11-utils xdotool
  desktop-file-utils man-db groff-base dpkg-dev file
  systemd
  # The C library's debugging symbols: ThreadSanitizer's suppression of
  # glibc's time-zone lock names a function that only they name (scripts/tsan.supp).
  libc6-dbg
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Missing: ${missing[*]}; run this script as root to install them (sudo is not installed)" >&2; exit 1; }
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
