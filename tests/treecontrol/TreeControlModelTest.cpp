// The tree control's settings and their checks, statistics, scales, the
// build of a loaded tree, heights and measures, and what it refuses.
#include "TreeControlTestSupport.h"

#include "ErrorMessageOf.h"
#include "foundation/ErrorMessages.h"

#include <cmath>

using namespace tctest;

namespace {

// Loads small Newick trees into a tree control and checks what the control stores, computes and
// refuses. The usual path is LoadNewick, which runs InitTree, FillNodesFromTreeData and BuildTree
// in that order, after which a test reads nodes and getters; the build and refusal tests take
// those steps by hand with tree data they fill themselves. Tree data numbers its nodes from 0, the
// control its records from 1, taxa first and internal nodes after them. Settings that shape the
// build, such as isRooted or HeightFunc, are set before loading. The tests share nothing but this
// constant five-taxon tree.
const QString Five = QStringLiteral("(((A:0.1,B:0.2)80:0.05,C:0.3)60:0.1,(D:0.15,E:0.25)90:0.2);");

} // namespace

TEST(TreeControlModel, SettersAcceptOnlyTheirRanges)
{
    TTreeCustomControl T;
    LoadNewick(T, Five, true);
    int resized = 0;
    T.OnTreeResize = [&] { ++resized; };

    struct WidthCase
    {
        int Set, Stored;
    };
    // The width is clamped, not refused: 50 is raised to 80 and 40000 is cut to 32767, while 500
    // is stored as given. Keep 500 last, because the check after the loop sets the same width
    // again and counts on it being the current one.
    for (const WidthCase &c : {WidthCase{50, 80}, WidthCase{40000, 32767}, WidthCase{500, 500}}) {
        T.SetTreeWidth(c.Set);
        EXPECT_EQ(T.StoredTreeWidth(), c.Stored) << c.Set;
    }
    const int before = resized;
    T.SetTreeWidth(500);
    EXPECT_EQ(resized, before) << "setting the current width fires nothing";

    struct RangeCase
    {
        const char *What;
        std::function<void(int)> Set;
        std::function<int()> Get;
        int Refused, Accepted;
    };
    // These setters refuse a bad value instead of clamping it. The "CenterMargin 100" row is the
    // one that tells the two apart: after 50, a refused 100 leaves 50, where clamping to the upper
    // limit would give 80. The other rows sit right at a limit, where both rules would give the
    // same answer.
    const RangeCase ranges[] = {
        {"PixelsPerOTU", [&](int v) { T.SetPixelsPerOTU(v); }, [&] { return T.PixelsPerOTU(); },
         2048, 2047},
        {"PixelsPerGroupMember", [&](int v) { T.SetPixelsPerGroupMember(v); },
         [&] { return T.PixelsPerGroupMember(); }, 8192, 8191},
        {"CenterMargin low", [&](int v) { T.SetCenterMargin(v); }, [&] { return T.CenterMargin(); },
         19, 20},
        {"CenterMargin high", [&](int v) { T.SetCenterMargin(v); },
         [&] { return T.CenterMargin(); }, 81, 80},
        {"CenterMargin 100", [&](int v) { T.SetCenterMargin(v); }, [&] { return T.CenterMargin(); },
         100, 50},
        {"StatsCutoff", [&](int v) { T.SetStatsCutoff(v); }, [&] { return T.StatsCutoff; }, 101,
         100},
    };
    for (const RangeCase &c : ranges) {
        // The accepted value has to go in first, so that the getter afterwards shows whether the
        // refused call left the earlier setting alone.
        c.Set(c.Accepted);
        c.Set(c.Refused);
        EXPECT_EQ(c.Get(), c.Accepted) << c.What;
    }

    // The limit comes from the loaded tree, so the test values are built from MaxHeight rather
    // than written as numbers. Twice the height leaves the cutoff at 0.0; half of it is taken as
    // it is.
    T.SetBLenCutoff(T.MaxHeight * 2);
    EXPECT_EQ(T.BLenCutoff, 0.0);
    T.SetBLenCutoff(T.MaxHeight / 2);
    EXPECT_EQ(T.BLenCutoff, T.MaxHeight / 2);
}

// Separates what is stored from what is in effect: ShowBLen() and ShowCharState() answer for the
// current style, while StoredShowBLen() gives the user's setting. A style that cannot show a label
// masks the setting without erasing it.
TEST(TreeControlModel, StylesDecideWhatLabelsRead)
{
    TTreeCustomControl T;
    LoadNewick(T, Five, true);
    T.SetShowBLen(true);
    T.SetShowCharState(true);
    EXPECT_TRUE(T.ShowBLen());
    EXPECT_TRUE(T.ShowCharState());
    // Curved branches suppress the character states but not the branch lengths, so both getters
    // are read again after this one change.
    T.SetBranchStyle(bsCurved);
    EXPECT_FALSE(T.ShowCharState());
    EXPECT_TRUE(T.ShowBLen());
    for (TTreeStyle style : {tsRadiation, tsCircle}) {
        T.SetTreeStyle(style);
        EXPECT_FALSE(T.ShowBLen()) << style;
        EXPECT_TRUE(T.StoredShowBLen());
    }

    TTreeCustomControl topology;
    LoadNewick(topology, QStringLiteral("(((A,B),C),(D,E));"), true);
    // A refused style leaves the former one in place, here the traditional layout. The circle is
    // accepted on the same tree, so only radiation depends on branch lengths.
    topology.SetTreeStyle(tsRadiation);
    EXPECT_EQ(topology.TreeStyle(), tsTraditional) << "radiation needs branch lengths";
    topology.SetTreeStyle(tsCircle);
    EXPECT_EQ(topology.TreeStyle(), tsCircle);
}

TEST(TreeControlModel, StatisticsBecomePercentages)
{
    struct Case
    {
        double MaxStats, Stats;
        int Percent;
    };
    // MaxStats chooses how a raw value becomes a percentage. With 1000, 500 gives 500 / 1000 * 100
    // = 50; with 1, 0.7385 gives 73.85 and rounds to 74. With 0 the value is taken as a percentage
    // already, so 0.9999999999995 becomes 1, not 100, and 49.4 becomes 49. The -1 passes through
    // unchanged instead of being scaled.
    const Case cases[] = {{100, 95.0, 95}, {100, -1.0, -1}, {0, 0.9999999999995, 1},
                          {1000, 500, 50}, {0, 49.9, 50},   {0, 49.4, 49},
                          {1, 0.7385, 74}, {1, 0.9077, 91}};
    for (const Case &c : cases) {
        TTreeCustomControl T;
        LoadNewick(T, Five, true);
        T.MaxStats = c.MaxStats;
        // The value is written straight onto the node, so SetStats has to be called by hand to
        // refresh StatsPercent.
        T.Node[1]->Stats = c.Stats;
        T.SetStats();
        EXPECT_EQ(T.Node[1]->StatsPercent, c.Percent) << c.MaxStats << " " << c.Stats;
    }
}

TEST(TreeControlModel, DefaultScaleRoundsToOneTwoOrFive)
{
    struct Case
    {
        double RootHeight;
        double Scale;
        const char *Label;
    };
    // The expected bars are 1, 2 or 5 times a power of ten and span between about a seventh of the
    // root height (0.05 of 0.37) and a third of it (0.005 of 0.015). Labels below one keep one
    // decimal beyond the leading digit, as in "0.050"; from one upwards they are whole numbers.
    const Case cases[] = {
        {0.37, 0.05, "0.050"},    {3.7, 0.5, "0.50"},       {41, 10, "10"},
        {0.1, 0.02, "0.020"},     {1.25, 0.2, "0.20"},      {4.75, 1, "1"},
        {0.015, 0.005, "0.0050"}, {0.011, 0.002, "0.0020"},
    };
    for (const Case &c : cases) {
        TTreeCustomControl T;
        // Both markers are filled by the one arg call, so the two tips are equally far from the
        // root and its height is exactly the branch length. Seventeen significant digits let the
        // double survive the trip through text.
        const QString newick = QStringLiteral("(A:%1,B:%1);").arg(c.RootHeight, 0, 'g', 17);
        LoadNewick(T, newick, true);
        // Checks the premise first: if the height is already wrong, the scale checks below would
        // only mislead.
        ASSERT_DOUBLE_EQ(T.Root->Height, c.RootHeight);
        EXPECT_DOUBLE_EQ(T.ScaleValue, c.Scale) << c.RootHeight;
        EXPECT_EQ(T.ScaleText.toStdString(), c.Label) << c.RootHeight;
        EXPECT_DOUBLE_EQ(T.ScaleTick, T.ScaleValue);
    }
}

TEST(TreeControlModel, TimeFactorScalesTheTimeBar)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("(A:0.37,B:0.37);"), true);
    // The bar for a height of 0.37 is 0.05 long, as in the scale test, and 0.05 * 10 = 0.5 is its
    // length in time.
    T.SetTimeFactor(10.0);
    EXPECT_DOUBLE_EQ(T.TimeScaleValue, 0.5);
    EXPECT_EQ(T.TimeText, QStringLiteral("0.50"));
    // The latest time shifts only the printed time: 0.5 + 5.0 gives "5.50", and the bar's own
    // value stays a plain product of scale and factor.
    T.SetLatestTime(5.0);
    EXPECT_EQ(T.TimeText, QStringLiteral("5.50"));
    // A negative factor is allowed and turns the sign of the bar: 0.05 * -10 = -0.5.
    T.SetTimeFactor(-10.0);
    EXPECT_DOUBLE_EQ(T.TimeScaleValue, -0.5);
    T.FocusOnNode(T.Root->Index);
    // The factor is worked out from the focused node, so a node must be focused first: 74 / 0.37 =
    // 200, which replaces the negative factor. The latest time is not taken off on setting but is
    // added on reading, so the getter gives 79 after 74 was set.
    T.SetFocusedNodeTime(74.0);
    EXPECT_DOUBLE_EQ(T.TimeFactor, 200.0);
    EXPECT_DOUBLE_EQ(T.GetFocusedNodeTime(), 74.0 + 5.0);
}

TEST(TreeControlModel, BranchLengthDecimalsFollowTheLongestPath)
{
    struct Case
    {
        const char *Newick;
        int Decimals;
    };
    // The shorter the tree, the more decimals are needed to tell its branches apart: 0.0017 gets
    // four, 0.5 gets one and 6.25 gets none.
    for (const Case &c : {Case{"(A:0.0017,B:0.0017);", 4}, Case{"(A:6.25,B:6.25);", 0},
                          Case{"(A:0.5,B:0.5);", 1}}) {
        TTreeCustomControl T;
        LoadNewick(T, QString::fromLatin1(c.Newick), true);
        EXPECT_EQ(T.BLenDecimals, c.Decimals) << c.Newick;
    }
}

TEST(TreeControlModel, BuildPutsTheRootInTheLastRecord)
{
    // Internal node 0 of the tree data is the root here: the control's n+1.
    TTreeData data(4, true, false, false);
    // With four taxa, data indexes 0 to 3 are the taxa and 4 to 6 the internal nodes. The first
    // entry, index 4, therefore joins nodes 5 (A,B) and 6 (C,D) and is the root.
    data.NodeArray(0) = ::TNodeInfo{4 + 1, 4 + 2};
    data.NodeArray(1) = ::TNodeInfo{0, 1};
    data.NodeArray(2) = ::TNodeInfo{2, 3};
    const double lengths[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    // Index 4 is skipped because the root has no branch above it. The loop also stops before index
    // 6, so the C,D clade gets no length and adds nothing to the sum expected at the end.
    for (int v = 0; v < 6; ++v)
        if (v != 4)
            data.SetBLen(v, lengths[v]);
    TTreeCustomControl T;
    // LoadNewick is not used here, so automatic rooting has to be switched off by hand; otherwise
    // the build could choose another root than the one under test.
    T.NoAutoRoot = true;
    T.InitTree(4);
    T.FillNodesFromTreeData(
        data, {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // Data index 4 is record 5 before the build. Naming it now shows that the whole record moves
    // to position 7, not just the links to it.
    T.Node[5]->Name = QStringLiteral("root label");
    T.BuildTree();
    EXPECT_EQ(T.Root->Index, 7);
    EXPECT_EQ(T.Root->Name, QStringLiteral("root label"));
    EXPECT_EQ(Clades(T), (QStringList{"A,B", "A,B,C,D", "C,D"}));
    EXPECT_DOUBLE_EQ(T.Node[T.FindOTUByName(QStringLiteral("C"))]->BranchLength, 0.3);
    const TNode *ab = T.Node[T.FindOTUByName(QStringLiteral("A"))]->Anc;
    // Index 5 of the data is the A,B clade, so its length must still be lengths[5] after the root
    // has changed places.
    EXPECT_DOUBLE_EQ(ab->BranchLength, 0.6);

    TTreeData back(4, false, false, false);
    // The receiving data was made without branch lengths, so the copy back has to bring them
    // along. Record 7 of four taxa is internal node 7 - 4 - 1 = 2.
    T.GetTreeData(back);
    EXPECT_EQ(back.RootIndex(), 2) << "the last internal node";
    EXPECT_DOUBLE_EQ(back.SBL(), 0.1 + 0.2 + 0.3 + 0.4 + 0.6);
}

TEST(TreeControlModel, HeightsPlainAveragedAndFromACallback)
{
    TTreeCustomControl plain;
    LoadNewick(plain, QStringLiteral("((A:1,B:3):1,C:2);"), true);
    // Heights are measured upwards from the tip farthest from the root. B lies 3 + 1 = 4 below the
    // root and gets 0; A and C both lie 2 below it and get 4 - 2 = 2.
    EXPECT_DOUBLE_EQ(plain.Root->Height, 4.0);
    EXPECT_DOUBLE_EQ(plain.Node[plain.FindOTUByName(QStringLiteral("B"))]->Height, 0.0);
    EXPECT_DOUBLE_EQ(plain.Node[plain.FindOTUByName(QStringLiteral("A"))]->Height, 2.0);
    EXPECT_DOUBLE_EQ(plain.Node[plain.FindOTUByName(QStringLiteral("C"))]->Height, 2.0);

    const QString ultrametric = QStringLiteral("(((A:1,B:1):1,C:2):1,(D:1.5,E:1.5):1.5);");
    TTreeCustomControl a, b;
    LoadNewick(a, ultrametric, true);
    b.SetAveragedHeights(true);
    LoadNewick(b, ultrametric, true);
    // In this tree the tips all lie 3 below the root, so averaging over tips has nothing to even
    // out and must agree with the plain heights. The tolerance leaves room for rounding in the
    // averages.
    for (int i = 1; i <= a.GetNoOfNodes(); ++i)
        EXPECT_NEAR(a.Node[i]->Height, b.Node[i]->Height, 1e-12) << i;

    TTreeCustomControl timed;
    timed.isTimes = true;
    int calls = 0;
    // The callback gets tree data whose lengths it may overwrite, and heights are then taken from
    // those. Three taxa have 2 * 3 - 2 = 4 branches. With each set to 1, the root stands at 2 and
    // C at 2 - 1 = 1, while C's own BranchLength keeps the 2 from the text.
    timed.HeightFunc = [&](TTreeData &ATree) {
        ++calls;
        for (int v = 0; v < 2 * ATree.NoOfOTUs() - 2; ++v)
            ATree.SetBLen(v, 1.0);
    };
    LoadNewick(timed, QStringLiteral("((A:1,B:3):1,C:2);"), true);
    EXPECT_EQ(calls, 1);
    EXPECT_DOUBLE_EQ(timed.Root->Height, 2.0);
    EXPECT_DOUBLE_EQ(timed.Node[timed.FindOTUByName(QStringLiteral("C"))]->Height, 1.0);
    EXPECT_DOUBLE_EQ(timed.Node[timed.FindOTUByName(QStringLiteral("C"))]->BranchLength, 2.0);
}

TEST(TreeControlModel, MeasuresOfBranchLengths)
{
    TTreeCustomControl T;
    LoadNewick(T, QStringLiteral("((A:1,B:3):1,C:2);"), true);
    // The longest path runs between two tips and need not start at the root: B to C is 3 + 1 + 2 =
    // 6.
    EXPECT_DOUBLE_EQ(T.GetMaxPathLength(), 6.0);
    EXPECT_DOUBLE_EQ(T.GetMinBranchLength(), 1.0);
    EXPECT_DOUBLE_EQ(T.GetMaxBranchLength(), 3.0);
    T.ScaleFont.Height = -12;
    EXPECT_EQ(T.GetScaleHeight(), 136);

    // Without branch lengths the measures return 0, so callers need not test for lengths first.
    TTreeCustomControl none;
    LoadNewick(none, QStringLiteral("((A,B),C);"), true);
    EXPECT_EQ(none.GetMaxPathLength(), 0.0);
    EXPECT_EQ(none.GetMinBranchLength(), 0.0);
    EXPECT_EQ(none.GetMaxBranchLength(), 0.0);
}

TEST(TreeControlModel, AccessorsOfNodes)
{
    TTreeCustomControl T;
    LoadNewick(T, Five, true, {QStringLiteral("D"), QStringLiteral("E")});
    const int de = T.Node[T.FindOTUByName(QStringLiteral("D"))]->Anc->Index;
    int d1 = 0, d2 = 0;
    // Which child comes first is not assumed; the label is compared with the indexes the control
    // itself reports.
    T.GetDescendants(de, d1, d2);
    EXPECT_EQ(T.GetInternalNodeLabel(de), QStringLiteral("(%1 . %2)").arg(d1).arg(d2));
    // Taxa and the index 0, which is no record, both give an empty label instead of failing.
    EXPECT_EQ(T.GetInternalNodeLabel(1), QString());
    EXPECT_EQ(T.GetInternalNodeLabel(0), QString());
    // Names are matched with letter case, and a miss gives -1, which must not be used as an index
    // into Node.
    EXPECT_EQ(T.FindOTUByName(QStringLiteral("d")), -1);
    EXPECT_TRUE(T.HasOutgroup());
    EXPECT_EQ(T.GetOutgroupRootIndex(), de);
    EXPECT_TRUE(T.IsUnderSecondRootChild(T.FindOTUByName(QStringLiteral("E"))));
    EXPECT_FALSE(T.IsUnderSecondRootChild(T.FindOTUByName(QStringLiteral("A"))));
    // An index beyond the five taxa reads as a node without a marker.
    EXPECT_EQ(T.GetTaxonMarker(99).Shape, msNone);
    T.SetTaxonMarker(2, TNodeMarker{msFilledSquare, 0x0000FF});
    EXPECT_EQ(T.GetTaxonMarker(2), (TNodeMarker{msFilledSquare, 0x0000FF}));
    T.SetOTUName(1, QStringLiteral("renamed"));
    EXPECT_NE(T.GetOTUName(1), QStringLiteral("renamed")) << "only internal nodes are renamed here";
    T.SetOTUName(de, QStringLiteral("clade"));
    EXPECT_EQ(T.GetOTUName(de), QStringLiteral("clade"));
    T.FocusOnNode(de);
    // Index 0 stands for the focused node, so this call depends on the focus set just before.
    EXPECT_EQ(T.GetOTUName(0), QStringLiteral("clade"));
}

TEST(TreeControlModel, NodeAndBranchInformation)
{
    TTreeCustomControl T;
    LoadNewick(T, Five, true, {QStringLiteral("E")});
    const int a = T.FindOTUByName(QStringLiteral("A"));
    // Nothing is focused yet, and both information objects answer 0. They follow the control's
    // current focus, so each check below depends on the last focus call.
    EXPECT_EQ(T.NodeInfo.NodeType(), 0);
    EXPECT_EQ(T.BranchInfo.BranchType(), 0);
    T.FocusOnNode(T.Root->Index);
    EXPECT_EQ(T.NodeInfo.NodeType(), 6);
    EXPECT_EQ(T.BranchInfo.BranchType(), 0);
    EXPECT_EQ(T.BranchInfo.Length(), 0.0);
    EXPECT_TRUE(T.NodeInfo.InOutgroup());
    // Compression is set on the root and taken back at once, so that it does not affect the later
    // checks.
    T.Root->Compressed = true;
    EXPECT_EQ(T.NodeInfo.NodeType(), 6) << "a compressed root is still the root";
    T.Root->Compressed = false;

    // A root branch of an unrooted tree: the two root branches count as one.
    const TNode *r1 = T.Root->Des1;
    // Length() is the branch's own 0.1, while BLen() adds the sister branch, 0.1 + 0.2, because an
    // unrooted tree has no real node between them. Setting isRooted makes BLen() fall back to 0.1
    // without a rebuild.
    T.FocusOnBranch(r1->Index);
    EXPECT_EQ(T.BranchInfo.BranchType(), 5);
    EXPECT_DOUBLE_EQ(T.BranchInfo.Length(), 0.1);
    EXPECT_DOUBLE_EQ(T.BranchInfo.BLen(), 0.1 + 0.2);
    EXPECT_FALSE(T.NodeInfo.InOutgroup());
    T.isRooted = true;
    EXPECT_DOUBLE_EQ(T.BranchInfo.BLen(), 0.1);

    int changes = 0;
    // The handler is attached only now, so the earlier focus changes are not counted.
    T.OnChange = [&] { ++changes; };
    T.FocusOnBranch(a);
    T.FocusOnBranch(a);
    EXPECT_EQ(changes, 1) << "focusing the focused branch again fires nothing";
    // Focusing a branch also places the focus point halfway between the node and its parent, in
    // whole pixels.
    EXPECT_EQ(T.FocusPoint, QPoint((T.Node[a]->X + T.Node[a]->Anc->X) / 2,
                                   (T.Node[a]->Y + T.Node[a]->Anc->Y) / 2));
    EXPECT_TRUE(T.BranchFocused && !T.NodeFocused);
    EXPECT_EQ(T.BranchInfo.BranchType(), 2);
    EXPECT_EQ(T.BranchInfo.AncIndex(), T.Node[a]->Anc->Index);
    EXPECT_DOUBLE_EQ(T.BranchInfo.Stats(), 0.0);
    T.FocusOnBranch(T.Node[a]->Anc->Index);
    EXPECT_EQ(T.BranchInfo.BranchType(), 4);
    EXPECT_DOUBLE_EQ(T.BranchInfo.Stats(), 80.0);
    EXPECT_EQ(T.NodeInfo.NodeType(), 3);
    // The sum of the two child indexes is compared, so the check holds whichever of A and B comes
    // first.
    EXPECT_EQ(T.NodeInfo.Des1() + T.NodeInfo.Des2(), a + T.FindOTUByName(QStringLiteral("B")));
}

TEST(TreeControlModel, RerootingRefusalsAndSwaps)
{
    TTreeCustomControl rooted;
    rooted.isRooted = true;
    LoadNewick(rooted, Five, false, {QStringLiteral("A")});
    // Taken after loading, so the comparison covers only the three calls below. The outgroup and
    // the focused branch give each call something to work with; only isRooted holds them back.
    const QStringList before = Clades(rooted);
    rooted.MakeRootOnMidPoint();
    rooted.MakeRootByOutgroup(true);
    rooted.FocusOnBranch(1);
    rooted.MoveRoot();
    EXPECT_EQ(Clades(rooted), before) << "a rooted tree keeps its root";

    TTreeCustomControl topology;
    LoadNewick(topology, QStringLiteral("(((A,B),C),(D,E));"), false);
    const QStringList topologyClades = Clades(topology);
    topology.MakeRootOnMidPoint();
    EXPECT_EQ(Clades(topology), topologyClades) << "no midpoint without branch lengths";
    topology.SetTimeFactor(2.0);
    EXPECT_EQ(topology.TimeFactor, 0.0) << "no time scale without branch lengths";
    topology.SetBLenScale(10.0);
    EXPECT_EQ(topology.BLenScale(), 0.0);

    // Moving the root along a root branch by the clicked fraction.
    TTreeCustomControl T;
    LoadNewick(T, Five, true);
    TNode *q = T.Root->Des2;
    // The two root branches are 0.1 and 0.2. Moving the root between them may shift length from
    // one to the other but must keep their sum of 0.3.
    const double sum = T.Root->Des1->BranchLength + q->BranchLength;
    T.FocusOnBranch(q->Index);
    // Must come after FocusOnBranch, which sets a focus point of its own. Halfway along a branch
    // of 0.2 leaves 0.1 below the new root. The point is in whole pixels, which is why that length
    // is checked to 0.01 only.
    T.FocusPoint = QPoint(T.Root->X + (q->X - T.Root->X) / 2, q->Y);
    T.MoveRoot();
    EXPECT_NEAR(T.Root->Des1->BranchLength + T.Root->Des2->BranchLength, sum, 1e-12);
    EXPECT_NEAR(q->BranchLength, 0.1, 0.01);
    EXPECT_TRUE(T.IsRootFocused());

    // Swapping an OTU does nothing; flipping the root mirrors the tree.
    T.FocusOnNode(1);
    const TNode *anc = T.Node[1]->Anc;
    const TNode *first = anc->Des1;
    T.SwapCluster();
    EXPECT_EQ(anc->Des1, first);
    T.FocusOnNode(T.Root->Index);
    const TNode *oldFirst = T.Root->Des1;
    T.FlipCluster();
    EXPECT_EQ(T.Root->Des2, oldFirst);
}

TEST(TreeControlModel, BadInputIsRefusedWithAMessage)
{
    TTreeCustomControl T;
    EXPECT_EQ(ErrorMessageOf([&] { T.InitTree(1); }),
              QStringLiteral("A tree needs at least two taxa; this one has 1."));
    TTreeData broken(3, false, false, false);
    // Taxon 0 is held by both internal nodes, so internal node 3 and internal node 4 are both left
    // without a parent.
    broken.NodeArray(0) = ::TNodeInfo{0, 1};
    broken.NodeArray(1) = ::TNodeInfo{0, 2};
    T.InitTree(3);
    EXPECT_TRUE(ErrorMessageOf([&] {
                    T.FillNodesFromTreeData(broken, {});
                }).contains(QStringLiteral("not a complete binary tree")));
    // Two internal nodes holding each other leave a taxon as the only root.
    broken.NodeArray(0) = ::TNodeInfo{0, 4};
    broken.NodeArray(1) = ::TNodeInfo{1, 3};
    EXPECT_TRUE(ErrorMessageOf([&] {
                    T.FillNodesFromTreeData(broken, {});
                }).contains(QStringLiteral("one root")));
    // Three taxa allow indexes 0 to 4 only, so 9 must be caught before it is used to reach a node;
    // the message names it.
    broken.NodeArray(1) = ::TNodeInfo{1, 9};
    EXPECT_TRUE(ErrorMessageOf([&] {
                    T.FillNodesFromTreeData(broken, {});
                }).contains(QStringLiteral("names 9")));
    // One parent each, yet two internal nodes hold each other apart from the root.
    TTreeData looped(4, false, false, false);
    // Counting parents would not find this fault: indexes 0 to 5 are each held once and 6 is free
    // to be the root. From 6 only taxa 0 and 1 can be reached, while 4 and 5 point at each other.
    looped.NodeArray(0) = ::TNodeInfo{2, 5};
    looped.NodeArray(1) = ::TNodeInfo{3, 4};
    looped.NodeArray(2) = ::TNodeInfo{0, 1};
    T.InitTree(4);
    EXPECT_TRUE(ErrorMessageOf([&] {
                    T.FillNodesFromTreeData(looped, {});
                }).contains(QStringLiteral("one root")));
    T.ClearTree();
    // Clearing a control that is already empty must do no harm.
    T.ClearTree();

    // Two taxa, zero and negative lengths build and lay out without harm.
    for (const char *newick :
         {"(A:1,B:2);", "(A:0,B:0);", "((A:-0.5,B:1):0,C:1);", "((A:0,B:0):0,(C:0,D:0):0);"}) {
        TTreeCustomControl U;
        LoadNewick(U, QString::fromLatin1(newick), false);
        ASSERT_TRUE(U.TreeReady()) << newick;
        for (TTreeStyle style : {tsTraditional, tsRadiation, tsCircle}) {
            U.SetTreeStyle(style);
            U.CalcPosition();
            for (int i = 1; i <= U.GetNoOfNodes(); ++i) {
                // Zero lengths can turn a share of the total into zero divided by zero, which
                // would show up here as an angle that is not finite. The bound on X below catches
                // positions thrown far off by a tiny or negative total.
                EXPECT_TRUE(std::isfinite(U.Node[i]->Angle)) << newick;
                EXPECT_LE(std::abs(U.Node[i]->X), 100000) << newick << " style " << style;
            }
        }
    }
}

TEST(TreeControlModel, ClearingKeepsAMatrixWithoutATree)
{
    TTreeCustomControl T;
    auto matrix = std::make_shared<TDoubleMatrix>(NewSquareMatrix(3));
    T.SetDistanceMatrix(matrix);
    // No tree is loaded at this point, so the matrix stands on its own and survives; once a tree
    // is there, clearing removes both.
    T.ClearTree();
    EXPECT_TRUE(T.HasDistanceMatrix());
    LoadNewick(T, Five, true);
    // Set again after loading, so the last check does not depend on what loading does to a matrix
    // set earlier.
    T.SetDistanceMatrix(matrix);
    T.ClearTree();
    EXPECT_FALSE(T.HasDistanceMatrix());
    EXPECT_FALSE(T.TreeReady());
}

TEST(TreeControlModel, LinearizedTreesGiveBranchesFromHeights)
{
    TTreeCustomControl T;
    T.SetIsLinearized(true);
    T.HeightFunc = [](TTreeData &ATree) {
        for (int v = 0; v < 2 * ATree.NoOfOTUs() - 2; ++v)
            ATree.SetBLen(v, 0.5);
    };
    // The text gives lengths of 1, 3, 1 and 2, but the callback makes each branch 0.5, so the root
    // stands at 1.0, the A,B node at 0.5 and C at 0.5. The exported lengths are differences of
    // these heights: C gets 1.0 - 0.5 = 0.5.
    LoadNewick(T, QStringLiteral("((A:1,B:3):1,C:2);"), true);
    TTreeData data(3, false, false, false);
    T.GetTreeData(data);
    ASSERT_TRUE(data.isBLen());
    for (int v = 0; v < 4; ++v)
        EXPECT_DOUBLE_EQ(data.BLen(v), 0.5) << v;
    EXPECT_FALSE(data.isSE());
}

TEST(TreeControlModel, AssignTreeAttribCopiesTheDisplay)
{
    TTreeCustomControl source, target;
    LoadNewick(source, Five, true);
    LoadNewick(target, Five, true);
    source.SetPixelsPerOTU(30);
    source.Radius = 450;
    source.StartAngle = 2;
    source.SetCenterMargin(40);
    source.SetStatsCutoff(70);
    source.SetShowOTUName(false);
    source.SetShowBLen(true);
    source.OTU_Font.Name = QStringLiteral("DejaVu Serif");
    source.SetTreeStyle(tsCircle);
    source.SetBranchStyle(bsStraight);
    source.SetBLenScale(500.0);
    target.AssignTreeAttrib(source);
    EXPECT_EQ(target.PixelsPerOTU(), 30);
    EXPECT_EQ(target.Radius, 450);
    EXPECT_EQ(target.StartAngle, 2);
    EXPECT_EQ(target.CenterMargin(), 40);
    EXPECT_EQ(target.StatsCutoff, 70);
    EXPECT_FALSE(target.ShowOTUName());
    // The stored setting is compared because the circle style, copied as well, makes ShowBLen()
    // answer false.
    EXPECT_TRUE(target.StoredShowBLen());
    EXPECT_EQ(target.OTU_Font.Name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(target.TreeStyle(), tsCircle);
    EXPECT_EQ(target.BranchStyle(), bsStraight);
    EXPECT_DOUBLE_EQ(target.BLenScale(), 500.0);
}

TEST(TreeControlModel, LineWidthsAndMarkersFollowTheAttributes)
{
    TTreeCustomControl T;
    LoadNewick(T, Five, true);
    TNode *ab = T.Node[T.FindOTUByName(QStringLiteral("A"))]->Anc;
    TNode *a = T.Node[T.FindOTUByName(QStringLiteral("A"))];
    auto attrib = std::make_unique<TNodeAttrib>();
    attrib->NodeIndex = ab->Index;
    attrib->SetLineWidth(4);
    attrib->ShowTaxonMarker = false;
    // The list takes over the attribute in the next line. The object itself stays where it is, so
    // this pointer remains usable as long as the list keeps it.
    TNodeAttrib *own = attrib.get();
    T.AttribList.Add(std::move(attrib));
    T.AttribList[0]->SetLineWidth(1);
    // Links the nodes to their attributes, so it has to follow both the choice of NodeIndex and
    // the Add. Entry 0 serves the nodes outside the A,B cluster and is given width 1 to stand
    // apart from 4.
    T.SetAttrIndex();
    a->Marker = TNodeMarker{msFilledCircle, 0xFF0000};
    T.Node[T.FindOTUByName(QStringLiteral("C"))]->Marker = TNodeMarker{msOpenSquare, 0x00FF00};

    struct Case
    {
        TBranchOption Option;
        int Below, AtNode;
    };
    // A taxon under the attributed node, and the attributed node itself: a
    // branch-only attribute draws only the branch above its node, and a
    // no-branch attribute leaves the branch above its own node to the attribute above.
    for (const Case &c : {Case{boFullBranch, 4, 4}, Case{boHalfBranch, 4, 4},
                          Case{boBranchOnly, 1, 4}, Case{boNoBranch, 4, 1}}) {
        // The option is read on each call of GetLineWidth, so changing it needs no new
        // SetAttrIndex. With boBranchOnly, A falls back to width 1 and its parent keeps 4; with
        // boNoBranch it is the other way round.
        own->BranchOption = c.Option;
        EXPECT_EQ(T.GetLineWidth(a), c.Below) << c.Option;
        EXPECT_EQ(T.GetLineWidth(ab), c.AtNode) << c.Option;
    }
    EXPECT_EQ(T.GetLineWidth(T.Root), 1);
    EXPECT_EQ(T.GetNodeLineWidth(T.Root), 0);
    EXPECT_EQ(T.GetTaxonMarkerToShow(a).Shape, msNone)
        << "the cluster's attribute hides taxon markers";
    // C lies outside the attributed cluster, so its marker is shown although A's, one cluster
    // away, is hidden.
    EXPECT_EQ(T.GetTaxonMarkerToShow(T.Node[T.FindOTUByName(QStringLiteral("C"))]).Shape,
              msOpenSquare);
    EXPECT_EQ(T.GetTaxonMarkerToShow(ab).Shape, msNone) << "internal nodes show no taxon marker";
}
