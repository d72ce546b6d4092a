#!/usr/bin/env bash
# make install into a temporary DESTDIR: the program in the suite's folder,
# the absolute link in bin/, the desktop entry, the icons, the metadata and
# the manual page, each accepted by its validator; no morvane.ini.
set -euo pipefail
SRC=$1     # the source tree (its Makefile)
BUILD=$2   # the build folder
source "$(dirname "$0")/../support/comum.sh"

suite=$(sed -n 's/^TERMINAIS_SUITE_DIR:PATH=//p' "$BUILD/CMakeCache.txt")
[ -n "$suite" ] || fail "no TERMINAIS_SUITE_DIR in $BUILD/CMakeCache.txt"
root=$work/root
make -s -C "$SRC" install BUILD="$(cd "$BUILD" && pwd)" DESTDIR="$root" PREFIX=/usr >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "make install"; }

exe=$root$suite/terminais
[ -f "$exe" ] && [ -x "$exe" ] || fail "no program at $suite/terminais"
file -b "$exe" | grep -q '^ELF 64-bit' || fail "$exe is not an ELF executable"
[ -L "$root/usr/bin/terminais" ] || fail "/usr/bin/terminais is not a link"
[ "$(readlink "$root/usr/bin/terminais")" = "$suite/terminais" ] ||
  fail "/usr/bin/terminais points at $(readlink "$root/usr/bin/terminais"), not $suite/terminais"
version=$("$exe" --version) || fail "--version failed"
echo "installed: $version"
[[ "$version" =~ ^terminais\ ([0-9]+\.[0-9]+\.[0-9]+)$ ]] || fail "--version says '$version'"
v=${BASH_REMATCH[1]}

share=$root/usr/share
desk=$share/applications/terminais.desktop
desktop-file-validate "$desk" || fail "desktop-file-validate"
for line in 'Name=Terminais' 'Exec=terminais' 'Icon=terminais' 'Categories=Office;Database;' 'StartupNotify=true'; do
  grep -qx "$line" "$desk" || fail "desktop entry lacks $line"
done
grep -q '^Comment=Lista e exclui' "$desk" || fail "desktop entry lacks its Portuguese comment"

for size in 32 128; do
  icon=$share/icons/hicolor/${size}x${size}/apps/terminais.png
  [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x${size}" ] || fail "icon $icon is not a ${size}x${size} PNG"
done
cmp -s "$share/icons/hicolor/32x32/apps/terminais.png" "$SRC/forms/imagens/terminais.png" ||
  fail "the 32x32 icon is not the window's picture"
# The larger one is drawn, not blown up: the screen's blue and the letters'
# white are there in flat areas, with transparent corners.
big=$share/icons/hicolor/128x128/apps/terminais.png
for probe in '25,40 srgba(34,133,253,1)' '31,50 srgba(255,255,255,1)' '2,2 srgba(0,0,0,0)' '10,50 srgba(85,85,85,1)'; do
  at=${probe% *}; want=${probe#* }
  got=$(convert "$big" -format "%[pixel:p{$at}]" info: | sed 's/srgb(\(.*\))/srgba(\1,1)/; s/none/srgba(0,0,0,0)/')
  [ "$got" = "$want" ] || fail "128x128 icon at $at is $got, not $want"
done

meta=$share/metainfo/br.com.morvane.terminais.metainfo.xml
appstreamcli validate --no-net --pedantic "$meta" || fail "appstreamcli validate"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$v\"" "$meta" || fail "the metadata's release is not $v"
grep -q '<launchable type="desktop-id">terminais.desktop</launchable>' "$meta" || fail "metadata names no desktop entry"

man1=$share/man/man1/terminais.1.gz
gzip -t "$man1" || fail "manual page is not gzip"
# Compressed without a time stamp (bytes 4-7), as Debian wants.
[ "$(od -An -tx1 -j4 -N4 "$man1" | tr -d ' \n')" = 00000000 ] || fail "manual page's gzip header has a time stamp"
warn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$man1" 2>&1 >/dev/null)
[ -z "$warn" ] || fail "man --warnings: $warn"
text=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$man1" 2>/dev/null | col -b)
grep -q "terminais $v" <<<"$text" || fail "manual page does not show version $v"
grep -q "$suite/morvane.ini" <<<"$text" || fail "manual page does not say where morvane.ini is read"
grep -q 'XDG_DATA_HOME/terminais/removals/' <<<"$text" || fail "manual page does not name the removal journal"
# Every environment variable the README tells users about (not the CMake
# settings it shows as -DNAME).
names() { grep -oE -- "$1(TERMINAIS|FIREBIRD|XDG)_[A-Z_]+" "$SRC/README.md" | sed 's/^-D//' | sort -u; }
for var in $(comm -23 <(names '\b') <(names '-D')); do
  grep -q "$var" <<<"$text" || fail "manual page does not mention $var (README does)"
done

[ -z "$(find "$root" -iname 'morvane.ini')" ] || fail "the installation ships a morvane.ini"
[ -f "$share/doc/terminais/copyright" ] || fail "no copyright file"
zcat "$share/doc/terminais/changelog.gz" | head -1 | grep -q "^terminais ($v) " || fail "changelog's first entry is not $v"

echo "tree:"; (cd "$root" && find . -mindepth 1 | sort | sed 's/^/  /')
echo "PASS"
