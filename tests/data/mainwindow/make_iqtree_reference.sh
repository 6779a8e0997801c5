#!/bin/sh
# Writes ml10_iqtree.tsv: iqtree2's log likelihood of its own maximum
# likelihood tree of ml10.fasta under the Kimura 2-parameter model with
# equal rates among sites, and that tree.
# Needs iqtree (Debian package). Run from anywhere: sh make_iqtree_reference.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$here/ml10.fasta" "$work/"
(cd "$work" && iqtree2 -s ml10.fasta -m K2P -seed 1 -quiet -redo >/dev/null)
lnl=$(sed -n 's/^BEST SCORE FOUND : //p' "$work/ml10.fasta.log" | tail -n 1)
{
  echo "# written by make_iqtree_reference.sh: iqtree2 -m K2P on ml10.fasta"
  echo "# lnL	tree"
  printf '%s\t%s\n' "$lnl" "$(cat "$work/ml10.fasta.treefile")"
} > "$here/ml10_iqtree.tsv"
