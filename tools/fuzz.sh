#!/usr/bin/env bash
# make fuzz: builds the libFuzzer targets with clang 14 in build-fuzz and runs
# each for a bounded time over its committed seed corpus.
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  which targets (default all five)
# New inputs go to build-fuzz/fuzz/corpus/<target>, never into the committed
# seeds; a crash, hang, leak or sanitizer report is kept under
# build-fuzz/fuzz/artifacts/<target>/ and makes the run fail.
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/fuzz.sh
Builds the libFuzzer targets (clang 14, build-fuzz) and runs each over its
seeds. Environment: FUZZ_SECONDS (per target, default 60), FUZZ_TARGETS
(default: ini cripto versao registro campo), JOBS.
EOF
}
case $#:${1:-} in
  0:) ;;
  1:--help | 1:-h) uso; exit 0 ;;
  *) echo "fuzz.sh: unexpected arguments: $*" >&2; uso >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=build-fuzz
SECONDS_EACH=${FUZZ_SECONDS:-60}
TARGETS=${FUZZ_TARGETS:-"ini cripto versao registro campo"}
JOBS=${JOBS:-$(nproc)}

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null || { echo "fuzz: $tool is missing (bash tools/install-deps.sh)" >&2; exit 2; }
done

cmake -S . -B "$BUILD" -Wno-dev \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTERMINAIS_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
  -DCMAKE_PROJECT_Terminais_INCLUDE="$ROOT/tests/fuzz/fuzz.cmake" >"$BUILD.configure.log" 2>&1 ||
  { cat "$BUILD.configure.log" >&2; exit 1; }
cmake --build "$BUILD" --target fuzz_all -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:print_stacktrace=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

OUT=$BUILD/fuzz
SUMMARY=$OUT/summary.txt
: >"$SUMMARY"
failed=0
for t in $TARGETS; do
  seeds=tests/fuzz/corpus/$t
  work=$OUT/corpus/$t
  art=$OUT/artifacts/$t
  log=$OUT/fuzz_$t.log
  mkdir -p "$work" "$art"
  args=(-max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
        -artifact_prefix="$art/")
  [ -f "tests/fuzz/dict/$t.dict" ] && args+=(-dict="tests/fuzz/dict/$t.dict")
  echo "fuzz_$t: ${SECONDS_EACH}s over $seeds"
  rc=0
  "$OUT/fuzz_$t" "${args[@]}" "$work" "$seeds" >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  findings=$(find "$art" -type f | wc -l)
  printf '%-14s executions %-10s corpus %-5s findings %s\n' "fuzz_$t" "${execs:-?}" \
    "$(find "$work" -type f | wc -l)" "$findings" | tee -a "$SUMMARY"
  if [ "$rc" -ne 0 ] || [ "$findings" -ne 0 ]; then
    failed=1
    grep -E 'ERROR|SUMMARY|property broken|runtime error' "$log" | head -5 >&2 || true
    echo "  log: $log; reproduce: $OUT/fuzz_$t $art/<file>" >&2
  fi
done
echo "summary: $SUMMARY"
exit "$failed"
