#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the program and the test suite need.
# Skips what is installed already; uses sudo when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev
  qt6-base-dev qt6-base-dev-tools libqt6test6 libgl-dev
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-server firebird3.0-utils
  xvfb xauth openbox metacity xdotool imagemagick x11-utils libx11-dev libxcb1-dev gnuplot-nox tesseract-ocr tesseract-ocr-eng
  fonts-dejavu-core fonts-wine fonts-liberation2 qt6-translations-l10n
  clang-14 libclang-rt-14-dev
  dpkg-dev lintian appstream desktop-file-utils man-db
  # Windows' own calls, for the comparison tier: probes cross-built with
  # mingw-w64 and run under Wine (the wine command comes from wine, the
  # 64-bit loader from wine64); locales-all lets Wine take the user's
  # language from LANG.
  mingw-w64 wine wine64 locales-all
)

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
