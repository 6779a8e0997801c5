// The tree input window: reading a large file while the window answers,
// refusals that keep the tree and the data, the OK question, and a subtree
// dragged with the mouse.
#include "FixedAnswers.h"
#include "RecordingMessageSink.h"

#include "datamodel/TreeList.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"
#include "foundation/ui/MessageDialogs.h"
#include "treecontrol/ui/TreeEditView.h"
#include "treecontrol/ui/TreeHitTest.h"
#include "treewindows/ui/FindDlg.h"
#include "treewindows/ui/TreeInputForm.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <utility>

namespace {

// Returns the path of the new file. The local QFile closes when the function returns, so the bytes
// are on disk before a caller opens the path. EXPECT is used because gtest's ASSERT macros need a
// function returning void.
QString Write(const QTemporaryDir &ADir, const QString &AName, const QByteArray &AText)
{
    const QString path = ADir.filePath(AName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(AText);
    return path;
}

// A balanced tree of 2^ADepth taxa t0, t1, ...
QByteArray Balanced(int ADepth)
{
    // Taxa are numbered in the order they appear in the text, and each clade carries a length, the
    // outermost one too. Depth 1 gives "(t0:0.01,t1:0.01):0.01;".
    QByteArray text;
    int next = 0;
    // A std::function, because the lambda calls itself through the captured name.
    std::function<void(int)> clade = [&](int d) {
        if (d == 0) {
            text += "t" + QByteArray::number(next++) + ":0.01";
            return;
        }
        text += '(';
        clade(d - 1);
        text += ',';
        clade(d - 1);
        text += "):0.01";
    };
    clade(ADepth);
    return text + ";";
}

// Describes the topology alone. Each interior node becomes its sorted, comma-joined tip names, and
// the list itself is sorted, so two trees compare equal whatever their node numbers, child order
// or branch lengths. A node over B and A is listed as "A,B".
QStringList Clades(const TTreeEditBox &ABox)
{
    QStringList clades;
    // Interior nodes are numbered after the taxa, so the loop starts just past the last taxon.
    for (int i = ABox.NoOfOTUs() + 1; i <= ABox.GetNoOfNodes(); ++i) {
        QStringList tips;
        for (const TNode *p : PreOrder(const_cast<TNode *>(ABox.Node[i])))
            if (p->IsOTU)
                tips << p->Name;
        tips.sort();
        clades << tips.join(QLatin1Char(','));
    }
    clades.sort();
    return clades;
}

} // namespace

// The timer can only tick if events are processed inside OpenTreeFile, as nothing else here runs
// an event loop between starting it and checking the count.
TEST(TreeInputForm, ALargeFileIsReadWhileTheWindowAnswers)
{
    QTemporaryDir dir;
    // Depth 15 gives 2^15 = 32768 taxa, the number expected below; the file has to be large enough
    // for a 1 ms timer to fire during the load.
    const QString file = Write(dir, QStringLiteral("big.nwk"), Balanced(15));
    TTreeInputForm form;
    form.SetTopologyEditorMode(true);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    int progressCalls = 0;
    form.OnLoadProgress = [&](int) { ++progressCalls; };
    RecordingMessageSink sink;
    ASSERT_TRUE(form.OpenTreeFile(file));
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('|').toStdString();
    EXPECT_EQ(form.Model().Tree().NoOfOTUs(), 32768);
    EXPECT_GT(ticks, 0);
    EXPECT_GT(progressCalls, 0);
    EXPECT_EQ(form.TreeFileName(), file);
}

// Closing the window (its close box, Cancel or Esc) while a file is read
// stops the load and closes the window once the reader has ended; the window
// was freed under the load before.
TEST(TreeInputForm, ClosingWhileAFileIsReadStopsTheLoadAndClosesCleanly)
{
    // Each pass closes the form from within its own progress callback, the moment when
    // OpenTreeFile is still on the stack.
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("big.nwk"), Balanced(16));
    for (const bool viaCancel : {false, true}) {
        SCOPED_TRACE(viaCancel);
        // On the heap, because WA_DeleteOnClose lets the form delete itself. From here on it is
        // reached through the QPointer, which turns null once that has happened.
        auto *form = new TTreeInputForm;
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->SetTopologyEditorMode(true);
        QPointer<TTreeInputForm> guard(form);
        bool asked = false;
        form->OnLoadProgress = [&](int) {
            // Progress can be reported again after the close was asked for, so only the first call
            // acts, and a form that is already gone is not touched.
            if (asked || !guard)
                return;
            asked = true;
            if (viaCancel)
                guard->reject();
            else
                guard->close();
        };
        RecordingMessageSink sink;
        EXPECT_FALSE(form->OpenTreeFile(file));
        EXPECT_TRUE(asked);
        // Stopping on request is no error: the load returns false without showing a message.
        EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('|').toStdString();
        // The form may still exist here, with its deletion pending; if so, nothing of the
        // half-read file may have become its tree.
        if (guard)
            EXPECT_FALSE(guard->Model().HasTree());
        // A deferred delete waits for an event loop, and none is running in the test body, so it
        // is delivered by hand before the guard is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(guard);
        // Does nothing when the guard is null, and frees the form if the expectation above failed.
        delete guard.data();
    }
}

// For each bad file a good one is loaded first, so there is a tree, a name map and a file name
// that the refusal could damage.
TEST(TreeInputForm, RefusedFilesKeepTheTreeAndTheMap)
{
    QTemporaryDir dir;
    const QString good = Write(dir, QStringLiteral("good.nwk"), "((A,B),(C,D));");
    // The first text opens three parentheses and closes two, the second is empty, and the third is
    // well-formed Newick refused for its names.
    struct TCase
    {
        const char *Name;
        QByteArray Text;
        const char *Message;
    } cases[] = {
        {"broken.nwk", "((A,B),(C,D);", "There was an error reading in the newick tree."},
        {"empty.nwk", "", "There was an error reading in the newick tree."},
        // a_b and ab both match the taxon AB
        {"clash.nwk", "((A,B),(AB,C));", "Duplicate names found: ab"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputForm form;
        form.SetActiveDataNames({"A", "B", "C", "D", "a_b", "ab"});
        ASSERT_TRUE(form.OpenTreeFile(good));
        // Both are taken after the good load and compared once the bad file has been refused.
        const QString before = form.Model().GetNewickTreeWithTreeNames();
        const auto map = form.Model().DataNameMap();
        // Created after the good load, so it holds only what the refusal shows.
        RecordingMessageSink sink;
        EXPECT_FALSE(form.OpenTreeFile(Write(dir, QLatin1String(c.Name), c.Text)));
        ASSERT_FALSE(sink.shown.isEmpty());
        // Only the start of the last message is compared, which leaves room for details after it.
        EXPECT_TRUE(sink.shown.last().startsWith(QLatin1String(c.Message)))
            << sink.shown.last().toStdString();
        EXPECT_EQ(form.Model().GetNewickTreeWithTreeNames(), before);
        EXPECT_EQ(form.Model().DataNameMap(), map);
        EXPECT_EQ(form.TreeFileName(), good);
    }
    // A missing file is refused on a form that has no tree yet, and here the whole message must
    // match and be the only one.
    TTreeInputForm form;
    RecordingMessageSink sink;
    EXPECT_FALSE(form.OpenTreeFile(dir.filePath(QStringLiteral("gone.nwk"))));
    EXPECT_EQ(sink.shown, QStringList{dir.filePath(QStringLiteral("gone.nwk")) +
                                      QStringLiteral(" does not exist.")});
}

// Five data names against a tree of A, B and C leave D and E over, hence the "2 names" in the
// question.
TEST(TreeInputForm, OkAsksAboutDataNamesLeftOutOfASmallerTree)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("three.nwk"), "((A,B),C);");
    for (TQuestionAnswer answer : {TQuestionAnswer::No, TQuestionAnswer::Yes}) {
        TTreeInputForm form;
        form.SetActiveDataNames({"A", "B", "C", "D", "E"});
        ASSERT_TRUE(form.OpenTreeFile(file));
        // Answers every question with the given value and records the texts in Asked, so OK can be
        // pressed without a dialog waiting for the user.
        TFixedAnswers questions(answer);
        form.OkBtnClick();
        EXPECT_EQ(questions.Asked, QStringList{QStringLiteral(
                                       "2 names in the active data are not included in the tree. "
                                       "Continue without using sequence data for those names?")});
        if (answer == TQuestionAnswer::No) {
            // Rejected is also the result of a QDialog that nobody has answered, so this says that
            // OK did not accept the form.
            EXPECT_EQ(form.result(), int(QDialog::Rejected));
            // The names left over are recorded only once the user agrees to go on; after No the
            // active data names are still all five.
            EXPECT_FALSE(form.HasUnmappedDataNames());
            EXPECT_EQ(form.Model().ActiveDataNames(), QStringList({"A", "B", "C", "D", "E"}));
        } else {
            EXPECT_EQ(form.result(), int(QDialog::Accepted));
            EXPECT_EQ(form.UnmappedDataNames(), QStringList({"D", "E"}));
            TTreeList list;
            // The tree handed on must be readable again as Newick, with just the three taxa of the
            // file.
            ASSERT_TRUE(list.ImportFromNewick(form.GetNewickTree(), nullptr, false));
            EXPECT_EQ(list.NoOfOTUs(), 3);
        }
    }
    // Every data name in the tree: no question.
    TTreeInputForm form;
    form.SetActiveDataNames({"A", "B", "C"});
    ASSERT_TRUE(form.OpenTreeFile(file));
    // With No prepared, a question asked by mistake would also keep the form from being accepted.
    TFixedAnswers questions(TQuestionAnswer::No);
    form.OkBtnClick();
    EXPECT_TRUE(questions.Asked.isEmpty());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

// Mouse positions are viewport coordinates while the tree box works in canvas coordinates, so the
// scroll offset is subtracted from the press point. The topology is compared through Clades, since
// node numbers may change with the edit.
TEST(TreeInputForm, DraggingABranchOntoAnotherMovesTheSubtreeAndUndoRestoresIt)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("eight.nwk"), "((((A,B),C),(D,E)),((F,G),H));");
    TTreeInputForm form;
    form.SetTopologyEditorMode(true);
    form.resize(900, 700);
    ASSERT_TRUE(form.OpenTreeFile(file));
    form.show();
    QApplication::processEvents();
    TTreeEditView &view = *form.TreeView();
    TTreeEditBox &box = form.Model().Tree();
    const QStringList before = Clades(box);
    const int c = box.FindOTUByName(QStringLiteral("C"));
    const int h = box.FindOTUByName(QStringLiteral("H"));
    const QPoint scroll(view.CanvasLeft(), view.CanvasTop());
    const QPoint press = DrawnBranchPoint(box, view.DrawState(), c) - scroll;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, press);
    // The press alone must focus C's branch; without that there is no subtree to drag and the
    // later checks mean nothing.
    ASSERT_TRUE(box.BranchFocused);
    ASSERT_EQ(box.FocusedIndex, c);
    // The middle of H's horizontal branch: halfway in x between H and its ancestor, at H's own
    // height.
    const QPoint target((box.CanvasPoint(box.Node[h]->Anc).x() + box.CanvasPoint(box.Node[h]).x()) /
                            2,
                        box.CanvasPoint(box.Node[h]).y());
    // It is the dragged ghost, not the mouse pointer, that has to land on the target. The pointer
    // is therefore moved by the distance from the ghost's place at the press to the target.
    const QPoint release = press + (target - view.GhostPoint(press));
    QTest::mouseMove(view.viewport(), release);
    // The target is already chosen while the mouse moves, and the release then acts on it.
    EXPECT_EQ(box.DropTarget, h);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, release);
    EXPECT_TRUE(Clades(box).contains(QStringLiteral("C,H")));
    // Brings the enabled states up to date, because triggering a disabled QAction has no effect.
    form.ActionUpdate();
    ASSERT_TRUE(form.Action(QStringLiteral("ActionUndo"))->isEnabled());
    form.Action(QStringLiteral("ActionUndo"))->trigger();
    EXPECT_EQ(Clades(box), before);
    // A drag onto the moved branch's own sibling lands nowhere.
    const int b = box.FindOTUByName(QStringLiteral("B"));
    // Indices and drawn points are looked up again here, after the move and the undo have changed
    // the tree.
    const int a = box.FindOTUByName(QStringLiteral("A"));
    const QPoint pressA = DrawnBranchPoint(box, view.DrawState(), a) - scroll;
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, pressA);
    const QPoint onB((box.CanvasPoint(box.Node[b]->Anc).x() + box.CanvasPoint(box.Node[b]).x()) / 2,
                     box.CanvasPoint(box.Node[b]).y());
    const QPoint releaseA = pressA + (onB - view.GhostPoint(pressA));
    QTest::mouseMove(view.viewport(), releaseA);
    // Zero means no drop target. A and B are already sisters, so joining A to B's branch would
    // give the same tree.
    EXPECT_EQ(box.DropTarget, 0);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, releaseA);
    EXPECT_EQ(Clades(box), before);
}

// Horizontal movement goes straight into the tree width, vertical movement into the row spacing.
// For this tree of eight taxa the spacing changes by a quarter of the distance with the fraction
// dropped: -40 gives -10 and 22 gives 5.
TEST(TreeInputForm, ManualResizeIsOneDragThatSetsSpacingAndWidth)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("eight.nwk"), "((((A,B),C),(D,E)),((F,G),H));");
    struct
    {
        const char *Name;
        QPoint Move;
        int Spacing, Width; // change from the start, or an absolute spacing when Width is -1
    } cases[] = {
        {"up and right: closer rows, wider tree", {60, -40}, -10, 60},
        {"down and left: wider rows, narrower tree", {-30, 22}, 5, -30},
        {"far up: the rows stay one pixel apart", {0, -4000}, 1, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputForm form;
        form.SetTopologyEditorMode(true);
        form.resize(900, 700);
        ASSERT_TRUE(form.OpenTreeFile(file));
        form.show();
        QApplication::processEvents();
        form.Action(QStringLiteral("ActionAutosize"))->trigger();
        TTreeEditBox &box = form.Model().Tree();
        const QStringList clades = Clades(box);
        // The baseline is read after Autosize, so the expected changes do not depend on the sizes
        // the form started with.
        const int spacing = box.PixelsPerOTU(), width = box.TreeWidth();
        form.Action(QStringLiteral("ActionResize"))->trigger();
        ASSERT_TRUE(form.ManualResizeMode());
        // Editing is switched off for the length of the mode, which is why a drag that begins on
        // C's branch can leave the topology alone.
        EXPECT_FALSE(box.EditEnabled);
        QWidget *viewport = form.TreeView()->viewport();
        // Pressed on a branch: the drag sizes the tree, it moves no subtree.
        const QPoint press = DrawnBranchPoint(box, form.TreeView()->DrawState(),
                                              box.FindOTUByName(QStringLiteral("C"))) -
                             QPoint(form.TreeView()->CanvasLeft(), form.TreeView()->CanvasTop());
        QTest::mousePress(viewport, Qt::LeftButton, {}, press);
        QTest::mouseMove(viewport, press + c.Move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, press + c.Move);
        // In the last case -4000 would take the spacing far below zero, so the limit of 1 is
        // expected as it stands and the width is not compared.
        EXPECT_EQ(box.PixelsPerOTU(), c.Width == -1 ? c.Spacing : spacing + c.Spacing);
        if (c.Width != -1) {
            EXPECT_EQ(box.TreeWidth(), width + c.Width);
        }
        EXPECT_EQ(Clades(box), clades);
        // The release ends the mode and gives editing back.
        EXPECT_FALSE(form.ManualResizeMode());
        EXPECT_FALSE(form.Action(QStringLiteral("ActionResize"))->isChecked());
        EXPECT_TRUE(box.EditEnabled);
    }
}

// Both ways of asking for help must pass the same context number to the installed handler, so two
// equal entries are expected, one from the click and one from F1.
TEST(TreeInputForm, HelpButtonAndF1OpenTheWindowsTopic)
{
    std::vector<int> opened;
    SetHelpContextHandler([&opened](int AContext) { opened.push_back(AContext); });
    TTreeInputForm form;
    form.SetActiveDataNames({"A", "B", "C"});
    // A fixed answer, set before the form is shown, so that the test does not depend on a user's
    // choice.
    form.AskHowToStart = [] { return 1002; };
    form.show();
    form.activateWindow();
    // Key events need the active window, so the test stops here if the form cannot become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QPushButton *help = form.findChild<QPushButton *>(QStringLiteral("HelpBtn"));
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->isVisible());
    QTest::mouseClick(help, Qt::LeftButton);
    QTest::keyClick(&form, Qt::Key_F1);
    EXPECT_EQ(opened, (std::vector<int>{TTreeInputForm::HelpContext, TTreeInputForm::HelpContext}));
    // The handler captures the local vector by reference, so it must not outlive this test.
    // Removing it also sets up the last check, where a click without a handler must report an
    // error rather than do nothing.
    SetHelpContextHandler(nullptr);
    RecordingMessageSink messages;
    QTest::mouseClick(help, Qt::LeftButton);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].startsWith(QStringLiteral("Oh no! An error occurred: ")));
}

TEST(TreeInputForm, DeveloperHistoryListsNewestFirstAndRestoresAnEarlierTree)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("five.nwk"), "(((A,B),C),(D,E));");
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        const bool was = IsDeveloper;
        // The flag is global and matters while the form is constructed. It is put back straight
        // afterwards, so the rest of this test and later tests see the old value.
        IsDeveloper = developer;
        TTreeInputForm form;
        IsDeveloper = was;
        form.SetActiveDataNames({"A", "B", "C", "D", "E"});
        ASSERT_TRUE(form.OpenTreeFile(file));
        TTreeEditBox &box = form.Model().Tree();
        const QString original = box.GetNewickTree();
        EXPECT_EQ(form.Action(QStringLiteral("ActionToggleHistory"))->isVisible(), developer);
        // The actions follow the focus as the window's update timer would.
        box.NameFocusedIndex = box.FindOTUByName(QStringLiteral("C"));
        // Each edit needs its own focus, a taxon name for the removal and a branch for the
        // addition, and the actions must be refreshed after the focus changes and before they are
        // triggered.
        form.ActionUpdate();
        form.Action(QStringLiteral("ActionRemoveOTU"))->trigger();
        box.FocusOnBranch(box.FindOTUByName(QStringLiteral("E")));
        form.ActionUpdate();
        form.Action(QStringLiteral("ActionAddOTU"))->trigger();
        // A name that is not in the tree gives -1, while a found taxon has an index above zero.
        ASSERT_EQ(box.FindOTUByName(QStringLiteral("C")), -1);
        ASSERT_GT(box.FindOTUByName(QStringLiteral("New Node 1")), 0);
        QListWidget *history = form.EditHistory();
        // An ordinary user's edits work just the same but leave no entries.
        if (!developer) {
            EXPECT_EQ(history->count(), 0);
            continue;
        }
        // The deletion came first and the addition second, so with the newest on top the deletion
        // is item 1.
        ASSERT_EQ(history->count(), 2);
        EXPECT_TRUE(history->item(0)->text().startsWith(QStringLiteral("A taxon was added at ")));
        EXPECT_TRUE(history->item(1)->text().startsWith(QStringLiteral("A taxon was deleted at ")));
        // The oldest entry: the tree as it was read, and no history after it.
        emit history->itemDoubleClicked(history->item(1));
        // An entry names an edit and restores the tree from before it: the one for deleting C
        // brings C back and also undoes the later addition.
        EXPECT_EQ(box.GetNewickTree(), original);
        EXPECT_EQ(history->count(), 0);
    }
}

namespace {

// Gives each listed row as "data name=tree name", with nothing after the sign for an unmapped row,
// as in "D=".
QStringList ListedRows(TTreeInputForm &AForm)
{
    QStringList rows;
    for (int i = 0; i < AForm.NameMapListView()->topLevelItemCount(); ++i)
        rows << AForm.NameMapListView()->topLevelItem(i)->text(0) + QLatin1Char('=') +
                    AForm.NameMapListView()->topLevelItem(i)->text(1);
    return rows;
}

// The pop-up list's item for tree name AName, after the list was opened on ARow.
QListWidgetItem *MatchItem(TTreeInputForm &AForm, int ARow, const QString &AName)
{
    // The list is opened anew on each call, so the check states read from the returned item belong
    // to ARow and to the present mapping. A name that is not listed gives nullptr.
    AForm.ShowMatchList(ARow);
    for (int i = 0; i < AForm.MatchList()->count(); ++i)
        if (AForm.MatchList()->item(i)->text() == AName)
            return AForm.MatchList()->item(i);
    return nullptr;
}

} // namespace

// Setting an item's check state stands in for the user's click. Each case starts from the same
// mapping, in which C holds X, and is then checked in three places: the rows, the pop-up list
// opened on D, and the tree's own mapped name.
TEST(TreeInputForm, ClicksInThePopUpListTakeAskForAndReleaseTreeNames)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("four.nwk"), "((A,B),(X,Y));");
    struct
    {
        const char *Name;
        int Row;                // data row the list is opened on (A, B, C, D)
        Qt::CheckState Click;   // the state the click gives tree name X
        TQuestionAnswer Answer; // to the ownership question
        bool Asked;
        QStringList Rows;       // the list afterwards
        Qt::CheckState XOnRowD; // X's state in the list opened on row D afterwards
    } cases[] = {
        {"an unmapped name is taken",
         2,
         Qt::Checked,
         TQuestionAnswer::Yes,
         false,
         {"A=A", "B=B", "C=X", "D="},
         Qt::PartiallyChecked},
        {"a name held elsewhere, kept on No",
         3,
         Qt::Checked,
         TQuestionAnswer::No,
         true,
         {"A=A", "B=B", "C=X", "D="},
         Qt::PartiallyChecked},
        {"a name held elsewhere, taken on Yes",
         3,
         Qt::Checked,
         TQuestionAnswer::Yes,
         true,
         {"A=A", "B=B", "C=", "D=X"},
         Qt::Checked},
        {"a name released",
         2,
         Qt::Unchecked,
         TQuestionAnswer::Yes,
         false,
         {"A=A", "B=B", "C=", "D="},
         Qt::Unchecked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TTreeInputForm form;
        form.SetActiveDataNames({"A", "B", "C", "D"});
        ASSERT_TRUE(form.OpenTreeFile(file));
        // A and B are mapped by equal names as the file is opened; C and D have no namesake in the
        // tree, and X and Y none in the data.
        ASSERT_EQ(ListedRows(form), QStringList({"A=A", "B=B", "C=", "D="}));
        // C holds X to begin with.
        MatchItem(form, 2, QStringLiteral("X"))->setCheckState(Qt::Checked);
        ASSERT_EQ(ListedRows(form), QStringList({"A=A", "B=B", "C=X", "D="}));
        TFixedAnswers questions(c.Answer);
        QListWidgetItem *x = MatchItem(form, c.Row, QStringLiteral("X"));
        ASSERT_NE(x, nullptr);
        x->setCheckState(c.Click);
        // Only taking X from another row raises the question. Opened on D and answered Yes, the
        // case goes from "C=X", "D=" to "C=", "D=X"; releasing X on C's own row asks nothing.
        EXPECT_EQ(questions.Asked.size(), c.Asked ? 1 : 0);
        EXPECT_EQ(ListedRows(form), c.Rows);
        // Seen from row D, X is checked if D holds it, partially checked if another row does, and
        // unchecked if it is free.
        EXPECT_EQ(MatchItem(form, 3, QStringLiteral("X"))->checkState(), c.XOnRowD);
        const TTreeEditBox &box = form.Model().Tree();
        const QString mapped = box.GetMappedName(box.FindOTUByName(QStringLiteral("X")));
        // The tree keeps the mapping from the other side, so the expected data name is worked out
        // from the rows: C, D, or the unmapped mark when neither holds X.
        EXPECT_EQ(mapped, c.Rows.contains(QStringLiteral("C=X"))   ? QStringLiteral("C")
                          : c.Rows.contains(QStringLiteral("D=X")) ? QStringLiteral("D")
                                                                   : TTreeInputModel::UnmappedMark);
    }
}

// Besides the rows, this pins down the reported steps: switching the filter on only removes rows
// and needs no sorting, while the other two changes report a sort as well.
TEST(TreeInputForm, OnlyUnmappedRowsAreListedWhileAskedFor)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("four.nwk"), "((A,B),(X,Y));");
    TTreeInputForm form;
    form.SetActiveDataNames({"A", "B", "C", "D"});
    ASSERT_TRUE(form.OpenTreeFile(file));
    QStringList steps;
    QObject::connect(&form, &TTreeInputForm::StepReported,
                     [&steps](const QString &AText) { steps << AText; });
    const QStringList filtered = {"Updating Displayed taxa list", "Redrawing taxa list"};
    const QStringList putBack = {"Updating Displayed taxa list", "Sorting taxa list",
                                 "Redrawing taxa list"};
    form.OnlyUnmappedChk()->setChecked(true);
    EXPECT_EQ(ListedRows(form), QStringList({"C=", "D="}));
    // Exchange hands over the steps gathered so far and empties the list, so each change is
    // compared with its own steps only.
    EXPECT_EQ(std::exchange(steps, {}), filtered);
    // Mapping a row takes it out of the list.
    MatchItem(form, 3, QStringLiteral("Y"))->setCheckState(Qt::Checked);
    // The 3 passed above is D's place among all four data names, not among the two rows listed at
    // that moment.
    EXPECT_EQ(ListedRows(form), QStringList({"C="}));
    EXPECT_EQ(std::exchange(steps, {}), putBack);
    form.OnlyUnmappedChk()->setChecked(false);
    EXPECT_EQ(ListedRows(form), QStringList({"A=A", "B=B", "C=", "D=Y"}));
    EXPECT_EQ(std::exchange(steps, {}), putBack);
}

// The 256 taxa of depth 8 run from t0 to t255 down the tree. Looking for t250 and then t3 makes
// the view scroll towards the end and back again.
TEST(TreeInputForm, AFindBringsTheFoundTaxonIntoView)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("big.nwk"), Balanced(8));
    QStringList names;
    for (int i = 0; i < 256; ++i)
        names << QStringLiteral("t%1").arg(i);
    TTreeInputForm form;
    form.SetActiveDataNames(names);
    ASSERT_TRUE(form.OpenTreeFile(file));
    form.resize(700, 400);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    TTreeEditView *view = form.TreeView();
    const TTreeEditBox &box = form.Model().Tree();
    // With a canvas more than three times as high as the viewport, the two names cannot both be
    // visible without scrolling.
    ASSERT_GT(view->CanvasHeight(), 3 * view->viewport()->height());
    form.Action(QStringLiteral("ActionFind"))->trigger();
    ASSERT_NE(form.FindDialog(), nullptr);
    for (const char *name : {"t250", "t3"}) {
        SCOPED_TRACE(name);
        form.FindDialog()->Search(QLatin1String(name));
        // The name's height is in canvas coordinates, so it is in view when it lies from CanvasTop
        // up to, but not including, CanvasTop plus the viewport height.
        const int y = box.GetOTUNamePosition(box.FindOTUByName(QLatin1String(name))).y();
        EXPECT_GE(y, view->CanvasTop());
        EXPECT_LT(y, view->CanvasTop() + view->viewport()->height());
    }
}

// Choosing a taxon, by its row or by a click on its name, marks it alone in blue.
TEST(TreeInputForm, AClickedTaxonIsMarkedAndItsRowChosen)
{
    QTemporaryDir dir;
    const QString file = Write(dir, QStringLiteral("four.nwk"), "((A,B),(C,X));");
    TTreeInputForm form;
    form.SetActiveDataNames({"A", "B", "C", "D"});
    ASSERT_TRUE(form.OpenTreeFile(file));
    TTreeEditBox &box = form.Model().Tree();
    // Lists the highlighted taxa in index order and adds a star to those in a colour other than
    // the blue of a choice. X has no data name and stays highlighted in its own colour, so "X*" is
    // in every expected list.
    const auto marked = [&box] {
        QStringList names;
        for (int t = 1; t <= box.NoOfOTUs(); ++t)
            if (box.Node[t]->Highlighted)
                names << box.Node[t]->Name +
                             (box.Node[t]->HighlightColor == 0xFF0000 ? QString() : "*");
        return names;
    };
    const auto click = [&](const char *AName) {
        // Sets the name under the pointer directly and then reports the release, so no real mouse
        // position is needed; zero stands for a click on no name.
        box.NameFocusedIndex = AName ? box.FindOTUByName(QLatin1String(AName)) : 0;
        form.TreeView()->OnMouseUp(Qt::LeftButton, QPoint());
        // Lets queued work run before the marks are read.
        QCoreApplication::processEvents();
    };
    QTreeWidget *list = form.NameMapListView();
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_EQ(marked(), QStringList({"A", "X*"}));
    // The chosen row's taxon is the one the name tools act on.
    EXPECT_EQ(box.NameFocusedIndex, box.FindOTUByName(QStringLiteral("A")));
    EXPECT_TRUE(form.Action(QStringLiteral("ActionRemoveOTU"))->isEnabled());
    click("C");
    EXPECT_EQ(marked(), QStringList({"C", "X*"}));
    EXPECT_EQ(list->currentItem()->text(0), QStringLiteral("C"));
    click(nullptr);
    EXPECT_EQ(marked(), QStringList({"X*"}));
    // A click below the rows of the list lets go of the mark as well.
    form.resize(700, 500);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char *name : {"B", "C"}) {
        SCOPED_TRACE(name);
        // The mark is set once through the row and once through the name in the tree, since the
        // click below the rows must clear it in both cases.
        if (name[0] == 'B')
            list->setCurrentItem(list->topLevelItem(1));
        else
            click(name);
        EXPECT_EQ(marked(), QStringList({QLatin1String(name), "X*"}));
        QWidget *rows = list->viewport();
        // Makes sure the point, three pixels above the lower edge, really lies below the last row;
        // on a row the click would choose a taxon instead.
        ASSERT_EQ(list->itemAt(QPoint(5, rows->height() - 3)), nullptr);
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(5, rows->height() - 3));
        EXPECT_EQ(marked(), QStringList({"X*"}));
    }
}
