/*
 * Runs a dialog that edits one tree and pairs its taxa with the names of the active data. FModel
 * holds the tree, the name pairs and the history; the view draws the model's tree directly, so a
 * change shows only after RefreshTree and RebuildList, which AfterTreeChange brings about. Toolbar
 * actions and OK go through Guard, which turns exceptions into messages. Files are read by a
 * worker thread while a local event loop runs; FLoading marks that time, and closing is put off
 * until it ends. The first show queues Start, which opens a given file or asks how to begin.
 */
#include "treewindows/ui/TreeInputForm.h"

#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/PleaseWait.h"
#include "foundation/ProgramFlags.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaVersion.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"
#include "treecontrol/ui/TreeDisplayOps.h"
#include "treecontrol/ui/TreeEditView.h"
#include "treewindows/LoadTreeThread.h"
#include "treewindows/ui/FindDlg.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString NewickFilter =
    QStringLiteral("Newick Files (*.nwk *.newick *.tre *.tree);;All Files (*)");

// The list whose rows can be dragged onto the tree as data names.
class TNameMapList : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;

protected:
    // Carries the data name from column 0 of the first dragged row as UTF-8, under the MIME type
    // that TTreeEditView declares. The receiver of the pointer owns the object; null for no items
    // means that no drag starts.
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &AItems) const override
    {
        if (AItems.isEmpty())
            return nullptr;
        auto *data = new QMimeData;
        data->setData(QLatin1String(TTreeEditView::DataNameMimeType),
                      AItems.first()->text(0).toUtf8());
        return data;
    }
    QStringList mimeTypes() const override
    {
        return {QLatin1String(TTreeEditView::DataNameMimeType)};
    }
};

// The generator sits in a shared pointer, so copies of the returned function draw from one
// sequence instead of each repeating it. A call with 5 gives a number from 0 to 4.
std::function<quint32(quint32)> ClockSeeded()
{
    auto rng = std::make_shared<QRandomGenerator>(quint32(QDateTime::currentMSecsSinceEpoch()));
    return [rng](quint32 AUpper) { return rng->bounded(AUpper); };
}

// Hides the wait window however the change ends.
struct THideWait
{
    TPleaseWait &Wait;
    ~THideWait() { Wait.Hide(); }
};

} // namespace

TTreeInputForm::TTreeInputForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("TTreeInputForm"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setAcceptDrops(true);
    BuildWindow();
    FWait = std::make_unique<TPleaseWait>(this);
    // Set after BuildWindow and FWait, because StepShown writes to the status label and to the
    // wait window.
    FModel.OnStep = [this](const QString &AText) { StepShown(AText); };
    // The numbers are the codes that Start switches on. Escape counts as Cancel and gives 1003.
    AskHowToStart = [this] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tree Construction"),
                        QStringLiteral("How would you like to edit a tree:"), QMessageBox::NoButton,
                        this);
        QPushButton *file = box.addButton(QStringLiteral("From a File"), QMessageBox::ActionRole);
        QPushButton *scratch =
            box.addButton(QStringLiteral("From Scratch"), QMessageBox::ActionRole);
        QPushButton *random =
            box.addButton(QStringLiteral("Random Tree From Active Data"), QMessageBox::ActionRole);
        QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == file)
            return 1000;
        if (box.clickedButton() == scratch)
            return 1001;
        if (box.clickedButton() == random)
            return 1002;
        return 1003;
    };
    AskTreeFileToOpen = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open a tree file"), QString(),
                                            NewickFilter);
    };
    AskSaveFileName = [this] {
        TSaveFileRequest request{QStringLiteral("Save the current tree"), QString(), NewickFilter};
        request.Extensions = SaveFormatExtensions(TSaveFormat::Newick);
        return ::AskSaveFileName(this, request);
    };
    AskTaxonCount = [this](int &ACount) {
        // Asks again until the text is a whole number from 1 to 16000, so "abc", "0" and "16001"
        // bring the box back. Only Cancel ends it with false, and ACount is then left as it was.
        while (true) {
            bool ok = false;
            const QString text = QInputDialog::getText(
                this, QStringLiteral("Number of taxa needed"),
                QStringLiteral("How many taxa would you like in this random tree? (max is 16000)"),
                QLineEdit::Normal, QString(), &ok);
            if (!ok)
                return false;
            bool number = false;
            const int n = text.trimmed().toInt(&number);
            if (number && n >= 1 && n <= 16000) {
                ACount = n;
                return true;
            }
        }
    };
}

TTreeInputForm::~TTreeInputForm()
{
    StopLoading();
}

// ---- The window -----------------------------------------------------------------------

void TTreeInputForm::AddAction(const QString &AName, const QString &ACaption, const QString &AHint,
                               const std::function<void()> &ARun)
{
    auto *action = new QAction(ACaption, this);
    action->setObjectName(AName);
    // Without a hint the tooltip is the caption minus its accelerator mark, so "&Find" shows
    // "Find".
    action->setToolTip(AHint.isEmpty() ? QString(ACaption).remove(QLatin1Char('&')) : AHint);
    action->setStatusTip(AHint);
    // ARun works inside Guard, so an exception from it becomes a message instead of escaping into
    // Qt's event loop.
    connect(action, &QAction::triggered, this, [this, ARun] { Guard(ARun); });
    // ActionUpdate and others look the action up by this name, so the strings have to match.
    FActions.insert(AName, action);
    FToolBar->addAction(action);
}

// The order of building matters: AddAction needs FToolBar, the handlers reach FView, and
// ActionUpdate dereferences FOk and the named actions, so it is called last.
void TTreeInputForm::BuildWindow()
{
    auto *top = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    split->setObjectName(QStringLiteral("Splitter1"));
    top->addWidget(split, 1);

    FLeftPanel = new QWidget(split);
    auto *left = new QVBoxLayout(FLeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    auto *leftLabel = new QLabel(QStringLiteral("Match Active Data and Tree Labels"), FLeftPanel);
    leftLabel->setObjectName(QStringLiteral("LeftSideLabel"));
    left->addWidget(leftLabel);
    FListView = new TNameMapList(FLeftPanel);
    FListView->setObjectName(QStringLiteral("NameMapListView"));
    FListView->setColumnCount(2);
    FListView->setHeaderLabels({QStringLiteral("Active Data Name"), QStringLiteral("Tree Name")});
    FListView->setRootIsDecorated(false);
    FListView->setDragEnabled(true);
    FListView->setDragDropMode(QAbstractItemView::DragOnly);
    FListView->header()->setStretchLastSection(true);
    // The data names are read in full; the tree names take the rest.
    FListView->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    left->addWidget(FListView, 1);
    connect(FListView, &QTreeWidget::itemClicked, this, &TTreeInputForm::ListItemClicked);
    connect(FListView, &QTreeWidget::itemSelectionChanged, this,
            &TTreeInputForm::ListSelectionChanged);
    FHistoryPanel = new QWidget(FLeftPanel);
    FHistoryPanel->setObjectName(QStringLiteral("EditHistoryPanel"));
    auto *historyLayout = new QVBoxLayout(FHistoryPanel);
    historyLayout->setContentsMargins(0, 0, 0, 0);
    auto *historyLabel =
        new QLabel(QStringLiteral("Current Tree Edit History (most recent at top)"), FHistoryPanel);
    historyLabel->setObjectName(QStringLiteral("EditHistoryLbl"));
    historyLayout->addWidget(historyLabel);
    FHistoryList = new QListWidget(FHistoryPanel);
    FHistoryList->setObjectName(QStringLiteral("EditHistory"));
    historyLayout->addWidget(FHistoryList);
    left->addWidget(FHistoryPanel);
    FHistoryPanel->hide();
    // With five entries, row 0 becomes index 5 - 1 - 0 = 4, the newest, and row 4 becomes index 0.
    connect(FHistoryList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *AItem) {
        // The list shows the newest entry first.
        RestoreHistoryEntry(int(FModel.History().size()) - 1 - FHistoryList->row(AItem));
    });
    // A child of the list's viewport, so that ShowMatchList can place it with the row and column
    // coordinates of that viewport.
    FMatchList = new QListWidget(FListView->viewport());
    FMatchList->setObjectName(QStringLiteral("TreeToActiveMatchLBx"));
    FMatchList->hide();
    connect(FMatchList, &QListWidget::itemChanged, this, &TTreeInputForm::MatchListItemChanged);

    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // Across the whole window, so that every tool is in sight.
    FToolBar = new QToolBar(this);
    FToolBar->setObjectName(QStringLiteral("TreeToolBar"));
    FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Index 0 puts the toolbar above the splitter, which was added to the layout first.
    top->insertWidget(0, FToolBar);
    FView = new TTreeEditView(FModel.Tree(), right);
    FView->setObjectName(QStringLiteral("TreeEditBox"));
    rightLayout->addWidget(FView, 1);
    split->setStretchFactor(1, 3);
    split->setSizes({330, 770});

    TTreeEditBox &box = FModel.Tree();
    box.HighlightFontColor = 0xF0CAA6;
    box.EditEnabled = true;
    box.ShowSelection = true;
    box.SetShowOTUMarker(false);
    FView->OnSubtreeMoved = [this] { AfterTreeChange(true); };
    FView->OnDataNameDragOver = [this](const QString &AName, QPoint AClient) {
        return DataNameDragOver(AName, AClient);
    };
    FView->OnDataNameDrop = [this](const QString &AName, QPoint AClient) {
        DataNameDrop(AName, AClient);
    };
    // TreeClicked is put off to the event loop, so it runs after the view has finished with the
    // release. The right button is left out and so changes neither the marked taxon nor the chosen
    // row.
    FView->OnMouseUp = [this](Qt::MouseButton AButton, QPoint) {
        if (AButton != Qt::RightButton)
            QTimer::singleShot(0, this, [this] { TreeClicked(); });
    };
    // A double click on a mapped taxon opens the match list at the row of its data name. A row
    // below 0 means that no data name fits, and a taxon added by the user is skipped because it
    // cannot be remapped.
    FView->OnDblClick = [this] {
        const int t = FModel.Tree().NameFocusedIndex;
        if (t < 1 || TopologyEditorMode()) {
            FMatchList->hide();
            return;
        }
        const int row = FModel.RowOfData(FModel.Tree().GetMappedName(t));
        if (row >= 0 && !FModel.TreeNameOfData(FModel.DataNameMap()[size_t(row)].first)
                             .startsWith(TTreeInputModel::UserAddedPrefix))
            ShowMatchList(row);
    };

    AddAction(QStringLiteral("ActionUpload"), QStringLiteral("&Open..."),
              QStringLiteral("Open a tree file"), [this] {
                  const QString file = AskTreeFileToOpen();
                  if (!file.isEmpty())
                      OpenTreeFile(file);
              });
    AddAction(QStringLiteral("ActionNewTree"), QStringLiteral("&New"),
              QStringLiteral("Generate a new tree"), [this] { NewTree(0); });
    AddAction(QStringLiteral("ActionSave"), QStringLiteral("&Save..."),
              QStringLiteral("Save the current tree to disk"), [this] { SaveTree(); });
    FToolBar->addSeparator();
    AddAction(QStringLiteral("ActionUndo"), QStringLiteral("&Undo"),
              QStringLiteral("Undo the last completed action"), [this] {
                  FModel.Tree().Undo();
                  AfterTreeChange(true);
              });
    AddAction(QStringLiteral("ActionAddOTU"), QStringLiteral("&Add OTU"),
              QStringLiteral("Insert the selected taxon into the selected subtree."), [this] {
                  // The history entry is made before the tree changes, here and in the remove,
                  // root and flip actions. Keep that order: after the change the model would hold
                  // only the altered tree.
                  AddHistoryEntry(TTreeInputModel::hkTaxonAdded);
                  FModel.AddNewNode();
                  AfterTreeChange(true);
              });
    AddAction(QStringLiteral("ActionRemoveOTU"), QStringLiteral("Remove OTU"),
              QStringLiteral("Remove the selected taxon"), [this] {
                  const TTreeEditBox &tree = FModel.Tree();
                  // Taxa are numbered from 1 to NoOfOTUs. The test comes before the history entry,
                  // so a press without a selected taxon leaves no entry.
                  if (tree.NameFocusedIndex < 1 || tree.NameFocusedIndex > tree.NoOfOTUs())
                      return;
                  AddHistoryEntry(TTreeInputModel::hkTaxonDeleted);
                  if (FModel.RemoveFocusedOTU())
                      AfterTreeChange(true);
              });
    AddAction(QStringLiteral("ActionRoot"), QStringLiteral("&Root"),
              QStringLiteral("Move the selected subtree to the root"), [this] {
                  AddHistoryEntry(TTreeInputModel::hkRootPlaced);
                  FModel.Tree().MoveRoot();
                  AfterTreeChange(true);
              });
    AddAction(QStringLiteral("ActionFlip"), QStringLiteral("&Flip"),
              QStringLiteral("Flip the selected subtree"), [this] {
                  TTreeEditBox &tree = FModel.Tree();
                  // A focused branch is first turned into a focus on its node, so that flipping
                  // works from either selection.
                  if (tree.BranchFocused)
                      tree.FocusOnNode(tree.FocusedIndex);
                  if (!tree.NodeFocused)
                      return;
                  AddHistoryEntry(TTreeInputModel::hkNodeFlipped);
                  tree.FlipCluster();
                  AfterTreeChange(true);
              });
    FToolBar->addSeparator();
    AddAction(QStringLiteral("ActionFont"), QStringLiteral("&Font..."),
              QStringLiteral("Edit the tree font"), [this] {
                  TTreeEditBox &tree = FModel.Tree();
                  bool ok = false;
                  // The font of the first AttribList entry is offered as the current one, with
                  // OTU_Font as the fallback when the list is empty; Autosize measures its text by
                  // the same choice.
                  const TTreeFont current =
                      tree.AttribList.Count() > 0 ? tree.AttribList[0]->Font : tree.OTU_Font;
                  const QFont font = QFontDialog::getFont(&ok, ToQFont(current), this);
                  if (!ok)
                      return;
                  TTreeFont chosen = current;
                  chosen.Name = font.family();
                  // Qt's pointSize is -1 for a font sized in pixels, and 9 points are used then.
                  chosen.SetSizeInPoints(font.pointSize() > 0 ? font.pointSize() : 9);
                  chosen.Style = quint8(
                      (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                      (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
                  tree.SetOTUFont(chosen);
                  FView->RefreshTree();
              });
    AddAction(QStringLiteral("ActionFind"), QStringLiteral("&Find"), QString(), [this] {
        // The dialog is made once and kept for later searches, while the tree and the search
        // callback are set again at each opening.
        if (!FFindDlg)
            FFindDlg = std::make_unique<TFindDlg>(this);
        FFindDlg->Tree = &FModel.Tree();
        // The marks of a search are part of the drawn picture; a found taxon
        // is brought into view.
        FModel.Tree().OnSearch = [this] {
            FView->InvalidateImage();
            const TTreeEditBox &tree = FModel.Tree();
            if (tree.NodeFocused && tree.Node.InRange(tree.FocusedIndex) &&
                tree.Node[tree.FocusedIndex]->IsOTU)
                ScrollToTaxonName(tree.FocusedIndex);
        };
        FFindDlg->show();
        FFindDlg->raise();
    });
    AddAction(QStringLiteral("ActionCopy"), QStringLiteral("&Copy"),
              QStringLiteral("Copy the tree image to the clip board"),
              [this] { FView->CopyImageToClipboard(); });
    AddAction(QStringLiteral("ActionAutosize"), QStringLiteral("&Autosize"),
              QStringLiteral("Autosize the tree"), [this] { Autosize(); });
    AddAction(QStringLiteral("ActionResize"), QStringLiteral("&Manual Resize"),
              QStringLiteral("Manually resize the tree"),
              [this] { SetManualResizeMode(!FResizeMode); });
    Action(QStringLiteral("ActionResize"))->setCheckable(true);
    AddAction(QStringLiteral("ActionToggleHistory"), QStringLiteral("&History"),
              QStringLiteral("Toggle the history log"),
              [this] { FHistoryPanel->setVisible(!FHistoryPanel->isVisible()); });
    AddAction(
        QStringLiteral("AdvancedMap"), QStringLiteral("Nearest &Names"),
        QStringLiteral("Match a taxon whose name matches no data name with the nearest data name"),
        [this] {
            // Qt flips a checkable action before it emits triggered, so isChecked already gives
            // the new setting.
            FModel.NearestNameMatching = Action(QStringLiteral("AdvancedMap"))->isChecked();
        });
    Action(QStringLiteral("AdvancedMap"))->setCheckable(true);
    // The history and the nearest-name matching are developer aids.
    FModel.DeveloperMode = IsDeveloper;
    Action(QStringLiteral("ActionToggleHistory"))->setVisible(IsDeveloper);
    Action(QStringLiteral("AdvancedMap"))->setVisible(IsDeveloper);
    // Lets eventFilter take the mouse away from the view while manual resize is on.
    FView->viewport()->installEventFilter(this);

    auto *bottom = new QHBoxLayout;
    FOnlyUnmapped = new QCheckBox(QStringLiteral("Show Only Unmapped Taxa"), this);
    FOnlyUnmapped->setObjectName(QStringLiteral("OnlyUnMappedChk"));
    connect(FOnlyUnmapped, &QCheckBox::toggled, this, [this] {
        FWait->Show();
        const THideWait hide{*FWait};
        RefreshDisplayedRows();
    });
    FHideMapped = new QCheckBox(QStringLiteral("Hide Mapped Tree Names"), this);
    FHideMapped->setObjectName(QStringLiteral("HideMappedTreeNamesChk"));
    // The box is worded the other way round from the flag: checking it sets ShowMappedTreeNames to
    // false.
    connect(FHideMapped, &QCheckBox::toggled, this, [this](bool AOn) {
        FModel.Tree().ShowMappedTreeNames = !AOn;
        FView->RefreshTree();
    });
    FModel.Tree().ShowMappedTreeNames = true;
    FStatus = new QLabel(this);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    FOk = new QPushButton(QStringLiteral("OK"), this);
    FOk->setObjectName(QStringLiteral("OkBtn"));
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setObjectName(QStringLiteral("CancelBtn"));
    FHelp = new QPushButton(QStringLiteral("Help"), this);
    FHelp->setObjectName(QStringLiteral("HelpBtn"));
    connect(FHelp, &QPushButton::clicked, this, [this] { ShowHelp(); });
    auto *help = new QAction(this);
    help->setObjectName(QStringLiteral("HelpAction"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, [this] { ShowHelp(); });
    addAction(help);
    connect(FOk, &QPushButton::clicked, this, [this] { Guard([this] { OkBtnClick(); }); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(FOnlyUnmapped);
    bottom->addWidget(FHideMapped);
    bottom->addWidget(FStatus, 1);
    bottom->addWidget(FOk);
    bottom->addWidget(FCancel);
    bottom->addWidget(FHelp);
    top->addLayout(bottom);

    // The button states are worked out again every 300 ms, which catches focus changes that do not
    // pass through AfterTreeChange.
    auto *timer = new QTimer(this);
    timer->setInterval(300);
    connect(timer, &QTimer::timeout, this, [this] { ActionUpdate(); });
    timer->start();
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Tree Input Dialog"));
    resize(1100, 700);
    ActionUpdate();
}

// Runs one piece of work and returns whether it ended without an exception. EVexaStopped is caught
// first and gives no message; the other errors show theirs. After a failure the list and the view
// are redrawn, because the work may have changed part of the model before it threw. The exception
// goes no further, so a caller that must skip later steps has to test the result.
bool TTreeInputForm::Guard(const std::function<void()> &AWork)
{
    try {
        AWork();
        return true;
    } catch (const EVexaStopped &) {
    } catch (const EVexaError &e) {
        ShowWarningMessage(e.message());
    } catch (const std::exception &e) {
        ShowWarningMessage(QString::fromUtf8(e.what()));
    }
    RebuildList();
    FView->RefreshTree();
    return false;
}

void TTreeInputForm::SetActiveDataNames(const QStringList &ANames)
{
    FModel.SetActiveDataNames(ANames);
    RebuildList();
}

// The mode is kept in the model, where NewTree, SaveTree and ActionUpdate read it: the number of
// taxa may be asked for, only tree names are saved, and Add OTU needs no focus. Here the mapping
// controls are hidden along with OK and Cancel, and names become editable in the tree itself.
void TTreeInputForm::SetTopologyEditorMode(bool AValue)
{
    FModel.TopologyEditorMode = AValue;
    FLeftPanel->setVisible(!AValue);
    FOnlyUnmapped->setVisible(!AValue);
    FHideMapped->setVisible(!AValue);
    FOk->setVisible(!AValue);
    FCancel->setVisible(!AValue);
    FModel.Tree().EditNameEnabled = AValue;
    setWindowTitle(WindowCaptionPrefix() + (AValue ? QStringLiteral(": Tree Topology Editor")
                                                   : QStringLiteral(": Tree Input Dialog")));
    setModal(false);
}

void TTreeInputForm::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // A show event comes each time the dialog reappears, so FStarted limits the start-up to the
    // first. The zero timer lets the show finish before Start opens a modal box.
    if (FStarted)
        return;
    FStarted = true;
    QTimer::singleShot(0, this, [this] { Start(); });
}

void TTreeInputForm::Start()
{
    // A file given beforehand wins over the question. A tree that is already there, or a load
    // under way, makes the question needless.
    if (!FInitialTreeFile.isEmpty()) {
        OpenTreeFile(FInitialTreeFile);
        return;
    }
    if (FModel.HasTree() || FLoading)
        return;
    switch (AskHowToStart()) {
    case 1000: {
        const QString file = AskTreeFileToOpen();
        if (!file.isEmpty())
            OpenTreeFile(file);
        break;
    }
    case 1001:
        // Building from scratch starts with a tree of two taxa, to which the user adds the others.
        NewTree(2);
        break;
    case 1002:
        NewTree(0);
        break;
    default:
        // Closing from inside the show would leave the caller's exec running.
        QTimer::singleShot(0, this, &QDialog::reject);
        break;
    }
}

// ---- Trees ---------------------------------------------------------------------------

void TTreeInputForm::StopLoading()
{
    // This only asks the worker to stop; OpenTreeFile still waits for it to end.
    if (FLoading)
        FLoading->Stop();
}

// The load runs in a local event loop whose progress window and list live in
// OpenTreeFile: closing now would free them under it. The load is stopped
// and the window closes once it has ended.
void TTreeInputForm::closeEvent(QCloseEvent *AEvent)
{
    if (FLoading) {
        // A result already stored by done() is kept. The value is held as an optional, so
        // Rejected, which is 0, still counts as a request to close.
        if (!FCloseAfterLoad)
            FCloseAfterLoad = QDialog::Rejected;
        FLoading->Stop();
        AEvent->ignore();
        return;
    }
    QDialog::closeEvent(AEvent);
}

// QDialog's accept and reject both end here, so OK, Cancel and Escape are covered too. While a
// load runs the latest result is only stored; OpenTreeFile calls done again once FLoading is
// cleared, and then the dialog really closes.
void TTreeInputForm::done(int AResult)
{
    if (FLoading) {
        FCloseAfterLoad = AResult;
        FLoading->Stop();
        return;
    }
    QDialog::done(AResult);
}

// The model's OnStep and the form's own steps both lead here, so the wait window, the status label
// and the listeners of StepReported show the same text.
void TTreeInputForm::StepShown(const QString &AText)
{
    FWait->SetAction(AText);
    FStatus->setText(AText);
    emit StepReported(AText);
}

// Reads the file on a worker thread and hands the finished list to the model in the calling
// thread, so the worker is given only the list and the file name. The call returns when the load
// has ended, but events are handled meanwhile, so other handlers can run in between. False covers
// a missing file, a load already running, a stop, a closed window, text that could not be read and
// a tree the model refused.
bool TTreeInputForm::OpenTreeFile(const QString &AFileName)
{
    // The local event loop below can let a drop or the Open action arrive during a load; they are
    // turned away here.
    if (FLoading)
        return false;
    if (!QFileInfo::exists(AFileName)) {
        ShowWarningMessage(AFileName + QStringLiteral(" does not exist."));
        return false;
    }
    // Declared before the thread that fills it, so it is destroyed after the thread.
    TTreeList list;
    TLoadNewickTreeThread thread;
    thread.SetTreeList(&list);
    thread.FileName = AFileName;
    QProgressDialog progress(QStringLiteral("Reading Tree from file"), QStringLiteral("Stop"), 0,
                             100, this);
    progress.setWindowTitle(QStringLiteral("Loading tree"));
    progress.setMinimumDuration(300);
    // Reaching 100 percent must neither close nor reset the box while the thread is still running;
    // it is hidden explicitly once the thread has ended.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    connect(&progress, &QProgressDialog::canceled, &thread, [&thread] { thread.Stop(); });
    connect(&thread, &TLoadTreeThread::Progress, &progress, [&progress, this](int APercent) {
        progress.setValue(APercent);
        if (OnLoadProgress)
            OnLoadProgress(APercent);
    });
    QEventLoop loop;
    // The signal comes from the worker and is queued to this thread, so a load that ends between
    // the check below and exec still makes the loop quit.
    connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
    FLoading = &thread;
    FStatus->setText(QStringLiteral("Reading Tree from file"));
    thread.start();
    // The window keeps answering while the worker reads.
    if (!thread.isFinished())
        loop.exec();
    // The worker must have ended completely before the list is read or a postponed close is
    // carried out.
    thread.wait();
    FLoading = nullptr;
    progress.reset();
    progress.hide();
    FStatus->clear();
    // FLoading is already null here, so done() goes through to QDialog. The loaded list is
    // dropped.
    if (FCloseAfterLoad) {
        const int result = *FCloseAfterLoad;
        FCloseAfterLoad.reset();
        done(result);
        return false;
    }
    // A stopped load ends without a message; other failures show what the thread collected.
    if (!thread.IsSuccess()) {
        if (!thread.Stopped())
            ShowWarningMessage(QStringLiteral("There was an error reading in the newick tree.  "
                                              "Please inspect the input tree file.\n") +
                               thread.Messages().join(QLatin1Char('\n')));
        return false;
    }
    FWait->Show();
    const THideWait hide{*FWait};
    // The list and the layout are redone even when the model refuses the tree, so that the window
    // matches what the model holds now.
    const bool taken = Guard([&] { FModel.TakeTreeList(list, AFileName); });
    RebuildList();
    StepShown(QStringLiteral("Resizing tree to fit window"));
    Autosize();
    FStatus->clear();
    return taken;
}

// ATaxa below 1 leaves the number open. The topology editor then asks for it, and a cancelled
// question returns false with the present tree untouched; outside that mode the value goes to the
// model as it is.
bool TTreeInputForm::NewTree(int ATaxa)
{
    int taxa = ATaxa;
    if (FModel.TopologyEditorMode && taxa < 1 && !AskTaxonCount(taxa))
        return false;
    FWait->Show();
    const THideWait hide{*FWait};
    const bool made = Guard([&] { FModel.NewTree(taxa, ClockSeeded()); });
    RebuildList();
    StepShown(QStringLiteral("Resizing Tree to fit window"));
    Autosize();
    FStatus->clear();
    return made;
}

// Fits the tree to the viewport without squeezing the rows below the text height. In a viewport
// 621 pixels high, 20 taxa get (621 - 21) / 20 = 30 pixels each; 100 taxa would get 6 and are
// raised to a text height of, say, 14, so the tree becomes taller than the view. The width is what
// the longest names leave over, less 15, and at least 100.
void TTreeInputForm::Autosize()
{
    TTreeEditBox &tree = FModel.Tree();
    if (!FModel.HasTree())
        return;
    const int n = tree.NoOfOTUs();
    const int height = FView->viewport()->height();
    const int textHeight = std::max(
        1, TextHeight(tree.AttribList.Count() > 0 ? tree.AttribList[0]->Font : tree.OTU_Font));
    int spacing = std::max(1, (height - 21) / n);
    spacing = std::max(spacing, textHeight);
    tree.SetPixelsPerOTU(spacing);
    const int room = FView->viewport()->width();
    tree.SetTreeWidth(std::max(100, room - tree.GetMaxNamesWidth() - 15));
    FView->RefreshTree();
    // The margins and the labels' own layout come on top: shrink by what still overflows.
    for (int pass = 0; pass < 3; ++pass) {
        // With 800 pixels of room and a drawn width of 830, the tree is narrowed by 30 and drawn
        // again. The new drawing can still overflow, hence up to three passes; a step that would
        // take the tree below 100 is not made.
        const int excess = FView->DrawState().Canvas.width() - room;
        if (excess <= 0 || tree.TreeWidth() - excess < 100)
            break;
        tree.SetTreeWidth(tree.TreeWidth() - excess);
        FView->RefreshTree();
    }
}

void TTreeInputForm::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    // Deferred, so that the layout has given the view its new size before Autosize measures it.
    if (FModel.HasTree() && isVisible())
        QTimer::singleShot(0, this, [this] { Autosize(); });
}

// The common end of an edit. The unmapped marks come first because the view draws them, then
// follow the picture, the list and the buttons. False leaves the flag alone, for callers that set
// Modified themselves.
void TTreeInputForm::AfterTreeChange(bool AModified)
{
    if (AModified)
        FModel.Modified = true;
    FModel.HighlightUnmapped();
    FView->RefreshTree();
    RefreshDisplayedRows();
    ActionUpdate();
}

void TTreeInputForm::dragEnterEvent(QDragEnterEvent *AEvent)
{
    if (AEvent->mimeData()->hasUrls())
        AEvent->acceptProposedAction();
}

void TTreeInputForm::dropEvent(QDropEvent *AEvent)
{
    const QList<QUrl> urls = AEvent->mimeData()->urls();
    if (urls.size() > 1) {
        ShowWarningMessage(QStringLiteral("You may only drag and drop 1 tree file at a time."));
        return;
    }
    // A dropped link that is no local file is ignored without a message.
    if (urls.size() == 1 && urls.first().isLocalFile())
        OpenTreeFile(urls.first().toLocalFile());
}

// ---- The name list --------------------------------------------------------------------

void TTreeInputForm::RebuildList()
{
    // Clearing and filling the list would set off ListSelectionChanged, which moves the mark and
    // the focus in the tree; the flag keeps it quiet until the rows are complete.
    FSuppressListChange = true;
    const QString selected =
        FListView->currentItem() ? FListView->currentItem()->text(0) : QString();
    FListView->clear();
    QFont bold = FListView->font();
    bold.setBold(true);
    for (const auto &[d, t] : FModel.DataNameMap()) {
        // With the box checked, rows that have a tree name are left out, so a position in the list
        // is then not a position in DataNameMap.
        if (FOnlyUnmapped->isChecked() && !t.isEmpty())
            continue;
        auto *item = new QTreeWidgetItem(FListView, {d, t});
        item->setFont(0, bold);
        item->setFlags(item->flags() | Qt::ItemIsDragEnabled);
        // The items are new, so the earlier choice is found again by its data name. If the filter
        // leaves that row out, nothing is selected.
        if (d == selected)
            FListView->setCurrentItem(item);
    }
    FSuppressListChange = false;
}

void TTreeInputForm::RefreshDisplayedRows()
{
    StepShown(QStringLiteral("Updating Displayed taxa list"));
    // Taken before the rebuild: fewer rows than name pairs means that the filter was hiding some.
    const bool rowsWereHidden = FListView->topLevelItemCount() < int(FModel.DataNameMap().size());
    RebuildList();
    if (rowsWereHidden)
        StepShown(QStringLiteral("Sorting taxa list"));
    StepShown(QStringLiteral("Redrawing taxa list"));
    FListView->viewport()->update();
    FStatus->clear();
}

void TTreeInputForm::ListSelectionChanged()
{
    if (FSuppressListChange)
        return;
    // The selected row, not the current one: a click below the rows leaves
    // the current row but selects none.
    const QList<QTreeWidgetItem *> selected = FListView->selectedItems();
    QTreeWidgetItem *item = selected.isEmpty() ? nullptr : selected.first();
    TTreeEditBox &tree = FModel.Tree();
    // ClearHighlight also runs HighlightUnmapped, so it has to come before the new mark is set or
    // it could recolour the chosen taxon.
    ClearHighlight();
    if (item && !item->text(1).isEmpty()) {
        // An unknown tree name gives 0, and the tree then stays without a chosen taxon.
        if (const int t = FModel.TaxonOfTreeName(item->text(1))) {
            HighlightOTU(tree, t, true, 0xFF0000);
            FLastHighlighted = item->text(1);
            ScrollToTaxonName(t);
            // The chosen taxon is the one the name tools act on.
            tree.ClearFocus();
            tree.NameFocusedIndex = t;
            ActionUpdate();
        }
    }
    FView->InvalidateImage();
}

// Removes the mark set by ListSelectionChanged or TreeClicked and returns whether there was one to
// remove. The taxon is remembered by name and looked up again, since edits can renumber or remove
// it; 0 means it is gone. HighlightUnmapped follows, because the reset may have wiped the mark of
// a taxon that has no data name.
bool TTreeInputForm::ClearHighlight()
{
    if (FLastHighlighted.isEmpty())
        return false;
    if (const int t = FModel.TaxonOfTreeName(FLastHighlighted))
        FModel.Tree().Node[t]->HighlightColor = 0xFFFFFF;
    FLastHighlighted.clear();
    FModel.HighlightUnmapped();
    return true;
}

void TTreeInputForm::ScrollToTaxonName(int ATaxon)
{
    const QPoint p = FModel.Tree().GetOTUNamePosition(ATaxon);
    // Leaves up to 50 pixels to the left of the name and aims for half the height of the view. A
    // name at y = 900 in a view 600 high scrolls to 600; one at y = 100 would give -200 and is
    // held at 0.
    FView->ScrollTo(std::max(0, p.x() - 50), std::max(0, p.y() - FView->viewport()->height() / 2));
}

void TTreeInputForm::ListItemClicked(QTreeWidgetItem *AItem, int AColumn)
{
    FMatchList->hide();
    // Only the tree-name column opens the match list. Taxa added by the user are left out, as
    // DataNameDrop too refuses to remap them.
    if (!AItem || AColumn != 1 || AItem->text(1).startsWith(TTreeInputModel::UserAddedPrefix))
        return;
    // The row is looked up by data name, because a filtered list numbers its rows differently from
    // the model.
    ShowMatchList(FModel.RowOfData(AItem->text(0)));
}

// Carries a click in the tree over to the name list. The topology editor hides that list, so there
// the work ends after the match list is put away; a click that focuses no name only removes the
// old mark.
void TTreeInputForm::TreeClicked()
{
    TTreeEditBox &tree = FModel.Tree();
    FMatchList->hide();
    const int t = tree.NameFocusedIndex;
    if (TopologyEditorMode())
        return;
    if (t < 1) {
        if (ClearHighlight())
            FView->InvalidateImage();
        return;
    }
    const QString mapped = tree.GetMappedName(t);
    // Without the flag, choosing the row would run ListSelectionChanged, which would scroll the
    // tree away from where the user clicked.
    FSuppressListChange = true;
    for (int i = 0; i < FListView->topLevelItemCount(); ++i)
        if (FListView->topLevelItem(i)->text(0) == mapped)
            FListView->setCurrentItem(FListView->topLevelItem(i));
    FSuppressListChange = false;
    // The clicked taxon is the one marked, as when its row is chosen.
    ClearHighlight();
    HighlightOTU(tree, t, true, 0xFF0000);
    FLastHighlighted = tree.Node[t]->Name;
    FView->InvalidateImage();
}

// Fills the popup with the tree names that can be matched and places it below the row of the data
// name. ARow counts in DataNameMap, not in the visible list, and is kept in FMatchRow for the
// click that follows.
void TTreeInputForm::ShowMatchList(int ARow)
{
    if (ARow < 0 || ARow >= int(FModel.DataNameMap().size()))
        return;
    FMatchRow = ARow;
    FSuppressListChange = true;
    // Filling the list and setting check states emit itemChanged, which MatchListItemChanged would
    // take for clicks by the user.
    FMatchList->blockSignals(true);
    FMatchList->clear();
    for (const QString &name : FModel.Tree().TreeNames()) {
        if (name.startsWith(TTreeInputModel::UserAddedPrefix))
            continue;
        auto *item = new QListWidgetItem(name, FMatchList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    }
    SetMatchStates();
    FMatchList->blockSignals(false);
    FSuppressListChange = false;
    QTreeWidgetItem *rowItem = nullptr;
    const QString data = FModel.DataNameMap()[size_t(ARow)].first;
    for (int i = 0; i < FListView->topLevelItemCount(); ++i)
        if (FListView->topLevelItem(i)->text(0) == data)
            rowItem = FListView->topLevelItem(i);
    if (rowItem) {
        const QRect r = FListView->visualItemRect(rowItem);
        const int x = FListView->columnViewportPosition(1);
        const int top = r.top() + 15;
        // Ten names of 17 pixels want 10 * 17 + 4 = 174. With the top at 300 in a view 400 high
        // only 100 remain, so the list gets 100 and scrolls. Near the bottom edge the limit does
        // not fall below 40.
        const int h = std::min(FMatchList->sizeHintForRow(0) * FMatchList->count() + 4,
                               std::max(40, FListView->viewport()->height() - top));
        FMatchList->setGeometry(x, top, FListView->columnWidth(1), h);
    }
    FMatchList->show();
    FMatchList->raise();
}

// Checked is the name held by the chosen data name, partly checked one held by another data name,
// and unchecked a free one. The states are stored as well, so that MatchListItemChanged can tell
// what an item showed before a click. Callers block the signals of the list around this call.
void TTreeInputForm::SetMatchStates()
{
    const QString selectedData =
        FMatchRow >= 0 ? FModel.DataNameMap()[size_t(FMatchRow)].first : QString();
    FCheckStates.assign(size_t(FMatchList->count()), int(Qt::Unchecked));
    for (int i = 0; i < FMatchList->count(); ++i) {
        QListWidgetItem *item = FMatchList->item(i);
        Qt::CheckState state = Qt::Unchecked;
        for (const auto &[d, t] : FModel.DataNameMap())
            if (t == item->text())
                state = d == selectedData ? Qt::Checked : Qt::PartiallyChecked;
        item->setCheckState(state);
        FCheckStates[size_t(i)] = int(state);
    }
}

// Turns a click on a tree name into an assignment or a release. A partly checked item becomes
// checked when clicked, which counts as a take, and as another data name holds it the user is
// asked first. A checked item becomes unchecked, which matches none of the take cases, so its
// pairing is released.
void TTreeInputForm::MatchListItemChanged(QListWidgetItem *AItem)
{
    if (!AItem || FMatchRow < 0)
        return;
    const int index = FMatchList->row(AItem);
    const QString T = AItem->text();
    const QString D = FModel.DataNameMap()[size_t(FMatchRow)].first;
    if (FModel.TaxonOfTreeName(T) == 0) {
        ShowWarningMessage(QStringLiteral("Vexa has encountered an error; TreeIndexOfChecked not "
                                          "defined:please send a bug report for this issue"));
        return;
    }
    const int before =
        index < int(FCheckStates.size()) ? FCheckStates[size_t(index)] : int(Qt::Unchecked);
    const Qt::CheckState now = AItem->checkState();
    // A user's click cycles unchecked -> checked -> unchecked; a grayed item
    // (held by another data name) clicked wants to be taken.
    const bool take = now == Qt::Checked ||
                      (now == Qt::PartiallyChecked && before == int(Qt::Unchecked)) ||
                      (before == int(Qt::PartiallyChecked) && now != Qt::PartiallyChecked);
    if (take) {
        const int taxon = FModel.TaxonOfTreeName(T);
        const QString mapped = FModel.Tree().GetMappedName(taxon);
        // A free name, or one this data name already holds, is assigned without a question.
        bool assign = mapped.isEmpty() || mapped == TTreeInputModel::UnmappedMark || mapped == D;
        if (!assign)
            assign = UserQuestions().AskYesNo(QStringLiteral(
                         "This tree name is already associated with another Vexa "
                         "name, would you like to take ownership or leave it as it is?")) ==
                     TQuestionAnswer::Yes;
        if (assign)
            FModel.AssignDataName(D, T);
    } else {
        FModel.UnmapTreeName(T);
    }
    FModel.Modified = true;
    FMatchList->blockSignals(true);
    // The states are read back from the model, so after a refused take the item shows again that
    // another data name holds it.
    SetMatchStates();
    FMatchList->blockSignals(false);
    FMatchList->hide();
    AfterTreeChange(false);
}

// Moves the focus to what lies near the pointer and answers whether a name can be dropped there.
// DataNameDrop calls it again, so that it acts on the focus at the drop point and not on that of
// the last move.
bool TTreeInputForm::DataNameDragOver(const QString &, QPoint AClient)
{
    if (TopologyEditorMode())
        return false;
    TTreeEditBox &tree = FModel.Tree();
    // The callback receives canvas points, while FocusOnPoint is given them without the offset of
    // the canvas. With a CanvasLeft of 20, x = 120 is passed on as 100.
    tree.FocusAtPoint = [this](const QPoint &ACanvas) {
        return FView->FocusOnPoint(ACanvas - QPoint(FView->CanvasLeft(), FView->CanvasTop()));
    };
    tree.FocusNearPoint(FView->ClientToCanvas(AClient), 10);
    FView->viewport()->update();
    return tree.NodeFocused || tree.BranchFocused || tree.IsNameFocused();
}

void TTreeInputForm::DataNameDrop(const QString &AName, QPoint AClient)
{
    if (!DataNameDragOver(AName, AClient))
        return;
    TTreeEditBox &tree = FModel.Tree();
    Guard([&] {
        // Dropped on a name, the data name is paired with that taxon; dropped on a node or branch,
        // it goes to AddDataNameOnBranch.
        if (tree.IsNameFocused()) {
            const QString treeName = tree.Node[tree.NameFocusedIndex]->Name;
            // The surrounding Guard catches this and shows the text, and the throw skips the line
            // that sets Modified.
            if (treeName.startsWith(TTreeInputModel::UserAddedPrefix))
                throw EVexaError(
                    QStringLiteral("Sorry, OTUs added by the user can not be remapped."));
            FModel.AssignDataName(AName, treeName);
        } else {
            // A data name that already has a tree name is not logged as an added taxon.
            if (FModel.TreeNameOfData(AName).isEmpty())
                AddHistoryEntry(TTreeInputModel::hkTaxonAdded);
            FModel.AddDataNameOnBranch(AName);
        }
        FModel.Modified = true;
    });
    AfterTreeChange(false);
}

// ---- Actions, OK, save ---------------------------------------------------------------

void TTreeInputForm::ActionUpdate()
{
    TTreeEditBox &tree = FModel.Tree();
    const bool has = FModel.HasTree();
    const bool focused = has && (tree.NodeFocused || tree.BranchFocused);
    // Outside the topology editor a taxon can be added only while the tree has fewer taxa than
    // there are data names, and a node or branch must be focused to take it. With 5 taxa and 5
    // data names the button is off.
    const bool addEnabled =
        FModel.TopologyEditorMode
            ? has
            : has && tree.NoOfOTUs() < int(FModel.DataNameMap().size()) && focused;
    FActions.value(QStringLiteral("ActionAddOTU"))->setEnabled(addEnabled);
    // Three taxa are the least that allow a removal, so that two remain.
    FActions.value(QStringLiteral("ActionRemoveOTU"))
        ->setEnabled(has && tree.IsNameFocused() && tree.NoOfOTUs() >= 3);
    FActions.value(QStringLiteral("ActionRoot"))
        ->setEnabled(focused || (has && tree.IsNameFocused()));
    // Inner nodes are numbered after the taxa, so in a tree of 6 taxa only an index of 7 or more
    // has branches to flip.
    FActions.value(QStringLiteral("ActionFlip"))
        ->setEnabled(focused && tree.FocusedIndex > tree.NoOfOTUs());
    FActions.value(QStringLiteral("ActionUndo"))->setEnabled(has && tree.CanUndo());
    FActions.value(QStringLiteral("ActionSave"))->setEnabled(has);
    FOk->setEnabled(has);
}

// An empty question means there is nothing to confirm, and the dialog is accepted at once.
// Otherwise any answer but Yes leaves it open, and Yes has the model collect the unmapped data
// names before accept ends the dialog and the caller goes on.
void TTreeInputForm::OkBtnClick()
{
    if (!FModel.HasTree())
        return;
    const QString question = FModel.OkQuestion();
    if (!question.isEmpty()) {
        if (UserQuestions().AskYesNo(question) != TQuestionAnswer::Yes)
            return;
        FModel.CollectUnmappedDataNames();
    }
    FModel.TreeFileName = TTreeInputModel::CleanTreeFileName(FModel.TreeFileName);
    accept();
}

// Saves the tree under its mapped names first and then offers a second file with the tree's own
// names. The topology editor writes only the latter kind. An empty file name ends the save, so
// cancelling the second dialog still leaves the first file written.
void TTreeInputForm::SaveTree()
{
    if (!FModel.HasTree())
        return;
    auto write = [](const QString &AFile, const QString &AText) {
        try {
            ReplaceFileWith(AFile, (AText + QLatin1Char('\n')).toUtf8());
        } catch (const EVexaError &E) {
            // Thrown again with the file name added, since two files may be written in one save;
            // the Guard around the Save action shows it.
            throw EVexaError(
                QStringLiteral("The tree could not be saved to %1: %2").arg(AFile, E.message()));
        }
    };
    const QString file = AskSaveFileName();
    if (file.isEmpty())
        return;
    if (FModel.TopologyEditorMode) {
        write(file, FModel.GetNewickTreeWithTreeNames());
        return;
    }
    write(file, FModel.Tree().GetNewickTreeWithMappedNames());
    if (UserQuestions().AskYesNo(QStringLiteral(
            "Would you like to save a copy of the tree with the original tree names also?")) !=
        TQuestionAnswer::Yes)
        return;
    const QString copy = AskSaveFileName();
    if (!copy.isEmpty())
        write(copy, FModel.GetNewickTreeWithTreeNames());
}

// ---- Help, history, manual resize ------------------------------------------------------

void TTreeInputForm::ShowHelp()
{
    if (!OpenHelpContext(HelpContext))
        ShowWarningMessage(
            QStringLiteral("Oh no! An error occurred: the help window of VEXA is not open."));
}

void TTreeInputForm::AddHistoryEntry(TTreeInputModel::THistoryKind AKind)
{
    // Outside developer mode nothing is recorded, so the editing actions can call this without a
    // test of their own.
    if (!FModel.DeveloperMode)
        return;
    FModel.AddHistoryEntry(AKind, QTime::currentTime());
    RebuildHistory();
}

void TTreeInputForm::RebuildHistory()
{
    FHistoryList->clear();
    const auto &history = FModel.History();
    // Walked backwards to put the newest entry on top; the double-click handler reverses the row
    // number to match.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry)
        FHistoryList->addItem(entry->Text);
}

// The index counts from the oldest entry, which is 0. Lists, layout and buttons are brought up to
// date whether or not the restore succeeded, and the result tells which it was.
bool TTreeInputForm::RestoreHistoryEntry(int i)
{
    FWait->Show();
    const THideWait hide{*FWait};
    const bool restored = Guard([&] { FModel.RestoreHistoryEntry(i); });
    RebuildHistory();
    RebuildList();
    StepShown(QStringLiteral("Resizing tree to fit window"));
    Autosize();
    FStatus->clear();
    ActionUpdate();
    return restored;
}

// Editing and the display of the selection are off while resizing, so that a drag sizes the tree
// and moves no subtree. A drag in progress is ended whichever way the mode is switched.
void TTreeInputForm::SetManualResizeMode(bool AOn)
{
    FResizeMode = AOn;
    FResizeDrag.End();
    TTreeEditBox &tree = FModel.Tree();
    tree.EditEnabled = !AOn;
    tree.ShowSelection = !AOn;
    if (AOn)
        FView->viewport()->setCursor(Qt::SizeFDiagCursor);
    else
        FView->viewport()->unsetCursor();
    QAction *resize = Action(QStringLiteral("ActionResize"));
    // The check mark is set here because the mode also ends from eventFilter, without a click on
    // the action. Blocked signals keep this from being reported as a change.
    resize->blockSignals(true);
    resize->setChecked(AOn);
    resize->blockSignals(false);
    FView->RefreshTree();
}

// While manual resize is on, the button and move events of the viewport are used up here, and
// returning true keeps them from the view. A left press starts the drag, moves size the tree, and
// the release switches the mode off. Other events, such as painting, go on as usual.
bool TTreeInputForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (!FResizeMode || AWatched != FView->viewport())
        return QDialog::eventFilter(AWatched, AEvent);
    TTreeEditBox &tree = FModel.Tree();
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // A further press cannot restart a drag that is already running, and without a tree there
        // is nothing to size.
        if (mouse->button() == Qt::LeftButton && !FResizeDrag.Active() && FModel.HasTree())
            FResizeDrag.Begin(mouse->position().toPoint(), tree);
        return true;
    }
    case QEvent::MouseMove: {
        if (FResizeDrag.MoveTo(static_cast<QMouseEvent *>(AEvent)->position().toPoint(), tree))
            FView->RefreshTree();
        return true;
    }
    case QEvent::MouseButtonRelease:
        // One drag per use of the action.
        if (FResizeDrag.Active())
            SetManualResizeMode(false);
        return true;
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return QDialog::eventFilter(AWatched, AEvent);
    }
}
