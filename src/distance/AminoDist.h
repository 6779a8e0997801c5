#pragma once

#include "distance/SeqDistBase.h"

#include <QString>

struct TAminoModelTable;

// The distance engine for protein sequences coded 0..19 for the residues
// in the alphabetical order of their one-letter codes and 20 for anything
// else: number and proportion of differences, Poisson correction, the
// equal-input model (with heterogeneous patterns), the maximum-likelihood
// distances of the JTT and Dayhoff models (each with gamma rates where the
// method has a gamma form), departure from random composition, and the
// composition distance, disparity index and its test.
class TAminoDist : public TSeqDistBase
{
public:
    TAminoDist();
    ~TAminoDist() override;

    // No all-pairs estimation exists for amino-acid data: raises.
    void ComputeDistanceMatrix(TDoubleMatrix &M, bool AFinal) override;
    // A copy for a bootstrap worker: same options, sequences and weights.
    std::unique_ptr<TSeqDistBase> NewCopy() const override;

    // The maximum-likelihood divergence (in substitutions per site) of the
    // 20 x 20 weighted residue-pair counts ACounts (model order) under the
    // model table; -1 when the estimate diverges. AAlpha <= 0: no gamma.
    static double EmpiricalModelDistance(const double ACounts[20][20],
                                         const TAminoModelTable &ATable, double AAlpha);

protected:
    bool ComputePair(int I, int J, TPairResult &AResult) const override;
    bool UsesPairRandom() const override;
};

// The codes of a protein sequence given as letters.
std::vector<std::uint8_t> AminoAcidCodesOf(const QString &ALetters);
