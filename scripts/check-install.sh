#!/usr/bin/env bash
# Installs the built program into a temporary root (DESTDIR) and checks the
# installed tree as a desktop would see it: the launcher validates, the icon
# exists at every size it claims, the man pages render, the logger's systemd
# user units (the plain one and the instances' template) pass systemd-analyze
# verify, the language-pack template is in the data folder. Then builds the
# Debian package and checks its file list and dependencies.
# Usage: check-install.sh [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="${1:-$here/build}"

root="$(mktemp -d)"
errors="$(mktemp)"
trap 'rm -rf "$root" "$errors"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --build "$build" -j 2 --target quil-config quil-logger quil-sim quil-installed-files >/dev/null
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"

for program in quil-config quil-logger quil-sim; do
  [ -x "$usr/bin/$program" ] || fail "$program is not installed in bin/"
  file -b "$usr/bin/$program" | grep -q '^ELF' || fail "$program is not an executable"
done

launcher="$usr/share/applications/quil-config.desktop"
[ -f "$launcher" ] || fail "no launcher"
desktop-file-validate "$launcher" || fail "the launcher does not validate"
grep -qx 'Exec=quil-config' "$launcher" || fail "the launcher does not start quil-config"
icon_name="$(sed -n 's/^Icon=//p' "$launcher")"

for size in 48 64 128 256; do
  png="$usr/share/icons/hicolor/${size}x${size}/apps/$icon_name.png"
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  file -b "$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a ${size}x${size} PNG: $(file -b "$png")"
done
svg="$usr/share/icons/hicolor/scalable/apps/$icon_name.svg"
[ -f "$svg" ] || fail "no scalable icon"
file -b "$svg" | grep -q 'SVG' || fail "$svg is not an SVG image"

for page in quil-config quil-logger quil-sim; do
  man_file="$usr/share/man/man1/$page.1.gz"
  [ -f "$man_file" ] || fail "no man page for $page"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_file" 2>"$errors")"
  [ ! -s "$errors" ] || fail "man page $page renders with warnings: $(cat "$errors")"
  grep -q "^NAME" <<<"$text" || fail "man page $page has no NAME section"
  grep -q "$page" <<<"$text" || fail "man page $page does not name $page"
done

# The logger's man page tells how to run it at boot without a login, and
# how to run more than one on a computer.
logger_page="$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$usr/share/man/man1/quil-logger.1.gz" 2>/dev/null)"
for needed in 'systemctl --user enable --now quil-logger' 'loginctl enable-linger' '--settings DIR' SIGHUP \
              '--instance NAME' 'quil-logger@NAME' 'quil-config --instance NAME'; do
  grep -qF -- "$needed" <<<"$logger_page" || fail "the quil-logger man page does not mention: $needed"
done

# The logger's systemd user units, the plain one and the template of its
# instances: installed, not enabled (no wants link), starting the installed
# program (an instance with --instance and its name), restarting it after a
# failure and, through its watchdog, after a hang; reloaded with SIGHUP.
check_unit() {   # unit file name, the ExecStart line it must have, the name verified
  local unit="$usr/lib/systemd/user/$1"
  [ -f "$unit" ] || fail "no systemd user unit $1"
  grep -qxF "$2" "$unit" || fail "$1 does not start the logger as $2"
  grep -qx 'Restart=on-failure' "$unit" || fail "$1 does not restart the logger after a failure"
  grep -qx 'RestartSec=1' "$unit" || fail "$1 does not restart the logger after a second"
  grep -qx 'Type=notify' "$unit" || fail "$1 does not wait for the logger's READY=1"
  grep -qx 'WatchdogSec=10' "$unit" || fail "$1 keeps no watchdog on a hung logger"
  grep -qxF 'ExecReload=/bin/kill -HUP $MAINPID' "$unit" || fail "$1 does not reload the logger with SIGHUP"
  grep -qx 'WantedBy=default.target' "$unit" || fail "$1 cannot be enabled for the user's session"
  # systemd-analyze also checks that the program exists: it verifies a copy
  # whose ExecStart points into the temporary root (a template as one of its
  # instances). No running systemd is needed, only a runtime folder; the man
  # page is checked above.
  local unit_check
  unit_check="$(mktemp -d)"
  sed "s|^ExecStart=/usr/bin/|ExecStart=$usr/bin/|" "$unit" >"$unit_check/$3"
  XDG_RUNTIME_DIR="$unit_check" systemd-analyze --user --man=no verify "$unit_check/$3" \
    >"$errors" 2>&1 || fail "$1 does not verify: $(cat "$errors")"
  [ ! -s "$errors" ] || fail "$1 verifies with warnings: $(cat "$errors")"
  rm -rf "$unit_check"
}
check_unit quil-logger.service 'ExecStart=/usr/bin/quil-logger' quil-logger.service
check_unit quil-logger@.service 'ExecStart=/usr/bin/quil-logger --instance %i' quil-logger@line2.service

template="$usr/share/quil-config/RUDoz_basic_lng.txt"
[ -f "$template" ] || fail "no language-pack template"
lines="$(tr -cd '\n' <"$template" | wc -c)"
[ "$lines" -eq 676 ] || fail "the template has $lines lines, not 675 texts and a checksum line"

# Nothing else: no libraries, headers, tests or benchmarks.
unexpected="$(cd "$root" && find . -type f -o -type l | grep -v -E '^\./usr/(bin/quil-(config|logger|sim)|lib/systemd/user/quil-logger@?\.service|share/(applications/quil-config\.desktop|icons/hicolor/[^/]+/apps/quil-config\.(png|svg)|man/man1/quil-(config|logger|sim)\.1\.gz|quil-config/RUDoz_basic_lng\.txt))$' || true)"
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# The Debian package: the same tree and the runtime libraries it links.
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
deb="$(ls -t "$build"/quil-config_*.deb | head -n1)"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libsystemd0 libdeflate0 libprotobuf-c1 libc6 libstdc++6; do
  grep -q "\b$needed\b" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
contents="$(dpkg-deb -c "$deb")"
for path in usr/bin/quil-config usr/bin/quil-logger usr/bin/quil-sim usr/share/applications/quil-config.desktop \
            usr/share/icons/hicolor/256x256/apps/quil-config.png usr/share/man/man1/quil-config.1.gz \
            usr/share/man/man1/quil-logger.1.gz usr/lib/systemd/user/quil-logger.service \
            usr/lib/systemd/user/quil-logger@.service \
            usr/share/quil-config/RUDoz_basic_lng.txt; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks $path"
done
# The packaged unit names the packaged program.
unit_in_deb="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/quil-logger.service)"
grep -qx 'ExecStart=/usr/bin/quil-logger' <<<"$unit_in_deb" || fail "the packaged unit does not start /usr/bin/quil-logger"
unit_in_deb="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/user/quil-logger@.service)"
grep -qx 'ExecStart=/usr/bin/quil-logger --instance %i' <<<"$unit_in_deb" \
  || fail "the packaged template unit does not start /usr/bin/quil-logger --instance %i"
echo "check-install: installed tree and $(basename "$deb") are fine (Depends: $depends)"
