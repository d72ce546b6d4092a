#!/usr/bin/env bash
# End to end: SIGTERM, SIGINT and SIGHUP end the real binary (under Xvfb
# with a window manager) as its close button does and then by the same
# signal, within a second, and the database is as it was:
#   - embedded engine: while it starts, with the window up and a grid edit
#     typed, with the removal's question open;
#   - a server: with the window up, with the question open, inside a
#     removal's wait on a row another connection holds, and inside an attach
#     to a server that never answers.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"
inicia_tela
copia_programa

# The grid's first data row, in the Codigo column; the remove button.
celula() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$((X + 220)) $((Y + 44 + 28))"; }
excluir() { eval "$(xdotool getwindowgeometry --shell "$1")"; echo "$((X + 224 + 57)) $((Y + HEIGHT - 45 + 6 + 14))"; }

# With the window up and a value typed into a cell (not posted).
com_edicao() {
  local w=$1
  read -r cx cy < <(celula "$w")
  xdotool mousemove "$cx" "$cy" click 1
  sleep 0.2
  xdotool type --delay 20 EDITADO
  sleep 0.2
}
# With the removal's question showing.
com_pergunta() {
  local w=$1 d
  read -r bx by < <(excluir "$w")
  xdotool mousemove "$bx" "$by" click 1
  d=$(dialogo "$w")
  [ -n "$d" ] || fail "no question after the remove button"
}

caso() {  # caso <signal> <moment> <database> [password]
  local sig=$1 moment=$2 db=$3 pw=${4:-} w
  inicia "$prog"
  case $moment in
    partida)
      # As soon as its handlers are in place: the window is not up yet.
      for _ in $(seq 500); do tem_tratadores && break; sleep 0.002; done
      tem_tratadores || fail "no handlers installed"
      ;;
    janela | edicao | pergunta)
      w=$(janela)
      [ -n "$w" ] || fail "no window titled Terminais"
      sleep 0.3
      [ "$moment" = edicao ] && com_edicao "$w"
      [ "$moment" = pergunta ] && com_pergunta "$w"
      ;;
  esac
  termina "$sig" "$moment ($(basename "$db"))"
  [ "$(retrato "$db" "$pw")" = "$antes" ] || fail "$moment: the database changed"
}

# --- Embedded engine.
banco_demo
antes=$(retrato "$work/demo.fdb")
grep -q 'CX001\|TERM_ID' <<<"$antes" || fail "no terminals in the demo database: $antes"
for sig in TERM INT HUP; do
  for moment in partida edicao pergunta; do caso "$sig" "$moment" "$work/demo.fdb"; done
done

# --- A server: the suite's own, with a small shop, until its input closes.
mkfifo "$work/servidor.in"
"$BIN/terminais-servidor-teste" <"$work/servidor.in" >"$work/servidor.out" 2>"$work/servidor.err" &
pids+=($!)
exec {servidor}>"$work/servidor.in"
ao_fim+=("exec {servidor}>&-")
for _ in $(seq 600); do grep -q '^senha=' "$work/servidor.out" && break; sleep 0.1; done
grep -q '^senha=' "$work/servidor.out" || { cat "$work/servidor.err"; fail "the test server did not start"; }
banco=$(sed -n 's/^banco=//p' "$work/servidor.out")
senha=$(sed -n 's/^senha=//p' "$work/servidor.out")
escreve_ini "$work/morvane.ini" "$banco" "$senha" LockTimeout=30
antes=$(retrato "$banco" "$senha")
grep -q 'TERM_ID' <<<"$antes" || fail "the server's database is not readable"
caso HUP janela "$banco" "$senha"
caso INT pergunta "$banco" "$senha"

# Inside a removal's lock wait: another connection holds every
# configuration row, so the removal's first DELETE waits (up to 30 s).
mkfifo "$work/detentor.in"
ISC_PASSWORD=$senha isql-fb -q -user SYSDBA "$banco" <"$work/detentor.in" >"$work/detentor.out" 2>&1 &
pids+=($!)
exec {detentor}>"$work/detentor.in"
echo "UPDATE TERMINAL_CONF SET TRCF_CHAVE = TRCF_CHAVE; SELECT 'preso' || 'X' FROM RDB\$DATABASE;" >&$detentor
for _ in $(seq 300); do grep -q presoX "$work/detentor.out" && break; sleep 0.1; done
grep -q presoX "$work/detentor.out" || fail "the other connection did not take its locks: $(cat "$work/detentor.out")"
for sig in TERM INT HUP; do
  inicia "$prog"
  w=$(janela)
  [ -n "$w" ] || fail "no window on the server"
  sleep 0.3
  read -r cx cy < <(celula "$w")
  xdotool mousemove "$cx" "$cy" click 1
  sleep 0.2
  xdotool key ctrl+Delete
  # Until the server shows the removal's statement waiting.
  esperando=0
  for _ in $(seq 100); do
    esperando=$(ISC_PASSWORD=$senha isql-fb -q -user SYSDBA "$banco" 2>&1 <<'SQL' | tr -dc '0-9'
SET HEADING OFF;
SELECT COUNT(*) FROM MON$STATEMENTS WHERE MON$STATE = 1 AND MON$ATTACHMENT_ID <> CURRENT_CONNECTION
  AND MON$SQL_TEXT CONTAINING 'DELETE FROM TERMINAL_CONF';
SQL
    )
    [ "$esperando" = 1 ] && break
    sleep 0.1
  done
  [ "$esperando" = 1 ] || fail "the removal is not waiting on the held rows"
  termina "$sig" "lock wait"
done
echo "ROLLBACK;" >&$detentor
exec {detentor}>&-
[ "$(retrato "$banco" "$senha")" = "$antes" ] || fail "lock wait: the database changed"

# Inside an attach to a server that accepts the connection and never
# answers.
"$BIN/terminais-escuta" >"$work/escuta.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/escuta.out" ] && break; sleep 0.05; done
porta=$(head -1 "$work/escuta.out")
cat >"$work/morvane.ini" <<INI
[DBConfig]
Database=127.0.0.1/$porta:/srv/morvane/MORVANE.FDB
User_Name=SYSDBA
Password=$senha
INI
for sig in TERM INT HUP; do
  n=$(grep -c conexao "$work/escuta.out" || true)
  inicia "$prog"
  for _ in $(seq 300); do [ "$(grep -c conexao "$work/escuta.out" || true)" -gt "$n" ] && break; sleep 0.02; done
  [ "$(grep -c conexao "$work/escuta.out" || true)" -gt "$n" ] || fail "the program did not reach the silent server"
  sleep 0.2
  termina "$sig" "attach to a silent server"
done
echo "PASS"
