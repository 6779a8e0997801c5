/*
 * Fills the symmetric distance matrix of an alignment in two ways: as the proportion of differing
 * sites, pair after pair, or as a model's starting distance, with the pairs shared among a team of
 * workers. Both set the site coverage first, then leave out sites of weight 0 or coverage below
 * MinCoverage and, within a pair, sites where either sequence has no state. The parallel way codes
 * the characters once into arrays that the workers only read, and gives each worker but the first
 * its own model. A false result means that some pair had too few sites to compare.
 */
#include "likelihood/SubstitutionModel.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MLWorkerTeam.h"
#include "likelihood/MatrixRoutines.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString ComputingDistanceMatrix = QStringLiteral("Computing distance matrix");
// Compared with a sum of site weights, not a number of columns: one shared site of weight 10 is
// enough.
constexpr double MinComparedSites = 10.0;
constexpr int StopPollPairs = 16;

// The pair of pair number j in the order i = 1..n-1, k = 0..i-1.
void PairOf(long long j, int &i, int &k)
{
    // The larger root of i (i - 1) / 2 = j, rounded down: j = 5 gives (1 + sqrt(41)) / 2 = 3.7, so
    // i = 3 and k = 5 - 3 = 2. The loops below correct i by integer arithmetic should the root
    // round to the wrong side of a whole number.
    i = static_cast<int>((1.0 + std::sqrt(1.0 + 8.0 * double(j))) / 2.0);
    while (static_cast<long long>(i) * (i - 1) / 2 > j)
        --i;
    while (static_cast<long long>(i + 1) * i / 2 <= j)
        ++i;
    k = static_cast<int>(j - static_cast<long long>(i) * (i - 1) / 2);
}

// The counted sites of every sequence as state indices (-1 for none), with
// their weights: the state of each character is looked up once per sequence,
// not once per pair.
struct TCodedSites {
    std::vector<int> Weights;
    std::vector<signed char> States; // sequence-major, Weights.size() per sequence
};

// Clears F before counting, since a worker reuses one matrix for its whole range of pairs. Rows
// are the states of AFirst, columns those of ASecond.
bool CountCodedPairStates(const TCodedSites &ASites, int AFirst, int ASecond, TDoubleMatrix &F)
{
    for (auto &row : F)
        std::fill(row.begin(), row.end(), 0.0);
    const size_t length = ASites.Weights.size();
    const signed char *x = ASites.States.data() + size_t(AFirst) * length;
    const signed char *y = ASites.States.data() + size_t(ASecond) * length;
    double total = 0.0;
    for (size_t t = 0; t < length; ++t) {
        const int a = x[t], b = y[t];
        if (a < 0 || b < 0)
            continue;
        const int w = ASites.Weights[t];
        F[a][b] += w;
        total += w;
    }
    return total >= MinComparedSites;
}

} // namespace

// A pair with few compared sites still gets its proportion and only turns the result false; the
// pass goes on. With 8 compared sites of weight 1, 2 of them different, the cell is 0.25 and the
// result false.
bool TGammaRateVariationModel::ComputePDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D,
                                                  const std::function<bool()> &AStopAsked)
{
    const int n = static_cast<int>(ASeqs.size());
    const double pairs = n * (n - 1) / 2.0;
    if (OnProgress)
        ReportProgress(0, ComputingDistanceMatrix);
    SetSiteCoverage(ASeqs);
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    bool result = true;
    for (int i = 1; i < n; ++i) {
        if (OnProgress)
            ReportProgress(static_cast<int>(std::nearbyint(i * (i - 1) * 0.5 / pairs * 100.0)),
                           ComputingDistanceMatrix);
        if (AStopAsked && AStopAsked())
            RaiseUserStopped();
        for (int k = 0; k < i; ++k) {
            double compared = 0.0, differ = 0.0;
            for (int s = 1; s <= sites; ++s) {
                const int w = SiteWeight(s);
                if (w == 0 || SiteCoverage[s] < MinCoverage)
                    continue;
                const int a = StateIndex(ASeqs[i][s - 1]);
                const int b = StateIndex(ASeqs[k][s - 1]);
                if (a < 0 || b < 0)
                    continue;
                compared += w;
                if (a != b)
                    differ += w;
            }
            // The -1 marks a pair with no shared site, where the division would be 0 / 0.
            D[i][k] = D[k][i] = compared > 0.0 ? differ / compared : -1.0;
            if (compared < MinComparedSites)
                result = false;
        }
    }
    return result;
}

// Reads SiteCoverage as it stands, so SetSiteCoverage must have run on the same alignment before.
bool TGammaRateVariationModel::CountPairStates(const QStringList &ASeqs, int AFirst, int ASecond,
                                               TDoubleMatrix &F) const
{
    for (auto &row : F)
        std::fill(row.begin(), row.end(), 0.0);
    const QString &x = ASeqs[AFirst];
    const QString &y = ASeqs[ASecond];
    const int sites = static_cast<int>(ASeqs.first().size());
    double total = 0.0;
    for (int s = 1; s <= sites; ++s) {
        const int w = SiteWeight(s);
        if (w == 0 || SiteCoverage[s] < MinCoverage)
            continue;
        const int a = StateIndex(x[s - 1]);
        const int b = StateIndex(y[s - 1]);
        if (a < 0 || b < 0)
            continue;
        F[a][b] += w;
        total += w;
    }
    return total >= MinComparedSites;
}

bool TGammaRateVariationModel::ComputeDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D, bool AUseGamma,
                                                 const std::function<bool()> &AStopAsked)
{
    SetSiteCoverage(ASeqs);
    const int n = static_cast<int>(ASeqs.size());
    const int pairs = n * (n - 1) / 2;
    TCodedSites coded;
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    std::vector<int> counted;
    for (int s = 1; s <= sites; ++s) {
        const int w = SiteWeight(s);
        if (w == 0 || SiteCoverage[s] < MinCoverage)
            continue;
        // Site numbers are 1-based, hence the - 1 where the character is fetched below.
        counted.push_back(s);
        coded.Weights.push_back(w);
    }
    coded.States.resize(size_t(n) * counted.size());
    for (int i = 0; i < n; ++i)
        for (size_t t = 0; t < counted.size(); ++t)
            coded.States[size_t(i) * counted.size() + t] =
                static_cast<signed char>(StateIndex(ASeqs[i][counted[t] - 1]));
    // No more workers than pairs: an idle worker would only copy the model.
    const int workers = std::max(1, std::min(NoOfThreads, pairs));
    // The first entry stays null: worker 0 runs on this model itself.
    std::vector<std::unique_ptr<TGammaRateVariationModel>> copies(workers);
    for (int w = 1; w < workers; ++w)
        copies[w] = Clone();
    // One char per worker, not vector<bool>, whose packed bits would make workers write to the
    // same byte.
    std::vector<char> enough(workers, 1);
    TWorkerTeam team(workers);
    // Each pair belongs to one worker's range, so the two cells of D it writes are written by no
    // other worker and need no lock.
    team.Run([&](int AWorker) {
        TGammaRateVariationModel &model = AWorker == 0 ? *this : *copies[AWorker];
        if (AWorker > 0)
            model.SetSiteCoverage(ASeqs);
        const auto [first, last] = TWorkerTeam::RangeOf(AWorker, workers, pairs);
        if (first > last)
            return;
        TDoubleMatrix F;
        CreateMatrix(F, NoOfStates);
        int i = 0, k = 0;
        PairOf(first, i, k);
        for (int j = first; j <= last; ++j) {
            // On 1,000 taxa the pass takes many seconds: the coordinator asks
            // for a stop every few pairs and passes it on to the team.
            if (AWorker == 0 && AStopAsked && (j - first) % StopPollPairs == 0 && AStopAsked())
                team.RequestStop();
            team.CheckStop();
            double d = -1.0;
            if (CountCodedPairStates(coded, i, k, F))
                d = model.GetStartingDistance(F, AUseGamma);
            else
                enough[AWorker] = 0;
            D[i][k] = D[k][i] = d;
            // Steps through the pairs in the order of PairOf, which is thus needed only at the
            // start of a range: after (2, 1) comes (3, 0).
            if (++k == i) {
                ++i;
                k = 0;
            }
        }
    });
    for (const char e : enough)
        if (!e)
            return false;
    return true;
}
