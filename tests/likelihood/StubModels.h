#pragma once

#include "likelihood/SubstitutionModel.h"

#include <cmath>

// Test-only concrete models with closed forms: Jukes-Cantor for nucleotides
// (with its gamma-averaged form) and the equal-rates model for amino acids.
class TEqualRatesStubModel : public TGammaRateVariationModel
{
public:
    TEqualRatesStubModel(int AStates, double AGamma, bool AUseInvar, int ANoOfRates,
                         int AThreads = 1)
        : TGammaRateVariationModel(AGamma, AUseInvar, ANoOfRates, AThreads)
    {
        NoOfStates = AStates;
        SeqDataType = AStates == NoOfAminoAcidStates ? SeqDataTypeAminoAcid : SeqDataTypeNucleotide;
        Freq.assign(AStates, 1.0 / AStates);
    }

    std::unique_ptr<TGammaRateVariationModel> Clone() const override
    {
        auto copy = std::make_unique<TEqualRatesStubModel>(NoOfStates, Gamma, UseInvar, NoOfRates);
        copy->Assign(*this);
        copy->Freq = Freq;
        return copy;
    }
    void OptimizeParams(TMLTree &, const TMLProgressEvent &) override {}
    void ComputeProbMatrix(TDoubleMatrix &P, double b) override { Fill(P, std::exp(-Speed() * b)); }
    void ComputeGammaProbMatrix(TDoubleMatrix &P, double b) override
    {
        Fill(P, std::pow(1.0 + Speed() * b / Gamma, -Gamma));
    }
    QString GetDescription() const override { return QStringLiteral("Equal rates stub"); }

    // The chance of no change over b, for the closed forms of the tests.
    double Same(double AExp) const { return 1.0 / NoOfStates + (1.0 - 1.0 / NoOfStates) * AExp; }
    double Different(double AExp) const { return (1.0 - AExp) / NoOfStates; }
    double Speed() const { return NoOfStates / (NoOfStates - 1.0); }

private:
    void Fill(TDoubleMatrix &P, double AExp) const
    {
        for (int i = 0; i < NoOfStates; ++i)
            for (int j = 0; j < NoOfStates; ++j)
                P[i][j] = i == j ? Same(AExp) : Different(AExp);
    }
};
