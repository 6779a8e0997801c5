// A tree explorer's own divergence-time runs, driven through the wizard's
// window and the calibration editor as a user would.
#include "RecordingMessageSink.h"
#include "WizardTestSupport.h"

#include "datamodel/CalibrationData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "divtime/CalibrationsValidator.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/wizard/DatreeWizard.h"
#include "divtime/wizard/ui/CalibrationDlg.h"
#include "divtime/wizard/ui/DatreeWizardForm.h"
#include "divtime/wizard/ui/DatreeWizardWindowPorts.h"
#include "divtime/wizard/ui/DatreeWizardWindows.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaWindowInfo.h"
#include "treecontrol/TreeBox.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeGeometry.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Ingroup a..d, o the outgroup (taxon 5).
const QString Newick = QStringLiteral("((((a:0.25,b:0.3):0.2,c:0.5):0.45,d:1.1):0.5,o:2.0);");

// Imports anew for each caller, who owns the list and may mark or change it freely. No outgroup is
// marked yet.
std::unique_ptr<TTreeList> NewickList()
{
    auto list = std::make_unique<TTreeList>();
    EXPECT_TRUE(list->ImportFromNewick(Newick, nullptr, false));
    return list;
}

// The display number of the node where two taxa meet, in the list's tree.
int NodeOf(const TTreeList &AList, const char *A, const char *B)
{
    const int n = AList.NoOfOTUs();
    // Both names must occur in the list, since the indexes go to MRCA without a check.
    const int k = AList.Items(0)->MRCA(AList.IndexOfOtuName(QLatin1String(A)),
                                       AList.IndexOfOtuName(QLatin1String(B)));
    // Tips take the numbers 1 to n and interior nodes follow. MRCA counts interior nodes from 0,
    // so with five taxa its result 0 becomes 5 + 0 + 1 = 6.
    return n + k + 1;
}

// The time factor the engine gives the Newick tree with constraints on the
// nodes of (taxon A, taxon B, minimum, maximum).
double EngineTimeFactor(
    const std::vector<std::tuple<const char *, const char *, double, double>> &AConstraints)
{
    // Computes the expected value with the engine alone, on a fresh tree and without any window,
    // so that a window test compares two separate routes to the same number.
    auto list = NewickList();
    // The outgroup has to be marked before the times are computed, just as the explorer's tree has
    // it marked.
    list->Items(0)->SetIsOutgroupMember(list->IndexOfOtuName(QStringLiteral("o")), true);
    TCalibrations calibrations;
    for (const auto &[a, b, lo, hi] : AConstraints) {
        auto c = std::make_unique<TCalibrationTime>(false);
        c->TaxonA = QLatin1String(a);
        c->TaxonB = QLatin1String(b);
        c->MinTime = lo;
        c->MaxTime = hi;
        calibrations.Add(std::move(c));
    }
    // The calibrations so far carry only taxon names. They are resolved against this list before
    // the engine gets them.
    list->ResolveCalibrations(calibrations);
    TReltimeComputer rt;
    std::unique_ptr<QStringList> table;
    EXPECT_TRUE(
        rt.ComputeCalibratedTimes(*list->Items(0), table, list->OTUNames, calibrations, 20.0));
    return rt.TimeFactor;
}

// The main window's wizard with the calibration editor's windows installed
// as the program installs them.
struct TMainWindowWizard
{
    // A member rather than code in a constructor body, because it stands first: the factories are
    // installed before the ports and the wizard are built, and the validator is withdrawn only
    // after both are gone.
    struct TInstalled
    {
        TInstalled()
        {
            RegisterCalibrationsValidator();
            InstallDatreeWizardWindows();
        }
        ~TInstalled() { SetCalibrationsValidatorFactory({}); }
    } Installed;
    // Declared before Ports, which receives its address, so the widget outlives the ports.
    QWidget Owner;
    TDatreeWizardWindowPorts Ports{TWizardMainWindow{}, &Owner};
    TDatreeWizard Wizard{Ports};
    TAnalysisInfo Info;

    // AList as the record's trees, with the taxon AOutgroup as the outgroup.
    void SetTrees(std::unique_ptr<TTreeList> AList, const QString &AOutgroup)
    {
        // The mark is set while AList still holds the trees; the next statement moves them into
        // the record and leaves AList empty.
        AList->Items(0)->SetIsOutgroupMember(AList->IndexOfOtuName(AOutgroup), true);
        Info.SetMyOriTreeList(std::move(AList));
        Info.SetMyGpNames({AOutgroup + QStringLiteral("=outgroup")});
    }
};

// A visible explorer with the small tree, o marked as its outgroup, and the messages of the wizard
// and the editor collected in a list. Tests reach the other windows through it and get null when
// one is not open.
struct TExplorerRun
{
    // Declared before Explorer, so it is there to record messages from the explorer's construction
    // to its destruction.
    RecordingMessageSink Sink;
    TTreeViewForm Explorer;
    QStringList EditorMessages;

    TExplorerRun()
    {
        RegisterCalibrationsValidator();
        InstallDatreeWizardWindows();
        // Called with the ports and the form of a wizard window, it sends the messages of both
        // into EditorMessages, where a test can read them.
        SetDatreeWizardWindowHook(
            [this](TDatreeWizardWindowPorts &APorts, TDatreeWizardForm &AForm) {
                APorts.OnMessage = [this](const QString &T) { EditorMessages << T; };
                AForm.ShowMessage = APorts.OnMessage;
            });
        // Keeps a closing explorer from asking a question that nobody in a test would answer.
        Explorer.AskToSaveOnClose = false;
        EXPECT_TRUE(Explorer.DisplayTreeList(NewickList(), QStringLiteral("dated")));
        // The tree box counts taxa from 1 in the order of the Newick text, a, b, c, d, o, so 5 is
        // o.
        Explorer.Model().OriTree().SetIsOutgroupMember(5, true);
        Explorer.show();
    }
    // The hook holds the address of this run. Left installed, it would let a later test's wizard
    // write into a list that no longer exists.
    ~TExplorerRun()
    {
        SetDatreeWizardWindowHook({});
        SetCalibrationsValidatorFactory({});
    }
    TDatreeWizardForm *Wizard() const
    {
        return qobject_cast<TDatreeWizardForm *>(Explorer.DatreeWizardWindow());
    }
    // Every opening creates a new editor window, so the message callback is set whenever the
    // editor is fetched. Call this before an action whose message matters.
    TCalibrationDlg *Editor()
    {
        auto *editor = qobject_cast<TCalibrationDlg *>(Explorer.CalibrationEditorWindow());
        if (editor)
            editor->ShowMessage = [this](const QString &T) { EditorMessages << T; };
        return editor;
    }
    // The explorer's own wizard run to its calibration editor (null when
    // either fails to open).
    TCalibrationDlg *OpenEditor()
    {
        // Runs the same commands that the menu and the wizard's button run. It relies on the
        // outgroup being set, since only then does the wizard start at the calibrations.
        Explorer.ActionReltimeExecute();
        if (!Wizard())
            return nullptr;
        Wizard()->SpecifyCalibrationsActionExecute();
        return Editor();
    }
    // One constraint placed on the node where A and B meet, in the editor's tree.
    void Calibrate(TCalibrationDlg &AEditor, const char *A, const char *B, const char *AMin,
                   const char *AMax)
    {
        // NodeOf works on a list, so the tree is first copied out of the editor's box. The node
        // number then belongs to the tree as the editor shows it now.
        TTreeList shown;
        AEditor.TreeBox()->GetTreeList(shown);
        // The new calibration has to exist before the fields are filled, as the texts set below
        // belong to the entry that was just added.
        AEditor.AddCalibrationAtNode(NodeOf(shown, A, B));
        AEditor.CalibrationNameEdit()->setText(
            QStringLiteral("%1%2").arg(QLatin1String(A), QLatin1String(B)));
        AEditor.DivergenceTimeEdit()->setText(QLatin1String(AMin));
        AEditor.MaxDivTimeEdit()->setText(QLatin1String(AMax));
    }
};

} // namespace

// A finished launch leaves a timed tree and a Datree tab, while a stopped or abandoned one leaves
// the explorer as it was. The explorer stays hidden as long as the wizard is open and must come
// back in each case.
TEST(ExplorerDatreeRun, LaunchShowsTheEnginesTimesAndQuitOrStopShowNone)
{
    enum TEnd
    {
        Launch,
        LaunchStopped,
        Quit
    };
    struct TCase
    {
        const char *Name;
        bool Calibrate;
        TEnd End;
    };
    const TCase cases[] = {
        {"calibrated on the tree", true, Launch},
        {"relative times", false, Launch},
        {"stopped while computing", true, LaunchStopped},
        {"quit", true, Quit},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TExplorerRun run;
        run.Explorer.ActionReltimeExecute();
        TDatreeWizardForm *wizard = run.Wizard();
        ASSERT_TRUE(wizard);
        EXPECT_FALSE(run.Explorer.isVisible());
        // The outgroup is set in the explorer: the wizard starts at the calibrations.
        EXPECT_EQ(wizard->WizardStep(), dwsCalibrations);
        if (c.Calibrate) {
            wizard->SpecifyCalibrationsActionExecute();
            TCalibrationDlg *editor = run.Editor();
            ASSERT_TRUE(editor);
            run.Calibrate(*editor, "a", "b", "10", "20");
            editor->CreateDatreeActionExecute();
            // Launching from any other step would test something else. The editor's messages are
            // shown on failure because they tell why it refused the calibration.
            ASSERT_EQ(wizard->WizardStep(), dwsLaunch)
                << run.EditorMessages.join('|').toStdString();
        } else {
            // Without calibrations the wizard skips the step, and the run gives relative times
            // only.
            wizard->SkipActionExecute();
        }
        // The computation is told to stop as soon as it asks, so the case does not depend on how
        // fast the machine is.
        if (c.End == LaunchStopped)
            run.Explorer.DatreeStopRequested = [] { return true; };
        if (c.End == Quit)
            wizard->QuitActionExecute();
        else
            wizard->LaunchAnalysisActionExecute();
        // Lets the event loop run, so that closing windows and posted events are dealt with before
        // the state is checked.
        QTest::qWait(20);
        EXPECT_FALSE(run.Explorer.DatreeWizardWindow());
        EXPECT_TRUE(run.Explorer.isVisible());
        TTreeViewModel &M = run.Explorer.Model();
        // Both endings must leave no tab and no timed tree, with the original tree still shown.
        // Nothing may be reported either, since stopping is the user's own wish and no error.
        if (c.End != Launch) {
            EXPECT_FALSE(run.Explorer.TabTexts().contains(QStringLiteral("Datree")));
            EXPECT_EQ(M.TimedTree().NoOfTrees(), 0);
            EXPECT_TRUE(M.IsOriTree(M.Tree()));
            EXPECT_TRUE(run.Sink.shown.isEmpty()) << run.Sink.shown.join('|').toStdString();
            continue;
        }
        EXPECT_EQ(run.Explorer.SelectedTabText(), QStringLiteral("Datree"));
        ASSERT_EQ(M.TimedTree().NoOfTrees(), 1);
        // Relative times keep the factor 1.0. With a calibration the window must reach the factor
        // that the engine finds on its own for a and b between 10 and 20.
        const double expected = c.Calibrate ? EngineTimeFactor({{"a", "b", 10.0, 20.0}}) : 1.0;
        EXPECT_NEAR(M.TimedTree().TimeFactor, expected, 1e-9);
        // The command to recalibrate makes sense only once a timed tree exists, so it has to be
        // enabled from here on.
        EXPECT_TRUE(run.Explorer.Action(QStringLiteral("ActionRecalibrateDatree"))->isEnabled());
        Keep(run.Explorer, c.Calibrate ? QStringLiteral("explorer_datree_calibrated")
                                       : QStringLiteral("explorer_datree_relative"));
    }
}

// Follows one calibration through its whole life: placed in the editor, written to text, read
// back, refused beside a contradicting one, then changed and computed again.
TEST(ExplorerDatreeRun, CalibrationsEditedOnTheTreeReadBackFromTheirFileAndRecalibrate)
{
    TExplorerRun run;
    ASSERT_TRUE(run.OpenEditor());
    run.Calibrate(*run.Editor(), "a", "b", "10", "20");
    run.Editor()->CreateDatreeActionExecute();
    run.Wizard()->LaunchAnalysisActionExecute();
    QTest::qWait(20);

    // Written as every calibration export writes them, read by the file reader.
    TCalibrations &kept = run.Explorer.Model().EnsureCalibrations();
    // Both the export and the comparisons below use entry 0, so the list must hold exactly this
    // one calibration.
    ASSERT_EQ(kept.Count(), 1);
    QStringList lines;
    kept.GetCalibrationStrings(lines);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("calibrations.txt"));
    {
        // The inner block closes the file before it is read again. The temporary stream writes out
        // its buffer at the end of its statement, while the file is still open.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&f) << lines.join(QLatin1Char('\n')) << '\n';
    }
    TCalibrations read;
    read.SetNoOfTaxa(5);
    ASSERT_TRUE(read.LoadFromFile(file));
    ASSERT_EQ(read.Count(), 1);
    const TCalibrationTime &c = *read.GetCalibration(0), &k = *kept.GetCalibration(0);
    EXPECT_EQ(c.GetCalibrationName(), k.GetCalibrationName());
    // Compared as sets, because the node where a and b meet is the same whichever of the two is
    // named first.
    EXPECT_EQ(QSet<QString>({c.TaxonA, c.TaxonB}),
              QSet<QString>({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_DOUBLE_EQ(c.MinTime, 10.0);
    EXPECT_DOUBLE_EQ(c.MaxTime, 20.0);

    // A contradicting second calibration is refused with the editor's
    // message; the first stays in force.
    const double before = run.Explorer.Model().TimedTree().TimeFactor;
    run.Explorer.ActionRecalibrateDatreeExecute();
    TCalibrationDlg *editor = run.Editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Model().Count(), 1);
    // The node of a and c is an ancestor of the node of a and b. An ancestor cannot be younger,
    // yet this one may be at most 8 while its descendant is at least 10.
    run.Calibrate(*editor, "a", "c", "5", "8");
    // Cleared so that the check below sees only messages from this attempt.
    run.EditorMessages.clear();
    editor->CreateDatreeActionExecute();
    EXPECT_FALSE(run.EditorMessages.isEmpty());
    // After a refusal the editor stays open for a correction, and the explorer keeps its one
    // calibration and its old times.
    EXPECT_TRUE(run.Explorer.CalibrationEditorWindow());
    EXPECT_EQ(run.Explorer.Model().Calibrations()->Count(), 1);
    EXPECT_DOUBLE_EQ(run.Explorer.Model().TimedTree().TimeFactor, before);

    // Made consistent, it gives the engine's times for both.
    editor->Model().Delete(1);
    // Brings the first entry into the edit fields; the new maximum set next is then meant for this
    // one.
    editor->ShowDetails(0);
    editor->MaxDivTimeEdit()->setText(QStringLiteral("30"));
    editor->CreateDatreeActionExecute();
    QTest::qWait(20);
    EXPECT_FALSE(run.Explorer.CalibrationEditorWindow());
    EXPECT_TRUE(run.Explorer.isVisible());
    // The calibration on a and c is gone, so the expected factor comes from a and b alone, now
    // with the range 10 to 30.
    EXPECT_NEAR(run.Explorer.Model().TimedTree().TimeFactor,
                EngineTimeFactor({{"a", "b", 10.0, 30.0}}), 1e-9);

    // Edited names refuse a new run and leave the window as it is.
    run.Explorer.Model().OriTree().NamesAreChanged = true;
    run.Explorer.ActionRecalibrateDatreeExecute();
    EXPECT_FALSE(run.Explorer.CalibrationEditorWindow());
    EXPECT_TRUE(run.Explorer.isVisible());
    ASSERT_FALSE(run.Sink.shown.isEmpty());
    EXPECT_EQ(run.Sink.shown.last(),
              QStringLiteral("The datree analysis cannot be redone once taxa names are edited"));
}

// A refused run gives exactly one message, opens no wizard and never hides the explorer. Each row
// breaks a single condition, so it is clear which rule has spoken.
TEST(ExplorerDatreeRun, RefusedRunsSayWhyAndOpenNoWizard)
{
    struct TCase
    {
        const char *Name;
        // The row with edited names keeps its outgroup; without one, the rule about missing
        // sequence data could answer first.
        bool KeepOutgroup, NamesEdited;
        const char *Message;
    };
    const TCase cases[] = {
        {"no outgroup and no sequence data", false, false,
         "When an outgroup has not yet been defined, the datree analysis requires sequence data"},
        {"taxon names edited", true, true,
         "The datree analysis is not supported once taxa names have been edited"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TExplorerRun run;
        // The fixture marks o as the outgroup, so the mark has to be taken away before the run is
        // started.
        if (!c.KeepOutgroup)
            run.Explorer.Model().OriTree().SetIsOutgroupMember(5, false);
        run.Explorer.Model().OriTree().NamesAreChanged = c.NamesEdited;
        run.Explorer.ActionReltimeExecute();
        EXPECT_FALSE(run.Explorer.DatreeWizardWindow());
        EXPECT_TRUE(run.Explorer.isVisible());
        EXPECT_EQ(run.Sink.shown, QStringList{QLatin1String(c.Message)});
        EXPECT_EQ(run.Explorer.Model().TimedTree().NoOfTrees(), 0);
    }
}

// The outgroup picked in the wizard must end up on the explorer's own tree, not just in the
// wizard, because the timed tree is computed from there.
TEST(ExplorerDatreeRun, OutgroupPickedInTheWizardIsTheRunsOutgroup)
{
    TExplorerRun run;
    run.Explorer.Model().OriTree().SetIsOutgroupMember(5, false);
    // With sequence data open the wizard asks for the outgroup first.
    SetActiveDataFileName(QStringLiteral("/data/seqs.fas"));
    // Takes the place of the hook set by the fixture, so in this test the wizard's messages do not
    // reach EditorMessages. It has to be installed before the run opens the wizard.
    SetDatreeWizardWindowHook([](TDatreeWizardWindowPorts &APorts, TDatreeWizardForm &) {
        // Acts for the user in the window that offers the tree: choose a branch, root on it and
        // confirm. The returned 1 counts as confirmed, which is why the wizard moves on.
        APorts.RunOutgroupExplorer = [](TTreeViewForm &APick) {
            APick.Model().Tree()->FocusOnBranch(5); // the branch above o
            APick.PerformTool(TTreeTool::RootOnBranch);
            return 1;
        };
    });
    run.Explorer.ActionReltimeExecute();
    // The name is global to the program. Clearing it before the first assertion means that even a
    // failing run leaves no open data behind for later tests.
    SetActiveDataFileName(QString());
    TDatreeWizardForm *wizard = run.Wizard();
    ASSERT_TRUE(wizard);
    EXPECT_EQ(wizard->WizardStep(), dwsOutgroup);
    wizard->SpecifyOutgroupTEActionExecute();
    ASSERT_EQ(wizard->WizardStep(), dwsCalibrations);
    wizard->SkipActionExecute();
    wizard->LaunchAnalysisActionExecute();
    QTest::qWait(20);
    TTreeBox &T = run.Explorer.Model().OriTree();
    // Checks all five taxa, so a mark left on an ingroup taxon is found as well as a missing one
    // on o.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(T.GetIsOutgroupMember(i), i == 5) << i;
    EXPECT_EQ(run.Explorer.Model().TimedTree().NoOfTrees(), 1)
        << run.Sink.shown.join('|').toStdString();
    EXPECT_TRUE(run.Sink.shown.isEmpty()) << run.Sink.shown.join('|').toStdString();
}

namespace {

// Where the explorer's status bar, progress bar and OriTree's control are.
struct TLentControls
{
    // The top-level window that holds each control, or null where the control was not found.
    // Comparing them with the explorer or the editor tells who has the controls at the moment.
    QWidget *Tree, *Status, *Progress;
};

TLentControls WindowsOf(TTreeViewForm &AExplorer)
{
    TTreeControlView *view = AExplorer.TreeView(&AExplorer.Model().OriTree());
    // Lent or not, they stay below the explorer in the object tree (the
    // editor is its child window).
    auto *status = AExplorer.findChild<QLabel *>(QStringLiteral("TreeStatusBar"));
    auto *progress = AExplorer.findChild<QProgressBar *>(QStringLiteral("ProgressBar1"));
    // window() climbs to the top-level widget, so the answer stays right however deeply a control
    // is nested in panels.
    return {view ? view->window() : nullptr, status ? status->window() : nullptr,
            progress ? progress->window() : nullptr};
}

// Clicks the branch above node ANode of the explorer's OriTree where it is drawn.
void ClickBranch(TTreeViewForm &AExplorer, int ANode)
{
    // The view is looked up through the tree box, not through the window that shows it, so the
    // same click works in the explorer and in the editor.
    TTreeControlView *view = AExplorer.TreeView(&AExplorer.Model().OriTree());
    const QPoint scroll(view->CanvasLeft(), view->CanvasTop());
    // The branch point is in canvas coordinates, whereas a click needs those of the visible part,
    // so the scroll offset is taken off. A point at (300, 500) with the canvas scrolled by (0,
    // 200) is clicked at (300, 300).
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      DrawnBranchPoint(AExplorer.Model().OriTree(), view->DrawState(), ANode) -
                          scroll);
    QTest::qWait(20);
}

// The main window's list of open windows, as far as these tests see it.
struct TListedWindows : IWindowTrayHandler
{
    // The pointers serve only as keys and are never followed, so a window that is already
    // destroyed does no harm here.
    QSet<QObject *> Listed;
    // Registers itself for its own lifetime and withdraws with a null handler, so no notice can
    // reach it once it is gone.
    TListedWindows() { RegisterWindowTrayHandler(this); }
    ~TListedWindows() override { RegisterWindowTrayHandler(nullptr); }
    void ProcessTrayItem(const TVexaTrayItem &AItem) override
    {
        if (AItem.Opened)
            Listed.insert(AItem.Form);
        else
            Listed.remove(AItem.Form);
    }
};

// True as soon as one sampled pixel differs from the top left one, so a blank view of any single
// colour gives false. It tells that something is drawn, not that it is right.
bool DrawsSomething(QWidget &AView)
{
    const QImage image = AView.grab().toImage();
    // The view must have a size, because an empty image has no pixel at (0, 0).
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

} // namespace

// The editor does not copy the explorer's tree control but borrows it, with the status and
// progress bars. Whichever window goes first, all three must return to the explorer, still
// working.
TEST(ExplorerCalibrationEditor, OriTreeWorksInTheEditorAndComesBackWholeHoweverTheEditingEnds)
{
    enum TEnd
    {
        Quit,
        EditorClosed,
        EditorDeleted,
        ExplorerClosed
    };
    struct TCase
    {
        const char *Name;
        TEnd End;
    };
    const TCase cases[] = {
        {"quit", Quit},
        {"editor window closed", EditorClosed},
        {"editor deleted", EditorDeleted},
        {"explorer closed meanwhile", ExplorerClosed},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Declared before the run, so that it still listens while the explorer and its windows are
        // torn down.
        TListedWindows windows;
        TExplorerRun run;
        TTreeViewForm &X = run.Explorer;
        TTreeBox &ori = X.Model().OriTree();
        // Remembered before the editor opens. Finding the same pointer there proves that the
        // control itself was lent and no second one was made.
        TTreeControlView *view = X.TreeView(&ori);
        // A QPointer becomes null when its window is deleted, which is needed below, since some
        // endings destroy the editor.
        QPointer<TCalibrationDlg> editor = run.OpenEditor();
        ASSERT_TRUE(editor);
        EXPECT_TRUE(X.CalibrationDlgEmbedded());
        EXPECT_EQ(editor->TreeView(), view);
        EXPECT_EQ(editor->TreeBox(), &ori);
        const TLentControls lent = WindowsOf(X);
        EXPECT_EQ(lent.Tree, editor.data());
        EXPECT_EQ(lent.Status, editor.data());
        EXPECT_EQ(lent.Progress, editor.data());
        EXPECT_TRUE(windows.Listed.contains(editor.data()));
        Keep(*editor, QStringLiteral("explorer_calibration_editor"));

        // A click with the explorer's rooting tool chosen focuses the
        // branch for the editor and roots nothing.
        TTreeList before;
        // Taken before the click, for a comparison of the whole Newick text: rooting on another
        // branch would change it.
        ori.GetTreeList(before);
        // With this tool the click would normally move the root. While calibrating it may only
        // choose the node.
        X.ChooseTool(TTreeTool::RootOnBranch);
        TTreeList shown;
        ori.GetTreeList(shown);
        const int ab = NodeOf(shown, "a", "b");
        ClickBranch(X, ab);
        EXPECT_EQ(ori.FocusedIndex, ab);
        TTreeList after;
        ori.GetTreeList(after);
        EXPECT_EQ(after.OutputNewickTree(0, true, false, 0.0),
                  before.OutputNewickTree(0, true, false, 0.0));
        // Uses the node that the click has just focused, so the taxa checked below also prove that
        // the click reached the right branch.
        editor->CalibrateSelectedNode();
        ASSERT_EQ(editor->Model().Count(), 1) << run.EditorMessages.join('|').toStdString();
        EXPECT_EQ(QSet<QString>({editor->Model().At(0).TaxonA, editor->Model().At(0).TaxonB}),
                  QSet<QString>({QStringLiteral("a"), QStringLiteral("b")}));
        // Back to the pointer, so that the click at the end, made in the explorer again, focuses
        // its branch and does not root there.
        X.ChooseTool(TTreeTool::Point);

        switch (c.End) {
        case Quit:
            editor->CloseActionExecute();
            break;
        case EditorClosed:
            editor->close();
            break;
        case EditorDeleted:
            // The hardest ending: Qt deletes child widgets along with their window, so the lent
            // controls must have left the editor before its children are destroyed.
            delete editor.data();
            break;
        case ExplorerClosed:
            // The explorer is a member of the fixture and not on the heap, so it must not delete
            // itself when it closes.
            X.setAttribute(Qt::WA_DeleteOnClose, false);
            X.close();
            break;
        }
        QTest::qWait(20);
        EXPECT_FALSE(X.CalibrationDlgEmbedded());
        EXPECT_FALSE(X.CalibrationEditorWindow());
        const TLentControls back = WindowsOf(X);
        EXPECT_EQ(back.Tree, &X);
        EXPECT_EQ(back.Status, &X);
        EXPECT_EQ(back.Progress, &X);
        // Depending on the ending the editor may still exist. Then it must have let go of the lent
        // view and be off the list of open windows.
        if (editor) {
            EXPECT_NE(editor->TreeView(), view);
            EXPECT_FALSE(windows.Listed.contains(editor.data()));
        }
        TTreeViewModel &M = X.Model();
        if (c.End == ExplorerClosed) {
            // The editor's quit reaches a closing window no more, and nothing changes.
            X.WizardCalibrationsCancelled();
            // Both flags keep the values they had while the editor was open, as the late call
            // finds a window that has been closed.
            EXPECT_TRUE(M.CalibrationPending);
            EXPECT_TRUE(M.CalibrationMode);
            continue;
        }
        EXPECT_FALSE(M.CalibrationPending);
        EXPECT_FALSE(M.CalibrationMode);
        // Leaving the editor without finishing brings the wizard back to the calibration step,
        // from which the user can try again or skip.
        EXPECT_EQ(run.Wizard()->WizardStep(), dwsCalibrations);
        // Back in the explorer the tree draws and takes clicks.
        X.show();
        QTest::qWait(20);
        EXPECT_TRUE(DrawsSomething(*view));
        // The numbers taken before the editing still fit, because nothing has rooted or changed
        // the tree since.
        ClickBranch(X, NodeOf(shown, "a", "c"));
        EXPECT_EQ(ori.FocusedIndex, NodeOf(shown, "a", "c"));
    }
}

TEST(ExplorerCalibrationEditor, FinishedCalibrationsGoOnToSettingsInDeveloperModeElseToLaunch)
{
    // IsDeveloper is global, so its value is kept and put back after each case, and other tests
    // find it unchanged.
    const bool developer = IsDeveloper;
    struct TCase
    {
        bool Developer;
        int Step;
    };
    for (const TCase &c : {TCase{false, dwsLaunch}, TCase{true, dwsSettings}}) {
        SCOPED_TRACE(c.Developer ? "developer" : "user");
        TExplorerRun run;
        // Has to be set before the editor is opened, since in developer mode the kind of
        // calibration is asked for first. The prompt below answers without a dialog.
        IsDeveloper = c.Developer;
        // The developer's calibration-kind question: internal nodes.
        TTreeViewForm::CalibrationTypePrompt() = [](TTreeViewForm &, int &AKind) {
            AKind = 0;
            return true;
        };
        TCalibrationDlg *editor = run.OpenEditor();
        ASSERT_TRUE(editor);
        run.Calibrate(*editor, "a", "b", "10", "20");
        editor->CreateDatreeActionExecute();
        // An ordinary user goes straight on to the launch, while a developer gets the settings
        // step in between.
        EXPECT_EQ(run.Wizard()->WizardStep(), c.Step) << run.EditorMessages.join('|').toStdString();
        EXPECT_FALSE(run.Explorer.CalibrationDlgEmbedded());
        // The markers belong to the editing only. Once it is finished the tree returns without
        // them, while the calibration itself is kept by the explorer's model.
        EXPECT_FALSE(run.Explorer.Model().OriTree().ShowCalibrationMarkers);
        ASSERT_TRUE(run.Explorer.Model().Calibrations());
        EXPECT_EQ(run.Explorer.Model().Calibrations()->Count(), 1);
        IsDeveloper = developer;
    }
    IsDeveloper = developer;
}

// Recalibrating borrows the original tree while the timed one exists. Quitting must bring back the
// very state before it, with the Datree tab selected and its one tree intact.
TEST(ExplorerCalibrationEditor, RecalibrationEditsOnOriTreeAndAQuitLeavesTheDatreeShown)
{
    TExplorerRun run;
    TTreeViewForm &X = run.Explorer;
    X.ActionReltimeExecute();
    // The first run needs no calibration, as a relative timed tree is enough to make recalibrating
    // possible.
    run.Wizard()->SkipActionExecute();
    run.Wizard()->LaunchAnalysisActionExecute();
    QTest::qWait(20);
    ASSERT_EQ(X.SelectedTabText(), QStringLiteral("Datree"));

    X.ActionRecalibrateDatreeExecute();
    TCalibrationDlg *editor = run.Editor();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(X.isVisible());
    // The editor works on the original tree and not on the timed one, so calibrations are placed
    // on the tree from which the times are computed.
    EXPECT_EQ(editor->TreeBox(), &X.Model().OriTree());
    EXPECT_EQ(WindowsOf(X).Tree, editor);
    Keep(*editor, QStringLiteral("explorer_recalibrate_editor"));
    editor->CloseActionExecute();
    QTest::qWait(20);
    EXPECT_TRUE(X.isVisible());
    EXPECT_EQ(WindowsOf(X).Tree, &X);
    EXPECT_EQ(X.SelectedTabText(), QStringLiteral("Datree"));
    EXPECT_EQ(X.Model().TimedTree().NoOfTrees(), 1);

    // Refused after a name edit: the window stays as it is.
    X.Model().OriTree().NamesAreChanged = true;
    X.ActionRecalibrateDatreeExecute();
    EXPECT_FALSE(X.CalibrationEditorWindow());
    EXPECT_FALSE(X.CalibrationDlgEmbedded());
    EXPECT_TRUE(X.isVisible());
    EXPECT_EQ(X.SelectedTabText(), QStringLiteral("Datree"));
    EXPECT_EQ(WindowsOf(X).Tree, &X);
}

// The main window's wizard has no explorer of its own, so the ports make a hidden one to host the
// tree and lend its control to the editor. Host and editor must disappear together when the editor
// is closed.
TEST(ExplorerCalibrationEditor, MainWindowWizardCalibratesOnAHiddenExplorersRootedTree)
{
    TMainWindowWizard run;
    TDatreeWizardWindowPorts &ports = run.Ports;
    QStringList said;
    ports.OnMessage = [&said](const QString &T) { said << T; };
    run.SetTrees(NewickList(), QStringLiteral("o"));
    run.Info.UserTreeFile = QStringLiteral("/data/dated.nwk");

    // Calls the port directly with a prepared record, which spares the test all the steps that
    // lead up to the calibrations.
    ports.OpenCalibrationEditor(run.Wizard, run.Info, 0);
    // Held as QPointers because the last checks ask whether both windows were really destroyed,
    // which a plain pointer could not tell.
    QPointer<TCalibrationDlg> editor = ports.CalibrationEditor();
    QPointer<TTreeViewForm> host = ports.CalibrationHost();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(host);
    EXPECT_FALSE(host->isVisible());
    EXPECT_TRUE(editor->isVisible());
    TTreeViewModel &M = host->Model();
    TTreeBox &T = M.OriTree();
    EXPECT_EQ(editor->TreeBox(), &T);
    EXPECT_EQ(WindowsOf(*host).Tree, editor.data());
    // This explorer is there for calibrating only: its tree cannot be edited or linearized, and it
    // shows no branch lengths.
    EXPECT_FALSE(M.EditingAllowed);
    EXPECT_TRUE(M.CalibrationMode);
    EXPECT_FALSE(M.CanLinearize);
    EXPECT_FALSE(T.ShowBLen());
    // Rooted on o, the root focused, o's side in silver.
    EXPECT_TRUE(T.NodeFocused);
    EXPECT_EQ(T.FocusedIndex, T.Root->Index);
    const TNode *o = T.Node[T.FindOTUByName(QStringLiteral("o"))];
    // When the tree is rooted on the outgroup's branch, o hangs directly below the root.
    ASSERT_TRUE(o->Anc == T.Root);
    TNodeAttrib A;
    ASSERT_TRUE(T.GetSubtreeAttrib(A, o->Index));
    // Silver has the same value in all three colour bytes, so the check holds whatever the byte
    // order of the colour is.
    EXPECT_EQ(A.LineColor(), 0xC0C0C0);
    // The wizard's editor: Finished waits for a calibration.
    EXPECT_FALSE(editor->Action(QStringLiteral("CreateDatreeAction"))->isEnabled());
    Keep(*editor, QStringLiteral("main_wizard_calibration_view"));

    ports.CloseCalibrationEditor();
    // Objects passed to deleteLater die only when such events are handled. Sending them here does
    // that at once, without running the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(host);
    EXPECT_FALSE(editor);
    EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
}

// The editor's tree tools run its host explorer's commands on the lent tree,
// both when an explorer's own wizard opens it and when the main window's
// wizard does (its explorer hidden, so the tools are nowhere else on screen).
TEST(ExplorerCalibrationEditor, TreeToolsAndMenusRunTheHostExplorersCommands)
{
    // Shared by both ways of opening the editor. An ASSERT that fails in here leaves only this
    // lambda, and the caller goes on to close its editor.
    auto checkTools = [](TCalibrationDlg &AEditor, TTreeViewForm &AHost) {
        QStringList menus;
        for (QAction *a : AEditor.menuBar()->actions())
            menus << a->text();
        // The order counts too, as the lists are compared entry by entry; a menu moved to another
        // place fails.
        EXPECT_EQ(menus,
                  QStringList({"&File", "&Edit", "&Search", "&View", "&Calibration", "&Help"}));
        QStringList popup;
        for (QAction *a : AEditor.TreePopupMenu()->actions())
            popup << a->objectName();
        EXPECT_EQ(popup, QStringList({"SwapAction", "FlipAction", "SearchAction", "AutoSizeAction",
                                      "ResizeAction", "PointerAction"}));
        // The top bar's button reads as the help line that tells the user to click it.
        auto *top = AEditor.findChild<QToolBar *>(QStringLiteral("ToolBar4"));
        ASSERT_TRUE(top);
        auto *calibrate = qobject_cast<QToolButton *>(
            top->widgetForAction(AEditor.Action(QStringLiteral("CalibrateSelectedNodeAction"))));
        ASSERT_TRUE(calibrate);
        EXPECT_EQ(calibrate->text(), QStringLiteral("Calibrate Selected Node"));
        for (const char *name :
             {"PointerAction", "SwapAction", "FlipAction", "SearchAction", "AutoSizeAction",
              "ResizeAction", "NodeIdsAction", "CopyToClipboardAction", "ShowInfoAction",
              "TopologyOnlyAction", "CalibrateSelectedNodeAction"}) {
            SCOPED_TRACE(name);
            QAction *a = AEditor.Action(QLatin1String(name));
            ASSERT_NE(a, nullptr);
            EXPECT_TRUE(a->isEnabled());
            // An action can be enabled and still be out of the user's reach, so each must also be
            // placed on some bar or menu.
            EXPECT_FALSE(a->associatedObjects().isEmpty()) << "on no bar or menu";
        }
        TTreeBox &T = AHost.Model().OriTree();
        // Triggers the editor's action and then reads the host explorer's tool, which shows that
        // the command was passed on and not carried out by the editor itself.
        AEditor.Action(QStringLiteral("SwapAction"))->trigger();
        EXPECT_EQ(AHost.ToolState().CurTool, TTreeTool::Swap);
        EXPECT_TRUE(AEditor.Action(QStringLiteral("SwapAction"))->isChecked());
        // A click on an interior branch with the swap tool swaps its node's lineages.
        const TNode *clade = T.Node[T.FindOTUByName(QStringLiteral("a"))]->Anc;
        // The root has no branch above it that could be clicked, so the parent of a must be an
        // inner node. In the small tree it is the node that joins a and b.
        ASSERT_NE(clade, T.Root);
        const TNode *first = clade->Des1;
        ClickBranch(AHost, clade->Index);
        EXPECT_EQ(T.FocusedIndex, clade->Index);
        // A swap exchanges the two lineages below the node, so the first descendant must now be
        // the other one.
        EXPECT_NE(clade->Des1, first);
        AEditor.Action(QStringLiteral("PointerAction"))->trigger();
        EXPECT_EQ(AHost.ToolState().CurTool, TTreeTool::Point);
        EXPECT_FALSE(AEditor.Action(QStringLiteral("SwapAction"))->isChecked());

        // Remembers the present setting and checks only that it flips, so the test does not depend
        // on the default.
        const bool ids = T.ShowNodeIds;
        AEditor.Action(QStringLiteral("NodeIdsAction"))->trigger();
        EXPECT_NE(T.ShowNodeIds, ids);
        EXPECT_EQ(AEditor.Action(QStringLiteral("NodeIdsAction"))->isChecked(), T.ShowNodeIds);
        // A tool follows its explorer command the moment the command changes.
        QAction *command = AHost.Action(QStringLiteral("ActionNodeIdsDisplay"));
        ASSERT_NE(command, nullptr);
        // No events are handled between this change and the check, so the editor's action has to
        // follow at once and not after a later refresh.
        command->setEnabled(false);
        EXPECT_FALSE(AEditor.Action(QStringLiteral("NodeIdsAction"))->isEnabled());
        command->setEnabled(true);
        EXPECT_TRUE(AEditor.Action(QStringLiteral("NodeIdsAction"))->isEnabled());
        const bool topology = T.ShowTopologyOnly();
        AEditor.Action(QStringLiteral("TopologyOnlyAction"))->trigger();
        EXPECT_NE(T.ShowTopologyOnly(), topology);
        // The second trigger puts the topology setting back as it was found, just as the second
        // ShowInfoAction below hides the window again.
        AEditor.Action(QStringLiteral("TopologyOnlyAction"))->trigger();
        AEditor.Action(QStringLiteral("ShowInfoAction"))->trigger();
        ASSERT_TRUE(AHost.InfoForm());
        EXPECT_TRUE(AHost.InfoForm()->isVisible());
        AEditor.Action(QStringLiteral("ShowInfoAction"))->trigger();
        EXPECT_FALSE(AHost.InfoForm()->isVisible());
    };
    {
        SCOPED_TRACE("the explorer's own wizard");
        TExplorerRun run;
        TCalibrationDlg *editor = run.OpenEditor();
        ASSERT_TRUE(editor);
        // Gives the new window time to lay out and draw, because the clicks in checkTools need the
        // place where a branch is really drawn.
        QTest::qWait(20);
        checkTools(*editor, run.Explorer);
        editor->CloseActionExecute();
        QTest::qWait(20);
        // Given back, the explorer's tree has no editor tools behind it.
        EXPECT_FALSE(editor->Action(QStringLiteral("SwapAction"))->isEnabled());
    }
    {
        SCOPED_TRACE("the main window's wizard");
        TMainWindowWizard run;
        TDatreeWizardWindowPorts &ports = run.Ports;
        run.SetTrees(NewickList(), QStringLiteral("o"));
        ports.OpenCalibrationEditor(run.Wizard, run.Info, 0);
        TCalibrationDlg *editor = ports.CalibrationEditor();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(ports.CalibrationHost());
        // The host stays hidden, so the editor's own bars and menus are the user's only way to
        // these tools. The same checks must therefore pass unchanged.
        EXPECT_FALSE(ports.CalibrationHost()->isVisible());
        QTest::qWait(20);
        checkTools(*editor, *ports.CalibrationHost());
        ports.CloseCalibrationEditor();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A 47-taxon tree (phangorn's Laurasiatherian, neighbor-joining) fitted into
// the editor's panel: every tip keeps room for its name and the tree scrolls.
TEST(ExplorerCalibrationEditor, AutoSizeLabelsEveryTipOfALargeTreeAndScrolls)
{
    TMainWindowWizard run;
    TDatreeWizardWindowPorts &ports = run.Ports;
    // The macro must expand to a string literal, since the path is joined to it at compile time.
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/divtime/laurasiatherian_nj.nwk"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick(QString::fromUtf8(file.readAll()), nullptr, false));
    // The checks below need a tree too large for the panel, so a changed data file should fail
    // here and not later with a confusing size.
    ASSERT_EQ(list->NoOfOTUs(), 47);
    run.SetTrees(std::move(list), QStringLiteral("Platypus"));
    ports.OpenCalibrationEditor(run.Wizard, run.Info, 0);
    TCalibrationDlg *editor = ports.CalibrationEditor();
    ASSERT_TRUE(editor);
    // A fixed size makes the result independent of the screen; the wait after it lets the layout
    // settle, because the fitting uses the panel's actual size.
    editor->resize(945, 700);
    QTest::qWait(50);
    editor->AutoSizeActionExecute();
    QTest::qWait(20);
    TTreeBox &T = *editor->TreeBox();
    // Fitting may not squeeze the rows below the height of the font, or the names would overlap.
    // With 47 rows this makes the canvas taller than the panel, so the tree has to scroll.
    EXPECT_GE(T.PixelsPerOTU(), FontPixels(T.OTU_Font));
    TTreeControlView *view = editor->TreeView();
    EXPECT_GT(view->DrawState().Canvas.height(), view->viewport()->height());
    // The canvas being larger is not enough: the scroll bar must have a range too, or the lower
    // tips could not be reached.
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
    Keep(*editor, QStringLiteral("calibration_editor_47_taxa"));
    ports.CloseCalibrationEditor();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
