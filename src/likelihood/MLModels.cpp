/*
 * Computes transition probabilities, pair likelihoods and parameter estimates for nucleotide
 * models that have a closed-form solution. One TN93 formula serves them all: the HKY family passes
 * its single ratio for both transition rates, and the restricted models narrow the HKY values.
 * Starting values come from pairs of neighbouring sequences at fixed distances, and are then
 * refined on a tree until the log-likelihood settles. Pair likelihoods sum the 16 base pairs into
 * classes, and the class terms given to the base must use the same classes as the direct
 * likelihood. Frequencies live both in single members and in the Freq vector the formula reads, so
 * change them through SetFrequencies.
 */
#include "likelihood/MLModels.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaNumericError.h"
#include "likelihood/MLTree.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/NucleotideModelSupport.h"

#include <cmath>

namespace {

// Index order of every 4-element frequency array and 4x4 matrix here. It is unscoped so that the
// names index arrays without a cast, and it must match the order in which SetFrequencies fills
// Freq.
enum : int
{
    A = 0,
    T = 1,
    C = 2,
    G = 3
};

const QString OptimizingParameters = QStringLiteral("Optimizing parameters");
const QString KappaName = QStringLiteral("Kappa");
const QString Kappa1Name = QStringLiteral("Kappa1");
const QString Kappa2Name = QStringLiteral("Kappa2");

// Rounds by the current floating-point mode, which by default sends ties to the even neighbour:
// 12.5 gives 12 and 13.5 gives 14.
int Nearest(double AValue)
{
    return static_cast<int>(std::nearbyint(AValue));
}

// An empty callback is allowed and means that no progress is wanted.
void Report(const TMLProgressEvent &AProgress, int APercent)
{
    if (AProgress)
        AProgress(APercent, OptimizingParameters);
}

void CheckRatio(const QString &AName, double AValue)
{
    // The negated comparison also catches NaN, for which AValue >= 0.0 is false; isfinite then
    // rejects infinity. Zero is accepted.
    if (!(AValue >= 0.0) || !std::isfinite(AValue))
        RaiseNumericError(QStringLiteral("The rate %1 must be a number not below 0 (it is %2).")
                              .arg(AName)
                              .arg(AValue));
}

// The pair-class likelihood of the HKY and TN93 families: the classes
// A<->G and T<->C either pooled (HKY) or apart (TN93), transversions, and
// identical pairs.
double ClassPairLogLikelihood(const TSubstitutionModel &AModel, const TDoubleMatrix &P,
                              const TDoubleMatrix &F, bool ASplitTransitions)
{
    // Only this share of the sites can change, so it scales every class of differing pairs.
    const double keep = 1.0 - AModel.Invar;
    const auto pi = [&](int i) { return AModel.GetFreq(i); };
    // Each class adds both directions, since a pair may be seen as (A, G) or (G, A); the counts
    // below are pooled the same way.
    double pAG = keep * (pi(A) * P[A][G] + pi(G) * P[G][A]);
    double pTC = keep * (pi(T) * P[T][C] + pi(C) * P[C][T]);
    double nAG = F[A][G] + F[G][A];
    double nTC = F[T][C] + F[C][T];
    double pTv = 0.0, nTv = 0.0, pSame = 0.0, nSame = 0.0;
    for (int i = 0; i < 4; ++i) {
        pSame += pi(i) * P[i][i];
        nSame += F[i][i];
        for (int j = 0; j < 4; ++j)
            if (i != j && !IsTransition(i, j)) {
                pTv += pi(i) * P[i][j];
                nTv += F[i][j];
            }
    }
    pTv *= keep;
    // Invariant sites always show identical bases, so their share goes to this class alone. With
    // Invar 0.25 and a sum of 0.8 the result is 0.75 * 0.8 + 0.25 = 0.85, while the differing
    // classes shrink from 0.2 to 0.15, so the total stays 1.
    pSame = keep * pSame + AModel.Invar;
    // A class with no observations or no probability adds 0, which keeps log(0) and 0 * -inf out
    // of the sum.
    const auto term = [](double p, double n) { return p > 0.0 && n > 0.0 ? n * std::log(p) : 0.0; };
    // Pooling adds the probabilities before the logarithm is taken, so the result differs from the
    // sum of two separate transition terms.
    if (!ASplitTransitions)
        return term(pAG + pTC, nAG + nTC) + term(pTv, nTv) + term(pSame, nSame);
    return term(pAG, nAG) + term(pTC, nTC) + term(pTv, nTv) + term(pSame, nSame);
}

// Builds the probability matrix for distance d and scores the pair counts F against it. HKY and
// TN93 share it and differ only in ASplitTransitions.
double PairMatrixLogLikelihood(TGammaRateVariationModel &AModel, const TDoubleMatrix &F, double d,
                               bool AUseGamma, bool ASplitTransitions)
{
    TDoubleMatrix P;
    CreateMatrix(P, 4);
    // The distance d is an average over all sites, but only the variable ones change, so they need
    // a longer branch: d = 0.08 with Invar 0.2 gives t = 0.1. Invar must stay below 1.
    const double t = d / (1.0 - AModel.Invar);
    // A shape of 0.001 or less counts as no gamma variation and takes the single-rate matrix.
    if (AUseGamma && AModel.Gamma > 0.001)
        AModel.ComputeGammaProbMatrix(P, t);
    else
        AModel.ComputeProbMatrix(P, t);
    return ClassPairLogLikelihood(AModel, P, F, ASplitTransitions);
}

// The classes of ClassPairLogLikelihood (or of the JC likelihood's two:
// identical and differing pairs) on the closed form's terms.
enum class TPairGrouping
{
    // Used by TJCModel, where all 12 differing cells form one class.
    SameAndDifferent,
    // Used by the HKY family, whose two transition kinds share one ratio.
    PooledTransitions,
    // Used by TTN93Model, which has a rate for each transition kind.
    SplitTransitions
};

// Writes each class probability as a constant plus decaying terms in the distance, so a caller can
// evaluate many distances without building a matrix each time. Returns false, with ATerms
// untouched, when the closed form is not available for these parameters.
bool NucleotidePairClassTerms(const TSubstitutionModel &AModel, double AKappa1, double AKappa2,
                              TPairGrouping AGrouping, const TDoubleMatrix &F,
                              TGammaRateVariationModel::TPairClassTerms &ATerms)
{
    double values[4];
    double terms[4][4][4];
    if (!TN93ProbabilityTerms(AModel.Freq.data(), AKappa1, AKappa2, values, terms))
        return false;
    ATerms.Values.assign(values, values + 4);
    // ATerms may be reused between calls, so the old classes have to go before addClass appends
    // new ones.
    ATerms.Counts.clear();
    ATerms.Constant.clear();
    ATerms.Coefficients.clear();
    const double keep = 1.0 - AModel.Invar;
    // A class: the cells (i, j) whose probabilities keep pi_i P_ij add up.
    const auto addClass = [&](const auto &AInClass, double AExtra) {
        // Counts and coefficients are summed over the same cells, which keeps the observed and
        // expected sides of a class in step.
        double count = 0.0;
        double coefficient[4] = {};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (AInClass(i, j)) {
                    count += F[i][j];
                    for (int m = 0; m < 4; ++m)
                        coefficient[m] += keep * AModel.GetFreq(i) * terms[m][i][j];
                }
        // A class without observations cannot affect the likelihood and is left out, so the number
        // of classes depends on F and may even be zero.
        if (!(count > 0.0))
            return;
        ATerms.Counts.push_back(count);
        // The constant term's decay is 1 at every distance.
        ATerms.Constant.push_back(coefficient[0] + AExtra);
        // The constant part is already stored in Constant. The zero holds its place so that each
        // class still has four coefficients, lined up with the four Values.
        ATerms.Coefficients.push_back(0.0);
        ATerms.Coefficients.insert(ATerms.Coefficients.end(), coefficient + 1, coefficient + 4);
    };
    const auto isAG = [](int i, int j) { return (i == A && j == G) || (i == G && j == A); };
    const auto isTC = [](int i, int j) { return (i == T && j == C) || (i == C && j == T); };
    // Identical pairs take the whole invariant share as an extra constant, as in
    // ClassPairLogLikelihood; the other classes pass 0.
    addClass([](int i, int j) { return i == j; }, AModel.Invar);
    switch (AGrouping) {
    case TPairGrouping::SameAndDifferent:
        addClass([](int i, int j) { return i != j; }, 0.0);
        break;
    case TPairGrouping::PooledTransitions:
        addClass([&](int i, int j) { return isAG(i, j) || isTC(i, j); }, 0.0);
        addClass([](int i, int j) { return i != j && !IsTransition(i, j); }, 0.0);
        break;
    case TPairGrouping::SplitTransitions:
        addClass(isAG, 0.0);
        addClass(isTC, 0.0);
        addClass([](int i, int j) { return i != j && !IsTransition(i, j); }, 0.0);
        break;
    }
    return true;
}

// The HKY summary fields for ratios k1 (A<->G) and k2 (T<->C).
void FillNucleotideInfo(const TSubstitutionModel &AModel, TModelInfo &AInfo, const double AFreq[4],
                        const double ARate[4][4])
{
    // GetFreq supplies the reported frequencies, while AFreq scales the rates below; callers pass
    // both in the order A, T, C, G.
    for (int i = 0; i < 4; ++i)
        AInfo.Freq[i] = AModel.GetFreq(i);
    AInfo.DataType = QStringLiteral("DNA");
    AInfo.NoOfCodedChars = AModel.NoOfCodedChars;
    // Each entry is the relative rate times the frequency of the target base j. The diagonal is
    // not written here.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j)
                AInfo.RateMatrix[i][j] = ARate[i][j] * AFreq[j];
}

} // namespace

// ---- THKYModel --------------------------------------------------------------

THKYModel::THKYModel(double AGamma, bool AUseInvar, int ANoOfRates)
    : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates)
{
    NoOfStates = 4;
    SeqDataType = SeqDataTypeNucleotide;
    // Equal frequencies give a usable model before any sequences are seen, and also fill the Freq
    // vector.
    SetFrequencies(0.25, 0.25, 0.25, 0.25);
}

// Subclasses override this, since this version would create a plain THKYModel and lose their type.
std::unique_ptr<TGammaRateVariationModel> THKYModel::Clone() const
{
    auto copy = std::make_unique<THKYModel>(Gamma, UseInvar, NoOfRates);
    copy->Assign(*this);
    return copy;
}

// Keeps the single frequencies, the purine and pyrimidine sums and the Freq vector consistent. The
// values are stored as given, without scaling them to a sum of 1.
void THKYModel::SetFrequencies(double AFreqA, double AFreqT, double AFreqC, double AFreqG)
{
    FreqA = AFreqA;
    FreqT = AFreqT;
    FreqC = AFreqC;
    FreqG = AFreqG;
    FreqR = FreqA + FreqG;
    FreqY = FreqT + FreqC;
    Freq = {FreqA, FreqT, FreqC, FreqG};
}

void THKYModel::ComputeFreqsFromSeqs(const QStringList &ASeqs)
{
    double f[4];
    CountBaseFrequencies(ASeqs, SiteWeights, f);
    SetFrequencies(f[A], f[T], f[C], f[G]);
}

// Tries AKappa by placing it in the member that the likelihood reads, then puts the old value
// back. The likelihood call is virtual, so a subclass with its own pair classes is scored by
// those.
double THKYModel::PairSum(const std::vector<TDoubleMatrix> &APairs,
                          const std::vector<double> &ADist, double AKappa)
{
    const double kept = Kappa;
    Kappa = AKappa;
    double sum = 0.0;
    for (std::size_t o = 0; o < APairs.size(); ++o)
        sum += ComputePairLogLikelihood(APairs[o], ADist[o], true);
    Kappa = kept;
    return sum;
}

void THKYModel::SetParamsFromSeqs(const QStringList &ASeqs)
{
    // The base step runs first, then the frequencies are counted, because the rate sums and pair
    // likelihoods below depend on them.
    TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
    ComputeFreqsFromSeqs(ASeqs);
    const std::vector<int> order = OrderSeqsByNearest(ASeqs);
    // Only a shape that is still practically zero is estimated; one that is already set is kept.
    if (NoOfRates > 1 && Gamma < 1e-11)
        EstimateGammaFromSeqs(ASeqs, order);
    const std::vector<TDoubleMatrix> pairs = NeighbourPairCounts(ASeqs, SiteWeights, order);
    const TStartingRateSums sums = StartingRateSums(pairs, Freq.data(), 0.0);
    // One ratio stands for both transition kinds, so their sums are averaged: K1 = 6, K2 = 10 and
    // V = 2 give 16 / 4 = 4. Without transversion signal the start is 1.
    Kappa = sums.V > 0.0 ? (sums.K1 + sums.K2) / (2.0 * sums.V) : 1.0;
    // The distances are computed once and stay fixed while Kappa moves, so the search below has a
    // single variable.
    std::vector<double> dist(pairs.size());
    for (std::size_t o = 0; o < pairs.size(); ++o)
        dist[o] = GetStartingDistance(pairs[o], true);
    double L = PairSum(pairs, dist, Kappa);
    // A ratio of practically zero is left as it is, with no refinement.
    if (Kappa > 1e-12) {
        for (int i = 1; i <= MaxIter; ++i) {
            const double before = L;
            // The step returns the new ratio and is expected to bring L up to date, which the stop
            // test below relies on.
            Kappa = StartingNewtonStep(Kappa, L, [&](double x) { return PairSum(pairs, dist, x); });
            if (std::fabs(L - before) < Delta)
                break;
        }
    }
}

// Alternates Newton steps on Kappa with a check of the tree's log-likelihood, then passes on to
// the base for the remaining parameters. ATree.LogL must be valid on entry, as it is the first
// reference value.
void THKYModel::OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress)
{
    if (Kappa > 1e-12) {
        // The step width starts at a thousandth of the ratio and is declared outside the loop, so
        // all passes share the same variable.
        double h = Kappa / 1000.0;
        for (int i = 1;; ++i) {
            const double L0 = ATree.LogL;
            TreeNewtonStep(ATree, Kappa, h, 2);
            Report(AProgress, Nearest(double(i) / MaxIter * 100.0));
            // Stops when a pass changes the log-likelihood by less than Delta, or after MaxIter
            // passes. The test sits at the end, so at least one step is made.
            if (std::fabs(ATree.LogL - L0) < Delta || i >= MaxIter)
                break;
        }
        Report(AProgress, 100);
    }
    TGammaRateVariationModel::OptimizeParams(ATree, AProgress);
}

void THKYModel::ComputeProbMatrix(TDoubleMatrix &P, double b)
{
    // Passing Kappa for both transition rates turns the TN93 formula into HKY. The final 0.0 takes
    // the place of the gamma shape that ComputeGammaProbMatrix passes.
    FillTN93Matrix(P, Freq.data(), Kappa, Kappa, b, 0.0);
}

bool THKYModel::GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                                std::vector<double> &AV) const
{
    return TN93SpectralForm(Freq.data(), Kappa, Kappa, AValues, AU, AV);
}

void THKYModel::ComputeGammaProbMatrix(TDoubleMatrix &P, double b)
{
    FillTN93Matrix(P, Freq.data(), Kappa, Kappa, b, Gamma);
}

double THKYModel::ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma)
{
    return PairMatrixLogLikelihood(*this, F, d, AUseGamma, false);
}

// The pooled grouping must match the false flag in ComputePairLogLikelihood, or the two routes
// would score different likelihoods.
bool THKYModel::PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms)
{
    return NucleotidePairClassTerms(*this, Kappa, Kappa, TPairGrouping::PooledTransitions, F,
                                    ATerms);
}

void THKYModel::Assign(const TGammaRateVariationModel &ASource)
{
    TGammaRateVariationModel::Assign(ASource);
    // The cast also accepts the restricted HKY models. A source of another family passes on only
    // what the base Assign copies.
    if (const auto *source = dynamic_cast<const THKYModel *>(&ASource)) {
        SetFrequencies(source->FreqA, source->FreqT, source->FreqC, source->FreqG);
        Kappa = source->Kappa;
    }
}

void THKYModel::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    // The base fills the name fields first; the model's own name is then put in front of them, so
    // this call has to stay ahead of the lines below.
    TGammaRateVariationModel::GetInfo(AInfo);
    const double f[4] = {FreqA, FreqT, FreqC, FreqG};
    double rate[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            rate[i][j] = IsTransition(i, j) ? Kappa : 1.0;
    FillNucleotideInfo(*this, *AInfo, f, rate);
    AInfo->ModelName = QStringLiteral("HKY") + AInfo->ModelName;
    AInfo->FullName = QStringLiteral("Hasegawa-Kishino-Yano (1985) model") + AInfo->FullName;
    // Three free frequencies, as the four sum to 1, plus Kappa.
    AInfo->NoOfParams = 4;
    // Expected transitions over transversions. With equal frequencies and Kappa 4 this is 0.125 *
    // 4 / 0.25 = 2, since there are twice as many kinds of transversion as of transition.
    AInfo->TsTv = (FreqT * FreqC + FreqA * FreqG) * Kappa /
                  (FreqC * FreqG + FreqT * FreqG + FreqA * FreqC + FreqA * FreqT);
}

QString THKYModel::GetDescription() const
{
    return QStringLiteral("HKY");
}

void THKYModel::WriteToFile(TSessionWriter &AWriter) const
{
    // The base record comes first, then a version number and the ratio; ReadFromFile must follow
    // the same order.
    TGammaRateVariationModel::WriteToFile(AWriter);
    AWriter.WriteInt32(1);
    AWriter.WriteDouble(Kappa);
}

bool THKYModel::ReadFromFile(TSessionReader &AReader)
{
    if (!TGammaRateVariationModel::ReadFromFile(AReader))
        return false;
    try {
        // The version is read to move past it; its value is not used.
        AReader.ReadInt32("the model record version");
        Kappa = AReader.ReadDouble("the transition/transversion ratio");
    } catch (const EVexaError &) {
        return false;
    }
    // The base read restores the frequencies behind GetFreq, and this call brings the single
    // members and their sums back in line with them.
    SetFrequencies(GetFreq(A), GetFreq(T), GetFreq(C), GetFreq(G));
    return true;
}

QStringList THKYModel::ParameterNames() const
{
    return QStringList{KappaName} + TGammaRateVariationModel::ParameterNames();
}

double THKYModel::GetParameter(const QString &AName) const
{
    // The lookup in ParameterNames is virtual, so a model that does not list Kappa, such as
    // TJCModel, sends the request to the base instead of exposing its fixed ratio.
    return AName == KappaName && ParameterNames().contains(KappaName)
               ? Kappa
               : TGammaRateVariationModel::GetParameter(AName);
}

void THKYModel::SetParameter(const QString &AName, double AValue)
{
    if (AName != KappaName || !ParameterNames().contains(KappaName)) {
        TGammaRateVariationModel::SetParameter(AName, AValue);
        return;
    }
    // The check comes before the assignment so that a bad value is reported before it is stored.
    CheckRatio(AName, AValue);
    Kappa = AValue;
}

// ---- the restricted HKY models ----------------------------------------------

namespace {

// The model name with its first characters replaced.
void Rename(TModelInfo &AInfo, int ANoOfParams, const QString &AShortName, const QString &AFullName)
{
    AInfo.NoOfParams = ANoOfParams;
    // Relies on the text THKYModel::GetInfo puts in front: "HKY" has 3 characters and
    // "Hasegawa-Kishino-Yano (1985)" has 28. The rest, from " model" on, is kept, so changing
    // either prefix means changing these numbers.
    AInfo.ModelName = AShortName + AInfo.ModelName.mid(3);
    AInfo.FullName = AFullName + AInfo.FullName.mid(28);
}

// Creates the copy as TModel itself, so the clone keeps its concrete type and overrides, and then
// lets Assign carry over the remaining state.
template <typename TModel> std::unique_ptr<TGammaRateVariationModel> CloneOf(const TModel &AModel)
{
    auto copy = std::make_unique<TModel>(AModel.Gamma, AModel.UseInvar, AModel.NoOfRates);
    copy->Assign(AModel);
    return copy;
}

} // namespace

std::unique_ptr<TGammaRateVariationModel> TT3Model::Clone() const
{
    return CloneOf(*this);
}

void TT3Model::SetParamsFromSeqs(const QStringList &ASeqs)
{
    // Kappa is fitted with the counted frequencies and keeps that value when they are evened out
    // below; the tree optimisation can still move it.
    THKYModel::SetParamsFromSeqs(ASeqs);
    const double g = FreqC + FreqG;
    // Splits the G+C share equally within each pair: C 0.15 and G 0.25 give g = 0.4, so A and T
    // become 0.3, C and G 0.2.
    SetFrequencies((1.0 - g) / 2.0, (1.0 - g) / 2.0, g / 2.0, g / 2.0);
}

void TT3Model::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    THKYModel::GetInfo(AInfo);
    // The two free parameters are the G+C content and Kappa.
    Rename(*AInfo, 2, QStringLiteral("T92"), QStringLiteral("Tamura (1992)"));
}

QString TT3Model::GetDescription() const
{
    return QStringLiteral("T3");
}

std::unique_ptr<TGammaRateVariationModel> TK2Model::Clone() const
{
    return CloneOf(*this);
}

void TK2Model::SetParamsFromSeqs(const QStringList &ASeqs)
{
    THKYModel::SetParamsFromSeqs(ASeqs);
    // Replaces the counted frequencies after the HKY fit, leaving Kappa as the only free parameter
    // that this model adds.
    SetFrequencies(0.25, 0.25, 0.25, 0.25);
}

void TK2Model::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    THKYModel::GetInfo(AInfo);
    Rename(*AInfo, 1, QStringLiteral("K2"), QStringLiteral("Kimura (1980) 2-parameter"));
}

QString TK2Model::GetDescription() const
{
    return QStringLiteral("K2");
}

std::unique_ptr<TGammaRateVariationModel> TJCModel::Clone() const
{
    return CloneOf(*this);
}

void TJCModel::SetParamsFromSeqs(const QStringList &ASeqs)
{
    THKYModel::SetParamsFromSeqs(ASeqs);
    // The HKY start is run for its other results, such as the gamma shape; its ratio and
    // frequencies are then overwritten by the fixed JC values.
    Kappa = 1.0;
    SetFrequencies(0.25, 0.25, 0.25, 0.25);
}

// Does not call the HKY version, which would move Kappa away from 1. It alternates the shape and
// invariant-sites steps itself, because a change in one can shift the best value of the other.
void TJCModel::OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress)
{
    for (int i = 1;; ++i) {
        const double L0 = ATree.LogL;
        OptimizeGamma(ATree);
        OptimizeInvar(ATree);
        Report(AProgress, Nearest(double(i) / MaxIter * 100.0));
        if (std::fabs(ATree.LogL - L0) < Delta || i >= MaxIter)
            break;
    }
    Report(AProgress, 100);
}

bool TJCModel::PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms)
{
    return NucleotidePairClassTerms(*this, Kappa, Kappa, TPairGrouping::SameAndDifferent, F,
                                    ATerms);
}

// Scores only identical against differing pairs, the same two classes as PairClassTerms above,
// instead of the three HKY classes.
double TJCModel::ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma)
{
    TDoubleMatrix P;
    CreateMatrix(P, 4);
    const double t = d / (1.0 - Invar);
    if (AUseGamma && Gamma > 0.001)
        ComputeGammaProbMatrix(P, t);
    else
        ComputeProbMatrix(P, t);
    double pSame = 0.0, nSame = 0.0, pDiff = 0.0, nDiff = 0.0;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            if (i == j) {
                pSame += GetFreq(i) * P[i][i];
                nSame += F[i][i];
            } else {
                pDiff += GetFreq(i) * P[i][j];
                nDiff += F[i][j];
            }
        }
    // With Invar 0.2 and a sum of 0.9 this gives 0.8 * 0.9 + 0.2 = 0.92, and pDiff goes from 0.1
    // to 0.08, so the two still add up to 1.
    pSame = (1.0 - Invar) * pSame + Invar;
    pDiff *= 1.0 - Invar;
    double sum = 0.0;
    if (pSame > 0.0 && nSame > 0.0)
        sum += nSame * std::log(pSame);
    if (pDiff > 0.0 && nDiff > 0.0)
        sum += nDiff * std::log(pDiff);
    return sum;
}

void TJCModel::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    THKYModel::GetInfo(AInfo);
    // No free parameters: the frequencies and the ratio are both fixed.
    Rename(*AInfo, 0, QStringLiteral("JC"), QStringLiteral("Jukes-Cantor (1969)"));
}

QString TJCModel::GetDescription() const
{
    return QStringLiteral("JC");
}

// Leaves out Kappa, which also makes the inherited GetParameter and SetParameter pass that name to
// the base.
QStringList TJCModel::ParameterNames() const
{
    return TGammaRateVariationModel::ParameterNames();
}

// ---- TTN93Model -------------------------------------------------------------

TTN93Model::TTN93Model(double AGamma, bool AUseInvar, int ANoOfRates)
    : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates)
{
    NoOfStates = 4;
    SeqDataType = SeqDataTypeNucleotide;
    SetFrequencies(0.25, 0.25, 0.25, 0.25);
}

std::unique_ptr<TGammaRateVariationModel> TTN93Model::Clone() const
{
    return CloneOf(*this);
}

void TTN93Model::SetFrequencies(double AFreqA, double AFreqT, double AFreqC, double AFreqG)
{
    FreqA = AFreqA;
    FreqT = AFreqT;
    FreqC = AFreqC;
    FreqG = AFreqG;
    FreqR = FreqA + FreqG;
    FreqY = FreqT + FreqC;
    Freq = {FreqA, FreqT, FreqC, FreqG};
}

// Places both trial rates in the members for the duration of the sum and restores them afterwards,
// so the search can vary one rate while giving the current value of the other.
double TTN93Model::PairSum(const std::vector<TDoubleMatrix> &APairs,
                           const std::vector<double> &ADist, double AKappa1, double AKappa2)
{
    const double kept1 = Kappa1, kept2 = Kappa2;
    Kappa1 = AKappa1;
    Kappa2 = AKappa2;
    double sum = 0.0;
    for (std::size_t o = 0; o < APairs.size(); ++o)
        sum += ComputePairLogLikelihood(APairs[o], ADist[o], true);
    Kappa1 = kept1;
    Kappa2 = kept2;
    return sum;
}

void TTN93Model::SetParamsFromSeqs(const QStringList &ASeqs)
{
    TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
    const std::vector<int> order = OrderSeqsByNearest(ASeqs);
    if (NoOfRates > 1 && Gamma < 1e-11)
        EstimateGammaFromSeqs(ASeqs, order);
    double f[4];
    CountBaseFrequencies(ASeqs, SiteWeights, f);
    SetFrequencies(f[A], f[T], f[C], f[G]);
    const std::vector<TDoubleMatrix> pairs = NeighbourPairCounts(ASeqs, SiteWeights, order);
    const TStartingRateSums sums = StartingRateSums(pairs, Freq.data(), 1e-12);
    // Each transition kind gets its own ratio to the transversions: K1 = 6, K2 = 10 and V = 2 give
    // 3 and 5. HKY would average them to 4.
    Kappa1 = sums.V > 0.0 ? sums.K1 / sums.V : 1.0;
    Kappa2 = sums.V > 0.0 ? sums.K2 / sums.V : 1.0;
    std::vector<double> dist(pairs.size());
    for (std::size_t o = 0; o < pairs.size(); ++o)
        dist[o] = GetStartingDistance(pairs[o], true);
    double L = PairSum(pairs, dist, Kappa1, Kappa2);
    for (int i = 1; i <= MaxIter; ++i) {
        const double before = L;
        // If A or G has frequency 0, no A<->G change is expected and the likelihood does not
        // depend on Kappa1, so there is nothing to search. The same holds for T, C and Kappa2.
        if (FreqA * FreqG > 0.0 && Kappa1 > 1e-12)
            Kappa1 = StartingNewtonStep(Kappa1, L,
                                        [&](double x) { return PairSum(pairs, dist, x, Kappa2); });
        // Uses the Kappa1 just updated in this pass; the rates are refined in turn and the loop
        // repeats until neither step helps much.
        if (FreqT * FreqC > 0.0 && Kappa2 > 1e-12)
            Kappa2 = StartingNewtonStep(Kappa2, L,
                                        [&](double x) { return PairSum(pairs, dist, Kappa1, x); });
        if (std::fabs(L - before) < Delta)
            break;
    }
}

void TTN93Model::OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress)
{
    // Each rate has its own step width, kept outside the loop like the single one in THKYModel.
    double h1 = Kappa1 / 1000.0;
    double h2 = Kappa2 / 1000.0;
    for (int i = 1;; ++i) {
        const double L0 = ATree.LogL;
        if (FreqA * FreqG > 0.0 && Kappa1 > 1e-12) {
            TreeNewtonStep(ATree, Kappa1, h1, 2);
        }
        if (FreqT * FreqC > 0.0 && Kappa2 > 1e-12) {
            TreeNewtonStep(ATree, Kappa2, h2, 3);
        }
        Report(AProgress, Nearest(double(i) / MaxIter * 100.0));
        // One pass covers both rates, so the test measures their joint change. If both were
        // skipped, the change is 0 and the loop ends after the first pass.
        if (std::fabs(ATree.LogL - L0) < Delta || i >= MaxIter)
            break;
    }
    Report(AProgress, 100);
    // The base step follows once both rates have settled.
    TGammaRateVariationModel::OptimizeParams(ATree, AProgress);
}

void TTN93Model::ComputeProbMatrix(TDoubleMatrix &P, double b)
{
    FillTN93Matrix(P, Freq.data(), Kappa1, Kappa2, b, 0.0);
}

bool TTN93Model::GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                                 std::vector<double> &AV) const
{
    return TN93SpectralForm(Freq.data(), Kappa1, Kappa2, AValues, AU, AV);
}

void TTN93Model::ComputeGammaProbMatrix(TDoubleMatrix &P, double b)
{
    FillTN93Matrix(P, Freq.data(), Kappa1, Kappa2, b, Gamma);
}

bool TTN93Model::PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms)
{
    // Split transitions here go with the true flag in ComputePairLogLikelihood; change the two
    // together.
    return NucleotidePairClassTerms(*this, Kappa1, Kappa2, TPairGrouping::SplitTransitions, F,
                                    ATerms);
}

double TTN93Model::ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma)
{
    return PairMatrixLogLikelihood(*this, F, d, AUseGamma, true);
}

void TTN93Model::Assign(const TGammaRateVariationModel &ASource)
{
    TGammaRateVariationModel::Assign(ASource);
    // Only another TN93 model carries two rates, so an HKY source leaves Kappa1 and Kappa2
    // unchanged.
    if (const auto *source = dynamic_cast<const TTN93Model *>(&ASource)) {
        SetFrequencies(source->FreqA, source->FreqT, source->FreqC, source->FreqG);
        Kappa1 = source->Kappa1;
        Kappa2 = source->Kappa2;
    }
}

void TTN93Model::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    TGammaRateVariationModel::GetInfo(AInfo);
    const double f[4] = {FreqA, FreqT, FreqC, FreqG};
    double rate[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            rate[i][j] = (i == A && j == G) || (i == G && j == A) ? Kappa1
                         : IsTransition(i, j)                     ? Kappa2
                                                                  : 1.0;
    FillNucleotideInfo(*this, *AInfo, f, rate);
    AInfo->ModelName = QStringLiteral("TN93") + AInfo->ModelName;
    AInfo->FullName = QStringLiteral("Tamura-Nei (1993) model") + AInfo->FullName;
    // Three free frequencies plus the two transition rates.
    AInfo->NoOfParams = 5;
    // Each rate is weighted by the frequencies of its own pair. Equal frequencies with Kappa1 2
    // and Kappa2 6 give (0.375 + 0.125) / 0.25 = 2.
    AInfo->TsTv = (FreqT * FreqC * Kappa2 + FreqA * FreqG * Kappa1) /
                  (FreqC * FreqG + FreqT * FreqG + FreqA * FreqC + FreqA * FreqT);
}

QString TTN93Model::GetDescription() const
{
    return QStringLiteral("TN93");
}

void TTN93Model::WriteToFile(TSessionWriter &AWriter) const
{
    TGammaRateVariationModel::WriteToFile(AWriter);
    // Kappa1 is written before Kappa2, and both are plain doubles, so swapping them on one side
    // only would go unnoticed when reading.
    AWriter.WriteInt32(1);
    AWriter.WriteDouble(Kappa1);
    AWriter.WriteDouble(Kappa2);
}

bool TTN93Model::ReadFromFile(TSessionReader &AReader)
{
    if (!TGammaRateVariationModel::ReadFromFile(AReader))
        return false;
    try {
        AReader.ReadInt32("the model record version");
        Kappa1 = AReader.ReadDouble("the purine transition rate");
        Kappa2 = AReader.ReadDouble("the pyrimidine transition rate");
    } catch (const EVexaError &) {
        // A read error becomes a false result, but the base part and perhaps Kappa1 have already
        // been replaced by then.
        return false;
    }
    // Rebuilds the single frequencies and their sums from the values the base has read, since this
    // record stores only the two rates.
    SetFrequencies(GetFreq(A), GetFreq(T), GetFreq(C), GetFreq(G));
    return true;
}

QStringList TTN93Model::ParameterNames() const
{
    return QStringList{Kappa1Name, Kappa2Name} + TGammaRateVariationModel::ParameterNames();
}

double TTN93Model::GetParameter(const QString &AName) const
{
    if (AName == Kappa1Name)
        return Kappa1;
    if (AName == Kappa2Name)
        return Kappa2;
    return TGammaRateVariationModel::GetParameter(AName);
}

void TTN93Model::SetParameter(const QString &AName, double AValue)
{
    // Names other than the two rates belong to the base, which handles them in full.
    if (AName != Kappa1Name && AName != Kappa2Name) {
        TGammaRateVariationModel::SetParameter(AName, AValue);
        return;
    }
    CheckRatio(AName, AValue);
    (AName == Kappa1Name ? Kappa1 : Kappa2) = AValue;
}
