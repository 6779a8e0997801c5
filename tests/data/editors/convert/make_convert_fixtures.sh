#!/usr/bin/env bash
# Re-makes the files the editor's conversion dialog is tested on: a few
# related sequences with insertions and deletions (made with a fixed seed),
# aligned by muscle3 and clustalw and rewritten by EMBOSS seqret, in the
# formats those programs write (CLUSTAL, PHYLIP, MSF, PIR, NBRF, GCG, IG,
# NEXUS). expected.tsv holds each file's sequences as Biopython reads them
# (AlignIO for the alignment formats, SeqIO for PIR/NBRF and IG; GCG files,
# which Biopython does not read, through seqret's FASTA copy of the same file).
# Needs muscle3, clustalw, emboss and python3-biopython.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
rm -f muscle_* clustalw_* seqret_* unaligned.fasta expected.tsv *.dnd
/usr/bin/python3 - <<'PY'
import random
rng = random.Random(20261216)
root = [rng.choice("ACGT") for _ in range(90)]
with open("unaligned.fasta", "w") as out:
    for i in range(6):
        seq = list(root)
        for _ in range(8):
            seq[rng.randrange(len(seq))] = rng.choice("ACGT")
        for _ in range(2):
            at = rng.randrange(len(seq) - 5)
            if rng.random() < 0.5:
                del seq[at:at + rng.randint(1, 4)]
            else:
                seq[at:at] = [rng.choice("ACGT") for _ in range(rng.randint(1, 4))]
        out.write(">taxon%d\n%s\n" % (i + 1, "".join(seq)))
PY
muscle3 -quiet -in unaligned.fasta -out muscle_clustal.aln -clw
muscle3 -quiet -in unaligned.fasta -out muscle_msf.msf -msf
muscle3 -quiet -in unaligned.fasta -out muscle_phylip.phy -phyi
muscle3 -quiet -in unaligned.fasta -out muscle_aligned.fasta
for f in CLUSTAL:aln PHYLIP:phy GCG:msf PIR:pir NEXUS:nex; do
  format=${f%%:*}; ext=${f##*:}
  clustalw -INFILE=unaligned.fasta -ALIGN -OUTPUT=$format -OUTORDER=INPUT -TYPE=DNA \
    -OUTFILE="clustalw_$(echo "$format" | tr A-Z a-z).$ext" >/dev/null
done
rm -f unaligned.dnd
for f in phylip:phy msf:msf pir:pir nbrf:nbrf gcg:gcg ig:ig; do
  format=${f%%:*}; ext=${f##*:}
  seqret -sequence muscle_aligned.fasta -osformat2 "$format" -outseq "seqret_$format.$ext" -auto
done
seqret -sequence seqret_gcg.gcg -sformat1 gcg -osformat2 fasta -outseq gcg_as_fasta.tmp -auto
/usr/bin/python3 - <<'PY'
from Bio import AlignIO, SeqIO
import glob
readers = {".aln": ("align", "clustal"), ".phy": ("align", "phylip-relaxed"), ".msf": ("align", "msf"),
           ".nex": ("align", "nexus"), ".pir": ("seq", "pir"), ".nbrf": ("seq", "pir"), ".ig": ("seq", "ig"),
           ".gcg": ("seq", "fasta")}
with open("expected.tsv", "w") as out:
    out.write("# file\tname\tsequence (Biopython)\n")
    for name in sorted(glob.glob("muscle_*") + glob.glob("clustalw_*") + glob.glob("seqret_*")):
        ext = name[name.rindex("."):]
        if name == "muscle_aligned.fasta":
            continue
        kind, fmt = readers[ext]
        path = "gcg_as_fasta.tmp" if ext == ".gcg" else name
        records = AlignIO.read(path, fmt) if kind == "align" else SeqIO.parse(path, fmt)
        for r in records:
            out.write("%s\t%s\t%s\n" % (name, r.id, str(r.seq)))
PY
rm -f gcg_as_fasta.tmp
