#!/usr/bin/env bash
# Runs the whole suite: in-process tests on Qt's offscreen platform against
# throwaway embedded databases, the server tier against a Firebird server the
# suite starts on loopback, and the end-to-end tests under Xvfb.
set -euo pipefail
BUILD=${1:-build}
export QT_QPA_PLATFORM=offscreen
# A lock directory of our own, so an ordinary user needs no firebird group.
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$(mktemp -d /tmp/terminais-fblock.XXXXXX)}
JOBS=${JOBS:-$(nproc)}
cd "$BUILD"
ctest --output-on-failure -j "$JOBS" --timeout 600
