#!/usr/bin/env bash
# Installs the built program into a temporary root (DESTDIR) and checks the
# installed tree as a desktop would see it: the launcher validates, the icon
# exists at every size it claims, the man pages render, the language-pack
# template is in the data folder. Then builds the Debian package and checks
# its file list and dependencies.
# Usage: check-install.sh [BUILD_FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
source "$here/scripts/cache-env.sh"
build="${1:-$here/build}"

root="$(mktemp -d)"
errors="$(mktemp)"
trap 'rm -rf "$root" "$errors"' EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

cmake --build "$build" -j 2 --target quil-config quil-sim quil-installed-files >/dev/null
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"

for program in quil-config quil-sim; do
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

for page in quil-config quil-sim; do
  man_file="$usr/share/man/man1/$page.1.gz"
  [ -f "$man_file" ] || fail "no man page for $page"
  text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$man_file" 2>"$errors")"
  [ ! -s "$errors" ] || fail "man page $page renders with warnings: $(cat "$errors")"
  grep -q "^NAME" <<<"$text" || fail "man page $page has no NAME section"
  grep -q "$page" <<<"$text" || fail "man page $page does not name $page"
done

template="$usr/share/quil-config/RUDoz_basic_lng.txt"
[ -f "$template" ] || fail "no language-pack template"
lines="$(tr -cd '\n' <"$template" | wc -c)"
[ "$lines" -eq 676 ] || fail "the template has $lines lines, not 675 texts and a checksum line"

# Nothing else: no libraries, headers, tests or benchmarks.
unexpected="$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin/quil-(config|sim)|share/(applications/quil-config\.desktop|icons/hicolor/[^/]+/apps/quil-config\.(png|svg)|man/man1/quil-(config|sim)\.1\.gz|quil-config/RUDoz_basic_lng\.txt))$' || true)"
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"

# The Debian package: the same tree and the runtime libraries it links.
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || fail "cpack failed"
deb="$(ls -t "$build"/quil-config_*.deb | head -n1)"
depends="$(dpkg-deb -f "$deb" Depends)"
for needed in libqt6core6 libqt6gui6 libqt6widgets6 libc6 libstdc++6; do
  grep -q "\b$needed\b" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
contents="$(dpkg-deb -c "$deb")"
for path in usr/bin/quil-config usr/bin/quil-sim usr/share/applications/quil-config.desktop \
            usr/share/icons/hicolor/256x256/apps/quil-config.png usr/share/man/man1/quil-config.1.gz \
            usr/share/quil-config/RUDoz_basic_lng.txt; do
  grep -q " \./$path\$" <<<"$contents" || fail "the package lacks $path"
done
echo "check-install: installed tree and $(basename "$deb") are fine (Depends: $depends)"
