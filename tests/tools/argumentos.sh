#!/usr/bin/env bash
# Every program the project builds for people, and every script under
# tools/, answers --help with its usage on standard output and status 0,
# and refuses an option it does not know, or an argument where none is
# expected, with status 2 and its usage on standard error, having touched
# nothing: the folder it was started in and the tree the scripts work in
# (a copy of tools/, which they take as the project's root) are listed,
# sizes and times included, before and after every call.
#   argumentos.sh <srcdir> <terminais-demo> [<medida-fontes> [<terminais-bench>]]
set -euo pipefail
SRC=$(cd "${1:?usage: argumentos.sh <srcdir> <terminais-demo> [<medida-fontes> [<terminais-bench>]]}" && pwd)
# Absolute: every call starts in a folder of its own.
absoluto() { [ -z "$1" ] || realpath -- "$1"; }
DEMO=$(absoluto "$2")
FONTES=$(absoluto "${3:-}")
BENCH=$(absoluto "${4:-}")
source "$(dirname "$0")/../support/comum.sh"

arvore=$work/arvore   # the scripts' project root
aqui=$work/aqui       # where each call starts
saida=$work/saida     # what each call printed
mkdir -p "$arvore" "$aqui" "$saida"
cp -a "$SRC/tools" "$arvore/"
touch "$aqui/existente.fdb"

lista() { find "$arvore" "$aqui" -printf '%p %y %s %T@\n' | LC_ALL=C sort; }

n=0
# caso <expected status> <program...>: runs it from $aqui with no input.
caso() {
  local esperado=$1 rc=0 antes depois
  shift
  n=$((n + 1))
  antes=$(lista)
  (cd "$aqui" && timeout 60 "$@" </dev/null >"$saida/out" 2>"$saida/err") || rc=$?
  depois=$(lista)
  local quem="${*#"$arvore/"}"
  [ "$rc" = "$esperado" ] || { sed 's/^/  stderr: /' "$saida/err" >&2; fail "$quem: status $rc, not $esperado"; }
  if [ "$esperado" = 0 ]; then
    grep -q '^usage: ' "$saida/out" || fail "$quem: no usage on standard output"
    [ ! -s "$saida/err" ] || fail "$quem: wrote to standard error: $(head -1 "$saida/err")"
  else
    [ ! -s "$saida/out" ] || fail "$quem: wrote to standard output: $(head -1 "$saida/out")"
    grep -q '^usage: ' "$saida/err" || fail "$quem: no usage on standard error"
  fi
  [ "$antes" = "$depois" ] || { diff <(echo "$antes") <(echo "$depois") >&2 || true; fail "$quem touched the folders"; }
}

# Each program: --help, -h, an unknown option, and the arguments it cannot
# take (one too many, a file where none is expected, a count that is none).
programa() {
  local esperados=("$@")
  caso 0 "${esperados[@]}" --help
  caso 0 "${esperados[@]}" -h
  caso 2 "${esperados[@]}" --bogus
  caso 2 "${esperados[@]}" --help=yes
}

programa "$DEMO"
caso 2 "$DEMO"
caso 2 "$DEMO" novo.fdb 12 sobra.fdb
caso 2 "$DEMO" novo.fdb doze
caso 2 "$DEMO" novo.fdb -5
caso 2 "$DEMO" --bogus novo.fdb
caso 0 "$DEMO" novo.fdb --help
if [ -n "$FONTES" ]; then
  programa "$FONTES"
  caso 2 "$FONTES" sozinha.ttf
  caso 2 "$FONTES" -platform offscreen
fi
if [ -n "$BENCH" ]; then
  programa "$BENCH"
  caso 2 "$BENCH" sobra.txt
  caso 2 "$BENCH" --vezes
fi

t=$arvore/tools
for s in bench cp1252-table fuzz install-deps locale-table make-demo run test-sanitize test-tsan; do
  programa bash "$t/$s.sh"
done
caso 2 bash "$t/bench.sh" build-x 3 sobra
caso 2 bash "$t/bench.sh" build-x tres
caso 2 bash "$t/cp1252-table.sh" saida.inc sobra
caso 2 bash "$t/locale-table.sh" saida.inc sobra
caso 2 bash "$t/fuzz.sh" sobra
caso 2 bash "$t/install-deps.sh" sobra
caso 2 bash "$t/install-deps.sh" --run sobra
caso 2 bash "$t/make-demo.sh"
caso 2 bash "$t/make-demo.sh" "$aqui" sobra
caso 2 bash "$t/run.sh"
caso 2 bash "$t/run.sh" "$aqui" sobra
caso 2 bash "$t/test-sanitize.sh" sobra
caso 2 bash "$t/test-sanitize.sh" --qt-free sobra
caso 2 bash "$t/test-tsan.sh" build-x sobra

# Every script under tools/ that runs on its own is among those above (the
# one without a #! line is sourced by the others).
for f in "$SRC"/tools/*.sh; do
  head -1 "$f" | grep -q '^#!' || continue
  s=$(basename "$f" .sh)
  case " bench cp1252-table fuzz install-deps locale-table make-demo run test-sanitize test-tsan " in
    *" $s "*) ;;
    *) fail "tools/$s.sh is not checked here" ;;
  esac
done
echo "PASS: $n calls, nothing touched"
