#!/usr/bin/env bash
# End to end: the removal's Yes/No question in both presentations (the task
# dialog, and the classic message box with themes off) on the real binary
# under Xvfb and openbox. Each opens centred over the window to the pixel,
# with no frame from the window manager and its own title bar: the whole
# title (read back with tesseract), a close box only on the task dialog,
# never minimise or maximise; a drag of the bar moves it by the pointer's
# travel. The task dialog's close box and the box's No leave the database
# as it was; openbox's Alt+F4 does not close the Yes/No box.
set -euo pipefail
BIN=$(cd "$1" && pwd)
OUT=${2:-}    # where the screenshots go, if given
source "$(dirname "$0")/../support/comum.sh"

copia_programa
banco_demo
terminais=$(valor_sql "SELECT COUNT(*) FROM TERMINAL")
inicia_tela
export LANG=C LC_ALL=C

# quadro WIN: the window's frame on the screen (the window manager's frame
# included, from _NET_FRAME_EXTENTS): FX FY FW FH, and its extents FE.
quadro() {
  local l r t b
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)
  FE="${l:-none} ${r:-} ${t:-} ${b:-}"
  l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print "FX=" $NF } /Absolute upper-left Y/ { print "FY=" $NF }
                                   /^ *Width:/ { print "FW=" $NF } /^ *Height:/ { print "FH=" $NF }')"
  FX=$((FX - l)); FY=$((FY - t)); FW=$((FW + l + r)); FH=$((FH + t + b))
}
# pixel IMAGE X Y: the colour there, as ImageMagick names it.
pixel() { convert "$1" -format "%[pixel:p{$2,$3}]" info:; }

# verifica NAME TITLE CLOSE: checks the dialog dlg over the window win;
# CLOSE is 1 when it must have a close box. Leaves the dialog's frame in
# FX FY FW FH and its title bar's height in barra.
verifica() {
  local nome=$1 titulo=$2 fecha=$3
  quadro "$win"; local wx=$FX wy=$FY ww=$FW wh=$FH
  quadro "$dlg"
  echo "$nome: frame ${FX},${FY} ${FW}x${FH} (extents $FE), window ${wx},${wy} ${ww}x${wh}"
  # No frame from the window manager, so none of its buttons either.
  [ "$FE" = "0 0 0 0" ] || fail "$nome: the window manager framed it (extents $FE)"
  # Centred over the window's frame to the pixel, across and down.
  local dx=$(( (2 * FX + FW) - (2 * wx + ww) )) dy=$(( (2 * FY + FH) - (2 * wy + wh) ))
  echo "$nome: centre off by $((dx / 2)),$((dy / 2))"
  (( dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4 )) || fail "$nome: centred $((dx / 2)),$((dy / 2)) off the window's centre"

  import -window root "$work/tela.png"
  convert "$work/tela.png" -crop "${FW}x${FH}+${FX}+${FY}" +repage "$work/dlg.png"
  [ -n "$OUT" ] && cp "$work/dlg.png" "$OUT/terminais-$nome.png"
  # The title bar: the rows under the edge in the bar's colour at its left
  # end, beside the title.
  local fundo y
  fundo=$(pixel "$work/dlg.png" 3 2)
  barra=0
  for y in $(seq 1 60); do
    [ "$(pixel "$work/dlg.png" 3 "$y")" = "$fundo" ] || break
    barra=$y
  done
  echo "$nome: title bar ${barra} px high in $fundo"
  (( barra >= 16 && barra <= 40 )) || fail "$nome: no title bar along the top"
  # The whole title, read back.
  convert "$work/dlg.png" -crop "$((FW - 2))x${barra}+1+1" +repage -colorspace Gray -negate -scale 300% "$work/barra.png"
  local lido
  lido=$(tesseract "$work/barra.png" - --psm 7 2>/dev/null | head -1)
  echo "$nome: title read as \"$lido\""
  [[ "$lido" =~ $titulo ]] || fail "$nome: the title bar reads \"$lido\""
  # The close box: a button face at the bar's right end, or nothing but
  # the bar's colour there.
  local outros
  outros=$(convert "$work/dlg.png" -crop "$((barra + 2))x$((barra - 4))+$((FW - 3 - barra))+3" +repage \
             -fill black -opaque "$fundo" -fill white +opaque black -format '%[fx:int(mean*w*h+0.5)]' info:)
  echo "$nome: $outros pixels at the bar's right end other than the bar"
  if [ "$fecha" = 1 ]; then
    (( outros > 50 )) || fail "$nome: no close box"
  else
    (( outros == 0 )) || fail "$nome: something drawn where a close box would be"
  fi
}

# arrasta: drags the dialog's bar by +60,+30 in six steps; it must follow.
arrasta() {
  local nome=$1 x0=$FX y0=$FY i
  local px=$((FX + 40)) py=$((FY + barra / 2 + 1))
  xdotool mousemove "$px" "$py"; sleep 0.1
  xdotool mousedown 1; sleep 0.1
  for i in 1 2 3 4 5 6; do xdotool mousemove $((px + 10 * i)) $((py + 5 * i)); sleep 0.05; done
  sleep 0.2
  xdotool mouseup 1; sleep 0.5
  quadro "$dlg"
  echo "$nome: dragged from ${x0},${y0} to ${FX},${FY}"
  [ "$FX,$FY" = "$((x0 + 60)),$((y0 + 30))" ] || fail "$nome: the drag took it to ${FX},${FY}, not $((x0 + 60)),$((y0 + 30))"
}
excluir() {
  quadro "$win"
  xdotool mousemove $((FX + 281)) $((FY + 575)); sleep 0.3   # btnExcluir: 224,6 114x29 in the footer at 555
  xdotool click 1; sleep 0.7
  dlg=$(dialogo "$win")
  [ -n "$dlg" ] || fail "no dialog appeared"
  foca "$dlg"
}
aberto() { xwininfo -id "$dlg" 2>/dev/null | grep -q IsViewable; }

# The task dialog: a close box, which dismisses it (IDCANCEL, no removal).
abre
excluir
verifica tarefa '^Morvane Sistemas Comerciais \[0\.0\.0\.0\]$' 1
arrasta tarefa
xdotool mousemove $((FX + FW - 1 - 2 - barra / 2)) $((FY + 1 + barra / 2)); sleep 0.3
xdotool click 1; sleep 0.7
! aberto || fail "tarefa: its close box did not close it"
fecha_janela

# The classic box: no close box; Alt+F4 leaves it open, Alt+N answers No.
export TERMINAIS_THEMES=0
abre
excluir
verifica caixa '^Morvane Automa.{1,3}o \[0\.\.\.\]$' 0
arrasta caixa
xdotool key alt+F4; sleep 0.7
aberto || fail "caixa: Alt+F4 closed the Yes/No box"
xdotool windowactivate --sync "$dlg" 2>/dev/null || true
xdotool key alt+n; sleep 0.7
! aberto || fail "caixa: Alt+N did not answer it"
fecha_janela

[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL")" = "$terminais" ] || fail "a terminal was removed"
echo "PASS"
