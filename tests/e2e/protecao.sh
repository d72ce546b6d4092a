#!/usr/bin/env bash
# End to end, on the real binary: where the password cannot go.
#   protecao.sh <bindir> tcp    a plain path the engine cannot open opens
#                               no TCP connection (a listener of the test's
#                               own on the port a private client
#                               configuration names; under Xvfb)
#   protecao.sh <bindir> core   after kill -SEGV with core dumps allowed,
#                               no core file holds the password (under Xvfb)
#   protecao.sh <bindir> ini <srcdir>
#                               the morvane.ini that `make run` writes is
#                               its owner's alone (600)
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"
what=${2:?usage: protecao.sh <bindir> tcp|core|ini [srcdir]}

# A password of the test's own, recorded so that the suite can check that it
# shows up in no test output.
segredo=Sg$(od -An -N9 -tx1 /dev/urandom | tr -d ' \n')
if [ -n "${TERMINAIS_TEST_SECRETS:-}" ]; then echo "$segredo" >>"$TERMINAIS_TEST_SECRETS"; fi

copia_programa
ini() { escreve_ini "$work/morvane.ini" "$1" "$segredo"; }  # ini <database>

case $what in
tcp)
  inicia_tela
  "$BIN/terminais-escuta" >"$work/escuta.out" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/escuta.out" ] && break; sleep 0.05; done
  porta=$(head -1 "$work/escuta.out")
  [ -n "$porta" ] || fail "the listener did not start"
  # The client's configuration of this test: its files, and the listener's
  # port as the one the client uses for a server without a port.
  fblib=$(ls -d /usr/lib/*/firebird/3.0 | head -1)
  mkdir "$work/fb"
  for e in plugins lib firebird.msg intl; do ln -s "$fblib/$e" "$work/fb/$e"; done
  echo "RemoteServicePort = $porta" >"$work/fb/firebird.conf"
  : >"$work/fb/plugins.conf"
  : >"$work/fb/databases.conf"
  conexoes() { grep -c conexao "$work/escuta.out" || true; }

  # The check itself: a server's form without a port reaches the listener,
  # so a connection to it would be seen.
  ini "localhost:$work/demo.fdb"
  inicia "$prog" FIREBIRD="$work/fb"
  for _ in $(seq 300); do [ "$(conexoes)" -gt 0 ] && break; sleep 0.02; done
  [ "$(conexoes)" -gt 0 ] || fail "the private client configuration is not in effect"
  termina TERM "localhost:path"
  antes=$(conexoes)

  # A plain path the engine cannot open: the engine's error, no connection.
  ini "$work/nao-existe/MORVANE.FDB"
  inicia "$prog" FIREBIRD="$work/fb"
  # The error box comes while the window is created, before it shows.
  d=$(dialogo none)
  [ -n "$d" ] || fail "no error box for a database that is not there"
  sleep 0.5
  [ "$(conexoes)" = "$antes" ] || fail "a plain path opened a TCP connection to the local port"
  termina TERM "plain path"
  ;;

core)
  ldd "$prog" | grep -q libasan && skip "a sanitized build writes no core files"
  ulimit -c unlimited 2>/dev/null || skip "core files are not allowed here (ulimit -c)"
  inicia_tela
  "$BIN/terminais-demo" "$work/demo.fdb" >/dev/null
  ini "$work/demo.fdb"
  # cores <env args...>: starts the program, waits for its window, kills it
  # with SIGSEGV; sets nucleos to the core files it left in its folder.
  cores() {
    rm -f "$work"/core*
    inicia "$prog" "$@"
    [ -n "$(janela)" ] || fail "no window"
    sleep 0.3
    kill -SEGV "$app"
    for _ in $(seq 3000); do [ -s "$fim" ] && break; sleep 0.01; done
    grep -q "^sinal 11 " "$fim" || fail "not ended by SIGSEGV: $(cat "$fim")"
    nucleos=$(ls "$work"/core* 2>/dev/null || true)
  }
  # The developers' switch: a core file, with the password in it. Without
  # one the machine writes core files elsewhere or not at all.
  cores TERMINAIS_DUMPABLE=1
  [ -n "$nucleos" ] || skip "no core file in the program's folder (core_pattern: $(cat /proc/sys/kernel/core_pattern))"
  grep -qaF "$segredo" $nucleos || fail "the password is not in the core of a dumpable process: the check would see nothing"
  echo "TERMINAIS_DUMPABLE=1: core file written, password in it"
  # The program as users run it: no core file, nothing with the password.
  cores -u TERMINAIS_DUMPABLE
  if [ -n "$nucleos" ]; then
    grep -qaF "$segredo" $nucleos && fail "a core file holds the password"
    fail "a core file was written: $nucleos"
  fi
  echo "no core file"
  ;;

ini)
  src=${3:?usage: protecao.sh <bindir> ini <srcdir>}
  mkdir "$work/bin"
  ln -s "$BIN/terminais-demo" "$work/bin/terminais-demo"
  # Whatever the user's umask.
  (umask 000 && bash "$src/tools/make-demo.sh" "$work/bin" >/dev/null)
  modo=$(stat -c %a "$work/bin/morvane.ini")
  [ "$modo" = 600 ] || fail "make run's morvane.ini has mode $modo"
  echo "morvane.ini: mode $modo"
  ;;

*) fail "unknown check '$what'" ;;
esac
echo "PASS"
