#!/bin/sh
# Runs PHYLIP consense (majority rule, extended) on each bootstrap set and
# keeps its output tree, whose branch lengths are the numbers of trees that
# hold each group: consense1.tre, consense2.tre. Needs: phylip.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for s in 1 2; do
  cp "$here/boot$s.nwk" "$work/intree"
  rm -f "$work/outtree" "$work/outfile"
  (cd "$work" && printf 'Y\n' | phylip consense >/dev/null)
  cp "$work/outtree" "$here/consense$s.tre"
done
