#!/usr/bin/env bash
# run.sh <bindir>: starts <bindir>/terminais on the morvane.ini beside it,
# with a Firebird lock folder the user can write.
set -euo pipefail
BIN=${1:?usage: run.sh <bindir>}
BIN=$(cd "$BIN" && pwd)
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$BIN/fb-lock}
mkdir -p "$FIREBIRD_LOCK"
if [ ! -x "$BIN/terminais" ]; then
  echo "$BIN/terminais is missing: build it with make." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on (DISPLAY is not set). On a machine without one:" >&2
  echo "  xvfb-run -a make run" >&2
  exit 1
fi
exec "$BIN/terminais"
