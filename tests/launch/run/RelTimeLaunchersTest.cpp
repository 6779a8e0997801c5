/*
 * Checks the divergence-time and rate-correlation launchers by comparing what they present with
 * the engine called directly on the same tree. Branch-length runs get their files through the
 * request, while likelihood and least-squares runs take a user tree from the preferences and
 * sequences from the open data set. The fixture records windows, results and messages; a test
 * starts a run, waits for it to be released and then reads the records. Input that cannot be used
 * must give one message and no result. After each test the fixture also checks that no run, marker
 * or window is left.
 */
#include "RunTestSupport.h"

#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/CorrelationTest.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/fpnode/FpNodeTreeDataAdapter.h"
#include "launch/run/RelTimeLaunchers.h"
#include "launch/run/ThreadTerminators.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Puts the files into the request the way the launcher expects them. No calibration file is set; a
// test that needs one adds it to the returned pack.
TProcessPack BLensRequest(TProcessType AType, const QString &ATree, const QString &AGroups)
{
    TProcessPack request;
    request.AddProcessType(AType);
    request.TreeFileName = ATree;
    request.GroupFileName = AGroups;
    return request;
}

// The good input of the branch-length tests. The tests for bad input replace one or both of these,
// so that a refusal can be traced to the file that was changed.
const QString TreeFile = RunTestData(QStringLiteral("divtime/varied1.nwk"));
const QString GroupsFile = RunTestData(QStringLiteral("launch/reltime_groups.txt"));

// The simulated tree read and rooted on "out" as the launcher does, for the
// engine to be called on directly.
std::unique_ptr<TTreeList> RootedTree()
{
    auto list = std::make_unique<TTreeList>();
    // An EXPECT, since a function that returns a value cannot use ASSERT; a failed import is
    // reported and the code goes on.
    EXPECT_TRUE(list->ImportFromNewickFile(TreeFile, nullptr, false));
    // The outgroup has to be marked before the tree is rooted on it.
    list->MarkOutgroupMember(QStringLiteral("out"));
    // Rooting works on the adapter's own copy of the tree, so the result is written back into the
    // list afterwards. Without that last step the engine would get the unrooted tree.
    TFpNodeTreeDataAdapter adapter;
    adapter.SetTreeData(*list->Items(0));
    adapter.RootOnOutgroup();
    adapter.GetTreeData(*list->Items(0));
    return list;
}

class RelTimeLaunch : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so a run that is still ending finds the recorders and
    // the window factory in place. The wait comes first because markers and windows are given back
    // as runs end.
    void TearDown() override
    {
        EXPECT_TRUE(WaitForRuns());
        EXPECT_TRUE(MarkersClear());
        EXPECT_TRUE(Windows.Alive.empty()) << "a progress window was left open";
    }
    TProgressWindows Windows;
    TRecordingPresenters Presenters;
    TRecordingUser User;
};

} // namespace

// Compares the launcher's whole table with one computed here, so a difference in reading, rooting
// or settings shows up as a differing line.
TEST_F(RelTimeLaunch, BranchLengthRunGivesTheTableOfTheEngineCalledDirectly)
{
    ProcessRelTimeBLensCommands(dtdoRelTimeBLens,
                                BLensRequest(ppRelTimeBLens, TreeFile, GroupsFile));
    ASSERT_TRUE(WaitForRuns());
    // On failure the messages shown to the user are printed, since a refused run says there why
    // nothing was presented.
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowRelTimeBLensResult")})
        << User.Shown.join('|').toStdString();
    TAnalysisInfo &info = *Presenters.Calls[0].Info;
    ASSERT_TRUE(info.RelTimeTable);
    EXPECT_EQ(info.ClockType, ctLocal);
    // The list has to hold both trees: the computed one is at position 0 and the one it was
    // computed from at position 1.
    EXPECT_EQ(info.MyOriTreeList()->NoOfTrees(), 2)
        << "the divergence-time tree ahead of the user tree";

    auto list = RootedTree();
    TReltimeComputer computer;
    std::unique_ptr<QStringList> table;
    // The ratio of 20 is passed by hand here; it is also the value the rate ratio box offers.
    // Another value would make the two tables differ for a reason that has nothing to do with the
    // launcher.
    const auto datree = computer.ComputeRelTimeBLensWithTable(
        *list->Items(0), table, list->OTUNames, &list->InternalNodeLbls, 20.0);
    ASSERT_TRUE(datree);
    ASSERT_TRUE(table);
    EXPECT_EQ(*info.RelTimeTable, *table);
    EXPECT_GT(table->size(), 13);
    ASSERT_TRUE(info.DivTimeNexusExport);
    EXPECT_FALSE(info.DivTimeNexusExport->isEmpty());
}

// The same comparison for the correlation test, whose outcome arrives as a separate object beside
// the record.
TEST_F(RelTimeLaunch, CorrTestOnBranchLengthsGivesTheEnginesScore)
{
    ProcessRelTimeBLensCommands(dtdoCorrTestBlens,
                                BLensRequest(ppCorrTestBlens, TreeFile, GroupsFile));
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowCorrTestBLensResult")})
        << User.Shown.join('|').toStdString();
    ASSERT_TRUE(Presenters.Calls[0].Test);
    auto list = RootedTree();
    TReltimeComputer computer;
    const auto direct = computer.ComputeCorrTest(*list->Items(0), 20.0);
    ASSERT_TRUE(direct);
    // Doubles are compared to within a few units in the last place, the P value as the text that
    // is displayed.
    EXPECT_DOUBLE_EQ(Presenters.Calls[0].Test->Score, direct->Score);
    EXPECT_EQ(Presenters.Calls[0].Test->PValueText(), direct->PValueText());
}

TEST_F(RelTimeLaunch, BadInputIsRefusedWithItsMessageAndNothingShown)
{
    // The directory and its files are removed when this object is destroyed, so it has to outlive
    // the runs that read them.
    QTemporaryDir dir;
    // The file is closed, and its contents flushed, when f goes out of scope on return. The
    // launcher can then read it by the returned name.
    const auto write = [&](const char *AName, const QByteArray &AText) {
        QFile f(dir.filePath(QString::fromLatin1(AName)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
        return f.fileName();
    };
    // A well-formed tree with the outgroup "out" but no lengths, so the missing lengths are the
    // one reason left to refuse it.
    const QString noLengths = write("topology.nwk", "((a,b),(c,out));\n");
    const QString garbage = write("garbage.nwk", "this is not a tree\n");
    // Also used in the case without lengths: the message about lengths must win there, which fixes
    // the order of the two checks.
    const QString badGroups = write("groups.txt", "\n");
    struct Case
    {
        const char *Name;
        QString Tree, Groups;
        QString Message;
    } cases[] = {
        {"not a Newick file", garbage, GroupsFile,
         QStringLiteral("VEXA encountered a problem importing the newick file; it may not be a "
                        "valid newick standard file.")},
        {"no branch lengths (before the groups are read)", noLengths, badGroups,
         QStringLiteral("VEXA did not find branch lengths in the newick file that was specified "
                        "and therefore cannot "
                        "complete the RelTime calculation.")},
        {"bad groups file", TreeFile, badGroups,
         QStringLiteral(
             "Failed to load group information. Please check the format of the groups.txt file")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture's list lasts for the whole test; cleared, it shows that each case gives its
        // own message and no other.
        User.Shown.clear();
        ProcessRelTimeBLensCommands(dtdoRelTimeBLens,
                                    BLensRequest(ppRelTimeBLens, c.Tree, c.Groups));
        ASSERT_TRUE(WaitForRuns());
        EXPECT_EQ(User.Shown, QStringList{c.Message});
        EXPECT_TRUE(Presenters.Calls.empty());
        EXPECT_TRUE(Windows.Alive.empty());
    }
}

// Calibrations the computation cannot use end the run with the reason; no
// result is shown and the window closes.
TEST_F(RelTimeLaunch, FailedComputationIsReportedOnce)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("min_only.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The constraint has a minimum time and no maximum for the split.
    f.write("!MRCA='split' TaxonA='t29' TaxonB='t26' MinTime=10;\n");
    // Closed before the run starts, so that the launcher does not read a file whose text is still
    // in the buffer.
    f.close();
    TProcessPack request = BLensRequest(ppRelTimeBLens, TreeFile, GroupsFile);
    request.CalibrationFileName = f.fileName();
    ProcessRelTimeBLensCommands(dtdoRelTimeBLens, request);
    ASSERT_TRUE(WaitForRuns());
    EXPECT_TRUE(Presenters.Calls.empty());
    // Exactly one message: the failure must not be reported by the computation and once more by
    // the code that ends the run.
    ASSERT_EQ(User.Shown.size(), 1) << User.Shown.join('|').toStdString();
    EXPECT_EQ(
        User.Shown[0],
        QStringLiteral("Oh no! Reltime analysis failed: Invalid divergence time constraints"));
}

TEST_F(RelTimeLaunch, RateRatioBoxAsksAgainUntilANumberFrom5To100)
{
    // The first list has a number below the range, one above it and a text that is no number, then
    // the lower bound. The box must come up four times and 5 is accepted. The second list takes
    // the upper bound at the first asking.
    const std::vector<std::pair<QStringList, double>> cases = {
        {{QStringLiteral("4"), QStringLiteral("101"), QStringLiteral("abc"), QStringLiteral("5")},
         5.0},
        {{QStringLiteral("100")}, 100.0},
    };
    for (const auto &[answers, expected] : cases) {
        // A working copy that is used up answer by answer, so the size of the original still tells
        // how often the box should have appeared.
        QStringList left = answers;
        int asked = 0;
        SetRateRatioInput([&](QString &AText) {
            ++asked;
            // The box starts from 20 each time: a rejected answer such as 4 is not offered again.
            EXPECT_EQ(AText, QStringLiteral("20"));
            AText = left.takeFirst();
            // True stands for confirming the box, false for cancelling it.
            return true;
        });
        Presenters.Calls.clear();
        ProcessRelTimeBLensCommands(dtdoRelTimeBLens,
                                    BLensRequest(ppRelTimeBLens, TreeFile, GroupsFile));
        ASSERT_TRUE(WaitForRuns());
        EXPECT_EQ(asked, answers.size());
        ASSERT_EQ(Presenters.Calls.size(), 1u);
        EXPECT_EQ(Presenters.Calls[0].Info->MaxRateRatio, expected);
    }
    int asked = 0;
    // The comma counts the call and then returns false. One cancellation has to end the request
    // without a second question.
    SetRateRatioInput([&](QString &) { return ++asked, false; });
    Presenters.Calls.clear();
    ProcessRelTimeBLensCommands(dtdoRelTimeBLens,
                                BLensRequest(ppRelTimeBLens, TreeFile, GroupsFile));
    ASSERT_TRUE(WaitForRuns());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Presenters.Calls.empty()) << "cancelled";
    // The function refers to a local counter, so it is removed before that counter goes out of
    // scope.
    SetRateRatioInput({});
}

TEST(RelTimeTerminatorTest, RefusesOperationsOutsideItsSix)
{
    // The check is a static call and needs no run. The six operations listed must pass without an
    // exception.
    for (TDistTreeDlgOption op : {dtdoRelTimeML, dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCalTest,
                                  dtdoCorrTestBlens, dtdoCorrTestML})
        EXPECT_NO_THROW(TRelTimeTerminator::CheckOperation(op));
    for (TDistTreeDlgOption op : {dtdoMLTree, dtdoNJTree, dtdoEpML}) {
        try {
            TRelTimeTerminator::CheckOperation(op);
            // Reached when the call did not throw; without this line an accepted operation would
            // go unnoticed.
            ADD_FAILURE() << "accepted " << int(op);
        } catch (const EVexaError &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral(
                          "Developer Error: Invalid operation supplied to TRelTimeTerminator"));
        }
    }
}

// RelTime and CorrTest on the ML-fitted user tree of the 10-taxon alignment,
// B01 and B02 the outgroup.
TEST_F(RelTimeLaunch, LikelihoodRunsPresentTheirResultsAndGiveTheirMarkersBack)
{
    auto set = NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"));
    ASSERT_TRUE(set);
    // The flags are set before the set is moved into TOpenSeqData, since the local pointer is
    // empty afterwards.
    set->OtuInfos->Otu(0)->IsOutgroup = true;
    set->OtuInfos->Otu(1)->IsOutgroup = true;
    TOpenSeqData data(std::move(set));
    THeadlessPrefs prefs;
    // These rows are answered when the launcher shows the preferences. One thread makes the run
    // count as a single-threaded ML analysis, which is the marker checked below.
    prefs.Choices = {{QStringLiteral("User Tree File"),
                      RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"))},
                     {QStringLiteral("Number of Threads"), QStringLiteral("1")}};
    struct Case
    {
        TDistTreeDlgOption Operation;
        TProcessType Type;
        const char *Presenter;
    } cases[] = {
        {dtdoRelTimeML, ppRelTimeML, "ShowRelTimeMLResult"},
        {dtdoCorrTestML, ppCorrTestML, "ShowCorrTestMLResult"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Presenter);
        // Dropping the earlier call also frees its record, so the name check below sees the
        // presenter of this case alone.
        Presenters.Calls.clear();
        TProcessPack request;
        request.AddProcessType(c.Type);
        ProcessRelTimeMLCommands(c.Operation, request);
        // The marker must be 1 while the run is alive. Should the run be over before the launcher
        // returns, it has been given back already and 0 is right.
        EXPECT_EQ(RunMarkers().NumSingleThreadedMLAnalyses(),
                  TThreadTerminator::LiveCount() > 0 ? 1 : 0);
        ASSERT_TRUE(WaitForRuns());
        EXPECT_TRUE(MarkersClear());
        // Both texts are printed on failure: the messages of the launcher and the reasons why the
        // preferences refused a row or did not accept.
        ASSERT_EQ(Presenters.Names(), QStringList{QString::fromLatin1(c.Presenter)})
            << User.Shown.join('|').toStdString() << prefs.AcceptMessage.toStdString();
        TAnalysisInfo &info = *Presenters.Calls[0].Info;
        EXPECT_FALSE(info.LogLikelihoodWithoutClock.isEmpty());
        // RelTime brings a table and two trees, the correlation test an object of its own; the log
        // likelihood without a clock is required of both.
        if (c.Operation == dtdoRelTimeML) {
            ASSERT_TRUE(info.RelTimeTable);
            EXPECT_GT(info.RelTimeTable->size(), 10);
            EXPECT_EQ(info.MyOriTreeList()->NoOfTrees(), 2);
        } else {
            EXPECT_TRUE(Presenters.Calls[0].Test);
        }
    }
}

// RelTime on least-squares branch lengths of the same user tree; the table
// is the engine's on the divergence-time run's own least-squares tree.
TEST_F(RelTimeLaunch, LeastSquaresRunPresentsItsTable)
{
    auto set = NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"));
    set->OtuInfos->Otu(0)->IsOutgroup = true;
    set->OtuInfos->Otu(1)->IsOutgroup = true;
    TOpenSeqData data(std::move(set));
    THeadlessPrefs prefs;
    // Just the tree file is answered; the other rows keep what the model gives them.
    prefs.Choices = {{QStringLiteral("User Tree File"),
                      RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"))}};
    TProcessPack request;
    request.AddProcessType(ppRelTimeLS);
    ProcessRelTimeLSCommands(dtdoRelTimeLS, request);
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowRelTimeLSResult")})
        << User.Shown.join('|').toStdString() << prefs.AcceptMessage.toStdString();
    TAnalysisInfo &info = *Presenters.Calls[0].Info;
    ASSERT_TRUE(info.RelTimeTable);
    // An ASSERT because the tree at position 1 is used below and would not exist in a shorter
    // list.
    ASSERT_EQ(info.MyOriTreeList()->NoOfTrees(), 2);
    // The engine on the fitted tree (position 1) gives the same table.
    TReltimeComputer computer;
    computer.NoDataCoverage = true;
    std::unique_ptr<QStringList> table;
    // A copy, so that the direct call works on its own labels and leaves those of the record as
    // the launcher made them.
    QStringList labels = info.MyOriTreeList()->InternalNodeLbls;
    ASSERT_TRUE(computer.ComputeRelTimeBLensWithTable(*info.MyOriTreeList()->Items(1), table,
                                                      *info.MyTaxaNames, &labels, 20.0));
    EXPECT_EQ(*info.RelTimeTable, *table);
    // One row of the distance matrix for each of the ten taxa.
    EXPECT_EQ(info.MyD.size(), 10u);
}

TEST_F(RelTimeLaunch, LikelihoodRunWithoutAnOutgroupIsRefused)
{
    // The same alignment and tree as in the likelihood test, but no taxon is flagged as outgroup,
    // which leaves that as the reason for the refusal.
    TOpenSeqData data(NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta")));
    THeadlessPrefs prefs;
    prefs.Choices = {{QStringLiteral("User Tree File"),
                      RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"))}};
    TProcessPack request;
    request.AddProcessType(ppRelTimeML);
    ProcessRelTimeMLCommands(dtdoRelTimeML, request);
    ASSERT_TRUE(WaitForRuns());
    EXPECT_EQ(User.Shown, QStringList{QStringLiteral(
                              "The datree analysis requires that an outgroup be defined")});
    EXPECT_TRUE(Presenters.Calls.empty());
}

TEST_F(RelTimeLaunch, UserTreeWhoseTaxaDoNotMatchIsSettledOrRefused)
{
    TOpenSeqData data(NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta")));
    // An outgroup is set so that the run is not refused for lacking one before the names are
    // compared.
    data.Set().OtuInfos->Otu(0)->IsOutgroup = true;
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("other.nwk")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four names that do not fit the taxa of the alignment.
    f.write("((A,B),(C,D));\n");
    f.close();
    THeadlessPrefs prefs;
    prefs.Choices = {{QStringLiteral("User Tree File"), f.fileName()}};
    TProcessPack request;
    request.AddProcessType(ppRelTimeML);
    ProcessRelTimeMLCommands(dtdoRelTimeML, request);
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(User.Shown.size(), 1);
    // Only the start of the message is fixed; what follows it may vary.
    EXPECT_TRUE(User.Shown[0].startsWith(
        QLatin1String("Taxa Name Mismatch: The contents of this tree file need to be edited.")));
    EXPECT_TRUE(Presenters.Calls.empty());
}
