#!/usr/bin/env bash
# End to end: a removal undone with the program itself. The real binary
# under Xvfb and openbox removes the demo's terminal 7 of company 0 (the
# button, Yes) and closes; `terminais --removals` lists the entry;
# `terminais --undo` is refused while the window holds the database on the
# embedded engine, with a message that says to close it; once it is closed
# the undo brings every row back and the window shows the terminal again;
# a second undo is refused. Nothing is typed but the program's arguments.
set -euo pipefail
BIN=$(cd "$1" && pwd)
source "$(dirname "$0")/../support/comum.sh"

copia_programa
banco_demo
contagens() {
  echo "$(valor_sql "SELECT COUNT(*) FROM TERMINAL") $(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF")" \
       "$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z")"
}
antes=$(contagens)
retrato "$work/demo.fdb" >"$work/antes.txt"
conf7=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_CONF WHERE TRCF_TERM_ID = 7 AND TRCF_TERM_EMPR_ID = 0")
z7=$(valor_sql "SELECT COUNT(*) FROM TERMINAL_Z WHERE TERZ_TERM_ID = 7 AND TERZ_TERM_EMPR_ID = 0")

# lista_na_tela <file>: the grid's text, read with tesseract from the
# window enlarged twice.
lista_na_tela() {
  retrata "$work/grade.png"
  convert "$work/grade.png" -crop 800x510+0+44 +repage -resize 200% "$work/grade2.png"
  tesseract "$work/grade2.png" - 2>/dev/null >"$1"
}

inicia_tela
abre
lista_na_tela "$work/tela-antes.txt"
# Terminal 7's hardware code, HW-55433-00 (its digits read reliably).
grep -q 55433 "$work/tela-antes.txt" || fail "terminal 7 not read on the screen before: $(cat "$work/tela-antes.txt")"
eval "$(xdotool getwindowgeometry --shell "$win")"
x0=$X; y0=$Y
xdotool mousemove $((x0 + 300)) $((y0 + 44 + 40)) click 1
sleep 0.3
xdotool key ctrl+Home
for _ in 1 2 3 4 5 6; do xdotool key Down; done
sleep 0.3
xdotool mousemove $((x0 + 224 + 57)) $((y0 + 600 - 45 + 6 + 14)) click 1
dlg=$(dialogo "$win")
[ -n "$dlg" ] || fail "no dialog appeared"
foca "$dlg"
xdotool key Return
sleep 0.5
fecha_janela
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 7 AND TERM_EMPR_ID = 0")" = 0 ] ||
  fail "terminal 7 was not removed"

# The list names the entry.
"$prog" --removals >"$work/lista.txt" 2>"$work/err" || fail "--removals exited $?: $(cat "$work/err")"
cat "$work/lista.txt"
linha=$(grep -- '-terminal-7\.sql$' "$work/lista.txt") || fail "--removals does not list terminal 7's entry"
grep -q "terminal 7  código CX007  TERMINAL 1, TERMINAL_CONF $conf7, TERMINAL_Z $z7  " <<<"$linha" ||
  fail "the entry's line says: $linha"
entrada=${linha##* }

# With the window open on the embedded engine: refused, nothing written.
abre
rc=0; "$prog" --undo "$entrada" >"$work/out" 2>"$work/err" || rc=$?
echo "with the window open: status $rc: $(cat "$work/err")"
[ "$rc" != 0 ] || fail "--undo ran while the window held the database"
grep -q 'feche' "$work/err" || fail "--undo did not say to close the window: $(cat "$work/err")"
grep -qi 'already opened\|incompatible' "$work/err" && fail "the engine's own text shown: $(cat "$work/err")"
[ -f "$XDG_DATA_HOME/terminais/removals/$entrada" ] || fail "the entry was renamed though refused"
fecha_janela
[ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = 7 AND TERM_EMPR_ID = 0")" = 0 ] ||
  fail "the refused undo wrote the terminal"

# Closed: the undo puts back every row.
"$prog" --undo "$entrada" >"$work/out" 2>"$work/err" || fail "--undo exited $?: $(cat "$work/err")"
cat "$work/out"
grep -q '^Terminal 7 da empresa 0 restaurado' "$work/out" || fail "--undo said: $(cat "$work/out")"
[ ! -s "$work/err" ] || fail "--undo wrote to standard error: $(cat "$work/err")"
[ "$(contagens)" = "$antes" ] || fail "counts after the undo: $(contagens), before: $antes"
retrato "$work/demo.fdb" >"$work/depois.txt"
diff "$work/antes.txt" "$work/depois.txt" >&2 || fail "the rows differ from what was removed"
[ -f "$XDG_DATA_HOME/terminais/removals/$entrada.restored" ] || fail "the entry was not marked as restored"

# A second undo is refused.
rc=0; "$prog" --undo "$entrada" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" != 0 ] || fail "a second --undo succeeded"
grep -q 'já foi restaurada' "$work/err" || fail "a second --undo said: $(cat "$work/err")"

# The window lists the terminal again.
abre
lista_na_tela "$work/tela-depois.txt"
grep -q 55433 "$work/tela-depois.txt" || fail "terminal 7 not on the screen after the undo: $(cat "$work/tela-depois.txt")"
fecha_janela
echo "PASS"
