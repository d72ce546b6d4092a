#!/usr/bin/env bash
# End to end: the removal's Yes/No question in both presentations (the task
# dialog, and the classic message box with themes off) on the real binary
# under Xvfb, framed by the window manager.
#   dialogos.sh <bindir> [outdir] [metacity|openbox]
# Under either: each dialog has the window manager's frame, is a dialog
# transient for the window, and its frame (client plus _NET_FRAME_EXTENTS)
# is centred on the window within 2 px; its title is the system's, its
# buttons read Sim and Não. Under metacity, which honours what a window
# asks, the task dialog may be closed and neither minimised nor maximised,
# and the Yes/No box none of the three. Escape and the frame's close button
# dismiss the task dialog and Alt+F4 and Escape leave the Yes/No box open;
# no answer but Yes removes anything.
set -euo pipefail
BIN=$(cd "$1" && pwd)
OUT=${2:-}    # where the screenshots go, if given
export JANELEIRO=${3:-metacity}
source "$(dirname "$0")/../support/comum.sh"

copia_programa
banco_demo
terminais=$(valor_sql "SELECT COUNT(*) FROM TERMINAL")
inicia_tela
# The program's texts and Qt's buttons in Portuguese.
export LANG=pt_BR.UTF-8 LC_ALL=pt_BR.UTF-8

# quadro WIN: the window's frame on the screen (the window manager's frame
# included, from _NET_FRAME_EXTENTS): FX FY FW FH, and its extents FE.
quadro() {
  local l r t b
  read -r l r t b < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.*= //p' | tr -d ,)  || true
  FE="${l:-none} ${r:-} ${t:-} ${b:-}"
  l=${l:-0} r=${r:-0} t=${t:-0} b=${b:-0}
  FT=$t
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ { print "FX=" $NF } /Absolute upper-left Y/ { print "FY=" $NF }
                                   /^ *Width:/ { print "FW=" $NF } /^ *Height:/ { print "FH=" $NF }')"
  FX=$((FX - l)); FY=$((FY - t)); FW=$((FW + l + r)); FH=$((FH + t + b))
}
# acoes WIN: the actions the window manager allows it, one a line.
acoes() { xprop -id "$1" _NET_WM_ALLOWED_ACTIONS | sed -n 's/.*= //p' | tr -d ' ' | tr , '\n'; }

# verifica NAME TITLE CLOSE: checks the dialog dlg over the window win;
# CLOSE is 1 when the dialog may be closed.
verifica() {
  local nome=$1 titulo=$2 fecha=$3
  quadro "$win"; local wx=$FX wy=$FY ww=$FW wh=$FH
  sleep 0.3
  quadro "$dlg"
  echo "$nome: frame ${FX},${FY} ${FW}x${FH} (extents $FE), window ${wx},${wy} ${ww}x${wh}"
  [ "$FE" != "none   " ] && [ "$FE" != "0 0 0 0" ] || fail "$nome: no frame from the window manager (extents $FE)"
  local dx=$(( (2 * FX + FW) - (2 * wx + ww) )) dy=$(( (2 * FY + FH) - (2 * wy + wh) ))
  echo "$nome: centre off by $((dx / 2)),$((dy / 2))"
  (( dx >= -4 && dx <= 4 && dy >= -4 && dy <= 4 )) || fail "$nome: centred $((dx / 2)),$((dy / 2)) off the window's centre"

  local para
  para=$(xprop -id "$dlg" WM_TRANSIENT_FOR | sed -n 's/.*# //p')
  echo "$nome: transient for $para (window $(printf '0x%x' "$win"))"
  [ -n "$para" ] && [ $((para)) = $((win)) ] || fail "$nome: not transient for the window"
  xprop -id "$dlg" _NET_WM_WINDOW_TYPE | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' || fail "$nome: not a dialog"
  local nomeado
  nomeado=$(xprop -id "$dlg" _NET_WM_NAME | sed -n 's/^[^=]*= "\(.*\)"$/\1/p')
  echo "$nome: titled \"$nomeado\""
  [[ "$nomeado" =~ $titulo ]] || fail "$nome: titled \"$nomeado\""

  local permitidas
  permitidas=$(acoes "$dlg" | tr '\n' ' ')
  echo "$nome: allowed $permitidas"
  if [ "$JANELEIRO" = metacity ]; then
    ! grep -qE '_NET_WM_ACTION_(MINIMIZE|MAXIMIZE_HORZ|MAXIMIZE_VERT)' <<<"$permitidas" ||
      fail "$nome: metacity allows minimise or maximise"
    if [ "$fecha" = 1 ]; then
      grep -q '_NET_WM_ACTION_CLOSE' <<<"$permitidas" || fail "$nome: metacity does not allow closing it"
    else
      ! grep -q '_NET_WM_ACTION_CLOSE' <<<"$permitidas" || fail "$nome: metacity allows closing it"
    fi
  fi

  # The buttons, read back.
  import -window root "$work/tela.png"
  convert "$work/tela.png" -crop "${FW}x${FH}+${FX}+${FY}" +repage "$work/dlg.png"
  [ -n "$OUT" ] && cp "$work/dlg.png" "$OUT/terminais-$nome-$JANELEIRO.png"
  local lido
  # The lower half, where the buttons are, grey and enlarged, as it is and
  # in black and white (the button faces' icons and gradients confuse the
  # reader one way or the other).
  local preto
  lido=
  for preto in "" "-threshold 60%"; do
    # shellcheck disable=SC2086
    lido+=$(convert "$work/dlg.png" -crop "${FW}x$((FH / 2))+0+$((FH / 2))" +repage -colorspace Gray -resize 200% $preto png:- |
            tesseract - - --psm 11 2>/dev/null | tr '\n' ' ')
  done
  echo "$nome: read \"$lido\""
  grep -qiw Sim <<<"$lido" || fail "$nome: no Sim button"
  grep -qE '(^| )N.{1,2}o( |$)' <<<"$lido" || fail "$nome: no Não button"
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
# fecha_pelo_quadro: a click on the close button of the dialog's frame (the
# rightmost one on its title bar: a dialog has no other).
fecha_pelo_quadro() {
  quadro "$dlg"
  xdotool mousemove $((FX + FW - FT / 2 - 4)) $((FY + FT / 2)); sleep 0.3
  xdotool click 1; sleep 0.7
}

# The task dialog: Escape dismisses it, and so does the frame's close button.
abre
excluir
verifica tarefa '^Morvane Sistemas Comerciais \[0\.0\.0\.0\]$' 1
xdotool key Escape; sleep 0.7
! aberto || fail "tarefa: Escape did not dismiss it"
excluir
fecha_pelo_quadro
! aberto || fail "tarefa: the frame's close button did not dismiss it"
fecha_janela

# The classic box: no close; Escape and Alt+F4 leave it open, Alt+N answers No.
export TERMINAIS_THEMES=0
abre
excluir
verifica caixa '^Morvane Automa.{1,3}o \[0\.\.\.\]$' 0
xdotool key Escape; sleep 0.5
xdotool key alt+F4; sleep 0.7
aberto || fail "caixa: Escape or Alt+F4 closed the Yes/No box"
xdotool windowactivate --sync "$dlg" 2>/dev/null || true
xdotool key alt+n; sleep 0.7
! aberto || fail "caixa: Alt+N did not answer it"
fecha_janela

[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL")" = "$terminais" ] || fail "a terminal was removed"
echo "PASS"
