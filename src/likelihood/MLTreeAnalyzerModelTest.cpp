// Model selection: a fixed set of models fitted to one tree, shared out
// over workers as the memory allows.
#include "likelihood/MLTreeAnalyzer.h"

#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLEvaluationStretch.h"
#include "likelihood/MLModels.h"
#include "likelihood/MLTree.h"
#include "likelihood/ModelInfo.h"
#include "likelihood/ProteinModels.h"
#include "likelihood/WorkerTeam.h"
#include "treesearch/DistTreeRoutines.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int NoOfDNATestModels = 24;
constexpr int NoOfProteinTestModels = 56;
// The first of the four models (one per rate variant) whose fitted lengths
// every other model of the variant starts from: HKY and LG, in the middle of
// their sets, lie closer to the others' optima than the simplest models do.
constexpr int DNASeedBase = 8;
constexpr int ProteinSeedBase = 24;
// Categories of the memory estimate, whatever the test uses.
constexpr int EstimateRates = 5;

} // namespace

std::unique_ptr<TGammaRateVariationModel> CreateModelTestModel(bool AProtein, int AIndex,
                                                               int ANoOfRates)
{
    const int variant = AIndex % 4;
    const bool invar = variant == 1 || variant == 3;
    const int rates = variant >= 2 ? ANoOfRates : 1;
    if (AProtein) {
        const bool freq = AIndex % 8 >= 4;
        switch (AIndex / 8) {
        case 0:
            return std::make_unique<TDayhoffModel>(0.0, invar, freq, rates);
        case 1:
            return std::make_unique<TJTTModel>(0.0, invar, freq, rates);
        case 2:
            return std::make_unique<TWAGModel>(0.0, invar, freq, rates);
        case 3:
            return std::make_unique<TLGModel>(0.0, invar, freq, rates);
        case 4:
            return std::make_unique<TmtREV24Model>(0.0, invar, freq, rates);
        case 5:
            return std::make_unique<TcpREVModel>(0.0, invar, freq, rates);
        case 6:
            return std::make_unique<TrtREVModel>(0.0, invar, freq, rates);
        default:
            throw EVexaError(
                QStringLiteral("There is no model %1 in the amino-acid model test.").arg(AIndex));
        }
    }
    switch (AIndex / 4) {
    case 0:
        return std::make_unique<TGTRModel>(0.0, invar, rates);
    case 1:
        return std::make_unique<TTN93Model>(0.0, invar, rates);
    case 2:
        return std::make_unique<THKYModel>(0.0, invar, rates);
    case 3:
        return std::make_unique<TT3Model>(0.0, invar, rates);
    case 4:
        return std::make_unique<TK2Model>(0.0, invar, rates);
    case 5:
        return std::make_unique<TJCModel>(0.0, invar, rates);
    default:
        throw EVexaError(
            QStringLiteral("There is no model %1 in the nucleotide model test.").arg(AIndex));
    }
}

bool UsesDataFrequencies(const TGammaRateVariationModel &AModel)
{
    const auto *protein = dynamic_cast<const TProteinMatrixModel *>(&AModel);
    return protein && protein->UseFreq;
}

QString ModelTestModelName(const TGammaRateVariationModel &AModel)
{
    QString name = AModel.GetFullDescription();
    if (AModel.SeqDataType == SeqDataTypeAminoAcid && UsesDataFrequencies(AModel))
        name += QStringLiteral(" + F");
    return name;
}

int ModelTestWorkerCount(int AMaxThreads, int ANoOfModels, double AMemPerWorker,
                         std::int64_t AModelMemory, const std::int64_t *AAvailable, int AMemPercent)
{
    int N = std::max(1, std::min(AMaxThreads, ANoOfModels));
    const auto need = std::int64_t(N * AMemPerWorker);
    if (AAvailable) {
        std::int64_t A = std::int64_t(double(*AAvailable) * AMemPercent / 100.0);
        A -= std::int64_t(ANoOfModels) * AModelMemory;
        if (need > A)
            N = std::max<std::int64_t>(
                1, AMemPerWorker > 0 ? std::int64_t(double(A) / AMemPerWorker) : 1);
        N = std::max(1, N);
    }
    return N;
}

double EstimateTestMemory(int ANoOfSeqs, int ANoOfSites, std::int64_t ATreeMemory, bool AAminoAcid)
{
    // The size a Dayhoff+I+F+G5 likelihood tree gives for itself (its
    // nodes, every one priced alike, the sequences and its model), worked
    // out without building one. The launcher's per-node estimate, which
    // adds a matrix block of 64 C K^3 bytes a node, would hold a test of
    // 1,000 sequences to one worker on any desktop.
    const std::int64_t n = ANoOfSeqs;
    const std::int64_t N = ANoOfSites, R = EstimateRates, S = NoOfAminoAcidStates;
    const std::int64_t node = MLTreeNodeObjectSize + 8 * R + 8 * R * S + 8 * S * S + 24 * N * S +
                              24 * R * (N + 1) + 23 * (N + 1);
    const std::int64_t tree =
        2 * n * node + n * N + 209 + EstimateProteinModelMemory(ANoOfSites, EstimateRates);
    const double M = 8.0 + double(n) * ANoOfSites + double(ATreeMemory) + 37.0 + double(tree);
    // That price counts a block of S values a site on each side, where the
    // trees here keep one for every rate category; a worker keeps a tree
    // of several categories and one of one, each with up to three blocks
    // and their scale counts at every internal node and two of its own.
    // Amino-acid trees can outgrow the price: a worker is never priced
    // below them.
    const std::int64_t K = AAminoAcid ? NoOfAminoAcidStates : NoOfNucleotideStates;
    const std::int64_t blocks = 3 * (n - 1) + 2;
    const double held = double(blocks) * (8.0 * N * (R + 1) * K + 2.0 * 4.0 * N);
    return std::max(std::round(M * (AAminoAcid ? 2.1 : 1.1)), held);
}

void TMLTreeAnalyzer::TestDNAModels(int AMaxThreads)
{
    RunModelTest(false, AMaxThreads);
}

void TMLTreeAnalyzer::TestProteinModels(int AMaxThreads)
{
    RunModelTest(true, AMaxThreads);
}

std::unique_ptr<TTreeData> TMLTreeAnalyzer::MakeModelTestTree(bool AProtein)
{
    const int n = GetNoOfSeqs();
    auto distModel =
        AProtein ? CreateModelTestModel(true, 8, 1) : std::make_unique<TTN93Model>(0.0, false, 1);
    distModel->OnProgress = [this](int, const QString &) { return StopAsked(); };
    distModel->SetParamsFromSeqs(Seqs);
    // Every model of the set must leave the small-sample correction defined.
    const int richest = (AProtein ? 19 : 8) + 2 * n - 3 + 2;
    if (distModel->NoOfCodedChars - richest - 1 <= 0)
        throw EVexaError(
            QStringLiteral("Too few sites for the model test: %1 coded characters cannot support "
                           "models of up to %2 parameters.")
                .arg(distModel->NoOfCodedChars)
                .arg(richest));
    TDoubleMatrix D = NewSquareMatrix(n);
    if (!distModel->ComputePDistMatrix(Seqs, D, [this] { return StopAsked(); }))
        EstimateMissingDistances(D, n);
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    MakeNJTree(*tree, D, nullptr);
    return tree;
}

namespace {

// A model's fit starts from branch lengths fitted before it (see the warm
// starts below), close to its own optimum; what costs there is the passes
// over the branches, each a full Newton fit of every branch and the blocks
// it refreshes. The parameters and a common scale of all lengths take a few
// whole-tree evaluations each, a small part of one pass, so each round
// settles them first and passes the branches only then.
constexpr double ScaleDifference = 0.01;
constexpr double SettledScaleMove = 1e-3;
constexpr int MaxScaleSteps = 3;
// The first round's parameters and lengths move again in the next: they
// need not be settled to the last digit; later rounds settle the parameters
// to the tree's own tolerance.
constexpr double FirstRoundTolerance = 0.1;
// The smallest shape the starting estimate takes as its own.
constexpr double MinStartGamma = 0.1;

// Guarded Newton steps on one factor of every free branch length. Lengths
// fitted under another model are mostly off by their overall scale, which
// branch-by-branch steps approach only slowly. Returns the gain.
double FitTreeScale(TMLTree &ATree)
{
    // The steps read only log likelihoods: the blocks are those of the
    // last evaluation, at the chosen scale.
    const TMLEvaluationStretch stretch(ATree);
    const int nodes = 2 * ATree.NoOfOTUs - 1;
    std::vector<double> base(static_cast<size_t>(nodes));
    for (int i = 0; i < nodes; ++i)
        base[size_t(i)] = ATree.Node[size_t(i)]->BLen;
    double current = 1.0;
    const auto evaluate = [&](double AFactor) {
        for (int i = 0; i < nodes; ++i) {
            TMLTreeNode &v = *ATree.Node[size_t(i)];
            if (v.Anc && !v.FixedBLen)
                v.BLen = base[size_t(i)] * AFactor;
        }
        current = AFactor;
        ATree.ComputeProbMatrices();
        return ATree.ComputeLogLikelihood();
    };
    double f = 1.0;
    double L = ATree.LogL;
    for (int i = 0; i < MaxScaleSteps; ++i) {
        const double h = ScaleDifference * f;
        const double Lp = evaluate(f + h);
        const double Lm = evaluate(f - h);
        const double d1 = (Lp - Lm) / (2.0 * h);
        const double d2 = (Lp - 2.0 * L + Lm) / (h * h);
        double next = d2 < 0.0 ? f - d1 / d2 : (d1 > 0.0 ? 2.0 * f : 0.5 * f);
        next = std::clamp(next, 0.5 * f, 2.0 * f);
        // A move this small gains next to nothing, the evaluation included.
        if (std::fabs(next - f) < SettledScaleMove * f)
            break;
        const double Lnext = evaluate(next);
        if (!(Lnext > L))
            break;
        f = next;
        L = Lnext;
    }
    if (current != f)
        evaluate(f);
    const double gain = L - ATree.LogL;
    ATree.LogL = L;
    return gain;
}

// Rounds of parameters, scale and branch passes until a round moves the log
// likelihood by less than the tree's Delta; false when it was stopped.
// ABeforeRound, when given, runs before every round.
bool FitTestModel(TMLTree &ATree, const TMLProgressEvent &AStop,
                  const std::function<void()> &ABeforeRound = {})
{
    TGammaRateVariationModel &model = *ATree.Model;
    struct TToleranceGuard
    {
        TGammaRateVariationModel &Model;
        TMLTree &Tree;
        const double ModelDelta, TreeDelta;
        ~TToleranceGuard()
        {
            Model.Delta = ModelDelta;
            Tree.Delta = TreeDelta;
        }
    } tolerance{model, ATree, model.Delta, ATree.Delta};
    const double delta = tolerance.TreeDelta;
    bool lengthsSettled = false;
    bool scaleMoves = true;
    for (int r = 0;; ++r) {
        if (AStop && AStop(0, QString()))
            return false;
        if (ABeforeRound)
            ABeforeRound();
        const double Lold = ATree.LogL;
        {
            // The parameter and scale steps read only log likelihoods: one
            // pass keeps the blocks after both.
            const TMLEvaluationStretch stretch(ATree);
            model.Delta = std::max(tolerance.ModelDelta, r == 0 ? FirstRoundTolerance : delta);
            ATree.OptimizeParams();
            model.Delta = tolerance.ModelDelta;
            // Once the scale has settled the passes keep it.
            if (scaleMoves)
                scaleMoves = FitTreeScale(ATree) >= delta;
        }
        // The branch lengths were settled under parameters that hardly moved.
        if (lengthsSettled && std::fabs(ATree.LogL - Lold) < delta)
            break;
        ATree.Delta = r == 0 ? std::max(delta, FirstRoundTolerance) : delta;
        if (!ATree.FinalizeBLens(AStop, 0, QString()))
            return false;
        lengthsSettled = ATree.Delta == delta;
        ATree.Delta = delta;
        ATree.ReleaseUpperBlocks();
        if ((lengthsSettled && std::fabs(ATree.LogL - Lold) < delta) || r + 1 >= ATree.MaxIter)
            break;
    }
    return true;
}

// One worker of the model test: fits a model to the test tree from given
// branch lengths. Models are never shared: each is fitted by one worker.
class TTestModelsChildThread
{
public:
    TTestModelsChildThread(const QStringList &ASeqs, TWorkerTeam &ATeam)
        : FSeqs(ASeqs), FTeam(ATeam)
    {
    }

    // The fit of AModel (its starting values read from the sequences) from
    // the branch lengths of AStart into ARecord, the
    // fitted tree into AFitted when asked for. The shape and the invariant
    // proportion start from those fitted under AStartModel, of the same rate
    // variant, when there is one. False when it was stopped.
    // AThreads share the fit's site patterns (the fit is the same at any
    // number).
    bool TestModel(TGammaRateVariationModel &AModel, const TTreeData &AStart, TModelInfo &ARecord,
                   TTreeData *AFitted, const TGammaRateVariationModel *AStartModel = nullptr,
                   int AThreads = 1)
    {
        const TMLProgressEvent stop = [this](int, const QString &) {
            return FTeam.StopRequested();
        };
        // The rounds step every parameter again and again near the same
        // optimum: a curvature kept from the last step spares one of each
        // step's evaluations.
        AModel.RememberCurvatures = true;
        if (AStartModel) {
            // A shape taken as the estimate spares the one from the sequences.
            if (AStartModel->Gamma >= MinStartGamma && !AModel.GammaFixed)
                AModel.InitialGamma = AStartModel->Gamma;
            if (AModel.UseInvar && AStartModel->UseInvar)
                AModel.Invar = AStartModel->Invar;
        }
        // The likelihood tree of the last model fitted here with as many
        // rate categories serves the next one: making its blocks anew costs a
        // good part of a fit. The test's models alternate between one
        // category and several, hence one tree for each: the one-category
        // tree, a fifth of the other at most, stays within the worker's
        // memory estimate (a tree of 20 states and 5 categories, times 1.1
        // for nucleotides, 2.1 for amino acids).
        std::unique_ptr<TMLTree> &tree = FLikelihoodTrees[AModel.NoOfRates > 1 ? 1 : 0];
        if (tree && tree->Model->NoOfRates == AModel.NoOfRates &&
            tree->Model->NoOfStates == AModel.NoOfStates) {
            // The site patterns and tip codes depend on the sequences, the
            // data type, the weights and the constant sites alone, the same
            // for every model of the test: kept, they spare building them
            // and the tree's blocks again, which takes a fit's first
            // evaluation several times over and runs on one thread.
            const TGammaRateVariationModel &last = *tree->Model;
            const bool samePatterns = tree->Initialized && last.SeqDataType == AModel.SeqDataType &&
                                      last.SiteWeights == AModel.SiteWeights &&
                                      last.ConstSiteState == AModel.ConstSiteState;
            tree->Model = &AModel;
            tree->InitTree(AStart);
            tree->Initialized = samePatterns;
        } else {
            tree.reset();
            tree = std::make_unique<TMLTree>(FSeqs, AStart, AModel);
        }
        TMLTree &L = *tree;
        L.QuietProgress = true;
        L.OnProgress = stop;
        L.NoOfThreads = std::max(1, AThreads);
        L.Initialize(true);
        // Threads that workers without a fit left over join this fit at its
        // next round, and go back when it ends.
        struct TBorrowed
        {
            std::atomic<int> *Pool;
            int Count = 0;
            ~TBorrowed()
            {
                if (Pool && Count > 0)
                    Pool->fetch_add(Count);
            }
        } borrowed{SpareThreads};
        const auto borrow = [&] {
            const int extra = SpareThreads ? SpareThreads->exchange(0) : 0;
            if (extra > 0) {
                borrowed.Count += extra;
                L.NoOfThreads += extra;
            }
        };
        if (!FitTestModel(L, stop, borrow))
            return false;
        TMLTreeAnalyzer::ModelInfoFromTree(ARecord, L);
        if (AFitted)
            L.GetTreeData(*AFitted);
        return true;
    }

    // The threads that the test's workers without a fit have given up,
    // for the fits still running (nullptr: none).
    std::atomic<int> *SpareThreads = nullptr;

protected:
    const QStringList &FSeqs;
    TWorkerTeam &FTeam;
    std::unique_ptr<TMLTree> FLikelihoodTrees[2];
};

// The coordinating worker (worker 0 of the team) and its children: hands
// the models out one at a time to whichever worker is free.
//
// Warm starts: one model of each rate variant (the seeds) is fitted first
// from the test tree, and every other model of that variant starts from its
// branch lengths, shape and invariant proportion, which lie far closer to any
// model's optimum than the distance tree's and the sequences' estimates do.
// The fitted optimum does not depend on where the fit starts, and the starts
// do not depend on the number of workers.
class TTestModelsThread : public TTestModelsChildThread
{
public:
    TTestModelsThread(const QStringList &ASeqs, const TTreeData &ATree,
                      std::vector<std::unique_ptr<TGammaRateVariationModel>> &AModels,
                      std::vector<std::unique_ptr<TModelInfo>> &ARecords, TWorkerTeam &ATeam)
        : TTestModelsChildThread(ASeqs, ATeam), FTree(ATree), FModels(AModels), FRecords(ARecords)
    {
        SpareThreads = &FSpare;
        for (int w = 1; w < ATeam.NoOfWorkers(); ++w) {
            FChildren.push_back(std::make_unique<TTestModelsChildThread>(ASeqs, ATeam));
            FChildren.back()->SpareThreads = &FSpare;
        }
    }
    // (percent, worker name, model name) before each fit; true asks to stop.
    TModelTestProgressEvent Progress;
    // The first of the four seeds, one per rate variant.
    int SeedBase = 0;
    // The threads the test may use, the team's workers and those the fits
    // share their patterns with.
    int MaxThreads = 1;

    // Raises EVexaStopped when stopped; every record is filled otherwise.
    void Execute()
    {
        const int n = FTree.NoOfOTUs();
        const int M = int(FModels.size());
        SetStartingValues();
        std::vector<std::unique_ptr<TTreeData>> starts;
        for (int v = 0; v < 4; ++v)
            starts.push_back(std::make_unique<TTreeData>(n, true, FTree.isSE(), FTree.isStats()));
        // The plain seed from the test tree, the other three from its lengths.
        // Workers without a seed of their own would wait: the seeds' fits
        // share their patterns among all of them.
        for (int stage = 0; stage < 2; ++stage) {
            const int seeds = stage == 0 ? 1 : 3;
            const auto threadsOf = [&](int AItem) {
                return stage == 1 && FTeam.NoOfWorkers() >= seeds
                           ? SeedThreads(AItem + 1)
                           : ThreadsOf(AItem, std::min(FTeam.NoOfWorkers(), seeds));
            };
            ShareFits(
                seeds,
                [&](int AWorker, int AItem) {
                    const int variant = stage == 0 ? 0 : AItem + 1;
                    const int item = SeedBase + variant;
                    if (!Worker(AWorker).TestModel(
                            *FModels[size_t(item)], stage == 0 ? FTree : *starts[0],
                            *FRecords[size_t(item)], starts[size_t(variant)].get(), nullptr,
                            threadsOf(AItem)))
                        FTeam.RequestStop();
                },
                [&](int, int ALastItem) { return ALastItem < 0 ? 0 : threadsOf(ALastItem); });
        }
        const auto workerThreads = [&](int AWorker, int) {
            return ThreadsOf(AWorker, FTeam.NoOfWorkers());
        };
        ShareFits(
            M,
            [&](int AWorker, int AItem) {
                const int threads = workerThreads(AWorker, AItem);
                // Called by several workers at once, and under no lock: a report
                // may wait at the thread's pause gate while Stop asks.
                if (Progress) {
                    const int percent = std::max(0, int(double(AItem) / M * 100.0));
                    if (Progress(percent, QStringLiteral("Thread-%1").arg(AWorker + 1),
                                 ModelTestModelName(*FModels[size_t(AItem)]))) {
                        FTeam.RequestStop();
                        return;
                    }
                }
                if (AItem >= SeedBase && AItem < SeedBase + 4)
                    return;
                if (!Worker(AWorker).TestModel(*FModels[size_t(AItem)], *starts[size_t(AItem % 4)],
                                               *FRecords[size_t(AItem)], nullptr,
                                               FModels[size_t(SeedBase + AItem % 4)].get(),
                                               threads))
                    FTeam.RequestStop();
            },
            workerThreads);
    }

private:
    // AFit(worker, item) for the items 0..ACount-1, handed out one at a time
    // as the team's workers come for them. A worker that finds none left
    // gives the threads it held (AHeld(worker, its last item or -1)) to the
    // fits still running, which take them at their next round.
    void ShareFits(int ACount, const std::function<void(int AWorker, int AItem)> &AFit,
                   const std::function<int(int AWorker, int ALastItem)> &AHeld)
    {
        FSpare.store(0);
        FTeam.ForEachItem(ACount, AFit,
                          [&](int AWorker, int ALast) { FSpare.fetch_add(AHeld(AWorker, ALast)); });
        FSpare.store(0);
    }

    // Fewer fits at once than threads (for want of memory or of models):
    // the fits share their patterns among the rest, which takes no memory
    // to speak of, every thread given to one of the AFits. A fit is the
    // same at any number of threads.
    int ThreadsOf(int AFit, int AFits) const
    {
        const auto range =
            TWorkerTeam::RangeOf(AFit % std::max(1, AFits), std::max(1, AFits), MaxThreads);
        return std::max(1, range.second - range.first + 1);
    }

    // The threads of the seed of AVariant (1 to 3) while the three seeds
    // are fitted at once: the next stage waits for the slowest, and a fit
    // over several rate categories takes several times one over one, the
    // invariant class on top; so the "+G+I" seed gets half the threads, the
    // "+G" seed most of the rest.
    int SeedThreads(int AVariant) const
    {
        static constexpr int Weight[4] = {0, 1, 3, 4};
        return std::max(1, MaxThreads * Weight[AVariant] / (Weight[1] + Weight[2] + Weight[3]));
    }

    // The models' starting values come from the sequences alone and take a
    // good part of a second each on large data: all of them are worked out
    // first, over every thread the test may use, where one worker would
    // work them out one fit at a time while the others wait.
    void SetStartingValues()
    {
        const int M = int(FModels.size());
        std::unique_ptr<TWorkerTeam> own;
        if (FTeam.NoOfWorkers() < std::min(MaxThreads, M))
            own = std::make_unique<TWorkerTeam>(std::min(MaxThreads, M));
        TWorkerTeam &team = own ? *own : FTeam;
        const TMLProgressEvent stop = [this](int, const QString &) {
            return FTeam.StopRequested();
        };
        team.ForEachItem(M, [&](int, int AItem) {
            TGammaRateVariationModel &model = *FModels[size_t(AItem)];
            model.OnProgress = stop;
            model.SetParamsFromSeqs(FSeqs);
            model.OnProgress = nullptr;
        });
        FTeam.CheckStop();
    }

    TTestModelsChildThread &Worker(int AIndex)
    {
        if (AIndex == 0)
            return *this;
        return *FChildren[size_t(AIndex - 1)];
    }

    const TTreeData &FTree;
    std::vector<std::unique_ptr<TGammaRateVariationModel>> &FModels;
    std::vector<std::unique_ptr<TModelInfo>> &FRecords;
    std::vector<std::unique_ptr<TTestModelsChildThread>> FChildren;
    std::atomic<int> FSpare{0};
};

} // namespace

void TMLTreeAnalyzer::RunModelTest(bool AProtein, int AMaxThreads)
{
    const int n = GetNoOfSeqs();
    const int M = AProtein ? NoOfProteinTestModels : NoOfDNATestModels;
    IsCanceled = false;
    ModelInfoList.Clear();

    const std::unique_ptr<TTreeData> testTreeOwner = MakeModelTestTree(AProtein);
    const TTreeData &testTree = *testTreeOwner;

    std::vector<std::unique_ptr<TGammaRateVariationModel>> models;
    // Every model, "+F" ones with their frequencies, reads the sequences
    // before the fits begin.
    for (int i = 0; i < M; ++i)
        models.push_back(CreateModelTestModel(AProtein, i, NoOfRates));
    std::vector<std::unique_ptr<TModelInfo>> records(static_cast<size_t>(M));
    for (auto &record : records)
        record = std::make_unique<TModelInfo>();

    const double memPerWorker =
        EstimateTestMemory(n, GetNoOfSites(), testTree.MemorySize(), AProtein);
    const std::int64_t modelMemory = AProtein
                                         ? EstimateProteinModelMemory(GetNoOfSites(), EstimateRates)
                                         : EstimateDNAModelMemory(GetNoOfSites(), EstimateRates);
    std::int64_t available = 0;
    const bool known = AvailablePhysicalMemory && AvailablePhysicalMemory(available);
    const int N = ModelTestWorkerCount(AMaxThreads, M, memPerWorker, modelMemory,
                                       known ? &available : nullptr, 50);

    TWorkerTeam team(N);
    team.SetExternalStopFlag(StopFlag);
    const QStringList seqs = Seqs;
    TTestModelsThread coordinator(seqs, testTree, models, records, team);
    coordinator.Progress = ModelTestProgress;
    coordinator.SeedBase = AProtein ? ProteinSeedBase : DNASeedBase;
    coordinator.MaxThreads = std::max(N, AMaxThreads);
    try {
        coordinator.Execute();
    } catch (const EVexaStopped &) {
        // A stopped test keeps no records: none of them is a finished result.
        IsCanceled = true;
        return;
    }
    for (auto &record : records)
        ModelInfoList.Add(std::move(record));
    if (OnProgress)
        OnProgress(100, QStringLiteral("Finishing test"));
}
