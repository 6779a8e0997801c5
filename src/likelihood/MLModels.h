#pragma once

#include "likelihood/SubstitutionModel.h"

#include <array>
#include <functional>

// The concrete nucleotide models. States are A 0, T 1, C 2, G 3; A<->G and
// T<->C are transitions, the other pairs transversions. Every model takes
// its starting values from the aligned sequences (SetParamsFromSeqs),
// refines its parameters on a likelihood tree (OptimizeParams, which ends
// with the shape and invariant-sites steps of the base) and writes its own
// session record after the base record.

// HKY85: four base frequencies and the transition/transversion rate ratio
// Kappa; closed-form transition probabilities.
class THKYModel : public TGammaRateVariationModel
{
public:
    THKYModel(double AGamma, bool AUseInvar, int ANoOfRates);

    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    // Frequencies counted over the coded characters, ambiguity codes shared
    // among their bases.
    virtual void ComputeFreqsFromSeqs(const QStringList &ASeqs);
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) override;
    void ComputeProbMatrix(TDoubleMatrix &P, double b) override;
    bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                         std::vector<double> &AV) const override;
    void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) override;
    double ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma) override;
    void Assign(const TGammaRateVariationModel &ASource) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
    void WriteToFile(TSessionWriter &AWriter) const override;
    bool ReadFromFile(TSessionReader &AReader) override;
    QStringList ParameterNames() const override;
    double GetParameter(const QString &AName) const override;
    void SetParameter(const QString &AName, double AValue) override;

    // Sets the four frequencies (A, T, C, G) with FreqR, FreqY and Freq.
    void SetFrequencies(double A, double T, double C, double G);

    double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
    double Kappa = 1.0;
    double FreqR = 0.5, FreqY = 0.5;

protected:
    bool PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms) override;
    // The pair likelihood sum of the starting values for ratio AKappa.
    double PairSum(const std::vector<TDoubleMatrix> &APairs, const std::vector<double> &ADist,
                   double AKappa);
};

// T92: HKY with only the G+C content free.
class TT3Model : public THKYModel
{
public:
    using THKYModel::THKYModel;
    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
};

// K2P: HKY with equal frequencies.
class TK2Model : public THKYModel
{
public:
    using THKYModel::THKYModel;
    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
};

// JC69: equal frequencies and the ratio fixed at 1.
class TJCModel : public THKYModel
{
public:
    using THKYModel::THKYModel;
    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) override;
    double ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
    QStringList ParameterNames() const override;

protected:
    bool PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms) override;
};

// TN93: four frequencies, one rate for A<->G (Kappa1) and one for T<->C
// (Kappa2), both relative to the transversion rate.
class TTN93Model : public TGammaRateVariationModel
{
public:
    TTN93Model(double AGamma, bool AUseInvar, int ANoOfRates);

    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) override;
    void ComputeProbMatrix(TDoubleMatrix &P, double b) override;
    bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                         std::vector<double> &AV) const override;
    void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) override;
    double ComputePairLogLikelihood(const TDoubleMatrix &F, double d, bool AUseGamma) override;
    void Assign(const TGammaRateVariationModel &ASource) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
    void WriteToFile(TSessionWriter &AWriter) const override;
    bool ReadFromFile(TSessionReader &AReader) override;
    QStringList ParameterNames() const override;
    double GetParameter(const QString &AName) const override;
    void SetParameter(const QString &AName, double AValue) override;

    void SetFrequencies(double A, double T, double C, double G);

    double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
    double Kappa1 = 1.0;
    double Kappa2 = 1.0;
    double FreqR = 0.5, FreqY = 0.5;

protected:
    bool PairClassTerms(const TDoubleMatrix &F, TPairClassTerms &ATerms) override;

private:
    double PairSum(const std::vector<TDoubleMatrix> &APairs, const std::vector<double> &ADist,
                   double AKappa1, double AKappa2);
};

// GTR: four frequencies and six relative rates (one fixed at 1); transition
// probabilities from the eigen system of the rate matrix, built once per
// change of the parameters.
class TGTRModel : public TGammaRateVariationModel
{
public:
    TGTRModel(double AGamma, bool AUseInvar, int ANoOfRates);

    std::unique_ptr<TGammaRateVariationModel> Clone() const override;
    void SetParamsFromSeqs(const QStringList &ASeqs) override;
    void OptimizeParams(TMLTree &ATree, const TMLProgressEvent &AProgress) override;
    void ComputeProbMatrix(TDoubleMatrix &P, double b) override;
    bool GetSpectralForm(std::vector<double> &AValues, std::vector<double> &AU,
                         std::vector<double> &AV) const override;
    void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) override;
    void Assign(const TGammaRateVariationModel &ASource) override;
    void GetInfo(TModelInfo *AInfo) const override;
    QString GetDescription() const override;
    void WriteToFile(TSessionWriter &AWriter) const override;
    bool ReadFromFile(TSessionReader &AReader) override;
    QStringList ParameterNames() const override;
    double GetParameter(const QString &AName) const override;
    void SetParameter(const QString &AName, double AValue) override;

    // Rate matrix, Scale and eigen system for the given rates (in the order
    // of SubstRate); SubstRate itself is not changed.
    void SetRates(const std::array<double, 6> &ARates);
    void ComputeEigenSystem();
    // Every branch matrix of the tree from the current eigen system.
    void ComputeTreeProbMatrices(TMLTree &ATree);
    // Sets the frequencies, the symmetry test and the eigen system.
    void SetFrequencies(double A, double T, double C, double G);

    double FreqA = 0.25, FreqT = 0.25, FreqC = 0.25, FreqG = 0.25;
    double Scale = 0.0;
    // r1 .. r6 of A<->G, T<->C, A<->T, A<->C, T<->G, C<->G at 0 .. 5.
    std::array<double, 6> SubstRate{1, 1, 1, 1, 1, 1};
    // 1 .. 6: the rate fixed at 1.
    int RefRateIndex = 1;
    std::array<double, 4> EigenValues{};
    std::array<double, 4> SqrtFreq{};
    std::array<double, 4> InvSqrtFreq{};
    TDoubleMatrix EigenVectors, InvEigenVectors, ExpDiag, UDProduct, SymWork, SymMatrix, QMatrix;
    bool IsSymmetrizable = true;

private:
    // After a refused Newton step on rate AIndex (likelihood AL, slope
    // ASlope): a bracketing search on the side the slope points to. Keeps
    // the rate when nothing better is found; returns the likelihood.
    double SearchRate(int AIndex, double AL, double ASlope,
                      const std::function<double(const std::array<double, 6> &)> &AEvaluate);
    void SymmetryTest();
    void FillProb(TDoubleMatrix &P, const std::array<double, 4> &AExp, bool AClampNegative);
};
