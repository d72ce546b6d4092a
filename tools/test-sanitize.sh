#!/usr/bin/env bash
# make test-sanitize: the whole suite built with AddressSanitizer and
# UndefinedBehaviorSanitizer (LeakSanitizer on) in build-asan, run through
# tests/run-all.sh. The first sanitizer report fails the test it occurs in.
# Leaks are suppressed only inside third-party libraries (tools/lsan.supp).
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/test-sanitize.sh [--qt-free]
Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer in
build-asan and runs it; --qt-free: only the layers without Qt, in
build-asan-core. Environment: JOBS.
EOF
}
case $#:${1:-} in
  0: | 1:--qt-free) ;;
  1:--help | 1:-h) uso; exit 0 ;;
  *) echo "test-sanitize.sh: unexpected arguments: $*" >&2; uso >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=build-asan
JOBS=${JOBS:-$(nproc)}
EXTRA=()
# --qt-free: only the layers without Qt and their tests (what `make test`
# runs sanitized as well; small enough for a two-core machine).
if [ "${1:-}" = "--qt-free" ]; then
  BUILD=build-asan-core
  EXTRA=(-DTERMINAIS_WITH_QT=OFF)
fi

cmake -S . -B "$BUILD" -DTERMINAIS_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo "${EXTRA[@]}"
build_rc=0
cmake --build "$BUILD" -j "$JOBS" || build_rc=$?

# halt_on_error with exit codes of their own, so a report is never mistaken
# for an ordinary test failure or lost in a passing one. No
# strict_string_checks: Qt's X11 keyboard library hands strndup buffers
# without a terminating NUL, which is allowed.
# The leak checker attaches to the process it checks, which a process that
# has made itself not dumpable (once it has read morvane.ini) refuses to
# users other than root.
export TERMINAIS_DUMPABLE=1
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:exitcode=86:print_stacktrace=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87
# use_tls=0: the leak checker of this compiler's runtime crashes ("Tracer
# caught signal 11") scanning the dynamic thread-local blocks that glibc 2.36
# leaves behind once the Firebird engine library has been unloaded. Without
# thread-local roots it can only report more, never less; what only
# thread-local storage holds in third-party code is in lsan.supp.
export LSAN_OPTIONS=suppressions=$ROOT/tools/lsan.supp:print_suppressions=0:exitcode=88:use_tls=0

test_rc=0
bash tests/run-all.sh "$BUILD" || test_rc=$?
if [ "$build_rc" -ne 0 ]; then
  echo "test-sanitize: the sanitized build failed (cmake --build $BUILD); the tests above ran on what built" >&2
  exit "$build_rc"
fi
exit "$test_rc"
