/*
 * Drives the likelihood launcher, and for bootstraps the parsimony and neighbor joining launchers
 * too, from the request to the presenter that would show the result. The fixture opens an
 * alignment and replaces preferences, windows, presenters, user answers and the memory query with
 * recording or scripted ones. A test sets the choices, launches, waits for the background run with
 * WaitForRuns and then reads what was asked, shown and presented. Two tests repeat the computation
 * by calling the worker thread directly and compare the numbers. TearDown checks after each
 * fixture test that the run markers are clear and no progress window is left.
 */
#include "RunTestSupport.h"
#include "Watchdog.h"

#include "datamodel/DistPack.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/MLLauncher.h"
#include "launch/run/RelTimeLaunchers.h"
#include "likelihood/EpThread.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "results/AnalysisSummary.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

TProcessPack MLRequest(std::initializer_list<TProcessType> ATypes)
{
    TProcessPack request;
    for (TProcessType t : ATypes)
        request.AddProcessType(t);
    return request;
}

// Widened to 64 bits before the shift and the multiplications: the 64 GiB used below are 2^36
// bytes, too many for a 32-bit integer.
constexpr std::int64_t GiB = std::int64_t(1) << 30;

// A fixture with the 10-taxon alignment open and everything the user would
// see or answer recorded.
class MLLaunch : public ::testing::Test
{
public:
    void SetUp() override
    {
        Data = std::make_unique<TOpenSeqData>(
            NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"), Taxa));
        // The query reads Available at the moment it is called, so a test can still change the
        // memory after SetUp. It captures the fixture, which is why TearDown has to remove it.
        SetAvailableMemoryQuery([this](std::int64_t &ABytes) {
            ABytes = Available;
            return true;
        });
        // Tests that assign Choices instead of appending to them lose this row and have to name
        // the thread count again if they need it.
        Prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("1")}};
    }
    void TearDown() override
    {
        SetAvailableMemoryQuery({});
        // Waiting comes before the two checks below, because a run still going may hold its marker
        // and its window. It also keeps a run from outliving the recorders it reports to.
        EXPECT_TRUE(WaitForRuns());
        EXPECT_TRUE(MarkersClear());
        EXPECT_TRUE(Windows.Alive.empty()) << "a progress window was left open";
    }
    int Taxa = -1;
    std::int64_t Available = 64 * GiB;
    TProgressWindows Windows;
    std::unique_ptr<TOpenSeqData> Data;
    THeadlessPrefs Prefs;
    TRecordingPresenters Presenters;
    TRecordingUser User;
};

} // namespace

TEST(MLMemoryCheck, EstimateOfTheWorkedExample)
{
    // The input names no thread count, so the figures below rest on its default.
    TMLMemoryInput in;
    in.NoOfSeqs = 10;
    in.NoOfSites = 1000;
    const TMLMemoryEstimate e = EstimateMLMemory(in);
    EXPECT_EQ(e.Leaf, 75407);
    EXPECT_EQ(e.Interior, 155487);
    EXPECT_EQ(e.Model, 19328);
    // 10 L + 6 I (T+1) + 9 I + 8*6 + 2 M + 336, times 1.05.
    EXPECT_EQ(e.Total, 4058337);
    // With T = 1 the terms are 754070 + 1865844 + 1399383 + 48 + 38656 + 336 = 4058337. Times 1.05
    // that is 4261253.85, which has to come out rounded up to 4261254.
    EXPECT_EQ(e.Estimate, 4261254);
}

TEST(MLMemoryCheck, AsksAboveThreeQuartersAndWarnsHarderAboveNineTenths)
{
    const QString suffer = QStringLiteral("system performance may suffer");
    const QString freeze = QStringLiteral("this may freeze your system");
    struct Case
    {
        // Both limits are exclusive, which the rows test one byte apart. Integer division makes 36
        // * GiB / 10 equal to 3865470566, a fraction of a byte below nine tenths of 4 GiB, so
        // adding 1 gives the first value above the limit.
        std::int64_t Estimate, Available;
        QString Effect; // empty: no question
    } cases[] = {
        {3 * GiB, 4 * GiB, QString()},    // exactly 75%
        {3 * GiB + 1, 4 * GiB, suffer},   // just above
        {36 * GiB / 10, 4 * GiB, suffer}, // exactly 90%
        {36 * GiB / 10 + 1, 4 * GiB, freeze}, {5 * GiB, 4 * GiB, freeze},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Estimate);
        const QString q = MLMemoryQuestion(c.Estimate, c.Available);
        // An empty text is the sign to go on without asking, so there is no wording to compare.
        if (c.Effect.isEmpty()) {
            EXPECT_TRUE(q.isEmpty());
            continue;
        }
        EXPECT_TRUE(q.contains(c.Effect)) << q.toStdString();
    }
    // The GB in the text are units of 2^30 bytes: 5 * GiB reads as 5.0, where units of 10^9 would
    // give 5.4.
    EXPECT_EQ(MLMemoryQuestion(5 * GiB, 4 * GiB),
              QStringLiteral("The analysis will use ~5.0 GB of system RAM and only ~4.0 GB are "
                             "available so this may "
                             "freeze your system. Continue anyway?"));
}

// Each way a launch can end leaves both run markers as they were.
TEST_F(MLLaunch, RunMarkersAreGivenBackHoweverTheLaunchEnds)
{
    struct Case
    {
        const char *Name;
        // Changes only what sets the case apart; the loop restores the normal settings before
        // calling it.
        std::function<void(MLLaunch &)> Setup;
        const char *Presenter; // "" when none is called
        const char *Message;   // "" when none is shown
    } cases[] = {
        {"success on one thread", [](MLLaunch &) {}, "ShowMLTreesInExplorer", ""},
        {"success on two threads",
         [](MLLaunch &F) {
             F.Prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("2")}};
         },
         "ShowMLTreesInExplorer", ""},
        {"dialog cancelled", [](MLLaunch &F) { F.Prefs.Cancel = true; }, "", ""},
        {"memory question declined", [](MLLaunch &F) { F.Available = 1024; }, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        // The fixture is shared by the four cases, so the cancel flag, the thread row and the
        // small memory of one case must be undone before the next. The recorded calls and messages
        // are emptied for the same reason.
        Prefs.Cancel = false;
        Prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("1")}};
        Available = 64 * GiB;
        Presenters.Calls.clear();
        User.Shown.clear();
        c.Setup(*this);
        ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
        // The launch may return while its thread is still working, so markers and presenter calls
        // can be judged only after this wait.
        ASSERT_TRUE(WaitForRuns());
        EXPECT_TRUE(MarkersClear());
        EXPECT_EQ(Presenters.Names().join(QLatin1Char(',')), QString::fromLatin1(c.Presenter));
        EXPECT_EQ(User.Shown.join(QLatin1Char('|')), QString::fromLatin1(c.Message));
    }
    // Asked is deliberately left out of the resets in the loop: one entry after four launches
    // shows that the other three asked nothing. The declined case queues no answer, so it relies
    // on the recorded user's default reply.
    EXPECT_EQ(User.Asked.size(), 1) << "only the memory question";
}

TEST_F(MLLaunch, MemoryQuestionAnsweredYesGoesOn)
{
    // With 1024 bytes available the estimate is far beyond nine tenths, so the question must carry
    // the stronger of its two wordings.
    Available = 1024;
    User.Answers = {TQuestionAnswer::Yes};
    ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(User.Asked.size(), 1);
    EXPECT_TRUE(User.Asked[0].contains(QLatin1String("this may freeze your system")));
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowMLTreesInExplorer")});
    auto *summary = dynamic_cast<TAnalysisSummary *>(Presenters.Calls[0].Info->AnalysisSummary());
    ASSERT_NE(summary, nullptr);
    // The figure in the summary has to match an estimate made afresh from the finished record,
    // which ties the reported memory to the sizes the run really used.
    EXPECT_EQ(summary->EstimatedMemUsage,
              EstimateMLMemory(MLMemoryInputOf(*Presenters.Calls[0].Info)).Estimate);
}

// The launched search finds what the search thread finds on the same record
// built by hand: the same log likelihood, to the last digits.
TEST_F(MLLaunch, TreeSearchGivesTheLogLikelihoodOfTheAnalyzerCalledDirectly)
{
    ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowMLTreesInExplorer")});
    TAnalysisInfo &launched = *Presenters.Calls[0].Info;
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(launched.MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    EXPECT_EQ(launched.NoOfSeqs, 10);
    EXPECT_EQ(launched.NoOfSites, 300);
    // The record may keep its progress pointer after the run, but then the window must still be
    // alive; a pointer to a closed window would dangle.
    EXPECT_TRUE(launched.MyProgress == nullptr || Windows.Alive.count(launched.MyProgress) == 1);

    // Options, sequences and names are copied from the launched record, so both searches start
    // from the same input. The analyzer is left unset, because the thread has to make its own;
    // sharing one would make the comparison below meaningless.
    TAnalysisInfo direct;
    direct.MyDistPack = std::make_unique<TDistPack>();
    direct.MyDistPack->Assign(*launched.MyDistPack);
    direct.MyTreePack = std::make_unique<TTreePack>();
    direct.MyTreePack->Assign(*launched.MyTreePack);
    direct.MyMLSeqs = std::make_unique<QStringList>(*launched.MyMLSeqs);
    direct.MyTaxaNames = std::make_unique<QStringList>(*launched.MyTaxaNames);
    direct.NoOfSeqs = launched.NoOfSeqs;
    direct.NoOfSites = launched.NoOfSites;
    direct.NumThreads = 1;
    direct.MLBLensFilter = launched.MLBLensFilter;
    direct.MLInitialTreeMethod = launched.MLInitialTreeMethod;
    TRuntimeProgress progress;
    // The thread is constructed with nullptr, so the record reaches it through the progress
    // object. That link has to be made before the thread starts.
    progress.SetAnalysisInfo(&direct);
    {
        TMLTreeSearchThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        // The thread lives on the stack, so it must not delete itself when it ends.
        thread.FreeOnTerminate = false;
        thread.Start();
        thread.wait();
        // Delivers events the finished thread may have queued for this one while the thread and
        // the progress object still exist.
        QCoreApplication::processEvents();
        ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    }
    auto *own = dynamic_cast<TMLTreeAnalyzer *>(direct.MyMLAnalyzer.get());
    ASSERT_NE(own, nullptr);
    EXPECT_NEAR(analyzer->GetLogLikelihood(), own->GetLogLikelihood(), 1e-9);
    // Two searches that both left zero would agree in the check above; a negative value shows that
    // a likelihood was really computed.
    EXPECT_LT(analyzer->GetLogLikelihood(), 0.0);
}

TEST_F(MLLaunch, TooFewTaxaAreRefusedWithTheirMessages)
{
    // Two taxa with a bootstrap break both limits, yet exactly one message is expected. Three taxa
    // pass the first limit and meet the one for bootstrapping.
    struct Case
    {
        int Taxa;
        bool Bootstrap;
        const char *Message;
    } cases[] = {
        // The record's own taxa check comes first.
        {2, true, "At least 3 taxa are required"},
        {3, true, "At least four taxa are needed for bootstrapping."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Taxa);
        // Opened while the fixture's own alignment is still open; the launch has to see these few
        // taxa, and they go away at the end of the iteration.
        TOpenSeqData few(NucleotideDataOf(QStringLiteral("mlsearch/ms_boot.fasta"), c.Taxa));
        User.Shown.clear();
        Prefs.Choices = {{QStringLiteral("Number of Threads"), QStringLiteral("1")}};
        if (c.Bootstrap)
            Prefs.Choices.push_back(
                {QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")});
        ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
        ASSERT_TRUE(WaitForRuns());
        // The whole list is compared, so a second message would fail the case as much as a wrong
        // one.
        EXPECT_EQ(User.Shown, QStringList{QString::fromLatin1(c.Message)})
            << Prefs.AcceptMessage.toStdString();
        EXPECT_TRUE(Presenters.Calls.empty());
        EXPECT_TRUE(MarkersClear());
    }
}

// No site holds three sequences' worth of data: the data check refuses the
// data with its own words and no run starts.
TEST_F(MLLaunch, DataTooSparseForLikelihoodAreRefusedBeforeAnyRun)
{
    // Sites 1 to 6 have letters in T1 and T2 alone, sites 7 to 12 in T3 and T4 alone, so no site
    // has more than two sequences with data. Four taxa are enough to get past the taxa checks.
    TSeqDataBuilder builder(TSeqDataBuilder::Nucleotide);
    builder.Taxon("T1", "ACGTAC------").Taxon("T2", "ACGTAA------");
    builder.Taxon("T3", "------GTACGT").Taxon("T4", "------GTTCGT");
    TOpenSeqData sparse(builder.Build());
    // Every site has two gaps, so complete deletion would leave none of them. Using all sites
    // keeps the twelve, and the refusal is then about how few sequences each one holds.
    Prefs.Choices.push_back(
        {QStringLiteral("Gaps/Missing Data Treatment"), QStringLiteral("Use all sites")});
    ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
    ASSERT_TRUE(WaitForRuns());
    EXPECT_EQ(User.Shown, QStringList{"insufficient data available for ML analysis. Please "
                                      "validate your sequence data"})
        << Prefs.AcceptMessage.toStdString();
    EXPECT_TRUE(Presenters.Calls.empty());
    EXPECT_TRUE(MarkersClear());
}

TEST_F(MLLaunch, WithoutSequenceDataNothingStarts)
{
    // Closes the alignment the fixture opened. One message is required, but its wording is left
    // open.
    Data.reset();
    ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML}));
    ASSERT_TRUE(WaitForRuns());
    EXPECT_TRUE(Presenters.Calls.empty());
    ASSERT_EQ(User.Shown.size(), 1);
}

TEST_F(MLLaunch, ClockTestWithoutAnOutgroupIsRefusedAndGivesItsMarkerBack)
{
    const QString tree = RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"));
    // The clock test works on a user tree, so one is supplied here; the outgroup is then the one
    // thing the launch still lacks. That the marker is given back is checked in TearDown.
    Prefs.Choices.push_back({QStringLiteral("User Tree File"), tree});
    ProcessMLTreeCommands(dtdoMLClockTest, MLRequest({ppMLClock}));
    ASSERT_TRUE(WaitForRuns());
    EXPECT_TRUE(Presenters.Calls.empty());
    EXPECT_TRUE(User.Asked.contains(QStringLiteral(
        "Clock test requires that you specify an outgroup. Do you want to continue?")))
        << Prefs.AcceptMessage.toStdString();
    EXPECT_TRUE(
        User.Shown.contains(QStringLiteral("Molecular clock test requires that an outgroup is "
                                           "defined but it is not. Aborting analysis.")));
}

// Stop during the replicates of a bootstrap. Likelihood: below the count at
// which Stop offers a choice the completed replicates make the result; from
// it on, the user's answer decides. Parsimony and distances keep them only
// when asked to. A kept result counts only the replicates it has, and those
// are the ones the question counted: the record's counts, which caption the
// tree and which the failure notice compares with the replicates used, are
// that number.
TEST_F(MLLaunch, AStoppedBootstrapKeepsItsCompletedReplicatesWhereTheUserMayChoose)
{
    const TWatchdog watchdog(600, "Stop and a bootstrap wait for each other");
    // Taken from the thread class so that the cases sit exactly at the count where the question
    // changes.
    const int offer = TVexaThread::MinRepsToOfferKeeping;
    const auto ml = [] { ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML})); };
    const auto mp = [] { ProcessParsimTreeCommands(dtdoMPTree, MLRequest({ppInfer, ppMP})); };
    const auto nj = [] { ProcessSeqDistTreeCommands(dtdoNJTree, MLRequest({ppInfer, ppNJ})); };
    const char *abort = "Do you want to abort the process?";
    const char *offered = "reps completed";
    const char *mlKept = "ShowMLBootstrapTreesInExplorer";
    const char *mpKept = "ShowMPBootstrapTreesInExplorer";
    const char *njKept = "ShowDistBootstrapTreesInExplorer";
    const struct
    {
        // Question and Presenter describe the normal course. Kept matters only when an abort case
        // has run past the offer before Stop took hold, and then names the presenter to expect
        // instead.
        const char *Name;
        std::function<void()> Launch;
        int StopAfter;
        TQuestionAnswer Answer;
        const char *Question;
        const char *Presenter; // "" when the run is discarded
        const char *Kept;      // the presenter of a run whose replicates are kept
    } cases[] = {
        // Asked whether to abort and told yes, no run shows supports of a
        // replicate or two.
        {"likelihood, a few replicates", ml, 2, TQuestionAnswer::Yes, abort, "", mlKept},
        {"likelihood, kept when offered", ml, offer, TQuestionAnswer::Yes, offered, mlKept, mlKept},
        {"likelihood, refused when offered", ml, offer, TQuestionAnswer::No, offered, "", mlKept},
        {"parsimony, a few replicates", mp, 2, TQuestionAnswer::Yes, abort, "", mpKept},
        {"parsimony, kept when offered", mp, offer, TQuestionAnswer::Yes, offered, mpKept, mpKept},
        {"parsimony, refused when offered", mp, offer, TQuestionAnswer::No, offered, "", mpKept},
        {"neighbor joining, a few replicates", nj, 2, TQuestionAnswer::Yes, abort, "", njKept},
        {"neighbor joining, kept when offered", nj, offer, TQuestionAnswer::Yes, offered, njKept,
         njKept},
        {"neighbor joining, refused when offered", nj, offer, TQuestionAnswer::No, offered, "",
         njKept},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Presenters.Calls.clear();
        User.Asked.clear();
        User.Shown.clear();
        // One answer is queued, matching the single question a Stop may ask.
        User.Answers = {c.Answer};
        // In the order a user takes: the threads row of a parsimony
        // bootstrap opens only once the bootstrap is chosen.
        Prefs.Choices = {{QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")},
                         {QStringLiteral("No. of Bootstrap Replications"), QStringLiteral("10000")},
                         {QStringLiteral("Number of Threads"), QStringLiteral("1")}};
        // The launch returns while the bootstrap runs on. With 10000 replicates requested there
        // should be plenty left when Stop is pressed.
        c.Launch();
        TRuntimeProgress *progress = Windows.Last;
        // Without a progress window the launch was refused, so the failure prints what the
        // preferences and the user's messages said.
        ASSERT_NE(progress, nullptr)
            << Prefs.AcceptMessage.toStdString() << User.Shown.join('|').toStdString();
        // The window can exist before its thread does, hence the null check ahead of the count.
        // Events are processed while waiting, as the run needs this thread's event loop.
        ASSERT_TRUE(ProcessEventsUntil([&] {
            return progress->Thread() && progress->Thread()->CompletedReplicates() >= c.StopAfter;
        }));
        progress->StopBitBtnClick();
        ASSERT_TRUE(WaitForRuns());
        ASSERT_EQ(User.Asked.size(), 1);
        const QString asked = User.Asked[0];
        // On a loaded machine fast replicates can pass the offer between the
        // poll above and Stop's pause: the question then is the offer, for
        // the count Stop found, and a Yes keeps them.
        const bool overtaken = QLatin1String(c.Question) == QLatin1String(abort) &&
                               asked.contains(QLatin1String(offered));
        // The offer begins with its count, so the first word of "57 reps completed" gives 57,
        // which must have reached the limit for the offer.
        if (overtaken)
            EXPECT_GE(asked.section(QLatin1Char(' '), 0, 0).toInt(), offer) << asked.toStdString();
        else
            EXPECT_TRUE(asked.contains(QLatin1String(c.Question))) << asked.toStdString();
        // The abort cases all answer Yes, so an overtaken one agrees to keep its replicates and
        // has to end in the Kept presenter.
        const char *presenter =
            overtaken && c.Answer == TQuestionAnswer::Yes ? c.Kept : c.Presenter;
        // Declining the offer to keep them abandons the run, and says so;
        // so does an abort that takes fewer replicates along than are offered.
        if (asked.contains(QLatin1String(offered)) && !*presenter) {
            // A refused offer has a text without a count, unlike the abort below it.
            EXPECT_EQ(User.Shown,
                      QStringList{QStringLiteral(
                          "The bootstrap analysis was stopped and abandoned: its completed "
                          "replicates were not kept, so no tree is shown.")});
        } else if (!*presenter) {
            ASSERT_EQ(User.Shown.size(), 1);
            const QString shown = User.Shown[0];
            const QString head =
                QStringLiteral("The bootstrap analysis was stopped and abandoned: its ");
            EXPECT_TRUE(shown.startsWith(head)) << shown.toStdString();
            // The 50 is written out in this text while offer comes from the thread class, so the
            // two have to be changed together.
            EXPECT_TRUE(shown.endsWith(QStringLiteral(
                " completed replicates were discarded, as at least 50 are needed to keep "
                "them, so no tree is shown.")))
                << shown.toStdString();
            // Reads the number that follows the fixed beginning: " its 7 completed replicates"
            // gives 7.
            const int discarded = shown.mid(head.size()).section(QLatin1Char(' '), 0, 0).toInt();
            // More replicates may finish between the poll and the Stop, so a range is checked and
            // not one number: with StopAfter at 2 and the limit at 50, counts from 2 to 49 pass.
            EXPECT_GE(discarded, c.StopAfter);
            EXPECT_LT(discarded, offer);
        } else if (QLatin1String(presenter) != QLatin1String(mlKept))
            EXPECT_TRUE(User.Shown.isEmpty()) << User.Shown.join('|').toStdString();
        EXPECT_EQ(Presenters.Names().join(QLatin1Char(',')), QLatin1String(presenter));
        if (Presenters.Calls.empty())
            continue;
        const TAnalysisInfo &info = *Presenters.Calls[0].Info;
        // A likelihood bootstrap kept after a Stop says how many replicates
        // its supports rest on.
        if (QLatin1String(presenter) == QLatin1String(mlKept))
            EXPECT_EQ(User.Shown,
                      QStringList{QStringLiteral("Notice: The bootstrap was stopped, so bootstrap "
                                                 "values are based on only %1 of 10000 replicates.")
                                      .arg(info.ValidReps)});
        // Fewer than 10000 shows that the run was really cut short and did not finish before Stop.
        EXPECT_GE(info.ValidReps, c.StopAfter);
        EXPECT_LT(info.ValidReps, 10000);
        EXPECT_EQ(info.BootReps, info.ValidReps);
        EXPECT_EQ(info.MyTreePack->BootReps(), info.ValidReps);
        // NoOfReps must not hold on to the requested number; if it still said 10000, the larger of
        // the two would be 10000 and not the replicates used.
        EXPECT_EQ(std::max(info.BootReps, info.NoOfReps), info.ValidReps);
        // No replicate may slip in after the question: if the user was asked about 57, the result
        // must rest on 57.
        if (asked.contains(QLatin1String(offered)))
            EXPECT_EQ(asked.section(QLatin1Char(' '), 0, 0).toInt(), info.ValidReps)
                << asked.toStdString();
        ASSERT_NE(info.MyOriTreeList(), nullptr);
        // The first tree has to be marked as carrying statistics, since the supports are what the
        // kept replicates are for.
        EXPECT_TRUE(info.MyOriTreeList()->Items(0)->isStats());
    }
}

// Quitting during a bootstrap stops it for good: whatever a Stop would keep
// (a likelihood bootstrap's few replicates, replicates the user had agreed to
// keep) is discarded, unasked and without a window.
TEST_F(MLLaunch, ARunAbandonedByQuittingShowsNothing)
{
    const TWatchdog watchdog(600, "a quit and a bootstrap wait for each other");
    const auto ml = [] { ProcessMLTreeCommands(dtdoMLTree, MLRequest({ppInfer, ppML})); };
    const auto mp = [] { ProcessParsimTreeCommands(dtdoMPTree, MLRequest({ppInfer, ppMP})); };
    const auto nj = [] { ProcessSeqDistTreeCommands(dtdoNJTree, MLRequest({ppInfer, ppNJ})); };
    const struct
    {
        const char *Name;
        std::function<void()> Launch;
        // Together with the abandon call that follows, this tests which of two opposite requests
        // wins.
        bool KeepAsked; // the Stop handling had already chosen to keep the replicates
    } cases[] = {
        {"likelihood", ml, false},
        {"likelihood, replicates kept", ml, true},
        {"parsimony, replicates kept", mp, true},
        {"neighbor joining, replicates kept", nj, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Presenters.Calls.clear();
        User.Asked.clear();
        User.Shown.clear();
        Prefs.Choices = {{QStringLiteral("Test of Phylogeny"), QStringLiteral("Bootstrap method")},
                         {QStringLiteral("No. of Bootstrap Replications"), QStringLiteral("10000")},
                         {QStringLiteral("Number of Threads"), QStringLiteral("1")}};
        c.Launch();
        TRuntimeProgress *progress = Windows.Last;
        ASSERT_NE(progress, nullptr) << Prefs.AcceptMessage.toStdString();
        // Two finished replicates make sure there is something that could be shown by mistake.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return progress->Thread() && progress->Thread()->CompletedReplicates() >= 2; }));
        if (c.KeepAsked)
            progress->Thread()->KeepCompletedReplicates();
        // The order matters: abandoning comes after the request to keep and must override it. It
        // is called on the thread itself and not through the Stop button, so no question is due
        // and no answer is queued.
        progress->Thread()->AbandonResults();
        ASSERT_TRUE(WaitForRuns());
        EXPECT_TRUE(User.Asked.isEmpty()) << User.Asked.join('|').toStdString();
        EXPECT_TRUE(User.Shown.isEmpty()) << User.Shown.join('|').toStdString();
        EXPECT_TRUE(Presenters.Calls.empty()) << Presenters.Names().join(',').toStdString();
    }
}

// Evolutionary probabilities: without an outgroup the run is refused with
// both texts; with one, the presenter gets the values that the EP thread
// gives on the same rooted tree built by hand.
TEST_F(MLLaunch, EpRunNeedsAnOutgroupAndGivesTheValuesOfTheThreadRunDirectly)
{
    const QString tree = RunTestData(QStringLiteral("mlsearch/ms_boot_true.nwk"));
    // Replaces the fixture's thread row; the user tree is the one choice made for both launches.
    Prefs.Choices = {{QStringLiteral("User Tree File"), tree}};
    ProcessMLTreeCommands(dtdoEpML, MLRequest({ppAncSeq, ppML, ppEpML}));
    ASSERT_TRUE(WaitForRuns());
    EXPECT_TRUE(Presenters.Calls.empty());
    EXPECT_TRUE(User.Asked.contains(QStringLiteral(
        "EP calculation requires that you specify an outgroup. Do you want to continue?")))
        << User.Shown.join('|').toStdString() << Prefs.AcceptMessage.toStdString();
    EXPECT_TRUE(User.Shown.contains(QStringLiteral(
        "EP calculation requires that an outgroup is defined but it is not. Aborting analysis.")));
    // Checked between the launches, because a marker left by the refused one could block the
    // second.
    EXPECT_TRUE(MarkersClear());

    User.Asked.clear();
    User.Shown.clear();
    // Marks the last three of the ten taxa as outgroup in the open data; the tree built by hand
    // below must mark the same three.
    for (int i = 7; i < 10; ++i)
        Data->Set().OtuInfos->Otu(i)->IsOutgroup = true;
    ProcessMLTreeCommands(dtdoEpML, MLRequest({ppAncSeq, ppML, ppEpML}));
    ASSERT_TRUE(WaitForRuns());
    ASSERT_EQ(Presenters.Names(), QStringList{QStringLiteral("ShowEpResult")})
        << User.Shown.join('|').toStdString();
    const TRecordingPresenters::TCall &call = Presenters.Calls[0];
    ASSERT_TRUE(call.EpSuccess) << call.EpLog.join('|').toStdString();
    // The values are indexed by state first and site second: four nucleotides by 300 sites.
    ASSERT_EQ(call.EpValues.size(), 4u);
    ASSERT_EQ(call.EpValues[0].size(), 300u);
    // At each site the four values are probabilities of alternative states, so they must add up to
    // one.
    for (size_t site = 0; site < 300; ++site) {
        double sum = 0.0;
        for (const auto &state : call.EpValues)
            sum += state[site];
        ASSERT_NEAR(sum, 1.0, 1e-6) << "site " << site;
    }

    TAnalysisInfo &launched = *call.Info;
    // Made on the heap because the thread takes ownership of the record when it is constructed
    // further down.
    auto direct = std::make_unique<TAnalysisInfo>();
    direct->MyDistPack = std::make_unique<TDistPack>();
    direct->MyDistPack->Assign(*launched.MyDistPack);
    direct->MyTreePack = std::make_unique<TTreePack>();
    direct->MyTreePack->Assign(*launched.MyTreePack);
    direct->MyMLSeqs = std::make_unique<QStringList>(*launched.MyMLSeqs);
    direct->MyTaxaNames = std::make_unique<QStringList>(*launched.MyTaxaNames);
    direct->NoOfSeqs = launched.NoOfSeqs;
    direct->NoOfSites = launched.NoOfSites;
    direct->MaxRateRatio = launched.MaxRateRatio;
    direct->MyUsedOtuInfos = launched.MyUsedOtuInfos;
    direct->SetMyOriTreeList(std::make_unique<TTreeList>());
    QFile file(tree);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Refers into the record's tree list, which therefore has to be set first. The names are
    // passed to the import so that its taxa can be matched to the alignment's.
    TTreeList &list = *direct->MyOriTreeList();
    ASSERT_TRUE(
        list.ImportFromNewick(QString::fromUtf8(file.readAll()), direct->MyTaxaNames.get(), false));
    // The newly read tree has no outgroup marks from the open data, and the rooting step needs
    // them, so they are set before it.
    for (int i = 7; i < 10; ++i)
        list.SetIsOutgroupMember(i, true);
    RootTreeOnOutgroup(*direct);
    list.isRooted = true;
    // After this move direct is empty; the results are read from the thread, which must outlive
    // the comparison.
    TEpThread thread(std::move(direct));
    thread.FreeOnTerminate = false;
    thread.Start();
    thread.wait();
    QCoreApplication::processEvents();
    ASSERT_TRUE(thread.IsSuccess()) << thread.Log().join('|').toStdString();
    // Equal state counts are required before the loops index both results side by side.
    ASSERT_EQ(thread.EpValues().size(), call.EpValues.size());
    for (size_t j = 0; j < call.EpValues.size(); ++j)
        for (size_t s = 0; s < call.EpValues[j].size(); ++s)
            ASSERT_NEAR(call.EpValues[j][s], thread.EpValues()[j][s], 1e-12)
                << "state " << j << " site " << s;
}
