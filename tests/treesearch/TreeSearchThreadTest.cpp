#include "treesearch/TreeSearchThread.h"
#include "treesearch/BootstrapTreeThread.h"

#include "DistTreeChecks.h"
#include "ReferenceTable.h"
#include "TestDataFiles.h"
#include "Watchdog.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "distance/NucDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaRandom.h"
#include "treesearch/DistTreeRoutines.h"
#include "treesearch/TreeComputer.h"

#include <QCoreApplication>
#include <QPointer>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>

namespace {

QString StatusValue(const TRuntimeProgress &AProgress, const QString &AName)
{
    for (int row = 0; row < AProgress.RunStatusCount(); ++row)
        if (AProgress.RunStatusName(row) == AName)
            return AProgress.RunStatusValue(row);
    return QStringLiteral("<none>");
}

// A thread whose work is given by the test.
class TProbeThread : public TTreeSearchThread
{
public:
    // Runs on the worker thread; left empty, the search ends normally at once. Whatever it throws
    // passes through Search to the base class, which turns it into a message or a cancelled run.
    std::function<void()> Work;
    // Set before Work is called, so it is true even when Work throws. False after a run means that
    // Search was never entered.
    bool Searched = false;
    void SetStartTime(double ASeconds) { StartTime = ASeconds; }

protected:
    void Search() override
    {
        Searched = true;
        if (Work)
            Work();
    }
};

// The split of the branch above node v, as a 0/1 string with taxon 0 on the 0 side.
QString SplitAbove(const TTreeData &ATree, int v)
{
    // Collects the taxa below v with an explicit stack. Numbers below n are taxa; an interior node
    // x is found at NodeArray(x - n).
    const int n = ATree.NoOfOTUs();
    QString side(n, QLatin1Char('0'));
    std::vector<int> stack{v};
    while (!stack.empty()) {
        const int x = stack.back();
        stack.pop_back();
        if (x < n) {
            side[x] = QLatin1Char('1');
        } else {
            stack.push_back(ATree.NodeArray(x - n).des1);
            stack.push_back(ATree.NodeArray(x - n).des2);
        }
    }
    // A branch has two sides and either could be written as 1. Fixing taxon 0 on the 0 side gives
    // both the same key: for 4 taxa the branch above {0,1} yields "1100", turned into "0011",
    // which is also the key of the branch above {2,3}. The two branches at the root thus share one
    // key.
    if (side[0] == QLatin1Char('1'))
        for (QChar &c : side)
            c = c == QLatin1Char('1') ? QLatin1Char('0') : QLatin1Char('1');
    return side;
}

// The simulated alignment of the bootstrap references with the
// Jukes-Cantor engine and its distances, as a launcher prepares them.
struct TBootData
{
    // The engine is given the address of this vector, and tests pass on the addresses of Engine
    // and D, so an object of this struct has to stay where it was built while a thread uses it.
    std::vector<TSeqDistBase::TCodeSequence> Seqs;
    TNucDist Engine;
    TDoubleMatrix D;
    int n = 0;

    explicit TBootData(const QStringList &ALetters)
    {
        for (const QString &s : ALetters)
            Seqs.push_back(NucleotideCodesOf(s));
        n = int(Seqs.size());
        TDistOptions options;
        options.DistModel = gdJukesCantor;
        Engine.SetDistOptions(options);
        Engine.SetSequences(&Seqs);
        // The number of sites is taken from the first sequence alone: the list must not be empty,
        // and the others are expected to have the same length.
        Engine.SetNoOfSites(int(Seqs[0].size()));
        Engine.SetAbortOnFailure(true);
        D = NewSquareMatrix(n);
    }
    // Fills D from the unresampled sequences. It is separate from the constructor because some
    // tests use sequences without valid distances and bring their own matrix.
    void ComputeRealDistances()
    {
        Engine.SetDistMatrix(&D);
        Engine.ComputeDistances();
        // Takes the matrix away from the engine again, so that later use of the engine for
        // replicates does not go into the real distances.
        Engine.SetDistMatrix(nullptr);
        // Copies the lower triangle into the upper one, D[0][1] from D[1][0] and so on, so that
        // readers of either half see the same distances.
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                D[size_t(j)][size_t(i)] = D[size_t(i)][size_t(j)];
    }
};

// Each line that is not a header becomes a sequence of its own, so the data file has to keep every
// sequence on a single line.
QStringList Boot16Letters()
{
    QStringList seqs;
    for (const QString &line : ReadTestDataLines(QStringLiteral("treesearch/boot16.fasta")))
        if (!line.startsWith(QLatin1Char('>')))
            seqs << line;
    return seqs;
}

// Turns the replicate counts stored at the nodes into fractions, keyed by split so that runs can
// be compared. Nodes n to 2n - 3 are the interior ones without the root, 14 of them for 16 taxa.
// AReps must not be 0.
std::map<QString, double> Supports(const TTreeData &ATree, int AReps)
{
    std::map<QString, double> supports;
    const int n = ATree.NoOfOTUs();
    for (int v = n; v < 2 * n - 2; ++v)
        supports[SplitAbove(ATree, v)] = ATree.Stats(v) / AReps;
    return supports;
}

// Results copied out of a finished thread, which is gone by the time a test looks at them.
// ReturnValue starts at -1, so a run that was never filled in does not pass for a success.
struct TBootRun
{
    std::map<QString, double> Supports;
    int RepsDone = 0;
    int Failed = 0;
    int ReturnValue = -1;
    bool Canceled = false;
    bool Complete = false;
    QString Exception;
    QString FailureMessage;
};

// Runs one bootstrap to its end on a tree, partition list and progress window of its own, so that
// repeated runs share only AData and differ in just their arguments. TThread lets a test put in a
// subclass; AD replaces the real distances where the sequences have none.
template <typename TThread = TBootstrapNJThread>
TBootRun RunNJBootstrap(TBootData &AData, int AThreads, int AReps, int ASeed,
                        TDoubleMatrix *AD = nullptr)
{
    TTreeData tree(AData.n, true, false, true);
    TPartitionList partitions(AData.n, AReps);
    // A copy for this run: whatever the thread does to its matrix cannot carry over into the next
    // run that is compared with it.
    TDoubleMatrix D = AD ? *AD : AData.D;
    TRuntimeProgress progress;
    TThread thread(&tree, &D);
    thread.SetDistComputer(&AData.Engine);
    thread.SetNoOfThreads(AThreads);
    thread.NoOfReps = AReps;
    thread.PartitionList = &partitions;
    thread.SetProgressDlg(&progress);
    // The global generator is seeded just before the run, so that replicates depend on ASeed and
    // not on what earlier runs drew.
    SetRan1Seed(ASeed);
    RunToEnd(thread);
    TBootRun run;
    run.RepsDone = thread.RepsDone();
    run.Failed = thread.FailedReplicates();
    run.ReturnValue = thread.ReturnValue();
    run.Canceled = thread.Canceled();
    run.Complete = thread.CompletedAllReplicates();
    run.Exception = thread.ExceptionMessage();
    run.FailureMessage = thread.ReplicateFailureMessage();
    // With no replicate done there is nothing to divide by, and the map stays empty.
    if (run.RepsDone > 0)
        run.Supports = Supports(tree, run.RepsDone);
    return run;
}

} // namespace

TEST(TreeSearchThread, RemainingTimeAndPercentTexts)
{
    // Hours are neither padded nor carried over into days: 3725 = 1 * 3600 + 2 * 60 + 5 gives
    // "1:02:05", and 442801 = 123 * 3600 + 1 gives "123:00:01". Minutes and seconds take two
    // digits.
    const std::pair<qint64, const char *> times[] = {{3725, "1:02:05"},
                                                     {59, "0:00:59"},
                                                     {40000, "11:06:40"},
                                                     {442801, "123:00:01"},
                                                     {1, "0:00:01"}};
    for (const auto &[secs, text] : times)
        EXPECT_EQ(TTreeSearchThread::FormatTimeRemaining(secs), QString::fromLatin1(text)) << secs;
    // Percentages are padded to three places, so the text keeps its width from 0 to 100.
    EXPECT_EQ(TTreeSearchThread::FormatPercent(7), QStringLiteral("  7%"));
    EXPECT_EQ(TTreeSearchThread::FormatPercent(0), QStringLiteral("  0%"));
    EXPECT_EQ(TTreeSearchThread::FormatPercent(100), QStringLiteral("100%"));

    struct TCase
    {
        double Elapsed;
        int Percent;
        const char *Expected; // after an estimate "9:99:99" was already there
    } cases[] = {
        {5.0, 50, "9:99:99"},                           // the first 5 seconds give no estimate
        {6.0, 50, "0:00:07"},                           // (100 - 50) * 6 / 50 + 1
        {100.0, 100, "0:00:01"}, {100.0, 0, "9:99:99"}, // no estimate at 0 %
        {3600.0, 1, "99:00:01"},                        // 99 * 3600 + 1
    };
    for (const TCase &c : cases) {
        TProbeThread probe;
        double now = 1000.0;
        // The clock reads the local variable, so the test sets the time by assignment. With a
        // start time of 0 the elapsed time equals now.
        probe.SetClock([&] { return now; });
        probe.SetStartTime(0.0);
        // One percent after 1.0e6 seconds leaves 99 * 1.0e6 + 1 seconds, shown as "27500:00:01".
        // No case expects that text, so a kept estimate can be told from a new one.
        now = 1.0e6; // a first estimate to be kept or replaced
        probe.UpdateTimeRemaining(1);
        ASSERT_FALSE(probe.TimeRemaining().isEmpty());
        const QString before = probe.TimeRemaining();
        now = c.Elapsed;
        probe.UpdateTimeRemaining(c.Percent);
        // "9:99:99" in the table stands for whatever text was there before the second update, not
        // for a literal result.
        const QString expected = QString::fromLatin1(c.Expected) == QStringLiteral("9:99:99")
                                     ? before
                                     : QString::fromLatin1(c.Expected);
        EXPECT_EQ(probe.TimeRemaining(), expected) << c.Elapsed << " s at " << c.Percent << "%";
    }
}

TEST(TreeSearchThread, OutcomeOfARun)
{
    struct TCase
    {
        const char *Name;
        bool StopFirst;
        std::function<void()> Work;
        bool Searched;
        int ReturnValue;
        bool Canceled;
        const char *Exception;
    };
    // Stops and failures both return 1. Only Canceled and the message tell them apart: a stop sets
    // the flag and leaves the message empty, a failure does the opposite. A stop requested before
    // the start keeps Search from being called at all.
    const std::vector<TCase> cases = {
        {"normal end", false, {}, true, 0, false, ""},
        {"stopped before the start", true, {}, false, 1, true, ""},
        {"failure", false, [] { throw EVexaError(QStringLiteral("no tree today")); }, true, 1,
         false, "no tree today"},
        {"stopped in the work", false, [] { RaiseUserStopped(); }, true, 1, true, ""},
    };
    for (const TCase &c : cases) {
        TProbeThread thread;
        thread.Work = c.Work;
        if (c.StopFirst)
            thread.RequestTermination();
        int terminated = 0;
        // Counted rather than flagged, since the terminator has to run exactly once however the
        // run ends, even when no work was done.
        thread.OnTerminate = [&](TTreeSearchThread &) { ++terminated; };
        RunToEnd(thread);
        EXPECT_EQ(thread.Searched, c.Searched) << c.Name;
        EXPECT_EQ(thread.ReturnValue(), c.ReturnValue) << c.Name;
        EXPECT_EQ(thread.Canceled(), c.Canceled) << c.Name;
        EXPECT_EQ(thread.ExceptionMessage(), QString::fromLatin1(c.Exception)) << c.Name;
        EXPECT_EQ(terminated, 1) << c.Name;
    }
    // A thread that frees itself goes once its terminator has run.
    QPointer<TProbeThread> own = new TProbeThread;
    bool sawIt = false;
    own->OnTerminate = [&](TTreeSearchThread &) { sawIt = true; };
    own->Start();
    own->wait();
    // The terminator and the deletion are delivered on this thread, so its events have to be
    // processed here. processEvents alone does not carry out deferred deletes posted at this loop
    // level, hence the explicit call. The loop ends as soon as the QPointer has turned null, or
    // after ten rounds if it never does.
    for (int k = 0; k < 10 && own; ++k) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(sawIt);
    EXPECT_TRUE(own.isNull());
}

TEST(TreeSearchThread, DistanceTreeThreadsReportAndStop)
{
    TDoubleMatrix D = ReadPhylipMatrix(QStringLiteral("treesearch/sim10.phy"));
    const int n = int(D.size());
    TTreePairs pairs;
    std::vector<double> blen;
    // The reference tree is built from a copy, so D reaches the threads below as it was read.
    TDoubleMatrix copy = D;
    MakeNJTree(pairs, blen, copy, n);

    {
        TTreeData tree(n, true, false, false);
        TRuntimeProgress progress;
        TNJTreeSearchThread thread(&tree, &D);
        thread.SetSearchLevel(5); // nothing to set on a joining computer
        thread.SetIsNJInitialTree(false);
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 0);
        EXPECT_EQ(thread.Progress(), 100);
        EXPECT_EQ(StatusValue(progress, QStringLiteral("Searching NJ Tree")),
                  QStringLiteral("100%"));
        // Compares topologies only: a Robinson-Foulds distance of 0 says that both trees have the
        // same splits and nothing about their lengths.
        EXPECT_EQ(RobinsonFoulds(SplitLengthsOf(
                                     tree.Nodes(),
                                     [&] {
                                         std::vector<double> b;
                                         for (int v = 0; v < 2 * n - 2; ++v)
                                             b.push_back(tree.BLen(v));
                                         return b;
                                     }(),
                                     n),
                                 SplitLengthsOf(pairs, blen, n)),
                  0);
    }
    {
        // The progress window's stop reaches the computer through the reports.
        TTreeData tree(n, true, false, false);
        // A second blank tree with the same settings. If the stopped thread had stored even part
        // of its result, Identical would fail.
        const TTreeData before(n, true, false, false);
        TRuntimeProgress progress;
        progress.SetStopped(true);
        TUPGMATreeSearchThread thread(&tree, &D);
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        EXPECT_TRUE(thread.Canceled());
        EXPECT_EQ(thread.ReturnValue(), 1);
        EXPECT_TRUE(tree.Identical(before));
    }
    {
        // Without drawing, the callback still answers the stop request.
        TTreeData tree(n, true, false, false);
        TNJTreeSearchThread thread(&tree, &D);
        thread.ShowProgress = false;
        // The callback is called directly on a thread that was never started. A report at the
        // maximum counts as 100 percent and returns false, meaning go on; after RequestTermination
        // it returns true even though nothing is drawn.
        EXPECT_FALSE(
            thread.ComputerProgress(QStringLiteral("Searching NJ Tree"), thread.GetMaxProgress()));
        EXPECT_EQ(thread.Progress(), 100);
        thread.RequestTermination();
        EXPECT_TRUE(thread.ComputerProgress(QStringLiteral("Searching NJ Tree"), 0));
    }
    {
        // Least-squares lengths keep the topology of the given tree.
        TTreeList list;
        // The list takes over the tree with std::move, so from there on it is reached through
        // Items(0).
        auto start = std::make_unique<TTreeData>(n, true, false, false);
        StoreTree(*start, pairs, blen);
        list.Add(std::move(start));
        TRuntimeProgress progress;
        TOLSBLenThread thread(&list, &D);
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        EXPECT_EQ(thread.ReturnValue(), 0);
        std::vector<double> fitted;
        for (int v = 0; v < 2 * n - 2; ++v)
            fitted.push_back(list.Items(0)->BLen(v));
        EXPECT_EQ(RobinsonFoulds(SplitLengthsOf(list.Items(0)->Nodes(), fitted, n),
                                 SplitLengthsOf(pairs, blen, n)),
                  0);
    }
}

TEST(BootstrapTreeThread, SupportsDependOnTheSeedAloneAndAgreeWithApe)
{
    TBootData data(Boot16Letters());
    ASSERT_EQ(data.n, 16);
    data.ComputeRealDistances();
    const int reps = 1000;
    // The single-worker run is the reference. The maps from 2 and 8 workers must equal it exactly,
    // which holds only if a replicate's sample does not depend on which worker draws it or when.
    const TBootRun one = RunNJBootstrap(data, 1, reps, 77);
    ASSERT_EQ(one.ReturnValue, 0) << one.Exception.toStdString();
    EXPECT_EQ(one.RepsDone, reps);
    EXPECT_TRUE(one.Complete);
    for (int threads : {2, 8}) {
        const TBootRun many = RunNJBootstrap(data, threads, reps, 77);
        EXPECT_EQ(many.Supports, one.Supports) << threads << " threads";
    }
    // Guards against the opposite error, a run that ignores its seed and would pass the
    // comparisons above.
    EXPECT_NE(RunNJBootstrap(data, 2, reps, 78).Supports, one.Supports);

    // ape's boot.phylo on the same alignment with its own resampling:
    // two independent estimates of each support from 1000 replicates.
    int compared = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treesearch/boot_supports.tsv"), 2)) {
        const auto it = one.Supports.find(row[0]);
        ASSERT_NE(it, one.Supports.end()) << row[0].toStdString();
        // A support near 0.5 from 1000 replicates has a standard error of sqrt(0.25 / 1000) =
        // 0.016, and the difference of two such estimates about 0.022. The tolerance of 0.07 is a
        // little over three times that.
        EXPECT_NEAR(it->second, row[1].toDouble(), 0.07) << row[0].toStdString();
        ++compared;
    }
    // An unrooted tree of 16 taxa has 16 - 3 = 13 interior branches. The count makes sure that a
    // short or empty table does not pass unnoticed.
    EXPECT_EQ(compared, data.n - 3);
}

TEST(BootstrapTreeThread, BadInputAndStops)
{
    {
        // Too few taxa for an interior branch.
        TBootData data({QStringLiteral("ACGTACGTAC"), QStringLiteral("ACGTACGTAA"),
                        QStringLiteral("ACGTACCTAA")});
        data.ComputeRealDistances();
        const TBootRun run = RunNJBootstrap(data, 1, 10, 1);
        EXPECT_EQ(run.ReturnValue, 1);
        EXPECT_EQ(run.Exception,
                  QStringLiteral("A bootstrap test needs at least 4 taxa; this tree has 3."));
    }
    {
        // Sequences that share no site: no replicate has Jukes-Cantor distances.
        TBootData data({QString(40, QLatin1Char('A')), QString(40, QLatin1Char('C')),
                        QString(40, QLatin1Char('G')), QString(40, QLatin1Char('T'))});
        // Given by hand, because Jukes-Cantor takes the logarithm of 1 - 4p/3, which is -1/3 for
        // sequences that differ at each site (p = 1). The tree of the real data can so be built
        // while each of the 20 replicates fails.
        TDoubleMatrix D = {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 1, 0, 1}, {1, 1, 1, 0}};
        const TBootRun run = RunNJBootstrap(data, 2, 20, 1, &D);
        EXPECT_EQ(run.ReturnValue, 1);
        EXPECT_EQ(run.RepsDone, 0);
        EXPECT_EQ(run.Failed, 20);
        // Only the start of the message is compared; the replicate number that follows is left
        // open, since two workers share the replicates.
        EXPECT_TRUE(run.Exception.startsWith(
            QStringLiteral("No bootstrap replicate could be computed: replicate ")))
            << run.Exception.toStdString();
    }
    {
        // Near-random sequences: some replicates fail and are left out.
        // Copies of one sequence, each site redrawn with probability 0.65:
        // the copies differ at nearly 3/4 of the sites, where Jukes-Cantor
        // fails, and some replicates cross it.
        TRan1Generator random(5);
        QString base;
        for (int k = 0; k < 60; ++k)
            base += QLatin1Char("ACGT"[random.URan(4)]);
        QStringList letters{base};
        for (int s = 1; s < 5; ++s) {
            QString text = base;
            for (QChar &c : text)
                if (random.URan(100) < 65)
                    c = QLatin1Char("ACGT"[random.URan(4)]);
            letters << text;
        }
        TBootData data(letters);
        // A symmetric matrix made up for the real-data tree, for example D[1][2] = 1.3. The
        // replicates still take their distances from the sequences.
        TDoubleMatrix D = NewSquareMatrix(5);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                D[size_t(i)][size_t(j)] = i == j ? 0.0 : 1.0 + 0.1 * (i + j);
        const TBootRun run = RunNJBootstrap(data, 2, 100, 3, &D);
        EXPECT_EQ(run.ReturnValue, 0) << run.Exception.toStdString();
        EXPECT_GT(run.Failed, 0);
        EXPECT_GT(run.RepsDone, 0);
        // A replicate is either done or failed, none is lost or counted twice. Some failures leave
        // the run a success with Complete false and a message.
        EXPECT_EQ(run.RepsDone + run.Failed, 100);
        EXPECT_FALSE(run.Complete);
        EXPECT_FALSE(run.FailureMessage.isEmpty());
        // The counts are divided by the replicates done, not by the 100 asked for. A support above
        // 1 would mean that a failed replicate had entered the counts.
        for (const auto &[split, support] : run.Supports)
            EXPECT_LE(support, 1.0) << split.toStdString();
    }
}

namespace {

// Requests the stop as replicate 20 is drawn.
class TStoppingNJBootstrap : public TBootstrapNJThread
{
public:
    using TBootstrapNJThread::TBootstrapNJThread;

protected:
    // The stop is requested before the draw, and the draw is then carried out as usual, so the
    // thread has to notice the request by itself afterwards.
    void DrawReplicateCounts(int ARep, std::vector<int> &ACounts) override
    {
        if (ARep == 20)
            RequestTermination();
        TBootstrapNJThread::DrawReplicateCounts(ARep, ACounts);
    }
};

} // namespace

TEST(BootstrapTreeThread, AStopKeepsTheCompletedReplicatesAsAPartialResult)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    // One worker takes the replicates in order, so 0 to 19 are finished when replicate 20 asks for
    // the stop. Whether replicate 20 itself still counts is left open, hence at least 20 below.
    const TBootRun run = RunNJBootstrap<TStoppingNJBootstrap>(data, 1, 500, 9);
    {
        // The Stop button's keep reaches the thread, for its terminator.
        TTreeData tree(data.n, true, false, true);
        // This thread is never started: the flag has to be off by default and on after the call,
        // independent of any run.
        TBootstrapNJThread thread(&tree, &data.D);
        EXPECT_FALSE(thread.KeepCompletedReps());
        thread.KeepCompletedReplicates();
        EXPECT_TRUE(thread.KeepCompletedReps());
    }
    // A stop, not a failure: cancelled, with the summary there for a
    // terminator told to keep it.
    EXPECT_EQ(run.ReturnValue, 1);
    EXPECT_TRUE(run.Canceled);
    EXPECT_TRUE(run.Exception.isEmpty());
    EXPECT_FALSE(run.Complete);
    EXPECT_GE(run.RepsDone, 20);
    EXPECT_LT(run.RepsDone, 500);
    ASSERT_FALSE(run.Supports.empty());
    for (const auto &[split, support] : run.Supports)
        EXPECT_LE(support, 1.0) << split.toStdString();
}

namespace {

// Answers Stop's questions with Answer and checks, while a question is
// open, that the bootstrap counts no further replicate.
class TStopQuestions : public IUserQuestions
{
public:
    // Installs itself as the program's question handler for its lifetime and puts the previous one
    // back in the destructor. Such objects must therefore go in the reverse order of their
    // creation, and the thread must outlive this one.
    explicit TStopQuestions(const TBootstrapCustomTreeThread &AThread)
        : FThread(AThread), FPrevious(SetUserQuestions(this))
    {
    }
    ~TStopQuestions() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &AMessage) override { return Record(AMessage); }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return Record(AMessage); }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Cancel;
    }
    TQuestionAnswer Answer = TQuestionAnswer::Cancel;
    QStringList Asked;
    int CountedWhileAsked = 0;
    int LastCount = -1;

private:
    // Reads the count, gives the workers 3 ms in which they could finish a replicate, and reads it
    // again. A difference means that a worker went on counting while the question was open.
    // LastCount keeps the value from the last question for the checks after the run.
    TQuestionAnswer Record(const QString &AMessage)
    {
        Asked << AMessage;
        LastCount = FThread.RepsDone();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (FThread.RepsDone() != LastCount)
            ++CountedWhileAsked;
        return Answer;
    }
    const TBootstrapCustomTreeThread &FThread;
    IUserQuestions *FPrevious;
};

} // namespace

// Stop pressed as the progress window presses it (pause, question, then go
// on or end) at random moments of a bootstrap on four workers. Every press
// comes back (a worker used to wait at the pause gate holding the lock that
// the question's count takes), no replicate is counted while a question is
// open, and the replicates kept are those the last question counted.
TEST(BootstrapTreeThread, StopAtRandomMomentsNeverHangsAndKeepsTheCountAsked)
{
    // Ends the test after 120 seconds if the button and a worker block each other; the waits below
    // would not come back from that by themselves.
    TWatchdog watchdog(120, "Stop and a bootstrap worker wait for each other");
    // The sites four times over: replicates long enough for the presses.
    QStringList letters = Boot16Letters();
    for (QString &s : letters)
        s = s.repeated(4);
    TBootData data(letters);
    data.ComputeRealDistances();
    constexpr int reps = 50000;
    TTreeData tree(data.n, true, false, true);
    TPartitionList partitions(data.n, reps);
    TRuntimeProgress progress;
    TBootstrapNJThread thread(&tree, &data.D);
    thread.SetDistComputer(&data.Engine);
    thread.SetNoOfThreads(4);
    thread.NoOfReps = reps;
    thread.PartitionList = &partitions;
    // The thread lives on the stack and is read after its end, so it must not delete itself.
    thread.FreeOnTerminate = false;
    thread.SetProgressDlg(&progress);
    progress.SetThread(&thread);
    TStopQuestions questions(thread);
    SetRan1Seed(87);
    thread.Start();
    std::mt19937 random(87);
    std::uniform_int_distribution<int> waitMs(0, 12);
    constexpr int presses = 100;
    for (int press = 0; press < presses; ++press) {
        const auto until =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs(random));
        // Events are processed while waiting, because the progress reports of the workers are
        // delivered through this thread's event loop.
        while (std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        // Stop offers to keep the replicates only from a few on: the last
        // press waits for them, however slow the build, so that it is the
        // question whose count the run keeps.
        if (press + 1 == presses)
            while (thread.isRunning() &&
                   thread.CompletedReplicates() < TVexaThread::MinRepsToOfferKeeping)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        ASSERT_TRUE(thread.isRunning()) << "press " << press;
        // Cancel lets the bootstrap go on, so the first 99 presses pause and resume it. Only the
        // last is answered with Yes and ends the run.
        questions.Answer = press + 1 < presses ? TQuestionAnswer::Cancel : TQuestionAnswer::Yes;
        progress.StopBitBtnClick();
    }
    ASSERT_TRUE(thread.wait(60000));
    QCoreApplication::processEvents();
    // One question for each press: none was swallowed and none asked twice.
    EXPECT_EQ(questions.Asked.size(), presses);
    EXPECT_EQ(questions.CountedWhileAsked, 0);
    ASSERT_TRUE(questions.Asked.last().startsWith(QString::number(questions.LastCount) +
                                                  " reps completed."))
        << questions.Asked.last().toStdString();
    EXPECT_TRUE(thread.Canceled());
    EXPECT_TRUE(thread.KeepCompletedReps());
    // The number shown in the last question has to be the number of replicates in the result, in
    // the thread as well as in the partition list. A replicate finished between the question and
    // the stop would make them differ.
    EXPECT_EQ(thread.RepsDone(), questions.LastCount);
    EXPECT_EQ(partitions.TotalFrequency(), questions.LastCount);
    EXPECT_TRUE(tree.isStats());
}

// The replicate row counts the replicates as they go, not only the first
// report, and the bar ends full.
TEST(BootstrapTreeThread, TheReplicateRowFollowsTheReplicates)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    TTreeData tree(data.n, true, false, true);
    TPartitionList partitions(data.n, 2000);
    TRuntimeProgress progress;
    TBootstrapNJThread thread(&tree, &data.D);
    thread.SetDistComputer(&data.Engine);
    thread.SetNoOfThreads(2);
    thread.NoOfReps = 2000;
    thread.PartitionList = &partitions;
    thread.SetProgressDlg(&progress);
    thread.FreeOnTerminate = false;
    // The reports are delivered as they come, as the window's event loop does.
    thread.Start();
    // wait(1) returns false after a millisecond while the thread runs, so waiting and event
    // processing take turns. The call after the loop delivers reports that were posted just before
    // the end.
    while (!thread.wait(1))
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString row = StatusValue(progress, QStringLiteral("Bootstrap Rep #"));
    // The remaining time shows once estimated (after a few seconds), never empty.
    EXPECT_TRUE(row == QStringLiteral("2000/2000") ||
                row.startsWith(QStringLiteral("2000/2000 [0:")))
        << row.toStdString();
    EXPECT_FALSE(row.contains(QStringLiteral("[ remaining]")));
    EXPECT_EQ(progress.Percent(), 100);
    // The tree of the real data ran to its end before the replicates.
    EXPECT_EQ(StatusValue(progress, QStringLiteral("Searching NJ Tree")).toStdString(), "100%");
}

TEST(BootstrapTreeThread, WorkerCountAndEmptyRuns)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    TTreeData tree(data.n, true, false, true);
    TBootstrapNJThread thread(&tree, &data.D);
    EXPECT_GE(thread.NoOfThreads(), 1);
    thread.SetNoOfThreads(3);
    EXPECT_EQ(thread.NoOfThreads(), 3);
    // A count of 0 is raised to 1, since a run without a worker could never finish.
    thread.SetNoOfThreads(0);
    EXPECT_EQ(thread.NoOfThreads(), 1);
    EXPECT_DOUBLE_EQ(thread.GetMemoryPerThread(), 22.0 * 17.0 * 8.0);

    // No replicates: the summary runs with none; no partition list: counted only.
    for (bool withList : {true, false}) {
        TTreeData result(data.n, true, false, true);
        TPartitionList partitions(data.n, 10);
        TRuntimeProgress progress;
        TBootstrapNJThread run(&result, &data.D);
        run.SetDistComputer(&data.Engine);
        // Two runs in one loop: no replicates with a list, and ten replicates without one. Both
        // succeed with RepsDone equal to the number asked for, 0 or 10.
        run.NoOfReps = withList ? 0 : 10;
        run.PartitionList = withList ? &partitions : nullptr;
        run.SetProgressDlg(&progress);
        RunToEnd(run);
        EXPECT_EQ(run.ReturnValue(), 0) << run.ExceptionMessage().toStdString();
        EXPECT_EQ(run.RepsDone(), run.NoOfReps);
        // The row may go on with a remaining time after a space. Only the part before it is
        // compared, "0/0" or "10/10".
        EXPECT_EQ(StatusValue(progress, QStringLiteral("Bootstrap Rep #"))
                      .section(QLatin1Char(' '), 0, 0),
                  QStringLiteral("%1/%1").arg(run.NoOfReps));
    }
}

namespace {

// The interior-branch test on the replicates of the reference script.
class TFixedReplicatesTest : public TBootstrapUserTreeDistThread
{
public:
    using TBootstrapUserTreeDistThread::TBootstrapUserTreeDistThread;
    // Replicates are numbered from 0, so the default -1 never requests a stop.
    int StopAt = -1;

protected:
    void DrawReplicateCounts(int ARep, std::vector<int> &ACounts) override
    {
        // The table is read on the first call and shared by later calls and other threads of this
        // class; C++ makes the initialization of a local static safe when several workers arrive
        // together.
        static const std::vector<QStringList> rows =
            ReadReferenceTable(QStringLiteral("treesearch/interior_counts.tsv"), 2);
        if (ARep == StopAt)
            RequestTermination();
        // Replaces the random draw completely, so these runs need no seed. Each table row holds
        // the counts as numbers separated by spaces, and the row index is not checked: NoOfReps
        // must not exceed the rows of the table.
        ACounts.clear();
        for (const QString &count : rows[size_t(ARep)][1].split(QLatin1Char(' ')))
            ACounts.push_back(count.toInt());
    }
};

} // namespace

TEST(InteriorBranchTest, AgreesWithAnIndependentComputation)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    const int n = data.n;
    TTreeList list;
    list.Add(std::make_unique<TTreeData>(n, true, true, true));
    TRuntimeProgress progress;
    TFixedReplicatesTest thread(&list, &data.D);
    thread.SetDistComputer(&data.Engine);
    thread.NoOfReps = 200;
    thread.TreeMethod = 1;
    thread.SetProgressDlg(&progress);
    RunToEnd(thread);
    ASSERT_EQ(thread.ReturnValue(), 0) << thread.ExceptionMessage().toStdString();
    EXPECT_EQ(thread.RepsDone(), 200);
    EXPECT_EQ(list.MaxStats, 100.0);
    const TTreeData &tree = *list.Items(0);
    ASSERT_TRUE(tree.isSE() && tree.isStats());
    struct TBranch
    {
        double Length = 0, SE = 0, Confidence = 0;
    };
    std::map<QString, TBranch> ours;
    for (int v = 0; v < 2 * n - 2; ++v) {
        // The root's two branches give the same split and meet in one entry, so 2n - 2 = 30
        // branches become 2n - 3 = 29 edges. Lengths are added up from 0, while SE and confidence
        // are simply taken from the later of the two.
        TBranch &b = ours[SplitAbove(tree, v)];
        b.Length += tree.BLen(v); // the root's two branches are one edge
        b.SE = tree.SE(v);
        b.Confidence = tree.Stats(v);
    }
    int compared = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treesearch/interior_branches.tsv"), 4)) {
        const auto it = ours.find(row[0]);
        ASSERT_NE(it, ours.end()) << row[0].toStdString();
        EXPECT_NEAR(it->second.Length, row[1].toDouble(), 1e-9) << row[0].toStdString();
        EXPECT_NEAR(it->second.SE, row[2].toDouble(), 1e-9) << row[0].toStdString();
        EXPECT_NEAR(it->second.Confidence, row[3].toDouble(), 1e-6) << row[0].toStdString();
        ++compared;
    }
    // The reference has one row for each of the 29 edges, tips included, so no edge goes
    // unchecked.
    EXPECT_EQ(compared, 2 * n - 3);

    // A stop ends the test as cancelled, nothing written.
    TTreeList stoppedList;
    stoppedList.Add(std::make_unique<TTreeData>(n, true, true, true));
    TFixedReplicatesTest stopped(&stoppedList, &data.D);
    stopped.SetDistComputer(&data.Engine);
    stopped.NoOfReps = 200;
    stopped.TreeMethod = 1;
    stopped.StopAt = 5;
    stopped.SetProgressDlg(&progress);
    RunToEnd(stopped);
    EXPECT_TRUE(stopped.Canceled());
    EXPECT_EQ(stopped.ReturnValue(), 1);
    // MaxStats is 100 after a finished test; -1 shows that the stopped run did not get as far as
    // writing its results to the list.
    EXPECT_EQ(stoppedList.MaxStats, -1.0);
}

namespace {

// Waits at replicate HoldAt until released, so that Stop comes at a known count.
class THeldReplicatesTest : public TFixedReplicatesTest
{
public:
    using TFixedReplicatesTest::TFixedReplicatesTest;
    int HoldAt = -1;
    // Reached tells the test that the worker has arrived, Release lets the worker go on. A promise
    // can be set, and its future fetched, only once, so an object of this class is good for a
    // single run and a single hold.
    std::promise<void> Reached, Release;

protected:
    // Holds before the counts are drawn, so the held replicate cannot be counted while the test
    // presses Stop.
    void DrawReplicateCounts(int ARep, std::vector<int> &ACounts) override
    {
        if (ARep == HoldAt) {
            Reached.set_value();
            Release.get_future().wait();
        }
        TFixedReplicatesTest::DrawReplicateCounts(ARep, ACounts);
    }
};

} // namespace

// The test has no partial result to show, so Stop offers no keeping of the
// replicates done, however many: it asks whether to abort.
TEST(InteriorBranchTest, StopAfterManyReplicatesOnlyOffersToAbort)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    TTreeList list;
    list.Add(std::make_unique<TTreeData>(data.n, true, true, true));
    TRuntimeProgress progress;
    THeldReplicatesTest thread(&list, &data.D);
    thread.SetDistComputer(&data.Engine);
    thread.NoOfReps = 200;
    thread.TreeMethod = 1;
    thread.HoldAt = 120;
    thread.FreeOnTerminate = false;
    thread.SetProgressDlg(&progress);
    progress.SetThread(&thread);
    TStopQuestions questions(thread);
    questions.Answer = TQuestionAnswer::Yes;
    std::future<void> reached = thread.Reached.get_future();
    thread.Start();
    // A limited wait: if the run ends early or never reaches the held replicate, the test fails
    // here instead of blocking.
    ASSERT_EQ(reached.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Pressed while the worker is still held, so the run cannot end before the question is
    // answered. The release has to come after it, since the wait for the thread would otherwise
    // run out with the worker still blocked.
    progress.StopBitBtnClick();
    thread.Release.set_value();
    ASSERT_TRUE(thread.wait(60000));
    QCoreApplication::processEvents();
    // Joining the questions checks their number too: a second one would appear after a "|".
    EXPECT_EQ(questions.Asked.join(QLatin1Char('|')).toStdString(),
              "Do you want to abort the process?");
    EXPECT_TRUE(thread.Canceled());
    EXPECT_FALSE(thread.KeepCompletedReps());
    EXPECT_EQ(list.MaxStats, -1.0);
}

// Without replicates there are no standard errors to give: the run is
// refused instead of showing every branch with confidence 0.
TEST(InteriorBranchTest, ARunWithoutReplicatesIsRefusedAndWritesNothing)
{
    TBootData data(Boot16Letters());
    data.ComputeRealDistances();
    // A count of zero and a negative one both have to be refused. The plain bootstrap, by
    // contrast, accepts zero replicates as a successful run.
    for (const int reps : {0, -1}) {
        TTreeList list;
        list.Add(std::make_unique<TTreeData>(data.n, true, true, true));
        TRuntimeProgress progress;
        TFixedReplicatesTest thread(&list, &data.D);
        thread.SetDistComputer(&data.Engine);
        thread.NoOfReps = reps;
        thread.TreeMethod = 1;
        thread.SetProgressDlg(&progress);
        RunToEnd(thread);
        EXPECT_NE(thread.ReturnValue(), 0) << reps;
        EXPECT_EQ(thread.ExceptionMessage().toStdString(),
                  "The interior-branch test needs at least one bootstrap replicate.")
            << reps;
        EXPECT_EQ(list.MaxStats, -1.0) << reps;
    }
}

TEST(InteriorBranchTest, BranchStatisticsEdgeCases)
{
    struct TCase
    {
        const char *Name;
        // The columns belong together as MeanSq = Variance + Length squared: 0.0004 + 0.05 * 0.05
        // = 0.0029 in the last case, 0.0004 + 0.0001 = 0.0005 for the negative length. Keep this
        // when adding a case.
        double Length, Variance, MeanSq;
        int Count;
        double SE, Confidence;
    } cases[] = {
        {"same positive length every time", 0.1, 0.0, 0.01, 50, 0.0, 99.99},
        {"zero every time", 0.0, 0.0, 0.0, 50, 0.0, 0.0},
        {"one replicate", 0.1, 0.0, 0.01, 1, 0.0, 99.99},
        {"negative length", -0.01, 0.0004, 0.0005, 5, 0.02236067977, 0.0},
        // SE = sqrt(0.0004 * 5 / 4); 100 - 200 P(Z > 0.05 / SE) with P(Z > 2.2360679) = 0.0126736
        {"positive length", 0.05, 0.0004, 0.0029, 5, 0.02236067977, 97.46527},
    };
    for (const TCase &c : cases) {
        // Starts from -1, which no case expects, so an output that BranchStatistics left unset
        // would be noticed.
        double se = -1, confidence = -1;
        TBootstrapUserTreeDistThread::BranchStatistics(c.Length, c.Variance, c.MeanSq, c.Count, se,
                                                       confidence);
        EXPECT_NEAR(se, c.SE, 1e-10) << c.Name;
        EXPECT_NEAR(confidence, c.Confidence, 1e-4) << c.Name;
    }
}
