#!/usr/bin/env bash
# Re-makes revcomp_cases.tsv: each line of revcomp_inputs.txt with its reverse
# complement by EMBOSS revseq and by Biopython. Biopython 1.80 answers RNA for
# input holding U; its DNA complement is taken of the input with U read as T,
# which is the DNA answer both revseq and the editor give.
# Needs emboss and python3-biopython.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
{
  echo "# input	revseq	biopython"
  while IFS= read -r seq; do
    [ -z "$seq" ] && continue
    printf '>s\n%s\n' "$seq" > "$tmp/in.fa"
    revseq -sequence "$tmp/in.fa" -outseq "$tmp/out.fa" -auto
    emboss=$(grep -v '^>' "$tmp/out.fa" | tr -d '\n')
    bio=$(/usr/bin/python3 -c 'import sys; from Bio.Seq import Seq; s=sys.argv[1].replace("U","T").replace("u","t"); print(Seq(s).reverse_complement())' "$seq")
    printf '%s\t%s\t%s\n' "$seq" "$emboss" "$bio"
  done < revcomp_inputs.txt
} > revcomp_cases.tsv
