#!/usr/bin/python3
"""Writes the expected genetic-code values that the tests compare against,
taken from Biopython (python3-biopython): the NCBI translation tables, the
Nei-Gojobori synonymous sites and pathway differences, reverse complements
and translations.

Run from this folder: /usr/bin/python3 make_expected.py
"""
import itertools
import warnings

from Bio import BiopythonExperimentalWarning, BiopythonWarning
from Bio.Data import CodonTable
from Bio.Seq import Seq

warnings.simplefilter("ignore", BiopythonExperimentalWarning)
warnings.simplefilter("ignore", BiopythonWarning)
from Bio.codonalign import codonseq  # noqa: E402

BASES = "TCAG"
CODONS = ["".join(c) for c in itertools.product(BASES, repeat=3)]

# The code-table file's names and the NCBI table each one holds.
NAMES = [
    ("Standard", 1), ("Vertebrate Mitochondrial", 2), ("Invertebrate Mitochondrial", 5),
    ("Yeast Mitochondrial", 3), ("Mold Mitochondrial", 4), ("Protozoan Mitochondrial", 4),
    ("Coelenterate Mitochondrial", 4), ("Mycoplasma", 4), ("Spiroplasma", 4),
    ("Ciliate Nuclear", 6), ("Dasycladacean Nuclear", 6), ("Hexamita Nuclear", 6),
    ("Echinoderm Mitochondrial", 9), ("Euplotid Nuclear", 10), ("Bacterial Plastid", 11),
    ("Plant Plastid", 11), ("Alternative Yeast Nuclear", 12), ("Ascidian Mitochondrial", 13),
    ("Flatworm Mitochondrial", 14), ("Blepharisma Macronuclear", 15),
    ("Chlorophycean Mitochondrial", 16), ("Trematode Mitochondrial", 21),
    ("Scenedesmus obliquus Mitochondrial", 22), ("Thraustochytrium Mitochondrial", 23),
]


def letters(table):
    return "".join("*" if c in table.stop_codons else table.forward_table[c] for c in CODONS)


def write_code_tables():
    with open("codetables_expected.txt", "w") as out:
        out.write("# name=NCBI id=64 letters in TCAG order (Biopython Bio.Data.CodonTable)\n")
        for name, ncbi in NAMES:
            table = CodonTable.unambiguous_dna_by_id[ncbi]
            assert name.split()[0] in " ".join(n for n in table.names if n) or ncbi in (4, 6, 11, 14), name
            out.write(f"{name}={ncbi}={letters(table)}\n")


def neighbours(codon):
    for p in range(3):
        for b in BASES:
            if b != codon[p]:
                yield codon[:p] + b + codon[p + 1:]


def paths(c1, c2):
    """Intermediate codons of every pathway from c1 to c2."""
    diff = [p for p in range(3) if c1[p] != c2[p]]
    for order in itertools.permutations(diff):
        cur, mids = c1, []
        for p in order[:-1]:
            cur = cur[:p] + c2[p] + cur[p + 1:]
            mids.append(cur)
        yield mids


def write_ng86(ncbi, suffix):
    table = CodonTable.unambiguous_dna_by_id[ncbi]
    stops = set(table.stop_codons)
    sense = [c for c in CODONS if c not in stops]
    # Biopython counts a change to a stop codon as nonsynonymous where the
    # engine leaves it out, so only codons without stop neighbours compare.
    with open(f"ng86_sites_{suffix}.txt", "w") as out:
        out.write(f"# codon synonymous-sites (NCBI table {ncbi}, Biopython _count_site_NG86, k=1)\n")
        for c in sense:
            if not any(n in stops for n in neighbours(c)):
                s, _ = codonseq._count_site_NG86([c], table, k=1)
                out.write(f"{c} {s:.12f}\n")
    # Likewise only pairs whose pathways avoid stop codons.
    with open(f"ng86_pairs_{suffix}.txt", "w") as out:
        out.write(f"# codon1 codon2 synonymous nonsynonymous (NCBI table {ncbi}, Biopython _count_diff_NG86)\n")
        for c1, c2 in itertools.combinations(sense, 2):
            if any(m in stops for mids in paths(c1, c2) for m in mids):
                continue
            s, n = codonseq._count_diff_NG86(c1, c2, table)
            out.write(f"{c1} {c2} {s:.12f} {n:.12f}\n")


def write_sequences():
    letters_all = "ACGTRYKMBVDHSWN-"  # Biopython refuses T and U together
    with open("reverse_complement_expected.txt", "w") as out:
        out.write("# text reverse-complement (Biopython Seq.reverse_complement)\n")
        for text in [letters_all, letters_all.lower(), "ACGN", "acg", "AACCGGTT-"]:
            out.write(f"{text} {Seq(text).reverse_complement().upper()}\n")
    with open("translation_expected.txt", "w") as out:
        out.write("# NCBI id, nucleotide text, translation (Biopython Seq.translate, gap '-')\n")
        all_codons = "".join(CODONS)
        for _, ncbi in NAMES:
            for text in [all_codons, "ATG---TAATGGCC", all_codons.lower().replace("t", "u")]:
                out.write(f"{ncbi} {text} {Seq(text).translate(table=ncbi, gap='-')}\n")


if __name__ == "__main__":
    write_code_tables()
    write_ng86(1, "standard")
    write_ng86(2, "vertebrate_mito")
    write_sequences()
