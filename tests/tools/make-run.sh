#!/usr/bin/env bash
# `make run` installs and builds only what the program and the demo builder
# need: the Makefile's run asks install-deps.sh for its --run group, which
# holds no package of the tests' (GoogleTest, Xvfb, Wine, mingw-w64,
# lintian, the sanitizers' clang), and builds targets whose whole dependency
# graph, as CMake builds it, holds no target the tests or the benchmarks
# define. A build folder configured without GoogleTest and Xlib (a machine
# with the --run group only) still has both targets. Every package is
# listed once.
#   make-run.sh <srcdir>
set -euo pipefail
SRC=$(cd "${1:?usage: make-run.sh <srcdir>}" && pwd)
source "$(dirname "$0")/../support/comum.sh"

# What `make run` does, as make prints it (nothing is run). Not as part of
# the `make test` that may have started this.
plano=$(env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL make -n -s -C "$SRC" run BUILD="$work/b" JOBS=1)
echo "$plano" | sed 's/^/  make run: /'
grep -qxF 'bash tools/install-deps.sh --run' <<<"$plano" || fail "make run does not install the --run group alone"
grep -E 'install-deps\.sh' <<<"$plano" | grep -qv -- '--run' && fail "make run also installs the full list"
construcoes=$(grep -E '^cmake --build ' <<<"$plano" || true)
[ "$(grep -c . <<<"$construcoes")" = 1 ] || fail "make run should build once, with named targets: $construcoes"
grep -q -- ' --target ' <<<"$construcoes" || fail "make run builds every target: $construcoes"
read -r -a alvos <<<"${construcoes##* --target }"
for a in terminais terminais-demo; do
  printf '%s\n' "${alvos[@]}" | grep -qxF "$a" || fail "make run does not build $a"
done

# The packages: each once; the --run group inside the whole list and free
# of what only the tests use.
todos=$(bash "$SRC/tools/install-deps.sh" --list)
so_run=$(bash "$SRC/tools/install-deps.sh" --list --run)
repetidos=$(sort <<<"$todos" | uniq -d)
[ -z "$repetidos" ] || fail "listed twice in install-deps.sh: $repetidos"
[ -z "$(comm -13 <(sort <<<"$todos") <(sort <<<"$so_run"))" ] || fail "the --run group has packages the whole list lacks"
for p in libgtest-dev xvfb openbox wine wine64 mingw-w64 lintian clang-14 tesseract-ocr; do
  grep -qxF "$p" <<<"$todos" || fail "$p is not in the whole list"
  grep -qxF "$p" <<<"$so_run" && fail "make run would install $p, which only the tests use"
done

# The targets the tests and the benchmarks define.
proibidos=$(find "$SRC/tests" "$SRC/bench" -name CMakeLists.txt -exec \
  grep -hoE '^[[:space:]]*add_(executable|library|custom_target)\([[:space:]]*[A-Za-z0-9_.+-]+' {} + |
  sed -E 's/.*\([[:space:]]*//' | sort -u)
grep -qxF terminais-servidor-teste <<<"$proibidos" || fail "the list of the tests' targets is incomplete: $proibidos"

# grafo <build folder> <flags...>: configures and checks the run targets'
# dependency graphs (custom targets and added dependencies included).
grafo() {
  local b=$1
  shift
  mkdir -p "$b"
  echo 'set(GRAPHVIZ_CUSTOM_TARGETS TRUE)' >"$b/CMakeGraphVizOptions.cmake"
  cmake -S "$SRC" -B "$b" --graphviz="$b/alvos.dot" "$@" >"$b.log" 2>&1 || { tail -20 "$b.log"; fail "configuring $*"; }
  local a nomes
  for a in "${alvos[@]}"; do
    [ -f "$b/alvos.dot.$a" ] || fail "no target $a ($*)"
    nomes=$(grep -oE 'label = "[^"]+"' "$b/alvos.dot.$a" | sed -E 's/label = "(.*)"/\1/' | sort -u)
    grep -qxF "$a" <<<"$nomes" || fail "the graph of $a does not name it"
    local dentro
    dentro=$(comm -12 <(echo "$nomes") <(echo "$proibidos"))
    [ -z "$dentro" ] || fail "building $a builds the tests' or the benchmarks' $(echo $dentro) ($*)"
    echo "$a ($*): $(grep -c . <<<"$nomes") targets and libraries, none of the tests' or the benchmarks'"
  done
}
grafo "$work/b"
grafo "$work/b-run" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON
[ ! -d "$work/b-run/tests" ] || fail "configured without GoogleTest, the build folder still has the tests"
echo "PASS"
