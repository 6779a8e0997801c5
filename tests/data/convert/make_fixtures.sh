#!/usr/bin/env bash
# Re-makes the foreign-format copies of one simulated alignment that the
# conversion tests read: source.fasta written by EMBOSS seqret, clustalw,
# Biopython and ape into every format each of them writes of the ones the
# converter reads. Needs emboss, clustalw, python3-biopython, r-cran-ape.
# fixtures.tsv lists each file with the format code it is converted as; the
# tests compare the converted name=sequence pairs with source.fasta.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -f emboss_* clustalw_* biopython* ape_* ape.fasta
/usr/bin/python3 simulate.py
for f in clustal:aln msf:msf pir:pir nbrf:nbrf gcg:gcg phylip:phy phylipnon:phy ig:ig nexus:nex nexusnon:nex fasta:fasta; do
  format=${f%%:*}; ext=${f##*:}
  seqret -sequence source.fasta -osformat2 "$format" -outseq "emboss_$format.$ext" -auto
done
for f in CLUSTAL:aln GCG:msf PIR:pir PHYLIP:phy NEXUS:nex FASTA:fasta; do
  format=${f%%:*}; ext=${f##*:}
  clustalw -INFILE=source.fasta -CONVERT -OUTPUT=$format -OUTFILE="clustalw_$(echo "$format" | tr A-Z a-z).$ext" -TYPE=DNA >/dev/null
done
/usr/bin/python3 write_python_peers.py
Rscript write_ape_peers.R
{
  echo "# file, format code it is converted as (1 CLUSTAL, 2 NEXUS, 3 PHYLIP, 4 GCG, 5 FASTA, 6 PIR, 7 NBRF, 8 MSF, 9 IG)"
  for file in emboss_* clustalw_* biopython* ape_* ape.fasta; do
    case "$file" in
      *.aln) code=1 ;; *.nex) code=2 ;; *.phy) code=3 ;; *.gcg) code=4 ;; *.fasta) code=5 ;;
      *.pir) code=6 ;; *.nbrf) code=7 ;; *.msf) code=8 ;; *.ig) code=9 ;; *) continue ;;
    esac
    printf '%s\t%s\n' "$file" "$code"
  done
} > fixtures.tsv
