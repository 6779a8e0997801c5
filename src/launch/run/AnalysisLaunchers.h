#pragma once

#include "foundation/ProcessTypes.h"

class TProcessPack;

// The launchers the dispatcher (TProcessPack::PerformAnalysis) calls, one per
// analysis family; InstallAnalysisLaunchers registers them at start-up.
// Each runs in the main thread and reports its failures itself.
void InstallAnalysisLaunchers();

// The ML and divergence-time launchers are in MLLauncher.h and
// RelTimeLaunchers.h; these are the other families'.
void ProcessSeqDistTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessDistTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessSarvikCommands(const TProcessPack &ARequest);
void ProcessParsimTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessDistanceCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessTajimaClockTestCommands(const TProcessPack &ARequest);
void ProcessTajimaNeutralityCommands(const TProcessPack &ARequest);
void ProcessPatternHomogeneityCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessMCLCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessHyPhySelectionCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
