/*
 * Drives the gene duplication wizard, the species map dialog and the rooting mode of the tree
 * window, by clicks, keys and direct calls of their handlers. Questions and messages go to
 * TTestPorts or to callbacks such as Ask and ShowMessage, so no dialog waits for a person and the
 * wording can be checked. Tests that send keys first show the window and wait until it is active.
 * Where a window is expected to delete itself, the test delivers the deferred deletes before it
 * looks whether the window is gone.
 */
#include "treewindows/genedup/ui/GDWizardForm.h"
#include "treewindows/genedup/ui/SpeciesMapDlg.h"

#include "GeneDupTestSupport.h"
#include "RecordingMessageSink.h"
#include "foundation/ui/MessageDialogs.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A failed import is recorded but the list is still returned, so the result is never null.
std::unique_ptr<TTreeList> TreeListOf(const QString &ANewick)
{
    auto list = std::make_unique<TTreeList>();
    EXPECT_TRUE(list->ImportFromNewick(ANewick, nullptr, false));
    return list;
}

} // namespace

// Walks the wizard from the gene tree to a finished search, checking at each stop which buttons
// can be used. Three genes are mapped to species a, a and b, and the species tree is skipped.
TEST(GDWizardForm, StepsMoveForwardAndTheResultIsPresented)
{
    QTemporaryDir dir;
    auto owned = std::make_unique<TTestPorts>();
    // The form takes over the ports, so this reference is good only while the form lives; the last
    // use is before the launch.
    TTestPorts &ports = *owned;
    // Only the gene tree is queued. When the species tree is asked for later, the queue is empty
    // and the request counts as cancelled.
    ports.Files = {WriteTree(dir, "g.nwk", "((g0,g1),g2);")};
    ports.Map = MapOf({"a", "a", "b"});
    // QPointer turns null when the form is deleted, which is how the test sees that the wizard has
    // closed itself.
    QPointer<TGDWizardForm> form = new TGDWizardForm(nullptr, std::move(owned));
    std::vector<std::unique_ptr<TTreeList>> results;
    form->Wizard().Present = [&results](TAnalysisRecordPtr AInfo) {
        results.push_back(std::make_unique<TTreeList>());
        results.back()->Assign(*AInfo->MyOriTreeList());
    };
    form->show();
    // Goes through all the step numbers, 0 to 5, so that a button wrongly left enabled on another
    // step is caught too.
    auto only = [&form](TGDWizardStep AStep) {
        for (int s = 0; s < 6; ++s) {
            const auto step = TGDWizardStep(s);
            EXPECT_EQ(form->StepButton(step)->isEnabled(), step == AStep)
                << "step " << s << " while at " << int(AStep);
            // The launch step is the exception: its button is enabled when reached, yet the step
            // is not reported as active.
            EXPECT_EQ(form->StepActive(step), step == AStep && step != gdsLaunch) << "step " << s;
        }
    };
    only(gdsLoadGeneTree);
    // A step that is not current does nothing.
    form->MapSpeciesExecute();
    // Both calls belong to later steps. Taxa staying empty shows that the species map was not even
    // asked for.
    form->SkipSpeciesTreeClick();
    EXPECT_EQ(form->Step(), gdsLoadGeneTree);
    EXPECT_TRUE(ports.Taxa.isEmpty());
    form->StepButton(gdsLoadGeneTree)->click();
    only(gdsMapSpeciesNames);
    form->StepButton(gdsMapSpeciesNames)->click();
    // The taxon names reach the species map in the order in which the tree file names them.
    EXPECT_EQ(ports.Taxa, (QStringList{"g0", "g1", "g2"}));
    only(gdsLoadSpeciesTree);
    EXPECT_TRUE(form->SkipButton(gdsLoadSpeciesTree)->isEnabled());
    // A cancelled open dialog leaves the step and its buttons usable.
    form->StepButton(gdsLoadSpeciesTree)->click();
    only(gdsLoadSpeciesTree);
    form->SkipButton(gdsLoadSpeciesTree)->click();
    only(gdsLaunch);
    form->StepButton(gdsLaunch)->click();
    ASSERT_TRUE(WaitForRuns());
    // WaitForRuns may return with the form's deferred delete still posted, so it is delivered here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "the wizard closes once the search has started";
    ASSERT_EQ(results.size(), 1u);
    // g0 and g1 both come from species a, so the node that joins them is a duplication. The root
    // joins a with b and must not appear in the set.
    EXPECT_EQ(MarkedClades(*results[0], 0).Duplications, (TClades{{"g0", "g1"}}));
    // Does nothing when the form has closed itself; it only cleans up after the check above has
    // failed.
    delete form.data();
}

TEST(GDWizardForm, CancelNotifiesTheOpener)
{
    auto *form = new TGDWizardForm(nullptr, std::make_unique<TTestPorts>());
    int cancels = 0;
    form->OnCancelNotify = [&cancels] { ++cancels; };
    // No events are processed between the cancel and the delete, so a deferred deletion cannot get
    // in first and the pointer is still good.
    form->CancelExecute();
    EXPECT_EQ(cancels, 1);
    delete form;
}

TEST(GDWizardForm, HelpAndF1OpenTheWizardsTopic)
{
    std::vector<int> opened;
    // The handler is set for the program and not for the form, and it refers to a local vector.
    // Clearing it further down also keeps it from being called after the test.
    SetHelpContextHandler([&opened](int AContext) { opened.push_back(AContext); });
    TGDWizardForm form(nullptr, std::make_unique<TTestPorts>());
    QStringList said;
    form.ShowMessage = [&said](const QString &AText) { said << AText; };
    form.show();
    form.activateWindow();
    // The key press needs an active window to reach the form's F1 shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F1);
    auto *help = form.findChild<QPushButton *>(QStringLiteral("HelpLink"));
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), QStringLiteral("HELP"));
    help->click();
    // One entry comes from F1 and one from the button, so both lead to the same topic.
    EXPECT_EQ(opened, (std::vector<int>{TGDWizardForm::HelpContext, TGDWizardForm::HelpContext}));
    // Without a help system the user is told.
    SetHelpContextHandler(nullptr);
    // The same button now finds no handler, so the text has to arrive through ShowMessage.
    help->click();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Oh no! An error occurred: ")))
        << said[0].toStdString();
    // The form is on the stack here, so closing it must not delete it.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
}

// Column 0 holds the taxa and column 1 their species. Only t1 gets a species at first, so saving
// has to stop at the second row.
TEST(SpeciesMapDlg, SaveRefusesBlankSpeciesAndPasteFillsRows)
{
    TSpeciesMapDlg dlg;
    QStringList said;
    dlg.ShowMessage = [&said](const QString &AText) { said << AText; };
    dlg.SetTaxaNames({"t1", "t2", "t3"});
    EXPECT_EQ(dlg.Grid()->rowCount(), 3);
    EXPECT_FALSE(dlg.Grid()->item(0, 0)->flags() & Qt::ItemIsEditable) << "taxa cannot be edited";
    dlg.Grid()->item(0, 1)->setText("Homo sapiens");
    dlg.SaveExecute();
    EXPECT_EQ(said, (QStringList{"All taxa require a species name"}));
    // The refused save moves to the first blank species, row 1 in column 1, where the user can
    // type it in.
    EXPECT_EQ(dlg.Grid()->currentRow(), 1);
    EXPECT_EQ(dlg.Grid()->currentColumn(), 1);
    EXPECT_NE(dlg.result(), QDialog::Accepted);

    // The text ends in a line break, as text copied from a spreadsheet does. That ending must not
    // count as a third name: the two names fill rows 1 and 2, and t1 keeps its own.
    QApplication::clipboard()->setText("Mus musculus\r\nBos taurus\r\n");
    dlg.Grid()->setRangeSelected(QTableWidgetSelectionRange(1, 1, 2, 1), true);
    dlg.PasteExecute();
    EXPECT_EQ(dlg.GetSpeciesMap(),
              (QStringList{"t1=Homo sapiens", "t2=Mus musculus", "t3=Bos taurus"}));
    dlg.SaveExecute();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

// Cleaning asks twice: at the start for which rows, at the end whether to keep the changes. The
// queue answers by button index, and an empty queue answers -1.
TEST(SpeciesMapDlg, CleaningAsksForTheRowsAndWhetherToKeep)
{
    TSpeciesMapDlg dlg;
    QStringList asked;
    std::deque<int> answers;
    dlg.Ask = [&](const QString &AText, const QStringList &) {
        asked << AText;
        const int a = answers.empty() ? -1 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    };
    dlg.SetTaxaNames({"t1", "t2", "t3"});
    // The names are written straight into the model, so the grid has to be refreshed before rows
    // are selected in it.
    dlg.Model().SpeciesNames() = {"Homo sapiens neanderthalensis", "Mus musculus domesticus",
                                  "Bos taurus indicus"};
    dlg.RefreshGrid();
    dlg.Grid()->clearSelection();
    // Rows 0 and 1 are selected and row 2 is left out, to show below that its third word survives.
    dlg.Grid()->setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 1), true);
    answers = {0}; // Selected
    dlg.CleanSpeciesNamesExecute();
    // Taking the question out of the list leaves the next one at the front for the check after
    // CleaningDone.
    EXPECT_EQ(asked.takeFirst(), "Edit species names only for selected rows or all rows");
    EXPECT_TRUE(dlg.CleanDlg()->isVisible());
    TCleanOptions options;
    options.MaxTokens = true;
    dlg.CleanDlg()->SetOptions(options);
    dlg.ApplyCleaning();
    // The default token limit keeps two words: "Homo sapiens neanderthalensis" becomes "Homo
    // sapiens". The unselected third row is unchanged.
    EXPECT_EQ(dlg.Model().SpeciesNames(),
              (QStringList{"Homo sapiens", "Mus musculus", "Bos taurus indicus"}));
    answers = {1}; // No: the names go back
    dlg.CleaningDone();
    EXPECT_EQ(asked.takeFirst(),
              "One or more species names have been modified. Save these changes?");
    EXPECT_FALSE(dlg.CleanDlg()->isVisible());
    // Row 0 was shortened by ApplyCleaning, so its full name shows that the old names were put
    // back.
    EXPECT_EQ(dlg.Model().SpeciesNames()[0], "Homo sapiens neanderthalensis");

    // A bad option is refused before anything changes.
    QStringList said;
    dlg.ShowMessage = [&said](const QString &AText) { said << AText; };
    // The option wants a positive number, so 0 is just outside the range.
    options.MaxTokensText = "0";
    dlg.CleanDlg()->SetOptions(options);
    dlg.ApplyCleaning();
    EXPECT_EQ(said, (QStringList{
                        "To use the max tokens option, please provide a positive integer value"}));
    EXPECT_EQ(dlg.Model().SpeciesNames()[0], "Homo sapiens neanderthalensis");
}

// Runs the same window twice, ending it once with Done and once with Cancel, and compares what
// arrives in the caller's list.
TEST(TreeRootingWindow, DoneHandsBackTheTreeAndCancelKeepsIt)
{
    for (const bool done : {true, false}) {
        TTreeViewForm window;
        // Keeps the window from stopping the test with a question about unsaved changes when it
        // closes.
        window.AskToSaveOnClose = false;
        ASSERT_TRUE(window.DisplayTreeList(TreeListOf("((a,b),c,(d,e));"), "t"));
        window.EnterRootingMode(1);
        EXPECT_TRUE(window.Model().RootingMode);
        // Menus that have no use while rooting are hidden. Visibility is read from the menu's
        // action, because a QMenu itself is visible only while it is popped up.
        for (QMenu *menu :
             window.menuBar()->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
            if (menu->objectName() == "ComputeMenu" || menu->objectName() == "AncestorsMenu")
                EXPECT_FALSE(menu->menuAction()->isVisible()) << menu->objectName().toStdString();
        TTreeList handedBack;
        // Done writes the tree through this pointer, so it has to be set before the window is run.
        window.RootingTreeList = &handedBack;
        const char *button = done ? "RootingDoneButton" : "RootingCancelButton";
        // ExecRootingWindow does not return until the window is finished, so the click is queued
        // beforehand and is delivered by the event loop that runs inside it.
        QTimer::singleShot(0, &window,
                           [&window, button] { window.findChild<QPushButton *>(button)->click(); });
        const int result = window.ExecRootingWindow();
        // The same codes that TTestPorts returns from RunRootingWindow: 1 for done, 2 for
        // cancelled.
        EXPECT_EQ(result, done ? 1 : 2);
        if (done) {
            // Done without re-rooting gives the tree as shown.
            ASSERT_EQ(handedBack.NoOfTrees(), 1);
            EXPECT_EQ(handedBack.NoOfOTUs(), 5);
            // The tree went in with three branches at its top and comes back marked as rooted,
            // although no branch was picked.
            EXPECT_TRUE(handedBack.isRooted);
        } else {
            EXPECT_EQ(handedBack.NoOfTrees(), 0);
        }
    }
}

// The explorer already has the gene tree, so the wizard passes over loading it. If the list also
// has species names, the mapping is passed over as well and the species tree comes next.
TEST(TreeRootingWindow, ExplorerOpensOneWizardAtTheRightStep)
{
    // Has to come before the launch, as it installs the wizard window that the explorer opens.
    InstallGeneDupWizardWindows();
    const struct
    {
        bool Species;
        TGDWizardStep Step;
    } cases[] = {{false, gdsMapSpeciesNames}, {true, gdsLoadSpeciesTree}};
    for (const auto &c : cases) {
        auto *explorer = new TTreeViewForm;
        explorer->AskToSaveOnClose = false;
        auto list = TreeListOf("((g0,g1),g2);");
        if (c.Species)
            list->SetSpeciesNames({"a", "a", "b"});
        ASSERT_TRUE(explorer->DisplayTreeList(std::move(list), "t"));
        explorer->ActionLaunchGeneDupsSearchExecute();
        auto *wizard = qobject_cast<TGDWizardForm *>(explorer->GeneDupWizard());
        ASSERT_NE(wizard, nullptr);
        EXPECT_EQ(wizard->Step(), c.Step);
        // Opening the wizard also puts the explorer itself into rooting mode, which lasts until
        // the wizard is cancelled.
        EXPECT_TRUE(explorer->Model().RootingMode);
        explorer->ActionLaunchGeneDupsSearchExecute();
        EXPECT_EQ(explorer->GeneDupWizard(), wizard) << "a second use brings the same wizard up";
        wizard->CancelExecute();
        // The cancelled wizard is deleted by a deferred event. Once that is delivered, the
        // explorer must have let go of its pointer and left rooting mode.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(explorer->GeneDupWizard(), nullptr);
        EXPECT_FALSE(explorer->Model().RootingMode);
        delete explorer;
    }
}

TEST(SpeciesMapDlg, TheFindBoxSelectsItsTermAndReturnSearchesDown)
{
    TSpeciesMapDlg dlg;
    QStringList said;
    dlg.ShowMessage = [&said](const QString &AText) { said << AText; };
    // Two taxa match "homo", with one between them that does not, so a repeated search has
    // something to skip. The species are left blank on purpose: a save would raise a message.
    dlg.SetTaxaNames({"homo_1", "pan_1", "homo_2"});
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QLineEdit *find = dlg.FindBox();
    ASSERT_TRUE(find->font().italic()) << "the initial text is a hint";

    // Entering: plain black text, selected after the leading blank.
    find->setFocus(Qt::TabFocusReason);
    // Lets events that follow the focus change run before the font and selection are read.
    QApplication::processEvents();
    EXPECT_FALSE(find->font().italic());
    EXPECT_EQ(find->palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(find->selectedText(), QStringLiteral("Find"));

    // A click on a box holding a term makes the same selection.
    find->setText(QStringLiteral("homo"));
    // Clears any selection, so that what is found after the click was made by the click.
    find->deselect();
    QTest::mouseClick(find, Qt::LeftButton, {}, QPoint(4, find->height() / 2));
    QApplication::processEvents();
    // The selection starts at the second character whatever the first one is. In the hint that is
    // a blank; here it is the h, which leaves "omo".
    EXPECT_EQ(find->selectedText(), QStringLiteral("omo"));

    // Return is Search Down: the first hit, then the next; never Save.
    find->setText(QStringLiteral("homo"));
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(dlg.Grid()->currentRow(), 0);
    EXPECT_EQ(dlg.Grid()->currentColumn(), 0);
    // The second search goes on from the current row, passes pan_1 and stops at homo_2 in row 2.
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(dlg.Grid()->currentRow(), 2);
    EXPECT_TRUE(dlg.isVisible());
    // In a dialog, Return can also press the default button. A save would have complained about
    // the blank species, so no message and a dialog still open show that only the search ran.
    EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
}

// The dialog opens the wizard's topic and has no topic of its own, both from F1 and from its Help
// menu.
TEST(SpeciesMapDlg, HelpContentsAndF1OpenTheGeneDuplicationTopic)
{
    std::vector<int> opened;
    SetHelpContextHandler([&opened](int AContext) { opened.push_back(AContext); });
    TSpeciesMapDlg dlg;
    QStringList said;
    dlg.ShowMessage = [&said](const QString &AText) { said << AText; };
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    QTest::keyClick(&dlg, Qt::Key_F1);
    QMenu *help = nullptr;
    // The title is compared with its ampersand, which marks the shortcut letter and is part of the
    // stored text.
    for (QMenu *menu : dlg.findChildren<QMenuBar *>().first()->findChildren<QMenu *>())
        if (menu->title() == QLatin1String("&Help"))
            help = menu;
    ASSERT_NE(help, nullptr);
    ASSERT_EQ(help->actions().size(), 2);
    help->actions()[0]->trigger();
    help->actions()[1]->trigger(); // the index does nothing
    // Three requests but two entries: F1 and the first menu item open the topic, the second item
    // adds nothing.
    EXPECT_EQ(opened, (std::vector<int>{TGDWizardForm::HelpContext, TGDWizardForm::HelpContext}));
    // Without a help system the user is told.
    SetHelpContextHandler(nullptr);
    help->actions()[0]->trigger();
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("Oh no! An error occurred: ")))
        << said[0].toStdString();
}
