#!/usr/bin/env bash
# End to end: the real binary beside a morvane.ini, under Xvfb with a window
# manager (openbox, or the one given). Finds the window by its title, checks
# the status colours in a screenshot, drags it by its header (the window
# manager's move), maximises and restores it with its [ ] button, closes it
# with its X button and checks the exit code.
#   janela.sh <bindir> [outdir] [openbox|metacity]
set -euo pipefail
BIN=$(cd "$1" && pwd)   # folder with terminais and terminais-demo
OUT=${2:-$PWD}          # where the screenshot goes
export JANELEIRO=${3:-openbox}
source "$(dirname "$0")/../support/comum.sh"

copia_programa
banco_demo
inicia_tela 2560x2048x24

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

abre
geometria "$win"
[ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] || fail "window is ${WIDTH}x${HEIGHT}, not 800x600"
x0=$X; y0=$Y

# Status cells: the active blue and the inactive red are both on screen.
retrata "$OUT/terminais.png"
cores_do_status "$OUT/terminais.png" || fail "status colours missing"

# Drag by the header picture (left of the caption buttons, below the
# caption): the window ends exactly where the pointer's travel puts it.
arrasta $((x0 + 400)) $((y0 + 30)) 100 50 10
geometria "$win"
echo "moved from $x0,$y0 to $X,$Y"
[ "$X" = $((x0 + 100)) ] && [ "$Y" = $((y0 + 50)) ] || fail "the drag moved the window to $X,$Y, not $((x0 + 100)),$((y0 + 50))"
# The pointer across the header with no button held, then a click there:
# nothing follows it.
x1=$X; y1=$Y
for i in 1 2 3 4 5; do xdotool mousemove $((x1 + 300 + 30 * i)) $((y1 + 20 + 2 * i)); sleep 0.05; done
xdotool click 1; sleep 0.3
for i in 1 2 3 4 5; do xdotool mousemove $((x1 + 450 - 30 * i)) $((y1 + 30)); sleep 0.05; done
sleep 0.3
geometria "$win"
[ "$X,$Y" = "$x1,$y1" ] || fail "the window followed a pointer with no button held to $X,$Y"

# A seeded random walk over the [ ] button and drags of the header: a drag
# of the normal window moves it by the pointer's travel; [ ] maximises the
# normal window and gives the maximised one back its normal geometry; a
# drag of the maximised window does what the window manager does with any
# maximised window (it stays so, or comes back normal at its size).
read -r SW SH < <(xdpyinfo | awk '/dimensions:/ { split($2, d, "x"); print d[1], d[2] }')
semente=${SEMENTE:-$(( $(date +%s) % 100000 ))}
RANDOM=$semente
echo "random walk: seed $semente (SEMENTE=$semente repeats it)"
feitos=()
passo() {  # name expected-geometry
  geometria "$win"
  feitos+=("$1 -> ${X},${Y} ${WIDTH}x${HEIGHT}")
  [ "${X},${Y} ${WIDTH}x${HEIGHT}" = "$2" ] ||
    fail "$1: ${X},${Y} ${WIDTH}x${HEIGHT}, not $2 (seed $semente; steps: $(printf '%s; ' "${feitos[@]}"))"
}
geometria "$win"
normal="$X,$Y"; maximizada=0
for i in $(seq 1 8); do
  geometria "$win"
  if (( RANDOM % 2 )); then
    clica $((X + WIDTH - 47)) $((Y + 10))         # btnMaximizar: right edge 38 px from the window's
    if (( maximizada )); then maximizada=0; passo "$i: [ ] restores" "$normal 800x600"
    else maximizada=1; passo "$i: [ ] maximises" "0,0 ${SW}x${SH}"; fi
  else
    # A travel that keeps the normal window clear of the screen's edges,
    # where window managers snap and resist.
    nx=${normal%,*}; ny=${normal#*,}
    dx=$(( RANDOM % 401 - 200 )); dy=$(( RANDOM % 201 - 100 ))
    (( nx + dx < 60 || nx + dx + 860 > SW )) && dx=$(( -dx ))
    (( ny + dy < 60 || ny + dy + 660 > SH )) && dy=$(( -dy ))
    arrasta $((X + WIDTH / 2)) $((Y + 30)) "$dx" "$dy" 10
    if (( maximizada )); then
      geometria "$win"
      feitos+=("$i: drag of the maximised window by $dx,$dy -> ${X},${Y} ${WIDTH}x${HEIGHT}")
      if [ "${X},${Y} ${WIDTH}x${HEIGHT}" != "0,0 ${SW}x${SH}" ]; then
        [ "${WIDTH}x${HEIGHT}" = 800x600 ] ||
          fail "$i: a drag left the maximised window at ${X},${Y} ${WIDTH}x${HEIGHT} (seed $semente)"
        maximizada=0; normal="$X,$Y"
      fi
    else
      normal="$((nx + dx)),$((ny + dy))"
      passo "$i: drag by $dx,$dy" "$normal 800x600"
    fi
  fi
done
echo "random walk: $(printf '%s; ' "${feitos[@]}")"
if (( maximizada )); then
  geometria "$win"; clica $((X + WIDTH - 47)) $((Y + 10)); passo "last: [ ] restores" "$normal 800x600"
fi

sleep 0.5
fecha_janela

# At 2x the drag still ends where the pointer's travel puts it.
abre QT_SCALE_FACTOR=2
geometria "$win"; x2=$X; y2=$Y
[ "$WIDTH" = 1600 ] && [ "$HEIGHT" = 1200 ] || fail "at 2x the window is ${WIDTH}x${HEIGHT}, not 1600x1200"
arrasta $((x2 + 800)) $((y2 + 60)) 100 50 10
geometria "$win"
echo "2x: moved from $x2,$y2 to $X,$Y"
[ "$X" = $((x2 + 100)) ] && [ "$Y" = $((y2 + 50)) ] || fail "at 2x the drag moved the window to $X,$Y, not $((x2 + 100)),$((y2 + 50))"
fecha_janela 2
echo "PASS"
