#pragma once

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class QToolButton;
class TInnerForm;
class TTextSearchDialog;

// The one window in which the program shows plain text: text results, text
// files and the native text the format converter makes, one page per text.
class TEditorForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TEditorForm(QWidget *AParent = nullptr);
    ~TEditorForm() override;

    bool OpenBlankPageWhenEmpty = false;

    QAction *Action(const QString &AName) const { return FActions.value(AName); }
    QTabWidget *PageControl() const { return PageControl1; }
    int PageCount() const;
    TInnerForm *ActivePageForm() const;
    TInnerForm *PageForm(int AIndex) const;
    QString StatusPanelText(int APanel) const;
    QMenu *FormatMenu() const { return FFormatMenu; }

    // A new empty "Untitled" page, modified, made active.
    TInnerForm *AddPage();
    // The page's text and file given to the entry points below.
    void OpenStrings(const QStringList &AStrings, const QString &ATitle, bool AFocus);
    void OpenFile(const QString &AFileName, int ALine, int AColumn);
    // False when the user cancelled.
    bool CloseActivePage();
    int CountModifiedPages() const;
    // Action enabling; at most every 500 ms unless forced.
    void UpdateActionStates(bool AForce = false);

    void ShowSearchReplaceDialog(bool AReplace);
    void RunSearch(bool AReplace, bool ABackwards);
    void ConvertActionExecute();
    // The sequence tools of the Utilities menu on the active page's selection.
    void FormatSelection(int AFlags);

    // What the window asks the user; replaceable so the window can be driven
    // without a person. The defaults show the standard dialogs.
    std::function<QString(QWidget *AOwner, const QString &AFolder)> AskOpenFileName;
    std::function<bool(QWidget *AOwner, QString &AAnswer)> AskLineNumber;
    // Runs a search, replace or conversion dialog modally; QDialog::Accepted on OK.
    std::function<int(QDialog *ADialog)> ExecDialog;

protected:
    void closeEvent(QCloseEvent *AEvent) override;
    void dragEnterEvent(QDragEnterEvent *AEvent) override;
    void dropEvent(QDropEvent *AEvent) override;
    bool event(QEvent *AEvent) override;

private:
    QAction *AddAction(const QString &AName, const QString &ACaption, const QKeySequence &AShortcut,
                       int AHelpContext, std::function<void()> ARun);
    void BuildMenuBar();
    void BuildToolBar();
    void MemoStatusChange();
    void UpdateStatusBar();
    void SetPageDependentEnabled(bool AEnabled);
    void OpenActionExecute();
    void SaveActionExecute();
    void SaveAsActionExecute();
    // Saves the page to AName (nothing for an empty name) and names it so;
    // a failure is reported and the page keeps its text and name.
    void SavePageAs(TInnerForm *APage, const QString &AName);
    void ExitActionExecute();
    void GoToLineActionExecute();
    void SetFontActionExecute();
    void ShowLineNumActionExecute();
    void WordWrapActionExecute();
    void FileDropNotify(const QStringList &AFiles);
    bool LoadIntoPage(TInnerForm *APage, const QString &AFileName);
    void SetTabCaption(TInnerForm *APage, const QString &ACaption);
    void FormHelp();
    bool FormClose();

    QTabWidget *PageControl1 = nullptr;
    QToolButton *CloseBtn = nullptr;
    QLabel *FStatus[3] = {nullptr, nullptr, nullptr};
    QMenu *FFormatMenu = nullptr;
    QHash<QString, QAction *> FActions;
    QTimer *FIdleTimer = nullptr;
    QString FOpenFolder;
    bool SearchFromCaret = false;
    long FSearchMessageAt = -1;
    bool Closing = false;
    QDateTime LastActionUpdate;
};

// The window, created on first use; every call sets its blank-page switch.
TEditorForm *ShowTextEditor(bool AOpenBlankPageWhenEmpty);
// The window, or nullptr when none exists.
TEditorForm *TextEditorWindow();
// The editor opened straight into its "Convert to VEXA Format" dialog.
void ShowFormatConverter();
// AStrings in a new page titled ATitle (a leading "*" dropped), modified and
// with no file, so closing it asks to save.
TEditorForm *OpenStringsInTextEditor(const QStringList &AStrings, const QString &ATitle,
                                     bool AFocus);
// AFileName in a new page with the caret on line ALine (from 0, clamped to
// the text) at column AColumn (from 1). A blank or missing name only shows
// the window; a file that cannot be read is reported and leaves an empty page.
TEditorForm *OpenFileInTextEditor(const QString &AFileName, int ALine = 0, int AColumn = 0);

// A file to save to, asking before an existing file is overwritten (Yes,
// No to choose again, Cancel); empty when the user cancelled. AFilters are
// name=pattern pairs.
QString AskForSaveFileName(const QString &AFileName, const QStringList &AFilters = {});
QString AskForSaveFileNameFrom(const QString &AFileName, const QString &AProposed,
                               const QStringList &AFilters = {});
// The save dialog behind AskForSaveFileName; replaceable so it can be
// answered without a person. Gets the owner, the proposed name and the
// filter; returns the chosen name or empty.
using TSaveFileDialog = std::function<QString(QWidget *, const QString &, const QString &)>;
TSaveFileDialog SetSaveFileDialog(TSaveFileDialog ADialog);

// Registers the editor with the data openers, which show a file that could
// not be read at its faulty line.
void InstallTextEditor();
