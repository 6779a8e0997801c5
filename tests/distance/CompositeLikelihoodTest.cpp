// The all-pairs maximum composite likelihood estimation: two sequences
// against the closed Tamura-Nei forms, many against an independent SciPy
// optimisation (tests/data/distance/make_mcl_references.py), the analytic
// derivatives against differences, and the edge cases.
#include "DistanceTestData.h"

#include "distance/CompositeLikelihood.h"
#include "distance/DistProgress.h"
#include "distance/NucDist.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QString>

#include <atomic>
#include <cmath>

namespace {

// D has to stay the first member, because RunMcl initialises the struct with the matrix alone. A
// default TRun has an empty matrix and must be assigned before it is indexed.
struct TRun
{
    TDoubleMatrix D;
    double K1 = 0.0, K2 = 0.0;
};

// Derives from the engine to make inherited fields readable; the ratios are to be read after a
// run, as RunMcl does.
class TMclEngine : public TNucDist
{
public:
    double K1() const { return Fk1; }
    double K2() const { return Fk2; }
    double PiA() const { return FPiA; }
};

// Gamma is switched on by the parameter itself: AAlpha = 0 means no gamma, so a separate flag
// cannot disagree with it.
TDistOptions Mcl(TDistType AModel = gdMCL, TDistType AComponent = gdNone, double AAlpha = 0.0,
                 bool AHetero = false)
{
    TDistOptions o;
    o.DistModel = AModel;
    o.DistCorrection = AModel;
    o.DistComponent = AComponent;
    o.IsGamma = AAlpha > 0.0;
    o.GammaParameter = AAlpha;
    o.IsHetero = AHetero;
    return o;
}

// Runs through ComputeDistancesSE, whereas SinglePair uses ComputeDistances; comparing the two
// sets the estimation against the closed form. With AAbort true a failing pair ends in an
// exception and no TRun comes back; with false the matrix holds InvalidDist for it.
TRun RunMcl(const TTestAlignment &AData, const TDistOptions &AOptions, int AThreads = 0,
            bool AAbort = true)
{
    const int n = static_cast<int>(AData.Codes.size());
    TRun r{NewDistMatrix(n, false)};
    TMclEngine engine;
    engine.SetDistOptions(AOptions);
    engine.SetSequences(&AData.Codes);
    engine.SetNoOfSites(static_cast<int>(AData.Codes[0].size()));
    engine.SetDistMatrix(&r.D);
    engine.SetNoOfThreads(AThreads);
    engine.SetAbortOnFailure(AAbort);
    engine.ComputeDistancesSE();
    // Copied out here because the engine ends with this function.
    r.K1 = engine.K1();
    r.K2 = engine.K2();
    return r;
}

double SinglePair(const TTestAlignment &AData, int I, int J, const TDistOptions &AOptions)
{
    TTestAlignment two;
    two.Codes = {AData.Codes[static_cast<std::size_t>(I)],
                 AData.Codes[static_cast<std::size_t>(J)]};
    TDoubleMatrix d = NewDistMatrix(2, false);
    TNucDist engine;
    engine.SetDistOptions(AOptions);
    engine.SetSequences(&two.Codes);
    engine.SetNoOfSites(static_cast<int>(two.Codes[0].size()));
    engine.SetDistMatrix(&d);
    engine.ComputeDistances();
    return d[1][0];
}

// All strings need the length of the first, from which the runs take the site count.
TTestAlignment Texts(std::initializer_list<const char *> ALetters)
{
    TTestAlignment a;
    for (const char *s : ALetters)
        a.Codes.push_back(NucleotideCodesOf(QString::fromLatin1(s)));
    return a;
}

// Two sequences: the composite likelihood is one pair's, saturated by t,
// k1 and k2, so its maximum is the closed Tamura-Nei estimate with the
// pair's frequencies, in every form and component.
TEST(CompositeLikelihood, TwoSequencesGiveTheTamuraNeiDistance)
{
    const TTestAlignment all = ReadTestAlignment(QStringLiteral("mcl_simulated.fasta"));
    struct TCase
    {
        const char *Name;
        TDistType Component;
        double Alpha;
        bool Hetero;
    } cases[] = {{"plain", gdNone, 0.0, false},         {"ts", gdNucTsOnly, 0.0, false},
                 {"tv", gdNucTvOnly, 0.0, false},       {"gamma", gdNone, 0.7, false},
                 {"gamma ts", gdNucTsOnly, 0.7, false}, {"hetero", gdNone, 0.0, true},
                 {"hetero gamma", gdNone, 0.7, true}};
    const std::pair<int, int> pairs[] = {{1, 0}, {5, 2}, {9, 4}};
    for (const TCase &c : cases)
        for (auto [i, j] : pairs) {
            SCOPED_TRACE(QStringLiteral("%1 (%2,%3)")
                             .arg(QLatin1String(c.Name))
                             .arg(i)
                             .arg(j)
                             .toStdString());
            // Both sides of the comparison get the same two-sequence alignment. Estimating from
            // the full set would share the ratios among all pairs and no longer match the closed
            // form.
            TTestAlignment two;
            two.Codes = {all.Codes[static_cast<std::size_t>(i)],
                         all.Codes[static_cast<std::size_t>(j)]};
            const double closed =
                SinglePair(two, 1, 0, Mcl(gdTamuraNei, c.Component, c.Alpha, c.Hetero));
            // Either model name must lead to the same distance here. The tolerance is relative,
            // since one side is the result of an iteration.
            for (TDistType model : {gdMCL, gdTamuraNei}) {
                const TRun r = RunMcl(two, Mcl(model, c.Component, c.Alpha, c.Hetero));
                EXPECT_NEAR(r.D[1][0], closed, 2e-7 * closed);
            }
        }
}

// Many sequences: the shared ratios and every distance are those that
// SciPy finds maximising the same composite likelihood.
TEST(CompositeLikelihood, ManySequencesMaximiseTheCompositeLikelihood)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("mcl_simulated.fasta"));
    const auto rows = ReadCsvRows(QStringLiteral("mcl_references.csv"));
    for (const char *form : {"plain", "gamma"}) {
        SCOPED_TRACE(form);
        double alpha = 0.0;
        int checked = 0;
        TRun r;
        // Columns are form, gamma parameter, k1, k2, the two sequence indices and the distance.
        // The first four repeat on each row of a form.
        for (const QStringList &row : rows) {
            if (row[0] != QLatin1String(form))
                continue;
            // The estimation runs once per form, at its first row, which also supplies the
            // parameter; the later rows only look up distances in r.
            if (checked == 0) {
                alpha = row[1].toDouble();
                r = RunMcl(data, Mcl(gdMCL, gdNone, alpha));
                EXPECT_NEAR(r.K1, row[2].toDouble(), 1e-6 * row[2].toDouble());
                EXPECT_NEAR(r.K2, row[3].toDouble(), 1e-6 * row[3].toDouble());
            }
            const int i = row[4].toInt(), j = row[5].toInt();
            const double peer = row[6].toDouble();
            EXPECT_NEAR(r.D[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], peer,
                        1e-6 * peer)
                << i << "," << j;
            ++checked;
        }
        // Ten sequences make 10 * 9 / 2 = 45 pairs. Without this count, a reference file lacking
        // the form would let the test pass with nothing compared.
        EXPECT_EQ(checked, 45);
    }
}

// The Newton steps use analytic derivatives of the pair's terms; each
// agrees with central differences of the log-likelihood in every form.
TEST(CompositeLikelihood, DerivativesAgreeWithDifferences)
{
    for (double alpha : {0.0, 0.6}) {
        for (bool hetero : {false, true}) {
            SCOPED_TRACE(testing::Message() << "alpha " << alpha << " hetero " << hetero);
            TCompositeLikelihood m(2, 500, hetero, alpha);
            // Each row sums to 1, and the rows differ so that the heterogeneous form does not
            // collapse into the homogeneous one.
            m.SeqFreqs(0) = {0.30, 0.25, 0.20, 0.25};
            m.SeqFreqs(1) = {0.22, 0.31, 0.27, 0.20};
            m.Pair(1, 0) = {0.06, 0.08, 0.05, 0.0};
            // Frequencies averaged by an estimation of nothing to move.
            m.Pair(1, 0).T = 0.0;
            // The estimation reaches its surroundings through these callbacks. With two sequences
            // only row 1 has a pair below the diagonal, so RunRows calls the job once, on this
            // thread; the others do nothing, so the run neither reports nor stops.
            TCompositeLikelihood::THost host;
            host.RunRows = [](const std::function<void(int)> &AJob, bool) { AJob(1); };
            host.Status = [](const QString &) {};
            host.Percent = [](int) {};
            host.CheckStop = [] {};
            TCompositeLikelihood fresh = m;
            // Only the mean frequencies matter afterwards: PairTerms receives t, k1 and k2 as
            // arguments, so the estimated values do not enter the checks.
            fresh.Estimate(host); // sets the mean frequencies
            const double t = 0.07, k1 = 2.5, k2 = 4.0, h = 1e-5;
            auto L = [&](double a, double b, double c) { return fresh.PairTerms(1, 0, a, b, c).L; };
            const auto x = fresh.PairTerms(1, 0, t, k1, k2);
            EXPECT_NEAR(x.Gt, (L(t + h, k1, k2) - L(t - h, k1, k2)) / (2 * h), 1e-5);
            // Dividing by h * h = 1e-10 magnifies rounding in L: an error of 1e-16 becomes 1e-6.
            // Second derivatives therefore get a relative tolerance, looser than the absolute one
            // for the first derivatives.
            EXPECT_NEAR(x.Ht, (L(t + h, k1, k2) - 2 * x.L + L(t - h, k1, k2)) / (h * h),
                        1e-3 * std::fabs(x.Ht));
            EXPECT_NEAR(x.G1, (L(t, k1 + h, k2) - L(t, k1 - h, k2)) / (2 * h), 1e-6);
            EXPECT_NEAR(x.H1, (L(t, k1 + h, k2) - 2 * x.L + L(t, k1 - h, k2)) / (h * h),
                        1e-3 * std::fabs(x.H1) + 1e-6);
            EXPECT_NEAR(x.G2, (L(t, k1, k2 + h) - L(t, k1, k2 - h)) / (2 * h), 1e-6);
            EXPECT_NEAR(x.H2, (L(t, k1, k2 + h) - 2 * x.L + L(t, k1, k2 - h)) / (h * h),
                        1e-3 * std::fabs(x.H2) + 1e-6);
        }
    }
}

// The blocks are independent of each other, and the trace names the one that failed.
TEST(CompositeLikelihood, EdgeCases)
{
    {
        SCOPED_TRACE("identical sequences");
        const TTestAlignment a = Texts({"ACGTTGCAAC", "ACGTTGCAAC", "ACGTTGCAAC"});
        // The total and both of its parts must be exactly 0; a small remainder from the iteration
        // would fail.
        for (TDistType part : {gdNone, gdNucTsOnly, gdNucTvOnly}) {
            const TRun r = RunMcl(a, Mcl(gdMCL, part));
            EXPECT_EQ(r.D[1][0], 0.0);
            EXPECT_EQ(r.D[2][0], 0.0);
            EXPECT_EQ(r.D[2][1], 0.0);
        }
    }
    {
        SCOPED_TRACE("purines only");
        const TTestAlignment a = Texts({"AAGGAGAGGA", "AGGGAGAAGA", "GAGGAGAGAA"});
        // Abort is off so that the run returns and both the ratio k2 and the matrix can be looked
        // at; the same request is repeated below with abort on to see the error.
        const TRun r = RunMcl(a, Mcl(gdMCL, gdNucRatioTsTv), 0, false);
        EXPECT_EQ(r.K2, 1.0); // no pyrimidine: nothing moves it from its start
        // The sequences differ by A/G transitions, so the distance itself can still be estimated
        // although its ratio of transitions to transversions cannot.
        EXPECT_GT(RunMcl(a, Mcl(gdMCL)).D[1][0], 0.0);
        // No transversion can happen: no ratio, and no number standing for one.
        EXPECT_EQ(r.D[1][0], TSeqDistBase::InvalidDist);
        EXPECT_EQ(r.D[2][1], TSeqDistBase::InvalidDist);
        try {
            RunMcl(a, Mcl(gdMCL, gdNucRatioTsTv));
            ADD_FAILURE() << "no error";
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("no transversional differences")));
        }
    }
    {
        SCOPED_TRACE("pair without common sites");
        // The first sequence covers sites 1 to 4 and the last sites 5 to 9, so only this pair has
        // no overlap. The message counts sequences from 1 and names the later one first.
        const TTestAlignment a = Texts({"ACGT-----", "ACGTACGTA", "ACGTACGTA", "----ACGTA"});
        // Asking merely for the number of common sites is no way round: that also raises the error
        // instead of returning 0.
        for (TDistType part : {gdNone, gdCommonSites}) {
            try {
                RunMcl(a, Mcl(gdMCL, part));
                ADD_FAILURE() << "no error";
            } catch (const EVexaError &e) {
                EXPECT_EQ(e.helpContext(), ErrorCodeNoCommonSites);
                EXPECT_TRUE(e.message().startsWith(
                    QStringLiteral("No common sites found for the sequence pair (4,1). If")))
                    << e.message().toStdString();
            }
        }
    }
    {
        SCOPED_TRACE("common sites");
        // Each sequence has one gap, each at a different site, so every pair loses two of eight
        // sites. Dropping gapped sites across all sequences would leave 5 instead.
        const TTestAlignment a = Texts({"ACGT-CGT", "ACGTACG-", "AC-TACGT"});
        const TRun r = RunMcl(a, Mcl(gdMCL, gdCommonSites));
        EXPECT_EQ(r.D[1][0], 6.0);
        EXPECT_EQ(r.D[2][0], 6.0);
        EXPECT_EQ(r.D[2][1], 6.0);
    }
    {
        SCOPED_TRACE("another model or component");
        // The sequences have no gaps and differ at one site of eight, so it is the requested model
        // or component that is refused.
        const TTestAlignment a = Texts({"ACGTACGT", "ACGTACGA"});
        EXPECT_THROW(RunMcl(a, Mcl(gdKimura2para)), EVexaError);
        EXPECT_THROW(RunMcl(a, Mcl(gdMCL, gdSynOnly)), EVexaError);
    }
    {
        SCOPED_TRACE("ratios capped");
        // Only transitions among many sites, few transversions: the ratios
        // run to the cap and no further.
        QString a, b, c;
        // Both replacement blocks contain transitions only. GTAC changes all four bases and is
        // used in 67 of the 200 blocks; GCAT changes two and is used in 50.
        for (int k = 0; k < 200; ++k) {
            a += QStringLiteral("ACGT");
            b += k % 3 == 0 ? QStringLiteral("GTAC") : QStringLiteral("ACGT");
            c += k % 4 == 0 ? QStringLiteral("GCAT") : QStringLiteral("ACGT");
        }
        // Turns the first site into A against T, the one transversion between a and b. Without it
        // there would be none at all.
        b[0] = QLatin1Char('T');
        TTestAlignment s;
        s.Codes = {NucleotideCodesOf(a), NucleotideCodesOf(b), NucleotideCodesOf(c)};
        const TRun r = RunMcl(s, Mcl());
        EXPECT_LE(r.K1, 1000.0);
        EXPECT_LE(r.K2, 1000.0);
        EXPECT_GT(r.D[1][0], 0.0);
    }
}

TEST(CompositeLikelihood, ResultsDoNotDependOnTheThreadCount)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("woodmouse.fasta"));
    for (bool hetero : {false, true}) {
        const TRun one = RunMcl(data, Mcl(gdMCL, gdNone, 0.5, hetero), 1);
        const TRun three = RunMcl(data, Mcl(gdMCL, gdNone, 0.5, hetero), 3);
        // Equality is exact on purpose. Floating-point sums change with the order of their terms,
        // so the contributions of the pairs to the shared ratios must be combined in an order that
        // thread timing cannot alter.
        EXPECT_EQ(one.K1, three.K1);
        EXPECT_EQ(one.K2, three.K2);
        for (std::size_t i = 1; i < one.D.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_EQ(one.D[i][j], three.D[i][j]);
    }
}

// Progress answers false until call number StopAt and true from then on; with StopAt left at 0 the
// very first call answers true. Statuses keeps the values and drops their names.
struct TStopAfter : IDistProgress
{
    int Calls = 0;
    int StopAt = 0;
    QStringList Statuses;
    void SetStatus(const QString &, const QString &AValue) override { Statuses << AValue; }
    bool Progress(int) override { return ++Calls >= StopAt; }
};

TEST(CompositeLikelihood, ReportsItsStepsAndStops)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("mcl_simulated.fasta"));
    TDoubleMatrix d = NewDistMatrix(static_cast<int>(data.Codes.size()), false);
    TNucDist engine;
    engine.SetDistOptions(Mcl(gdMCL, gdNone, 1.0));
    engine.SetSequences(&data.Codes);
    engine.SetNoOfSites(static_cast<int>(data.Codes[0].size()));
    engine.SetDistMatrix(&d);
    TStopAfter progress;
    // Far more calls than expected from this run, so the list of steps is complete.
    progress.StopAt = 1000000;
    engine.SetRuntimeProgress(&progress);
    engine.ComputeDistancesSE();
    // The whole list is compared, so a step that is repeated, missing or out of order fails.
    EXPECT_EQ(progress.Statuses,
              (QStringList{QStringLiteral("Computing TN distances"),
                           QStringLiteral("Updating distance matrix"),
                           QStringLiteral("Iterating distances"), QStringLiteral("Finalizing")}));
    // The flag is raised before the run starts, so the outcome does not depend on timing. The
    // engine holds its address, so it must outlive the call.
    std::atomic<bool> stop{true};
    engine.SetStopButton(&stop);
    EXPECT_THROW(engine.ComputeDistancesSE(), EVexaStopped);
}

// Name and value go into one list, so the order between different status rows can be checked.
// Progress never asks for a stop.
struct TRecordedSteps : IDistProgress
{
    QStringList Rows; // "name: value"
    std::vector<int> Percents;
    void SetStatus(const QString &AName, const QString &AValue) override
    {
        Rows << AName + QStringLiteral(": ") + AValue;
    }
    bool Progress(int APercent) override
    {
        Percents.push_back(APercent);
        return false;
    }
};

TEST(CompositeLikelihood, ABootstrapShowsItsReplicatesNotTheStepsOfEach)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("mcl_simulated.fasta"));
    TDoubleMatrix d = NewDistMatrix(static_cast<int>(data.Codes.size()), false);
    TDoubleMatrix v = NewDistMatrix(static_cast<int>(data.Codes.size()), false);
    TNucDist engine;
    TDistOptions options = Mcl(gdMCL, gdNone, 1.0);
    options.VarType = gdBootstrapVar;
    options.BootReps = 20;
    options.RandSeed = 7;
    engine.SetDistOptions(options);
    engine.SetSequences(&data.Codes);
    engine.SetNoOfSites(static_cast<int>(data.Codes[0].size()));
    engine.SetDistMatrix(&d);
    engine.SetVarMatrix(&v);
    TRecordedSteps steps;
    engine.SetRuntimeProgress(&steps);
    engine.ComputeDistancesSE();
    // indexOf gives -1 when the row is missing. The two assertions rule that out for both ends
    // before the loop uses them as indices.
    const qsizetype first = steps.Rows.indexOf(QStringLiteral("Bootstrap Rep #: 1/20"));
    const qsizetype last = steps.Rows.indexOf(QStringLiteral("Bootstrap Rep #: 20/20"));
    ASSERT_GE(first, 0) << steps.Rows.join(u'\n').toStdString();
    ASSERT_GT(last, first);
    // The status row says what the replicates compute before the first of them.
    const qsizetype named =
        steps.Rows.lastIndexOf(QStringLiteral("Status: Computing Distances SE"));
    EXPECT_GE(named, 0) << steps.Rows.join(u'\n').toStdString();
    EXPECT_LT(named, first);
    // Every replicate runs an estimation that has steps of its own; none of them may appear
    // between the first and the last replicate row.
    for (qsizetype k = first; k <= last; ++k)
        EXPECT_TRUE(steps.Rows[k].startsWith(QStringLiteral("Bootstrap Rep #"))) << k;
    // The bar follows the replicates: it never falls back.
    ASSERT_FALSE(steps.Percents.empty());
    // Equal neighbours count as sorted, so a percentage may repeat; only a drop fails.
    EXPECT_TRUE(std::is_sorted(steps.Percents.begin(), steps.Percents.end()))
        << ::testing::PrintToString(steps.Percents) << steps.Rows.join(u'|').toStdString();
}

} // namespace

// The substitution-pattern estimates ask for no pairwise or mean output: the
// run must still fit the pattern, the same as a pairwise run does.
TEST(CompositeLikelihood, APatternRunWithoutAnOutputScopeFitsThePattern)
{
    const TTestAlignment data = ReadTestAlignment(QStringLiteral("woodmouse.fasta"));
    const TRun pairwise = RunMcl(data, Mcl());
    TDistOptions none = Mcl();
    // Nothing but the output scope differs from the run above, and only the ratios are compared,
    // since they are what this kind of run is for.
    none.ComputationType = gdNone;
    const TRun pattern = RunMcl(data, none);
    EXPECT_DOUBLE_EQ(pattern.K1, pairwise.K1);
    EXPECT_DOUBLE_EQ(pattern.K2, pairwise.K2);
}
