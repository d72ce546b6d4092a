#!/usr/bin/env bash
# End to end: the README's commands for running by hand work as written for
# a new user. The test creates a user (removed at the end), gives it a copy
# of the source tree and the built program, and runs each command in a
# login shell of that user, so that nothing of the test's own environment
# (its lock folder, its data folder) reaches them but the display:
#   - configuring with the cipher key;
#   - the program itself, started as it is, from the project folder;
#   - undoing a removal made in it with the journal's entry.
#   conta-nova.sh <bindir> <srcdir>
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"
SRC=$(cd "${2:?usage: conta-nova.sh <bindir> <srcdir>}" && pwd)

configura='cmake -S . -B build -DCHAVE_CIFRA=ABCDEFG'
grep -qxF -- "$configura" "$SRC/README.md" || fail "the README does not have this command (any more): $configura"
# The undo command, as the README writes it, for its example entry and
# database; the test puts in its own entry, database and password.
desfaz=$(grep -E "isql-fb .*-i ~/.local/share/terminais/removals/[^ ]+\.sql /srv/morvane/MORVANE\.FDB" "$SRC/README.md" | head -1)
[ -n "$desfaz" ] || fail "the README's command that undoes a removal is not found"
exemplo=$(grep -oE '~/.local/share/terminais/removals/[^ ]+\.sql' <<<"$desfaz" | head -1)

[ "$(id -u)" = 0 ] || skip "creating a user takes root"
command -v useradd >/dev/null || skip "no useradd"

usuario=terminais-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
useradd -m -s /bin/bash "$usuario"
ao_fim+=("userdel -r '$usuario' 2>/dev/null")
casa=$(getent passwd "$usuario" | cut -d: -f6)
[ -d "$casa" ] && [ ! -e "$casa/.cache" ] && [ ! -e "$casa/.local" ] || fail "the new user's home is not fresh"

# The source tree as a clone has it (without build folders), the user's own.
mkdir "$casa/terminais"
if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$SRC" ls-files -z --cached --others --exclude-standard | tar -C "$SRC" --null -T - -cf - |
    tar -C "$casa/terminais" -xf -
else
  tar -C "$SRC" --exclude='./build*' -cf - . | tar -C "$casa/terminais" -xf -
fi
chown -R "$usuario:" "$casa/terminais"
como_usuario() { runuser -l "$usuario" -c "export DISPLAY=${DISPLAY:-}; cd ~/terminais && $1"; }

como_usuario "$configura" >"$work/cmake.log" 2>&1 || { tail -20 "$work/cmake.log"; fail "as a new user: $configura"; }
echo "configured as $usuario"

# The built binary where the project's commands expect it, with the demo
# database and its morvane.ini beside it.
bin=$casa/terminais/build/bin
mkdir -p "$bin"
cp "$BIN/terminais" "$bin/terminais"
"$BIN/terminais-demo" "$bin/demo.fdb" >/dev/null
printf '[DBConfig]\r\nDriverName=InterBase (Core Lab)\r\nDatabase=%s\r\nUser_Name=SYSDBA\r\nPassword=\r\nServerCharSet=WIN1252\r\n' \
  "$bin/demo.fdb" >"$bin/morvane.ini"
chmod 600 "$bin/morvane.ini"
chown -R "$usuario:" "$bin"
antes=$(retrato "$bin/demo.fdb")

inicia_tela
como_usuario "build/bin/terminais" >"$work/app.log" 2>&1 &
pids+=($!)
app=
for _ in $(seq 300); do app=$(pgrep -u "$usuario" -x terminais || true); [ -n "$app" ] && break; sleep 0.05; done
[ -n "$app" ] || fail "the program did not start"
ao_fim+=("kill -KILL $app 2>/dev/null")
# A failed start shows its error box before the window; a good one the
# window alone.
w=$(janela)
[ -n "$w" ] || fail "no window: an error box at start?"
sleep 1
[ -z "$(dialogo "$w" 1)" ] || fail "an error box next to the window"
echo "the program runs by hand as $usuario"

# A removal: Ctrl+Delete on the first row (company 0's terminal 1).
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove $((X + 300)) $((Y + 44 + 28)) click 1
sleep 0.3
xdotool key ctrl+Home ctrl+Delete
for _ in $(seq 100); do ls "$casa"/.local/share/terminais/removals/*-terminal-1.sql >/dev/null 2>&1 && break; sleep 0.05; done
sleep 0.5
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.02; done
kill -0 "$app" 2>/dev/null && fail "the program did not end on SIGTERM"
entrada=$(cd "$casa" && ls .local/share/terminais/removals/*-terminal-1.sql 2>/dev/null | head -1)
[ -n "$entrada" ] || fail "the removal left no journal entry"
[ "$(retrato "$bin/demo.fdb")" != "$antes" ] || fail "the removal removed nothing"

# Undone with the README's command.
# The embedded engine checks no password; isql-fb wants one all the same.
comando=${desfaz/"'…'"/"'masterkey'"}
comando=${comando/"$exemplo"/"~/$entrada"}
comando=${comando/\/srv\/morvane\/MORVANE.FDB/$bin/demo.fdb}
como_usuario "$comando" >"$work/desfaz.log" 2>&1 || { head -3 "$work/desfaz.log"; echo "ran: $comando"; fail "as a new user: $desfaz"; }
[ "$(retrato "$bin/demo.fdb")" = "$antes" ] || { cat "$work/desfaz.log"; fail "the README's undo did not put the terminal back"; }
echo "the README's undo put the terminal back"
echo "PASS"
