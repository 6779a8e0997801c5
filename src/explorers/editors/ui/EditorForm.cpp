/*
 * Runs the tabbed text editor window, which loads, edits, searches, reformats, converts and saves
 * text, with one TInnerForm page per tab. Outside callers come in through the free functions at
 * the end or through TEditorHook, and both lead to the single form held in GEditor. Menus, buttons
 * and shortcuts share named actions, which look up the active page at the moment they run. Caret,
 * selection and modification signals lead to MemoStatusChange, while a timer and page changes lead
 * to UpdateActionStates. Closing runs from closeEvent through FormClose to CloseActivePage, which
 * may refuse.
 */
#include "explorers/editors/ui/EditorForm.h"

#include "app/HelpFiles.h"
#include "app/ui/Bd3MenuStyle.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataOpenHooks.h"
#include "datafiles/FormatConvertToVexa.h"
#include "explorers/editors/EditorTextTools.h"
#include "explorers/editors/ui/FormatConvertOptDlg.h"
#include "explorers/editors/ui/InnerForm.h"
#include "explorers/editors/ui/TextReplaceDialog.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/YesNoSettings.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <new>

namespace {

// The one editor window. QPointer turns null when the form is destroyed, so a test of GEditor
// tells whether a window exists; closeEvent clears it earlier, while the form still waits for its
// deletion.
QPointer<TEditorForm> GEditor;

QString DefaultSaveDialog(QWidget *AOwner, const QString &AProposed, const QString &AFilter)
{
    TSaveFileRequest request{QStringLiteral("Please specify a file to save to"), AProposed,
                             AFilter};
    // The editor asks its own question about the name, which it writes as typed.
    request.AskOverwrite = false;
    return AskSaveFileName(AOwner, request);
}

// Returns a reference to a function-local static, so SetSaveFileDialog can assign through it, and
// the default is in place at the first use whatever the start-up order. The callers invoke the
// result without testing it, so it must not become empty.
TSaveFileDialog &SaveFileDialog()
{
    static TSaveFileDialog dialog = DefaultSaveDialog;
    return dialog;
}

QString OpenErrorText(const QString &ADetails)
{
    return QStringLiteral("There was a problem opening the text file.\n\nDetails: ") + ADetails;
}

QString SaveFailureText(const QString &ADetails)
{
    return QStringLiteral("There was a problem saving the text file.  We suggest that you try "
                          "saving to a different "
                          "location, using Save As.\n\nDetails: ") +
           ADetails;
}

QString TooLargeText()
{
    return QStringLiteral(
        "The file you are trying to open is too large for VEXAs text editor to handle.");
}

// Scintilla's search flags.
constexpr int ScFindWholeWord = 0x2;
constexpr int ScFindMatchCase = 0x4;
constexpr int ScFindRegExp = 0x00200000;
// Lets bare parentheses mark the groups of a regular expression; without it Scintilla expects them
// with a backslash.
constexpr int ScFindPosix = 0x00400000;

// Passes the calls of ITextEditorWindow on to the free functions of the same names. The leading
// "::" is needed: without it the name would find the member itself.
class TEditorHook final : public ITextEditorWindow
{
public:
    void OpenFileInTextEditor(const QString &AFileName, int ALine, int AColumn) override
    {
        ::OpenFileInTextEditor(AFileName, ALine, AColumn);
    }
    void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override
    {
        ::OpenStringsInTextEditor(ALines, ATitle, true);
    }
    bool ShowTextEditor(bool ABlankPage) override
    {
        TEditorForm *editor = ::ShowTextEditor(ABlankPage);
        editor->show();
        editor->raise();
        editor->activateWindow();
        return true;
    }
    bool ShowFormatConverter() override
    {
        ::ShowFormatConverter();
        return true;
    }
    void SaveOpenedPage() override
    {
        // Goes through the action instead of calling the save method, so a disabled SaveAction, as
        // on a page without changes, makes this do nothing. Without an editor window there is
        // nothing to save.
        if (TEditorForm *editor = TextEditorWindow())
            editor->Action(QStringLiteral("SaveAction"))->trigger();
    }
};

} // namespace

// Builds the window in the order its parts need each other. The tab control and status labels come
// first, then the actions, then the menu and toolbar that look those actions up by name.
// SetPageDependentEnabled touches the actions, the close button and the format menu, so it has to
// follow BuildMenuBar. The form starts without a page; the callers add one.
TEditorForm::TEditorForm(QWidget *AParent) : QMainWindow(AParent)
{
    setWindowTitle(WindowCaptionPrefix() +
                   QStringLiteral(": Text File Editor and Format Converter"));
    setAcceptDrops(true);
    resize(900, 650);
    LastActionUpdate = QDateTime::currentDateTime();

    PageControl1 = new QTabWidget(this);
    PageControl1->setDocumentMode(true);
    CloseBtn = new QToolButton(PageControl1);
    CloseBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    CloseBtn->setFixedSize(19, 19);
    CloseBtn->setAutoRaise(true);
    CloseBtn->setToolTip(QStringLiteral("Close File"));
    PageControl1->setCornerWidget(CloseBtn, Qt::TopRightCorner);
    setCentralWidget(PageControl1);
    // The button triggers the action, so button, menu entry and shortcut run the same code and
    // obey the same enabled state.
    connect(CloseBtn, &QToolButton::clicked, this,
            [this] { Action(QStringLiteral("CloseFileAction"))->trigger(); });
    // Qt sends this signal also when adding or removing a tab changes the current page, so
    // caption, status bar and actions follow the page now in front.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        MemoStatusChange();
        UpdateActionStates(true);
    });

    const int widths[3] = {125, 125, 62};
    for (int i = 0; i < 3; ++i) {
        FStatus[i] = new QLabel(this);
        FStatus[i]->setMinimumWidth(widths[i]);
        if (i == 0)
            FStatus[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        statusBar()->addWidget(FStatus[i]);
    }

    // Finds the memo at the time of the call, so an action works on the page that is in front when
    // it runs, not on the one shown when the action was made. Without a page it gives nullptr,
    // which the actions test for.
    auto memo = [this] { return ActivePageForm() ? ActivePageForm()->SynMemo1 : nullptr; };
    AddAction(QStringLiteral("NewAction"), QStringLiteral("&New"),
              QKeySequence(Qt::CTRL | Qt::Key_N), 5001, [this] { AddPage(); });
    AddAction(QStringLiteral("OpenAction"), QStringLiteral("Open"),
              QKeySequence(Qt::CTRL | Qt::Key_O), 5003, [this] { OpenActionExecute(); })
        ->setToolTip(QStringLiteral("Open a File"));
    AddAction(QStringLiteral("CloseFileAction"), QStringLiteral("&Close File"),
              QKeySequence(Qt::CTRL | Qt::Key_W), 5016, [this] {
                  CloseActivePage();
                  if (!Closing)
                      UpdateActionStates(true);
              });
    AddAction(QStringLiteral("SaveAction"), QStringLiteral("&Save"),
              QKeySequence(Qt::CTRL | Qt::Key_S), 5002, [this] { SaveActionExecute(); })
        ->setToolTip(QStringLiteral("Save a file"));
    AddAction(QStringLiteral("SaveAsAction"), QStringLiteral("Save &As..."),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), 5004,
              [this] { SaveAsActionExecute(); });
    AddAction(QStringLiteral("PrintAction"), QStringLiteral("&Print"),
              QKeySequence(Qt::CTRL | Qt::Key_P), 5005,
              [this] {
                  if (TInnerForm *page = ActivePageForm())
                      page->Print();
              })
        ->setToolTip(QStringLiteral("Print a file"));
    AddAction(QStringLiteral("ExitAction"), QStringLiteral("&Exit Editor"), QKeySequence(), 5006,
              [this] { ExitActionExecute(); });
    AddAction(QStringLiteral("UndoAction"), QStringLiteral("&Undo"),
              QKeySequence(Qt::CTRL | Qt::Key_Z), 5007, [this, memo] {
                  if (auto *m = memo()) {
                      if (m->isUndoAvailable())
                          m->undo();
                      // Set at once, so the command turns grey with the last undo step and does
                      // not wait for the next timer tick.
                      Action(QStringLiteral("UndoAction"))->setEnabled(m->isUndoAvailable());
                  }
              });
    AddAction(QStringLiteral("RedoAction"), QStringLiteral("&Redo"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), 0, [this, memo] {
                  if (auto *m = memo()) {
                      if (m->isRedoAvailable())
                          m->redo();
                      Action(QStringLiteral("RedoAction"))->setEnabled(m->isRedoAvailable());
                  }
              });
    AddAction(QStringLiteral("CutAction"), QStringLiteral("Cut"),
              QKeySequence(Qt::CTRL | Qt::Key_X), 5008, [memo] {
                  if (auto *m = memo())
                      m->cut();
              });
    AddAction(QStringLiteral("CopyAction"), QStringLiteral("&Copy"),
              QKeySequence(Qt::CTRL | Qt::Key_C), 5009, [memo] {
                  if (auto *m = memo())
                      m->copy();
              });
    AddAction(QStringLiteral("PasteAction"), QStringLiteral("Paste"),
              QKeySequence(Qt::CTRL | Qt::Key_V), 5010, [memo] {
                  if (auto *m = memo())
                      m->paste();
              });
    AddAction(QStringLiteral("DeleteBlockAction"), QStringLiteral("&Delete"),
              QKeySequence(Qt::CTRL | Qt::Key_Delete), 5017, [memo] {
                  if (auto *m = memo())
                      m->removeSelectedText();
              });
    AddAction(QStringLiteral("SelectAllAction"), QStringLiteral("Select &All"),
              QKeySequence(Qt::CTRL | Qt::Key_A), 5018, [memo] {
                  if (auto *m = memo())
                      m->selectAll();
              });
    AddAction(QStringLiteral("FindAction"), QStringLiteral("Find"),
              QKeySequence(Qt::CTRL | Qt::Key_F), 5012, [this] { ShowSearchReplaceDialog(false); });
    AddAction(QStringLiteral("ReplaceAction"), QStringLiteral("Replace"),
              QKeySequence(Qt::CTRL | Qt::Key_R), 5014, [this] { ShowSearchReplaceDialog(true); });
    AddAction(QStringLiteral("FindAgainAction"), QStringLiteral("Find Again"),
              QKeySequence(Qt::CTRL | Qt::Key_G), 5013,
              [this] {
                  // Runs with the remembered search text and options, but forward and without
                  // replacing, also after a backward search or a replacement.
                  RunSearch(false, false);
                  // From now on a search starts at the selection's end; a further search of the
                  // whole text would stop at the same match again.
                  SearchFromCaret = true;
              })
        ->setToolTip(QStringLiteral("Find again"));
    AddAction(QStringLiteral("GoToLineAction"), QStringLiteral("Go to Line #"),
              QKeySequence(Qt::CTRL | Qt::Key_L), 5019, [this] { GoToLineActionExecute(); })
        ->setToolTip(QStringLiteral("Go to a line"));
    AddAction(QStringLiteral("SetFontAction"), QStringLiteral("Set Font..."), QKeySequence(), 5011,
              [this] { SetFontActionExecute(); })
        ->setToolTip(QStringLiteral("Select a Font for Display"));
    QAction *lineNumbers =
        AddAction(QStringLiteral("ShowLineNumAction"), QStringLiteral("Show Line Numbers"),
                  QKeySequence(), 5020, [this] { ShowLineNumActionExecute(); });
    lineNumbers->setCheckable(true);
    lineNumbers->setChecked(true);
    lineNumbers->setToolTip(QStringLiteral("Show line numbers"));
    AddAction(QStringLiteral("WordWrapAction"), QStringLiteral("&Word Wrap"), QKeySequence(), 5021,
              [this] { WordWrapActionExecute(); })
        ->setToolTip(QStringLiteral("Word wrap"));
    AddAction(QStringLiteral("ConvertAction"), QStringLiteral("Convert to VEXA Format"),
              QKeySequence(Qt::CTRL | Qt::Key_M), 5022, [this] { ConvertActionExecute(); })
        ->setToolTip(QStringLiteral("Convert to VEXA format"));
    AddAction(QStringLiteral("MergeLinesItem"), QStringLiteral("&Merge Multiple Lines"),
              QKeySequence(), 5024, [this] { FormatSelection(stfMergeLines); });
    AddAction(QStringLiteral("RemoveSpacesItem"), QStringLiteral("&Remove Spaces/Digits"),
              QKeySequence(), 5024, [this] { FormatSelection(stfClean); });
    AddAction(QStringLiteral("InsertSpaces3Item"), QStringLiteral("Insert Spaces Every &3"),
              QKeySequence(), 5024, [this] { FormatSelection(stfClean | stfGroupsOf3); });
    AddAction(QStringLiteral("InsertSpaces10Item"), QStringLiteral("Insert Spaces Every &10"),
              QKeySequence(), 5024, [this] { FormatSelection(stfClean | stfGroupsOf10); });
    AddAction(QStringLiteral("ReverseComplementItem"), QStringLiteral("&Reverse Complement"),
              QKeySequence(), 5025, [this] { FormatSelection(stfReverseComplement); });
    AddAction(QStringLiteral("HelpAction"), QStringLiteral("Help"), QKeySequence(Qt::Key_F1), 5000,
              [this] { FormHelp(); });
    // Qt handles a shortcut when its action belongs to a widget of the window. HelpAction is in
    // neither the menus nor the toolbar, so F1 depends on this loop.
    for (QAction *action : FActions)
        addAction(action);

    BuildMenuBar();
    BuildToolBar();
    SetPageDependentEnabled(false);
    PageControl1->setVisible(false);

    // The enabling follows the clipboard and the selection as the idle
    // updates of the action list did.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setInterval(250);
    connect(FIdleTimer, &QTimer::timeout, this, [this] { UpdateActionStates(); });
    FIdleTimer->start();
    NotifyWindowOpened(this);
}

// Pairs with the NotifyWindowOpened call at the end of the constructor.
TEditorForm::~TEditorForm()
{
    NotifyWindowClosed(this);
}

// Makes an action owned by the form and files it under AName, the key by which the menus, the
// toolbar and the enabling code ask for it. The name must therefore be unique and match those
// lists letter by letter. An empty shortcut is left unset, and AHelpContext travels along as a
// dynamic property.
QAction *TEditorForm::AddAction(const QString &AName, const QString &ACaption,
                                const QKeySequence &AShortcut, int AHelpContext,
                                std::function<void()> ARun)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(AName);
    if (!AShortcut.isEmpty()) {
        action->setShortcut(AShortcut);
        action->setShortcutContext(Qt::WindowShortcut);
    }
    action->setProperty("helpContext", AHelpContext);
    connect(action, &QAction::triggered, this, [ARun = std::move(ARun)] { ARun(); });
    FActions.insert(AName, action);
    return action;
}

void TEditorForm::BuildMenuBar()
{
    // An empty string in the list stands for a separator, as it does in the toolbar's list.
    auto add = [this](QMenu *AMenu, std::initializer_list<const char *> ANames) {
        for (const char *name : ANames) {
            if (!*name)
                AMenu->addSeparator();
            else
                AMenu->addAction(Action(QLatin1String(name)));
        }
    };
    QMenuBar *bar = menuBar();
    add(bar->addMenu(QStringLiteral("&File")),
        {"NewAction", "OpenAction", "CloseFileAction", "", "SaveAction", "SaveAsAction", "",
         "PrintAction", "", "ExitAction"});
    add(bar->addMenu(QStringLiteral("&Edit")),
        {"UndoAction", "RedoAction", "", "CutAction", "CopyAction", "PasteAction",
         "DeleteBlockAction", "", "SelectAllAction"});
    add(bar->addMenu(QStringLiteral("&Search")),
        {"FindAction", "ReplaceAction", "FindAgainAction", "", "GoToLineAction"});
    add(bar->addMenu(QStringLiteral("&Display")),
        {"SetFontAction", "ShowLineNumAction", "WordWrapAction"});
    QMenu *utilities = bar->addMenu(QStringLiteral("&Utilities"));
    add(utilities, {"ConvertAction", ""});
    // Kept in a member because the enabling code switches this submenu along with its entries.
    FFormatMenu = utilities->addMenu(QStringLiteral("&Format Selected Sequence"));
    add(FFormatMenu,
        {"MergeLinesItem", "RemoveSpacesItem", "", "InsertSpaces3Item", "InsertSpaces10Item"});
    add(utilities, {"ReverseComplementItem"});
    ApplyMenuStyle(bar);
    // Runs after the last addMenu, since findChildren sees just the menus that exist by then. The
    // search goes down through the children, so the format submenu inside Utilities is styled too.
    for (QMenu *menu : bar->findChildren<QMenu *>())
        ApplyMenuStyle(menu);
}

void TEditorForm::BuildToolBar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Standard"));
    bar->setObjectName(QStringLiteral("StandardToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto icon = [this](QStyle::StandardPixmap APixmap) { return style()->standardIcon(APixmap); };
    // The icons belong to the shared actions, not to the toolbar, so the menu entries of the same
    // actions receive them as well.
    Action(QStringLiteral("OpenAction"))->setIcon(icon(QStyle::SP_DialogOpenButton));
    Action(QStringLiteral("SaveAction"))->setIcon(icon(QStyle::SP_DialogSaveButton));
    Action(QStringLiteral("PrintAction"))->setIcon(icon(QStyle::SP_FileIcon));
    Action(QStringLiteral("ConvertAction"))->setIcon(icon(QStyle::SP_BrowserReload));
    Action(QStringLiteral("GoToLineAction"))->setIcon(icon(QStyle::SP_ArrowRight));
    Action(QStringLiteral("UndoAction"))->setIcon(icon(QStyle::SP_ArrowBack));
    Action(QStringLiteral("RedoAction"))->setIcon(icon(QStyle::SP_ArrowForward));
    Action(QStringLiteral("FindAction"))->setIcon(icon(QStyle::SP_FileDialogContentsView));
    Action(QStringLiteral("FindAgainAction"))->setIcon(icon(QStyle::SP_FileDialogDetailedView));
    Action(QStringLiteral("ReplaceAction"))->setIcon(icon(QStyle::SP_FileDialogListView));
    for (const char *name :
         {"OpenAction", "SaveAction", "PrintAction", "", "ConvertAction", "GoToLineAction", "",
          "CutAction", "CopyAction", "PasteAction", "", "UndoAction", "RedoAction", "",
          "FindAction", "FindAgainAction", "ReplaceAction", "", "SetFontAction"}) {
        if (!*name)
            bar->addSeparator();
        else
            bar->addAction(Action(QLatin1String(name)));
    }
}

int TEditorForm::PageCount() const
{
    return PageControl1->count();
}

// Gives nullptr for an index without a page, such as the -1 of an empty tab control. A tab that
// holds some other kind of widget is an internal error and is raised as one.
TInnerForm *TEditorForm::PageForm(int AIndex) const
{
    QWidget *page = PageControl1->widget(AIndex);
    if (!page)
        return nullptr;
    auto *form = qobject_cast<TInnerForm *>(page);
    if (!form)
        RaiseErrorMessage(0,
                          QStringLiteral("Internal error with the VEXA Text Editor. Please report "
                                         "this to the software authors."),
                          false);
    return form;
}

// Gives nullptr when no page is open. The commands can be reached without a page, for example by
// the converter's entry point, so the callers test the result before they use it.
TInnerForm *TEditorForm::ActivePageForm() const
{
    if (PageControl1->count() == 0)
        return nullptr;
    return PageForm(PageControl1->currentIndex());
}

QString TEditorForm::StatusPanelText(int APanel) const
{
    return (APanel >= 0 && APanel < 3) ? FStatus[APanel]->text() : QString();
}

void TEditorForm::SetTabCaption(TInnerForm *APage, const QString &ACaption)
{
    const int index = PageControl1->indexOf(APage);
    // A page that is not in the tab control has index -1 and is left alone.
    if (index >= 0)
        PageControl1->setTabText(index, ACaption);
}

// Adds an empty page named Untitled and brings it to the front. The signals are connected before
// the tab is added, so the first changes already reach the status bar. The page belongs to the tab
// control and stays valid until CloseActivePage deletes it or the window goes. Loading code calls
// this first and then fills the page.
TInnerForm *TEditorForm::AddPage()
{
    auto *page = new TInnerForm(PageControl1);
    page->OnFileDrop = [this](const QStringList &AFiles) { FileDropNotify(AFiles); };
    connect(page->SynMemo1, &QsciScintilla::cursorPositionChanged, this,
            [this] { MemoStatusChange(); });
    connect(page->SynMemo1, &QsciScintilla::modificationChanged, this,
            [this] { MemoStatusChange(); });
    connect(page->SynMemo1, &QsciScintilla::selectionChanged, this, [this] { MemoStatusChange(); });
    page->SynMemo1->setFont(page->SynMemo1->font());
    page->Title = QStringLiteral("Untitled");
    // A new page counts as modified, which enables SaveAction before anything is typed and makes
    // CloseActivePage ask about it.
    page->SetModified(true);
    PageControl1->addTab(page, QStringLiteral("Untitled"));
    PageControl1->setVisible(true);
    PageControl1->setCurrentWidget(page);
    page->SynMemo1->setFocus();
    UpdateActionStates(true);
    return page;
}

// Brings caption, status bar and editing commands in line with the active page after a caret,
// selection or modification signal. It has no time limit, unlike UpdateActionStates, because it
// must follow the caret at once. DeleteBlockAction and SaveAction are not set here; they follow at
// the next UpdateActionStates.
void TEditorForm::MemoStatusChange()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    // The star is put before Title anew on each call, so Title itself must be kept without one, or
    // the tab would show two.
    SetTabCaption(page, (page->IsModified() ? QStringLiteral("*") : QString()) + page->Title);
    UpdateStatusBar();
    TSynMemo *memo = page->SynMemo1;
    const bool selection = memo->hasSelectedText();
    Action(QStringLiteral("UndoAction"))->setEnabled(memo->isUndoAvailable());
    Action(QStringLiteral("RedoAction"))->setEnabled(memo->isRedoAvailable());
    Action(QStringLiteral("CutAction"))->setEnabled(selection);
    Action(QStringLiteral("CopyAction"))->setEnabled(selection);
    Action(QStringLiteral("PasteAction"))->setEnabled(!QApplication::clipboard()->text().isEmpty());
    FFormatMenu->setEnabled(selection);
    for (const char *name : {"MergeLinesItem", "RemoveSpacesItem", "InsertSpaces3Item",
                             "InsertSpaces10Item", "ReverseComplementItem"})
        Action(QLatin1String(name))->setEnabled(selection);
}

void TEditorForm::UpdateStatusBar()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    int line = 0, column = 0;
    page->SynMemo1->getCursorPosition(&line, &column);
    // The memo counts lines and columns from 0 and the user from 1, so a caret at the very start
    // reads "1 : 1".
    FStatus[0]->setText(QString::number(line + 1) + QStringLiteral(" : ") +
                        QString::number(column + 1));
    FStatus[1]->setText(page->IsModified() ? QStringLiteral("modified") : QString());
    // A search's message stays until the caret moves.
    const long caret = page->SynMemo1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (FSearchMessageAt >= 0 && caret == FSearchMessageAt)
        return;
    // The value -1 means that no message is held. It is reset as soon as the caret has moved, so
    // coming back to the old position does not hold the panel again.
    FSearchMessageAt = -1;
    FStatus[2]->setText(page->SynMemo1->overwriteMode() ? QStringLiteral("Overwrite")
                                                        : QStringLiteral("Insert"));
}

// Switches the commands that need a page, together with the close button and the format submenu.
// New, Open, Convert, Exit and Help are missing from the list because they work without one. It
// reads FFormatMenu and the named actions, so both must exist before the first call.
void TEditorForm::SetPageDependentEnabled(bool AEnabled)
{
    for (const char *name :
         {"CopyAction",        "CutAction",          "PasteAction",          "UndoAction",
          "RedoAction",        "DeleteBlockAction",  "SelectAllAction",      "SaveAction",
          "SaveAsAction",      "PrintAction",        "CloseFileAction",      "FindAction",
          "ReplaceAction",     "FindAgainAction",    "GoToLineAction",       "SetFontAction",
          "ShowLineNumAction", "WordWrapAction",     "MergeLinesItem",       "RemoveSpacesItem",
          "InsertSpaces3Item", "InsertSpaces10Item", "ReverseComplementItem"})
        Action(QLatin1String(name))->setEnabled(AEnabled);
    CloseBtn->setEnabled(AEnabled);
    FFormatMenu->setEnabled(AEnabled);
}

// Sets the enabled state of the commands from the active page, its selection, its undo history and
// the clipboard. The timer calls it without force; code that has just changed the pages passes
// true to skip the time limit.
void TEditorForm::UpdateActionStates(bool AForce)
{
    // Removing tabs during the closing fires currentChanged, which leads here. FormClose resets
    // Closing and forces an update if the window stays open after all.
    if (Closing)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The timer ticks every 250 ms, so about every second tick gets past this limit of 500 ms.
    if (!AForce && LastActionUpdate.msecsTo(now) < 500)
        return;
    LastActionUpdate = now;
    PageControl1->setVisible(PageControl1->count() > 0);
    TInnerForm *page = ActivePageForm();
    if (!page) {
        SetPageDependentEnabled(false);
        return;
    }
    // Enables the whole set first, and the lines below take back what the page does not allow. In
    // the reverse order this call would undo them.
    SetPageDependentEnabled(true);
    TSynMemo *memo = page->SynMemo1;
    const bool selection = memo->hasSelectedText();
    // Line numbers are a setting of the single page, so the check mark has to change with the page
    // in front.
    Action(QStringLiteral("ShowLineNumAction"))->setChecked(memo->ShowsLineNumbers());
    for (const char *name :
         {"CopyAction", "CutAction", "DeleteBlockAction", "MergeLinesItem", "RemoveSpacesItem",
          "InsertSpaces3Item", "InsertSpaces10Item", "ReverseComplementItem"})
        Action(QLatin1String(name))->setEnabled(selection);
    FFormatMenu->setEnabled(selection);
    Action(QStringLiteral("PasteAction"))->setEnabled(!QApplication::clipboard()->text().isEmpty());
    Action(QStringLiteral("UndoAction"))->setEnabled(memo->isUndoAvailable());
    Action(QStringLiteral("RedoAction"))->setEnabled(memo->isRedoAvailable());
    Action(QStringLiteral("SaveAction"))->setEnabled(page->IsModified());
}

int TEditorForm::CountModifiedPages() const
{
    int count = 0;
    for (int i = 0; i < PageControl1->count(); ++i)
        if (PageForm(i)->IsModified())
            ++count;
    return count;
}

// Loads a file into a page that already exists and shows the error itself, so callers just look at
// the result. After false the page is still there, and the caller must not give it the file's
// name. Failures other than memory shortage and EVexaError pass through to the caller.
bool TEditorForm::LoadIntoPage(TInnerForm *APage, const QString &AFileName)
{
    try {
        CheckFileFitsInMemory(AFileName, 3.0);
        APage->LoadFromFile(AFileName);
        return true;
    } catch (const std::bad_alloc &) {
        // The text that did get in is dropped and the mark removed, so nobody is asked to save a
        // partly loaded file.
        APage->SynMemo1->clear();
        APage->SetModified(false);
        MessageSink().ShowError(TooLargeText(), 0);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(OpenErrorText(E.message()), 0);
    }
    return false;
}

// Shows lines that come from memory on a new page. No file name is set, so the first save asks for
// one.
void TEditorForm::OpenStrings(const QStringList &AStrings, const QString &ATitle, bool AFocus)
{
    TInnerForm *page = AddPage();
    page->SetLines(QStringList(AStrings));
    page->SynMemo1->setCursorPosition(0, 0);
    const QString trimmed = ATitle.trimmed();
    // A title taken from a tab may carry the star of a modified page: "*tree.nwk" becomes
    // "tree.nwk". A title without a star is kept as given, blanks included.
    page->Title = trimmed.startsWith(u'*') ? trimmed.mid(1) : ATitle;
    SetTabCaption(page, page->Title);
    page->SetModified(true);
    UpdateActionStates(true);
    if (AFocus) {
        activateWindow();
        raise();
    }
}

// Opens a file on a new page and puts the caret at the given place. ALine counts from 0 but
// AColumn from 1, with 0 also meaning the first column. A name that is empty or is no existing
// file is passed over without a message or a page.
void TEditorForm::OpenFile(const QString &AFileName, int ALine, int AColumn)
{
    if (AFileName.trimmed().isEmpty() || !QFileInfo(AFileName).isFile())
        return;
    TInnerForm *page = AddPage();
    if (LoadIntoPage(page, AFileName)) {
        const int line = std::clamp(ALine, 0, std::max(page->SynMemo1->TextLineCount() - 1, 0));
        const int column = std::max(AColumn, 0);
        page->SynMemo1->setCursorPosition(line, column > 0 ? column - 1 : 0);
        page->SynMemo1->ensureLineVisible(line);
        page->SetFileName(AFileName);
    } else {
        // The empty page must not be saved over the file it failed to show.
        page->Title = QFileInfo(AFileName.trimmed()).fileName();
    }
    SetTabCaption(page, page->Title);
    MemoStatusChange();
    UpdateActionStates(true);
}

// Closes the page in front, asking about changes first. True means the page is gone or there was
// none; false means the user cancelled or the save failed, and the page stays open with its text.
// After true, pointers to the page are invalid.
bool TEditorForm::CloseActivePage()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return true;
    if (page->IsModified()) {
        switch (UserQuestions().AskYesNoCancel(QStringLiteral("Save changes to '") + page->Title +
                                               QStringLiteral("'?"))) {
        case TQuestionAnswer::Cancel:
            return false;
        case TQuestionAnswer::No:
            // Takes the mark off, so that SaveIfModified below has nothing to write after the user
            // declined.
            page->SetModified(false);
            break;
        case TQuestionAnswer::Yes: {
            // This asks for a name not just for a page without one, but also when the page's file
            // has since been moved or deleted.
            if (!QFileInfo(page->FileName).isFile()) {
                const QString name = AskForSaveFileName(page->FileName);
                if (name.isEmpty())
                    return false;
                page->SetFileName(name);
            }
            try {
                page->SaveToFile(page->FileName);
            } catch (const EVexaError &E) {
                MessageSink().ShowError(SaveFailureText(E.message()), 0);
                return false;
            }
            break;
        }
        }
    }
    page->SaveIfModified();
    // QTabWidget::removeTab takes the page out without deleting it, so the delete that follows is
    // needed. Both removal and deletion come after the last point where the user can still refuse.
    PageControl1->removeTab(PageControl1->indexOf(page));
    delete page;
    return true;
}

void TEditorForm::OpenActionExecute()
{
    // The folder of the last opened file is proposed again. If it is unset or has disappeared, the
    // user's documents folder takes its place.
    if (FOpenFolder.isEmpty() || !QDir(FOpenFolder).exists())
        FOpenFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = AskOpenFileName
                             ? AskOpenFileName(this, FOpenFolder)
                             : QFileDialog::getOpenFileName(this, QString(), FOpenFolder);
    if (name.isEmpty())
        return;
    FOpenFolder = QFileInfo(name).absolutePath();
    TInnerForm *page = AddPage();
    if (LoadIntoPage(page, name))
        page->SetFileName(name);
    else
        page->Title = QString();
    SetTabCaption(page, QFileInfo(page->FileName).fileName());
    MemoStatusChange();
    UpdateActionStates(true);
}

// Saves straight to the page's file if it has one. Otherwise the name is asked for and SavePageAs
// does the rest, with its own error message and updates, so this method returns at once.
void TEditorForm::SaveActionExecute()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    try {
        if (!page->FileName.isEmpty()) {
            page->SaveToFile(page->FileName);
            SetTabCaption(page, page->Title);
        } else {
            QString proposed = PageControl1->tabText(PageControl1->indexOf(page));
            // The tab text is the proposal, and the star is a mark and not part of the name:
            // "*Untitled" proposes "Untitled".
            if (proposed.startsWith(u'*'))
                proposed.remove(0, 1);
            SavePageAs(page, AskForSaveFileNameFrom(QString(), proposed));
            return;
        }
    } catch (const EVexaError &E) {
        MessageSink().ShowError(SaveFailureText(E.message()), 0);
    }
    MemoStatusChange();
    UpdateActionStates(true);
}

// Writes the page under a chosen name; an empty one means the dialog was cancelled and changes
// nothing. The page takes the new name after the write has succeeded, so a failed Save As leaves
// it tied to its former file.
void TEditorForm::SavePageAs(TInnerForm *APage, const QString &AName)
{
    if (AName.isEmpty())
        return;
    try {
        APage->SaveToFile(AName);
        APage->SetFileName(AName);
        SetTabCaption(APage, QFileInfo(AName).fileName());
    } catch (const EVexaError &E) {
        MessageSink().ShowError(SaveFailureText(E.message()), 0);
    }
    MemoStatusChange();
    UpdateActionStates(true);
}

void TEditorForm::SaveAsActionExecute()
{
    if (TInnerForm *page = ActivePageForm())
        SavePageAs(page, AskForSaveFileName(page->FileName));
}

void TEditorForm::ExitActionExecute()
{
    // The count is taken before the loop, because PageControl1->count() falls with each closed
    // page and would end a loop that tested it halfway.
    const int count = PageControl1->count();
    for (int i = 0; i < count; ++i)
        CloseActivePage();
    close();
}

void TEditorForm::GoToLineActionExecute()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    QString answer = QStringLiteral("1");
    bool ok = false;
    if (AskLineNumber)
        ok = AskLineNumber(this, answer);
    else
        answer = QInputDialog::getText(this, QStringLiteral("Go To Line"),
                                       QStringLiteral("Please enter a new line number"),
                                       QLineEdit::Normal, answer, &ok);
    if (!ok)
        return;
    const QString trimmed = answer.trimmed();
    if (trimmed.isEmpty())
        return;
    bool number = false;
    const int line = trimmed.toInt(&number);
    if (!number) {
        MessageSink().ShowError(QStringLiteral("Invalid value: ") + trimmed, 0);
        return;
    }
    const int target = ClampGoToLine(line, page->SynMemo1->TextLineCount());
    // ClampGoToLine counts from 1 and the memo from 0.
    page->SynMemo1->setCursorPosition(target - 1, 0);
    page->SynMemo1->ensureLineVisible(target - 1);
}

void TEditorForm::SetFontActionExecute()
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, page->SynMemo1->font(), this, QString(),
                                            QFontDialog::MonospacedFonts);
    if (ok) {
        page->SynMemo1->setFont(font);
        // The line number margin has a font of its own, so it is changed along with the text's.
        page->SynMemo1->setMarginsFont(font);
        page->SynMemo1->SetShowLineNumbers(page->SynMemo1->ShowsLineNumbers());
    }
}

// Qt flips a checkable action before it sends triggered, so isChecked already gives the state the
// user asked for.
void TEditorForm::ShowLineNumActionExecute()
{
    if (TInnerForm *page = ActivePageForm())
        page->SynMemo1->SetShowLineNumbers(
            Action(QStringLiteral("ShowLineNumAction"))->isChecked());
}

void TEditorForm::WordWrapActionExecute()
{
    if (PageControl1->isVisible() && ActivePageForm())
        MessageSink().ShowInformation(
            windowTitle(),
            QStringLiteral("Sorry, word wrap is not implemented as the current version of "
                           "SynEdit does not support it"));
}

// Replaces the selection by its reformatted text. The result is computed first, because removing
// the selection also takes away the text to work on. A selection of digits and blanks cleans to
// nothing and is simply deleted.
void TEditorForm::FormatSelection(int AFlags)
{
    TInnerForm *page = ActivePageForm();
    if (!page || !page->SynMemo1->hasSelectedText())
        return;
    TSynMemo *memo = page->SynMemo1;
    const QString result = FormatSequenceText(memo->selectedText(), AFlags);
    // Removal and insertion form one undo step; without the pair, one undo would leave the text
    // without the sequence.
    memo->beginUndoAction();
    memo->removeSelectedText();
    memo->insert(result);
    memo->endUndoAction();
}

// Runs the find or the replace dialog on the remembered search state and then searches. The state
// is held by reference, so what is written to it stays for the next dialog and for Find Again. It
// is written after the dialog was accepted; Cancel leaves the former search in force.
void TEditorForm::ShowSearchReplaceDialog(bool AReplace)
{
    if (!ActivePageForm())
        return;
    TTextSearchState &state = RememberedTextSearch();
    std::unique_ptr<TTextSearchDialog> dialog;
    // Points into the object that dialog owns and is null for a plain search. The code below uses
    // it to reach the two replace fields that the base dialog lacks.
    TTextReplaceDialog *replace = nullptr;
    if (AReplace) {
        auto made = std::make_unique<TTextReplaceDialog>(this);
        replace = made.get();
        dialog = std::move(made);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(this);
    }
    dialog->SetBackwards(state.Backwards);
    dialog->SetCaseSensitive(state.CaseSensitive);
    dialog->SetFromCaret(state.FromCaret);
    dialog->SetSelectedOnly(state.SelectedOnly);
    dialog->SetSearchHistory(state.SearchHistory);
    dialog->SetSearchFor(state.SearchText);
    if (replace) {
        replace->SetReplaceHistory(state.ReplaceHistory);
        replace->SetReplaceWith(state.ReplaceText);
    }
    dialog->SetWholeWords(state.WholeWords);
    // ExecDialog, when set, stands in for the modal loop and must return a QDialog result code.
    const int result = ExecDialog ? ExecDialog(dialog.get()) : dialog->exec();
    if (result != QDialog::Accepted)
        return;
    state.Backwards = dialog->Backwards();
    state.CaseSensitive = dialog->CaseSensitive();
    state.FromCaret = dialog->FromCaret();
    state.SelectedOnly = dialog->SelectedOnly();
    state.WholeWords = dialog->WholeWords();
    state.RegularExpression = dialog->UseRegularExpression();
    state.SearchText = dialog->SearchFor();
    state.SearchHistory = dialog->SearchHistory();
    if (replace) {
        state.ReplaceText = replace->ReplaceWith();
        state.ReplaceHistory = replace->ReplaceHistory();
    }
    // The user's choice holds for this first search. After it the flag is set to true, so Find
    // Again goes on from the match and does not start over.
    SearchFromCaret = state.FromCaret;
    if (!state.SearchText.isEmpty()) {
        RunSearch(AReplace, state.Backwards);
        SearchFromCaret = true;
    }
}

// Finds one match and selects it, or with AReplace replaces the matches in the range. It takes its
// text and options from the remembered state and its start from SearchFromCaret, so those must be
// set before the call. Positions are Scintilla's document positions, which count bytes and not
// letters.
void TEditorForm::RunSearch(bool AReplace, bool ABackwards)
{
    TInnerForm *page = ActivePageForm();
    if (!page)
        return;
    const TTextSearchState &state = RememberedTextSearch();
    if (state.SearchText.isEmpty())
        return;
    TSynMemo *memo = page->SynMemo1;
    using S = QsciScintillaBase;
    try {
        int flags = 0;
        if (state.CaseSensitive)
            flags |= ScFindMatchCase;
        if (state.WholeWords)
            flags |= ScFindWholeWord;
        if (state.RegularExpression)
            flags |= ScFindRegExp | ScFindPosix;
        const QByteArray what = state.SearchText.toUtf8();
        const QByteArray with = state.ReplaceText.toUtf8();
        const long length = memo->SendScintilla(S::SCI_GETLENGTH);
        const long selStart = memo->SendScintilla(S::SCI_GETSELECTIONSTART);
        const long selEnd = memo->SendScintilla(S::SCI_GETSELECTIONEND);
        long from = 0, to = length;
        // A selected range comes before the caret. With 10 to 15 selected in a text of 100,
        // SelectedOnly searches 10 to 15, forward from the caret 15 to 100, backward 0 to 10, and
        // otherwise the whole 0 to 100. Leaving out the selection itself keeps a repeated search
        // from finding the present match again.
        if (state.SelectedOnly && selStart != selEnd) {
            from = selStart;
            to = selEnd;
        } else if (SearchFromCaret) {
            if (ABackwards) {
                from = 0;
                to = selStart;
            } else {
                from = selEnd;
            }
        }
        memo->SendScintilla(S::SCI_SETSEARCHFLAGS, flags);
        bool found = false;
        if (AReplace) {
            // However many matches are replaced, they form one undo step. The loop goes from front
            // to back for both directions, since the order does not change which range is covered.
            memo->beginUndoAction();
            long start = from, end = to;
            while (start <= end) {
                // Searching and replacing both move the target, so it is set anew on each round.
                memo->SendScintilla(S::SCI_SETTARGETRANGE, start, end);
                const long at =
                    memo->SendScintilla(S::SCI_SEARCHINTARGET, what.size(), what.constData());
                if (at < 0)
                    break;
                found = true;
                const long matchEnd = memo->SendScintilla(S::SCI_GETTARGETEND);
                const long added = memo->SendScintilla(
                    state.RegularExpression ? S::SCI_REPLACETARGETRE : S::SCI_REPLACETARGET,
                    with.size(), with.constData());
                // The end moves with the length of the text. Replacing 3 bytes at 10 by 1 byte
                // gives added 1 and matchEnd 13, so end drops by 2 and start becomes 11.
                end += added - (matchEnd - at);
                // Starting behind the inserted text keeps a replacement that contains the search
                // text from being replaced again. An empty match, which a regular expression can
                // give, moves on by one more, or the loop would stay in place.
                start = at + added + (matchEnd == at ? 1 : 0);
            }
            memo->endUndoAction();
        } else {
            // Scintilla searches backward when the target's start lies behind its end, so the same
            // range is passed reversed.
            if (ABackwards)
                memo->SendScintilla(S::SCI_SETTARGETRANGE, to, from);
            else
                memo->SendScintilla(S::SCI_SETTARGETRANGE, from, to);
            const long at =
                memo->SendScintilla(S::SCI_SEARCHINTARGET, what.size(), what.constData());
            if (at >= 0) {
                found = true;
                const long matchEnd = memo->SendScintilla(S::SCI_GETTARGETEND);
                // The second value becomes the caret, which thus ends on the far side of the match
                // in the direction of the search, and SCI_SCROLLCARET brings that side into view.
                if (ABackwards)
                    memo->SendScintilla(S::SCI_SETSEL, matchEnd, at);
                else
                    memo->SendScintilla(S::SCI_SETSEL, at, matchEnd);
                memo->SendScintilla(S::SCI_SCROLLCARET);
            }
        }
        if (!found) {
            QApplication::beep();
            // The selection shrinks to the edge the search started from. The caret is placed
            // before its position is stored with the message, because UpdateStatusBar keeps the
            // message just as long as the two agree.
            const long at = ABackwards ? selStart : selEnd;
            memo->SendScintilla(S::SCI_SETSEL, at, at);
            FStatus[2]->setText(QStringLiteral("Text not found"));
            FSearchMessageAt = memo->SendScintilla(S::SCI_GETCURRENTPOS);
        }
    } catch (...) {
        FStatus[2]->setText(QStringLiteral("Search failed with unknown error."));
        FSearchMessageAt = memo->SendScintilla(S::SCI_GETCURRENTPOS);
    }
}

// Converts a file to the VEXA format in four steps: ask for file and format, find or open its
// page, convert the page's lines, and save the result or show it on a new page. The input page
// itself is not changed.
void TEditorForm::ConvertActionExecute()
{
    TInnerForm *active = ActivePageForm();
    const QString proposed = active ? active->FileName : QString();
    TFormatConvertOptDlg dialog(this);
    if (!proposed.isEmpty())
        dialog.SetInputFileName(proposed);
    if ((ExecDialog ? ExecDialog(&dialog) : dialog.exec()) != QDialog::Accepted)
        return;
    const QString input = dialog.InputFileName();
    const int code = dialog.FormatCode();
    // The dialog's code 0 means that no format is known, so it must not reach the cast to
    // TImportFormatType.
    if (code == 0) {
        MessageSink().ShowWarning(QStringLiteral("Unknown input file type to import."), 0);
        return;
    }
    // A page that already shows the file is the source, so its edits count even if they are not
    // saved yet. The names must match exactly; another spelling of the same path opens the file
    // again.
    TInnerForm *source = nullptr;
    for (int i = 0; i < PageControl1->count() && !source; ++i)
        if (PageForm(i)->FileName == input)
            source = PageForm(i);
    if (!source) {
        if (!QFileInfo(input).isFile()) {
            MessageSink().ShowWarning(
                QStringLiteral("File [") + input + QStringLiteral("] doesn't exist!"), 0);
            return;
        }
        OpenFile(input, 0, 0);
        // OpenFile reports nothing back. Its new page is the active one, and it received a file
        // name just if the loading worked.
        source = ActivePageForm();
        // A file the editor could not show is not converted either.
        if (!source || source->FileName != input.trimmed())
            return;
    }
    TFormatConvertToVexa converter(source->Lines(), TImportFormatType(code));
    converter.SetFileName(input);
    // The pointer is not deleted here and is used while converter is still in scope. A null result
    // means failure, and ErrorLine above 0 then says where.
    const QStringList *lines = converter.Convert();
    if (!lines) {
        if (converter.ErrorLine() > 0)
            MessageSink().ShowError(QStringLiteral("Error: Conversion failed at line (") +
                                        QString::number(converter.ErrorLine()) +
                                        QStringLiteral(")"),
                                    0);
        else
            MessageSink().ShowError(QStringLiteral("Sorry.  The file conversion failed!"), 0);
        return;
    }
    const QString output = SaveFileDialog()(this, QStringLiteral("*.vex"), QString());
    bool saved = false;
    if (!output.isEmpty()) {
        try {
            TReplacingFileWrite write(output);
            write.WriteAll((lines->join(u'\n') + u'\n').toUtf8());
            write.Commit();
            // Reached after Commit has returned. A cancelled dialog or a failed write leaves saved
            // false, and the converted lines go to a new page below, so the work is not lost.
            saved = true;
        } catch (const EVexaError &E) {
            MessageSink().ShowError(E.message(), 0);
        }
    }
    if (saved) {
        OpenFile(output, 0, 0);
    } else {
        TInnerForm *page = AddPage();
        page->SetLines(*lines);
        page->SetModified(true);
        MemoStatusChange();
    }
    MessageSink().ShowInformation(
        windowTitle(),
        QStringLiteral("File conversion complete.  Please note that a data file may not be in "
                       "the exact format that VEXA expects for importing. Therefore, you must "
                       "check the converted results carefully on the screen before proceeding "
                       "further."));
}

// Opens files dropped on a page, as its OnFileDrop calls this. The pages get the file's name, so
// Save writes back to the dropped file, unlike the pages made by dropEvent. Folders and missing
// files are skipped, and an exception that LoadIntoPage does not handle ends the whole round.
void TEditorForm::FileDropNotify(const QStringList &AFiles)
{
    try {
        for (const QString &file : AFiles) {
            if (!QFileInfo(file).isFile())
                continue;
            TInnerForm *page = AddPage();
            if (LoadIntoPage(page, file))
                page->SetFileName(file);
            SetTabCaption(page, QFileInfo(page->FileName).fileName());
        }
    } catch (const std::exception &E) {
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()), 0);
    }
    UpdateActionStates(true);
}

void TEditorForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    // Qt sends the later drop event just to a widget that has accepted the enter event.
    if (AEvent->mimeData()->hasUrls())
        AEvent->acceptProposedAction();
}

// Opens files dropped on the window itself. Their text comes in through OpenStrings, so the new
// pages carry the file's name as a title but no file name, and the first save asks where to write.
void TEditorForm::dropEvent(QDropEvent *AEvent)
{
    try {
        for (const QUrl &url : AEvent->mimeData()->urls()) {
            const QString file = url.toLocalFile();
            if (file.isEmpty() || !QFileInfo(file).isFile())
                continue;
            // A page outside the tab control does the reading, so a file that fails to load leaves
            // no empty tab behind.
            TInnerForm probe;
            if (!LoadIntoPage(&probe, file))
                continue;
            OpenStrings(probe.Lines(), QFileInfo(file).fileName(), true);
        }
    } catch (const std::exception &E) {
        MessageSink().ShowError(
            QStringLiteral("Oh no! An error has occurred: ") + QString::fromUtf8(E.what()), 0);
    }
    AEvent->acceptProposedAction();
}

void TEditorForm::FormHelp()
{
    // The number is the help context that HelpAction carries; the fixed topic is used when no
    // topic is mapped to it.
    QString topic = MapHelpContextToTopic(5000);
    if (topic.trimmed().isEmpty())
        topic = QStringLiteral("Text_Editor.htm");
    if (!ShowContextHelp(topic))
        MessageSink().ShowError(
            QStringLiteral("Oh no! Failed to initialize the help browser: ") + topic, 0);
}

bool TEditorForm::event(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::WindowActivate) {
        NotifyWindowOpened(this);
        // An editor brought to the front without pages gets a blank one, unless ShowTextEditor was
        // told otherwise by a caller about to add its own.
        if (PageControl1->count() == 0 && OpenBlankPageWhenEmpty)
            AddPage();
    }
    return QMainWindow::event(AEvent);
}

// Decides whether the window may close and closes pages on the way. Without changes it agrees at
// once; for one changed page it asks about that page; for several it first asks a general
// question, unless the remembered setting says not to. Closing is true meanwhile, which silences
// UpdateActionStates.
bool TEditorForm::FormClose()
{
    Closing = true;
    const int modified = CountModifiedPages();
    if (modified > 1) {
        const QString setting = QStringLiteral("Always close Text Editor without warning.");
        bool checked = false;
        QString value;
        GetYesNoSetting(setting, checked, value);
        bool abort = false;
        if (!checked) {
            const TQuestionAnswer answer = UserQuestions().AskWithCheckBox(
                windowTitle(), QStringLiteral("Closing Editor"), setting, checked, false);
            abort = answer != TQuestionAnswer::Yes;
            SetYesNoSetting(setting, checked, QStringLiteral("-1"));
        } else {
            SetYesNoSetting(setting, checked, QStringLiteral("0"));
        }
        if (!abort)
            for (int i = PageControl1->count() - 1; i >= 0; --i) {
                // CloseActivePage works on the page in front, so each page is brought there first.
                // Going from the last index down keeps the indexes of the remaining pages
                // unchanged.
                PageControl1->setCurrentIndex(i);
                if (!CloseActivePage())
                    break;
            }
    } else if (modified == 1) {
        for (int i = 0; i < PageControl1->count(); ++i)
            if (PageForm(i)->IsModified()) {
                // Brings the changed page forward, so the user sees the text the question is
                // about.
                PageControl1->setCurrentIndex(i);
                break;
            }
        CloseActivePage();
    }
    // What counts is whether a changed page is left, not what was answered. If the user closes one
    // of three changed pages and cancels at the next, two remain and the window stays open with
    // them.
    if (CountModifiedPages() == 0)
        return true;
    Closing = false;
    UpdateActionStates(true);
    return false;
}

// Ignoring the event keeps the window open when FormClose refuses.
void TEditorForm::closeEvent(QCloseEvent *AEvent)
{
    if (!FormClose()) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    // The deletion below waits for the event loop. Until then GEditor would still be set, and
    // ShowTextEditor would hand out a window that is about to go, so it is cleared now.
    if (GEditor == this)
        GEditor.clear();
    // The form is still inside its own event handler, where a direct delete would pull the object
    // away from under the running code.
    deleteLater();
}

TEditorForm *TextEditorWindow()
{
    return GEditor.data();
}

// Gives the editor window, making it if there is none, and brings it to the front. Callers that
// will add a page themselves pass false, or an empty Untitled page would stand beside theirs.
TEditorForm *ShowTextEditor(bool AOpenBlankPageWhenEmpty)
{
    if (!GEditor)
        GEditor = new TEditorForm(nullptr);
    // Set before show and raise, because the activation they cause runs TEditorForm::event, which
    // reads this flag.
    GEditor->OpenBlankPageWhenEmpty = AOpenBlankPageWhenEmpty;
    // A minimized editor would take new text without the user seeing it.
    GEditor->setWindowState(GEditor->windowState() & ~Qt::WindowMinimized);
    GEditor->show();
    GEditor->raise();
    if (GEditor->PageCount() == 0 && AOpenBlankPageWhenEmpty)
        GEditor->AddPage();
    return GEditor.data();
}

void ShowFormatConverter()
{
    TEditorForm *editor = ShowTextEditor(false);
    editor->show();
    editor->ConvertActionExecute();
}

TEditorForm *OpenStringsInTextEditor(const QStringList &AStrings, const QString &ATitle,
                                     bool AFocus)
{
    TEditorForm *editor = ShowTextEditor(false);
    editor->OpenStrings(AStrings, ATitle, AFocus);
    return editor;
}

// The window appears even when the file does not exist: OpenFile then adds no page, and the
// returned editor may be empty.
TEditorForm *OpenFileInTextEditor(const QString &AFileName, int ALine, int AColumn)
{
    TEditorForm *editor = ShowTextEditor(false);
    editor->OpenFile(AFileName, ALine, AColumn);
    return editor;
}

// Asks for a file name until it is a new one or the user agrees to overwrite. An empty result
// means the user gave up, and callers must then write nothing.
QString AskForSaveFileNameFrom(const QString &AFileName, const QString &AProposed,
                               const QStringList &AFilters)
{
    Q_UNUSED(AFileName);
    QStringList filters;
    for (const QString &entry : AFilters) {
        const qsizetype eq = entry.indexOf(u'=');
        const QString name = (eq < 0 ? entry : entry.left(eq)).trimmed();
        const QString pattern = (eq < 0 ? QString() : entry.mid(eq + 1)).trimmed();
        // Rewrites an entry for Qt: "Newick=*.nwk;*.tre" becomes "Newick (*.nwk *.tre)". The
        // finished entries are joined by ";;", as Qt's file dialogs expect.
        filters << name + QStringLiteral(" (") + pattern.split(u';').join(u' ') + u')';
    }
    const QString filter = filters.join(QStringLiteral(";;"));
    QWidget *owner = QApplication::activeWindow();
    // A page of a known format (a Newick export) is saved by the rule of
    // every save dialog; plain text as typed.
    const QStringList extensions = SaveExtensionsOfName(AProposed);
    // SavedFileName may change the typed name, so it runs before the test for an existing file;
    // the question then concerns the name that will be written.
    QString chosen = SavedFileName(SaveFileDialog()(owner, AProposed, filter), extensions);
    while (!chosen.isEmpty() && QFileInfo::exists(chosen)) {
        switch (UserQuestions().AskYesNoCancel(
            NamingTheFile(QStringLiteral("That file exists. Shall we overwrite it?"), chosen))) {
        case TQuestionAnswer::Yes:
            return chosen;
        case TQuestionAnswer::Cancel:
            return QString();
        case TQuestionAnswer::No:
            // After No the dialog opens again with the refused name as its proposal, and the new
            // answer goes through the same test.
            chosen = SavedFileName(SaveFileDialog()(owner, chosen, filter), extensions);
            break;
        }
    }
    return chosen;
}

QString AskForSaveFileName(const QString &AFileName, const QStringList &AFilters)
{
    return AskForSaveFileNameFrom(AFileName, QString(), AFilters);
}

// Replaces the function that asks for save names and returns the former one, so a caller can put
// it back afterwards. An empty argument restores the default dialog, which keeps the stored
// function callable.
TSaveFileDialog SetSaveFileDialog(TSaveFileDialog ADialog)
{
    TSaveFileDialog previous = SaveFileDialog();
    SaveFileDialog() = ADialog ? std::move(ADialog) : TSaveFileDialog(DefaultSaveDialog);
    return previous;
}

void InstallTextEditor()
{
    // The hooks keep a pointer to this object, so it must outlive the call; being static, it does.
    static TEditorHook hook;
    // Starts from the hooks already set and changes one field, so that those installed by others
    // stay in place.
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.TextEditor = &hook;
    SetDataOpenHooks(hooks);
}
