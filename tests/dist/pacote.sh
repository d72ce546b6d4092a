#!/usr/bin/env bash
# The Debian package from the build: its name and version, its declared
# dependencies, its contents (no morvane.ini), and lintian with no error and
# no warning, every override explained by a comment.
set -euo pipefail
BUILD=$1   # the build folder (CPackConfig.cmake, bin/terminais)
BUILD=$(cd "$BUILD" && pwd)
source "$(dirname "$0")/../support/comum.sh"

v=$("$BUILD/bin/terminais" --version | sed -n 's/^terminais //p')
[ -n "$v" ] || fail "no version from --version"
suite=$(sed -n 's/^TERMINAIS_SUITE_DIR:PATH=//p' "$BUILD/CMakeCache.txt")

cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/terminais_${v}_amd64.deb
[ -f "$deb" ] || { ls "$work"; fail "no $(basename "$deb")"; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = terminais ] || fail "package is $(field Package)"
[ "$(field Version)" = "$v" ] || fail "package version $(field Version), program says $v"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
depends=$(field Depends)
echo "Depends: $depends"
# Declared: what is loaded at run time. From dpkg-shlibdeps: what is linked.
for dep in libfbclient2 firebird3.0-server-core fonts-wine libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
  sed 's/ *([^)]*)//g; s/, */\n/g' <<<"$depends" | grep -qxF "$dep" || fail "Depends lacks $dep"
done
dpkg-deb --info "$deb" >/dev/null

dpkg-deb --contents "$deb" >"$work/contents"
while read -r want; do
  grep -qE "^$want" "$work/contents" || { cat "$work/contents"; fail "package lacks ${want}"; }
done <<EOF2
-rwxr-xr-x root/root +[0-9]+ [-0-9]+ [:0-9]+ \.$suite/terminais$
lrwxrwxrwx root/root +0 [-0-9]+ [:0-9]+ \./usr/bin/terminais -> $suite/terminais$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/applications/terminais\.desktop$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/icons/hicolor/32x32/apps/terminais\.png$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/icons/hicolor/128x128/apps/terminais\.png$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/metainfo/br\.com\.morvane\.terminais\.metainfo\.xml$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/man/man1/terminais\.1\.gz$
-rw-r--r-- root/root +[0-9]+ [-0-9]+ [:0-9]+ \./usr/share/doc/terminais/copyright$
EOF2
grep -qi 'morvane\.ini' "$work/contents" && fail "the package ships a morvane.ini"
# Everything belongs to root, folders 755.
awk '$2 != "root/root" { print; bad = 1 } $1 ~ /^d/ && $1 != "drwxr-xr-x" { print; bad = 1 } END { exit bad }' \
  "$work/contents" || fail "files not root's, or folders not 755"

# The packaged program is stripped and still answers.
mkdir "$work/x"
dpkg-deb --extract "$deb" "$work/x"
file -b "$work/x$suite/terminais" | grep -q ', stripped' || fail "the packaged program is not stripped"
[ "$("$work/x$suite/terminais" --version)" = "terminais $v" ] || fail "the packaged program's --version"

# Overrides only with a comment saying why.
ov=$work/x/usr/share/lintian/overrides/terminais
if [ -f "$ov" ]; then
  awk '/^#/ { c = 1; next } /^[[:space:]]*$/ { c = 0; next } { if (!c) { print "override without a comment: " $0; bad = 1 } }
       END { exit bad }' "$ov" || fail "lintian override without a comment"
fi

# lintian runs as an ordinary user where it can, in a folder of that user's
# own with its own copy of the package: neither the work folder nor the
# test's working folder (inside the clone, which may be a private one) is
# that user's to enter.
run=()
lint=$work/lintian
if [ "$(id -u)" -eq 0 ]; then
  lint=$(mktemp -d /tmp/terminais-lintian.XXXXXX)
  ao_fim+=("rm -rf '$lint'")
  chown nobody "$lint"
  run=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups --
       env HOME="$lint" TMPDIR="$lint")
else
  mkdir "$lint"
fi
install -m 644 "$deb" "$lint/"
rc=0
(cd "$lint" && "${run[@]}" lintian --fail-on error,warning --display-info "$(basename "$deb")") >"$work/lintian.log" 2>&1 || rc=$?
cat "$work/lintian.log"
[ "$rc" = 0 ] || fail "lintian failed ($rc)"
grep -E '^(E|W): ' "$work/lintian.log" && fail "lintian reports errors or warnings"
echo "PASS"
