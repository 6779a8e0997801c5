#!/usr/bin/python3
"""Writes one set of sequences as GenBank and FASTA records with Biopython
(python3-biopython) and EMBOSS seqret (emboss), then reads every file back
with Biopython and writes what it reads as the expected values.

Run from this folder: /usr/bin/python3 make_records.py
"""
import shutil
import subprocess

from Bio import SeqIO
from Bio.Seq import Seq
from Bio.SeqFeature import FeatureLocation, SeqFeature
from Bio.SeqRecord import SeqRecord


def source(length, **qualifiers):
    return SeqFeature(FeatureLocation(0, length), type="source",
                      qualifiers={k: [v] for k, v in qualifiers.items()})


def feature(kind, start, end, **qualifiers):
    return SeqFeature(FeatureLocation(start, end), type=kind,
                      qualifiers={k: [v] for k, v in qualifiers.items()})


def records():
    cox = "ATGTTCATTAACCGCTGACTATTCTCAACCAACCATAAAGATATTGGCACCCTTTATCTTCTATTTGGTGCCTGAGCCGGTATAGTAGGAACAGCCCTAAGCCTTCTAATTCGCGCTGAACTAGGCCAACCCGGAACTCTCCTAGGAGATGACCAAATCTACAATGTTATTGTAACCGCCCATGCATTCGTAATAATTTTCTTTATAGTAATGCCCATTATAATTGGAGGA"
    r1 = SeqRecord(Seq(cox), id="AB000001.1", name="AB000001",
                   description="Homo sapiens mitochondrial cytochrome c oxidase subunit I (COX1) gene, partial cds, isolate from a long named sample")
    r1.annotations = {"molecule_type": "DNA", "organism": "Homo sapiens", "gi": "123456789",
                      "accessions": ["AB000001"]}
    r1.features = [source(len(cox), organism="Homo sapiens", strain="Lab strain 7 collected at the northern field station during the second survey of the year", isolate="HS-12",
                          mol_type="genomic DNA"),
                   feature("gene", 0, len(cox), gene="COX1"),
                   feature("CDS", 0, len(cox), gene="COX1", product="cytochrome c oxidase subunit I")]

    rbc = "ATGTCACCACAAACAGAGACTAAAGCAAGTGTTGGATTCAAAGCTGGTGTTAAAGATTACAAATTGACTTATTATACTCCTGAGTACGAAACCAAAGATACTATCTTAGCAGCATTCCGAGTAACTCCTCAACCTGGAGTTCCACCTGAAGAAGCAGGGGCCGCGGTAGCTGCCGAATCTTCTACTGGTACATGGACAACTGTGTGGACCGATGGACTTACCAGCCTTGATCGTTACAAA"
    r2 = SeqRecord(Seq(rbc), id="XY987654.2", name="XY987654",
                   description="Arabidopsis thaliana rbcL gene for ribulose bisphosphate carboxylase large subunit")
    r2.annotations = {"molecule_type": "DNA", "organism": "Arabidopsis thaliana", "accessions": ["XY987654"]}
    r2.features = [source(len(rbc), organism="Arabidopsis thaliana", isolate="Col-0", ecotype="Columbia",
                          host="none recorded"),
                   feature("CDS", 0, len(rbc), locus_tag="AT_C0001",
                           product="ribulose-1,5-bisphosphate carboxylase/oxygenase large subunit")]

    prot = "MKTAYIAKQRQISFVKSHFSRQLEERLGLIEVQAPILSRVGDGTQDNLSGAEKAVQVKVKALPDAQFEVVHSLAKWKRQTLGQHDFSAGEGLYTHMKALRPDEDRLSPLHSVYVDQWDWERVMGDGERQFSTLKSTVEAIWAGIKATEAAVSEEFGLAPFLPDQIHFVHSQELLSRYPDLDAKGRERAIAKDLGAVFLVGIGGKLSDGHRHDVRAPDYDDWUAEHV"
    r3 = SeqRecord(Seq(prot), id="P12345.1", name="P12345", description="hypothetical protein YfgX")
    r3.annotations = {"molecule_type": "protein", "organism": "Escherichia coli", "accessions": ["P12345"]}
    r3.features = [source(len(prot), organism="Escherichia coli", strain="K-12 substr. MG1655",
                          serotype="O16:H48"),
                   feature("gene", 0, len(prot), gene="yfgX", allele="yfgX-1")]
    return [r1, r2, r3]


def qualifier(record, kind, names):
    for f in record.features:
        if f.type == kind:
            for n in names:
                if n in f.qualifiers:
                    return f.qualifiers[n][0]
    return ""


def write_expected(files):
    with open("records_expected.txt", "w") as out:
        out.write("# file|record|name|accession|gi|organism|strain|gene|allele|host|serotype|sequence"
                  " (as Biopython SeqIO reads them)\n")
        for path, fmt in files:
            for n, r in enumerate(SeqIO.parse(path, fmt)):
                if fmt == "genbank":
                    name = r.description
                    # The DEFINITION line ends with the full stop that Biopython drops.
                    name = name + "." if not name.endswith(".") else name
                    fields = [name, " ".join(r.annotations.get("accessions", [])), r.annotations.get("gi", ""),
                              qualifier(r, "source", ["organism"]),
                              qualifier(r, "source", ["strain", "ecotype", "isolate"]),
                              qualifier(r, "gene", ["gene"]) or qualifier(r, "CDS", ["gene", "locus_tag", "product"]),
                              qualifier(r, "gene", ["allele"]), qualifier(r, "source", ["host"]),
                              qualifier(r, "source", ["serotype"])]
                else:
                    fields = [r.description, "", "", "", "", "", "", "", ""]
                out.write("|".join([path, str(n)] + fields + [str(r.seq).upper()]) + "\n")


def main():
    recs = records()
    SeqIO.write(recs, "biopython.gb", "genbank")
    SeqIO.write(recs, "biopython.fasta", "fasta")
    files = [("biopython.gb", "genbank"), ("biopython.fasta", "fasta")]
    if shutil.which("seqret"):
        for fmt, name in [("genbank", "seqret.gb"), ("fasta", "seqret.fasta")]:
            subprocess.run(["seqret", "-auto", "-sequence", "biopython.gb", "-sformat1", "genbank",
                            "-outseq", name, "-osformat2", fmt], check=True)
            files.append((name, "genbank" if fmt == "genbank" else "fasta"))
    write_expected(files)


if __name__ == "__main__":
    main()
