#pragma once

#include "foundation/KeywordConsts.h"

#include <QString>
#include <QStringList>
#include <memory>

class IDistDataExplorer;
class ISeqDataExplorer;
class TD_InputDistdata;
class TD_InputSeqData;
class TDataFileInfo;
class TGeneticCodeChoice;
class TVS_DistDataExplorer;
class TVS_SeqDataExplorer;

// Opening data hands its results to windows that live above this library (the
// main window, the data explorers, the text editor, the tree explorer, the
// input-data options page and the genetic-code dialog). Each is reached
// through one small interface that the window implements and registers at
// start-up with SetDataOpenHooks. Where nothing is registered the opener says
// what happens instead, interface by interface below.

// The main window's record of the active data.
class IDataOpenMainWindow
{
public:
    virtual ~IDataOpenMainWindow() = default;
    // A data set was made active: its file, title, description and kind
    // (snNucleotide, snProtein or snDistance).
    virtual void SetActiveDataInfo(const QString &AFileName, const QString &ATitle,
                                   const QString &ADescription, TSnTokenCode ADataType) = 0;
    // After a successful OpenDataFile: the file shown in the status bar, whose
    // folder becomes the folder of the next open dialog.
    virtual void SetActiveDataFileName(const QString &AFileName) = 0;
    virtual QString GetActiveDataFileName() const = 0;
};

// What the explorer windows get when a sequence data set becomes active.
struct TSeqExplorerSetup
{
    QString Caption;
    TD_InputSeqData *Data = nullptr;
    TVS_SeqDataExplorer *ViewState = nullptr;
    // Restored from a data session: the view state holds the saved switches,
    // which the opener applies once the window exists.
    bool FromSession = false;
};

struct TDistExplorerSetup
{
    QString Caption;
    TD_InputDistdata *Data = nullptr;
    TVS_DistDataExplorer *ViewState = nullptr;
    bool FromSession = false;
};

// What came of a request to save the open data as a data session.
enum class TSessionSaveResult
{
    Saved,
    NotSaved,
    NoExplorer
};

// The data explorers with their taxa/groups and genes/domains dialogs.

class IDataExplorerWindows
{
public:
    virtual ~IDataExplorerWindows() = default;
    // Creates, initialises for the data set and shows the sequence data
    // explorer and its two dialogs; the windows own themselves until
    // CloseDataExplorers. Returns the explorer for the view state to act on.
    virtual ISeqDataExplorer *CreateSeqDataExplorer(const TSeqExplorerSetup &ASetup) = 0;
    // The same for the distance data explorer and the taxa/groups dialog.
    virtual IDistDataExplorer *CreateDistDataExplorer(const TDistExplorerSetup &ASetup) = 0;
    // Hides and frees every explorer and dialog of the data that is closing.
    virtual void CloseDataExplorers() = 0;
    // The open data's explorer brought up (restored when minimised); false without one.
    virtual bool ShowDataExplorer() = 0;
    // The open explorer's own export and save-session commands (each asks for
    // its file); false (NoExplorer) without an explorer. A session that was
    // not written (dialog cancelled, write failed) is NotSaved.
    virtual bool ExportExplorerData() = 0;
    virtual TSessionSaveResult SaveExplorerSession() = 0;
    // The open sequence data explorer, for commands that change how it shows
    // the data (the genetic code); null without one.
    virtual ISeqDataExplorer *ActiveSeqDataExplorer() { return nullptr; }
    // The taxa/groups editor of the open data, modal; afterwards the open
    // explorer shows what changed. False when there is no editor.
    virtual bool SelectTaxaGroups() { return false; }
    // The genes/domains organizer of the open sequence data, modal; afterwards
    // the explorer shows what changed. False when there is none.
    virtual bool SelectGenesDomains() { return false; }
};

// The text editor, which shows a file that could not be read.
class ITextEditorWindow
{
public:
    virtual ~ITextEditorWindow() = default;
    // ALine and AColumn from 0; the editor clamps them to the text.
    virtual void OpenFileInTextEditor(const QString &AFileName, int ALine, int AColumn) = 0;
    virtual void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) = 0;
    // The editor window brought up, with an "Untitled" page when it is empty
    // and ABlankPage is set; false when there is no editor.
    virtual bool ShowTextEditor(bool) { return false; }
    // The editor's conversion of a file to the native format; false when there is no editor.
    virtual bool ShowFormatConverter() { return false; }
    // Asks, as Save does for a page without a file, where to keep the page
    // opened last, proposing its title as the name.
    virtual void SaveOpenedPage() {}
};

// The tree explorer, which opens tree session files.
class ITreeExplorerWindows
{
public:
    virtual ~ITreeExplorerWindows() = default;
    // True when a tree window was opened; it reports its own errors.
    virtual bool OpenTreeFileInExplorer(const QString &AFileName) = 0;
    // The tree topology editor for the active data's taxa (none without
    // data), shown without waiting; false when there is no such window.
    virtual bool ShowTopologyEditor() { return false; }
    // The gene-duplication wizard opened from the main window; false when
    // the program has none.
    virtual bool OpenGeneDupWizard() { return false; }
};

// The alignment explorer and the trace editor. The windows report the files
// they cannot read themselves; false means the window cannot take such a file.
class IAlignmentWindows
{
public:
    virtual ~IAlignmentWindows() = default;
    virtual bool OpenAlignmentFile(const QString &AFileName) = 0;
    virtual bool OpenTraceFile(const QString &AFileName) = 0;
    // The explorer with a new alignment, and a new trace editor that asks for
    // its files; false when the user cancelled.
    virtual bool BuildAlignment() = 0;
    virtual bool EditSequencerFiles() = 0;
    // The explorer's open-session dialog; false when nothing was opened.
    virtual bool OpenAlignmentSession() { return false; }
    // The session self-test: ADataFile read into the explorer without showing
    // it, written as the session ASessionFile and opened from there again.
    // A failing step raises EVexaError; false when there is no explorer.
    virtual bool TestAlignmentSession(const QString & /*ADataFile*/,
                                      const QString & /*ASessionFile*/)
    {
        return false;
    }
    // The MUSCLE (or ClustalW) options window for AType, saving its choices
    // as an analysis-options file; false when no such window exists.
    virtual bool SaveAlignerOptions(bool /*AMuscle*/, TSnTokenCode /*AType*/) { return false; }
};

// The "Input Data Options" page, asked when a file does not say its data type
// and special symbols. It answers later: it keeps AInfo and, when the user
// presses OK, calls AInfo->InputDataOptionsReply with the page's values; when
// the user closes it nothing more happens. A second request replaces the
// first. False when the page could not be shown.
class IInputDataOptionsPage
{
public:
    virtual ~IInputDataOptionsPage() = default;
    virtual bool ShowInputDataOptions(std::shared_ptr<TDataFileInfo> AInfo) = 0;
};

// The modal input-data dialog, for callers that need the answer at once
// (alignment concatenation). True on OK, with the answer in AInfo.
class IInputDataOptionsDialog
{
public:
    virtual ~IInputDataOptionsDialog() = default;
    virtual bool ExecuteInputDataOptions(TDataFileInfo &AInfo) = 0;
};

// The modal genetic-code dialog. True on OK with the choice in AChoice.
class IGeneticCodeDialog
{
public:
    virtual ~IGeneticCodeDialog() = default;
    virtual bool ExecuteGeneticCode(TGeneticCodeChoice &AChoice) = 0;
};

// The registered windows; none is owned. What happens without one:
// - MainWindow: nobody is told; the active data state (ActiveDataSets.h)
//   still records the file, title, description and kind.
// - Explorers: no explorer windows are made; the data set is still opened.
// - TextEditor: the faulty file is not shown; the message still is.
// - TreeExplorer: a tree session is refused with a message saying that no
//   tree explorer is available.
// - OptionsPage, OptionsDialog: files that need the answer are refused with a
//   message saying that the input data options cannot be asked for.
// - GeneticCode: the dialog counts as cancelled, so the data opens non-coding.
struct TDataOpenHooks
{
    IDataOpenMainWindow *MainWindow = nullptr;
    IDataExplorerWindows *Explorers = nullptr;
    ITextEditorWindow *TextEditor = nullptr;
    ITreeExplorerWindows *TreeExplorer = nullptr;
    IAlignmentWindows *Alignment = nullptr;
    IInputDataOptionsPage *OptionsPage = nullptr;
    IInputDataOptionsDialog *OptionsDialog = nullptr;
    IGeneticCodeDialog *GeneticCode = nullptr;
};

// Installs AHooks and returns the ones they replace.
TDataOpenHooks SetDataOpenHooks(const TDataOpenHooks &AHooks);
const TDataOpenHooks &DataOpenHooks();

// The message given when no input-data options window is registered.
QString NoInputDataOptionsWindowMessage();
