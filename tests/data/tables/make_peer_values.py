#!/usr/bin/python3
"""Makes the fixture sequences and runs EMBOSS on them for the statistics and
motif-search tests. Writes, beside this script:

  coding.fasta      ungapped protein-coding DNA without stop codons (seeded)
  protein.fasta     the same translated by EMBOSS transeq (standard code)
  compseq.tsv       name, base, count       (EMBOSS compseq -word 1, per sequence)
  pepstats.tsv      name, residue, mole%    (EMBOSS pepstats, per sequence)
  cusp.tsv          codon, aa, fraction, number  (EMBOSS cusp over all sequences)
  fuzznuc.tsv       motif, mismatches, name, start  (EMBOSS fuzznuc, forward strand)
  fuzzpro.tsv       motif, mismatches, name, start  (EMBOSS fuzzpro)

Needs the Debian package emboss. Run: /usr/bin/python3 make_peer_values.py
"""
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STOPS = {"TAA", "TAG", "TGA"}
NUC_MOTIFS = [("ACGT", 0), ("ACGT", 1), ("GGA", 0), ("TTAC", 1)]
PRO_MOTIFS = [("LS", 0), ("AKL", 1), ("GG", 0)]


def make_sequences():
    rng = random.Random(20261215)
    codons = [a + b + c for a in "TCAG" for b in "TCAG" for c in "TCAG" if a + b + c not in STOPS]
    seqs = []
    for i in range(6):
        n = 40 + 7 * i
        # A skewed choice so that codon usage is uneven.
        weights = [1 + (k * (i + 3)) % 7 for k in range(len(codons))]
        seq = "".join(rng.choices(codons, weights=weights, k=n))
        seqs.append(("seq%d" % (i + 1), seq))
    with open(os.path.join(HERE, "coding.fasta"), "w") as f:
        for name, s in seqs:
            f.write(">%s\n%s\n" % (name, s))
    return seqs


def run(args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout


def main():
    seqs = make_sequences()
    tmp = tempfile.mkdtemp()
    fasta = os.path.join(HERE, "coding.fasta")
    protein = os.path.join(HERE, "protein.fasta")
    run(["transeq", "-sequence", fasta, "-outseq", protein, "-frame", "1", "-table", "0", "-auto"])
    # transeq appends "_1" to the names; keep the names of the DNA.
    lines = open(protein).read().splitlines()
    with open(protein, "w") as f:
        for line in lines:
            f.write((line.split()[0][:-2] if line.startswith(">") else line) + "\n")

    with open(os.path.join(HERE, "compseq.tsv"), "w") as out:
        out.write("# name\tbase\tcount (EMBOSS compseq -word 1)\n")
        for name, s in seqs:
            one = os.path.join(tmp, name + ".fa")
            with open(one, "w") as f:
                f.write(">%s\n%s\n" % (name, s))
            text = run(["compseq", "-sequence", one, "-word", "1", "-outfile", "stdout", "-auto"])
            for line in text.splitlines():
                parts = line.split()
                if len(parts) >= 2 and parts[0] in ("A", "C", "G", "T"):
                    out.write("%s\t%s\t%s\n" % (name, parts[0], parts[1]))

    with open(os.path.join(HERE, "pepstats.tsv"), "w") as out:
        out.write("# name\tresidue\tmole percent (EMBOSS pepstats)\n")
        text = run(["pepstats", "-sequence", protein, "-outfile", "stdout", "-auto"])
        name = None
        for line in text.splitlines():
            if line.startswith("PEPSTATS of"):
                name = line.split()[2]
            parts = line.split()
            # "A = Ala   2   5.000   0.581": residue, its name, number, mole%, Dayhoff statistic
            if len(parts) == 6 and parts[1] == "=" and len(parts[0]) == 1 and name:
                out.write("%s\t%s\t%s\n" % (name, parts[0], parts[4]))

    with open(os.path.join(HERE, "cusp.tsv"), "w") as out:
        out.write("# codon\tamino acid\tfraction\tnumber (EMBOSS cusp, all sequences)\n")
        text = run(["cusp", "-sequence", fasta, "-outfile", "stdout", "-auto"])
        for line in text.splitlines():
            parts = line.split()
            if len(parts) == 5 and len(parts[0]) == 3 and not line.startswith("#"):
                out.write("%s\t%s\t%s\t%s\n" % (parts[0], parts[1], parts[2], parts[4]))

    def fuzz(program, source, motifs, path):
        with open(path, "w") as out:
            out.write("# motif\tmismatches\tname\tstart (EMBOSS %s)\n" % program)
            for motif, mism in motifs:
                args = [program, "-sequence", source, "-pattern", motif, "-pmismatch", str(mism),
                        "-rformat", "excel", "-outfile", "stdout", "-auto"]
                if program == "fuzznuc":
                    args += ["-complement", "N"]
                text = run(args)
                for line in text.splitlines():
                    parts = line.split("\t")
                    if len(parts) >= 3 and parts[0] != "SeqName":
                        out.write("%s\t%d\t%s\t%s\n" % (motif, mism, parts[0], parts[1]))

    fuzz("fuzznuc", fasta, NUC_MOTIFS, os.path.join(HERE, "fuzznuc.tsv"))
    fuzz("fuzzpro", protein, PRO_MOTIFS, os.path.join(HERE, "fuzzpro.tsv"))


if __name__ == "__main__":
    main()
