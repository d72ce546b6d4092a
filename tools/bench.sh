#!/usr/bin/env bash
# bench.sh [build-dir] [runs]: builds the benchmark (Release) and prints the
# terminal list's speed and memory tables (markdown) with the machine, and
# draws the start-up plot. The demo databases (up to 1,000,000 terminals)
# stay in BENCH_PASTA between runs.
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/bench.sh [build-dir] [runs]
Builds the benchmark (Release, build-dir, default build-bench) and prints the
speed and memory tables, median of runs (default BENCH_RUNS, else 5), and
draws the start-up plot. Environment: BENCH_PASTA (the demo databases),
BENCH_GRAFICO (the plot), BENCH_ARGS (more arguments for terminais-bench),
JOBS.
EOF
}
for a in "$@"; do
  case $a in
    --help | -h) uso; exit 0 ;;
    -*) echo "bench.sh: unknown option $a" >&2; uso >&2; exit 2 ;;
  esac
done
[ $# -le 2 ] || { echo "bench.sh: unexpected argument $3" >&2; uso >&2; exit 2; }
BUILD=${1:-build-bench}
RUNS=${2:-${BENCH_RUNS:-5}}
[[ $RUNS =~ ^[1-9][0-9]*$ ]] || { echo "bench.sh: not a number of runs: $RUNS" >&2; uso >&2; exit 2; }
cd "$(dirname "$0")/.."
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTERMINAIS_BENCH=ON
fi
cmake --build "$BUILD" --target terminais terminais-bench terminais-bench-busca terminais-bench-qt terminais-bench-ini terminais-demo \
  -j "${JOBS:-$(nproc)}"
PASTA=${BENCH_PASTA:-$BUILD/bench-dados}
GRAFICO=${BENCH_GRAFICO:-$BUILD/inicio.png}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# The configuration reader on huge files: memory and time.
"$BUILD/bin/terminais-bench-ini" "$PASTA/ini" "$BUILD/bin/terminais" "$BUILD/bin/terminais-demo"
exec "$BUILD/bin/terminais-bench" --vezes "$RUNS" --pasta "$PASTA" --grafico "$GRAFICO" ${BENCH_ARGS:-}
