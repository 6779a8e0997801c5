/*
 * Drives the analysis options dialog as a user would and checks what reaches the analysis record,
 * the messages and the screen. Some tests let the record open the dialog itself; that call blocks
 * in the dialog's event loop, so the user's steps are queued on timers beforehand. The others set
 * the operation and the data type, call Activate and then use the dialog directly. Data facts, the
 * installed dialog and the IsPrototyper flag are global, so each test that changes them puts the
 * old value back.
 */
#include "launch/ui/AnalysisPrefDlg.h"

#include "RecordingMessageSink.h"
#include "TestFiles.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ProgramFlags.h"
#include "launch/AnalysisOptionsFile.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A user tree file's content: four taxa.
const QByteArray QuartetTree = "((A:1,B:1):1,(C:1,D:1):1);\n";

// Nucleotide sequence data, as the data set would report it.
class TNucleotideFacts : public IAnalysisDataFacts
{
public:
    // Installs itself for the lifetime of the object and keeps what was there before, so nested
    // objects must be destroyed in reverse order, as locals are.
    TNucleotideFacts() { FPrevious = SetAnalysisDataFacts(this); }
    ~TNucleotideFacts() override { SetAnalysisDataFacts(FPrevious); }
    bool IsNuc() const override { return true; }
    bool IsCoding() const override { return false; }
    bool HasSiteLabels() const override { return false; }
    QString SiteLabels() const override { return QString(); }
    int NoOfGroups() const override { return 0; }

private:
    IAnalysisDataFacts *FPrevious;
};

// Makes a dialog the one that analysis records ask, and puts the previous one back at the end of
// the scope. Declare it after the dialog, so that the dialog is uninstalled before it is
// destroyed.
class TInstalledPrefs
{
public:
    explicit TInstalledPrefs(IAnalysisPrefs *APrefs) { FPrevious = SetAnalysisPrefs(APrefs); }
    ~TInstalledPrefs() { SetAnalysisPrefs(FPrevious); }

private:
    IAnalysisPrefs *FPrevious;
};

// Picks AValue in the combo box of row AName as a user would.
void Pick(TAnalysisPrefDlg &ADlg, const QString &AName, const QString &AValue)
{
    auto *combo = qobject_cast<QComboBox *>(ADlg.ValueEditor(AName));
    // A failed ASSERT only leaves this helper, not the calling test, which goes on with its next
    // statement.
    ASSERT_NE(combo, nullptr) << AName.toStdString();
    const int index = combo->findText(AValue);
    ASSERT_GE(index, 0) << AValue.toStdString();
    combo->setCurrentIndex(index);
    // Qt sends textActivated only for a choice made by the user, not for setCurrentIndex, so it is
    // emitted by hand.
    emit combo->textActivated(AValue);
}

using TSteps = std::shared_ptr<const std::vector<std::function<void()>>>;

// Runs the steps from AIndex on, one a timer tick. Each tick holds the steps
// only until it has run, so none outlives the last.
void RunStepsFrom(const TSteps &ASteps, std::size_t AIndex)
{
    if (AIndex >= ASteps->size())
        return;
    // The lambda copies the shared pointer, which keeps the step list alive after WhileShown has
    // returned.
    QTimer::singleShot(10, [ASteps, AIndex] {
        (*ASteps)[AIndex]();
        // The next timer starts only after the step has returned. A step may therefore run its own
        // waiting loop without the following one cutting in.
        RunStepsFrom(ASteps, AIndex + 1);
    });
}

// Runs ASteps one after another while the dialog's own event loop runs.
void WhileShown(std::vector<std::function<void()>> ASteps)
{
    // Returns at once, with nothing run yet. Call it just before the call that opens the dialog,
    // and let the last step close the dialog, or that call will not return.
    RunStepsFrom(std::make_shared<const std::vector<std::function<void()>>>(std::move(ASteps)), 0);
}

// Fixes the processor count, so that the thread numbers do not depend on the machine running the
// test. One processor is left free: 4 give 3 threads.
void SetFourProcessors(TAnalysisPrefEnvironment &AEnv)
{
    AEnv.LogicalProcessors = 4;
    AEnv.Prototyper = false;
}

} // namespace

TEST(AnalysisPrefDlg, AChoiceMadeInTheWindowReachesTheAnalysisRecord)
{
    const bool prototyper = IsPrototyper;
    // With the flag on, the dialog hides OK and offers to save a file instead, so it has to be off
    // before the dialog is set up.
    IsPrototyper = false;
    TNucleotideFacts facts;
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    TInstalledPrefs installed(&dlg);
    TAnalysisInfo record;
    WhileShown({
        [&] { Pick(dlg, "Test of Phylogeny", "Bootstrap method"); },
        [&] {
            // Looked up in a step of its own: the replications row gets an editor only once the
            // bootstrap has been picked in the step before.
            auto *reps = qobject_cast<QSpinBox *>(dlg.ValueEditor("No. of Bootstrap Replications"));
            ASSERT_NE(reps, nullptr) << "the replications became editable";
            reps->setValue(200);
            // setValue does not send editingFinished, which a user leaving the box would cause.
            emit reps->editingFinished();
        },
        [&] { QTest::mouseClick(dlg.OkButton(), Qt::LeftButton); },
    });
    // Blocks while the queued steps run, and returns true because the last of them clicks OK.
    ASSERT_TRUE(record.GetAnalysisOptions(dtdoNJTree));
    IsPrototyper = prototyper;
    ASSERT_NE(record.MyTreePack, nullptr);
    EXPECT_TRUE(record.MyTreePack->DoesContain(ttNJ));
    EXPECT_TRUE(record.MyTreePack->DoesContain(ttBootstrap));
    EXPECT_EQ(record.MyTreePack->BootReps(), 200);
    EXPECT_EQ(record.NumThreads, 3);
}

TEST(AnalysisPrefDlg, CancelLeavesTheRecordUntouched)
{
    const bool prototyper = IsPrototyper;
    IsPrototyper = false;
    TNucleotideFacts facts;
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    TInstalledPrefs installed(&dlg);
    TAnalysisInfo record;
    WhileShown({[&] { Pick(dlg, "Model/Method", "p-distance"); },
                [&] { QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton); }});
    // Although a model was picked before Cancel, the call returns false and neither pack is
    // created.
    EXPECT_FALSE(record.GetAnalysisOptions(dtdoNJTree));
    IsPrototyper = prototyper;
    EXPECT_EQ(record.MyTreePack, nullptr);
    EXPECT_EQ(record.MyDistPack, nullptr);
}

// F1 and the Help button ask for the options page of the analysis shown.
TEST(AnalysisPrefDlg, F1AndHelpOpenTheTopicOfTheAnalysis)
{
    const bool prototyper = IsPrototyper;
    IsPrototyper = false;
    TNucleotideFacts facts;
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    TInstalledPrefs installed(&dlg);
    std::vector<int> asked;
    // Collects the requested topic numbers, so the test can compare them.
    dlg.OnHelp = [&](int AContext) { asked.push_back(AContext); };
    TAnalysisInfo record;
    WhileShown({
        [&] {
            dlg.activateWindow();
            // A shortcut works only in the active window, so the key must wait for activation.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            QTest::keyClick(&dlg, Qt::Key_F1);
            // A button's shortcut presses it visibly first: its click comes a moment later.
            EXPECT_TRUE(QTest::qWaitFor([&] { return asked.size() == 1; })) << "F1";
        },
        [&] { QTest::mouseClick(dlg.findChild<QPushButton *>("HelpBtn"), Qt::LeftButton); },
        [&] { QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton); },
    });
    EXPECT_FALSE(record.GetAnalysisOptions(dtdoMLTree));
    IsPrototyper = prototyper;
    // One entry from F1 and one from the button, both for the same topic.
    EXPECT_EQ(asked, (std::vector<int>{2585, 2585}));
}

TEST(AnalysisPrefDlg, ReadOnlyRowsGetNoEditorAndAMissingTreeFileKeepsTheWindowOpen)
{
    RecordingMessageSink sink;
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    // Without a record to open the dialog, the test does the set-up itself: operation and data
    // type first, then Activate, which builds the rows from them.
    dlg.SetOperation(dtdoMLModelTest, nullptr);
    dlg.SetIsNuc(true);
    dlg.Activate();
    EXPECT_EQ(dlg.ValueEditor("Statistical Method"), nullptr);
    EXPECT_EQ(dlg.ValueEditor("User Tree File"), nullptr) << "not applicable";
    EXPECT_NE(dlg.ValueEditor("Tree to Use"), nullptr);
    EXPECT_EQ(dlg.Grid()->item(dlg.GridRowOf("Statistical Method"), 1)->text().toStdString(),
              "Maximum Likelihood");

    Pick(dlg, "Tree to Use", "Use tree from file");
    // Gives queued work a chance to run before the editors are looked up again; the tree file row
    // has become applicable and needs one.
    QApplication::processEvents();
    EXPECT_NE(dlg.ValueEditor("User Tree File"), nullptr);
    // The dialog must be visible first, or the check that a refused OK leaves it open would prove
    // nothing.
    dlg.show();
    dlg.OkBtnClick();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(sink.shown, QStringList{"You need must specify a tree file in order to continue."});
    dlg.CancelBtnClick();
    // Cancelling leaves 2 as the result, the value also expected when the prototyper has saved its
    // file.
    EXPECT_EQ(dlg.result(), 2);
}

TEST(AnalysisPrefDlg, TheTreeFileRowOffersABrowseButton)
{
    RecordingMessageSink sink;
    QTemporaryDir dir;
    const QString tree = dir.filePath("user.nwk");
    WriteFileBytes(tree, QuartetTree);
    // Chosen is the answer of the file prompt, RowAfter the text the row must then show, and Shown
    // the messages reported. An empty Chosen means the prompt was cancelled, which is no error.
    const struct
    {
        const char *Name;
        QString Chosen;
        QString RowAfter;
        QStringList Shown;
    } cases[] = {
        {"a file chosen", tree, tree, {}},
        {"browse cancelled", QString(), QString(), {}},
        {"a file that is gone",
         dir.filePath("gone.nwk"),
         QString(),
         {"The specified tree file was not found"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        sink.shown.clear();
        // A fresh dialog for each case, so no row is carried over from the case before.
        TAnalysisPrefDlg dlg;
        dlg.OnEnvironment = SetFourProcessors;
        dlg.SetOperation(dtdoMLModelTest, nullptr);
        dlg.SetIsNuc(true);
        dlg.Activate();
        Pick(dlg, "Tree to Use", "Use tree from file");
        QApplication::processEvents();
        QWidget *editor = dlg.ValueEditor("User Tree File");
        ASSERT_NE(editor, nullptr);
        // The editor of this row is a compound widget, so the button is found inside it by object
        // name.
        auto *browse = editor->findChild<QToolButton *>("TreeFileBrowseBtn");
        ASSERT_NE(browse, nullptr);
        // Answers in place of a file prompt, which would block the test. The case is captured by
        // reference and outlives the click.
        dlg.OnAskTreeFileName = [&](const QString &) { return c.Chosen; };
        browse->click();
        QApplication::processEvents();
        EXPECT_EQ(sink.shown, c.Shown);
        EXPECT_EQ(dlg.Grid()->item(dlg.GridRowOf("User Tree File"), 1)->text(), c.RowAfter);
        // Only an accepted file can be carried through OK into the tree pack; the other cases end
        // with an empty row.
        if (c.RowAfter.isEmpty())
            continue;
        dlg.show();
        dlg.OkBtnClick();
        EXPECT_EQ(dlg.result(), IAnalysisPrefs::ResultOk) << sink.shown.join('\n').toStdString();
        EXPECT_EQ(dlg.TreePack().TreeFile(), tree);
    }
}

TEST(AnalysisPrefDlg, ThePrototyperSavesAnOptionsFileInsteadOfRunning)
{
    RecordingMessageSink sink;
    const bool prototyper = IsPrototyper;
    IsPrototyper = true;
    TAnalysisPrefDlg dlg;
    dlg.SetOperation(dtdoMPTree, nullptr);
    dlg.SetIsNuc(true);
    dlg.Activate();
    // The dialog has not been shown, so isVisible() would be false for both buttons. isVisibleTo
    // tells whether they would appear along with it.
    EXPECT_FALSE(dlg.OkButton()->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.SaveButton()->isVisibleTo(&dlg));
    EXPECT_NE(dlg.ValueEditor("Maximum Execution Time"), nullptr);

    // Equal symbols: the window is to be shown again.
    auto *gap = dlg.findChild<QLineEdit *>("GapSymbolEdit");
    ASSERT_NE(gap, nullptr);
    // Makes the gap symbol equal to the missing-data symbol, which is "?" at this point.
    gap->setText("?");
    dlg.SaveSettingsBtnClick();
    EXPECT_EQ(dlg.result(), IAnalysisPrefs::ResultRetry);
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(sink.shown[0].startsWith(
        "Three symbols must be different. Found: Missing(?),Identical(.),Gap(?)"));

    QTemporaryDir dir;
    // Has no extension: the file is read back below as mp_options.vao, so the dialog must add it.
    const QString path = dir.filePath("mp_options");
    dlg.OnAskSaveFileName = [&](const QString &) { return path; };
    gap->setText("-");
    dlg.SaveSettingsBtnClick();
    IsPrototyper = prototyper;
    EXPECT_EQ(dlg.result(), 2) << "no analysis runs";
    const TAnalysisOptionsFile file = TAnalysisOptionsFile::Read(path + ".vao");
    EXPECT_EQ(file.AnalysisTitle().toStdString(), "Phylogeny Reconstruction");
    EXPECT_EQ(
        TAnalysisOptionsFile::ValueOf(file.AnalysisSettings, "MP Search Method").toStdString(),
        "Subtree-Pruning-Regrafting (SPR)");
}

TEST(AnalysisPrefDlg, TheWizardsTreeFileFillsItsRowForThatRequestOnly)
{
    RecordingMessageSink sink;
    QTemporaryDir dir;
    const QString tree = dir.filePath("wizard.nwk");
    WriteFileBytes(tree, QuartetTree);
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    // One dialog serves every run: a request without a file follows one with.
    const struct
    {
        const char *Name;
        QString TreeFile;
        bool Closes;
    } cases[] = {
        {"wizard run", tree, true},
        {"later run without a tree file", QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        sink.shown.clear();
        // The request lives for one round only, and its tree file name has to be in place before
        // SetOperation receives the pointer.
        TProcessPack request;
        request.TreeFileName = c.TreeFile;
        dlg.SetOperation(dtdoRelTimeML, &request);
        dlg.SetIsNuc(true);
        dlg.Activate();
        const int row = dlg.GridRowOf("User Tree File");
        ASSERT_GE(row, 0);
        // In the second round the row must be empty again, although the same dialog accepted a
        // file in the first.
        EXPECT_EQ(dlg.Grid()->item(row, 1)->text(), c.TreeFile);
        dlg.show();
        dlg.OkBtnClick();
        EXPECT_EQ(dlg.isVisible(), !c.Closes) << sink.shown.join('\n').toStdString();
        if (c.Closes) {
            EXPECT_EQ(dlg.result(), IAnalysisPrefs::ResultOk);
            EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join('\n').toStdString();
        } else {
            EXPECT_EQ(sink.shown,
                      QStringList{"You need must specify a tree file in order to continue."});
            // The refused OK left the dialog open, so it is closed here.
            dlg.CancelBtnClick();
        }
    }
}

TEST(AnalysisPrefDlg, TheTabShowsTheWholeTitleOfEachAnalysisInTurn)
{
    // The main window keeps one dialog for every analysis, so each title must
    // fit its tab even after a shorter or longer one was shown.
    TNucleotideFacts facts;
    TAnalysisPrefDlg dlg;
    dlg.OnEnvironment = SetFourProcessors;
    dlg.SetIsNuc(true);
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("OptionsPageControl"));
    ASSERT_NE(tabs, nullptr);
    // The first kind comes back at the end, so its title is also measured after others have been
    // shown in the same tab.
    for (TDistTreeDlgOption kind : {dtdoPairwiseDist, dtdoNJTree, dtdoTajimaNeutralityTest,
                                    dtdoDisparityIndexTest, dtdoPairwiseDist}) {
        dlg.SetOperation(kind, nullptr);
        dlg.Activate();
        dlg.show();
        QApplication::processEvents();
        const QString title = tabs->tabText(0);
        // Measured with the tab bar's own font; a narrower tab would cut the title short.
        const int needed = tabs->tabBar()->fontMetrics().horizontalAdvance(title);
        EXPECT_GE(tabs->tabBar()->tabRect(0).width(), needed) << title.toStdString();
        dlg.hide();
    }
}

TEST(AnalysisPrefDlg, AnEditorHidesTheTextOfTheSettingBeneathIt)
{
    // The panels of check boxes leave gaps between their boxes; the row's text
    // must not show through them.
    TNucleotideFacts facts;
    for (TDistTreeDlgOption kind : {dtdoTajimaNeutralityTest, dtdoNJTree, dtdoMLTree}) {
        TAnalysisPrefDlg dlg;
        dlg.OnEnvironment = SetFourProcessors;
        dlg.SetIsNuc(true);
        dlg.SetIsCoding(true);
        dlg.SetOperation(kind, nullptr);
        dlg.Activate();
        dlg.show();
        QApplication::processEvents();
        QTableWidget *grid = dlg.Grid();
        int editors = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QWidget *editor = grid->cellWidget(r, 1);
            // Only a row with both an editor and a text beneath it can show the fault looked for.
            if (!editor || !grid->item(r, 1) || grid->item(r, 1)->text().isEmpty())
                continue;
            const QRect cell = grid->visualItemRect(grid->item(r, 1));
            // Grabbing the viewport draws the editors too. The cell is captured with its text,
            // then again with the text emptied; if the pictures differ, the text was showing
            // through.
            const QImage shown = grid->viewport()->grab(cell).toImage();
            const QString text = grid->item(r, 1)->text();
            grid->item(r, 1)->setText(QString());
            QApplication::processEvents();
            EXPECT_EQ(shown, grid->viewport()->grab(cell).toImage())
                << int(kind) << ": " << grid->item(r, 0)->text().toStdString();
            grid->item(r, 1)->setText(text);
            ++editors;
        }
        // Without this a grid with no suitable row would pass.
        EXPECT_GT(editors, 0);
        dlg.hide();
    }
}

namespace {

// Reads the visible value of a combo box or of any spin box, whole or decimal. Other widgets give
// an empty string.
QString EditorValue(QWidget *AEditor)
{
    if (auto *combo = qobject_cast<QComboBox *>(AEditor))
        return combo->currentText();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(AEditor))
        return spin->text();
    return QString();
}

// One notch of the wheel, down, over the middle of AWidget.
void WheelDownOver(QWidget *AWidget)
{
    const QPointF at(AWidget->width() / 2.0, AWidget->height() / 2.0);
    // Qt counts the wheel in eighths of a degree, so -120 is one 15-degree notch down. Sending the
    // event runs its handlers before returning, so it can live on the stack.
    QWheelEvent wheel(at, AWidget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(AWidget, &wheel);
}

} // namespace

TEST(AnalysisPrefDlg, TheWheelOverAChoiceScrollsThePageAndChangesNothing)
{
    TNucleotideFacts facts;
    for (TDistTreeDlgOption kind : {dtdoPairwiseDist, dtdoNJTree, dtdoMPTree, dtdoMLTree,
                                    dtdoMLModelTest, dtdoTajimaNeutralityTest, dtdoRelTimeML}) {
        TAnalysisPrefDlg dlg;
        dlg.OnEnvironment = SetFourProcessors;
        dlg.SetIsNuc(true);
        dlg.SetIsCoding(true);
        dlg.SetOperation(kind, nullptr);
        dlg.Activate();
        // Short enough that the page scrolls.
        dlg.resize(520, 220);
        dlg.show();
        QApplication::processEvents();
        QTableWidget *grid = dlg.Grid();
        // A copy of all settings, compared after the loop to catch a change in a row that was not
        // under the wheel.
        const QStringList before = dlg.Model().StoreSettingsToOptions();
        int boxes = 0;
        for (int r = 0; r < grid->rowCount(); ++r) {
            QWidget *editor = grid->cellWidget(r, 1);
            QList<QWidget *> targets;
            // Some editors are panels with spin boxes inside; these are tried one by one, while a
            // plain combo or spin box is its own target.
            if (qobject_cast<QComboBox *>(editor) || qobject_cast<QAbstractSpinBox *>(editor))
                targets << editor;
            else if (editor)
                for (auto *spin : editor->findChildren<QAbstractSpinBox *>())
                    targets << spin;
            for (QWidget *target : targets) {
                // Starts each try from the top, so the scroll position does not depend on the
                // wheel turns before it.
                grid->scrollToTop();
                grid->scrollToItem(grid->item(r, 0));
                QApplication::processEvents();
                const QString shown = EditorValue(target);
                const int scrolled = grid->verticalScrollBar()->value();
                WheelDownOver(target);
                QApplication::processEvents();
                const std::string where =
                    std::to_string(int(kind)) + ": " + grid->item(r, 0)->text().toStdString();
                EXPECT_EQ(EditorValue(target), shown) << where;
                // At the bottom the page cannot scroll further, so movement is required only where
                // there is room left.
                if (scrolled < grid->verticalScrollBar()->maximum()) {
                    EXPECT_GT(grid->verticalScrollBar()->value(), scrolled) << where;
                }
                ++boxes;
            }
        }
        EXPECT_GT(boxes, 1) << int(kind);
        EXPECT_EQ(dlg.Model().StoreSettingsToOptions(), before) << int(kind);
        dlg.hide();
    }
}

TEST(AnalysisPrefDlg, ThePreviousOptionsPageIsADevelopersPage)
{
    TNucleotideFacts facts;
    TAnalysisPrefDlg dlg;
    dlg.SetIsNuc(true);
    dlg.SetOperation(dtdoNJTree, nullptr);
    auto *tabs = dlg.findChild<QTabWidget *>(QStringLiteral("OptionsPageControl"));
    ASSERT_NE(tabs, nullptr);
    auto *page = dlg.findChild<QWidget *>(QStringLiteral("PrevOptSheet"));
    ASSERT_NE(page, nullptr);
    const int index = tabs->indexOf(page);
    ASSERT_GE(index, 0);
    auto *list = page->findChild<QTableWidget *>(QStringLiteral("PrevOptionVListEditor"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rowCount(), 0);
    // Turned on first and then off on the same dialog, so the second round shows that Activate
    // hides the page again.
    for (bool developer : {true, false}) {
        // The flag is captured by value. The callback is called while the dialog activates, so it
        // must be set before that.
        dlg.OnEnvironment = [developer](TAnalysisPrefEnvironment &AEnv) {
            SetFourProcessors(AEnv);
            AEnv.Developer = developer;
        };
        dlg.Activate();
        EXPECT_EQ(tabs->isTabVisible(index), developer);
        // The options page stays in front even when the extra page is available.
        EXPECT_EQ(tabs->currentIndex(), 0);
    }
}
