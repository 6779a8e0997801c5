#pragma once

#include "treecontrol/RebuildTreeProgress.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/TreeViewModel.h"
#include "treewindows/ui/CalibrationEditorHost.h"
#include "treewindows/ui/TreeResizeDrag.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QDialog;
class TFindDlg;
class QDockWidget;
class QEventLoop;
class TJumpToGeneDupForm;
class QLabel;
class QMenu;
class QProgressBar;
class QSpinBox;
class QStackedWidget;
class QSplitter;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QTextBrowser;
class QTimer;
class QToolBar;
class TAnalysisInfo;
class TCalibrations;
class TGeneDupsInfo;
class TLegendGenerator;
class TTreeOptionsDialog;
class TTreeInfoForm;
class TSubtreeDlg;
class TComputeParsimInfo;
class TPartitionList;
class TTreeControlView;
struct TNode;
class TTreeList;
struct TInfoRows;

// The tree explorer: shows the trees of a finished analysis, of a Newick
// file or of a tree session in three tree boxes on tabs, with the caption
// under the tree, the information panes, the status line and the session
// save. What it shows and every rule of its actions live in TTreeViewModel;
// the window draws the boxes and passes the user's choices on.
//
// Entry points (main thread). Each window takes exactly one result:
// - SetAnalysisInfo: the window owns the record from the call on, with its
//   likelihood analyzer, bootstrap partitions and RelTime computer (moved out
//   of the record, so nobody else frees them). The distance matrix is read
//   from the record's MyOriD (else MyD); the trees are the record's
//   MyOriTreeList, which it keeps (the window shows a copy). Call
//   SetParsimInfo first for a parsimony result. Shows the window. On failure
//   it raises EVexaError and still owns the record: delete the window to
//   release both.
// - DisplayTreeList, ImportNewick, RetrieveSession: false after showing why.
class TTreeViewForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TTreeViewForm(QWidget *AParent = nullptr);
    ~TTreeViewForm() override;

    TTreeViewModel &Model() { return *FModel; }
    TTreeControlView *TreeView(const TTreeBox *ATree) const;
    TTreeControlView *CurrentView() const;

    // ---- Result intake -------------------------------------------------------------
    void SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo);
    void SetParsimInfo(std::unique_ptr<TComputeParsimInfo> AInfo,
                       std::vector<QByteArray> ASeqs = {});
    bool DisplayTreeList(std::unique_ptr<TTreeList> AList, const QString &AName);
    bool ImportNewick(const QString &AFileName, bool AFlag);
    void SetOriTreeList(std::unique_ptr<TTreeList> AList);
    void SetBootPartitions(std::unique_ptr<TPartitionList> AList);
    void SetTimedTreeList(std::unique_ptr<TTreeList> AList);
    void ApplyGroupInfo(const QStringList &AGroupNames);
    void SetUsedSpeciesTree(bool AValue);
    void SetGeneTreeRooted(bool AValue);
    void SetSpeciesTreeRooted(bool AValue);
    void SetNumGeneDups(int AValue);
    void SetNumSpeciations(int AValue);
    // A new explorer with the subtree under the focused interior node.
    TTreeViewForm *ShowSubtreeWindow();

    // ---- Session file --------------------------------------------------------------------
    // Writes through a temporary file, so a failed save leaves an older file as it was.
    bool SaveSession(const QString &AFileName);
    // Reads into a fresh model and takes it only when the whole file was read.
    bool RetrieveSession(const QString &AFileName);
    // True when the session was written (false when the user cancelled or the write failed).
    bool ActionSaveSessionExecute();

    // ---- Showing -------------------------------------------------------------------------
    void SetupTreeTabs();
    void ClearTreeTabs();
    void TreeTabControlChange();
    void ShowTreeBox(TTreeBox *ATree);
    bool IsBootstrapTabActive() const;
    bool IsReltimeTabActive() const;
    QString SelectedTabText() const;
    QStringList TabTexts() const;
    void FitWindowToTree();
    void FitTreeOnIntake();
    void AutoSizeTree(TTreeBox &ATree, bool ARefresh);
    void FitTreeToWindow(bool ARefresh);
    void RefreshCurrentTree();
    void UpdateCaption();
    QString CaptionHtml() const { return FCaptionHtml; }
    bool CaptionVisible() const;
    void UpdateStatusBar();
    QString StatusText() const;
    void UpdateNodeInfo();
    void UpdateTreeInfo();
    // The General page and which pages have something to show.
    void ShowGeneralInfo();
    void UpdateAncStateInfo();
    void UpdateRateInfo();
    // The tree information window (shown by ActionInfo).
    TTreeInfoForm *InfoForm() const { return FInfoForm; }
    // The native subtree options dialog each explorer keeps (never shown: the
    // HTML subtree page edits subtrees).
    TSubtreeDlg *SubtreeDlg() const { return FSubtreeDlg; }
    // Runs the action rules when 300 ms have passed since the last run (or at once with AForce).
    void TreeActionListUpdate(bool AForce = false);
    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    // The tree-number and site panels of the tool bar.
    bool MultiTreePanelShown() const;
    bool SitePanelShown() const;
    QSpinBox *TreeNumberBox() const { return FTreeNum; }
    QSpinBox *SiteNumberBox() const { return FSiteNum; }

    // The redraw hooks every box's view calls.
    void BeginRedrawHook();
    void EndRedrawHook();
    void RedrawProgressHook(TTreeControlView &AView, int APercent);
    void RedrawStageHook(TTreeControlView &AView, int AStage);
    void ShowRedrawPercent(int APercent);
    QByteArray SessionBytes();
    bool SessionUnsaved();
    // The trees just read from a file are what it holds: closing asks only
    // after a change. Taken when the window has shown and laid itself out.
    void MarkUnchangedOnShow();
    void MarkUnchanged();
    void TreeSearched(TTreeControlView &AView);
    void CentreOnNode(TTreeControlView &AView, const TNode &ANode);
    bool IsBusy() const { return FIsBusy; }

    // ---- Display, option pages, tools (TreeViewFormDisplay.cpp) -----------------------
    // Opens an option page for the shown tree and applies its answer.
    void OpenOptionPage(TTreeOptionPage APage);
    // True while an option page is open: the explorer is dimmed and disabled.
    bool WaitsForOptionsPage() const;
    void ActionFormattingToolsExecute();
    void ActionCondensedExecute();
    void ActionConsensusExecute();
    // The tool pattern of the mouse tools, and what a tool does on its target.
    void ChooseTool(TTreeTool ATool);
    void PerformTool(TTreeTool ATool);
    const TTreeToolState &ToolState() const { return FTools; }
    TTreeToolState &ToolState() { return FTools; }
    void ActionRootByOutgroupExecute();
    // The ancestral-state display modes ("all", "most", "unambiguous", "" none).
    void ActionAncStateMode(const QString &AMode, bool AFromExtendedItem = false);
    void ActionRootOnMidpointExecute();
    // Developer mode only: the shown tree's attribute list and tree data in the text editor.
    void DebugActionExecute();
    // Manual resize: the next drag on the tree sets its spacing and width, then the mode ends.
    void SetResizeMode(bool AOn);
    bool IsResizeMode() const { return FResizeMode; }
    // Roots the shown tree on the branch above node ANodeIndex; a choice that
    // is no branch is refused with a message and the tree stays as it was.
    void RootOnNode(int ANodeIndex);
    // Asks for a node or branch number and focuses it; out-of-range numbers
    // are refused with a message.
    void GoToNodeBranch1Click();
    // Focuses node ANodeIndex of the shown tree and scrolls it into view.
    void GoToNode(int ANodeIndex);
    // ---- Exports and side dialogs (TreeViewFormExports.cpp) ---------------------------
    void ActionExportCurrentTreeExecute();
    void ActionExportAllTreesExecute();
    void ActionExportTreeTabularExecute();
    void ActionExportPartitionListExecute();
    void ActionExportGpNamesExecute();
    void ActionImportGpNamesExecute();
    // The selected calibrations' file lines, titled "Calibrations Export".
    void ActionExportCurrentTreeCalibrationsExecute();
    void ActionExportCurrentTreeClockExecute();
    void ActionExportDatreeNexusExecute();
    void ActionExportAnalysisSummaryExecute();
    void ActionExportImageExecute();
    void ActionLoadImagesExecute();
    // Pictures for the taxa from a folder; false, with a message, when it does not exist.
    bool LoadImagesFromFolder(const QString &AFolder);
    void ActionFindTaxaNameExecute();
    // The most probable state of every node at every site, as a workbook or text.
    void ActionActStateExportMostProbableSequenceExecute();
    // Every interior node below the root at the current site.
    void ActionActStateExportCurrentSiteExecute();
    // The state changes along every branch below the root's children (TreeViewFormAncStates.cpp).
    void ActionActStateExportChangesListExecute();
    void ActionActStateExportMostProbableSequenceCurrentNodeExecute();
    void ActionAncStateExportAllSitesExecute();
    void ActionAncStateExportPredictLivingSequenceExecute();
    void ActionAncStateExportTextExportExecute();
    // How the output kind and file are chosen (the shared output dialog by
    // default; tests answer). AFileName comes in proposed and goes out chosen.
    std::function<int(QString &AFileName, bool ARemoveXls)> AskOutputFormat;
    // Writes the shown tree as an image in a format of the image-export
    // dialog (0 PNG, 1 BMP, 2 TIFF, 3 JPEG, 4 PDF); false after a message.
    bool SaveTreeImage(const QString &AFileName, int AFormat);
    // Save as Image File offers the format and file of the last image
    // exported in the run (PNG and no file at first); this forgets them.
    static void ForgetLastImageExport();
    // How the image-export and Newick-options dialogs are run: by default
    // modally; tests answer them. The result is the dialog's.
    std::function<int(QDialog &)> RunSideDialog;
    // Lines of an export: into the text editor when there is one, else into
    // a file the user names (AskSaveFileName answers for tests: empty cancels).
    void OpenLines(const QStringList &ALines, const QString &ATitle);
    void OpenNewickExport(const QStringList &ALines);
    std::function<QString(const QString &)> AskSaveFileName;
    TFindDlg *FindDialog() const { return FFindDlg; }
    // The data file of the shown result (the record's, else the one the main
    // window had open when the result came), for export titles and names.
    QString DataFileName;
    // DataFileName, or the main window's data file when the window has none.
    QString ExportDataFileName() const;
    // The name that export files are proposed under: ExportDataFileName
    // without folder and extension.
    QString DataFileNameOnly() const;
    // Caption actions.
    void CaptionCopyToClipboardActionExecute();
    void CaptionSaveToTextActionExecute();
    void CaptionPrintActionExecute();
    void CaptionShowInNewWindowActionExecute();
    void CaptionDockInTEActionExecute();
    void CaptionHideActionExecute();
    void CaptionZoom(bool AIn);
    QTextBrowser *CaptionWindow() const;
    int CaptionBaseFontSize() const;
    // How an option page is run: by default the dialog is shown modally;
    // tests answer it themselves. An empty answer is a cancel.
    std::function<std::optional<QStringList>(TTreeOptionsDialog &)> RunOptionsDialog;
    // How a one-line question is asked (caption, prompt, text shown); by
    // default an input dialog, tests answer it. No value is a cancel.
    std::function<std::optional<QString>(const QString &, const QString &, const QString &)>
        AskText;
    // Opens lines in the text editor (the main window sets it).
    std::function<void(const QStringList &, const QString &)> OpenStringsInTextEditor;
    // Asks where to save the text just opened in the editor (the main window sets it).
    std::function<void()> SaveOpenedText;
    // Closing a window with results asks whether to save them first (off for
    // the program's self-tests and the window tests).
    bool AskToSaveOnClose = true;
    // How that question is answered: 0 save, 1 discard, 2 cancel (a message box by default).
    std::function<int()> AskSaveOnClose;

    // ---- Gene duplications and rooting windows (TreeViewFormGeneDups.cpp) ------------
    // Opens the gene-duplication wizard on the shown tree (brings an open one
    // to the front); in a gene-duplication rooting window it hands the rooted
    // tree back instead.
    void ActionLaunchGeneDupsSearchExecute();
    // The window that steps through the duplication and speciation events.
    void ActionSearchGeneDupsExecute();
    TJumpToGeneDupForm *JumpToGeneDupForm() const { return FJumpToGeneDupForm; }
    // Makes the window a rooting window for a wizard (0 divergence time, 1
    // gene duplications): done and cancel buttons, the root-on-branch tool,
    // topology only. The caller owns the window from then on.
    void EnterRootingMode(int AMode);
    int RootingWindowMode() const { return FRootingWindowMode; }
    // Shows the rooting window modally until it is done (1), cancelled (2)
    // or failed (3).
    int ExecRootingWindow();
    void FinishRootingWindow(int AResult);
    // Filled with the rooted tree (taxon and species names included) when a
    // gene-duplication rooting window is done; not owned.
    TTreeList *RootingTreeList = nullptr;
    // "taxon=species" lines onto the shown tree.
    void SetTreeSpeciesNames(const QStringList &ALines);
    // A copy of the window's record with the shown tree, for the wizard.
    std::unique_ptr<TAnalysisInfo> GeneDupAnalysisInfo() const;
    // Opens the wizard for an explorer; installed by the wizard's windows,
    // which call SetGeneDupWizard with the window they show.
    static std::function<void(TTreeViewForm &)> &GeneDupWizardOpener();
    void SetGeneDupWizard(QWidget *AWizard);
    QWidget *GeneDupWizard() const { return FGeneDupWizard; }
    // The wizard this window opened has closed.
    void GeneDupWizardClosed();

    // ---- Outgroup pick (TreeViewFormOutgroupPick.cpp) --------------------------------
    // True makes the window the divergence-time wizard's outgroup-picking
    // window (the rooting window of mode 0), run by ExecRootingWindow; a
    // window does not leave the mode.
    void SetOutgroupPickMode(bool AMode);
    // The cluster under node ANodeIndex (the root's second cluster for 0 or
    // less) flagged as outgroup in AColor.
    void MarkOutgroupCluster(int AColor, int ANodeIndex);
    void GetOutgroupTaxaNames(QStringList &ANames) const;
    // After a confirmed pick: the outgroup marked at the focused node (the
    // root's second cluster when none), its names, and the shown trees as
    // rooted there. False when no outgroup could be marked.
    bool TakePickedOutgroup(TTreeList &AList, QStringList &ANames);

    // ---- Divergence times (TreeViewFormDatree.cpp) ----------------------------------
    // "&Datree": the divergence-time wizard on the shown tree. The explorer
    // hides while the wizard runs; its launch computes RelTime on the shown
    // tree and shows the dated tree on the "Datree" tab, its quit brings the
    // explorer back as it was.
    void ActionReltimeExecute();
    // "&Recalibrate Datree": the calibration editor on the shown tree; its
    // Finished computes the times again with the new calibrations.
    void ActionRecalibrateDatreeExecute();
    // "Datree (ML)": the times computed again from the likelihood tree (only
    // for a likelihood result), with the calibrations in force.
    void ActionMLLinearizedExecute();
    // The wizard's calibration step, launch and quit (the wizard calls them).
    void RequestWizardCalibrations();
    void WizardCalibrationsDone(const TCalibrations &ACalibrations);
    // Nothing while the window closes.
    void WizardCalibrationsCancelled();
    // The recalibration editor's Finished and Quit.
    void RecalibrationDone(const TCalibrations &ACalibrations);
    void RecalibrationClosed();
    // The window as the calibration view of the divergence-time wizard
    // started from the main window: AInfo's groups on the shown tree, rooted
    // on its outgroup, root focused and the outgroup side in silver; with
    // AWithDialog the editor (for the wizard, taking AInfo) shows the tree.
    // The wizard sets the editor's callbacks.
    void ShowTreeForCalibration(TAnalysisInfo &AInfo, bool AWithDialog);
    // The editor's tree panel shows OriTree (clicks on it go to the editor)
    // and its status line the explorer's status bar and progress bar, until
    // ReleaseCalibrationDlg puts them back.
    void EmbedCalibrationDlg();
    void ReleaseCalibrationDlg();
    bool CalibrationDlgEmbedded() const { return FEmbedded; }
    // A record with the shown tree (its taxon names and data) for the editor.
    void SendTreeToCalibrationDlg();
    // Shows the editor for the calibrations being edited.
    void ShowCalibrationDlg();
    // The window's one editor, made on first use; none without the factory.
    ICalibrationEditor *CalibrationDlg();
    bool IsClosing() const { return FClosing; }
    // Detaches the wizard (hidden, deleted later) and closes the editor; false when there is none.
    bool ReleaseDatreeWizard();
    void DatreeWizardLaunched();
    void DatreeWizardQuit();
    // The editor's Finished: the calibrations checked against the shown tree
    // (invalid ones dropped when others remain); false, after the message,
    // when they cannot be used.
    bool ValidateCalibrations(TCalibrations &ACalibrations);
    // Installed by the wizard's windows. The wizard opener shows the wizard
    // for this explorer on ARecord (the shown tree, kept by the explorer
    // while the wizard lives) and gives its window and step setter.
    struct TDatreeWizardHooks
    {
        QWidget *Window = nullptr;
        std::function<void(int)> SetStep;
    };
    static std::function<TDatreeWizardHooks(TTreeViewForm &, TAnalysisInfo &ARecord)> &
    DatreeWizardOpener();
    // Installed by the wizard's windows: makes the explorer's editor (a
    // child window of the explorer), and asks which kind of calibrations
    // (false for a cancel).
    static std::function<ICalibrationEditor *(TTreeViewForm &)> &CalibrationEditorFactory();
    static std::function<bool(TTreeViewForm &, int &AKind)> &CalibrationTypePrompt();
    QWidget *DatreeWizardWindow() const { return FDatreeWizard; }
    // The editor while calibrations are being edited, else none.
    QWidget *CalibrationEditorWindow() const;
    // Asked while the times are computed, besides the please-wait window's
    // Stop: true stops the run (tests answer).
    std::function<bool()> DatreeStopRequested;

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateTreeViews();
    void CreateInfoDock();
    void CreateToolPanels();
    void UpdateToolPanels();
    void ConnectView(TTreeControlView &AView);
    void DeleteView(TTreeControlView *&AView);
    void AdoptModel(std::unique_ptr<TTreeViewModel> AModel);
    void ShowError(const QString &AMessage);
    void CreateDisplayActions();
    void CreateDisplayMenus();
    void ConnectViewTools(TTreeControlView &AView);
    void ApplyStyleAction(TTreeStyle AStyle, std::optional<TBranchStyle> ABranchStyle);
    void ApplyFont(int AKind);
    void AfterDisplayChange(bool AInfoToo = true);
    // ACutoff: the Consensus and Condensed checks as they stood when the page
    // opened (the action update follows the tree while a page is open).
    void ApplyPageReply(TTreeOptionPage APage, const QStringList &AReply,
                        const TCutoffFacts &ACutoff = {});
    // Asks APage with the explorer dimmed to AAlpha of 255: its HTML page,
    // which answers later, when the browser runs and the page exists, else
    // its dialog. AOnAnswer gets the answer, AOnCancel runs when the user
    // cancels; neither runs when the page could not open (the reason is shown).
    void RunOptionPage(TTreeOptionPage APage, const QString &APreset, int AAlpha,
                       const QString &AErrorPrefix,
                       std::function<void(const QStringList &)> AOnAnswer,
                       std::function<void()> AOnCancel = {});
    void RenameTab(const QString &AOld, const QString &ANew);
    void UpdateTreeNumberControls();
    void PrepareOptionsDialog();
    void RestoreAfterOptionsDialog();
    // The title is the prefix and AText, numbered when another explorer has it.
    void SetTitle(const QString &AText);
    void ApplyTitle();
    bool ReportsRedrawProgress(const TTreeControlView &AView) const;
    void EditGeneDupsInfo(const std::function<void(TGeneDupsInfo &)> &AEdit);

    std::unique_ptr<TTreeViewModel> FModel;
    QTabBar *FTabs = nullptr;
    QToolBar *FToolBar = nullptr, *FSideToolBar = nullptr;
    bool FResizeMode = false;
    TTreeResizeDrag FResizeDrag;
    QWidget *FMultiTree = nullptr, *FAncStates = nullptr;
    QAction *FMultiTreeAction = nullptr, *FAncStatesAction = nullptr;
    QSpinBox *FTreeNum = nullptr, *FSiteNum = nullptr;
    QLabel *FNumTrees = nullptr;
    bool FPanelsChanging = false;
    QStackedWidget *FStack = nullptr;
    QSplitter *FSplitter = nullptr;
    QTextBrowser *FCaption = nullptr;
    QLabel *FStatus0 = nullptr, *FStatus1 = nullptr;
    QProgressBar *FProgress = nullptr;
    TTreeInfoForm *FInfoForm = nullptr;
    TSubtreeDlg *FSubtreeDlg = nullptr;
    TTreeControlView *FViews[3] = {nullptr, nullptr, nullptr};
    QHash<QString, QAction *> FActions;
    QTimer *FActionTimer = nullptr;
    qint64 FLastActionUpdate = -1000;
    QString FCaptionHtml;
    bool FIsBusy = false;
    bool FQuietRedraw = false;
    TRebuildTreeProgress FRebuildProgress;
    int FRedrawPercent = 0;
    // Digest of the session last written to a file (empty before the first save).
    QByteArray FSavedSessionDigest;
    bool FUnchangedOnShow = false;
    bool FRedrawPercentQueued = false;
    bool FRegistered = false;
    // The Newick file the shown trees were read from, if any.
    QString FTreeFileName;
    // The file the shown trees came from, named in the title when no data are open.
    QString FTitleText;
    bool FTabsChanging = false;
    TFindDlg *FFindDlg = nullptr;
    // The subtree page's picture file lives here, away from other programs.
    std::unique_ptr<QTemporaryDir> FPageTempDir;
    QString PageTempFolder();
    void CreateExportActions();
    void CreateAncStateExportActions();
    void AddAncStateExportMenuItems(QMenu &AMenu);
    // The output kind chosen for an ancestral-state export (AFile in
    // proposed, out chosen); EXNone for a cancel or a blank file name.
    int AskAncStateOutput(QString &AFile, bool ARemoveXls, int ADefault);
    // The state procedure of the display mode in force (all states when none is shown).
    const TTreeBox::TAncStateProc &ShownAncStateProc() const;
    int RunDialog(QDialog &ADialog);
    std::unique_ptr<TLegendGenerator> FLegend;
    TTreeToolState FTools;
    QPointer<QTextBrowser> FCaptionWindows[3];
    int CaptionPanelHeight = 160;
    bool FCaptionHidden = false, FCaptionInWindow = false;
    // The ancestral-state display in force: "all", "most", "unambiguous", "" none.
    QString FAncStateMode;
    void CreateGeneDupActions();
    int FRootingWindowMode = -1;
    int FRootingResult = 0;
    QEventLoop *FRootingLoop = nullptr;
    QWidget *FRootingButtons = nullptr;
    QPointer<QWidget> FGeneDupWizard;
    TJumpToGeneDupForm *FJumpToGeneDupForm = nullptr;
    void CreateDatreeActions();
    std::unique_ptr<TAnalysisInfo> DatreeRecord() const;
    // The kind asked, and the editor; none after a cancel or a message.
    ICalibrationEditor *AskCalibrationEditor(int &AKind);
    void CloseCalibrationEditor();
    void TakeBackCalibrationTree();
    void ClearOriCalibrationMarkers();
    void UnlistCalibrationDlg();
    bool ComputeAndShowDatree();
    void ShowAfterDatreeRun();
    QPointer<QWidget> FDatreeWizard, FCalibrationEditorWindow;
    ICalibrationEditor *FCalibrationEditor = nullptr;
    bool FEditing = false, FEmbedded = false, FCaptionBeforeEditor = false, FEditorListed = false;
    QSize FOriSizeBeforeEditor;
    // How the editing in progress ends when its editor is deleted.
    std::function<void()> FEditorGone;
    std::function<void(int)> FSetWizardStep;
    std::unique_ptr<TAnalysisInfo> FDatreeRecord, FCalibrationRecord;
    int FSavedHeight = 0;
    bool FClosing = false;
};
