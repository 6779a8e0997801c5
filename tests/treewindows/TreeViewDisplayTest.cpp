// The explorer window's display actions, option dialogs, tools and caption
// on a real result; pictures for a person to look at go to
// build/test-output/treewindows.
#include "RecordingMessageSink.h"
#include "TreeViewTestSupport.h"

#include "foundation/HtmlOptionsPages.h"

#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treewindows/ui/FindDlg.h"
#include "treewindows/ui/TreeOptionsDialog.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <tuple>

using namespace twtest;

namespace {

// Opens a window on a six-taxon distance result, with or without bootstrap. The returned pointer
// is the only owner, so deletion on close is switched off; otherwise closing the window would free
// it a second time. The save question is off so that closing cannot wait for a person. Events are
// processed before returning, so that work queued by opening and resizing is done when a test
// reads the tree.
std::unique_ptr<TTreeViewForm> OpenSix(bool ABootstrap = false)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->SetAnalysisInfo(DistanceRecord(ABootstrap));
    form->resize(760, 620);
    QCoreApplication::processEvents();
    return form;
}

// Saves a picture of the window without comparing it to anything; the only check is that the file
// could be written. Pending events run first, so the picture shows the result of the action just
// triggered.
void Shot(TTreeViewForm &AForm, const QString &AName)
{
    QCoreApplication::processEvents();
    EXPECT_TRUE(AForm.grab().toImage().save(TestOutputDir() + QStringLiteral("/display_") + AName +
                                            QStringLiteral(".png")));
}

} // namespace

TEST(TreeViewDisplay, ActionsChangeTheDrawnTree)
{
    auto form = OpenSix(true);
    TTreeBox &T = *form->Model().Tree();
    ASSERT_TRUE(form->CaptionVisible());
    Shot(*form, "0_start");
    // Measured while the taxon names are still shown, for the comparison after they are switched
    // off near the end of the test.
    const int traditionalWidth = form->CurrentView()->CanvasWidth();

    // Each action as the menu runs it; the canvas follows the display.
    form->Action(QStringLiteral("ActionCircular"))->trigger();
    EXPECT_EQ(T.TreeStyle(), tsCircle);
    // Whichever box Tree() returns, the bootstrap box has to take the new style as well.
    EXPECT_EQ(form->Model().BootTree().TreeStyle(), tsCircle);
    Shot(*form, "1_circle");
    form->Action(QStringLiteral("ActionRadial"))->trigger();
    EXPECT_EQ(T.TreeStyle(), tsRadiation);
    Shot(*form, "2_radiation");
    form->Action(QStringLiteral("ActionCurved"))->trigger();
    EXPECT_EQ(T.TreeStyle(), tsTraditional);
    // Curved is a branch style inside the traditional tree style, so choosing it from the radial
    // tree has to change both values.
    EXPECT_EQ(T.BranchStyle(), bsCurved);
    form->Action(QStringLiteral("ActionRectangular"))->trigger();
    form->Action(QStringLiteral("ActionBranchLengthDisplay"))->trigger();
    // The action is a toggle, so the test asks for agreement between the tree and the check mark,
    // whichever way the toggle went.
    EXPECT_EQ(T.ShowBLen(), form->Action(QStringLiteral("ActionBranchLengthDisplay"))->isChecked());
    Shot(*form, "3_branch_lengths");
    form->Action(QStringLiteral("ActionTopology"))->trigger();
    EXPECT_TRUE(T.ShowTopologyOnly());
    Shot(*form, "4_topology");
    // A second trigger switches topology off again, so that it plays no part in the width
    // comparison below.
    form->Action(QStringLiteral("ActionTopology"))->trigger();
    form->Action(QStringLiteral("DisplayTaxaNamesAction"))->trigger();
    EXPECT_FALSE(T.ShowOTUName());
    EXPECT_LT(form->CurrentView()->CanvasWidth(), traditionalWidth) << "no names, no room for them";
    form->Action(QStringLiteral("DisplayTaxaNamesAction"))->trigger();
    EXPECT_TRUE(T.ShowOTUName());
}

TEST(TreeViewDisplay, OptionDialogsAnswerAsTheirPages)
{
    auto form = OpenSix();
    TTreeBox &T = *form->Model().Tree();
    // The dialog opened on the tree page answers with the page's list; the
    // separation edited in the dialog reaches the tree.
    QStringList seen;
    // Takes the place of running the dialog. The form hands over the filled dialog, the callback
    // edits it, and the returned list is the answer; an empty optional means the page was
    // cancelled.
    form->RunOptionsDialog = [&](TTreeOptionsDialog &D) -> std::optional<QStringList> {
        EXPECT_TRUE(form->WaitsForOptionsPage()) << "the explorer waits while a page is open";
        EXPECT_TRUE(D.isEnabled());
        auto *separation = qobject_cast<QSpinBox *>(
            D.Editor(QStringLiteral("tree_options_rect_taxon_separation")));
        // The ASSERT macros return without a value, which a lambda with a result cannot do. So a
        // missing editor is reported with EXPECT, and the null pointer is guarded separately.
        EXPECT_TRUE(separation);
        if (separation)
            separation->setValue(40);
        D.grab().toImage().save(TestOutputDir() + QStringLiteral("/dialog_tree.png"));
        seen = D.Reply();
        return seen;
    };
    form->Action(QStringLiteral("TreeStyleOptionsItem"))->trigger();
    EXPECT_FALSE(form->WaitsForOptionsPage());
    // The reply has one entry for each field of the page. A callback that never ran would leave
    // seen empty, so the size is asserted before the first entry is read.
    ASSERT_EQ(seen.size(), int(PageFields(TTreeOptionPage::Tree).size()));
    // The separation is the first field of the tree page; the bad answer further down relies on
    // the same position when it replaces entry 0.
    EXPECT_EQ(seen[0], QStringLiteral("40"));
    EXPECT_EQ(T.PixelsPerOTU(), 40);
    Shot(*form, "5_separation_40");

    // The labels dialog hides the names.
    form->RunOptionsDialog = [&](TTreeOptionsDialog &D) -> std::optional<QStringList> {
        auto *names = qobject_cast<QCheckBox *>(
            D.Editor(QStringLiteral("tree_options_labels_display_taxon_names")));
        EXPECT_TRUE(names && names->isChecked());
        if (names)
            names->setChecked(false);
        D.grab().toImage().save(TestOutputDir() + QStringLiteral("/dialog_labels.png"));
        return D.Reply();
    };
    form->Action(QStringLiteral("FormatLabelsItem"))->trigger();
    EXPECT_FALSE(T.ShowOTUName());

    // A cancelled page changes nothing; a bad answer is refused with a message.
    const QByteArray before = SessionOf(form->Model());
    form->RunOptionsDialog = [](TTreeOptionsDialog &) { return std::optional<QStringList>(); };
    form->Action(QStringLiteral("FormatBranchesItem"))->trigger();
    // Comparing the whole session also catches a change to an option that this test does not name.
    EXPECT_EQ(SessionOf(form->Model()), before);
    // Created only now, so that it records the message of the bad answer below and nothing from
    // the steps before.
    RecordingMessageSink sink;
    form->RunOptionsDialog = [](TTreeOptionsDialog &D) -> std::optional<QStringList> {
        QStringList reply = D.Reply();
        reply[0] = QStringLiteral("99999");
        return reply;
    };
    form->Action(QStringLiteral("TreeStyleOptionsItem"))->trigger();
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].startsWith(
        QStringLiteral("Oh no! An error has occurred: 99999 is outside the range")))
        << sink.shown[0].toStdString();
    // Only the first entry was out of range and the rest of the list was left as the dialog gave
    // it, so equal bytes also show that a refused page is not applied in part.
    EXPECT_EQ(SessionOf(form->Model()), before);
    // A refusal has to end the waiting state just as an accepted answer does, or the explorer
    // would stay blocked with no page open.
    EXPECT_FALSE(form->WaitsForOptionsPage());
}

// An HTML page answers while the explorer's action update has run meanwhile
// (it sets the checks from the tree): the cut-off page still condenses, or
// shows the consensus tree, as the command that opened it asked.
TEST(TreeViewDisplay, CutoffPageAnsweredLaterDoesWhatItsCommandAsked)
{
    // Stands in for pages that answer later: opening one keeps the reply callback and returns at
    // once, so the test can let other work run before it calls Answer.
    struct TLaterPages : IHtmlOptionsPages
    {
        std::function<void(const QStringList &)> Answer;
        bool OpenOptionsPage(const THtmlOptionsPageRequest &, QObject *,
                             std::function<void(const QStringList &)> AOnReply) override
        {
            Answer = std::move(AOnReply);
            return true;
        }
    } pages;
    IHtmlOptionsPages *previous = SetHtmlOptionsPages(&pages);
    const struct
    {
        const char *Action, *Trees;
        // The index of the tree on show after the answer: condensing stays on tree 1 of the list,
        // while the consensus tree has index 0.
        int TreeIndex;
    } cases[] = {
        {"ActionCondensed", "((A:0.1,B:0.2)90:0.05,(C:0.3,(D:0.1,E:0.15)40:0.07)80:0.02,F:0.4);",
         1},
        {"ActionConsensus", SixTaxaTrees, 0},
    };
    for (const auto &c : cases) {
        auto form = std::make_unique<TTreeViewForm>();
        form->AskToSaveOnClose = false;
        ASSERT_TRUE(
            form->DisplayTreeList(ListOf(QLatin1String(c.Trees)), QStringLiteral("trees.nwk")));
        TTreeBox &T = *form->Model().Tree();
        // Brings the enabled states up to date with the tree just loaded before the action is
        // tested and triggered.
        form->TreeActionListUpdate(true);
        ASSERT_TRUE(form->Action(QLatin1String(c.Action))->isEnabled()) << c.Action;
        // Cleared for each case, so that a callback kept from the case before cannot satisfy the
        // check that this command opened a page.
        pages.Answer = nullptr;
        form->Action(QLatin1String(c.Action))->trigger();
        ASSERT_TRUE(pages.Answer) << c.Action;
        // This is the update that comes in between. The tree is not condensed yet, so setting the
        // checks from it can undo the check made by the trigger; the answer therefore must not
        // depend on the check mark to know which command asked.
        form->TreeActionListUpdate(true);
        pages.Answer({QStringLiteral("50"), QStringLiteral("50")});
        // The consensus tree is shown condensed too.
        EXPECT_TRUE(T.GetCondensed()) << c.Action;
        EXPECT_EQ(T.TreeIndex(), c.TreeIndex) << c.Action;
        EXPECT_TRUE(form->Action(QLatin1String(c.Action))->isChecked()) << c.Action;
    }
    // The provider is a local object of this test, so the pointer to it has to be taken out before
    // it goes away.
    SetHtmlOptionsPages(previous);
}

TEST(TreeViewDisplay, ToolsAndRootingFromTheWindow)
{
    auto form = OpenSix();
    TTreeBox &T = *form->Model().Tree();
    // Flip with nothing focused arms the tool; again returns to the pointer.
    T.ClearFocus();
    form->Action(QStringLiteral("ActionFlip"))->trigger();
    EXPECT_EQ(form->ToolState().CurTool, TTreeTool::Flip);
    EXPECT_EQ(form->ToolState().Cursor, 3);
    form->Action(QStringLiteral("ActionFlip"))->trigger();
    EXPECT_EQ(form->ToolState().CurTool, TTreeTool::Point);

    // A tree whose root may move can be rooted at its midpoint.
    T.SetIsRooted(false);
    QCoreApplication::processEvents();
    // The box was changed directly and not through an action, so the enabled states are worked out
    // again before one is tested.
    form->TreeActionListUpdate(true);
    ASSERT_TRUE(form->Action(QStringLiteral("ActionRootOnMidpoint"))->isEnabled())
        << form->IsBusy() << T.isRooted << T.isLinearized
        << form->Action(QStringLiteral("ActionRootOnBranch"))->isEnabled();
    // The tree opened on its midpoint: the option goes off, then on again.
    form->Action(QStringLiteral("ActionRootOnMidpoint"))->trigger();
    EXPECT_FALSE(form->Model().RootOnMidpointChecked);
    form->Action(QStringLiteral("ActionRootOnMidpoint"))->trigger();
    EXPECT_TRUE(form->Model().RootOnMidpointChecked);
    EXPECT_TRUE(form->Action(QStringLiteral("ActionRootOnMidpoint"))->isChecked());

    // Root on the branch of taxon F; a choice that is no branch is refused.
    const int f = T.FindOTUByName(QStringLiteral("F"));
    form->RootOnNode(f);
    // Rooting on a branch makes the node below it a child of the root. Which of the two sides it
    // lands on does not matter, so both are accepted.
    EXPECT_TRUE(T.Root->Des1 == T.Node[f] || T.Root->Des2 == T.Node[f]);
    Shot(*form, "6_rooted_on_F");
    const QByteArray before = SessionOf(form->Model());
    RecordingMessageSink sink;
    // Six taxa in a rooted two-way tree give 6 tips and 5 inner nodes, 11 in all. Five more is 16,
    // the number the message has to name.
    form->RootOnNode(T.GetNoOfNodes() + 5);
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].startsWith(QStringLiteral("There is no branch 16 in this tree")));
    EXPECT_EQ(SessionOf(form->Model()), before);
    // Rooting on F switched the midpoint option off, and the refused call must not bring it back.
    EXPECT_FALSE(form->Model().RootOnMidpointChecked);
}

// An unrooted distance tree opens rooted on its midpoint and the option
// says so; the Root tool on a branch then roots there and switches the
// midpoint option off.
TEST(TreeViewDisplay, MidpointOnOpeningThenTheRootToolOnABranch)
{
    auto info = DistanceRecord(false);
    // Replaces the record's tree with one whose top level splits four ways, so the text itself
    // does not offer a two-branch root.
    info->SetMyOriTreeList(
        ListOf(QStringLiteral("(A:0.1,B:0.2,(C:0.3,(D:0.1,E:0.15):0.07):0.02,F:0.4);")));
    info->MyOriTreeList()->isRooted = false;
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->SetAnalysisInfo(std::move(info));
    QCoreApplication::processEvents();
    TTreeBox &T = *form->Model().Tree();
    // The tree still counts as unrooted although it is drawn from its midpoint; that is what
    // leaves the root free to be moved by the tool.
    ASSERT_FALSE(T.isRooted);
    EXPECT_TRUE(form->Model().RootOnMidpointChecked);
    EXPECT_TRUE(form->Action(QStringLiteral("ActionRootOnMidpoint"))->isChecked());

    const int c = T.FindOTUByName(QStringLiteral("C"));
    // If C already hung from the root, the check after the click would pass even when the click
    // did nothing.
    ASSERT_FALSE(T.Root->Des1 == T.Node[c] || T.Root->Des2 == T.Node[c]);
    // The click needs real drawing coordinates, so the window is given its size, shown and laid
    // out before a point on the branch is asked for.
    form->resize(900, 700);
    form->show();
    QCoreApplication::processEvents();
    form->Action(QStringLiteral("ActionRootOnBranch"))->trigger();
    TTreeControlView &view = *form->CurrentView();
    // DrawnBranchPoint answers in canvas coordinates while the click is given in those of the
    // viewport, so the canvas position is subtracted. With the canvas left at 120 and its top at
    // 40, the canvas point 500, 300 becomes 380, 260.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                      DrawnBranchPoint(T, view.DrawState(), c) -
                          QPoint(view.CanvasLeft(), view.CanvasTop()));
    QCoreApplication::processEvents();
    EXPECT_TRUE(T.Root->Des1 == T.Node[c] || T.Root->Des2 == T.Node[c]);
    EXPECT_FALSE(form->Model().RootOnMidpointChecked);
    EXPECT_FALSE(form->Action(QStringLiteral("ActionRootOnMidpoint"))->isChecked());
}

// A click with the Root tool roots on the clicked branch and switches the
// midpoint option off, in the window that opened the tree and in one that
// reads it back from a session (whose views are made anew).
TEST(TreeViewDisplay, TheRootToolRootsOnAClickedBranch)
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("six.vtsx"));
    for (const bool reopened : {false, true}) {
        SCOPED_TRACE(reopened);
        auto form = std::make_unique<TTreeViewForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->AskToSaveOnClose = false;
        ASSERT_TRUE(
            form->DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk")));
        if (!form->Model().RootOnMidpointChecked)
            form->Action(QStringLiteral("ActionRootOnMidpoint"))->trigger();
        // The option has to be on at this point, since the test is about the click switching it
        // off. The action is a toggle, which is why it was triggered only when the option was off.
        ASSERT_TRUE(form->Model().RootOnMidpointChecked);
        if (reopened) {
            ASSERT_TRUE(form->SaveSession(session));
            // The new window is built before the assignment destroys the old one. From here on the
            // tree and its views come from the session file alone.
            form = std::make_unique<TTreeViewForm>();
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->AskToSaveOnClose = false;
            ASSERT_TRUE(form->RetrieveSession(session));
            // The option must have come back with the session; if it were already off, the last
            // two checks would pass without the click.
            ASSERT_TRUE(form->Model().RootOnMidpointChecked);
        }
        form->resize(900, 700);
        form->show();
        QCoreApplication::processEvents();
        // Chosen with nothing focused, the tool waits for a click.
        form->Model().Tree()->ClearFocus();
        form->Action(QStringLiteral("ActionRootOnBranch"))->trigger();
        ASSERT_EQ(form->ToolState().CurTool, TTreeTool::RootOnBranch);

        // The references are taken only after a possible reopening. Taken earlier, they would
        // point into the window that was replaced.
        TTreeBox &T = *form->Model().Tree();
        TTreeControlView &view = *form->CurrentView();
        const int c = T.FindOTUByName(QStringLiteral("C"));
        ASSERT_FALSE(T.Root->Des1 == T.Node[c] || T.Root->Des2 == T.Node[c]);
        const QPoint at =
            DrawnBranchPoint(T, view.DrawState(), c) - QPoint(view.CanvasLeft(), view.CanvasTop());
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        EXPECT_TRUE(T.Root->Des1 == T.Node[c] || T.Root->Des2 == T.Node[c]);
        EXPECT_FALSE(form->Model().RootOnMidpointChecked);
        EXPECT_FALSE(form->Action(QStringLiteral("ActionRootOnMidpoint"))->isChecked());
    }
}

// Every mouse tool acts on the branch the click lands on, never on a taxon
// found before or focused by an earlier pointer click.
TEST(TreeViewDisplay, EveryToolActsOnTheClickedBranchNotAnEarlierFocus)
{
    const QString nj40 = ReadText(QStringLiteral("treewindows/nj40.nwk")).trimmed();
    const struct
    {
        TTreeTool Tool;
        const char *Action;
    } tools[] = {{TTreeTool::RootOnBranch, "ActionRootOnBranch"},
                 {TTreeTool::Flip, "ActionFlip"},
                 {TTreeTool::Swap, "ActionSwap"},
                 {TTreeTool::Compress, "ActionCompress"},
                 {TTreeTool::DisplaySeparately, "ActionDisplaySeparately"}};
    for (const auto &tool : tools) {
        // Each tool runs twice, in a new window each time: once with Taxon 12 focused by the Find
        // dialog and once by a pointer click.
        for (const bool found : {true, false}) {
            SCOPED_TRACE(std::string(tool.Action) + (found ? " after Find" : " after a click"));
            auto form = std::make_unique<TTreeViewForm>();
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            form->AskToSaveOnClose = false;
            // Cancels an options page at once if a tool opens one, so that no run waits for a
            // person.
            form->RunOptionsDialog = [](TTreeOptionsDialog &) {
                return std::optional<QStringList>();
            };
            ASSERT_TRUE(form->DisplayTreeList(ListOf(nj40), QStringLiteral("nj40.nwk")));
            form->resize(1200, 900);
            form->show();
            QCoreApplication::processEvents();
            TTreeBox &T = *form->Model().Tree();
            TTreeControlView &view = *form->CurrentView();
            // The point on the branch is worked out again at each call, because an earlier click
            // or tool may have moved the drawing.
            auto click = [&](int ANode) {
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                                  DrawnBranchPoint(T, view.DrawState(), ANode) -
                                      QPoint(view.CanvasLeft(), view.CanvasTop()));
                QCoreApplication::processEvents();
            };
            const int t12 = T.FindOTUByName(QStringLiteral("Taxon 12"));
            const int t22 = T.FindOTUByName(QStringLiteral("Taxon 22"));
            ASSERT_GT(t12, 0);
            ASSERT_GT(t22, 0);
            // The cluster tools work on the clade just above Taxon 22.
            const TNode *clade = T.Node[t22]->Anc;
            // The root has no branch above it, so a clade that is the root would give the tool
            // nothing to click on.
            ASSERT_NE(clade, T.Root);
            // The Root tool is aimed at the branch of Taxon 22 itself; the others are aimed at the
            // branch of the clade that holds it.
            const int target = tool.Tool == TTreeTool::RootOnBranch ? t22 : clade->Index;
            const QStringList cladeTips = TipsBelow(clade);
            // Noted before the tool acts, along with the tips, so that a change in the order of
            // the children can be seen afterwards.
            const TNode *first = clade->Des1;

            if (found) {
                form->ActionFindTaxaNameExecute();
                auto *find = form->findChild<TFindDlg *>();
                ASSERT_TRUE(find);
                find->Search(QStringLiteral("Taxon 12"));
                find->hide();
            } else {
                click(t12);
            }
            // Both ways must leave the focus on Taxon 12. Without that earlier focus there would
            // be nothing for the tool to pick by mistake, and the run would prove little.
            ASSERT_EQ(T.FocusedIndex, t12);
            const QByteArray before = SessionOf(form->Model());
            form->Action(QLatin1String(tool.Action))->trigger();
            EXPECT_EQ(form->ToolState().CurTool, tool.Tool);
            // Choosing a tool may only arm it. Acting at once would hit the focused Taxon 12, and
            // that would show up as changed session bytes or, for the tool that opens a window, in
            // the next check.
            EXPECT_EQ(SessionOf(form->Model()), before) << "the tool acted when it was chosen";
            EXPECT_TRUE(form->findChildren<TTreeViewForm *>().isEmpty());

            click(target);
            switch (tool.Tool) {
            case TTreeTool::RootOnBranch:
                EXPECT_TRUE(T.Root->Des1 == T.Node[t22] || T.Root->Des2 == T.Node[t22]);
                break;
            case TTreeTool::Flip:
            case TTreeTool::Swap:
                // Flip and Swap both exchange the children of the clicked clade, so a different
                // first child is enough to tell that they acted there.
                EXPECT_NE(clade->Des1, first);
                break;
            case TTreeTool::Compress:
                EXPECT_TRUE(clade->Compressed);
                break;
            default: {
                // The separate tree opens in a window that is a child of this form, so it can be
                // found among the children; exactly one is expected.
                const auto windows = form->findChildren<TTreeViewForm *>();
                ASSERT_EQ(windows.size(), 1);
                QStringList tips;
                const TTreeBox &sub = *windows[0]->Model().Tree();
                for (int i = 1; i <= sub.NoOfOTUs(); ++i)
                    tips << sub.Node[i]->Name;
                // Sorted so that the order in which the new window draws its tips does not count.
                tips.sort();
                EXPECT_EQ(tips, cladeTips);
                windows[0]->AskToSaveOnClose = false;
                // Deleting a child takes it out of its parent's list, so the form will not delete
                // it again. The reference to its tree must not be used after this.
                delete windows[0];
            }
            }
        }
    }
}

// The size of a tree comes back: Fit switched off gives back the rows and
// width from before the fit, and a style chosen again has the size it had,
// so a trip through the radial styles (fitted there) ends in the same
// rectangular tree.
TEST(TreeViewDisplay, FitOffAndStylesRoundTripGiveTheSizeBack)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    ASSERT_TRUE(
        form->DisplayTreeList(ListOf(ReadText(QStringLiteral("treewindows/nj40.nwk")).trimmed()),
                              QStringLiteral("nj40.nwk")));
    form->resize(1100, 560);
    form->show();
    QCoreApplication::processEvents();
    TTreeBox &T = *form->Model().Tree();
    // One value for all three measures, so that a single comparison covers the row spacing and
    // width of the rectangular tree and the radius of the round ones.
    auto size = [&] { return std::tuple(T.PixelsPerOTU(), T.StoredTreeWidth(), T.Radius); };
    const auto opened = size();
    QAction *fit = form->Action(QStringLiteral("ActionAutoSize"));
    fit->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(fit->isChecked());
    // The fit has to change something here, or getting the old size back would prove nothing.
    EXPECT_NE(size(), opened);
    fit->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(fit->isChecked());
    EXPECT_EQ(size(), opened);

    // Neither style may show Fit as switched on when it is first chosen, whatever was done to the
    // rectangular tree before.
    for (const char *style : {"ActionRadial", "ActionCircular"}) {
        form->Action(QLatin1String(style))->trigger();
        QCoreApplication::processEvents();
        form->TreeActionListUpdate(true);
        EXPECT_FALSE(fit->isChecked()) << style;
        fit->trigger();
        QCoreApplication::processEvents();
    }
    // The loop ends on the circular style, so this is the size that style must have again when it
    // is chosen after the rectangular one.
    const auto circle = size();
    form->Action(QStringLiteral("ActionRectangular"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(size(), opened);
    // The canvas width is kept besides the three stored values, to check that the drawing itself
    // comes back and not just the settings behind it.
    const int wide = form->CurrentView()->DrawState().Canvas.width();
    form->Action(QStringLiteral("ActionCircular"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(size(), circle);
    form->TreeActionListUpdate(true);
    // Auto size is for traditional trees only.
    EXPECT_FALSE(fit->isEnabled());
    form->Action(QStringLiteral("ActionRectangular"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->CurrentView()->DrawState().Canvas.width(), wide);
}

TEST(TreeViewDisplay, CaptionPanelActions)
{
    auto form = OpenSix();
    ASSERT_TRUE(form->CaptionVisible());
    const int size = form->CaptionBaseFontSize();
    for (int i = 0; i < 30; ++i)
        form->Action(QStringLiteral("CaptionZoomInAction"))->trigger();
    // Going from 6 to 28 takes 22 steps of one point, so thirty triggers are enough to run into
    // the limit, and those left over must not go past it. The loop below does the same downwards.
    EXPECT_EQ(form->CaptionBaseFontSize(), 28);
    for (int i = 0; i < 30; ++i)
        form->Action(QStringLiteral("CaptionZoomOutAction"))->trigger();
    EXPECT_EQ(form->CaptionBaseFontSize(), 6);
    EXPECT_NE(size, 6);

    form->Action(QStringLiteral("CaptionCopyToClipboardAction"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QLatin1String("Neighbor-Joining")));

    form->Action(QStringLiteral("CaptionShowInNewWindowAction"))->trigger();
    EXPECT_FALSE(form->CaptionVisible());
    // Asserted before the window is used, since it is reached through a pointer that the action
    // has to have set.
    ASSERT_TRUE(form->CaptionWindow());
    EXPECT_TRUE(form->CaptionWindow()->isVisible());
    EXPECT_TRUE(form->CaptionWindow()->toHtml().contains(QLatin1String("Neighbor")));
    form->Action(QStringLiteral("CaptionDockInTEAction"))->trigger();
    EXPECT_TRUE(form->CaptionVisible());
    // Docking hides the separate window and does not delete it, so it can still be asked whether
    // it is visible.
    EXPECT_FALSE(form->CaptionWindow()->isVisible());
    form->Action(QStringLiteral("CaptionHideAction"))->trigger();
    EXPECT_FALSE(form->CaptionVisible());
    // Display changes keep a hidden caption hidden.
    form->Action(QStringLiteral("ActionBranchLengthDisplay"))->trigger();
    EXPECT_FALSE(form->CaptionVisible());
}

TEST(TreeViewDisplay, SubtreeDialogNamesACluster)
{
    auto form = OpenSix();
    TTreeBox &T = *form->Model().Tree();
    int inner = 0;
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
        if (T.Node[i] != T.Root && !T.Node[i]->IsOTU)
            inner = i;
    // The loop above runs over the nodes numbered after the tips, 7 to 11 for six taxa, and keeps
    // the last one that is neither the root nor a tip. Zero means no such cluster was found.
    ASSERT_GT(inner, 0);
    // The focus tells the subtree command which cluster it is about, so it has to be set before
    // the action is triggered.
    T.FocusOnNode(inner);
    TNodeAttrib before;
    // Read before the dialog opens, as the measure for the fonts compared at the end.
    T.GetSubtreeAttrib(before, inner);
    form->RunOptionsDialog = [&](TTreeOptionsDialog &D) -> std::optional<QStringList> {
        auto *caption =
            qobject_cast<QLineEdit *>(D.Editor(QStringLiteral("subtree_options_name_caption")));
        EXPECT_TRUE(caption);
        if (caption)
            caption->setText(QStringLiteral("Clade X"));
        D.grab().toImage().save(TestOutputDir() + QStringLiteral("/dialog_subtree.png"));
        // The reply is taken from the whole dialog and not just the edited caption, so what it
        // says about the fonts goes back to the tree too; that is why untouched fonts are compared
        // below.
        return D.Reply();
    };
    form->Action(QStringLiteral("SubtreeDrawingOptionsItem"))->trigger();
    TNodeAttrib A;
    EXPECT_TRUE(T.GetSubtreeAttrib(A, inner));
    EXPECT_EQ(A.Caption, QStringLiteral("Clade X"));
    // Fonts the user left alone keep their stored size (a default size stays default).
    EXPECT_EQ(A.CaptionFont, before.CaptionFont);
    EXPECT_EQ(A.Font.Height, before.Font.Height);
    Shot(*form, "7_named_cluster");
}

TEST(TreeViewDisplay, GoToNodeAsksAgainForTextAndRefusesNumbersOutOfRange)
{
    RecordingMessageSink sink;
    auto form = OpenSix();
    // The sink exists before the window is opened, so whatever opening reports is dropped here and
    // the count below starts from zero.
    sink.shown.clear();
    TTreeBox &T = *form->Model().Tree();
    // Each question gets the next answer; the caption, prompt and text shown are kept.
    QStringList answers, shown;
    // Stands in for the input box. It checks the caption and prompt at every question and cancels
    // once the prepared answers are used up, so a form that keeps asking cannot loop forever.
    form->AskText = [&](const QString &ACaption, const QString &APrompt,
                        const QString &AText) -> std::optional<QString> {
        EXPECT_EQ(ACaption, QStringLiteral("Goto a Node or Branch"));
        EXPECT_EQ(APrompt, QStringLiteral("Node or Branch number [1-11]"));
        shown << AText;
        if (answers.isEmpty())
            return std::nullopt;
        return answers.takeFirst();
    };
    // The first answer is no number and leads to a second question. The second is a number, but
    // below the lowest allowed 1, so it ends in a message and not in a third question.
    answers = {QStringLiteral("abc"), QStringLiteral("0")};
    form->Action(QStringLiteral("GoToNodeBranch1"))->trigger();
    EXPECT_EQ(shown, (QStringList{QString(), QStringLiteral("abc")}))
        << "abc is asked again, showing abc";
    ASSERT_EQ(sink.shown.size(), 1) << sink.shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sink.shown[0], QStringLiteral("Node or branch must be a value >= 1"));
    // One more than the 11 nodes of this tree, to meet the upper limit just where it begins.
    answers = {QStringLiteral("12")};
    form->GoToNodeBranch1Click();
    EXPECT_EQ(sink.shown.last(), QStringLiteral("Node or branch must be a value <= 11"));
    const QByteArray before = SessionOf(form->Model());
    // An answer that is present but empty, which differs from the cancelled question that the
    // callback gives when it has run out of answers.
    answers = {QString()};
    form->GoToNodeBranch1Click();
    EXPECT_EQ(SessionOf(form->Model()), before) << "an empty text does nothing";
    // A number inside the range is accepted, and the node with that very number gets the focus.
    answers = {QStringLiteral("8")};
    form->GoToNodeBranch1Click();
    EXPECT_TRUE(T.NodeFocused);
    EXPECT_EQ(T.FocusedIndex, 8);
    // Counts the range messages of the whole test: one for 0 and one for 12. The empty text and
    // the accepted 8 must have added none.
    EXPECT_EQ(sink.shown.filter(QStringLiteral("Node or branch")).size(), 2);
}
