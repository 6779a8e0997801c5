/*
 * Builds the trees the divergence-time tests run on, read from Newick or laid out pair by pair,
 * and finds a node by the taxa below it. CladeOf compares sorted, joined names through CladeKey,
 * so neither the order of children nor that of the wanted taxa matters.
 */
#include "ReltimeTestSupport.h"

#include "datamodel/TreeList.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/ReltimeInternals.h"

#include <gtest/gtest.h>

TTestTree TreeFromNewick(const QString &ANewick, const QStringList &AOutgroup)
{
    TTreeList list;
    TTestTree result;
    if (!list.ImportFromNewick(ANewick, nullptr, false)) {
        // The failure is recorded without stopping the test, and the caller gets a null Tree.
        ADD_FAILURE() << "Newick not read: " << list.NewickImportError().toStdString();
        return result;
    }
    list.SetOutgroupMembers(AOutgroup);
    result.Names = list.OTUNames;
    result.Tree = list[0]->Clone();
    return result;
}

QString CladeKey(const TRelDatreeNode *ANode, const QStringList &ANames)
{
    QStringList taxa;
    for (const TRelDatreeNode *N : PreOrder(ANode))
        if (N->IsOtu())
            taxa << ANames.value(N->index);
    taxa.sort();
    return taxa.join(QLatin1Char(','));
}

TRelDatreeNode *CladeOf(const TReltimeComputer &AComputer, const QStringList &ANames,
                        const QStringList &ATaxa)
{
    QStringList wanted = ATaxa;
    wanted.sort();
    const QString key = wanted.join(QLatin1Char(','));
    for (int i = 0; i < AComputer.GetNodeCount(); ++i)
        if (CladeKey(AComputer.GetNode(i), ANames) == key)
            return AComputer.GetNode(i);
    return nullptr;
}

std::unique_ptr<TTreeData> CaterpillarTree(int n)
{
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    tree->NodeArray(0) = {0, 1};
    // Pair k is node n + k, so each pair joins the node before it with taxon k + 1: n = 4 gives
    // {0,1}, {4,2}, {5,3}.
    for (int k = 1; k < n - 1; ++k)
        tree->NodeArray(k) = {n + k - 1, k + 1};
    for (int v = 0; v < 2 * n - 2; ++v)
        tree->SetBLen(v, 0.01 * (1 + v % 7));
    tree->SetIsOutgroupMember(n - 1, true);
    return tree;
}
