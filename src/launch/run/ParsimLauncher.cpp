/*
 * Carries a maximum-parsimony analysis from the user's options to the tree explorer.
 * ProcessParsimTreeCommands fills one record step by step: options, user tree, site rows, search
 * choice. Branch-length and ancestral-state requests then go straight to the presenter; the others
 * get a thread from NewSearchThread, which works on pointers into the record. The record therefore
 * moves into a TParsimThreadTerminator held by the thread's OnTerminate callback, and OnThreadDone
 * passes it on to a presenter or reports a failure.
 */
#include "launch/run/ParsimLauncher.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaWindowInfo.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/LauncherFrame.h"
#include "launch/run/ResolveUserTree.h"
#include "launch/run/ResultPresenters.h"
#include "launch/run/RunMarkers.h"
#include "results/AnalysisSummary.h"
#include "treesearch/MPTreeThreads.h"
#include "treesearch/ParsimSearchThreads.h"

#include <cmath>

TParsimSearchChoice ChooseParsimSearch(const TTreePack &APack)
{
    TParsimSearchChoice c;
    c.TvWeight = APack.DoesContain(ttWtParsim) ? APack.TvWeight() : 1;
    c.MaxNoOfTrees = APack.MaxTrees();
    const auto searchFactor = [&] { return std::int32_t(std::floor(APack.SearchFactor())); };
    if (APack.DoesContain(ttSPR) || APack.DoesContain(ttTBR)) {
        c.Kind = TParsimSearchKind::SprTbr;
        c.IsTBR = !APack.DoesContain(ttSPR);
        c.NoOfReps = APack.RandomAddReps();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttBranchBound)) {
        c.Kind = TParsimSearchKind::BranchBound;
    } else if (APack.DoesContain(ttDtSearch) && APack.DoesContain(ttMPMinMini)) {
        // This pair has to be tested before either flag alone: ttDtSearch by itself means random
        // addition, which would drop the min-mini search factor.
        c.Kind = TParsimSearchKind::MiniMiniCNI;
        c.SearchFactor = searchFactor();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttDtSearch)) {
        c.Kind = TParsimSearchKind::RandomAdditionCNI;
        c.NoOfReps = APack.RandomAddReps();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttMPMinMini)) {
        c.Kind = TParsimSearchKind::MiniMiniCNI;
        c.SearchFactor = searchFactor();
    } else if (APack.DoesContain(ttBLens)) {
        c.Kind = TParsimSearchKind::BranchLengths;
    } else if (APack.DoesContain(ttAncState)) {
        c.Kind = TParsimSearchKind::AncestralStates;
    } else {
        throw EVexaError(QStringLiteral("The tree options name no maximum-parsimony search."));
    }
    return c;
}

// ---- The launcher and its terminator -----------------------------------------

namespace {

const QString NoCommonSitesForParsimony =
    QStringLiteral("No common sites found.  If you selected the complete deletion option then you "
                   "might achieve better results using "
                   "the pairwise deletion option, as complete deletion removes all sites "
                   "containing a gap in any part of the "
                   "alignment. If you selected the pairwise deletion option then VEXA was unable "
                   "to calculate the distance between "
                   "one and several of the sequence pairs in the alignment. To identify such pairs "
                   "compute a pairwise distance "
                   "matrix using the p-distance method and look for the word \"n/c\" in place of "
                   "the pairwise distance value.");

// The most physical memory, in percent, the bootstrap workers may take.
constexpr int BootstrapMemPercent = 50;

// Builds the thread for a search kind and returns a bare pointer that StartAnalysisThread later
// receives. The tree list, the sequence rows and the bootstrap partitions are handed over as
// addresses inside AInfo, so they must be in place before the call and must stay there while the
// thread runs. BranchLengths and AncestralStates give nullptr; the launcher deals with these two
// before it gets here.
TTreeSearchThread *NewSearchThread(TAnalysisInfo &AInfo, const TParsimSearchChoice &AChoice,
                                   bool ABootstrap)
{
    TTreeList *trees = AInfo.MyOriTreeList();
    const std::vector<QByteArray> *seqs = &AInfo.MyParsimSeqs;
    const int sites = AInfo.NoOfSites;
    const bool amino = (AInfo.Flags & AnalysisFlag::AminoAcid) != 0;
    // The SPR/TBR threads are given this width, the other searches the number of states: 8 and 4
    // for nucleotides, 32 and 20 for amino acids.
    const int width = amino ? 32 : 8;
    const int states = amino ? 20 : 4;
    const int reps = AInfo.BootReps;
    switch (AChoice.Kind) {
    case TParsimSearchKind::SprTbr: {
        TMPTreeSearchThread *t =
            ABootstrap ? new TBootstrapMPTreeSearchThread(trees, *seqs, sites, width,
                                                          AInfo.NumThreads, BootstrapMemPercent)
                       : new TMPTreeSearchThread(trees, *seqs, sites, width);
        if (auto *b = dynamic_cast<TBootstrapMPTreeSearchThread *>(t)) {
            b->BootParts = AInfo.MyBootPartitions.get();
            b->NoOfBootReps = reps;
        }
        t->SetIsTBR(AChoice.IsTBR);
        t->SetRandomAddReps(AChoice.NoOfReps);
        t->SetSearchLevel(AChoice.SearchLevel);
        t->SetMaxNoOfTrees(AChoice.MaxNoOfTrees);
        return t;
    }
    case TParsimSearchKind::BranchBound: {
        TParsimSearchThread *t = nullptr;
        if (ABootstrap) {
            auto *b = new TBootstrapBranchBoundSearchThread(trees, seqs, sites, states, reps,
                                                            BootstrapMemPercent);
            b->SetBootParts(AInfo.MyBootPartitions.get());
            b->SetNoOfThreads(AInfo.NumThreads);
            t = b;
        } else {
            t = new TBranchBoundSearchThread(trees, seqs, sites, states);
        }
        t->MaxNoOfTrees = AChoice.MaxNoOfTrees;
        return t;
    }
    case TParsimSearchKind::MiniMiniCNI: {
        TParsimSearchThread *t = nullptr;
        if (ABootstrap) {
            // The argument order differs between the two constructors: factor then level here,
            // level then factor in the plain search below. Both are 32-bit integers, so a swap
            // would compile without a word.
            auto *b = new TBootstrapMiniMini_CNISearchThread(
                trees, seqs, sites, states, reps, AChoice.SearchFactor, AChoice.SearchLevel,
                BootstrapMemPercent);
            b->SetBootParts(AInfo.MyBootPartitions.get());
            b->SetNoOfThreads(AInfo.NumThreads);
            t = b;
        } else {
            t = new TMiniMini_CNISearchThread(trees, seqs, sites, states, AChoice.SearchLevel,
                                              AChoice.SearchFactor);
        }
        t->MaxNoOfTrees = AChoice.MaxNoOfTrees;
        return t;
    }
    case TParsimSearchKind::RandomAdditionCNI: {
        TParsimSearchThread *t = nullptr;
        if (ABootstrap) {
            // This bootstrap is given neither a thread count nor the memory percentage that the
            // other three kinds get.
            auto *b = new TBootstrapRBA_CNISearchThread(
                trees, seqs, sites, states, AChoice.SearchLevel, AChoice.NoOfReps, reps);
            b->SetBootParts(AInfo.MyBootPartitions.get());
            t = b;
        } else {
            t = new TRBA_CNISearchThread(trees, seqs, sites, states, AChoice.SearchLevel,
                                         AChoice.NoOfReps);
        }
        t->MaxNoOfTrees = AChoice.MaxNoOfTrees;
        return t;
    }
    default:
        return nullptr;
    }
}

} // namespace

// The callback keeps a shared_ptr to the terminator, and the terminator keeps the record, so the
// terminator lives at least as long as the thread holds OnTerminate. The returned reference should
// not be used beyond that time. The marker passed in is an empty one.
TParsimThreadTerminator &TParsimThreadTerminator::Attach(TTreeSearchThread &AThread,
                                                         TAnalysisRecordPtr AInfo)
{
    auto terminator = std::make_shared<TParsimThreadTerminator>(std::move(AInfo), TRunMarkerHold());
    TParsimThreadTerminator &result = *terminator;
    AThread.OnTerminate = [terminator](TTreeSearchThread &ASender) {
        terminator->OnThreadDone(ASender);
    };
    return result;
}

// Sorts the end of a run into four cases: a failure is reported, a finished run or a cancelled one
// that keeps its replicates is shown, another cancelled bootstrap gets its own notice, and a
// cancelled plain search ends silently.
void TParsimThreadTerminator::OnThreadDone(TTreeSearchThread &ASender)
{
    TAnalysisInfo *info = FInfo.get();
    // Read now, because FInfo may have been moved to a presenter by the time the last lines need
    // the answer.
    const bool bootstrap = info && info->MyTreePack && info->MyTreePack->DoesContain(ttBootstrap);
    try {
        if (!info)
            return;
        if (ASender.ExceptionClass() != QLatin1String("none")) {
            if (auto *summary = dynamic_cast<TAnalysisSummary *>(info->AnalysisSummary()))
                summary->AddAnalysisInfo(*info);
            ShowRunFailure(ASender.ExceptionClass(), ASender.ExceptionMessage());
        } else {
            if (!ASender.Canceled() || ASender.KeepCompletedReps()) {
                if (TRuntimeProgress *progress = info->MyProgress) {
                    progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                                  QStringLiteral("Preparing display"));
                    progress->Refresh();
                }
                if (bootstrap) {
                    if (ASender.KeepCompletedReps())
                        CountKeptReplicates(*info, ASender.CompletedReplicates());
                    // The number of valid replicates is the summed frequency in the partition
                    // list, rounded with ties to the even number: 99.98 gives 100, and 100.5 gives
                    // 100 too.
                    if (info->MyBootPartitions)
                        info->ValidReps =
                            int(RoundHalfToEven(info->MyBootPartitions->TotalFrequency()));
                    // The record leaves the terminator here; info may dangle afterwards, so
                    // nothing below may use it.
                    ResultPresenters().ShowMPBootstrapTreesInExplorer(std::move(FInfo));
                } else {
                    ResultPresenters().ShowMPTreesInExplorer(std::move(FInfo));
                }
            } else if (bootstrap) {
                ShowBootstrapAbandoned(ASender);
            }
        }
    } catch (const std::exception &e) {
        // A presenter that throws is reported here and the exception stops, so the flag reset
        // after the block still takes place.
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error occurred when finalizing the calculation: ") +
                QString::fromUtf8(e.what()),
            0);
    }
    // The bootstrap threads raise the flag themselves when they use several workers.
    if (bootstrap)
        RunMarkers().SetMultithreadedCalcIsRunning(false);
}

// The steps run inside RunLaunch in a fixed order, because later ones read what earlier ones put
// into the record: the options come first, the site counts before the checks, the partition list
// before the thread.
void ProcessParsimTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest)
{
    TAnalysisRecordPtr record = CreateLaunchRecord(AOperation, ARequest, true);
    record->DataFilename = GetActiveDataFileName();
    record->IsDrovaAnalysis = AOperation == dtdoMPInferAncSeqDrova;
    RunLaunch(record, [&] {
        TAnalysisInfo &info = *record;
        if (!TakeAnalysisOptions(info, AOperation))
            return;
        const TTreePack &pack = *info.MyTreePack;
        const bool bootstrap = pack.DoesContain(ttBootstrap);
        if (bootstrap)
            info.BootReps = pack.BootReps();
        ShowPreparingData(info);
        if (pack.DoesContain(ttUserTree)) {
            // The built-in species tree serves dtdoMPInferAncSeqDrova; other operations resolve
            // UserTreeFile, with the last argument true for branch lengths and ancestral states. A
            // false result ends the launch without a message from here.
            const bool resolved =
                AOperation == dtdoMPInferAncSeqDrova
                    ? info.UseBuiltInSpeciesTree()
                    : ResolveUserTree(info, info.UserTreeFile, info.MyProgress, nullptr, ttNJ,
                                      AOperation == dtdoMPComputeUserTreeBLens ||
                                          AOperation == dtdoMPInferAncSeq);
            if (!resolved)
                return;
        }
        TD_InputSeqData &data = OpenSequenceData();
        TSeqDataSiteSource source(data);
        TPreparedParsimSites sites = PrepareDataForParsimAnalysis(
            source, SequencesOf(data, UsedTaxa(info)), PrepRequest(info));
        // Moved into the record, since the search threads read the rows through a pointer to
        // MyParsimSeqs after the local sites is gone.
        info.MyParsimSeqs = std::move(sites.Rows);
        info.NoOfSeqs = sites.NoOfSeqs;
        info.NoOfSites = sites.NoOfSites;
        info.NoOfInfoSites = sites.NoOfInfoSites;
        info.ConstContribute = sites.ConstContribute;
        // Checked before the informative sites, so that data with no sites at all get the longer
        // advice. 120 sites with no informative one pass here and stop at the next check.
        if (info.NoOfSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites, NoCommonSitesForParsimony, true);
        if (info.NoOfInfoSites < 1)
            RaiseErrorMessage(ErrorCodeNoCommonSites,
                              QStringLiteral("There are no parsimony informative sites"), true);
        info.MyProgress->AddAnalysisOptions(QStringLiteral("No. of Sites"),
                                            QString::number(info.NoOfSites));
        // Three taxa can be joined in a single unrooted topology, so there is nothing to search;
        // four allow three topologies.
        if (info.NoOfSeqs < 4)
            RaiseErrorMessage(
                ErrorCodeTooFewTaxa,
                QStringLiteral("At least four taxa are needed for parsimony analysis"), true);
        info.SetMyOriTreeList(std::make_unique<TTreeList>());
        if (pack.DoesContain(ttUserTree) && !info.MyOriTreeList()->ImportFromNewick(
                                                info.UserTreeNewick, info.MyTaxaNames.get(), false))
            throw EVexaError(QStringLiteral("The user tree could not be read."));

        const TParsimSearchChoice choice = ChooseParsimSearch(pack);
        // Values that the chosen kind does not use keep their defaults: branch-and-bound stores 0
        // for the replicates, the factor and the level.
        info.TvWeight = choice.TvWeight;
        info.MaxNoOfTrees = choice.MaxNoOfTrees;
        info.NoOfReps = choice.NoOfReps;
        info.SearchFactor = choice.SearchFactor;
        info.SearchLevel = choice.SearchLevel;
        if (bootstrap) {
            // Must exist before start runs: NewSearchThread gives its bare pointer to the thread,
            // and OnThreadDone reads the frequencies from it.
            info.MyBootPartitions = std::make_unique<TPartitionList>(info.NoOfSeqs, 0);
            info.MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                                 QStringLiteral("Bootstrapping for MP trees"));
        } else {
            info.MyProgress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                                 QStringLiteral("Searching for MP trees"));
        }
        if (choice.Kind == TParsimSearchKind::BranchLengths ||
            choice.Kind == TParsimSearchKind::AncestralStates) {
            // Clears the flag for lengths that came with the user's Newick text when branch
            // lengths are requested; ancestral-state runs keep it.
            if (choice.Kind == TParsimSearchKind::BranchLengths && info.MyOriTreeList()->isBLen())
                info.MyOriTreeList()->SetIsBLen(false);
            ResultPresenters().ShowMPTreesInExplorer(std::move(record));
            return;
        }
        const auto start = [&] {
            TTreeSearchThread *thread = NewSearchThread(info, choice, bootstrap);
            // Attached before the start, so that a thread that ends at once still finds its
            // callback. info stays usable after the move because the terminator now holds the
            // record.
            TParsimThreadTerminator::Attach(*thread, std::move(record));
            StartAnalysisThread(thread, info, true, true, true);
        };
        const bool dnaCniBootstrap = bootstrap &&
                                     choice.Kind == TParsimSearchKind::RandomAdditionCNI &&
                                     (info.Flags & AnalysisFlag::AminoAcid) == 0;
        // For the other searches an exception from start goes on to RunLaunch.
        if (!dnaCniBootstrap) {
            start();
            return;
        }
        // This bootstrap names itself when it cannot start. The record may be
        // gone by then (its terminator went with the thread): only the
        // message is read.
        try {
            start();
        } catch (const EVexaError &e) {
            if (!e.message().isEmpty())
                MessageSink().ShowError(
                    QStringLiteral("BootstrapHeuristicDtSearchDNA exception : ") + e.message(),
                    e.helpContext());
        }
    });
}
