#!/bin/sh
# Runs Debian's muscle3 by hand, with the default DNA options of the aligner's
# option file, on dna_gapped.fa and writes what it returns to
# dna_gapped.muscle.fa. The all-gap sequence is in the input on purpose:
# the aligner drops it. The same on the RNA set of make_rna_set.py, told it
# is RNA, into rna_set.muscle.fa.
set -e
cd "$(dirname "$0")"
log=$(mktemp)
muscle3 -gapopen -400.00 -gapextend 0.00 -maxmb 2048 -maxiters 16 -cluster1 upgma -cluster2 upgma \
        -diaglength 24 -log "$log" -seqtype DNA -in dna_gapped.fa -out dna_gapped.muscle.fa -quiet
/usr/bin/python3 make_rna_set.py
muscle3 -gapopen -400.00 -gapextend 0.00 -maxmb 2048 -maxiters 16 -cluster1 upgma -cluster2 upgma \
        -diaglength 24 -log "$log" -seqtype RNA -in rna_set.fa -out rna_set.muscle.fa -quiet
rm -f "$log"
