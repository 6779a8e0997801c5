/*
 * Runs the maximum likelihood worker threads for tree analysis, model testing and tree search to
 * their end and checks what they leave in the analysis record. The tests that use a thread follow
 * one path: build a record, attach it to a progress object, give that to the thread, call
 * RunToEnd, then read the thread's result and the record's analyzer. Callbacks and stop requests
 * must be in place before RunToEnd. A finished run returns 0 and leaves its analyzer in the
 * record; a stopped or failed one returns 1 and leaves none. One test calls the analyzer's search
 * directly, with no thread object of its own.
 */
#include "MLThreadTestSupport.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/RuntimeProgress.h"
#include "likelihood/MLSearchThread.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

// The user tree with and without support values (which fix no branch)
// reaches the same optimum.
TEST(MLSearchThreadTest, AnalyseThreadOptimisesTheUserTreeAndHandsOverTheAnalyzer)
{
    // Indexed by the loop's bool: slot 0 holds the run without supports, slot 1 the run with them,
    // so the two can be compared after the loop.
    double logL[2] = {0.0, 0.0};
    for (const bool supports : {false, true}) {
        SCOPED_TRACE(supports ? "with supports" : "without supports");
        // The locals are destroyed in reverse order: thread, then progress, then the record. Keep
        // this order, since the thread is given a pointer to the progress object and that one a
        // pointer to the record.
        auto info =
            MLRunInfo(gdHKY, supports ? WithSupportValues(MLUserTree()) : MLUserTree(), false);
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeAnalyzeThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        QStringList statuses;
        // Returning false lets the run go on. Repeated statuses are dropped, so the list holds
        // each text once however often it is reported.
        thread.AnalysisProgress = [&](int, const QString &AStatus) {
            if (!statuses.contains(AStatus))
                statuses << AStatus;
            return false;
        };
        RunToEnd(thread);
        ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
        EXPECT_FALSE(thread.Canceled());
        // The likelihood tree's set-up shows in the analysis' progress.
        for (const char *status :
             {"Iterating site configuration", "Post processing site configuration",
              "Site configuration initialized"})
            EXPECT_TRUE(statuses.contains(QLatin1String(status))) << status;
        // The record keeps ownership; this is only a borrowed pointer, cast because the tests need
        // members of the concrete analyzer type.
        auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
        ASSERT_NE(analyzer, nullptr);
        EXPECT_EQ(analyzer, thread.GetAnalyzer());
        EXPECT_TRUE(analyzer->GetIsUserTree());
        // The HKY value iqtree2 reaches on this tree (ml_optimised_lnl.tsv).
        logL[supports] = analyzer->GetLogLikelihood();
        // The bound is one-sided: anything from -13612.3901 upwards passes, so a better optimum
        // than the reference is no failure.
        EXPECT_GE(logL[supports], -13612.3801 - 0.01);
        // The result must not be appended as a second tree; the list still holds the single user
        // tree.
        EXPECT_EQ(info->MyOriTreeList()->NoOfTrees(), 1);
        EXPECT_EQ(HasSupportValues(*info->MyOriTreeList()->Items(0)), supports)
            << "the user's supports are kept";
    }
    EXPECT_NEAR(logL[1], logL[0], 1e-6);
}

// Stops and failures both return 1, so each case is told apart by Canceled(), the message and the
// exception name.
TEST(MLSearchThreadTest, StoppedOrFailedRunsLeaveNoAnalyzerInTheRecord)
{
    const struct
    {
        const char *Name;
        QString Tree;
        bool StopBeforeStart;
        bool StopDuringRun;
        const char *Message;
        // Cases that leave this out get -1, which skips the blanking below; index 0 would be a
        // real sequence.
        int BlankSeq = -1; // this sequence made all gaps and N
    } cases[] = {
        {"stopped before it starts", MLUserTree(), true, false, ""},
        {"stopped while optimising", MLUserTree(), false, true, ""},
        {"a tree of other taxa", QStringLiteral("((a,b),(c,d));"), false, false, "user tree"},
        {"a taxon without data", MLUserTree(), false, false, "has no nucleotide at any site", 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = MLRunInfo(gdHKY, c.Tree, false);
        if (c.BlankSeq >= 0) {
            // A reference into the record, so the sequence is blanked in place before the thread
            // sees it. Even positions become '-' and odd ones 'N': a length of 4 gives "-N-N",
            // which tests both symbols at once.
            QString &seq = (*info->MyMLSeqs)[c.BlankSeq];
            for (qsizetype k = 0; k < seq.size(); ++k)
                seq[k] = k % 2 ? QLatin1Char('N') : QLatin1Char('-');
        }
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeAnalyzeThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        int reports = 0;
        // The first three reports return false and the fourth returns true, so the stop falls
        // after work has begun.
        if (c.StopDuringRun)
            thread.AnalysisProgress = [&](int, const QString &) { return ++reports > 3; };
        if (c.StopBeforeStart)
            thread.RequestTermination();
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_EQ(thread.Canceled(), c.StopBeforeStart || c.StopDuringRun);
        EXPECT_EQ(info->MyMLAnalyzer, nullptr);
        EXPECT_EQ(thread.GetAnalyzer(), nullptr);
        EXPECT_TRUE(thread.ExceptionMessage().contains(QLatin1String(c.Message)))
            << thread.ExceptionMessage().toStdString();
        // The index of the blanked sequence also serves as the index of its name, so the message
        // must name the very taxon that has no data.
        if (c.BlankSeq >= 0)
            EXPECT_TRUE(thread.ExceptionMessage().contains(info->MyTaxaNames->at(c.BlankSeq)));
        EXPECT_EQ(thread.ExceptionName,
                  *c.Message ? QLatin1String("HandledException") : QLatin1String("none"));
    }
}

// The record is built with an empty tree string, so the model test has to manage without a user
// tree.
TEST(MLSearchThreadTest, ModelTestThreadFillsTheRecords)
{
    auto info = MLRunInfo(gdTamuraNei, QString(), true);
    TRuntimeProgress progress;
    progress.SetAnalysisInfo(info.get());
    TModelTestThread thread(nullptr, 2);
    thread.SetProgressDlg(&progress);
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    // Must be an ASSERT, because the fixed positions 2 and 21 read below exist only if the list is
    // long enough.
    ASSERT_EQ(analyzer->ModelInfoList.Count(), 24);
    EXPECT_EQ(analyzer->ModelInfoList.GetItems(2)->ModelName, QLatin1String("GTR+G"));
    EXPECT_EQ(analyzer->ModelInfoList.GetItems(21)->ModelName, QLatin1String("JC+I"));
}

namespace {

// Root-to-taxon path lengths of a tree with branch lengths.
std::vector<double> TipDepths(const TTreeData &ATree)
{
    const int n = ATree.NoOfOTUs();
    // Taxa are nodes 0 to n-1 and NodeArray(k) describes node n+k. With n = 4 there are 7 nodes:
    // taxa 0 to 3 and inner nodes 4 to 6. The root is nobody's child, so its entry stays -1 and
    // ends the climb below.
    std::vector<int> parent(size_t(2 * n - 1), -1);
    for (int k = 0; k < n - 1; ++k) {
        parent[size_t(ATree.NodeArray(k).des1)] = n + k;
        parent[size_t(ATree.NodeArray(k).des2)] = n + k;
    }
    std::vector<double> depths;
    for (int t = 0; t < n; ++t) {
        double d = 0.0;
        // BLen(v) is the branch between v and its parent, so the sum stops before the root, which
        // has no branch above it. A taxon with branch 0.1 under a node with branch 0.2 below the
        // root gets 0.3.
        for (int v = t; parent[size_t(v)] >= 0; v = parent[size_t(v)])
            d += ATree.BLen(v);
        depths.push_back(d);
    }
    return depths;
}

// The first tree of the record's list as a fresh import of the user tree.
std::unique_ptr<TTreeData> ImportedUserTree(const TAnalysisInfo &AInfo)
{
    // Parsed again from the stored Newick text, so the result is independent of whatever a run did
    // to the tree in the record's list.
    return ReadTestNewick(AInfo.UserTreeNewick, *AInfo.MyTaxaNames);
}

} // namespace

TEST(MLSearchThreadTest, SearchThreadRunsTheSearchAndHandsOverTheAnalyzer)
{
    // The same likelihood floor applies to both starting points, so the search may not end worse
    // for lack of a user tree.
    for (const bool withUserTree : {false, true}) {
        SCOPED_TRACE(withUserTree ? "from the user tree" : "from a new initial tree");
        auto info = MLRunInfo(gdHKY, withUserTree ? MLUserTree() : QString(), false);
        info->NumThreads = 2;
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeSearchThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
        EXPECT_FALSE(thread.Canceled());
        EXPECT_EQ(thread.ExceptionName, QLatin1String("none"));
        auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
        ASSERT_NE(analyzer, nullptr);
        EXPECT_EQ(analyzer, thread.GetAnalyzer());
        ASSERT_NE(analyzer->GetMLTree(), nullptr);
        EXPECT_EQ(analyzer->SearchLevel, 1) << "no rearrangement option: nearest neighbours";
        EXPECT_GE(thread.Iterations(), 1);
        // At least the optimum of the user tree (iqtree2, ml_optimised_lnl.tsv).
        EXPECT_GE(analyzer->GetLogLikelihood(), -13612.3801 - 0.01);
        const TMLTree &tree = *analyzer->GetMLTree();
        // The two branches at the root must carry the same standard error. Comparing them as
        // doubles allows only rounding differences.
        EXPECT_DOUBLE_EQ(tree.Root->Des1->GetSE(), tree.Root->Des2->GetSE());
    }
}

// Each case picks another moment for the stop, and all must end alike: cancelled, no exception,
// and no analyzer in the record or the thread.
TEST(MLSearchThreadTest, StoppedSearchesLeaveNoAnalyzerInTheRecord)
{
    enum TStop
    {
        BeforeStart,
        InInitialTree,
        WhileSearching
    };
    const struct
    {
        const char *Name;
        TStop Stop;
    } cases[] = {
        {"stopped before it starts", BeforeStart},
        {"stopped while optimising the initial tree", InInitialTree},
        {"stopped while searching", WhileSearching},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = MLRunInfo(gdHKY, QString(), false);
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeSearchThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        int reports = 0;
        bool searching = false;
        thread.AnalysisProgress = [&](int, const QString &) {
            // The flag latches: once the search status has been seen it stays true, even if the
            // status text changes later.
            searching = searching || thread.StatusText == QLatin1String("Searching ML tree");
            ++reports;
            // The initial tree case stops at the fourth report whatever the status. The searching
            // case stops at the first report that shows the search status.
            return c.Stop == InInitialTree ? reports > 3 : searching;
        };
        if (c.Stop == BeforeStart)
            thread.RequestTermination();
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_TRUE(thread.Canceled());
        EXPECT_EQ(thread.ExceptionName, QLatin1String("none"));
        EXPECT_EQ(info->MyMLAnalyzer, nullptr);
        EXPECT_EQ(thread.GetAnalyzer(), nullptr);
        // Without this check the case would also pass if the run had been cancelled before the
        // search began.
        if (c.Stop == WhileSearching) {
            EXPECT_TRUE(searching) << "the stop came during the search";
        }
    }
}

// The synchronous search keeps the caller's analyzer and its progress
// event, and reports to the caller's progress.
TEST(MLSearchThreadTest, SynchronousSearchKeepsTheCallersAnalyzer)
{
    const TTestAlignment aln = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    auto model = std::make_unique<THKYModel>(0.0, false, 1);
    // The parameters have to be set before the next line, which moves the model into the analyzer
    // and leaves this pointer null.
    model->SetParamsFromSeqs(aln.Seqs);
    TMLTreeAnalyzer analyzer(aln.Seqs, nullptr, std::move(model));
    analyzer.InitialTreeMethod = 0;
    analyzer.SearchLevel = 1;
    int own = 0, given = 0;
    // The counter only grows from 0, so the comparison is false at each call: the event counts its
    // calls and never asks for a stop.
    analyzer.OnProgress = [&](int, const QString &) { return ++own < 0; };
    ASSERT_TRUE(analyzer.SearchMLTree(false, [&](int, const QString &) { return ++given < 0; }));
    EXPECT_GT(given, 0);
    EXPECT_FALSE(analyzer.IsCanceled);
    EXPECT_GE(analyzer.LastSearchIterations, 1);
    EXPECT_GE(analyzer.GetLogLikelihood(), -13612.3801 - 0.01);
    ASSERT_TRUE(analyzer.OnProgress) << "the analyzer's own event is given back";
    // Taken after the search, so calls made during it do not matter. One direct call must then
    // raise the count by exactly one, which shows that the event is still the test's own lambda.
    const int before = own;
    analyzer.OnProgress(1, QString());
    EXPECT_EQ(own, before + 1);
}

TEST(MLSearchThreadTest, GlobalClockReplacesTheUserTreeByAnUltrametricOne)
{
    // The full run must replace the branch lengths by clock-like ones; the stopped run must leave
    // them as read. The splits stay those of the user tree in both.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped in the clock passes" : "a full run");
        auto info = MLRunInfo(gdHKY, MLUserTree(), false);
        info->MyTreePack->AddType(ttClock);
        info->InitialUsrOperation = dtdoMLComputeUserTreeBLens;
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        TMLTreeAnalyzeThread thread(nullptr);
        thread.SetProgressDlg(&progress);
        bool inClock = false;
        if (stop)
            thread.AnalysisProgress = [&](int, const QString &) {
                // The clock level is set just before the clock passes.
                inClock =
                    inClock || (thread.GetAnalyzer() && thread.GetAnalyzer()->ClockLevel == 0);
                return inClock;
            };
        RunToEnd(thread);
        auto user = ImportedUserTree(*info);
        ASSERT_NE(user, nullptr);
        ASSERT_EQ(info->MyOriTreeList()->NoOfTrees(), 1);
        const TTreeData &first = *info->MyOriTreeList()->Items(0);
        EXPECT_EQ(SplitsOf(first), SplitsOf(*user));
        if (stop) {
            EXPECT_TRUE(inClock);
            EXPECT_EQ(thread.ReturnValue(), 1);
            EXPECT_TRUE(thread.Canceled());
            EXPECT_EQ(info->MyMLAnalyzer, nullptr);
            // Still the user tree as read, not a half-made clock tree.
            for (int v = 0; v < 2 * first.NoOfOTUs() - 2; ++v)
                EXPECT_DOUBLE_EQ(first.BLen(v), user->BLen(v));
            // The checks below need a finished run and an analyzer in the record, which a stopped
            // run does not have.
            continue;
        }
        ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
        ASSERT_NE(info->MyMLAnalyzer, nullptr);
        EXPECT_EQ(info->ClockType, ctGlobal);
        const std::vector<double> depths = TipDepths(first);
        const auto [low, high] = std::minmax_element(depths.begin(), depths.end());
        // Guards the next check, which a tree with all depths zero would pass trivially.
        EXPECT_GT(*low, 0.0);
        // The tolerance scales with the tree: a greatest depth of 0.5 allows a spread of 5e-7.
        EXPECT_NEAR(*low, *high, 1e-6 * *high) << "every taxon at the same distance from the root";
    }
}

TEST(MLSearchThreadTest, TheRecordsAnalyzerKeepsNoEventOfAThreadThatIsGone)
{
    // The record keeps the analyzer for later windows; an event left
    // pointing at the freed thread would be called there.
    const struct
    {
        const char *Name;
        // A factory rather than a ready thread, so that each thread is created and destroyed
        // inside the loop's inner block.
        std::function<std::unique_ptr<TMLTreeThread>()> Make;
        bool ModelTest;
    } cases[] = {
        {"analyse", [] { return std::make_unique<TMLTreeAnalyzeThread>(nullptr); }, false},
        {"model test", [] { return std::make_unique<TModelTestThread>(nullptr, 2); }, true},
        {"search", [] { return std::make_unique<TMLTreeSearchThread>(nullptr); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        auto info = c.ModelTest ? MLRunInfo(gdTamuraNei, QString(), true)
                                : MLRunInfo(gdHKY, MLUserTree(), false);
        TRuntimeProgress progress;
        progress.SetAnalysisInfo(info.get());
        {
            // The thread lives only in this block. It is destroyed before the checks below, while
            // the record and the progress object live on.
            std::unique_ptr<TMLTreeThread> thread = c.Make();
            thread->SetProgressDlg(&progress);
            RunToEnd(*thread);
            ASSERT_EQ(thread->ReturnValue(), 0) << thread->ExceptionMessage().toStdString();
        }
        auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
        ASSERT_NE(analyzer, nullptr);
        // An event that is not set converts to false, so these checks show that nothing is left to
        // call.
        EXPECT_FALSE(analyzer->CheckCancel);
        EXPECT_FALSE(analyzer->ModelTestProgress);
        EXPECT_EQ(analyzer->StopFlag, nullptr);
        ASSERT_NE(analyzer->GetModel(), nullptr);
        // The model has a progress event of its own, which must be cleared separately from the
        // analyzer's.
        EXPECT_FALSE(analyzer->GetModel()->OnProgress);
    }
}
