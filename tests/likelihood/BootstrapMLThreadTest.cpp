#include "MLTreeTestSupport.h"

#include "ReferenceTable.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/Partition.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreePack.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaRandom.h"
#include "likelihood/BootstrapMLThread.h"
#include "likelihood/MLTreeAnalyzer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <set>

namespace {

const TTestAlignment &BootAlignment()
{
    static const TTestAlignment alignment = ReadTestFasta(QStringLiteral("mlsearch/ms_boot.fasta"));
    return alignment;
}

std::unique_ptr<TMLTreeAnalyzer> NewAnalyzer(const QStringList &ASeqs, int AThreads)
{
    auto model = std::make_unique<THKYModel>(0.0, false, 1);
    model->SetParamsFromSeqs(ASeqs);
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(ASeqs, nullptr, std::move(model));
    analyzer->InitialTreeMethod = 0;
    analyzer->SearchLevel = 1;
    analyzer->SetNoOfThreads(AThreads);
    return analyzer;
}

void RunToEnd(TTreeSearchThread &AThread)
{
    AThread.FreeOnTerminate = false;
    AThread.Start();
    AThread.wait();
    QCoreApplication::processEvents();
}

QString StatusValue(const TRuntimeProgress &AProgress, const QString &AName)
{
    for (int row = 0; row < AProgress.RunStatusCount(); ++row)
        if (AProgress.RunStatusName(row) == AName)
            return AProgress.RunStatusValue(row);
    return QStringLiteral("<none>");
}

// Every partition of the list by its pattern, with its frequency.
std::map<QString, double> Frequencies(const TPartitionList &AList)
{
    std::map<QString, double> out;
    for (int i = 0; i < AList.NoOfPartitions(); ++i)
        out[AList.Partition(i).Pattern()] = AList.Partition(i).Freq;
    return out;
}

struct TBootRun
{
    int ReturnValue = -1;
    bool Canceled = false;
    int Completed = 0;
    std::vector<int> Percents;
    std::map<QString, double> Frequencies;
    double TotalFrequency = 0.0;
    QStringList Text;
    QString ReplicateRow;
};

// B replicates of the 10-taxon alignment on AThreads threads from seed ASeed;
// AStopAfter > 0 stops the run once that many replicates are done.
TBootRun RunBootstrap(int AReps, int AThreads, int ASeed, int AStopAfter = 0)
{
    const TTestAlignment &aln = BootAlignment();
    TPartitionList partitions(int(aln.Names.size()), 1000);
    TRuntimeProgress progress;
    SetRan1Seed(ASeed);
    TBootstrapMLThread thread(NewAnalyzer(aln.Seqs, AThreads));
    thread.SetProgressDlg(&progress);
    thread.NoOfBootReps = AReps;
    thread.PartitionList = &partitions;
    TBootRun run;
    thread.OnReplicateDone = [&](int ARep) {
        run.Percents.push_back(thread.Progress());
        if (AStopAfter > 0 && ARep + 1 == AStopAfter)
            thread.RequestTermination();
    };
    RunToEnd(thread);
    run.ReturnValue = thread.ReturnValue();
    run.Canceled = thread.Canceled();
    run.Completed = thread.CompletedReplicates();
    run.Frequencies = Frequencies(partitions);
    run.TotalFrequency = partitions.TotalFrequency();
    run.Text = partitions.BootstrapPartitionsText();
    run.ReplicateRow = StatusValue(progress, QStringLiteral("Replicate No.  "));
    return run;
}

} // namespace

TEST(MLBootstrapThread, ResampledWeightsCountEverySiteDrawn)
{
    for (int n : {1, 2, 10, 300}) {
        SCOPED_TRACE(n);
        std::mt19937 a(11), b(11);
        TSiteWeights w = {5, 5, 5};
        TBootstrapMLThread::ResampleSites(w, n, a);
        ASSERT_EQ(int(w.size()), n + 1);
        EXPECT_EQ(w[0], 0);
        EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), n);
        TSiteWeights again;
        TBootstrapMLThread::ResampleSites(again, n, b);
        EXPECT_EQ(again, w) << "the same stream draws the same sites";
        if (n == 300) {
            EXPECT_GT(std::count(w.begin() + 1, w.end(), 0), 60)
                << "about a third of the sites are not drawn";
            EXPECT_GT(std::count_if(w.begin(), w.end(), [](int x) { return x > 1; }), 30);
        }
    }
}

// Replicates seeded one after the other must still draw unrelated sites:
// resamples that share most of their draws count nearly the same trees
// several times, and the supports spread far more than the number of
// replicates says.
TEST(MLBootstrapThread, ReplicatesDrawIndependentResamples)
{
    const TTestAlignment &aln = BootAlignment();
    constexpr int B = 16;
    TPartitionList partitions(int(aln.Names.size()), 1000);
    SetRan1Seed(3);
    TBootstrapMLThread thread(NewAnalyzer(aln.Seqs, 1));
    thread.NoOfBootReps = B;
    thread.PartitionList = &partitions;
    std::vector<TSiteWeights> weights;
    thread.OnReplicateDone = [&](int) { weights.push_back(thread.BootWeights()); };
    RunToEnd(thread);
    ASSERT_EQ(int(weights.size()), B);
    // Pearson correlation of two replicates' site weights (their means are
    // both 1); about 0 +/- 1/sqrt(sites) when the draws are independent.
    const auto correlation = [](const TSiteWeights &a, const TSiteWeights &b) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (size_t s = 1; s < a.size(); ++s) {
            ab += (a[s] - 1.0) * (b[s] - 1.0);
            aa += (a[s] - 1.0) * (a[s] - 1.0);
            bb += (b[s] - 1.0) * (b[s] - 1.0);
        }
        return ab / std::sqrt(aa * bb);
    };
    double sum = 0.0;
    for (int i = 0; i + 1 < B; ++i) {
        const double r = correlation(weights[size_t(i)], weights[size_t(i) + 1]);
        EXPECT_LT(r, 0.3) << "replicates " << i << " and " << i + 1;
        sum += r;
    }
    EXPECT_LT(std::fabs(sum / (B - 1)), 0.1);
}

TEST(MLBootstrapThread, ReplicatesFillThePartitionListAndTheAnalysedTreeComesBack)
{
    const TTestAlignment &aln = BootAlignment();
    // The analysed-data search alone, for the tree the bootstrap must give back.
    auto plain = NewAnalyzer(aln.Seqs, 1);
    ASSERT_TRUE(plain->SearchMLTree(true));
    const double analysedLogL = plain->GetLogLikelihood();
    TTreeData analysedTree(int(aln.Names.size()), true, false, false);
    plain->GetTreeData(analysedTree);

    TPartitionList partitions(int(aln.Names.size()), 1000);
    TRuntimeProgress progress;
    TBootstrapMLThread thread(NewAnalyzer(aln.Seqs, 1));
    TMLTreeAnalyzer &analyzer = *thread.GetAnalyzer();
    analyzer.SearchLevel = 3;
    thread.SetProgressDlg(&progress);
    thread.NoOfBootReps = 3;
    thread.PartitionList = &partitions;
    std::vector<int> percents, weightSums, unsampled;
    thread.OnReplicateDone = [&](int) {
        percents.push_back(thread.Progress());
        const TSiteWeights &w = thread.BootWeights();
        EXPECT_EQ(w[0], 0);
        weightSums.push_back(std::accumulate(w.begin(), w.end(), 0));
        unsampled.push_back(int(std::count(w.begin() + 1, w.end(), 0)));
        EXPECT_EQ(analyzer.SearchLevel, 1) << "replicates search at level 1";
        EXPECT_EQ(analyzer.MaxIter, 10);
        EXPECT_DOUBLE_EQ(analyzer.Delta, 0.001);
    };
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    EXPECT_FALSE(thread.Canceled());
    EXPECT_EQ(thread.CompletedReplicates(), 3);
    // The replicates alone run the bar, trunc((i + 1) / B x 100).
    EXPECT_EQ(percents, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(weightSums, (std::vector<int>{300, 300, 300}));
    for (int u : unsampled)
        EXPECT_GT(u, 0);
    EXPECT_EQ(StatusValue(progress, QStringLiteral("Replicate No.  ")), QStringLiteral("3 of 3"));
    EXPECT_DOUBLE_EQ(partitions.TotalFrequency(), 3.0);
    EXPECT_TRUE(
        partitions.BootstrapPartitionsText().contains(QStringLiteral("No_of_bootstrap_reps=3")));

    // The analysed data's tree, model and settings are back.
    EXPECT_EQ(analyzer.SearchLevel, 3);
    EXPECT_EQ(analyzer.MaxIter, 20);
    EXPECT_DOUBLE_EQ(analyzer.Delta, 1e-6);
    EXPECT_EQ(analyzer.GetModel()->SiteWeights, nullptr);
    EXPECT_EQ(analyzer.TieGenerator, nullptr);
    TTreeData back(int(aln.Names.size()), true, false, false);
    analyzer.GetTreeData(back);
    EXPECT_EQ(SplitsOf(back), SplitsOf(analysedTree));
    EXPECT_NEAR(analyzer.GetLogLikelihood(), analysedLogL, 1e-6);
}

TEST(MLBootstrapThread, SupportsDependOnTheSeedAloneNotOnTheThreadCount)
{
    const TBootRun one = RunBootstrap(4, 1, 7);
    const TBootRun two = RunBootstrap(4, 2, 7);
    const TBootRun four = RunBootstrap(4, 4, 7);
    ASSERT_EQ(one.ReturnValue, 0);
    EXPECT_EQ(one.Completed, 4);
    EXPECT_FALSE(one.Frequencies.empty());
    EXPECT_EQ(two.Frequencies, one.Frequencies);
    EXPECT_EQ(four.Frequencies, one.Frequencies);
    EXPECT_EQ(two.Text, one.Text);
}

TEST(MLBootstrapThread, NoReplicatesAndStoppedRunsSummariseWhatWasCompleted)
{
    const struct
    {
        const char *Name;
        int Reps;
        int StopAfter;
        int Completed;
        bool Canceled;
        // The bar after each replicate: the replicates alone run it to 100.
        std::vector<int> Percents;
    } cases[] = {
        {"no replicates", 0, 0, 0, false, {}},
        {"stopped after 2 of 5", 5, 2, 2, true, {20, 40}},
        {"stopped after the last", 2, 2, 2, true, {50, 100}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const TBootRun run = RunBootstrap(c.Reps, 1, 3, c.StopAfter);
        EXPECT_EQ(run.ReturnValue, c.Canceled ? 1 : 0);
        EXPECT_EQ(run.Canceled, c.Canceled);
        EXPECT_EQ(run.Completed, c.Completed);
        EXPECT_EQ(run.Percents, c.Percents);
        EXPECT_DOUBLE_EQ(run.TotalFrequency, double(c.Completed));
        // The denominator is the number of replicates that made the list.
        EXPECT_TRUE(run.Text.contains(QStringLiteral("No_of_bootstrap_reps=%1").arg(c.Completed)))
            << run.Text.join(QLatin1Char('\n')).toStdString();
        for (const auto &[pattern, freq] : run.Frequencies)
            EXPECT_LE(freq, double(c.Completed)) << pattern.toStdString();
    }
}

namespace {

// A bootstrap whose report after replicate AtRep's search waits, before it
// is passed on, until Stop has paused the run: the Stop of the test comes
// at that moment, between a replicate's search and its count.
class TStopAfterSearch : public TBootstrapMLThread
{
public:
    using TBootstrapMLThread::TBootstrapMLThread;
    int AtRep = 0;
    std::atomic<bool> Reached{false};

protected:
    bool DoOnProgress() override
    {
        if (!Reached.load() && CurrentRep() == AtRep &&
            StatusText == QLatin1String("Bootstrapping Tree...")) {
            Reached.store(true);
            while (!Paused() && !Terminated())
                QThread::yieldCurrentThread();
        }
        return TBootstrapMLThread::DoOnProgress();
    }
};

class TKeepAnswer : public IUserQuestions
{
public:
    TKeepAnswer() : FPrevious(SetUserQuestions(this)) {}
    ~TKeepAnswer() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &AMessage) override { return Record(AMessage); }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return Record(AMessage); }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Cancel;
    }
    QStringList Asked;

private:
    TQuestionAnswer Record(const QString &AMessage)
    {
        Asked << AMessage;
        return TQuestionAnswer::Yes;
    }
    IUserQuestions *FPrevious;
};

} // namespace

// Stop as the progress window presses it (pause, question, keep) while a
// replicate has been searched but not yet counted: the replicates kept are
// the ones the question counted. Before the Stop the overall bar has
// followed the replicates. What is shown afterwards is the analysed tree,
// with its own likelihood, not the last replicate's.
TEST(MLBootstrapThread, AStopKeepsTheReplicatesItsQuestionCounted)
{
    const TTestAlignment &aln = BootAlignment();
    auto plain = NewAnalyzer(aln.Seqs, 1);
    ASSERT_TRUE(plain->SearchMLTree(true));
    const double analysedLogL = plain->GetLogLikelihood();
    TTreeData analysedTree(int(aln.Names.size()), true, false, false);
    plain->GetTreeData(analysedTree);
    TPartitionList partitions(int(aln.Names.size()), 1000);
    TRuntimeProgress progress;
    SetRan1Seed(5);
    TStopAfterSearch thread(NewAnalyzer(aln.Seqs, 1));
    thread.AtRep = TVexaThread::MinRepsToOfferKeeping + 5;
    thread.FreeOnTerminate = false;
    thread.SetProgressDlg(&progress);
    thread.NoOfBootReps = 100;
    thread.PartitionList = &partitions;
    progress.SetThread(&thread);
    TKeepAnswer answer;
    thread.Start();
    QElapsedTimer clock;
    clock.start();
    while (!thread.Reached.load() && thread.isRunning() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(thread.Reached.load());
    // The worker holds back its next report; what it sent has come.
    clock.restart();
    while (progress.Percent() < thread.AtRep && clock.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_GE(progress.Percent(), thread.AtRep) << "the overall bar follows the replicates";

    progress.StopBitBtnClick();
    ASSERT_TRUE(thread.wait(60000));
    QCoreApplication::processEvents();
    ASSERT_EQ(answer.Asked.size(), 1);
    const int asked = answer.Asked[0].section(QLatin1Char(' '), 0, 0).toInt();
    EXPECT_TRUE(answer.Asked[0].endsWith(
        QStringLiteral(" reps completed. Use only completed reps for bootstrap tree "
                       "construction?")))
        << answer.Asked[0].toStdString();
    EXPECT_TRUE(thread.Canceled());
    EXPECT_TRUE(thread.KeepsResultAfterStop());
    EXPECT_EQ(thread.CompletedReplicates(), asked);
    EXPECT_DOUBLE_EQ(partitions.TotalFrequency(), double(asked));
    EXPECT_TRUE(partitions.BootstrapPartitionsText().contains(
        QStringLiteral("No_of_bootstrap_reps=%1").arg(asked)));
    const TMLTreeAnalyzer &analyzer = *thread.GetAnalyzer();
    TTreeData back(int(aln.Names.size()), true, false, false);
    analyzer.GetTreeData(back);
    EXPECT_EQ(SplitsOf(back), SplitsOf(analysedTree));
    EXPECT_NEAR(analyzer.GetLogLikelihood(), analysedLogL, 1e-6);
    EXPECT_EQ(analyzer.GetModel()->SiteWeights, nullptr);
}

TEST(MLBootstrapThread, TheRecordsUserTreeIsOptimisedAndReplicatesStillSearch)
{
    const TTestAlignment &aln = BootAlignment();
    const QString userTree =
        ReadTestDataLines(QStringLiteral("mlsearch/ms_boot_true.nwk")).join(QString());
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->Clear();
    info->MyDistPack->AddType(gdOneNuc);
    info->MyDistPack->AddType(gdHKY);
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyTreePack->AddType(ttUserTree);
    info->UserTreeNewick = userTree;
    info->MyMLSeqs = std::make_unique<QStringList>(aln.Seqs);
    info->MyTaxaNames = std::make_unique<QStringList>(aln.Names);
    info->NoOfSeqs = int(aln.Seqs.size());
    info->NumThreads = 1;
    info->MLBLensFilter = -1;
    TPartitionList partitions(int(aln.Names.size()), 1000);
    TRuntimeProgress progress;
    progress.SetAnalysisInfo(info.get());
    auto thread = std::make_unique<TBootstrapMLThread>(nullptr);
    thread->SetProgressDlg(&progress);
    thread->NoOfBootReps = 2;
    thread->PartitionList = &partitions;
    RunToEnd(*thread);
    ASSERT_EQ(thread->ReturnValue(), 0) << thread->ExceptionMessage().toStdString();
    thread.reset();
    auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info->MyMLAnalyzer.get());
    ASSERT_NE(analyzer, nullptr);
    EXPECT_TRUE(analyzer->GetIsUserTree());
    TTreeData result(int(aln.Names.size()), true, false, false);
    analyzer->GetTreeData(result);
    EXPECT_EQ(SplitsOf(result), SplitsOf(*ReadTestNewick(userTree, aln.Names)));
    EXPECT_LT(analyzer->GetLogLikelihood(), 0.0);
    EXPECT_DOUBLE_EQ(partitions.TotalFrequency(), 2.0);
    // The analyzer outlives the thread and must not call back into it.
    EXPECT_EQ(analyzer->CheckCancel, nullptr);
    EXPECT_EQ(analyzer->StopFlag, nullptr);
    EXPECT_EQ(analyzer->GetModel()->OnProgress, nullptr);
}

namespace {

// The splits of a tree whose branch is longer than AMin, each named by the
// taxa on the side without the alphabetically first one (sorted,
// comma-separated); the root's two branches are one.
std::set<QString> ResolvedSplits(const TTreeData &ATree, const QStringList &ANames, double AMin)
{
    const int n = ATree.NoOfOTUs();
    std::vector<int> parent(size_t(2 * n - 1), -1);
    for (int k = 0; k < n - 1; ++k) {
        parent[size_t(ATree.NodeArray(k).des1)] = n + k;
        parent[size_t(ATree.NodeArray(k).des2)] = n + k;
    }
    int root = n;
    while (parent[size_t(root)] >= 0)
        root = parent[size_t(root)];
    std::vector<std::vector<bool>> below(size_t(2 * n - 1), std::vector<bool>(size_t(n), false));
    const std::function<void(int)> fill = [&](int v) {
        if (v < n) {
            below[size_t(v)][size_t(v)] = true;
            return;
        }
        const int a = ATree.NodeArray(v - n).des1, b = ATree.NodeArray(v - n).des2;
        fill(a);
        fill(b);
        for (int t = 0; t < n; ++t)
            below[size_t(v)][size_t(t)] =
                below[size_t(a)][size_t(t)] || below[size_t(b)][size_t(t)];
    };
    fill(root);
    QStringList sorted = ANames;
    sorted.sort();
    const int first = int(ANames.indexOf(sorted.first()));
    const int r1 = ATree.NodeArray(root - n).des1, r2 = ATree.NodeArray(root - n).des2;
    std::set<QString> out;
    for (int v = n; v < 2 * n - 1; ++v) {
        if (v == root)
            continue;
        const double length =
            parent[size_t(v)] == root ? ATree.BLen(r1) + ATree.BLen(r2) : ATree.BLen(v);
        if (length <= AMin)
            continue;
        const bool invert = below[size_t(v)][size_t(first)];
        QStringList side;
        for (int t = 0; t < n; ++t)
            if (below[size_t(v)][size_t(t)] != invert)
                side << ANames[t];
        if (side.size() < 2 || side.size() > n - 2)
            continue;
        side.sort();
        out.insert(side.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

// Supports of 100 replicates beside those of iqtree2 -b 100 under the same
// model (make_reference_values.sh). Two independent estimates of a split
// frequency p from B replicates each differ with a standard deviation of
// sqrt(2 p (1 - p) / B); three of those, plus 0.05 for the two programs'
// different searches, bound every split.
//
// Both sides count only splits whose branch is longer than 1e-5: a
// replicate tree with a zero-length branch writes out one of three equally
// likely resolutions, and which one is each program's arbitrary choice
// (iqtree2 keeps one of them in most replicates, this search another).
TEST(MLBootstrapThread, SupportsAgreeWithIqtreeWithinSamplingError)
{
    const struct
    {
        const char *Alignment;
        const char *Reference;
        // Splits that iqtree2 supports between 0.2 and 0.8, at least.
        int Spread;
    } cases[] = {
        {"mlsearch/ms_boot14.fasta", "mlsearch/ms_boot14_iqtree.tsv", 4},
        // Supports near 1: the strong splits agree too.
        {"mlsearch/ms_boot.fasta", "mlsearch/ms_boot_iqtree.tsv", 0},
    };
    constexpr int B = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Alignment);
        const TTestAlignment aln = ReadTestFasta(QString::fromLatin1(c.Alignment));
        std::map<QString, double> theirs;
        for (const QStringList &row : ReadReferenceTable(QString::fromLatin1(c.Reference), 2))
            theirs[row[0]] = row[1].toDouble();
        ASSERT_FALSE(theirs.empty());

        TPartitionList partitions(int(aln.Names.size()), 1000);
        SetRan1Seed(5);
        TBootstrapMLThread thread(NewAnalyzer(aln.Seqs, 2));
        thread.NoOfBootReps = B;
        thread.PartitionList = &partitions;
        // Counted, not summed in steps of 1/B: a split in every tree must
        // come out exactly 1.
        std::map<QString, int> counts;
        thread.OnReplicateDone = [&](int) {
            TTreeData tree(int(aln.Names.size()), true, false, false);
            thread.GetAnalyzer()->GetTreeData(tree);
            for (const QString &key : ResolvedSplits(tree, aln.Names, 1e-5))
                ++counts[key];
        };
        RunToEnd(thread);
        ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
        ASSERT_EQ(thread.CompletedReplicates(), B);
        std::map<QString, double> ours;
        for (const auto &entry : counts)
            ours[entry.first] = double(entry.second) / B;
        std::map<QString, double> all = theirs;
        for (const auto &entry : ours)
            all.emplace(entry.first, 0.0);
        int spread = 0;
        for (const auto &entry : all) {
            const QString &key = entry.first;
            const double a = ours.count(key) ? ours[key] : 0.0;
            const double b = theirs.count(key) ? theirs[key] : 0.0;
            const double p = (a + b) / 2.0;
            EXPECT_LE(std::fabs(a - b), 3.0 * std::sqrt(2.0 * p * (1.0 - p) / B) + 0.05)
                << key.toStdString() << ": ours " << a << ", iqtree2 " << b;
            if (b > 0.2 && b < 0.8)
                ++spread;
        }
        EXPECT_GE(spread, c.Spread) << "the data must give supports well below 1";
    }
}

namespace {

// Every bar value and status line the progress window is sent.
class TBarRecorder : public TBootstrapMLThread
{
public:
    using TBootstrapMLThread::TBootstrapMLThread;
    std::vector<std::pair<int, QString>> Shown;

protected:
    bool DoOnProgress() override
    {
        Shown.emplace_back(Progress(), StatusText);
        return TBootstrapMLThread::DoOnProgress();
    }
};

} // namespace

// The search of the analysed data tells its progress in the status row; the
// bar belongs to the replicates and never runs backwards.
TEST(MLBootstrapThread, TheBarOnlyRisesFromTheFirstSearchToTheLastReplicate)
{
    const TTestAlignment &aln = BootAlignment();
    TPartitionList partitions(int(aln.Names.size()), 1000);
    TRuntimeProgress progress;
    SetRan1Seed(5);
    TBarRecorder thread(NewAnalyzer(aln.Seqs, 1));
    thread.SetProgressDlg(&progress);
    thread.NoOfBootReps = 2;
    thread.PartitionList = &partitions;
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    ASSERT_FALSE(thread.Shown.empty());
    int before = 0;
    bool searchTold = false;
    for (const auto &[percent, status] : thread.Shown) {
        EXPECT_GE(percent, before) << status.toStdString();
        before = percent;
        searchTold = searchTold || (percent == 0 && status.endsWith(QLatin1String("%)")));
    }
    EXPECT_TRUE(searchTold) << "the first search's percent is shown in the status row";
    EXPECT_EQ(before, 100);
}
