/*
 * Averages predicted state probabilities over a series of nested pruned trees, giving one value
 * per state and site. TEpComputer::Compute prunes the tree, has TCalcPosteriorProbsThread fit the
 * pruned trees by maximum likelihood, converts the fitted trees with Reltime, and weights each
 * tree at a site by its branch length without the taxa gapped there. Trees, taxon lists,
 * probabilities and times share the index of the pruned tree, so they must stay equal in order and
 * length. Execute is called directly, so the fits run one after another in the caller's thread. A
 * set stop flag or a callback returning true ends the work through RaiseUserStopped.
 */
#include "likelihood/EvoProbabilities.h"

#include "datamodel/TreeData.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/TreeDataAdapter.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelFactory.h"

#include <cmath>

namespace {

// Percent of AIndex out of ACount, halves to even.
int RoundedPercent(size_t AIndex, size_t ACount)
{
    // In the default rounding mode index 1 of 8 is 12.5 and gives 12, index 3 is 37.5 and gives
    // 38. An empty series gives 0 instead of a division by zero.
    return ACount == 0 ? 0 : int(std::nearbyint(double(AIndex) * 100.0 / double(ACount)));
}

} // namespace

double EpUngappedTime(const TTreeData &ADatree, const QStringList &ANames,
                      const QStringList &AGapped)
{
    // Fewer than two remaining taxa span no time, so the tree gets weight 0 at such a site. With 3
    // names and 2 gapped, 1 is left and the result is 0.
    if (ANames.size() - AGapped.size() < 2)
        return 0.0;
    if (AGapped.isEmpty())
        return ADatree.SBL();
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeDataWithNames(ADatree, true, ANames);
    adapter.RemoveTaxa(AGapped);
    return adapter.SumOfBranchLengths();
}

std::vector<std::vector<double>>
EpUngappedTimes(const std::vector<std::unique_ptr<TTreeData>> &ADatrees,
                const std::vector<QStringList> &ATaxaLists, const QStringList &ASeqs,
                const TMLProgressEvent &AProgress)
{
    const qsizetype L = ASeqs.isEmpty() ? 0 : ASeqs[0].size();
    std::vector<std::vector<double>> U(ADatrees.size(), std::vector<double>(size_t(L), 0.0));
    // ASeqs is looked up by position in the first list, so that list must name the taxa in
    // sequence order and contain the names used by the later, smaller trees.
    const QStringList &all = ATaxaLists.at(0);
    for (size_t k = 0; k < ADatrees.size(); ++k) {
        if (AProgress &&
            AProgress(RoundedPercent(k, ADatrees.size()), QStringLiteral("Getting ungapped times")))
            RaiseUserStopped();
        const QStringList &names = ATaxaLists.at(k);
        std::vector<const QString *> seqs;
        for (const QString &name : names) {
            const qsizetype i = all.indexOf(name);
            if (i < 0 || i >= ASeqs.size())
                throw EVexaError(
                    QStringLiteral("The taxon %1 of a pruned tree has no sequence.").arg(name));
            // Pointers avoid copying the strings; they stay valid because ASeqs is not changed
            // during the call.
            seqs.push_back(&ASeqs[i]);
        }
        // Pruning a copy of the tree is the costly step, so the last gapped pattern and its time
        // are remembered for this tree. Sites without gaps leave the memory alone: patterns A,
        // none, A prune once, while A, B, A prune three times.
        QStringList lastPattern;
        double lastTime = 0.0;
        bool havePattern = false;
        for (qsizetype s = 0; s < L; ++s) {
            QStringList gapped;
            // Names are collected in list order, so equal sets of gapped taxa compare equal. A
            // site past the end of a shorter sequence is not counted as gapped.
            for (size_t t = 0; t < seqs.size(); ++t)
                if (s < seqs[t]->size() && seqs[t]->at(s) == QLatin1Char('-'))
                    gapped << names[qsizetype(t)];
            double &u = U[k][size_t(s)];
            if (gapped.isEmpty()) {
                u = ADatrees[k]->SBL();
            } else if (havePattern && gapped == lastPattern) {
                u = lastTime;
            } else {
                u = EpUngappedTime(*ADatrees[k], names, gapped);
                lastPattern = gapped;
                lastTime = u;
                havePattern = true;
            }
        }
    }
    return U;
}

// Turns times indexed [tree][site] into weights indexed [site][tree] that sum to 1 at a site.
// Times 3 and 1 give 0.75 and 0.25.
std::vector<std::vector<double>> EpWeights(const std::vector<std::vector<double>> &AUngappedTimes,
                                           int ANoOfSites)
{
    std::vector<std::vector<double>> W(size_t(std::max(0, ANoOfSites)));
    for (size_t s = 0; s < W.size(); ++s) {
        double sum = 0.0;
        for (const auto &times : AUngappedTimes) {
            W[s].push_back(times.at(s));
            sum += times.at(s);
        }
        // A sum of practically zero, as when gaps leave fewer than two taxa in the trees, cannot
        // be divided by; the raw times then stay as the weights.
        if (std::fabs(sum) <= 1e-7 || sum < 0.0)
            continue;
        for (double &w : W[s])
            w /= sum;
    }
    return W;
}

std::vector<std::vector<double>> EpWeightedValues(const TAncStateRecArrayArrayArray &AStateProbs,
                                                  const std::vector<std::vector<double>> &AWeights,
                                                  int ANoOfStates, int ANoOfSites)
{
    std::vector<std::vector<double>> values(size_t(ANoOfStates),
                                            std::vector<double>(size_t(ANoOfSites), 0.0));
    for (size_t s = 0; s < size_t(ANoOfSites); ++s)
        for (size_t j = 0; j < size_t(ANoOfStates); ++j) {
            // The sum is divided by the total weight again, so weights that were left undivided
            // also give a mean. Probabilities 0.8 and 0.4 with weights 0.75 and 0.25 give 0.6 +
            // 0.1 = 0.7; if all weights are 0 the value is 0.
            double W = 0.0, P = 0.0;
            for (size_t k = 0; k < AStateProbs.size(); ++k) {
                const double w = AWeights.at(s).at(k);
                W += w;
                P += AStateProbs[k].at(s).at(j).Prob * w;
            }
            values[j][s] = W > 0.0 ? P / W : P;
        }
    return values;
}

// ---- TCalcPosteriorProbsThread ---------------------------------------------------------

TCalcPosteriorProbsThread::TCalcPosteriorProbsThread(
    const std::vector<std::unique_ptr<TTreeData>> &APrunedTrees,
    const std::vector<QStringList> &ATaxaLists, const QStringList &ANames, const QStringList &ASeqs,
    const TGammaRateVariationModel &AModel)
    : FPrunedTrees(APrunedTrees), FTaxaLists(ATaxaLists), FNames(ANames), FSeqs(ASeqs),
      FModel(AModel)
{
}

bool TCalcPosteriorProbsThread::StopAsked(int APercent, const QString &AStatus) const
{
    // The flag is tested first, so once it is set the status callback is no longer called.
    return (StopFlag && StopFlag->load()) || (OnStatus && OnStatus(APercent, AStatus));
}

void TCalcPosteriorProbsThread::Execute()
{
    const size_t m = FPrunedTrees.size();
    StateProbs.assign(m, {});
    // The elements are unique pointers and cannot be filled by copying; clearing and then resizing
    // leaves m null slots, also on a second run.
    FittedTrees.clear();
    FittedTrees.resize(m);
    for (size_t i = 0; i < m; ++i) {
        if (StopAsked(RoundedPercent(i, m),
                      QStringLiteral("Analyzing pruned tree %1 of %2").arg(i + 1).arg(m)))
            RaiseUserStopped();
        try {
            FitTree(i);
        } catch (const EVexaStopped &) {
            // Rethrown unchanged, so that a stop does not get the error text added below.
            throw;
        } catch (const EVexaError &e) {
            throw EVexaError(QStringLiteral("An error occurred when analyzing pruned trees: ") +
                             e.message());
        }
    }
}

void TCalcPosteriorProbsThread::FitTree(size_t i)
{
    const QStringList &names = FTaxaLists[i];
    QStringList seqs;
    for (const QString &name : names)
        seqs << FSeqs[FNames.indexOf(name)];
    // The fit works on its own copies of model and tree, so values estimated for one pruned tree
    // do not carry over to the next and FModel stays as given.
    auto model = CopyModel(&FModel);
    model->SetParamsFromSeqs(seqs);
    TMLTreeAnalyzer analyzer(seqs, FPrunedTrees[i]->Clone(), std::move(model));
    const int percent = RoundedPercent(i, FPrunedTrees.size());
    // The negative percent marks a pure question about stopping, with no progress to show.
    analyzer.CheckCancel = [this](int, const QString &) { return StopAsked(-999, QString()); };
    // The fit's own percent goes to OnFitProgress only. The main status keeps the percent of this
    // tree for the whole fit: the third of four trees stays at 50.
    analyzer.OnProgress = [this, percent](int AFitPercent, const QString &AStatus) {
        if (OnFitProgress && OnFitProgress(AFitPercent, AStatus))
            return true;
        return StopAsked(percent, AStatus);
    };
    analyzer.StopFlag = StopFlag;
    analyzer.SetNoOfThreads(NoOfThreads);
    analyzer.OtuNames = names;
    analyzer.OptimizeMessage = QStringLiteral("Optimizing tree");
    analyzer.Initialize();
    analyzer.Optimize();
    // A cancelled optimisation must be caught here, before state probabilities are read from a
    // half-fitted tree.
    analyzer.CheckAbort();
    if (analyzer.IsCanceled)
        RaiseUserStopped();
    analyzer.GetPredictedStateProbsAllSites(StateProbs[i], 0);
    auto fitted = std::make_unique<TTreeData>(int(names.size()), true, false, false);
    analyzer.GetTreeData(*fitted);
    // The marks are copied tip by tip onto the new tree, because this is the one ComputeDatrees
    // hands to Reltime. Tip t is the same taxon in both, since the sequences were gathered in the
    // pruned tree's order.
    for (int t = 0; t < fitted->NoOfOTUs(); ++t)
        fitted->SetIsOutgroupMember(t, FPrunedTrees[i]->IsOutgroupMember(t));
    FittedTrees[i] = std::move(fitted);
}

// ---- TEpComputer ----------------------------------------------------------------------

TEpComputer::TEpComputer(const TTreeData &ATree, const QStringList &ANames,
                         const QStringList &ASeqs, std::unique_ptr<TGammaRateVariationModel> AModel,
                         const QStringList &AOutgroup, double AMaxRateRatio)
    : FTree(ATree.Clone()), FNames(ANames), FSeqs(ASeqs), FOutgroup(AOutgroup),
      FModel(std::move(AModel)), FMaxRateRatio(AMaxRateRatio),
      FNoOfStates(FModel && FModel->SeqDataType == SeqDataTypeAminoAcid ? 20 : 4)
{
    // The initialiser list already allows for a null model, so construction reaches this check and
    // reports the error.
    if (!FModel)
        throw EVexaError(QStringLiteral("EP calculation needs a substitution model."));
    if (FNames.size() != FTree->NoOfOTUs() || FSeqs.size() != FTree->NoOfOTUs())
        throw EVexaError(
            QStringLiteral("The tree has %1 taxa but the data have %2 sequences; the tree does not "
                           "match the data.")
                .arg(FTree->NoOfOTUs())
                .arg(FSeqs.size()));
}

TEpComputer::~TEpComputer() = default;

int TEpComputer::NoOfSites() const
{
    // The first sequence's length stands for the whole alignment.
    return FSeqs.isEmpty() ? 0 : int(FSeqs[0].size());
}

void TEpComputer::CheckStop(int APercent, const QString &AStatus)
{
    if ((StopFlag && StopFlag->load()) || (OnStatus && OnStatus(APercent, AStatus)))
        RaiseUserStopped();
}

void TEpComputer::PruneTree()
{
    TSimpleTreeDataAdapter adapter;
    adapter.SetTreeDataWithNames(*FTree, true, FNames);
    FPrunedTrees = adapter.GenerateNestedTrees(FNewickList, FTaxaLists);
    if (FPrunedTrees.empty())
        throw EVexaError(QStringLiteral("failed to prune tree"));
    // The series ends with one tree past the last one used.
    FPrunedTrees.pop_back();
    // The Newick and taxon lists lose their last entry too, so that index i still means the same
    // tree in all three. A series of one tree is empty after this, which the next check reports.
    FNewickList.removeLast();
    FTaxaLists.pop_back();
    if (FPrunedTrees.empty())
        throw EVexaError(QStringLiteral("list of pruned trees is empty"));
    // The pruned trees keep their outgroup from the group "outgroup".
    for (size_t i = 0; i < FPrunedTrees.size(); ++i)
        for (int t = 0; t < FPrunedTrees[i]->NoOfOTUs(); ++t)
            FPrunedTrees[i]->SetIsOutgroupMember(t, FOutgroup.contains(FTaxaLists[i][t]));
}

void TEpComputer::ComputeDatrees()
{
    FDatrees.clear();
    for (const auto &fitted : FFittedTrees) {
        TReltimeComputer computer;
        // A null result counts as failure, and the last log line, if there is one, becomes the
        // error message.
        auto datree = computer.ComputeRelTimeBLens(*fitted, FMaxRateRatio);
        if (!datree)
            throw EVexaError(computer.Log.isEmpty()
                                 ? QStringLiteral("Error when computing Reltime branch lengths")
                                 : computer.Log.last());
        FDatrees.push_back(std::move(datree));
    }
}

void TEpComputer::Compute()
{
    CheckStop(0, QStringLiteral("Pruning tree"));
    PruneTree();
    // The fits read the pruned trees in place, so FPrunedTrees must not change until Execute has
    // returned.
    TCalcPosteriorProbsThread fits(FPrunedTrees, FTaxaLists, FNames, FSeqs, *FModel);
    fits.OnStatus = OnStatus;
    fits.OnFitProgress = OnFitProgress;
    fits.StopFlag = StopFlag;
    fits.NoOfThreads = NoOfThreads;
    fits.Execute();
    // Moved out because fits is local; ComputeDatrees needs the fitted trees and the final
    // averaging needs the probabilities.
    FStateProbs = std::move(fits.StateProbs);
    FFittedTrees = std::move(fits.FittedTrees);
    CheckStop(90, QStringLiteral("Computing divergence times"));
    ComputeDatrees();
    FUngappedTimes = EpUngappedTimes(FDatrees, FTaxaLists, FSeqs, [this](int P, const QString &S) {
        return (StopFlag && StopFlag->load()) || (OnStatus && OnStatus(P, S));
    });
    // The weights must come from the times of the same series as FStateProbs, since the averaging
    // pairs both by tree index.
    FWeights = EpWeights(FUngappedTimes, NoOfSites());
    FEpValues = EpWeightedValues(FStateProbs, FWeights, FNoOfStates, NoOfSites());
    CheckStop(100, QStringLiteral("Done"));
}
