#!/usr/bin/env bash
# bench.sh [build-dir] [runs]: builds the benchmark (Release) and prints the
# terminal list's speed and memory table (markdown) with the machine.
set -euo pipefail
BUILD=${1:-build-bench}
RUNS=${2:-${BENCH_RUNS:-5}}
cd "$(dirname "$0")/.."
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DTERMINAIS_BENCH=ON
fi
cmake --build "$BUILD" --target terminais-bench terminais-demo -j "$(nproc)"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec "$BUILD/bin/terminais-bench" --vezes "$RUNS"
