#pragma once

// Trees for the tree-control tests: read from Newick text into a control,
// and the names of the taxa below a node the way the peer scripts write them.

#include "ReferenceTable.h"
#include "datamodel/SimpleTreeNode.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "treecontrol/TreeCustomControl.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace tctest {

inline QString DataPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/treecontrol/") + AName;
}

inline QStringList FixtureTrees()
{
    QFile file(DataPath(QStringLiteral("trees.nwk")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Loads a Newick tree into the control, optionally with an outgroup, and
// builds it. With ANoAutoRoot the root of the text is kept.
inline void LoadNewick(TTreeCustomControl &ATree, const QString &ANewick, bool ANoAutoRoot,
                       const QStringList &AOutgroup = {})
{
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(ANewick, nullptr, false))
        << list.NewickImportError().toStdString();
    TTreeData &data = *list.Items(0);
    for (int t = 0; t < list.NoOfOTUs(); ++t)
        data.SetIsOutgroupMember(t, AOutgroup.contains(list.OTUName(t)));
    ATree.NoAutoRoot = ANoAutoRoot;
    ATree.InitTree(data.NoOfOTUs());
    ATree.FillNodesFromTreeData(data, list.OTUNames);
    ATree.BuildTree();
}

inline QStringList TipsBelow(const TNode *ANode)
{
    QStringList names;
    for (const TNode *p : PreOrder(const_cast<TNode *>(ANode)))
        if (p->IsOTU)
            names << p->Name;
    names.sort();
    return names;
}

inline QString Clade(const TNode *ANode)
{
    return TipsBelow(ANode).join(QLatin1Char(','));
}

inline int NodeByName(const TTreeCustomControl &ATree, const QString &AName)
{
    return ATree.FindOTUByName(AName);
}

// Distance along the branches between two nodes of the control.
inline double PathLength(const TNode *A, const TNode *B)
{
    std::vector<const TNode *> up;
    for (const TNode *p = A; p; p = p->Anc)
        up.push_back(p);
    double fromB = 0.0;
    const TNode *meet = B;
    while (std::find(up.begin(), up.end(), meet) == up.end()) {
        fromB += meet->BranchLength;
        meet = meet->Anc;
    }
    double fromA = 0.0;
    for (const TNode *p = A; p != meet; p = p->Anc)
        fromA += p->BranchLength;
    return fromA + fromB;
}

// Every clade (taxon set of an internal node) of the control's tree.
inline QStringList Clades(const TTreeCustomControl &ATree)
{
    QStringList clades;
    for (int i = ATree.NoOfOTUs() + 1; i <= ATree.GetNoOfNodes(); ++i)
        clades << Clade(ATree.Node[i]);
    clades.sort();
    return clades;
}

// A caterpillar tree ((((1,2),3),4)...,n) with branch lengths, as tree data.
inline std::unique_ptr<TTreeData> Caterpillar(int n)
{
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    int previous = 0;
    for (int k = 0; k < n - 1; ++k) {
        tree->NodeArray(k) = TNodeInfo{previous, k + 1};
        previous = n + k;
    }
    for (int v = 0; v < 2 * n - 2; ++v)
        tree->SetBLen(v, 0.01 + 0.001 * (v % 7));
    return tree;
}

// Builds the caterpillar of n taxa in the control (rooted at its midpoint).
inline void LoadCaterpillar(TTreeCustomControl &ATree, int n)
{
    auto data = Caterpillar(n);
    ATree.InitTree(n);
    ATree.FillNodesFromTreeData(*data, {});
    ATree.BuildTree();
}

} // namespace tctest
