#!/usr/bin/env bash
# run.sh <bindir>: starts <bindir>/terminais on the morvane.ini beside it,
# with a Firebird lock folder the user can write.
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/run.sh <bindir>
Starts <bindir>/terminais on the morvane.ini beside it, with a Firebird lock
folder the user can write (FIREBIRD_LOCK, default <bindir>/fb-lock).
EOF
}
for a in "$@"; do
  case $a in
    --help | -h) uso; exit 0 ;;
    -*) echo "run.sh: unknown option $a" >&2; uso >&2; exit 2 ;;
  esac
done
[ $# = 1 ] || { echo "run.sh: one folder expected, $# given" >&2; uso >&2; exit 2; }
BIN=$1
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
