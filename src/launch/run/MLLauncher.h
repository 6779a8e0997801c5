#pragma once

#include "foundation/ProcessTypes.h"
#include "launch/run/AnalysisRecord.h"
#include "launch/run/RunMarkers.h"

#include <QString>
#include <cstdint>
#include <functional>

class TAnalysisInfo;
class TProcessPack;

// The launcher of every maximum-likelihood analysis of sequence data: tree
// search, bootstrap, user-tree analyses, model selection, the clock test, the
// substitution pattern, rates and the evolutionary probabilities.
void ProcessMLTreeCommands(TDistTreeDlgOption AOperation, const TProcessPack &ARequest);

// The memory figures of an ML run: n sequences, m sites, c gamma categories
// (1 without gamma), s states (4 or 20), k the rearrangement factor (3 fast
// SPR, 5 extensive SPR, else 1) and T worker threads.
struct TMLMemoryInput
{
    int NoOfSeqs = 0, NoOfSites = 0, Categories = 1, States = 4, SearchFactor = 1, Threads = 1;
};
struct TMLMemoryEstimate
{
    std::int64_t Leaf = 0, Interior = 0, Model = 0, Total = 0, Estimate = 0;
};
TMLMemoryEstimate EstimateMLMemory(const TMLMemoryInput &AInput);
TMLMemoryInput MLMemoryInputOf(const TAnalysisInfo &AInfo);

// How the available physical memory is read (bytes; false when unknown).
// Tests install their own; nullptr restores the system's.
using TAvailableMemoryQuery = std::function<bool(std::int64_t &ABytes)>;
void SetAvailableMemoryQuery(TAvailableMemoryQuery AQuery);

// The question for an estimate above 75% of the available memory, empty
// when none is asked ("may suffer" up to 90%, "may freeze" above).
QString MLMemoryQuestion(std::int64_t AEstimate, std::int64_t AAvailable);
// Stores the estimate in the record's summary and asks when it is large. True
// when the user declined to run the analysis.
bool CheckMLMemoryUsage(TAnalysisInfo &AInfo);

// The outgroup question of the clock-test and EP starters: TQuestionAnswer
// Yes (an outgroup is now defined), No (still none) or Cancel.
enum class TOutgroupPromptResult
{
    Ok,
    Cancel,
    No
};
TOutgroupPromptResult PromptForOutgroup(TAnalysisInfo &AInfo);
// The taxa/groups dialog in its outgroup-selection mode; true when closed
// with OK. Registered by the data explorers; without it no outgroup can be chosen.
void SetOutgroupSelectionDialog(std::function<bool()> ADialog);

// The starters: each takes the record over and the marker the launcher took.
void LaunchMLTreeSearchThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
void LaunchBootstrapMLThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
void LaunchMLTreeAnalyzeThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
void LaunchModelTestThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
void LaunchMLClockTestThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
// The evolutionary probabilities of the record's user tree, rooted on its
// outgroup (asked for when the data have none); the table is written where
// the user asks once the run ends.
void LaunchEpThread(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
