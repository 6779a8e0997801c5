#pragma once

#include "datamodel/DistPack.h"
#include "foundation/ProcessTypes.h"

#include <QString>
#include <QStringList>
#include <utility>

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <vector>

// Tajima's relative rate test of three sequences and Tajima's test of
// neutrality, over prepared sequences: one code per site, A 0, T 1, C 2,
// G 3 and 4 for anything else (amino acids 0 to 19, 20 for anything else).

// Receives the percent done after each site; true asks to stop.
using TSitePercent = std::function<bool(int APercent)>;

// Site counts of the relative rate test; C is the outgroup.
struct TRelativeRateCounts
{
    std::int64_t m_iii = 0; // A = B = C
    std::int64_t m_ijj = 0; // B = C, A differs: unique change in A
    std::int64_t m_iji = 0; // A = C, B differs
    std::int64_t m_iij = 0; // A = B, C differs
    std::int64_t m_ijk = 0; // all three differ
    // With transitions and transversions apart: m_ijj by the pair A-C,
    // m_iji by B-C, m_iij by A-C.
    std::int64_t ts_ijj = 0, ts_iji = 0, ts_iij = 0;
    std::int64_t tv_ijj = 0, tv_iji = 0, tv_iij = 0;
};

struct TRelativeRateResult
{
    TRelativeRateCounts Counts;
    bool SplitCounting = false;
    double ChiSquare = 0.0;
    int DegFreedom = 0;
    double P = 0.999999;
};

// A and G, or C and T (in either order).
bool IsTransitionPair(std::uint8_t X, std::uint8_t Y);

// Counts the first ANoOfSites sites of A, B and C; with ASplit also the
// transitions and transversions apart. A stop raises EVexaStopped.
TRelativeRateCounts CountRelativeRateSites(const QByteArray &A, const QByteArray &B,
                                           const QByteArray &C, int ANoOfSites, bool ASplit,
                                           const TSitePercent &APercent = {});
// Simple counting (one degree of freedom) for gdAll and for amino acids;
// otherwise split counting with one degree of freedom for the transitions
// (gdNucTsOnly, gdNucSeparateTsTv) and one for the transversions
// (gdNucTvOnly, gdNucSeparateTsTv). P is the chi-square tail, 0.999999 for
// a statistic below 1e-6 and at most 0.999999999.
bool IsSplitRateCounting(TDistType AComponent, bool AIsAmino);
TRelativeRateResult TajimaRelativeRateTest(const TRelativeRateCounts &ACounts, TDistType AComponent,
                                           bool AIsAmino);

struct TNeutralityResult
{
    int NoOfSeqs = 0;
    int NoOfSites = 0;
    std::int64_t S = 0;           // segregating sites
    std::int64_t Differences = 0; // pairwise differences summed over sites
    double pS = 0.0, Pi = 0.0;    // per site
    double a1 = 0.0, a2 = 0.0;
    double Theta = 0.0;
    double Difference = 0.0; // L pi - S / a1
    double SE = 0.0;
    bool DComputable = false;
    double D = 0.0;
};

// Pairs where either residue is the other-symbol code (4, or 20 for amino
// acids) are skipped at that site. Needs two sequences and a site; a stop
// raises EVexaStopped.
TNeutralityResult TajimaNeutralityTest(const std::vector<QByteArray> &ASequences, int ANoOfSites,
                                       bool AIsAmino, const TSitePercent &APercent = {});

// The maximum composite likelihood estimates of the nucleotide engine: the
// purine and pyrimidine transition rates relative to transversions and the
// base frequencies.
struct TMCLEstimates
{
    double k1 = 0.0, k2 = 0.0;
    double fA = 0.0, fT = 0.0, fC = 0.0, fG = 0.0;
};

// The page variables of the substitution pattern (AOperation
// dtdoMCLComputePattern) or the transition/transversion bias
// (dtdoMCLTsTvBias): k1, k2, FreqA..FreqG, Qxy for x != y, Qaa..Qgg, R,
// MCLType and Title, in that order. Raises when no substitution has a rate.
std::vector<std::pair<QString, QString>> MCLPatternVariables(const TMCLEstimates &AEstimates,
                                                             TDistTreeDlgOption AOperation);

// Name and text pairs, in the order a page or a summary takes them.
using TTextPairs = std::vector<std::pair<QString, QString>>;

// The data described on the pages: "nucleotide" or "amino acid", and the
// codon positions included (empty when not told).
struct TTestPageData
{
    bool IsAmino = false;
    QString IncludedPositions;
};

// The relative rate test's page variables and summary values; ANames are
// the names of A, B and the outgroup C.
TTextPairs RelativeRatePageVariables(const TRelativeRateResult &AResult, TDistType AComponent,
                                     const QStringList &ANames, int ANoOfSites,
                                     const TTestPageData &AData);
TTextPairs RelativeRateSummaryValues(const TRelativeRateResult &AResult, TDistType AComponent,
                                     const QStringList &ANames);
// Tajima's test of neutrality.
TTextPairs NeutralityPageVariables(const TNeutralityResult &AResult, const TTestPageData &AData);
TTextPairs NeutralitySummaryValues(const TNeutralityResult &AResult);

// Where the test launchers' result pages go: a new page window showing
// AHtml under ATitle, whose help opens the page of AHelpContext. The
// result-page layer registers it at start-up; without one a finished test
// says that its page cannot be shown.
using TTestResultPageViewer =
    std::function<void(const QString &ATitle, const QString &AHtml, int AHelpContext)>;
TTestResultPageViewer SetTestResultPageViewer(TTestResultPageViewer AViewer);

// The text of check 4511 of the neutrality, disparity and MCL analyses.
QString FewerThanTenSitesText();

// ProcessTajimaClockTestCommands, ProcessTajimaNeutralityCommands,
// ProcessPatternHomogeneityCommands and ProcessMCLCommands
// (AnalysisLaunchers.h) run in the main thread: the Tajima tests and the
// MCL estimates end in a result page, the composition and disparity
// analyses in the matrix explorer. Each reports its failures itself.
