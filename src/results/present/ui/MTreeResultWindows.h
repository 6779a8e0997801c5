#pragma once

#include "launch/run/MAnalysisRecord.h"
#include "results/present/MPresenterRegistration.h"

// The tree presenters: each prepares the record's tree list for its kind of
// result and hands the record to a new tree explorer, which owns it from
// then on; the progress object is released once the window has the record.
// A failure is shown and releases the record. Main thread only.
void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);
// Opens no window unless the tree options infer a tree, ancestral states or
// branch lengths.
void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo);
// False when the bootstrap check ended the display.
bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);

// The page presenters with the tree presenters above; the RelTime results go
// on to the presenters installed before.
class TResultPresenterSet : public TResultPagePresenters
{
public:
    using TResultPagePresenters::TResultPagePresenters;
    void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo) override;
    bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo) override;
};
