#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMLTreeAnalyzer;
class TModelInfo;
class TTreeData;

// The published texts of one molecular clock test.
struct TMLClockTestTexts
{
    QString LogLikelihoodWithClock, LogLikelihoodWithoutClock;
    QString InvarWithClock, GammaWithClock, InvarWithoutClock, GammaWithoutClock;
    QString FullModelName, DegreesOfFreedom, MolecularClockTest;
};

// The likelihood-ratio statistic ln L without clock - ln L with clock. A
// negative value within 3 percent of the two is a rounding matter and gives
// 0; beyond that it raises "Calculation error: Test statistic cannot be
// negative (was ...)".
double ClockTestStatistic(double ALnLWithoutClock, double ALnLWithClock);
// The upper chi-square tail of 2 AStatistic with ADegreesOfFreedom; raises
// EVexaError for fewer than one degree of freedom.
double ClockTestPValue(double AStatistic, int ADegreesOfFreedom);
// The texts of a test from the two fits (W without, C with clock).
TMLClockTestTexts ClockTestTexts(const TModelInfo &AWithout, const TModelInfo &AWith,
                                 int ADegreesOfFreedom, double APValue);

// What a finished test leaves: the clock tree, its result table and the texts.
struct TMLClockTestRun
{
    std::unique_ptr<TTreeData> UserTree;
    std::unique_ptr<TTreeData> ClockTree;
    std::unique_ptr<QStringList> Table;
    TMLClockTestTexts Texts;
    int DegreesOfFreedom = 0;
    double Statistic = 0.0;
    double PValue = 1.0;
};

// The test on an analyzer built over the user tree with its outgroup marked:
// the tree is optimised without a clock (branch lengths and, with
// AOptimizeParams, the model's parameters), then under a strict clock over
// the ingroup; the analyzer's ModelInfoList ends with the two fits. A stop
// raises EVexaStopped, a failure EVexaError; ARun is complete only when the
// call returns. AOnClockStep, when given, is told as the clock fit begins.
void RunMolecularClockTest(TMLTreeAnalyzer &AAnalyzer, bool AOptimizeParams, double AMaxRateRatio,
                           const QStringList &ANames, const QStringList &ALabels,
                           TMLClockTestRun &ARun, const std::function<void()> &AOnClockStep = {});
