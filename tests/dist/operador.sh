#!/usr/bin/env bash
# An ordinary operator runs the installed program through its link: installed
# with a temporary prefix and suite folder, morvane.ini only in the suite
# folder (owned by root, the operator's group, mode 640), a demo database
# the operator may open, no FIREBIRD_LOCK, a user outside the firebird group.
# Under Xvfb the window shows the demo's rows, and the engine's lock files
# are in the operator's own folder.
set -euo pipefail
BUILD=$1   # the build folder (cmake_install.cmake, bin/terminais-demo)
BUILD=$(cd "$BUILD" && pwd)

work=$(mktemp -d /tmp/terminais-operador.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && sed 's/^/  app: /' "$work/app.log" >&2; exit 1; }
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
cat >"$suite/morvane.ini" <<INI
[DBConfig]
DriverName=InterBase (Core Lab)
Database=$suite/demo.fdb
User_Name=SYSDBA
Password=
ServerCharSet=WIN1252
INI
if [ "$(id -u)" -eq 0 ]; then chown "root:$gid" "$suite/morvane.ini"; chmod 640 "$suite/morvane.ini"; fi

home=$work/home
mkdir -p "$home"
chown "$uid:$gid" "$home"
chmod 700 "$home"

for d in $(seq 141 190); do
  [ -e "/tmp/.X11-unix/X$d" ] || [ -e "/tmp/.X$d-lock" ] || { disp=$d; break; }
done
Xvfb ":$disp" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=:$disp
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# The desktop's environment for a session without a runtime folder: no
# FIREBIRD_LOCK, no Qt platform override.
cd "$home"
# setpriv and env exec the program, so $! is its process id.
"${as_operator[@]}" env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  "$prefix/bin/terminais" >"$work/app.log" 2>&1 &
app=$!
pids+=($app)
win=
for _ in $(seq 150); do
  for w in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = Terminais ] && { win=$w; break; }
  done
  [ -n "$win" ] && break
  kill -0 "$app" 2>/dev/null || fail "the program ended before its window showed"
  sleep 0.1
done
if [ -z "$win" ]; then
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

eval "$(xdotool getwindowgeometry --shell "$win")"
import -window root "$work/shot.png"
convert "$work/shot.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$work/janela.png"
# The demo's rows: the status cells' active blue and inactive red.
blue=$(convert "$work/janela.png" -fill black +opaque 'rgb(34,133,253)' -fill white -opaque 'rgb(34,133,253)' -format '%[fx:mean*w*h]' info:)
red=$(convert "$work/janela.png" -fill black +opaque 'rgb(255,0,0)' -fill white -opaque 'rgb(255,0,0)' -format '%[fx:mean*w*h]' info:)
echo "status pixels: blue=$blue red=$red"
awk -v b="$blue" -v r="$red" 'BEGIN { exit !(b > 500 && r > 500) }' || fail "the demo's rows are not shown"

# Closed with its X button (772,2 18x19 in the window).
xdotool mousemove $((X + 781)) $((Y + 11))
sleep 0.3
xdotool click 1
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app" 2>/dev/null && fail "the window did not close"
rc=0; wait "$app" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"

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
