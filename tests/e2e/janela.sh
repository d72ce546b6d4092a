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
Xvfb "$DISPLAY" -screen 0 2560x2048x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# Starts the program with the given environment and finds its window.
inicia() {
  env "$@" "$work/terminais" >"$work/app.log" 2>&1 &
  app=$!
  win=
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Terminais ] && { win=$w; break; }
    done
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { cat "$work/app.log"; fail "no window titled Terminais"; }
  sleep 1
}
geometria() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# A drag with the left button: from x,y by dx,dy in n steps.
arrasta() {
  local x=$1 y=$2 dx=$3 dy=$4 n=$5 i
  xdotool mousemove "$x" "$y"; sleep 0.1
  xdotool mousedown 1; sleep 0.1
  for i in $(seq 1 "$n"); do xdotool mousemove $((x + dx * i / n)) $((y + dy * i / n)); sleep 0.05; done
  sleep 0.2
  xdotool mouseup 1
  sleep 0.5
}
clica() { xdotool mousemove "$1" "$2"; sleep 0.3; xdotool click 1; sleep 0.7; }
fecha() {
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "the window did not close"
  rc=0; wait "$app" || rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc"
}

inicia
geometria "$win"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}, not 800x600"
x0=$X; y0=$Y

import -window root "$work/shot.png"
convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$OUT/terminais.png"
# Status cells: the active blue and the inactive red are both on screen.
blue=$(convert "$OUT/terminais.png" -fill black +opaque 'rgb(34,133,253)' -fill white -opaque 'rgb(34,133,253)' -format '%[fx:mean*w*h]' info:)
red=$(convert "$OUT/terminais.png" -fill black +opaque 'rgb(255,0,0)' -fill white -opaque 'rgb(255,0,0)' -format '%[fx:mean*w*h]' info:)
echo "status pixels: blue=$blue red=$red"
awk -v b="$blue" -v r="$red" 'BEGIN { exit !(b > 500 && r > 500) }' || fail "status colours missing"

# Drag by the header picture (left of the caption buttons, below the
# caption): the window ends exactly where the pointer's travel puts it.
arrasta $((x0 + 400)) $((y0 + 30)) 100 50 10
geometria "$win"
echo "moved from $x0,$y0 to $X,$Y"
[ "$X" = $((x0 + 100)) ] && [ "$Y" = $((y0 + 50)) ] || fail "the drag moved the window to $X,$Y, not $((x0 + 100)),$((y0 + 50))"

# Maximise, drag the maximised window, maximise and restore, drag while
# normal: the geometry after each step.
read -r SW SH < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
passo() {  # name expected-geometry
  geometria "$win"
  echo "$1: ${X},${Y} ${WIDTH}x${HEIGHT}"
  [ "${X},${Y} ${WIDTH}x${HEIGHT}" = "$2" ] || fail "$1: ${X},${Y} ${WIDTH}x${HEIGHT}, not $2"
}
clica $((X + 753)) $((Y + 10))                  # btnMaximizar: 744,1 18x19
passo maximise "0,0 ${SW}x${SH}"
arrasta $((SW / 2)) 30 100 50 10               # grip half-way across, 30 down
passo "drag while maximised" "$((SW / 2 + 100 - 400)),$((30 + 50 - 30)) 800x600"
nx=$X; ny=$Y
clica $((X + 753)) $((Y + 10))
passo "maximise again" "0,0 ${SW}x${SH}"
clica $((SW - 38 - 9)) 10
passo restore "${nx},${ny} 800x600"
arrasta $((nx + 300)) $((ny + 30)) -60 40 6
passo "drag while normal" "$((nx - 60)),$((ny + 40)) 800x600"
nx=$X; ny=$Y
clica $((X + 753)) $((Y + 10))
passo "maximise once more" "0,0 ${SW}x${SH}"
clica $((SW - 38 - 9)) 10
passo "restore once more" "${nx},${ny} 800x600"

# The X button: 772,2 18x19 in the window.
sleep 0.5
xdotool mousemove $((nx + 781)) $((ny + 11))
sleep 0.3
xdotool click 1
fecha

# At 2x the drag still ends where the pointer's travel puts it.
inicia QT_SCALE_FACTOR=2
geometria "$win"; x2=$X; y2=$Y
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1200 ] || fail "at 2x the window is ${WIDTH}x${HEIGHT}, not 1600x1200"
arrasta $((x2 + 800)) $((y2 + 60)) 100 50 10
geometria "$win"
echo "2x: moved from $x2,$y2 to $X,$Y"
[ "$X" = $((x2 + 100)) ] && [ "$Y" = $((y2 + 50)) ] || fail "at 2x the drag moved the window to $X,$Y, not $((x2 + 100)),$((y2 + 50))"
xdotool mousemove $((X + 2 * 781)) $((Y + 2 * 11)); sleep 0.3; xdotool click 1
fecha
echo "PASS"
