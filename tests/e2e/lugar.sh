#!/usr/bin/env bash
# End to end: the window's place on small screens, under Xvfb with a window
# manager. Centred on a 1920x1080 screen at 2x (1600x1200 device pixels) and
# on a 1024x768 screen at 1x, and on one whose window manager keeps a band
# at the top for a panel: the top edge and the title-bar buttons are on the
# available area, and the close button closes the window.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"

copia_programa
banco_demo

# The available area the window manager announces: x y w h.
area() { xprop -root _NET_WORKAREA | awk -F'= ' '{ split($2, a, ", "); print a[1], a[2], a[3], a[4] }'; }

confere() {  # what scale
  local what=$1 s=$2 ax ay aw ah
  abre QT_SCALE_FACTOR="$s"
  read -r ax ay aw ah < <(area)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  echo "$what: window ${X},${Y} ${WIDTH}x${HEIGHT}, available ${ax},${ay} ${aw}x${ah}"
  [ "$WIDTH" = $((800 * s)) ] && [ "$HEIGHT" = $((600 * s)) ] || fail "$what: window is ${WIDTH}x${HEIGHT}"
  [ "$Y" -ge "$ay" ] || fail "$what: the top edge is at $Y, above the available area's $ay"
  [ $((Y + 21 * s)) -le $((ay + ah)) ] || fail "$what: the title bar is below the available area"
  # The buttons (minimise, maximise, close) end 1 px from the right edge,
  # the first starts 82 px before it.
  [ $((X + WIDTH - 82 * s)) -ge "$ax" ] && [ $((X + WIDTH)) -le $((ax + aw)) ] ||
    fail "$what: the title-bar buttons are outside the available area"
  fecha_janela "$s"
}

inicia_tela 1920x1080x24
confere "1920x1080 at 2x" 2
inicia_tela 1024x768x24
confere "1024x768 at 1x" 1

# A window manager that keeps 120 px at the top of a 1024x768 screen for a
# panel: the window goes below it.
cat >"$work/rc.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>120</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
XML
inicia_tela 1024x768x24
kill "${pids[-1]}"; wait "${pids[-1]}" 2>/dev/null || true
openbox --config-file "$work/rc.xml" >"$work/openbox2.log" 2>&1 &
pids+=($!)
sleep 0.8
read -r _ ay _ _ < <(area)
[ "$ay" = 120 ] || skip "the window manager announces no band at the top (_NET_WORKAREA y = $ay)"
confere "1024x768 at 1x below a 120 px band" 1
echo "OK"
