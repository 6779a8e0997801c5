/*
 * Runs the analyzer's divergence-time steps on its likelihood tree and exports their results. The
 * datree steps work through MLTree and leave their result in its RelTime computer, which the table
 * and NEXUS exports then read, so a datree step has to come before an export. Node values and time
 * scalars are also copied into DatreeValues for the session record. Most entry points first make
 * sure that a likelihood tree exists, but the NEXUS export only reads and raises an error when
 * there is no datree.
 */
#include "likelihood/MLTreeAnalyzer.h"

#include "datamodel/TreeData.h"
#include "divtime/NexusWriter.h"
#include "divtime/ReltimeComputer.h"
#include "foundation/ErrorMessages.h"
#include "likelihood/MLTree.h"
#include "likelihood/ModelFactory.h"

void TMLTreeAnalyzer::RequireMLTree()
{
    if (!MLTree)
        Initialize();
    // Initialize does nothing without an initial tree, so the pointer is tested again before
    // callers dereference it.
    if (!MLTree)
        throw EVexaError(
            QStringLiteral("Divergence times need a likelihood tree, and this analysis has none."));
}

// Without a RelTime computer the earlier DatreeValues stay as they were.
void TMLTreeAnalyzer::KeepDatreeValues()
{
    const TReltimeComputer *computer = MLTree ? MLTree->ReltimeComputerOrNull() : nullptr;
    if (!computer)
        return;
    // Emptied first, because a second datree step would otherwise append its nodes to the old
    // ones; entry i then matches node i of the computer.
    DatreeValues.Nodes.clear();
    for (const auto &node : computer->Nodes()) {
        TMLDatreeValues::TNode v;
        v.Rate = node->rate();
        v.Vh = node->Vh();
        v.Vb = node->vb();
        v.Vr = node->vr();
        v.Height = node->height();
        v.MaxH = node->maxh();
        v.MinH = node->minh();
        DatreeValues.Nodes.push_back(v);
    }
    DatreeValues.TimeFactor = computer->TimeFactor;
    DatreeValues.TimeOffset = computer->TimeOffset;
    DatreeValues.MaxTimeFactor = computer->MaxTimeFactor;
    DatreeValues.MinTimeFactor = computer->MinTimeFactor;
}

void TMLTreeAnalyzer::MakeDatree(TTreeData &ATree, double AMaxRateRatio)
{
    RequireMLTree();
    // Saved only when no copy is held: on a repeated call MLTree may already carry
    // clock-constrained lengths, which must not replace the unclocked ones.
    if (!UnclockedTree) {
        UnclockedTree = std::make_unique<TTreeData>(GetNoOfSeqs(), true, true, false);
        MLTree->GetTreeData(*UnclockedTree);
        UnclockedModel = CopyModel(MLTree->Model);
    }
    // The clock passes end early on a stop; the stop is then raised here so
    // that a half-optimised clock tree is never taken for a result.
    bool stopAsked = false;
    // A local copy keeps the handler callable even if OnProgress is reassigned during the pass.
    const TMLProgressEvent progress = OnProgress;
    // The answer is sticky: once either handler asks to stop, every later call returns true. It
    // captures locals by reference, so it is valid only during this call.
    const TMLProgressEvent cancel = [&](int APercent, const QString &AStatus) {
        if (progress && progress(APercent, AStatus))
            stopAsked = true;
        if (CheckCancel && CheckCancel(MLProgressAskOnly, QString()))
            stopAsked = true;
        return stopAsked;
    };
    ClockResult = MLTree->MakeDatree(ATree, IsGlobalClock, double(ClockLevel), cancel,
                                     AMaxRateRatio, SampleTimes);
    // The handler is dropped here; a caller that wants progress from a later step must set it
    // again.
    OnProgress = nullptr;
    // Runs before a stop is raised, so after EVexaStopped DatreeValues may come from an unfinished
    // pass.
    KeepDatreeValues();
    if (stopAsked) {
        IsCanceled = true;
        RaiseUserStopped();
    }
}

void TMLTreeAnalyzer::MakeDatreeAndExport(TTreeData &ATree, std::unique_ptr<QStringList> &ATable,
                                          const QStringList &ANames, const QStringList &ALabels,
                                          double AMaxRateRatio)
{
    MakeDatree(ATree, AMaxRateRatio);
    if (MLTree->ReltimeComputer().IsSampled)
        GenerateSampledDatreeExport(ATable, ANames, ALabels, SampleTimes);
    else
        GenerateRelTimeDatreeExport(ATable, ANames, &ALabels);
}

// Returns true or throws; contradictory constraints never come back as false.
bool TMLTreeAnalyzer::AnchorDatree(TTreeData &ATree, const std::vector<double> &AMinTimes,
                                   const std::vector<double> &AMaxTimes, double AMaxRateRatio)
{
    RequireMLTree();
    bool ok = false;
    try {
        ok = MLTree->AnchorDatree(ATree, AMinTimes, AMaxTimes, AMaxRateRatio);
    } catch (...) {
        // The weights pointer is cleared on failure as on success, so a later step that needs site
        // weights must set them again.
        MLTree->Model->SiteWeights = nullptr;
        throw;
    }
    MLTree->Model->SiteWeights = nullptr;
    // For example, a maximum of 5 on a node contradicts a minimum of 8 on one of its descendants.
    if (!ok)
        throw EVexaError(QStringLiteral(
            "Failed to anchor the datree due to invalid calibrations. At least one max "
            "time calibration is less than the min time calibration of a descendent "
            "node"));
    // Reached only on success, so a failed anchoring keeps the previous DatreeValues.
    KeepDatreeValues();
    return ok;
}

void TMLTreeAnalyzer::GenerateCalibratedDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                     const QStringList &ANames,
                                                     const QStringList &ALabels,
                                                     const std::vector<double> &AMinTimes,
                                                     const std::vector<double> &AMaxTimes)
{
    RequireMLTree();
    MLTree->ReltimeComputer().GenerateCalibratedDatreeExport(ATable, ANames, ALabels, AMinTimes,
                                                             AMaxTimes);
}

void TMLTreeAnalyzer::GenerateSampledDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                  const QStringList &ANames,
                                                  const QStringList &ALabels,
                                                  const std::vector<double> &ASampleTimes)
{
    RequireMLTree();
    MLTree->ReltimeComputer().GenerateSampledDatreeExport(ATable, ANames, ALabels, ASampleTimes);
}

void TMLTreeAnalyzer::GenerateRelTimeDatreeExport(std::unique_ptr<QStringList> &ATable,
                                                  const QStringList &ANames,
                                                  const QStringList *ALabels)
{
    RequireMLTree();
    MLTree->ReltimeComputer().GenerateRelTimeDatreeExport(ATable, ANames, ALabels);
}

std::unique_ptr<QStringList> TMLTreeAnalyzer::ExportDatreeNexus(const QStringList &ANames,
                                                                bool AUseTimeFactor) const
{
    // Being const, this method cannot build a missing tree as RequireMLTree does, so it raises an
    // error instead.
    const TReltimeComputer *computer = MLTree ? MLTree->ReltimeComputerOrNull() : nullptr;
    if (!computer || computer->IsEmpty())
        throw EVexaError(QStringLiteral("There is no divergence-time tree to export."));
    TNexusWriter writer;
    if (AUseTimeFactor)
        writer.InitWithTimeFactor(computer->Root(), computer->Nodes(), computer->TimeFactor, ANames,
                                  computer->NoOfOTUs());
    else
        writer.Init(computer->Root(), computer->Nodes(), ANames, computer->NoOfOTUs());
    // The callbacks hold a plain pointer to the computer; that suffices because the writer is
    // local and builds its text before this method returns.
    writer.DivTimeFunc = [computer](int i) { return computer->GetDivTime(i); };
    // Unlike the RelTime computer's own export, this one writes the lower bound first.
    writer.FirstCIFunc = [computer](int i) { return computer->CI_Lower(i); };
    writer.SecondCIFunc = [computer](int i) { return computer->CI_Upper(i); };
    writer.SetWriteReltimeStdErr(true);
    writer.SetWriteDataCoverage(true);
    return writer.BuildNexus();
}
