#pragma once

#include "distance/NucPairCounts.h"
#include "distance/SeqDistBase.h"

#include <QString>

// The distance engine for nucleotide sequences coded A 0, T 1, C 2, G 3
// and 4 for anything else: number of differences, p-distance,
// Jukes-Cantor, Kimura 2-parameter, Tajima-Nei, Tamura 3-parameter,
// Tamura-Nei (with gamma rates and heterogeneous patterns), LogDet, the
// composition distance, the disparity index and its test, identity beyond
// composition and the two-state expression distances.
class TNucDist : public TSeqDistBase
{
public:
    TNucDist();
    ~TNucDist() override;

    // The maximum composite likelihood distances of all pairs at once (the
    // maximum composite likelihood and Tamura-Nei models): ratios k1, k2
    // shared by every pair, left with the mean base frequencies in the
    // engine's estimates. Raises for other models, when a pair has no common
    // site or when the user stops.
    void ComputeDistanceMatrix(TDoubleMatrix &M, bool AFinal) override;
    std::unique_ptr<TSeqDistBase> NewCopy() const override;

protected:
    bool ComputePair(int I, int J, TPairResult &AResult) const override;
    void PrepareComputation() override;
    void ReleaseComputation() override;
    bool UsesPairRandom() const override;

private:
    bool CountPair(int I, int J, TNucPairCounts &ACounts) const;

    TNucBitPlanes FPlanes; // only during a computation
};

// The codes of a nucleotide sequence given as letters (U counts as T).
std::vector<std::uint8_t> NucleotideCodesOf(const QString &ALetters);
