#pragma once

#include "datamodel/DistPack.h"

#include <cstdint>
#include <functional>

class TRan1Generator;

// Measures that compare the state composition of two sequences rather than
// their site-by-site differences. Sites where either sequence holds
// AGapCode are left out; every other code lies in 0..K-1 (K at most 21).

struct TCompositionScratch
{
    int Counts1[21] = {};
    int Counts2[21] = {};
};

// The composition measure that AComponent selects (the composition
// distance, half the summed squared count differences, for any component
// that is not an allele-frequency measure), over the first ANoOfSites
// sites, site k counted AWeights[k] times (once when AWeights is null).
double CompositionMeasure(int K, const std::uint8_t *ASeq1, const std::uint8_t *ASeq2,
                          const int *AWeights, int ANoOfSites, std::uint8_t AGapCode,
                          TDistType AComponent, TCompositionScratch &AScratch);

// The outcome of the Monte Carlo test of the disparity index.
struct TDisparityTestResult
{
    bool SiteMismatch = false; // the compared sites are not AL
    // A replicate could not reach the observed differences within its
    // attempts: more than sequences of the pooled composition come to differ.
    bool Unreachable = false;
    bool Stopped = false;     // ended on the stop request
    double Probability = 0.0; // share of replicates whose index reached the observed one
    double Statistic = 0.0;   // observed index per site
};

// Tests whether the observed disparity index AObservedID (composition
// distance minus the ADiffs differences, in counts) of a pair compared at
// ACompared sites exceeds what ABootReps simulations give when both
// sequences evolve from one ancestor of their pooled composition.
// AStopRequested, when set, is asked between replicates.
TDisparityTestResult DisparityIndexTestOf(int ADiffs, int ACompared, int K, double AObservedID,
                                          const std::uint8_t *ASeq1, const std::uint8_t *ASeq2,
                                          int ANoOfSites, std::uint8_t AGapCode, int ABootReps,
                                          TRan1Generator &ARandom, TCompositionScratch &AScratch,
                                          const std::function<bool()> &AStopRequested = {});

// The substitutions a replicate may try before its pair is given up: the
// walk towards the observed differences takes about as many steps as there
// are differences unless their number lies beyond what the pooled
// composition gives, where the expected time grows without bound.
int DisparityAttemptsPerReplicate(int ACompared);
