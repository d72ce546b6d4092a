#!/usr/bin/env bash
# End to end: the real binary beside a morvane.ini, under Xvfb with a window
# manager. Finds the window by its title, checks the status colours in a
# screenshot, drags it by its header, closes it with its X button and checks
# the exit code.
set -euo pipefail
BIN=$(cd "$1" && pwd)   # folder with terminais and terminais-demo
OUT=${2:-$PWD}          # where the screenshot goes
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

# The Yes/No question opens centred over the window, with no minimise or
# maximise, and its buttons speak the locale's language (C here).
clica $((X + 281)) $((Y + 575))                 # btnExcluir: 224,6 114x29 in the footer at 555
dlg=$(dialogo "$win" 100)
[ -n "$dlg" ] || fail "no dialog after Excluir Terminal"
# The program places the dialog itself, before the window manager has told
# it how tall its title bar is: across it is centred to the pixel, down it
# may sit lower by up to that title bar.
eval "$(xdotool getwindowgeometry --shell "$dlg")"
read -r fl fr ft fb < <(xprop -id "$dlg" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
cx=$(( X + WIDTH / 2 )); cy=$(( Y + HEIGHT / 2 ))
wx=$(( nx + 400 )); wy=$(( ny + 300 ))
import -window root "$work/dialogo.png"
convert "$work/dialogo.png" -crop "$((WIDTH + 40))x$((HEIGHT + 60))+$((X - 20))+$((Y - 40))" +repage "$OUT/terminais-dialogo.png"
echo "dialog centre $cx,$cy, window centre $wx,$wy"
[ $(( cx > wx ? cx - wx : wx - cx )) -le 2 ] && [ $(( cy - wy )) -ge -2 ] && [ $(( cy - wy )) -le $(( ft + 2 )) ] \
  || fail "dialog centred at $cx,$cy, not over the window's centre $wx,$wy"
# The window buttons it asks the window manager for (Motif hints:
# functions 0x8 minimise, 0x10 maximise, 0x20 close; decorations 0x20
# minimise, 0x40 maximise). Openbox draws only the buttons asked for.
botoes() {  # window -> "functions decorations"
  xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //; s/,//g' | awk '{ print $2, $3 }'
}
read -r fun dec < <(botoes "$dlg")
echo "task dialog hints: functions $fun decorations $dec"
(( (fun & 0x18) == 0 && (dec & 0x60) == 0 )) || fail "the task dialog asks for minimise or maximise"
(( (fun & 0x20) != 0 )) || fail "the task dialog may be dismissed: it needs its close button"
foca "$dlg"
xdotool key Escape; sleep 0.5

sleep 0.5
fecha_janela

# The classic Yes/No box (themes off): no close button either, centred too.
abre TERMINAIS_THEMES=0
geometria "$win"
clica $((X + 281)) $((Y + 575))
dlg=$(dialogo "$win" 100)
[ -n "$dlg" ] || fail "no message box after Excluir Terminal"
read -r fun dec < <(botoes "$dlg")
echo "Yes/No box hints: functions $fun decorations $dec"
(( (fun & 0x38) == 0 && (dec & 0x60) == 0 )) || fail "the Yes/No box asks for close, minimise or maximise"
foca "$dlg"
xdotool key alt+n; sleep 0.7
dlg2=$(dialogo "$win" 100)
[ -z "$dlg2" ] || fail "Alt+N did not answer the box"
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
