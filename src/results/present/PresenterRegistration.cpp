/*
 * Puts the result pages behind the presenter interface and hands tree displays to the presenters
 * that were installed before. A tree call goes to FOthers, a page call to the free function of the
 * same name, and both pass the record on by move, so nothing stays in the presenter object. The
 * installer links the two sets of presenters and also routes the test launchers' pages to the
 * current page viewer.
 */
#include "results/present/PresenterRegistration.h"

#include "datamodel/AnalysisInfo.h"
#include "divtime/CorrelationTest.h"
#include "foundation/RuntimeProgress.h"
#include "launch/run/TestLaunchers.h"
#include "likelihood/output/EpOutput.h"
#include "results/MatrixExport.h"
#include "results/present/HtmlResultPages.h"
#include "results/present/ResultPageViewer.h"
#include "results/present/SiteRatesResult.h"

void TResultPagePresenters::ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowDistanceTreesInExplorer(std::move(AInfo));
}
void TResultPagePresenters::ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowDistBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPagePresenters::ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowMPTreesInExplorer(std::move(AInfo));
}
void TResultPagePresenters::ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowMPBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPagePresenters::ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowMLTreesInExplorer(std::move(AInfo));
}
// The answer of the earlier presenter goes back to the caller unchanged.
bool TResultPagePresenters::ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo)
{
    return FOthers.ShowMLBootstrapTreesInExplorer(std::move(AInfo));
}
void TResultPagePresenters::ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowRelTimeBLensResult(std::move(AInfo));
}
void TResultPagePresenters::ShowRelTimeMLResult(TAnalysisRecordPtr AInfo,
                                                std::unique_ptr<TCorrelationTest> AExtra)
{
    FOthers.ShowRelTimeMLResult(std::move(AInfo), std::move(AExtra));
}
void TResultPagePresenters::ShowRelTimeLSResult(TAnalysisRecordPtr AInfo)
{
    FOthers.ShowRelTimeLSResult(std::move(AInfo));
}

// The leading :: picks the free function; without it the name would find this member again and the
// call would never leave the class.
void TResultPagePresenters::ShowCorrTestMLResult(TAnalysisRecordPtr AInfo,
                                                 std::unique_ptr<TCorrelationTest> AResult)
{
    ::ShowCorrTestMLResult(std::move(AInfo), std::move(AResult));
}
void TResultPagePresenters::ShowCorrTestBLensResult(TAnalysisRecordPtr AInfo,
                                                    std::unique_ptr<TCorrelationTest> AResult)
{
    ::ShowCorrTestBLensResult(std::move(AInfo), std::move(AResult));
}
void TResultPagePresenters::ShowMLClockTestResult(TAnalysisRecordPtr AInfo)
{
    ::ShowMLClockTestResult(std::move(AInfo));
}
void TResultPagePresenters::ShowMLSubstitutionPatternResult(TAnalysisRecordPtr AInfo)
{
    ::ShowMLSubstitutionPatternResult(std::move(AInfo));
}
void TResultPagePresenters::ShowModelTestResult(TAnalysisRecordPtr AInfo)
{
    ::ShowModelTestResult(std::move(AInfo));
}
void TResultPagePresenters::PrepareSiteRatesResult(TAnalysisRecordPtr AInfo)
{
    ::PrepareSiteRatesResult(std::move(AInfo));
}
// Progress is hidden before the output step, and that happens even when no output user is set, in
// which case nothing is written. AThread is only borrowed for the call.
void TResultPagePresenters::ShowEpResult(TAnalysisRecordPtr AInfo, const TEpThread &AThread)
{
    // The table goes to a file or the text editor; the record is not kept.
    if (AInfo && AInfo->MyProgress)
        AInfo->MyProgress->Hide();
    if (IEpOutputUser *user = EpOutputUser())
        TEpThreadTerminator().OnThreadDone(AThread, *user);
}

void InstallResultPagePresenters()
{
    // ResultPresenters() has to be read here, before the next line replaces it; read afterwards,
    // FOthers would refer to this same object and tree calls would recurse. The static is built on
    // the first call only, so a later call keeps the first FOthers.
    static TResultPagePresenters presenters(ResultPresenters());
    // A plain pointer is handed over, which stays valid because the static object lives until the
    // program ends.
    SetResultPresenters(&presenters);
    // The test launchers' pages open in the page windows too.
    SetTestResultPageViewer([](const QString &ATitle, const QString &AHtml, int AHelpContext) {
        // The viewer is looked up for each page, so one installed later is still used. These pages
        // carry no export object, hence nullptr and kind 0.
        ResultPageViewer().ShowResultPage(ATitle, AHtml, IResultPageViewer::PlainPageMode, nullptr,
                                          0, AHelpContext);
    });
}
