#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "datamodel/TreeData.h"
#include "treesearch/MPSitePatterns.h"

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
inline std::vector<QByteArray> EncodedRows(const QStringList &ASeqs, bool AIsNuc)
{
    std::vector<QByteArray> rows;
    for (const QString &seq : ASeqs) {
        QByteArray row;
        for (QChar c : seq) {
            if (AIsNuc) {
                const std::uint32_t set = TMPSitePatterns::NucleotideLetterSet(c);
                row.append(char(set == 15 ? 255 : set));
            } else {
                std::uint32_t set = TMPSitePatterns::AminoAcidLetterSet(c);
                if (set == 0xFFFFF)
                    set = 0x0FFFFFFF;
                char bytes[4];
                std::memcpy(bytes, &set, 4);
                row.append(bytes, 4);
            }
        }
        rows.push_back(row);
    }
    return rows;
}

// A plain Fitch length of a rooted tree on per-taxon state sets (one vector
// per taxon), each site counted with its weight (1 without weights); the
// slow reference the engine is checked against.
int ReferenceFitchLength(const TTreeData &ATree,
                         const std::vector<std::vector<std::uint32_t>> &ACodes,
                         const std::vector<int> &AWeights = {});

// "0,3,5" for the taxa below each node of the tree.
inline std::vector<QString> TaxaBelow(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<std::vector<int>> below(size_t(2 * n - 1));
    for (int t = 0; t < n; ++t)
        below[size_t(t)] = {t};
    bool changed = true;
    while (changed) {
        changed = false;
        for (int k = 0; k < n - 1; ++k) {
            auto &mine = below[size_t(n + k)];
            const auto &a = below[size_t(ATree.NodeArray(k).des1)];
            const auto &b = below[size_t(ATree.NodeArray(k).des2)];
            if (mine.empty() && !a.empty() && !b.empty()) {
                mine = a;
                mine.insert(mine.end(), b.begin(), b.end());
                std::sort(mine.begin(), mine.end());
                changed = true;
            }
        }
    }
    std::vector<QString> text;
    for (const auto &list : below) {
        QStringList parts;
        for (int t : list)
            parts << QString::number(t);
        text.push_back(parts.join(QLatin1Char(',')));
    }
    return text;
}
