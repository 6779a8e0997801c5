// Tree data as the tree control's node records: round trips and rooting on
// the outgroup.
#include "ReferenceTable.h"
#include "TestDataFiles.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/fpnode/FpNodeTreeDataAdapter.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

namespace {

// Tree is a clone owned here, because the list it was read into ends with Load. Names[k] is the
// taxon of leaf k; Tree stays null if the text could not be read.
struct TLoaded
{
    std::unique_ptr<TTreeData> Tree;
    QStringList Names;
};

TLoaded Load(const QString &ANewick, const QStringList &AOutgroup = {})
{
    TTreeList list;
    TLoaded result;
    if (!list.ImportFromNewick(ANewick, nullptr, false)) {
        ADD_FAILURE() << list.NewickImportError().toStdString();
        return result;
    }
    // The adapter is later given just the cloned tree, so the outgroup has to be set on the list
    // before the clone is taken.
    list.SetOutgroupMembers(AOutgroup);
    result.Names = list.OTUNames;
    result.Tree = list[0]->Clone();
    return result;
}

// The taxa of the root's second side, sorted.
QStringList SecondSide(const TTreeData &ATree, const QStringList &ANames)
{
    const int n = ATree.NoOfOTUs();
    QStringList taxa;
    // Ids below n are taxa, and id v from n upwards is the pair at NodeArray(v - n): with n = 5,
    // id 7 is pair 2. An explicit stack replaces recursion, and the order it yields does not
    // matter because the names are sorted.
    std::vector<int> stack{ATree.NodeArray(ATree.RootIndex()).des2};
    while (!stack.empty()) {
        const int v = stack.back();
        stack.pop_back();
        if (v < n) {
            taxa << ANames[v];
            continue;
        }
        stack.push_back(ATree.NodeArray(v - n).des1);
        stack.push_back(ATree.NodeArray(v - n).des2);
    }
    taxa.sort();
    return taxa;
}

} // namespace

TEST(FpNodeTreeDataAdapter, RandomApeTreesComeBackUnchanged)
{
    for (const int n : {5, 17, 60}) {
        SCOPED_TRACE(n);
        TLoaded t =
            Load(ReadTestDataLines(QStringLiteral("divtime/rtree_%1.nwk").arg(n)).join(QString()));
        ASSERT_TRUE(t.Tree);
        t.Tree->SetIsSE(true);
        // A tree of n taxa has 2n - 1 nodes, and all but the root carry a branch: 8 for n = 5. A
        // different error for each makes mixed-up nodes show.
        for (int k = 0; k < 2 * n - 2; ++k)
            t.Tree->SetSE(k, 0.001 * k);
        TFpNodeTreeDataAdapter adapter;
        adapter.SetTreeData(*t.Tree);
        EXPECT_EQ(adapter.NoOfNodes(), 2 * n - 1);
        EXPECT_TRUE(adapter.isBLen && adapter.isSE);
        EXPECT_EQ(adapter.isStats, t.Tree->isStats());
        TTreeData back(n, false, false, false);
        adapter.GetTreeData(back);
        EXPECT_TRUE(back.Identical(*t.Tree));
        for (int k = 0; k < 2 * n - 2; ++k) {
            // Compared exactly, since the values should pass through the node records without
            // arithmetic.
            EXPECT_EQ(back.BLen(k), t.Tree->BLen(k));
            EXPECT_EQ(back.SE(k), t.Tree->SE(k));
        }
    }
}

TEST(FpNodeTreeDataAdapter, RootingPutsTheOutgroupSecond)
{
    struct TCase
    {
        const char *newick;
        QStringList outgroup;
        bool unchanged;
    };
    // In the first tree the outgroup is already second; in the second the two sides must swap; in
    // the third o sits beside a, deep in the first side, so the root itself has to move to o's
    // branch.
    const TCase cases[] = {
        {"(((a:1,b:1):1,c:2):1,(o:1,p:1):1);", {"o", "p"}, true},
        {"((o:1,p:1):1,((a:1,b:1):1,c:2):1);", {"o", "p"}, false},
        {"(((a:1,o:1):1,c:2):1,(b:1,d:1):1);", {"o"}, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.newick);
        TLoaded t = Load(QString::fromLatin1(c.newick), c.outgroup);
        // Moving the root splits one branch and joins two others, so the sum must stay the same, 9
        // for the third tree. The halves may round, hence the small tolerance below.
        const double totalLength = t.Tree->SBL();
        TFpNodeTreeDataAdapter adapter;
        adapter.SetTreeData(*t.Tree);
        adapter.RootOnOutgroup();
        TTreeData back(t.Tree->NoOfOTUs(), false, false, false);
        adapter.GetTreeData(back);
        QStringList outgroup = c.outgroup;
        outgroup.sort();
        EXPECT_EQ(SecondSide(back, t.Names), outgroup);
        EXPECT_NEAR(back.SBL(), totalLength, 1e-12);
        if (c.unchanged) {
            EXPECT_TRUE(back.Identical(*t.Tree));
        }
    }
}

TEST(FpNodeTreeDataAdapter, RefusesPairsThatDoNotFormOneTree)
{
    TTreeData tree(3, false, false, false);
    // Three taxa take two pairs, with ids 3 and 4. Here taxon 0 has two parents and neither pair
    // refers to the other, so there is no single root.
    tree.NodeArray(0) = TNodeInfo{0, 1};
    tree.NodeArray(1) = TNodeInfo{0, 2};
    TFpNodeTreeDataAdapter adapter;
    try {
        adapter.SetTreeData(tree);
        FAIL() << "no error";
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Invalid internal tree structure"));
    }
}
