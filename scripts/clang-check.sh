#!/usr/bin/env bash
# Checks that the project's own code is free of Clang's warnings too: every
# translation unit of src/, tools/, tests/ and bench/ is parsed by clang++
# with the compile command of the GCC build in build/ (or the folder given as
# $1; build it first with scripts/build.sh, which also generates the moc and
# autogen files the window code includes). Clang's warnings come from its
# front end, so parsing alone (-fsyntax-only) finds them. Qt and GoogleTest
# come in as system headers, whose warnings are not ours to fix.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
db="$build/compile_commands.json"
if [ ! -f "$db" ]; then
  echo "no $db: run scripts/build.sh first" >&2
  exit 2
fi

# One line per translation unit: "<folder>\t<command>", the GCC driver
# replaced by clang++, the object output and -c dropped.
units=$(jq -r --arg root "$here/" '
  .[] | select(.file | ltrimstr($root) | test("^(src|tools|tests|bench)/"))
      | "\(.directory)\t\(.command | sub("^\\S+"; "clang++")
                                    | gsub(" -o \\S+"; "")
                                    | gsub(" -c "; " "))"' "$db")
count=$(printf '%s\n' "$units" | grep -c .)

# The GCC build precompiles its common headers: each command includes a
# cmake_pch.hxx with GCC's cmake_pch.hxx.gch beside it, which Clang would
# try to load and refuse ("not a valid precompiled PCH file"). Clang reads
# a copy of each header instead, in a folder without the GCC file.
headers="$(mktemp -d)"
trap 'rm -rf "$headers"' EXIT
while IFS= read -r pch; do
  mkdir -p "$headers$(dirname "$pch")"
  cp "$pch" "$headers$pch"
done < <(printf '%s\n' "$units" | grep -o -- '-include [^ ]*cmake_pch\.hxx' | cut -d' ' -f2 | sort -u)
units=$(printf '%s\n' "$units" | sed "s#-include \([^ ]*cmake_pch\.hxx\)#-include $headers\1#g")

check_one() {
  local folder="${1%%$'\t'*}" command="${1#*$'\t'}"
  cd "$folder" && eval "$command -fsyntax-only -Wall -Wextra -Werror"
}
export -f check_one

echo "clang++ -fsyntax-only on $count translation units"
if printf '%s\n' "$units" | tr '\n' '\0' \
    | nice -n 10 xargs -0 -n 1 -P "${CLANG_CHECK_JOBS:-2}" bash -c 'check_one "$1"' _; then
  echo "no warnings"
else
  echo "clang++ found warnings (above)" >&2
  exit 1
fi
