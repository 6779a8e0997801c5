#!/bin/sh
# Reads the explorer's NEXUS and FASTA exports (names.nexus, names.fas) with
# dendropy, Biopython and ape, and writes what each reader got to
# names_peers.txt: reader, row, name, sequence, tab-separated.
# Needs python3-dendropy, python3-biopython and r-cran-ape.
set -eu
cd "$(dirname "$0")"
out=names_peers.txt
{
echo "# made by read_with_peers.sh: reader, row, name, sequence"
/usr/bin/python3 - <<'PY'
import dendropy
from Bio import SeqIO
from Bio.Nexus import Nexus

m = dendropy.DataSet.get(path="names.nexus", schema="nexus").char_matrices[0]
for i, taxon in enumerate(m.taxon_namespace):
    print("dendropy\t%d\t%s\t%s" % (i, taxon.label, m[taxon].symbols_as_string()))
n = Nexus.Nexus("names.nexus")
for i, name in enumerate(n.taxlabels):
    print("biopython-nexus\t%d\t%s\t%s" % (i, name, str(n.matrix[name])))
for i, record in enumerate(SeqIO.parse("names.fas", "fasta")):
    print("biopython-fasta\t%d\t%s\t%s" % (i, record.description, str(record.seq)))
PY
Rscript -e 'suppressMessages(library(ape)); x <- read.nexus.data("names.nexus");
for (i in seq_along(x)) cat("ape", i - 1, names(x)[i], paste(x[[i]], collapse = ""), sep = "\t", fill = FALSE, "\n")' |
  sed 's/\t$//'
} > "$out"
