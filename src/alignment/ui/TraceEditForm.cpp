/*
 * Runs the trace window: it builds actions, menus and two zoom sliders around one TTraceEdit, then
 * opens, saves, exports, searches, prints and hands traces on. Commands pass through Run, which
 * shows a raised error and then calls ActionUpdate, so enabled states, ticks and sliders are
 * recomputed from the edit control instead of being kept separately. Dialogs are reached through
 * replaceable function members, and an empty one counts as a cancelled dialog. Windows live on the
 * heap and delete themselves once closed; the entry points at the end return null when no trace
 * was loaded.
 */
#include "alignment/ui/TraceEditForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "app/HelpFiles.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Passed along with this window's error messages, and mapped to the topic that the F1 action
// shows.
constexpr int HelpContext = 2026;

// Double semicolons separate the entries, as Qt's file dialogs expect; the patterns of one entry
// are separated by spaces.
const char *const OpenFilter = "ABI File (*.abi *.ab1);;Staden File (*.scf);;All Files (*)";
const char *const SaveFilter = "SCF files (*.scf);;All files (*)";
const char *const ExportFilter = "FASTA files (*.fas *.fst *.fta *.fasta);;All files (*)";

void Tell(const QString &AText)
{
    MessageSink().ShowInformation(VexaCaption(QStringLiteral("Trace Data Viewer/Editor")), AText);
}

// The file named, and why it is no trace.
QString InvalidFileText(const QString &AFileName)
{
    return QStringLiteral("Invalid file format. '") + QFileInfo(AFileName).fileName() +
           QStringLiteral("' file could not be opened. ") + TTraceData::NotATraceReason(AFileName) +
           QStringLiteral("\n\nFile: ") + QDir::toNativeSeparators(AFileName);
}

} // namespace

// The function-local static is built on the first call and shared by all trace windows, so a link
// set through the returned reference takes effect in windows already open.
TTraceEditorLinks &TraceEditorLinks()
{
    static TTraceEditorLinks links;
    return links;
}

QString TraceEditorCaption(const QString &AFileName)
{
    return QStringLiteral("TraceEditor (") + AFileName + QLatin1Char(')');
}

// The build order matters: CreateActions captures FTraceEdit, CreateMenus and CreateToolBar look
// actions up by name, and CreateToolBar makes the horizontal slider that the connections and the
// final ActionUpdate use.
TTraceEditForm::TTraceEditForm(QWidget *AParent) : QMainWindow(AParent)
{
    // An accepted close deletes the window, so code that has shown one must not delete it as well,
    // nor keep its pointer past the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TTraceEditForm"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Trace Data Viewer/Editor"));
    setMinimumSize(665, 246);
    resize(665, 246);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The tool bar shares its line with the zoom slider and gives way to it:
    // buttons that do not fit move to the bar's extension menu, the slider
    // stays in sight at the smallest window size.
    FToolPanel = new QHBoxLayout;
    FToolPanel->setContentsMargins(0, 0, 0, 0);
    column->addLayout(FToolPanel);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    column->addLayout(row, 1);
    FTraceEdit = new TTraceEdit(central);
    FTraceEdit->setObjectName(QStringLiteral("TraceEdit"));
    FTraceEdit->EditEnabled = true;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);
    FTraceEdit->setFont(font);
    row->addWidget(FTraceEdit, 1);
    FVertTrackBar = new QSlider(Qt::Vertical, central);
    FVertTrackBar->setObjectName(QStringLiteral("VertTrackBar"));
    // Position p stands for the vertical scale (11 - p) * 0.5, so 1 to 10 covers 5.0 down to 0.5,
    // and the starting value 9 matches the control's initial scale of 1.0.
    FVertTrackBar->setRange(1, 10);
    FVertTrackBar->setValue(9);
    FVertTrackBar->setInvertedAppearance(true); // position 1 at the top
    FVertTrackBar->setTickPosition(QSlider::TicksLeft);
    FVertTrackBar->setToolTip(QStringLiteral("Control wave height"));
    row->addWidget(FVertTrackBar);
    setCentralWidget(central);
    // Without the test, a state with neither selection nor cursor (both -1) would make ShowCursor
    // take trace x 0 as its target and scroll the view to the start.
    FTraceEdit->OnMoved = [this] {
        if (FTraceEdit->SelStart() >= 0 || FTraceEdit->CursorX() >= 0)
            ShowCursor();
        ActionUpdate();
    };
    FTraceEdit->OnChange = [this] { ActionUpdate(); };

    CreateActions();
    CreateMenus();
    CreateToolBar();
    statusBar();
    // Connected after the sliders got their starting values, so setting those did not run the
    // handlers.
    connect(FHorzTrackBar, &QSlider::valueChanged, this, &TTraceEditForm::HorzTrackBarChange);
    connect(FVertTrackBar, &QSlider::valueChanged, this, &TTraceEditForm::VertTrackBarChange);

    AskOpenFileNames = [this](const QString &AFolder) {
        return QFileDialog::getOpenFileNames(this, QStringLiteral("Open"), AFolder,
                                             QLatin1String(OpenFilter));
    };
    AskSaveFileName = [this](const TSaveFileRequest &ARequest) {
        // The leading :: picks the free function; the plain name would find the member being
        // assigned here.
        return ::AskSaveFileName(this, ARequest);
    };
    AskQuery = [this](QString &AQuery) {
        bool ok = false;
        const QString text = QInputDialog::getText(this, QStringLiteral("Find"),
                                                   QStringLiteral("Enter the sequence to search"),
                                                   QLineEdit::Normal, AQuery, &ok);
        // The caller's query changes on OK alone; a cancelled prompt leaves it as it was passed
        // in.
        if (ok)
            AQuery = text;
        return ok;
    };
    AskPrinter = [this](QPrinter &APrinter) {
        QPrintDialog dialog(&APrinter, this);
        return dialog.exec() == QDialog::Accepted;
    };
    AskSaveOnClose = [] {
        return UserQuestions().AskYesNoCancel(
            QStringLiteral("Closing Trace Editor. Do you wish to save the data to file?"));
    };
    NewEditor = [] { return NewTraceEditor(); };
    AskInsertIntoProtein = [this] {
        // Ignore goes ahead with the insertion; any other way of leaving the box counts as no.
        return QMessageBox::warning(this, windowTitle(),
                                    QStringLiteral("You are inserting DNA data in protein data."),
                                    QMessageBox::Cancel | QMessageBox::Ignore) ==
               QMessageBox::Ignore;
    };
    ActionUpdate();
}

// Counterpart of NotifyWindowOpened in showEvent. It also runs for windows deleted before they
// were ever shown, such as one whose file could not be loaded.
TTraceEditForm::~TTraceEditForm()
{
    NotifyWindowClosed(this);
}

// The name serves as object name and as the key in FActions, which the menus, the tool bar and
// ActionUpdate rely on, so it has to be unique and match their lists. An empty shortcut or hint
// means none is set.
QAction *TTraceEditForm::AddAction(const char *AName, const char *ACaption, const char *AShortcut,
                                   const char *AHint)
{
    auto *action = new QAction(QString::fromUtf8(ACaption), this);
    action->setObjectName(QLatin1String(AName));
    if (*AShortcut)
        action->setShortcut(QKeySequence(QLatin1String(AShortcut)));
    if (*AHint) {
        action->setToolTip(QLatin1String(AHint));
        action->setStatusTip(QLatin1String(AHint));
    }
    // Attaching the action to the window itself makes its shortcut work whether or not a menu or
    // the tool bar also holds it.
    addAction(action);
    FActions.insert(QLatin1String(AName), action);
    return action;
}

// Common wrapper for the action handlers. Qt does not support exceptions that leave a slot and
// pass through its event loop, so they end here as messages. ActionUpdate runs after success and
// failure alike, since a command that failed may still have changed something.
void TTraceEditForm::Run(const std::function<void()> &ACommand)
{
    try {
        ACommand();
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), HelpContext);
    } catch (const std::exception &E) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error has occurred: ") +
                                    QString::fromUtf8(E.what()),
                                HelpContext);
    }
    ActionUpdate();
}

void TTraceEditForm::CreateActions()
{
    const auto on = [this](QAction *AAction, std::function<void()> AHandler) {
        // The handler is copied into the connection, because the function object passed in is gone
        // by the time the action is triggered.
        connect(AAction, &QAction::triggered, this, [this, AHandler] { Run(AHandler); });
    };
    TTraceEdit *t = FTraceEdit;
    // NewEditor opens the file dialog itself and returns null when no trace was loaded, in which
    // case there is nothing to show.
    on(AddAction("ActionOpenNewWindow", "Open File in New Window", "", "Open file in a new window"),
       [this] {
           if (TTraceEditForm *window = NewEditor ? NewEditor() : nullptr)
               window->show();
       });
    on(AddAction("ActionOpen", "Open File", "Ctrl+O", "Open ABI or Staden file"),
       [this] { ActionOpenExecute(); });
    on(AddAction("ActionSave", "Save File", "Ctrl+S", "Save as Staden file"),
       [this] { ActionSaveExecute(); });
    on(AddAction("ActionPrint", "Print", "Ctrl+P", "Print unmarked trace data."),
       [this] { ActionPrintExecute(); });
    on(AddAction("ActionSend", "Add to AlnExplorer", "Ctrl+A",
                 "Add unmasked sequence to Alignment Explorer"),
       [this] { ActionSendExecute(); });
    on(AddAction("ActionExport", "Export FASTA File", "Ctrl+E"), [this] { ActionExportExecute(); });
    // Run still calls ActionUpdate after close(); that works because Qt defers the deletion of a
    // window with WA_DeleteOnClose to the event loop.
    on(AddAction("ActionExit", "Exit"), [this] { close(); });
    // An undone edit may lie outside the view, so the view is scrolled to the cursor or selection
    // afterwards.
    on(AddAction("ActionUndo", "Undo", "Ctrl+Z", "Undo the last edit action"), [this, t] {
        t->Undo();
        ShowCursor();
    });
    on(AddAction("ActionCopyFASTA", "FASTA format", "Ctrl+B",
                 "Copy unmasked sequence and its name to Clipboard in FASTA format"),
       [t] { t->CopyFASTAToClipboard(); });
    on(AddAction("ActionCopyText", "Plain Text", "Ctrl+C", "Copy unmasked sequence to Clipboard"),
       [t] {
           // A selection length of 1 is the control's default and marks a position rather than a
           // range, so it copies the whole unmasked sequence; from two bases on, the selection
           // itself is copied.
           if (t->SelLength() < 2)
               t->CopyTextToClipboard();
           else
               t->CopySelectionToClipboard();
       });
    on(AddAction("ActionCopyImage", "Trace Image in Window"), [this] { ActionCopyImageExecute(); });
    on(AddAction("ActionMaskLeft", "Mask Upstream", "", "Mask upstream of the cursor"),
       [t] { t->MaskLeft(); });
    on(AddAction("ActionMaskRight", "Mask Downstream", "", "Mask downstream of the cursor"),
       [t] { t->MaskRight(); });
    on(AddAction("ActionClearMask", "Clear Mask", "", "Clear masked area"),
       [t] { t->ClearMask(); });
    on(AddAction("ActionReverse", "Reverse Complement", "", "Reverse complement sequence"),
       [t] { t->ReverseComplement(); });
    on(AddAction("ActionFind", "Find", "Ctrl+F",
                 "Find the first position of the specified sequence."),
       [this] { ActionFindExecute(); });
    on(AddAction("ActionFindNext", "Find Next", "F3",
                 "Find the next specified sequence from cursor"),
       [this] { ActionFindNextExecute(false); });
    on(AddAction("ActionFindPrev", "Find Previous", "Shift+F3",
                 "Find the previous specified sequence from cursor"),
       [this] { ActionFindNextExecute(true); });
    // Searches for a fixed N without touching Query, so Find Next keeps its own search text.
    // Finding no further N leaves the view in place and shows no message.
    on(AddAction("ActionNextN", "Next N", "Ctrl+N", "Jump to next N site from cursor"), [this, t] {
        if (t->FindNext(QStringLiteral("N")))
            ShowCursor();
    });
    on(AddAction("ActionFindInFile", "Open New File and Find", "",
                 "Find the specified sequence in a separate file."),
       [this] { ActionFindInFileExecute(); });
    on(AddAction("ActionBLAST", "Do BLAST Search", "",
                 "Do BLAST search for the specified sequence."),
       [this] { ActionBLASTExecute(); });
    on(AddAction("ActionFont", "Font", "", "Select font for sequence"), [this, t] {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, t->font(), this);
        if (ok) {
            t->setFont(font);
            // The per-sample points depend on the font height, so they have to be recomputed
            // before the repaint or the curves would keep the old layout.
            t->UpdatePoints();
            t->viewport()->update();
        }
    });
    const struct
    {
        const char *Name, *Caption;
        int Width;
    } widths[] = {{"ActionThinLine", "1 pixel", 1},
                  {"ActionThickLine", "2 pixels", 2},
                  {"ActionThickerLine", "3 pixels", 3}};
    for (const auto &w : widths) {
        QAction *action = AddAction(w.Name, w.Caption);
        // Triggering a checkable action flips its tick, so choosing the current width again would
        // clear it; the ActionUpdate in Run then sets all three ticks from the real line width.
        action->setCheckable(true);
        // Copied out of the table because the table is local to this function while the handler
        // runs long after it has returned.
        const int width = w.Width;
        on(action, [t, width] { t->SetLineWidth(width); });
    }
    on(AddAction("ActionHelpContents", "&Contents", "F1"), [] {
        if (!ShowContextHelp(MapHelpContextToTopic(HelpContext).trimmed()))
            MessageSink().ShowWarning(
                QStringLiteral("The help window of VEXA is not open, so help cannot be shown."),
                HelpContext);
    });
}

// Menus are lists of action names, where an empty string stands for a separator. The actions must
// exist before this runs.
void TTraceEditForm::CreateMenus()
{
    const auto menu = [this](const char *AName, const char *ACaption) {
        QMenu *m = menuBar()->addMenu(QLatin1String(ACaption));
        m->setObjectName(QLatin1String(AName));
        FMenus.insert(QLatin1String(AName), m);
        return m;
    };
    const auto add = [this](QMenu *AMenu, std::initializer_list<const char *> AItems) {
        for (const char *item : AItems) {
            if (!*item) {
                AMenu->addSeparator();
                continue;
            }
            QAction *action = Action(QLatin1String(item));
            if (QLatin1String(item) == QLatin1String("ActionSend")) {
                // The menu spells out what the tool bar abbreviates.
                auto *full = AMenu->addAction(QStringLiteral("Add to Alignment Explorer"));
                full->setObjectName(QStringLiteral("ActionSendMenuItem"));
                // The menu entry is an action of its own, so that it can carry a longer text. It
                // forwards its trigger to the real action and follows that one's enabled state
                // through the changed signal; the first ActionUpdate, which runs after the menus
                // are built, brings the two into line.
                connect(full, &QAction::triggered, action, &QAction::trigger);
                connect(action, &QAction::changed, full,
                        [full, action] { full->setEnabled(action->isEnabled()); });
                continue;
            }
            AMenu->addAction(action);
        }
    };
    add(menu("DataMenu", "Data"), {"ActionOpenNewWindow", "ActionOpen", "", "ActionSave",
                                   "ActionPrint", "ActionSend", "ActionExport", "", "ActionExit"});
    QMenu *edit = menu("EditMenu", "Edit");
    add(edit, {"ActionUndo", ""});
    QMenu *copy = edit->addMenu(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("CopyMenu"));
    copy->setToolTip(QStringLiteral("Copy sequence to Clipboard"));
    FMenus.insert(QStringLiteral("CopyMenu"), copy);
    add(copy, {"ActionCopyFASTA", "ActionCopyText", "", "ActionCopyImage"});
    add(edit, {"ActionMaskLeft", "ActionMaskRight", "", "ActionReverse"});
    add(menu("SearchMenu", "Search"), {"ActionFind", "ActionFindNext", "ActionFindPrev", "",
                                       "ActionNextN", "", "ActionFindInFile", "ActionBLAST"});
    // Changes the text the menu shows; the tool bar shows the icon text instead, which
    // CreateToolBar sets to the longer wording.
    Action(QStringLiteral("ActionFindInFile"))->setText(QStringLiteral("Find in File"));
    QMenu *display = menu("DisplayMenu", "Display");
    add(display, {"ActionFont"});
    QMenu *width = display->addMenu(QStringLiteral("Line Width"));
    width->setObjectName(QStringLiteral("LineWidthMenu"));
    FMenus.insert(QStringLiteral("LineWidthMenu"), width);
    add(width, {"ActionThinLine", "ActionThickLine", "ActionThickerLine"});
    add(menu("HelpMenu", "Help"), {"ActionHelpContents"});
}

void TTraceEditForm::CreateToolBar()
{
    FToolBar = new QToolBar(QStringLiteral("ToolBar"), centralWidget());
    FToolBar->setObjectName(QStringLiteral("ToolBar"));
    FToolBar->setMovable(false);
    // Text-only buttons take their label from the action's icon text, which is why two actions
    // below get one that differs from their menu text.
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const char *item : {"ActionOpenNewWindow", "ActionOpen", "ActionSave", "ActionPrint",
                             "ActionSend", "", "ActionUndo", "ActionMaskLeft", "ActionMaskRight",
                             "ActionReverse", "", "ActionFind", "ActionFindNext", "ActionFindPrev",
                             "ActionNextN", "", "ActionFindInFile", "ActionBLAST"}) {
        if (*item)
            FToolBar->addAction(Action(QLatin1String(item)));
        else
            FToolBar->addSeparator();
    }
    Action(QStringLiteral("ActionFindInFile"))
        ->setIconText(QStringLiteral("Open New File and Find"));
    Action(QStringLiteral("ActionBLAST"))->setIconText(QStringLiteral("BLAST"));
    FHorzTrackBar = new QSlider(Qt::Horizontal, centralWidget());
    FHorzTrackBar->setObjectName(QStringLiteral("HorzTrackBar"));
    // Position p stands for the horizontal scale p * 0.25, so the range covers 0.25 to 2.5 and the
    // starting value 4 matches the control's initial scale of 1.0.
    FHorzTrackBar->setRange(1, 10);
    FHorzTrackBar->setValue(4);
    FHorzTrackBar->setMinimumWidth(123);
    FHorzTrackBar->setMaximumWidth(151);
    FHorzTrackBar->setToolTip(QStringLiteral("Control wave length"));
    // The stretch factor gives spare width to the tool bar, while the slider stays between its
    // minimum and maximum width.
    FToolPanel->addWidget(FToolBar, 1);
    FToolPanel->addWidget(FHorzTrackBar);
    FToolPanel->addStretch(0);
}

// Derives the whole state of actions and sliders from the edit control and Query. It is called
// after each command, each reported move and each edit, so it must stay free of side effects on
// the trace or the view.
void TTraceEditForm::ActionUpdate()
{
    const TTraceEdit &t = *FTraceEdit;
    const TTraceData *d = t.Data();
    const bool data = d != nullptr;
    // Masking works from the selected position, so the two mask actions need a selection start and
    // not just a loaded trace.
    const bool selected = data && t.SelStart() >= 0;
    for (const char *name :
         {"ActionSave", "ActionPrint", "ActionSend", "ActionExport", "ActionCopyFASTA",
          "ActionCopyText", "ActionCopyImage", "ActionReverse", "ActionFind", "ActionNextN",
          "ActionBLAST", "ActionFont", "ActionThinLine", "ActionThickLine", "ActionThickerLine"})
        Action(QLatin1String(name))->setEnabled(data);
    Action(QStringLiteral("ActionUndo"))->setEnabled(data && !t.UndoList().IsEmpty());
    Action(QStringLiteral("ActionMaskLeft"))->setEnabled(selected);
    Action(QStringLiteral("ActionMaskRight"))->setEnabled(selected);
    Action(QStringLiteral("ActionClearMask"))
        ->setEnabled(data && (d->LeftClip > 0 || d->RightClip < d->NoOfBases - 1));
    // These two repeat the last query and ask for nothing, so they stay disabled until a search
    // has left one.
    Action(QStringLiteral("ActionFindNext"))->setEnabled(data && !Query.isEmpty());
    Action(QStringLiteral("ActionFindPrev"))->setEnabled(data && !Query.isEmpty());
    // The selected bases become the query in the other window, so a mere cursor position of length
    // 1 is not enough.
    Action(QStringLiteral("ActionFindInFile"))->setEnabled(t.SelStart() >= 0 && t.SelLength() > 1);
    Action(QStringLiteral("ActionThinLine"))->setChecked(t.LineWidth() == 1);
    Action(QStringLiteral("ActionThickLine"))->setChecked(t.LineWidth() == 2);
    Action(QStringLiteral("ActionThickerLine"))->setChecked(t.LineWidth() == 3);
    FHorzTrackBar->setEnabled(data);
    FVertTrackBar->setEnabled(data);
    // Setting the sliders from the scales must not run the track bar handlers, which would change
    // the scale and scroll position in turn.
    const QSignalBlocker h(FHorzTrackBar), v(FVertTrackBar);
    // Inverse of the handlers' formulas: scale 1.0 gives position 4 here and 11 - 2 = 9 on the
    // vertical slider.
    FHorzTrackBar->setValue(int(t.HorzScale() * 4));
    FVertTrackBar->setValue(11 - int(t.VertScale() * 2));
}

// ---- Files ---------------------------------------------------------------------------------

bool TTraceEditForm::OpenFile(const QString &AFileName)
{
    // A false result means the file is no trace, and the one shown before stays with its caption.
    // Read errors are raised instead and left to the caller.
    if (!FTraceEdit->LoadFromFile(AFileName)) {
        ShowWarningMessage(InvalidFileText(AFileName));
        return false;
    }
    ShowFileInCaption();
    ActionUpdate();
    return true;
}

// Does nothing without a trace or file name. The folder it remembers is where the next open dialog
// starts and where a first save is proposed.
void TTraceEditForm::ShowFileInCaption()
{
    const TTraceData *d = FTraceEdit->Data();
    if (!d || d->FileName.isEmpty())
        return;
    setWindowTitle(TraceEditorCaption(d->FileName));
    FOpenFolder = QFileInfo(d->FileName).absolutePath();
}

// With several files chosen, the last one goes into this window and each earlier one into a new
// window: of three files, two open new windows and the third loads here.
void TTraceEditForm::ActionOpenExecute()
{
    const QStringList files = AskOpenFileNames ? AskOpenFileNames(FOpenFolder) : QStringList();
    for (int i = 0; i < files.size(); ++i) {
        const bool last = i == files.size() - 1;
        TTraceEditForm *target = last ? this : new TTraceEditForm(parentWidget());
        bool loaded = false;
        // Caught per file, so that one unreadable file does not keep the remaining ones from being
        // opened.
        try {
            loaded = target->OpenFile(files[i]);
        } catch (const EVexaError &E) {
            MessageSink().ShowError(E.message(), HelpContext);
        }
        if (loaded) {
            target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
            target->show();
        } else if (!last) {
            // A new window that got no trace was never shown, so nothing else would free it. This
            // window is left alone even when its file failed; NewTraceEditor deals with an empty
            // one.
            delete target;
        }
    }
}

// Returns true when the file has been written, and false without a trace, on cancel or on a failed
// write. closeEvent depends on this to decide whether the window may go.
bool TTraceEditForm::SaveWithDialog()
{
    TTraceData *d = FTraceEdit->Data();
    if (!d)
        return false;
    // The name of the last successful save comes first; otherwise the sample name with .scf in the
    // folder of the opened file is proposed.
    QString proposed = FSaveName;
    if (proposed.isEmpty()) {
        const QString folder =
            FOpenFolder.isEmpty() ? QFileInfo(d->FileName).absolutePath() : FOpenFolder;
        proposed = QDir(folder).filePath(d->SampleName + QStringLiteral(".scf"));
    }
    TSaveFileRequest request{QStringLiteral("Save As"), proposed, QLatin1String(SaveFilter)};
    request.Extensions = SaveFormatExtensions(TSaveFormat::Scf);
    const QString chosen = AskSaveFileName ? AskSaveFileName(request) : QString();
    if (chosen.isEmpty())
        return false;
    // Errors are handled here and not left to Run, because closeEvent also calls this method,
    // outside Run, and needs a plain false.
    try {
        FTraceEdit->SaveToFile(chosen);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), HelpContext);
        return false;
    }
    FSaveName = chosen;
    setWindowTitle(TraceEditorCaption(chosen));
    return true;
}

void TTraceEditForm::ActionSaveExecute()
{
    SaveWithDialog();
}

void TTraceEditForm::ActionExportExecute()
{
    TTraceData *d = FTraceEdit->Data();
    if (!d)
        return;
    QString proposed = FExportName;
    if (proposed.isEmpty())
        proposed = QDir(QFileInfo(d->FileName).absolutePath())
                       .filePath(d->SampleName + QStringLiteral(".fas"));
    TSaveFileRequest request{QStringLiteral("Export FASTA File"), proposed,
                             QLatin1String(ExportFilter)};
    request.Extensions = SaveFormatExtensions(TSaveFormat::Fasta);
    const QString chosen = AskSaveFileName ? AskSaveFileName(request) : QString();
    if (chosen.isEmpty())
        return;
    // A failed export raises through to Run and skips the next line, so a name is proposed again
    // only after it has worked.
    FTraceEdit->ExportFASTA(chosen);
    FExportName = chosen;
}

void TTraceEditForm::ActionSendExecute()
{
    const TTraceData *d = FTraceEdit->Data();
    if (!d)
        return;
    // Owned here until AddSequence takes it over, so declining the protein question below frees it
    // on return.
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = d->SampleName;
    seq->SetSeqData(FTraceEdit->UnmaskedBases());
    seq->SourceInfo = d->FileName;
    TAlignEditMainForm *explorer = GetAlignEditMainForm(false);
    // Sequences go into the nucleotide page.
    if (explorer->PageControl1 && explorer->PageControl1->currentIndex() == 1)
        explorer->PageControl1->setCurrentIndex(0);
    // Without a DNA grid the user has to confirm first; an empty AskInsertIntoProtein counts as a
    // refusal.
    if (!explorer->DnaGrid().IsDNA() && (!AskInsertIntoProtein || !AskInsertIntoProtein()))
        return;
    explorer->DnaGrid().AddSequence(std::move(seq));
    explorer->ShowDataPages();
    explorer->setWindowState(explorer->windowState() & ~Qt::WindowMinimized);
    explorer->show();
    // Showing the explorer can bring it to the front, so this window is activated again before the
    // message appears.
    activateWindow();
    Tell(QStringLiteral("Sequence data added to AlnExplorer successfully."));
}

void TTraceEditForm::ActionBLASTExecute()
{
    if (!FTraceEdit->Data())
        return;
    // A selection of two or more bases is searched alone; otherwise the whole unmasked sequence is
    // sent.
    const QString query =
        FTraceEdit->SelLength() > 1 ? FTraceEdit->GetSelectedBases() : FTraceEdit->UnmaskedBases();
    // The search is supplied from outside through TraceEditorLinks; while it is unset, calling the
    // empty function would throw, so the user gets a message instead.
    if (!TraceEditorLinks().BlastSearch) {
        Tell(QStringLiteral("BLAST searches are not part of this version of VEXA yet."));
        return;
    }
    TraceEditorLinks().BlastSearch(query);
}

// ---- Search --------------------------------------------------------------------------------

void TTraceEditForm::ShowCursor()
{
    const TTraceEdit &t = *FTraceEdit;
    if (!t.Data())
        return;
    // The target is the peak of the last selected base: start 10 with length 5 gives base 14, held
    // to the last base of the trace. Without a selection it is the cursor, and an unset cursor of
    // -1 becomes 0.
    const int point =
        t.SelStart() >= 0
            ? t.BaseX(std::min(t.SelStart() + t.SelLength() - 1, t.Data()->NoOfBases - 1))
            : std::max(t.CursorX(), 0);
    const int w = t.ClientWidth();
    if (point > t.ScrollPos() && point < t.ScrollPos() + w)
        return;
    // Puts the target in the middle: a point at 1000 in a view 600 wide gives scroll position 700.
    // A target already in view returned above, so small moves do not make the view jump.
    FTraceEdit->SetScrollPos(point - w / 2);
}

void TTraceEditForm::ActionFindExecute()
{
    // A real selection replaces the stored query before the prompt, and stays there for Find Next
    // even if the prompt is cancelled.
    if (FTraceEdit->SelStart() >= 0 && FTraceEdit->SelLength() > 1)
        Query = FTraceEdit->GetSelectedBases();
    if (!AskQuery || !AskQuery(Query))
        return;
    if (FTraceEdit->FindFirst(Query))
        ShowCursor();
    else
        Tell(QStringLiteral("The query sequence was not found."));
}

void TTraceEditForm::ActionFindNextExecute(bool APrevious)
{
    if (Query.isEmpty())
        return;
    // Both directions start from the control's current position, so repeated calls walk from match
    // to match.
    if (APrevious ? FTraceEdit->FindPrevious(Query) : FTraceEdit->FindNext(Query))
        ShowCursor();
    else
        Tell(QStringLiteral("The query sequence was not found."));
}

void TTraceEditForm::ActionFindInFileExecute()
{
    const QString selected = FTraceEdit->GetSelectedBases();
    TTraceEditForm *window = NewEditor ? NewEditor() : nullptr;
    if (!window)
        return;
    // Places the other window directly below this one. An editor from NewTraceEditor has been
    // shown once already, so the show below does not shift it again.
    window->move(x(), y() + frameGeometry().height());
    window->show();
    // Has to be set before the search starts, since ActionFindExecute offers it in its prompt.
    window->Query = selected;
    window->ActionFindExecute();
}

// ---- Zoom, image and print -------------------------------------------------------------------

void TTraceEditForm::HorzTrackBarChange(int APosition)
{
    TTraceEdit &t = *FTraceEdit;
    // Nothing to do when the position already stands for the current scale; going on would only
    // move the view through rounding.
    if (APosition == int(std::lround(t.HorzScale() * 4)))
        return;
    const int w = t.ClientWidth();
    // The view's centre stays in place. A trace that ends left of it (the
    // whole trace fits the view) keeps its own middle there instead: the
    // view's centre would send the view to the trace's end.
    const int traceWidth = t.Data() ? int(t.Data()->NoOfSamples * t.HorzScale()) : w;
    int centre = t.ScrollPos() + w / 2;
    // Example: a trace 200 wide at scroll position 0 in a view 600 wide has the view's centre at
    // 300, past its end, so the trace's own middle at 100 is used.
    if (centre > traceWidth)
        centre = t.ScrollPos() + std::max(0, traceWidth - t.ScrollPos()) / 2;
    // Moves the centre to the new scale and goes back half a view. Scale 1.0, scroll position
    // 1000, width 600 and slider position 8 give 8 * 1300 * 0.25 - 300 = 2300. It divides by the
    // old scale, so it must be computed before SetHorzScale.
    const int offset = int(APosition * centre * 0.25 / t.HorzScale()) - w / 2;
    t.SetHorzScale(APosition * 0.25);
    t.SetScrollPos(offset);
}

// The slider runs against the scale: position 1 gives 5.0, 9 gives 1.0 and 10 gives 0.5.
void TTraceEditForm::VertTrackBarChange(int APosition)
{
    TTraceEdit &t = *FTraceEdit;
    if (APosition == int(std::lround(11 - t.VertScale() * 2)))
        return;
    t.SetVertScale((11 - APosition) * 0.5);
}

// Draws the part of the trace now in view through DrawTrace, which leaves out selection and
// cursor. The size is at least 1 by 1, as a QImage without width or height is null and cannot be
// painted on.
QImage TTraceEditForm::TraceImage() const
{
    const TTraceEdit &t = *FTraceEdit;
    QImage image(std::max(1, t.ClientWidth()), std::max(1, t.ClientHeight()),
                 QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    t.DrawTrace(painter, t.ScrollPos(), t.ScrollPos() + t.ClientWidth(), 0, 0);
    return image;
}

void TTraceEditForm::ActionCopyImageExecute()
{
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setImage(TraceImage());
}

// Lays the unmasked range out as rows in one image, measured in screen pixels, then stretches that
// image onto the page. Raises EVexaError when there are too few bases, nothing unmasked or too
// little room; without a trace it returns silently.
void TTraceEditForm::PrintTo(QPagedPaintDevice &ADevice)
{
    TTraceEdit &t = *FTraceEdit;
    const TTraceData *d = t.Data();
    if (!d)
        return;
    // A row ends at the peak after its last base, and the base width needs two.
    if (d->NoOfBases < 2)
        throw EVexaError(QStringLiteral("A trace needs at least two bases to be printed."));
    const int fh = t.FontHeight();
    const int pageW = ADevice.width();
    const int pageH = ADevice.height();
    const int dpiX = ADevice.logicalDpiX();
    const int dpiY = ADevice.logicalDpiY();
    // The inner division is between integers and drops the fraction: a page 4960 wide at 600 dpi
    // gives 8, so w2 is 16.
    const int w2 = 2 * (pageW / dpiX);
    const QScreen *screen = t.screen();
    // Some screens report no physical width; 96 dots per inch, about 3.78 pixels per millimetre,
    // then stands in and avoids a division by zero.
    const double pixelsPerMm = screen && screen->physicalSize().width() > 0
                                   ? screen->geometry().width() / screen->physicalSize().width()
                                   : 96.0 / 25.4;
    // Device units per pixel of the strip: w2 = 16 on a 96 dpi screen gives about 4.23.
    const double s = w2 / pixelsPerMm;
    const int bw = t.GetBaseWidth();
    const int rowH = t.height() + fh;
    // Starts halfway between the last masked base and the first unmasked one, so neither letter is
    // cut: peaks at 100 and 112 give 106. Without a left mask the print starts at 0.
    const int x1Start = d->LeftClip > 0 && d->LeftClip < d->NoOfBases
                            ? (t.BaseX(d->LeftClip - 1) + t.BaseX(d->LeftClip)) / 2
                            : 0;
    const int x1 = d->RightClip <= d->NoOfBases && d->RightClip >= 2
                       ? (t.BaseX(d->RightClip - 2) + t.BaseX(d->RightClip - 1)) / 2
                       : t.SampleX(d->NoOfSamples);
    int x0 = x1Start;
    const int len = x1 - x0;
    if (len <= 0)
        throw EVexaError(
            QStringLiteral("Every base of the trace is masked: there is nothing to print."));
    const int windowFontH = QFontMetrics(font()).height();
    // The space left after one inch is taken off each dimension, and a line of the window's font
    // off the height.
    int availH = pageH - dpiY - int(windowFontH * s);
    int availW = pageW - dpiX;
    if (availW <= 0 || availH <= 0)
        throw EVexaError(QStringLiteral("The page is too small to print on."));
    int rows = 0, stripW = 0;
    // Compares the free area with the area the trace needs at factor s. If it does not fit, the
    // rows get the proportions of the page and the strip is shrunk into it.
    if (double(availW) * availH < std::trunc(double(len) * rowH * s * s)) {
        // Follows from rows * stripW = len and a strip shaped like the free area. With len 10000,
        // rowH 250 and 4000 by 6000 free, the root of 60 rounds up to 8 rows and stripW is 1333,
        // which holds 10664 pixels. Rounding down would leave the end of the trace without a row.
        rows = int(std::ceil(std::sqrt(double(len) * availH / (double(availW) * rowH))));
        stripW = int(double(rows) * rowH * availW / availH);
    } else {
        // The trace fits at factor s, so rows are as wide as the page allows: 4000 free at s = 4
        // gives stripW 1000, and a len of 3000 then needs 3 rows.
        stripW = int(availW / s);
        rows = int(std::ceil(double(len) / std::max(1, stripW)));
        // A trace shorter than one row narrows the strip to its own length.
        if (stripW > len)
            stripW = len;
        // The target shrinks to the strip's own size times s; keeping the full free area would
        // stretch a short trace over the page.
        availW = int(stripW * s);
        availH = int(rows * rowH * s);
    }
    // Rounding can bring either value to 0, and the image and the loop below need at least 1.
    rows = std::max(1, rows);
    stripW = std::max(1, stripW);
    // Widens the target for the left margin of two base widths that the strip has in front of each
    // row.
    availW += int(bw * 2 * s);
    QImage strip(2 * bw + stripW + fh, rows * rowH, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    {
        // The enclosing block ends this painter before the strip is drawn on the page, so that its
        // drawing is complete by then.
        QPainter painter(&strip);
        for (int r = 0; r < rows && x0 < x1; ++r) {
            // The base nearest the planned end of the row decides where the row really breaks.
            const int b = t.BaseAtX(x0 + stripW);
            // A row ends midway between this base's peak and the next: 500 and 512 give 506 at
            // scale 1. The last base has no next one, so half the spacing before it is added: 1000
            // and 1012 give (3 * 1012 - 1000) / 2 = 1018. This reads the peak before it, hence the
            // demand for two bases above.
            int xe = b == d->NoOfBases - 1
                         ? int((3.0 * d->PeakPos[size_t(b)] - d->PeakPos[size_t(b - 1)]) *
                               t.HorzScale() * 0.5)
                         : int((double(d->PeakPos[size_t(b)]) + d->PeakPos[size_t(b + 1)]) *
                               t.HorzScale() * 0.5);
            if (xe >= x1)
                xe = x1 - 1;
            // Each row moves on by at least one pixel, even when the computed break lies at or
            // left of the row's start.
            xe = std::max(xe, x0 + 1);
            // Two font heights are left free at the top, where the heading with sample and file
            // name goes.
            t.DrawTrace(painter, x0, xe, 2 * bw, r * rowH + 2 * fh);
            // The next row begins exactly where this one stopped, so nothing is skipped or drawn
            // twice.
            x0 = xe;
        }
        painter.setPen(Qt::black);
        painter.setFont(t.font());
        const QString sample = QStringLiteral("Sample: ") + d->SampleName;
        painter.drawText(4 * fh, QFontMetrics(t.font()).ascent(), sample);
        // The sample text starts at 4 * fh, so adding its width to 8 * fh leaves a gap of four
        // font heights between the two.
        painter.drawText(QFontMetrics(t.font()).horizontalAdvance(sample) + 8 * fh,
                         QFontMetrics(t.font()).ascent(), QStringLiteral("File: ") + d->FileName);
    }
    const int fhS = int(fh * s);
    // Both branches add a line of the window's font to the larger of fhS and w2 / 2.
    const int top = fhS > w2 / 2 ? int(windowFontH * s) + fhS : w2 / 2 + int(windowFontH * s);
    QPainter page(&ADevice);
    // Drawing into a rectangle scales the strip to it; this is the step that turns screen pixels
    // into device units.
    page.drawImage(QRect(w2 / 2, top, availW, availH), strip);
}

// Catches errors itself to say that they came from printing, so Run sees none of those raised by
// PrintTo.
void TTraceEditForm::ActionPrintExecute()
{
    if (!FTraceEdit->Data())
        return;
    QPrinter printer;
    if (!AskPrinter || !AskPrinter(printer))
        return;
    try {
        PrintTo(printer);
    } catch (const std::exception &E) {
        MessageSink().ShowError(QStringLiteral("Oh no! An error occurred when printing: ") +
                                    QString::fromUtf8(E.what()),
                                HelpContext);
    }
}

// ---- Window ----------------------------------------------------------------------------------

void TTraceEditForm::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    // The main window's tray shows a button for each trace window on screen.
    NotifyWindowOpened(this);
    // Qt sends a show event each time the window appears again, so the stepping below is limited
    // to the first one and a window the user has placed stays put.
    if (FShownOnce)
        return;
    FShownOnce = true;
    // Each new window steps down and right from where it was placed, as far as the screen allows.
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1600, 1000);
    // On a screen 1920 wide, a window at x 1700 whose lower edge fits moves to 1720; one beyond
    // 1720, or reaching below the screen, goes to the top left corner.
    if (screen.width() - 200 >= x() && screen.height() >= y() + height())
        move(x() + 20, y() + 20);
    else
        move(0, 0);
}

// Unmodified traces close without a question. With edits, No discards them, Yes closes after a
// successful save, and an empty AskSaveOnClose counts as Cancel, so edits are not lost silently.
void TTraceEditForm::closeEvent(QCloseEvent *AEvent)
{
    if (FTraceEdit->Modified) {
        const TQuestionAnswer answer = AskSaveOnClose ? AskSaveOnClose() : TQuestionAnswer::Cancel;
        // A save that was cancelled or failed keeps the window and its edits.
        if (answer == TQuestionAnswer::Cancel ||
            (answer == TQuestionAnswer::Yes && !SaveWithDialog())) {
            AEvent->ignore();
            return;
        }
    }
    AEvent->accept();
}

// ---- Entry points ----------------------------------------------------------------------------

TTraceEditForm *NewTraceEditor()
{
    auto *window = new TTraceEditForm;
    // Loads and shows the window in one go when a file was chosen, so the caller gets a window
    // that is already visible.
    window->ActionOpenExecute();
    // Still empty means the dialog was cancelled or the last chosen file failed. Windows opened
    // for the earlier files of the same choice stay open.
    if (window->TraceEdit()->IsEmpty()) {
        delete window;
        return nullptr;
    }
    return window;
}

// Without an existing file to open it falls back to the file dialog. A window loaded from the
// given name is returned without being shown, so showing it is up to the caller.
TTraceEditForm *OpenTraceFile(const QString &AFileName)
{
    if (AFileName.isEmpty() || !QFileInfo::exists(AFileName))
        return NewTraceEditor();
    auto *window = new TTraceEditForm;
    try {
        window->OpenFile(AFileName);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), HelpContext);
    }
    // Covers both ways of failing, a file that is no trace and a read error; each has already been
    // reported, so the caller just gets null.
    if (window->TraceEdit()->IsEmpty()) {
        delete window;
        return nullptr;
    }
    return window;
}
