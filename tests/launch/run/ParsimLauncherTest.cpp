/*
 * Checks parsimony runs from the choice of a search to the record given to the tree explorer. The
 * first test passes option packs straight to ChooseParsimSearch; the rest fill Prefs, open a data
 * set, call ProcessParsimTreeCommands and read what the recorders in the fixture caught. Tree
 * lengths are recomputed from the record's own sequences and, with the indices, compared with
 * phangorn's reference table. The recorders live as long as a test, so a test that launches in a
 * loop empties them and closes its data before each launch.
 */
#include "launch/run/ParsimLauncher.h"

#include "ErrorMessageOf.h"

#include "datamodel/TreePack.h"
#include "foundation/VexaRandom.h"

#include <gtest/gtest.h>

namespace {

// Gives each numeric option its own non-zero value, so a test can tell an option that was copied
// into the choice from one that was left at its default.
TTreePack PackWith(std::initializer_list<TTreeType> ATypes)
{
    TTreePack pack;
    for (TTreeType t : ATypes)
        pack.AddType(t);
    pack.SetRandomAddReps(10);
    pack.SetSearchLevel(3);
    pack.SetMaxTrees(100);
    pack.SetTvWeight(4);
    return pack;
}

} // namespace

TEST(ParsimSearchChoice, FirstMatchingRowOfTheOptions)
{
    using K = TParsimSearchKind;
    // Each row lists option types and the choice they must give. Repetitions are 10 or 0 and the
    // level is 3 or 0, which shows whether the search takes the pack's value. The transversion
    // weight of 4 comes through just in the row with ttWtParsim; elsewhere it is 1.
    const struct
    {
        const char *Name;
        std::initializer_list<TTreeType> Types;
        // The factor is a double in the pack and an int in the choice, and it is rounded down: 2.7
        // gives 2, where rounding to nearest would give 3, and -0.5 gives -1, where cutting off
        // the fraction would give 0. Rows without min-mini expect 0 although the pack holds 1.
        double SearchFactor;
        K Kind;
        bool TBR;
        int Reps, Factor, Level, TvWeight;
    } cases[] = {
        {"SPR wins over TBR", {ttDtSearch, ttSPR, ttTBR}, 1, K::SprTbr, false, 10, 0, 3, 1},
        {"TBR", {ttDtSearch, ttTBR, ttWtParsim}, 1, K::SprTbr, true, 10, 0, 3, 4},
        {"branch and bound", {ttBranchBound, ttMPMinMini}, 1, K::BranchBound, false, 0, 0, 0, 1},
        {"min-mini with CNI", {ttDtSearch, ttMPMinMini}, 2.7, K::MiniMiniCNI, false, 0, 2, 3, 1},
        {"min-mini alone", {ttMPMinMini}, -0.5, K::MiniMiniCNI, false, 0, -1, 0, 1},
        {"CNI on random additions",
         {ttDtSearch, ttCNI},
         1,
         K::RandomAdditionCNI,
         false,
         10,
         0,
         3,
         1},
        {"branch lengths", {ttUserTree, ttBLens}, 1, K::BranchLengths, false, 0, 0, 0, 1},
        {"ancestral states", {ttUserTree, ttAncState}, 1, K::AncestralStates, false, 0, 0, 0, 1},
    };
    for (const auto &c : cases) {
        TTreePack pack = PackWith(c.Types);
        pack.SetSearchFactor(c.SearchFactor);
        const TParsimSearchChoice choice = ChooseParsimSearch(pack);
        EXPECT_EQ(choice.Kind, c.Kind) << c.Name;
        EXPECT_EQ(choice.IsTBR, c.TBR) << c.Name;
        EXPECT_EQ(choice.NoOfReps, c.Reps) << c.Name;
        EXPECT_EQ(choice.SearchFactor, c.Factor) << c.Name;
        EXPECT_EQ(choice.SearchLevel, c.Level) << c.Name;
        EXPECT_EQ(choice.TvWeight, c.TvWeight) << c.Name;
        // The tree limit does not depend on the search, so it is compared with PackWith's 100
        // instead of a column of the table.
        EXPECT_EQ(choice.MaxNoOfTrees, 100) << c.Name;
    }
    // ttMP alone names no search, so the call has to end in an error with a text instead of
    // falling back on some default search.
    EXPECT_FALSE(ErrorMessageOf([] { ChooseParsimSearch(PackWith({ttMP})); }).isEmpty());
}

// ---- The launcher, from the options to the tree explorer ----------------------

#include "../../datamodel/SeqDataBuilder.h"
#include "LaunchTestSupport.h"
#include "ReferenceTable.h"

#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "launch/run/AnalysisLaunchers.h"
#include "treesearch/ComputeParsimInfo.h"

namespace {

// Members are destroyed in reverse order: the data set goes first, while the recorders and
// preferences are still there.
class ParsimLaunch : public ::testing::Test
{
protected:
    // Starts a run on the records of a FASTA file and returns once something was presented or a
    // message was shown. A failed ASSERT here leaves this helper but not the calling test, so
    // callers go on to check Messages and Presenters themselves.
    void Launch(const char *AFasta)
    {
        TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
        for (const auto &record : ReadTestFastaRecords(AFasta))
            builder.Taxon(record.first, record.second);
        // The new object is built before the assignment destroys the old one. A test that launches
        // more than once therefore resets Data first, or two data sets would be open together.
        Data = std::make_unique<TOpenSeqData>(builder.Build());
        ProcessParsimTreeCommands(dtdoMPTree, TProcessPack());
        // Waiting for a message as well lets a refused or failed run end the wait at once instead
        // of at the time limit.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return !Presenters.Calls.empty() || !Messages.Shown.isEmpty(); }));
    }

    TLaunchTestPrefs Prefs;
    TLaunchMessages Messages;
    TRecordingPresenters Presenters;
    std::unique_ptr<TOpenSeqData> Data;
};

} // namespace

TEST_F(ParsimLaunch, BranchAndBoundFindsTheTreeLengthAndCIOfPhangorn)
{
    for (TTreeType t : {ttMP, ttInferTree, ttBranchBound})
        Prefs.Tree.AddType(t);
    Prefs.Tree.SetMaxTrees(100);
    Prefs.Gaps = 0;
    Launch("parsimony/dna12.fasta");
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    ASSERT_EQ(Presenters.Names(), QStringList{"ShowMPTreesInExplorer"});
    // The record is owned by the recorded call, so this reference holds until Calls is cleared.
    const TAnalysisInfo &info = *Presenters.Calls[0].Info;
    // phangorn's bab: one most parsimonious tree of length 533, CI and RI of lengths.tsv.
    double ci = 0, ri = 0;
    // The row is picked by data set and by length, the length being compared as text. Columns 3
    // and 4 hold the two indices.
    for (const QStringList &row : ReadReferenceTable("parsimony/lengths.tsv", 8))
        if (row[0] == "dna12" && row[2] == "533") {
            ci = row[3].toDouble();
            ri = row[4].toDouble();
        }
    // Without a matching row ci stays 0, and this stops the test before the indices are compared
    // with nothing.
    ASSERT_GT(ci, 0.0);
    ASSERT_EQ(info.MyOriTreeList()->NoOfTrees(), 1);
    const TTreeData &tree = *info.MyOriTreeList()->Items(0);
    EXPECT_EQ(tree.Value, 533);
    // A second computation, set up by hand from the sequences in the record, checks the tree
    // itself: a right number stored with a wrong topology would fail here.
    TComputeParsimInfo parsim;
    parsim.NoOfSites = info.NoOfSites;
    parsim.SetIsNuc(true);
    parsim.SetSeqs(&info.MyParsimSeqs);
    parsim.SetTreeData(tree);
    EXPECT_EQ(parsim.ComputeTreeLength(), 533);
    // The call fills six values; the first two are the ones the reference table is used for.
    double c, r, rc, ic, ir, irc;
    parsim.ComputeTreeIndices(c, r, rc, ic, ir, irc);
    EXPECT_NEAR(c, ci, 1e-9);
    EXPECT_NEAR(r, ri, 1e-9);
}

// Any tree of the optimal length has phangorn's CI and RI: both depend on the
// tree only through its length.
TEST_F(ParsimLaunch, EverySearchReachesPhangornsOptimumAndItsIndices)
{
    // The random additions draw from the program's generator: from its first
    // state, as in a fresh run, whatever tests ran before.
    SetRan1Seed(1);
    // Read once ahead of the loop, since all four searches run on the same alignment and share one
    // optimum.
    double ci = 0, ri = 0;
    for (const QStringList &row : ReadReferenceTable("parsimony/lengths.tsv", 8))
        if (row[0] == "dna12" && row[2] == "533") {
            ci = row[3].toDouble();
            ri = row[4].toDouble();
        }
    ASSERT_GT(ci, 0.0);
    const struct
    {
        const char *Name;
        std::initializer_list<TTreeType> Types;
    } cases[] = {
        {"SPR", {ttMP, ttInferTree, ttDtSearch, ttSPR}},
        {"TBR", {ttMP, ttInferTree, ttDtSearch, ttTBR}},
        {"min-mini with CNI", {ttMP, ttInferTree, ttDtSearch, ttMPMinMini}},
        {"CNI on random additions", {ttMP, ttInferTree, ttDtSearch, ttCNI}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Types are added to a pack one by one, so without a new pack the second case would still
        // carry ttSPR next to ttTBR, and SPR wins over TBR in the choice.
        Prefs.Tree = TTreePack();
        for (TTreeType t : c.Types)
            Prefs.Tree.AddType(t);
        Prefs.Tree.SetMaxTrees(100);
        Prefs.Gaps = 0;
        // Launch waits until a call or a message is recorded. One left from the previous case
        // would end that wait immediately, and the old result would be checked as the new one.
        Presenters.Calls.clear();
        Messages.Shown.clear();
        Data.reset(); // the data of the last case are closed before the next are opened
        Launch("parsimony/dna12.fasta");
        ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
        ASSERT_EQ(Presenters.Names(), QStringList{"ShowMPTreesInExplorer"});
        const TAnalysisInfo &info = *Presenters.Calls[0].Info;
        // A heuristic search may keep a different number of equally short trees than branch and
        // bound, so the count is left open and each tree found is checked.
        ASSERT_GE(info.MyOriTreeList()->NoOfTrees(), 1);
        for (int t = 0; t < info.MyOriTreeList()->NoOfTrees(); ++t) {
            const TTreeData &tree = *info.MyOriTreeList()->Items(t);
            TComputeParsimInfo parsim;
            parsim.NoOfSites = info.NoOfSites;
            parsim.SetIsNuc(true);
            parsim.SetSeqs(&info.MyParsimSeqs);
            parsim.SetTreeData(tree);
            EXPECT_EQ(parsim.ComputeTreeLength(), 533) << "tree " << t;
            EXPECT_EQ(tree.Value, 533) << "tree " << t;
            double c2, r, rc, ic, ir, irc;
            parsim.ComputeTreeIndices(c2, r, rc, ic, ir, irc);
            EXPECT_NEAR(c2, ci, 1e-9) << "tree " << t;
            EXPECT_NEAR(r, ri, 1e-9) << "tree " << t;
        }
        // The result is presented before the run has necessarily been released. Waiting here keeps
        // the next pass from closing the data under a run that is still ending.
        ASSERT_TRUE(WaitForRuns());
    }
}

// A bootstrap goes to its own presenter, and its record must count as many valid replicates as
// were asked for.
TEST_F(ParsimLaunch, ABootstrapReachesItsExplorerWithEveryReplicate)
{
    for (TTreeType t : {ttMP, ttInferTree, ttDtSearch, ttSPR, ttBootstrap})
        Prefs.Tree.AddType(t);
    Prefs.Tree.SetMaxTrees(10);
    Prefs.Tree.SetBootReps(20);
    Prefs.Gaps = 0;
    Launch("parsimony/dna8.fasta");
    ASSERT_TRUE(Messages.Shown.isEmpty()) << Messages.Shown.join('\n').toStdString();
    ASSERT_EQ(Presenters.Names(), QStringList{"ShowMPBootstrapTreesInExplorer"});
    const TAnalysisInfo &info = *Presenters.Calls[0].Info;
    EXPECT_EQ(info.BootReps, 20);
    EXPECT_EQ(info.ValidReps, 20);
    ASSERT_TRUE(WaitForRuns());
    // Looked at after the wait, because the marker belongs to the run and has to be given back by
    // the time the run is released.
    EXPECT_FALSE(RunMarkers().MultithreadedCalcIsRunning());
}

TEST_F(ParsimLaunch, DataWithoutInformativeSitesIsRefused)
{
    for (TTreeType t : {ttMP, ttInferTree, ttDtSearch, ttSPR})
        Prefs.Tree.AddType(t);
    // Every column has at most one taxon that differs.
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    // The first column reads A, C, A, A, the second C, C, G, C and the third G, G, G, C; the rest
    // are constant. An informative site needs two states that each occur in at least two taxa, so
    // there is none.
    builder.Taxon("a", "ACGTACGTAA")
        .Taxon("b", "CCGTACGTAA")
        .Taxon("c", "AGGTACGTAA")
        .Taxon("d", "ACCTACGTAA");
    Data = std::make_unique<TOpenSeqData>(builder.Build());
    // The launcher is called without Launch because the data are built by hand. The checks follow
    // with no event processing in between, so the refusal has to come before the call returns.
    ProcessParsimTreeCommands(dtdoMPTree, TProcessPack());
    ASSERT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Messages.Shown[0].contains("There are no parsimony informative sites"))
        << Messages.Shown[0].toStdString();
    EXPECT_TRUE(Presenters.Calls.empty());
    // A refusal must not leave a run object behind, which later waits would count as a run still
    // going.
    EXPECT_EQ(TThreadTerminator::LiveCount(), 0);
}

TEST_F(ParsimLaunch, TooFewTaxaAreRefusedAfterTheSiteChecks)
{
    for (TTreeType t : {ttMP, ttInferTree, ttBranchBound})
        Prefs.Tree.AddType(t);
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    // Three taxa cannot hold two states twice each, so no column is informative here. The test
    // fixes that exactly one message appears and that nothing is presented, not the wording.
    builder.Taxon("a", "ACGTACGTAA").Taxon("b", "ACGTACGTCC").Taxon("c", "ACGAACGTGG");
    Data = std::make_unique<TOpenSeqData>(builder.Build());
    ProcessParsimTreeCommands(dtdoMPTree, TProcessPack());
    EXPECT_EQ(Messages.Shown.size(), 1);
    EXPECT_TRUE(Presenters.Calls.empty());
}

#include "NullProgressView.h"
#include "foundation/ErrorMessages.h"

namespace {

// A progress window that fails when the run hands it over to its thread
// (the last step before the thread starts).
class TFailingHandOverView : public TNullProgressView
{
public:
    // A call with true passes without effect, so the setup goes on undisturbed until the run gives
    // up modality.
    void SetWindowModal(bool AModal) override
    {
        if (!AModal)
            throw EVexaError(QStringLiteral("the window cannot let go"));
    }
};

} // namespace

// The DNA bootstrap of CNI on random additions names itself when it cannot
// start; the other searches report the failure as it is. Nothing is left behind.
TEST_F(ParsimLaunch, AFailedStartIsReportedAndReleasesTheRun)
{
    // Windows created from here on are of the failing kind, until the factory is emptied at the
    // end of the test.
    SetRuntimeProgressViewFactory([](TRuntimeProgress &, QObject *) {
        return std::unique_ptr<IRuntimeProgressView>(new TFailingHandOverView);
    });
    const struct
    {
        std::vector<TTreeType> Types;
        // The full text of the single message expected. The prefix shows which search reported the
        // failure.
        const char *Shown;
    } cases[] = {
        {{ttMP, ttInferTree, ttDtSearch, ttCNI, ttBootstrap},
         "BootstrapHeuristicDtSearchDNA exception : the window cannot let go"},
        {{ttMP, ttInferTree, ttDtSearch, ttSPR, ttBootstrap}, "the window cannot let go"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Shown);
        Prefs.Tree = TTreePack();
        for (TTreeType t : c.Types)
            Prefs.Tree.AddType(t);
        Prefs.Tree.SetMaxTrees(10);
        Prefs.Tree.SetBootReps(5);
        Prefs.Gaps = 0;
        Messages.Shown.clear();
        Data.reset(); // one data set open at a time
        Launch("parsimony/dna8.fasta");
        EXPECT_EQ(Messages.Shown, QStringList{c.Shown});
        EXPECT_TRUE(Presenters.Calls.empty());
        // Ends at once if the failed start has released its run; a leftover would hold it until
        // the time limit and fail the test.
        EXPECT_TRUE(WaitForRuns());
    }
    // The factory is not tied to the fixture. Left in place, it would make the runs of later tests
    // fail too.
    SetRuntimeProgressViewFactory({});
}
