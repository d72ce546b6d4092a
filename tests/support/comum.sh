# Shared by the end-to-end and the installation scripts (sourced, after
# `set -euo pipefail`): a work folder removed at the end with everything the
# script started, a display of the script's own with a window manager, the
# real binary started directly or through terminais-lanca (so that the
# script learns how it ended), its main window and its dialogs.
#
# BIN, when the script sets it, is the folder with the built programs.
work=$(mktemp -d "/tmp/terminais-$(basename "$0" .sh).XXXXXX")
pids=()          # stopped at the end, in reverse
ao_fim=()        # commands run at the end, before the folder goes
cleanup() {
  local i
  for ((i = ${#ao_fim[@]} - 1; i >= 0; i--)); do eval "${ao_fim[$i]}" || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# What the program wrote goes with the failure.
fail() {
  echo "FAIL: $*" >&2
  if [ -s "$work/app.log" ]; then sed 's/^/  app: /' "$work/app.log" >&2; fi
  exit 1
}
# ctest reads 77 as a skip (SKIP_RETURN_CODE).
skip() { echo "SKIP: $*"; exit 77; }

# The engine's lock files and the removals' journal stay in the work folder.
export FIREBIRD_LOCK=$work/lock
export XDG_DATA_HOME=$work/dados
mkdir -p "$FIREBIRD_LOCK"

# inicia_tela [screen]: Xvfb on a display it picks itself, then the window
# manager JANELEIRO names (openbox unless set; metacity, GNOME's handling of
# a window's requests, also). The screen is 1280x1024x24 unless given.
inicia_tela() {
  local tela=${1:-1280x1024x24} numero=$work/display _
  unset QT_QPA_PLATFORM
  Xvfb -displayfd 3 -screen 0 "$tela" -nolisten tcp 3>"$numero" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$numero" ] && break; sleep 0.1; done
  [ -s "$numero" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$numero")
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
  case ${JANELEIRO:-openbox} in
    openbox) openbox >"$work/janeleiro.log" 2>&1 & ;;
    metacity) metacity --sm-disable --no-composite >"$work/janeleiro.log" 2>&1 & ;;
    *) fail "unknown window manager ${JANELEIRO}" ;;
  esac
  pids+=($!)
  # Running once it has taken the screen: its check window on the root.
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || fail "${JANELEIRO:-openbox} did not start"
  sleep 0.3
}

# escreve_ini <file> <database> [password [line...]]: a morvane.ini for the
# embedded engine or a server, the further lines in its DBConfig section.
escreve_ini() {
  local arquivo=$1 banco=$2 senha=${3:-} linha
  shift 2
  [ $# -gt 0 ] && shift
  {
    printf '[DBConfig]\nDriverName=InterBase (Core Lab)\nDatabase=%s\nUser_Name=SYSDBA\nPassword=%s\nServerCharSet=WIN1252\n' \
      "$banco" "$senha"
    for linha in "$@"; do printf '%s\n' "$linha"; done
  } >"$arquivo"
}

# copia_programa: the binary into the work folder, as prog; banco_demo: a
# demo database there with its morvane.ini beside the copy.
copia_programa() {
  prog=$work/terminais
  cp "$BIN/terminais" "$prog"
}
banco_demo() {
  "$BIN/terminais-demo" "$work/demo.fdb" >/dev/null
  escreve_ini "$work/morvane.ini" "$work/demo.fdb"
}

# valor_sql <statement>: one value from the demo database (only while the
# program is not running: the embedded engine opens a file in one process).
valor_sql() {
  printf 'SET HEADING OFF;\n%s;\n' "$1" | isql-fb -q -user SYSDBA "$work/demo.fdb" | awk 'NF { print $1; exit }'
}

# abre [env assignments...]: runs prog with them and waits for its main
# window. Sets app (its pid) and win.
abre() {
  env "$@" "$prog" >"$work/app.log" 2>&1 &
  app=$!
  pids+=("$app")
  win=$(janela)
  [ -n "$win" ] || fail "no window titled Terminais"
  sleep 1
}

# inicia <program> [env assignments...]: starts the program (in its own
# folder) through terminais-lanca. Sets app (its pid), fim (the file that
# says how it ended) and lanca (the launcher's pid).
inicia() {
  local prog=$1 _
  shift
  fim=$work/fim.$RANDOM$RANDOM
  ( cd "$(dirname "$prog")" && exec env "$@" "$BIN/terminais-lanca" "$fim" "$prog" ) \
    >>"$work/app.log" 2>&1 &
  lanca=$!
  pids+=($lanca)
  for _ in $(seq 500); do [ -s "$fim.pid" ] && break; sleep 0.01; done
  [ -s "$fim.pid" ] || fail "$prog did not start"
  app=$(cat "$fim.pid")
}

# janela: the program's main window (titled Terminais), once visible; empty
# if it never shows within 15 s or the program ends first.
janela() {
  local w _
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Terminais ] && { echo "$w"; return 0; }
    done
    kill -0 "$app" 2>/dev/null || return 0
    sleep 0.05
  done
  return 0
}

# dialogo <main> [tries]: a visible window of the program other than the
# main one and larger than Qt's 1x1 helpers (a dialog); empty if none shows
# within 10 s (or the tries given, 50 ms each). foca <window>: the focus to
# it, so that keys typed with XTEST reach it.
dialogo() {
  local main=$1 tries=${2:-200} w _
  for _ in $(seq "$tries"); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$w" = "$main" ] && continue
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
      [ "${WIDTH:-1}" -gt 1 ] && [ "${HEIGHT:-1}" -gt 1 ] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  return 0
}
foca() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.3
}

# retrata <png>: the main window as it is on the screen. cores_do_status
# <png>: whether both status colours, the active blue and the inactive red,
# fill more than 500 pixels of it.
retrata() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  import -window root "$work/tela.png"
  convert "$work/tela.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
pixels_da_cor() {  # <png> <colour>
  convert "$1" -fill black +opaque "$2" -fill white -opaque "$2" -format '%[fx:mean*w*h]' info:
}
cores_do_status() {
  local blue red
  blue=$(pixels_da_cor "$1" 'rgb(34,133,253)')
  red=$(pixels_da_cor "$1" 'rgb(255,0,0)')
  echo "status pixels: blue=$blue red=$red"
  awk -v b="$blue" -v r="$red" 'BEGIN { exit !(b > 500 && r > 500) }'
}

# fecha_janela [scale]: the X button (772,2 18x19 in the window, anchored
# to its right edge), then espera_saida: the program that abre started ends
# within 10 s with exit code 0.
fecha_janela() {
  local s=${1:-1}
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH - 19 * s)) $((Y + 11 * s))
  sleep 0.3
  xdotool click 1
  espera_saida
}
espera_saida() {
  local rc=0 _
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "the window did not close"
  wait "$app" || rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc"
}

# Whether the program has its own handlers for SIGTERM, SIGINT and SIGHUP.
tem_tratadores() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$app/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && [ $((0x$mask & 0x4003)) = $((0x4003)) ]
}

# termina <signal> <what>: sends the signal to the program that inicia
# started and checks that it was killed by that same signal within a
# second.
termina() {
  local sig=$1 what=$2 num t0 kind n t1 ms _
  num=$(kill -l "$sig")
  t0=$(date +%s%N)
  kill -"$sig" "$app"
  for _ in $(seq 1000); do [ -s "$fim" ] && break; sleep 0.01; done
  [ -s "$fim" ] || { kill -KILL "$app" 2>/dev/null || true; fail "$what: still running 10 s after SIG$sig"; }
  read -r kind n t1 <"$fim"
  wait "$lanca" 2>/dev/null || true
  ms=$(( (t1 - t0) / 1000000 ))
  echo "$what: SIG$sig, ended by '$kind $n' after $ms ms"
  [ "$kind" = sinal ] && [ "$n" = "$num" ] || fail "$what: ended by '$kind $n', not by SIG$sig"
  [ "$ms" -lt 1000 ] || fail "$what: took $ms ms"
}

# retrato <database> [password]: the rows of the three tables a removal
# touches, in key order (isql-fb; embedded for a plain path).
retrato() {
  local db=$1 pw=${2:-}
  ISC_PASSWORD=$pw isql-fb -q -user SYSDBA "$db" 2>&1 <<'SQL'
SELECT * FROM TERMINAL ORDER BY TERM_EMPR_ID, TERM_ID;
SELECT * FROM TERMINAL_CONF ORDER BY TRCF_ID;
SELECT * FROM TERMINAL_Z ORDER BY TERZ_ID;
SQL
}
