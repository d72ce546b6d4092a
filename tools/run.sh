#!/usr/bin/env bash
# run.sh <bindir>: starts <bindir>/terminais on the morvane.ini beside it,
# with a Firebird lock folder the user can write.
set -euo pipefail
BIN=${1:?usage: run.sh <bindir>}
BIN=$(cd "$BIN" && pwd)
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$BIN/fb-lock}
mkdir -p "$FIREBIRD_LOCK"
if [ ! -x "$BIN/terminais" ]; then
  echo "The demo database is ready: $BIN/demo.fdb (configuration $BIN/morvane.ini)."
  echo "The terminal window is not built yet ($BIN/terminais is missing); it arrives with the next step."
  exit 0
fi
exec "$BIN/terminais"
