#pragma once

#include "launch/run/ResultPresenters.h"

// The presenters of this library behind the terminators' interface: the
// result pages and the position-by-position rates are shown here; the tree
// presenters go on to whatever was installed before (the tree windows').
class TResultPagePresenters : public IResultPresenters
{
public:
    // AOthers takes the calls this object does not answer; it must outlive it.
    explicit TResultPagePresenters(IResultPresenters &AOthers) : FOthers(AOthers) {}

    void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo) override;
    void ShowRelTimeMLResult(TAnalysisRecordPtr AInfo,
                             std::unique_ptr<TCorrelationTest> AExtra) override;
    void ShowRelTimeLSResult(TAnalysisRecordPtr AInfo) override;

    void ShowCorrTestMLResult(TAnalysisRecordPtr AInfo,
                              std::unique_ptr<TCorrelationTest> AResult) override;
    void ShowCorrTestBLensResult(TAnalysisRecordPtr AInfo,
                                 std::unique_ptr<TCorrelationTest> AResult) override;
    void ShowMLClockTestResult(TAnalysisRecordPtr AInfo) override;
    void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr AInfo) override;
    void ShowModelTestResult(TAnalysisRecordPtr AInfo) override;
    void PrepareSiteRatesResult(TAnalysisRecordPtr AInfo) override;
    void ShowEpResult(TAnalysisRecordPtr AInfo, const TEpThread &AThread) override;

private:
    IResultPresenters &FOthers;
};

// Installs the page presenters in front of the presenters installed now;
// called once at start-up, after the tree windows have installed theirs.
void InstallResultPagePresenters();
