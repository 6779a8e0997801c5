#pragma once

#include "foundation/VexaMatrix.h"
#include "likelihood/SubstitutionModel.h"

#include <QStringList>

#include <functional>
#include <vector>

class TMLTree;

// What the nucleotide models share: counting, neighbour pairs, the Newton
// step of their starting values, and the closed form of the TN93 family.

// The weight of site s (1-based) under AWeights (1 without weights).
int NucleotideSiteWeight(const TSiteWeights *AWeights, int s);

// The frequencies of A, T, C, G over every sequence (weighted sites),
// summing to 1: ambiguity codes count as their bases in proportion to the
// frequencies; N, gaps and unknown characters do not count.
void CountBaseFrequencies(const QStringList &ASeqs, const TSiteWeights *AWeights, double AFreq[4]);

// One 4 x 4 count matrix per neighbouring pair of the chain AOrder (a
// ring): F[x][y] = weighted sites where the sequence at position o has x
// and the next one y.
std::vector<TDoubleMatrix> NeighbourPairCounts(const QStringList &ASeqs,
                                               const TSiteWeights *AWeights,
                                               const std::vector<int> &AOrder);

// The per-pair classes of the starting rates: N, P1 (A<->G), P2 (T<->C), Q
// (transversions), all as proportions of N.
struct TPairProportions
{
    double N = 0.0;
    double P1 = 0.0;
    double P2 = 0.0;
    double Q = 0.0;
};
TPairProportions PairProportions(const TDoubleMatrix &F);

// The starting transition rates from the neighbouring pairs with
// frequencies AFreq (A T C G): the sums K1 (A<->G), K2 (T<->C) and V of
// the pairs that qualify (count at least AMinCount and above 0, both
// transition classes possible, all three proportions below 1). The
// TN93 rates are K1 / V and K2 / V; the HKY ratio is (K1 + K2) / (2 V).
struct TStartingRateSums
{
    double K1 = 0.0;
    double K2 = 0.0;
    double V = 0.0;
};
TStartingRateSums StartingRateSums(const std::vector<TDoubleMatrix> &APairs, const double AFreq[4],
                                   double AMinCount);
bool IsTransition(int i, int j);

// One starting-value Newton step on x given the sum L at x; ASum evaluates
// the pair likelihood sum at a value. Returns the new x and sets L.
double StartingNewtonStep(double x0, double &L, const std::function<double(double)> &ASum);

// The slope at x0 from the log likelihoods at x0 and x0 + h and the
// curvature there, a kept curvature sparing the evaluation at x0 - h.
inline double SlopeFromCurvature(double AL0, double ALp, double h, double ACurvature)
{
    return (ALp - AL0) / h - ACurvature * h / 2.0;
}

// A Newton step on a model parameter that lowers the likelihood is halved
// up to this many times before the parameter is left where it was: the
// step cut at a bound, or taken from a curvature of the round before, often
// overshoots, and a parameter refused its step every round never moves.
constexpr int MaxParamStepHalvings = 3;

// One guarded Newton step on a model parameter on a tree, the tree's LogL
// at the current value being its centre. AParameter is the model's own
// field, from which the tree's matrices are recomputed at every trial value.
// h is the step, shrunk after a move. ACurvature, when not -1, is the
// parameter's entry in the model's kept curvatures.
void TreeNewtonStep(TMLTree &ATree, double &AParameter, double &h, int ACurvature = -1);

// The TN93 transition matrix (HKY with AKappa1 = AKappa2) for branch length
// b, the continuous-gamma average with AGamma > 0.
void FillTN93Matrix(TDoubleMatrix &P, const double AFreq[4], double AKappa1, double AKappa2,
                    double b, double AGamma);

// FillTN93Matrix as P = sum over m of ATerms[m] g_m, g_m the decay of
// exponent AValues[m] over b (exp(AValues[m] b), or its gamma average with
// the same shape): a constant term and the three decays of the closed form.
// False when the purine or pyrimidine frequencies or the rate scale are not
// positive.
bool TN93ProbabilityTerms(const double AFreq[4], double AKappa1, double AKappa2, double AValues[4],
                          double ATerms[4][4][4]);

// The spectral form of FillTN93Matrix without gamma (see
// TSubstitutionModel::GetSpectralForm); false unless the four frequencies
// are positive and sum to 1, where the closed form is that of a rate matrix.
bool TN93SpectralForm(const double AFreq[4], double AKappa1, double AKappa2,
                      std::vector<double> &AValues, std::vector<double> &AU,
                      std::vector<double> &AV);
