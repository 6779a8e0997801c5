#!/usr/bin/python3
"""Writes the example data sets of the private-file bundle
(resources/Private/Examples/ and its Book_Examples/ folder) and the template
data sets of the prototyper mode (resources/Private/prototyper/). Every data set is
simulated here with a fixed seed: random trees, sequences evolved along them
(nucleotides under a transition-biased model, codons that never become stop
codons, amino acids), distances computed from simulated alignments, and a
sequencer trace drawn from a simulated read. No data comes from elsewhere.

Run from anywhere: /usr/bin/python3 scripts/resources/make_example_files.py
The ABI trace is checked by reading it back with Biopython when it is there.
"""
import gzip
import math
import os
import random
import struct

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "resources", "Private", "Examples")
BOOK = os.path.join(OUT, "Book_Examples")
CODE_TABLES = os.path.join(ROOT, "resources", "Private", "Ini", "VCodetables.ini")

BASES = "TCAG"
AMINO = "ACDEFGHIKLMNPQRSTVWY"


def code_table(name):
    with open(CODE_TABLES, encoding="utf-8") as f:
        for line in f.read().splitlines():
            key, _, table = line.partition("=")
            if key == name:
                return {a + b + c: table[16 * i + 4 * j + k]
                        for i, a in enumerate(BASES) for j, b in enumerate(BASES) for k, c in enumerate(BASES)}
    raise KeyError(name)


# ---- trees ------------------------------------------------------------------

class Node:
    def __init__(self, name=None, children=(), length=0.0):
        self.name, self.children, self.length = name, list(children), length


def random_tree(rng, names, depth=0.3):
    """A random rooted binary tree: pairs joined at random with exponential branch lengths."""
    nodes = [Node(n, length=rng.expovariate(1 / depth) + 0.005) for n in names]
    while len(nodes) > 1:
        a = nodes.pop(rng.randrange(len(nodes)))
        b = nodes.pop(rng.randrange(len(nodes)))
        nodes.append(Node(None, [a, b], rng.expovariate(1 / depth) + 0.005))
    root = nodes[0]
    root.length = 0.0
    return root


def newick(node, lengths=True, top=True):
    if node.children:
        text = "(" + ",".join(newick(c, lengths, False) for c in node.children) + ")"
        if node.name:
            text += node.name
    else:
        text = node.name
    if lengths and not top:
        text += ":%.5f" % node.length
    return text + (";" if top else "")


def leaves(node):
    return [node] if not node.children else [l for c in node.children for l in leaves(c)]


# ---- evolution --------------------------------------------------------------

TRANSITION = {"A": "G", "G": "A", "C": "T", "T": "C"}


def mutate_base(rng, base, kappa=4.0):
    if rng.random() < kappa / (kappa + 2):
        return TRANSITION[base]
    return rng.choice([b for b in "ACGT" if b != base and b != TRANSITION[base]])


def evolve(rng, node, seq, step):
    """Sequences of the leaves below node, evolved from seq."""
    out = {}
    for child in node.children or []:
        s = list(seq)
        for _ in range(int(round(child.length * len(s)))):
            step(rng, s)
        out.update(evolve(rng, child, s, step))
    if not node.children:
        out[node.name] = "".join(seq)
    return out


def nucleotide_step(rates):
    def step(rng, s):
        i = rng.choices(range(len(s)), weights=rates)[0]
        s[i] = mutate_base(rng, s[i])
    return step


def codon_step(table):
    def step(rng, s):
        while True:
            i = rng.randrange(len(s))
            c = i - i % 3
            old = s[i]
            s[i] = mutate_base(rng, old)
            if table["".join(s[c:c + 3])] != "*":
                return
            s[i] = old
    return step


def amino_step(rng, s):
    i = rng.randrange(len(s))
    s[i] = rng.choice([a for a in AMINO if a != s[i]])


def gamma_rates(rng, n, shape=0.5):
    return [rng.gammavariate(shape, 1 / shape) for _ in range(n)]


def coding_root(rng, table, codons):
    sense = [c for c, a in table.items() if a != "*"]
    return "ATG" + "".join(rng.choice(sense) for _ in range(codons - 1))


def names(prefix, n):
    return ["%s_%02d" % (prefix, i + 1) for i in range(n)]


def simulate(rng, kind, taxa, sites, depth=0.25, code="Standard"):
    tree = random_tree(rng, taxa, depth)
    if kind == "coding":
        table = code_table(code)
        seqs = evolve(rng, tree, coding_root(rng, table, sites // 3), codon_step(table))
    elif kind == "protein":
        seqs = evolve(rng, tree, [rng.choice(AMINO) for _ in range(sites)], amino_step)
    else:
        seqs = evolve(rng, tree, [rng.choice("ACGT") for _ in range(sites)],
                      nucleotide_step(gamma_rates(rng, sites)))
    return tree, [(t, seqs[t]) for t in taxa]


def add_gaps(rng, rows, blocks=3, unit=1):
    out = []
    for name, seq in rows:
        s = list(seq)
        for _ in range(rng.randrange(blocks + 1)):
            start = rng.randrange(0, len(s) - 6 * unit) // unit * unit
            for k in range(start, start + unit * rng.randint(1, 3)):
                s[k] = "-"
        out.append((name, "".join(s)))
    return out


def jc_distances(rows):
    taxa = [n for n, _ in rows]
    d = {}
    for i, (a, sa) in enumerate(rows):
        for b, sb in rows[:i]:
            pairs = [(x, y) for x, y in zip(sa, sb) if x != "-" and y != "-"]
            p = sum(x != y for x, y in pairs) / len(pairs)
            d[(a, b)] = -0.75 * math.log(1 - 4 * p / 3) if p < 0.74 else 3.0
    return taxa, d


# ---- writers ----------------------------------------------------------------

def write(path, text, newline="\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as f:
        f.write(text)


def native_sequences(title, kind, rows, code=None, description=None, genes=None, groups=None):
    datatype = "protein" if kind == "protein" else "DNA"
    fmt = "!Format DataType=%s indel=-" % datatype
    if code:
        fmt += " CodeTable=%s" % code.replace(" ", "_")
    lines = ["#vexa", "!Title %s;" % title, fmt + ";"]
    if description:
        lines.append("!Description %s;" % description)
    lines.append("")

    def block(start, end):
        for name, seq in rows:
            label = name + ("{%s}" % groups[name] if groups and name in groups else "")
            lines.append("#%-22s %s" % (label, seq[start:end]))

    if genes:
        start = 0
        for gene, length in genes:
            lines.append("!Gene=%s Property=Coding CodonStart=1;" % gene)
            block(start, start + length)
            lines.append("")
            start += length
    else:
        block(0, len(rows[0][1]))
    return "\n".join(lines) + "\n"


def native_distances(title, taxa, d, groups=None):
    lines = ["#vexa", "!Title %s;" % title,
             "!Format DataType=Distance DataFormat=LowerLeft NTaxa=%d;" % len(taxa), ""]
    for t in taxa:
        lines.append("#" + t + ("{%s}" % groups[t] if groups and t in groups else ""))
    lines.append("")
    for i, a in enumerate(taxa):
        if i:
            lines.append(" ".join("%.6f" % d[(a, b)] for b in taxa[:i]))
    return "\n".join(lines) + "\n"


def fasta(rows):
    out = []
    for name, seq in rows:
        out.append(">" + name)
        out += [seq[i:i + 60] for i in range(0, len(seq), 60)]
    return "\n".join(out) + "\n"


def abif(read, rng):
    """A small ABIF trace file: four simulated traces, called bases, peak positions and qualities."""
    spacing = 12
    points = spacing * (len(read) + 2)
    traces = {b: [0] * points for b in "GATC"}
    ploc = []
    for i, base in enumerate(read):
        centre = spacing * (i + 1) + rng.randint(-2, 2)
        ploc.append(centre)
        height = rng.randint(600, 1600)
        for b in "GATC":
            h = height if b == base else rng.randint(0, 80)
            for x in range(max(0, centre - 8), min(points, centre + 9)):
                traces[b][x] += int(h * math.exp(-((x - centre) ** 2) / 8.0))
    quality = bytes(rng.randint(20, 60) for _ in read)
    entries = []  # (name, number, type, element size, count, data)
    for n, b in zip((9, 10, 11, 12), "GATC"):
        entries.append(("DATA", n, 4, 2, points, struct.pack(">%dh" % points, *[min(v, 32767) for v in traces[b]])))
    entries.append(("FWO_", 1, 2, 1, 4, b"GATC"))
    for n in (1, 2):
        entries.append(("PBAS", n, 2, 1, len(read), read.encode("ascii")))
        entries.append(("PLOC", n, 4, 2, len(ploc), struct.pack(">%dh" % len(ploc), *ploc)))
        entries.append(("PCON", n, 2, 1, len(quality), quality))
    sample = b"ABI01"
    entries.append(("SMPL", 1, 18, 1, len(sample) + 1, bytes([len(sample)]) + sample))
    header_size = 128
    data = b""
    directory = b""
    for name, number, etype, esize, count, payload in entries:
        if len(payload) <= 4:
            offset_field = payload.ljust(4, b"\0")
        else:
            offset_field = struct.pack(">i", header_size + len(data))
            data += payload
        directory += name.encode("ascii") + struct.pack(">ihhii", number, etype, esize, count, len(payload))
        directory += offset_field + struct.pack(">i", 0)
    dir_offset = header_size + len(data)
    header = b"ABIF" + struct.pack(">h", 101) + b"tdir" + struct.pack(
        ">ihhiii", 1, 1023, 28, len(entries), len(directory), dir_offset) + struct.pack(">i", 0)
    header = header.ljust(header_size, b"\xff")
    return header + data + directory


def check_abif(path, read):
    try:
        from Bio import SeqIO
    except ImportError:
        return
    record = SeqIO.read(path, "abi")
    assert str(record.seq) == read, "the trace reads back differently"


# ---- the example files ------------------------------------------------------

def general(rng):
    files = {}
    _, rows = simulate(rng, "dna", names("Chloroplast", 12), 720, 0.15)
    files["Chloroplast_Arvidsson.vex"] = native_sequences(
        "Simulated chloroplast spacer sequences", "dna", add_gaps(rng, rows),
        description="Twelve simulated chloroplast sequences for practising alignment and distance analyses")
    _, rows = simulate(rng, "dna", names("Contig", 8), 400, 0.05)
    files["Contigs.vex"] = native_sequences("Simulated overlapping contigs", "dna", add_gaps(rng, rows, 5))
    _, rows = simulate(rng, "dna", names("Crab", 14), 560, 0.2)
    files["Crab_rRNA.vex"] = native_sequences("Simulated crab ribosomal RNA", "dna", add_gaps(rng, rows))
    _, rows = simulate(rng, "dna", names("Dloop", 16), 480, 0.3)
    files["Dloop_Mwangi.vex"] = native_sequences("Simulated mitochondrial D-loop sequences", "dna", rows)
    _, rows = simulate(rng, "dna", names("Taxon", 10), 900, 0.2)
    taxa, d = jc_distances(rows)
    files["Distance_Data.vex"] = native_distances("Distances between ten simulated taxa", taxa, d)
    _, rows = simulate(rng, "coding", names("Adh", 11), 768, 0.1)
    files["Drosophila_Adh.vex"] = native_sequences(
        "Simulated alcohol dehydrogenase coding sequences", "coding", rows, code="Standard",
        genes=[("Adh_exon1", 384), ("Adh_exon2", 384)])
    _, rows = simulate(rng, "coding", names("HLA", 3), 270, 0.08)
    files["HLA-3Seq.vex"] = native_sequences("Three simulated HLA coding sequences", "coding", rows, code="Standard")
    _, rows = simulate(rng, "protein", names("hsp20", 9), 160, 0.3)
    rows = add_gaps(rng, rows)
    files["hsp20.vex"] = native_sequences("Simulated heat-shock protein 20 sequences", "protein", rows)
    files["hsp20.fas"] = fasta([(n, s.replace("-", "")) for n, s in rows])
    _, rows = simulate(rng, "dna", names("Human", 15), 600, 0.02)
    taxa, d = jc_distances(rows)
    files["Hum_Dist.vex"] = native_distances("Distances between fifteen simulated human samples", taxa, d)
    taxa = names("Species", 8)
    tree, rows = simulate(rng, "coding", taxa, 900, 0.15, code="Vertebrate Mitochondrial")
    files["mtCDNA.vex"] = native_sequences("Simulated mitochondrial coding sequences", "coding", rows,
                                           code="Vertebrate Mitochondrial")
    files["mtCDNA.nwk"] = newick(tree) + "\n"
    files["mtCDNACalibration.txt"] = (
        "!MRCA='split_1' TaxonA='%s' TaxonB='%s' MinTime=12.5 MaxTime=18.0 calibrationName='first split';\n"
        "!NodeName='root' MinTime=40 MaxTime=60;\n" % (taxa[0], taxa[1]))
    files["NewickTree.nwk"] = newick(random_tree(rng, names("Taxon", 12))) + "\n"
    species = ["Species_%s" % c for c in "ABCDE"]
    files["species_tree.nwk"] = newick(random_tree(rng, species), lengths=False) + "\n"
    genes, mapping = [], []
    for s in species:
        for copy in (1, 2):
            g = "%s_gene%d" % (s, copy)
            genes.append(g)
            mapping.append("%s=%s" % (g, s))
    files["gene_tree.nwk"] = newick(random_tree(rng, genes)) + "\n"
    files["taxa_to_species_map.txt"] = "\n".join(mapping) + "\n"
    return files


BOOK_KINDS = {
    # file name: (kind, taxa, sites); every other .vex file is nucleotide data
    "Pg041_Chap_03_Exp_01_Data.vex": ("coding", 8, 450),
    "Pg059_Chap_04_Exp_01_Data.vex": ("protein", 10, 200),
    "Pg068_Chap_04_Fig_02_Data.vex": ("distance", 7, 600),
    "Pg090_Chap_06_Exp_01_Data.vex": ("coding", 12, 600),
    "Pg117_Chap_07_Fig_01_Tree.vex": ("distance", 6, 500),
    "Pg151_Chap_08_Exp_01_Data.vex": ("coding", 9, 540),
    "Pg174_Chap_09_Exp_01_Data.vex": ("protein", 12, 240),
    "Pg195_Chap_10_Exp_01_Data.vex": ("coding", 10, 390),
    "Pg226_Chap_11_Exp_03_Data.vex": ("protein", 8, 180),
    "Pg253_Chap_12_Exp_01_Data.vex": ("coding", 14, 630),
}

BOOK_README = """Book examples
=============

The files of this folder are simulated data sets for the worked examples of a
textbook on molecular evolution and phylogenetics. Their names say where each
example belongs:

  Pg<page>_Chap_<chapter>_<Exp|Fig>_<number>_<role>.<extension>

  Pg024          the page of the book, three digits
  Chap_02        the chapter, two digits
  Exp_01/Fig_02  a worked example or a figure, two digits
  Data, Tree     the role of the file: the data set, or the tree it uses;
                 the last chapter's allele-frequency files carry two species
                 codes (Ppa, Ptr) instead

Extensions: .vex are data files of this program (sequences or distances),
.nwk are Newick trees, .GZF are gzip-compressed copies of the data file of
the same example, and .dat are tables of allele frequencies (one locus a
line: locus, allele and its frequency).
"""


def allele_table(rng, loci=20):
    lines = ["# locus\tallele\tfrequency"]
    for locus in range(1, loci + 1):
        n = rng.randint(2, 5)
        weights = [rng.random() + 0.05 for _ in range(n)]
        total = sum(weights)
        for allele, w in enumerate(weights, 1):
            lines.append("Locus_%02d\t%d\t%.4f" % (locus, allele, w / total))
    return "\n".join(lines) + "\n"


def book(rng, file_names):
    files = {}
    trees = {}
    for name in file_names:
        base, ext = name.rsplit(".", 1)
        if ext != "vex":
            continue
        kind, taxa, sites = BOOK_KINDS.get(name, ("dna", 10 + len(files) % 7, 360 + 30 * (len(files) % 9)))
        title = "Simulated data for %s" % base.replace("_", " ")
        taxon_names = names("Seq", taxa)
        if kind == "distance":
            _, rows = simulate(rng, "dna", taxon_names, sites, 0.2)
            t, d = jc_distances(rows)
            files[name] = native_distances(title, t, d)
            continue
        tree, rows = simulate(rng, kind, taxon_names, sites, 0.2)
        trees[base] = tree
        groups = {n: ("Group_A" if i < taxa // 2 else "Group_B") for i, n in enumerate(taxon_names)}
        files[name] = native_sequences(title, kind, rows, code="Standard" if kind == "coding" else None,
                                       groups=groups)
    files["Pg212_Chap_11_Exp_01_Tree.nwk"] = newick(trees["Pg212_Chap_11_Exp_01_Data"]) + "\n"
    files["Pg219_Chap_11_Exp_02_Data.nwk"] = newick(trees["Pg219_Chap_11_Exp_02_Data"]) + "\n"
    for base in ("Pg212_Chap_11_Exp_01_Data", "Pg219_Chap_11_Exp_02_Data"):
        # mtime=0 keeps the compressed bytes the same on every run.
        files[base + ".GZF"] = gzip.compress(files[base + ".vex"].encode("utf-8"), mtime=0)
    for name in ("Pg273_Chap_13_Exp_01_Data.dat", "Pg282_Chap_13_Exp_02_Ppa.dat", "Pg282_Chap_13_Exp_02_Ptr.dat"):
        files[name] = allele_table(rng)
    files["README.txt"] = BOOK_README
    return files


BOOK_FILES = """Pg024_Chap_02_Exp_01_Data.vex Pg027_Chap_02_Exp_02_Data.vex Pg041_Chap_03_Exp_01_Data.vex
Pg059_Chap_04_Exp_01_Data.vex Pg066_Chap_04_Exp_02_Data.vex Pg067_Chap_04_Exp_03_Data.vex
Pg068_Chap_04_Fig_02_Data.vex Pg079_Chap_05_Fig_05_Data.vex Pg090_Chap_06_Exp_01_Data.vex
Pg092_Chap_06_Fig_02_Data.vex Pg102_Chap_06_Exp_02_Data.vex Pg109_Chap_06_Exp_03_Data.vex
Pg117_Chap_07_Fig_01_Data.vex Pg117_Chap_07_Fig_01_Tree.vex Pg121_Chap_07_Exp_01_Data.vex
Pg134_Chap_07_Exp_02_Data.vex Pg136_Chap_07_Exp_03_Data.vex Pg138_Chap_07_Exp_04_Data.vex
Pg151_Chap_08_Exp_01_Data.vex Pg156_Chap_08_Exp_02_Data.vex Pg158_Chap_08_Exp_03_Data.vex
Pg174_Chap_09_Exp_01_Data.vex Pg183_Chap_09_Fig_04_Data.vex Pg189_Chap_10_Fig_01_Data.vex
Pg195_Chap_10_Exp_01_Data.vex Pg200_Chap_10_Exp_02_Data.vex Pg204_Chap_10_Exp_03_Data.vex
Pg212_Chap_11_Exp_01_Data.GZF Pg212_Chap_11_Exp_01_Data.vex Pg212_Chap_11_Exp_01_Tree.nwk
Pg219_Chap_11_Exp_02_Data.GZF Pg219_Chap_11_Exp_02_Data.vex Pg219_Chap_11_Exp_02_Data.nwk
Pg226_Chap_11_Exp_03_Data.vex Pg253_Chap_12_Exp_01_Data.vex Pg258_Chap_12_Exp_02_Data.vex
Pg273_Chap_13_Exp_01_Data.dat Pg282_Chap_13_Exp_02_Ppa.dat Pg282_Chap_13_Exp_02_Ptr.dat README.txt""".split()


def prototyper(rng):
    """The template data of each data kind: 70 x 633 non-coding, 5 x 78 coding,
    70 x 211 protein, and distances between 70 taxa."""
    files = {}
    _, rows = simulate(rng, "dna", names("Seq", 70), 633, 0.2)
    files["nuc.vex"] = native_sequences("Prototyper template: nucleotide sequences", "dna", rows)
    _, rows = simulate(rng, "coding", names("Seq", 5), 78, 0.1)
    files["cnuc.vex"] = native_sequences("Prototyper template: coding sequences", "coding", rows, code="Standard")
    _, rows = simulate(rng, "protein", names("Seq", 70), 211, 0.3)
    files["prot.vex"] = native_sequences("Prototyper template: protein sequences", "protein", rows)
    _, rows = simulate(rng, "dna", names("Taxon", 70), 500, 0.2)
    taxa, d = jc_distances(rows)
    files["dist.vex"] = native_distances("Prototyper template: distances", taxa, d)
    return files


def main():
    for name, text in prototyper(random.Random(70)).items():
        write(os.path.join(ROOT, "resources", "Private", "prototyper", name), text)
    rng = random.Random(20261215)
    for name, text in general(rng).items():
        write(os.path.join(OUT, name), text)
    read_rng = random.Random(7)
    read = "".join(read_rng.choice("ACGT") for _ in range(300))
    abi_path = os.path.join(OUT, "ABI01.abi")
    with open(abi_path, "wb") as f:
        f.write(abif(read, read_rng))
    check_abif(abi_path, read)
    for name, content in book(rng, BOOK_FILES).items():
        path = os.path.join(BOOK, name)
        if isinstance(content, bytes):
            os.makedirs(BOOK, exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        else:
            write(path, content)


if __name__ == "__main__":
    main()
