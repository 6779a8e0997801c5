#pragma once

#include <array>
#include <functional>
#include <vector>

class QString;

// The all-pairs maximum composite likelihood estimation of a Tamura-Nei
// pattern: two transition/transversion rate ratios k1 (purines) and k2
// (pyrimidines) shared by every pair, one divergence t per pair, fitted to
// the pairs' observed proportions of purine transitions, pyrimidine
// transitions and transversions; with gamma rates and heterogeneous
// patterns (each pair's own two sequences' frequencies) where asked.
class TCompositeLikelihood
{
public:
    // Observed proportions of one pair (identities are the rest) and its t.
    struct TPair
    {
        double P1 = 0.0, P2 = 0.0, Q = 0.0;
        double T = 0.0;
    };
    // Base frequencies in the order A, T, C, G.
    using TFreqs = std::array<double, 4>;

    // What the estimation needs of its caller: a row runner that calls
    // AJob(i) for i = 1 .. n-1 (possibly on several threads at once; the
    // flag asks for row progress), the status row and the gauge, and the
    // stop request (raises when the user stopped).
    struct THost
    {
        std::function<void(const std::function<void(int)> &AJob, bool AProgress)> RunRows;
        std::function<void(const QString &)> Status;
        std::function<void(int)> Percent;
        std::function<void()> CheckStop;
    };

    // ANoOfSites: the alignment's sites (the scale of the step-refusal
    // rule); AAlpha > 0: gamma rates of that shape.
    TCompositeLikelihood(int ANoOfSeqs, double ANoOfSites, bool AHetero, double AAlpha);

    int NoOfSeqs() const { return FN; }
    // Pair (I, J), J < I; the caller fills P1, P2 and Q.
    TPair &Pair(int I, int J) { return FPairs[Index(I, J)]; }
    const TPair &Pair(int I, int J) const { return FPairs[Index(I, J)]; }
    // Each sequence's base frequencies; the caller fills them.
    TFreqs &SeqFreqs(int I) { return FSeqFreqs[static_cast<std::size_t>(I)]; }

    // Starting values, then alternating Newton steps on every t and on k1,
    // k2 until the composite log-likelihood gains less than its tolerance.
    void Estimate(const THost &AHost);

    double Kappa1() const { return FK1; }
    double Kappa2() const { return FK2; }
    // The mean base frequencies over the sequences (A, T, C, G).
    const TFreqs &MeanFreqs() const { return FPi; }
    // The composite log-likelihood at the current values.
    double LogLikelihood() const;
    int Iterations() const { return FIterations; }

    // The fitted quantities of pair (I, J): the whole distance, its
    // transitional and transversional parts; ARatio: the ts/tv rate ratio,
    // false when the pair (or the data) has no purine-pyrimidine pairs.
    double Distance(int I, int J) const;
    double TransitionPart(int I, int J) const;
    double TransversionPart(int I, int J) const;
    bool Ratio(int I, int J, double &ARatio) const;

    // The pair's log-likelihood terms and their first and second
    // derivatives in t, k1 and k2 at (AT, AK1, AK2) (for tests).
    struct TTerms
    {
        double L = 0.0;
        double Gt = 0.0, Ht = 0.0;
        double G1 = 0.0, H1 = 0.0, G2 = 0.0, H2 = 0.0;
    };
    TTerms PairTerms(int I, int J, double AT, double AK1, double AK2) const;

private:
    struct TCoef;
    std::size_t Index(int I, int J) const
    {
        return static_cast<std::size_t>(I) * static_cast<std::size_t>(I - 1) / 2 +
               static_cast<std::size_t>(J);
    }
    TCoef Coef(int I, int J) const;
    // The three rate sums of the distance of a pair (times t): transitions
    // of purines, of pyrimidines, transversions.
    void RateSums(int I, int J, double &ATs1, double &ATs2, double &ATv) const;
    double UpdatedT(int I, int J) const;
    void UpdateKappas(const THost &AHost);
    double SumRows(const THost &AHost, const std::function<double(int, int)> &ATerm) const;

    int FN;
    double FNoOfSites;
    bool FHetero;
    double FAlpha;
    std::vector<TPair> FPairs;
    std::vector<TFreqs> FSeqFreqs;
    TFreqs FPi{};
    double FK1 = 1.0, FK2 = 1.0;
    int FIterations = 0;
};
