#!/usr/bin/env bash
# Writes the reference values the alignment-grid tests compare against:
# translations by Biopython (python3-biopython) and EMBOSS transeq for every
# code table of the code-table file, reverse complements by Biopython and
# EMBOSS revseq, and FASTA files with what Biopython reads from them.
# Run from this folder: ./make_expected.sh   (needs python3-biopython, emboss)
set -euo pipefail
cd "$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 make_inputs.py

# NCBI ids of the code-table file's lines, in file order.
ids=$(grep -v '^#' ../geneticcodes/codetables_expected.txt | cut -d= -f2)

: > translation_transeq.txt
echo "# NCBI id, sequence name, translation (EMBOSS transeq -frame 1)" >> translation_transeq.txt
for id in $ids; do
    table=$id
    [ "$id" = 1 ] && table=0
    transeq -sequence translation_input.fasta -outseq "$work/t.fasta" -table "$table" -frame 1 -auto
    /usr/bin/python3 - "$id" "$work/t.fasta" >> translation_transeq.txt <<'PY'
import sys
from Bio import SeqIO
for rec in SeqIO.parse(sys.argv[2], "fasta"):
    name = rec.id.rsplit("_", 1)[0]  # transeq appends the frame
    print(sys.argv[1], name, str(rec.seq))
PY
done

/usr/bin/python3 - <<'PY'
import warnings
warnings.simplefilter("ignore")
from Bio import SeqIO
ids = [l.split("=")[1] for l in open("../geneticcodes/codetables_expected.txt") if not l.startswith("#")]
with open("translation_biopython.txt", "w") as out:
    out.write("# NCBI id, sequence name, translation (Biopython Seq.translate)\n")
    for ncbi in ids:
        for rec in SeqIO.parse("translation_input.fasta", "fasta"):
            out.write(f"{ncbi} {rec.id} {rec.seq.translate(table=int(ncbi))}\n")
with open("revcomp_biopython.txt", "w") as out:
    out.write("# sequence name, reverse complement upper-cased (Biopython Seq.reverse_complement)\n")
    for rec in SeqIO.parse("revcomp_input.fasta", "fasta"):
        out.write(f"{rec.id} {str(rec.seq.reverse_complement()).upper()}\n")
for name in ("fasta_wrapped", "fasta_messy"):
    with open(f"{name}_biopython.txt", "w") as out:
        out.write("# description<TAB>sequence (Biopython SeqIO fasta), one line per record with a sequence\n")
        for rec in SeqIO.parse(f"{name}.fasta", "fasta"):
            if len(rec.seq):
                out.write(f"{rec.description}\t{rec.seq}\n")
PY

revseq -sequence revcomp_input.fasta -outseq "$work/r.fasta" -auto
/usr/bin/python3 - "$work/r.fasta" > revcomp_revseq.txt <<'PY'
import sys
from Bio import SeqIO
print("# sequence name, reverse complement upper-cased (EMBOSS revseq)")
for rec in SeqIO.parse(sys.argv[1], "fasta"):
    print(rec.id, str(rec.seq).upper())
PY
