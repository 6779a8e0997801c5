#pragma once

#include "foundation/ProcessTypes.h"
#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TAnalysisInfo;
class TCalibrations;
class TProcessPack;

// The divergence-time (RelTime) and rate-correlation (CorrTest) launchers on
// a user tree: its branch lengths fitted by maximum likelihood, by least
// squares to a distance matrix, or taken from the Newick file itself.
void ProcessRelTimeMLCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessRelTimeLSCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);
void ProcessRelTimeBLensCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);

// The maximum relative rate ratio box of the branch-length launcher: shows
// "Please provide a number between 5 and 100" with AText prefilled; false
// when cancelled. Registered by the windows; without it the ratio stays 20.
void SetRateRatioInput(std::function<bool(QString &AText)> AInput);

// The calibration file AFileName loaded for the record and resolved on its
// first tree (with AResolveOnlyWhenAny only when it holds any); a file that
// cannot be read raises AFailure (with the reader's reason when it gives one).
std::unique_ptr<TCalibrations> LoadCalibrations(TAnalysisInfo &AInfo, const QString &AFileName,
                                                const QString &AFailure, bool AResolveOnlyWhenAny);

// Re-roots the first tree of the record's tree list on its outgroup.
void RootTreeOnOutgroup(TAnalysisInfo &AInfo);
// The record's tree list := the tree of its resolved Newick text, the
// outgroup marked from the used taxa, rooted on it.
void ReadRootedUserTree(TAnalysisInfo &AInfo);
// The distance matrix of the least-squares launcher (main thread), then its starter.
void ComputeDistancesForRelTimeLS(TAnalysisRecordPtr AInfo);

// The starters, each taking the record over. The ML ones take the run marker
// just before the start; the others take none.
void LaunchCorrTestMLThread(TAnalysisRecordPtr AInfo);
void LaunchRelTimeMLThread(TAnalysisRecordPtr AInfo);
void LaunchCalibratedRelTimeMLThread(TAnalysisRecordPtr AInfo);
void LaunchAnchoredRelTimeMLThread(TAnalysisRecordPtr AInfo);
void LaunchRelTimeLSThread(TAnalysisRecordPtr AInfo);
void LaunchRelTimeBLenThread(TAnalysisRecordPtr AInfo);
void LaunchCalibratedRelTimeBLenThread(TAnalysisRecordPtr AInfo);
void LaunchCorrTestBlenThread(TAnalysisRecordPtr AInfo);

// The calibrations' validation before a calibrated start: raises
// "Validation of time constraints failed: " with the reason on an error,
// shows "TimeConstraints validation warning: " with it on a warning.
void ValidateLaunchCalibrations(TCalibrations &ACalibrations);
