#pragma once

#include "foundation/VexaMatrix.h"
#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TAnalysisInfo;
class TDistPack;
class TRuntimeProgress;
class TSeqDistBase;

// The distance-tree launchers (ProcessSeqDistTreeCommands and
// ProcessDistTreeCommands in AnalysisLaunchers.h) compute or copy the
// distance matrix in the main thread and end in one of the starters below,
// which run the tree on a worker thread ended by a TTreeThreadTerminator.

// A distance engine of a run with the coded sequences it reads; a bootstrap
// or interior-branch thread resamples through it until the run has ended.
struct TLaunchDistances
{
    // On the heap: the engine points at them, and this moves.
    std::unique_ptr<std::vector<std::vector<std::uint8_t>>> Codes;
    std::unique_ptr<TSeqDistBase> Engine;
    TLaunchDistances();
    ~TLaunchDistances();
    TLaunchDistances(TLaunchDistances &&) noexcept;
    TLaunchDistances &operator=(TLaunchDistances &&) noexcept;
};

// The engine of the record's distance options on its prepared sequences
// (MySeqs, NoOfSites); ACodeTable for synonymous/nonsynonymous distances.
// A pair without a distance fails the computation.
TLaunchDistances NewLaunchDistances(const TAnalysisInfo &AInfo, const QString &ACodeTable);

// Fills the lower triangle of AMatrix (n x n) with AEngine, reporting to
// AProgress (may be none) and stopped by its Stop button: standard errors
// too for the nucleotide MCL method. Failures and a stop are raised.
void RunDistanceEngine(TSeqDistBase &AEngine, const TDistPack &APack, TRuntimeProgress *AProgress,
                       TDoubleMatrix &AMatrix);
// The same as the launchers run it: fills the lower triangle of AMatrix (n x n) with AEngine,
// reporting to AProgress (may be none) and stopped by its Stop button: standard errors too for the
// nucleotide MCL method. A stop passes on as it is; any other failure runs AReleaseProgress (the
// window closes first), shows the "Oops!" warning of the distance launchers (the out-of-memory one
// for memory) and ends the launch quietly.
void ComputeLaunchDistances(TSeqDistBase &AEngine, const TDistPack &APack,
                            TRuntimeProgress *AProgress, TDoubleMatrix &AMatrix,
                            const std::function<void()> &AReleaseProgress);

// The lower triangle mirrored into the upper one, the diagonal zero.
void MakeSymmetric(TDoubleMatrix &AMatrix);

// The text of check 4511 of the distance trees.
QString NoCommonSitesForDistancesText();

// Starters; each takes the record over. The record's MyD (and MyBootD for
// the resampling runs) is the matrix, MyOriTreeList the trees (the user tree
// first, when there is one).
// NJ, UPGMA, ME or OLS branch lengths by the tree options (the last-taxon
// placement for OLS in sequence-placement mode).
void LaunchDistTreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress);
void LaunchNJTreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress);
void LaunchUPGMATreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress);
void LaunchMETreeThread(TAnalysisRecordPtr AInfo, bool AShowProgress);
void LaunchOLSBLenThread(TAnalysisRecordPtr AInfo);
void LaunchOLSPlacementThread(TAnalysisRecordPtr AInfo);
// The bootstrap of the NJ, ME or UPGMA tree, and the interior-branch test;
// ADistances is resampled (the engine's progress window link is cut first).
void LaunchBootstrapDistTreeThread(TAnalysisRecordPtr AInfo, TLaunchDistances ADistances);
void LaunchInteriorBranchTestThread(TAnalysisRecordPtr AInfo, TLaunchDistances ADistances);
