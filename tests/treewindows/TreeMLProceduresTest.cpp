/*
 * Checks the likelihood branch lengths and node heights that a tree view model computes for a
 * topology handed to it, against direct runs of TMLTreeAnalyzer and TReltimeComputer. Trees are
 * compared through maps keyed by sets of taxa, because equal trees may number their inner nodes
 * differently. The model must first hold a likelihood result, whose analyzer supplies the
 * sequences and the model; lengths are computed on a tree before its heights. The analyzer's tree
 * and the session bytes are compared before and after to show that the computations leave no
 * trace. The last tests cover the functions placed on the tree boxes, the bootstrap consensus tree
 * and the wait window.
 */
#include "RecordedWait.h"
#include "TreeViewTestSupport.h"

#include "divtime/ReltimeComputer.h"
#include "foundation/PleaseWait.h"
#include "treewindows/TreeDisplayActions.h"

#include <map>
#include <set>

using namespace twtest;

namespace {

using TClade = std::set<int>;

// The fixture tree rooted on T14's branch, and with T13 and (T07,(T08,T09))
// swapped; topologies only, numbered by the reader, not by the analyzer.
const char *Rerooted = "(T14,((T15,T16),((T01,T02),((((T03,T04),(T05,T06)),(T07,(T08,T09))),((T10,("
                       "T11,T12)),T13)))));";
// Unlike the rerooted tree, this one differs from the fixture tree even without a root, so its
// best likelihood can differ too. Both texts end in a semicolon, which lets them be strung
// together as a list of trees.
const char *Swapped = "((T01,T02),(((((T03,T04),(T05,T06)),T13),((T10,(T11,T12)),(T07,(T08,T09)))),"
                      "(T14,(T15,T16))));";

// The names stand in the order of the alignment, so a name's place in the list, from 0, serves as
// its taxon number in the trees read with it.
QStringList FixtureNames()
{
    QStringList names;
    for (const QString &line :
         ReadText(QStringLiteral("likelihood/ml_alignment.fasta")).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1Char('>')))
            names << line.mid(1).trimmed();
    return names;
}

// Returns a clone that the caller owns, since the list and its trees end with this function. A
// text that can't be read gives null, so callers check before use.
std::unique_ptr<TTreeData> TopologyOf(const char *ANewick)
{
    const QStringList names = FixtureNames();
    auto list = ListOf(QLatin1String(ANewick), &names);
    return list ? list->Items(0)->Clone() : nullptr;
}

// The set of tips under each node. Tips are numbered 0 to n-1, and inner node v has its children
// in NodeArray(v - n); with 16 taxa that makes 31 nodes. Children are filled first, as a parent's
// set is the union of theirs.
std::vector<TClade> Clades(const TTreeData &T)
{
    const int n = T.NoOfOTUs();
    std::vector<TClade> c(size_t(2 * n - 1));
    std::function<void(int)> fill = [&](int v) {
        if (v < n) {
            c[size_t(v)] = {v};
            return;
        }
        const TNodeInfo &p = T.NodeArray(v - n);
        fill(p.des1);
        fill(p.des2);
        c[size_t(v)] = c[size_t(p.des1)];
        c[size_t(v)].insert(c[size_t(p.des2)].begin(), c[size_t(p.des2)].end());
    };
    fill(T.RootIndex() + n);
    return c;
}

// Branch lengths by unrooted split (the side without taxon 0).
std::map<TClade, double> SplitLengths(const TTreeData &T)
{
    const int n = T.NoOfOTUs();
    const std::vector<TClade> c = Clades(T);
    std::map<TClade, double> lengths;
    for (int v = 0; v < 2 * n - 1; ++v) {
        // The root has no branch above it, and its set of all taxa would split nothing.
        if (v == T.RootIndex() + n)
            continue;
        TClade side = c[size_t(v)];
        if (side.count(0)) {
            TClade other;
            for (int t = 0; t < n; ++t)
                if (!side.count(t))
                    other.insert(t);
            side = other;
        }
        // Added up because the two branches at the root are one branch in the unrooted tree. With
        // ((0,1),(2,3)), the side {0,1} is turned into {2,3}, the key the other branch already
        // has; lengths 0.1 and 0.2 then give 0.3. This makes the result independent of where the
        // root is.
        lengths[side] += T.BLen(v);
    }
    return lengths;
}

// The height of every clade above its tips, as the branch lengths say.
std::map<TClade, double> CladeHeights(const TTreeData &T)
{
    const int n = T.NoOfOTUs();
    const std::vector<TClade> c = Clades(T);
    std::map<TClade, double> heights;
    std::function<double(int)> height = [&](int v) {
        double h = 0.0;
        if (v >= n) {
            const TNodeInfo &p = T.NodeArray(v - n);
            // Takes the longer way down, so a height is also defined when the tips below a node
            // don't end level.
            h = std::max(height(p.des1) + T.BLen(p.des1), height(p.des2) + T.BLen(p.des2));
        }
        heights[c[size_t(v)]] = h;
        return h;
    };
    height(T.RootIndex() + n);
    return heights;
}

std::unique_ptr<TTreeData> AnalyzerTree(const TTreeViewModel &M)
{
    auto tree = std::make_unique<TTreeData>(M.MLAnalyzer()->GetNoOfSeqs(), true, true, false);
    M.MLAnalyzer()->GetTreeData(*tree);
    return tree;
}

// A likelihood result with a bootstrap tree list of the two topologies.
std::unique_ptr<TAnalysisInfo> LikelihoodBootstrapRecord()
{
    auto info = LikelihoodRecord();
    info->MyTreePack->AddType(ttBootstrap);
    const QStringList names = FixtureNames();
    // Three trees, with the swapped topology twice, so that it has the majority and decides the
    // consensus.
    auto trees =
        ListOf(QLatin1String(Swapped) + QLatin1String(Rerooted) + QLatin1String(Swapped), &names);
    auto partitions = std::make_unique<TPartitionList>(trees->NoOfOTUs(), 0);
    partitions->AddTreeList(*trees, false);
    for (int i = 0; i < trees->NoOfOTUs(); ++i)
        partitions->SetOTUName(i, trees->OTUName(i));
    info->MyBootPartitions = std::move(partitions);
    return info;
}

} // namespace

TEST(TreeMLProcedures, BranchLengthsAreTheEnginesOnTheGivenTopologyAndLeaveTheAnalyzerAsItWas)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    const std::unique_ptr<TTreeData> own = AnalyzerTree(M);
    const double ownLogL = M.MLAnalyzer()->GetLogLikelihood();
    const QByteArray session = SessionOf(M);
    for (const char *newick : {Rerooted, Swapped}) {
        SCOPED_TRACE(newick);
        std::unique_ptr<TTreeData> given = TopologyOf(newick);
        ASSERT_TRUE(given);
        const double logL = M.ComputeMLBranchLengths(*given);

        // The reference run gets its own topology and its own clone of the model, so optimizing
        // here can't alter what the view model's analyzer holds.
        TMLTreeAnalyzer direct(M.MLAnalyzer()->GetSeqs(), TopologyOf(newick),
                               M.MLAnalyzer()->GetModel()->Clone());
        direct.SetNoOfThreads(1);
        direct.Initialize();
        direct.OptimizeBLens();
        TTreeData expected(given->NoOfOTUs(), true, true, false);
        direct.GetTreeData(expected);

        EXPECT_NEAR(logL, direct.GetLogLikelihood(), 1e-6);
        EXPECT_DOUBLE_EQ(given->Value, logL);
        EXPECT_TRUE(given->isBLen());
        const std::map<TClade, double> got = SplitLengths(*given), want = SplitLengths(expected);
        // With equal sizes, finding each wanted split below means that both trees have exactly the
        // same splits.
        ASSERT_EQ(got.size(), want.size());
        for (const auto &[split, length] : want) {
            ASSERT_TRUE(got.count(split));
            EXPECT_NEAR(got.at(split), length, 1e-6);
        }
        // Checked inside the loop, so a change made by the first topology isn't hidden by the
        // second.
        EXPECT_TRUE(AnalyzerTree(M)->Identical(*own));
        EXPECT_EQ(M.MLAnalyzer()->GetLogLikelihood(), ownLogL);
    }
    EXPECT_TRUE(SessionOf(M) == session);
    // The swapped topology fits worse than the analyzer's own.
    std::unique_ptr<TTreeData> swapped = TopologyOf(Swapped);
    EXPECT_LT(M.ComputeMLBranchLengths(*swapped), ownLogL);
}

TEST(TreeMLProcedures, NodeHeightsOfAReRootedTreeAreRelTimesOnThatRooting)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    const std::unique_ptr<TTreeData> own = AnalyzerTree(M);
    const QByteArray session = SessionOf(M);
    std::unique_ptr<TTreeData> given = TopologyOf(Rerooted);
    M.ComputeMLBranchLengths(*given);
    // No taxon is marked as outgroup, so the heights have to take it from the root of the given
    // tree. The reference below has T14 marked by hand.
    for (int t = 0; t < given->NoOfOTUs(); ++t)
        given->SetIsOutgroupMember(t, false);

    // RelTime straight on the same tree, its outgroup the root's smaller side (T14).
    TTreeData reference(given->NoOfOTUs(), true, true, false);
    reference.Assign(*given);
    reference.SetIsSE(true);
    reference.SetIsOutgroupMember(FixtureNames().indexOf(QStringLiteral("T14")), true);
    TReltimeComputer computer;
    const std::unique_ptr<TTreeData> times = computer.ComputeRelTimeBLens(reference, 20.0);
    ASSERT_TRUE(times);

    // Cleared first, so that the value found afterwards must come from the call.
    M.OriTree().TreeValue2 = 0.0;
    M.ComputeMLNodeHeights(M.OriTree(), *given);
    EXPECT_DOUBLE_EQ(M.OriTree().TreeValue2, M.MLAnalyzer()->GetLogLikelihood());
    const std::map<TClade, double> got = CladeHeights(*given), want = CladeHeights(*times);
    const std::vector<TClade> clades = Clades(*given);
    const TNodeInfo rootPair = given->NodeArray(given->RootIndex());
    // Counts the inner nodes compared. With 16 taxa there are 15, and leaving out the root gives
    // the 14 expected below.
    int compared = 0;
    for (int v = given->NoOfOTUs(); v < 2 * given->NoOfOTUs() - 1; ++v) {
        if (v == given->RootIndex() + given->NoOfOTUs())
            continue;
        const TClade &clade = clades[size_t(v)];
        ASSERT_TRUE(want.count(clade)) << "clade of node " << v << " missing from the RelTime tree";
        EXPECT_NEAR(got.at(clade), want.at(clade), 1e-9) << "node " << v;
        ++compared;
    }
    EXPECT_EQ(compared, given->NoOfOTUs() - 2);
    // The ingroup's tips all end at the same time.
    const int ingroup = rootPair.des1 == FixtureNames().indexOf(QStringLiteral("T14"))
                            ? rootPair.des2
                            : rootPair.des1;
    // Depths are measured from the top of the ingroup, the root's child that isn't T14. The
    // outgroup's branch is left out, since only the ingroup's tips have to end level.
    std::vector<double> depth(size_t(2 * given->NoOfOTUs() - 1), 0.0);
    std::function<void(int, double)> walk = [&](int v, double d) {
        depth[size_t(v)] = d;
        if (v >= given->NoOfOTUs()) {
            const TNodeInfo &p = given->NodeArray(v - given->NoOfOTUs());
            walk(p.des1, d + given->BLen(p.des1));
            walk(p.des2, d + given->BLen(p.des2));
        }
    };
    walk(ingroup, 0.0);
    for (int t : clades[size_t(ingroup)])
        EXPECT_NEAR(depth[size_t(t)], depth[size_t(*clades[size_t(ingroup)].begin())], 1e-9);

    EXPECT_TRUE(AnalyzerTree(M)->Identical(*own));
    EXPECT_TRUE(SessionOf(M) == session);
}

TEST(TreeMLProcedures, TreesOfOtherTaxaAreRefused)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    std::unique_ptr<TTreeList> six = ListOf(QLatin1String(SixTaxa));
    // A reference into the list, which keeps ownership. Its six taxa don't fit the sequences of
    // the loaded result, and both calls must refuse it by raising EVexaError.
    TTreeData &tree = *six->Items(0);
    EXPECT_THROW(M.ComputeMLBranchLengths(tree), EVexaError);
    EXPECT_THROW(M.ComputeMLNodeHeights(M.OriTree(), tree), EVexaError);
}

TEST(TreeMLProcedures, LikelihoodResultsInstallThemOnTheirBoxes)
{
    struct TCase
    {
        const char *Name;
        bool Bootstrap;
    };
    for (const TCase &c : {TCase{"likelihood", false}, TCase{"likelihood bootstrap", true}}) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel M;
        M.SetAnalysisInfo(c.Bootstrap ? LikelihoodBootstrapRecord() : LikelihoodRecord(), true);
        EXPECT_TRUE(bool(M.OriTree().BLenFunc));
        EXPECT_TRUE(bool(M.OriTree().HeightFunc));
        // The bootstrap box gets its functions only when the result has bootstrap trees.
        EXPECT_EQ(bool(M.BootTree().BLenFunc), c.Bootstrap);
        EXPECT_EQ(bool(M.BootTree().HeightFunc), c.Bootstrap);
        // The procedures are no saved state: the session holds the same bytes without them.
        const QByteArray with = SessionOf(M);
        // Taken off both boxes, so that the second session is written without any of them. Equal
        // bytes then show that they aren't part of what is saved.
        for (TTreeBox *box : {&M.OriTree(), &M.BootTree()}) {
            box->BLenFunc = nullptr;
            box->HeightFunc = nullptr;
        }
        EXPECT_TRUE(SessionOf(M) == with);
        TTreeViewModel reopened;
        ASSERT_EQ(ReadSessionInto(reopened, with), QString());
        // As the session doesn't hold the functions, reading it has to install them again, or a
        // reopened result could no longer compute lengths.
        EXPECT_TRUE(bool(reopened.OriTree().BLenFunc));
        EXPECT_EQ(bool(reopened.BootTree().BLenFunc), c.Bootstrap);
        EXPECT_TRUE(SessionOf(reopened) == with);
    }
}

TEST(TreeMLProcedures, TheBootstrapConsensusTreeOfALikelihoodResultGetsLikelihoodLengths)
{
    TTreeViewModel M;
    M.SetAnalysisInfo(LikelihoodBootstrapRecord(), true);
    TTreeBox &B = M.BootTree();
    // The toggle below works on the current tree, so the bootstrap box has to be made current
    // first.
    M.SetCurrentTree(&B);
    ASSERT_EQ(B.TreeIndex(), 0);
    ASSERT_TRUE(B.ShowTopologyOnly());
    // The tree comes without lengths; asking to see them is what computes them.
    EXPECT_FALSE(ToggleTopologyOnly(M));
    std::unique_ptr<TTreeData> consensus = B.GetCurrentTree();
    ASSERT_TRUE(consensus);
    EXPECT_GT(consensus->SBL(), 0.0);
    // Two of the three trees are the swapped topology: it is the consensus.
    std::unique_ptr<TTreeData> swapped = TopologyOf(Swapped);
    // Computed afresh on the same topology as the reference. The lengths are again compared by
    // split, since the consensus may be rooted and numbered differently.
    const double logL = M.ComputeMLBranchLengths(*swapped);
    EXPECT_NEAR(consensus->Value, logL, 1e-6);
    const std::map<TClade, double> got = SplitLengths(*consensus), want = SplitLengths(*swapped);
    for (const auto &[split, length] : want) {
        ASSERT_TRUE(got.count(split));
        EXPECT_NEAR(got.at(split), length, 1e-6);
    }
}

TEST(TreeMLProcedures, BothShowTheirWaitWindowWhileTheyRunAndCloseIt)
{
    TWaitRecord record;
    // The factory is global and holds a reference to the local record. It is reset before the test
    // ends, or a later wait window would write to a record that is gone.
    SetPleaseWaitViewFactory([&record](TPleaseWait &AWait, QObject *) {
        return std::make_unique<TRecordedWait>(record, AWait);
    });
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    std::unique_ptr<TTreeData> tree = TopologyOf(Rerooted);
    M.ComputeMLBranchLengths(*tree);
    M.ComputeMLNodeHeights(M.OriTree(), *tree);
    SetPleaseWaitViewFactory(nullptr);
    EXPECT_EQ(record.Shown,
              QStringList({QStringLiteral("Likelihood Analysis|Computing branch lengths..."),
                           QStringLiteral("Likelihood Analysis|Computing node heights...")}));
    // Back at zero: each window that was opened has been closed.
    EXPECT_EQ(record.Open, 0);
}
