#!/usr/bin/env bash
# Re-makes the strict PHYLIP fixtures: a DNA and a protein alignment whose
# taxon names fill the ten name columns (seqret cuts longer ones), written by
# EMBOSS seqret as "phylip" (interleaved) and "phylip3" (sequential), and
# what Biopython's strict PHYLIP readers make of each file (name, tab,
# sequence a line in strict_<file>.expected.tsv). Needs emboss and
# python3-biopython.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -f strict_*
/usr/bin/python3 - <<'PY'
import random
r = random.Random(74)
names = ["Homo_sapiens", "Pan_troglodytes", "Gorilla123", "Pongo", "Macaca_mulatta", "Hylobates_lar",
         "Papio_anubis", "Callithrix"]
for kind, letters, length in (("dna", "ACGT", 137), ("protein", "ACDEFGHIKLMNPQRSTVWY", 96)):
    root = [r.choice(letters) for _ in range(length)]
    with open("strict_%s.fasta" % kind, "w") as f:
        for name in names:
            seq = [c if r.random() < 0.8 else r.choice(letters) for c in root]
            for _ in range(2):
                at = r.randrange(length - 4)
                seq[at:at + r.randint(1, 4)] = "-" * 4
            f.write(">%s\n%s\n" % (name, "".join(seq[:length])))
PY
for kind in dna protein; do
  for format in phylip phylip3; do
    seqret -sequence "strict_$kind.fasta" -osformat2 "$format" -outseq "strict_${kind}_$format.phy" -auto
  done
done
rm -f strict_*.fasta
/usr/bin/python3 - <<'PY'
import glob
from Bio import AlignIO
for path in sorted(glob.glob("strict_*.phy")):
    # seqret's phylip3 is sequential; Biopython reads that layout as phylip-sequential.
    alignment = AlignIO.read(path, "phylip-sequential" if path.endswith("phylip3.phy") else "phylip")
    with open(path[:-4] + ".expected.tsv", "w") as f:
        f.write("# Biopython AlignIO's reading of %s: name, sequence\n" % path)
        for record in alignment:
            f.write("%s\t%s\n" % (record.id, record.seq))
PY
