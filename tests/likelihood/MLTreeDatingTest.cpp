/*
 * Checks how a likelihood tree is re-rooted on its outgroup, turned into a time tree and used for
 * the molecular clock test. Small helpers turn a TTreeData into taxon sets, splits and depths, so
 * that clades can be compared by their taxa. The rooting tests use a hand-made six-taxon tree
 * whose lengths can be followed by eye; the dating tests and most clock tests share a 16-taxon
 * fixture read from files. Outgroup marks go on the tree data before a TMLTree or TMLTreeAnalyzer
 * is built from it. The last tests hold the fits against reference tables made with other
 * programs.
 */
#include "MLTreeTestSupport.h"

#include "LikelihoodTestSupport.h"
#include "StubModels.h"

#include "divtime/NexusWriter.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLClockTest.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"
#include "likelihood/ModelInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace {

// The taxa below node v of a tree (pairs n+k), as a sorted set.
std::set<int> TaxaBelow(const TTreeData &ATree, int v)
{
    // Indices 0 to n-1 are taxa, and n+k stands for NodeArray(k), which ends the recursion at v <
    // n.
    const int n = ATree.NoOfOTUs();
    if (v < n)
        return {v};
    std::set<int> a = TaxaBelow(ATree, ATree.NodeArray(v - n).des1);
    const std::set<int> b = TaxaBelow(ATree, ATree.NodeArray(v - n).des2);
    a.insert(b.begin(), b.end());
    return a;
}

// The splits of the unrooted tree (the side without taxon 0) with their
// lengths; the two root branches count as one.
std::map<std::set<int>, double> Splits(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    std::map<std::set<int>, double> splits;
    const int root = ATree.RootIndex() + ATree.NoOfOTUs();
    for (int v = 0; v < 2 * n - 1; ++v) {
        if (v == root)
            continue;
        std::set<int> side = TaxaBelow(ATree, v);
        // A split can be named by either of its sides. Taking the one without taxon 0 gives the
        // same key wherever the root lies, so maps of differently rooted trees can be compared.
        if (side.count(0)) {
            std::set<int> other;
            for (int t = 0; t < n; ++t)
                if (!side.count(t))
                    other.insert(t);
            side = other;
        }
        // The root's two children give the same key, so their lengths add up here. In the
        // six-taxon tree below, {t0,t1} with 0.03 turns into {t2..t5} and meets that clade's own
        // 0.10, giving one split of length 0.13.
        splits[side] += ATree.BLen(v);
    }
    return splits;
}

// Distance from node v up to the root.
double DepthOf(const TTreeData &ATree, int v)
{
    const int n = ATree.NoOfOTUs();
    double depth = 0.0;
    // Climbs by searching the pairs for the one that has v as a child, and ends when there is
    // none, which is at the root. The root's own length is therefore not counted. In the six-taxon
    // tree t2 gets 0.04 + 0.06 + 0.10 = 0.20.
    for (bool moved = true; moved;) {
        moved = false;
        for (int k = 0; k < n - 1; ++k)
            if (ATree.NodeArray(k).des1 == v || ATree.NodeArray(k).des2 == v) {
                depth += ATree.BLen(v);
                v = n + k;
                moved = true;
                break;
            }
    }
    return depth;
}

QStringList SixSeqs()
{
    return {QStringLiteral("ACGTACGTAAGT"), QStringLiteral("ACGTACGAAAGT"),
            QStringLiteral("ACGTTCGAACGT"), QStringLiteral("ACGATCGAACGA"),
            QStringLiteral("TCGATGGAACGA"), QStringLiteral("TCGATGGTACCA")};
}

// A likelihood tree of the six sequences on the tree below, the given taxa
// marked as outgroup.
struct TSixTaxonTree
{
    // The outgroup marks are set on Data before the likelihood tree is built from it, because
    // RootOnOutgroup takes no argument that could name the outgroup later.
    explicit TSixTaxonTree(const std::set<int> &AOutgroup)
        : Seqs(SixSeqs()), Model(4, 0.0, false, 1)
    {
        Model.SetParamsFromSeqs(Seqs);
        QStringList names;
        for (int i = 0; i < 6; ++i)
            names << QStringLiteral("t%1").arg(i);
        Data = ReadTestNewick(
            QStringLiteral(
                "((t0:0.01,t1:0.02):0.03,((t2:0.04,t3:0.05):0.06,(t4:0.07,t5:0.08):0.09):0.10);"),
            names);
        for (const int t : AOutgroup)
            Data->SetIsOutgroupMember(t, true);
        Tree = std::make_unique<TMLTree>(Seqs, *Data, Model);
    }
    QStringList Seqs;
    TEqualRatesStubModel Model;
    std::unique_ptr<TTreeData> Data;
    // Declared last, so it is destroyed before the sequences, model and tree data it was built
    // from.
    std::unique_ptr<TMLTree> Tree;
};

struct TRootingCase
{
    const char *Name;
    std::set<int> Outgroup;
    // The taxa of the root's second subtree afterwards; empty: tree unchanged.
    std::set<int> Des2Taxa;
    // Mind the order in the initialisers: the second subtree's taxa come before the first's.
    std::set<int> Des1Taxa;
};

} // namespace

TEST(MLTreeRootingTest, RootOnOutgroupMovesTheRootAndKeepsTheUnrootedTree)
{
    // The expected second subtree is the smallest side of a split that holds the whole outgroup.
    // For {0, 5}, taxa from both sides of the old root, that is {0, 1, 4, 5} against {2, 3}.
    // Without an outgroup the old root stays.
    const std::vector<TRootingCase> cases = {
        {"no outgroup", {}, {2, 3, 4, 5}, {0, 1}},
        {"outgroup is the second subtree", {2, 3, 4, 5}, {2, 3, 4, 5}, {0, 1}},
        {"outgroup is the first subtree", {0, 1}, {0, 1}, {2, 3, 4, 5}},
        {"outgroup on both sides", {0, 5}, {0, 1, 4, 5}, {2, 3}},
        {"single taxon deep inside", {4}, {4}, {0, 1, 2, 3, 5}},
        {"two taxa whose ancestor is deep", {4, 5}, {4, 5}, {0, 1, 2, 3}},
    };
    for (const TRootingCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TSixTaxonTree six(c.Outgroup);
        TMLTree &tree = *six.Tree;
        const double before = tree.Initialize(false);
        TTreeData original(6, true, true, false);
        // Copied now because RootOnOutgroup changes the tree in place.
        tree.GetTreeData(original);

        tree.RootOnOutgroup();
        TTreeData rooted(6, true, true, false);
        tree.GetTreeData(rooted);
        // Looks up the likelihood tree's node index in the copy, so this relies on GetTreeData
        // numbering the nodes alike.
        EXPECT_EQ(TaxaBelow(rooted, tree.Root->Des2->Index), c.Des2Taxa);
        EXPECT_EQ(TaxaBelow(rooted, tree.Root->Des1->Index), c.Des1Taxa);
        EXPECT_EQ(tree.Root->Des2->BLen, 0.0);
        const auto a = Splits(original);
        const auto b = Splits(rooted);
        // With equal sizes, finding each split of the first map in the second is enough to show
        // that both hold the same splits.
        ASSERT_EQ(a.size(), b.size());
        for (const auto &[split, length] : a) {
            ASSERT_TRUE(b.count(split));
            EXPECT_NEAR(b.at(split), length, 1e-12);
        }
        // Under a time-reversible model the position of the root does not change the likelihood.
        // The stored value is checked first, then one computed afresh on the re-rooted tree.
        EXPECT_NEAR(tree.LogL, before, 1e-8);
        EXPECT_NEAR(tree.ComputeLogLikelihood(), before, 1e-8);
    }
}

TEST(MLTreeRootingTest, SingleDeepTaxonShiftsTheLengthsAlongThePath)
{
    TSixTaxonTree six({4});
    TMLTree &tree = *six.Tree;
    // No Initialize here: topology, lengths and clade sizes are checked without any likelihood.
    tree.RootOnOutgroup();
    // root(u, t4): u = (t5, x) takes t4's length; x, the old root's other
    // node, takes u's; the old root's two branches join under x.
    TMLTreeNode *u = tree.Root->Des1;
    EXPECT_EQ(tree.Root->Des2->Index, 4);
    EXPECT_NEAR(u->BLen, 0.07, 1e-12);
    // The order of u's children is not taken for granted: x is the one that is not t5.
    TMLTreeNode *x = u->Des1->Index == 5 ? u->Des2 : u->Des1;
    EXPECT_NEAR(x->BLen, 0.09, 1e-12);
    // Both children of x are pairs, (t0,t1) and (t2,t3), so the size alone cannot tell them apart
    // and the first taxon decides. The expected 0.13 is 0.03 + 0.10, the old root's two branches.
    TMLTreeNode *s = x->Des1->CladeSize == 2 && x->Des1->Des1->Index == 0 ? x->Des1 : x->Des2;
    EXPECT_EQ(s->CladeSize, 2);
    EXPECT_NEAR(s->BLen, 0.13, 1e-12);
    EXPECT_EQ(tree.Root->CladeSize, 6);
    EXPECT_EQ(u->CladeSize, 5);
}

namespace {

// The tree reader gets the alignment's names, which ties the taxon numbers of the tree to the rows
// of the alignment: index 13 is T14. Tests declare the fixture first, so it outlives the trees
// built from it.
struct TDatingFixture
{
    TDatingFixture()
    {
        alignment = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
        data = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), alignment.Names);
        model = std::make_unique<TK2Model>(0.0, false, 1);
        model->SetParamsFromSeqs(alignment.Seqs);
    }
    TTestAlignment alignment;
    std::unique_ptr<TTreeData> data;
    std::unique_ptr<TGammaRateVariationModel> model;
};

} // namespace

TEST(MLTreeDatreeTest, TimesLandOnTheirBranchesWhenTheRootingChangesTheTree)
{
    TDatingFixture f;
    // Outgroup T14..T16 lies deep inside the second root subtree.
    for (int t : {13, 14, 15})
        f.data->SetIsOutgroupMember(t, true);
    TMLTree tree(f.alignment.Seqs, *f.data, *f.model);
    tree.Initialize(false);
    TTreeData A(16, true, true, false);
    A.Assign(*f.data);
    // A goes in with the fixture's topology and marks and comes back re-rooted, with times as its
    // branch lengths; 0 is the expected return value.
    EXPECT_EQ(tree.MakeDatree(A, false, 0.0, {}, 20.0, {}), 0);
    // Rooted on the outgroup, and the ingroup's times are those of a clock:
    // every ingroup taxon lies at the same distance from the ingroup's root.
    const int root = A.RootIndex() + 16;
    const int d1 = A.NodeArray(root - 16).des1;
    const int d2 = A.NodeArray(root - 16).des2;
    EXPECT_EQ(TaxaBelow(A, d2), (std::set<int>{13, 14, 15}));
    // Depths are measured from the ingroup's root, since the clock holds below it and the branch
    // above it would only add a constant.
    const double top = DepthOf(A, d1);
    const std::set<int> ingroup = TaxaBelow(A, d1);
    ASSERT_EQ(ingroup.size(), 13u);
    const double first = DepthOf(A, *ingroup.begin()) - top;
    EXPECT_GT(first, 0.0);
    for (const int t : ingroup)
        EXPECT_NEAR(DepthOf(A, t) - top, first, 1e-9 * first) << "taxon " << t;
    // Internal heights agree with the computer's heights of the same clades.
    const TReltimeComputer &computer = tree.ReltimeComputer();
    // Visits the internal nodes, 16 to 30. Apart from the root, each lies wholly in the ingroup or
    // wholly in the outgroup, so its smallest taxon tells which. The size limit of 13 leaves out
    // the ingroup's own root.
    for (int v = 16; v < 31; ++v)
        if (v != root && TaxaBelow(A, v).size() > 1 && ingroup.count(*TaxaBelow(A, v).begin()) &&
            TaxaBelow(A, v).size() < 13) {
            // Depth counts down from the ingroup's root and height up from the taxa, so the two
            // add up to first.
            const double height = first - (DepthOf(A, v) - top);
            bool found = false;
            // Nodes are matched by the taxa below them, collected with an explicit stack, so the
            // computer's numbering of internal nodes need not agree with that of A.
            for (const auto &node : computer.Nodes()) {
                std::set<int> taxa;
                std::vector<const TRelDatreeNode *> stack{node.get()};
                while (!stack.empty()) {
                    const TRelDatreeNode *x = stack.back();
                    stack.pop_back();
                    if (x->IsOtu())
                        taxa.insert(x->index);
                    else {
                        stack.push_back(x->des1);
                        stack.push_back(x->des2);
                    }
                }
                if (taxa == TaxaBelow(A, v)) {
                    EXPECT_NEAR(node->height(), height, 1e-9);
                    found = true;
                }
            }
            EXPECT_TRUE(found);
        }
}

TEST(MLTreeDatreeTest, IdenticalTreeIsNotReloadedAndSampleTimesOfZeroAreIgnored)
{
    TDatingFixture f;
    f.data->SetIsOutgroupMember(0, true);
    f.data->SetIsOutgroupMember(1, true);
    TMLTree tree(f.alignment.Seqs, *f.data, *f.model);
    tree.Initialize(false);
    tree.OptimizeBLens({}, 0, QString());
    const double optimised = tree.LogL;
    TTreeData A(16, true, true, false);
    tree.GetTreeData(A);
    A.SetIsOutgroupMember(0, true);
    A.SetIsOutgroupMember(1, true);
    TTreeData B(16, true, true, false);
    // Kept aside because MakeDatree overwrites A with the time tree.
    B.Assign(A);
    // One sample time for each of the 16 taxa, all zero: this must count as having no sample
    // times, which IsSampled shows below.
    tree.MakeDatree(A, false, 0.0, {}, 20.0, std::vector<double>(16, 0.0));
    EXPECT_NEAR(tree.LogL, optimised, 1e-8);
    EXPECT_NEAR(A.Value, optimised, 1e-8);
    EXPECT_FALSE(tree.ReltimeComputer().IsSampled);
    // A tree other than the likelihood tree is loaded and evaluated.
    TMLTree other(f.alignment.Seqs, *f.data, *f.model);
    other.Initialize(false);
    // Three times an optimised length takes the tree off its optimum, so its log likelihood must
    // be lower.
    B.SetBLen(3, B.BLen(3) * 3.0);
    other.MakeDatree(B, false, 0.0, {}, 20.0, {});
    EXPECT_LT(other.LogL, optimised - 1e-3);
}

TEST(MLTreeDatreeTest, ClockPassesStartFromTheRelativeTimeHeights)
{
    TDatingFixture f;
    f.data->SetIsOutgroupMember(15, true);
    TMLTree tree(f.alignment.Seqs, *f.data, *f.model);
    tree.Initialize(false);
    TTreeData A(16, true, true, false);
    A.Assign(*f.data);
    // The relative-time tree as the clock passes get it.
    tree.MakeDatree(A, false, 0.0, {}, 20.0, {});
    TTreeData start(16, true, true, false);
    start.Assign(A);
    // The order matters: the time tree is loaded, then evaluated for the starting value, and only
    // then are node heights taken from it for OptimizeHeights to move.
    tree.InitTree(start);
    const double startL = tree.Initialize(false);
    tree.InitNodeHeights();
    for (int v = 16; v < 31; ++v) {
        // The root and its two children are left out. The root is tested first, so its Anc is not
        // compared.
        if (tree.Node[v].get() != tree.Root && tree.Node[v]->Anc != tree.Root) {
            EXPECT_GT(tree.Node[v]->Height, 0.0);
        }
    }
    double L = startL;
    // The flag alternates between passes: false, true, false, true, false.
    for (int pass = 0; pass < 5; ++pass)
        tree.OptimizeHeights(pass % 2 == 1, 0.01);
    L = tree.LogL;
    EXPECT_GT(L, startL + 1.0);
    // Rebuilds the matrices from the final lengths before evaluating, so a matrix or stored
    // likelihood left behind by the passes would show as a difference.
    tree.ComputeProbMatrices();
    EXPECT_NEAR(tree.ComputeLogLikelihood(), L, 1e-6 * std::fabs(L));
}

TEST(MLTreeDatreeTest, StopDuringTheClockPassesEndsThemAndRaisesThroughTheAnalyzer)
{
    TDatingFixture f;
    f.data->SetIsOutgroupMember(15, true);
    TMLTreeAnalyzer analyzer(f.alignment.Seqs, f.data->Clone(), CopyModel(f.model.get()));
    analyzer.SetNoOfThreads(1);
    analyzer.Initialize();
    analyzer.IsGlobalClock = true;
    int calls = 0;
    analyzer.OnProgress = [&](int, const QString &AStatus) {
        if (AStatus == QLatin1String("Optimizing ML tree"))
            ++calls;
        // Returning true asks for the stop. The count never falls, so from the second matching
        // report on each later report asks again, whatever its status.
        return calls >= 2;
    };
    TTreeData A(16, true, true, false);
    analyzer.GetTreeData(A);
    EXPECT_THROW(analyzer.MakeDatree(A, 20.0), EVexaStopped);
    EXPECT_TRUE(analyzer.IsCanceled);
    // Two pass reports and the closing one.
    EXPECT_EQ(calls, 3);
}

TEST(MLTreeDatreeTest, TheNexusExportWritesEachIntervalLowerBoundFirst)
{
    TDatingFixture f;
    f.data->SetIsOutgroupMember(15, true);
    TMLTreeAnalyzer analyzer(f.alignment.Seqs, f.data->Clone(), CopyModel(f.model.get()));
    analyzer.SetNoOfThreads(1);
    analyzer.Initialize();
    TTreeData A(16, true, true, false);
    analyzer.GetTreeData(A);
    analyzer.MakeDatree(A, 20.0);
    const TReltimeComputer &computer = analyzer.GetMLTree()->ReltimeComputer();
    const std::unique_ptr<QStringList> nexus = analyzer.ExportDatreeNexus(f.alignment.Names, false);
    // The tree statement is the last entry but one of the exported lines.
    const QString tree = nexus->at(nexus->size() - 2);
    int intervals = 0;
    for (const auto &node : computer.Nodes()) {
        if (node->IsOtu() || node.get() == computer.Root())
            continue;
        const double lower = computer.CI_Lower(node->index);
        const double upper = computer.CI_Upper(node->index);
        // Strict order is needed for the text check below to mean something: with equal bounds a
        // swapped pair would read the same.
        ASSERT_LT(lower, upper);
        EXPECT_TRUE(tree.contains(QStringLiteral(",reltime_95%_CI={") + NexusNumber(lower) +
                                  QLatin1Char(',') + NexusNumber(upper) + QLatin1Char('}')))
            << node->index;
        ++intervals;
    }
    // Guards against a loop that skipped every node and so checked nothing.
    EXPECT_GT(intervals, 0);
    EXPECT_TRUE(tree.contains(QStringLiteral(",reltime_stderr=")));
}

// ---- Clock test -------------------------------------------------------------------

TEST(MLClockTestTest, StatisticPValueAndTexts)
{
    struct TCase
    {
        double Without, With;
        int Df;
        double X;
        const char *P;
    };
    const std::vector<TCase> cases = {
        {-1000.0, -1000.0, 4, 0.0, "1.000E+000"},
        {-1000.0, -1010.0, 4, 10.0, "4.994E-004"},
        {-1000.0, -990.0, 4, 0.0, "1.000E+000"},
    };
    for (const TCase &c : cases) {
        // The statistic is the plain difference without minus with, not doubled: -1000 against
        // -1010 gives 10. In the third case the clock fits better by 10, and the result is set to
        // 0.
        const double X = ClockTestStatistic(c.Without, c.With);
        EXPECT_NEAR(X, c.X, 1e-12);
        const double p = ClockTestPValue(X, c.Df);
        TModelInfo W, C;
        W.LnL = c.Without;
        C.LnL = c.With;
        W.FullName = QStringLiteral("Kimura 2-parameter model");
        const TMLClockTestTexts texts = ClockTestTexts(W, C, c.Df, p);
        EXPECT_EQ(texts.MolecularClockTest, QLatin1String(c.P));
        EXPECT_EQ(texts.DegreesOfFreedom, QString::number(c.Df));
        EXPECT_EQ(texts.GammaWithClock, QLatin1String("0.000"));
        for (const QString &s :
             {texts.InvarWithClock, texts.InvarWithoutClock, texts.GammaWithoutClock})
            EXPECT_EQ(s, QLatin1String("0.00"));
        EXPECT_EQ(texts.FullModelName, W.FullName);
    }
    // The upper tail of chi-square with 4 degrees of freedom is exp(-x/2)(1 + x/2). At x = 20 that
    // is 11 exp(-10), about 4.994E-004, so the doubling of the statistic happens inside
    // ClockTestPValue.
    EXPECT_NEAR(ClockTestPValue(10.0, 4), 11.0 * std::exp(-10.0), 1e-9);
    // The same shortfall of 10 that gave 0 at -1000 is an error at -100, so what is tolerated
    // depends on the size of the log likelihood.
    try {
        ClockTestStatistic(-100.0, -90.0);
        ADD_FAILURE() << "no error";
    } catch (const EVexaError &e) {
        EXPECT_EQ(
            e.message(),
            QLatin1String("Calculation error: Test statistic cannot be negative (was -10.000)"));
    }
    EXPECT_THROW(ClockTestPValue(1.0, 0), EVexaError);
}

TEST(MLClockTestTest, NeedsAnOutgroup)
{
    TDatingFixture f;
    TMLTreeAnalyzer analyzer(f.alignment.Seqs, f.data->Clone(), CopyModel(f.model.get()));
    TMLClockTestRun run;
    try {
        // No taxon of the fixture is marked here, so the run must raise before it fills in a clock
        // tree.
        RunMolecularClockTest(analyzer, true, 20.0, f.alignment.Names, {QString()}, run);
        ADD_FAILURE() << "no error";
    } catch (const EVexaError &e) {
        EXPECT_TRUE(e.message().startsWith(
            QLatin1String("Molecular clock test requires that an outgroup")));
    }
    EXPECT_FALSE(run.ClockTree);
}

TEST(MLClockTestPeerTest, LogLikelihoodsMatchIqTreeBasemlAndPhangorn)
{
    const auto rows = ReadReferenceTable(QStringLiteral("clocktest/clock_lnl.tsv"), 10);
    ASSERT_EQ(rows.size(), 1u);
    // Columns as read below: 0 the outgroup's name, 2 and 3 fits without clock, 4 and 5 clocks
    // over every taxon, 6 the ingroup clock, 7 degrees of freedom, 8 the statistic, 9 the p-value.
    const QStringList &row = rows[0];
    TDatingFixture f;
    const int outgroup = int(f.alignment.Names.indexOf(row[0]));
    ASSERT_GE(outgroup, 0);
    f.data->SetIsOutgroupMember(outgroup, true);
    TMLTreeAnalyzer analyzer(f.alignment.Seqs, f.data->Clone(), CopyModel(f.model.get()));
    analyzer.SetNoOfThreads(1);
    TMLClockTestRun run;
    RunMolecularClockTest(analyzer, true, 20.0, f.alignment.Names, {QString()}, run);
    ASSERT_EQ(analyzer.ModelInfoList.Count(), 2);
    // The run leaves two records in a fixed order: the fit without clock first, the one with clock
    // second.
    const double without = analyzer.ModelInfoList.GetItems(0)->LnL;
    const double with = analyzer.ModelInfoList.GetItems(1)->LnL;
    EXPECT_NEAR(without, row[2].toDouble(), 0.01);
    EXPECT_NEAR(without, row[3].toDouble(), 0.01);
    // The clock covers the ingroup; the outgroup's branch stays free, so the
    // fit is at least as good as a clock over every taxon ...
    EXPECT_GT(with, row[4].toDouble());
    EXPECT_GT(with, row[5].toDouble());
    // ... and reaches the ingroup-clock optimum: each height is searched
    // over all the room its neighbours leave, so a node that once touched a
    // neighbour still moves (a local step scaled by that room ends 1.6 lower).
    EXPECT_NEAR(with, row[6].toDouble(), 0.01);
    EXPECT_EQ(run.DegreesOfFreedom, row[7].toInt());
    EXPECT_NEAR(run.Statistic, row[8].toDouble(), 0.05);
    // Compared by order of magnitude, because a small shift of the statistic changes a tail
    // probability by a large factor.
    EXPECT_NEAR(std::log10(run.PValue), std::log10(row[9].toDouble()), 1.0);
    // The texts are those of the two fits.
    EXPECT_EQ(run.Texts.LogLikelihoodWithoutClock, QString::number(without, 'f', 3));
    EXPECT_EQ(run.Texts.LogLikelihoodWithClock, QString::number(with, 'f', 3));
    // An unrooted tree of 16 taxa has 2 * 16 - 3 = 29 free lengths. With the clock there remain 14
    // heights for the 15 ingroup taxa and the outgroup's branch, so 29 - 15 = 14.
    EXPECT_EQ(run.Texts.DegreesOfFreedom, QStringLiteral("14"));
    ASSERT_TRUE(run.ClockTree);
    EXPECT_TRUE(run.Table && !run.Table->isEmpty());
}

TEST(MLClockTestPeerTest, OutgroupsOfOneAndOfSeveralTaxaMatchBaseml)
{
    // Per case (clock_outgroups.tsv): the fit without clock is phangorn's
    // (baseml and iqtree2 stop a little below it); the clock over the
    // ingroup, every branch of the outgroup side free, is baseml's (local
    // clocks); with a lone outgroup taxon on a long branch that is also the
    // clock over every taxon (baseml's strict clock, phangorn's rooted fit).
    const auto rows = ReadReferenceTable(QStringLiteral("clocktest/clock_outgroups.tsv"), 9);
    ASSERT_EQ(rows.size(), 3u);
    for (const QStringList &row : rows) {
        SCOPED_TRACE((row[0] + QLatin1Char(' ') + row[1]).toStdString());
        const TTestAlignment alignment = ReadTestFasta(
            (row[0] == QLatin1String("ml_alignment.fasta") ? QStringLiteral("likelihood/")
                                                           : QStringLiteral("clocktest/")) +
            row[0]);
        const QString treeFile = row[0] == QLatin1String("ml_alignment.fasta")
                                     ? QStringLiteral("likelihood/ml_tree.nwk")
                                     : QStringLiteral("clocktest/clock40.nwk");
        std::unique_ptr<TTreeData> tree = ReadTestNewickFile(treeFile, alignment.Names);
        // The second column lists the outgroup's taxa separated by commas; a name missing from the
        // alignment gives -1 and ends the test.
        for (const QString &name : row[1].split(QLatin1Char(','))) {
            const int t = int(alignment.Names.indexOf(name));
            ASSERT_GE(t, 0) << name.toStdString();
            tree->SetIsOutgroupMember(t, true);
        }
        auto model = std::make_unique<TK2Model>(0.0, false, 1);
        model->SetParamsFromSeqs(alignment.Seqs);
        TMLTreeAnalyzer analyzer(alignment.Seqs, std::move(tree), std::move(model));
        analyzer.SetNoOfThreads(1);
        TMLClockTestRun run;
        RunMolecularClockTest(analyzer, true, 20.0, alignment.Names, {QString()}, run);
        ASSERT_EQ(analyzer.ModelInfoList.Count(), 2);
        const double without = analyzer.ModelInfoList.GetItems(0)->LnL;
        const double with = analyzer.ModelInfoList.GetItems(1)->LnL;
        EXPECT_NEAR(without, row[8].toDouble(), 0.01);
        // One-sided, since these peers may stop below the optimum: ours may be higher but not more
        // than 0.01 lower.
        EXPECT_GT(without, row[2].toDouble() - 0.01);
        EXPECT_GT(without, row[3].toDouble() - 0.01);
        EXPECT_NEAR(with, row[4].toDouble(), 0.01);
        // NA marks rows where the clock over every taxon is not comparable with the ingroup clock.
        if (row[6] != QLatin1String("NA")) {
            EXPECT_NEAR(with, row[6].toDouble(), 0.01);
            EXPECT_NEAR(with, row[7].toDouble(), 0.1) << "phangorn stops a little short";
        }
        EXPECT_EQ(run.DegreesOfFreedom, row[5].toInt());
        EXPECT_EQ(run.Texts.DegreesOfFreedom, row[5]);
        EXPECT_NEAR(run.Statistic, without - with, 1e-9);
    }
}
