#!/usr/bin/env bash
# The git page of the documents shows the recipe exactly as the file that the git tests run: one
# of its ```sh blocks is the whole file, byte for byte.
set -uo pipefail
doc=$1 recipe=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Every ```sh block of the page into a file of its own.
awk -v dir="$work" '
  /^```sh$/ { n++; inside = 1; file = dir "/block" n; printf "" > file; next }
  /^```$/ && inside { inside = 0; close(file); next }
  inside { print >> file }
' "$doc"

for block in "$work"/block*; do
  [[ -e $block ]] || break
  cmp -s "$block" "$recipe" && exit 0
done
echo "FAIL: no sh block of $doc is the text of $recipe"
exit 1
