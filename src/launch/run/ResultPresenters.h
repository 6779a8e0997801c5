#pragma once

#include "launch/run/AnalysisRecord.h"

#include <memory>

class TCorrelationTest;
class TEpThread;

// The result presenters as the terminators call them, in the main thread.
// Each takes the record over (with its progress object, see AnalysisRecord.h):
// it hands it to a result window, or releases it after a failure, which it
// reports itself. The presenters and tree windows register an implementation
// at start-up; until one is registered, results are released unseen.
class IResultPresenters
{
public:
    virtual ~IResultPresenters() = default;

    // Trees in the tree explorer.
    virtual void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;
    // False when the bootstrap replicate check aborted the display (the
    // presenter has released the record then).
    virtual bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) = 0;

    // Divergence-time results; AExtra is the developer-mode rate-correlation test, may be none.
    virtual void ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowRelTimeMLResult(TAnalysisRecordPtr AInfo,
                                     std::unique_ptr<TCorrelationTest> AExtra) = 0;
    virtual void ShowRelTimeLSResult(TAnalysisRecordPtr AInfo) = 0;

    // HTML result pages.
    virtual void ShowCorrTestMLResult(TAnalysisRecordPtr AInfo,
                                      std::unique_ptr<TCorrelationTest> AResult) = 0;
    virtual void ShowCorrTestBLensResult(TAnalysisRecordPtr AInfo,
                                         std::unique_ptr<TCorrelationTest> AResult) = 0;
    virtual void ShowMLClockTestResult(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr AInfo) = 0;
    virtual void ShowModelTestResult(TAnalysisRecordPtr AInfo) = 0;
    // Position-by-position rates; failures are raised.
    virtual void PrepareSiteRatesResult(TAnalysisRecordPtr AInfo) = 0;
    // The evolutionary probabilities of AThread (finished or failed, never
    // stopped): the table written where the user asks, or the failure shown.
    virtual void ShowEpResult(TAnalysisRecordPtr AInfo, const TEpThread &AThread) = 0;
};

// Installs APresenters (not owned) and returns the previous ones; nullptr
// restores the default, which releases every record it is given.
IResultPresenters *SetResultPresenters(IResultPresenters *APresenters);
IResultPresenters &ResultPresenters();
