#pragma once

// A tree compared with a peer's as its splits: each edge as the pattern of
// taxa below it (taxon 0 on the '0' side) with its length; the two root
// edges of a rooted tree are one split.
#include "ReferenceTable.h"

#include "datamodel/TreeData.h"

#include <QString>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using TSplits = std::map<QString, double>;

inline TSplits SplitsOf(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::vector<QString> below(size_t(2 * n - 1));
    for (int v = 0; v < n; ++v) {
        below[size_t(v)] = QString(n, QLatin1Char('0'));
        below[size_t(v)][v] = QLatin1Char('1');
    }
    for (int k = 0; k < n - 1; ++k) {
        const TNodeInfo &p = ATree.NodeArray(k);
        QString s = below[size_t(p.des1)];
        for (int t = 0; t < n; ++t)
            if (below[size_t(p.des2)][t] == QLatin1Char('1'))
                s[t] = QLatin1Char('1');
        below[size_t(n + k)] = s;
    }
    TSplits splits;
    for (int v = 0; v < 2 * n - 2; ++v) {
        QString s = below[size_t(v)];
        if (s[0] == QLatin1Char('1'))
            for (int t = 0; t < n; ++t)
                s[t] = s[t] == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
        splits[s] += ATree.BLen(v);
    }
    return splits;
}

// The splits of a reference table: "split, length" rows when AFields is 2,
// else "case, tree, split, length" rows of ACase and ATree.
inline TSplits ReferenceSplits(const QString &AFile, int AFields, const QString &ACase = {},
                               const QString &ATree = {})
{
    TSplits splits;
    for (const QStringList &row : ReadReferenceTable(AFile, AFields)) {
        if (AFields == 2)
            splits[row[0]] = row[1].toDouble();
        else if (row[0] == ACase && row[1] == ATree)
            splits[row[2]] = row[3].toDouble();
    }
    return splits;
}

// Same splits (no Robinson-Foulds difference) and lengths within ATolerance.
inline void ExpectSameTree(const TSplits &AActual, const TSplits &AExpected, double ATolerance)
{
    ASSERT_FALSE(AExpected.empty());
    EXPECT_EQ(AActual.size(), AExpected.size());
    for (const auto &[split, length] : AExpected) {
        const auto it = AActual.find(split);
        if (it == AActual.end()) {
            ADD_FAILURE() << "split missing: " << split.toStdString();
            continue;
        }
        EXPECT_NEAR(it->second, length, ATolerance) << split.toStdString();
    }
}
