#pragma once

#include "foundation/ProcessTypes.h"
#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <functional>
#include <vector>

class TAnalysisInfo;
class TD_InputSeqData;
class TOtuInfo;
struct TSitePrepRequest;
class TMLTreeThread;
class TProcessPack;
class TRuntimeProgress;
class TThreadTerminator;
class TTreeSearchThread;

// What every launcher shares. A launcher, called by the dispatcher in the
// main thread, runs these steps in order and adds its own between them:
//   1-2 CreateLaunchRecord     the record with its own copy of the request and
//                              its progress object, linked both ways;
//   3   TakeAnalysisOptions    the preferences dialog (false: cancelled);
//   4   ShowPreparingData      status "Preparing data" and the window shown;
//   5   PrepareMLData / PrepareDistData   the sequences of the used taxa;
//   6   AddCountOptions        "No. of Seqs" and "No. of Sites";
//   7   its checks, raised with RaiseErrorMessage(code, text, true);
//   8   ResolveUserTree (ResolveUserTree.h) when the tree options ask for one;
//   9   a starter, which takes the record over;
//  10   RunLaunch around all of it: the record still held is released, a
//       failure is shown once, and a quiet failure (empty message) not at all.
//
// A starter follows the pattern of StartAnalysisThread: the thread is created
// not running, gets its inputs and the record's progress object, an end
// handler (the terminator, which holds the record and the run marker from
// then on), becomes the target of Stop and is started. From then on the
// record belongs to the terminator, which hands it to a presenter
// (ResultPresenters.h) or releases it.

// Steps 1 and 2. AWithDataNames: the progress window shows the main window's
// data file name and title.
TAnalysisRecordPtr CreateLaunchRecord(TDistTreeDlgOption AOperation, const TProcessPack &ARequest,
                                      bool AWithDataNames);
// Step 3: false when the user cancelled (nothing is shown then).
bool TakeAnalysisOptions(TAnalysisInfo &AInfo, TDistTreeDlgOption AOperation);
// Step 4.
void ShowPreparingData(TAnalysisInfo &AInfo);
// The run's "Status" row (when it has a progress window), shown at once.
void ShowRunStatus(TAnalysisInfo &AInfo, const QString &AValue);
// Step 5 on the open sequence data set: MyMLSeqs (one text line per used
// taxon) or MySeqs (state codes), NoOfSeqs and NoOfSites. Raises "This
// analysis needs sequence data; no sequence data are open." without one.
void PrepareMLData(TAnalysisInfo &AInfo);
void PrepareDistData(TAnalysisInfo &AInfo);
// The pieces of step 5 for launchers that prepare the sites their own way:
// the open sequence data set (raises as above without one), the record's
// request to the site preparation, and the record's used taxa.
TD_InputSeqData &OpenSequenceData();
TSitePrepRequest PrepRequest(const TAnalysisInfo &AInfo);
std::vector<TOtuInfo *> UsedTaxa(TAnalysisInfo &AInfo);
// Step 6; distance-matrix data name the count "No. of Taxa" and have no sites.
void AddCountOptions(TAnalysisInfo &AInfo, bool ADistanceData = false);

// The text of check 4511: no site is left for the analysis.
QString NoCommonSitesText();

// Step 10 around ABody (steps 3 to 9). ARecord is released at the end unless
// ABody handed it on (moved it out). A failure hides the progress window and
// shows the message once; an empty message (the user was told already, or
// stopped) shows nothing. AOnFailure runs after a failure, before the
// record is released (a launcher's own clean-up: a run marker taken early).
void RunLaunch(TAnalysisRecordPtr &ARecord, const std::function<void()> &ABody,
               const std::function<void()> &AOnFailure = {});

// Step 6 of the ML starters: a secondary bar "Initializing" whose updates
// are the thread's sub-task progress; its relay stays with ATerminator until
// the worker has ended.
void AddInitializingBar(TMLTreeThread &AThread, TAnalysisInfo &AInfo,
                        TThreadTerminator &ATerminator);
// A secondary bar ACaption at 0 percent whose updates are the returned
// event's, called in the worker; its relay stays with ATerminator until the
// worker has ended. Empty without a progress object.
std::function<bool(int, const QString &)> AddSecondaryBar(TTreeSearchThread &AThread,
                                                          TAnalysisInfo &AInfo,
                                                          TThreadTerminator &ATerminator,
                                                          const QString &ACaption);

// The starter pattern for a thread created not running, with FreeOnTerminate
// set, whose end handler is already set: attach the progress object, show the
// window (AShowWindow), set ShowProgress, make it the Stop target
// (AStopTarget) and start it. When the thread cannot start, it is deleted
// (its end handler releases what it holds) and the quiet failure is raised.
void StartAnalysisThread(TTreeSearchThread *AThread, TAnalysisInfo &AInfo, bool AShowWindow,
                         bool AShowProgress, bool AStopTarget);
