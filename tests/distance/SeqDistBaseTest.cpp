// The engine base through the nucleotide engine and through a small engine
// of the test's own whose pair value is known exactly: bad input, the
// failure protocol, threads, stop and progress, group averages and the
// bootstrap variances.
#include "DistanceTestData.h"
#include "FixedAnswers.h"

#include "distance/DistProgress.h"
#include "distance/NucDist.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaRandom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

// The mark the engine leaves in its outputs for a value it could not compute; compared exactly,
// since it is stored and not calculated.
constexpr double Invalid = TSeqDistBase::InvalidDist;

// Stands in for the progress window: keeps what the engine reports and can answer a report with a
// stop request, so that tests can count reports and choose the moment of the stop.
struct TRecorder : IDistProgress
{
    std::vector<int> Percents;
    std::map<QString, QString> Status;
    int StopAfter = -1; // answer "stop" from this call on
    void SetStatus(const QString &AName, const QString &AValue) override { Status[AName] = AValue; }
    bool Progress(int APercent) override
    {
        Percents.push_back(APercent);
        // The call is recorded before it is compared, so StopAfter = 0 stops at the first report
        // and 3 at the fourth. The default of -1 lets the run go to its end.
        return StopAfter >= 0 && static_cast<int>(Percents.size()) > StopAfter;
    }
};

// Runs an action and returns the message of the engine error it throws, with the help number in
// AHelp. Without an error AHelp keeps its value, so callers preset a number they do not expect.
// Exceptions of other types pass through and fail the test.
QString ErrorOf(const std::function<void()> &AAction, int *AHelp = nullptr)
{
    try {
        AAction();
    } catch (const EVexaError &e) {
        if (AHelp)
            *AHelp = e.helpContext();
        return e.message();
    }
    // Cannot be mistaken for a user stop, which is an error with an empty message.
    return QStringLiteral("<no error>");
}

std::vector<std::vector<std::uint8_t>> Codes(const QStringList &ALetters)
{
    std::vector<std::vector<std::uint8_t>> codes;
    for (const QString &s : ALetters)
        codes.push_back(NucleotideCodesOf(s));
    return codes;
}

// Only the three settings that most tests vary are set; gamma, replicates, seed and component keep
// the defaults of TDistOptions unless a test changes them.
TDistOptions Model(TDistType AModel, TDistType AComputation = gdPairwise, TDistType AVar = gdNone)
{
    TDistOptions o;
    o.DistModel = AModel;
    o.ComputationType = AComputation;
    o.VarType = AVar;
    return o;
}

// A set-up engine with its own outputs.
struct TNucRun
{
    TNucDist Engine;
    // The engine writes through the addresses of these members, so a run has to stay where it was
    // built. Helpers that hand one out therefore return it by unique_ptr. The sequences and the
    // group list belong to the caller and must last until the computation is over.
    TDoubleMatrix D, V, BetweenMeans, BetweenVars;
    std::vector<double> WithinMeans, WithinVars;
    double Overall = 0, OverallVar = 0;
    TNucRun(const std::vector<std::vector<std::uint8_t>> *ASeqs, const TDistOptions &AOptions,
            int AGroups = 0, const std::vector<int> *AGpId = nullptr)
    {
        const int n = static_cast<int>(ASeqs->size());
        D = NewDistMatrix(n, false);
        V = NewDistMatrix(n, false);
        // Without groups the matrices still get one row, so that the engine is handed real outputs
        // and not empty ones.
        BetweenMeans = NewDistMatrix(std::max(AGroups, 1), false);
        BetweenVars = NewDistMatrix(std::max(AGroups, 1), false);
        WithinMeans.assign(static_cast<std::size_t>(AGroups), 0);
        WithinVars.assign(static_cast<std::size_t>(AGroups), 0);
        Engine.SetDistOptions(AOptions);
        Engine.SetSequences(ASeqs);
        // The length comes from the first sequence, which an empty list does not have.
        Engine.SetNoOfSites(n > 0 ? static_cast<int>((*ASeqs)[0].size()) : 0);
        // Failed pairs are marked and the run goes on. Tests about the error itself switch this
        // back on after construction.
        Engine.SetAbortOnFailure(false);
        Engine.SetGroups(AGroups, AGpId);
        Engine.SetDistMatrix(&D);
        Engine.SetVarMatrix(&V);
        Engine.SetBetweenGroupMeans(&BetweenMeans);
        Engine.SetBetweenGroupVars(&BetweenVars);
        Engine.SetWithinGroupMeans(&WithinMeans);
        Engine.SetWithinGroupVars(&WithinVars);
        Engine.SetOverallMean(&Overall);
        Engine.SetOverallVar(&OverallVar);
    }
};

// Read once, at the first use, and shared by the tests. The static object also keeps the sequences
// in place while engines point at them.
const TTestAlignment &Woodmouse()
{
    static const TTestAlignment data = ReadTestAlignment(QStringLiteral("woodmouse.fasta"));
    return data;
}

TEST(SeqDistBase, BadInputIsRefusedBeforeAnyWork)
{
    const auto unequal =
        Codes({QStringLiteral("ACGTAC"), QStringLiteral("ACGTA"), QStringLiteral("ACGTAC")});
    const auto single = Codes({QStringLiteral("ACGTAC")});
    const auto none = Codes({});
    const auto good = Codes({QStringLiteral("ACGTAC"), QStringLiteral("ACGTTC")});
    struct TCase
    {
        const char *Name;
        const std::vector<std::vector<std::uint8_t>> *Seqs;
        int Sites;
    } cases[] = {
        {"unequal lengths", &unequal, 6},   {"one sequence selected", &single, 6},
        {"no sequence selected", &none, 6}, {"every site removed", &good, 0},
        {"no sequence list", nullptr, 6},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TNucDist engine;
        TRecorder progress;
        TDoubleMatrix d = NewDistMatrix(3, false);
        // A value the engine would not produce: finding it again after the call shows that the
        // matrix was not touched before the refusal.
        d[1][0] = 7.0;
        engine.SetDistOptions(Model(gdPropDist));
        engine.SetSequences(c.Seqs);
        engine.SetNoOfSites(c.Sites);
        engine.SetDistMatrix(&d);
        engine.SetRuntimeProgress(&progress);
        // Preset to a number other than 0, so that the 0 expected below must have come from the
        // exception.
        int help = -1;
        EXPECT_EQ(ErrorOf([&] { engine.ComputeDistances(); }, &help),
                  QStringLiteral("Invalid basic information in distance computation."));
        EXPECT_EQ(help, 0);
        // No status either: the input is checked before the first report to the user.
        EXPECT_TRUE(progress.Status.empty());
        EXPECT_EQ(d[1][0], 7.0);
    }
}

TEST(SeqDistBase, InconsistentSetUpIsRefused)
{
    const auto seqs =
        Codes({QStringLiteral("ACGTAC"), QStringLiteral("ACGTTC"), QStringLiteral("ACCTTC")});
    // One group of two sequences and one of a single sequence, which is enough for within-group
    // means but too little for net means and diversities.
    const std::vector<int> twoGroups{0, 0, 1};
    // With three groups this leaves group 1 empty; with two groups the index 2 is out of range.
    // The two uses below expect different messages.
    const std::vector<int> emptyGroup{0, 0, 2};
    const std::vector<int> singletons{0, 1, 2};
    const QString memory =
        QStringLiteral("Distance computer doesn't have (was not provided with) enough memory.");
    // Each case changes one thing in a run and names the message of the check that has to catch
    // it. Options decide which outputs and groups are needed at all, so the same change can be
    // harmless under another computation type.
    struct TCase
    {
        const char *Name;
        std::function<void(TNucRun &)> Change;
        TDistOptions Options;
        QString Message;
    } cases[] = {
        {"weights shorter than nothing",
         [](TNucRun &r) { r.Engine.SetFreqTable(std::vector<int>(0)); }, Model(gdPropDist),
         QStringLiteral("<no error>")},
        {"weights longer than the sites",
         [](TNucRun &r) { r.Engine.SetFreqTable(std::vector<int>(7, 1)); }, Model(gdPropDist),
         QStringLiteral(
             "Invalid bootstrap resample/site frequency information in distance computation.")},
        {"no distance matrix", [](TNucRun &r) { r.Engine.SetDistMatrix(nullptr); },
         Model(gdPropDist), memory},
        {"no variance matrix", [](TNucRun &r) { r.Engine.SetVarMatrix(nullptr); },
         Model(gdPropDist, gdPairwise, gdAnalyticalVar), memory},
        {"matrix too small", [](TNucRun &r) { r.D.resize(2); }, Model(gdPropDist), memory},
        {"no group means",
         [&](TNucRun &r) {
             // The run starts with three groups of one sequence, which within-group means refuse
             // for a reason of their own. Two valid groups leave the missing output as the only
             // thing wrong.
             r.Engine.SetGroups(2, &twoGroups);
             r.Engine.SetWithinGroupMeans(nullptr);
         },
         Model(gdPropDist, gdWithinGroupMean), memory},
        {"groups without designation", [](TNucRun &r) { r.Engine.SetGroups(2, nullptr); },
         Model(gdPropDist, gdWithinGroupMean),
         QStringLiteral("Group/cluster designation missing for sequences")},
        {"an empty group", [&](TNucRun &r) { r.Engine.SetGroups(3, &emptyGroup); },
         Model(gdPropDist, gdBetweenGroupMean),
         QStringLiteral("At least one group/cluster contains 0 sequences.")},
        {"a group index out of range", [&](TNucRun &r) { r.Engine.SetGroups(2, &emptyGroup); },
         Model(gdPropDist, gdBetweenGroupMean),
         QStringLiteral("Group/cluster designation missing for sequences")},
        {"within means of singletons", [&](TNucRun &r) { r.Engine.SetGroups(3, &singletons); },
         Model(gdPropDist, gdWithinGroupMean), QStringLiteral("No multi-sequence groups found.")},
        {"net means with one multi-sequence group",
         [&](TNucRun &r) { r.Engine.SetGroups(2, &twoGroups); }, Model(gdPropDist, gdNetGroupMean),
         QStringLiteral("At least two groups with two or more sequences needed.")},
        {"diversity with one population", [&](TNucRun &r) { r.Engine.SetGroups(2, &twoGroups); },
         Model(gdPropDist, gdInterPopDiversity),
         QStringLiteral("At least two populations with two or more sequences needed.")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new run for every case, so that no change reaches the next one. An empty weight table
        // counts as no weights, which is why the first case expects no error.
        TNucRun run(&seqs, c.Options, 3, &singletons);
        c.Change(run);
        EXPECT_EQ(ErrorOf([&] { run.Engine.ComputeDistances(); }), c.Message);
    }
}

TEST(SeqDistBase, FailedPairsAreMarkedOrStopTheComputation)
{
    // Pairs (2,0), (2,1) and (3,2) share no site; the others do.
    const auto seqs = Codes({QStringLiteral("ACGT----"), QStringLiteral("ACGA----"),
                             QStringLiteral("------GT"), QStringLiteral("ACGTA---")});
    // The failed pair reported must not depend on which thread met a failure first. In row order
    // the pairs are (1,0), (2,0), (2,1), (3,0), (3,1), (3,2): the last failure is (3,2), and the
    // first, which ends an aborting run, is (2,0).
    for (int threads : {1, 3}) {
        SCOPED_TRACE(threads);
        TNucRun run(&seqs, Model(gdPropDist, gdPairwise, gdAnalyticalVar));
        run.Engine.SetNoOfThreads(threads);
        run.Engine.ComputeDistances();
        EXPECT_EQ(run.D[2][0], Invalid);
        EXPECT_EQ(run.D[2][1], Invalid);
        EXPECT_EQ(run.V[2][1], Invalid);
        EXPECT_EQ(run.D[3][2], Invalid);
        // Four common sites of which the last differs, T against A: 1/4. The sites with gaps do
        // not enter the divisor.
        EXPECT_DOUBLE_EQ(run.D[1][0], 0.25);
        EXPECT_DOUBLE_EQ(run.D[3][0], 0.0);
        EXPECT_EQ(run.Engine.FailedSeqA(), 3); // the last failed pair
        EXPECT_EQ(run.Engine.FailedSeqB(), 2);

        TNucRun abort(&seqs, Model(gdPropDist));
        abort.Engine.SetNoOfThreads(threads);
        abort.Engine.SetAbortOnFailure(true);
        int help = 0;
        // The pair (2,0) is named (3,1) in the message, because the text counts sequences from 1
        // while FailedSeqA and FailedSeqB count from 0.
        const QString message = ErrorOf([&] { abort.Engine.ComputeDistances(); }, &help);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("No common sites were found for the sequence pair (3,1).")))
            << message.toStdString();
        EXPECT_EQ(help, 4511);
        EXPECT_EQ(abort.Engine.FailedSeqA(), 2); // the first failed pair
        EXPECT_EQ(abort.Engine.FailedSeqB(), 0);
    }
    // The common-sites component counts them, 0 included.
    TDistOptions o = Model(gdKimura2para);
    // The number of common sites is itself the answer here, so a pair without any gives 0 and is
    // no failure, even with the abort switched on below.
    o.DistComponent = gdCommonSites;
    TNucRun sites(&seqs, o);
    sites.Engine.SetAbortOnFailure(true);
    sites.Engine.ComputeDistances();
    EXPECT_EQ(sites.D[2][0], 0.0);
    EXPECT_EQ(sites.D[1][0], 4.0);
    EXPECT_EQ(sites.D[3][0], 4.0);
}

// A developer may let failed pairs stand at 10.0 rather than end the run;
// the question comes once, whatever the number of failed pairs or threads.
TEST(SeqDistBase, ADeveloperMaySetEveryInvalidDistanceTo10)
{
    const auto seqs = Codes({QStringLiteral("ACGT----"), QStringLiteral("ACGA----"),
                             QStringLiteral("------GT"), QStringLiteral("ACGTA---")});
    // The first case would answer Yes but must not be asked, since the user is no developer; the
    // run ends as usual. For a developer the answer decides between ending and going on.
    const struct
    {
        bool Developer;
        TQuestionAnswer Answer;
        int Questions;
        bool Ends;
    } cases[] = {{false, TQuestionAnswer::Yes, 0, true},
                 {true, TQuestionAnswer::No, 1, true},
                 {true, TQuestionAnswer::Yes, 1, false}};
    // The flag is global to the program, so its value is kept here and put back after the loops
    // for the tests that run later.
    const bool wasDeveloper = IsDeveloper;
    for (const auto &c : cases)
        for (int threads : {1, 3}) {
            SCOPED_TRACE(QStringLiteral("developer %1, answer %2, %3 threads")
                             .arg(c.Developer)
                             .arg(int(c.Answer))
                             .arg(threads)
                             .toStdString());
            IsDeveloper = c.Developer;
            TFixedAnswers answer(c.Answer);
            TNucRun run(&seqs, Model(gdPropDist));
            run.Engine.SetNoOfThreads(threads);
            run.Engine.SetAbortOnFailure(true);
            const QString message = ErrorOf([&] { run.Engine.ComputeDistances(); });
            // Three pairs fail in these sequences, yet one question is expected, also when three
            // threads meet the failures.
            EXPECT_EQ(answer.Asked.size(), c.Questions);
            if (c.Questions) {
                EXPECT_EQ(answer.Asked[0], "Do you want to set all invalid distances to 10.0?");
            }
            EXPECT_EQ(message.startsWith("No common sites"), c.Ends) << message.toStdString();
            if (!c.Ends) {
                EXPECT_EQ(run.D[2][0], 10.0);
                EXPECT_EQ(run.D[2][1], 10.0);
                EXPECT_EQ(run.D[3][2], 10.0);
                // Only the invalid distances become 10.0; a pair that could be computed keeps its
                // own value.
                EXPECT_DOUBLE_EQ(run.D[1][0], 0.25);
            }
        }
    IsDeveloper = wasDeveloper;
}

TEST(SeqDistBase, ResultsDoNotDependOnTheThreadCount)
{
    // The first set of options draws no random numbers and checks the sharing out of pairs. The
    // second adds bootstrap replicates, whose draws must not depend on which thread makes them.
    TDistOptions tn = Model(gdTamuraNei, gdPairwise, gdAnalyticalVar);
    tn.IsGamma = true;
    tn.GammaParameter = 0.7;
    TDistOptions boot = Model(gdKimura2para, gdPairwise, gdBootstrapVar);
    boot.BootReps = 30;
    boot.RandSeed = 77;
    for (const TDistOptions &o : {tn, boot}) {
        TNucRun one(&Woodmouse().Codes, o);
        one.Engine.SetNoOfThreads(1);
        one.Engine.ComputeDistances();
        // The alignment has 15 sequences, so 16 threads are more than there are rows to hand out.
        for (int threads : {2, 5, 16}) {
            TNucRun many(&Woodmouse().Codes, o);
            many.Engine.SetNoOfThreads(threads);
            many.Engine.ComputeDistances();
            // Compared without a tolerance: even the order in which values are added up must not
            // change with the number of threads.
            EXPECT_EQ(many.D, one.D) << threads;
            EXPECT_EQ(many.V, one.V) << threads;
        }
    }
}

TEST(SeqDistBase, StopRequestsEndTheComputation)
{
    // Set before the start, so the run has to notice it without any help from a progress report.
    std::atomic<bool> stop{true};
    TNucRun pressed(&Woodmouse().Codes, Model(gdJukesCantor));
    pressed.Engine.SetStopButton(&stop);
    // A user stop is a stop, not a failure, and carries no message: the user knows.
    EXPECT_THROW(pressed.Engine.ComputeDistances(), EVexaStopped);
    int help = -1;
    // ErrorOf catches the stop because it is a kind of EVexaError. The flag is still set, so this
    // second call stops as well.
    EXPECT_EQ(ErrorOf([&] { pressed.Engine.ComputeDistances(); }, &help), QString());
    EXPECT_EQ(help, ErrorCodeUserStopped);
    EXPECT_EQ(pressed.D[1][0], 0.0); // not computed

    TRecorder answer;
    // The first report is already answered with a stop; here the request comes through the
    // progress object and no stop button is set.
    answer.StopAfter = 0;
    TNucRun asked(&Woodmouse().Codes, Model(gdJukesCantor));
    asked.Engine.SetRuntimeProgress(&answer);
    EXPECT_THROW(asked.Engine.ComputeDistances(), EVexaStopped);

    TRecorder watch;
    TNucRun watched(&Woodmouse().Codes, Model(gdJukesCantor));
    watched.Engine.SetRuntimeProgress(&watch);
    watched.Engine.ComputeDistances();
    EXPECT_EQ(watch.Status[QStringLiteral("Status")], QStringLiteral("Computing distances"));
    // The first report says 0 percent, so that a window does not open with an old or random
    // figure.
    EXPECT_EQ(watch.Percents.front(), 0);
}

// Group means of the engine against means taken here of ape's K80 values.
TEST(SeqDistBase, GroupMeansAgreeWithMeansOfApeDistances)
{
    std::map<std::pair<int, int>, double> ape;
    for (const QStringList &r : ReadCsvRows(QStringLiteral("ape_pairs.csv")))
        if (r[0] == QLatin1String("woodmouse") && r[1] == QLatin1String("K80") &&
            r[2].toDouble() == 0.0)
            ape[{r[3].toInt(), r[4].toInt()}] = r[5].toDouble();
    // Groups of 5, 4 and 6 sequences. The 105 pairs fall into 10, 6 and 15 within the groups and
    // 20, 30 and 24 between them, so each mean below has pairs to average.
    const std::vector<int> groups{0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
    // Averages ape's distances over the pairs whose two groups the given test accepts. The sizes
    // differ from group to group, so a mean of pairs and a mean of group means are different
    // numbers here.
    auto apeMean = [&](std::function<bool(int, int)> AInPair) {
        double s = 0;
        int c = 0;
        for (auto [key, d] : ape)
            if (AInPair(groups[key.first], groups[key.second])) {
                s += d;
                ++c;
            }
        return s / c;
    };
    double within[3], between[3][3];
    for (int a = 0; a < 3; ++a) {
        // Both ends of the pair lie in the same group; a sequence is not paired with itself, as
        // the file lists only pairs of different sequences.
        within[a] = apeMean([a](int x, int y) { return x == a && y == a; });
        for (int b = 0; b < a; ++b)
            between[a][b] =
                apeMean([a, b](int x, int y) { return (x == a && y == b) || (x == b && y == a); });
    }
    auto run = [&](TDistType AType) {
        // Made on the heap because the engine keeps the addresses of the members of its run, which
        // returning a run by value could move.
        auto r =
            std::make_unique<TNucRun>(&Woodmouse().Codes, Model(gdKimura2para, AType), 3, &groups);
        r->Engine.ComputeDistances();
        return r;
    };
    const auto w = run(gdWithinGroupMean);
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(w->WithinMeans[a], within[a], 1e-9);
    const auto b = run(gdBetweenGroupMean);
    const auto net = run(gdNetGroupMean);
    for (int a = 0; a < 3; ++a)
        for (int c = 0; c < a; ++c) {
            EXPECT_NEAR(b->BetweenMeans[a][c], between[a][c], 1e-9);
            // The net mean takes half of each group's within mean off the mean between them,
            // leaving the part not explained by variation inside the groups.
            EXPECT_NEAR(net->BetweenMeans[a][c], between[a][c] - within[a] / 2 - within[c] / 2,
                        1e-9);
        }
    // Taken over all 105 pairs, each with the same weight, whichever groups they belong to.
    const double all = apeMean([](int, int) { return true; });
    // Here each group weighs the same although they hold 10, 6 and 15 pairs. A mean over the 31
    // within-group pairs would be another number, and the diversity checks below would fail.
    const double meanWithin = (within[0] + within[1] + within[2]) / 3;
    EXPECT_NEAR(run(gdOverallMean)->Overall, all, 1e-9);
    EXPECT_NEAR(run(gdAvgDiversityForEntirePop)->Overall, all, 1e-9);
    EXPECT_NEAR(run(gdAvgDiversityWithinSubPops)->Overall, meanWithin, 1e-9);
    EXPECT_NEAR(run(gdInterPopDiversity)->Overall, all - meanWithin, 1e-9);
    EXPECT_NEAR(run(gdPropOfInterPopDiversity)->Overall, (all - meanWithin) / all, 1e-9);
}

TEST(SeqDistBase, GroupsOfOneSequence)
{
    // Groups {0, 1, 2} and {3}.
    const auto seqs = Codes({QStringLiteral("AAAAAAAAAA"), QStringLiteral("AAAAAAAAAC"),
                             QStringLiteral("AAAAAAAACC"), QStringLiteral("AAAAAACCCC"),
                             QStringLiteral("AAAAACCCCC")});
    // The sequences end in 0, 1, 2, 4 and 5 letters C after nothing but A. Two of them therefore
    // differ by the difference of these numbers over 10 sites, which gives every expected value
    // below.
    const std::vector<int> groups{0, 0, 0, 1, 2};
    TNucRun within(&seqs, Model(gdPropDist, gdWithinGroupMean), 3, &groups);
    within.Engine.ComputeDistances();
    EXPECT_DOUBLE_EQ(within.WithinMeans[0], (0.1 + 0.2 + 0.1) / 3);
    // A group of one sequence has no pair inside it: its mean is marked invalid, not reported as
    // 0.
    EXPECT_EQ(within.WithinMeans[1], Invalid);

    const std::vector<int> twoBig{0, 0, 0, 1, 1};
    // Sequences 0 and 1, then 2 and 3, then 4 alone. Group 0 has the within mean 0.1, and the
    // distances from sequence 4 to it are 0.5 and 0.4.
    const std::vector<int> withSingle{0, 0, 1, 1, 2};
    TNucRun net(&seqs, Model(gdPropDist, gdNetGroupMean), 3, &withSingle);
    net.Engine.ComputeDistances();
    // Group 2 has one sequence: only the larger group's half mean is taken off.
    const double b20 = (0.5 + 0.4) / 2, w0 = 0.1;
    // 0.45 - 0.1 / 2 = 0.40. The lone sequence has no within mean, and its invalid mark must not
    // enter the subtraction.
    EXPECT_DOUBLE_EQ(net.BetweenMeans[2][0], b20 - w0 / 2);
    for (TDistType type :
         {gdAvgDiversityWithinSubPops, gdInterPopDiversity, gdPropOfInterPopDiversity}) {
        TNucRun diversity(&seqs, Model(gdPropDist, type), 3, &withSingle);
        diversity.Engine.ComputeDistances();
        // Two groups are large enough for these types to be accepted, but the single sequence
        // leaves one within mean invalid. The whole result is then invalid instead of a mean over
        // the groups that have one.
        EXPECT_EQ(diversity.Overall, Invalid) << type;
    }
    TNucRun fine(&seqs, Model(gdPropDist, gdPropOfInterPopDiversity), 2, &twoBig);
    fine.Engine.ComputeDistances();
    // The mean over all ten pairs is 0.26 and the within means are 0.4 / 3 and 0.1, on average
    // 0.117. The proportion is then (0.26 - 0.117) / 0.26, about 0.55.
    EXPECT_GT(fine.Overall, 0.0);
    // All sequences identical: the proportion is 0/0, not a number to show.
    const auto same = Codes({QStringLiteral("ACGT"), QStringLiteral("ACGT"), QStringLiteral("ACGT"),
                             QStringLiteral("ACGT")});
    const std::vector<int> pairs{0, 0, 1, 1};
    TNucRun zero(&same, Model(gdPropDist, gdPropOfInterPopDiversity), 2, &pairs);
    zero.Engine.ComputeDistances();
    EXPECT_EQ(zero.Overall, Invalid);
}

// Pair value: the weighted share of sites where the two sequences differ;
// pair (1, 0) cannot be computed in a replicate that draws site 0 twice or more.
// Its all-pairs estimation fills every pair with the share and reports the
// share of pair (1, 0) as its first parameter.
class TShareEngine : public TSeqDistBase
{
public:
    void ComputeDistanceMatrix(TDoubleMatrix &M, bool) override
    {
        const int *w = Weights();
        // Without weights both ends of the range are null and the vector is empty, which Share
        // reads as weight 1 for each site.
        const std::vector<int> weights(w ? w : nullptr, w ? w + NoOfSites() : nullptr);
        // Fills only the part below the diagonal, the half in which the tests look up their pairs.
        for (int i = 1; i < NoOfSeqs(); ++i)
            for (int j = 0; j < i; ++j)
                M[i][j] = Share(weights, Sequence(i), Sequence(j), NoOfSites());
        // The first parameter follows the weights of the moment, so each replicate gives it
        // another value. That makes its mean and variance over the replicates something the test
        // can work out by itself.
        Fk1 = M[1][0];
    }
    // Static, so the tests get their expected values from the same arithmetic as the engine, with
    // weights they have drawn themselves. The divisor is the sum of the weights, which must not be
    // 0; for a resample it is the number of sites.
    static double Share(const std::vector<int> &AWeights, const std::uint8_t *A,
                        const std::uint8_t *B, int ASites)
    {
        double diff = 0, all = 0;
        for (int k = 0; k < ASites; ++k) {
            const int w = AWeights.empty() ? 1 : AWeights[k];
            all += w;
            diff += (A[k] != B[k]) * w;
        }
        return diff / all;
    }

protected:
    bool ComputePair(int I, int J, TPairResult &R) const override
    {
        const int *w = Weights();
        std::vector<int> weights(w ? w : nullptr, w ? w + NoOfSites() : nullptr);
        // The weights are null for the real data of these tests, so the condition can hold only in
        // a replicate: the distance of pair (1,0) is computed, and just some of its replicates
        // fail.
        if (I == 1 && J == 0 && w && w[0] >= 2) {
            R.ErrorCode = 4523;
            R.ErrorMessage = QStringLiteral("not computable");
            return false;
        }
        R.D = Share(weights, Sequence(I), Sequence(J), NoOfSites());
        return true;
    }
};

TEST(SeqDistBase, BootstrapVariancesUseTheReplicatesThatGaveAValue)
{
    const auto seqs =
        Codes({QStringLiteral("ACGTACGTACGTACGTACGT"), QStringLiteral("ACGAACGTTCGTACCTACGT"),
               QStringLiteral("TCGAACGTTCGAACCTACGA")});
    const int sites = 20, reps = 200, seed = 4242;
    TShareEngine engine;
    // The share engine does not look at a model, so none is set.
    TDistOptions o = Model(gdNone, gdPairwise, gdBootstrapVar);
    o.BootReps = reps;
    o.RandSeed = seed;
    engine.SetDistOptions(o);
    engine.SetSequences(&seqs);
    engine.SetNoOfSites(sites);
    // Replicates in which pair (1,0) fails are to be left out of its variance, not to end the run.
    engine.SetAbortOnFailure(false);
    TDoubleMatrix d = NewDistMatrix(3, false), v = NewDistMatrix(3, false);
    engine.SetDistMatrix(&d);
    engine.SetVarMatrix(&v);
    engine.ComputeDistances();

    // Replicate r draws its sites from the r-th stream seeded from one generator seeded with the
    // seed.
    TRan1Generator master(seed);
    std::vector<double> values10, values20;
    std::vector<int> w;
    for (int r = 0; r < reps; ++r) {
        // Each replicate has a generator of its own, seeded from the master in the order of the
        // replicate numbers. The loop must therefore seed one for every r, also when the pair
        // makes no use of the replicate.
        TRan1Generator stream;
        stream.SeedFrom(master);
        stream.BootstrapResampleCounts(w, sites);
        // The same condition as in ComputePair. A given site is drawn twice or more in about 26
        // percent of resamples of 20 sites, so roughly 50 of the 200 replicates drop out for this
        // pair.
        if (w[0] < 2)
            values10.push_back(TShareEngine::Share(w, seqs[1].data(), seqs[0].data(), sites));
        values20.push_back(TShareEngine::Share(w, seqs[2].data(), seqs[0].data(), sites));
    }
    // Divides by the number of values less one. For pair (1,0) that number is the count of
    // replicates that gave a value, not the 200 that were drawn.
    auto sampleVariance = [](const std::vector<double> &x) {
        double m = 0;
        for (double a : x)
            m += a / x.size();
        double s = 0;
        for (double a : x)
            s += (a - m) * (a - m);
        return s / (x.size() - 1);
    };
    // Enough values must remain for a variance, and fewer than 200 shows that some replicates
    // really failed. Otherwise the test would say nothing about leaving them out.
    ASSERT_GT(values10.size(), 25u);
    ASSERT_LT(values10.size(), static_cast<std::size_t>(reps));
    EXPECT_NEAR(v[1][0], sampleVariance(values10), 1e-12);
    EXPECT_NEAR(v[2][0], sampleVariance(values20), 1e-12);
    // The means are the estimates of the real data.
    EXPECT_DOUBLE_EQ(d[1][0], TShareEngine::Share({}, seqs[1].data(), seqs[0].data(), sites));
    EXPECT_DOUBLE_EQ(d[2][1], TShareEngine::Share({}, seqs[2].data(), seqs[1].data(), sites));
}

TEST(SeqDistBase, AllPairsEstimationWithBootstrapVariances)
{
    const auto seqs =
        Codes({QStringLiteral("ACGTACGTACGTACGTACGT"), QStringLiteral("ACGAACGTTCGTACCTACGT"),
               QStringLiteral("TCGAACGTTCGAACCTACGA")});
    const int sites = 20, reps = 60, seed = 99;
    // Both engines get the same data, seed and number of replicates and differ only in the
    // variance type, so the plain run gives the distances that the bootstrap run must keep.
    auto setUp = [&](TShareEngine &AEngine, TDoubleMatrix &D, TDoubleMatrix &V, TDistType AVar) {
        TDistOptions o = Model(gdNone, gdPairwise, AVar);
        o.BootReps = reps;
        o.RandSeed = seed;
        AEngine.SetDistOptions(o);
        AEngine.SetSequences(&seqs);
        AEngine.SetNoOfSites(sites);
        AEngine.SetDistMatrix(&D);
        AEngine.SetVarMatrix(&V);
    };
    TShareEngine plain;
    TDoubleMatrix d0 = NewDistMatrix(3, false), v0 = NewDistMatrix(3, false);
    setUp(plain, d0, v0, gdNone);
    // This entry goes through ComputeDistanceMatrix, which estimates all pairs together, and not
    // through ComputePair.
    plain.ComputeDistancesSE();
    EXPECT_DOUBLE_EQ(d0[2][1], TShareEngine::Share({}, seqs[2].data(), seqs[1].data(), sites));

    TShareEngine boot;
    TDoubleMatrix d = NewDistMatrix(3, false), v = NewDistMatrix(3, false);
    setUp(boot, d, v, gdBootstrapVar);
    boot.ComputeDistancesSE();
    TRan1Generator master(seed);
    std::vector<int> w;
    double sum = 0, sumSq = 0;
    // Every replicate counts here, also one that draws site 0 twice, because the exception for
    // pair (1,0) is made only in ComputePair.
    for (int r = 0; r < reps; ++r) {
        TRan1Generator stream;
        stream.SeedFrom(master);
        stream.BootstrapResampleCounts(w, sites);
        const double x = TShareEngine::Share(w, seqs[1].data(), seqs[0].data(), sites);
        sum += x;
        sumSq += x * x;
    }
    const double mean = sum / reps;
    EXPECT_NEAR(boot.ParamMeans()[0], mean, 1e-12);
    EXPECT_NEAR(boot.ParamVars()[0], sumSq / reps - mean * mean, 1e-12); // population form
    // The same replicate values give two variances: the parameter's divides by 60 and the pair's
    // by 59, so they differ by the factor 60/59.
    EXPECT_NEAR(v[1][0], (sumSq / reps - mean * mean) * reps / (reps - 1), 1e-12); // sample form
    // The replicates write into the distances too; what remains at the end must be the estimate of
    // the real data.
    EXPECT_DOUBLE_EQ(d[1][0], d0[1][0]);
}

TEST(SeqDistBase, BootstrapSeedsAndReplicateCounts)
{
    auto run = [](int AReps, int ASeed, TDistType AType) {
        // Lives only as long as this call, so the engine has to finish before the run is returned.
        // Callers read the stored results and do not compute again.
        const std::vector<int> groups{0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
        TDistOptions o = Model(gdKimura2para, AType, gdBootstrapVar);
        o.BootReps = AReps;
        o.RandSeed = ASeed;
        auto r = std::make_unique<TNucRun>(&Woodmouse().Codes, o, 3, &groups);
        r->Engine.ComputeDistances();
        return r;
    };
    // Twenty replicates are too few for a variance, and every pair gets the invalid mark instead
    // of an unreliable number.
    const auto few = run(20, 5, gdPairwise);
    for (int i = 1; i < 15; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_EQ(few->V[i][j], Invalid);
    const auto a = run(40, 5, gdWithinGroupMean), b = run(40, 5, gdWithinGroupMean),
               c = run(40, 6, gdWithinGroupMean);
    // The same seed must give the same variances to the last bit, and another seed other ones; the
    // second check shows that the seed is used at all.
    EXPECT_EQ(a->WithinVars, b->WithinVars);
    EXPECT_NE(a->WithinVars, c->WithinVars);
    EXPECT_GT(a->WithinVars[0], 0.0);
    const auto overall = run(40, 5, gdOverallMean);
    EXPECT_GT(overall->OverallVar, 0.0);
    // The mean comes from the real data, so it must not move with the number of replicates,
    // whether 40 or 1.
    EXPECT_NEAR(overall->Overall, run(1, 5, gdOverallMean)->Overall, 1e-15);
}

TEST(SeqDistBase, OptionsAndCopies)
{
    TNucDist engine;
    TDistPack pack;
    pack.AddType(gdOneNuc);
    pack.AddType(gdPairwise);
    pack.AddType(gdKimura2para);
    pack.AddType(gdGamma);
    pack.AddType(gdAnalyticalVar);
    // A gamma parameter of 0 has no inverse. The engine takes 5000 in its place, so large that the
    // rates are nearly equal among sites, and the inverse is 1/5000 = 0.0002.
    pack.SetGammaParameter(0.0);
    engine.SetDistPack(&pack);
    EXPECT_EQ(engine.Options().DistModel, gdKimura2para);
    EXPECT_EQ(engine.GammaPara(), 5000.0);
    EXPECT_DOUBLE_EQ(engine.InvGammaPara(), 0.0002);

    // A copy computes what the original computes.
    TNucRun original(&Woodmouse().Codes, Model(gdTamura, gdPairwise, gdAnalyticalVar));
    original.Engine.ComputeDistances();
    TNucDist copy;
    // Assign brings over sequences, options and number of sites: none of them is set on the copy
    // here. Matrices of its own keep its results apart from those it is compared with.
    copy.Assign(original.Engine);
    TDoubleMatrix d = NewDistMatrix(15, false), v = NewDistMatrix(15, false);
    copy.SetDistMatrix(&d);
    copy.SetVarMatrix(&v);
    copy.ComputeDistances();
    EXPECT_EQ(d, original.D);
    EXPECT_EQ(v, original.V);

    // Two numbers cannot be read as pairs followed by a number of sites, so the call is refused.
    EXPECT_EQ(ErrorOf([&] {
                  engine.DeltaVariance({1.0, 2.0});
              }),
              QStringLiteral("Delta function failed."));
    // The list holds pairs of a derivative and a proportion and ends with the number of sites. The
    // result is (2 * 2 * 0.25 + 1 * 1 * 0.5 - (2 * 0.25 + 1 * 0.5)^2) / 10 = 0.05.
    EXPECT_DOUBLE_EQ(engine.DeltaVariance({2.0, 0.25, 1.0, 0.5, 10.0}),
                     (4 * 0.25 + 0.5 - 1.0) / 10.0);
}

TEST(SeqDistBase, VariancesAreStoredOnlyWhenAsked)
{
    const auto seqs = Codes({QStringLiteral("ACGTACGTAC"), QStringLiteral("ACGAACGTTC")});
    for (TDistType var : {gdNone, gdJacknifeVar}) {
        TNucRun run(&seqs, Model(gdJukesCantor, gdPairwise, var));
        // Stays in place only if the engine leaves the variance matrix alone; a run that cleared
        // it or wrote a mark would be noticed.
        run.V[1][0] = 3.0;
        run.Engine.ComputeDistances();
        EXPECT_EQ(run.V[1][0], 3.0) << var;
    }
    // A model without a variance marks it as not computable.
    TNucRun logdet(&seqs, Model(gdLogDet, gdPairwise, gdAnalyticalVar));
    logdet.Engine.SetAbortOnFailure(false);
    logdet.Engine.ComputeDistances();
    EXPECT_EQ(logdet.V[1][0], Invalid);
}

} // namespace

namespace {

// The columns of an alignment merged into distinct site patterns with their
// counts, and the alignment again with its columns ordered by pattern: the
// two describe the same data, so every distance and every bootstrap
// replicate must come out the same.
struct TPatterns
{
    // Merged holds one column for each pattern, to be used together with Weights; Ordered holds
    // every site and needs no weights.
    std::vector<std::vector<std::uint8_t>> Merged, Ordered;
    std::vector<int> Weights;
};

// For the columns AA, AC, AA the map holds AA twice and AC once. Merged becomes AA, AC with the
// weights 2, 1, and Ordered becomes AA, AA, AC.
TPatterns PatternsOf(const std::vector<std::vector<std::uint8_t>> &ASeqs)
{
    const std::size_t n = ASeqs.size(), sites = ASeqs[0].size();
    // The map's sorted order serves both results. Sites of one pattern stand together in Ordered
    // in the sequence of Weights, so a draw by site number falls on the same pattern in either
    // form. With the columns in their first order the replicates would not match.
    std::map<std::vector<std::uint8_t>, int> counts;
    for (std::size_t k = 0; k < sites; ++k) {
        std::vector<std::uint8_t> column(n);
        for (std::size_t s = 0; s < n; ++s)
            column[s] = ASeqs[s][k];
        ++counts[column];
    }
    TPatterns p;
    p.Merged.resize(n);
    p.Ordered.resize(n);
    for (const auto &[column, count] : counts) {
        p.Weights.push_back(count);
        for (std::size_t s = 0; s < n; ++s) {
            p.Merged[s].push_back(column[s]);
            p.Ordered[s].insert(p.Ordered[s].end(), static_cast<std::size_t>(count), column[s]);
        }
    }
    return p;
}

} // namespace

TEST(SeqDistBase, SiteWeightsSurviveCopiesAndBootstraps)
{
    const TPatterns p = PatternsOf(Woodmouse().Codes);
    // If no two columns were alike, the weights would all be 1 and the test would pass without
    // using them.
    ASSERT_LT(p.Weights.size(), Woodmouse().Codes[0].size());
    for (const TDistOptions &o :
         {Model(gdKimura2para), Model(gdKimura2para, gdOverallMean, gdBootstrapVar),
          Model(gdTamuraNei, gdPairwise, gdBootstrapVar)}) {
        SCOPED_TRACE(o.ComputationType);
        TDistOptions opts = o;
        opts.BootReps = 30;
        opts.RandSeed = 5;
        TNucRun ordered(&p.Ordered, opts);
        ordered.Engine.ComputeDistances();
        TNucRun merged(&p.Merged, opts);
        merged.Engine.SetFreqTable(p.Weights);
        merged.Engine.ComputeDistances();
        // Compared exactly: the counts of bases are the same whole numbers in both forms, so no
        // rounding can tell them apart.
        EXPECT_EQ(merged.D, ordered.D);
        EXPECT_EQ(merged.V, ordered.V);
        EXPECT_EQ(merged.Overall, ordered.Overall);
        EXPECT_EQ(merged.OverallVar, ordered.OverallVar);

        // The weights are the caller's again afterwards, and a copy has them too.
        TNucRun again(&p.Merged, opts);
        again.Engine.SetFreqTable(p.Weights);
        again.Engine.ComputeDistances();
        // A bootstrap works with resampled weights in place of the caller's. Had the first run
        // left those of a replicate behind, this second run would compute its distances from them.
        again.Engine.ComputeDistances();
        EXPECT_EQ(again.D, ordered.D);
        TNucRun copied(&p.Merged, opts);
        // No output is set again after the copy. That the results appear in copied.D also shows
        // that Assign leaves the engine its own outputs and does not take over those of merged.
        copied.Engine.Assign(merged.Engine);
        copied.Engine.ComputeDistances();
        EXPECT_EQ(copied.D, ordered.D);
        EXPECT_EQ(copied.V, ordered.V);
    }
    // With a bootstrap the distances themselves are those without one.
    TNucRun plain(&p.Merged, Model(gdTamuraNei));
    plain.Engine.SetFreqTable(p.Weights);
    plain.Engine.ComputeDistances();
    TDistOptions boot = Model(gdTamuraNei, gdPairwise, gdBootstrapVar);
    boot.BootReps = 30;
    TNucRun withBoot(&p.Merged, boot);
    withBoot.Engine.SetFreqTable(p.Weights);
    withBoot.Engine.ComputeDistances();
    EXPECT_EQ(withBoot.D, plain.D);
}

namespace {

// Sequences of ASites sites from one random ancestor, each with a share of
// its sites changed towards a base of its own, so that compositions differ.
std::vector<std::vector<std::uint8_t>> BiasedSequences(int ACount, int ASites, int ASeed,
                                                       int APercentChanged = 30)
{
    // One generator makes the ancestor and all the changes, so the same arguments give the same
    // sequences each time.
    TRan1Generator random(ASeed);
    std::vector<std::uint8_t> ancestor(static_cast<std::size_t>(ASites));
    for (std::uint8_t &c : ancestor)
        c = static_cast<std::uint8_t>(random.URan(4));
    std::vector<std::vector<std::uint8_t>> seqs;
    // Sequence s leans towards base s % 4, so with more than four sequences the first and the
    // fifth lean the same way. A chosen site may hold that base already: of the default 30 percent
    // about a quarter change nothing, and some 22 percent end up different from the ancestor.
    for (int s = 0; s < ACount; ++s) {
        std::vector<std::uint8_t> seq = ancestor;
        for (std::uint8_t &c : seq)
            if (random.URan(100) < APercentChanged)
                c = static_cast<std::uint8_t>(s % 4);
        seqs.push_back(seq);
    }
    return seqs;
}

// Options under which the matrix receives the probability of the test for each pair instead of a
// distance. BootReps is here the number of simulated replicates.
TDistOptions DisparityTest(int AReps, int ASeed)
{
    TDistOptions o = Model(gdNoOfDiff, gdPairwise, gdMonteCarloTest);
    o.DisparityIndexTest = true;
    o.BootReps = AReps;
    o.RandSeed = ASeed;
    return o;
}

} // namespace

TEST(SeqDistBase, AMonteCarloPairHasItsOwnStreamHoweverItIsAskedFor)
{
    // Only 6 percent of the sites are chosen for a change, which keeps the bias weak enough for
    // probabilities between 0 and 1.
    const auto seqs = BiasedSequences(7, 120, 17, 6);
    const TDistOptions o = DisparityTest(100, 11);
    TNucRun matrix(&seqs, o);
    matrix.Engine.SetNoOfThreads(3);
    matrix.Engine.ComputeDistances();
    std::set<double> probabilities;
    for (int i = 1; i < 7; ++i)
        for (int j = 0; j < i; ++j) {
            TNucRun alone(&seqs, o);
            // Asked for alone, the pair has no pairs before it. It can agree with the matrix of
            // three threads only if its random numbers depend on the seed and the pair, not on how
            // much was drawn earlier.
            alone.Engine.ComputeDistanceOfPair(i, j);
            EXPECT_EQ(alone.Engine.PairDist(), matrix.D[i][j]) << i << "," << j;
            probabilities.insert(matrix.D[i][j]);
        }
    // Probabilities of only 0 and 1 would make two values at most, and those could agree whatever
    // random numbers were used.
    EXPECT_GT(probabilities.size(), 5u)
        << "the test must see pairs whose probability is not 0 or 1";
}

TEST(SeqDistBase, DisparityTestOfStronglyBiasedDivergentPairs)
{
    // 500 sites, AT-only against GC-only: every site differs, more than
    // sequences of their pooled composition ever come to.
    TRan1Generator random(3);
    std::vector<std::vector<std::uint8_t>> atGc(2);
    for (int k = 0; k < 500; ++k) {
        atGc[0].push_back(static_cast<std::uint8_t>(random.URan(2)));     // A or T
        atGc[1].push_back(static_cast<std::uint8_t>(2 + random.URan(2))); // C or G
    }
    TNucRun failing(&atGc, DisparityTest(500, 1));
    failing.Engine.SetAbortOnFailure(true);
    EXPECT_EQ(
        ErrorOf([&] { failing.Engine.ComputeDistances(); }),
        QStringLiteral(
            "The Disparity Index Test cannot be done for the sequence pair (2,1): the pair differs "
            "at "
            "more sites than sequences of their pooled base composition can be made to differ in "
            "the simulation."));
    // The same pair with failures marked: the run ends normally and the matrix shows the invalid
    // mark in place of a probability.
    TNucRun marked(&atGc, DisparityTest(500, 1));
    marked.Engine.ComputeDistances();
    EXPECT_EQ(marked.D[1][0], Invalid);

    // AT-rich against GC-rich with a third of the sites changed: a test result.
    std::vector<std::vector<std::uint8_t>> biased(2, std::vector<std::uint8_t>(500));
    // The first sequence is AT in about 80 percent of its sites. The second repeats it except at
    // every third site, 167 of the 500, where it gets C or G. The G+C contents are then about 20
    // and 47 percent, far apart, yet the pair can still be simulated.
    for (int k = 0; k < 500; ++k) {
        biased[0][k] =
            static_cast<std::uint8_t>(random.URan(10) < 8 ? random.URan(2) : 2 + random.URan(2));
        biased[1][k] = k % 3 == 0 ? static_cast<std::uint8_t>(2 + random.URan(2)) : biased[0][k];
    }
    TNucRun test(&biased, DisparityTest(500, 1));
    // With the abort on, a failure throws here, so no mark can slip through as a small probability
    // below.
    test.Engine.SetAbortOnFailure(true);
    test.Engine.ComputeDistances();
    EXPECT_LT(test.D[1][0], 0.01);
    EXPECT_GT(test.V[1][0], 0.0);
}

TEST(SeqDistBase, AStopInsideALongPairEndsTheComputation)
{
    // One pair with replicates enough for hours: only a stop seen inside the
    // pair ends it.
    const auto seqs = BiasedSequences(2, 300, 5);
    // Both ways into the pair computation need the check, since a single pair does not pass
    // through the loop over the matrix.
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "pair alone" : "matrix");
        std::atomic<bool> stop{false};
        TNucRun run(&seqs, DisparityTest(2000000000, 1));
        run.Engine.SetStopButton(&stop);
        // The flag goes up from another thread while the pair is being computed; set before the
        // start it would only test the check at the beginning.
        std::thread presser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stop = true;
        });
        if (alone)
            EXPECT_THROW(run.Engine.ComputeDistanceOfPair(1, 0), EVexaStopped);
        else
            EXPECT_THROW(run.Engine.ComputeDistances(), EVexaStopped);
        // EXPECT_THROW does not leave the function, so the join is reached also when the check
        // fails. A thread still joinable when it is destroyed ends the program, and the thread
        // writes to the local flag.
        presser.join();
    }
}

// The calling thread is the main thread of a window whose Stop is seen only
// while it reports, and at user sizes a disparity-test pair takes a large
// part of a second and a row of them seconds: it reports after each of its
// pairs and between a pair's replicates, and a stop answered there ends the
// computation at once.
TEST(SeqDistBase, TheCallingThreadReportsAfterAndWithinItsPairs)
{
    struct TCase
    {
        const char *Name;
        int Seqs, Reps;
        size_t Reports; // at least
        int StopAfter;
    };
    // Six sequences make 6 * 5 / 2 = 15 pairs with a single replicate each, so the reports must
    // come from the pairs. Two sequences make one pair, so 60 reports can come only from within
    // it.
    const TCase cases[] = {
        {"after each of 15 pairs", 6, 1, 15, 3},
        {"between the replicates of one pair", 2, 60, 60, 10},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto seqs = BiasedSequences(c.Seqs, 300, 5);
        TRecorder watch;
        TNucRun watched(&seqs, DisparityTest(c.Reps, 1));
        // With one thread the calling thread does all the work, which makes the number of reports
        // predictable.
        watched.Engine.SetNoOfThreads(1);
        watched.Engine.SetRuntimeProgress(&watch);
        watched.Engine.ComputeDistances();
        EXPECT_GE(watch.Percents.size(), c.Reports);

        TRecorder answer;
        // A value of 3 lets three reports pass and answers the fourth with a stop; the limit below
        // of 3 + 2 = 5 then leaves room for one report after it.
        answer.StopAfter = c.StopAfter;
        TNucRun asked(&seqs, DisparityTest(c.Reps, 1));
        asked.Engine.SetNoOfThreads(1);
        asked.Engine.SetRuntimeProgress(&answer);
        EXPECT_THROW(asked.Engine.ComputeDistances(), EVexaStopped);
        // At most the next row's start reports once more, when it is due.
        EXPECT_LE(answer.Percents.size(), size_t(c.StopAfter) + 2)
            << "the work went on after the stop";
    }
}

namespace {

// Throws from a pair or from the progress report it is told to.
class TThrowingEngine : public TShareEngine
{
public:
    // Rows start at 1, so -1 matches none and the engine behaves like its base class.
    int ThrowAtRow = -1;

protected:
    bool ComputePair(int I, int J, TPairResult &R) const override
    {
        // Thrown instead of returned through R, so the engine cannot take it for an ordinary
        // failed pair.
        if (I == ThrowAtRow)
            throw std::bad_alloc();
        return TShareEngine::ComputePair(I, J, R);
    }
};

struct TThrowingProgress : IDistProgress
{
    int Calls = 0;
    void SetStatus(const QString &, const QString &) override {}
    bool Progress(int) override
    {
        // The first report in the pair loop: how many more the calling thread makes depends
        // on how the machine shares the rows out.
        if (++Calls == 2)
            throw std::runtime_error("the progress window is gone");
        return false;
    }
};

} // namespace

TEST(SeqDistBase, WhatAWorkerThrowsReachesTheCaller)
{
    // 300 sequences make 44850 pairs, enough work for four threads to be busy when the exception
    // comes.
    const auto seqs = BiasedSequences(300, 50, 2);
    TDoubleMatrix d = NewDistMatrix(300, false);
    double overall = 0.0;
    auto setUp = [&](TThrowingEngine &AEngine, TDistType AType) {
        AEngine.SetDistOptions(Model(gdNone, AType));
        AEngine.SetSequences(&seqs);
        AEngine.SetNoOfSites(50);
        AEngine.SetDistMatrix(&d);
        AEngine.SetOverallMean(&overall);
        AEngine.SetNoOfThreads(4);
    };
    // Out of memory in one pair is no failure of that pair: it ends the computation.
    TThrowingEngine memory;
    setUp(memory, gdPairwise);
    // A row well into the matrix, so that other rows are under way when the exception is thrown.
    memory.ThrowAtRow = 231;
    EXPECT_THROW(memory.ComputeDistances(), std::bad_alloc);
    // A progress report that throws inside the pair loop.
    TThrowingEngine reporting;
    setUp(reporting, gdOverallMean);
    TThrowingProgress progress;
    reporting.SetRuntimeProgress(&progress);
    EXPECT_THROW(reporting.ComputeDistances(), std::runtime_error);
    // No report may follow the one that threw; a third call would mean that the loop had gone on.
    EXPECT_EQ(progress.Calls, 2);
    // The engine is whole afterwards.
    reporting.SetRuntimeProgress(nullptr);
    reporting.ComputeDistances();
    // The mean started at 0.0, so a positive value shows that the engine completed a new run after
    // the one that was cut short.
    EXPECT_GT(overall, 0.0);
}
