#pragma once

#include <QString>

class TAnalysisInfo;

// What a tree explorer's title names after the program's prefix: the kind of
// analysis and the data it ran on, "Tree Explorer: Neighbor Joining
// (D1.fasta)", or the file its trees were read from, "Tree Explorer:
// (tree40.nwk)"; folders are left out. A result without a data file (a gene
// tree read for the gene-duplication search) names the tree file it was given.
QString ResultWindowTitle(const TAnalysisInfo &AInfo, const QString &AActiveDataFile);
QString FileWindowTitle(const QString &AFileName);
