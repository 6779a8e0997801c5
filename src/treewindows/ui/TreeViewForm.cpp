/*
 * Builds the tree explorer's main window over one view model that holds three tree boxes, each
 * with its own view on a stack. Result intake, tree import and session loading fill the model,
 * then SetupTreeTabs picks the current tree, prepares it and shows its view, and the panels,
 * status bar, caption and info panes are refreshed from the model. Actions are found by name, so
 * they are created before the bars and menus that use them, and a timer keeps their states in step
 * with the model. Views observe the model's boxes, so they must be gone before the model is
 * replaced or destroyed. Flags such as FIsBusy, FPanelsChanging and FTabsChanging stop handlers
 * from reacting to changes the window makes itself.
 */
#include "treewindows/ui/TreeViewForm.h"

#include "datafiles/DataOpenHooks.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/VexaVersion.h"
#include "foundation/VexaWindowInfo.h"
#include "results/CaptionSource.h"
#include "results/LegendGenerator.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treesearch/ComputeParsimInfo.h"
#include "treewindows/TreeActionStates.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeInfoPanes.h"
#include "treewindows/TreeWindowTitle.h"
#include "treewindows/ui/SubtreeDlg.h"
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeResizeDrag.h"

#include "foundation/FileKinds.h"
#include "foundation/PleaseWait.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"
#include "foundation/ui/WindowTitles.h"
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

// The tree explorer's topic in the help.
constexpr int TreeExplorerHelpContext = 5500;

} // namespace

// The model is made in the initialiser list because the views built in the body take references to
// its tree boxes.
TTreeViewForm::TTreeViewForm(QWidget *AParent)
    : QMainWindow(AParent), FModel(std::make_unique<TTreeViewModel>())
{
    setObjectName(QStringLiteral("TreeViewForm"));
    // An accepted close deletes the window, so a pointer to it must not be used afterwards. A
    // close that closeEvent ignores leaves the window alive.
    setAttribute(Qt::WA_DeleteOnClose);
    // Exports go to the program's text editor where one is installed, and to a
    // file the user names otherwise.
    if (DataOpenHooks().TextEditor) {
        // The editor is looked up again at each call instead of being captured, so an editor that
        // has gone since construction makes the call do nothing instead of using a stale pointer.
        OpenStringsInTextEditor = [](const QStringList &ALines, const QString &ATitle) {
            if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
                editor->OpenStringsInTextEditor(ALines, ATitle);
        };
        SaveOpenedText = [] {
            if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
                editor->SaveOpenedPage();
        };
    }
    // The order matters: the tool panels and menus look actions up by name, so CreateActions has
    // to come first.
    CreateActions();
    CreateToolPanels();
    CreateTreeViews();
    CreateMenus();
    CreateInfoDock();
    FSubtreeDlg = new TSubtreeDlg(this);
    FActionTimer = new QTimer(this);
    // The interval pairs with the limit in TreeActionListUpdate, which skips a call that comes 299
    // ms or less after the last update.
    FActionTimer->setInterval(300);
    connect(FActionTimer, &QTimer::timeout, this, [this] { TreeActionListUpdate(); });
    FActionTimer->start();
    SetTitle(QStringLiteral("Tree Explorer"));
    resize(900, 760);
}

// The views are children of this window, and Qt deletes children only in the base class
// destructor, after members such as FModel are gone. That is why they are deleted by hand here.
// FRegistered is already false after a normal close, so the closing notice goes out once, from
// closeEvent or from here.
TTreeViewForm::~TTreeViewForm()
{
    // Nothing the divergence-time windows answer may reach a window going away.
    FClosing = true;
    // The editor may show OriTree's control: it comes back before either goes.
    CloseCalibrationEditor();
    // Either window may never have been made or may be gone already; deleting a null pointer does
    // nothing.
    delete FCalibrationEditorWindow.data();
    delete FDatreeWizard;
    if (FRegistered)
        NotifyWindowClosed(this);
    // The views observe the model's boxes: they go first.
    for (TTreeControlView *&view : FViews)
        DeleteView(view);
}

// The bare text is kept apart from the caption, so that ApplyTitle can build the caption again
// later, as showEvent does.
void TTreeViewForm::SetTitle(const QString &AText)
{
    FTitleText = AText;
    ApplyTitle();
}

void TTreeViewForm::ApplyTitle()
{
    // The caption is the program's prefix, a colon and the title text, passed through
    // DistinctWindowTitle with this window so that it can be told apart from the others.
    setWindowTitle(
        DistinctWindowTitle(*this, WindowCaptionPrefix() + QStringLiteral(": ") + FTitleText));
}

// ---- Building the window ---------------------------------------------------------------

void TTreeViewForm::CreateActions()
{
    // The object name doubles as the key in FActions, so the name lists of the menus and tool bars
    // below must use exactly these spellings.
    for (const QString &name : TreeActionNames()) {
        auto *action = new QAction(this);
        action->setObjectName(name);
        FActions.insert(name, action);
    }
    // The result of Action() is used unchecked here, so a name passed to label must be one that
    // Action() can find.
    auto label = [this](const char *AName, const QString &AText) {
        QAction *a = Action(QLatin1String(AName));
        a->setText(AText);
        return a;
    };
    connect(label("ActionSaveSession", QStringLiteral("Save Session...")), &QAction::triggered,
            this, [this] { ActionSaveSessionExecute(); });
    label("TreeStyleButton", QStringLiteral("Tree Style"));
    label("ActionInfo", QStringLiteral("Tree/Branch Info"))->setCheckable(true);
    // Connected to toggled, not triggered, so that it also runs when code changes the check, as
    // the info form's OnClosed does when the form is closed.
    connect(Action(QStringLiteral("ActionInfo")), &QAction::toggled, this, [this](bool AOn) {
        // Beside the calibration editor while it shows the tree in place of this window.
        if (AOn)
            FInfoForm->ShowBeside(FEmbedded && FCalibrationEditorWindow ? *FCalibrationEditorWindow
                                                                        : *this);
        else
            FInfoForm->hide();
        // The panes are filled on opening because their updates are skipped while the action is
        // unchecked. By the time toggled arrives the action already counts as checked, so
        // UpdateNodeInfo goes through.
        if (AOn) {
            ShowGeneralInfo();
            UpdateTreeInfo();
            UpdateNodeInfo();
        }
    });
    auto *help = new QAction(QStringLiteral("&Help"), this);
    help->setObjectName(QStringLiteral("ActionHelp"));
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    // Inserted by hand, and before CreateMenus runs, since the Help menu finds it by this name.
    FActions.insert(help->objectName(), help);
    // A shortcut works only for an action that belongs to a widget; adding it to the window makes
    // the help key work wherever the focus is inside it.
    addAction(help);
    connect(help, &QAction::triggered, this, [] {
        if (!OpenHelpContext(TreeExplorerHelpContext))
            MessageSink().ShowWarning(
                QStringLiteral("Oh no! An error occurred: the help window of VEXA is not open."),
                0);
    });
    // The caption gets the copy only while it is visible and has the keyboard focus. Otherwise the
    // current tree's image is copied, and without a current view nothing happens.
    connect(label("ActionCopy", QStringLiteral("&Copy")), &QAction::triggered, this, [this] {
        if (FCaption->isVisible() && FCaption->hasFocus())
            CaptionCopyToClipboardActionExecute();
        else if (TTreeControlView *view = CurrentView())
            view->CopyImageToClipboard();
    });
    Action(QStringLiteral("ActionCopy"))
        ->setToolTip(QStringLiteral("Copy the tree image to the clip board"));
    // The view is fetched first, so no print dialog opens without a tree. The dialog writes the
    // user's choices into the printer object, which is then handed to the view.
    connect(label("ActionPrint", QStringLiteral("&Print...")), &QAction::triggered, this, [this] {
        TTreeControlView *view = CurrentView();
        if (!view)
            return;
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (RunDialog(dialog) == QDialog::Accepted)
            view->PrintTree(printer);
    });
    // SetResizeMode sets the check itself with signals blocked, so switching the mode from code
    // does not come back through this connection.
    connect(label("ActionResize", QStringLiteral("&Manual Resize")), &QAction::toggled, this,
            [this](bool AOn) { SetResizeMode(AOn); });
    Action(QStringLiteral("ActionResize"))->setCheckable(true);
    Action(QStringLiteral("ActionResize"))->setToolTip(QStringLiteral("Manually resize the tree"));
    CreateDisplayActions();
    CreateExportActions();
    CreateGeneDupActions();
    CreateDatreeActions();
    connect(label("ActionSubtreeOption", QStringLiteral("Show Subtree in New Window")),
            &QAction::triggered, this, [this] { ShowSubtreeWindow(); });
}

void TTreeViewForm::CreateMenus()
{
    // A null entry in the list stands for a separator.
    auto add = [this](QMenu *AMenu, std::initializer_list<const char *> ANames) {
        for (const char *n : ANames)
            if (n)
                AMenu->addAction(Action(QLatin1String(n)));
            else
                AMenu->addSeparator();
    };
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    // The null at the end of the list sets the close entry, which is added by hand, apart from the
    // exports.
    add(file, {"ActionSaveSession", nullptr, "ActionExportCurrentTree", "ActionExportAllTrees",
               "ActionExportTreeTabular", "ActionExportPartitionList", nullptr,
               "ActionExportGpNames", "ActionImportGpNames", nullptr,
               "ActionExportCurrentTreeCalibrations", "ActionExportCurrentTreeClock",
               "ActionExportDatreeNexus", "ActionExportAnalysisSummary", nullptr});
    QAction *close = file->addAction(QStringLiteral("Close Tree Explorer"));
    connect(close, &QAction::triggered, this, &QWidget::close);
    QMenu *search = menuBar()->addMenu(QStringLiteral("&Search"));
    search->setObjectName(QStringLiteral("SearchMenu"));
    add(search, {"ActionFindTaxaName", "GoToNodeBranch1"});
    QMenu *image = menuBar()->addMenu(QStringLiteral("&Image"));
    image->setObjectName(QStringLiteral("ImageMenu"));
    add(image, {"ActionCopy", "ActionExportImage", "ActionPrint", nullptr, "ActionLoadImages"});
    CreateDisplayMenus();
    QMenu *compute = menuBar()->addMenu(QStringLiteral("&Compute"));
    compute->setObjectName(QStringLiteral("ComputeMenu"));
    add(compute, {"ActionLaunchGeneDupsSearch", "ActionSearchGeneDups", nullptr, "ActionReltime",
                  "ActionRecalibrateDatree", "ActionMLLinearized"});
    QMenu *ancestors = menuBar()->addMenu(QStringLiteral("&Ancestors"));
    ancestors->setObjectName(QStringLiteral("AncestorsMenu"));
    add(ancestors, {"ActionActStateExportMostProbableSequence", "ActionActStateExportCurrentSite"});
    AddAncStateExportMenuItems(*ancestors);
    // The caption menu is built with the display menus; it goes after Ancestors.
    if (QMenu *caption = menuBar()->findChild<QMenu *>(QStringLiteral("CaptionMenu"),
                                                       Qt::FindDirectChildrenOnly)) {
        // A menu bar shows its menus in the order they were added, so taking the caption menu out
        // and adding it again moves it to the end. Help is added after this step and therefore
        // stays last.
        menuBar()->removeAction(caption->menuAction());
        menuBar()->addAction(caption->menuAction());
    }
    QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("HelpMenu"));
    add(help, {"ActionHelp"});
}

void TTreeViewForm::CreateToolPanels()
{
    QToolBar *bar = FToolBar = addToolBar(QStringLiteral("Tree"));
    bar->setObjectName(QStringLiteral("TopToolBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto *styleButton = new QToolButton(bar);
    styleButton->setObjectName(QStringLiteral("TreeStyleButton"));
    styleButton->setDefaultAction(Action(QStringLiteral("TreeStyleButton")));
    styleButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *styles = new QMenu(styleButton);
    styles->setObjectName(QStringLiteral("TreeStylePopupMenu"));
    QMenu *traditional = styles->addMenu(QStringLiteral("&Traditional"));
    for (const char *n : {"ActionRectangular", "ActionSlanted", "ActionCurved"})
        traditional->addAction(Action(QLatin1String(n)));
    for (const char *n : {"ActionRadial", "ActionCircular"})
        styles->addAction(Action(QLatin1String(n)));
    styleButton->setMenu(styles);
    // The button opens its menu on a plain click and does not trigger its default action, which
    // only supplies the button's text.
    styleButton->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(styleButton);
    bar->addSeparator();
    // Short button texts; the menus keep the actions' full captions.
    const struct
    {
        // A row without a name is a separator, and SP_CustomBase marks a button that has no icon.
        const char *Name, *Short;
        QStyle::StandardPixmap Icon;
    } top[] = {{"ActionSaveSession", "Save", QStyle::SP_DialogSaveButton},
               {nullptr, nullptr, QStyle::SP_CustomBase},
               {"ActionCopy", "Copy", QStyle::SP_CustomBase},
               {"ActionExportImage", "Image", QStyle::SP_CustomBase},
               {"ActionPrint", "Print", QStyle::SP_CustomBase},
               {nullptr, nullptr, QStyle::SP_CustomBase},
               {"ActionTopology", "Topology", QStyle::SP_CustomBase},
               {"ActionBranchLengthDisplay", "Lengths", QStyle::SP_CustomBase},
               {"ActionBranchInfoDisplay", "Statistics", QStyle::SP_CustomBase},
               {"ActionNodeIdsDisplay", "Node IDs", QStyle::SP_CustomBase},
               {"DisplayTaxaNamesAction", "Names", QStyle::SP_CustomBase},
               {nullptr, nullptr, QStyle::SP_CustomBase},
               {"ActionTaxonFont", "Font", QStyle::SP_CustomBase},
               {"ActionAutoSize", "Fit", QStyle::SP_CustomBase},
               {"ActionInfo", "Info", QStyle::SP_MessageBoxInformation},
               {nullptr, nullptr, QStyle::SP_CustomBase}};
    for (const auto &b : top) {
        if (!b.Name) {
            bar->addSeparator();
            continue;
        }
        QAction *a = Action(QLatin1String(b.Name));
        // Tool buttons show the icon text while menus show the text, so the short form here leaves
        // the menu entry as it is.
        a->setIconText(QString::fromLatin1(b.Short));
        if (b.Icon != QStyle::SP_CustomBase) {
            a->setIcon(style()->standardIcon(b.Icon));
            // The menus stay plain text, as all of them are.
            a->setIconVisibleInMenu(false);
        }
        bar->addAction(a);
    }
    FMultiTree = new QWidget(bar);
    FMultiTree->setObjectName(QStringLiteral("MultiTreeToolBx"));
    auto *multi = new QHBoxLayout(FMultiTree);
    multi->setContentsMargins(6, 0, 6, 0);
    multi->addWidget(new QLabel(QStringLiteral("Tree #"), FMultiTree));
    FTreeNum = new QSpinBox(FMultiTree);
    FTreeNum->setObjectName(QStringLiteral("TreeNumSEdit"));
    multi->addWidget(FTreeNum);
    FNumTrees = new QLabel(QStringLiteral("of 100"), FMultiTree);
    FNumTrees->setObjectName(QStringLiteral("NumTreesLabel"));
    multi->addWidget(FNumTrees);
    // The tool bar governs the visibility of the widgets put into it, so the panel has to be shown
    // and hidden through the action that addWidget returns, not through the widget.
    FMultiTreeAction = bar->addWidget(FMultiTree);
    // Runs for the user's changes only. It leaves at once while UpdateToolPanels is setting the
    // box, without a current tree, or when the tree asked for is already shown. The box and
    // TreeIndex() both count from 1, so the value is passed on unchanged.
    connect(FTreeNum, &QSpinBox::valueChanged, this, [this](int AValue) {
        TTreeBox *T = FModel->Tree();
        if (FPanelsChanging || !T || AValue == T->TreeIndex())
            return;
        T->SetTreeIndex(AValue);
        RefreshCurrentTree();
        UpdateStatusBar();
        UpdateCaption();
        if (Action(QStringLiteral("ActionInfo"))->isChecked()) {
            UpdateTreeInfo();
            UpdateNodeInfo();
        }
    });
    FAncStates = new QWidget(bar);
    FAncStates->setObjectName(QStringLiteral("AncStatesToolBx"));
    auto *anc = new QHBoxLayout(FAncStates);
    anc->setContentsMargins(6, 0, 6, 0);
    anc->addWidget(new QLabel(QStringLiteral("Site #"), FAncStates));
    FSiteNum = new QSpinBox(FAncStates);
    FSiteNum->setObjectName(QStringLiteral("SiteNumSEdit"));
    anc->addWidget(FSiteNum);
    FAncStatesAction = bar->addWidget(FAncStates);
    // Sites are counted from 1 in the box and from 0 in the tree, so 1 in the box selects site
    // index 0. UpdateAncStateInfo checks for itself whether the info window is on, so no test is
    // needed here.
    connect(FSiteNum, &QSpinBox::valueChanged, this, [this](int AValue) {
        TTreeBox *T = FModel->Tree();
        if (FPanelsChanging || !T)
            return;
        T->SetSiteIndex(AValue - 1);
        RefreshCurrentTree();
        UpdateAncStateInfo();
    });
    // Both panels stay hidden until UpdateToolPanels finds something for them to show.
    FMultiTreeAction->setVisible(false);
    FAncStatesAction->setVisible(false);

    // The mouse tools, one at a time, down the left side of the tree.
    QToolBar *side = FSideToolBar = new QToolBar(QStringLiteral("Tools"), this);
    side->setObjectName(QStringLiteral("SideToolBar"));
    side->setMovable(false);
    side->setOrientation(Qt::Vertical);
    side->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addToolBar(Qt::LeftToolBarArea, side);
    // As in the top bar, an entry without a name becomes a separator.
    const std::pair<const char *, const char *> tools[] = {{"ActionPoint", "Pointer"},
                                                           {"ActionFlip", "Flip"},
                                                           {"ActionSwap", "Swap"},
                                                           {"ActionCompress", "Compress"},
                                                           {"ActionRootOnBranch", "Root"},
                                                           {"ActionDisplaySeparately", "Subtree"},
                                                           {nullptr, nullptr},
                                                           {"ActionRootByOutgroup", "Outgroup"},
                                                           {"ActionRootOnMidpoint", "Midpoint"},
                                                           {nullptr, nullptr},
                                                           {"ActionResize", "Resize"}};
    for (const auto &[name, text] : tools) {
        if (!name) {
            side->addSeparator();
            continue;
        }
        QAction *a = Action(QLatin1String(name));
        a->setIconText(QLatin1String(text));
        side->addAction(a);
    }
}
// Brings the tree and site selectors in line with the current tree. It has to run after each
// change of the current tree, as SetupTreeTabs and TreeTabControlChange do.
void TTreeViewForm::UpdateToolPanels()
{
    TTreeBox *T = FModel->Tree();
    // Changing the range can itself change the value and raise valueChanged. With 30 in the box
    // and a new tree box of 12 trees at index 5, setRange would cut the value to 12, the handler
    // would select tree 12, and the next line would then read back 12 instead of 5. The flag keeps
    // the handler out.
    FPanelsChanging = true;
    const bool multi = FModel->ShowsMultiTreePanel();
    if (multi) {
        // T is used without a test, so ShowsMultiTreePanel() must answer false while no tree is
        // current.
        FTreeNum->setRange(1, T->NoOfTrees());
        FTreeNum->setValue(T->TreeIndex());
        // The count is padded to six characters, so 12 is followed by four spaces, which keeps the
        // label from changing much in width between trees.
        FNumTrees->setText(QStringLiteral("of ") +
                           QString::number(T->NoOfTrees()).leftJustified(6));
    }
    FMultiTreeAction->setVisible(multi);
    // MaxSiteIndex() counts from 0 and a negative value means there are no sites. A highest index
    // of 99 gives the range 1 to 100.
    const bool anc = FModel->HasAncestralStates() && T && T->MaxSiteIndex() >= 0;
    if (anc) {
        FSiteNum->setRange(1, T->MaxSiteIndex() + 1);
        FSiteNum->setValue(T->SiteIndex() + 1);
    }
    FAncStatesAction->setVisible(anc);
    FPanelsChanging = false;
}

bool TTreeViewForm::MultiTreePanelShown() const
{
    // Asks whether the bar would be visible if the window were, and whether the action is switched
    // on, so the answer is right before the window has been shown.
    return FToolBar->isVisibleTo(this) && FMultiTreeAction->isVisible();
}

bool TTreeViewForm::SitePanelShown() const
{
    return FToolBar->isVisibleTo(this) && FAncStatesAction->isVisible();
}

// Stacks the tabs over a splitter that holds the tree views and the caption, and sets up the
// status bar. The tabs and the caption start hidden, because there is no result to show yet.
void TTreeViewForm::CreateTreeViews()
{
    auto *centre = new QWidget(this);
    auto *layout = new QVBoxLayout(centre);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    FTabs = new QTabBar(centre);
    FTabs->setObjectName(QStringLiteral("TreeTabControl"));
    FTabs->setDocumentMode(true);
    FTabs->setExpanding(false);
    FTabs->setVisible(false);
    // A tab bar also raises currentChanged when tabs are added or removed. The flag tells the
    // user's choice of a tab from the rebuilding in ClearTreeTabs and SetupTreeTabs.
    connect(FTabs, &QTabBar::currentChanged, this, [this] {
        if (!FTabsChanging)
            TreeTabControlChange();
    });
    layout->addWidget(FTabs);
    FSplitter = new QSplitter(Qt::Vertical, centre);
    FSplitter->setObjectName(QStringLiteral("CaptionSplitter"));
    FStack = new QStackedWidget(FSplitter);
    // FViews uses the same order as the model's tree indexes: 0 the original, 1 the bootstrap and
    // 2 the timed tree. TreeView() relies on it, and AdoptModel has to keep to it.
    TTreeBox *boxes[3] = {&FModel->OriTree(), &FModel->BootTree(), &FModel->TimedTree()};
    for (int i = 0; i < 3; ++i) {
        FViews[i] = new TTreeControlView(*boxes[i], FStack);
        ConnectView(*FViews[i]);
        FStack->addWidget(FViews[i]);
    }
    FCaption = new QTextBrowser(FSplitter);
    FCaption->setObjectName(QStringLiteral("CaptionPanel"));
    // Links in the caption are not followed by the browser itself, so a click cannot replace the
    // caption with another document.
    FCaption->setOpenLinks(false);
    FCaption->setVisible(false);
    // A splitter works by position, and the stretch factors below refer to it: index 0 must be the
    // trees, which are favoured when the window grows, and index 1 the caption.
    FSplitter->addWidget(FStack);
    FSplitter->addWidget(FCaption);
    FSplitter->setStretchFactor(0, 4);
    FSplitter->setStretchFactor(1, 1);
    layout->addWidget(FSplitter, 1);
    setCentralWidget(centre);

    FStatus0 = new QLabel(this);
    FStatus0->setObjectName(QStringLiteral("TreeStatusBar"));
    FStatus1 = new QLabel(this);
    FProgress = new QProgressBar(this);
    FProgress->setObjectName(QStringLiteral("ProgressBar1"));
    FProgress->setRange(0, 100);
    FProgress->setValue(0);
    FProgress->setMaximumWidth(150);
    FProgress->setTextVisible(false);
    statusBar()->addWidget(FStatus0, 1);
    statusBar()->addWidget(FStatus1);
    // Added as a permanent widget, so a temporary message, such as the one from TreeSearched,
    // covers the two labels but not the progress bar.
    statusBar()->addPermanentWidget(FProgress);
}

// Ties a view to this window: mouse events through the event filter, redraw hooks, focus changes,
// messages and search results. A view made without this call would be drawn but would not react to
// the tools or to resizing.
void TTreeViewForm::ConnectView(TTreeControlView &AView)
{
    // Mouse events of a scrolling view arrive at its viewport, so the filter is installed there
    // and not on the view.
    AView.viewport()->installEventFilter(this);
    AView.BeforeRefreshProc = [this] { BeginRedrawHook(); };
    AView.AfterDrawProc = [this] { EndRedrawHook(); };
    // The hook passes on which view is drawing, so that ReportsRedrawProgress can ignore one that
    // is not the current view.
    AView.StageProc = [this, &AView](int AStage) { RedrawStageHook(AView, AStage); };
    TTreeCustomControl &tree = AView.Tree();
    tree.ProgressProc = [this, &AView](int APercent) { RedrawProgressHook(AView, APercent); };
    // Called on a change in the tree control; the node pane is refreshed only while the info
    // window is on.
    tree.OnChange = [this] {
        if (Action(QStringLiteral("ActionInfo"))->isChecked())
            UpdateNodeInfo();
    };
    tree.OnMessage = [this](const QString &AText) { ShowError(AText); };
    tree.OnSearch = [this, &AView] { TreeSearched(AView); };
    // Every view the window makes, also those of a session read later, runs
    // the current tool on a click.
    ConnectViewTools(AView);
}

// A view's canvas tells this window nothing while the view is taken apart.
void TTreeViewForm::DeleteView(TTreeControlView *&AView)
{
    // The slot in FViews is emptied before the view is destroyed, so code that runs during the
    // deletion finds null there and not a view half taken apart.
    TTreeControlView *view = std::exchange(AView, nullptr);
    view->viewport()->removeEventFilter(this);
    delete view;
}

// The marks of a search are part of the drawn picture; a found taxon is
// brought into view.
void TTreeViewForm::TreeSearched(TTreeControlView &AView)
{
    AView.InvalidateImage();
    const TTreeCustomControl &tree = AView.Tree();
    // Without a focused node there is nothing to scroll to, and the redraw that clears old marks
    // is all that happens.
    if (!tree.NodeFocused || !tree.Node.InRange(tree.FocusedIndex))
        return;
    // FocusedIndex is the node that is drawn and NameFocusedIndex the taxon that was searched for.
    // They differ when the taxon lies inside a compressed cluster.
    const TNode &shown = *tree.Node[tree.FocusedIndex];
    CentreOnNode(AView, shown);
    // A taxon inside a compressed cluster is not drawn: the cluster is shown
    // in its place and the status bar tells where the taxon is.
    if (shown.IsOTU || !tree.Node.InRange(tree.NameFocusedIndex))
        return;
    // The message is given only when the focused node really is the cluster that hides the taxon.
    // It stays for 15 seconds.
    if (tree.CompressedClusterOf(tree.NameFocusedIndex) == &shown)
        statusBar()->showMessage(FoundInClusterText(tree, tree.NameFocusedIndex), 15000);
}

void TTreeViewForm::CentreOnNode(TTreeControlView &AView, const TNode &ANode)
{
    // Half the viewport is taken off the node's position to put it in the middle. A node at X 900
    // in a viewport 600 wide scrolls to 600; one at X 200 would give -100 and is held at 0.
    AView.ScrollTo(std::max(0, ANode.X - AView.viewport()->width() / 2),
                   std::max(0, ANode.Y - AView.viewport()->height() / 2));
    AView.viewport()->update();
}

void TTreeViewForm::CreateInfoDock()
{
    FInfoForm = new TTreeInfoForm(this);
    // Closing the info window by its own button unticks the action, so the menu and the tool bar
    // do not go on showing it as open.
    FInfoForm->OnClosed = [this] { Action(QStringLiteral("ActionInfo"))->setChecked(false); };
}

// Translates a tree box into its view by the shared index order. A box that is not one of the
// model's has a negative index and gives null, so callers must test the result.
TTreeControlView *TTreeViewForm::TreeView(const TTreeBox *ATree) const
{
    const int i = FModel->IndexOfTree(ATree);
    return i < 0 ? nullptr : FViews[i];
}

TTreeControlView *TTreeViewForm::CurrentView() const
{
    return TreeView(FModel->Tree());
}

void TTreeViewForm::ShowError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}

// ---- Result intake ------------------------------------------------------------------------

void TTreeViewForm::SetParsimInfo(std::unique_ptr<TComputeParsimInfo> AInfo,
                                  std::vector<QByteArray> ASeqs)
{
    FModel->SetParsimInfo(std::move(AInfo), std::move(ASeqs));
}

// The data file recorded for this window goes before the one open now, so exports keep the name of
// their own data after the user opens another file.
QString TTreeViewForm::ExportDataFileName() const
{
    return DataFileName.isEmpty() ? GetActiveDataFileName() : DataFileName;
}

QString TTreeViewForm::DataFileNameOnly() const
{
    // Only the last extension and the folder are dropped: "set.v2.txt" in a folder gives "set.v2".
    return QFileInfo(ExportDataFileName()).completeBaseName();
}

// Takes over a finished analysis and shows it. The tree lists should already be in the model,
// because the tabs and the sizes are worked out from them here. In wizard mode the window is
// neither titled nor shown.
void TTreeViewForm::SetAnalysisInfo(std::unique_ptr<TAnalysisInfo> AInfo)
{
    // Likelihood records carry no file name: their data are the data open now.
    QString dataFile = AInfo ? AInfo->DataFilename : QString();
    if (dataFile.isEmpty())
        dataFile = GetActiveDataFileName();
    // The title is read from AInfo before the next step moves it into the model, after which the
    // pointer is empty.
    const QString title = AInfo ? ResultWindowTitle(*AInfo, GetActiveDataFileName())
                                : QStringLiteral("Tree Explorer");
    FModel->SetAnalysisInfo(std::move(AInfo), !GetActiveDataFileName().isEmpty());
    // The flag makes the opening notice go out once, even when several results arrive in the same
    // window.
    if (!FRegistered) {
        NotifyWindowOpened(this);
        FRegistered = true;
    }
    // The first data file stays; later results in this window do not change it.
    if (DataFileName.isEmpty())
        DataFileName = dataFile;
    if (!FModel->WizardMode) {
        // The order matters: the tabs choose the current tree, the tree is then sized and drawn,
        // and the window is shown before it is fitted, because FitWindowToTree measures the
        // visible bars and the frame.
        SetTitle(title);
        SetupTreeTabs();
        FitTreeOnIntake();
        RefreshCurrentTree();
        show();
        FitWindowToTree();
    }
    UpdateCaption();
    FitTreeToWindow(true);
    UpdateStatusBar();
}

// Only hands the list to the model and resets the title. The tabs and the drawing follow when
// SetupTreeTabs and RefreshCurrentTree run, as they do in SetAnalysisInfo.
void TTreeViewForm::SetOriTreeList(std::unique_ptr<TTreeList> AList)
{
    FModel->SetOriTreeList(std::move(AList));
    SetTitle(QStringLiteral("Tree Explorer"));
}

void TTreeViewForm::SetBootPartitions(std::unique_ptr<TPartitionList> AList)
{
    FModel->SetBootPartitions(std::move(AList));
    RefreshCurrentTree();
}

void TTreeViewForm::SetTimedTreeList(std::unique_ptr<TTreeList> AList)
{
    FModel->SetTimedTreeList(std::move(AList));
    SetTitle(QStringLiteral("Tree Explorer"));
}

void TTreeViewForm::ApplyGroupInfo(const QStringList &AGroupNames)
{
    FModel->ApplyGroupInfo(AGroupNames);
}

// Shared by the setters that follow, which change one value each. The edit runs at once, and
// without an analysis the value is dropped silently.
void TTreeViewForm::EditGeneDupsInfo(const std::function<void(TGeneDupsInfo &)> &AEdit)
{
    // Only a window that shows an analysis keeps its gene-duplication values.
    if (TAnalysisInfo *info = FModel->AnalysisInfo())
        AEdit(info->EnsureGeneDupsInfo());
}

void TTreeViewForm::SetUsedSpeciesTree(bool AValue)
{
    EditGeneDupsInfo([=](TGeneDupsInfo &G) { G.UsedSpeciesTree = AValue; });
}

void TTreeViewForm::SetGeneTreeRooted(bool AValue)
{
    EditGeneDupsInfo([=](TGeneDupsInfo &G) { G.GeneTreeRooted = AValue; });
}

void TTreeViewForm::SetSpeciesTreeRooted(bool AValue)
{
    EditGeneDupsInfo([=](TGeneDupsInfo &G) { G.SpeciesTreeRooted = AValue; });
}

void TTreeViewForm::SetNumGeneDups(int AValue)
{
    EditGeneDupsInfo([=](TGeneDupsInfo &G) { G.NumGeneDups = AValue; });
}

void TTreeViewForm::SetNumSpeciations(int AValue)
{
    EditGeneDupsInfo([=](TGeneDupsInfo &G) { G.NumSpeciations = AValue; });
}

// Shows a list of trees that is already in memory, under the given name. Returns false after
// telling the user about an exception.
bool TTreeViewForm::DisplayTreeList(std::unique_ptr<TTreeList> AList, const QString &AName)
{
    // While the flag is up TreeActionListUpdate leaves at once, so action states are not computed
    // from a model that is only partly filled.
    FIsBusy = true;
    bool done = false;
    try {
        FModel->DisplayTreeList(std::move(AList));
        SetTitle(FileWindowTitle(AName));
        SetupTreeTabs();
        FCaption->setVisible(false);
        // The trees and tabs are complete here. The redraw hooks raise and drop the flag
        // themselves for the drawing that follows.
        FIsBusy = false;
        FitTreeOnIntake();
        RefreshCurrentTree();
        FitWindowToTree();
        FitTreeToWindow(true);
        done = true;
    } catch (const EVexaError &e) {
        ShowError(QStringLiteral("Oh no! Failed to import the newick tree: ") + e.message());
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Oh no! Failed to import the newick tree: ") +
                  QString::fromUtf8(e.what()));
    }
    // Needed for the paths that left through an exception; otherwise the action states would stay
    // frozen.
    FIsBusy = false;
    return done;
}

// Failure comes in two ways, as a false result with the reason in LastError or as an exception,
// and both end in an error message and a false result. Sizing and drawing are done only after
// success.
bool TTreeViewForm::ImportNewick(const QString &AFileName, bool AFlag)
{
    FIsBusy = true;
    bool done = false;
    try {
        done = FModel->ImportNewick(AFileName, AFlag);
        if (done) {
            // Stored as an absolute path, because the first session save proposes its folder and
            // name when there is no data file.
            FTreeFileName = QFileInfo(AFileName).absoluteFilePath();
            SetTitle(FileWindowTitle(AFileName));
            SetupTreeTabs();
            FCaption->setVisible(false);
            if (!FRegistered) {
                NotifyWindowOpened(this);
                FRegistered = true;
            }
        } else {
            ShowError(QStringLiteral("Oh no! Failed to import the newick tree: ") +
                      FModel->LastError + QStringLiteral(" (file ") + AFileName +
                      QStringLiteral(")"));
        }
    } catch (const EVexaError &e) {
        ShowError(QStringLiteral("Oh no! Failed to import the newick tree: ") + e.message());
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Oh no! Failed to import the newick tree: ") +
                  QString::fromUtf8(e.what()));
    }
    FIsBusy = false;
    if (done) {
        FitTreeOnIntake();
        RefreshCurrentTree();
        FitWindowToTree();
        FitTreeToWindow(true);
        // A tree just read from a file holds nothing that needs saving, so closing it untouched
        // does not raise the save question.
        MarkUnchangedOnShow();
    }
    return done;
}

// Opens the clade below the focused node in a window of its own and returns that window, or null
// when there is nothing suitable. Taxa have the indexes up to NoOfOTUs(), so in a tree of 10 taxa
// index 10 is refused and 11 is the first inner node. The root is refused too, since its clade is
// the whole tree.
TTreeViewForm *TTreeViewForm::ShowSubtreeWindow()
{
    TTreeBox *T = FModel->Tree();
    if (!T || !(T->NodeFocused || T->BranchFocused) || T->FocusedIndex <= T->NoOfOTUs() ||
        T->IsRootFocused())
        return nullptr;
    // A clicked branch stands for the clade below it.
    if (T->BranchFocused)
        T->FocusOnNode(T->FocusedIndex);
    // The new window has this one as its parent, so it is destroyed together with it if it has not
    // been closed before.
    auto *form = new TTreeViewForm(this);
    form->setWindowFlag(Qt::Window);
    TTreeViewModel &m = form->Model();
    T->GetSubtree(m.OriTree());
    // A single taxon makes no tree. The form has not been announced yet, so it can be deleted
    // without a closing notice.
    if (m.OriTree().NoOfOTUs() < 2) {
        delete form;
        return nullptr;
    }
    m.NoActiveData = true;
    m.TreesAssigned = true;
    m.OriTree().SetTreeWidth(T->TreeWidth());
    const int h = std::abs(T->OTU_Font.Height);
    const int n = m.OriTree().NoOfOTUs();
    // Small trees get more room per taxon. With a font height of 12, up to 20 taxa get 24 pixels
    // each, up to 40 get 18 and larger trees 12; the spacing of the source tree is used if it is
    // wider.
    const int ppo = n <= 20 ? 2 * h : n <= 40 ? 3 * h / 2 : h;
    m.OriTree().SetPixelsPerOTU(std::max(ppo, T->PixelsPerOTU()));
    m.SetDistMatrix(m.OriTree().DistanceMatrix);
    m.SetCurrentTree(&m.OriTree());
    // The copy lies in the new model's original-tree slot whichever box it came from, so the fact
    // that its lengths are times has to be recorded separately.
    if (FModel->IsTimedTree(T))
        m.SubtreeLengths = T->HasCalibrations() ? TTreeViewModel::TSubtreeLengths::CalibratedTimes
                                                : TTreeViewModel::TSubtreeLengths::RelativeTimes;
    if (FModel->MLAnalyzer())
        m.OriTree().HeightFunc = nullptr;
    form->Action(QStringLiteral("ActionSaveSession"))->setText(QStringLiteral("Save this subtree"));
    form->Action(QStringLiteral("ActionExportCurrentTree"))
        ->setText(QStringLiteral("Export this subtree"));
    form->SetTitle(QStringLiteral("Tree Explorer"));
    form->SetupTreeTabs();
    // This window is not filled through SetAnalysisInfo, so it is announced by hand, and the flag
    // is set so that its closing is reported as well.
    NotifyWindowOpened(form);
    form->FRegistered = true;
    form->show();
    form->RefreshCurrentTree();
    return form;
}

// ---- Session ----------------------------------------------------------------------------------

QByteArray TTreeViewForm::SessionBytes()
{
    // Puts the tree numbers into the model before writing, so a call changes the model. The
    // original tree's number is taken only while that tree is current; otherwise the stored one
    // stays.
    if (TTreeBox *t = FModel->Tree())
        if (t == &FModel->OriTree())
            FModel->OriTreeIndex = t->TreeIndex();
    FModel->BootTreeIndex = FModel->BootTree().TreeIndex();
    // Written to memory, so the same bytes can go into a file or into a digest. An exception from
    // the writing is left to the callers, which handle it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FModel->WriteSession(buffer);
    return buffer.data();
}

// Closing asks to save only when the window holds something the last saved
// file does not.
bool TTreeViewForm::SessionUnsaved()
{
    // An empty digest means that nothing has been saved or marked as unchanged, or that marking
    // failed.
    if (FSavedSessionDigest.isEmpty())
        return true;
    try {
        return QCryptographicHash::hash(SessionBytes(), QCryptographicHash::Sha256) !=
               FSavedSessionDigest;
    } catch (const std::exception &) {
        // A session that cannot be written for the comparison counts as unsaved, so the user is
        // asked and nothing is lost silently.
        return true;
    }
}

// Showing the window can still change what a session would hold, so the digest is taken now only
// if the window is visible. Otherwise showEvent takes it later.
void TTreeViewForm::MarkUnchangedOnShow()
{
    FUnchangedOnShow = true;
    if (isVisible())
        MarkUnchanged();
}

void TTreeViewForm::MarkUnchanged()
{
    // Cleared first, so that a call still queued by showEvent finds nothing left to do.
    FUnchangedOnShow = false;
    try {
        FSavedSessionDigest = QCryptographicHash::hash(SessionBytes(), QCryptographicHash::Sha256);
    } catch (const std::exception &) {
        // Without a digest the session counts as unsaved, which leads to a question on closing.
        FSavedSessionDigest.clear();
    }
}

bool TTreeViewForm::SaveSession(const QString &AFileName)
{
    try {
        // The whole session is built before the target file is involved, so a failure while
        // writing the model leaves an earlier file untouched.
        const QByteArray bytes = SessionBytes();
        TReplacingFileWrite write(AFileName);
        write.WriteAll(bytes);
        write.Commit();
        // The name and the digest are taken over only after Commit. After a failed save the window
        // still counts as unsaved and keeps its earlier file name.
        FModel->SessionFileName = AFileName;
        FSavedSessionDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        return true;
    } catch (const EVexaError &e) {
        ShowError(QStringLiteral("Oh no! The session could not be saved: ") + e.message());
    } catch (const std::exception &e) {
        ShowError(QStringLiteral("Oh no! The session could not be saved: ") +
                  QString::fromUtf8(e.what()));
    }
    return false;
}

// Returns true only when the session was really written. closeEvent depends on this: a cancelled
// dialog or a failed save keeps the window open.
bool TTreeViewForm::ActionSaveSessionExecute()
{
    QString name = FModel->SessionFileName;
    // The first save of a result goes beside its own data (or the tree file
    // it shows), under its name: not under the name of whatever data is open
    // by the time it is saved.
    if (name.isEmpty())
        name = !DataFileName.isEmpty()    ? DataFileName
               : !FTreeFileName.isEmpty() ? FTreeFileName
                                          : GetActiveDataFileName();
    if (!name.isEmpty())
        name = QFileInfo(name).absoluteFilePath();
    // The proposed name takes the session extension, so data in "/work/genes.abc" leads to
    // "/work/genes.vtsx".
    if (!name.isEmpty())
        name = ReplacedFileExtension(name, QStringLiteral(".vtsx"));
    TSaveFileRequest request{QStringLiteral("Save Session"), name,
                             QStringLiteral("VEXA Tree Sessions (*.vts *.vtsx)")};
    request.Extensions = SaveFormatExtensions(TSaveFormat::TreeSession);
    request.OverwriteQuestion = QStringLiteral("The file exists. Overwrite?");
    // The member AskSaveFileName, when set, answers in place of the dialog. It hides the function
    // of the same name, hence the leading colons. An empty answer means the user cancelled.
    const QString file = AskSaveFileName ? AskSaveFileName(name) : ::AskSaveFileName(this, request);
    if (file.isEmpty())
        return false;
    return SaveSession(SettleSaveFileName(request, file));
}

bool TTreeViewForm::RetrieveSession(const QString &AFileName)
{
    // The session is read into a model of its own, so a file that cannot be read leaves the window
    // and its present trees as they were.
    auto model = std::make_unique<TTreeViewModel>();
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(QStringLiteral("Error when opening the session file: ") + file.errorString() +
                  QStringLiteral(" (") + AFileName + QStringLiteral(")"));
        return false;
    }
    TPleaseWait wait(this);
    wait.SetAction(QStringLiteral("Retrieving tree session..."));
    wait.Show();
    try {
        if (!model->ReadSession(file, AFileName))
            return false;
    } catch (const EVexaError &e) {
        // The wait window goes away first, so that it does not stand in front of the message.
        wait.Hide();
        ShowError(QStringLiteral("Oh no! An error occurred when reading the session file: ") +
                  e.message());
        return false;
    } catch (const std::bad_alloc &) {
        wait.Hide();
        ShowError(QStringLiteral(
            "Oh no! An error occurred when reading the session file: there is not enough memory."));
        return false;
    }
    // Nothing in the window has changed before this point. From here the new model is in place,
    // and the title, tabs and caption are rebuilt from it.
    AdoptModel(std::move(model));
    SetTitle(FileWindowTitle(AFileName));
    SetupTreeTabs();
    if (FModel->AnalysisInfo())
        UpdateCaption();
    else
        FCaption->setVisible(false);
    if (!FRegistered) {
        NotifyWindowOpened(this);
        FRegistered = true;
    }
    FitWindowToTree();
    RefreshCurrentTree();
    MarkUnchangedOnShow();
    return true;
}

// Replaces the model together with its views. The old views go while the old model still exists
// and the new ones are made on the new model's boxes, so no view ever refers to a box that is
// gone. The old model is destroyed only when FModel is assigned.
void TTreeViewForm::AdoptModel(std::unique_ptr<TTreeViewModel> AModel)
{
    const int shown = AModel->IndexOfTree(AModel->Tree());
    TTreeBox *boxes[3] = {&AModel->OriTree(), &AModel->BootTree(), &AModel->TimedTree()};
    for (int i = 0; i < 3; ++i) {
        FStack->removeWidget(FViews[i]);
        DeleteView(FViews[i]);
        FViews[i] = new TTreeControlView(*boxes[i], FStack);
        ConnectView(*FViews[i]);
        // Inserted at the position just vacated, which keeps the pages of the stack in the same
        // order as FViews.
        FStack->insertWidget(i, FViews[i]);
    }
    FModel = std::move(AModel);
    // If the session does not say which of its trees was shown, the original tree at index 0
    // becomes current.
    FModel->SetCurrentTree(FModel->TreeByIndex(shown < 0 ? 0 : shown));
    // This option belongs to the window's menu and not to the model just read, so it is applied
    // again to the new trees.
    SetHideOverlappingTaxa(*FModel,
                           Action(QStringLiteral("ActionHideOverlappingTaxa"))->isChecked());
}

// ---- Tabs and showing ---------------------------------------------------------------------------

void TTreeViewForm::ClearTreeTabs()
{
    // Each removal can change the current tab, and without the flag the trees would be switched in
    // the middle of the clearing.
    FTabsChanging = true;
    while (FTabs->count() > 0)
        FTabs->removeTab(FTabs->count() - 1);
    FTabsChanging = false;
    FTabs->setEnabled(false);
    FTabs->setVisible(false);
}

QStringList TTreeViewForm::TabTexts() const
{
    QStringList texts;
    for (int i = 0; i < FTabs->count(); ++i)
        texts << FTabs->tabText(i);
    return texts;
}

QString TTreeViewForm::SelectedTabText() const
{
    // Without tabs the current index is negative and the text empty, so the tests by tab name
    // below answer false.
    const int i = FTabs->currentIndex();
    return i < 0 ? QString() : FTabs->tabText(i);
}

// Tabs are recognised by their text, here and in IsReltimeTabActive, so the words must match those
// from TreeTabNames() exactly.
bool TTreeViewForm::IsBootstrapTabActive() const
{
    const QString t = SelectedTabText();
    return t == QLatin1String("Bootstrap tree") || t == QLatin1String("Bootstrap consensus tree");
}

bool TTreeViewForm::IsReltimeTabActive() const
{
    return SelectedTabText() == QLatin1String("Datree");
}

// Rebuilds the tabs from the model, selects the one of the current tree and prepares that tree
// before showing it: decimals for the lengths, statistics, midpoint root and node order. Call it
// whenever the set of trees in the model changes.
void TTreeViewForm::SetupTreeTabs()
{
    ClearTreeTabs();
    FTabs->setEnabled(true);
    const QStringList tabs = FModel->TreeTabNames();
    FTabsChanging = true;
    for (const QString &t : tabs)
        FTabs->addTab(t);
    FTabsChanging = false;
    FTabs->setVisible(!tabs.isEmpty());
    // The position of this tab depends on which others are present, so it is looked up by its
    // text.
    if (tabs.contains(QStringLiteral("Datree")) && FModel->TimedTree().NoOfTrees() > 0 &&
        FModel->IsTimedTree(FModel->Tree())) {
        FTabsChanging = true;
        FTabs->setCurrentIndex(int(tabs.indexOf(QStringLiteral("Datree"))));
        FTabsChanging = false;
    } else if (!tabs.isEmpty()) {
        const int index = FModel->IndexOfTree(FModel->Tree());
        FTabsChanging = true;
        // Only the bootstrap tree, index 1 in the model, selects the second tab; otherwise the
        // first is taken.
        FTabs->setCurrentIndex(index == 1 ? 1 : 0);
        FTabsChanging = false;
    }
    TTreeBox *T = FModel->Tree();
    if (!T)
        T = &FModel->OriTree();
    // The selected tab has the last word: if it belongs to another tree than the current one, that
    // tree becomes current.
    if (!tabs.isEmpty())
        if (TTreeBox *byTab = FModel->TreeForTab(SelectedTabText()))
            T = byTab;
    FModel->SetCurrentTree(T);
    // Zero decimals means none have been chosen yet, so a number set earlier is kept.
    if (T->GetIsBranchLength() && T->BLenDecimals == 0 && T->NoOfOTUs() > 0) {
        const double sbl = T->GetSumOfBranchLengths(T->TreeIndex());
        if (sbl > 0) {
            // Shorter branches get more decimals. A sum of 1.5 over 50 taxa is 0.03 per taxon,
            // whose logarithm of about -1.52 is cut to -1, which gives 5 decimals. A sum of 2000
            // over 10 taxa is 200, which gives 2. The test for a positive sum keeps the logarithm
            // defined.
            T->BLenDecimals = std::max(0, 4 - int(std::trunc(std::log10(sbl / T->NoOfOTUs()))));
            FModel->BootTree().BLenDecimals = T->BLenDecimals;
            FModel->TimedTree().BLenDecimals = T->BLenDecimals;
        }
    }
    if (T->GetIsStats())
        T->ShowStats = true;
    // A midpoint needs branch lengths, and a tree that already has a root keeps it.
    const bool midpoint = FModel->RootOnMidpointChecked && T->GetIsBranchLength() && !T->isRooted;
    if (midpoint)
        T->MakeRootOnMidPoint();
    // The option shows the rooting the tree opened with.
    if (QAction *a = Action(QStringLiteral("ActionRootOnMidpoint"))) {
        // Ticking the option here only reports what was done; with signals on it could run the
        // rooting command again.
        const QSignalBlocker block(a);
        a->setChecked(midpoint);
    }
    // If both orders are chosen, the balanced one wins.
    if (FModel->BalancedTreeChecked)
        T->SortNodesBalanced();
    else if (FModel->InputOrderTreeChecked)
        T->SortNodesInInputOrder();
    // Shown last, so the first drawing already has the final root and order.
    ShowTreeBox(T);
    UpdateToolPanels();
    UpdateStatusBar();
}

// Makes a tree current and brings its view to the front. The keyboard focus moves to the view only
// while the window is visible.
void TTreeViewForm::ShowTreeBox(TTreeBox *ATree)
{
    FModel->SetCurrentTree(ATree);
    if (TTreeControlView *view = TreeView(ATree)) {
        FStack->setCurrentWidget(view);
        view->RefreshTree();
        if (isVisible())
            view->setFocus();
    }
}

// Answers a tab chosen by the user. The tree is switched first, because the panels, status text,
// caption and info panes all read the model's current tree.
void TTreeViewForm::TreeTabControlChange()
{
    if (!FTabs->isEnabled())
        return;
    TTreeBox *T = FModel->TreeForTab(SelectedTabText());
    if (!T)
        return;
    // The bootstrap tree is shown by its branching pattern alone each time its tab is chosen.
    if (FModel->IsBootTree(T))
        T->SetShowTopologyOnly(true);
    if (FModel->IsTimedTree(T))
        T->HeightFunc = nullptr;
    ShowTreeBox(T);
    UpdateToolPanels();
    UpdateStatusBar();
    UpdateCaption();
    if (Action(QStringLiteral("ActionInfo"))->isChecked()) {
        // Another tree box has its own information lines.
        ShowGeneralInfo();
        UpdateTreeInfo();
        UpdateNodeInfo();
    }
    // Forced, so that the actions fit the new tree at once and do not wait for the next timer
    // tick.
    TreeActionListUpdate(true);
}

void TTreeViewForm::RefreshCurrentTree()
{
    if (TTreeControlView *view = CurrentView())
        view->RefreshTree();
}

// ---- Sizing
// --------------------------------------------------------------------------------------

void TTreeViewForm::FitTreeOnIntake()
{
    // A tree as it comes is drawn at the control's default spacing, which for
    // more than a few dozen taxa runs far below the screen: it is brought to
    // the screen's height, never below a spacing at which names stay readable,
    // and to a width that leaves room for the names.
    TTreeBox *T = FModel->Tree();
    if (!T || T->NoOfOTUs() == 0 || T->TreeStyle() != tsTraditional)
        return;
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1400, 1000);
    // Leaves 300 pixels of the screen for the bars and the frame, and never works with less than
    // 300 for the tree.
    const int room = std::max(300, screen.height() - 300);
    const int n = T->NoOfOTUs();
    const int readable = QFontMetrics(font()).height() + 6;
    // Only a tree that is too tall is changed. With 740 pixels of room, 200 taxa at 20 pixels need
    // 4000; 740 / 200 gives 3, so the readable spacing, for instance 21, is used and the tree
    // scrolls.
    if (n * T->PixelsPerOTU() > room)
        T->SetPixelsPerOTU(std::max(readable, room / n));
    // On a screen 1920 wide the limit of 1000 applies; with names 200 pixels wide that leaves 640
    // for the branches. The result is never below 300.
    const int width = std::min(screen.width() - 120, 1000) - T->GetMaxOTUNameWidth() - 160;
    T->SetTreeWidth(std::max(300, width));
    // Has to follow the new spacing and width, as in the other sizing methods, before the tree is
    // drawn again.
    T->SetAttrIndex();
}

// Sizes the window so that the whole canvas fits, as far as the screen allows. It adds up the
// parts around the view, so it gives the best result once the window has been shown.
void TTreeViewForm::FitWindowToTree()
{
    TTreeControlView *view = CurrentView();
    if (!view)
        return;
    const QRect screen =
        this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1400, 1000);
    // The difference is the title bar with the borders, which resize() does not count.
    const int frame = frameGeometry().height() - geometry().height();
    // The bars above the tree (tool bar, rooting bar) and the tool bar beside
    // it; the window is never narrower than its widest bar.
    int above = 0, beside = 0, widest = 0;
    for (QToolBar *bar : findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisibleTo(this))
            continue;
        // A bar that has not been laid out yet has no useful size, so its size hint is taken.
        const QSize size = bar->isVisible() ? bar->size() : bar->sizeHint();
        if (toolBarArea(bar) == Qt::TopToolBarArea || toolBarArea(bar) == Qt::BottomToolBarArea) {
            above += size.height();
            widest = std::max(widest, bar->sizeHint().width());
        } else
            beside += size.width();
    }
    int h = view->CanvasHeight() + (FCaption->isVisible() ? FCaption->height() : 0) + frame +
            menuBar()->height() + above + statusBar()->height() +
            (FTabs->isVisible() ? FTabs->height() : 0) + 20;
    h = std::min(h, screen.height() - 30);
    int w = view->CanvasWidth() + beside + view->verticalScrollBar()->sizeHint().width() + 40;
    w = std::max(w, widest + 8);
    // The distance from the screen's left edge and a margin of 60 are taken off. On a screen 1920
    // wide, a window at x 100 may be at most 1760 wide.
    w = std::min(w, screen.width() - std::max(0, x() - screen.x()) - 60);
    // The minimum of 600 by 700 is applied last, so on a small screen it wins over the limits
    // above.
    resize(std::max(600, w), std::max(700, h));
}

// Fits the tree into its view, making it smaller or larger as needed, whereas FitTreeToWindow only
// enlarges. Radial and circular trees are refused, with a message only when ARefresh is false.
void TTreeViewForm::AutoSizeTree(TTreeBox &ATree, bool ARefresh)
{
    if (ATree.NoOfOTUs() == 0)
        return;
    TTreeControlView *view = TreeView(&ATree);
    if (!view)
        return;
    if (ATree.TreeStyle() != tsTraditional) {
        if (!ARefresh)
            ShowError(ATree.TreeStyle() == tsRadiation
                          ? QStringLiteral("Auto fit is not available for Radiation trees.")
                          : QStringLiteral("Auto fit is not available for Circle trees."));
        return;
    }
    // A viewport 810 high gives 100 taxa 8 pixels each. With 1000 taxa the division gives 0, so 1
    // pixel is used and the tree still has to scroll.
    ATree.SetPixelsPerOTU(std::max(1, (view->viewport()->height() - 10) / ATree.NoOfOTUs()));
    ATree.SetTreeWidth(view->viewport()->width() - view->verticalScrollBar()->sizeHint().width() -
                       ATree.GetMaxOTUNameWidth() - 40);
    ATree.SetAttrIndex();
    if (ARefresh)
        view->RefreshTree();
}

// Lets a tree grow into free space in the window. Spacing and width are only ever raised, so a
// size chosen larger than the window is kept.
void TTreeViewForm::FitTreeToWindow(bool ARefresh)
{
    TTreeBox *T = FModel->Tree();
    TTreeControlView *view = CurrentView();
    if (!T || !view || T->NoOfOTUs() == 0 || T->TreeStyle() != tsTraditional)
        return;
    const int clientH = view->viewport()->height();
    const int clientW = view->viewport()->width();
    // A canvas larger than the viewport in both directions has no free space to fill.
    if (4 * view->CanvasHeight() > 4 * clientH && 4 * view->CanvasWidth() > 4 * clientW)
        return;
    const int scale = T->ShowScale || T->ShowTimeScale ? T->GetScaleHeight() : 0;
    // For a viewport of 700, a margin of 20, a scale of 30 and 20 taxa this is 650 / 20 = 32, plus
    // 1, so 33.
    const int ppo = std::max(1, (clientH - T->GetTopMargin() - scale) / T->NoOfOTUs() + 1);
    // The new spacing is used only if it is wider than the present one and below 60. Five taxa in
    // the same 650 pixels would get 131, so their spacing stays as it is and they are not pulled
    // far apart.
    if (view->CanvasHeight() < T->NoOfOTUs() * (ppo + 1) && ppo > T->PixelsPerOTU() && ppo < 60)
        T->SetPixelsPerOTU(ppo);
    const int width = clientW - view->verticalScrollBar()->sizeHint().width() - T->GetLeftMargin() -
                      15 - T->GetMaxOTUNameWidth();
    if (width > T->StoredTreeWidth())
        T->SetTreeWidth(width);
    T->SetAttrIndex();
    if (ARefresh)
        view->RefreshTree();
}

// ---- Caption
// ------------------------------------------------------------------------------------------

bool TTreeViewForm::CaptionVisible() const
{
    return FCaption->isVisible();
}

// ---- Status and panes
// -----------------------------------------------------------------------------------

void TTreeViewForm::UpdateStatusBar()
{
    FStatus0->setText(StatusText());
}

QString TTreeViewForm::StatusText() const
{
    return TreeStatusText(*FModel, SelectedTabText());
}

// Fills the node pane for the focused node or branch and, where there are ancestral states, goes
// on to UpdateAncStateInfo and through it to the rates. One call therefore refreshes all panes
// that depend on the focus.
void TTreeViewForm::UpdateNodeInfo()
{
    if (!Action(QStringLiteral("ActionInfo"))->isChecked())
        return;
    const TInfoRows rows = NodeInfoRows(*FModel);
    FInfoForm->SetBranchInfoNames(rows.Names);
    FInfoForm->SetBranchInfoValues(rows.Values);
    if (FModel->HasAncestralStates())
        UpdateAncStateInfo();
}

// Sets the general lines and decides which pages the info window offers for the current tree. It
// does not test whether that window is on; its callers in the tab and info handlers do.
void TTreeViewForm::ShowGeneralInfo()
{
    FInfoForm->SetGeneralInfo(GeneralInfoLines(*FModel));
    const TInfoPagesShown shown = InfoPagesShown(*FModel);
    FInfoForm->SetPageVisible(TTreeInfoForm::GeneralPage, shown.General);
    FInfoForm->SetPageVisible(TTreeInfoForm::CharStatesPage, shown.CharStates);
    FInfoForm->SetPageVisible(TTreeInfoForm::RatesPage, shown.Rates);
}

void TTreeViewForm::UpdateTreeInfo()
{
    const TInfoRows rows = TreeInfoRows(*FModel);
    FInfoForm->SetTreeInfoNames(rows.Names);
    FInfoForm->SetTreeInfoValues(rows.Values);
}

void TTreeViewForm::UpdateAncStateInfo()
{
    if (!Action(QStringLiteral("ActionInfo"))->isChecked() || !FModel->HasAncestralStates())
        return;
    // All states are shown unless one of the three actions tested below is ticked.
    TAncStateMode mode = TAncStateMode::ShowAll;
    if (Action(QStringLiteral("ActionAncStateShowMost"))->isChecked())
        mode = TAncStateMode::ShowMost;
    else if (Action(QStringLiteral("ActionAncStateHideAmbiguous"))->isChecked())
        mode = TAncStateMode::HideAmbiguous;
    else if (Action(QStringLiteral("ActionAncStateShowNone"))->isChecked())
        mode = TAncStateMode::None;
    const TInfoRows rows = AncStateInfoRows(
        *FModel, mode, Action(QStringLiteral("ActionAncStateExtended"))->isChecked());
    FInfoForm->SetAncStateNames(rows.Names);
    FInfoForm->SetAncStateValues(rows.Values);
    UpdateRateInfo();
}

void TTreeViewForm::UpdateRateInfo()
{
    if (!Action(QStringLiteral("ActionInfo"))->isChecked() || !FModel->HasAncestralStates())
        return;
    const TInfoRows rows = RateInfoRows(*FModel);
    FInfoForm->SetAncRateNames(rows.Names);
    FInfoForm->SetAncRateValues(rows.Values);
}

// ---- Actions
// ---------------------------------------------------------------------------------------------

void TTreeViewForm::TreeActionListUpdate(bool AForce)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!AForce && now - FLastActionUpdate <= 299)
        return;
    // The time of the last update is not moved when leaving here, so the next tick tries again at
    // once.
    if (!FModel->Tree() || FIsBusy)
        return;
    FLastActionUpdate = now;
    TTreeActionFacts facts;
    facts.SelectedTab = SelectedTabText();
    facts.HasTabs = FTabs->count() > 0;
    facts.CaptionPanelVisible = FCaption->isVisible();
    facts.ShownAncStateProc = FAncStateMode;
    // The present state of the actions is part of the input, so the new states are computed from
    // one snapshot before any action is changed.
    for (auto it = FActions.cbegin(); it != FActions.cend(); ++it) {
        facts.Enabled[it.key()] = it.value()->isEnabled();
        facts.Checked[it.key()] = it.value()->isChecked();
    }
    for (const TTreeActionState &s : ComputeTreeActionStates(*FModel, facts)) {
        QAction *a = Action(s.Name);
        if (!a)
            continue;
        // Visible, enabled, checked and tip are each optional; one that is not given leaves the
        // action as it is.
        if (s.Visible)
            a->setVisible(*s.Visible);
        if (s.Enabled)
            a->setEnabled(*s.Enabled);
        if (s.Checked) {
            // An action that is not checkable ignores setChecked, so this has to come first.
            if (!a->isCheckable())
                a->setCheckable(true);
            // Only the display is brought up to date. With signals on, setting the check would run
            // the toggled handlers, such as the one that opens the info window.
            const QSignalBlocker block(a);
            a->setChecked(*s.Checked);
        }
        if (s.Tip && a->toolTip() != *s.Tip) {
            a->setToolTip(*s.Tip);
            a->setStatusTip(*s.Tip);
        }
    }
}

void TTreeViewForm::BeginRedrawHook()
{
    // Keeps the action timer from acting while a redraw is under way.
    FIsBusy = true;
}

void TTreeViewForm::EndRedrawHook()
{
    FIsBusy = false;
    ShowRedrawPercent(0);
}

// The hooks run inside the tree's paint, and a progress bar repaints itself at
// once when its value changes: that would start a second paint of the window
// while the first still holds its painter. The bar takes the latest value
// once the event loop is back.
void TTreeViewForm::ShowRedrawPercent(int APercent)
{
    FRedrawPercent = APercent;
    if (FRedrawPercentQueued)
        return;
    FRedrawPercentQueued = true;
    // Reports of 40 and then 80 before the event loop runs again cost one queued call, which sets
    // 80. The window is the context of the call, so the call is dropped if the window is destroyed
    // first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRedrawPercentQueued = false;
            FProgress->setValue(FRedrawPercent);
        },
        Qt::QueuedConnection);
}

// Large trees report how far a redraw has come; the hooks only set the bar and
// the stage text (no event processing in the middle of a paint).
bool TTreeViewForm::ReportsRedrawProgress(const TTreeControlView &AView) const
{
    // Trees under 500 taxa report nothing, nor do redraws during a resize drag or of a view that
    // is not current.
    return FModel->Tree() && FModel->Tree()->NoOfOTUs() >= 500 && !FQuietRedraw &&
           &AView == CurrentView();
}

void TTreeViewForm::RedrawProgressHook(TTreeControlView &AView, int APercent)
{
    if (!ReportsRedrawProgress(AView))
        return;
    // The percentage counts within the present stage; FRebuildProgress turns it into a figure for
    // the whole redraw.
    FRebuildProgress.SetStagePercent(std::min(APercent, 100));
    ShowRedrawPercent(FRebuildProgress.Percent());
}

void TTreeViewForm::RedrawStageHook(TTreeControlView &AView, int AStage)
{
    if (!ReportsRedrawProgress(AView))
        return;
    FRebuildProgress.SetStage(AStage);
    FStatus1->setText(TRebuildTreeProgress::StageText(AStage));
    // Stage 0 begins a new redraw, so the bar is taken back to the start.
    if (AStage == 0)
        RedrawProgressHook(AView, 0);
}

// ---- Window events
// ----------------------------------------------------------------------------------------

void TTreeViewForm::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    // Undoes the mark left by an earlier close, so that a window shown again takes part as before.
    FClosing = false;
    // Numbered among the explorers shown by now.
    if (!AEvent->spontaneous())
        ApplyTitle();
    // What the file holds is what the window shows once it has laid itself out.
    if (FUnchangedOnShow)
        QTimer::singleShot(0, this, [this] {
            // Asked again because the digest may have been taken between the showing and this
            // call.
            if (FUnchangedOnShow)
                MarkUnchanged();
        });
    // The trees hide overlapping names only when the menu says so.
    SetHideOverlappingTaxa(*FModel,
                           Action(QStringLiteral("ActionHideOverlappingTaxa"))->isChecked());
    // A window placed above the screen's upper edge could not be moved by its title bar, so it is
    // brought down.
    if (y() < 0)
        move(x(), 0);
    TreeActionListUpdate(true);
}

void TTreeViewForm::resizeEvent(QResizeEvent *AEvent)
{
    QMainWindow::resizeEvent(AEvent);
    // The label is kept at least as wide as its present text plus 4 pixels, and never below 150.
    FStatus1->setMinimumWidth(
        std::max(150, FStatus1->fontMetrics().horizontalAdvance(FStatus1->text()) + 4));
}

// Switches dragging the tree's size on or off for all views. The action's toggled signal calls it,
// and eventFilter calls it when a drag ends.
void TTreeViewForm::SetResizeMode(bool AOn)
{
    FResizeMode = AOn;
    // A drag that is still under way is ended in both directions, so the next one starts from the
    // tree's size at that time.
    FResizeDrag.End();
    for (TTreeControlView *view : FViews) {
        view->Tree().ShowSelection = !AOn;
        if (AOn)
            view->viewport()->setCursor(Qt::SizeFDiagCursor);
        else
            view->viewport()->unsetCursor();
    }
    QAction *resize = Action(QStringLiteral("ActionResize"));
    {
        // Without the block, setting the check would raise toggled and call this method again.
        const QSignalBlocker block(resize);
        resize->setChecked(AOn);
    }
    if (!AOn)
        if (TTreeBox *T = FModel->Tree())
            T->SetAttrIndex();
    RefreshCurrentTree();
}

// Handles the mouse in resize mode, and only for the current view. Returning true withholds the
// event from the view, so the tool that is otherwise active does not act on the clicks of a drag.
bool TTreeViewForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    TTreeControlView *view = CurrentView();
    TTreeBox *T = FModel->Tree();
    if (!FResizeMode || !view || !T || AWatched != view->viewport())
        return QMainWindow::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // Other buttons, and a second press during a drag, start nothing, but they are withheld
        // from the view all the same.
        if (mouse->button() == Qt::LeftButton && !FResizeDrag.Active() && T->NoOfOTUs() > 0)
            FResizeDrag.Begin(mouse->position().toPoint(), *T);
        return true;
    }
    case QEvent::MouseMove: {
        // The tree is drawn again only when MoveTo reports a change, not for each mouse event.
        if (FResizeDrag.MoveTo(static_cast<QMouseEvent *>(AEvent)->position().toPoint(), *T)) {
            // Redraws during the drag report no progress.
            FQuietRedraw = true;
            view->RefreshTree();
            FQuietRedraw = false;
        }
        return true;
    }
    case QEvent::MouseButtonRelease:
        // One drag per use of the action.
        if (FResizeDrag.Active())
            SetResizeMode(false);
        return true;
    // A double click is withheld too, so it does not reach the tree as a command while resizing.
    case QEvent::MouseButtonDblClick:
        return true;
    default:
        return QMainWindow::eventFilter(AWatched, AEvent);
    }
}

// Decides whether the window may close and then winds it down. Ignoring the event is the only way
// to keep the window; once the base class has accepted the close, Qt deletes it.
void TTreeViewForm::closeEvent(QCloseEvent *AEvent)
{
    if (FModel->ParsimonyRunning) {
        ShowError(QStringLiteral(
            "Please terminate the current running calculation (Parsimony branch lengths) before "
            "closing Tree Explorer"));
        AEvent->ignore();
        return;
    }
    // The question is left out for a window in rooting mode, one without trees, when asking is
    // switched off, and when the session equals the last saved state. SessionUnsaved() writes the
    // whole session to find out, so it is tested last.
    if (!FModel->RootingMode && FModel->TreesAssigned && AskToSaveOnClose && SessionUnsaved()) {
        // The answers are 0 for saving, 1 for discarding and 2 for cancelling. Cancel is the
        // starting value, and leaving the box without choosing save or discard gives it as well.
        int choice = 2;
        // When set, this hook answers in place of the message box, with the same three codes.
        if (AskSaveOnClose)
            choice = AskSaveOnClose();
        else {
            QMessageBox box(
                QMessageBox::Question, QStringLiteral("Save Session?"),
                QStringLiteral(
                    "Exiting Tree Explorer will discard the results. Save this session to store "
                    "information for the Future?"),
                QMessageBox::NoButton, this);
            QPushButton *save =
                box.addButton(QStringLiteral("Save Session..."), QMessageBox::YesRole);
            QPushButton *discard =
                box.addButton(QStringLiteral("Discard Results"), QMessageBox::NoRole);
            box.addButton(QMessageBox::Cancel);
            box.exec();
            choice = box.clickedButton() == save ? 0 : box.clickedButton() == discard ? 1 : 2;
        }
        // Results the user meant to keep stay open until they are saved.
        if (choice == 2 || (choice == 0 && !ActionSaveSessionExecute())) {
            AEvent->ignore();
            return;
        }
    }
    // From here on nothing the calibration editor answers reaches the window.
    FClosing = true;
    CloseCalibrationEditor();
    // A rooting window closed before it has a result is finished here with code 2.
    if (FRootingWindowMode >= 0 && FRootingResult == 0)
        FinishRootingWindow(2);
    FActionTimer->stop();
    if (FRegistered) {
        NotifyWindowClosed(this);
        // Cleared so that the destructor, which follows the close, does not send the notice a
        // second time.
        FRegistered = false;
    }
    QMainWindow::closeEvent(AEvent);
}
