#!/usr/bin/env bash
# End to end: the README's commands for running by hand work as written for
# a new user. The test creates a user (removed at the end), gives it a copy
# of the source tree and the built program, and runs each command in a
# login shell of that user: nothing of the test's own environment (its lock
# folder, its display settings) reaches them but the display.
#   conta-nova.sh <bindir> <srcdir>
set -euo pipefail
source "$(dirname "$0")/processos.sh" "$1"
SRC=$(cd "${2:?usage: conta-nova.sh <bindir> <srcdir>}" && pwd)

# Each command exactly as the README writes it.
comandos=(
  'cmake -S . -B build -DCHAVE_CIFRA=ABCDEFG'
  'mkdir -p "$HOME/.cache/terminais-lock" && FIREBIRD_LOCK="$HOME/.cache/terminais-lock" build/bin/terminais'
)
for c in "${comandos[@]}"; do
  grep -qF -- "$c" "$SRC/README.md" || fail "the README does not have this command (any more): $c"
done

[ "$(id -u)" = 0 ] || skip "creating a user takes root"
command -v useradd >/dev/null || skip "no useradd"

usuario=terminais-$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')
useradd -m -s /bin/bash "$usuario"
ao_fim+=("userdel -r '$usuario' 2>/dev/null")
casa=$(getent passwd "$usuario" | cut -d: -f6)
[ -d "$casa" ] && [ ! -e "$casa/.cache" ] || fail "the new user's home is not fresh"

# The source tree as a clone has it (without build folders), the user's own.
mkdir "$casa/terminais"
if git -C "$SRC" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$SRC" ls-files -z --cached --others --exclude-standard | tar -C "$SRC" --null -T - -cf - | tar -C "$casa/terminais" -xf -
else
  tar -C "$SRC" --exclude='./build*' -cf - . | tar -C "$casa/terminais" -xf -
fi
chown -R "$usuario:" "$casa/terminais"
como_usuario() { runuser -l "$usuario" -c "export DISPLAY=${DISPLAY:-}; cd ~/terminais && $1"; }

# Configuring with the key.
como_usuario "${comandos[0]}" >"$work/cmake.log" 2>&1 || { tail -20 "$work/cmake.log"; fail "as a new user: ${comandos[0]}"; }
echo "configured as $usuario"

# The program by hand: the built binary where the command expects it, with
# the demo database and its morvane.ini beside it.
bin=$casa/terminais/build/bin
mkdir -p "$bin"
cp "$BIN/terminais" "$bin/terminais"
"$BIN/terminais-demo" "$bin/demo.fdb" >/dev/null
printf '[DBConfig]\r\nDriverName=InterBase (Core Lab)\r\nDatabase=%s\r\nUser_Name=SYSDBA\r\nPassword=\r\nServerCharSet=WIN1252\r\n' \
  "$bin/demo.fdb" >"$bin/morvane.ini"
chmod 600 "$bin/morvane.ini"
chown -R "$usuario:" "$bin"

inicia_tela
como_usuario "${comandos[1]}" >"$work/app.log" 2>&1 &
pids+=($!)
app=
for _ in $(seq 300); do app=$(pgrep -u "$usuario" -x terminais || true); [ -n "$app" ] && break; sleep 0.05; done
[ -n "$app" ] || { cat "$work/app.log"; fail "the program did not start"; }
ao_fim+=("kill -KILL $app 2>/dev/null")
# A failed start shows its error box before the window; a good one the
# window alone.
w=$(janela)
[ -n "$w" ] || fail "no window: an error box at start? (lock folder: $(ls -ld "$casa/.cache/terminais-lock" 2>&1))"
sleep 1
[ -z "$(dialogo "$w" 1)" ] || fail "an error box next to the window"
echo "the program runs by hand as $usuario"
kill -TERM "$app"
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.02; done
kill -0 "$app" 2>/dev/null && fail "the program did not end on SIGTERM"
echo "PASS"
