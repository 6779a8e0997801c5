#pragma once

// Helpers shared by the tree tests: the reference files that
// tests/data/trees/make_reference.sh writes, and the splits of a tree read
// the way the peer programs describe them (unrooted, each split named by
// the side without the first taxon in sorted order).

#include "AnalysisTestSupport.h"
#include "ReferenceTable.h"
#include "SessionBytes.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/SessionStream.h"

#include <QBuffer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace treetest {

inline QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/trees/") + AName;
}

inline QString ReadText(const QString &AName)
{
    QFile file(DataPath(AName));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

inline QString ReadTextFile(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The rows of a reference file of the tree fixtures.
inline std::vector<QStringList> ReadRows(const QString &AName, int AFieldCount)
{
    return ReadReferenceTable(QStringLiteral("trees/") + AName, AFieldCount);
}

inline QString SplitKey(QStringList AMembers, const QStringList &AAll)
{
    QStringList sorted = AAll;
    sorted.sort();
    QStringList side;
    if (AMembers.contains(sorted.first())) {
        for (const QString &name : AAll)
            if (!AMembers.contains(name))
                side.append(name);
    } else {
        side = AMembers;
    }
    side.sort();
    return side.join(QLatin1Char(','));
}

struct SplitInfo
{
    double length = 0.0;
    double support = 0.0;
};

struct UnrootedTree
{
    std::map<QString, SplitInfo> splits;
    std::map<QString, double> tips;
};

// The taxa below every node.
inline std::vector<QStringList> TaxaBelow(const TTreeList &AList, const TTreeData &T)
{
    const int n = T.NoOfOTUs();
    std::vector<QStringList> below(size_t(2 * n - 1));
    for (int t = 0; t < n; ++t)
        below[size_t(t)] = {AList.OTUName(t)};
    // Children are numbered before their parents in every tree these tests build.
    for (int k = 0; k < n - 1; ++k)
        below[size_t(n + k)] =
            below[size_t(T.NodeArray(k).des1)] + below[size_t(T.NodeArray(k).des2)];
    return below;
}

// Non-trivial splits with their lengths and supports; the extra nodes that
// stand for a multifurcation (statistic -1) are no splits; the two root
// branches are one.
inline UnrootedTree Describe(const TTreeList &AList, int ATree)
{
    const TTreeData &T = *AList.Items(ATree);
    const int n = T.NoOfOTUs();
    const std::vector<QStringList> below = TaxaBelow(AList, T);
    const QStringList &all = below[size_t(2 * n - 2)];
    const TNodeInfo root = T.NodeArray(n - 2);
    UnrootedTree result;
    for (int v = 0; v < 2 * n - 2; ++v) {
        const bool rootChild = v == root.des1 || v == root.des2;
        const int sibling = v == root.des1 ? root.des2 : root.des1;
        double length = T.BLen(v);
        if (rootChild)
            length += T.BLen(sibling);
        if (v < n) {
            result.tips[AList.OTUName(v)] = length;
            continue;
        }
        if (T.Stats(v) == -1.0 || below[size_t(v)].size() < 2 || below[size_t(v)].size() > n - 2)
            continue;
        const QString key = SplitKey(below[size_t(v)], all);
        if (rootChild && result.splits.count(key))
            continue;
        result.splits[key] = {length, T.Stats(v)};
    }
    return result;
}

} // namespace treetest
