/*
 * Supplies the parsimony tests with fixture sequences, trees and a slow, independent tree length.
 * Sequences come from a FASTA file per case and trees from a shared Newick table, with the taxa
 * T0, T1 and so on tying the two together by number. Problems with the data are reported as
 * non-fatal test failures, so the functions go on and may return an empty list or a null tree.
 */
#include "ParsimonyTestData.h"

#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treesearch/MPSitePatterns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

QStringList TaxonNames(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QStringLiteral("T%1").arg(i);
    return names;
}

QStringList ParsimonyFixture(const QString &ACase)
{
    const QStringList lines =
        ReadTestDataLines(QStringLiteral("parsimony/") + ACase + QStringLiteral(".fasta"));
    EXPECT_FALSE(lines.isEmpty()) << ACase.toStdString();
    // Keyed by number so that T10 follows T9, where sorting by name would put it after T1.
    std::map<int, QString> byTaxon;
    int current = -1;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('>')))
            current = line.mid(2).toInt();
        else if (current >= 0)
            byTaxon[current] += line.trimmed();
    }
    QStringList seqs;
    for (const auto &[t, seq] : byTaxon)
        seqs << seq;
    return seqs;
}

bool IsProteinFixture(const QString &ACase)
{
    return ACase.startsWith(QStringLiteral("prot"));
}

std::unique_ptr<TTreeData> TreeOfNewick(const QString &ANewick, int n)
{
    TTreeList list;
    const QStringList names = TaxonNames(n);
    EXPECT_TRUE(list.ImportFromNewick(ANewick, &names, false)) << ANewick.toStdString();
    if (list.NoOfTrees() == 0)
        return nullptr;
    // The list is local, so the caller gets a copy of its own.
    return list.Items(0)->Clone();
}

std::unique_ptr<TTreeData> ParsimonyFixtureTree(const QString &ACase, int ATree)
{
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("parsimony/trees.nwk"), 3))
        if (row[0] == ACase && row[1].toInt() == ATree)
            return TreeOfNewick(row[2], int(ParsimonyFixture(ACase).size()));
    ADD_FAILURE() << "no tree " << ATree << " of " << ACase.toStdString();
    return nullptr;
}

// Needs one code vector per taxon, all as long as the first, and one weight per site unless the
// weights are empty.
int ReferenceFitchLength(const TTreeData &ATree,
                         const std::vector<std::vector<std::uint32_t>> &ACodes,
                         const std::vector<int> &AWeights)
{
    const int n = ATree.NoOfOTUs();
    const size_t sites = ACodes.front().size();
    int length = 0;
    std::vector<std::uint32_t> set(size_t(2 * n - 1));
    for (size_t s = 0; s < sites; ++s) {
        const int w = AWeights.empty() ? 1 : AWeights[s];
        for (int t = 0; t < n; ++t)
            set[size_t(t)] = ACodes[size_t(t)][s];
        // Internal node n + k joins pair k; children come first in a
        // tree whose pairs are listed bottom-up, so repeat until settled.
        std::vector<bool> done(size_t(2 * n - 1), false);
        for (int t = 0; t < n; ++t)
            done[size_t(t)] = true;
        int remaining = n - 1;
        // Each pass settles at least one pair as long as the pairs form a proper tree; a cycle
        // would keep the loop from ending.
        while (remaining > 0) {
            for (int k = 0; k < n - 1; ++k) {
                const int v = n + k;
                const TNodeInfo &p = ATree.NodeArray(k);
                if (done[size_t(v)] || !done[size_t(p.des1)] || !done[size_t(p.des2)])
                    continue;
                const std::uint32_t a = set[size_t(p.des1)], b = set[size_t(p.des2)];
                // Common states cost nothing; otherwise the union is kept for one weighted change.
                // Codes 1, 4, 1, 4 on ((0,1),(2,3)) give 5 twice with a change each, then 5 & 5 =
                // 5, so the length is 2.
                if ((a & b) != 0) {
                    set[size_t(v)] = a & b;
                } else {
                    set[size_t(v)] = a | b;
                    length += w;
                }
                done[size_t(v)] = true;
                --remaining;
            }
        }
    }
    return length;
}
