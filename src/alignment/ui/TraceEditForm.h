#pragma once

#include "alignment/ui/TraceEdit.h"
#include "foundation/UserQuestions.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QHBoxLayout;
class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QSlider;
class QToolBar;

// Where the trace editor hands a sequence on besides the alignment explorer:
// the browser registers its BLAST search; without it the command says so.
struct TTraceEditorLinks
{
    // Starts a nucleotide BLAST search of the bases.
    std::function<void(const QString &AQuery)> BlastSearch;
};
TTraceEditorLinks &TraceEditorLinks();

// "Trace Data Viewer/Editor": one trace in a TTraceEdit with its menu, tool
// bar, the two zoom track bars and a status bar. Any number may be open; each
// deletes itself when closed.
class TTraceEditForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TTraceEditForm(QWidget *AParent = nullptr);
    ~TTraceEditForm() override;

    TTraceEdit *TraceEdit() const { return FTraceEdit; }
    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QMenu *Menu(const QString &AName) const { return FMenus.value(AName); }
    QSlider *HorzTrackBar() const { return FHorzTrackBar; }
    QSlider *VertTrackBar() const { return FVertTrackBar; }
    QToolBar *ToolBar() const { return FToolBar; }
    QString Query;

    // Loads a file, telling "Invalid file format..." for one that is no trace;
    // true when it was loaded.
    bool OpenFile(const QString &AFileName);
    void ShowFileInCaption();
    // Brings the last selected base (or the cursor) into view.
    void ShowCursor();
    // The enabling rules of every action, the track bars from the scales.
    void ActionUpdate();
    // The print layout: the unmasked part in strips on one page of ADevice.
    void PrintTo(QPagedPaintDevice &ADevice);
    // The visible stretch as an image (the image copy).
    QImage TraceImage() const;

    // The dialogs, replaceable in tests. Open: the chosen files (none: cancelled).
    std::function<QStringList(const QString &AFolder)> AskOpenFileNames;
    // Save and export: the proposed name in, the chosen one out; empty when cancelled.
    std::function<QString(const TSaveFileRequest &ARequest)> AskSaveFileName;
    // The search text; false when cancelled.
    std::function<bool(QString &AQuery)> AskQuery;
    // The printer set up; false when cancelled.
    std::function<bool(QPrinter &APrinter)> AskPrinter;
    // "Closing Trace Editor. Do you wish to save the data to file?"
    std::function<TQuestionAnswer()> AskSaveOnClose;
    // "You are inserting DNA data in protein data.": true for Ignore.
    std::function<bool()> AskInsertIntoProtein;
    // Opens another editor window (find in file, open in new window).
    std::function<TTraceEditForm *()> NewEditor;

    // The commands.
    void ActionOpenExecute();
    void ActionSaveExecute();
    void ActionExportExecute();
    void ActionPrintExecute();
    void ActionSendExecute();
    void ActionFindExecute();
    void ActionFindNextExecute(bool APrevious);
    void ActionFindInFileExecute();
    void ActionBLASTExecute();
    void ActionCopyImageExecute();
    void HorzTrackBarChange(int APosition);
    void VertTrackBarChange(int APosition);

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    QAction *AddAction(const char *AName, const char *ACaption, const char *AShortcut = "",
                       const char *AHint = "");
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void Run(const std::function<void()> &ACommand);
    // Saves through the dialog; false when cancelled or the save failed.
    bool SaveWithDialog();

    TTraceEdit *FTraceEdit = nullptr;
    QSlider *FHorzTrackBar = nullptr;
    QSlider *FVertTrackBar = nullptr;
    QToolBar *FToolBar = nullptr;
    QHBoxLayout *FToolPanel = nullptr;
    QHash<QString, QAction *> FActions;
    QHash<QString, QMenu *> FMenus;
    QString FOpenFolder;
    QString FSaveName;
    QString FExportName;
    bool FShownOnce = false;
};

// A new window that asks for files at once; nullptr when nothing was loaded.
TTraceEditForm *NewTraceEditor();
// A window holding AFileName (not shown yet; the caller shows it), or nullptr
// when the file is no trace. An empty or missing name asks as NewTraceEditor does.
TTraceEditForm *OpenTraceFile(const QString &AFileName);
QString TraceEditorCaption(const QString &AFileName);
