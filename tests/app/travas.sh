#!/usr/bin/env bash
# Two embedded engines with different lock folders (two operators, each with
# a folder of their own) never open one database file at once: while the
# first holds it the second is refused, and once the first lets go the
# second gets in.
set -euo pipefail
BIN=$1   # folder with terminais-demo
source "$(dirname "$0")/../support/comum.sh"

mkdir "$work/lock1" "$work/lock2"
FIREBIRD_LOCK=$work/lock1 "$BIN/terminais-demo" "$work/demo.fdb" >/dev/null
echo 'SELECT COUNT(*) FROM TERMINAL;' >"$work/conta.sql"
conta() { FIREBIRD_LOCK=$1 isql-fb -q -user SYSDBA -i "$work/conta.sql" "$work/demo.fdb" 2>&1; }

# The first engine attaches and stays attached, reading from a FIFO.
mkfifo "$work/entrada"
FIREBIRD_LOCK=$work/lock1 isql-fb -q -user SYSDBA "$work/demo.fdb" <"$work/entrada" >"$work/primeiro.out" 2>&1 &
holder=$!
pids+=("$holder")
exec 7>"$work/entrada"
ao_fim+=("exec 7>&- 2>/dev/null")
echo 'SELECT COUNT(*) FROM TERMINAL;' >&7
for _ in $(seq 100); do grep -q '[0-9]' "$work/primeiro.out" 2>/dev/null && break; sleep 0.1; done
grep -q '[0-9]' "$work/primeiro.out" || fail "the first engine did not open the database: $(cat "$work/primeiro.out")"

# The second, with its own lock folder, is refused while the first holds it.
rc=0; out=$(conta "$work/lock2") || rc=$?
echo "second engine while the first holds the file: $out"
[ "$rc" != 0 ] || fail "the second engine opened the database the first holds"
grep -q 'Database already opened with engine instance, incompatible with current' <<<"$out" ||
  fail "the second engine was not refused by the engine's lock"

# The first lets go; now the second gets in.
echo 'QUIT;' >&7
exec 7>&-
wait "$holder" || fail "the first engine ended with an error: $(cat "$work/primeiro.out")"
out=$(conta "$work/lock2") || fail "the second engine could not open the released database: $out"
grep -Eq '^ +[0-9]+ *$' <<<"$out" || fail "the second engine read no count: $out"
echo "PASS"
