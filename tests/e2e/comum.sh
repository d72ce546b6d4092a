# Shared by the end-to-end scripts: a work folder with a copy of the binary,
# a demo database and a morvane.ini; a display of our own under openbox;
# finding the program's window and dialogs. Source it after `set -euo
# pipefail`; everything it starts is stopped by its EXIT trap.

e2e_work=$(mktemp -d /tmp/terminais-e2e.XXXXXX)
e2e_pids=()
e2e_cleanup() {
  local p
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${e2e_pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$e2e_work"
}
trap e2e_cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# e2e_setup BIN: the binary and a demo database in the work folder.
e2e_setup() {
  local bin=$1
  cp "$bin/terminais" "$e2e_work/terminais"
  mkdir -p "$e2e_work/lock"
  export FIREBIRD_LOCK=$e2e_work/lock
  # The removals' journal stays in the work folder.
  export XDG_DATA_HOME=$e2e_work/dados
  "$bin/terminais-demo" "$e2e_work/demo.fdb" >/dev/null
  cat >"$e2e_work/morvane.ini" <<INI
[DBConfig]
DriverName=InterBase (Core Lab)
Database=$e2e_work/demo.fdb
User_Name=SYSDBA
Password=
ServerCharSet=WIN1252
INI
}

# e2e_display: Xvfb on a display it picks itself, then openbox.
e2e_display() {
  local fd_file=$e2e_work/display
  unset QT_QPA_PLATFORM
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >"$e2e_work/xvfb.log" 2>&1 &
  e2e_pids+=($!)
  local _
  for _ in $(seq 100); do [ -s "$fd_file" ] && break; sleep 0.1; done
  [ -s "$fd_file" ] || fail "Xvfb did not start"
  export DISPLAY=:$(head -1 "$fd_file")
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "Xvfb does not answer on $DISPLAY"
  openbox >"$e2e_work/openbox.log" 2>&1 &
  e2e_pids+=($!)
  sleep 0.5
}

# e2e_start: runs the copy of the binary; sets app (its pid) and win (its
# main window, found by its exact title among the visible ones).
e2e_start() {
  "$e2e_work/terminais" >"$e2e_work/app.log" 2>&1 &
  app=$!
  e2e_pids+=("$app")
  win=
  local _ w
  for _ in $(seq 150); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Terminais ] && { win=$w; break; }
    done
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { cat "$e2e_work/app.log"; fail "no window titled Terminais"; }
  sleep 1
}

# e2e_dialog: the program's modal dialog (a visible window of its own other
# than the main one and larger than Qt's 1x1 helpers), focused; sets dlg.
e2e_dialog() {
  dlg=
  local _ w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
      [ "$w" = "$win" ] && continue
      eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" || continue
      [ "${WIDTH:-1}" -gt 1 ] && [ "${HEIGHT:-1}" -gt 1 ] && { dlg=$w; break; }
    done
    [ -n "$dlg" ] && break
    sleep 0.1
  done
  [ -n "$dlg" ] || fail "no dialog appeared"
  xdotool windowactivate --sync "$dlg" 2>/dev/null || true
  sleep 0.3
}

# e2e_close: the X button (772,2 18x19 in the window), then the exit code.
e2e_close() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH - 28 + 9)) $((Y + 11))
  sleep 0.3
  xdotool click 1
  local _
  for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$app" 2>/dev/null && fail "the window did not close"
  local rc=0
  wait "$app" || rc=$?
  [ "$rc" = 0 ] || fail "exit code $rc"
}

# e2e_sql STATEMENT: one value from the demo database (only while the
# program is not running: the embedded engine opens a file in one process).
e2e_sql() {
  printf 'SET HEADING OFF;\n%s;\n' "$1" | isql-fb -q -user SYSDBA "$e2e_work/demo.fdb" | awk 'NF { print $1; exit }'
}
