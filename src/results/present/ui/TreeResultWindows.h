#pragma once

#include "launch/run/AnalysisRecord.h"
#include "results/present/PresenterRegistration.h"

class TTreeViewForm;

// The tree presenters: each prepares the record's tree list for its kind of
// result and hands the record to a new tree explorer, which owns it from
// then on; the progress object is released once the window has the record.
// A failure is shown and releases the record. Main thread only.
void ShowDistanceTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowMPTreesInExplorer(TAnalysisRecordPtr AInfo);
void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);
// Opens no window unless the tree options infer a tree, ancestral states or
// branch lengths. In the session-test mode the window's session is written
// and read back, and a failure is raised instead of shown.
void ShowMLTreesInExplorer(TAnalysisRecordPtr AInfo);
// False when the bootstrap check ended the display.
bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr AInfo);

// The divergence-time results: the dated tree first in the record's tree
// list, then the tree it was computed on. AExtra, the developer-mode
// rate-correlation result, is released.
void ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo);
void ShowRelTimeMLResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AExtra);
void ShowRelTimeLSResult(TAnalysisRecordPtr AInfo);
// A gene tree with its duplications and speciations marked (the first tree
// of the record's list); the counts go into the record's gene-duplication
// values, and a GeneDupsRootIndex of 0 or more (a node of the tree,
// counted from 0) roots the shown tree there.
void ShowGeneDupTreesInExplorer(TAnalysisRecordPtr AInfo);

// The session-test mode's check of a tree explorer: its session written to
// a temporary file and read back; raises on failure. Either way the file
// goes, the window closes and the program is asked to end with code 0.
bool TestTreeSessionRoundTrip(TTreeViewForm &AWindow);

// The page presenters with the tree presenters above.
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
    void ShowRelTimeBLensResult(TAnalysisRecordPtr AInfo) override;
    void ShowRelTimeMLResult(TAnalysisRecordPtr AInfo,
                             std::unique_ptr<TCorrelationTest> AExtra) override;
    void ShowRelTimeLSResult(TAnalysisRecordPtr AInfo) override;
};
