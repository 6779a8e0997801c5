#include "likelihood/SubstitutionModel.h"

#include "foundation/ErrorMessages.h"
#include "likelihood/MatrixRoutines.h"
#include "likelihood/WorkerTeam.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace {

const QString ComputingDistanceMatrix = QStringLiteral("Computing distance matrix");
constexpr double MinComparedSites = 10.0;
constexpr int StopPollPairs = 16;

// The pair of pair number j in the order i = 1..n-1, k = 0..i-1.
void PairOf(long long j, int &i, int &k)
{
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
struct TCodedSites
{
    std::vector<int> Weights;
    std::vector<signed char> States; // sequence-major, Weights.size() per sequence
};

// Nucleotide sites as one bit plane per state and sequence, the sites
// grouped by weight, each group starting on a new word: a pair's sixteen
// counts are then population counts of plane intersections, 64 sites at a
// time. The sums are whole numbers, so they equal the site-by-site counts.
struct TStatePlanes
{
    struct TGroup
    {
        int Weight, First, End; // words [First, End)
    };
    std::vector<TGroup> Groups;
    int Words = 0;
    std::vector<std::uint64_t> Bits; // [sequence][state][word]

    const std::uint64_t *Plane(int ASeq, int AState) const
    {
        return Bits.data() + (size_t(ASeq) * 4 + size_t(AState)) * size_t(Words);
    }
};

// The sites of nonzero AWeight (1-based), each sequence's characters
// coded by AState.
TCodedSites CodeCountedSites(const QStringList &ASeqs, const std::function<int(int)> &AWeight,
                             const std::function<int(QChar)> &AState)
{
    const int n = static_cast<int>(ASeqs.size());
    TCodedSites coded;
    const int sites = ASeqs.isEmpty() ? 0 : static_cast<int>(ASeqs.first().size());
    std::vector<int> counted;
    for (int s = 1; s <= sites; ++s) {
        const int w = AWeight(s);
        if (w == 0)
            continue;
        counted.push_back(s);
        coded.Weights.push_back(w);
    }
    coded.States.resize(size_t(n) * counted.size());
    for (int i = 0; i < n; ++i)
        for (size_t t = 0; t < counted.size(); ++t)
            coded.States[size_t(i) * counted.size() + t] =
                static_cast<signed char>(AState(ASeqs[i][counted[t] - 1]));
    return coded;
}

TStatePlanes MakeStatePlanes(const TCodedSites &ASites, int ASeqs)
{
    TStatePlanes planes;
    const size_t length = ASites.Weights.size();
    std::vector<size_t> order(length);
    for (size_t t = 0; t < length; ++t)
        order[t] = t;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return ASites.Weights[a] < ASites.Weights[b]; });
    std::vector<size_t> bit(length); // the bit of each site, counted over every word
    for (size_t u = 0; u < length;) {
        const int weight = ASites.Weights[order[u]];
        const int first = planes.Words;
        size_t v = u;
        for (; v < length && ASites.Weights[order[v]] == weight; ++v)
            bit[order[v]] = size_t(first) * 64 + (v - u);
        planes.Words = first + static_cast<int>((v - u + 63) / 64);
        planes.Groups.push_back({weight, first, planes.Words});
        u = v;
    }
    planes.Bits.assign(size_t(ASeqs) * 4 * size_t(planes.Words), 0);
    for (int i = 0; i < ASeqs; ++i) {
        const signed char *x = ASites.States.data() + size_t(i) * length;
        std::uint64_t *planesOfSeq = planes.Bits.data() + size_t(i) * 4 * size_t(planes.Words);
        for (size_t t = 0; t < length; ++t)
            if (x[t] >= 0)
                planesOfSeq[size_t(x[t]) * size_t(planes.Words) + bit[t] / 64] |= std::uint64_t(1)
                                                                                  << (bit[t] % 64);
    }
    return planes;
}

inline __attribute__((always_inline)) bool
CountPlanePairStatesBody(const TStatePlanes &APlanes, int AFirst, int ASecond, TDoubleMatrix &F)
{
    double counts[4][4] = {};
    const std::uint64_t *x[4], *y[4];
    for (int a = 0; a < 4; ++a) {
        x[a] = APlanes.Plane(AFirst, a);
        y[a] = APlanes.Plane(ASecond, a);
    }
    for (const TStatePlanes::TGroup &g : APlanes.Groups) {
        long long c[4][4] = {};
        for (int w = g.First; w < g.End; ++w)
            for (int a = 0; a < 4; ++a) {
                const std::uint64_t xa = x[a][w];
                for (int b = 0; b < 4; ++b)
                    c[a][b] += __builtin_popcountll(xa & y[b][w]);
            }
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                counts[a][b] += double(c[a][b]) * g.Weight;
    }
    double total = 0.0;
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) {
            F[a][b] = counts[a][b];
            total += counts[a][b];
        }
    return total >= MinComparedSites;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define VEXA_PLANES_POPCNT
__attribute__((target("popcnt"))) bool
CountPlanePairStatesPopcnt(const TStatePlanes &APlanes, int AFirst, int ASecond, TDoubleMatrix &F)
{
    return CountPlanePairStatesBody(APlanes, AFirst, ASecond, F);
}
#endif

bool CountPlanePairStatesPlain(const TStatePlanes &APlanes, int AFirst, int ASecond,
                               TDoubleMatrix &F)
{
    return CountPlanePairStatesBody(APlanes, AFirst, ASecond, F);
}

bool CountPlanePairStates(const TStatePlanes &APlanes, int AFirst, int ASecond, TDoubleMatrix &F)
{
#ifdef VEXA_PLANES_POPCNT
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    if (popcnt)
        return CountPlanePairStatesPopcnt(APlanes, AFirst, ASecond, F);
#endif
    return CountPlanePairStatesPlain(APlanes, AFirst, ASecond, F);
}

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

bool TGammaRateVariationModel::ComputePDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D,
                                                  const std::function<bool()> &AStopAsked)
{
    const int n = static_cast<int>(ASeqs.size());
    const double pairs = n * (n - 1) / 2.0;
    if (OnProgress)
        ReportProgress(0, ComputingDistanceMatrix);
    SetSiteCoverage(ASeqs);
    const TCodedSites coded = CodeCountedSites(
        ASeqs, [this](int s) { return SiteCoverage[s] < MinCoverage ? 0 : SiteWeight(s); },
        [this](QChar c) { return StateIndex(c); });
    TStatePlanes planes;
    if (NoOfStates == 4)
        planes = MakeStatePlanes(coded, n);
    TDoubleMatrix F;
    CreateMatrix(F, NoOfStates);
    bool result = true;
    for (int i = 1; i < n; ++i) {
        if (OnProgress)
            ReportProgress(static_cast<int>(std::nearbyint(i * (i - 1) * 0.5 / pairs * 100.0)),
                           ComputingDistanceMatrix);
        if (AStopAsked && AStopAsked())
            RaiseUserStopped();
        for (int k = 0; k < i; ++k) {
            if (NoOfStates == 4)
                CountPlanePairStates(planes, i, k, F);
            else
                CountCodedPairStates(coded, i, k, F);
            // Whole-number sums, the same in any order.
            double compared = 0.0, differ = 0.0;
            for (int a = 0; a < NoOfStates; ++a)
                for (int b = 0; b < NoOfStates; ++b) {
                    compared += F[a][b];
                    if (a != b)
                        differ += F[a][b];
                }
            D[i][k] = D[k][i] = compared > 0.0 ? differ / compared : -1.0;
            if (compared < MinComparedSites)
                result = false;
        }
    }
    return result;
}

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

namespace {

// What every worker of the ML distance matrix reads: the counted sites of
// every sequence (and their bit planes for nucleotides) and the matrix to fill.
struct TDistMatrixInput
{
    const QStringList &Seqs;
    const TCodedSites &Coded;
    const TStatePlanes *Planes; // nucleotides only
    TDoubleMatrix &D;
    bool UseGamma;
};

// One worker of the ML distance matrix: its contiguous share of the pairs,
// on a model of its own (the coordinator's is the model itself, every other
// worker's a copy), so no two workers share a model's scratch space.
class TComputeDistMatrixCustomThread
{
public:
    TComputeDistMatrixCustomThread(int AIndex, const TDistMatrixInput &AInput,
                                   TGammaRateVariationModel &AModel)
        : Index(AIndex), FInput(AInput), FModel(AModel)
    {
    }
    const int Index;
    // False when some pair of the share has too few comparable sites.
    bool Enough = true;

    void Execute(TWorkerTeam &ATeam, int ANoOfWorkers, const std::function<bool()> &AStopAsked)
    {
        const int n = static_cast<int>(FInput.Seqs.size());
        const int pairs = n * (n - 1) / 2;
        const auto [first, last] = TWorkerTeam::RangeOf(Index, ANoOfWorkers, pairs);
        if (first > last)
            return;
        TDoubleMatrix F;
        CreateMatrix(F, FModel.NoOfStates);
        int i = 0, k = 0;
        PairOf(first, i, k);
        for (int j = first; j <= last; ++j) {
            // On 1,000 taxa the pass takes many seconds: the coordinator asks
            // for a stop every few pairs and passes it on to the team.
            if (Index == 0 && AStopAsked && (j - first) % StopPollPairs == 0 && AStopAsked())
                ATeam.RequestStop();
            ATeam.CheckStop();
            double d = -1.0;
            if (FInput.Planes ? CountPlanePairStates(*FInput.Planes, i, k, F)
                              : CountCodedPairStates(FInput.Coded, i, k, F))
                d = FModel.GetStartingDistance(F, FInput.UseGamma);
            else
                Enough = false;
            FInput.D[i][k] = FInput.D[k][i] = d;
            if (++k == i) {
                ++i;
                k = 0;
            }
        }
    }

protected:
    const TDistMatrixInput &FInput;
    TGammaRateVariationModel &FModel;
};

// The coordinator: worker 0 on the model itself, with NoOfWorkers - 1
// workers on copies of it (no more than there are pairs: an idle worker
// would only copy the model).
class TComputeDistMatrixThread : public TComputeDistMatrixCustomThread
{
public:
    TComputeDistMatrixThread(const TDistMatrixInput &AInput, TGammaRateVariationModel &AModel)
        : TComputeDistMatrixCustomThread(0, AInput, AModel)
    {
    }
    int NoOfWorkers = 1;

    // False when some pair has too few comparable sites; a stop raises EVexaStopped.
    bool Execute(const std::function<bool()> &AStopAsked)
    {
        const int n = static_cast<int>(FInput.Seqs.size());
        const int workers = std::max(1, std::min(NoOfWorkers, n * (n - 1) / 2));
        std::vector<std::unique_ptr<TGammaRateVariationModel>> copies;
        std::vector<std::unique_ptr<TComputeDistMatrixCustomThread>> others;
        for (int w = 1; w < workers; ++w) {
            copies.push_back(FModel.Clone());
            others.push_back(
                std::make_unique<TComputeDistMatrixCustomThread>(w, FInput, *copies.back()));
        }
        TWorkerTeam team(workers);
        team.Run([&](int AWorker) {
            if (AWorker == 0) {
                TComputeDistMatrixCustomThread::Execute(team, workers, AStopAsked);
                return;
            }
            copies[size_t(AWorker - 1)]->SetSiteCoverage(FInput.Seqs);
            others[size_t(AWorker - 1)]->Execute(team, workers, AStopAsked);
        });
        bool enough = Enough;
        for (const auto &worker : others)
            enough = enough && worker->Enough;
        return enough;
    }
};

} // namespace

bool TGammaRateVariationModel::ComputeDistMatrix(const QStringList &ASeqs, TDoubleMatrix &D,
                                                 bool AUseGamma,
                                                 const std::function<bool()> &AStopAsked)
{
    SetSiteCoverage(ASeqs);
    const int n = static_cast<int>(ASeqs.size());
    const TCodedSites coded = CodeCountedSites(
        ASeqs, [this](int s) { return SiteCoverage[s] < MinCoverage ? 0 : SiteWeight(s); },
        [this](QChar c) { return StateIndex(c); });
    TStatePlanes planes;
    if (NoOfStates == 4)
        planes = MakeStatePlanes(coded, n);
    const TDistMatrixInput input{ASeqs, coded, NoOfStates == 4 ? &planes : nullptr, D, AUseGamma};
    TComputeDistMatrixThread coordinator(input, *this);
    coordinator.NoOfWorkers = NoOfThreads;
    return coordinator.Execute(AStopAsked);
}
