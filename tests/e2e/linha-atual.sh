#!/usr/bin/env bash
# End to end: the current row is always on screen, whole, with its
# indicator, and the removal takes the terminal of the marked line. The real
# binary under Xvfb and openbox at the scale given (1, 1.25 or 2: the suite
# runs all three, 340 random sequences each), over lists of 0 and 1 rows,
# exactly a screenful, one row more, 100 and 100,000 rows: first the table
# of gesture sequences, then random ones (seeded; TERMINAIS_SEMENTE replays
# a run), driven by terminais-passeio. After the program has ended, the
# database says that exactly the removed terminals went.
set -euo pipefail
BIN=$(cd "$1" && pwd)
escalas=${2:-"1 1.25 2"}
source "$(dirname "$0")/../support/comum.sh"

semente=${TERMINAIS_SEMENTE:-$(od -An -N4 -tu4 /dev/urandom | tr -d ' ')}
echo "seed $semente (TERMINAIS_SEMENTE replays it)"

copia_programa
inicia_tela 2560x2048x24

# banco <rows> <file>: a database of terminals 1..rows, all of company 0
# (the demo puts two thirds there: the rest goes).
banco() {
  local n=$1 arquivo=$2 c
  c=$(( (3 * n - 2 + 1) / 2 )); [ "$c" -lt 0 ] && c=0
  while [ $(( (2 * c + 2) / 3 )) -lt "$n" ]; do c=$((c + 1)); done
  "$BIN/terminais-demo" "$arquivo" "$c" >/dev/null
  isql-fb -q -user SYSDBA "$arquivo" <<'SQL' >/dev/null
DELETE FROM TERMINAL_CONF WHERE TRCF_TERM_EMPR_ID <> 0;
DELETE FROM TERMINAL_Z WHERE TERZ_TERM_EMPR_ID <> 0;
DELETE FROM TERMINAL WHERE TERM_EMPR_ID <> 0;
COMMIT;
SQL
  [ "$(printf 'SET HEADING OFF;\nSELECT COUNT(*) FROM TERMINAL;\n' | isql-fb -q -user SYSDBA "$arquivo" | awk 'NF { print $1; exit }')" = "$n" ] ||
    fail "the database of $n rows has another count"
}

# fecha <scale>: the X button (18x19 at 772,2, anchored to the right edge)
# at any scale, then the program ends within 10 s with exit code 0.
fecha() {
  local s=$1 px py
  eval "$(xdotool getwindowgeometry --shell "$win")"
  px=$(awk -v x="$X" -v w="$WIDTH" -v s="$s" 'BEGIN { printf "%d", x + w - 19 * s }')
  py=$(awk -v y="$Y" -v s="$s" 'BEGIN { printf "%d", y + 11 * s }')
  xdotool mousemove "$px" "$py"
  sleep 0.3
  xdotool click 1
  espera_saida
}

feitas=0
# corre <scale> <rows> <mode> [sequences]: the program on a fresh copy of
# the database of that size, driven, then closed; the database checked.
corre() {
  local s=$1 n=$2 modo=$3 seq=${4:-} saida
  rm -f "$work/demo.fdb"
  cp "$work/banco-$n.fdb" "$work/demo.fdb"
  escreve_ini "$work/morvane.ini" "$work/demo.fdb"
  abre QT_SCALE_FACTOR="$s"
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  sleep 0.3
  saida=$("$BIN/terminais-passeio" "$win" "$s" "$XDG_DATA_HOME/terminais/removals" "$n" "$modo" $seq) ||
    { echo "$saida"; fail "the walk failed (scale $s, $n rows, $modo)"; }
  fecha "$s"
  feitas=$((feitas + 1))
  local removidos
  removidos=$(awk '$1 == "removido" { print $2 }' <<<"$saida")
  local k
  k=$(grep -c . <<<"$removidos" || true)
  echo "scale $s, $n rows, $modo: $k removals"
  [ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL")" = $((n - k)) ] || fail "not exactly $k terminals went ($s, $n)"
  for t in $removidos; do
    [ "$(valor_sql "SELECT COUNT(*) FROM TERMINAL WHERE TERM_ID = $t")" = 0 ] || fail "terminal $t is still there"
  done
}

for n in 0 1 100 100000; do banco "$n" "$work/banco-$n.fdb"; done
k=0
for s in $escalas; do
  # Exactly a screenful at this scale, and one row more.
  cp "$work/banco-100.fdb" "$work/demo.fdb"
  escreve_ini "$work/morvane.ini" "$work/demo.fdb"
  abre QT_SCALE_FACTOR="$s"
  tela=$("$BIN/terminais-passeio" "$win" "$s" "$XDG_DATA_HOME/terminais/removals" 100 linhas)
  fecha "$s"
  [ "$tela" -gt 5 ] || fail "the grid shows $tela lines at $s"
  for n in "$tela" $((tela + 1)); do [ -f "$work/banco-$n.fdb" ] || banco "$n" "$work/banco-$n.fdb"; done

  corre "$s" 100 tabela
  # 340 random sequences a scale, most where there is room to move.
  for par in "0 10" "1 20" "$tela 60" "$((tela + 1)) 60" "100 120" "100000 70"; do
    read -r n seq <<<"$par"
    k=$((k + 1))
    corre "$s" "$n" $((semente + k)) "$seq"
  done
done
# Every run of every scale was made: the table and six sizes a scale.
[ "$feitas" = $(( $(wc -w <<<"$escalas") * 7 )) ] || fail "$feitas runs made"
echo "PASS"
