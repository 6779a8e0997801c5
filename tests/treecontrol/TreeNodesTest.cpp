// The node routines: rerooting with branch splitting, the outgroup search,
// the two orderings, topology depths, and walks over very large trees.
#include "TreeControlTestSupport.h"

using namespace tctest;

namespace {

TNode *ByName(TTreeCustomControl &T, const char *AName)
{
    const int i = T.FindOTUByName(QString::fromLatin1(AName));
    EXPECT_GT(i, 0) << AName;
    return i > 0 ? T.Node[i] : nullptr;
}

double LengthAbove(TTreeCustomControl &T, const char *AName)
{
    return ByName(T, AName)->BranchLength;
}

} // namespace

TEST(TreeNodeRoutines, RootBranchSplitsTable)
{
    struct Case
    {
        const char *Newick;
        const char *OnTaxon;
        bool MidPoint;
        double Taxon, Sibling;
    };
    const Case cases[] = {
        // The midpoint of C..B (length 8) lies on C's root branch: 4 from C.
        {"((A:1,B:2):1,C:5);", "C", true, 4.0, 2.0},
        // The midpoint of A..B lies inside the cherry: the root stays.
        {"((A:1,B:10):1,C:1);", "C", true, 1.0, 1.0},
        // Without the midpoint the root moves a tenth of the branch.
        {"((A:1,B:2):1,C:5);", "C", false, 4.5, 1.5},
    };
    for (const Case &c : cases) {
        TTreeCustomControl T;
        LoadNewick(T, QString::fromLatin1(c.Newick), true);
        T.MakeRootOnBranch(T.FindOTUByName(QString::fromLatin1(c.OnTaxon)), c.MidPoint);
        const TNode *taxon = ByName(T, c.OnTaxon);
        EXPECT_EQ(taxon->Anc, T.Root) << c.Newick;
        EXPECT_DOUBLE_EQ(taxon->BranchLength, c.Taxon) << c.Newick;
        EXPECT_DOUBLE_EQ(GetSibling(taxon)->BranchLength, c.Sibling) << c.Newick;
    }
}

TEST(TreeNodeRoutines, DeepRerootSplitsInProportionWhenTheMidpointIsElsewhere)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("((A:1,B:3):2,C:4);"), true);
    // B's branch: b = 3, up 9, down 3: lengths 3 x 3 / 12 and 3 x 9 / 12.
    T.MakeRootOnBranch(T.FindOTUByName(QStringLiteral("B")), false);
    SetClusterSize(T.Root);
    const TNode *b = ByName(T, "B");
    ASSERT_EQ(b->Anc, T.Root);
    EXPECT_DOUBLE_EQ(b->BranchLength, 2.25);
    EXPECT_DOUBLE_EQ(GetSibling(b)->BranchLength, 0.75);
    EXPECT_EQ(Clade(GetSibling(b)), QStringLiteral("A,C"));
    // The old root branches joined into one: 2 + 4.
    EXPECT_DOUBLE_EQ(LengthAbove(T, "C"), 6.0);
    EXPECT_DOUBLE_EQ(LengthAbove(T, "A"), 1.0);
    // The longest paths stay consistent with the new root.
    const double upB = b->PathUp, downB = b->PathDown;
    ComputeLongestPaths(T.Root);
    EXPECT_DOUBLE_EQ(b->PathUp, upB);
    EXPECT_DOUBLE_EQ(b->PathDown, downB);
}

TEST(TreeNodeRoutines, OutgroupSearchTable)
{
    struct Case
    {
        const char *Newick;
        QStringList Outgroup;
        const char *Expected; // the clade returned; "root" for the root
    };
    const Case cases[] = {
        {"(((A:1,B:1):1,C:1):1,(D:1,E:1):1);", {"D"}, "D"},
        {"(((A:1,B:1):1,C:1):1,(D:1,E:1):1);", {"D", "E"}, "D,E"},
        // More than half of the taxa: the ingroup cluster inside their ancestor.
        {"(((((A:1,B:1):1,C:1):1,O1:1):1,O2:1):1,D:1);", {"O1", "O2"}, "A,B,C"},
        // On both sides of the root: the largest cluster without outgroup taxa.
        {"((((A:1,B:1):1,C:1):1,O1:1):1,O2:1);", {"O1", "O2"}, "A,B,C"},
        {"((A:1,B:1):1,C:1);", {"A", "B", "C"}, "root"},
        {"((A:1,B:1):1,C:1);", {}, "root"},
    };
    for (const Case &c : cases) {
        TTreeCustomControl T;
        LoadNewick(T, QString::fromLatin1(c.Newick), true);
        for (int i = 1; i <= T.NoOfOTUs(); ++i)
            T.Node[i]->OutgroupMark = c.Outgroup.contains(T.Node[i]->Name);
        const TNode *found = FindOutgroupRootNode(T.Root);
        EXPECT_EQ(found == T.Root ? QStringLiteral("root") : Clade(found),
                  QString::fromLatin1(c.Expected))
            << c.Newick << " " << c.Outgroup.join(QLatin1Char(',')).toStdString();
    }
}

TEST(TreeNodeRoutines, BalancedOrderPutsLargerClustersOutside)
{
    TTreeCustomControl T;
    // Equal root sides keep input order; the second side puts its larger cluster last.
    LoadNewick(T, QStringLiteral("(((C:1,D:1):1,E:1):1,((G:1,H:1):1,F:1):1);"), true);
    T.SortNodesBalanced();
    T.CalcPosition();
    std::vector<const TNode *> tips;
    for (int i = 1; i <= T.NoOfOTUs(); ++i)
        tips.push_back(T.Node[i]);
    std::sort(tips.begin(), tips.end(), [](const TNode *a, const TNode *b) { return a->Y < b->Y; });
    QStringList order;
    for (const TNode *p : tips)
        order << p->Name;
    EXPECT_EQ(order.join(QString()), QStringLiteral("CDEFGH"));

    // A caterpillar written the other way round: larger first on first sides.
    TTreeCustomControl C;
    LoadNewick(C, QStringLiteral("(F:1,(E:1,(D:1,(C:1,(A:1,B:1):1):1):1):1);"), true);
    C.SortNodesBalanced();
    for (const TNode *p = C.Root; !p->IsOTU; p = p->Des1)
        EXPECT_GE(p->Des1->Size, p->Des2->Size);
}

TEST(TreeNodeRoutines, DepthCollapsesWeakNodesUnderTheCutoff)
{
    auto depths = [](const char *ANewick) {
        TTreeCustomControl T;
        LoadNewick(T, QString::fromLatin1(ANewick), true);
        SetDepth(T.Root, 50);
        std::vector<int> result;
        for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
            result.push_back(T.Node[i]->Depth);
        return std::make_pair(result, T.Root->Depth);
    };
    // All internal statistics below 50: one multifurcation at the root's depth.
    auto [inner, root] = depths("(((A:1,B:1)10:1,C:1)20:1,(D:1,E:1)30:1);");
    for (int d : inner)
        EXPECT_EQ(d, root);
    // A root with a taxon child takes its other child's depth without a level.
    auto [inner2, root2] = depths("(((A:1,B:1)10:1,C:1)20:1,D:1);");
    EXPECT_EQ(root2, 1);
    for (int d : inner2)
        EXPECT_EQ(d, 1);
    // Statistics at the cut-off count as levels.
    auto [inner3, root3] = depths("(((A:1,B:1)50:1,C:1)50:1,(D:1,E:1)50:1);");
    EXPECT_EQ(root3, 3);
}

TEST(TreeNodeRoutines, SimpleNodesRerootLikeTheControl)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("(((A:1,B:1):1,C:1):1,(D:1,E:1):1);"), true);
    TSimpleTreeNodeArray simple;
    T.CreateSimpleTreeNodes(simple);
    TSimpleTreeNode *root = simple[size_t(T.Root->Index - 1)].get();
    TSimpleTreeNode *a = simple[size_t(T.FindOTUByName(QStringLiteral("A")) - 1)].get();
    ChangeRootSimple(root, a);
    T.MakeRootOnBranch(T.FindOTUByName(QStringLiteral("A")), false);
    for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
        const TNode *p = T.Node[i];
        const TSimpleTreeNode *s = simple[size_t(i - 1)].get();
        EXPECT_EQ(s->Ancestor ? s->Ancestor->NodeIndex + 1 : 0, p->Anc ? p->Anc->Index : 0) << i;
        if (!p->IsOTU) {
            EXPECT_EQ(s->Des1->NodeIndex + 1, p->Des1->Index) << i;
            EXPECT_EQ(s->Des2->NodeIndex + 1, p->Des2->Index) << i;
        }
    }
}

// Every walk is iterative: a caterpillar of 100,000 taxa is built, rerooted,
// sorted and laid out in every style without running out of stack.
TEST(TreeNodeRoutines, HundredThousandTaxonCaterpillarIsWalkedWithoutRecursion)
{
    const int n = 100000;
    TTreeCustomControl T;
    LoadCaterpillar(T, n);
    ASSERT_TRUE(T.TreeReady());
    EXPECT_EQ(T.Root->Index, 2 * n - 1);
    T.MakeRootOnBranch(1, false);
    SetClusterSize(T.Root);
    EXPECT_EQ(T.Root->Size, n);
    T.SortNodesBalanced();
    T.ComputeNodeHeights();
    for (TTreeStyle style : {tsTraditional, tsCircle, tsRadiation})
        for (TBranchStyle branch : {bsRectangular, bsCurved, bsStraight}) {
            T.SetTreeStyle(style);
            T.SetBranchStyle(branch);
            T.CalcPosition();
            EXPECT_EQ(T.TreeStyle(), style);
        }
    T.SetShowTopologyOnly(true);
    T.SetTreeStyle(tsTraditional);
    T.SetBranchStyle(bsCurved);
    T.CalcPosition();
    EXPECT_EQ(T.GetTreeHeightLevels(), n);
}
