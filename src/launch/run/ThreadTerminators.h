#pragma once

#include "foundation/ProcessTypes.h"
#include "launch/run/AnalysisRecord.h"
#include "launch/run/RunMarkers.h"

#include <QObject>
#include <memory>
#include <vector>

class IResultPresenters;
class TAnalysisInfo;
class TTreeSearchThread;

// What a run holds from its start to its end: the record (with its progress
// object), the run marker it took, and objects its worker uses until it
// ends (the relay of a secondary progress bar). A terminator is made per
// run by its starter; its handler runs in the main thread once the worker
// has ended, hands the record to a presenter or releases it, and gives the
// marker back. Whatever the handler leaves is released with the terminator,
// which the thread's end handler owns: so a thread deleted without ever
// ending (the program closing) still releases the record and the marker.
class TThreadTerminator
{
public:
    TThreadTerminator(TAnalysisRecordPtr AInfo, TRunMarkerHold AMarker);
    virtual ~TThreadTerminator();
    TThreadTerminator(const TThreadTerminator &) = delete;
    TThreadTerminator &operator=(const TThreadTerminator &) = delete;

    TAnalysisInfo *Info() const { return FInfo.get(); }
    // Terminators alive: runs started and not yet ended and released.
    static int LiveCount();
    void KeepUntilEnd(std::unique_ptr<QObject> AObject);

protected:
    // Releases the record (its progress object first).
    void ReleaseRecord() { FInfo.reset(); }
    // A failed run's message: the out-of-memory box for "EOutOfMemory", else
    // "Error: " and the message (nothing for an empty one).
    static void ShowRunFailure(const QString &AClassName, const QString &AMessage);
    // A stopped bootstrap whose completed replicates are kept counts as that
    // many replicates, so captions and summaries do not claim the ones never run.
    static void CountKeptReplicates(TAnalysisInfo &AInfo, int ACompleted);
    // Says on how many of the replicates asked for the supports rest.
    static void ShowKeptReplicates(int AKept, int AAsked);
    // A stopped bootstrap whose user declined to keep its replicates, or
    // aborted it with too few to be offered, ends with no window; this says
    // so, and what was discarded, or the user is left looking for a result.
    static void ShowBootstrapAbandoned(const TTreeSearchThread &AThread);

    TAnalysisRecordPtr FInfo;
    TRunMarkerHold FMarker;
    std::vector<std::unique_ptr<QObject>> FKeep;
};

// Ends the ML threads: TMLTreeSearchThread, TBootstrapMLThread,
// TMLTreeAnalyzeThread, TModelTestThread and TMLClockTestThread.
class TMLThreadTerminator : public TThreadTerminator
{
public:
    using TThreadTerminator::TThreadTerminator;
    void OnThreadDone(TTreeSearchThread &ASender);
    // Makes a terminator holding AInfo and AMarker the end handler of AThread.
    static TMLThreadTerminator &Attach(TTreeSearchThread &AThread, TAnalysisRecordPtr AInfo,
                                       TRunMarkerHold AMarker);
};

// Ends the evolutionary-probability thread: a finished or failed run goes
// to the EP presenter (which asks where the table goes, or shows the
// failure); a stopped one is released unseen.
class TEpRunTerminator : public TThreadTerminator
{
public:
    using TThreadTerminator::TThreadTerminator;
    void OnThreadDone(TTreeSearchThread &ASender);
    static TEpRunTerminator &Attach(TTreeSearchThread &AThread, TAnalysisRecordPtr AInfo,
                                    TRunMarkerHold AMarker);
};

// Ends the distance-tree threads (NJ, UPGMA, ME, OLS and their bootstraps,
// the interior-branch test): data coverage, then the tree presenters.
class TTreeThreadTerminator : public TThreadTerminator
{
public:
    using TThreadTerminator::TThreadTerminator;
    void OnThreadDone(TTreeSearchThread &ASender);
    static TTreeThreadTerminator &Attach(TTreeSearchThread &AThread, TAnalysisRecordPtr AInfo,
                                         TRunMarkerHold AMarker = {});
};

// Ends the RelTime and CorrTest threads. Accepts only dtdoRelTimeML,
// dtdoRelTimeBLens, dtdoRelTimeLS, dtdoCalTest, dtdoCorrTestBlens and
// dtdoCorrTestML; any other raises "Developer Error: Invalid operation
// supplied to TRelTimeTerminator".
class TRelTimeTerminator : public TThreadTerminator
{
public:
    TRelTimeTerminator(TDistTreeDlgOption AOperation, TAnalysisRecordPtr AInfo,
                       TRunMarkerHold AMarker = {});
    TDistTreeDlgOption Operation;

    void OnRelTimeMLDone(TTreeSearchThread &ASender);
    void OnRelTimeBLenDone(TTreeSearchThread &ASender);
    void OnRelTimeLSDone(TTreeSearchThread &ASender);
    void OnCorrTestDone(TTreeSearchThread &ASender);

    using THandler = void (TRelTimeTerminator::*)(TTreeSearchThread &);
    // Checks AOperation first (a refused one leaves AInfo with the caller).
    static TRelTimeTerminator &Attach(TTreeSearchThread &AThread, TDistTreeDlgOption AOperation,
                                      THandler AHandler, TAnalysisRecordPtr &AInfo,
                                      TRunMarkerHold AMarker = {});
    static void CheckOperation(TDistTreeDlgOption AOperation);

private:
    void Conclude(TTreeSearchThread &ASender,
                  void (*AShowFailure)(const QString &, const QString &),
                  void (IResultPresenters::*APresent)(TAnalysisRecordPtr));
    // Cuts the thread's links to the record, then releases what is left.
    void Finalize(TTreeSearchThread &ASender);
};
