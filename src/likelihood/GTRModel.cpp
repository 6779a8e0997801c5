/*
 * Turns six exchange rates and four base frequencies into nucleotide substitution probabilities
 * along a branch, and fits the rates to a tree by maximum likelihood. SetFrequencies and SetRates
 * build the rate matrix and its eigen-system, which the probability methods and GetSpectralForm
 * read, so a value written straight to SubstRate reaches them once SetRates has run. Only the
 * ratios of the rates matter, because branch lengths are divided by Scale; one rate therefore
 * stays fixed as the reference. OptimizeParams moves the other five one at a time and turns to
 * SearchRate where a Newton step fails.
 */
#include "likelihood/MLModels.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaNumericError.h"
#include "likelihood/BrentMaximise.h"
#include "likelihood/MLTree.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/NucleotideModelSupport.h"

#include <cmath>

namespace {

// State numbers that index Freq and the rows and columns of the matrices; SetFrequencies fills
// Freq in this order.
enum : int
{
    A = 0,
    T = 1,
    C = 2,
    G = 3
};

// SubstRate index (0-based) of each unordered state pair.
int RateIndex(int i, int j)
{
    // Sorting the pair gives (G, A) and (A, G) the same rate, which the symmetrized matrix in
    // ComputeEigenSystem depends on. Callers skip i == j, which would fall through to 5.
    const int lo = std::min(i, j), hi = std::max(i, j);
    if (lo == A && hi == G)
        return 0;
    if (lo == T && hi == C)
        return 1;
    if (lo == A && hi == T)
        return 2;
    if (lo == A && hi == C)
        return 3;
    if (lo == T && hi == G)
        return 4;
    return 5; // C<->G
}

// How far a rate whose Newton step was refused is searched: doublings
// upwards to bracket its optimum, the share of the rate to which the
// bracket closes, and the share a refused step must reach to be searched.
constexpr int MaxRateExpansions = 12;
constexpr double RateSearchTolerance = 1e-4;
constexpr double RateSearchMinStep = 1e-2;

// Same order as RateIndex: the position of a name here is used directly as the index into
// SubstRate.
const QStringList RateNames = {QStringLiteral("RateAG"), QStringLiteral("RateTC"),
                               QStringLiteral("RateAT"), QStringLiteral("RateAC"),
                               QStringLiteral("RateTG"), QStringLiteral("RateCG")};

} // namespace

TGTRModel::TGTRModel(double AGamma, bool AUseInvar, int ANoOfRates)
    : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates)
{
    NoOfStates = 4;
    SeqDataType = SeqDataTypeNucleotide;
    // The matrices need their size before SetFrequencies, which fills QMatrix and decomposes it.
    for (TDoubleMatrix *m :
         {&EigenVectors, &InvEigenVectors, &ExpDiag, &UDProduct, &SymWork, &SymMatrix, &QMatrix})
        CreateMatrix(*m, 4);
    SetFrequencies(0.25, 0.25, 0.25, 0.25);
}

std::unique_ptr<TGammaRateVariationModel> TGTRModel::Clone() const
{
    auto copy = std::make_unique<TGTRModel>(Gamma, UseInvar, NoOfRates);
    copy->Assign(*this);
    return copy;
}

// A frequency of 0 has no inverse square root, so the symmetric form cannot be built and
// ComputeEigenSystem takes the general solver instead.
void TGTRModel::SymmetryTest()
{
    IsSymmetrizable = true;
    for (int i = 0; i < 4; ++i) {
        if (Freq[i] > 0.0) {
            SqrtFreq[i] = std::sqrt(Freq[i]);
            InvSqrtFreq[i] = 1.0 / SqrtFreq[i];
        } else {
            SqrtFreq[i] = InvSqrtFreq[i] = 0.0;
            IsSymmetrizable = false;
        }
    }
}

void TGTRModel::SetFrequencies(double AFreqA, double AFreqT, double AFreqC, double AFreqG)
{
    FreqA = AFreqA;
    FreqT = AFreqT;
    FreqC = AFreqC;
    FreqG = AFreqG;
    Freq = {FreqA, FreqT, FreqC, FreqG};
    // Must precede SetRates, whose decomposition reads IsSymmetrizable and the square roots.
    SymmetryTest();
    SetRates(SubstRate);
}

// Builds the matrix from ARates without storing them in SubstRate, so OptimizeParams can try rates
// and drop them again. Scale is the mean substitution rate at the given frequencies: with all
// rates 1 and all frequencies 0.25, each row has 0.25 off the diagonal and -0.75 on it, and Scale
// is 0.75.
void TGTRModel::SetRates(const std::array<double, 6> &ARates)
{
    Scale = 0.0;
    for (int i = 0; i < 4; ++i) {
        double row = 0.0;
        for (int j = 0; j < 4; ++j) {
            if (i == j)
                continue;
            QMatrix[i][j] = Freq[j] * ARates[RateIndex(i, j)];
            row += QMatrix[i][j];
        }
        QMatrix[i][i] = -row;
        Scale += Freq[i] * row;
    }
    ComputeEigenSystem();
}

void TGTRModel::ComputeEigenSystem()
{
    if (IsSymmetrizable) {
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Multiplying by sqrt(Freq[i]) and dividing by sqrt(Freq[j]) turns Freq[j] * rate
                // into sqrt(Freq[i] * Freq[j]) * rate, which is the same for (i, j) and (j, i).
                // The Jacobi method needs that symmetry, and the eigenvalues stay those of
                // QMatrix.
                SymWork[i][j] = SqrtFreq[i] * QMatrix[i][j];
                SymMatrix[i][j] = SymWork[i][j] * InvSqrtFreq[j];
            }
        std::vector<double> values;
        (void)JacobiEigen(SymMatrix, 0, 3, 100, 1e-13, ExpDiag, values);
        // Rates and frequencies whose products overflow leave no eigenvalues.
        if (values.size() < 4)
            RaiseNumericError("The GTR rate matrix holds a value that is not a finite number.");
        // ExpDiag serves here as scratch space for the eigenvectors of the symmetric matrix;
        // dividing row i by sqrt(Freq[i]) gives those of QMatrix.
        for (int i = 0; i < 4; ++i) {
            EigenValues[i] = values[i];
            for (int j = 0; j < 4; ++j)
                EigenVectors[i][j] = InvSqrtFreq[i] * ExpDiag[i][j];
        }
    } else {
        TComplexArray values;
        (void)EigenRealGeneral(QMatrix, 0, 3, values, EigenVectors);
        for (int i = 0; i < 4 && i < static_cast<int>(values.size()); ++i)
            EigenValues[i] = values[i].Re;
    }
    // Rows that add up to 0 imply an eigenvalue of exactly 0, which a numerical solver reaches
    // only up to rounding.
    ZeroStationaryEigenvalue(EigenValues.data(), 4);
    (void)InvertMatrix(EigenVectors, 0, 3, InvEigenVectors);
}

// Multiplies eigenvectors, AExp as a diagonal, and inverse eigenvectors. AClampNegative lifts
// entries that come out slightly below 0 to 0.
void TGTRModel::FillProb(TDoubleMatrix &P, const std::array<double, 4> &AExp, bool AClampNegative)
{
    for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k)
            UDProduct[j][k] = EigenVectors[j][k] * AExp[k];
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            double sum = 0.0;
            for (int m = 0; m < 4; ++m)
                sum += UDProduct[k][m] * InvEigenVectors[m][l];
            P[k][l] = AClampNegative && sum < 0.0 ? 0.0 : sum;
        }
    // The diagonal is replaced by what the rest of the row leaves, so rounding and clamping do not
    // stop a row from adding up to 1.
    for (int i = 0; i < 4; ++i) {
        double rest = 0.0;
        for (int j = 0; j < 4; ++j)
            if (j != i)
                rest += P[i][j];
        P[i][i] = 1.0 - rest;
    }
}

void TGTRModel::ComputeProbMatrix(TDoubleMatrix &P, double b)
{
    std::array<double, 4> e;
    for (int i = 0; i < 4; ++i) {
        // Dividing by Scale makes b the expected number of substitutions per site. With equal
        // frequencies and rates, the eigenvalues are 0 and three times -1 and Scale is 0.75; b =
        // 0.3 gives exp(-0.4) = 0.670, hence 0.082 for each change and 0.753 for no change.
        e[i] = std::exp(EigenValues[i] * b / Scale);
        ExpDiag[i][i] = e[i];
    }
    FillProb(P, e, false);
}

bool TGTRModel::GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                                std::vector<double> &AV) const
{
    // Written so that a NaN scale is refused as well; the output vectors are then left as they
    // were.
    if (!(Scale > 0.0))
        return false;
    AValues.resize(4);
    AU.resize(16);
    AV.resize(16);
    // The scale is already divided into AValues, so P[k][l] for length b is the sum over m of AU[k
    // * 4 + m] * exp(AValues[m] * b) * AV[m * 4 + l].
    for (int m = 0; m < 4; ++m) {
        AValues[m] = EigenValues[m] / Scale;
        for (int k = 0; k < 4; ++k) {
            AU[k * 4 + m] = EigenVectors[k][m];
            AV[m * 4 + k] = InvEigenVectors[m][k];
        }
    }
    return true;
}

void TGTRModel::ComputeGammaProbMatrix(TDoubleMatrix &P, double b)
{
    std::array<double, 4> e;
    for (int i = 0; i < 4; ++i) {
        // The mean of exp(rate * x) over gamma distributed rates with mean 1 and shape Gamma is (1
        // - x / Gamma)^-Gamma, so no rate categories are needed. For x = -0.4 and Gamma = 1 this
        // is 1 / 1.4 = 0.714, against 0.670 with one uniform rate. Gamma must be above 0.
        e[i] = std::exp(-Gamma * std::log(1.0 - EigenValues[i] * b / (Scale * Gamma)));
        ExpDiag[i][i] = e[i];
    }
    FillProb(P, e, true);
}

void TGTRModel::ComputeTreeProbMatrices(TMLTree &ATree)
{
    ATree.ComputeProbMatrices();
}

void TGTRModel::SetParamsFromSeqs(const QStringList &ASeqs)
{
    TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
    // A fixed shape is the user's: the starting model keeps it instead of
    // estimating its own.
    TTN93Model start(GammaFixed ? Gamma : 0.0, UseInvar, NoOfRates);
    // These settings steer the starting estimate, so they have to be in place before its
    // SetParamsFromSeqs runs.
    start.MinCoverage = MinCoverage;
    start.SiteWeights = SiteWeights;
    start.Delta = Delta;
    start.MaxIter = MaxIter;
    start.SetParamsFromSeqs(ASeqs);
    // The two transition rates, A-G and T-C, take the kappas; the four transversions share the
    // rate 1.
    SubstRate = {start.Kappa1, start.Kappa2, 1.0, 1.0, 1.0, 1.0};
    InitialGamma = start.InitialGamma;
    Gamma = start.Gamma;
    Invar = start.Invar;
    Rate = start.Rate;
    // RefRateIndex counts from 1, SubstRate from 0. The largest rate becomes the reference, the
    // first one on a tie: kappas 4 and 2 give rates 1, 0.5 and four times 0.25 with reference 1,
    // while kappas 0.8 and 0.5 make reference 3.
    RefRateIndex = 1;
    for (int k = 2; k <= 6; ++k)
        if (SubstRate[k - 1] > SubstRate[RefRateIndex - 1])
            RefRateIndex = k;
    const double largest = SubstRate[RefRateIndex - 1];
    for (double &r : SubstRate)
        r /= largest;
    SubstRate[RefRateIndex - 1] = 1.0;
    SetFrequencies(start.FreqA, start.FreqT, start.FreqC, start.FreqG);
}

// ATree.LogL must hold the likelihood of the current rates on entry, since the first step is
// judged against it. Each pass takes one Newton step per free rate, and the passes end once a
// whole one changes the likelihood by less than Delta or MaxIter is reached.
void TGTRModel::OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress)
{
    std::array<double, 6> h;
    for (int k = 0; k < 6; ++k)
        h[k] = SubstRate[k] >= 1e-9 ? SubstRate[k] / 1000.0 : 1e-12;
    // A rate's step takes a few evaluations, its bracketing search dozens,
    // each seconds on a long alignment: every one asks whether to stop.
    const auto evaluate = [&](const std::array<double, 6> &ARates) {
        if (AProgress && AProgress(MLProgressAskOnly, QString()))
            RaiseUserStopped();
        SetRates(ARates);
        ComputeTreeProbMatrices(ATree);
        return ATree.ComputeLogLikelihood();
    };
    for (int i = 1;; ++i) {
        const double L0 = ATree.LogL;
        for (int k = 0; k < 6; ++k) {
            if (k == RefRateIndex - 1)
                continue;
            const double Lc = ATree.LogL;
            const double kept = SubstRate[k];
            // A rate searched down towards 0 needs a difference step to match.
            if (kept > 0.0)
                h[k] = std::min(h[k], kept / 1000.0);
            try {
                // A negative curvature kept from before saves an evaluation: the slope then
                // follows from one trial point. Otherwise both derivatives come from central
                // differences with two points.
                const double curvature = KeptCurvature(2 + k);
                std::array<double, 6> trial = SubstRate;
                trial[k] = kept + h[k];
                const double Lp = evaluate(trial);
                double d1 = 0.0, d2 = curvature;
                if (curvature < 0.0) {
                    d1 = SlopeFromCurvature(Lc, Lp, h[k], curvature);
                } else {
                    trial[k] = kept - h[k];
                    const double Lm = evaluate(trial);
                    d1 = (Lp - Lm) / (2.0 * h[k]);
                    d2 = (Lp - 2.0 * Lc + Lm) / (h[k] * h[k]);
                }
                // With slope 2 and curvature -20 at rate 0.5, s is -0.1 and the rate moves to 0.6.
                // A positive curvature sends the step against the slope, which the likelihood
                // checks below have to catch. Capping s at the rate stops the move at 0.
                double s = std::fabs(d2) > 0.0 ? d1 / d2 : 0.0;
                if (s > kept)
                    s = kept;
                SubstRate[k] = kept - s;
                if (SubstRate[k] < 0.0)
                    SubstRate[k] = 0.0;
                // Kept before the halvings shrink s, because the size of the full step decides
                // whether a search is worth its cost.
                const double newton = s;
                ATree.LogL = evaluate(SubstRate);
                for (int b = 0; b < MaxParamStepHalvings && Lc > ATree.LogL && s != 0.0; ++b) {
                    s /= 2.0;
                    SubstRate[k] = kept - s;
                    ATree.LogL = evaluate(SubstRate);
                }
                // Comes before a refused rate is put back, so that it is given the last rate tried
                // together with its likelihood.
                NoteCurvature(2 + k, curvature < 0.0 ? NAN : d2, kept, h[k], Lc, Lp, SubstRate[k],
                              ATree.LogL);
                if (Lc > ATree.LogL) {
                    // Both branches finish with an evaluation at the rate that is kept, so the
                    // tree's matrices match SubstRate again.
                    SubstRate[k] = kept;
                    // Near the optimum a refused step is a small one.
                    ATree.LogL = std::fabs(newton) > RateSearchMinStep * kept
                                     ? SearchRate(k, Lc, d1, evaluate)
                                     : evaluate(SubstRate);
                } else if (std::fabs(s) > 0.0 && std::fabs(s) / 2.0 < h[k]) {
                    // The difference step shrinks with the accepted steps: a move of 0.0004 with h
                    // at 0.0005 sets h to 0.0002.
                    h[k] = std::fabs(s) / 2.0;
                }
            } catch (const EVexaStopped &) {
                // The rates that go with the tree's likelihood; the branch
                // matrices and blocks stay those of the last evaluation, as
                // a stopped pass leaves them.
                SubstRate[k] = kept;
                SetRates(SubstRate);
                ATree.LogL = Lc;
                throw;
            }
        }
        // The answer to this report is not used; stop requests are taken up by evaluate.
        if (AProgress)
            AProgress(static_cast<int>(std::nearbyint(double(i) / MaxIter * 100.0)),
                      QStringLiteral("Optimizing parameters"));
        if (std::fabs(ATree.LogL - L0) < Delta || i >= MaxIter)
            break;
    }
    if (AProgress)
        AProgress(100, QStringLiteral("Optimizing parameters"));
    // The base class's own parameters are fitted after the rates, at the rates just found.
    TGammaRateVariationModel::OptimizeParams(ATree, AProgress);
}

// Looks for a better value of one rate on the side the slope points to, starting from likelihood
// AL at the present rate. Returns the likelihood at the rate finally stored, having evaluated the
// tree there last.
double TGTRModel::SearchRate(int AIndex, double AL, double ASlope,
                             const std::function<double(const std::array<double, 6> &)> &AEvaluate)
{
    const double kept = SubstRate[size_t(AIndex)];
    std::array<double, 6> trial = SubstRate;
    const auto at = [&](double ARate) {
        trial[size_t(AIndex)] = ARate;
        return AEvaluate(trial);
    };
    // Downwards the optimum lies between 0 and the rate; upwards it is
    // bracketed once the likelihood falls again.
    double lo = 0.0, hi = kept, x = kept, L = AL;
    if (ASlope > 0.0) {
        lo = kept;
        // From 0.5 the trials are 1, 2, 4 and so on; if 4 is no better than 2, the bracket is 1 to
        // 4 with 2 as its best point. A rate of 0 cannot be doubled, so it starts from 1e-6.
        hi = kept > 0.0 ? 2.0 * kept : 1e-6;
        for (int e = 0; e < MaxRateExpansions; ++e) {
            const double Lh = at(hi);
            if (!(Lh > L))
                break;
            lo = x;
            x = hi;
            L = Lh;
            hi *= 2.0;
        }
    } else if (!(ASlope < 0.0)) {
        // A slope of 0 or NaN gives no direction, so the present rate is evaluated again and
        // stays.
        return AEvaluate(SubstRate);
    }
    // The tolerance follows the size of the rate, 5e-5 for a rate of 0.5, with a floor of 1e-8 for
    // rates near or at 0.
    const double best = BrentMaximise(lo, hi, x, L, at, RateSearchTolerance * std::max(kept, 1e-4));
    if (L > AL)
        SubstRate[size_t(AIndex)] = best;
    // The last point the search tried need not be its best one, hence the fresh evaluation.
    return AEvaluate(SubstRate);
}

void TGTRModel::Assign(const TGammaRateVariationModel &ASource)
{
    // A source of another class leaves this model unchanged, base settings included.
    const auto *source = dynamic_cast<const TGTRModel *>(&ASource);
    if (!source)
        return;
    // The eigen-system is copied along with the rates, so it needs no new decomposition.
    TGammaRateVariationModel::Assign(ASource);
    FreqA = source->FreqA;
    FreqT = source->FreqT;
    FreqC = source->FreqC;
    FreqG = source->FreqG;
    Freq = source->Freq;
    Scale = source->Scale;
    SubstRate = source->SubstRate;
    RefRateIndex = source->RefRateIndex;
    EigenValues = source->EigenValues;
    SqrtFreq = source->SqrtFreq;
    InvSqrtFreq = source->InvSqrtFreq;
    EigenVectors = source->EigenVectors;
    InvEigenVectors = source->InvEigenVectors;
    ExpDiag = source->ExpDiag;
    UDProduct = source->UDProduct;
    SymWork = source->SymWork;
    SymMatrix = source->SymMatrix;
    QMatrix = source->QMatrix;
    IsSymmetrizable = source->IsSymmetrizable;
}

void TGTRModel::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    // Has to run first: the names below are put in front of the text it leaves in AInfo.
    TGammaRateVariationModel::GetInfo(AInfo);
    for (int i = 0; i < 4; ++i)
        AInfo->Freq[i] = GetFreq(i);
    AInfo->DataType = QStringLiteral("DNA");
    AInfo->ModelName = QStringLiteral("GTR") + AInfo->ModelName;
    AInfo->FullName = QStringLiteral("General Time Reversible model") + AInfo->FullName;
    // Five free rates, the sixth being the reference, and three free frequencies, as the four add
    // up to 1.
    AInfo->NoOfParams = 8;
    AInfo->NoOfCodedChars = NoOfCodedChars;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j)
                AInfo->RateMatrix[i][j] = Freq[j] * SubstRate[RateIndex(i, j)];
    const auto &r = SubstRate;
    // Transition flow over transversion flow, each pair weighted by its two frequencies. Equal
    // frequencies with rates 1, 0.5 and four times 0.25 give 1.5 / 1 = 1.5.
    AInfo->TsTv =
        (FreqT * FreqC * r[1] + FreqA * FreqG * r[0]) /
        (FreqC * FreqG * r[5] + FreqT * FreqG * r[4] + FreqA * FreqC * r[3] + FreqA * FreqT * r[2]);
}

QString TGTRModel::GetDescription() const
{
    return QStringLiteral("GTR");
}

// ReadFromFile reads the fields in exactly this order, so the two must change together.
void TGTRModel::WriteToFile(TSessionWriter &AWriter) const
{
    TGammaRateVariationModel::WriteToFile(AWriter);
    AWriter.WriteInt32(1);
    for (const double r : SubstRate)
        AWriter.WriteDouble(r);
    AWriter.WriteInt32(RefRateIndex);
}

// On false the model may already hold part of the record, as fields are stored while they are
// read.
bool TGTRModel::ReadFromFile(TSessionReader &AReader)
{
    if (!TGammaRateVariationModel::ReadFromFile(AReader))
        return false;
    try {
        AReader.ReadInt32("the model record version");
        for (double &r : SubstRate)
            r = AReader.ReadDouble("the substitution rates");
        RefRateIndex = AReader.ReadInt32("the reference rate");
    } catch (const EVexaError &) {
        return false;
    }
    // The index is used as SubstRate[RefRateIndex - 1], so a value outside 1 to 6 would reach
    // beyond the array.
    if (RefRateIndex < 1 || RefRateIndex > 6)
        return false;
    for (const double r : SubstRate)
        if (!(r >= 0.0) || !std::isfinite(r))
            return false;
    try {
        // The record holds no matrices from this class; this rebuilds them from the rates just
        // read, and an error raised on the way counts as an unreadable record.
        SetFrequencies(GetFreq(A), GetFreq(T), GetFreq(C), GetFreq(G));
    } catch (const EVexaError &) {
        return false;
    }
    return true;
}

QStringList TGTRModel::ParameterNames() const
{
    QStringList names;
    // The reference rate is left out because it is not fitted, though GetParameter still answers
    // for its name.
    for (int k = 0; k < 6; ++k)
        if (k != RefRateIndex - 1)
            names << RateNames[k];
    return names + TGammaRateVariationModel::ParameterNames();
}

double TGTRModel::GetParameter(const QString &AName) const
{
    const int k = RateNames.indexOf(AName);
    if (k >= 0)
        return SubstRate[k];
    return TGammaRateVariationModel::GetParameter(AName);
}

void TGTRModel::SetParameter(const QString &AName, double AValue)
{
    const int k = RateNames.indexOf(AName);
    if (k < 0) {
        TGammaRateVariationModel::SetParameter(AName, AValue);
        return;
    }
    // The negated comparison also turns away NaN.
    if (!(AValue >= 0.0) || !std::isfinite(AValue))
        RaiseNumericError(QStringLiteral("The rate %1 must be a number not below 0 (it is %2).")
                              .arg(AName)
                              .arg(AValue));
    SubstRate[k] = AValue;
    // Rebuilds the eigen-system at once; the other rates and the choice of reference stay as they
    // are.
    SetRates(SubstRate);
}
