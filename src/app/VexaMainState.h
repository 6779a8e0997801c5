#pragma once

#include "app/MainActions.h"
#include "app/MainFileRoutes.h"
#include "datafiles/DataOpenHooks.h"
#include "foundation/KeywordConsts.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaWindowInfo.h"

#include <QString>
#include <QStringList>

#include <functional>

// What the main window's state asks of the windows around it. The window
// implements it with real dialogs and windows; tests with a recorder. Windows
// of later parts of the program answer false ("not there"), and the state
// then tells the user so through ShowMessage.
class IMainWindowPorts
{
public:
    virtual ~IMainWindowPorts() = default;
    virtual void ShowMessage(const QString &AMessage) = 0;
    virtual bool AskYesNo(const QString &AMessage) = 0;
    virtual TQuestionAnswer AskYesNoCancel(const QString &AMessage) = 0;
    // A question with a check box; AChecked is the box's first and final state.
    virtual TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &ACaption,
                                            const QString &ACheckCaption, bool &AChecked,
                                            bool AWithCancel) = 0;
    // "Analyze or Align File?": true for Align, false for Analyze or a closed box.
    virtual bool AskAlignOrAnalyze(const QString &AQuestion) = 0;
    // The open dialog for data: "" when cancelled. ADefaultExt "vex" or "vdsx"
    // orders the filters; AFolder is where it starts, AFileName its first name.
    virtual QString PromptForDataFileName(const QString &ADefaultExt, const QString &AFolder,
                                          const QString &AFileName) = 0;
    // The open explorer's save-session action, which asks for the name.
    virtual TSessionSaveResult SaveDataSessionAs() = 0;
    // The prototyper data-type dialog; true on OK with the chosen item.
    virtual bool ChooseProtoDataType(int &AIndex) = 0;
    // Opens AFileName as the data set; true when a data set (or its question) came.
    virtual bool OpenDataFile(const QString &AFileName, bool ACreateExplorers) = 0;
    // Windows of other parts; false when that window is not available.
    virtual bool OpenAlignmentFile(const QString &AFileName) = 0;
    virtual bool OpenTreeFileInExplorer(const QString &AFileName) = 0;
    virtual bool OpenNewickTreeFile(const QString &AFileName) = 0;
    virtual bool OpenFileInTextEditor(const QString &AFileName) = 0;
    virtual bool OpenTraceFile(const QString &AFileName) = 0;
    virtual void AddToRecentlyUsedFiles(const QString &AFileName) = 0;
    // The private file of a prototyper template, written out of the bundle when missing.
    virtual QString TemplateFile(const QString &AName) = 0;
    // Quitting: the tasks still running, the other windows (each may ask and
    // stay; false then, and the quit stops there), and stopping the tasks.
    virtual int RunningTaskCount() { return 0; }
    virtual bool CloseOtherWindows() { return true; }
    virtual void StopRunningTasks() {}
    // Holds the running tasks where they are (true) or lets them go on.
    virtual void PauseRunningTasks(bool APaused) { (void)APaused; }
};

// The main window's state without widgets: the active data, the run modes
// and the routes by which a file reaches its window. Main thread only.
class TVexaMainState : public IDataOpenMainWindow, public IActiveDataWindow
{
public:
    explicit TVexaMainState(IMainWindowPorts &APorts);
    ~TVexaMainState() override;

    // Told after every change that the window shows (mode, data, images).
    void SetOnChanged(std::function<void()> AHandler) { FOnChanged = std::move(AHandler); }

    // The active data.
    TSnTokenCode DataType = snNoToken;
    const QString &DataDescription() const { return FDataDescription; }
    QString DataFileName() const override { return FDataFileName; }
    void SetDataFileName(const QString &AName) override;
    QString DataTitle() const override { return FDataTitle; }
    void SetDataTitle(const QString &ATitle) { FDataTitle = ATitle; }
    QString CodeTableName();
    QString CodeTable();
    void SetCodeTable(const QString &AName, const QString &ATable)
    {
        FCodeTableName = AName;
        FCodeTable = ATable;
    }
    bool HasActiveData() const { return DataType != snNoToken; }
    // Data the user opened, not a prototyper template: closing it asks first.
    bool HasUserData() const { return HasActiveData() && !FTemplateData; }
    bool HasSequenceData() const;
    bool HasDistanceData() const;
    bool IsNucleotideData() const;
    bool IsCodingNucleotideData() const;
    bool HasProteinSequences() const;
    QString GetDataKindName() const;
    QString GetDataFileNameOnly() const;
    // Image of the "Explore Active Data" action: 17 with sequences, 5 with distances, -1 before
    // data.
    int ExploreActionImage() const { return FExploreImage; }
    bool MultithreadedCalcIsRunning = false;
    int NumSingleThreadedMLAnalyses = 0;

    // From the data readers.
    void SetActiveDataInfo(const QString &AFileName, const QString &ATitle,
                           const QString &ADescription, TSnTokenCode ADataType) override;
    void SetActiveDataFileName(const QString &AFileName) override;
    QString GetActiveDataFileName() const override { return FDataFileName; }

    // The explorers' changed flags (the data subset, the view); an explorer sets them.
    void SetExplorerChangeFlags(bool ASubsetChanged, bool AViewChanged);
    bool DataSubsetChanged() const
    {
        return FSubsetChanged && (D_InputSeqDataOpen() || D_InputDistDataOpen());
    }
    bool DataViewChanged() const
    {
        return FViewChanged && (D_InputSeqDataOpen() || D_InputDistDataOpen());
    }
    // Adds the names of the used taxa of the active data; a null AList raises.
    void GetUsedTaxaNames(QStringList *AList) const;

    // Questions before the data changes; callers test HasActiveData afterwards.
    // Whether an analysis may go on with the active data (or a newly chosen file).
    bool EnsureDataForAnalysis();
    // The same for the wizards, which ask for their own data. A wizard that
    // reads its own files (TUnusedData::Keep) leaves the active data open when
    // the user does not want it used.
    enum class TUnusedData
    {
        Close,
        Keep
    };
    bool EnsureDataForWizard(TUnusedData AUnused = TUnusedData::Close);
    // The open dialog; the chosen file opens as data once the active data is closed.
    void PromptForDataFile(const QString &ADefaultExt);
    // A file chosen in another open dialog, where PromptForDataFile starts next.
    void RememberDataFileChoice(const QString &AFileName) { FLastDataFile = AFileName; }
    // Offers to keep a changed subset or view as a data session; false when
    // the user cancels or the session was not written (the data then stays).
    bool PromptSaveDataSession();
    // True once the session is written; failures are shown here.
    bool SaveDataSession(bool AAskForName);
    void PromptCloseActiveData();
    // Before ANewFile opens as data: whether to go on. The open data stays
    // open; the reader replaces it only once the new data has been read.
    bool PromptReplaceActiveData(const QString &ANewFile);
    void FreeActiveData();
    void CloseData();
    // "Close Data": outside the prototyper mode the changed subset or view is
    // offered as a session first; Cancel there keeps the data.
    void CloseDataActionExecute();

    // Files.
    void OpenFileByExtension(const QString &AFileName, const QString &AExt, int AFastaChoice);
    void OpenCommandLineFile(const QString &AFileName);
    // A second start's parameters.
    void HandleOtherInstance(const QStringList &AParameters);
    void DropFiles(const QStringList &AFileNames);

    // Run modes.
    int RunMode() const;
    bool CodingTemplate = false;
    void EnterPrototyperMode();
    void SetRunMode(int AMode);
    void AnalyzeBtnClick();
    void PrototypeBtnClick() { SetRunMode(1); }
    void SelectPrototyperDataType(int AIndex);
    // After the about box set IsPrototyper: the images and menus follow the flag.
    void FollowModeFlags();
    // Images of the mode buttons (RunModeImages) as they are now.
    int AnalyzeBtnImage() const { return FAnalyzeImage; }
    int PrototypeBtnImage() const { return FPrototypeImage; }
    int AnalyzeBtnHoverImage(bool AInside) const;
    int PrototypeBtnHoverImage(bool AInside) const;
    // "Open a &Recently Used File" is shown in the analysis mode only.
    bool RecentFilesVisible() const { return FRecentFilesVisible; }
    // Takes the mode and data kind that decide the actions' enabled states
    // (MainActionEnabledState); run on mode switches and template choices.
    void SetActionsEnabled();
    const TActionEnableInputs &ActionInputs() const { return FActionInputs; }
    // The developer switch and its label text.
    void ToggleDeveloper();
    QString DeveloperLabelText() const;

    // The close questions (a running task, the confirmation, the data
    // session, the other windows); false keeps every window and the data as
    // they were. True: the tasks are stopped and the data is freed.
    bool CloseQuery();

private:
    // The question before other data replaces the active data, with both files.
    QString AnotherFileQuestion(const QString &ANewFile) const;
    void Changed();
    // "Are you sure you want to close VEXA?" unless the remembered choice says not to ask.
    bool ConfirmClose();
    void OpenAsData(const QString &AFileName);
    // Tells the user when a window of a later part of the program is not there.
    void Opened(bool AOpened, const char *AWindow, const QString &AFileName);
    void SetAnalysisModeState();
    void SetPrototyperModeState();
    // A data file the user opens in the prototyper mode: the window goes to
    // the analysis mode, which can analyse it; the template goes.
    void LeavePrototyperForUserData();

    IMainWindowPorts &FPorts;
    std::function<void()> FOnChanged;
    QString FDataFileName;
    QString FDataTitle;
    QString FDataDescription;
    QString FCodeTableName;
    QString FCodeTable;
    int FExploreImage = -1;
    int FAnalyzeImage = 2;
    int FPrototypeImage = 3;
    bool FRecentFilesVisible = true;
    bool FSubsetChanged = false;
    bool FViewChanged = false;
    bool FTemplateData = false;    // the active data is a prototyper template
    bool FLoadingTemplate = false; // a template is being opened
    QString FLastDataFile;         // the last file chosen in the open dialog
    TActionEnableInputs FActionInputs;
    static bool D_InputSeqDataOpen();
    static bool D_InputDistDataOpen();
};

// The prototyper's template of a data-type item (0..3); empty for 4 (a tree, no file).
QString PrototyperTemplateName(int AIndex);
// The remembered choices of the main window.
inline constexpr const char *ExitConfirmationSetting =
    "Main Form: Don't ask for confirmation that I want to exit.";
inline constexpr const char *ReuseActiveDataSetting =
    "Main Form: Remember to reuse currently active data.";
inline constexpr const char *NoDataToSaveMessage =
    "Error: Neither Sequence data nor Distance data is present, can not save a file without data.";
inline constexpr const char *CloseQuestionText =
    "Are you sure you want to close VEXA?                ";
// The close question while a task runs; %1 is "An analysis is" or "2 analyses are".
QString RunningTaskCloseQuestion(int ACount);

// Deletes VEXA-result0.xls, VEXA-result1.xls, ... of AFolder while they
// exist, then the same for ".xlsx"; returns the number deleted.
int DeleteTempResultFiles(const QString &AFolder);
