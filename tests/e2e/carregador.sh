#!/usr/bin/env bash
# End to end: the program leaves the dynamic loader's searches to the
# loader. It exports no dlopen or dlmopen of its own, and a client library
# named by VendorLib that loads its private library by a bare name, found by
# its RUNPATH ($ORIGIN/priv), attaches inside the program's process: the list
# shows, with no error box. Without the priv folder the same set-up fails,
# so the check depends on that search.
#   carregador.sh <bindir> <client library>
set -euo pipefail
BIN=$(cd "$1" && pwd)
CLIENTE=${2:?usage: carregador.sh <bindir> <client library>}
source "$(dirname "$0")/../support/comum.sh"

exportados=$(nm -D --defined-only "$BIN/terminais" | awk '$NF ~ /^(dlopen|dlmopen)(@|$)/ { print $NF }')
[ -z "$exportados" ] || fail "the program exports $exportados"

# The client library and its priv folder, copied as a vendor installs them.
mkdir -p "$work/cliente/priv"
cp "$CLIENTE" "$work/cliente/"
cp "$(dirname "$CLIENTE")/priv/"*.so "$work/cliente/priv/"
lib=$work/cliente/$(basename "$CLIENTE")
readelf -d "$lib" | grep -q 'RUNPATH.*\[\$ORIGIN/priv\]' || fail "the client library has no RUNPATH \$ORIGIN/priv"

copia_programa
banco_demo
printf '[DBParam]\nVendorLib=%s\n' "$lib" >>"$work/morvane.ini"
inicia_tela

abre
d=$(dialogo "$win" 40)
[ -z "$d" ] || fail "an error box came with the client library that loads by RUNPATH"
retrata "$work/lista.png"
cores_do_status "$work/lista.png" || fail "the list did not show"
fecha_janela

# The control: with its private library gone the client cannot attach, and
# the program says so.
rm -r "$work/cliente/priv"
: >"$work/app.log"
inicia "$prog"
d=$(dialogo none)
[ -n "$d" ] || fail "no error box without the client's private library"
grep -q "libterminais-cliente-priv.so" "$work/app.log" || fail "the client did not report its failed load"
kill "$app"
echo "PASS"
