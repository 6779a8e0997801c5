"""Writes NEXUS copies of dna.fasta, protein.fasta and tree.nwk with DendroPy
and Biopython. Run with Debian's interpreter: /usr/bin/python3 write_python_peers.py"""
import io

import dendropy
from Bio import AlignIO, Phylo
from Bio.Nexus import Nexus


def dendropy_files():
    taxa = dendropy.TaxonNamespace()
    dna = dendropy.DnaCharacterMatrix.get(path="dna.fasta", schema="fasta", taxon_namespace=taxa)
    tree = dendropy.Tree.get(path="tree.nwk", schema="newick", taxon_namespace=taxa,
                             rooting="force-rooted", preserve_underscores=True)
    data = dendropy.DataSet()
    data.attach_taxon_namespace(taxa)
    data.add_char_matrix(dna)
    trees = dendropy.TreeList(taxon_namespace=taxa)
    trees.append(tree)
    data.add_tree_list(trees)
    # TAXA, CHARACTERS and TREES blocks with titles and links.
    data.write(path="dendropy_taxa_characters_trees.nex", schema="nexus", translate_tree_taxa=True)
    # One DATA block and one TREES block without TRANSLATE.
    data.write(path="dendropy_simple.nex", schema="nexus", simple=True)
    protein = dendropy.ProteinCharacterMatrix.get(path="protein.fasta", schema="fasta")
    protein.write(path="dendropy_protein.nex", schema="nexus")


def biopython_files():
    for kind, molecule in (("dna", "DNA"), ("protein", "protein")):
        alignment = AlignIO.read(f"{kind}.fasta", "fasta")
        for record in alignment:
            record.annotations["molecule_type"] = molecule
        AlignIO.write(alignment, f"biopython_{kind}_sequential.nex", "nexus")
        # Biopython's own NEXUS writer also writes the interleaved layout.
        text = io.StringIO()
        AlignIO.write(alignment, text, "nexus")
        matrix = Nexus.Nexus(text.getvalue())
        matrix.write_nexus_data(f"biopython_{kind}_interleaved.nex", interleave=True)
    tree = Phylo.read("tree.nwk", "newick", rooted=True)
    Phylo.write(tree, "biopython_tree.nex", "nexus")


dendropy_files()
biopython_files()
