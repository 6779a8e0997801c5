#pragma once

#include "launch/run/AnalysisRecord.h"

#include <QString>

#include <memory>

class TAnalysisInfo;
class TMLTreeAnalyzer;
class TModelInfo;

// What every presenter does with the record it is handed: it owns the record
// and, through it, the record's progress object.

// Frees the record's progress object, then the record; nothing when empty.
inline void ReleaseResultRecord(TAnalysisRecordPtr &ARecord)
{
    ARecord.reset();
}
// Hides the record's progress window, when it has one.
void HideResultProgress(const TAnalysisInfo &ARecord);

// The record itself, or raises "There is no result to show." for none.
TAnalysisInfo &RequireResult(const TAnalysisRecordPtr &ARecord);
// The record's likelihood analyzer with its likelihood tree, or raises a
// message saying that the analysis produced no likelihood result.
TMLTreeAnalyzer &ResultAnalyzer(const TAnalysisInfo &ARecord);
// A model record filled from the analyzer.
TModelInfo ResultModelInfo(const TMLTreeAnalyzer &AAnalyzer);

// "For estimating ML values, a user-specified topology was used." or "... a
// tree topology was automatically computed.".
QString TreeUsedText(const TMLTreeAnalyzer &AAnalyzer);

// ---- The result tree list ------------------------------------------------------

// The progress object's analysis-option lines as the tree list's
// information, and the record's taxon names on the list.
void SetResultTreeListInfo(TAnalysisInfo &ARecord);
// The tree pack's search level halved, rounded to the nearest integer with
// ties to even (1 gives 0, 3 gives 2, 5 gives 2).
void HalveSearchLevel(TAnalysisInfo &ARecord);
// Empties the record's tree list and adds the analyzer's tree (with branch
// lengths) as its one tree; the list is made when the record has none.
void TakeAnalyzerTree(TAnalysisInfo &ARecord, const TMLTreeAnalyzer &AAnalyzer);
