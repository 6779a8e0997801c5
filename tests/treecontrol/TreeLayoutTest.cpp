// Layout of the tree styles, hidden flags, bracket columns, the culling
// test and the node value labels.
#include "TreeControlTestSupport.h"

#include "treecontrol/ui/TreeDisplayOps.h"

#include <cmath>
#include <map>
#include <numbers>

using namespace tctest;

namespace {

// Support values sit on five internal nodes: 30, 49, 50, 95 and 20. Three are below 50, and 49 and
// 50 stand on either side of that cut-off. The two root branches carry 50 and 20, which the label
// test relies on. Each tip is 0.4 from the root.
const QString WithStats = QStringLiteral(
    "((((A:0.1,B:0.1)30:0.1,C:0.2)49:0.1,D:0.3)50:0.1,((E:0.1,F:0.1)95:0.1,G:0.2)20:0.2);");

// Returns the taxa sorted by falling angle, which is clockwise order on the circle. The pointers
// belong to T, and the angles are as fresh as the last CalcPosition, so call this after the
// layout.
std::vector<const TNode *> LeavesByAngle(const TTreeCustomControl &T)
{
    std::vector<const TNode *> leaves;
    // Nodes count from 1 and the taxa come first, so 1 to NoOfOTUs covers the tips.
    for (int i = 1; i <= T.NoOfOTUs(); ++i)
        leaves.push_back(T.Node[i]);
    std::sort(leaves.begin(), leaves.end(),
              [](const TNode *a, const TNode *b) { return a->Angle > b->Angle; });
    return leaves;
}

// Builds a ladder by wrapping the string so far as the first child and adding one taxon as the
// second. With lengths, taxon i gets i - 1, so the tips are level: n = 4 gives
// (((T1:1,T2:1):1,T3:2):1,T4:3); with each tip 3 from the root. An n below 3 gives the two-taxon
// tree.
QString Caterpillar(int n, bool ALengths)
{
    QString s = QStringLiteral("(T1,T2)");
    if (ALengths)
        s = QStringLiteral("(T1:1,T2:1)");
    for (int i = 3; i <= n; ++i)
        s = ALengths ? QStringLiteral("(%1:1,T%2:%3)").arg(s).arg(i).arg(i - 1)
                     : QStringLiteral("(%1,T%2)").arg(s).arg(i);
    return s + QLatin1Char(';');
}

// Two mirrored clusters of three, with each tip 3 from the root. The grandparent of A is (A,B,C)
// and that of D is (D,E,F), which is what AttributeGrandparent picks.
const QString SixTaxa = QStringLiteral("(((A:1,B:1):1,C:2):1,((D:1,E:1):1,F:2):1);");

// Gives the cluster of the grandparent of ATaxon a subtree attribute with
// ACaption, compressed or not, and lays the tree out again.
TNode *AttributeGrandparent(TTreeCustomControl &T, const char *ATaxon, const char *ACaption,
                            bool ACompressed)
{
    auto attrib = std::make_unique<TNodeAttrib>();
    // The taxon must exist and lie at least two levels below the root or the root's child; neither
    // the lookup nor the two Anc steps are checked.
    TNode *node = T.Node[T.FindOTUByName(QString::fromLatin1(ATaxon))]->Anc->Anc;
    attrib->NodeIndex = node->Index;
    attrib->Compressed = ACompressed;
    attrib->Caption = QString::fromLatin1(ACaption);
    // The list takes ownership here and attrib is null afterwards, so its fields have to be filled
    // in before this line.
    T.AttribList.Add(std::move(attrib));
    // The nodes learn their attribute index from the list, so this follows the Add and comes
    // before the layout that uses it.
    T.SetAttrIndex();
    T.CalcPosition();
    return node;
}

} // namespace

TEST(TreeLayout, CladogramPutsAllTipsInOneColumn)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("(((A,B),C),(D,(E,F)));"), true);
    EXPECT_TRUE(T.TopologyOnlyNow);
    EXPECT_EQ(T.MaxDepth, 3);
    // Integer division: 400 / 3 is 133, so the tips stand at 3 * 133 = 399 and not at 400.
    EXPECT_EQ(T.XScale, 400 / 3);
    for (int i = 1; i <= T.NoOfOTUs(); ++i)
        EXPECT_EQ(T.Node[i]->X, 3 * (400 / 3));
    EXPECT_EQ(T.Root->X, 0);
    // Rows of PixelsPerOTU: the taxa in order, each centred in its row.
    EXPECT_EQ(T.Node[1]->Y, T.PixelsPerOTU() / 2);
    // F is the sixth taxon, so five full rows lie above it and half a row centres it.
    EXPECT_EQ(T.Node[6]->Y, 5 * T.PixelsPerOTU() + T.PixelsPerOTU() / 2);
}

TEST(TreeLayout, ProgressIsReportedThroughTheStages)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("((A:1,B:1):1,C:1);"), true);
    std::vector<int> reported;
    // Attached after loading, so the list holds just the reports of the CalcPosition call below.
    T.ProgressProc = [&](int p) { reported.push_back(p); };
    T.CalcPosition();
    EXPECT_EQ(reported, (std::vector<int>{5, 10, 20, 40, 60, 80, 100}));
}

TEST(TreeLayout, CondensingMergesWeakNodesIntoTheirAncestor)
{
    TTreeCustomControl T;
    LoadNewick(T, WithStats, true);
    ASSERT_TRUE(T.GetIsStats());
    T.SetCondensed(true);
    T.CalcPosition();
    // The tree has branch lengths, yet condensing switches the layout to topology only.
    EXPECT_TRUE(T.TopologyOnlyNow);
    int hidden = 0;
    // Internal nodes are numbered after the taxa, so the loop starts just past the last tip.
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i) {
        const TNode *p = T.Node[i];
        if (p == T.Root)
            continue;
        // The comparison is strict: 49 is hidden and 50 stays drawn. The root is skipped above
        // because it has no ancestor to merge into.
        EXPECT_EQ(p->Hidden, p->StatsPercent < 50) << Clade(p).toStdString();
        if (p->Hidden) {
            // A hidden node shares its ancestor's column, so its children appear to branch
            // straight from that ancestor.
            EXPECT_EQ(p->X, p->Anc->X);
            ++hidden;
        }
    }
    // The nodes with 30, 49 and 20.
    EXPECT_EQ(hidden, 3);
    // ((A,B),C) merged into (..., D): its drawn node is centred on A and D.
    const TNode *d = T.Node[T.FindOTUByName(QStringLiteral("D"))];
    const TNode *a = T.Node[T.FindOTUByName(QStringLiteral("A"))];
    EXPECT_EQ(d->Anc->Y, (a->Y + d->Y) / 2);
}

TEST(TreeLayout, ZeroLengthBranchHidesTheNode)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("(((A:1,B:1):0,C:1):1,D:2);"), true);
    // Taxa are numbered in input order, so Node[1] is A and its ancestor is the (A,B) cluster on
    // the zero-length branch.
    const TNode *ab = T.Node[1]->Anc;
    EXPECT_TRUE(ab->Hidden);
    EXPECT_EQ(ab->X, ab->Anc->X);
    // The branch above (A,B,C) has length 1, so hiding stops at the node whose own branch is zero.
    EXPECT_FALSE(ab->Anc->Hidden);
}

TEST(TreeLayout, UserScaleOverridesTheTreeWidth)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("((A:1,B:3):1,C:2);"), true);
    // B is the deepest tip at 3 + 1 = 4, so the default width of 400 gives 100 pixels per unit.
    EXPECT_DOUBLE_EQ(T.MaxHeight, 4.0);
    EXPECT_DOUBLE_EQ(T.XScale, 100.0);
    T.SetBLenScale(150.0);
    T.CalcPosition();
    // 150 pixels per unit over a depth of 4 gives 600, and the width follows the user's scale.
    EXPECT_EQ(T.StoredTreeWidth(), 600);
    EXPECT_EQ(T.Node[T.FindOTUByName(QStringLiteral("B"))]->X, 600);
    // 2001 * 4 = 8004 goes past the limit of 8000, so the call leaves the earlier scale of 150 in
    // place.
    T.SetBLenScale(2001.0);
    EXPECT_DOUBLE_EQ(T.BLenScale(), 150.0) << "a width beyond 8000 is refused";
}

TEST(TreeLayout, CircleUsesTheWholeCircleUpTo18Rows)
{
    // 18 and 19 stand on either side of the change of rule; 6 and 30 lie well inside each range.
    for (int n : {6, 18, 19, 30}) {
        TTreeCustomControl T;
        LoadNewick(T, Caterpillar(n, true), true);
        T.SetTreeStyle(tsCircle);
        T.CalcPosition();
        const auto leaves = LeavesByAngle(T);
        // Up to 18 leaves there are n equal gaps, including the one from the last leaf back to the
        // first: 2 pi / 18 is about 0.349. From 19 on, the n - 1 gaps between first and last share
        // 5.934, about 0.330 at n = 19, and the rest of the circle stays open.
        const double step = n < 19 ? 2 * std::numbers::pi / n : 5.93411945678072 / (n - 1);
        // The first leaf sits straight up; the others follow clockwise.
        EXPECT_NEAR(leaves.front()->Angle, std::numbers::pi / 2, 1e-12) << n;
        EXPECT_EQ(leaves.front()->X, 0) << n;
        // Y grows downwards on the canvas, so straight up is a negative Y.
        EXPECT_EQ(leaves.front()->Y, -T.Radius) << n;
        for (size_t i = 1; i < leaves.size(); ++i)
            EXPECT_NEAR(leaves[i - 1]->Angle - leaves[i]->Angle, step, 1e-9) << n;
        for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
            const TNode *p = T.Node[i];
            // Going outwards the radius may stay equal but must not shrink. The root has no
            // ancestor to compare with.
            if (p != T.Root && !p->Hidden) {
                EXPECT_GE(p->Radius, p->Anc->Radius) << n;
            }
        }
        // The root keeps a radius of its own, a fifth of the circle, instead of sitting at the
        // centre.
        EXPECT_DOUBLE_EQ(T.Root->Radius, 0.2 * T.Radius);
    }
}

TEST(TreeLayout, StartAngleTurnsTheCircle)
{
    TTreeCustomControl T;
    LoadNewick(T, Caterpillar(6, true), true);
    T.SetTreeStyle(tsCircle);
    // A value of 3 turns the first leaf a quarter clockwise, from angle pi / 2 to 0, where it
    // points right.
    T.StartAngle = 3;
    T.CalcPosition();
    const auto leaves = LeavesByAngle(T);
    EXPECT_NEAR(leaves.front()->Angle, 0.0, 1e-12);
    EXPECT_EQ(leaves.front()->X, T.Radius);
    EXPECT_EQ(leaves.front()->Y, 0);
}

TEST(TreeLayout, RadiationOfARootedTreeUsesAThirdOfTheRootSectors)
{
    TTreeCustomControl T;
    // Set before loading; the second tree below leaves it at its default to show the other layout.
    T.isRooted = true;
    LoadNewick(T, SixTaxa, true);
    T.SetTreeStyle(tsRadiation);
    ASSERT_EQ(T.TreeStyle(), tsRadiation);
    T.CalcPosition();
    const TNode *d1 = T.Root->Des1;
    const TNode *d2 = T.Root->Des2;
    // The two root clusters share a sixth of the full circle and open to either side of angle 0,
    // one turned by plus its own sector and the other by minus its own.
    EXPECT_NEAR(d1->Sector + d2->Sector, std::numbers::pi / 3, 1e-12);
    EXPECT_DOUBLE_EQ(d1->Angle, d1->Sector);
    EXPECT_DOUBLE_EQ(d2->Angle, -d2->Sector);
    // Each branch is drawn with its length.
    for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
        const TNode *p = T.Node[i];
        if (p == T.Root)
            continue;
        // Node positions are whole pixels, so each coordinate difference can be off by up to 1 and
        // the length by up to about 1.41, which the tolerance of 1.5 covers.
        const double drawn = std::hypot(p->X - p->Anc->X, p->Y - p->Anc->Y);
        EXPECT_NEAR(drawn, p->BranchLength * T.XScale, 1.5) << i;
    }

    TTreeCustomControl unrooted;
    LoadNewick(unrooted, SixTaxa, true);
    unrooted.SetTreeStyle(tsRadiation);
    unrooted.CalcPosition();
    // Without a real root the two root branches leave in opposite directions, pi apart, so they
    // read as one line.
    EXPECT_NEAR(unrooted.Root->Des1->Angle, std::numbers::pi / 2, 1e-12);
    EXPECT_NEAR(unrooted.Root->Des2->Angle, 1.5 * std::numbers::pi, 1e-12);
}

TEST(TreeLayout, EveryStyleGivesPositionsForEveryDrawnNode)
{
    // One tree with lengths and statistics and one with neither, each run through 3 styles, 3
    // branch styles and 2 topology settings: 36 layouts in all.
    for (const QString &newick : {WithStats, QStringLiteral("(((A,B),C),(D,(E,F)));")}) {
        for (TTreeStyle style : {tsTraditional, tsRadiation, tsCircle})
            for (TBranchStyle branch : {bsRectangular, bsCurved, bsStraight})
                for (bool topology : {false, true}) {
                    TTreeCustomControl T;
                    LoadNewick(T, newick, false);
                    T.SetShowTopologyOnly(topology);
                    T.SetTreeStyle(style);
                    T.SetBranchStyle(branch);
                    T.CalcPosition();
                    for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
                        const TNode *p = T.Node[i];
                        // A loose bound that catches unset or runaway coordinates without fixing
                        // the exact layout of each combination.
                        EXPECT_LT(std::abs(p->X) + std::abs(p->Y), 10000)
                            << style << branch << topology;
                        // The root has a null Anc. Radial styles are left out because their
                        // branches may run to the left.
                        if (style == tsTraditional && p->Anc) {
                            EXPECT_GE(p->X, p->Anc->X) << style << branch << topology;
                        }
                        if (p->IsOTU) {
                            EXPECT_FALSE(p->Hidden);
                        }
                    }
                }
    }
}

TEST(TreeLayout, CompressedClusterIsOneRowOfItsMembers)
{
    TTreeCustomControl T;
    LoadNewick(T, SixTaxa, true);
    TNode *def = AttributeGrandparent(T, "D", "DEF", true);
    EXPECT_TRUE(def->Compressed);
    // The row grows with its three members but never falls below the height of an ordinary taxon
    // row.
    EXPECT_EQ(def->ClusterHeight, std::max(T.PixelsPerOTU(), T.PixelsPerGroupMember() * 3));
    // A, B and C take a row each and the compressed cluster takes one: 4, not 6.
    EXPECT_EQ(T.GetTreeHeightLevels(), 4);
    // Once a cluster is compressed, the positions of its two children serve as the far corners of
    // the triangle: one above the node, one below, both in the same column to its right.
    EXPECT_LT(def->Des1->Y, def->Y);
    EXPECT_GT(def->Des2->Y, def->Y);
    EXPECT_EQ(def->Des1->X, def->Des2->X);
    EXPECT_GT(def->Des1->X, def->X);
    EXPECT_EQ(T.NodeInfo.NodeType(), 0);
    // The node type is 0 while nothing has focus and becomes 4 once the compressed cluster is
    // focused.
    T.FocusOnNode(def->Index);
    EXPECT_EQ(T.NodeInfo.NodeType(), 4);
}

// A compressed clade deeper than its two children is one triangle in the
// room of its own row: the taxa inside it took rows of their own before,
// leaving an empty gap above the triangle as tall as the clade.
TEST(TreeLayout, CompressedDeepCladeTakesOnlyItsOwnRow)
{
    for (TBranchStyle style : {bsRectangular, bsStraight}) {
        SCOPED_TRACE(int(style));
        TTreeCustomControl T;
        LoadNewick(T, QStringLiteral("((((A:1,B:1):1,(C:1,D:1):1):1,E:3):1,(F:1,G:1):3);"), true);
        T.SetBranchStyle(style);
        // The grandparent of A holds A, B, C and D, two levels deep.
        TNode *abcd = AttributeGrandparent(T, "A", "ABCD", true);
        ASSERT_EQ(abcd->Size, 4);
        const TNode *e = T.Node[T.FindOTUByName(QStringLiteral("E"))];
        const int ppo = T.PixelsPerOTU(), ppg = T.PixelsPerGroupMember();
        // The triangle: its far edge right of the node, as tall as its members.
        EXPECT_GT(abcd->Des1->X, abcd->X);
        EXPECT_EQ(abcd->Des1->X, abcd->Des2->X);
        // Half the height is taken with integer division and laid off on both sides of the node,
        // so the result is even: a wanted height of 15 gives 14.
        EXPECT_EQ(abcd->Des2->Y - abcd->Des1->Y, 2 * (std::max(ppg * 4, 3 * ppo / 4) / 2));
        EXPECT_LE(abcd->Des2->Y - abcd->Des1->Y, abcd->ClusterHeight);
        // It starts at the top and the next row follows right below it.
        EXPECT_GE(abcd->Des1->Y, 0);
        EXPECT_LT(abcd->Des1->Y, abcd->ClusterHeight);
        // Had the hidden taxa kept rows of their own, this distance would grow by several rows.
        EXPECT_LE(e->Y - abcd->Des2->Y, ppo + ppg);
        // One row for the clade and one each for E, F and G.
        EXPECT_EQ(T.GetTreeHeightLevels(), 4);
    }
}

// A compressed clade is a triangle as long as the clade is deep (its own
// deepest taxon, not the tree's) and, at every size, at least three
// quarters of a row tall but never taller than the room its row takes.
TEST(TreeLayout, CompressedCladeTriangleKeepsToItsOwnDepthAndRow)
{
    // Clade depths: (A,B) 3, (D,E) 2, (C,(D,E)) 3; the tree is 8 deep.
    const QString tree = QStringLiteral("(((A:1,B:3):1,F:1):1,(C:1,(D:1,E:2):1):5);");
    // Each case names two taxa whose common ancestor is compressed, the depth of that clade and
    // its number of taxa.
    const struct
    {
        const char *Taxon1, *Taxon2;
        double Depth;
        int Size;
    } clades[] = {{"A", "B", 3.0, 2}, {"D", "E", 2.0, 2}, {"C", "E", 3.0, 3}};
    for (const TTreeStyle style : {tsTraditional, tsCircle}) {
        for (const auto &c : clades) {
            // With rows of 24, three quarters is 18. At 2 per member three taxa need just 6, so
            // the minimum decides; at 40 they need 120 and the members decide.
            for (const int perMember : {2, 40}) {
                SCOPED_TRACE(QStringLiteral("%1 %2-%3 %4")
                                 .arg(int(style))
                                 .arg(QLatin1String(c.Taxon1), QLatin1String(c.Taxon2))
                                 .arg(perMember)
                                 .toStdString());
                TTreeCustomControl T;
                LoadNewick(T, tree, true);
                T.SetPixelsPerOTU(24);
                T.SetPixelsPerGroupMember(perMember);
                T.SetTreeStyle(style);
                const int node =
                    GetMRCAOfNames(T, QLatin1String(c.Taxon1), QLatin1String(c.Taxon2));
                // An index up to NoOfOTUs would be a taxon, or a failed lookup if 0, and neither
                // can be compressed.
                ASSERT_GT(node, T.NoOfOTUs());
                CompressCluster(T, node);
                // Cluster heights are brought up to date before CalcPosition, which lays out the
                // rows from them.
                T.SetClusterHeights(T.Root);
                T.CalcPosition();
                const TNode *p = T.Node[node];
                ASSERT_EQ(p->Size, c.Size);
                if (style == tsTraditional) {
                    EXPECT_EQ(p->Des1->X - p->X, int(std::lround(c.Depth * T.XScale)));
                    const int tall = p->Des2->Y - p->Des1->Y;
                    // The 1 allows for the halving in whole pixels, which can lose one pixel of an
                    // odd height.
                    EXPECT_GE(tall, std::min(perMember * c.Size, p->ClusterHeight) - 1);
                    EXPECT_GE(tall, 3 * 24 / 4 - 1);
                    EXPECT_LE(tall, p->ClusterHeight);
                } else {
                    // On the circle the depth runs along the radius, which is not rounded to
                    // pixels, hence the tight tolerance.
                    EXPECT_NEAR(p->Des1->Radius - p->Radius, c.Depth * T.XScale, 1e-9);
                    // The far edge of the triangle can point in any direction here, so its length
                    // is measured between the two corners; the 2 below allows for their rounding.
                    const double across = std::hypot(double(p->Des1->X - p->Des2->X),
                                                     double(p->Des1->Y - p->Des2->Y));
                    EXPECT_GE(across, 3 * 24 / 4 - 2);
                }
            }
        }
    }
}

TEST(TreeLayout, BracketColumnStandsRightOfTheNames)
{
    TTreeCustomControl T;
    LoadNewick(T, SixTaxa, true);
    TNode *abc = AttributeGrandparent(T, "A", "ABC", false);
    // Attributes count from 1, so the first one added has index 1.
    EXPECT_EQ(abc->AttrIndex, 1);
    EXPECT_GT(T.AttribList[1]->ColumnWidth, 0);
    EXPECT_GE(abc->BracketLevel, 1);
    for (const char *name : {"A", "B", "C"}) {
        const TNode *p = T.Node[T.FindOTUByName(QString::fromLatin1(name))];
        // The bracket has to clear the end of each member's name, not just its tip.
        EXPECT_GT(abc->BracketX, p->X + p->NameWidth) << name;
    }
    const TNode *a = T.Node[T.FindOTUByName(QStringLiteral("A"))];
    const TNode *c = T.Node[T.FindOTUByName(QStringLiteral("C"))];
    EXPECT_LT(abc->BracketTop, a->Y);
    EXPECT_GT(abc->BracketBottom, c->Y);
    // A taxon inside the cluster and the cluster's own node both give the caption; D lies outside
    // and gives an empty string.
    EXPECT_EQ(T.GetGroupName(a->Index), QStringLiteral("ABC"));
    EXPECT_EQ(T.GetGroupName(abc->Index), QStringLiteral("ABC"));
    EXPECT_EQ(T.GetGroupName(T.FindOTUByName(QStringLiteral("D"))), QString());
    // The root's level covers the bracket below it.
    EXPECT_GT(T.Root->BracketLevel, abc->BracketLevel);
}

TEST(TreeLayout, NamePositionIsOnTheCanvas)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("((A:1,B:1):1,C:2);"), true);
    T.LeftMargin = 40;
    T.TopMargin = 13;
    // Index 0 and an index past the last taxon are accepted and give the origin.
    EXPECT_EQ(T.GetOTUNamePosition(0), QPoint(0, 0));
    EXPECT_EQ(T.GetOTUNamePosition(99), QPoint(0, 0));
    const TNode *a = T.Node[1];
    const QPoint at = T.GetOTUNamePosition(1);
    EXPECT_GT(at.x(), a->X + T.LeftMargin);
    EXPECT_LT(at.x(), a->X + T.LeftMargin + 20);
    // The division is integer: 13 / 2 is 6, so the name starts 7 pixels below a->Y, a little above
    // the tip's own canvas position.
    EXPECT_EQ(at.y(), a->Y + T.TopMargin - 13 / 2);
    EXPECT_EQ(T.CanvasPoint(a), QPoint(a->X + 40, a->Y + 13));
}

TEST(TreeLayout, CullingDrawsEverythingBelow100Taxa)
{
    // Culling starts at 100 taxa, so the same far tip is drawn with 99 and skipped with 100.
    for (int n : {99, 100}) {
        TTreeCustomControl T;
        LoadNewick(T, Caterpillar(n, true), true);
        ASSERT_TRUE(T.SetVisibleRect(QRect(0, 0, 300, 300), QPoint(0, 0), 100000, 100000));
        const TNode *far = T.Node[n];
        // A node may lie up to 200 pixels outside the window and still count as visible, so the
        // tip has to be beyond 300 + 200 for the test to mean anything.
        EXPECT_GT(far->Y, 300 + 200);
        EXPECT_EQ(T.IsNodeVisible(far), n < 100) << n;
        // An export needs the whole tree, so export mode overrides the window. It is switched off
        // again before the next check.
        T.ExportMode = true;
        EXPECT_TRUE(T.IsNodeVisible(far));
        T.ExportMode = false;
        if (n == 100) {
            // Just outside the window, with a child inside: still visible.
            const TNode *inside = T.Node[3];
            ASSERT_LT(inside->Y, 500);
            EXPECT_TRUE(T.IsNodeVisible(inside->Anc->Anc));
        }
    }
    {
        // A balanced tree: the root lies below the window, its first child
        // above it, and the branch between them crosses it.
        QStringList level;
        for (int i = 1; i <= 128; ++i)
            level << QStringLiteral("T%1:1").arg(i);
        // Neighbours are joined in pairs, which needs an even count each round; 128 is a power of
        // two and reaches one string after 7 rounds.
        while (level.size() > 1) {
            QStringList up;
            for (int i = 0; i < level.size(); i += 2)
                up << QStringLiteral("(%1,%2):1").arg(level[i], level[i + 1]);
            level = up;
        }
        TTreeCustomControl T;
        // The last round leaves ":1" behind the root cluster; chopping those two characters and
        // adding the semicolon completes the Newick string.
        LoadNewick(T, level.first().chopped(2) + QLatin1Char(';'), true);
        const TNode *r = T.Root;
        // Puts the root's first child 201 pixels above the window, one more than the margin, so
        // neither end of the branch is near enough to count by itself.
        const int top = r->Des1->Y + 201;
        ASSERT_TRUE(T.SetVisibleRect(QRect(0, top, 300, 50), QPoint(0, 0), 100000, 100000));
        // The last pixel row of the window is top + 49, so this confirms that the root is at least
        // the full margin below it.
        ASSERT_GE(r->Y, top + 49 + 200);
        ASSERT_GT(r->Des1->Des1->Y, 0);
        // The root counts as visible because its branch passes through the window; the first
        // taxon, far above, has nothing that does.
        EXPECT_TRUE(T.IsNodeVisible(r));
        EXPECT_FALSE(T.IsNodeVisible(T.Node[1]));
    }
    TTreeCustomControl T;
    // An empty window is refused, and so is one whose offset of 500 lies beyond a canvas of 100.
    EXPECT_FALSE(T.SetVisibleRect(QRect(), QPoint(0, 0), 100, 100));
    EXPECT_FALSE(T.SetVisibleRect(QRect(0, 0, 10, 10), QPoint(500, 500), 100, 100));
}

TEST(TreeLayout, TimetreeTimesShowTheIngroupRootAndLeaveTheOutgroupOut)
{
    // A timetree as RelTime writes it: the root on the ingroup root, the
    // outgroup's nodes at the tips' level, since no times are estimated for
    // them. The ingroup root, drawn on the root's line, keeps its time; the
    // outgroup's "times" are not drawn.
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("(((A:1,B:1):1,C:2):0,((O1:0,O2:0):0,O3:0):2);"), true,
               {QStringLiteral("O1"), QStringLiteral("O2"), QStringLiteral("O3")});
    T.TimeFactor = 10.0;
    T.TimeDecimals = 2;
    std::map<QString, QString> shown;
    // Keyed by the taxa below the node, so the comparison does not depend on node numbers and an
    // extra label for the root or the outgroup makes it fail.
    for (const auto &label : T.NodeValueLabels(TTreeCustomControl::nvDivergenceTimes))
        shown[Clade(T.Node[label.NodeIndex])] = label.Text;
    const std::map<QString, QString> expected{{QStringLiteral("A,B"), QStringLiteral("10.00")},
                                              {QStringLiteral("A,B,C"), QStringLiteral("20.00")}};
    EXPECT_EQ(shown, expected);
}

TEST(TreeLayout, NodeValueLabelsTable)
{
    TTreeCustomControl T;
    // The third argument names the outgroup, here the whole second root cluster.
    LoadNewick(T, WithStats, true, {QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G")});
    T.SetStatsCutoff(50);
    auto texts = [&](TTreeCustomControl::TNodeValueKind AKind) {
        QStringList list;
        for (const auto &label : T.NodeValueLabels(AKind))
            list << label.Text;
        return list;
    };
    // 30, 49 and 20 fall below the cut-off; of the two root branches (50 and
    // 20) only the farther child's would be drawn.
    EXPECT_EQ(texts(TTreeCustomControl::nvStatistics), (QStringList{"95"}));
    // With no cut-off all five values qualify, but the two root branches share one label, which
    // leaves 4.
    T.SetStatsCutoff(0);
    EXPECT_EQ(texts(TTreeCustomControl::nvStatistics).size(), 4);
    T.isRooted = true;
    EXPECT_EQ(texts(TTreeCustomControl::nvStatistics).size(), 5)
        << "a real root shows both root branches";

    const auto ids = T.NodeValueLabels(TTreeCustomControl::nvNodeIds);
    // Seven taxa give six internal nodes, and the root gets no label: 7 - 2 = 5.
    EXPECT_EQ(ids.size(), size_t(T.NoOfOTUs() - 2));
    for (const auto &label : ids) {
        EXPECT_GT(label.NodeIndex, T.NoOfOTUs());
        EXPECT_EQ(label.Text, QStringLiteral("(%1)").arg(label.NodeIndex));
    }

    T.TimeFactor = 10.0;
    T.LatestTime = 1.0;
    T.TimeDecimals = 2;
    T.TimesFont.Color = 0x000000;
    // Overwrites the outgroup flag on all internal nodes, leaving it set just on the parent of G,
    // the cluster (E,F,G).
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
        T.Node[i]->IsOutgroup =
            T.Node[i]->Size <= 3 && T.Node[T.FindOTUByName(QStringLiteral("G"))]->Anc == T.Node[i];
    for (const auto &label : T.NodeValueLabels(TTreeCustomControl::nvDivergenceTimes)) {
        const TNode *p = T.Node[label.NodeIndex];
        // The height is scaled by TimeFactor and then shifted by LatestTime: a node at 0.1 shows
        // 0.1 * 10 + 1 = 2.00.
        EXPECT_EQ(label.Text, QString::number(p->Height * 10.0 + 1.0, 'f', 2));
        // Times on outgroup nodes are grey; the others use the colour of the times font.
        EXPECT_EQ(label.Color, p->IsOutgroup ? 0xC0C0C0 : 0x000000);
    }
    // Coverage is stored as a fraction and shown as a percentage: 0.456 with one decimal gives
    // 45.6%.
    T.Node[T.GetNoOfNodes() - 1]->DataCoverage = 0.456;
    T.CoverageDecimals = 1;
    EXPECT_TRUE(texts(TTreeCustomControl::nvDataCoverage).contains(QStringLiteral("45.6%")));

    T.SetTreeStyle(tsCircle);
    EXPECT_TRUE(T.NodeValueLabels(TTreeCustomControl::nvNodeIds).empty())
        << "radial styles label by branch";
    // The style was changed above, so the positions are computed again before the statistic of a
    // single branch is asked for.
    T.CalcPosition();
    TTreeCustomControl::TRadialStatistic stat;
    const TNode *ef = T.Node[T.FindOTUByName(QStringLiteral("E"))]->Anc;
    ASSERT_TRUE(T.RadialStatistic(ef, stat));
    EXPECT_EQ(stat.Text, QStringLiteral("95"));
    // The root has no branch above it to carry a label.
    EXPECT_FALSE(T.RadialStatistic(T.Root, stat));
}

TEST(TreeSize, MarginsAndCanvasTable)
{
    struct Case
    {
        const char *What;
        bool Rooted, ShowRoot, TopologyOnly;
        int LeftMargin;
    };
    // Just the combination of a rooted tree and a drawn root widens the left margin, by 25 pixels
    // from 40 to 65.
    const Case cases[] = {
        {"unrooted", false, true, false, 40},
        {"rooted with its root drawn", true, true, false, 65},
        {"rooted without the root", true, false, false, 40},
        {"cladogram", false, true, true, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        TTreeCustomControl T;
        T.isRooted = c.Rooted;
        T.ShowRoot = c.ShowRoot;
        T.ShowStats = false;
        LoadNewick(T, SixTaxa, true);
        T.SetShowTopologyOnly(c.TopologyOnly);
        // Sets the margins and the canvas size that the checks below compare with the node
        // positions.
        T.UpdateTreeSize();
        EXPECT_EQ(T.LeftMargin, c.LeftMargin);
        EXPECT_EQ(T.TopMargin, T.OTU_Font.AbsHeight() + 5);
        int lowest = 0, widest = 0;
        for (int i = 1; i <= T.NoOfOTUs(); ++i) {
            lowest = std::max(lowest, T.Node[i]->Y);
            // A long name on a short branch can reach further right than the deepest tip, so the
            // name width is included for each taxon.
            widest = std::max(widest, T.Node[i]->X + T.Node[i]->NameWidth);
        }
        EXPECT_GT(T.CanvasWidth, widest + T.LeftMargin);
        // Statistics labels may reach below the lowest taxon.
        if (T.isStats)
            lowest += T.StatsFont.AbsHeight() + T.StatsMargin.y() + 2;
        // With branch lengths the canvas has extra room at the bottom, one row and six heights of
        // the scale font; a cladogram has no such room.
        if (c.TopologyOnly)
            EXPECT_EQ(T.CanvasHeight, lowest + 2 * T.TopMargin + 16);
        else
            EXPECT_EQ(T.CanvasHeight, lowest + 2 * T.TopMargin + T.PixelsPerOTU() +
                                          6 * T.ScaleFont.AbsHeight() + 16);
        // Every node is drawn inside the canvas.
        for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
            const QPoint at = T.CanvasPoint(T.Node[i]);
            EXPECT_TRUE(QRect(0, 0, T.CanvasWidth, T.CanvasHeight).contains(at)) << i;
        }
    }
}

TEST(TreeSize, RadialTreesAreShiftedOntoTheCanvas)
{
    for (TTreeStyle style : {tsRadiation, tsCircle}) {
        TTreeCustomControl T;
        LoadNewick(T, SixTaxa, true);
        T.SetTreeStyle(style);
        T.UpdateTreeSize();
        EXPECT_EQ(T.LeftMargin, T.OTU_Font.AbsHeight());
        if (style == tsRadiation) {
            // After the shift the root's own position is the centre for the radiation style. On
            // the circle the root stands off the centre, so the centre is checked through its
            // distance to the leaves.
            EXPECT_EQ(T.CenterOffset, QPoint(T.Root->X, T.Root->Y)) << "the root is the centre";
        } else {
            for (int i = 1; i <= T.NoOfOTUs(); ++i)
                EXPECT_NEAR(std::hypot(T.Node[i]->X - T.CenterOffset.x(),
                                       T.Node[i]->Y - T.CenterOffset.y()),
                            T.Radius, 1.0);
        }
        for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
            const QPoint at = T.CanvasPoint(T.Node[i]);
            EXPECT_TRUE(QRect(0, 0, T.CanvasWidth, T.CanvasHeight).contains(at))
                << style << " node " << i;
        }
    }
}

TEST(TreeSize, HugeTreesGetThinnerRows)
{
    // At 20 pixels a row, 100,000 taxa would be 2,000,000 pixels tall, far beyond the 262144
    // checked below, so the rows have to shrink.
    const int n = 100000;
    TTreeCustomControl T;
    LoadCaterpillar(T, n);
    T.SetPixelsPerOTU(20);
    T.UpdateTreeSize();
    EXPECT_LT(T.PixelsPerOTU(), 20);
    // A row cannot go below one pixel, so a canvas above the limit is accepted at that size.
    EXPECT_TRUE(T.CanvasHeight < 262144 || T.PixelsPerOTU() == 1) << T.CanvasHeight;
}
