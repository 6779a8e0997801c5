/*
 * Compares two sequences by how often each state occurs in them, and tests by simulation whether
 * their compositions differ more than their differing sites explain. Both functions count states
 * into the caller's scratch arrays, so calls running at the same time need a scratch each. The
 * test takes the observed index as an argument and rebuilds the same quantity for each replicate,
 * half the summed squared count differences minus the number of differing sites.
 */
#include "distance/CompositionMeasures.h"

#include "foundation/VexaRandom.h"

#include <cmath>
#include <vector>

// Counts (3, 1) against (1, 3) give a composition distance of 0.5 * (4 + 4) = 4; with 2 differing
// sites the disparity index is 4 - 2 = 2. Codes other than the gap index the count arrays directly
// and must be below K.
double CompositionMeasure(int K, const std::uint8_t *ASeq1, const std::uint8_t *ASeq2,
                          const int *AWeights, int ANoOfSites, std::uint8_t AGapCode,
                          TDistType AComponent, TCompositionScratch &AScratch)
{
    int *x = AScratch.Counts1;
    int *y = AScratch.Counts2;
    for (int k = 0; k < K; ++k)
        x[k] = y[k] = 0;
    double nd = 0.0;
    for (int p = 0; p < ANoOfSites; ++p) {
        const std::uint8_t a = ASeq1[p], b = ASeq2[p];
        if (a == AGapCode || b == AGapCode)
            continue;
        const int w = AWeights ? AWeights[p] : 1;
        x[a] += w;
        y[b] += w;
        if (a != b)
            nd += w;
    }
    double X = 0.0, Y = 0.0;
    for (int k = 0; k < K; ++k)
        if (x[k] + y[k] > 0) {
            X += x[k];
            Y += y[k];
        }
    double sum = 0.0;
    for (int k = 0; k < K; ++k) {
        // A state absent from both sequences is passed over here, so pk + qk is never 0 below.
        // With no compared sites every state is passed over, and nothing is divided by X or Y.
        if (x[k] == y[k])
            continue;
        const double pk = x[k] / X, qk = y[k] / Y;
        const double diff = static_cast<double>(x[k]) - y[k];
        switch (AComponent) {
        case gdBhattacharyaDist:
            sum += std::fabs(pk - qk) / (pk + qk);
            break;
        case gdManhattanDist:
        case gdProvostiDist:
            sum += std::fabs(pk - qk);
            break;
        case gdRogersDist:
            sum += (pk - qk) * (pk - qk);
            break;
        case gdNei1983Dist:
            sum += std::sqrt(pk * qk);
            break;
        default:
            sum += diff * diff;
            break;
        }
    }
    switch (AComponent) {
    case gdRogersDist:
        return std::sqrt(0.5 * sum);
    case gdNei1983Dist:
        return 1.0 - sum;
    case gdAlleleDisparityIndex: {
        const double v = 0.5 * sum - nd;
        return v < 0.0 ? 0.0 : v;
    }
    default:
        return 0.5 * sum;
    }
}

// Callers must look at the flags before Probability, which is still 0 when the run ends as
// stopped, unreachable or mismatched. ABootReps must be above 0, since the final share is divided
// by it.
TDisparityTestResult DisparityIndexTestOf(int ADiffs, int ACompared, int K, double AObservedID,
                                          const std::uint8_t *ASeq1, const std::uint8_t *ASeq2,
                                          int ANoOfSites, std::uint8_t AGapCode, int ABootReps,
                                          TRan1Generator &ARandom, TCompositionScratch &AScratch,
                                          const std::function<bool()> &AStopRequested)
{
    TDisparityTestResult result;
    if (AObservedID <= 0.0) {
        result.Probability = 1.0;
        return result;
    }
    result.Statistic = AObservedID / ACompared;
    std::vector<std::uint8_t> pooled;
    pooled.reserve(2 * static_cast<std::size_t>(ACompared));
    std::vector<std::uint8_t> second;
    for (int p = 0; p < ANoOfSites; ++p) {
        const std::uint8_t a = ASeq1[p], b = ASeq2[p];
        if (a == AGapCode || b == AGapCode || a >= K || b >= K)
            continue;
        pooled.push_back(a);
        second.push_back(b);
    }
    if (static_cast<int>(second.size()) != ACompared) {
        result.SiteMismatch = true;
        result.Statistic = 0.0;
        return result;
    }
    if (ADiffs == 0) {
        result.Probability = 1.0;
        result.Statistic = 0.0;
        return result;
    }
    // The first sequence's states followed by the second's: a draw below
    // 2 AL is a draw from the pooled composition.
    pooled.insert(pooled.end(), second.begin(), second.end());
    const int AL = ACompared;
    std::vector<std::uint8_t> sim1(AL), sim2(AL);
    const long long attempts = DisparityAttemptsPerReplicate(AL);
    int count = 0;
    for (int rep = 0; rep < ABootReps; ++rep) {
        if (AStopRequested && AStopRequested()) {
            result.Stopped = true;
            return result;
        }
        // Both descendants start as the same ancestor, which is why the count of differences
        // starts at 0.
        for (int s = 0; s < AL; ++s)
            sim1[s] = sim2[s] = pooled[ARandom.URan(2 * AL)];
        int diffs = 0;
        for (long long tried = 0; diffs < ADiffs; ++tried) {
            if (tried == attempts) {
                result.Unreachable = true;
                return result;
            }
            // One state, one site and one of the two sequences are drawn per attempt, in this
            // order; another order would give other results from the same generator state. The
            // drawn state may equal the old one or restore agreement, so diffs can stand still or
            // fall.
            const std::uint8_t c = pooled[ARandom.URan(2 * AL)];
            const int s = ARandom.URan(AL);
            const bool agreedBefore = sim1[s] == sim2[s];
            if (ARandom.URan(2) == 0)
                sim1[s] = c;
            else
                sim2[s] = c;
            const bool agreesNow = sim1[s] == sim2[s];
            if (agreesNow && !agreedBefore)
                --diffs;
            else if (!agreesNow && agreedBefore)
                ++diffs;
        }
        int *x = AScratch.Counts1;
        int *y = AScratch.Counts2;
        for (int k = 0; k < K; ++k)
            x[k] = y[k] = 0;
        for (int s = 0; s < AL; ++s) {
            ++x[sim1[s]];
            ++y[sim2[s]];
        }
        double simulated = 0.0;
        for (int k = 0; k < K; ++k)
            if (x[k] != y[k]) {
                // Each term in single precision, as the reference values were made.
                const float d = static_cast<float>(x[k] - y[k]);
                // Squares are exact in float up to a difference of 4096; 4097 squared is already
                // rounded.
                simulated += static_cast<double>(0.5f * d * d);
            }
        simulated -= ADiffs;
        // A tie counts for the null hypothesis: with 1000 replicates, 990 of them strictly below
        // the observed index, the probability is 1 - 0.99 = 0.01.
        if (AObservedID > simulated)
            ++count;
    }
    result.Probability = 1.0 - static_cast<double>(count) / ABootReps;
    return result;
}

// For 100 compared sites this allows 200 * 100 + 1000 = 21000 attempts.
int DisparityAttemptsPerReplicate(int ACompared)
{
    return 200 * ACompared + 1000;
}
