#!/usr/bin/env bash
# The real binary answers --version and --help on standard output with no
# display and without touching morvane.ini (a FIFO there would block the
# first read); any other argument starts the program as before.
set -euo pipefail
BIN=$(cd "$1" && pwd)   # folder with terminais
source "$(dirname "$0")/../support/comum.sh"

copia_programa
mkfifo "$work/morvane.ini"
# No display and the X11 platform: starting the window would fail at once.
run() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 10 "$prog" "$@"; }

out=$(run --version 2>"$work/err") || fail "--version exited $?: $(cat "$work/err")"
[[ "$out" =~ ^terminais\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version printed '$out'"
[ ! -s "$work/err" ] || fail "--version wrote to standard error: $(cat "$work/err")"

out=$(run --help 2>"$work/err") || fail "--help exited $?: $(cat "$work/err")"
head -1 <<<"$out" | grep -qx 'Uso: terminais \[--help | --version | --removals | --undo ENTRADA\]' ||
  fail "--help printed '$out'"
[ ! -s "$work/err" ] || fail "--help wrote to standard error: $(cat "$work/err")"

# A full disk is a failed answer.
rc=0; run --version >/dev/full 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "--version into a full disk exited $rc"

# The journal's commands open no window either: --undo without its entry is
# a usage error, and --removals with no readable morvane.ini (the FIFO
# counts as missing) says so.
rc=0; run --undo >/dev/null 2>"$work/err" || rc=$?
[ "$rc" = 2 ] || fail "--undo without an entry exited $rc"
grep -q -- '--undo pede a entrada' "$work/err" || fail "--undo without an entry said: $(cat "$work/err")"
rc=0; run --removals >/dev/null 2>"$work/err" || rc=$?
[ "$rc" = 1 ] || fail "--removals without a database exited $rc"
grep -q 'não nomeia um banco' "$work/err" || fail "--removals without a database said: $(cat "$work/err")"

# Any other argument: the program starts, and here finds no display.
rc=0; run --versao >/dev/null 2>"$work/err" || rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "--versao exited $rc instead of failing on the missing display"
grep -qi 'display' "$work/err" || fail "--versao did not try the display: $(cat "$work/err")"
echo "PASS"
