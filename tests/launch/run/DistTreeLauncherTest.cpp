/*
 * Runs the distance-tree launchers from open data to the presenter that would show the result, and
 * compares the trees with stored reference values. A test fills the tree and distance options,
 * opens sequences or a distance matrix, and calls Launch, which processes events until a result or
 * a message arrives and then waits for the runs to end. Results are read from the first recorded
 * presenter call. Tests that launch repeatedly must empty the recorded calls and messages before
 * each launch, because a leftover entry would end the wait at once and be taken for the new
 * result.
 */
#include "launch/run/DistTreeLaunchers.h"

#include "LaunchTestSupport.h"
#include "ReferenceTable.h"
#include "TreeSplitsCheck.h"

#include "datamodel/DistDataExplorerState.h"
#include "datamodel/InputDistData.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "launch/run/AnalysisLaunchers.h"

#include <QTemporaryDir>

#include <cmath>
#include <gtest/gtest.h>
#include <map>

namespace {

class DistTreeLaunch : public ::testing::Test
{
protected:
    // Kimura distances with pairwise treatment of gaps are the default for the sequence tests. The
    // tests on an open matrix replace this pack with an empty one.
    void SetUp() override
    {
        Prefs.Dist.AddType(gdOneNuc);
        Prefs.Dist.AddType(gdPairwise);
        Prefs.Dist.AddType(gdKimura2para);
    }
    // A run still going could use the fixture's members, so the test waits for it before they are
    // destroyed.
    void TearDown() override { EXPECT_TRUE(WaitForRuns()); }

    // A positive count limits the taxa: 8 gives a tree of eight. With the default, nj_k80.fasta
    // gives all 14.
    void OpenFasta(const char *AFile, int ATaxa = -1)
    {
        // The data open before are closed first: each scope puts back what it found.
        Data.reset();
        Data = std::make_unique<TOpenSeqData>(NucleotideDataOf(QString::fromLatin1(AFile), ATaxa));
    }
    void OpenSequences(const std::vector<std::pair<QString, QByteArray>> &ATaxa)
    {
        TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
        for (const auto &[name, seq] : ATaxa)
            builder.Taxon(name, seq);
        // The data open before are closed first: each scope puts back what it found.
        Data.reset();
        Data = std::make_unique<TOpenSeqData>(builder.Build());
    }
    // Adds to the options already chosen and removes none, so a loop over methods assigns a new
    // TTreePack first.
    void Trees(std::initializer_list<TTreeType> ATypes)
    {
        for (TTreeType t : ATypes)
            Prefs.Tree.AddType(t);
    }
    // Launches and waits until a result or a message arrives and every run has ended.
    void Launch(TDistTreeDlgOption AOperation, bool ASequences = true)
    {
        if (ASequences)
            ProcessSeqDistTreeCommands(AOperation, TProcessPack());
        else
            ProcessDistTreeCommands(AOperation, TProcessPack());
        // A message counts as an end as well, since a refused launch never reaches a presenter. A
        // failed assertion here leaves only Launch, so the callers check messages and calls
        // themselves before using a result.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !Presenters.Calls.empty() || !Messages.Shown.isEmpty(); }));
        ASSERT_TRUE(WaitForRuns());
    }
    // Refers to data held by the first recorded call, so the reference must not be used after the
    // calls are cleared. With no call recorded, at() throws.
    const TAnalysisInfo &Result() const { return *Presenters.Calls.at(0).Info; }
    const TTreeData &FirstTree() const { return *Result().MyOriTreeList()->Items(0); }

    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    TRecordingPresenters Presenters;
    TProgressWindows Windows;
    // Declared last and therefore destroyed first, while the preferences, messages and presenters
    // above still exist.
    std::unique_ptr<TOpenSeqData> Data;
};

} // namespace

TEST_F(DistTreeLaunch, NeighborJoiningOfKimuraDistancesIsApesTree)
{
    Trees({ttNJ});
    OpenFasta("launch/nj_k80.fasta");
    Launch(dtdoNJTree);
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    ASSERT_EQ(Presenters.Names(), QStringList{"ShowDistanceTreesInExplorer"});
    const TAnalysisInfo &info = Result();
    ASSERT_EQ(info.MyOriTreeList()->NoOfTrees(), 1);
    // Trees are compared by their splits and branch lengths, within 1e-6, so the order in which
    // nodes are stored does not matter.
    ExpectSameTree(SplitsOf(FirstTree()), ReferenceSplits("launch/nj_k80_splits.tsv", 2), 1e-6);

    // The matrix handed to the tree and the one kept for the result window:
    // square, symmetric, zero diagonal, equal.
    ASSERT_EQ(info.MyD.size(), 14u);
    EXPECT_EQ(info.MyD, info.MyOriD);
    // The comparisons are exact, with no tolerance, because both cells of a pair should hold the
    // same number. Taking j below i visits each of the 91 pairs of 14 taxa once.
    for (std::size_t i = 0; i < info.MyD.size(); ++i) {
        EXPECT_EQ(info.MyD[i][i], 0.0);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(info.MyD[i][j], info.MyD[j][i]);
    }
    // No progress window may remain once the result is shown.
    EXPECT_TRUE(Windows.Alive.empty());
}

TEST_F(DistTreeLaunch, EveryTreeMethodReachesTheTreeExplorer)
{
    const struct
    {
        const char *Name;
        std::initializer_list<TTreeType> Types;
        // The presenter depends on the method: bootstrap results go to one of their own, while the
        // interior-branch test shares the one for plain trees.
        const char *Presenter;
        bool Stats; // supports or confidences on the branches
    } cases[] = {
        {"UPGMA", {ttUPGMA}, "ShowDistanceTreesInExplorer", false},
        {"minimum evolution", {ttME}, "ShowDistanceTreesInExplorer", false},
        {"NJ bootstrap", {ttNJ, ttBootstrap}, "ShowDistBootstrapTreesInExplorer", true},
        {"ME bootstrap", {ttME, ttBootstrap}, "ShowDistBootstrapTreesInExplorer", true},
        {"interior-branch test of the NJ tree",
         {ttNJ, ttCPTest},
         "ShowDistanceTreesInExplorer",
         true},
    };
    for (const auto &c : cases) {
        // Starts each case from empty options; otherwise the bootstrap chosen in one case would
        // carry over to the next.
        Prefs.Tree = TTreePack();
        Trees(c.Types);
        Prefs.Tree.SetBootReps(30);
        Prefs.Tree.SetMaxTrees(1);
        Presenters.Calls.clear();
        Messages.Shown.clear();
        OpenFasta("launch/nj_k80.fasta", 8);
        // The size is tested first because a list with one type has no second entry to read. Only
        // the interior-branch case has ttCPTest there.
        Launch(c.Types.size() > 1 && *(c.Types.begin() + 1) == ttCPTest ? dtdoOLSInteriorBranchTest
                                                                        : dtdoNJTree);
        ASSERT_TRUE(Messages.Shown.isEmpty())
            << c.Name << ": " << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Presenters.Names(), QStringList{QString::fromLatin1(c.Presenter)}) << c.Name;
        const TTreeData &tree = FirstTree();
        EXPECT_EQ(tree.NoOfOTUs(), 8) << c.Name;
        EXPECT_EQ(tree.isStats(), c.Stats) << c.Name;
        // All 30 requested replicates must count as valid, and the marker for a multithreaded run
        // must be off again, or the next bootstrap would be refused.
        if (Prefs.Tree.DoesContain(ttBootstrap)) {
            EXPECT_EQ(Result().NoOfReps, 30) << c.Name;
            EXPECT_EQ(Result().ValidReps, 30) << c.Name;
            EXPECT_FALSE(RunMarkers().MultithreadedCalcIsRunning()) << c.Name;
        }
    }
}

// Taxa equally far from each other: every tree has the same length, so a
// search that keeps more than one tree keeps as many as it may.
TEST_F(DistTreeLaunch, TheChosenMESearchLevelReachesTheSearch)
{
    std::vector<std::pair<QString, QByteArray>> taxa;
    for (int t = 0; t < 6; ++t) {
        QByteArray seq(24, 'A');
        // Each taxon has G at two sites of its own: the first at 0 and 1, the second at 2 and 3.
        // Any two taxa therefore differ at exactly 4 of the 24 sites.
        seq[2 * t] = seq[2 * t + 1] = 'G';
        taxa.emplace_back(QStringLiteral("taxon%1").arg(t + 1), seq);
    }
    for (int level : {1, 2}) {
        Prefs.Tree = TTreePack();
        Trees({ttME});
        // What the options give for the "ME Search Level" row.
        Prefs.Tree.SetSearchFactor(level);
        // The limit stays at 1 for both levels, so the two trees expected at level 2 can come only
        // from the search level.
        Prefs.Tree.SetMaxTrees(1);
        Presenters.Calls.clear();
        Messages.Shown.clear();
        OpenSequences(taxa);
        Launch(dtdoMETree);
        ASSERT_TRUE(Messages.Shown.isEmpty())
            << level << ": " << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Presenters.Calls.size(), 1u) << level;
        EXPECT_EQ(Result().MyOriTreeList()->NoOfTrees(), level) << "search level " << level;
    }
}

TEST_F(DistTreeLaunch, BadInputIsRefusedWithItsMessageAndNothingRuns)
{
    const std::vector<std::pair<QString, QByteArray>> three = {
        {"a", "ACGTACGTACGTAA"}, {"b", "ACGTACGTACGTCC"}, {"c", "ACGAACGTACGAGG"}};
    // Each of the four sites has a gap in one taxon, so removing all sites with gaps, which Gaps =
    // 0 asks for, leaves none.
    const std::vector<std::pair<QString, QByteArray>> noCommonSites = {
        {"a", "-CGT"}, {"b", "A-GT"}, {"c", "AC-T"}, {"d", "ACG-"}};
    // Jukes-Cantor-like corrections fail for sequences that differ at nearly every site.
    const std::vector<std::pair<QString, QByteArray>> saturated = {
        {"a", "AAAAAAAAAAAA"}, {"b", "CCCCCCCCCCCC"}, {"c", "GGGGGGGGGGGG"}, {"d", "TTTTTTTTTTTT"}};
    // In the last case each pair differs at all 12 sites. For A against G the transition share P
    // is 1 and the transversion share Q is 0, so the Kimura term 1 - 2P - Q is -1 and has no
    // logarithm.
    const struct
    {
        const char *Name;
        std::vector<std::pair<QString, QByteArray>> Taxa;
        std::initializer_list<TTreeType> Types;
        int Gaps;
        // The beginning of the expected text; the message for pairs without a distance continues
        // after it.
        QString Message;
    } cases[] = {
        {"bootstrap of three taxa",
         three,
         {ttNJ, ttBootstrap},
         2,
         "At least four taxa are needed for bootstrapping."},
        {"interior-branch test of three taxa",
         three,
         {ttNJ, ttCPTest},
         2,
         "At least four taxa are needed for the CP Test."},
        {"no site without a gap", noCommonSites, {ttNJ}, 0, NoCommonSitesForDistancesText()},
        {"pairs without a distance",
         saturated,
         {ttNJ},
         2,
         "Oops! VEXA has encountered an error and cannot continue with this analysis:"},
    };
    for (const auto &c : cases) {
        Prefs.Tree = TTreePack();
        Trees(c.Types);
        Prefs.Tree.SetBootReps(20);
        Prefs.Gaps = c.Gaps;
        Messages.Shown.clear();
        OpenSequences(c.Taxa);
        // The NJ command is used for the interior-branch case too, so that refusal follows from
        // the chosen tree types and not from the command.
        Launch(dtdoNJTree);
        ASSERT_EQ(Messages.Shown.size(), 1)
            << c.Name << ": " << Messages.Shown.join('\n').toStdString();
        EXPECT_TRUE(Messages.Shown[0].startsWith(c.Message))
            << c.Name << ": " << Messages.Shown[0].toStdString();
        // A refusal has to leave nothing behind: no result, no live thread terminator and no
        // progress window.
        EXPECT_TRUE(Presenters.Calls.empty()) << c.Name;
        EXPECT_EQ(TThreadTerminator::LiveCount(), 0) << c.Name;
        EXPECT_TRUE(Windows.Alive.empty()) << c.Name;
    }
}

TEST_F(DistTreeLaunch, ABootstrapWaitsForTheOtherMultithreadedRun)
{
    Trees({ttNJ, ttBootstrap});
    Prefs.Tree.SetBootReps(20);
    OpenFasta("launch/nj_k80.fasta", 6);
    // Sets the marker by hand to stand for another run. The bootstrap is then refused with a
    // message; it is not queued.
    RunMarkers().SetMultithreadedCalcIsRunning(true);
    Launch(dtdoNJTree);
    // Cleared before the first assertion, which could end the test early and leave the marker set
    // for the tests that follow.
    RunMarkers().SetMultithreadedCalcIsRunning(false);
    ASSERT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Messages.Shown[0].startsWith("Bootstrap analyses are multi-threaded but another"));
    EXPECT_TRUE(Presenters.Calls.empty());
    EXPECT_TRUE(Windows.Alive.empty());
}

// ---- From an open distance matrix --------------------------------------------------

namespace {

// The matrix of a PHYLIP file under tests/data as the open distance data.
class TOpenDistData
{
public:
    // Builds distance data with taxa T0, T1 and so on, all in use, and makes them the program's
    // open data for the lifetime of this object. Both halves of the square are copied, so the
    // caller must pass a symmetric one.
    explicit TOpenDistData(const TDoubleMatrix &ASquare)
    {
        FData = std::make_unique<TD_InputDistdata>(&FView);
        FData->OtuInfos = std::make_unique<TAllOtuInfo>();
        const int n = int(ASquare.size());
        FData->OtuInfos->SetNoOfOtus(n);
        for (int i = 0; i < n; ++i) {
            auto o = std::make_unique<TOtuInfo>();
            o->Id = i;
            o->Name = QStringLiteral("T%1").arg(i);
            o->IsUsed = true;
            // The taxon is moved into the list, so it can no longer be reached through the local
            // pointer. Its distance row is requested by index.
            FData->OtuInfos->SetOtu(i, std::move(o));
            double *row = FData->OtuInfos->AllocateDistRow(i);
            for (int j = 0; j < n; ++j)
                row[j] = ASquare[size_t(i)][size_t(j)];
        }
        FData->Initialize();
        FPrevious = D_InputDistData;
        D_InputDistData = FData.get();
        // The accessor keeps a pointer to this object, so the destructor must remove it before the
        // data are destroyed.
        SetDistanceDataOtuInfoAccessor([this] { return FData->OtuInfos.get(); });
    }
    ~TOpenDistData()
    {
        SetDistanceDataOtuInfoAccessor({});
        D_InputDistData = FPrevious;
    }

private:
    // Declared before FData, which is given its address, and so destroyed after it.
    TVS_DistDataExplorer FView;
    std::unique_ptr<TD_InputDistdata> FData;
    TD_InputDistdata *FPrevious;
};

// Reads a square matrix with the number of taxa on the first line and one line for each taxon
// after it. Cells missing from a short line stay 0.
TDoubleMatrix ReadPhylip(const QString &AFile)
{
    const QStringList lines = ReadTestDataLines(AFile);
    const int n = lines.value(0).trimmed().toInt();
    TDoubleMatrix D(size_t(n), std::vector<double>(size_t(n), 0.0));
    for (int i = 0; i < n; ++i) {
        // The first ten characters hold the name in PHYLIP's strict layout and are skipped, so a
        // name with digits or spaces cannot be taken for a distance.
        const QStringList cells =
            lines.value(i + 1).mid(10).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (int j = 0; j < n && j < cells.size(); ++j)
            D[size_t(i)][size_t(j)] = cells[j].toDouble();
    }
    return D;
}

} // namespace

TEST_F(DistTreeLaunch, TreesOfAnOpenMatrixAreThoseOfApeAndPhangorn)
{
    // The distances are already given, so no distance options are set.
    Prefs.Dist = TDistPack();
    const TOpenDistData open(ReadPhylip("treesearch/rand8.phy"));
    const struct
    {
        TTreeType Type;
        // The name under which the reference table lists the tree made by the other program.
        const char *Peer;
    } cases[] = {{ttNJ, "ape_nj"}, {ttUPGMA, "phangorn_upgma"}};
    for (const auto &c : cases) {
        Prefs.Tree = TTreePack();
        Trees({c.Type});
        Presenters.Calls.clear();
        // The false argument selects the command that starts from the open matrix and not from
        // sequences.
        Launch(c.Type == ttNJ ? dtdoNJTree : dtdoUPGMATree, false);
        ASSERT_TRUE(Messages.Shown.isEmpty())
            << c.Peer << ": " << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Presenters.Calls.size(), 1u) << c.Peer;
        ExpectSameTree(SplitsOf(FirstTree()),
                       ReferenceSplits("treesearch/references.tsv", 4, QStringLiteral("rand8"),
                                       QString::fromLatin1(c.Peer)),
                       1e-6);
    }
}

TEST_F(DistTreeLaunch, AMatrixWithANegativeDistanceIsRefused)
{
    Prefs.Dist = TDistPack();
    TDoubleMatrix square = ReadPhylip("treesearch/rand8.phy");
    // Both cells of the pair are changed so that the matrix stays symmetric and the negative value
    // is the only reason to refuse it.
    square[5][2] = square[2][5] = -0.25;
    const TOpenDistData open(square);
    Trees({ttNJ});
    Launch(dtdoNJTree, false);
    EXPECT_EQ(Messages.Shown, QStringList{"Missing data or invalid distances in the marix"});
    EXPECT_TRUE(Presenters.Calls.empty());
}

// The tree handed to the presenter keeps the root the clustering gave it:
// the data coverage computed after the run leaves the branches alone.
TEST_F(DistTreeLaunch, UPGMATreeOfSequencesKeepsApesRootBranches)
{
    std::map<QString, double> ref;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treewindows/upgma/upgma40.ref"), 2))
        ref[row[0]] = row[1].toDouble();
    // Looking up a missing name in the map gives 0, so this check also catches a reference file
    // without that row.
    ASSERT_GT(ref["root_branch_short"], 0.0);
    const struct
    {
        const char *Name;
        std::initializer_list<TTreeType> Types;
    } cases[] = {{"UPGMA", {ttUPGMA}}, {"UPGMA bootstrap", {ttUPGMA, ttBootstrap}}};
    for (const auto &c : cases) {
        Prefs.Tree = TTreePack();
        Trees(c.Types);
        Prefs.Tree.SetBootReps(10);
        Presenters.Calls.clear();
        OpenFasta("treewindows/upgma/k2p40.fasta");
        Launch(dtdoUPGMATree);
        ASSERT_TRUE(Messages.Shown.isEmpty())
            << c.Name << ": " << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Presenters.Calls.size(), 1u) << c.Name;
        const TTreeData &tree = FirstTree();
        const int n = tree.NoOfOTUs();
        ASSERT_EQ(n, 40) << c.Name;
        // A rooted tree of n taxa has n - 1 inner nodes, and the root is the last: index 38 for 40
        // taxa.
        const TNodeInfo root = tree.NodeArray(n - 2);
        // The order of the root's two children is not fixed, so the shorter and the longer branch
        // are compared separately.
        EXPECT_NEAR(std::min(tree.BLen(root.des1), tree.BLen(root.des2)), ref["root_branch_short"],
                    1e-6)
            << c.Name;
        EXPECT_NEAR(std::max(tree.BLen(root.des1), tree.BLen(root.des2)), ref["root_branch_long"],
                    1e-6)
            << c.Name;
        // Taxa have the numbers 0 to 39 and inner node i has 40 + i, which makes 79 nodes. Only
        // the root, 78, keeps -1, and that ends the climb below.
        std::vector<int> parent(size_t(2 * n - 1), -1);
        for (int i = 0; i < n - 1; ++i)
            parent[size_t(tree.NodeArray(i).des1)] = parent[size_t(tree.NodeArray(i).des2)] = n + i;
        // UPGMA puts all tips at the same distance from the root, so the branches from each taxon
        // upwards must add up to the same height.
        for (int t = 0; t < n; ++t) {
            double depth = 0.0;
            for (int v = t; parent[size_t(v)] >= 0; v = parent[size_t(v)])
                depth += tree.BLen(v);
            EXPECT_NEAR(depth, ref["root_height"], 1e-6) << c.Name << ", taxon " << t;
        }
    }
}
