/*
 * Computes and shows Tajima's relative rate test, Tajima's neutrality test, the composition and
 * disparity analyses and the MCL substitution pattern. The first half is free of windows and
 * records: it turns coded sequences into counts, counts into statistics, and statistics into name
 * and value pairs. The launchers in the second half create a record, take the options, prepare the
 * sites, compute, and then pass the pairs to a page template and, for the two Tajima tests, to the
 * summary. The disparity analyses and the MCL pattern run a distance engine instead, and the
 * former show a matrix rather than a page. A page can be shown only after a page viewer has been
 * installed.
 */
#include "launch/run/TestLaunchers.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaSpecialFunctions.h"

#include <array>
#include <cmath>

namespace {

// The order A, T, C, G is also the index order of the letters and frequencies in
// MCLPatternVariables, so the two have to change together.
constexpr std::uint8_t NucA = 0, NucT = 1, NucC = 2, NucG = 3;
// The code that the neutrality test leaves out of its tallies, one for each kind of data.
constexpr std::uint8_t NucOther = 4, AminoOther = 20;

double Chi(std::int64_t X, std::int64_t Y)
{
    // The statistic is (X - Y)² / (X + Y): 10 against 4 gives 36 / 14 = 2.571. Two zero counts
    // give 0, which avoids dividing zero by zero.
    const double sum = double(X) + double(Y);
    if (sum == 0.0)
        return 0.0;
    const double diff = double(X) - double(Y);
    return diff * diff / sum;
}

void ReportSite(const TSitePercent &APercent, int ASite, int ANoOfSites)
{
    // ASite counts from 0, so site 199 of 200 reports 99 and the loop itself does not reach 100. A
    // true answer means that the user wants to stop, and raising it leaves the counting loop at
    // once. Without a callback the count runs silently.
    if (APercent && APercent(int(std::floor(double(ASite) / double(ANoOfSites) * 100.0))))
        RaiseUserStopped();
}

} // namespace

bool IsTransitionPair(std::uint8_t X, std::uint8_t Y)
{
    // Equal codes and codes above 3 answer false. Callers ask only about two residues that differ,
    // and count a false answer as a transversion.
    return (X == NucA && Y == NucG) || (X == NucG && Y == NucA) || (X == NucC && Y == NucT) ||
           (X == NucT && Y == NucC);
}

TRelativeRateCounts CountRelativeRateSites(const QByteArray &A, const QByteArray &B,
                                           const QByteArray &C, int ANoOfSites, bool ASplit,
                                           const TSitePercent &APercent)
{
    // The loop reads every row up to ANoOfSites, so a shorter row would be read past its end.
    // Longer rows are accepted and their tail is ignored.
    if (A.size() < ANoOfSites || B.size() < ANoOfSites || C.size() < ANoOfSites)
        throw EVexaError(QStringLiteral(
            "The three sequences of the relative rate test are shorter than the sites."));
    TRelativeRateCounts n;
    for (int s = 0; s < ANoOfSites; ++s) {
        // The cast makes the codes unsigned, since plain char may be signed.
        const auto a = std::uint8_t(A[s]), b = std::uint8_t(B[s]), c = std::uint8_t(C[s]);
        // The letters of a counter stand for sequences A, B and C in that order, and equal letters
        // mean equal residues. Equality of all three is tested first, so each later branch knows
        // that exactly one sequence differs. With G, A, A the site goes to m_ijj, where A is the
        // odd one.
        if (a == b && b == c)
            ++n.m_iii;
        else if (b == c) {
            ++n.m_ijj;
            // B and C are equal here, so comparing A with either gives the same answer. G against
            // A is a transition and raises ts_ijj; with ASplit the two parts of a pattern add up
            // to its m_ counter.
            if (ASplit)
                ++(IsTransitionPair(a, c) ? n.ts_ijj : n.tv_ijj);
        } else if (a == c) {
            ++n.m_iji;
            if (ASplit)
                ++(IsTransitionPair(b, c) ? n.ts_iji : n.tv_iji);
        } else if (a == b) {
            // The outgroup is the odd one. These sites are counted for display, but they do not
            // enter the chi-square.
            ++n.m_iij;
            if (ASplit)
                ++(IsTransitionPair(a, c) ? n.ts_iij : n.tv_iij);
        } else
            ++n.m_ijk;
        ReportSite(APercent, s, ANoOfSites);
    }
    return n;
}

bool IsSplitRateCounting(TDistType AComponent, bool AIsAmino)
{
    // The launcher asks this when it counts and the test asks it again when it evaluates. Both
    // need the same answer, because the split counters are filled only when ASplit was set during
    // counting.
    return !AIsAmino && AComponent != gdAll;
}

TRelativeRateResult TajimaRelativeRateTest(const TRelativeRateCounts &ACounts, TDistType AComponent,
                                           bool AIsAmino)
{
    TRelativeRateResult r;
    r.Counts = ACounts;
    r.SplitCounting = IsSplitRateCounting(AComponent, AIsAmino);
    if (!r.SplitCounting) {
        // Under equal rates, changes unique to A and to B should be about as frequent, so only
        // m_ijj and m_iji are compared. Counts of 10 and 4 give 2.571 with one degree of freedom.
        r.ChiSquare = Chi(ACounts.m_ijj, ACounts.m_iji);
        r.DegFreedom = 1;
    } else {
        // For separate counting both blocks run and their terms add up. Transitions 6 against 2
        // give 2, transversions 4 against 2 give 0.667, so the sum is 2.667 with two degrees of
        // freedom.
        if (AComponent == gdNucTsOnly || AComponent == gdNucSeparateTsTv) {
            r.ChiSquare += Chi(ACounts.ts_ijj, ACounts.ts_iji);
            ++r.DegFreedom;
        }
        if (AComponent == gdNucTvOnly || AComponent == gdNucSeparateTsTv) {
            r.ChiSquare += Chi(ACounts.tv_ijj, ACounts.tv_iji);
            ++r.DegFreedom;
        }
    }
    // P is the upper tail of the chi-square distribution, GammaQ(df / 2, chi / 2). For 2.667 with
    // two degrees of freedom that is exp(-1.333), about 0.264. Values near zero skip the function
    // and get a fixed P, and the cap in the other branch keeps P below 1 as well.
    if (r.ChiSquare < 1e-6)
        r.P = 0.999999;
    else
        r.P = std::min(GammaQ(r.DegFreedom * 0.5, r.ChiSquare * 0.5), 0.999999999);
    return r;
}

TNeutralityResult TajimaNeutralityTest(const std::vector<QByteArray> &ASequences, int ANoOfSites,
                                       bool AIsAmino, const TSitePercent &APercent)
{
    const int n = int(ASequences.size());
    // One sequence would make a1 an empty sum and n - 1 zero, and no sites would make L zero; all
    // three are divisors below.
    if (n < 2 || ANoOfSites < 1)
        throw EVexaError(QStringLiteral(
            "Tajima's test of neutrality needs at least two sequences and one site."));
    for (const QByteArray &seq : ASequences) {
        if (seq.size() < ANoOfSites)
            throw EVexaError(QStringLiteral(
                "The sequences of Tajima's test of neutrality are shorter than the sites."));
    }
    const std::uint8_t other = AIsAmino ? AminoOther : NucOther;
    TNeutralityResult r;
    r.NoOfSeqs = n;
    r.NoOfSites = ANoOfSites;
    // Pairs of differing residues at a site: all pairs of comparable
    // residues less those of equal residues, counted from the states' tallies.
    std::array<std::int64_t, 256> tally{};
    for (int s = 0; s < ANoOfSites; ++s) {
        // The tally has a place for each possible byte, so no code needs a range check. It is
        // cleared for each site.
        tally.fill(0);
        std::int64_t valid = 0;
        for (const QByteArray &seq : ASequences) {
            const auto x = std::uint8_t(seq[s]);
            if (x != other) {
                ++tally[x];
                ++valid;
            }
        }
        std::int64_t same = 0;
        // A state held by c sequences makes c(c - 1) / 2 equal pairs. For A, A, G and one left-out
        // residue, valid is 3, which gives 3 pairs, 1 of them equal and 2 differing.
        for (std::int64_t c : tally)
            same += c * (c - 1) / 2;
        const std::int64_t differing = valid * (valid - 1) / 2 - same;
        // A site counts once in S however many of its pairs differ, while Differences takes all of
        // these pairs.
        if (differing > 0)
            ++r.S;
        r.Differences += differing;
        ReportSite(APercent, s, ANoOfSites);
    }
    const double L = ANoOfSites;
    const double dn = n;
    const double S = double(r.S);
    r.pS = S / L;
    // This is the mean number of differences per pair and per site, as n(n - 1) / 2 pairs are
    // compared. With 4 sequences, 100 sites and 12 differences it is 24 / 4 / 3 / 100 = 0.02.
    r.Pi = 2.0 * double(r.Differences) / dn / (dn - 1.0) / L;
    // The sums run to n - 1. Four sequences give a1 = 1 + 1/2 + 1/3 = 1.8333 and a2 = 1 + 1/4 +
    // 1/9 = 1.3611. The cast keeps i * i from overflowing an int.
    for (int i = 1; i < n; ++i) {
        r.a1 += 1.0 / i;
        r.a2 += 1.0 / (double(i) * i);
    }
    r.Theta = r.pS / r.a1;
    // Pi is scaled back to whole sequences, because S / a1 is not per site. With S = 4 the example
    // gives 2 - 2.1818 = -0.1818.
    r.Difference = L * r.Pi - S / r.a1;
    // These constants depend on the number of sequences alone. For four sequences b1 is 0.5556, b2
    // is 0.4259, e1 is about 0.00551 and e2 about 0.00269.
    const double b1 = (dn + 1.0) / 3.0 / (dn - 1.0);
    const double b2 = 2.0 * (dn * dn + dn + 3.0) / 9.0 / dn / (dn - 1.0);
    const double e1 = (r.a1 * b1 - 1.0) / (r.a1 * r.a1);
    const double e2 = (b2 - (dn + 2.0) / (r.a1 * dn) + r.a2 / (r.a1 * r.a1)) / (r.a1 * r.a1 + r.a2);
    // The root of the estimated variance of Difference. With S = 4 it is the root of 0.0220 +
    // 0.0323, about 0.233, so D becomes about -0.78.
    r.SE = std::sqrt(e1 * S + e2 * S * (S - 1.0));
    // With no variable site, or with just two sequences, SE is 0 and the division would have no
    // meaning. D is then left unset, and readers have to check DComputable first, as the page and
    // summary functions do.
    r.DComputable = r.SE > 1e-11;
    if (r.DComputable)
        r.D = r.Difference / r.SE;
    return r;
}

namespace {

// X to ADecimals decimals, halves to even.
double Quantised(double X, int ADecimals)
{
    // With two decimals 0.125 becomes 12.5, is rounded to 12 and gives 0.12, while 0.375 goes from
    // 37.5 to 38 and gives 0.38.
    const double scale = std::pow(10.0, ADecimals);
    return double(RoundHalfToEven(X * scale)) / scale;
}

} // namespace

std::vector<std::pair<QString, QString>> MCLPatternVariables(const TMCLEstimates &AEstimates,
                                                             TDistTreeDlgOption AOperation)
{
    const TMCLEstimates &e = AEstimates;
    // Index 0 to 3 means A, T, C, G here, in rate and in both loops below. The pairs 0-3 and 1-2
    // are therefore the transitions.
    const char letters[4] = {'a', 't', 'c', 'g'};
    const double f[4] = {e.fA, e.fT, e.fC, e.fG};
    // Rates relative to a transversion: k1 for A<->G, k2 for T<->C.
    const auto rate = [&](int X, int Y) {
        if ((X == 0 && Y == 3) || (X == 3 && Y == 0))
            return e.k1;
        if ((X == 1 && Y == 2) || (X == 2 && Y == 1))
            return e.k2;
        return 1.0;
    };
    // The sum of all twelve unscaled entries, which later brings the matrix to a total of 100.
    // With equal frequencies and k1 = k2 = 2 each row adds 0.5 + 0.25 + 0.25 = 1, so qsum is 4.
    double qsum = 0.0;
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            if (x != y)
                qsum += rate(x, y) * f[y];
        }
    }
    // Checked before any entry is made, because each one is divided by qsum. It is zero, for
    // example, when all frequencies are zero.
    if (qsum == 0.0)
        throw EVexaError(
            QStringLiteral("Calculation error! Qsum == 0.  ProcessTestCmds in ProcessMCLCommands"));
    std::vector<std::pair<QString, QString>> vars;
    vars.emplace_back(QStringLiteral("k1"), FloatToStrGeneral(Quantised(e.k1, 3)));
    vars.emplace_back(QStringLiteral("k2"), FloatToStrGeneral(Quantised(e.k2, 3)));
    const char *freqNames[4] = {"FreqA", "FreqT", "FreqC", "FreqG"};
    // Rounding to four decimals before the scaling gives percentages with two: 0.28346 becomes
    // 0.2835 and then 28.35%.
    for (int x = 0; x < 4; ++x)
        vars.emplace_back(QLatin1String(freqNames[x]),
                          FormatFixed(Quantised(f[x], 4) * 100.0, 2) + QLatin1Char('%'));
    for (int x = 0; x < 4; ++x) {
        for (int y = 0; y < 4; ++y) {
            if (x == y)
                continue;
            const QString name =
                QStringLiteral("Q") + QLatin1Char(letters[x]) + QLatin1Char(letters[y]);
            // The rate towards y is weighted by the frequency of y, so the matrix need not be
            // symmetric. In the example with qsum 4 a transition gives 0.5 / 4 = 12.5 and a
            // transversion 6.25; four of the former and eight of the latter make 100.
            vars.emplace_back(name,
                              FloatToStrGeneral(Quantised(rate(x, y) * f[y] / qsum * 100.0, 2)));
        }
    }
    // The diagonal has no rate, but the variables are still set, with a dash as their value.
    for (int x = 0; x < 4; ++x)
        vars.emplace_back(QStringLiteral("Q") + QLatin1Char(letters[x]) + QLatin1Char(letters[x]),
                          QStringLiteral("-"));
    // Transitions over transversions, weighted by the frequencies. Equal frequencies with k1 = k2
    // = 1 give R = 0.5, and k1 = k2 = 2 give R = 1.
    const double r = (e.k1 * e.fA * e.fG + e.k2 * e.fT * e.fC) / ((e.fA + e.fG) * (e.fT + e.fC));
    vars.emplace_back(QStringLiteral("R"), FloatToStrGeneral(Quantised(r, 3)));
    // Both operations yield the same numbers; only the type and the title in the pairs differ.
    const bool bias = AOperation == dtdoMCLTsTvBias;
    vars.emplace_back(QStringLiteral("MCLType"),
                      bias ? QStringLiteral("TsTvBias") : QStringLiteral("Pattern"));
    vars.emplace_back(QStringLiteral("Title"),
                      bias ? QStringLiteral("MCL Transition/Transversion Bias")
                           : QStringLiteral("MCL Substitution Matrix"));
    return vars;
}

namespace {

QString Decimal(std::int64_t AValue)
{
    return QString::number(AValue);
}

// "All differences" and the like, with the component's name.
std::pair<QString, QString> ChangesConsidered(TDistType AComponent)
{
    switch (AComponent) {
    case gdAll:
        return {QStringLiteral("All differences"), QStringLiteral("gdAll")};
    case gdNucTsOnly:
        return {QStringLiteral("Only Transitions"), QStringLiteral("gdNucTsOnly")};
    case gdNucTvOnly:
        return {QStringLiteral("Only Transversions"), QStringLiteral("gdNucTvOnly")};
    case gdNucSeparateTsTv:
        return {QStringLiteral("Transitions and Transversions separated"),
                QStringLiteral("gdNucSeparateTsTv")};
    // Other components are worded differently from gdAll but carry its type name.
    default:
        return {QStringLiteral("All"), QStringLiteral("gdAll")};
    }
}

void AddDataDescription(TTextPairs &AVars, const TTestPageData &AData)
{
    AVars.emplace_back(QStringLiteral("Mode"),
                       AData.IsAmino ? QStringLiteral("amino acid") : QStringLiteral("nucleotide"));
    // Without chosen positions the variable is left out altogether rather than set to an empty
    // text.
    if (!AData.IncludedPositions.isEmpty())
        AVars.emplace_back(QStringLiteral("IncludedPositions"), AData.IncludedPositions);
}

bool CountsTransitions(TDistType AComponent)
{
    // Separate counting answers true here and in CountsTransversions, so the summary then lists
    // both groups of rows. The conditions match those that add the terms in
    // TajimaRelativeRateTest.
    return AComponent == gdNucTsOnly || AComponent == gdNucSeparateTsTv;
}

bool CountsTransversions(TDistType AComponent)
{
    return AComponent == gdNucTvOnly || AComponent == gdNucSeparateTsTv;
}

} // namespace

TTextPairs RelativeRatePageVariables(const TRelativeRateResult &AResult, TDistType AComponent,
                                     const QStringList &ANames, int ANoOfSites,
                                     const TTestPageData &AData)
{
    const TRelativeRateCounts &n = AResult.Counts;
    TTextPairs vars;
    // The first text of each pair is the name under which ShowTestPage assigns the value to the
    // template, so a name can change only together with the template.
    AddDataDescription(vars, AData);
    const auto changes = ChangesConsidered(AComponent);
    vars.emplace_back(QStringLiteral("ChangesConsidered"), changes.first);
    vars.emplace_back(QStringLiteral("ChangeType"), changes.second);
    // value() answers with an empty string when the list is too short, so fewer than three names
    // leave blanks instead of reading past the end.
    vars.emplace_back(QStringLiteral("SequenceA"), ANames.value(0));
    vars.emplace_back(QStringLiteral("SequenceB"), ANames.value(1));
    vars.emplace_back(QStringLiteral("SequenceC"), ANames.value(2));
    vars.emplace_back(QStringLiteral("NoOfSites"), Decimal(ANoOfSites));
    vars.emplace_back(QStringLiteral("m_iii"), Decimal(n.m_iii));
    vars.emplace_back(QStringLiteral("m_ijk"), Decimal(n.m_ijk));
    // Just one of the two sets of variables is passed. A split count passes transitions and
    // transversions whichever component was chosen, unlike the summary, which lists only those in
    // the test.
    if (!AResult.SplitCounting) {
        vars.emplace_back(QStringLiteral("m_ijj"), Decimal(n.m_ijj));
        vars.emplace_back(QStringLiteral("m_iji"), Decimal(n.m_iji));
        vars.emplace_back(QStringLiteral("m_iij"), Decimal(n.m_iij));
    } else {
        vars.emplace_back(QStringLiteral("ts_ijj"), Decimal(n.ts_ijj));
        vars.emplace_back(QStringLiteral("ts_iji"), Decimal(n.ts_iji));
        vars.emplace_back(QStringLiteral("ts_iij"), Decimal(n.ts_iij));
        vars.emplace_back(QStringLiteral("tv_ijj"), Decimal(n.tv_ijj));
        vars.emplace_back(QStringLiteral("tv_iji"), Decimal(n.tv_iji));
        vars.emplace_back(QStringLiteral("tv_iij"), Decimal(n.tv_iij));
    }
    vars.emplace_back(QStringLiteral("ChiSquare"), FormatFixed(AResult.ChiSquare, 2, 7));
    vars.emplace_back(QStringLiteral("DegFreedom"), Decimal(AResult.DegFreedom));
    vars.emplace_back(QStringLiteral("ChiSquareP"), FormatFixed(AResult.P, 5, 7));
    return vars;
}

TTextPairs RelativeRateSummaryValues(const TRelativeRateResult &AResult, TDistType AComponent,
                                     const QStringList &ANames)
{
    const TRelativeRateCounts &n = AResult.Counts;
    TTextPairs values;
    values.emplace_back(QStringLiteral("Sequence A"), ANames.value(0));
    values.emplace_back(QStringLiteral("Sequence B"), ANames.value(1));
    values.emplace_back(QStringLiteral("Sequence C (outgroup)"), ANames.value(2));
    values.emplace_back(QStringLiteral("Changes"), ChangesConsidered(AComponent).first);
    values.emplace_back(QStringLiteral("Chi Square"),
                        FormatDoubleSafe(AResult.ChiSquare, 2, 7, false));
    values.emplace_back(QStringLiteral("Deg Freedom"), Decimal(AResult.DegFreedom));
    values.emplace_back(QStringLiteral("Chi Square P"), FormatDoubleSafe(AResult.P, 2, 7, false));
    values.emplace_back(QStringLiteral("Identical sites in all 3 sequences"), Decimal(n.m_iii));
    values.emplace_back(QStringLiteral("Divergent sites in all 3 sequences"), Decimal(n.m_ijk));
    // Without splitting the ts_ and tv_ counters were not filled, so the summary ends with the
    // plain counts.
    if (!AResult.SplitCounting) {
        values.emplace_back(QStringLiteral("Unique differences in Sequence A"), Decimal(n.m_ijj));
        values.emplace_back(QStringLiteral("Unique differences in Sequence B"), Decimal(n.m_iji));
        values.emplace_back(QStringLiteral("Unique differences in Sequence C"), Decimal(n.m_iij));
        return values;
    }
    if (CountsTransitions(AComponent)) {
        values.emplace_back(QStringLiteral("Unique transitions in Sequence A"), Decimal(n.ts_ijj));
        values.emplace_back(QStringLiteral("Unique transitions in Sequence B"), Decimal(n.ts_iji));
        values.emplace_back(QStringLiteral("Unique transitions in Sequence C"), Decimal(n.ts_iij));
    }
    if (CountsTransversions(AComponent)) {
        values.emplace_back(QStringLiteral("Unique transversions in Sequence A"),
                            Decimal(n.tv_ijj));
        values.emplace_back(QStringLiteral("Unique transversions in Sequence B"),
                            Decimal(n.tv_iji));
        values.emplace_back(QStringLiteral("Unique transversions in Sequence C"),
                            Decimal(n.tv_iij));
    }
    return values;
}

TTextPairs NeutralityPageVariables(const TNeutralityResult &AResult, const TTestPageData &AData)
{
    const TNeutralityResult &r = AResult;
    TTextPairs vars;
    vars.emplace_back(QStringLiteral("NoOfSeqs"), Decimal(r.NoOfSeqs));
    vars.emplace_back(QStringLiteral("NoOfSites"), Decimal(r.NoOfSites));
    AddDataDescription(vars, AData);
    vars.emplace_back(QStringLiteral("S"), Decimal(r.S));
    vars.emplace_back(QStringLiteral("pS"), FormatFixed(r.pS, 6, 7));
    vars.emplace_back(QStringLiteral("pi"), FormatFixed(r.Pi, 6, 7));
    vars.emplace_back(QStringLiteral("a1"), FormatFixed(r.a1, 6, 7));
    vars.emplace_back(QStringLiteral("a2"), FormatFixed(r.a2, 6, 7));
    // A very small value would lose its digits in fixed notation, so it changes to the exponent
    // form.
    vars.emplace_back(QStringLiteral("Theta"),
                      r.Theta < 1e-6 ? FormatExponent(r.Theta, 6, 7) : FormatFixed(r.Theta, 6, 7));
    vars.emplace_back(QStringLiteral("Diff"), FormatExponent(r.Difference, 6, 7));
    vars.emplace_back(QStringLiteral("SE"), FormatExponent(r.SE, 6, 7));
    // D was not set when it could not be computed, so the text takes its place.
    vars.emplace_back(QStringLiteral("D"),
                      r.DComputable ? FormatFixed(r.D, 6, 7) : QStringLiteral("n/c"));
    return vars;
}

TTextPairs NeutralitySummaryValues(const TNeutralityResult &AResult)
{
    const TNeutralityResult &r = AResult;
    // One format for the real values of the summary, so that they line up; S is a whole number and
    // is padded to the same width of 8.
    const auto three = [](double AValue) { return FormatDoubleSafe(AValue, 3, 8, false); };
    TTextPairs values;
    values.emplace_back(QStringLiteral("pS"), three(r.pS));
    values.emplace_back(QStringLiteral("pi"), three(r.Pi));
    values.emplace_back(QStringLiteral("a1"), three(r.a1));
    values.emplace_back(QStringLiteral("a2"), three(r.a2));
    values.emplace_back(QStringLiteral("S"), IntToStrWidth(r.S, 8));
    values.emplace_back(QStringLiteral("Theta"), three(r.Theta));
    values.emplace_back(QStringLiteral("Diff"), three(r.Difference));
    values.emplace_back(QStringLiteral("SE"), three(r.SE));
    values.emplace_back(QStringLiteral("D"), r.DComputable ? three(r.D) : QStringLiteral("n/c"));
    return values;
}

// ---- The launchers ------------------------------------------------------------------

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/OtuInfo.h"
#include "distance/AminoDist.h"
#include "distance/NucDist.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/DistanceLauncher.h"
#include "launch/run/LauncherFrame.h"
#include "results/AnalysisSummary.h"
#include "results/DisplayMatrix.h"
#include "results/LegendGenerator.h"

namespace {

TTestResultPageViewer &PageViewer()
{
    // Created on first use and empty until SetTestResultPageViewer fills it; ShowTestPage refuses
    // to work while it is empty.
    static TTestResultPageViewer viewer;
    return viewer;
}

// Frame steps 1 to 3: the record of this call with its progress window,
// which shows the data title as file name and title. False: cancelled.
TAnalysisRecordPtr NewTestRecord(TDistTreeDlgOption AOperation, const TProcessPack &ARequest,
                                 const QString &ACaption)
{
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, false);
    record->DataFilename = GetActiveDataFileName();
    TRuntimeProgress &progress = *record->MyProgress;
    // An empty caption leaves the window's caption as it was created. The pattern and MCL
    // launchers use this, because they serve several operations.
    if (!ACaption.isEmpty())
        progress.SetCaption(WindowCaptionPrefix() + ACaption);
    progress.SetDataFileName(GetActiveDataTitle());
    progress.SetDataTitle(GetActiveDataTitle());
    return record;
}

TSitePercent PercentTo(TAnalysisInfo &AInfo)
{
    // The function keeps a plain pointer to the progress window, so it must not be called after
    // the record's progress is gone. Its answer is the cancel signal that ReportSite acts on.
    TRuntimeProgress *progress = AInfo.MyProgress;
    return [progress](int APercent) { return progress->ProgressCheckCancel(APercent); };
}

// Frame steps 3 to 7 of the tests on the used taxa, which need ten sites;
// false when the user cancelled the options.
bool PrepareTenSiteRun(TAnalysisInfo &AInfo, TDistTreeDlgOption AOperation)
{
    // The options come first, because the preparation depends on them and a cancelled run should
    // cost nothing.
    if (!TakeAnalysisOptions(AInfo, AOperation))
        return false;
    ShowPreparingData(AInfo);
    PrepareDistData(AInfo);
    // Nine sites end the run with the explanation, ten are enough. The count is known only after
    // the sites have been prepared.
    if (AInfo.NoOfSites < 10)
        RaiseErrorMessage(ErrorCodeNoCommonSites, FewerThanTenSitesText(), true);
    AInfo.MyProgress->AddAnalysisOptions(QStringLiteral("No. of Sites"),
                                         QString::number(AInfo.NoOfSites));
    return true;
}

void AddSummary(const TAnalysisInfo &AInfo, const TTextPairs &AValues)
{
    TAnalysisSummary *summary = AnalysisSummaryOf(AInfo);
    // A run without a summary is allowed and simply records nothing.
    if (!summary)
        return;
    summary->AddAnalysisInfo(AInfo);
    for (const auto &[name, value] : AValues)
        summary->AddCalculatedValue(name, value);
}

// The page of ATemplate with AVariables, the distance options (when
// ABindOptions) and the record bound, in a new page window titled ATitle
// whose help opens the analysis's page, AHelpContext.
void ShowTestPage(const TAnalysisInfo &AInfo, const QString &ATemplate,
                  const TTextPairs &AVariables, bool ABindOptions, const QString &ATitle,
                  int AHelpContext)
{
    // Checked before the template is loaded, so a run that cannot show its page fails early in
    // this function.
    if (!PageViewer())
        throw EVexaError(QStringLiteral(
            "The result page of the test cannot be shown: no page window is available."));
    TLegendGenerator generator;
    // A missing template has told the user already.
    if (!generator.LoadTemplate(ATemplate))
        throw EVexaError(QString());
    for (const auto &[name, value] : AVariables)
        generator.AssignData(name, value);
    // The options are bound only when the caller asks for them and the record has a pack. Here
    // only the MCL page asks.
    if (ABindOptions && AInfo.MyDistPack)
        generator.BindData(*AInfo.MyDistPack);
    generator.BindData(AInfo);
    QString html;
    // An empty page counts as a failure too, so the user does not get a blank window.
    if (!generator.GenerateLegend(html) || html.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("The result page could not be made: ") +
                         generator.LastError());
    // Hidden before the viewer opens, so the progress window does not stay in front of the result.
    AInfo.MyProgress->Hide();
    PageViewer()(ATitle, html, AHelpContext);
}

TTestPageData PageDataOf(const TAnalysisInfo &AInfo)
{
    TTestPageData data;
    data.IsAmino = AInfo.isAminoAcid();
    data.IncludedPositions = AInfo.CodonPositions();
    return data;
}

// The three taxa chosen in the options, A, B and the outgroup; a problem
// with them is told in an information box and ends the call.
std::vector<TOtuInfo *> RelativeRateTaxa(TAnalysisInfo &AInfo)
{
    std::vector<TOtuInfo *> taxa;
    try {
        std::vector<const TOtuInfo *> chosen;
        AInfo.GetRelativeRateTaxa(chosen);
        // The size is tested first, which makes the three element reads valid. Taxa are compared
        // by address, so two different taxa with the same name pass.
        if (chosen.size() != 3 || chosen[0] == chosen[1] || chosen[0] == chosen[2] ||
            chosen[1] == chosen[2])
            throw EVexaError(QStringLiteral("The three selected taxa (A, B, and Outgroup) are not "
                                            "unique. Please ensure they are unique."));
        // The chosen pointers are const, while the preparation takes changeable ones, so each is
        // turned into its index in MyUsedOtuInfos and fetched again. This needs the taxa to lie in
        // that vector, and the results hold only until it is resized.
        for (const TOtuInfo *taxon : chosen)
            taxa.push_back(&AInfo.MyUsedOtuInfos[std::size_t(taxon - AInfo.MyUsedOtuInfos.data())]);
    } catch (const EVexaError &e) {
        MessageSink().ShowInformation(
            QStringLiteral("Information"),
            QStringLiteral("VEXA Encountered a problem in the Tajima Clock Test Details: ") +
                e.message());
        // The user has just been told, so the error carries no text of its own and only ends the
        // run.
        throw EVexaError(QString());
    }
    return taxa;
}

// The lower-triangular matrices of an engine run: the values, and the
// second one when a variance method is chosen.
struct TTestMatrices
{
    TDoubleMatrix Values, Second;
};

TTestMatrices NewTestMatrices(const TAnalysisInfo &AInfo)
{
    TTestMatrices m;
    m.Values = NewDistMatrix(AInfo.NoOfSeqs, false);
    // Without a variance method Second stays empty, and RunTestEngine takes that as having no
    // second matrix.
    if (AInfo.MyDistPack->VarType() != gdNone)
        m.Second = NewDistMatrix(AInfo.NoOfSeqs, false);
    return m;
}

// Runs AEngine over the record's prepared sequences into AMatrices (the
// second one only when ASecondToEngine).
void RunTestEngine(TSeqDistBase &AEngine, TAnalysisInfo &AInfo, TTestMatrices &AMatrices,
                   bool ASecondToEngine, bool AWithSE)
{
    // The engine only gets the address of these rows, and they live no longer than this call, so
    // the whole computation has to happen in here.
    const std::vector<std::vector<std::uint8_t>> codes = CodeRows(AInfo.MySeqs, AInfo.NoOfSites);
    const TDistRunProgress reporter(*AInfo.MyProgress);
    AEngine.SetRuntimeProgress(reporter.Reporter());
    AEngine.SetStopButton(reporter.StopFlag());
    AEngine.SetDistPack(AInfo.MyDistPack.get());
    AEngine.SetSequences(&codes);
    AEngine.SetDistMatrix(&AMatrices.Values);
    // The second matrix needs both the caller's wish and an allocated matrix; otherwise the engine
    // is told explicitly that there is none.
    AEngine.SetVarMatrix(ASecondToEngine && !AMatrices.Second.empty() ? &AMatrices.Second
                                                                      : nullptr);
    ShowRunStatus(AInfo, QStringLiteral("Computing"));
    AEngine.SetNoOfSites(AInfo.NoOfSites);
    if (AWithSE)
        AEngine.ComputeDistancesSE();
    else
        AEngine.ComputeDistances();
    // The reporter ends with this call, but the engine lives on with the caller, who may still
    // read estimates from it. It therefore has to let go of the reporter and its stop flag.
    AEngine.SetRuntimeProgress(nullptr);
    AEngine.SetStopButton(nullptr);
}

} // namespace

TTestResultPageViewer SetTestResultPageViewer(TTestResultPageViewer AViewer)
{
    // Returns the viewer that was installed before, so a caller can replace it for a while and
    // then put it back.
    TTestResultPageViewer previous = std::move(PageViewer());
    PageViewer() = std::move(AViewer);
    return previous;
}

QString FewerThanTenSitesText()
{
    return QStringLiteral("Less than 10 common sites found!  If you selected the complete deletion "
                          "option then you might achieve "
                          "better results using the pairwise deletion option, as complete deletion "
                          "removes all sites containing a gap "
                          "in any part of the alignment. If you selected the pairwise deletion "
                          "option then VEXA was unable to "
                          "calculate the distance between one and several of the sequence pairs in "
                          "the alignment. To identify such "
                          "pairs compute a pairwise distance matrix using the p-distance method "
                          "and look for the word \"n/c\" in "
                          "place of the pairwise distance value.");
}

void ProcessTajimaClockTestCommands(const TProcessPack &ARequest)
{
    const TDistTreeDlgOption operation = dtdoTajimaClockTest;
    TAnalysisRecordPtr record =
        NewTestRecord(operation, ARequest, QStringLiteral(": Tajima's relative rate test"));
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!TakeAnalysisOptions(info, operation))
            return;
        // The order A, B, outgroup set here decides which row is which in the counts, the names
        // and the page. Swapping A and B leaves the chi-square as it is, but moving the outgroup
        // changes the test.
        const std::vector<TOtuInfo *> taxa = RelativeRateTaxa(info);
        ShowPreparingData(info);
        // Only the three chosen taxa are prepared, not all used ones, and a single site is enough.
        // That is why this launcher does not go through PrepareTenSiteRun.
        TPreparedSites sites =
            PrepareDataForDistAnalysis(OpenSequenceData(), taxa, PrepRequest(info));
        info.MySeqs = std::move(sites.Rows);
        info.NoOfSeqs = sites.NoOfSeqs;
        info.NoOfSites = sites.NoOfSites;
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesWereFoundText(), true);
        // The rows are read by index below, so their number is checked first.
        if (info.MySeqs.size() != 3)
            throw EVexaError(QStringLiteral(
                "The relative rate test needs the sites of exactly three sequences."));

        ShowRunStatus(info, QStringLiteral("Performing Tajima's test"));
        const bool amino = info.isAminoAcid();
        const TDistType component = info.MyDistPack->DistComponent();
        // The split is decided from the same component and data kind that the test uses next,
        // which keeps counters and evaluation in step.
        const TRelativeRateCounts counts =
            CountRelativeRateSites(info.MySeqs[0], info.MySeqs[1], info.MySeqs[2], info.NoOfSites,
                                   IsSplitRateCounting(component, amino), PercentTo(info));
        const TRelativeRateResult result = TajimaRelativeRateTest(counts, component, amino);
        const QStringList names = {taxa[0]->Name, taxa[1]->Name, taxa[2]->Name};

        ShowRunStatus(info, QStringLiteral("Preparing result display"));
        // The page comes before the summary, so a page that cannot be shown leaves no values in
        // the summary.
        ShowTestPage(
            info, QStringLiteral("Tajima_Rate_Test_Template.htm"),
            RelativeRatePageVariables(result, component, names, info.NoOfSites, PageDataOf(info)),
            false, QStringLiteral("Tajima's relative rate test"), 3038);
        AddSummary(info, RelativeRateSummaryValues(result, component, names));
        // The counting loop stops short of 100, so the end is reported here.
        info.MyProgress->UpdatePercentProgress(100);
    });
}

void ProcessTajimaNeutralityCommands(const TProcessPack &ARequest)
{
    const TDistTreeDlgOption operation = dtdoTajimaNeutralityTest;
    TAnalysisRecordPtr record =
        NewTestRecord(operation, ARequest, QStringLiteral(": Tajima's Test of Neutrality"));
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!PrepareTenSiteRun(info, operation))
            return;
        // Equal length of the rows is not assumed: the test itself checks that each covers
        // NoOfSites.
        const TNeutralityResult result =
            TajimaNeutralityTest(info.MySeqs, info.NoOfSites, info.isAminoAcid(), PercentTo(info));
        ShowRunStatus(info, QStringLiteral("Preparing result display"));
        ShowTestPage(info, QStringLiteral("Tajima_neutrality_test.htm"),
                     NeutralityPageVariables(result, PageDataOf(info)), false,
                     QStringLiteral("Tajima's Test of Neutrality"), 3040);
        AddSummary(info, NeutralitySummaryValues(result));
    });
}

void ProcessPatternHomogeneityCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = NewTestRecord(AOperation, ARequest, QString());
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!PrepareTenSiteRun(info, AOperation))
            return;

        const TDistPack &pack = *info.MyDistPack;
        std::unique_ptr<TSeqDistBase> engine;
        // Translated coding data hold gdThreeNuc as well, which comes first as the basic type.
        if (pack.DoesContain(gdOneNuc))
            engine = std::make_unique<TNucDist>();
        else if (pack.DoesContain(gdAmino))
            engine = std::make_unique<TAminoDist>();
        else {
            info.MyProgress->Hide();
            ShowWarningMessage(QStringLiteral(
                "The composition and disparity analyses need nucleotide (gdOneNuc) or "
                "amino acid (gdAmino) data; these data hold neither."));
            return;
        }
        // The matrices are sized by NoOfSeqs, which is why they are made only after the
        // preparation.
        TTestMatrices m = NewTestMatrices(info);
        RunTestEngine(*engine, info, m, pack.VarType() == gdMonteCarloTest, false);

        ShowRunStatus(info, QStringLiteral("Preparing display of results"));
        // With a test method the first matrix holds probabilities and the second the disparity
        // indices; without one there is a single matrix of estimates, captioned with the method's
        // acronym.
        const bool withVar = pack.VarType() != gdNone;
        TDistanceCallResult r;
        // The result is presented as a pairwise distance matrix, whichever of the analyses was
        // requested.
        r.Kind = dtdoPairwiseDist;
        if (withVar) {
            r.ValueCaption = QStringLiteral("Prob");
            r.StdErrCaption = QStringLiteral("ID");
            info.MyProgress->AddAnalysisOptions(
                QStringLiteral("Prob (black)"),
                QStringLiteral("Probability computed (must be <0.05 for hypothesis rejection at 5% "
                               "level [yellow "
                               "background])"));
            info.MyProgress->AddAnalysisOptions(QStringLiteral("Stat (blue)"),
                                                QStringLiteral("Disparity Index."));
        } else {
            r.ValueCaption = pack.Acronym();
            info.MyProgress->AddAnalysisOptions(pack.Acronym(), QStringLiteral("Estimate"));
        }
        r.MethodName = pack.Name();
        r.DisplayKind = pack.ComputationType();
        r.NoStdErr = !withVar;
        r.NegativeAllowed = false;
        r.IsTest = withVar;
        r.TemplateName = QStringLiteral("Homogeneity_Test.htm");
        for (const TOtuInfo &otu : info.MyUsedOtuInfos) {
            r.TaxonNames << otu.Name;
            // Group names are added for each taxon or for none, so the list is either empty or
            // parallel to TaxonNames.
            if (info.NoOfGps > 0)
                r.TaxonGroups << otu.GroupName;
        }
        // The test's second values are disparity indices: shown as they are.
        r.Values = std::move(m.Values);
        // Empty when no variance method was chosen, which agrees with NoStdErr.
        r.Errors = std::move(m.Second);
        const QString caption =
            WindowCaptionPrefix() + QStringLiteral(": ") + info.DisparityInfoCaption();
        // The options added to the progress window above are read here, so they have to be
        // complete by now. r is moved from and must not be used again.
        std::unique_ptr<TD_DisplayMatrix> data = DisplayMatrixOf(
            std::move(r), pack, info, info.MyProgress->AnalysisOptions(), GetActiveDataTitle());
        info.MyProgress->Hide();
        ShowInMatrixExplorer(std::move(data), 0, caption);
    });
}

void ProcessMCLCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = NewTestRecord(AOperation, ARequest, QString());
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!PrepareTenSiteRun(info, AOperation))
            return;
        const TDistPack &pack = *info.MyDistPack;
        // The pattern is defined for single nucleotides, so data of any other basic type end with
        // a warning and no page.
        if (pack.BasicAnalysisType() != gdOneNuc) {
            info.MyProgress->Hide();
            ShowWarningMessage(QStringLiteral(
                "Current MCL implementation is not available for Amino Acid sequences"));
            return;
        }
        TNucDist engine;
        TTestMatrices m = NewTestMatrices(info);
        // The run always takes the path with standard errors, but the second matrix is handed over
        // only for the bootstrap. The distances themselves are not shown; the run serves to obtain
        // the estimates read below.
        RunTestEngine(engine, info, m, pack.VarType() == gdBootstrapVar, true);

        ShowRunStatus(info, QStringLiteral("Preparing display of results"));
        const std::array<double, 6> e = engine.CompositeEstimates();
        // The values are assigned by position, so the order of the engine's array and of the
        // fields in TMCLEstimates must agree; swapping two of them would still compile.
        const TMCLEstimates estimates{e[0], e[1], e[2], e[3], e[4], e[5]};
        const TTextPairs vars = MCLPatternVariables(estimates, AOperation);
        // Both operations fill the same template and bind the distance options as well; the
        // operation chooses only the window title and the help page.
        ShowTestPage(info, QStringLiteral("MCL_substitution_pattern.htm"), vars, true,
                     AOperation == dtdoMCLTsTvBias
                         ? QStringLiteral("MCL Transition/Transversion Bias")
                         : QStringLiteral("MCL Substitution Matrix"),
                     AOperation == dtdoMCLTsTvBias ? 3061 : 3060);
    });
}
