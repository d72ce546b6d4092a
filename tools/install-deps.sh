#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the test suite need.
# Skips what is installed already; uses sudo when not root.
#   install-deps.sh          everything (make test, make bench)
#   install-deps.sh --run    what the program and the demo builder need (make run)
#   --list: prints the packages, one a line, and installs nothing
set -euo pipefail
uso() {
  cat <<'EOF'
usage: tools/install-deps.sh [--list] [--run]
Installs the Debian 12 packages that are missing (with sudo when not root):
all of them, or with --run only what building and running the program and
the demo database builder need. --list prints them instead, one a line.
EOF
}
only_list=false
only_run=false
for a in "$@"; do
  case $a in
    --list) only_list=true ;;
    --run) only_run=true ;;
    --help | -h) uso; exit 0 ;;
    *) echo "install-deps.sh: unexpected argument $a" >&2; uso >&2; exit 2 ;;
  esac
done

# The program and the demo builder: the compiler, Qt, the Firebird client and
# embedded engine, the fonts the window is laid out for, the dialogs'
# translations, and isql-fb, which undoes a removal.
RUN_PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  fonts-dejavu-core fonts-wine fonts-liberation2 qt6-translations-l10n
  # Xlib: the window that says how many terminals are read while a long
  # list loads.
  libx11-dev
)
# Everything else the tests, the benchmarks, the sanitizers and the package
# checks use.
TEST_PACKAGES=(
  libgtest-dev libqt6test6
  firebird3.0-server
  xvfb xauth openbox metacity xdotool imagemagick x11-utils libxtst-dev gnuplot-nox tesseract-ocr tesseract-ocr-eng
  clang-14 libclang-rt-14-dev
  dpkg-dev lintian appstream desktop-file-utils man-db
  # Windows' own calls, for the comparison tier: probes cross-built with
  # mingw-w64 and run under Wine (the wine command comes from wine, the
  # 64-bit loader from wine64); locales-all lets Wine take the user's
  # language from LANG.
  mingw-w64 wine wine64 locales-all
  # The crash tests kill the program at each system call of a removal.
  strace
)
PACKAGES=("${RUN_PACKAGES[@]}")
$only_run || PACKAGES+=("${TEST_PACKAGES[@]}")
if $only_list; then printf '%s\n' "${PACKAGES[@]}"; exit 0; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=()
[ "$(id -u)" -ne 0 ] && SUDO=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -q
"${SUDO[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
# Installing the server package starts a system-wide service; the tests run
# their own instance. A server that was installed before is the machine's
# own and stays as it is.
new_server=false
for p in "${missing[@]}"; do [ "$p" = firebird3.0-server ] && new_server=true; done
if $new_server && command -v systemctl >/dev/null 2>&1 && systemctl is-active --quiet firebird3.0 2>/dev/null; then
  "${SUDO[@]}" systemctl stop firebird3.0 || true
fi
