#!/usr/bin/env bash
# The cipher key is a build setting given through CMAKE_FLAGS, also to a
# build folder that is configured already (make package CMAKE_FLAGS=...).
set -euo pipefail
SRC=$1
source "$(dirname "$0")/../support/comum.sh"
build=$work/build
flags="-DTERMINAIS_BENCH=OFF"
key() { sed -n 's/^CHAVE_CIFRA:STRING=//p' "$build/CMakeCache.txt"; }

make -s -C "$SRC" configure BUILD="$build" CMAKE_FLAGS="$flags -DCHAVE_CIFRA=AAAAAAA" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "first configure"; }
[ "$(key)" = AAAAAAA ] || fail "key after the first configure is '$(key)'"
make -s -C "$SRC" configure BUILD="$build" CMAKE_FLAGS="$flags -DCHAVE_CIFRA=ABCDEFG" >"$work/log" 2>&1 ||
  { cat "$work/log"; fail "second configure"; }
[ "$(key)" = ABCDEFG ] || fail "CMAKE_FLAGS did not reach the configured build (key '$(key)')"
# And the compiler gets it.
grep -rq 'CHAVE_CIFRA=\\"ABCDEFG\\"' "$build/funcoes/CMakeFiles/funcoes.dir/flags.make" ||
  fail "the cipher's unit is not compiled with the key"
# Flags with spaces and shell characters, quoted as the README shows.
make -s -C "$SRC" configure BUILD="$build" CMAKE_FLAGS='-DTERMINAIS_MAINTAINER="Ana Souza <ana@example.org>"' \
  >"$work/log" 2>&1 || { cat "$work/log"; fail "configure with a quoted flag"; }
[ "$(sed -n 's/^TERMINAIS_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")" = 'Ana Souza <ana@example.org>' ] ||
  fail "the quoted flag did not arrive whole"
[ "$(key)" = ABCDEFG ] || fail "the key did not stay"
# A key of the wrong shape stops the configure.
if make -s -C "$SRC" configure BUILD="$build" CMAKE_FLAGS="-DCHAVE_CIFRA=abcdefg" >"$work/log" 2>&1; then
  fail "a lower-case key was accepted"
fi
grep -q 'CHAVE_CIFRA must be exactly seven upper-case ASCII letters' "$work/log" || fail "no message for the bad key"
echo "PASS"
