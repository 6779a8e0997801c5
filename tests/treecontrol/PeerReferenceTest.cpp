// The tree control's rooting, heights and layout checked against what ape,
// phangorn and dendropy compute for the same trees
// (tests/data/treecontrol/make_reference.sh).
#include "TreeControlTestSupport.h"

#include <QHash>
#include <cmath>
#include <map>

using namespace tctest;

namespace {

struct MidpointRow
{
    QString Peer, Clade1, Clade2;
    double Length1, Length2;
};

// Each row holds tree, peer, first clade, its length, second clade, its length, and is reordered
// here to fit MidpointRow. The files are read in a fixed order, so for each tree entry 0 is
// phangorn's and entry 1 dendropy's.
std::map<int, std::vector<MidpointRow>> ReadMidpoints()
{
    std::map<int, std::vector<MidpointRow>> rows;
    for (const QString &file : {QStringLiteral("treecontrol/midpoint_phangorn.ref"),
                                QStringLiteral("treecontrol/midpoint_dendropy.ref")})
        for (const QStringList &r : ReadReferenceTable(file, 6))
            rows[r[0].toInt()].push_back({r[1], r[2], r[4], r[3].toDouble(), r[5].toDouble()});
    return rows;
}

// The root's two sides ordered like the reference: the one holding the
// alphabetically first taxon first.
void RootSides(const TTreeCustomControl &T, QString &c1, double &l1, QString &c2, double &l2)
{
    // Needs a root with two descendants. Which of them is Des1 depends on how the tree was rooted,
    // so the sides are put in a fixed order before they are compared. The first entry of TipsBelow
    // must be the alphabetically first name for this to match the reference.
    const TNode *a = T.Root->Des1;
    const TNode *b = T.Root->Des2;
    QStringList all = TipsBelow(T.Root);
    if (!TipsBelow(a).contains(all.first()))
        std::swap(a, b);
    c1 = Clade(a);
    l1 = a->BranchLength;
    c2 = Clade(b);
    l2 = b->BranchLength;
}

// The path between two taxa has the same length wherever the root lies, so one table per tree
// serves for all rootings. A wrong split of a branch, or a length lost when the old root is
// removed, shows up here.
void ExpectPatristicDistances(const TTreeCustomControl &T, int ATree, const char *AWhen)
{
    int checked = 0;
    for (const QStringList &r :
         ReadReferenceTable(QStringLiteral("treecontrol/cophenetic.ref"), 4)) {
        if (r[0].toInt() != ATree)
            continue;
        const TNode *a = T.Node[T.FindOTUByName(r[1])];
        const TNode *b = T.Node[T.FindOTUByName(r[2])];
        EXPECT_NEAR(PathLength(a, b), r[3].toDouble(), 1e-9)
            << AWhen << " tree " << ATree << " " << r[1].toStdString() << "-" << r[2].toStdString();
        ++checked;
    }
    // Guards against a table that lacks rows, which would otherwise pass unnoticed: 5 taxa need 5
    // * 4 / 2 = 10 pairs.
    const int n = T.NoOfOTUs();
    EXPECT_EQ(checked, n * (n - 1) / 2);
}

} // namespace

TEST(TreeControlPeers, MidpointRootMatchesPhangornAndDendropy)
{
    const QStringList trees = FixtureTrees();
    const auto reference = ReadMidpoints();
    ASSERT_EQ(trees.size(), 6);
    for (int i = 0; i < trees.size(); ++i) {
        // Built as given, then rooted at the midpoint by the control's own action.
        TTreeCustomControl T;
        LoadNewick(T, trees[i], true);
        T.MakeRootOnMidPoint();
        QString c1, c2;
        double l1, l2;
        RootSides(T, c1, l1, c2, l2);
        // Both peers must have a row for this tree. A tree missing from the map altogether makes
        // at() throw.
        ASSERT_EQ(reference.at(i).size(), 2u);
        for (const MidpointRow &row : reference.at(i)) {
            EXPECT_EQ(c1, row.Clade1) << row.Peer.toStdString() << " tree " << i;
            EXPECT_EQ(c2, row.Clade2) << row.Peer.toStdString() << " tree " << i;
            EXPECT_NEAR(l1, row.Length1, 1e-9) << row.Peer.toStdString() << " tree " << i;
            EXPECT_NEAR(l2, row.Length2, 1e-9) << row.Peer.toStdString() << " tree " << i;
        }
        ExpectPatristicDistances(T, i, "after midpoint rooting");

        // The build roots at the midpoint by itself.
        TTreeCustomControl built;
        LoadNewick(built, trees[i], false);
        RootSides(built, c1, l1, c2, l2);
        // One side is enough for the clades: with the same taxa, the other side is whatever
        // remains.
        EXPECT_EQ(c1, reference.at(i)[0].Clade1) << "automatic rooting, tree " << i;
        EXPECT_NEAR(l1, reference.at(i)[0].Length1, 1e-9) << "automatic rooting, tree " << i;
    }
}

// The table has one line per clade, gathered here under tree number and outgroup. Both ways to
// root, during the build and by the action on a tree built as given, must lead to the same set of
// clades.
TEST(TreeControlPeers, OutgroupRootingGivesApesClades)
{
    const QStringList trees = FixtureTrees();
    std::map<std::pair<int, QString>, QStringList> expected;
    for (const QStringList &r : ReadReferenceTable(QStringLiteral("treecontrol/outgroup.ref"), 3))
        expected[{r[0].toInt(), r[1]}] << r[2];
    ASSERT_GE(expected.size(), 11u);
    // Bound by non-const reference because the clades are sorted in place, to compare as a set
    // whatever order the table lists them in.
    for (auto &[key, clades] : expected) {
        const QStringList outgroup = key.second.split(QLatin1Char(','));
        clades.sort();
        // Through the build's automatic rooting and through the action.
        TTreeCustomControl built;
        LoadNewick(built, trees[key.first], false, outgroup);
        EXPECT_EQ(Clades(built), clades)
            << "build, tree " << key.first << " outgroup " << key.second.toStdString();
        ExpectPatristicDistances(built, key.first, "after outgroup rooting");

        TTreeCustomControl T;
        LoadNewick(T, trees[key.first], true, outgroup);
        T.MakeRootByOutgroup(false);
        EXPECT_EQ(Clades(T), clades)
            << "action, tree " << key.first << " outgroup " << key.second.toStdString();
        // The outgroup is drawn last: it lies under the root's second descendant.
        EXPECT_EQ(Clade(T.Root->Des2), key.second) << "tree " << key.first;
    }
}

// The rootings follow one another on the same tree, so an error made by one stays in the branch
// lengths and is still there at the single check after the loop.
TEST(TreeControlPeers, EveryRerootingKeepsPatristicDistances)
{
    const QStringList trees = FixtureTrees();
    for (int i = 0; i < trees.size(); ++i) {
        TTreeCustomControl T;
        LoadNewick(T, trees[i], true);
        // Root on every branch in turn, alternating the midpoint flag.
        for (int v = 1; v < T.GetNoOfNodes(); ++v) {
            // Even numbers pass true for the flag and odd ones false, so both ways of dividing the
            // branch are used within one tree.
            T.MakeRootOnBranch(v, v % 2 == 0);
            SetClusterSize(T.Root);
        }
        ExpectPatristicDistances(T, i, "after rooting on every branch");
        // MoveRoot takes no argument and works from the focus, so the branch must be focused
        // first.
        T.FocusOnBranch(1);
        T.MoveRoot();
        ExpectPatristicDistances(T, i, "after moving the root");
    }
}

TEST(TreeControlPeers, HeightsAndPhylogramPositionsFollowApesDepths)
{
    const QStringList trees = FixtureTrees();
    std::map<int, QHash<QString, double>> depth;
    for (const QStringList &r : ReadReferenceTable(QStringLiteral("treecontrol/depths.ref"), 3))
        depth[r[0].toInt()][r[1]] = r[2].toDouble();
    for (int i = 0; i < trees.size(); ++i) {
        TTreeCustomControl T;
        LoadNewick(T, trees[i], true);
        double deepest = 0.0;
        // Heights are measured up from the deepest tip, depths down from the root. With a deepest
        // tip at 5, a node at depth 3 must have height 2, and that tip height 0.
        for (double d : depth[i])
            deepest = std::max(deepest, d);
        int levels = 0;
        for (int v = 1; v <= T.GetNoOfNodes(); ++v) {
            const TNode *p = T.Node[v];
            // The nodes are matched by the taxa below them, not by number, as ape numbers them its
            // own way. A clade missing from the table yields -1 and is caught by the next line.
            const double d = depth[i].value(Clade(p), -1.0);
            ASSERT_GE(d, 0.0) << "no reference for " << Clade(p).toStdString();
            EXPECT_NEAR(p->Height, deepest - d, 1e-9) << "tree " << i << " node " << v;
            int edges = 0;
            for (const TNode *q = p; q->Anc; q = q->Anc)
                ++edges;
            // The rounding errors add up along the path: half a pixel for each branch, so 1.5
            // pixels for a node three branches below the root. Dividing by XScale turns that into
            // branch length units.
            levels = std::max(levels, edges);
            // Each branch is rounded to a whole pixel on its own.
            EXPECT_NEAR(p->X / T.XScale, d, (0.5 * edges + 1e-9) / T.XScale)
                << "tree " << i << " node " << v;
        }
        EXPECT_EQ(T.Root->X, 0);
        // Makes sure the tree had at least one branch, since a lone root would meet the checks
        // above trivially.
        EXPECT_GT(levels, 0);
    }
}

TEST(TreeControlPeers, TipsAreDrawnInNewickOrderAfterInputOrderSort)
{
    const QStringList trees = FixtureTrees();
    std::map<int, QStringList> order;
    for (const QStringList &r : ReadReferenceTable(QStringLiteral("treecontrol/tiporder.ref"), 2))
        order[r[0].toInt()] = r[1].split(QLatin1Char(','));
    for (int i = 0; i < trees.size(); ++i) {
        TTreeCustomControl T;
        LoadNewick(T, trees[i], true);
        // Sorting changes only the order of the descendants. CalcPosition has to run afterwards,
        // or the Y values compared below would still be those of the old order.
        T.SortNodesInInputOrder();
        T.CalcPosition();
        std::vector<const TNode *> tips;
        // The taxa hold the node numbers 1 to NoOfOTUs, and the internal nodes come after them.
        for (int v = 1; v <= T.NoOfOTUs(); ++v)
            tips.push_back(T.Node[v]);
        std::sort(tips.begin(), tips.end(),
                  [](const TNode *a, const TNode *b) { return a->Y < b->Y; });
        QStringList drawn;
        for (const TNode *p : tips)
            drawn << p->Name;
        EXPECT_EQ(drawn, order[i]) << "tree " << i;
    }
}
