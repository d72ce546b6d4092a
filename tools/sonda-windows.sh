# Sourced by the table generators (after `set -euo pipefail`, from the
# project's root): sonda_windows NAME COMMANDS builds the Windows probe with
# mingw-w64, runs it under Wine in a prefix of its own with the given probe
# commands, and leaves its answers in $work/answers; the prefix and the
# work folder go at the end.
sonda_windows() {
  local nome=$1 comandos=$2 tool
  for tool in x86_64-w64-mingw32-gcc wine wineboot wineserver; do
    command -v "$tool" >/dev/null || { echo "$nome: $tool is missing (tools/install-deps.sh)" >&2; exit 1; }
  done
  work=$(mktemp -d "/tmp/terminais-$nome.XXXXXX")
  export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 LC_ALL=
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
  x86_64-w64-mingw32-gcc -O2 -o "$work/probe.exe" tests/windows/probe.c -lversion
  wineboot -i >/dev/null 2>&1
  printf '%b' "$comandos" >"$work/commands"
  wine "$work/probe.exe" "$work/commands" "$work/answers" </dev/null
}
