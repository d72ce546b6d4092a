# Shared by the end-to-end scripts (sourced, after `set -euo pipefail`):
# a work folder removed at the end, a display of the script's own with a
# window manager, the real binary started through terminais-lanca so that
# the script learns how it ended, and the windows it shows.
#
#   source comum.sh <bindir>     sets BIN and work, and the cleanup
BIN=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/terminais-e2e.XXXXXX)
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
fail() { echo "FAIL: $*" >&2; exit 1; }
# ctest reads 77 as a skip (SKIP_RETURN_CODE).
skip() { echo "SKIP: $*"; exit 77; }

export FIREBIRD_LOCK=$work/lock
# The removals' journal stays in the work folder.
export XDG_DATA_HOME=$work/dados
mkdir -p "$FIREBIRD_LOCK"

# Xvfb on a free display, and openbox.
inicia_tela() {
  local d disp=
  for d in $(seq 91 160); do
    [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || { disp=$d; break; }
  done
  [ -n "$disp" ] || fail "no free display"
  export DISPLAY=:$disp
  unset QT_QPA_PLATFORM
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  sleep 0.5
}

# inicia <program> [env assignments...]: starts the program (in its own
# folder) through terminais-lanca. Sets app (its pid), fim (the file that
# says how it ended) and lanca (the launcher's pid).
inicia() {
  local prog=$1; shift
  fim=$work/fim.$RANDOM$RANDOM
  ( cd "$(dirname "$prog")" && exec env "$@" "$BIN/terminais-lanca" "$fim" "$prog" ) \
    >>"$work/app.log" 2>&1 &
  lanca=$!
  pids+=($lanca)
  for _ in $(seq 500); do [ -s "$fim.pid" ] && break; sleep 0.01; done
  [ -s "$fim.pid" ] || fail "$prog did not start"
  app=$(cat "$fim.pid")
}

# The program's main window (titled Terminais), once visible; empty if it
# never shows within 15 s.
janela() {
  local w
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Terminais ] && { echo "$w"; return 0; }
    done
    sleep 0.05
  done
  return 0
}

# A visible window of the program other than the main one (a dialog); empty
# if none shows within 10 s (or the tries given, 50 ms each).
dialogo() {
  local main=$1 tries=${2:-200} w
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

# Whether the program has its own handlers for SIGTERM, SIGINT and SIGHUP.
tem_tratadores() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$app/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && [ $((0x$mask & 0x4003)) = $((0x4003)) ]
}

# termina <signal> <what>: sends the signal and checks that the program was
# killed by that same signal within a second.
termina() {
  local sig=$1 what=$2 num t0 kind n t1 ms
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
