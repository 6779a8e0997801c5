#pragma once

#include "likelihood/SubstitutionModel.h"

#include <array>

// The empirical amino-acid models: a fixed table of exchangeabilities and
// the model's own equilibrium frequencies (or, with +F, those counted in
// the alignment) give a rate matrix normalised to one substitution per site,
// decomposed once per change of the frequencies. The tables have no free
// parameters: OptimizeParams refines only the gamma shape and the invariant
// proportion.
//
// States are A R N D C Q E G H I L K M F P S T W Y V = 0..19.

// What one concrete model holds: its names, its exchangeabilities and its
// published frequencies.
struct TProteinModelTable
{
    const char *ShortName;
    const char *Description;
    const double (*Exchangeability)[NoOfAminoAcidStates];
    std::array<double, NoOfAminoAcidStates> ModelFreq;
    // Where the frequencies come from a later release than the matrix, the
    // words that name it in the model's full name.
    const char *FreqRelease = nullptr;
};

class TProteinMatrixModel : public TGammaRateVariationModel
{
public:
    using TFreqs = std::array<double, NoOfAminoAcidStates>;

    TProteinMatrixModel(const TProteinModelTable &ATable, double AGamma, bool AUseInvar,
                        bool AUseFreq, int ANoOfRates);

    // Counts the amino acids (weighted by site) and, with +F, takes their
    // proportions as the frequencies. Raises EVexaError for a character that
    // is no amino-acid code, and with +F when no amino acid is found.
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void ComputeProbMatrix(TDoubleMatrix &P, double b) override;
    bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                         std::vector<double> &AV) const override;
    void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) override;
    void Assign(const TGammaRateVariationModel &ASource) override;
    void GetInfo(TModelInfo *AInfo) const override;
    // The short name ("LG").
    QString GetDescription() const override;
    void WriteToFile(TSessionWriter &AWriter) const override;
    bool ReadFromFile(TSessionReader &AReader) override;

    // Freq = the model's own frequencies scaled to sum 1.
    void CopyModelFreqs();
    // Eigenvalues, eigenvectors and their inverse of the current rate matrix.
    // Raises EVexaError when the decomposition fails.
    void ComputeEigenSystem();
    // Freq = AFreqs scaled to sum 1, then the eigen system. Raises EVexaError
    // for a negative or non-finite value or a zero sum.
    void SetFreqs(const TFreqs &AFreqs);
    // Q (NoOfStates x NoOfStates, made by the caller) = the rate matrix of
    // the current frequencies, rows summing to 0 and mean rate 1.
    void GetRateMatrix(TDoubleMatrix &Q) const;
    // The exchangeability S[i][j] that the rate matrix uses.
    double Exchangeability(int i, int j) const { return FTable->Exchangeability[i][j]; }
    const TProteinModelTable &Table() const { return *FTable; }

    std::array<double, NoOfAminoAcidStates> EigenValues{};
    std::array<double, NoOfAminoAcidStates> ExpEigenValues{};
    TDoubleMatrix EigenVectors, InvEigenVectors, UDProduct;
    bool UseFreq = false;
    // The model's published frequencies, as printed (some sum to 1.0001).
    TFreqs ModelFreq{};

private:
    void FillProb(TDoubleMatrix &P);

    const TProteinModelTable *FTable;
};

// One class per published model; each supplies its table and nothing else.
#define VEXA_PROTEIN_MODEL(AClass)                                                                 \
    class AClass : public TProteinMatrixModel                                                      \
    {                                                                                              \
    public:                                                                                        \
        AClass(double AGamma, bool AUseInvar, bool AUseFreq, int ANoOfRates);                      \
        std::unique_ptr<TGammaRateVariationModel> Clone() const override;                          \
    };

VEXA_PROTEIN_MODEL(TDayhoffModel)
VEXA_PROTEIN_MODEL(TJTTModel)
VEXA_PROTEIN_MODEL(TmtREV24Model)
VEXA_PROTEIN_MODEL(TcpREVModel)
VEXA_PROTEIN_MODEL(TrtREVModel)
VEXA_PROTEIN_MODEL(TWAGModel)
VEXA_PROTEIN_MODEL(TLGModel)
VEXA_PROTEIN_MODEL(TPoissonModel)

#undef VEXA_PROTEIN_MODEL
