#pragma once

#include "app/MainActions.h"
#include "app/MainAnalysisActions.h"
#include "app/VexaMainState.h"
#include "app/ui/LastingWindowMakers.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMessageBox;
class QPushButton;
class QTimer;
class QToolButton;
class QWidget;
class IActiveDataInfo;
class IDataExplorerWindows;
class IEmbeddedBrowser;
class TAboutBox;
class TSubtreeDlg;
class TAnalysisPrefDlg;
class TWriteOutputDlg;
class TAlignConcatThread;
class TRuntimeProgress;
class TDataFileDialogs;
class TPictureButton;
class TProtoDataTypeDlg;
class TRecentlyUsedFilesList;
class TSingleInstanceGuard;
class TUpdateThread;
class TUpdatesDlg;
class TWindowTray;
class TYesNoSettingsMenu;
class TMainDataActions;
class TMainHelpActions;
struct TMainActionDialogs;

// The main window: shows the state of TVexaMainState (the active data, the
// run mode, the tray) and hands the user's clicks, drops and menu choices to it.
class TVexaForm : public QMainWindow, public IMainWindowPorts, public IAnalysisActionPorts
{
    Q_OBJECT
public:
    // Test runs switch off what reaches outside the window (the update check,
    // the unpacking of the help archives, the documents folder as current folder).
    struct TOptions
    {
        bool StartUpdateTimer = true;
        bool StartUnpackThreads = true;
        bool CopyExampleFiles = true;
    };
    explicit TVexaForm(QWidget *AParent = nullptr);
    TVexaForm(const TOptions &AOptions, QWidget *AParent = nullptr);
    ~TVexaForm() override;

    TVexaMainState &State() { return *FState; }
    TWindowTray &Tray() { return *FTray; }
    // Takes the single-instance guard; later starts hand their command line here.
    void SetSingleInstanceGuard(std::unique_ptr<TSingleInstanceGuard> AGuard);
    void SetCommandLine(const QStringList &AArgs) { FCommandLine = AArgs; }
    // The dialogs that live as long as the program and serve every analysis:
    // the analysis preferences and the output options, installed for the
    // launchers and result writers. The program creates them after the window.
    void CreateLastingWindows();
    // Makers of the lasting windows of the libraries above this one, used by
    // CreateLastingWindows.
    void SetLastingWindowMakers(const TLastingWindowMakers &AMakers) { FLastingMakers = AMakers; }
    TAnalysisPrefDlg *AnalysisPrefDlg() const { return FAnalysisPrefDlg; }
    TWriteOutputDlg *WriteOutputDlg() const { return FWriteOutputDlg; }
    // The windows made for the whole run besides this one, in the order they
    // were made (the data-type dialog of the prototyper is not among them).
    QList<QWidget *> LastingWindows() const;
    // The embedded browser that shows the help (not owned); without it help
    // pages open in the user's web browser.
    void SetEmbeddedBrowser(IEmbeddedBrowser *ABrowser) { FBrowser = ABrowser; }
    IEmbeddedBrowser *EmbeddedBrowser() const { return FBrowser; }
    // The file, folder, address and printer dialogs of the data, web and help
    // actions; tests put their own answers in.
    TMainActionDialogs &ActionDialogs() { return *FActionDialogs; }
    TMainDataActions &DataActions() { return *FDataActions; }
    TMainHelpActions &HelpActions() { return *FHelpActions; }

    // Controls, for the program's own tests.
    QMenu *Popup(TMainPopup APopup) const { return FPopups[size_t(APopup)]; }
    TPictureButton *TopToolbarImage(int AIndex) const { return FTopImages[size_t(AIndex)]; }
    TPictureButton *BottomButton(const QString &AName) const;
    TPictureButton *AnalyzeBtn() const { return FAnalyzeBtn; }
    TPictureButton *PrototypeBtn() const { return FPrototypeBtn; }
    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QMenu *RecentFilesMenu() const { return FRecentMenu; }
    QToolButton *CloseDataBtn() const { return FCloseDataBtn; }
    QWidget *NoticeWindow() const;
    QLabel *DeveloperLabel() const { return FDeveloperLabel; }
    QPushButton *SetIsDeveloperBtn() const { return FDeveloperBtn; }
    TProtoDataTypeDlg *ProtoDataTypeDlg() const { return FProtoDlg; }
    TAboutBox *AboutBox() const { return FAboutBox; }
    QWidget *TrayToolbar(bool AData) const { return AData ? FDataTray : FPinupsTray; }
    bool CommandLineProcessed() const { return FCommandLineDone; }

    // Handlers.
    void ToolbarImageClick(int AIndex);
    // What the Data menu says in the prototyper mode (toolbar message and menu-bar item).
    static QString PrototypeDataMenuText();
    void BottomPopupClick(TMainPopup APopup, QWidget *AButton);
    void HidePopupMenus();
    void ArrangeToolbarImages();
    void StartUpdateCheck(bool AUserAsked);
    void ProcessCommandLine();
    void ApplyModes();
    // Says that a file handed over by a later start opens once the running task ends.
    void ShowHandOverNotice(const QStringList &AFileNames);
    QMessageBox *HandOverNotice() const;
    // The layout of the chosen build mode: prototyping hides what it cannot use.
    void ApplyBuildModeLayout();
    void OpenFileActionExecute();
    // Shows the help topic of a help context in the help window.
    void ShowHelpContext(int AHelpContext);
    // Shows a page of the help site (any window's help key comes here).
    void ShowHelpTopic(const QString &ATopic);
    // The help site's contents page.
    void DisplayHelpContentsActionExecute();
    // Ctrl+Shift+D: the codon-selection wizard, once the data question is answered.
    void DeveloperActionExecute();
    // The three self-tests of "session_test", in order; a failing one raises
    // EVexaError and stops the others. The last ends the program once its
    // tree window has written and read its session.
    void RunSessionTests();
    void TestAlignmentSession();
    void TestDataSession();
    void TestMLTreeSession();
    void AddToRecentlyUsedFiles(const QString &AFileName) override;
    // The data actions that the data explorer carries out.
    void ExploreDataActionExecute();
    void ExportDataActionExecute();
    // Concatenates the alignments of a folder chosen by the user, or of
    // AFolder, on a worker thread; the joined alignment becomes the active data.
    void ConcatenateFilesActionExecute();
    bool StartConcatenation(const QString &AFolder);
    bool ConcatenationRunning() const { return bool(FConcatProgress); }

    // The handlers of the analysis actions.
    TMainAnalysisActions &AnalysisActions() { return *FAnalysisActions; }

    // IMainWindowPorts.
    void ShowMessage(const QString &AMessage) override;
    void ShowInformation(const QString &AMessage) override;
    // IAnalysisActionPorts.
    TOutputChoice PromptForOutput(const QString &AFileName, bool AHideSites) override;
    bool HasProgramFor(const QString &AExtension) override;
    void OpenDocument(const QString &AFileName) override;
    bool OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override;
    bool AskYesNo(const QString &AMessage) override;
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                    const QString &ACheckCaption, bool &AChecked,
                                    bool AWithCancel) override;
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override;
    QString PromptForDataFileName(const QString &ADefaultExt, const QString &AFolder,
                                  const QString &AFileName) override;
    TSessionSaveResult SaveDataSessionAs() override;
    bool AskAlignOrAnalyze(const QString &AQuestion) override;
    bool ChooseProtoDataType(int &AIndex) override;
    bool OpenDataFile(const QString &AFileName, bool ACreateExplorers) override;
    // The alignment explorer, trace editor and text editor registered at
    // start-up, which report their own errors.
    bool OpenAlignmentFile(const QString &AFileName) override;
    // The tree explorer registered at start-up, which reports its own errors.
    bool OpenTreeFileInExplorer(const QString &AFileName) override;
    // A missing file is reported here; the tree explorer reports the rest.
    bool OpenNewickTreeFile(const QString &AFileName) override;
    bool OpenFileInTextEditor(const QString &AFileName) override;
    bool OpenTraceFile(const QString &AFileName) override;
    QString TemplateFile(const QString &AName) override;
    int RunningTaskCount() override;
    bool CloseOtherWindows() override;
    void StopRunningTasks() override;
    void PauseRunningTasks(bool APaused) override;

signals:
    // After every change of the data or the mode (for tests and the log).
    void StateShown();
    // A concatenation has ended (joined, failed or stopped).
    void ConcatenationFinished();

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void moveEvent(QMoveEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void FormCreate(const TOptions &AOptions);
    void CreateActions();
    void CreatePopupMenus();
    void CreateMainMenu();
    QWidget *CreateTopToolbar();
    QWidget *CreateCentrePanel();
    QWidget *CreateBottomToolbar();
    void LoadSettings();
    void LoadRecentFiles();
    void StartArchiveChecks();
    void ShowPrototyperNotice();
    void PlaceNotice();
    void FitToScreen();
    void HideNotice();
    void NoticeClosedByUser();
    void UpdateThreadDone(TUpdateThread *AThread);
    void ShowState();
    void UpdateModeImages();
    void TogglePopup(QMenu *APopup, const QPoint &AWindowPoint);
    void ActionTriggered(const TMainActionInfo &AInfo);
    // Runs AWork; an error is shown after APrefix.
    void RunReporting(const QString &APrefix, const std::function<void()> &AWork);
    IDataExplorerWindows *Explorers() const;
    // One of the open explorer's commands; without it, says why.
    void RunExplorerCommand(const QString &APrefix, bool (IDataExplorerWindows::*ACommand)(),
                            const QString &AWithoutDistanceExplorer);
    void ConcatenationDone(TAlignConcatThread &AThread);
    void TrayButtonClick(QObject *AWindow);
    void AddTrayButton(QObject *AWindow, int AImage, bool ADataTray);
    void RemoveTrayButton(QObject *AWindow);

    // Shows the help page APath (with "#t=<topic>") in the help window.
    void ShowHelpPage(const QString &APath);

    std::unique_ptr<TVexaMainState> FState;
    std::unique_ptr<TMainActionDialogs> FActionDialogs;
    TMainDataActions *FDataActions = nullptr;
    TMainHelpActions *FHelpActions = nullptr;
    std::unique_ptr<TMainWindowRunMarkers> FRunMarkers;
    IActiveDataInfo *FPreviousDataInfo = nullptr;
    std::unique_ptr<TMainAnalysisActions> FAnalysisActions;
    IEmbeddedBrowser *FBrowser = nullptr;
    TWindowTray *FTray = nullptr;
    std::unique_ptr<TSingleInstanceGuard> FGuard;
    bool FClosing = false; // a quit is asking or has ended the program
    QPointer<QMessageBox> FHandOverNotice;
    std::unique_ptr<TDataFileDialogs> FDataDialogs;
    std::unique_ptr<TRecentlyUsedFilesList> FRecentFiles;
    std::unique_ptr<TRuntimeProgress> FConcatProgress;
    QPointer<TAlignConcatThread> FConcatThread;
    TYesNoSettingsMenu *FSettingsMenu = nullptr;
    QStringList FCommandLine;
    bool FCommandLineDone = false;
    bool FUserAskedUpdate = false;
    bool FNoticePending = false;
    QString FDownloadUrl;
    std::array<QMenu *, MainPopupCount> FPopups{};
    QHash<QMenu *, qint64> FPopupHiddenAt;
    QElapsedTimer FClock;
    QHash<QString, QAction *> FActions;
    QMenu *FRecentMenu = nullptr;
    QWidget *FTopToolbar = nullptr;
    QWidget *FBottomToolbar = nullptr;
    std::array<TPictureButton *, 12> FTopImages{};
    std::array<QAction *, 12> FToolbarChoice{};
    QHash<QString, TPictureButton *> FBottomButtons;
    TPictureButton *FAnalyzeBtn = nullptr;
    TPictureButton *FPrototypeBtn = nullptr;
    QWidget *FDataTray = nullptr;
    QWidget *FPinupsTray = nullptr;
    QToolButton *FCloseDataBtn = nullptr;
    QLabel *FDeveloperLabel = nullptr;
    QPushButton *FDeveloperBtn = nullptr;
    QLabel *FDataLabel = nullptr;
    QFrame *FNotice = nullptr;
    QTimer *FNoticeTimer = nullptr;
    QTimer *FUpdateTimer = nullptr;
    TProtoDataTypeDlg *FProtoDlg = nullptr;
    TAboutBox *FAboutBox = nullptr;
    TUpdatesDlg *FUpdatesDlg = nullptr;
    TAnalysisPrefDlg *FAnalysisPrefDlg = nullptr;
    TWriteOutputDlg *FWriteOutputDlg = nullptr;
    TLastingWindowMakers FLastingMakers;
    QWidget *FAlignmentDataTypeDlg = nullptr;
    TSubtreeDlg *FSubtreeDlg = nullptr;
    QHash<QObject *, QPointer<QToolButton>> FTrayButtons;
    QList<QPointer<QMenu>> FBarMenus;
    QString FShownDataFile;
    int FMenuBuiltFor = -1;
    bool FPrototypeLayout =
        false; // the about box chose a prototyping build // the mode the menu bar was built for
};
