#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class TTreeData;

// The simulated alignments under tests/data/parsimony: the sequences of taxa
// T0, T1, ... in taxon order.
QStringList ParsimonyFixture(const QString &ACase);
bool IsProteinFixture(const QString &ACase);
QStringList TaxonNames(int n);
// Tree ATree of a case from trees.nwk, as a rooted binary tree.
std::unique_ptr<TTreeData> ParsimonyFixtureTree(const QString &ACase, int ATree);
// A tree from Newick text over taxa T0 .. Tn-1.
std::unique_ptr<TTreeData> TreeOfNewick(const QString &ANewick, int n);

// The rows the sequence data set prepares: nucleotide bytes (A 1, T 2, C 4,
// G 8, ambiguity letters as unions, anything else 255) or native 32-bit
// amino-acid sets (anything else 0x0FFFFFFF).
std::vector<QByteArray> EncodedRows(const QStringList &ASeqs, bool AIsNuc);

// A plain Fitch length of a rooted tree on per-taxon state sets (one vector
// per taxon), each site counted with its weight (1 without weights); the
// slow reference the engine is checked against.
int ReferenceFitchLength(const TTreeData &ATree, const std::vector<std::vector<std::uint32_t>> &ACodes,
                         const std::vector<int> &AWeights = {});
