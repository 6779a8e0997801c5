#!/usr/bin/python3
"""Writes tajima_references.tsv: for each alignment, the number of
segregating sites, the mean number of pairwise differences and Tajima's D
that DendroPy's popgenstat gives.

Run from this folder after make_test_references.R:
    /usr/bin/python3 make_tajima_references.py
Needs python3-dendropy.
"""
import dendropy
from dendropy.calculate import popgenstat

ALIGNMENTS = ["population.fasta", "../distance/simulated_clean.fasta"]

rows = ["# alignment\tsequences\tsites\tsegregating sites\tmean pairwise differences\tTajima's D (DendroPy %s)"
        % dendropy.__version__]
for name in ALIGNMENTS:
    chars = dendropy.DnaCharacterMatrix.get(path=name, schema="fasta")
    seqs = [chars[t] for t in chars.taxon_namespace]
    rows.append("\t".join([name, str(len(seqs)), str(chars.max_sequence_size),
                           str(popgenstat.num_segregating_sites(chars)),
                           repr(popgenstat.average_number_of_pairwise_differences(chars)),
                           repr(popgenstat.tajimas_d(chars))]))
with open("tajima_references.tsv", "w") as out:
    out.write("\n".join(rows) + "\n")
