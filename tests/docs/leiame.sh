#!/usr/bin/env bash
# README.md is the user's guide and docs/ holds the rest: every heading the
# guide had before it was split (cabecalhos-antigos.txt) is still a heading
# of README.md or of a docs/ file README.md links, so no topic was dropped
# on the way; every in-page link of README.md lands on one of its headings,
# and its contents list reaches the sections an operator looks for first.
#   leiame.sh <srcdir>
set -euo pipefail
SRC=$(cd "${1:?usage: leiame.sh <srcdir>}" && pwd)
HERE=$(cd "$(dirname "$0")" && pwd)
falhas=0
fail() { echo "FAIL: $*" >&2; falhas=$((falhas + 1)); }

readme=$SRC/README.md
[ -f "$readme" ] || { echo "FAIL: no README.md in $SRC" >&2; exit 1; }

# Headings outside fenced blocks (a shell comment in a ```sh block is no
# heading), without their leading #s.
titulos() { awk '/^```/ { dentro = !dentro; next } !dentro && /^#+ / { sub(/^#+ +/, ""); print }' "$@"; }

# The docs/ files README.md links (relative links, anchors dropped).
ligados=()
while IFS= read -r alvo; do
  alvo=${alvo%%#*}
  [ -f "$SRC/$alvo" ] && ligados+=("$SRC/$alvo")
done < <(grep -oE '\]\(docs/[^)#]+\.md(#[^)]*)?\)' "$readme" | sed -E 's/^\]\(//; s/\)$//' | sort -u)
[ ${#ligados[@]} -gt 0 ] || fail "README.md links no docs/ file"

todos=$(titulos "$readme" "${ligados[@]}")
while IFS= read -r velho; do
  [ -n "$velho" ] || continue
  grep -qxF -- "$velho" <<<"$todos" || fail "heading \"$velho\" is neither in README.md nor in a docs/ file it links"
done < "$HERE/cabecalhos-antigos.txt"

# GitHub's anchor for a heading: lower case, punctuation but - and _ gone,
# spaces as -.
ancora() { tr '[:upper:]' '[:lower:]' | sed -E "s/[^a-z0-9 _-]//g; s/ /-/g"; }
ancoras=$(titulos "$readme" | ancora)
while IFS= read -r a; do
  grep -qxF -- "$a" <<<"$ancoras" || fail "README.md links #$a, which is none of its headings"
done < <(grep -oE '\]\(#[^)]+\)' "$readme" | sed -E 's/^\]\(#//; s/\)$//' | sort -u)

# The contents list: the bullet list before the first second-level heading.
conteudo=$(awk '/^## / { exit } /^- / || /^  / { print }' "$readme")
for a in installing pointing-it-at-a-database undoing-a-removal; do
  grep -qF -- "(#$a)" <<<"$conteudo" || fail "the contents list does not link #$a"
done

[ "$falhas" = 0 ] || exit 1
echo "PASS: $(grep -c . "$HERE/cabecalhos-antigos.txt") old headings found, ${#ligados[@]} docs/ files linked"
