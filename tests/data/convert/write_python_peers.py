"""Writes source.fasta in the foreign formats Biopython writes. Run with
/usr/bin/python3 write_python_peers.py"""
from Bio import AlignIO, SeqIO

alignment = AlignIO.read("source.fasta", "fasta")
for record in alignment:
    record.annotations["molecule_type"] = "DNA"
AlignIO.write(alignment, "biopython.aln", "clustal")
AlignIO.write(alignment, "biopython_interleaved.phy", "phylip")
AlignIO.write(alignment, "biopython_sequential.phy", "phylip-sequential")
AlignIO.write(alignment, "biopython_relaxed.phy", "phylip-relaxed")
AlignIO.write(alignment, "biopython.nex", "nexus")
records = list(SeqIO.parse("source.fasta", "fasta"))
for record in records:
    record.annotations["molecule_type"] = "DNA"
SeqIO.write(records, "biopython.pir", "pir")
SeqIO.write(records, "biopython.fasta", "fasta")
