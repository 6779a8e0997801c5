/*
 * Gathers site statistics from an alignment, turns branch lengths into one probability matrix per
 * rate category, and finds starting values for the gamma shape, the invariant proportion and pair
 * distances. The base class handles invariant sites; the derived class adds gamma categories,
 * whose rates follow the shape through UpdateRates. Per-site arrays are indexed from 1 and entry 0
 * is a placeholder. The shape estimate needs the coverage counts and the nearest-neighbour chain
 * first. Pair distances take Newton steps, with exact derivatives where the model has a spectral
 * form and with finite differences where it has none.
 */
#include "likelihood/SubstitutionModel.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ResidueCodes.h"
#include "foundation/SessionStream.h"
#include "foundation/SystemServices.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaNumericError.h"
#include "likelihood/GammaFuncs.h"
#include "likelihood/MLSitePatterns.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define VEXA_DIFFERENCES_AVX2
#endif

namespace {

const QString SettingParameters = QStringLiteral("Setting parameters");
const QString SettingSiteCoverage = QStringLiteral("Setting site coverage");
// These two strings are the keys that GetParameter and SetParameter match exactly, case included,
// as well as the names ParameterNames hands out.
const QString GammaName = QStringLiteral("Gamma");
const QString InvarName = QStringLiteral("Invar");

// The largest proportion of invariant sites a model takes: at 1 no site
// would be left to evolve and every branch length would be divided by 0.
constexpr double MaxInvar = 0.999;

// Gaps and unknown characters, which the neighbour comparisons skip.
bool IsGapOrUnknown(QChar AChar)
{
    return AChar == QLatin1Char('-') || AChar == QLatin1Char('?');
}

// ASite counts from 1. A sequence shorter than the first one reads as '?' past its end, so uneven
// rows count as missing data instead of being read out of range.
QChar SiteChar(const QString &ASeq, int ASite)
{
    return ASite - 1 < ASeq.size() ? ResidueUpper(ASeq.at(ASite - 1)) : QLatin1Char('?');
}

// Whether nucleotide ambiguity code AChar may stand for state AState; false
// also when AChar is no ambiguity code (ACodeKnown tells which).
bool AmbiguityCompatible(QChar AChar, int AState, bool &ACodeKnown)
{
    ACodeKnown = true;
    // The numbers are those of NucleotideStateIndex: A 0, T or U 1, C 2, G 3. So R, which is A or
    // G, accepts 0 and 3. N, gaps and '?' reach the default and are treated as missing by the
    // caller.
    switch (AChar.unicode()) {
    case 'R':
        return AState == 0 || AState == 3;
    case 'Y':
        return AState == 1 || AState == 2;
    case 'M':
        return AState == 0 || AState == 2;
    case 'K':
        return AState == 1 || AState == 3;
    case 'W':
        return AState == 0 || AState == 1;
    case 'S':
        return AState == 2 || AState == 3;
    case 'B':
        return AState != 0;
    case 'D':
        return AState != 2;
    case 'H':
        return AState != 3;
    case 'V':
        return AState != 1;
    default:
        ACodeKnown = false;
        return false;
    }
}

// Sites where both codes are nonzero and differ.
int CountCodeDifferencesPlain(const std::uint8_t *a, const std::uint8_t *b, int ALength)
{
    int count = 0;
    // The single & joins comparisons that each give 0 or 1, so the sum advances without a branch
    // per site.
    for (int s = 0; s < ALength; ++s)
        count += (a[s] != 0) & (b[s] != 0) & (a[s] != b[s]);
    return count;
}

#ifdef VEXA_DIFFERENCES_AVX2
// The target attribute compiles this one function for AVX2 whatever the build flags are, so it
// must only be called after the processor check in CountCodeDifferences.
__attribute__((target("avx2"))) int CountCodeDifferencesAvx2(const std::uint8_t *a,
                                                             const std::uint8_t *b, int ALength)
{
    const __m256i zero = _mm256_setzero_si256();
    __m256i total = zero;
    int s = 0;
    while (s + 32 <= ALength) {
        // Byte counters take at most 255 blocks before they are summed.
        __m256i bytes = zero;
        for (int blocks = 0; blocks < 255 && s + 32 <= ALength; ++blocks, s += 32) {
            // The loads are the unaligned kind because the code arrays come from ordinary vectors,
            // which promise no 32-byte alignment.
            const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + s));
            const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + s));
            const __m256i skip = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(x, zero), _mm256_cmpeq_epi8(y, zero)),
                _mm256_cmpeq_epi8(x, y));
            // A differing site leaves 0 in skip: add 1 there.
            bytes = _mm256_add_epi8(bytes, _mm256_andnot_si256(skip, _mm256_set1_epi8(1)));
        }
        // The sum of absolute differences against zero adds the 32 byte counters into four 64-bit
        // lanes. This has to happen before a byte could pass 255, which the block limit of the
        // inner loop ensures.
        total = _mm256_add_epi64(total, _mm256_sad_epu8(bytes, zero));
    }
    // The aligned store below needs this 32-byte alignment.
    alignas(32) long long parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i *>(parts), total);
    // The last ALength % 32 sites go through the plain loop: with 100 sites, three blocks cover 96
    // and the plain loop counts the remaining 4.
    return static_cast<int>(parts[0] + parts[1] + parts[2] + parts[3]) +
           CountCodeDifferencesPlain(a + s, b + s, ALength - s);
}
#endif

int CountCodeDifferences(const std::uint8_t *a, const std::uint8_t *b, int ALength)
{
#ifdef VEXA_DIFFERENCES_AVX2
    // Being static, the processor is asked once and not for each pair of sequences.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        return CountCodeDifferencesAvx2(a, b, ALength);
#endif
    return CountCodeDifferencesPlain(a, b, ALength);
}

int PercentOf(double AFraction)
{
    return static_cast<int>(RoundHalfToEven(AFraction * 100.0));
}

// The noreturn mark lets GetParameter end in this call without returning a value.
[[noreturn]] void RaiseUnknownParameter(const QString &AName)
{
    RaiseNumericError(QStringLiteral("The model has no parameter \"%1\".").arg(AName));
}

} // namespace

// Returns -1 for anything but a definite base, ambiguity codes included. The numbering is shared
// with AmbiguityCompatible, so a change of order here has to be made there too.
int NucleotideStateIndex(QChar AChar)
{
    switch (ResidueUpper(AChar).unicode()) {
    case 'A':
        return 0;
    case 'T':
    case 'U':
        return 1;
    case 'C':
        return 2;
    case 'G':
        return 3;
    default:
        return -1;
    }
}

// The position in the string is the state number, from A at 0 to V at 19. A letter outside it,
// such as X or a gap, gives -1 from indexOf, which callers read as no definite state.
int AminoAcidStateIndex(QChar AChar)
{
    static const QString letters = QStringLiteral("ARNDCQEGHILKMFPSTWYV");
    return letters.indexOf(ResidueUpper(AChar));
}

// ---- TSubstitutionModel -----------------------------------------------------

TSubstitutionModel::TSubstitutionModel(bool AUseInvar, int ANoOfRates)
    : NoOfRates(ANoOfRates >= 1 ? ANoOfRates : 1), UseInvar(AUseInvar)
{
    // Rate has one entry per category from the start, because loops over NoOfRates index it
    // directly. A requested count below 1 has already become 1.
    Rate.assign(NoOfRates, 1.0);
}

TSubstitutionModel::~TSubstitutionModel() = default;

// A callback that returns true asks for a stop, which leaves through RaiseUserStopped. Without a
// callback nothing is reported and nothing can stop the work.
void TSubstitutionModel::ReportProgress(int APercent, const QString &AStatus) const
{
    if (OnProgress && OnProgress(APercent, AStatus))
        RaiseUserStopped();
}

// Without weights each site counts once. With them, s indexes the array directly, so its entry 0
// belongs to no site, and a site past its end weighs 0 and drops out of the statistics.
int TSubstitutionModel::SiteWeight(int s) const
{
    if (!SiteWeights)
        return 1;
    return s < static_cast<int>(SiteWeights->size()) ? (*SiteWeights)[s] : 0;
}

int TSubstitutionModel::StateIndex(QChar AChar) const
{
    return SeqDataType == SeqDataTypeAminoAcid ? AminoAcidStateIndex(AChar)
                                               : NucleotideStateIndex(AChar);
}

// The first sequence sets the number of sites. All counts are reset first, so a repeated call
// starts afresh. The first pass over a column finds its reference state, and the second compares
// every character with it.
void TSubstitutionModel::SetParamsFromSeqs(const QStringList &ASeqs)
{
    NoOfSites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    ConstSiteState.assign(NoOfSites + 1, SiteStateVariable);
    NoOfCodedChars = 0;
    NoOfCompleteSites = 0;
    NoOfConstSites = 0;
    NoOfGapOnlySites = 0;
    ReportProgress(0, SettingParameters);
    const bool nucleotides = SeqDataType != SeqDataTypeAminoAcid;
    int reported = 0;
    for (int s = 1; s <= NoOfSites; ++s) {
        const int percent = PercentOf(static_cast<double>(s) / NoOfSites);
        if (percent != reported) {
            ReportProgress(percent, SettingParameters);
            reported = percent;
        }
        // A site of weight 0 keeps SiteStateVariable and enters none of the counts.
        const int w = SiteWeight(s);
        if (w == 0)
            continue;

        // The first definite state of the site; a gap before it marks the
        // site as gap-only until one is found.
        int e = SiteStateVariable;
        for (const QString &seq : ASeqs) {
            const QChar c = SiteChar(seq, s);
            const int state = StateIndex(c);
            if (state >= 0) {
                e = state;
                break;
            }
            if (c == QLatin1Char('-'))
                e = SiteStateGapOnly;
        }
        ConstSiteState[s] = e;

        bool complete = true;
        // Constant when some state fits every character, as the likelihood's
        // invariant class counts it: a site of gaps or ambiguity codes only
        // is constant unless its codes allow no state in common.
        std::uint32_t constStates = ~std::uint32_t(0);
        // Take the column A, R, '-'. The reference state is 0; R may be A and so agrees; the gap
        // takes back its coded character and marks the site incomplete. The site keeps state 0 and
        // adds two coded characters times its weight.
        for (const QString &seq : ASeqs) {
            NoOfCodedChars += w;
            const QChar c = SiteChar(seq, s);
            constStates &= ResidueStateSet(c, !nucleotides);
            int f = StateIndex(c);
            if (f < 0) {
                bool ambiguity = false;
                const bool compatible = nucleotides && AmbiguityCompatible(c, e, ambiguity);
                // An ambiguity code counts as a coded character and leaves the site complete, even
                // when it contradicts the reference state and so makes the site variable.
                if (nucleotides && ambiguity) {
                    f = compatible ? e : SiteStateVariable;
                } else {
                    // Missing data never breaks constancy.
                    NoOfCodedChars -= w;
                    complete = false;
                    f = e;
                }
            }
            if (f != e)
                ConstSiteState[s] = SiteStateVariable;
        }
        if (complete)
            NoOfCompleteSites += w;
        if (ConstSiteState[s] == SiteStateGapOnly)
            ++NoOfGapOnlySites;
        if (constStates != 0)
            NoOfConstSites += w;
    }
    ReportProgress(100, SettingParameters);
    // The start is half the share of constant sites, since some sites that could vary will be
    // constant by chance: 120 constant sites of 300 give 0.2.
    if (UseInvar && NoOfSites > 0)
        Invar = static_cast<double>(NoOfConstSites) / NoOfSites * 0.5;
}

// The default says there is no spectral form. GetStartingDistance then works from whole
// probability matrices instead.
bool TSubstitutionModel::GetSpectralForm(std::vector<double> &, std::vector<double> &,
                                         std::vector<double> &) const
{
    return false;
}

void TSubstitutionModel::ComputeProbMatrices(std::vector<TDoubleMatrix> &AMatrices, double b)
{
    // Written as a negation so that a NaN is refused as well. The division further down needs
    // Invar below 1.
    if (!(Invar < 1.0))
        RaiseNumericError(QStringLiteral("The proportion of invariant sites must be below 1."));
    // The list and its matrices only grow, so a caller can pass the same buffers for branch after
    // branch without new allocations.
    if (static_cast<int>(AMatrices.size()) < NoOfRates)
        AMatrices.resize(NoOfRates);
    for (int i = 0; i < NoOfRates; ++i) {
        if (static_cast<int>(AMatrices[i].size()) < NoOfStates)
            CreateMatrix(AMatrices[i], NoOfStates);
        // The branch length is a mean over all sites, but only the share 1 - Invar evolves, so
        // those sites get a longer branch: with b 0.1, rate 1 and Invar 0.2 the matrix is computed
        // for 0.125.
        ComputeProbMatrix(AMatrices[i], b * Rate[i] / (1.0 - Invar));
    }
}

double TSubstitutionModel::GetFreq(int i) const
{
    return i >= 0 && i < static_cast<int>(Freq.size()) ? Freq[i] : 0.0;
}

// An index out of range gives 0. The size of Rate is tested along with NoOfRates because the two
// are separate fields.
double TSubstitutionModel::GetRate(int i) const
{
    return i >= 0 && i < NoOfRates && i < static_cast<int>(Rate.size()) ? Rate[i] : 0.0;
}

QStringList TSubstitutionModel::ParameterNames() const
{
    return UseInvar ? QStringList{InvarName} : QStringList{};
}

double TSubstitutionModel::GetParameter(const QString &AName) const
{
    if (AName == InvarName && UseInvar)
        return Invar;
    RaiseUnknownParameter(AName);
}

void TSubstitutionModel::SetParameter(const QString &AName, double AValue)
{
    // The proportion exists as a parameter only while UseInvar is set; otherwise its name is
    // refused like an unknown one.
    if (AName != InvarName || !UseInvar)
        RaiseUnknownParameter(AName);
    // The negated range test also refuses NaN, for which both comparisons are false.
    if (!(AValue >= 0.0 && AValue <= MaxInvar))
        RaiseNumericError(
            QStringLiteral(
                "The proportion of invariant sites must lie between 0 and %1 (it is %2).")
                .arg(FloatToStr(MaxInvar), FloatToStr(AValue)));
    Invar = AValue;
}

// ---- TGammaRateVariationModel -----------------------------------------------

TGammaRateVariationModel::TGammaRateVariationModel(double AGamma, bool AUseInvar, int ANoOfRates)
    : TSubstitutionModel(AUseInvar, ANoOfRates), GammaFixed(AGamma > 1e-12), Gamma(AGamma)
{
}

// The delegated constructor fixes the shape when AGamma is above 1e-12; a value of 0 leaves it to
// be estimated. The thread count here is held between 1 and the number of processors: with 8
// processors, a request for 16 gives 8 and one for 0 gives 1. If the processor count comes back as
// 0 or less, a request above 1 is taken as it is.
TGammaRateVariationModel::TGammaRateVariationModel(double AGamma, bool AUseInvar, int ANoOfRates,
                                                   int ANoOfThreads)
    : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates)
{
    const int processors = GetNumberOfProcessors();
    if (processors > 0 && ANoOfThreads >= processors)
        NoOfThreads = processors;
    else if (ANoOfThreads > 1)
        NoOfThreads = ANoOfThreads;
    else
        NoOfThreads = 1;
}

// F[i][j] holds how often state i in one sequence meets state j in the other. The result is the
// sum of count times log probability, and classes with no count or no probability are passed over
// so that log never sees 0. Identical pairs may come from invariant sites, hence the added Invar
// on the diagonal.
double TGammaRateVariationModel::ComputePairLogLikelihood(const TDoubleMatrix &F, double d,
                                                          bool AUseGamma)
{
    TDoubleMatrix P;
    CreateMatrix(P, NoOfStates);
    const double t = d / (1.0 - Invar);
    if (AUseGamma && Gamma > 0.001)
        ComputeGammaProbMatrix(P, t);
    else
        ComputeProbMatrix(P, t);

    double sum = 0.0;
    for (int i = 0; i < NoOfStates; ++i)
        if (Freq[i] * P[i][i] > 0.0 && F[i][i] > 0.0)
            sum += F[i][i] * std::log(Freq[i] * ((1.0 - Invar) * P[i][i] + Invar));
    for (int j = 1; j < NoOfStates; ++j)
        for (int k = 0; k < j; ++k) {
            // The pairs j,k and k,j form one class with their probabilities added. An invariant
            // site cannot show two different states, so only the factor 1 - Invar appears.
            const double count = F[j][k] + F[k][j];
            const double probability = (1.0 - Invar) * (Freq[j] * P[j][k] + Freq[k] * P[k][j]);
            if (count > 0.0 && probability > 0.0)
                sum += count * std::log(probability);
        }
    return sum;
}

// Returns 0 for fewer than 10 counted pairs and for sequences without a difference. Otherwise it
// improves a closed-form guess by Newton steps on the pair likelihood until the gain falls below
// Delta or MaxIter rounds have passed.
double TGammaRateVariationModel::GetStartingDistance(const TDoubleMatrix &F, bool AUseGamma)
{
    double n = 0.0;
    double same = 0.0;
    for (int i = 0; i < NoOfStates; ++i) {
        same += F[i][i];
        for (int j = 0; j < NoOfStates; ++j)
            n += F[i][j];
    }
    if (n < 10.0)
        return 0.0;
    double p = (n - same) / n;
    if (p < 1e-12)
        return 0.0;

    // A first guess from the frequencies (the distance of the equal-input
    // model), capped so that the logarithm stays finite.
    double b = 1.0;
    for (int i = 0; i < NoOfStates; ++i)
        b -= Freq[i] * Freq[i];
    // With p held here, 1 - p / b is at least 1 / n. For four equal frequencies b is 0.75, so p =
    // 0.3 gives -0.75 * ln(0.6), about 0.38. A saturated pair with n = 100 would give about 3.45
    // and is cut to 2 below.
    if (p > (n - 1.0) * b / n)
        p = (n - 1.0) * b / n;
    double d = std::min(-b * std::log(1.0 - p / b), 2.0);

    // This call overwrites the scratch arrays in PairWork, and ClassTermsStartingDistance reads
    // its terms from there, so the two must run one after the other for the same F.
    if (PairClassTerms(F, PairWork.Terms))
        return ClassTermsStartingDistance(d, AUseGamma);

    const auto likelihood = [&](double ADistance) {
        return ComputePairLogLikelihood(F, ADistance, AUseGamma);
    };
    double L = likelihood(d);
    double h = d / 1000.0;
    for (int round = 0; round < MaxIter; ++round) {
        const double d0 = d;
        const double L0 = L;
        double plus = likelihood(d + h);
        double minus = likelihood(d - h);
        const double g2 = plus - 2.0 * L0 + minus;
        if (std::fabs(g2) > 0.0) {
            // This is the first derivative over the second, with the powers of h cancelled: (plus
            // - minus) / 2h divided by g2 / h^2. Subtracting it moves towards the point where the
            // slope is 0.
            const double step = (plus - minus) * h * 0.5 / g2;
            // The inverse root of the curvature, roughly the standard error of the distance before
            // the step.
            const double s1 = std::sqrt(std::fabs(h * h / g2));
            // A step that would carry the distance below 0 stops at 0.
            d = step > d ? 0.0 : d - step;
            L = likelihood(d);
            // The difference interval shrinks with the steps, to a tenth of the last one, and
            // never grows again, so the derivatives sharpen as the search closes in.
            if (std::fabs(step) / 10.0 < h)
                h = std::fabs(step) / 10.0;
            bool rejected = L0 > L;
            if (!rejected && d > 1.0) {
                // Far out the likelihood is flat: a step smaller than the
                // change in curvature it causes is not trusted.
                plus = likelihood(d + h);
                minus = likelihood(d - h);
                const double g2New = plus - 2.0 * L + minus;
                rejected =
                    g2New == 0.0 || std::fabs(step) < std::sqrt(std::fabs(h * h / g2New)) - s1;
            }
            // Newton's method also heads for a minimum where the curvature is positive; such a
            // step lowers the likelihood and is undone here. Restoring L makes the change exactly
            // 0, so for a positive Delta the loop ends in this round.
            if (rejected) {
                d = d0;
                L = L0;
            }
        }
        if (std::fabs(L - L0) < Delta)
            break;
    }
    return d;
}

// Writes each class probability as a constant plus a weighted sum of one term per eigenvalue,
// using P = U * diag * V with both matrices stored row by row. Only classes that occur in F are
// kept: for four states at most 4 identical and 6 different ones. Returns false, with no terms
// built, if the model has no spectral form.
bool TGammaRateVariationModel::PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms)
{
    if (!GetSpectralForm(ATerms.Values, PairWork.U, PairWork.V))
        return false;
    const int S = NoOfStates;
    const std::vector<double> &U = PairWork.U, &V = PairWork.V;
    const double keep = 1.0 - Invar;
    ATerms.Counts.clear();
    ATerms.Constant.clear();
    ATerms.Coefficients.clear();
    // The returned pointer holds only until the next call, since growing Coefficients may move the
    // array. Counts, Constant and each block of S coefficients must stay in step.
    const auto addClass = [&](double ACount, double AConstant) {
        ATerms.Counts.push_back(ACount);
        ATerms.Constant.push_back(AConstant);
        ATerms.Coefficients.resize(ATerms.Coefficients.size() + size_t(S));
        return ATerms.Coefficients.data() + ATerms.Coefficients.size() - size_t(S);
    };
    for (int i = 0; i < S; ++i) {
        if (!(F[i][i] > 0.0) || !(Freq[i] > 0.0))
            continue;
        // The invariant share does not depend on the distance, so it goes into the constant and
        // drops out of both derivatives.
        double *c = addClass(F[i][i], Freq[i] * Invar);
        for (int m = 0; m < S; ++m)
            c[m] = Freq[i] * keep * U[size_t(i * S + m)] * V[size_t(m * S + i)];
    }
    for (int j = 1; j < S; ++j)
        for (int k = 0; k < j; ++k) {
            const double count = F[j][k] + F[k][j];
            if (!(count > 0.0))
                continue;
            double *c = addClass(count, 0.0);
            for (int m = 0; m < S; ++m)
                c[m] = keep * (Freq[j] * U[size_t(j * S + m)] * V[size_t(m * S + k)] +
                               Freq[k] * U[size_t(k * S + m)] * V[size_t(m * S + j)]);
        }
    return true;
}

// Each class probability is a fixed combination of the terms g_m(d), so the
// first and second derivatives of the pair likelihood in d come with it and
// each Newton step costs one pass instead of three.
double TGammaRateVariationModel::ClassTermsStartingDistance(double d, bool AUseGamma)
{
    TPairWork &w = PairWork;
    const TPairClassTerms &terms = w.Terms;
    // Coefficients were laid out in blocks of NoOfStates and are read here in blocks of T, so the
    // spectral form has to supply one value per state.
    const int T = static_cast<int>(terms.Values.size());
    const double keep = 1.0 - Invar;
    const bool gamma = AUseGamma && Gamma > 0.001;
    w.G0.resize(size_t(T));
    w.G1.resize(size_t(T));
    w.G2.resize(size_t(T));
    struct TValue
    {
        double L, D1, D2;
    };
    const auto evaluate = [&](double ADistance) {
        const double t = ADistance / keep;
        for (int m = 0; m < T; ++m) {
            const double mu = terms.Values[size_t(m)];
            double e, e1, e2;
            if (gamma) {
                // Averages exp(mu * t) over gamma distributed rates with mean 1, which gives (1 -
                // mu * t / Gamma)^-Gamma. For mu = -1, t = 1 and shape 0.5, x is 3 and the term
                // about 0.58, against 0.37 without rate variation. While mu is at most 0 and t at
                // least 0, x stays at 1 or more and its logarithm is defined.
                const double x = 1.0 - mu * t / Gamma;
                e = std::exp(-Gamma * std::log(x));
                e1 = mu * e / x;
                e2 = mu * mu * e * (1.0 + 1.0 / Gamma) / (x * x);
            } else {
                e = std::exp(mu * t);
                e1 = mu * e;
                e2 = mu * mu * e;
            }
            w.G0[size_t(m)] = e;
            // The terms were differentiated by t, which is the distance over keep, so the chain
            // rule adds one factor 1 / keep per derivative.
            w.G1[size_t(m)] = e1 / keep;
            w.G2[size_t(m)] = e2 / (keep * keep);
        }
        TValue v{0.0, 0.0, 0.0};
        for (size_t c = 0; c < terms.Counts.size(); ++c) {
            const double *b = terms.Coefficients.data() + c * size_t(T);
            double p = terms.Constant[c], p1 = 0.0, p2 = 0.0;
            for (int m = 0; m < T; ++m) {
                p += b[m] * w.G0[size_t(m)];
                p1 += b[m] * w.G1[size_t(m)];
                p2 += b[m] * w.G2[size_t(m)];
            }
            // As in the pair likelihood, a class of probability 0 adds nothing.
            if (!(p > 0.0))
                continue;
            // The derivative of log p is p1 / p, and that of the ratio itself is p2 / p - r * r;
            // both are weighted by the class count.
            const double r = p1 / p;
            v.L += terms.Counts[c] * std::log(p);
            v.D1 += terms.Counts[c] * r;
            v.D2 += terms.Counts[c] * (p2 / p - r * r);
        }
        return v;
    };
    TValue at = evaluate(d);
    for (int round = 0; round < MaxIter; ++round) {
        const double d0 = d;
        const TValue before = at;
        if (std::fabs(before.D2) > 0.0) {
            // Near the maximum D2 is negative, so a rising likelihood gives a negative step and
            // subtracting it lengthens the distance.
            const double step = before.D1 / before.D2;
            const double s1 = std::sqrt(std::fabs(1.0 / before.D2));
            d = step > d ? 0.0 : d - step;
            at = evaluate(d);
            bool rejected = before.L > at.L;
            // Far out the likelihood is flat: a step smaller than the growth
            // of the distance's standard error it causes is not trusted.
            if (!rejected && d > 1.0)
                rejected = at.D2 == 0.0 || std::fabs(step) < std::sqrt(std::fabs(1.0 / at.D2)) - s1;
            if (rejected) {
                // Putting back the whole earlier value restores the derivatives together with the
                // distance they belong to.
                d = d0;
                at = before;
            }
        }
        if (std::fabs(at.L - before.L) < Delta)
            break;
    }
    return d;
}

// Copies settings and site statistics. The data type, number of states, frequencies, progress
// callback and cached sequence chain remain this object's own, so the two models should already
// agree on their states.
void TGammaRateVariationModel::Assign(const TGammaRateVariationModel &ASource)
{
    Delta = ASource.Delta;
    MaxIter = ASource.MaxIter;
    NoOfRates = ASource.NoOfRates;
    Rate = ASource.Rate;
    // The resize makes Rate match NoOfRates even if the source's array did not, as later loops
    // index it by category.
    Rate.resize(NoOfRates, 1.0);
    UseInvar = ASource.UseInvar;
    Invar = ASource.Invar;
    SiteWeights = ASource.SiteWeights;
    NoOfSites = ASource.NoOfSites;
    NoOfCodedChars = ASource.NoOfCodedChars;
    MinCoverage = ASource.MinCoverage;
    GammaFixed = ASource.GammaFixed;
    Gamma = ASource.Gamma;
    InitialGamma = ASource.InitialGamma;
    NoOfThreads = ASource.NoOfThreads;
    ConstSiteState = ASource.ConstSiteState;
    ConstSiteState.resize(NoOfSites + 1, SiteStateVariable);
    // The site counts belong with the per-site states: without them a copy
    // would leave the invariant class out of its likelihood.
    NoOfConstSites = ASource.NoOfConstSites;
    NoOfCompleteSites = ASource.NoOfCompleteSites;
    NoOfGapOnlySites = ASource.NoOfGapOnlySites;
    SiteCoverage = ASource.SiteCoverage;
}

// Clears the record's numbers before filling it; a null record is ignored. Without gamma
// categories or invariant sites the two name fields keep what they held, and rates past MaxStates
// are left out.
void TGammaRateVariationModel::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    AInfo->Rate.fill(0.0);
    AInfo->Freq.fill(0.0);
    for (auto &row : AInfo->RateMatrix)
        row.fill(0.0);
    AInfo->DataType.clear();
    AInfo->LnL = 0.0;
    AInfo->NoOfParams = 0;
    AInfo->NoOfRates = NoOfRates;
    // A shape without gamma categories (left by an estimate for invariant
    // sites alone) describes nothing that was fitted.
    AInfo->Gamma = NoOfRates > 1 ? Gamma : 0.0;
    AInfo->Invar = Invar;
    for (int i = 0; i < std::min(NoOfRates, TModelInfo::MaxStates); ++i)
        AInfo->Rate[i] = GetRate(i);
    if (NoOfRates > 1) {
        AInfo->ModelName = UseInvar ? QStringLiteral("+G+I") : QStringLiteral("+G");
        AInfo->FullName = UseInvar ? QStringLiteral(" (+G+I)") : QStringLiteral(" (+G)");
    } else if (UseInvar) {
        AInfo->ModelName = QStringLiteral("+I");
        AInfo->FullName = QStringLiteral(" (+I)");
    }
}

QString TGammaRateVariationModel::GetDescription() const
{
    return QStringLiteral("Gamma Rate Variation Model");
}

QString TGammaRateVariationModel::GetFullDescription() const
{
    QString description = GetDescription();
    if (NoOfRates > 1)
        description += QStringLiteral(" + G");
    if (UseInvar)
        description += QStringLiteral(" + I");
    return description;
}

// ReadFromFile takes the fields in exactly this order and with these types, so the two must change
// together. Per-site states, coverage and the initial shape are not part of the record.
void TGammaRateVariationModel::WriteToFile(TSessionWriter &AWriter) const
{
    AWriter.WriteInt32(1);
    AWriter.WriteDouble(Delta);
    AWriter.WriteInt32(MaxIter);
    AWriter.WriteByte(SeqDataType);
    AWriter.WriteInt32(NoOfRates);
    for (int i = 0; i < NoOfRates; ++i)
        AWriter.WriteDouble(Rate[i]);
    AWriter.WriteInt32(NoOfStates);
    // GetFreq gives 0 for a missing entry, so the number of values written always equals the state
    // count before them.
    for (int i = 0; i < NoOfStates; ++i)
        AWriter.WriteDouble(GetFreq(i));
    AWriter.WriteBool(UseInvar);
    AWriter.WriteDouble(Invar);
    AWriter.WriteBool(GammaFixed);
    AWriter.WriteDouble(Gamma);
    AWriter.WriteInt32(NoOfConstSites);
    AWriter.WriteInt32(NoOfCodedChars);
    AWriter.WriteInt32(NoOfCompleteSites);
}

// Returns false for a record that does not fit this model or cannot be read. Fields read up to
// that point have already been replaced, so a caller has to discard the object then.
bool TGammaRateVariationModel::ReadFromFile(TSessionReader &AReader)
{
    try {
        AReader.ReadInt32("the model record version");
        Delta = AReader.ReadDouble("the model's convergence threshold");
        MaxIter = AReader.ReadInt32("the model's iteration limit");
        // The data type comes with the model's class; a record that claims
        // another would restore a model that is written back as no model at all.
        if (AReader.ReadByte("the model's data type") != SeqDataType)
            return false;
        const int rates = AReader.ReadInt32("the number of rate categories");
        // Checked before Rate is sized, so a damaged count cannot ask for a huge array.
        if (rates < 1 || rates > MaxGammaRateCategories)
            return false;
        NoOfRates = rates;
        Rate.assign(NoOfRates, 1.0);
        for (int i = 0; i < NoOfRates; ++i)
            Rate[i] = AReader.ReadDouble("the category rates");
        // The frequencies go into this model's own array, which fixes how
        // many there may be.
        const int states = AReader.ReadInt32("the number of states");
        if (states != NoOfStates || states != static_cast<int>(Freq.size()))
            return false;
        for (int i = 0; i < NoOfStates; ++i) {
            const double f = AReader.ReadDouble("the state frequencies");
            if (!(f >= 0.0 && f <= 1.0))
                return false;
            Freq[i] = f;
        }
        UseInvar = AReader.ReadBool("the invariant-sites flag");
        const double invar = AReader.ReadDouble("the proportion of invariant sites");
        // A proportion of 1 is refused because the branch lengths are divided by 1 - Invar; the
        // negated test catches NaN too.
        if (!(invar >= 0.0 && invar < 1.0))
            return false;
        Invar = invar;
        GammaFixed = AReader.ReadBool("the fixed-gamma flag");
        Gamma = AReader.ReadDouble("the gamma shape");
        // Sessions of earlier versions let an estimated shape climb higher; any
        // shape from the bound up stands for equal rates, which the bound says.
        if (!GammaFixed && Gamma > MaxOptimisedGamma)
            Gamma = MaxOptimisedGamma;
        NoOfConstSites = AReader.ReadInt32("the number of constant sites");
        NoOfCodedChars = AReader.ReadInt32("the number of coded characters");
        NoOfCompleteSites = AReader.ReadInt32("the number of complete sites");
        return true;
    } catch (const EVexaError &) {
        return false;
    }
}

// Counts, for each site, the sequences with a definite state there. Gaps, unknowns and ambiguity
// codes do not count, and site weights play no part.
void TGammaRateVariationModel::SetSiteCoverage(const QStringList &ASeqs)
{
    ReportProgress(1, SettingSiteCoverage);
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    // The extra entry 0 exists even for an empty alignment, so NoOfCoveredSites can begin at the
    // second position.
    SiteCoverage.assign(sites + 1, 0);
    const int n = static_cast<int>(ASeqs.size());
    for (int j = 0; j < n; ++j) {
        // With a single sequence n - 1 would be 0, so that case reports 100 directly.
        ReportProgress(n > 1 ? PercentOf(static_cast<double>(j) / (n - 1)) : 100,
                       SettingSiteCoverage);
        for (int s = 1; s <= sites; ++s)
            if (StateIndex(SiteChar(ASeqs[j], s)) >= 0)
                ++SiteCoverage[s];
    }
    ReportProgress(100, SettingSiteCoverage);
}

// Counts sites against the MinCoverage already held, which EstimateGammaFromSeqs sets, and
// refreshes SiteCoverage on the way.
int TGammaRateVariationModel::NoOfCoveredSites(const QStringList &ASeqs)
{
    SetSiteCoverage(ASeqs);
    return static_cast<int>(
        std::count_if(SiteCoverage.begin() + 1, SiteCoverage.end(),
                      [this](int ACoverage) { return ACoverage >= MinCoverage; }));
}

// Averages over the sites that reach MinCoverage, as a share of the sequences. With 4 sequences,
// coverages 4, 3 and 1 and a minimum of 2, this gives (4 + 3) / 2 / 4 = 0.875.
double TGammaRateVariationModel::MeanSiteCoverage(const QStringList &ASeqs)
{
    SetSiteCoverage(ASeqs);
    double sum = 0.0;
    int count = 0;
    for (std::size_t s = 1; s < SiteCoverage.size(); ++s)
        if (SiteCoverage[s] >= MinCoverage) {
            sum += SiteCoverage[s];
            ++count;
        }
    if (count == 0 || ASeqs.isEmpty())
        return 0.0;
    return sum / count / ASeqs.size();
}

// Picks the coverage level l with the largest l times the number of sites reaching it, as long as
// at least half of the sites do. For 4 sequences and coverages 4, 4, 3, 1 the products are 4, 6, 9
// and 8, so the choice is 3.
int TGammaRateVariationModel::ChooseMinCoverage(const QStringList &ASeqs)
{
    SetSiteCoverage(ASeqs);
    const int n = static_cast<int>(ASeqs.size());
    const int sites = static_cast<int>(SiteCoverage.size()) - 1;
    // H[c]: sites with coverage at least c.
    std::vector<long long> atLeast(n + 2, 0);
    for (int s = 1; s <= sites; ++s)
        ++atLeast[std::clamp(SiteCoverage[s], 0, n)];
    // Summing from the top turns the count of sites at each exact coverage into the count at that
    // coverage or more.
    for (int c = n - 1; c >= 0; --c)
        atLeast[c] += atLeast[c + 1];
    int choice = 0;
    long long best = 0;
    for (int l = 1; l <= n; ++l) {
        // These counts never rise with l, so no later level could pass once one fails.
        if (2 * atLeast[l] < sites)
            break;
        // The >= lets the stricter level win a tie.
        if (l * atLeast[l] >= best) {
            best = l * atLeast[l];
            choice = l;
        }
    }
    return choice;
}

void TGammaRateVariationModel::InitGamma(const QStringList &ASeqs)
{
    // A fixed shape is the user's, never replaced by an estimate; the
    // category rates follow it.
    if (GammaFixed) {
        UpdateRates();
        return;
    }
    // An estimate is never below 0.1, so a smaller InitialGamma means none was made yet. Later
    // calls go back to the stored value if Gamma has moved since, without another pass over the
    // sequences.
    if (InitialGamma < 0.1) {
        EstimateGammaFromSeqs(ASeqs, OrderSeqsByNearest(ASeqs));
    } else if (std::fabs(Gamma - InitialGamma) > 1e-12) {
        Gamma = InitialGamma;
        UpdateRates();
    }
}

// Builds a greedy chain: starting from the first sequence, each step swaps the nearest remaining
// one into the next place. If sequence 0 differs from 1 at 5 sites and from 2 at 2, the order is
// 0, 2, 1. The result is kept and reused while the sequences are equal to those it was built from.
std::vector<int> TGammaRateVariationModel::OrderSeqsByNearest(const QStringList &ASeqs) const
{
    if (!NearestChainSeqs.isEmpty() && NearestChainSeqs == ASeqs)
        return NearestChain;
    const int n = static_cast<int>(ASeqs.size());
    const int sites = n > 0 ? static_cast<int>(ASeqs.first().size()) : 0;
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i)
        order[i] = i;
    // The pairs run to n^2/2 over every site: compare one byte per distinct
    // character, 0 for a gap or unknown site, 32 sites at a time.
    std::vector<std::vector<std::uint8_t>> codes(n, std::vector<std::uint8_t>(sites, 0));
    // One entry for every 16-bit character value; 0 means no code given yet, so the codes run from
    // 1 to 255.
    std::vector<std::uint8_t> codeOf(65536, 0);
    int distinct = 0;
    for (int i = 0; i < n && distinct < 256; ++i)
        for (int s = 1; s <= sites; ++s) {
            const QChar c = SiteChar(ASeqs[i], s);
            if (IsGapOrUnknown(c))
                continue;
            std::uint8_t &code = codeOf[c.unicode()];
            if (code == 0) {
                // The 256th character has no code left. This break leaves the site loop, the outer
                // condition ends the other one, and the partly filled codes are dropped below.
                if (++distinct == 256)
                    break;
                code = static_cast<std::uint8_t>(distinct);
            }
            codes[i][s - 1] = code;
        }
    // More distinct characters than a byte holds: compare the characters.
    std::vector<std::vector<char16_t>> wide;
    if (distinct >= 256) {
        codes.clear();
        wide.assign(n, std::vector<char16_t>(sites, 0));
        for (int i = 0; i < n; ++i)
            for (int s = 1; s <= sites; ++s) {
                const QChar c = SiteChar(ASeqs[i], s);
                wide[i][s - 1] = IsGapOrUnknown(c) ? 0 : c.unicode();
            }
    }
    const auto differences = [&](int A, int B) {
        if (wide.empty())
            return CountCodeDifferences(codes[A].data(), codes[B].data(), sites);
        const char16_t *a = wide[A].data();
        const char16_t *b = wide[B].data();
        int count = 0;
        for (int s = 0; s < sites; ++s)
            count += (a[s] != 0) & (b[s] != 0) & (a[s] != b[s]);
        return count;
    };
    for (int i = 0; i + 1 < n; ++i) {
        // Seconds on 1,000 sequences: a stop is asked for as the chain grows.
        if (OnProgress && i % 16 == 0)
            ReportProgress(MLProgressAskOnly, QString());
        int nearest = i + 1;
        int fewest = differences(order[i], order[nearest]);
        for (int j = i + 2; j < n; ++j) {
            const int count = differences(order[i], order[j]);
            // The strict comparison keeps the earlier candidate on a tie, which makes the chain,
            // and the shape estimated from it, repeatable.
            if (count < fewest) {
                fewest = count;
                nearest = j;
            }
        }
        std::swap(order[i + 1], order[nearest]);
    }
    // Stored only once the chain is complete, so a stop raised in the loop leaves the previous
    // pair of sequences and chain intact.
    NearestChainSeqs = ASeqs;
    NearestChain = order;
    return order;
}

// Estimates the shape by moments: changes between neighbours in the chain stand for the
// substitutions of each site, and their excess variance over sites gives the shape.
void TGammaRateVariationModel::EstimateGammaFromSeqs(const QStringList &ASeqs,
                                                     const std::vector<int> &AOrder)
{
    // Must come first, because it also fills SiteCoverage, which is read from here on.
    MinCoverage = ChooseMinCoverage(ASeqs);
    const int n = static_cast<int>(AOrder.size());
    const int sites = static_cast<int>(SiteCoverage.size()) - 1;
    // With k equally frequent states a share (k - 1) / k of fully randomised pairs differ, so the
    // observed share is scaled by its inverse, 4/3 or 20/19.
    const double scale = SeqDataType == SeqDataTypeAminoAcid ? 20.0 / 19.0 : 4.0 / 3.0;
    double W = 0.0;
    double Wm = 0.0;
    double S1 = 0.0;
    double S2 = 0.0;
    std::vector<QChar> chain(n);
    for (int s = 1; s <= sites; ++s) {
        const int w = SiteWeight(s);
        if (SiteCoverage[s] < MinCoverage || w <= 0)
            continue;
        for (int k = 0; k < n; ++k)
            chain[k] = SiteChar(ASeqs[AOrder[k]], s);
        // Each coded character against the next coded one along the chain;
        // the last position of the chain against the first coded one.
        int changes = 0;
        int comparisons = 0;
        for (int k = 0; k < n; ++k) {
            if (IsGapOrUnknown(chain[k]))
                continue;
            int j = -1;
            if (k < n - 1) {
                for (int next = k + 1; next < n && j < 0; ++next)
                    if (!IsGapOrUnknown(chain[next]))
                        j = next;
            } else {
                for (int next = 0; next < n && j < 0; ++next)
                    if (!IsGapOrUnknown(chain[next]))
                        j = next;
            }
            // j equals k when the last sequence holds the only coded character, which must not be
            // compared with itself.
            if (j >= 0 && j != k) {
                ++comparisons;
                if (chain[j] != chain[k])
                    ++changes;
            }
        }
        // For a column A, A, G, G along the chain there are 4 comparisons and 2 changes, counting
        // the last G against the first A. Below, q is 2 / 4 * 4 / 3 = 0.67 and d about 1.10.
        if (comparisons < 3)
            continue;
        W += w;
        Wm += static_cast<double>(w) * comparisons;
        double q = static_cast<double>(changes) / comparisons * scale;
        // The logarithm needs q below 1. Four changes in 4 comparisons scale to 1.33 and are
        // replaced by 4 / 5, so d becomes about 1.61.
        if (q >= 1.0)
            q = static_cast<double>(comparisons) / (comparisons + 1);
        const double d = -std::log(1.0 - q);
        S1 += w * d;
        S2 += w * d * d;
    }
    // This upper limit stays when no site qualifies or when the counts vary no more than a Poisson
    // process would.
    double alpha = 200.0;
    if (W > 0.0) {
        const double meanComparisons = Wm / W;
        const double mean = meanComparisons * (S1 / W);
        const double variance = meanComparisons * meanComparisons * (S2 / W) - mean * mean;
        // With gamma distributed rates the variance is mean + mean^2 / alpha, solved here for
        // alpha: mean 2 and variance 6 give 1.
        if (mean < variance)
            alpha = mean * mean / (variance - mean);
    }
    Gamma = std::clamp(alpha, 0.1, 200.0);
    InitialGamma = Gamma;
    UpdateRates();
}

// Has to follow each change of Gamma or of the number of categories, since the probability
// matrices read Rate and not the shape.
void TGammaRateVariationModel::UpdateRates()
{
    // One category is no gamma at all: its rate is 1, not the average of
    // the interpolated percentile values (1 only up to interpolation error).
    if (NoOfRates == 1) {
        Rate.assign(1, 1.0);
        return;
    }
    // At the bound the categories would still differ by several percent (a
    // shape of 200 spreads the rates by 1/sqrt(200)); the bound stands for
    // the limit, equal rates, so that +G never scores below the model
    // without it.
    if (Gamma >= MaxOptimisedGamma) {
        Rate.assign(size_t(NoOfRates), 1.0);
        return;
    }
    DiscreteGammaRates(Gamma, NoOfRates, Rate);
}

QStringList TGammaRateVariationModel::ParameterNames() const
{
    QStringList names;
    if (NoOfRates > 1)
        names << GammaName;
    return names + TSubstitutionModel::ParameterNames();
}

// The shape is a parameter only with more than one category; other names go to the base class,
// which raises an error if it does not know them either.
double TGammaRateVariationModel::GetParameter(const QString &AName) const
{
    if (AName == GammaName && NoOfRates > 1)
        return Gamma;
    return TSubstitutionModel::GetParameter(AName);
}

void TGammaRateVariationModel::SetParameter(const QString &AName, double AValue)
{
    if (AName != GammaName || NoOfRates <= 1) {
        TSubstitutionModel::SetParameter(AName, AValue);
        return;
    }
    // Zero, negative, NaN and infinite shapes are all refused before anything is changed.
    if (!(AValue > 0.0) || !std::isfinite(AValue))
        RaiseNumericError(
            QStringLiteral("The gamma shape parameter must be a positive number (it is %1).")
                .arg(FloatToStr(AValue)));
    // GammaFixed and InitialGamma are left as they are, so a later InitGamma can replace a shape
    // set here unless the model was built with a fixed one.
    Gamma = AValue;
    UpdateRates();
}
