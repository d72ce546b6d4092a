#!/usr/bin/env bash
# End to end: the program leaves the dynamic loader's searches to the
# loader. It exports no dlopen or dlmopen of its own, and a library in its
# process that loads its private library by a bare name, found by its
# RUNPATH ($ORIGIN/priv), gets it: preloaded into the program, the library
# makes that load as it is loaded and writes the outcome, and the program
# then shows its list as ever. Without the priv folder the same load fails,
# so the check depends on that search. (A VendorLib library is loaded
# through the descriptor it was checked by, whose $ORIGIN is /proc/self/fd:
# no RUNPATH neighbour of its is found, as the README says.)
#   carregador.sh <bindir> <library with RUNPATH $ORIGIN/priv>
set -euo pipefail
BIN=$(cd "$1" && pwd)
CLIENTE=${2:?usage: carregador.sh <bindir> <library with RUNPATH>}
source "$(dirname "$0")/../support/comum.sh"

exportados=$(nm -D --defined-only "$BIN/terminais" | awk '$NF ~ /^(dlopen|dlmopen)(@|$)/ { print $NF }')
[ -z "$exportados" ] || fail "the program exports $exportados"

# The library and its priv folder, copied as a vendor installs them.
mkdir -p "$work/cliente/priv"
cp "$CLIENTE" "$work/cliente/"
cp "$(dirname "$CLIENTE")/priv/"*.so "$work/cliente/priv/"
lib=$work/cliente/$(basename "$CLIENTE")
readelf -d "$lib" | grep -q 'RUNPATH.*\[\$ORIGIN/priv\]' || fail "the library has no RUNPATH \$ORIGIN/priv"

copia_programa
banco_demo
marca=$work/marca
inicia_tela

abre LD_PRELOAD="$lib" TERMINAIS_MARCA_RUNPATH="$marca"
d=$(dialogo "$win" 40)
[ -z "$d" ] || fail "an error box came with the library preloaded"
retrata "$work/lista.png"
cores_do_status "$work/lista.png" || fail "the list did not show"
grep -qx "$app ok" "$marca" || fail "inside the program the RUNPATH load failed: $(cat "$marca" 2>/dev/null)"
fecha_janela

# The control: with its private library gone the same load fails in the
# program's process, and says why.
rm -r "$work/cliente/priv"
: >"$marca"
abre LD_PRELOAD="$lib" TERMINAIS_MARCA_RUNPATH="$marca"
grep -q "^$app .*libterminais-cliente-priv.so" "$marca" || fail "without the priv folder the load did not fail: $(cat "$marca")"
fecha_janela
echo "PASS"
