/*
 * Holds the one presenter set through which finished analyses are displayed, with a do-nothing set
 * behind it so that callers get a usable object at any time. Callers fetch it through
 * ResultPresenters() for the current choice.
 */
#include "launch/run/ResultPresenters.h"

#include "divtime/CorrelationTest.h"

#include <utility>

namespace {

// Before the result windows exist: every record is released as it comes.
class TNoPresenters : public IResultPresenters
{
public:
    void ShowDistanceTreesInExplorer(TAnalysisRecordPtr) override {}
    void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr) override {}
    void ShowMPTreesInExplorer(TAnalysisRecordPtr) override {}
    void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr) override {}
    void ShowMLTreesInExplorer(TAnalysisRecordPtr) override {}
    // True because false would tell the caller that the replicate check had aborted the display.
    bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr) override { return true; }
    void ShowRelTimeBLensResult(TAnalysisRecordPtr) override {}
    // Destroying the unnamed test needs the complete TCorrelationTest, which the presenters'
    // header only forward declares; hence the include of its header above.
    void ShowRelTimeMLResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override {}
    void ShowRelTimeLSResult(TAnalysisRecordPtr) override {}
    void ShowCorrTestMLResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override {}
    void ShowCorrTestBLensResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override {}
    void ShowMLClockTestResult(TAnalysisRecordPtr) override {}
    void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr) override {}
    void ShowModelTestResult(TAnalysisRecordPtr) override {}
    void PrepareSiteRatesResult(TAnalysisRecordPtr) override {}
    void ShowEpResult(TAnalysisRecordPtr, const TEpThread &) override {}
};

// Not owned; it must outlive its installation.
IResultPresenters *Installed = nullptr;

} // namespace

IResultPresenters *SetResultPresenters(IResultPresenters *APresenters)
{
    std::swap(Installed, APresenters);
    return APresenters;
}

IResultPresenters &ResultPresenters()
{
    static TNoPresenters none;
    return Installed ? *Installed : none;
}
