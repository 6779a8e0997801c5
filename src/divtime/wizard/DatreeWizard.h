#pragma once

#include "datamodel/ProcessPack.h"
#include "foundation/ProcessTypes.h"
#include "launch/run/AnalysisRecord.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class TAnalysisInfo;
class TCalibrations;
class TDatreeWizard;
class TTreeList;

// Steps the wizard reports to its window.
enum TDatreeWizardStep : int
{
    dwsLoadTree = 0,
    dwsLoadSeqData = 1,
    dwsOutgroup = 2,
    dwsCalibrations = 3,
    dwsSettings = 4,
    dwsLaunch = 5,
    dwsClose = 7
};

// The starter a wizard run ends in, chosen by the analysis kind and the
// calibrations given.
enum class TWizardLaunch
{
    RelTimeML,
    CalibratedRelTimeML, // tip dates
    AnchoredRelTimeML,   // divergence-time constraints
    CorrTestML,
    Ep,
    RelTimeBLen,
    CalibratedRelTimeBLen,
    CorrTestBlen,
    RelTimeLS,
    CodonSelection
};

// What the wizard needs of the program around it: the main window's data,
// the dialogs it opens and the launchers. The windows implement it; tests
// answer it themselves.
class IDatreeWizardPorts
{
public:
    virtual ~IDatreeWizardPorts() = default;
    virtual void ShowMessage(const QString &AText) = 0;

    // The main window's data.
    virtual bool EnsureDataForAnalysis() = 0;
    virtual bool HasSequenceData() const = 0;
    virtual bool IsCodingNucleotideData() const = 0;
    virtual void CloseData() = 0;
    virtual QString DataFileName() const = 0;
    // A used taxon of the open data set is flagged as outgroup.
    virtual bool DataHasOutgroup() const = 0;
    // The record's used taxa, names and groups for AKind; raises when too
    // few taxa are in use.
    virtual void SetupUsedTaxa(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind) = 0;

    // The Newick file the user picks read into the record; false with the
    // loader's messages.
    virtual bool LoadUserTree(TAnalysisInfo &AInfo, QString &AMessages) = 0;
    // The outgroup sheet of the data's taxa/groups editor; true when
    // confirmed (the flags are then on the data's taxa).
    virtual bool EditDataOutgroup() = 0;
    // The outgroup dialog on ATaxa; true when confirmed.
    virtual bool ChooseOutgroupTaxa(const QStringList &ATaxa, QStringList &AOutgroup,
                                    QStringList &AIngroup) = 0;
    // A branch picked in a tree explorer showing a copy of AList; on
    // confirmation AList holds the re-rooted trees and AOutgroup the names.
    virtual bool PickOutgroupInExplorer(TTreeList &AList, QStringList &AOutgroup) = 0;
    // The calibration kind (0 constraints, 1 sample times); false: cancelled.
    virtual bool PromptForCalibrationType(int &AKind) = 0;
    // Shows the calibration editor for the record's tree; it answers through
    // TDatreeWizard::CalibrationsAccepted / CalibrationsCancelled.
    virtual void OpenCalibrationEditor(TDatreeWizard &AWizard, TAnalysisInfo &AInfo, int AKind) = 0;
    // Closes that editor (later, from the event loop); nothing when none is open.
    virtual void CloseCalibrationEditor() = 0;
    // A one-line question; false: cancelled.
    virtual bool InputText(const QString &ACaption, const QString &APrompt, QString &AText) = 0;
    // The analysis preferences for AKind; false: cancelled.
    virtual bool GetAnalysisOptions(TAnalysisInfo &AInfo, TDistTreeDlgOption AKind) = 0;
    // Prepares the data of the record and starts ALaunch, which takes the
    // record over. False when the user declined to go on (nothing is shown
    // then); a failure raises EVexaError.
    virtual bool Launch(TWizardLaunch ALaunch, TAnalysisRecordPtr ARecord) = 0;
};

// The divergence-time wizard's logic: the steps of a RelTime, CorrTest,
// evolutionary-probability or codon-selection run on a user tree, each
// command answered with the next step. Main thread only.
class TDatreeWizard
{
public:
    explicit TDatreeWizard(IDatreeWizardPorts &APorts);
    ~TDatreeWizard();
    TDatreeWizard(const TDatreeWizard &) = delete;
    TDatreeWizard &operator=(const TDatreeWizard &) = delete;

    void SetWizardMode(int AMode) { WizardMode = AMode; }
    void SetInitialUsrOperation(TDistTreeDlgOption AKind) { AnalysisKind = AKind; }
    void SetIsBLensOnly(bool AValue) { IsBLensOnly = AValue; }
    // The creators' set-up for a starting command (kind, mode, branch
    // lengths only), and the record when the command makes one at once.
    void SetUpFor(TDistTreeDlgOption AKind);
    // Takes a tree explorer's record (not owned) and a copy of its trees.
    void SetUpFromTreeExplorer(TAnalysisInfo *AInfo, const TTreeList &ATrees);

    // The wizard's commands; each reports the next step.
    void CreateAnalysisInfo();
    bool LoadTree();
    bool LoadSequenceData();
    bool SpecifyOutgroup();
    bool SpecifyOutgroupFromTreeTaxa();
    bool SelectOutgroupInExplorer();
    bool SpecifyCalibrations();
    bool ChooseAnalysisSettings();
    void LaunchAnalysis();

    bool IsOutgroupDefined() const;
    void Reset();
    void ReleaseCalibrationHost();

    // The calibration editor's answers.
    void CalibrationsAccepted(const TCalibrations &ACalibrations);
    void CalibrationsCancelled();
    bool InCalibrationStep() const { return FEditorOpen; }

    TDistTreeDlgOption AnalysisKind = dtdoRelTimeML;
    int WizardMode = 0;
    bool IsBLensOnly = false;
    int CalibrationType = 0;
    bool OutgroupFromExplorer = false;
    bool FromTreeExplorer = false;
    QString RootedNewick;
    TProcessPack ProcessPack;
    std::function<void(int)> OnStepChanged;
    // Supplied by a tree explorer: its own calibration step, and the group
    // lines after every outgroup change.
    std::function<void()> OnSpecifyCalibrations;
    std::function<void(const QStringList &)> OnGroupsChanged;

    TAnalysisInfo *AnalysisInfo() const;
    TCalibrations &Calibrations() { return *FCalibrations; }
    TTreeList *ExplorerTreeList() const { return FExplorerTreeList.get(); }

private:
    void Step(int AStep);
    void Message(const QString &AText) { FPorts.ShowMessage(AText); }
    int StepAfterOutgroup() const { return WizardMode == 0 ? dwsCalibrations : dwsSettings; }
    void SetOutgroupTaxa(const QStringList &ANames);
    void NotifyGroupsChanged();
    void RootOnOutgroup();
    void CopyOutgroupMarksByName();
    // False, after the message, when the outgroup is not one side of a split of the tree.
    bool CheckOutgroupIsCluster(const QStringList &AOutgroup);
    TWizardLaunch ChooseLaunch();
    void ResolveCalibrations();

    IDatreeWizardPorts &FPorts;
    TAnalysisRecordPtr FRecord;
    // A tree explorer's record, which stays the explorer's.
    TAnalysisInfo *FExplorerInfo = nullptr;
    std::unique_ptr<TTreeList> FExplorerTreeList;
    std::unique_ptr<TCalibrations> FCalibrations;
    bool FEditorOpen = false;
};

// The maximum relative rate ratio typed by the user: a number from 5 to 100.
bool ParseMaxRateRatio(const QString &AText, double &AValue);
