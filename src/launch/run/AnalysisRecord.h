#pragma once

#include <memory>

class TAnalysisInfo;

// The record of a run together with its progress object. The record only
// points at its progress object (MyProgress), so releasing a record through
// this pointer releases the progress object first, closing its window, then
// the record. Launchers, terminators and presenters pass records this way, so
// whoever holds the pointer owns both and nothing is released twice.
struct TAnalysisRecordRelease
{
    void operator()(TAnalysisInfo *AInfo) const;
};
using TAnalysisRecordPtr = std::unique_ptr<TAnalysisInfo, TAnalysisRecordRelease>;

// A new record with a new progress object (no owner), linked both ways;
// AInfo, when given, is the record (a kind of its own).
TAnalysisRecordPtr NewAnalysisRecord(std::unique_ptr<TAnalysisInfo> AInfo = {});
// Releases the record's progress object now and clears the link (a presenter
// does this once a window has taken the record over).
void ReleaseRecordProgress(TAnalysisInfo &AInfo);
