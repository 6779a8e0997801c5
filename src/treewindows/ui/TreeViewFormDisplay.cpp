// The tree explorer's display actions, option pages, mouse tools, rooting
// commands and caption: the window side of the rules in TreeDisplayActions,
// TreeOptionPages, TreeEditTools and TreeCaption.
#include "treewindows/ui/TreeViewForm.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/ImageFile.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaFormat.h"
#include "foundation/ui/SaveFileDialog.h"
#include "results/LegendGenerator.h"
#include "results/StyleSheet.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/TreeCaption.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/ui/TreeOptionsDialog.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QTimer>

namespace {

const QString ErrorPrefix = QStringLiteral("Oh no! An error has occurred: ");

// Gives null for an unknown name, and the callers use the result unchecked. A name must therefore
// be in FActions before it is asked for.
QAction *Named(const QHash<QString, QAction *> &AActions, const char *AName)
{
    return AActions.value(QLatin1String(AName));
}

// Turns the cursor number kept in the tool state into a Qt shape; a number outside 1 to 5 gives
// the plain arrow.
Qt::CursorShape ToolCursor(int ANumber)
{
    switch (ANumber) {
    case 1:
        return Qt::ClosedHandCursor;
    case 2:
        return Qt::SplitVCursor;
    case 3:
        return Qt::SizeVerCursor;
    case 4:
        return Qt::CrossCursor;
    case 5:
        return Qt::PointingHandCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// The tree a control holds, one line per internal node with its two
// children, and each node's branch length when the tree has them.
QStringList TreeDataDebugStrings(const TTreeData &ATree)
{
    QStringList lines{QStringLiteral("NoOfOTUs: %1").arg(ATree.NoOfOTUs())};
    const int n = ATree.NoOfOTUs();
    // A rooted binary tree of n taxa has n - 1 internal nodes, numbered on from the taxa. With 4
    // taxa, k runs from 0 to 2 and the lines are labelled 4, 5 and 6. Written as k + 1 < n, the
    // loop is also empty for no taxa.
    for (int k = 0; k + 1 < n; ++k)
        lines << QStringLiteral("Node %1: %2, %3")
                     .arg(n + k)
                     .arg(ATree.NodeArray(k).des1)
                     .arg(ATree.NodeArray(k).des2);
    // Covers all nodes but the last, which has no branch above it: with 4 taxa there are 7 nodes,
    // and the lengths 0 to 5 are listed.
    if (ATree.isBLen())
        for (int v = 0; v < 2 * n - 2; ++v)
            lines << QStringLiteral("BLen %1: ").arg(v) + FloatToStrGeneral(ATree.BLen(v));
    return lines;
}

} // namespace

// Opens two text windows, one with the drawing attributes and one with the bare tree. It needs the
// developer flag, a tree and an installed text editor hook, and does nothing if one is missing.
void TTreeViewForm::DebugActionExecute()
{
    TTreeBox *tree = FModel->Tree();
    if (!IsDeveloper || !tree || !OpenStringsInTextEditor)
        return;
    OpenStringsInTextEditor(tree->AttribList.DebugStrings(), QStringLiteral("attr list"));
    TTreeData data(tree->NoOfOTUs(), true, false, false);
    tree->GetTreeData(data);
    OpenStringsInTextEditor(TreeDataDebugStrings(data), QStringLiteral("tree data"));
}

// ---- Building -----------------------------------------------------------------------------------

void TTreeViewForm::CreateDisplayActions()
{
    // Made before any caption can be built: UpdateCaption, the caption export and the zoom
    // commands all use the generator without a null check.
    FLegend = std::make_unique<TLegendGenerator>();
    // Adds the actions that may not exist yet under these names. The set-up below looks each one
    // up and uses it at once, so a missing entry would be a null pointer. One that is already
    // there is kept, along with whatever refers to it.
    for (const char *extra :
         {"GoToNodeBranch1", "ActionBLenFont", "ActionTimesFont", "CaptionPrintAction",
          "ActionCutoffOptions", "SubtreeDrawingOptionsItem", "FormatBranchesItem",
          "FormatLabelsItem", "FormatScaleItem", "TreeStyleOptionsItem", "DebugAction"})
        if (!FActions.contains(QLatin1String(extra))) {
            auto *a = new QAction(this);
            a->setObjectName(QLatin1String(extra));
            FActions.insert(QLatin1String(extra), a);
        }
    // Sets up one existing action. The handler hangs on triggered, which Qt emits for a user's
    // choice but not for setChecked, so code can correct a check without running the command
    // again. For a checkable action Qt flips the check before the handler runs.
    auto on = [this](const char *AName, const QString &AText, auto AHandler,
                     bool ACheckable = false) {
        QAction *a = Named(FActions, AName);
        a->setText(AText);
        a->setCheckable(ACheckable);
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };

    // A branch value of -1 marks the styles that bring no branch style of their own; it becomes an
    // empty optional in the handler, and ApplyTreeStyleAction is then given only the tree style.
    const struct
    {
        const char *Name, *Text;
        TTreeStyle Style;
        int Branch;
    } styles[] = {{"ActionRectangular", "&Rectangular", tsTraditional, bsRectangular},
                  {"ActionSlanted", "&Straight", tsTraditional, bsStraight},
                  {"ActionCurved", "C&urved", tsTraditional, bsCurved},
                  {"ActionRadial", "R&adiation", tsRadiation, -1},
                  {"ActionCircular", "&Circle", tsCircle, -1}};
    auto *group = new QActionGroup(this);
    for (const auto &s : styles) {
        // Copied out of the table row because the table is local, while the handler runs long
        // after this method has returned.
        const TTreeStyle style = s.Style;
        const int branch = s.Branch;
        group->addAction(on(
            s.Name, QString::fromLatin1(s.Text),
            [this, style, branch] {
                ApplyStyleAction(style, branch < 0
                                            ? std::nullopt
                                            : std::optional<TBranchStyle>(TBranchStyle(branch)));
            },
            true));
    }

    // Makes a check item whose state is decided by a rule and not by the click. The rule changes
    // the model and returns the value to show, so if it refuses, the check that Qt has just
    // flipped goes back. The captured name is a string literal and stays valid.
    auto toggle = [&](const char *AName, const char *AText, bool (*ARule)(TTreeViewModel &)) {
        on(
            AName, QString::fromLatin1(AText),
            [this, AName, ARule] {
                const bool value = ARule(*FModel);
                // Keeps listeners to the action's signals from reacting to what is only a
                // correction of the check.
                const QSignalBlocker block(Named(FActions, AName));
                Named(FActions, AName)->setChecked(value);
                AfterDisplayChange();
            },
            true);
    };
    toggle("ActionTopology", "Show &Topology Only", ToggleTopologyOnly);
    toggle("ActionBranchLengthDisplay", "Show &Branch Lengths", ToggleBranchLengthDisplay);
    toggle("ActionBranchInfoDisplay", "Show &Statistics/Frequency", ToggleBranchInfoDisplay);
    toggle("ActionDataCoverageDisplay", "Show Data &Coverage", ToggleDataCoverageDisplay);
    toggle("ActionNodeIdsDisplay", "Show &Node IDs", ToggleNodeIdsDisplay);
    toggle("DisplayTaxaNamesAction", "Show Ta&xon Names", ToggleTaxaNames);
    toggle("ActionDisplaySpeciesNames", "Show S&pecies Names", ToggleSpeciesNames);
    toggle("ActionMarkerDisplay", "Show Taxon &Markers", ToggleTaxonMarkers);
    toggle("ActionDisplayGeneDupMarkers", "Show Gene Duplication Markers", ToggleGeneDupMarkers);
    toggle("ActionDisplaySpeciationMarkers", "Show Speciation Markers", ToggleSpeciationMarkers);
    toggle("ActionDisplayDivergenceTimes", "Show Divergence Times", ToggleDivergenceTimes);
    toggle("ActionDisplayErrorBars", "Show Node Height Error Bars", ToggleErrorBars);
    on(
        "ActionScaleBarDisplay", QStringLiteral("Show Sca&le Bar"),
        [this](bool AOn) {
            if (TTreeBox *T = FModel->Tree())
                T->ShowScale = AOn;
            AfterDisplayChange(false);
        },
        true);
    on(
        "ToggleTimescaleAction", QStringLiteral("Show Time Scale"),
        [this](bool AOn) {
            // One switch for two things: the calibration markers appear and disappear together
            // with the time scale.
            if (TTreeBox *T = FModel->Tree()) {
                T->ShowTimeScale = AOn;
                T->ShowCalibrationMarkers = AOn;
            }
            AfterDisplayChange(false);
        },
        true);
    on(
        "ActionHideOverlappingTaxa", QStringLiteral("Hide Overlapping Taxa"),
        [this](bool AOn) {
            SetHideOverlappingTaxa(*FModel, AOn);
            // The names are part of the picture a small canvas keeps.
            if (TTreeControlView *v = CurrentView())
                v->InvalidateImage();
        },
        true);

    const struct
    {
        const char *Name, *Text;
        TTreeFontKind Kind;
    } fonts[] = {{"ActionTaxonFont", "&Taxon Names...", TTreeFontKind::Taxon},
                 {"ActionBranchInfoFont", "&Statistics...", TTreeFontKind::BranchInfo},
                 {"ActionBLenFont", "&Branch Lengths...", TTreeFontKind::BranchLength},
                 {"ActionTimesFont", "&Divergence Times...", TTreeFontKind::Times},
                 {"ActionScaleBarFont", "S&cale Bar...", TTreeFontKind::ScaleBar},
                 {"ActionAncStateFont", "&Ancestral States...", TTreeFontKind::AncState}};
    for (const auto &f : fonts) {
        // Passed as a plain number because ApplyFont takes an int and turns it back into the font
        // kind.
        const int kind = int(f.Kind);
        on(f.Name, QString::fromLatin1(f.Text), [this, kind] { ApplyFont(kind); });
    }

    on(
        "ActionBalancedTree", QStringLiteral("&Balanced Shape"),
        [this](bool AOn) {
            // AOn is the check after the click, so its opposite is what the user saw before. An
            // item that was off gives false here, and the nodes are sorted and the flag set. One
            // that was on gives true, and the flag is just cleared: the nodes keep their present
            // order.
            FModel->BalancedTreeChecked = !AOn;
            if (FModel->BalancedTreeChecked) {
                FModel->BalancedTreeChecked = false;
            } else if (TTreeBox *T = FModel->Tree()) {
                FModel->BalancedTreeChecked = true;
                // The two arrangements exclude each other. Only the model flag is changed here;
                // AfterDisplayChange then carries it to the check of the other action.
                FModel->InputOrderTreeChecked = false;
                T->SortNodesBalanced();
            }
            AfterDisplayChange(false);
        },
        true);
    on(
        "ActionInputOrderTree", QStringLiteral("&Input Order"),
        [this](bool AOn) {
            // Works as the balanced shape does: switching on sorts the nodes and clears the other
            // flag, switching off only clears this one. Without a tree the flag ends as false, and
            // the check follows it.
            FModel->InputOrderTreeChecked = !AOn;
            if (FModel->InputOrderTreeChecked) {
                FModel->InputOrderTreeChecked = false;
            } else if (TTreeBox *T = FModel->Tree()) {
                FModel->InputOrderTreeChecked = true;
                FModel->BalancedTreeChecked = false;
                T->SortNodesInInputOrder();
            }
            AfterDisplayChange(false);
        },
        true);
    on(
        "ActionAutoSize", QStringLiteral("&Auto Size"),
        [this] {
            TTreeBox *t = FModel->Tree();
            if (!t)
                return;
            // The check follows the shown tree, which may have changed since.
            if (!IsFitted(*FModel)) {
                // The size has to be stored before AutoSizeTree overwrites it, since the next
                // click goes back to it.
                RememberSizeBeforeFit(*FModel);
                AutoSizeTree(*t, true);
            } else if (RestoreSizeBeforeFit(*FModel)) {
                RefreshCurrentTree();
            }
            // Sets the check again from the model, which matters when there was no stored size to
            // restore and the click changed nothing.
            TreeActionListUpdate(true);
        },
        true);
    on(
        "ActionCondensed", QStringLiteral("Con&densed Tree"), [this] { ActionCondensedExecute(); },
        true);
    on(
        "ActionConsensus", QStringLiteral("Co&nsensus Tree"), [this] { ActionConsensusExecute(); },
        true);

    on("ActionFormattingTools", QStringLiteral("Formatting Tools"),
       [this] { ActionFormattingToolsExecute(); });
    on("TreeStyleOptionsItem", QStringLiteral("&Tree..."),
       [this] { OpenOptionPage(TTreeOptionPage::Tree); });
    on("FormatBranchesItem", QStringLiteral("&Branches..."),
       [this] { OpenOptionPage(TTreeOptionPage::Branches); });
    on("FormatLabelsItem", QStringLiteral("&Labels..."),
       [this] { OpenOptionPage(TTreeOptionPage::Labels); });
    on("FormatScaleItem", QStringLiteral("&Scale..."),
       [this] { OpenOptionPage(TTreeOptionPage::Scale); });
    on("FormatCuttoffItem", QStringLiteral("&Cutoff..."),
       [this] { OpenOptionPage(TTreeOptionPage::Cutoff); });
    on("SubtreeDrawingOptionsItem", QStringLiteral("Subtree &Drawing Options..."),
       [this] { OpenOptionPage(TTreeOptionPage::Subtree); });

    const struct
    {
        const char *Name, *Text;
        TTreeTool Tool;
    } tools[] = {
        {"ActionPoint", "&Pointer", TTreeTool::Point},
        {"ActionFlip", "&Flip Subtree", TTreeTool::Flip},
        {"ActionSwap", "&Swap Subtree", TTreeTool::Swap},
        {"ActionCompress", "&Compress/Expand Subtree", TTreeTool::Compress},
        {"ActionRootOnBranch", "Place &Root on Branch", TTreeTool::RootOnBranch},
        {"ActionDisplaySeparately", "Show Subtree &Separately", TTreeTool::DisplaySeparately}};
    // An exclusive group: checking one tool unchecks the others, and ChooseTool relies on this.
    auto *toolGroup = new QActionGroup(this);
    for (const auto &t : tools) {
        const TTreeTool tool = t.Tool;
        toolGroup->addAction(on(
            t.Name, QString::fromLatin1(t.Text), [this, tool] { ChooseTool(tool); }, true));
    }
    // Gives the group a checked member from the start. The tool handler is not run, since
    // setChecked does not emit triggered.
    Named(FActions, "ActionPoint")->setChecked(true);
    // Hidden from the menus; a developer reaches it by its shortcut.
    QAction *debug = on("DebugAction", QStringLiteral("Debug"), [this] { DebugActionExecute(); });
    debug->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_D));
    if (IsDeveloper)
        addAction(debug);
    on("ActionRootByOutgroup", QStringLiteral("Root on &Outgroup"),
       [this] { ActionRootByOutgroupExecute(); });
    on(
        "ActionRootOnMidpoint", QStringLiteral("Root on &Midpoint"),
        [this] { ActionRootOnMidpointExecute(); }, true);

    const struct
    {
        const char *Name, *Text, *Mode;
    } anc[] = {{"ActionAncStateShowAll", "Show &All", "all"},
               {"ActionAncStateShowMost", "Show &Most Probable", "most"},
               {"ActionAncStateHideAmbiguous", "&Hide Ambiguous", "unambiguous"},
               {"ActionAncStateShowNone", "&None", ""}};
    auto *ancGroup = new QActionGroup(this);
    for (const auto &a : anc) {
        // The mode is copied into a QString that the handler keeps, as the table does not outlive
        // this method.
        const QString mode = QLatin1String(a.Mode);
        ancGroup->addAction(on(
            a.Name, QString::fromLatin1(a.Text), [this, mode] { ActionAncStateMode(mode); }, true));
    }
    on(
        "ActionAncStateExtended", QStringLiteral("Extended Characters"),
        [this] {
            MessageSink().ShowInformation(QStringLiteral("Information"),
                                          QStringLiteral("Not yet implemented"));
            const QSignalBlocker block(Action(QStringLiteral("ActionAncStateExtended")));
            Action(QStringLiteral("ActionAncStateExtended"))->setChecked(false);
        },
        true);

    on("CaptionCopyToClipboardAction", QStringLiteral("&Copy Caption"),
       [this] { CaptionCopyToClipboardActionExecute(); });
    on("CaptionSaveToTextAction", QStringLiteral("Caption to &Text Editor"),
       [this] { CaptionSaveToTextActionExecute(); });
    on("CaptionPrintAction", QStringLiteral("&Print Caption..."),
       [this] { CaptionPrintActionExecute(); });
    on("CaptionShowInNewWindowAction", QStringLiteral("Show Caption in &New Window"),
       [this] { CaptionShowInNewWindowActionExecute(); });
    on("CaptionDockInTEAction", QStringLiteral("&Dock Caption"),
       [this] { CaptionDockInTEActionExecute(); });
    on("CaptionHideAction", QStringLiteral("&Hide Caption"),
       [this] { CaptionHideActionExecute(); });
    on("GoToNodeBranch1", QStringLiteral("&Go to Node/Branch..."),
       [this] { GoToNodeBranch1Click(); });
    on("CaptionZoomInAction", QStringLiteral("Zoom &In"), [this] { CaptionZoom(true); });
    on("CaptionZoomOutAction", QStringLiteral("Zoom &Out"), [this] { CaptionZoom(false); });
}

// Needs CreateDisplayActions to have run, because the menus are filled by looking the actions up
// by name. The menus share these actions with the rest of the window, so a check or a disabled
// state shows wherever the action appears.
void TTreeViewForm::CreateDisplayMenus()
{
    // A null name stands for a separator, which keeps the whole order of a menu readable in a
    // single list.
    auto add = [this](QMenu *AMenu, std::initializer_list<const char *> ANames) {
        for (const char *n : ANames) {
            if (!n)
                AMenu->addSeparator();
            else
                AMenu->addAction(Named(FActions, n));
        }
    };
    QMenu *subtree = menuBar()->addMenu(QStringLiteral("Sub&tree"));
    subtree->setObjectName(QStringLiteral("SubtreeMenu"));
    add(subtree, {"ActionPoint", "ActionFlip", "ActionSwap", "ActionCompress", "ActionRootOnBranch",
                  "ActionDisplaySeparately", nullptr, "ActionRootByOutgroup",
                  "ActionRootOnMidpoint", nullptr, "ActionBalancedTree", "ActionInputOrderTree",
                  nullptr, "SubtreeDrawingOptionsItem", "ActionSubtreeOption"});
    QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    QMenu *style = view->addMenu(QStringLiteral("Tree/Branch &Style"));
    add(style, {"ActionRectangular", "ActionSlanted", "ActionCurved", nullptr, "ActionRadial",
                "ActionCircular"});
    add(view, {nullptr,
               "ActionTopology",
               "ActionBranchLengthDisplay",
               "ActionBranchInfoDisplay",
               "ActionNodeIdsDisplay",
               "ActionDataCoverageDisplay",
               "ActionScaleBarDisplay",
               "ToggleTimescaleAction",
               nullptr,
               "DisplayTaxaNamesAction",
               "ActionDisplaySpeciesNames",
               "ActionMarkerDisplay",
               "ActionHideOverlappingTaxa",
               "ActionDisplayGeneDupMarkers",
               "ActionDisplaySpeciationMarkers",
               "ActionDisplayDivergenceTimes",
               "ActionDisplayErrorBars",
               nullptr,
               "ActionCondensed",
               "ActionConsensus",
               nullptr,
               "ActionAutoSize",
               "ActionInfo"});
    QMenu *fonts = view->addMenu(QStringLiteral("&Fonts"));
    add(fonts, {"ActionTaxonFont", "ActionBranchInfoFont", "ActionBLenFont", "ActionTimesFont",
                "ActionScaleBarFont", "ActionAncStateFont"});
    QMenu *format = view->addMenu(QStringLiteral("F&ormat"));
    add(format, {"TreeStyleOptionsItem", "FormatBranchesItem", "FormatLabelsItem",
                 "FormatScaleItem", "FormatCuttoffItem"});
    QMenu *states = view->addMenu(QStringLiteral("Ancestral &States"));
    add(states, {"ActionAncStateShowAll", "ActionAncStateShowMost", "ActionAncStateHideAmbiguous",
                 "ActionAncStateShowNone", nullptr, "ActionAncStateExtended"});
    QMenu *caption = menuBar()->addMenu(QStringLiteral("Ca&ption"));
    caption->setObjectName(QStringLiteral("CaptionMenu"));
    add(caption, {"CaptionCopyToClipboardAction", "CaptionSaveToTextAction", "CaptionPrintAction",
                  nullptr, "CaptionShowInNewWindowAction", "CaptionDockInTEAction",
                  "CaptionHideAction", nullptr, "CaptionZoomInAction", "CaptionZoomOutAction"});
    // A right click on the caption opens the very menu that the menu bar holds, so the two cannot
    // differ.
    FCaption->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives relative to the caption and has to be turned into a screen position
    // before the menu can open there.
    connect(
        FCaption, &QWidget::customContextMenuRequested, this,
        [caption, this](const QPoint &APoint) { caption->popup(FCaption->mapToGlobal(APoint)); });
    connect(FSplitter, &QSplitter::splitterMoved, this, [this] {
        // Remembers the height the user has dragged to, so that docking the caption later can give
        // it the same space.
        CaptionPanelHeight = FCaption->height();
        if (TTreeControlView *v = CurrentView())
            v->viewport()->update();
    });
}

// Installs the explorer's click handler and replaces the one that was there. The handler is stored
// in the view it refers to, so the reference cannot outlive the view. EmbedCalibrationDlg wraps
// this handler while the view is lent, and TakeBackCalibrationTree installs it anew.
void TTreeViewForm::ConnectViewTools(TTreeControlView &AView)
{
    AView.OnMouseUp = [this, &AView](Qt::MouseButton AButton, QPoint) {
        // Only a left click with a working tool on the view now shown counts; with the pointer
        // chosen a click does no more than focus.
        if (AButton != Qt::LeftButton || FTools.CurTool == TTreeTool::Point ||
            &AView != CurrentView())
            return;
        // The click has focused what lies under it; the current tool works on it.
        QTimer::singleShot(0, this, [this] {
            // The tree and the tool are read when the timer fires, not when the button was
            // released. If what has the focus does not suit the tool, nothing happens and the tool
            // stays chosen.
            if (TTreeBox *T = FModel->Tree(); T && ToolTargetFocused(*T, FTools.CurTool))
                PerformTool(FTools.CurTool);
        });
    };
}

// ---- Display actions
// --------------------------------------------------------------------------------

void TTreeViewForm::AfterDisplayChange(bool AInfoToo)
{
    // The arrangement actions show what the model keeps (tools uncheck them).
    const std::pair<const char *, bool> arrangement[] = {
        {"ActionRootOnMidpoint", FModel->RootOnMidpointChecked},
        {"ActionBalancedTree", FModel->BalancedTreeChecked},
        {"ActionInputOrderTree", FModel->InputOrderTreeChecked}};
    // The model has the last word on these three checks, because another command may have undone
    // an arrangement since the user chose it. Signals are blocked so that listeners do not take
    // the correction for a new choice.
    for (const auto &[name, checked] : arrangement) {
        const QSignalBlocker block(Named(FActions, name));
        Named(FActions, name)->setChecked(checked);
    }
    RefreshCurrentTree();
    // The information panels are brought up to date only while their action is checked and the
    // caller says that more than the drawing has changed.
    if (AInfoToo && Action(QStringLiteral("ActionInfo"))->isChecked()) {
        UpdateTreeInfo();
        UpdateNodeInfo();
    }
    UpdateStatusBar();
    UpdateCaption();
    // UpdateCaption updates the actions too, but only when it has made a caption. This call covers
    // the cases in which it returns early.
    TreeActionListUpdate(true);
}

// An empty branch style is passed on as it is. Several refreshes hang on the result: if the rule
// refuses the style, just the action checks are set again, and the drawing and the caption are
// left alone.
void TTreeViewForm::ApplyStyleAction(TTreeStyle AStyle, std::optional<TBranchStyle> ABranchStyle)
{
    if (!ApplyTreeStyleAction(*FModel, AStyle, ABranchStyle)) {
        // Radiation needs branch lengths: nothing changes, the check goes back.
        TreeActionListUpdate(true);
        return;
    }
    FTabs->setEnabled(true);
    AfterDisplayChange(false);
}

void TTreeViewForm::ApplyFont(int AKind)
{
    const TTreeFontKind kind = TTreeFontKind(AKind);
    // The shown font serves twice: it is the starting choice of the dialog, and it goes into the
    // conversion back together with the chosen one.
    const TTreeFont current = ShownTreeFont(*FModel, kind);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, TreeFontAsPointFont(current), this);
    // Leaving the dialog changes nothing; the font it returns in that case is not used.
    if (!ok)
        return;
    ApplyFontAction(*FModel, kind, TreeFontFromPointFont(chosen, current));
    AfterDisplayChange(false);
}

// ---- Option pages
// -----------------------------------------------------------------------------------------

void TTreeViewForm::PrepareOptionsDialog()
{
    // The page's dialog is a child of this window: only the window's own
    // parts are disabled, or the dialog would be too.
    setWindowOpacity(190.0 / 255.0);
    // Besides blocking input, this is the sign by which WaitsForOptionsPage knows that a page is
    // open. Each path out of a page must therefore go through RestoreAfterOptionsDialog, or the
    // window stays disabled.
    centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
}

// Undoes all three changes of PrepareOptionsDialog and raises the window. Calling it without a
// preceding PrepareOptionsDialog does no harm, and one error path in RunOptionPage depends on
// that.
void TTreeViewForm::RestoreAfterOptionsDialog()
{
    setWindowOpacity(1.0);
    centralWidget()->setEnabled(true);
    menuBar()->setEnabled(true);
    raise();
}

void TTreeViewForm::ActionFormattingToolsExecute()
{
    TTreeBox *T = FModel->Tree();
    // The two items that depend on the tree are enabled or disabled just before the menu opens, so
    // they fit the tree shown at this moment. The cut-off page is offered if either condensing or
    // consensus is possible.
    Action(QStringLiteral("FormatScaleItem"))->setEnabled(T && T->GetIsScale());
    Action(QStringLiteral("FormatCuttoffItem"))
        ->setEnabled(Action(QStringLiteral("ActionCondensed"))->isEnabled() ||
                     Action(QStringLiteral("ActionConsensus"))->isEnabled());
    // exec waits for a choice, so a local menu is enough. Adding an action to a menu does not pass
    // ownership, and the shared actions survive it.
    QMenu menu(this);
    for (const char *n : {"TreeStyleOptionsItem", "FormatBranchesItem", "FormatLabelsItem",
                          "FormatScaleItem", "FormatCuttoffItem"})
        menu.addAction(Named(FActions, n));
    menu.exec(QCursor::pos());
}

// Makes the folder on first use and returns the same one from then on. QTemporaryDir removes it
// with its contents when the form is destroyed. If it cannot be made this throws, so callers need
// a handler for EVexaError.
QString TTreeViewForm::PageTempFolder()
{
    if (!FPageTempDir)
        FPageTempDir = std::make_unique<QTemporaryDir>();
    if (!FPageTempDir->isValid())
        throw EVexaError(
            QStringLiteral("No temporary folder could be made for the subtree picture: ") +
            FPageTempDir->errorString());
    return FPageTempDir->path();
}

// Gathers what the page has to know, turns the tree's present settings into a preset text and
// shows the page. The reply comes back through ApplyPageReply. Nothing in the tree is changed
// before that.
void TTreeViewForm::OpenOptionPage(TTreeOptionPage APage)
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    TPageFacts facts;
    facts.ConsensusChecked = Action(QStringLiteral("ActionConsensus"))->isChecked();
    // The time scale counts as available only when its action is enabled and there is also a timed
    // tree.
    facts.TimescaleEnabled =
        Action(QStringLiteral("ToggleTimescaleAction"))->isEnabled() && FModel->HasTimedTree;
    facts.ErrorBarsEnabledAndVisible =
        Action(QStringLiteral("ActionDisplayErrorBars"))->isEnabled() &&
        Action(QStringLiteral("ActionDisplayErrorBars"))->isVisible();
    QString preset;
    switch (APage) {
    case TTreeOptionPage::Tree:
        preset = TreePagePreset(*T);
        break;
    case TTreeOptionPage::Branches:
        preset = BranchesPagePreset(*T);
        break;
    case TTreeOptionPage::Labels:
        preset = LabelsPagePreset(*T);
        break;
    case TTreeOptionPage::Scale:
        preset = ScalePagePreset(*T, facts);
        break;
    case TTreeOptionPage::Cutoff:
        preset = CutoffPagePreset(*T, facts);
        break;
    case TTreeOptionPage::Subtree:
        // The subtree page describes what has the focus, so without a focused node or branch it
        // does not open, and no message is given.
        if (!T->NodeFocused && !T->BranchFocused)
            return;
        // This preset needs the temporary folder, which can fail; the error is reported and the
        // page is not opened.
        try {
            preset = SubtreePagePreset(*T, PageTempFolder());
        } catch (const EVexaError &e) {
            ShowError(ErrorPrefix + e.message());
            return;
        }
        break;
    default:
        return;
    }
    // Taken when the page opens and copied into the reply handler. The reply is thus judged by the
    // checks the user started from, even if they have changed by the time it arrives.
    const TCutoffFacts cutoff{facts.ConsensusChecked,
                              Action(QStringLiteral("ActionCondensed"))->isChecked()};
    // An opacity of 190 out of 255 leaves the window about three quarters opaque behind the page.
    RunOptionPage(
        APage, preset, 190, ErrorPrefix,
        [this, APage, cutoff](const QStringList &AReply) { ApplyPageReply(APage, AReply, cutoff); },
        [this, APage] {
            // Cancelling the cut-off page unchecks Consensus; Condensed keeps its state.
            if (APage == TTreeOptionPage::Cutoff)
                Action(QStringLiteral("ActionConsensus"))->setChecked(false);
        });
}

// Shows a page in one of two ways: through the HTML service if it exists and has this page,
// otherwise in a built-in dialog. Either way the window is restored first and then exactly one of
// the callbacks is due, the reply for an answer or the cancel function, which may be empty. A page
// that fails to open calls neither.
void TTreeViewForm::RunOptionPage(TTreeOptionPage APage, const QString &APreset, int AAlpha,
                                  const QString &AErrorPrefix,
                                  std::function<void(const QStringList &)> AOnAnswer,
                                  std::function<void()> AOnCancel)
{
    IHtmlOptionsPages *pages = HasHtmlOptionPage(APage) ? HtmlOptionsPages() : nullptr;
    if (pages) {
        PrepareOptionsDialog();
        // Replaces the fixed opacity that PrepareOptionsDialog has just set, so it has to come
        // after it.
        setWindowOpacity(AAlpha / 255.0);
        THtmlOptionsPageRequest request = TreeOptionPageRequest(APage, APreset);
        // The window is usable again before the caller's function runs, which may need to show a
        // message. The function is captured by value, because the request can outlive this call.
        request.OnCancel = [this, AOnCancel] {
            RestoreAfterOptionsDialog();
            if (AOnCancel)
                AOnCancel();
        };
        // The service has shown why a page could not open.
        if (!pages->OpenOptionsPage(request, this, [this, AOnAnswer](const QStringList &AReply) {
                RestoreAfterOptionsDialog();
                AOnAnswer(AReply);
            }))
            RestoreAfterOptionsDialog();
        return;
    }
    // Stays empty unless the dialog is accepted, which tells a cancelled page from an answer that
    // is an empty list.
    std::optional<QStringList> answer;
    try {
        // The constructor may throw before the window has been dimmed; the handler below restores
        // it in any case. The dialog ends with this block, so it is gone before the window is
        // restored and the reply applied.
        TTreeOptionsDialog dialog(APage, APreset, this);
        PrepareOptionsDialog();
        setWindowOpacity(AAlpha / 255.0);
        // An installed hook takes the place of the modal loop and delivers the answer itself, so
        // the dialog is then not executed.
        if (RunOptionsDialog)
            answer = RunOptionsDialog(dialog);
        else if (dialog.exec() == QDialog::Accepted)
            answer = dialog.Reply();
    } catch (const EVexaError &e) {
        RestoreAfterOptionsDialog();
        ShowError(AErrorPrefix + e.message());
        return;
    }
    RestoreAfterOptionsDialog();
    if (answer)
        AOnAnswer(*answer);
    else if (AOnCancel)
        AOnCancel();
}

// Lets the rule for the page change the model and then carries out what the result asks of the
// window: export a picture, show messages, set checks, rename tabs. If the rule throws, the error
// is shown and none of these steps is taken.
void TTreeViewForm::ApplyPageReply(TTreeOptionPage APage, const QStringList &AReply,
                                   const TCutoffFacts &ACutoff)
{
    TPageReplyResult r;
    try {
        switch (APage) {
        case TTreeOptionPage::Tree:
            r = TreeOptionsReply(*FModel, AReply);
            // The size typed on the page is the tree's own from now on.
            ForgetFit(*FModel);
            break;
        case TTreeOptionPage::Branches:
            r = BranchOptionsReply(*FModel, AReply);
            break;
        case TTreeOptionPage::Labels:
            r = LabelOptionsReply(*FModel, AReply);
            break;
        case TTreeOptionPage::Scale:
            r = ScaleOptionsReply(*FModel, AReply);
            break;
        case TTreeOptionPage::Cutoff:
            r = CutoffOptionsReply(*FModel, AReply, ACutoff);
            break;
        case TTreeOptionPage::Subtree:
            r = SubtreeOptionsReply(*FModel, AReply, PageTempFolder());
            break;
        default:
            return;
        }
    } catch (const EVexaError &e) {
        ShowError(ErrorPrefix + e.message());
        return;
    }
    // A null picture means that no export was asked for. The rest of the result is handled in
    // either case.
    if (!r.ExportPicture.isNull()) {
        TSaveFileRequest request{QStringLiteral("Export Picture"), QString(),
                                 QStringLiteral("Bitmap Files (*.bmp)")};
        request.Extensions = SaveFormatExtensions(TSaveFormat::Bmp);
        const QString file =
            AskSaveFileName
                ? SettleSaveFileName(request, AskSaveFileName(QStringLiteral("Export Picture")))
                : ::AskSaveFileName(this, request);
        // An empty name means that the user left the file dialog; only the export is skipped, and
        // the other changes from the page still apply.
        if (!file.isEmpty())
            try {
                WriteImageFile(SettleSaveFileName(request, file), r.ExportPicture, "BMP");
            } catch (const EVexaError &e) {
                // A failed write joins the messages, so it appears after those of the page and
                // does not stop the steps below.
                r.Messages << ErrorPrefix + e.message();
            }
    }
    for (const QString &m : r.Messages)
        ShowError(m);
    // An unset value leaves the check as it is, so pages that have no say in it do not switch it
    // off by accident.
    if (r.DivergenceTimesChecked)
        Action(QStringLiteral("ActionDisplayDivergenceTimes"))
            ->setChecked(*r.DivergenceTimesChecked);
    if (r.ErrorBarsChecked)
        Action(QStringLiteral("ActionDisplayErrorBars"))->setChecked(*r.ErrorBarsChecked);
    for (const auto &[from, to] : r.TabRenames)
        RenameTab(from, to);
    if (r.TreeNumberChanged)
        UpdateTreeNumberControls();
    // Runs with the information panels included, since a reply can change more than the drawing.
    AfterDisplayChange();
}

// Finds tabs by their text and renames each one that matches. If none does, nothing happens, so
// callers need not check whether the tab exists.
void TTreeViewForm::RenameTab(const QString &AOld, const QString &ANew)
{
    for (int i = 0; i < FTabs->count(); ++i)
        if (FTabs->tabText(i) == AOld)
            FTabs->setTabText(i, ANew);
}

void TTreeViewForm::UpdateTreeNumberControls()
{
    UpdateToolPanels();
}

void TTreeViewForm::ActionCondensedExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    // Switching off needs no page. The tree's own state is asked, because the action's check has
    // already been flipped by the click.
    if (T->GetCondensed()) {
        T->SetCondensed(false);
        Action(QStringLiteral("ActionCondensed"))->setChecked(false);
        AfterDisplayChange(false);
        return;
    }
    // Set before the page opens, because OpenOptionPage reads this check to learn which of the two
    // cut-offs is meant.
    Action(QStringLiteral("ActionCondensed"))->setChecked(true);
    OpenOptionPage(TTreeOptionPage::Cutoff);
    // Brings the check back to what the tree really does: after a cancelled page the tree is not
    // condensed, and the mark set above goes away.
    Action(QStringLiteral("ActionCondensed"))->setChecked(T->GetCondensed());
}

void TTreeViewForm::ActionConsensusExecute()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    QAction *consensus = Action(QStringLiteral("ActionConsensus"));
    // The action's check has flipped already: now on opens the page.
    if (consensus->isChecked()) {
        OpenOptionPage(TTreeOptionPage::Cutoff);
        return;
    }
    // The tab names are changed back only when there is a bootstrap tree too, and only for the tab
    // of the current tree.
    if (FModel->HasBootTree) {
        if (FModel->IsOriTree(T))
            RenameTab(QStringLiteral("Consensus tree"), QStringLiteral("Original Tree"));
        else if (FModel->IsBootTree(T))
            RenameTab(QStringLiteral("Bootstrap consensus tree"), QStringLiteral("Bootstrap tree"));
    }
    // The original and the bootstrap tree each have a remembered number; any other tree gets 0.
    // Trees are counted from 1 here, so a remembered 7 shows tree 7 again and a 0 falls back to
    // tree 1.
    const int remembered = FModel->IsOriTree(T)    ? FModel->OriTreeIndex
                           : FModel->IsBootTree(T) ? FModel->BootTreeIndex
                                                   : 0;
    // A tree box without trees has no valid number to go to, so its index is left alone.
    if (T->NoOfTrees() > 0)
        T->SetTreeIndex(remembered > 0 ? remembered : 1);
    UpdateTreeNumberControls();
    AfterDisplayChange();
}

// ---- Tools and rooting
// --------------------------------------------------------------------------------------

void TTreeViewForm::ChooseTool(TTreeTool ATool)
{
    ::ChooseTool(FTools, ATool);
    // Indexed by the numeric value of the current tool, so the order must follow the values of
    // TTreeTool. A tool added to that type needs its entry at the same place here.
    const char *names[] = {"ActionPoint",    "ActionFlip",         "ActionSwap",
                           "ActionCompress", "ActionRootOnBranch", "ActionDisplaySeparately"};
    // Uses the tool that the rule has settled on, not the one asked for. The other actions are
    // unchecked by their exclusive group.
    Named(FActions, names[int(FTools.CurTool)])->setChecked(true);
    if (TTreeControlView *v = CurrentView())
        v->viewport()->setCursor(ToolCursor(FTools.Cursor));
}

// Applies a tool to the focused node or branch and then refreshes everything that depends on the
// tree. An error is shown and ends the call at once, so the tool and its cursor then stay as they
// were.
void TTreeViewForm::PerformTool(TTreeTool ATool)
{
    if (!FModel->Tree())
        return;
    try {
        switch (ATool) {
        case TTreeTool::Flip:
            FlipFocusedCluster(*FModel, FTools);
            break;
        case TTreeTool::Swap:
            SwapFocusedCluster(*FModel);
            break;
        case TTreeTool::Compress:
            // A new cluster without a name: the subtree page lets the user give one.
            if (CompressFocusedCluster(*FModel)) {
                // Draws the compressed cluster first, so that it can be seen behind the page that
                // asks for its name.
                RefreshCurrentTree();
                OpenOptionPage(TTreeOptionPage::Subtree);
            }
            break;
        case TTreeTool::RootOnBranch:
            RootOnFocusedBranch(*FModel, FTools);
            break;
        case TTreeTool::DisplaySeparately:
            ShowSubtreeWindow();
            break;
        // The pointer has no work to do, and returning here also skips the refresh below.
        default:
            return;
        }
    } catch (const EVexaError &e) {
        ShowError(e.message());
        return;
    }
    // May change the tool state, so it runs before the cursor is set from that state.
    AfterToolPerformed(FTools);
    if (TTreeControlView *v = CurrentView())
        v->viewport()->setCursor(ToolCursor(FTools.Cursor));
    AfterDisplayChange();
}

void TTreeViewForm::RootOnNode(int ANodeIndex)
{
    try {
        ::RootOnNode(*FModel, FTools, ANodeIndex);
    } catch (const EVexaError &e) {
        // A node that cannot take the root is reported and the display is not refreshed.
        ShowError(e.message());
        return;
    }
    AfterDisplayChange();
}

void TTreeViewForm::GoToNodeBranch1Click()
{
    TTreeBox *T = FModel->Tree();
    if (!T)
        return;
    const int nodes = T->GetNoOfNodes();
    // Lives outside the loop, so a text that has to be corrected is offered again and need not be
    // typed anew.
    QString text;
    for (;;) {
        std::optional<QString> answer;
        // A hook, if installed, answers in place of the input dialog. Both give an empty optional
        // when the user cancels, and that ends the loop.
        if (AskText) {
            answer = AskText(QStringLiteral("Goto a Node or Branch"), GoToNodePrompt(nodes), text);
        } else {
            bool ok = false;
            const QString typed =
                QInputDialog::getText(this, QStringLiteral("Goto a Node or Branch"),
                                      GoToNodePrompt(nodes), QLineEdit::Normal, text, &ok);
            if (ok)
                answer = typed;
        }
        if (!answer)
            return;
        text = *answer;
        // The reading has four outcomes: ask again, show a message, go to a node, or do nothing
        // when there is neither a message nor a node above 0. Only the first of them stays in the
        // loop.
        const TGoToNodeAnswer r = ReadGoToNodeText(text, nodes);
        if (r.AskAgain)
            continue;
        if (!r.Message.isEmpty())
            MessageSink().ShowInformation(QStringLiteral("Goto a Node or Branch"), r.Message);
        else if (r.Node > 0)
            GoToNode(r.Node);
        return;
    }
}

void TTreeViewForm::GoToNode(int ANodeIndex)
{
    TTreeBox *T = FModel->Tree();
    // Nodes are counted from 1, so in a tree with 9 nodes both 0 and 10 are ignored. This check
    // also guards the array access below.
    if (!T || ANodeIndex < 1 || ANodeIndex > T->GetNoOfNodes())
        return;
    T->FocusOnNode(ANodeIndex);
    // The refresh comes before the centring, so the view is scrolled to the node as it is after
    // the new focus has taken effect.
    AfterDisplayChange();
    if (TTreeControlView *v = CurrentView())
        CentreOnNode(*v, *T->Node[ANodeIndex]);
}

void TTreeViewForm::ActionRootByOutgroupExecute()
{
    // False means that the rooting was not done, and the display is then left as it is.
    if (RootByOutgroup(*FModel))
        AfterDisplayChange();
}

void TTreeViewForm::ActionAncStateMode(const QString &AMode, bool AFromExtendedItem)
{
    // Choosing the mode in force again does nothing, except Show All from
    // the extended-letters item.
    if (AMode == FAncStateMode && !(AMode == QLatin1String("all") && AFromExtendedItem))
        return;
    // The mode is remembered only if the model accepts it. After a refusal the old one stays in
    // force, and choosing the same item again is a new attempt.
    if (!ApplyAncStateMode(*FModel, AMode,
                           Action(QStringLiteral("ActionAncStateExtended"))->isChecked()))
        return;
    // Must precede the refresh, because UpdateCaption passes this member on as the mode the
    // caption describes.
    FAncStateMode = AMode;
    AfterDisplayChange(false);
    UpdateAncStateInfo();
}

void TTreeViewForm::ActionRootOnMidpointExecute()
{
    // The action's check (flipped by the click) is what the user saw.
    FModel->RootOnMidpointChecked = !Action(QStringLiteral("ActionRootOnMidpoint"))->isChecked();
    const bool on = ToggleRootOnMidpoint(*FModel);
    // The rule's result decides the check, which goes back if the rooting could not be switched;
    // the blocker keeps listeners from seeing that as a click.
    const QSignalBlocker block(Action(QStringLiteral("ActionRootOnMidpoint")));
    Action(QStringLiteral("ActionRootOnMidpoint"))->setChecked(on);
    AfterDisplayChange();
}

// ---- Caption
// ----------------------------------------------------------------------------------------------------

void TTreeViewForm::UpdateCaption()
{
    // Without an analysis, or in rooting mode, there is nothing to describe. The stored text is
    // emptied, but the panel itself is not touched.
    if (FModel->RootingMode || !FModel->AnalysisInfo()) {
        FCaptionHtml.clear();
        return;
    }
    TTreeCaptionFacts facts;
    facts.ActiveTabName = SelectedTabText();
    facts.AncStateMode = FAncStateMode;
    facts.AncStateExtended = Action(QStringLiteral("ActionAncStateExtended"))->isChecked();
    QString html;
    try {
        // False means that no caption was made, and the one on screen stays. The text is built in
        // a local variable, so the stored one changes only after success.
        if (!MakeTreeCaption(*FModel, facts, *FLegend, html))
            return;
    } catch (const EVexaError &e) {
        // The previous caption stays.
        ShowError(QStringLiteral("Oh no! An error occurred when refreshing the tree caption: ") +
                  e.message());
        return;
    }
    FCaptionHtml = html;
    FCaption->setHtml(html);
    // The tree's own caption window gets the same text as the panel, so either of them can be
    // shown at any time.
    if (QTextBrowser *w = CaptionWindow())
        w->setHtml(html);
    // Shown only if the user has neither hidden the caption nor moved it to a window. The methods
    // that do this must set their flag before they call this one.
    if (!FCaptionHidden && !FCaptionInWindow)
        FCaption->setVisible(true);
    // The caption actions follow the panel at once.
    TreeActionListUpdate(true);
}

// Each tree known to the model has its own caption window. Null is returned for a tree the model
// does not know and for one whose window has not been opened.
QTextBrowser *TTreeViewForm::CaptionWindow() const
{
    const int i = FModel->IndexOfTree(FModel->Tree());
    return i < 0 ? nullptr : FCaptionWindows[i].data();
}

int TTreeViewForm::CaptionBaseFontSize() const
{
    return FLegend->StyleSheet().BaseFontSize;
}

// Takes the text from the legend generator, not from the panel, so the caption can be copied while
// it is hidden.
void TTreeViewForm::CaptionCopyToClipboardActionExecute()
{
    try {
        QStringList lines;
        FLegend->GenerateLegendAsText(lines);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
    } catch (const EVexaError &e) {
        ShowError(
            QStringLiteral("Oh no! An error occurred when copying the caption to the clipboard: ") +
            e.message());
    }
}

void TTreeViewForm::CaptionSaveToTextActionExecute()
{
    QStringList lines;
    FLegend->GenerateLegendAsText(lines);
    // Without a text editor hook the lines go to the clipboard instead, so the command still gives
    // the user the text.
    if (OpenStringsInTextEditor)
        OpenStringsInTextEditor(lines, QStringLiteral("Caption Export"));
    else
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void TTreeViewForm::CaptionPrintActionExecute()
{
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    // Prints the document of the panel, which UpdateCaption fills even while the caption is shown
    // in a window of its own.
    if (dialog.exec() == QDialog::Accepted)
        FCaption->print(&printer);
}

void TTreeViewForm::CaptionShowInNewWindowActionExecute()
{
    const int i = FModel->IndexOfTree(FModel->Tree());
    if (i < 0) {
        ShowError(QStringLiteral("Current tree not assigned. This is a bug!"));
        return;
    }
    // The height has to be read while the panel is still visible; docking uses it later.
    if (FCaption->isVisible())
        CaptionPanelHeight = FCaption->height();
    // Made on the first request for this tree and then used again, so its size and place are kept
    // between uses.
    if (!FCaptionWindows[i]) {
        // Owned by the explorer; closing it only hides it.
        auto *w = new QTextBrowser(this);
        // Makes it a window of its own although it has a parent; without this flag it would be
        // drawn inside the explorer.
        w->setWindowFlag(Qt::Window);
        w->setObjectName(QStringLiteral("CaptionWindow"));
        w->setOpenLinks(false);
        w->setWindowTitle(windowTitle() + QStringLiteral(" - Caption"));
        w->resize(520, 360);
        FCaptionWindows[i] = w;
    }
    // Both lines must come before UpdateCaption, which would otherwise find no reason to keep the
    // panel hidden and show it again beside the window.
    FCaptionInWindow = true;
    FCaption->setVisible(false);
    UpdateCaption();
    FCaptionWindows[i]->show();
    if (TTreeControlView *v = CurrentView())
        v->viewport()->update();
}

void TTreeViewForm::CaptionDockInTEActionExecute()
{
    if (QTextBrowser *w = CaptionWindow(); w && w->isVisible())
        w->hide();
    // Clears both reasons for keeping the panel away, so later calls of UpdateCaption leave it
    // visible.
    FCaptionInWindow = false;
    FCaptionHidden = false;
    FCaption->setVisible(true);
    // Gives the caption its remembered height and the tree the rest, but at least 100. With a
    // height of 700 and a caption of 180 the tree gets 520; with a height of 250 it gets 100 and
    // not 70, and the splitter then fits both into the space it has.
    FSplitter->setSizes(
        {std::max(100, FSplitter->height() - CaptionPanelHeight), CaptionPanelHeight});
    FitWindowToTree();
    UpdateCaption();
}

void TTreeViewForm::CaptionHideActionExecute()
{
    // A panel that is not visible has no useful height, so the value remembered earlier is kept in
    // that case.
    if (FCaption->isVisible()) {
        CaptionPanelHeight = FCaption->height();
        FCaption->setVisible(false);
        if (TTreeControlView *v = CurrentView())
            v->viewport()->update();
    }
    // Set even if the panel was not visible, because otherwise the next UpdateCaption could bring
    // it up.
    FCaptionHidden = true;
    if (QTextBrowser *w = CaptionWindow(); w && w->isVisible())
        w->hide();
    TreeActionListUpdate(true);
}

// Changes the font size in the generator's style sheet and builds the caption again, so the panel
// and the caption window change together and the size holds for later captions.
void TTreeViewForm::CaptionZoom(bool AIn)
{
    if (AIn)
        FLegend->StyleSheet().IncreaseFontSize();
    else
        FLegend->StyleSheet().DecreaseFontSize();
    UpdateCaption();
}

bool TTreeViewForm::WaitsForOptionsPage() const
{
    // PrepareOptionsDialog disables the central widget and RestoreAfterOptionsDialog enables it,
    // so its state serves as the flag. Other code that disables this widget would be taken for an
    // open page.
    return !centralWidget()->isEnabled();
}
