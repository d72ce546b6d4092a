#!/usr/bin/env bash
# An ordinary operator runs the installed program through its link: installed
# with a temporary prefix and suite folder, morvane.ini only in the suite
# folder (owned by root, the operator's group, mode 640), a demo database
# the operator may open, no FIREBIRD_LOCK, a user outside the firebird group.
# Under Xvfb the window shows the demo's rows, and the engine's lock files
# are in the operator's own folder. A terminal removed in the window is put
# back by the operator with terminais --removals and --undo.
set -euo pipefail
BUILD=$1   # the build folder (cmake_install.cmake, bin/terminais-demo)
BUILD=$(cd "$BUILD" && pwd)
source "$(dirname "$0")/../support/comum.sh"
chmod 755 "$work"

# The operator: nobody when we are root, else ourselves.
if [ "$(id -u)" -eq 0 ]; then
  uid=$(id -u nobody); gid=$(id -g nobody)
  as_operator=(setpriv --reuid="$uid" --regid="$gid" --clear-groups --)
else
  uid=$(id -u); gid=$(id -g)
  as_operator=()
fi
id -nG "$uid" 2>/dev/null | tr ' ' '\n' | grep -qx firebird && [ "$(id -u)" -ne 0 ] &&
  echo "note: this user is in the firebird group"

prefix=$work/usr
suite=$work/morvane
cmake -DCMAKE_INSTALL_PREFIX="$prefix" -DTERMINAIS_SUITE_DIR="$suite" -P "$BUILD/cmake_install.cmake" >"$work/install.log" ||
  { cat "$work/install.log"; fail "install"; }
[ "$(readlink "$prefix/bin/terminais")" = "$suite/terminais" ] || fail "the link does not point at $suite/terminais"
[ ! -e "$prefix/bin/morvane.ini" ] || fail "a morvane.ini beside the link"

# The demo database, made with a lock folder of our own, then given to the
# operator; the ini beside the real program only.
mkdir -p "$work/lock-demo"
FIREBIRD_LOCK=$work/lock-demo "$BUILD/bin/terminais-demo" "$suite/demo.fdb" >/dev/null
chown "$uid:$gid" "$suite/demo.fdb"
chmod 600 "$suite/demo.fdb"
escreve_ini "$suite/morvane.ini" "$suite/demo.fdb"
if [ "$(id -u)" -eq 0 ]; then chown "root:$gid" "$suite/morvane.ini"; chmod 640 "$suite/morvane.ini"; fi

home=$work/home
mkdir -p "$home"
chown "$uid:$gid" "$home"
chmod 700 "$home"

inicia_tela

# The desktop's environment for a session without a runtime folder: no
# FIREBIRD_LOCK, no Qt platform override.
cd "$home"
# setpriv and env exec the program, so $! is its process id.
"${as_operator[@]}" env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  "$prefix/bin/terminais" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
win=$(janela)
if [ -z "$win" ]; then
  kill -0 "$app" 2>/dev/null || fail "the program ended before its window showed"
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    echo "  window $w: '$(xdotool getwindowname "$w")'" >&2
  done
  fail "no window titled Terminais"
fi
sleep 1
# One window only: an error box (no ini, a refused lock folder) would be a
# second one.
n=0
for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$WIDTH" -gt 1 ] && n=$((n + 1))
done
[ "$n" = 1 ] || fail "$n windows showing, not the one"

# The demo's rows: the status cells' active blue and inactive red.
retrata "$work/janela.png"
cores_do_status "$work/janela.png" || fail "the demo's rows are not shown"

# Terminal 1 removed with Ctrl+Delete on the first row (no question).
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 300)) $((Y + 44 + 40)) click 1
sleep 0.3
xdotool key ctrl+Home ctrl+Delete
sleep 0.5

# Closed with its X button.
fecha_janela

# The operator undoes the removal with the program itself.
conta1() {
  printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 1 AND TERM_EMPR_ID = 0;\n' |
    isql-fb -q -user SYSDBA "$suite/demo.fdb" | awk 'NF { print $1; exit }'
}
[ "$(conta1)" = 0 ] || fail "Ctrl+Delete did not remove terminal 1"
como_operador() {
  "${as_operator[@]}" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 "$prefix/bin/terminais" "$@"
}
como_operador --removals >"$work/lista.txt" 2>"$work/err" || fail "--removals exited $?: $(cat "$work/err")"
entrada=$(awk '/-terminal-1\.sql$/ { print $NF }' "$work/lista.txt")
[ -n "$entrada" ] || fail "--removals did not list terminal 1: $(cat "$work/lista.txt")"
como_operador --undo "$entrada" >"$work/out" 2>"$work/err" || fail "--undo exited $?: $(cat "$work/err")"
[ "$(conta1)" = 1 ] || fail "--undo did not bring terminal 1 back: $(cat "$work/out")"
echo "undone as the operator: $(head -1 "$work/out")"

# The engine's lock files went to the operator's own folder, unless the
# engine's default one is usable by this operator.
lock=$home/.cache/terminais-firebird
if "${as_operator[@]}" test -w /tmp/firebird -a -x /tmp/firebird; then
  echo "note: /tmp/firebird is usable by this operator; no folder of its own needed"
else
  [ -d "$lock" ] || fail "no lock folder $lock"
  [ "$(stat -c '%u %a' "$lock")" = "$uid 700" ] || fail "lock folder is $(stat -c '%U %a' "$lock")"
  [ -n "$(ls -A "$lock")" ] || fail "the engine left nothing in $lock"
  [ "$(stat -c '%a' "$home/.cache")" = 700 ] || fail "~/.cache made with mode $(stat -c '%a' "$home/.cache")"
  echo "lock folder: $lock ($(ls -A "$lock" | tr '\n' ' '))"
fi
echo "PASS"
