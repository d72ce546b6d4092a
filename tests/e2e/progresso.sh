#!/usr/bin/env bash
# End to end: the small window that says the terminals are being read.
# With 1,000,000 terminals it maps within about a second of the start, takes
# no focus, and is gone once the main window shows; with 1,000 it never
# shows. Under Xvfb with a window manager, the real binary.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"

copia_programa
inicia_tela 1280x1024x24
titulo_progresso='Terminais: lendo os terminais'

agora_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The program's visible windows by name: "id<TAB>name" lines.
visiveis() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    printf '%s\t%s\n' "$w" "$(xdotool getwindowname "$w" 2>/dev/null)"
  done
}

# roda <terminals>: starts the program on a database of that many and
# watches until the main window shows. Sets t_progresso (ms from the start
# to the progress window, or empty), t_janela, progresso (its id) and
# junto (whether both were ever seen at once after the main one showed).
roda() {
  local n=$1 t0 t w nome lista
  "$BIN/terminais-demo" "$work/t$n.fdb" "$n" >/dev/null
  escreve_ini "$work/morvane.ini" "$work/t$n.fdb"
  t_progresso= t_janela= progresso= foco_tomado= clicado=
  t0=$(agora_ms)
  "$prog" >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  while [ -z "$t_janela" ]; do
    kill -0 "$app" 2>/dev/null || fail "$n terminals: the program ended"
    t=$(( $(agora_ms) - t0 ))
    [ "$t" -lt 120000 ] || fail "$n terminals: no window after 120 s"
    lista=$(visiveis)
    while IFS=$'\t' read -r w nome; do
      [ -n "$w" ] || continue
      if [ "$nome" = "$titulo_progresso" ] && [ -z "$t_progresso" ]; then
        t_progresso=$t progresso=$w
        echo "$n terminals: the progress window mapped after $t ms"
        xprop -id "$w" WM_HINTS | tee -a "$work/hints" | grep -q "accepts input or input focus: False" || fail "the progress window asks for the focus: $(cat "$work/hints")"
        xprop -id "$w" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_SPLASH || fail "the progress window is no splash"
      fi
      [ "$nome" = Terminais ] && { t_janela=$t; win=$w; }
    done <<<"$lista"
    if [ -n "$progresso" ] && [ -z "$t_janela" ]; then
      ativa=$(xdotool getactivewindow 2>/dev/null || true)
      # The main window, mapped since the last look, takes it as it shows.
      [ "$(xdotool getwindowname "$ativa" 2>/dev/null || true)" = Terminais ] && ativa=$outro
      [ "$ativa" = "$progresso" ] && { foco_tomado=1; echo "the progress window is active (clicked: $clicado)"; }
      [ -n "$outro" ] && [ "$ativa" != "$outro" ] && { foco_tomado=1; echo "active: $ativa, other: $outro, progress: $progresso, clicked: $clicado"; }
      # A click and a key on it while it is up: they reach nothing.
      if [ -z "$clicado" ]; then
        eval "$(xdotool getwindowgeometry --shell "$progresso" 2>/dev/null)" || true
        xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1 key Delete 2>/dev/null || true
        xdotool keyup Delete 2>/dev/null || true
        clicado=1
      fi
    fi
    sleep 0.05
  done
  echo "$n terminals: the main window showed after $t_janela ms"
}

# Another program holds the focus while the list loads: it keeps it.
outro=
if command -v xmessage >/dev/null; then
  xmessage -name outro -title 'outro programa' 'outro programa' >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    outro=$(xdotool search --onlyvisible --name '^outro programa$' 2>/dev/null | head -1) && [ -n "$outro" ] && break
    sleep 0.05
  done
  [ -n "$outro" ] && xdotool windowactivate --sync "$outro" 2>/dev/null || true
fi

# 1,000,000 terminals: the load lasts several seconds.
roda 1000000
[ -n "$t_progresso" ] || fail "1,000,000 terminals: no progress window while the list loaded"
[ "$t_progresso" -le 2000 ] || fail "1,000,000 terminals: the progress window mapped after $t_progresso ms"
[ -z "$foco_tomado" ] || fail "the progress window took the focus"
# Gone by the time the main window is up (the next look, at the latest).
sleep 0.2
visiveis | grep -qF "$titulo_progresso" && fail "the progress window stays after the main window showed"
xdotool search --pid "$app" 2>/dev/null | grep -qx "$progresso" && fail "the progress window still exists"
# Nothing came of the click and the key: no dialog, the focus where it was
# until the main window showed.
[ -z "$(dialogo "$win" 20)" ] || fail "a dialog opened after the click on the progress window"
sleep 1
fecha_janela

# 1,000 terminals: read at once; never a progress window, not even later.
roda 1000
[ -z "$t_progresso" ] || fail "1,000 terminals: a progress window showed after $t_progresso ms"
sleep 1.5
visiveis | grep -qF "$titulo_progresso" && fail "1,000 terminals: a progress window showed after the main one"
fecha_janela
echo OK
