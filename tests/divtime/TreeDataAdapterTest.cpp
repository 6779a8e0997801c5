// Tree data as linked plain nodes: loading, writing back, pruning, outgroup
// marks and nested trees, with random ape trees as the round-trip check.
#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "ReltimeTestSupport.h"
#include "TestDataFiles.h"

#include "datamodel/TreeList.h"
#include "divtime/TreeDataAdapter.h"

#include <QHash>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Path lengths between every two taxa of a tree, keyed "a|b" with a < b.
QHash<QString, double> PatristicDistances(const TTreeData &ATree, const QStringList &ANames)
{
    const int n = ATree.NoOfOTUs();
    const std::vector<int> parents = ATree.Parents();
    // Maps v and each node above it to its distance from v. The root is entered too, which
    // guarantees that two taxa share at least one node.
    auto pathToRoot = [&](int v) {
        QHash<int, double> up;
        double sum = 0.0;
        for (int p = v; p >= 0; p = parents[size_t(p)]) {
            up.insert(p, sum);
            sum += parents[size_t(p)] >= 0 ? ATree.BLen(p) : 0.0;
        }
        return up;
    };
    QHash<QString, double> result;
    for (int a = 0; a < n; ++a) {
        const QHash<int, double> upA = pathToRoot(a);
        for (int b = 0; b < n; ++b) {
            // Lets each pair through once, smaller name first, and skips a taxon paired with
            // itself.
            if (!(ANames[a] < ANames[b]))
                continue;
            double sum = 0.0;
            int p = b;
            // Climbs from b to the first node that also lies above a, where the two paths meet. In
            // ((a:0.1,b:0.2):0.05,c:0.3), c climbs 0.3 to the root, which is 0.15 from a, so a|c
            // is 0.45.
            while (!upA.contains(p)) {
                sum += ATree.BLen(p);
                p = parents[size_t(p)];
            }
            result.insert(ANames[a] + QLatin1Char('|') + ANames[b], sum + upA.value(p));
        }
    }
    return result;
}

QString CladeText(TSimpleTreeNode *ANode)
{
    std::vector<TSimpleTreeNode *> taxa;
    TSimpleTreeDataAdapter::CollectTaxa(ANode, taxa);
    QStringList names;
    for (const TSimpleTreeNode *t : taxa)
        names << t->TaxonName;
    names.sort();
    return names.join(QLatin1Char(','));
}

// Whole-number lengths as the Newick writer gives them (8 decimals).
QString WithFixedLengths(const char *ANewick)
{
    // Works for whole numbers only: ":4" becomes ":4.00000000", but ":0.5" would turn into
    // ":0.00000000.5".
    return QString::fromLatin1(ANewick).replace(QRegularExpression(QStringLiteral(":(\\d+)")),
                                                QStringLiteral(":\\1.00000000"));
}

} // namespace

TEST(SimpleTreeDataAdapter, RandomApeTreesComeBackWithTheirTopologyAndLengths)
{
    for (const int n : {5, 17, 60}) {
        SCOPED_TRACE(n);
        const QStringList text = ReadTestDataLines(QStringLiteral("divtime/rtree_%1.nwk").arg(n));
        ASSERT_FALSE(text.isEmpty());
        TTestTree t = TreeFromNewick(text.join(QString()));
        ASSERT_TRUE(t.Tree);
        const auto reference =
            ReadReferenceTable(QStringLiteral("divtime/rtree_%1_dist.tsv").arg(n), 3);
        // The table must hold every pair of taxa once, 10 rows for 5 taxa, or the loop below would
        // pass with pairs unchecked.
        ASSERT_EQ(int(reference.size()), n * (n - 1) / 2);
        for (const bool keepRootBranches : {true, false}) {
            TSimpleTreeDataAdapter adapter;
            adapter.SetTreeDataWithNames(*t.Tree, keepRootBranches, t.Names);
            ASSERT_EQ(adapter.NoOfNodes(), 2 * n - 1);
            // The total holds in both modes, since merging only shifts length from one root branch
            // to the other.
            EXPECT_NEAR(adapter.SumOfBranchLengths(), t.Tree->SBL(), 1e-9);
            TTreeData back(n, true, false, false);
            adapter.WriteTreeData(back);
            // Merged root branches differ from the original ones, so exact identity is only asked
            // for when they are kept.
            if (keepRootBranches) {
                EXPECT_TRUE(back.Identical(*t.Tree));
            }
            // Merging the root branches moves the root, not a path length.
            const QHash<QString, double> ours = PatristicDistances(back, t.Names);
            for (const QStringList &row : reference) {
                // The default of -1 makes a missing pair fail the comparison instead of passing as
                // a zero distance. The key finds its entry only if the row gives the smaller name
                // first.
                EXPECT_NEAR(ours.value(row[0] + QLatin1Char('|') + row[1], -1.0), row[2].toDouble(),
                            2e-6)
                    << row.join(QLatin1Char(' ')).toStdString();
            }
        }
    }
}

TEST(SimpleTreeDataAdapter, LoadingMergesRootBranchesAndClampsNegativeLengths)
{
    TTestTree t = TreeFromNewick(QStringLiteral("((a:0.1,b:-0.05):0.2,c:0.3);"));
    TSimpleTreeDataAdapter adapter;
    // false asks for merged root branches, so 0.2 and 0.3 become 0 and 0.5. The -0.05 of b is
    // raised to 0, while a keeps its 0.1.
    adapter.SetTreeData(*t.Tree, false);
    TTreeData back(3, true, false, false);
    adapter.WriteTreeData(back);
    const int root = back.RootIndex();
    const TNodeInfo &pair = back.NodeArray(root);
    EXPECT_DOUBLE_EQ(back.BLen(pair.des1), 0.0);
    EXPECT_DOUBLE_EQ(back.BLen(pair.des2), 0.5);
    EXPECT_DOUBLE_EQ(back.BLen(t.Names.indexOf(QStringLiteral("b"))), 0.0);
    EXPECT_DOUBLE_EQ(back.BLen(t.Names.indexOf(QStringLiteral("a"))), 0.1);
    // Levels count up from the cherries.
    EXPECT_EQ(adapter.Root()->Depth, 1);
}

TEST(SimpleTreeDataAdapter, RefusesPairsThatDoNotFormOneBinaryTree)
{
    // With four taxa, pair k is node 4 + k, so valid numbers run from 0 to 6. In the last case
    // nodes 5 and 6 name each other, while node 4 with taxa 0 and 1 hangs apart from them.
    const std::vector<std::vector<TNodeInfo>> broken = {
        {{0, 1}, {0, 2}, {3, 4}}, // a taxon with two parents
        {{0, 1}, {2, 3}, {6, 4}}, // a pair naming its own node
        {{0, 1}, {2, 3}, {4, 9}}, // a node beyond the tree
        {{0, 1}, {2, 6}, {3, 5}}, // a loop beside the tree
    };
    for (const auto &pairs : broken) {
        TTreeData tree(4, true, false, false);
        for (size_t k = 0; k < pairs.size(); ++k)
            tree.NodeArray(int(k)) = pairs[k];
        TSimpleTreeDataAdapter adapter;
        // The pairs can be stored in TTreeData as they are; the refusal is expected when the
        // adapter loads them.
        EXPECT_EQ(ErrorMessageOf([&] { adapter.SetTreeData(tree, true); }),
                  QStringLiteral("Invalid internal tree structure"));
    }
}

TEST(SimpleTreeDataAdapter, RemoveTaxaPrunesAndReportsUnknownNames)
{
    TTestTree t = TreeFromNewick(QStringLiteral("(((a:1,b:2):3,c:4):5,d:6);"));
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeDataWithNames(*t.Tree, true, t.Names);
    // The unknown x makes the result false, yet b is still removed. Its tip and its parent both
    // go, which takes the tree from 7 nodes to 5.
    EXPECT_FALSE(adapter.RemoveTaxa({QStringLiteral("x"), QStringLiteral("b")}));
    ASSERT_EQ(adapter.NoOfOTUs(), 3);
    ASSERT_EQ(adapter.NoOfNodes(), 5);
    // b's sister a takes the parent's place and its branch.
    TSimpleTreeNode *a = adapter.FindNodeByName(QStringLiteral("a"));
    ASSERT_TRUE(a);
    // The branch of a, 1, is joined with that of the removed parent, 3.
    EXPECT_DOUBLE_EQ(a->BranchLength, 4.0);
    for (int i = 0; i < adapter.NoOfNodes(); ++i)
        EXPECT_EQ(adapter.GetNodes()[size_t(i)]->NodeIndex, i);

    // A taxon below the root: its sister becomes the root with length 0.
    EXPECT_TRUE(adapter.RemoveTaxa({QStringLiteral("d")}));
    ASSERT_EQ(adapter.NoOfOTUs(), 2);
    EXPECT_EQ(CladeText(adapter.Root()), QStringLiteral("a,c"));
    EXPECT_DOUBLE_EQ(adapter.Root()->BranchLength, 0.0);
    // The target is sized for the two taxa that remain, not for the four loaded.
    TTreeData back(2, true, false, false);
    adapter.WriteTreeData(back);
    TTreeList scratch;
    QStringList names;
    adapter.GetNames(names);
    // c was never next to a removed node and keeps its 4. The 5 above the old (a,b,c) clade is
    // gone, as that clade is now the root.
    EXPECT_EQ(scratch.NewickOfTree(back, names), WithFixedLengths("(a:4,c:4);"));
}

TEST(SimpleTreeDataAdapter, OutgroupMarksFollowTheRootSides)
{
    // Three taxa on each side: the second side is marked.
    TTestTree t = TreeFromNewick(QStringLiteral("(((a,b),c),((d,e),f));"));
    TSimpleTreeDataAdapter adapter;
    adapter.SetOutgroupToSmallerRootSide(*t.Tree);
    QStringList marked;
    for (int i = 0; i < 6; ++i)
        if (t.Tree->IsOutgroupMember(i))
            marked << t.Names[i];
    marked.sort();
    EXPECT_EQ(marked, QStringList({"d", "e", "f"}));

    TTestTree u =
        TreeFromNewick(QStringLiteral("((a,(b,c)),(d,(e,(f,g))));"), {QStringLiteral("f")});
    adapter.SetTreeDataWithNames(*u.Tree, true, u.Names);
    // Only f is flagged, but the whole root side holding it is marked, so d, e and g are expected
    // as well.
    adapter.MarkOutgroupCluster();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(adapter.GetNodes()[size_t(i)]->Mark, QString("defg").contains(u.Names[i])) << i;

    // No outgroup, no cluster.
    TTestTree v = TreeFromNewick(QStringLiteral("((a,b),(c,d));"));
    adapter.SetTreeData(*v.Tree, true);
    adapter.MarkOutgroupCluster();
    // The adapter held the marked seven-taxon tree before this load, so this also shows that no
    // mark carries over.
    for (const auto &node : adapter.GetNodes())
        EXPECT_FALSE(node->Mark);
}

TEST(SimpleTreeDataAdapter, NestedTreesShrinkAroundTheFirstTaxon)
{
    TTestTree t = TreeFromNewick(QStringLiteral("((((t0:1,t1:1):1,t2:2):1,t3:3):1,t4:4);"));
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeDataWithNames(*t.Tree, true, t.Names);
    QStringList texts;
    std::vector<QStringList> names;
    auto trees = adapter.GenerateNestedTrees(texts, names);
    // The writer joins the root branches of an unrooted list into a trifurcation.
    EXPECT_EQ(texts, QStringList({WithFixedLengths("(((t0:1,t1:1):1,t2:2):1,t3:3,t4:5);"),
                                  WithFixedLengths("((t0:2,t2:2):1,t3:3,t4:5);"),
                                  WithFixedLengths("(t0:3,t3:3,t4:5);"),
                                  WithFixedLengths("(t0:4,t4:4);")}));
    ASSERT_EQ(trees.size(), 4u);
    EXPECT_EQ(names.back(), QStringList({"t0", "t4"}));

    // The first taxon's parent is the root: the tree twice.
    TTestTree u = TreeFromNewick(QStringLiteral("(t0:1,(t1:1,t2:1):1);"));
    adapter.SetTreeDataWithNames(*u.Tree, true, u.Names);
    // Cleared so that the entries compared below belong to this tree and not to the one before.
    texts.clear();
    names.clear();
    trees = adapter.GenerateNestedTrees(texts, names);
    ASSERT_EQ(trees.size(), 2u);
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_TRUE(trees[0]->Identical(*trees[1]));
}
