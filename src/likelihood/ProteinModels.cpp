/*
 * Turns a fixed table of amino-acid exchangeabilities and a set of frequencies into transition
 * probabilities for a branch length. The frequencies, from the table, the caller or the alignment,
 * give a normalised rate matrix, which is decomposed into eigenvalues and eigenvectors. A
 * probability matrix then costs only one factor per eigenvalue and a matrix product. Code that
 * changes Freq must run ComputeEigenSystem afterwards, or the probabilities still belong to the
 * old frequencies. The concrete classes at the end differ only in the table they pass on.
 */
#include "likelihood/ProteinModels.h"

#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/ModelInfo.h"

#include <cmath>

namespace {

#include "likelihood/tables/AminoAcidTables.inc"

constexpr int N = NoOfAminoAcidStates;

// Builds the table at compile time with equal exchangeabilities off the diagonal. The diagonal
// stays 0 because the normalising sum in GetRateMatrix runs over it too.
struct TPoissonTable
{
    double S[N][N];
    constexpr TPoissonTable() : S()
    {
        for (int i = 0; i < N; ++i)
            for (int j = 0; j < N; ++j)
                S[i][j] = i == j ? 0.0 : 1.0;
    }
};
constexpr TPoissonTable PoissonExchangeabilities;

// The published frequencies, exactly as printed with each model.
const TProteinModelTable DayhoffTable{"Dayhoff",
                                      "Dayhoff (1978) model",
                                      DayhoffExchangeabilities,
                                      {0.0871, 0.0409, 0.0404, 0.0469, 0.0335, 0.0383, 0.0495,
                                       0.0886, 0.0336, 0.0369, 0.0854, 0.0805, 0.0148, 0.0398,
                                       0.0507, 0.0696, 0.0585, 0.0105, 0.0299, 0.0647}};
// The last member is appended to the description as it stands, hence its leading space.
const TProteinModelTable JTTTable{"JTT",
                                  "Jones-Taylor-Thornton (1992) model",
                                  JTTExchangeabilities,
                                  {0.0769, 0.0511, 0.0425, 0.0513, 0.0203, 0.0411, 0.0618,
                                   0.0747, 0.023,  0.0526, 0.0911, 0.0595, 0.0234, 0.0405,
                                   0.0505, 0.0682, 0.0585, 0.0143, 0.0323, 0.0664},
                                  " with the amino-acid frequencies of its DCMut release"};
const TProteinModelTable mtREV24Table{"mtREV24",
                                      "Adachi-Hasegawa (1996) mitochondrial DNA model",
                                      mtREV24Exchangeabilities,
                                      {0.072, 0.019, 0.039, 0.019, 0.006, 0.025, 0.024,
                                       0.056, 0.028, 0.087, 0.168, 0.023, 0.053, 0.06,
                                       0.055, 0.072, 0.088, 0.029, 0.033, 0.044}};
const TProteinModelTable cpREVTable{"cpREV",
                                    "Adachi et al . (2000) chloroplast DNA model",
                                    cpREVExchangeabilities,
                                    {0.0756, 0.0621, 0.041,  0.0371, 0.0091, 0.0382, 0.0495,
                                     0.0838, 0.0246, 0.0806, 0.1011, 0.0504, 0.022,  0.0506,
                                     0.0431, 0.0622, 0.0543, 0.0181, 0.0307, 0.066}};
const TProteinModelTable rtREVTable{"rtREV",
                                    "Dimmic et al . (2002) reverse transcriptase model",
                                    rtREVExchangeabilities,
                                    {0.0646, 0.0453, 0.0376, 0.0422, 0.0114, 0.0606, 0.0607,
                                     0.0639, 0.0273, 0.0679, 0.1018, 0.0751, 0.015,  0.0287,
                                     0.0681, 0.0488, 0.0622, 0.0251, 0.0318, 0.0619}};
const TProteinModelTable WAGTable{"WAG",
                                  "Whelan-Goldman (2001) WAG model",
                                  WAGExchangeabilities,
                                  {0.0866279, 0.043972,  0.0390894, 0.0570451, 0.0193078,
                                   0.0367281, 0.0580589, 0.0832518, 0.0244313, 0.048466,
                                   0.086209,  0.0620286, 0.0195027, 0.0384319, 0.0457631,
                                   0.0695179, 0.0610127, 0.0143859, 0.0352742, 0.0708956}};
const TProteinModelTable LGTable{"LG",
                                 "Le-Gascuel (2008) LG model",
                                 LGExchangeabilities,
                                 {0.079066, 0.055941, 0.041977, 0.053052, 0.012937,
                                  0.040767, 0.071586, 0.057337, 0.022355, 0.062157,
                                  0.099081, 0.0646,   0.022951, 0.042302, 0.04404,
                                  0.061197, 0.053287, 0.012066, 0.034155, 0.069147}};
const TProteinModelTable PoissonTable{"Poisson",
                                      "Poisson model",
                                      PoissonExchangeabilities.S,
                                      {0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05,
                                       0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05}};

// Characters amino-acid data may hold besides the 20 states: ambiguity
// codes, unknown, stop, gap and missing data (none counts as a state).
bool IsNonStateAminoAcidCode(QChar AChar)
{
    static const QString codes = QStringLiteral("BZJUOX*-?.");
    return codes.contains(AChar.toUpper());
}

} // namespace

// Keeps only the address of ATable, which must outlive the model. The frequencies are set before
// the decomposition, which reads them through GetRateMatrix. Even with AUseFreq the model starts
// from the table's frequencies, until SetParamsFromSeqs puts the counted ones in their place.
TProteinMatrixModel::TProteinMatrixModel(const TProteinModelTable &ATable, double AGamma,
                                         bool AUseInvar, bool AUseFreq, int ANoOfRates)
    : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates), UseFreq(AUseFreq),
      ModelFreq(ATable.ModelFreq), FTable(&ATable)
{
    NoOfStates = N;
    SeqDataType = SeqDataTypeAminoAcid;
    Freq.assign(N, 0.0);
    CreateMatrix(EigenVectors, N);
    CreateMatrix(InvEigenVectors, N);
    CreateMatrix(UDProduct, N);
    CopyModelFreqs();
    ComputeEigenSystem();
}

void TProteinMatrixModel::CopyModelFreqs()
{
    // The printed frequencies of some models sum to 1.0001: used unscaled,
    // the root would weigh every site by that sum and branch lengths would
    // not be substitutions per site.
    double sum = 0.0;
    for (const double f : ModelFreq)
        sum += f;
    Freq.assign(N, 0.0);
    // The first Dayhoff value, 0.0871 in a sum of 1.0001, becomes 0.08709.
    for (int k = 0; k < N; ++k)
        Freq[k] = ModelFreq[k] / sum;
}

// Takes counts as well as proportions: twenty values of 5 become 0.05 each. The checks come before
// Freq is touched, so refused values leave the model as it was. Single zeros are accepted as long
// as the sum is positive.
void TProteinMatrixModel::SetFreqs(const TFreqs &AFreqs)
{
    double sum = 0.0;
    for (const double f : AFreqs) {
        if (!std::isfinite(f) || f < 0.0)
            throw EVexaError(
                QStringLiteral("Amino-acid frequencies must be finite and not negative."));
        sum += f;
    }
    if (!(sum > 0.0))
        throw EVexaError(QStringLiteral("Amino-acid frequencies must not all be zero."));
    Freq.assign(N, 0.0);
    for (int k = 0; k < N; ++k)
        Freq[k] = AFreqs[k] / sum;
    ComputeEigenSystem();
}

// Q[i][j] is S[i][j] Freq[j] / mu, with mu the mean rate before scaling, so that a branch length
// of 1 means one expected substitution per site. In the Poisson model mu is 380 * 0.05 * 0.05 =
// 0.95, each rate off the diagonal 0.05 / 0.95 = 1/19, and each diagonal entry -1. The diagonal of
// S must be 0, as mu includes it while the rows skip it.
void TProteinMatrixModel::GetRateMatrix(TDoubleMatrix &Q) const
{
    double mu = 0.0;
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            mu += Freq[i] * Exchangeability(i, j) * Freq[j];
    for (int i = 0; i < N; ++i) {
        double row = 0.0;
        for (int j = 0; j < N; ++j) {
            if (j == i)
                continue;
            Q[i][j] = Exchangeability(i, j) * Freq[j] / mu;
            row += Q[i][j];
        }
        Q[i][i] = -row;
    }
}

void TProteinMatrixModel::ComputeEigenSystem()
{
    TDoubleMatrix Q;
    CreateMatrix(Q, N);
    GetRateMatrix(Q);
    TComplexArray values;
    if (EigenRealGeneral(Q, 0, N - 1, values, EigenVectors) != 0)
        throw EVexaError(
            QStringLiteral("The eigen decomposition of the %1 rate matrix did not converge.")
                .arg(GetDescription()));
    // Symmetric exchangeabilities make the rate matrix reversible, and its eigenvalues are then
    // real: the imaginary parts hold nothing but rounding.
    for (int k = 0; k < N; ++k)
        EigenValues[k] = values[k].Re;
    // Rows that sum to 0 give one eigenvalue that is exactly 0 in theory. A rounding residue e
    // left in its place would enter the probabilities as exp(e b) and grow with the branch length.
    ZeroStationaryEigenvalue(EigenValues.data(), N);
    if (InvertMatrix(EigenVectors, 0, N - 1, InvEigenVectors) != 0)
        throw EVexaError(
            QStringLiteral("The eigenvectors of the %1 rate matrix cannot be inverted.")
                .arg(GetDescription()));
}

// Computes P = U diag(ExpEigenValues) U^-1, so the caller must have set ExpEigenValues for its
// branch length. Those values and UDProduct are scratch space within the model: two threads must
// not fill matrices from the same object.
void TProteinMatrixModel::FillProb(TDoubleMatrix &P)
{
    for (int j = 0; j < N; ++j) {
        const double *u = EigenVectors[j].data();
        double *ud = UDProduct[j].data();
        for (int k = 0; k < N; ++k)
            ud[k] = u[k] * ExpEigenValues[k];
    }
    for (int k = 0; k < N; ++k) {
        const double *ud = UDProduct[k].data();
        double *p = P[k].data();
        for (int l = 0; l < N; ++l) {
            double sum = 0.0;
            for (int m = 0; m < N; ++m)
                sum += ud[m] * InvEigenVectors[m][l];
            // Rounding can push a probability close to 0 slightly below it, as on very short
            // branches.
            p[l] = sum < 0.0 ? 0.0 : sum;
        }
    }
    // The diagonal is taken as the rest to 1, so each row still sums to 1 after the cut at 0
    // above.
    for (int i = 0; i < N; ++i) {
        double *p = P[i].data();
        p[i] = 1.0;
        for (int j = 0; j < N; ++j)
            if (j != i)
                p[i] -= p[j];
    }
}

// At b = 0 every factor is 1 and P is the identity matrix, up to rounding.
void TProteinMatrixModel::ComputeProbMatrix(TDoubleMatrix &P, double b)
{
    for (int k = 0; k < N; ++k)
        ExpEigenValues[k] = std::exp(EigenValues[k] * b);
    FillProb(P);
}

// Gives P[k][l] as the sum over m of AU[k N + m] exp(AValues[m] b) AV[m N + l]. Both arrays are
// stored row by row: with N = 20, k = 2 and m = 5, the entries written are AU[45] and AV[102]. The
// factors hold until the frequencies change.
bool TProteinMatrixModel::GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                                          std::vector<double> &AV) const
{
    AValues.assign(EigenValues.begin(), EigenValues.end());
    AU.resize(std::size_t(N) * N);
    AV.resize(std::size_t(N) * N);
    for (int k = 0; k < N; ++k)
        for (int m = 0; m < N; ++m) {
            AU[k * N + m] = EigenVectors[k][m];
            AV[m * N + k] = InvEigenVectors[m][k];
        }
    return true;
}

// The mean of exp(value * b * r) over gamma-distributed rates r of mean 1 and shape Gamma is (1 -
// value * b / Gamma)^-Gamma, which takes the place of the plain exponential. For value -1, b = 1
// and Gamma = 1 it is 0.5 instead of 0.368. Gamma must be above 0; as the eigenvalues are not
// positive, the logarithm's argument is then at least 1.
void TProteinMatrixModel::ComputeGammaProbMatrix(TDoubleMatrix &P, double b)
{
    for (int k = 0; k < N; ++k)
        ExpEigenValues[k] = std::exp(-Gamma * std::log(1.0 - EigenValues[k] * b / Gamma));
    FillProb(P);
}

// Checks every character before anything in the model changes, so an alignment refused here leaves
// it untouched. Counting goes by the length of the first sequence, which the others must have too.
void TProteinMatrixModel::SetParamsFromSeqs(const QStringList &ASeqs)
{
    for (int t = 0; t < ASeqs.size(); ++t) {
        const QString &seq = ASeqs[t];
        for (int s = 0; s < seq.size(); ++s)
            if (AminoAcidStateIndex(seq[s]) < 0 && !IsNonStateAminoAcidCode(seq[s]))
                throw EVexaError(
                    QStringLiteral(
                        "Sequence %1 holds \"%2\" at site %3, which is not an amino-acid code.")
                        .arg(t + 1)
                        .arg(seq[s])
                        .arg(s + 1));
    }
    TGammaRateVariationModel::SetParamsFromSeqs(ASeqs);
    std::array<std::int64_t, N> count{};
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    for (int s = 1; s <= sites; ++s) {
        const int w = SiteWeight(s);
        if (w == 0)
            continue;
        for (const QString &seq : ASeqs) {
            const int state = AminoAcidStateIndex(seq[s - 1]);
            if (state >= 0)
                count[state] += w;
        }
    }
    if (UseFreq) {
        if (NoOfCodedChars <= 0)
            throw EVexaError(
                QStringLiteral("The data hold no amino acid to take the frequencies (+F) from."));
        bool anyZero = false;
        double sum = 0.0;
        for (int k = 0; k < N; ++k) {
            anyZero = anyZero || count[k] == 0;
            // An absent amino acid is counted once, as a frequency of 0 would empty its column of
            // the rate matrix and no other state could change into it. With 100 coded characters
            // and one state absent, that state gets 0.01 and the sum is 1.01; a state seen 50
            // times then ends at 0.5 / 1.01 = 0.495.
            Freq[k] = double(count[k] > 0 ? count[k] : 1) / NoOfCodedChars;
            sum += Freq[k];
        }
        // Without an absent state the counts already add up to the coded
        // characters; scaling anyway keeps the sum 1 should they not.
        if (anyZero || std::fabs(sum - 1.0) > 1e-15)
            for (double &f : Freq)
                f /= sum;
    }
    ComputeEigenSystem();
}

// The frequencies and their decomposition are copied together, so the two agree without a new
// decomposition. A source that is not a protein model hands over only what the base class copies.
void TProteinMatrixModel::Assign(const TGammaRateVariationModel &ASource)
{
    TGammaRateVariationModel::Assign(ASource);
    if (const auto *source = dynamic_cast<const TProteinMatrixModel *>(&ASource)) {
        UseFreq = source->UseFreq;
        Freq = source->Freq;
        EigenValues = source->EigenValues;
        ExpEigenValues = source->ExpEigenValues;
        EigenVectors = source->EigenVectors;
        InvEigenVectors = source->InvEigenVectors;
        UDProduct = source->UDProduct;
    }
}

// The names are put together from the back: the base class or the branches below supply the
// suffix, and the table's name goes in front at the end. LG with several rates, invariant sites
// and +F becomes "LG+G+I+F". The base call must come first, since its names are replaced or
// extended here.
void TProteinMatrixModel::GetInfo(TModelInfo *AInfo) const
{
    if (!AInfo)
        return;
    TGammaRateVariationModel::GetInfo(AInfo);
    if (UseFreq) {
        if (NoOfRates > 1 && UseInvar) {
            AInfo->ModelName = QStringLiteral("+G+I+F");
            AInfo->FullName = QStringLiteral(" (+Gamma +Invar +Freq)");
        } else if (NoOfRates > 1) {
            AInfo->ModelName = QStringLiteral("+G+F");
            AInfo->FullName = QStringLiteral(" (+Gamma +Freq)");
        } else if (UseInvar) {
            AInfo->ModelName = QStringLiteral("+I+F");
            AInfo->FullName = QStringLiteral(" (+Invar +Freq)");
        } else {
            AInfo->ModelName = QStringLiteral("+F");
            AInfo->FullName = QStringLiteral(" (+Freq)");
        }
    }
    AInfo->DataType = QStringLiteral("Protein");
    AInfo->NoOfCodedChars = NoOfCodedChars;
    for (int k = 0; k < N; ++k)
        AInfo->Freq[k] = GetFreq(k);
    TDoubleMatrix Q;
    CreateMatrix(Q, N);
    GetRateMatrix(Q);
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            AInfo->RateMatrix[i][j] = Q[i][j];
    AInfo->ModelName = QString::fromLatin1(FTable->ShortName) + AInfo->ModelName;
    // Frequencies counted from the data replace those of the release.
    const QString release =
        FTable->FreqRelease && !UseFreq ? QString::fromLatin1(FTable->FreqRelease) : QString();
    AInfo->FullName = QString::fromLatin1(FTable->Description) + release + AInfo->FullName;
}

QString TProteinMatrixModel::GetDescription() const
{
    return QString::fromLatin1(FTable->ShortName);
}

// ReadFromFile reads these fields in the same order, so a change here needs the same change there.
// The eigen system is not written, as it follows from the frequencies.
void TProteinMatrixModel::WriteToFile(TSessionWriter &AWriter) const
{
    TGammaRateVariationModel::WriteToFile(AWriter);
    AWriter.WriteInt32(1);
    AWriter.WriteBool(UseFreq);
    for (const double f : ModelFreq)
        AWriter.WriteDouble(f);
}

// Rebuilds the eigen system from the frequencies read. A decomposition that fails gives false
// instead of an exception. After false the fields already read keep their new values, so the
// object should not be used further.
bool TProteinMatrixModel::ReadFromFile(TSessionReader &AReader)
{
    if (!TGammaRateVariationModel::ReadFromFile(AReader))
        return false;
    try {
        AReader.ReadInt32("the model record version");
        UseFreq = AReader.ReadBool("the data-frequency flag");
        for (double &f : ModelFreq)
            f = AReader.ReadDouble("the model's frequencies");
        // GetRateMatrix indexes Freq up to N - 1 without a check, so a vector of another length
        // has to be turned away before the decomposition.
        if (static_cast<int>(Freq.size()) != N)
            return false;
        ComputeEigenSystem();
    } catch (const EVexaError &) {
        return false;
    }
    return true;
}

// Defines the constructor and Clone of one concrete model. Clone has to be written per class
// because it must create that very type; the constructor supplies the table, and Assign then
// brings over the current state, including frequencies set since construction.
#define VEXA_PROTEIN_MODEL(AClass, ATable)                                                         \
    AClass::AClass(double AGamma, bool AUseInvar, bool AUseFreq, int ANoOfRates)                   \
        : TProteinMatrixModel(ATable, AGamma, AUseInvar, AUseFreq, ANoOfRates)                     \
    {                                                                                              \
    }                                                                                              \
    std::unique_ptr<TGammaRateVariationModel> AClass::Clone() const                                \
    {                                                                                              \
        auto copy = std::make_unique<AClass>(Gamma, UseInvar, UseFreq, NoOfRates);                 \
        copy->Assign(*this);                                                                       \
        return copy;                                                                               \
    }

// A further model needs its table above, a line here and its class declaration in the header.
VEXA_PROTEIN_MODEL(TDayhoffModel, DayhoffTable)
VEXA_PROTEIN_MODEL(TJTTModel, JTTTable)
VEXA_PROTEIN_MODEL(TmtREV24Model, mtREV24Table)
VEXA_PROTEIN_MODEL(TcpREVModel, cpREVTable)
VEXA_PROTEIN_MODEL(TrtREVModel, rtREVTable)
VEXA_PROTEIN_MODEL(TWAGModel, WAGTable)
VEXA_PROTEIN_MODEL(TLGModel, LGTable)
VEXA_PROTEIN_MODEL(TPoissonModel, PoissonTable)
