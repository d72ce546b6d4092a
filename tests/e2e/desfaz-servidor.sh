#!/usr/bin/env bash
# End to end on the suite's server (started on loopback by the test): a
# terminal removed in the window with Ctrl+Delete is put back by
# `terminais --undo` through the server. With LoginPrompt=True (and no
# password in morvane.ini) the undo asks on the terminal: a wrong password
# is refused and writes nothing, the right one puts every row back.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"

copia_programa
mkfifo "$work/servidor.in"
"$BIN/terminais-servidor-teste" <"$work/servidor.in" >"$work/servidor.out" 2>"$work/servidor.err" &
pids+=($!)
exec {servidor}>"$work/servidor.in"
ao_fim+=("exec {servidor}>&-")
for _ in $(seq 600); do grep -q '^senha=' "$work/servidor.out" && break; sleep 0.1; done
grep -q '^senha=' "$work/servidor.out" || { cat "$work/servidor.err"; fail "the test server did not start"; }
banco=$(sed -n 's/^banco=//p' "$work/servidor.out")
senha=$(sed -n 's/^senha=//p' "$work/servidor.out")
escreve_ini "$work/morvane.ini" "$banco" "$senha"
antes=$(retrato "$banco" "$senha")

inicia_tela
abre
eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + 300)) $((Y + 44 + 40)) click 1
sleep 0.3
xdotool key ctrl+Home ctrl+Delete
sleep 0.5
fecha_janela
depois=$(retrato "$banco" "$senha")
[ "$depois" != "$antes" ] || fail "Ctrl+Delete removed nothing"

"$prog" --removals >"$work/lista.txt" 2>"$work/err" || fail "--removals exited $?: $(cat "$work/err")"
cat "$work/lista.txt"
entrada=$(awk '/-terminal-[0-9]+\.sql$/ { print $NF }' "$work/lista.txt")
[ -n "$entrada" ] || fail "--removals lists no entry"

# The login asked for on the terminal: no password in morvane.ini.
escreve_ini "$work/morvane.ini" "$banco" ""
printf '[DBParam]\nLoginPrompt=True\n' >>"$work/morvane.ini"
# `script` gives the command a terminal; each answer is typed once its
# prompt shows: the user left as configured (an empty line), then the
# password.
espera() {  # <text>: until the terminal shows it
  local _
  for _ in $(seq 100); do grep -qF "$1" "$work/tty.txt" 2>/dev/null && return 0; sleep 0.1; done
  fail "the prompt '$1' did not show: $(cat "$work/tty.txt")"
}
desfaz() {
  rm -f "$work/tty.in"
  mkfifo "$work/tty.in"
  : >"$work/tty.txt"
  script -qefc "'$prog' --undo '$entrada'" /dev/null <"$work/tty.in" >"$work/tty.txt" 2>&1 &
  local s=$! rc=0
  exec {tecla}>"$work/tty.in"
  espera 'Usuário [SYSDBA]: '
  printf '\n' >&$tecla
  espera 'Senha: '
  printf '%s\n' "$1" >&$tecla
  wait "$s" || rc=$?
  exec {tecla}>&-
  return $rc
}
rc=0; desfaz "errada-$senha" || rc=$?
grep -q 'Senha: ' "$work/tty.txt" || fail "no password prompt: $(cat "$work/tty.txt")"
grep -qF "$senha" "$work/tty.txt" && { sed "s/$senha/<senha>/g" "$work/tty.txt"; fail "the password was echoed"; }
[ "$rc" != 0 ] || fail "a wrong password was taken"
[ "$(retrato "$banco" "$senha")" = "$depois" ] || fail "a refused login wrote to the database"
[ -f "$XDG_DATA_HOME/terminais/removals/$entrada" ] || fail "a refused login renamed the entry"
echo "wrong password: status $rc"

desfaz "$senha" || fail "--undo with the right password exited $?: $(cat "$work/tty.txt")"
grep -q 'restaurado' "$work/tty.txt" || fail "--undo said: $(cat "$work/tty.txt")"
grep -qF "$senha" "$work/tty.txt" && { sed "s/$senha/<senha>/g" "$work/tty.txt"; fail "the password was echoed"; }
[ "$(retrato "$banco" "$senha")" = "$antes" ] || fail "the rows after the undo differ from those removed"
[ -f "$XDG_DATA_HOME/terminais/removals/$entrada.restored" ] || fail "the entry was not marked as restored"
echo "PASS"
