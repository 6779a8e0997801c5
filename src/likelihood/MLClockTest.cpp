/*
 * Runs a likelihood-ratio test of a molecular clock by fitting the analyzer's user tree twice,
 * first free of the clock and then with it. Both fits go through the same analyzer, so the numbers
 * of the first are copied out before the second begins. The two log likelihoods give the
 * statistic, the statistic and the degrees of freedom give the p-value, and these are formatted as
 * texts for the caller. Failures are raised as exceptions, from the checks on the tree through to
 * those on the statistic and the degrees of freedom.
 */
#include "likelihood/MLClockTest.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaSpecialFunctions.h"
#include "foundation/VexaStatTests.h"
#include "likelihood/MLTree.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"

double ClockTestStatistic(double ALnLWithoutClock, double ALnLWithClock)
{
    double X = ALnLWithoutClock - ALnLWithClock;
    // The clock fit is the constrained one, so it can come out ahead only by imprecise
    // optimisation: -1000.0 without and -999.9 with the clock give X = -0.1, which becomes 0.
    if (X < 0.0 && PercentDifference(ALnLWithoutClock, ALnLWithClock) < 3.0)
        X = 0.0;
    if (X < 0.0)
        throw EVexaError(
            QStringLiteral("Calculation error: Test statistic cannot be negative (was %1)")
                .arg(FormatFixed(X, 3)));
    return X;
}

double ClockTestPValue(double AStatistic, int ADegreesOfFreedom)
{
    if (ADegreesOfFreedom < 1)
        throw EVexaError(
            QStringLiteral(
                "The molecular clock test needs at least two ingroup taxa (the test has %1 "
                "degrees of freedom).")
                .arg(ADegreesOfFreedom));
    // X is the plain difference of log likelihoods, not twice it. The chi-square tail of 2X is
    // Q(df/2, 2X/2), so the factor cancels: X = 1.92 with df = 1 gives p of about 0.05.
    return GammaQ(ADegreesOfFreedom * 0.5, AStatistic);
}

TMLClockTestTexts ClockTestTexts(const TModelInfo &AWithout, const TModelInfo &AWith,
                                 int ADegreesOfFreedom, double APValue)
{
    TMLClockTestTexts texts;
    texts.LogLikelihoodWithClock = FormatFixed(AWith.LnL, 3);
    texts.LogLikelihoodWithoutClock = FormatFixed(AWithout.LnL, 3);
    texts.InvarWithClock = FormatFixed(AWith.Invar, 2);
    texts.GammaWithClock = FormatFixed(AWith.Gamma, 3);
    texts.InvarWithoutClock = FormatFixed(AWithout.Invar, 2);
    texts.GammaWithoutClock = FormatFixed(AWithout.Gamma, 2);
    texts.FullModelName = AWithout.FullName;
    texts.DegreesOfFreedom = QString::number(ADegreesOfFreedom);
    texts.MolecularClockTest = FormatExponent(APValue, 4);
    return texts;
}

void RunMolecularClockTest(TMLTreeAnalyzer &AAnalyzer, bool AOptimizeParams, double AMaxRateRatio,
                           const QStringList &ANames, const QStringList &ALabels,
                           TMLClockTestRun &ARun, const std::function<void()> &AOnClockStep)
{
    TTreeData *initTree = AAnalyzer.GetInitTree();
    if (!initTree)
        throw EVexaError(QStringLiteral("The molecular clock test needs a user tree."));
    if (initTree->NoOfOutgroupMembers() == 0)
        throw EVexaError(QStringLiteral(
            "Molecular clock test requires that an outgroup is defined but it is not. "
            "Aborting analysis."));
    initTree->SetIsSE(true);
    initTree->SetIsStats(false);
    AAnalyzer.OptimizeMessage = QStringLiteral("Optimizing user tree");
    AAnalyzer.MakeInitialBLens();
    AAnalyzer.Initialize();
    if (AOptimizeParams)
        AAnalyzer.Optimize();
    else
        AAnalyzer.OptimizeBLens();
    AAnalyzer.CheckAbort();
    if (!AAnalyzer.GetMLTree())
        throw EVexaError(
            QStringLiteral("The molecular clock test could not build its likelihood tree."));
    const int n = AAnalyzer.GetNoOfSeqs();
    ARun.UserTree = std::make_unique<TTreeData>(n, true, true, false);
    AAnalyzer.GetTreeData(*ARun.UserTree);
    // The outgroup marks are carried over by sequence index, before the clock tree is assigned
    // from this one.
    for (int j = 0; j < n; ++j)
        ARun.UserTree->SetIsOutgroupMember(j, initTree->IsOutgroupMember(j));

    auto without = std::make_unique<TModelInfo>();
    AAnalyzer.GetModelInfo(*without);
    // A copy is kept because the list takes over the object on the next line and leaves the
    // pointer null.
    const TModelInfo W = *without;
    AAnalyzer.ModelInfoList.Add(std::move(without));

    if (AOnClockStep)
        AOnClockStep();
    // Set only once the free fit is recorded in W; it is still set on return.
    AAnalyzer.IsGlobalClock = true;
    auto clock = std::make_unique<TTreeData>(n, true, true, false);
    clock->Assign(*ARun.UserTree);
    std::unique_ptr<QStringList> table;
    AAnalyzer.MakeDatreeAndExport(*clock, table, ANames, ALabels, AMaxRateRatio);

    auto with = std::make_unique<TModelInfo>();
    AAnalyzer.GetModelInfo(*with);
    const TModelInfo C = *with;
    AAnalyzer.ModelInfoList.Add(std::move(with));

    // A ClockResult of 1 leaves no degree of freedom, and ClockTestPValue then raises.
    const int df = AAnalyzer.ClockResult - 1;
    const double X = ClockTestStatistic(W.LnL, C.LnL);
    const double p = ClockTestPValue(X, df);
    // Stored only after the statistic and p-value were computed without raising; an earlier
    // failure leaves at most UserTree replaced in ARun.
    ARun.ClockTree = std::move(clock);
    ARun.Table = std::move(table);
    ARun.DegreesOfFreedom = df;
    ARun.Statistic = X;
    ARun.PValue = p;
    ARun.Texts = ClockTestTexts(W, C, df, p);
}
