#!/usr/bin/env bash
# make test-tsan: the tests of the code that runs threads of its own, built
# with ThreadSanitizer in build-tsan and run clean: the attach and the fetch
# ahead (test_dbx, test_dbx_server), the after-open rewrite's workers
# (test_datasnap), the data module that adopts the attach and runs the
# rewrite (test_data), and the signal watchdog and its canceller (test_rtl).
# The window's own tests stay out: Qt is not built with the sanitizer, and
# its pooled threads' allocations show as races of its own.
# The first report fails the test it occurs in (exit code 66). Outside
# `make test`: the instrumented build and its runs take some minutes.
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/test-tsan.sh [BUILD]
Builds the tests of the code that runs threads with ThreadSanitizer in
BUILD (default build-tsan) and runs them. Environment: JOBS.
EOF
}
case $#:${1:-} in
  0:) ;;
  1:--help | 1:-h) uso; exit 0 ;;
  1:-*) echo "test-tsan.sh: unknown option $1" >&2; uso >&2; exit 2 ;;
  1:*) ;;
  *) echo "test-tsan.sh: unexpected arguments: $*" >&2; uso >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build-tsan}
JOBS=${JOBS:-$(nproc)}
TESTS=(test_rtl test_datasnap test_dbx test_dbx_server test_data)

cmake -S . -B "$BUILD" -DTERMINAIS_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" -j "$JOBS" --target "${TESTS[@]}" fbclient_mestre_nulo

# detect_deadlocks=0: the engine's own nested locks overflow the deadlock
# detector. The suppressions name the Firebird engine and client only
# (tools/tsan.supp); what is ours is never suppressed.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:detect_deadlocks=0:second_deadlock_stack=1:suppressions=$ROOT/tools/tsan.supp"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
unset LC_ALL LC_MESSAGES LANGUAGE
made=()
trap 'rm -rf "${made[@]}"' EXIT
if [ -z "${FIREBIRD_LOCK:-}" ]; then
  FIREBIRD_LOCK=$(mktemp -d /tmp/terminais-fblock.XXXXXX)
  made+=("$FIREBIRD_LOCK")
fi
export FIREBIRD_LOCK
XDG_DATA_HOME=$(mktemp -d /tmp/terminais-dados.XXXXXX)
made+=("$XDG_DATA_HOME")
export XDG_DATA_HOME
TERMINAIS_TEST_SECRETS=$(mktemp /tmp/terminais-secrets.XXXXXX)
made+=("$TERMINAIS_TEST_SECRETS")
export TERMINAIS_TEST_SECRETS

# The tests of those programs (ctest's label "threads"), each in a process
# of its own as in the suite.
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 900 -L threads
