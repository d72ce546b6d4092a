#!/usr/bin/env bash
# End to end: the removal hits the terminal whose row the operator chose,
# whatever is done to the titles in between. The real binary under Xvfb and
# openbox: choose terminal 7 of company 0 with the keys, click the
# "Validador" title, press the remove button, answer Yes, close; then only
# that terminal's rows are gone from the database, and the journal's entry
# run with isql-fb puts them back.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"

# One value from the demo database (only while the program is not running:
# the embedded engine opens a file in one process).
valor_sql() {
  printf 'SET HEADING OFF;\n%s;\n' "$1" | isql-fb -q -user SYSDBA "$work/demo.fdb" | awk 'NF { print $1; exit }'
}

copia_programa
banco_demo
terminais=$(valor_sql "SELECT COUNT(*) FROM TERMINAL")
conf=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF")
z=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z")
conf7=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 7 AND TRCF_TERM_EMPR_ID = 0")
z7=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_ID = 7 AND TERZ_TERM_EMPR_ID = 0")
[ "$conf7" -gt 0 ] && [ "$z7" -gt 0 ] || fail "the demo's terminal 7 has no configuration or Z rows"

inicia_tela
abre
eval "$(xdotool getwindowgeometry --shell "$win")"
x0=$X; y0=$Y
# Focus the grid with a click on a code cell, then the first row and six
# rows down: the demo lists company 0's terminals 1 to 8 first.
xdotool mousemove $((x0 + 300)) $((y0 + 44 + 40)) click 1
sleep 0.3
xdotool key ctrl+Home
for _ in 1 2 3 4 5 6; do xdotool key Down; done
sleep 0.3
# The "Validador" title: the fourth column, right of status, number and code.
xdotool mousemove $((x0 + 560)) $((y0 + 44 + 8)) click 1
sleep 0.3
# The remove button, 224,6 114x29 in the footer (45 high, at the bottom).
xdotool mousemove $((x0 + 224 + 57)) $((y0 + 600 - 45 + 6 + 14)) click 1
dlg=$(dialogo "$win")
[ -n "$dlg" ] || fail "no dialog appeared"
foca "$dlg"
xdotool key Return    # Yes is the default button
sleep 0.5
fecha_janela

[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 7 AND TERM_EMPR_ID = 0")" = 0 ] ||
  fail "terminal 7 of company 0 is still there"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL")" = $((terminais - 1)) ] || fail "another terminal was removed"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF")" = $((conf - conf7)) ] || fail "other configuration rows went"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z")" = $((z - z7)) ] || fail "other Z rows went"
entries=("$XDG_DATA_HOME"/terminais/removals/*-terminal-7.sql)
[ ${#entries[@]} = 1 ] && [ -f "${entries[0]}" ] || fail "no journal entry for terminal 7"
isql-fb -q -user SYSDBA -i "${entries[0]}" "$work/demo.fdb" || fail "the entry did not run"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL")" = "$terminais" ] || fail "the undo did not restore the terminal"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF")" = "$conf" ] || fail "the undo did not restore its configuration"
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z")" = "$z" ] || fail "the undo did not restore its Z rows"
echo "PASS"
