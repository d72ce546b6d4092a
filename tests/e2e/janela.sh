#!/usr/bin/env bash
# End to end: the real binary beside a morvane.ini, under Xvfb with a window
# manager. Finds the window by its title, checks the status colours in a
# screenshot, drags it by its header, closes it with its X button and checks
# the exit code.
set -euo pipefail
BIN=$1            # folder with terminais and terminais-demo
OUT=${2:-$PWD}    # where the screenshot goes

work=$(mktemp -d /tmp/terminais-e2e.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp "$BIN/terminais" "$work/terminais"
mkdir -p "$work/lock"
export FIREBIRD_LOCK=$work/lock
"$BIN/terminais-demo" "$work/demo.fdb" >/dev/null
cat >"$work/morvane.ini" <<INI
[DBConfig]
DriverName=InterBase (Core Lab)
Database=$work/demo.fdb
User_Name=SYSDBA
Password=
ServerCharSet=WIN1252
INI

# A display of our own.
for d in $(seq 91 140); do
  [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || { disp=$d; break; }
done
export DISPLAY=:$disp
unset QT_QPA_PLATFORM
Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

"$work/terminais" >"$work/app.log" 2>&1 &
app=$!
win=
for _ in $(seq 150); do
  win=$(xdotool search --onlyvisible --name '^Terminais$' 2>/dev/null | head -1) && [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { cat "$work/app.log"; fail "no window titled Terminais"; }
sleep 1

eval "$(xdotool getwindowgeometry --shell "$win")"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}, not 800x600"
x0=$X; y0=$Y

import -window root "$work/shot.png"
convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/terminais.png"
# Status cells: the active blue and the inactive red are both on screen.
blue=$(convert "$OUT/terminais.png" -fill black +opaque 'rgb(34,133,253)' -fill white -opaque 'rgb(34,133,253)' -format '%[fx:mean*w*h]' info:)
red=$(convert "$OUT/terminais.png" -fill black +opaque 'rgb(255,0,0)' -fill white -opaque 'rgb(255,0,0)' -format '%[fx:mean*w*h]' info:)
echo "status pixels: blue=$blue red=$red"
awk -v b="$blue" -v r="$red" 'BEGIN { exit !(b > 500 && r > 500) }' || fail "status colours missing"

# Drag by the header picture (left of the caption buttons, below the caption).
xdotool mousemove $((x0 + 400)) $((y0 + 30))
xdotool mousedown 1
for i in $(seq 1 10); do xdotool mousemove $((x0 + 400 + i * 4)) $((y0 + 30 + i * 3)); sleep 0.05; done
xdotool mouseup 1
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
echo "moved from $x0,$y0 to $X,$Y"
[ "$X" -gt "$x0" ] && [ "$Y" -gt "$y0" ] || fail "the header drag did not move the window"

# The X button: 772,2 18x19 in the window.
sleep 0.5
xdotool mousemove $((X + 781)) $((Y + 11))
sleep 0.3
xdotool click 1
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the window did not close"
rc=0; wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
echo "PASS"
