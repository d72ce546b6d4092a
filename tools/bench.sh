#!/usr/bin/env bash
# bench.sh [build-dir] [runs]: builds the benchmark (Release) and prints the
# terminal list's speed and memory tables (markdown) with the machine, and
# draws the start-up plot. The demo databases (up to 1,000,000 terminals)
# stay in BENCH_PASTA between runs.
set -euo pipefail
BUILD=${1:-build-bench}
RUNS=${2:-${BENCH_RUNS:-5}}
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
"$BUILD/bin/terminais-bench-ini"
exec "$BUILD/bin/terminais-bench" --vezes "$RUNS" --pasta "$PASTA" --grafico "$GRAFICO" ${BENCH_ARGS:-}
