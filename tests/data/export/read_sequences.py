#!/usr/bin/python3
"""Reads the committed sequence exports with readers written elsewhere and
records what each got, as seq_readers.tsv: file, reader, name, sequence (one
line per sequence, in file order).

Run from this folder with /usr/bin/python3 (Biopython, dendropy, EMBOSS
seqret and iqtree2 installed): /usr/bin/python3 read_sequences.py

The interleaved PHYLIP file is read as strict and relaxed PHYLIP and by
iqtree2 (which writes the alignment it read back as FASTA), the wrapped
sequential one as sequential PHYLIP; both by seqret.
"""
import os
import subprocess
import tempfile

import dendropy
from Bio import AlignIO, SeqIO

FILES = {
    "seq_fasta.fas": "fasta",
    "seq_phylip.phy": "phylip-sequential",
    "seq_phylip_interleaved.phy": "phylip",
    "seq_nexus4.nex": "nexus",
    "seq_nexus3_interleaved.nex": "nexus",
}


def biopython(path, kind):
    with open(path, encoding="utf-8") as handle:
        if kind == "fasta":
            return [(r.id, str(r.seq)) for r in SeqIO.parse(handle, "fasta")]
        return [(r.id, str(r.seq)) for r in AlignIO.read(handle, kind)]


def dendropy_nexus(path):
    data = dendropy.DataSet.get(path=path, schema="nexus", preserve_underscores=True)
    m = data.char_matrices[0]
    return [(t.label, str(m[t])) for t in m.taxon_namespace]


def fasta_records(text):
    records = []
    for line in text.splitlines():
        if line.startswith(">"):
            records.append([line[1:].split(None, 1)[0], ""])
        elif records:
            records[-1][1] += line.strip()
    return [tuple(r) for r in records]


def iqtree2(path):
    # iqtree2 refuses a file it cannot read; what it read it writes back.
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "read.fa")
        subprocess.run(["iqtree2", "-s", path, "--out-aln", out, "--out-format", "fasta",
                        "--prefix", os.path.join(folder, "run"), "-quiet"], capture_output=True, check=True)
        with open(out, encoding="utf-8") as handle:
            return fasta_records(handle.read())


def seqret(path, kind):
    # EMBOSS names sequential PHYLIP "phylipnon".
    kind = {"phylip-sequential": "phylipnon"}.get(kind, kind.split("-")[0])
    # seqret converts to FASTA on standard output; the FASTA is parsed plainly.
    out = subprocess.run(["seqret", "-sequence", kind + "::" + path, "-outseq", "stdout",
                          "-osformat", "fasta", "-auto"], capture_output=True, check=True).stdout
    records = []
    for line in out.decode("utf-8").splitlines():
        if line.startswith(">"):
            records.append([line[1:].split(None, 1)[0], ""])
        elif records:
            records[-1][1] += line.strip()
    return [tuple(r) for r in records]


rows = []
for path, kind in FILES.items():
    readers = {"biopython": lambda: biopython(path, kind)}
    readers["seqret"] = lambda: seqret(path, kind)
    if kind == "phylip":  # interleaved; iqtree2 reads no wrapped sequential rows
        readers["biopython-relaxed"] = lambda: biopython(path, "phylip-relaxed")
        readers["iqtree2"] = lambda: iqtree2(path)
    if kind == "nexus":  # dendropy reads NEXUS only
        readers["dendropy"] = lambda: dendropy_nexus(path)
    for reader, read in readers.items():
        for name, seq in read():
            rows.append("\t".join([path, reader, name, seq]))

with open("seq_readers.tsv", "w", encoding="utf-8") as out:
    out.write("\n".join(rows) + "\n")
