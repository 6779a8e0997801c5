/*
 * Drives tree explorer windows in process and checks what a user would see: titles, menus, tool
 * bars, panels, saved sessions and error messages. A test fills a TTreeViewForm from an analysis
 * record, a list of Newick trees or a file, then reads the result back from the form, its model or
 * its actions. Questions and dialogs are answered by callbacks set on the form or by recording
 * helpers, so that nothing waits for a person. Several tests change program-wide state, such as
 * the active data file name, the developer flag or the wait window factory, and put it back before
 * they end, because later tests run in the same process.
 */
#include "FixedAnswers.h"
#include "QueueMouseEvent.h"
#include "RecordedWait.h"
#include "RecordingMessageSink.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"
#include "TrayRecorder.h"
#include "TreeViewTestSupport.h"

#include "foundation/PleaseWait.h"
#include "foundation/ProgramFlags.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/ui/MessageDialogs.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/ui/FindDlg.h"
#include "treewindows/ui/TreeExplorerWindows.h"
#include "treewindows/ui/TreeInfoForm.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace twtest;

namespace {

// Counts the explorer windows among the application's top-level widgets. Qt lists hidden widgets
// there too, so a window that was built and never shown or freed still raises the count.
int OpenExplorers()
{
    int count = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TTreeViewForm *>(w))
            ++count;
    return count;
}

// Builds the record of a finished neighbor-joining analysis without running one: the tree comes
// from a stored Newick file, while the sequence and site counts and the distance types are filled
// in by hand. The file name simulated40.vex is what the title tests below expect to read back.
std::unique_ptr<TAnalysisInfo> NJ40Record()
{
    auto info = Record(dtdoNJTree, {ttNJ, ttInferTree});
    info->DataFilename = QStringLiteral("/data/simulated40.vex");
    info->NoOfSeqs = 40;
    info->NoOfSites = 600;
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->AddType(gdOneNuc);
    info->MyDistPack->AddType(gdMCL);
    info->SetMyOriTreeList(ListOf(ReadText(QStringLiteral("treewindows/nj40.nwk")).trimmed()));
    return info;
}

// The six-taxon tree shown in a window wide enough for its tool bar (the
// offscreen screen is narrower than the bar; on a real one the window fits it).
bool ShowSixTaxa(TTreeViewForm &AForm)
{
    // Set before the trees are loaded, so that the window can be closed without a question even
    // when loading fails and the function returns early.
    AForm.AskToSaveOnClose = false;
    if (!AForm.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("one.nwk")))
        return false;
    AForm.resize(1200, 760);
    AForm.show();
    // Runs the pending layout and paint events, so that callers can grab pictures and find visible
    // buttons straight away.
    QCoreApplication::processEvents();
    return true;
}

} // namespace

TEST(TreeViewForm, ShowsAFortyTaxonNJTreeWithItsCaption)
{
    TTrayRecorder tray;
    auto *form = new TTreeViewForm;
    // Closing may already destroy the form. The guard then reads null and the delete at the end
    // does nothing; otherwise that delete frees the form. Using the plain pointer there would risk
    // a double delete.
    QPointer<TTreeViewForm> guard(form);
    form->AskToSaveOnClose = false;
    form->SetAnalysisInfo(NJ40Record());
    // No call to show() comes before this: taking the record must itself bring up the window.
    ASSERT_TRUE(form->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(tray.Opened.contains(form));
    EXPECT_EQ(form->Model().OriTree().NoOfOTUs(), 40);
    EXPECT_TRUE(form->CaptionVisible());
    EXPECT_TRUE(form->CaptionHtml().contains(QLatin1String("Neighbor-Joining")))
        << form->CaptionHtml().toStdString();
    EXPECT_TRUE(form->StatusText().startsWith(QLatin1String("SBL = ")));
    EXPECT_TRUE(form->TabTexts().isEmpty());
    // The branch is focused on the tree itself and not by a click in the view, so UpdateNodeInfo
    // has to be called by hand for the information to follow the focus.
    form->Action(QStringLiteral("ActionInfo"))->setChecked(true);
    form->Model().OriTree().FocusOnBranch(3);
    form->UpdateNodeInfo();
    QCoreApplication::processEvents();
    const QImage shot = form->grab().toImage();
    // The picture is kept in the test output folder for a person to look at; the test itself
    // checks just that it could be written.
    EXPECT_TRUE(shot.save(TestOutputDir() + QStringLiteral("/nj40_explorer.png")));
    form->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(tray.Closed.contains(form));
    delete guard.data();
}

// A found taxon is marked at once, without another redraw of the tree.
TEST(TreeViewForm, FindTaxonMarksTheFoundNameAtOnce)
{
    auto *form = new TTreeViewForm;
    QPointer<TTreeViewForm> guard(form);
    ASSERT_TRUE(ShowSixTaxa(*form));
    TTreeControlView *view = form->CurrentView();
    ASSERT_TRUE(view);
    // Taken before the search, so that the comparison below shows whether the search alone changed
    // the picture.
    const QImage before = view->viewport()->grab().toImage();
    form->ActionFindTaxaNameExecute();
    auto *find = form->findChild<TFindDlg *>();
    ASSERT_TRUE(find);
    // Searches in lower case for the taxon named "D", so the match must not depend on case.
    find->Search(QStringLiteral("d"));
    QCoreApplication::processEvents();
    const TTreeBox &T = *form->Model().Tree();
    ASSERT_TRUE(T.NodeFocused);
    EXPECT_EQ(T.Node[T.FocusedIndex]->Name, QStringLiteral("D"));
    EXPECT_TRUE(T.Node[T.FocusedIndex]->Highlighted);
    const QImage after = view->viewport()->grab().toImage();
    // Compares the pixels of the two pictures. No redraw is asked for between them, so a mark that
    // waited for the next refresh would leave them equal and fail here.
    EXPECT_NE(before, after);
    // The search mark is drawn in green behind the name.
    bool green = false;
    // Both loops also stop on green, so the scan ends at the first hit. The colour must match
    // exactly: a pixel blended with the text does not count, and one plain pixel of the mark is
    // enough.
    for (int y = 0; y < after.height() && !green; ++y)
        for (int x = 0; x < after.width() && !green; ++x)
            green = after.pixelColor(x, y) == QColor(0, 255, 0);
    EXPECT_TRUE(green);
    find->hide();
    form->close();
    QCoreApplication::processEvents();
    delete guard.data();
}

// A taxon found inside a compressed cluster is shown by its cluster, which
// is focused and brought into view, and the status bar says where the
// taxon is; searching again goes on below it.
TEST(TreeViewForm, FindTaxonInsideACompressedClusterShowsTheCluster)
{
    auto *form = new TTreeViewForm;
    QPointer<TTreeViewForm> guard(form);
    form->AskToSaveOnClose = false;
    ASSERT_TRUE(
        form->DisplayTreeList(ListOf(ReadText(QStringLiteral("treewindows/nj40.nwk")).trimmed()),
                              QStringLiteral("nj40.nwk")));
    // Only 300 pixels high for forty taxa, so that part of the tree can lie outside the view and
    // bringing the cluster into view means something.
    form->resize(1000, 300);
    form->show();
    QCoreApplication::processEvents();
    TTreeBox &T = *form->Model().Tree();
    // Taxon indexes start at 1, so a result of 0 or less counts as not found and must not be used
    // to index Node.
    const int t12 = T.FindOTUByName(QStringLiteral("Taxon 12"));
    ASSERT_GT(t12, 0);
    // The cluster is the taxon's direct parent. It must not be the root, or the compression would
    // take in the whole tree instead of one cluster.
    const TNode *cluster = T.Node[t12]->Anc;
    ASSERT_NE(cluster, T.Root);
    // Compressing works on the focused node, so the cluster is focused first. The focus is then
    // cleared and the view scrolled back to the origin, so that the focus and position checked
    // later can come from the search and not from this setup.
    T.FocusOnNode(cluster->Index);
    CompressFocusedCluster(form->Model());
    T.ClearFocus();
    form->RefreshCurrentTree();
    form->CurrentView()->ScrollTo(0, 0);
    // Makes sure the taxon really is hidden by the compression; without that the search would test
    // the ordinary case.
    ASSERT_TRUE(T.Node[t12]->Hidden);

    form->ActionFindTaxaNameExecute();
    auto *find = form->findChild<TFindDlg *>();
    ASSERT_TRUE(find);
    find->Search(QStringLiteral("Taxon 12"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(T.NodeFocused);
    // Two indexes are kept apart: FocusedIndex is the node shown as focused, here the cluster,
    // while NameFocusedIndex is the taxon that was found inside it.
    EXPECT_EQ(T.FocusedIndex, cluster->Index);
    EXPECT_EQ(T.NameFocusedIndex, t12);
    const QString said = form->statusBar()->currentMessage();
    // The message must name the taxon, say that it is compressed and give the index of the
    // cluster, which is all a user has to find it by.
    EXPECT_TRUE(said.contains(QLatin1String("Taxon 12")) &&
                said.contains(QLatin1String("compressed")) &&
                said.contains(QString::number(cluster->Index)))
        << said.toStdString();
    // The rectangle is the part of the canvas now on screen, and the cluster's point is in the
    // same canvas coordinates. With a canvas top of 120 and a viewport 250 high, for example, it
    // covers y from 120 to 369.
    TTreeControlView &view = *form->CurrentView();
    EXPECT_TRUE(QRect(QPoint(view.CanvasLeft(), view.CanvasTop()), view.viewport()->size())
                    .contains(T.CanvasPoint(cluster)));
    // "Taxon 1" finds a taxon, then goes on below it.
    find->Search(QStringLiteral("Taxon 1"));
    // Remembers the first hit. The same text searched again must land on a different taxon, which
    // a search restarting from the top would not do.
    const int first = T.NameFocusedIndex;
    find->Search(QStringLiteral("Taxon 1"));
    EXPECT_NE(T.NameFocusedIndex, first);
    find->hide();
    form->close();
    QCoreApplication::processEvents();
    delete guard.data();
}

// A result's title names the kind of analysis and its data by file name
// alone; a likelihood record holds no file name, so the data open in the main
// window stand for it. A gene-duplication result names its gene tree's file.
TEST(TreeViewForm, TitleNamesTheDataOfTheResult)
{
    // The first three names are the inputs and Title is the result. In the last case both the
    // record and the main window name open.fasta, yet the title must say genes.nwk: for gene
    // duplications the gene tree's file wins over the data.
    const struct
    {
        TDistTreeDlgOption Operation;
        const char *Record, *TreeFile, *Active, *Title;
    } cases[] = {
        {dtdoMLTree, "/data/simulated40.vex", "", "",
         "VX: Tree Explorer: Maximum Likelihood (simulated40.vex)"},
        {dtdoMLTree, "", "", "/data/open.fasta",
         "VX: Tree Explorer: Maximum Likelihood (open.fasta)"},
        {dtdoGeneDupInference, "", "/trees/genes.nwk", "",
         "VX: Tree Explorer: Gene Duplications (genes.nwk)"},
        {dtdoGeneDupInference, "/data/open.fasta", "/trees/genes.nwk", "/data/open.fasta",
         "VX: Tree Explorer: Gene Duplications (genes.nwk)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        // Must come before SetAnalysisInfo, because the title falls back on the active data name
        // when the record has none, as in the second case.
        SetActiveDataFileName(QLatin1String(c.Active));
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        auto info = LikelihoodRecord();
        // The kind of analysis is overwritten on a likelihood record, so one helper serves both
        // kinds of title.
        info->InitialUsrOperation = c.Operation;
        info->DataFilename = QLatin1String(c.Record);
        info->UserTreeFile = QLatin1String(c.TreeFile);
        form.SetAnalysisInfo(std::move(info));
        EXPECT_EQ(form.windowTitle(), QLatin1String(c.Title));
    }
    // The active data name is shared by the whole program; left set, it would leak into the titles
    // and proposed file names of later tests.
    SetActiveDataFileName(QString());
}

// Results of one kind on one data set are told apart by their titles (and so
// by their buttons' tips in the main window): the second and third get a number.
TEST(TreeViewForm, TitlesOfLikeResultsAreNumbered)
{
    // Keeps all three windows alive at once, so that the later ones meet the titles of the earlier
    // ones.
    std::vector<std::unique_ptr<TTreeViewForm>> forms;
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        auto form = std::make_unique<TTreeViewForm>();
        // The vector owns the forms. Were they also to delete themselves on close, the closing
        // loop at the end would lead to a second delete.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->AskToSaveOnClose = false;
        form->SetAnalysisInfo(NJ40Record());
        titles << form->windowTitle();
        forms.push_back(std::move(form));
    }
    // The first title stays bare, and numbering starts at [2] for the second window.
    EXPECT_EQ(titles, (QStringList{"VX: Tree Explorer: Neighbor Joining (simulated40.vex)",
                                   "VX: Tree Explorer: Neighbor Joining (simulated40.vex) [2]",
                                   "VX: Tree Explorer: Neighbor Joining (simulated40.vex) [3]"}));
    for (auto &form : forms)
        form->close();
}

TEST(TreeViewForm, TitleOfAnOpenedTreeFileOrSessionHoldsNoFolder)
{
    QTemporaryDir dir;
    // The session is written by a first window that is gone before the cases run, so the title can
    // come only from the file that is opened.
    const QString session = dir.filePath(QStringLiteral("tree1.vts"));
    {
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        form.SetAnalysisInfo(NJ40Record());
        ASSERT_TRUE(form.SaveSession(session));
        // Hidden and not closed: the form lives on the stack, and a window that deletes itself on
        // close must not do so there.
        form.hide();
    }
    const struct
    {
        QString File;
        const char *Active, *Title;
    } cases[] = {
        {DataPath(QStringLiteral("treewindows/nj40.nwk")), "", "VX: Tree Explorer: (nj40.nwk)"},
        {session, "", "VX: Tree Explorer: (tree1.vts)"},
        // Open data do not rename the trees of a file.
        {session, "/data/open.fasta", "VX: Tree Explorer: (tree1.vts)"},
        {DataPath(QStringLiteral("treewindows/nj40.nwk")), "/data/D1clean.fasta",
         "VX: Tree Explorer: (nj40.nwk)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        // Set before the file is opened, so that a title wrongly taken from the open data would
        // show up in the last two cases.
        SetActiveDataFileName(QLatin1String(c.Active));
        TTreeViewForm *form = TTreeExplorerWindows::OpenTreeFile(c.File);
        ASSERT_NE(form, nullptr);
        form->AskToSaveOnClose = false;
        EXPECT_EQ(form->windowTitle(), QLatin1String(c.Title));
        // The window returned by OpenTreeFile was made on the heap, and the test frees it directly
        // without going through close().
        delete form;
    }
    SetActiveDataFileName(QString());
}

// The first Save As of a result proposes its data's folder: it proposed a
// bare name, so the dialog opened in the folder the program started in.
TEST(TreeViewForm, FirstSessionSaveIsProposedBesideTheData)
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("open.fasta"));
    // The record and the main window name the same data here, so the proposal is the same
    // whichever of the two the form asks.
    SetActiveDataFileName(data);
    TTreeViewForm form;
    form.AskToSaveOnClose = false;
    auto info = NJ40Record();
    info->DataFilename = data;
    form.SetAnalysisInfo(std::move(info));
    QString proposed;
    // Stands in for the save dialog: it notes the proposed name and returns an empty one, which
    // counts as Cancel. The save therefore reports false and the test needs no file.
    form.AskSaveFileName = [&](const QString &AName) {
        proposed = AName;
        return QString();
    };
    EXPECT_FALSE(form.ActionSaveSessionExecute());
    // The folder is kept and just the extension is replaced: open.fasta in the temporary folder
    // becomes open.vtsx in that same folder.
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("open.vtsx")));
    SetActiveDataFileName(QString());
}

// A result saved when other data have been opened since (at quit, say) is
// offered the name of its own data.
TEST(TreeViewForm, SessionSaveProposesTheNameOfTheWindowsOwnData)
{
    QTemporaryDir dir;
    SetActiveDataFileName(dir.filePath(QStringLiteral("primates.vex")));
    TTreeViewForm form;
    form.AskToSaveOnClose = false;
    auto info = NJ40Record();
    // With no name in the record, the window must remember the data that were active when it took
    // the result.
    info->DataFilename.clear();
    form.SetAnalysisInfo(std::move(info));
    // Other data become active after the result was taken. A proposal worked out from the active
    // name at save time would say woodmouse and fail below.
    SetActiveDataFileName(dir.filePath(QStringLiteral("woodmouse.ungapped.vex")));
    QString proposed;
    form.AskSaveFileName = [&](const QString &AName) {
        proposed = AName;
        return QString();
    };
    EXPECT_FALSE(form.ActionSaveSessionExecute());
    // Compared as standard strings so that a failure prints both names in readable form.
    EXPECT_EQ(proposed.toStdString(), dir.filePath(QStringLiteral("primates.vtsx")).toStdString());
    // A tree read from a file is offered that file's name.
    const QString tree = dir.filePath(QStringLiteral("hominoids.nwk"));
    WriteFileBytes(tree, QByteArray(SixTaxa) + "\n");
    TTreeViewForm *shown = TTreeExplorerWindows::OpenTreeFile(tree);
    ASSERT_NE(shown, nullptr);
    shown->AskToSaveOnClose = false;
    // The copied callback still writes to the same local variable, so the second save replaces the
    // first proposal. The active data are still woodmouse at this point, and the tree file's own
    // name must win over them.
    shown->AskSaveFileName = form.AskSaveFileName;
    EXPECT_FALSE(shown->ActionSaveSessionExecute());
    EXPECT_EQ(proposed.toStdString(), dir.filePath(QStringLiteral("hominoids.vtsx")).toStdString());
    delete shown;
    SetActiveDataFileName(QString());
}

TEST(TreeViewForm, SessionSavedAndReopenedShowsTheSameTree)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("nj40.vtsx"));
    QString newick;
    {
        TTreeViewForm form;
        form.SetAnalysisInfo(NJ40Record());
        // Taken from the model before saving, so the comparison covers both the writing and the
        // reading of the tree.
        newick = form.Model().OriTree().GetNewickTree();
        ASSERT_TRUE(form.SaveSession(file));
        form.hide();
    }
    TTreeViewForm *reopened = TTreeExplorerWindows::OpenTreeFile(file);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Model().OriTree().GetNewickTree(), newick);
    EXPECT_TRUE(reopened->CaptionHtml().contains(QLatin1String("Neighbor-Joining")));
    // The reopened window must know which file it came from, with its full path.
    EXPECT_EQ(reopened->Model().SessionFileName, file);
    delete reopened;
}

TEST(TreeViewForm, BadFilesLeaveNoWindowAndSayWhereTheyAreWrong)
{
    QTemporaryDir dir;
    QByteArray good;
    {
        // Makes the bytes of a sound session from a model alone, with no window. The truncated and
        // the newer case are both derived from them, so each differs from a readable file in one
        // respect.
        TTreeViewModel M;
        TakeDistanceResult(M, false);
        good = SessionOf(M);
    }
    struct TCase
    {
        const char *File;
        QByteArray Bytes;
        const char *Expected;
    } cases[] = {
        {"truncated.vtsx", good.left(good.size() / 2),
         "An error occurred when reading the session file"},
        {"newer.vts",
         [&] {
             // Works on a copy, as the lambda holds the good bytes by reference. The number
             // follows the four-byte mark "#VTS"; 1002 is 0x3EA, so this sets its low byte alone
             // and relies on the next byte already being 3.
             QByteArray b = good;
             b[4] = char(0xEA); // 1002
             return b;
         }(),
         "newer version of Vexa"},
        {"unbalanced.nwk", QByteArrayLiteral("((A:1,B:2),\n(C:1,D:3);\n"), "line 1, column 1"},
        {"open.nwk", QByteArrayLiteral("((A,B),(C,D)"), "Failed to import the newick tree"},
        // An empty session is no empty Newick file.
        {"empty.vtsx", QByteArray(), "The tree session file "},
        // Binary bytes under the session's name are no Newick tree to parse.
        {"binary.vtsx", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR(A,B);", 22),
         "is not a VEXA tree session: it does not begin with \"#VTS\", and it holds binary data"},
    };
    // Counted beforehand because earlier tests may have left windows; the cases compare with this
    // number and not with zero.
    const int before = OpenExplorers();
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.File);
        const QString path = dir.filePath(QLatin1String(c.File));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.Bytes);
        f.close();
        // A new sink for each file, so that a size of 1 means one message for this file: neither
        // silence nor a second report of the same fault.
        RecordingMessageSink sink;
        EXPECT_EQ(TTreeExplorerWindows::OpenTreeFile(path), nullptr);
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_TRUE(sink.shown[0].contains(QLatin1String(c.Expected)))
            << sink.shown[0].toStdString();
        EXPECT_TRUE(sink.shown[0].startsWith(QLatin1String("Oh no! ")))
            << sink.shown[0].toStdString();
        if (c.Bytes.isEmpty())
            EXPECT_TRUE(sink.shown[0].contains(QDir::toNativeSeparators(path) + " is empty"))
                << sink.shown[0].toStdString();
        // Lets pending window events run before the count, which would catch a window that was
        // made for the file and then left behind.
        QCoreApplication::processEvents();
        EXPECT_EQ(OpenExplorers(), before);
    }
}

TEST(TreeViewForm, DatreeOfAnEditedUserTreeIsRefused)
{
    // A reference to the opener shared by all explorer windows. It is swapped for one that just
    // counts its calls, and the saved copy has to go back afterwards.
    auto &opener = TTreeViewForm::DatreeWizardOpener();
    const auto saved = opener;
    int opened = 0;
    opener = [&opened](TTreeViewForm &, TAnalysisInfo &) {
        ++opened;
        return TTreeViewForm::TDatreeWizardHooks{};
    };
    TTreeViewForm form;
    form.AskToSaveOnClose = false;
    auto info = NJ40Record();
    info->UserTreeEdited = true;
    form.SetAnalysisInfo(std::move(info));
    // Marks taxon 1 as outgroup, so that the refusal is put down to the edited tree and not to a
    // tree without an outgroup.
    form.Model().OriTree().SetIsOutgroupMember(1, true);
    RecordingMessageSink sink;
    form.ActionReltimeExecute();
    // Put back before the checks: a failing ASSERT returns from the test at once and would leave
    // the opener pointing at a counter that no longer exists.
    opener = saved;
    EXPECT_EQ(opened, 0);
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].contains(
        QStringLiteral("The datree analysis is not supported when the sequence alignment and "
                       "user tree are not perfectly resolved")))
        << sink.shown[0].toStdString();
    EXPECT_TRUE(form.Model().NoActiveData);
}

TEST(TreeViewForm, FailedSaveKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kept.vtsx"));
    TTreeViewForm form;
    form.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk"));
    ASSERT_TRUE(form.SaveSession(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray saved = f.readAll();
    // Closed before the second save, since on some platforms an open handle can itself stop a file
    // from being replaced.
    f.close();
    RecordingMessageSink sink;
    // Empties the tree so that the second save to the same path has to fail. The earlier file must
    // survive that byte for byte, so it must not be truncated before the new session is known to
    // be good.
    form.Model().OriTree().Clear();
    EXPECT_FALSE(form.SaveSession(file));
    ASSERT_EQ(sink.shown.size(), 1);
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), saved);
}

// "Save Session..." on closing keeps the window open unless the session was
// written: a cancelled file dialog or a failed write loses no results.
TEST(TreeViewForm, ClosingWithSaveKeepsTheWindowUntilTheSessionIsWritten)
{
    QTemporaryDir dir;
    // Choice is the answer to the question on closing: 0 saves, 1 closes without saving and 2
    // cancels. In the second case a name is given but its folder does not exist, so the write
    // fails and the window has to stay open.
    const struct
    {
        int Choice;
        const char *File; // answered in the save dialog; empty cancels it
        bool Closes;
    } cases[] = {
        {0, "", false}, {0, "missing/folder/six.vtsx", false}, {0, "six.vtsx", true}, {1, "", true},
        {2, "", false},
    };
    for (const auto &c : cases) {
        // Catches the error message of the failed write, which would otherwise go to the user.
        RecordingMessageSink sink;
        auto *form = new TTreeViewForm;
        // The test still looks at the window after closing it and then deletes it itself, so
        // closing must not destroy it.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk"));
        form->show();
        form->AskSaveOnClose = [&] { return c.Choice; };
        const QString file = *c.File ? dir.filePath(QLatin1String(c.File)) : QString();
        form->AskSaveFileName = [&](const QString &) { return file; };
        // QWidget::close() returns false when the window refuses to close, which here means that
        // the results were kept.
        EXPECT_EQ(form->close(), c.Closes) << c.Choice << c.File;
        EXPECT_EQ(form->isVisible(), !c.Closes) << c.Choice << c.File;
        if (c.Closes && !file.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(file));
        delete form;
    }
}

// A window whose trees are all in the session just saved closes without
// asking; a change after the save makes it ask again.
TEST(TreeViewForm, ClosingRightAfterASaveDoesNotAskAgain)
{
    QTemporaryDir dir;
    // Both passes save first. They differ only in whether the tree is changed afterwards, so a
    // difference in the count comes from that change.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        auto *form = new TTreeViewForm;
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk"));
        form->show();
        int asked = 0;
        // Answers "close without saving" and counts the calls, so the window closes in both passes
        // and the count alone tells whether it asked.
        form->AskSaveOnClose = [&] {
            ++asked;
            return 1;
        };
        ASSERT_TRUE(form->SaveSession(dir.filePath(QStringLiteral("six.vtsx"))));
        if (changed) {
            // In a tree of six taxa the indexes 1 to 6 are the taxa, so 8 is an interior node with
            // a cluster to flip.
            form->Model().OriTree().FocusOnNode(8);
            form->Model().OriTree().FlipCluster();
        }
        EXPECT_TRUE(form->close());
        EXPECT_EQ(asked, changed ? 1 : 0);
        delete form;
    }
}

// Trees read from a file and left as they were close without a question:
// the file holds them. A change makes closing ask.
TEST(TreeViewForm, ClosingAnUnchangedTreeFileAsksNothing)
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("nj40.vtsx"));
    {
        // Writes the session file that the first half of the cases opens. A result straight from
        // an analysis could not serve, as it is in no file yet.
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        form.SetAnalysisInfo(NJ40Record());
        ASSERT_TRUE(form.SaveSession(session));
        form.hide();
    }
    // Four runs: a session and a plain Newick file, each left alone and changed, since both kinds
    // count as holding the trees shown.
    for (const QString &file : {session, DataPath(QStringLiteral("treewindows/nj40.nwk"))})
        for (const bool changed : {false, true}) {
            SCOPED_TRACE((QFileInfo(file).fileName() + (changed ? " changed" : "")).toStdString());
            TTreeViewForm *form = TTreeExplorerWindows::OpenTreeFile(file);
            ASSERT_NE(form, nullptr);
            QPointer<TTreeViewForm> guard(form);
            form->setAttribute(Qt::WA_DeleteOnClose, false);
            int asked = 0;
            form->AskSaveOnClose = [&] {
                ++asked;
                return 1;
            };
            QCoreApplication::processEvents();
            if (changed) {
                TTreeBox &T = form->Model().OriTree();
                // Nodes above the number of taxa are interior; for these forty taxa this is node
                // 43. Flipping it changes the order of the drawing, and that alone must count as a
                // change.
                T.FocusOnNode(T.NoOfOTUs() + 3);
                T.FlipCluster();
            }
            EXPECT_TRUE(form->close());
            EXPECT_EQ(asked, changed ? 1 : 0);
            delete guard.data();
        }
}

// Taxon names that crowd each other (a large name font) are all drawn unless
// Hide Overlapping Taxa is checked: the trees follow the menu's check, also
// in a session read into a shown window.
TEST(TreeViewForm, TreesHideOverlappingNamesOnlyWhenTheMenuSaysSo)
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("six.vtsx"));
    TTreeViewForm form;
    form.AskToSaveOnClose = false;
    ASSERT_TRUE(form.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk")));
    form.show();
    QAction *hide = form.Action(QStringLiteral("ActionHideOverlappingTaxa"));
    // Looks up the three trees again on each call, so that the pointers are fresh after the
    // session has been read into the same window.
    const auto boxes = [&] {
        TTreeViewModel &M = form.Model();
        return std::vector<TTreeBox *>{&M.OriTree(), &M.BootTree(), &M.TimedTree()};
    };
    ASSERT_FALSE(hide->isChecked());
    for (TTreeBox *B : boxes())
        EXPECT_FALSE(B->HideOverlappingTaxa);
    ASSERT_TRUE(form.SaveSession(session));
    // Reads the session into the window that is already shown; the trees must take the menu's
    // setting then too and not fall back to one of their own.
    ASSERT_TRUE(form.RetrieveSession(session));
    for (TTreeBox *B : boxes())
        EXPECT_FALSE(B->HideOverlappingTaxa) << "after reading a session";
    hide->trigger();
    for (TTreeBox *B : boxes())
        EXPECT_TRUE(B->HideOverlappingTaxa);
}

TEST(TreeViewForm, SubtreeWindowScalesItsTaxaByTheirCount)
{
    TTreeViewForm form;
    ASSERT_TRUE(form.ImportNewick(DataPath(QStringLiteral("treewindows/nj40.nwk")), false));
    TTreeBox &T = form.Model().OriTree();
    // A font 12 pixels high and a tight spacing of 10 in the parent window: the subtree must work
    // out its own spacing, and a copied 10 would fail the check below.
    TTreeFont font = T.OTU_Font;
    font.Height = -12;
    T.SetOTUFont(font);
    T.SetPixelsPerOTU(10);
    // The interior node with the most taxa up to 25 below it.
    int best = 0, bestCount = 0;
    // Goes through the interior nodes, which come after the taxa. The root is left out because its
    // subtree is the whole tree, and the strict comparison keeps the first of several equally
    // large clusters.
    for (int i = T.NoOfOTUs() + 1; i < T.GetNoOfNodes(); ++i) {
        const int size = T.Node[i]->Size;
        if (T.Node[i] != T.Root && size <= 25 && size > bestCount) {
            best = i;
            bestCount = size;
        }
    }
    ASSERT_GT(bestCount, 2);
    T.FocusOnNode(best);
    TTreeViewForm *sub = form.ShowSubtreeWindow();
    ASSERT_NE(sub, nullptr);
    // Up to 20 taxa the spacing is twice the font's 12 pixels, 24; from 21 to 25 it is one and a
    // half times that, 18. The chosen cluster never has more than 25 taxa, so no other step is
    // needed here.
    const int expected = bestCount <= 20 ? 24 : 18;
    EXPECT_EQ(sub->Model().OriTree().NoOfOTUs(), bestCount);
    EXPECT_EQ(sub->Model().OriTree().PixelsPerOTU(), expected);
    EXPECT_EQ(sub->Action(QStringLiteral("ActionSaveSession"))->text(),
              QStringLiteral("Save this subtree"));
    EXPECT_EQ(sub->Action(QStringLiteral("ActionExportCurrentTree"))->text(),
              QStringLiteral("Export this subtree"));
    // Node 1 is a single taxon and has no subtree to show, so no window may be made and null is
    // returned.
    T.FocusOnNode(1);
    EXPECT_EQ(form.ShowSubtreeWindow(), nullptr);
    delete sub;
}

TEST(TreeViewForm, ToolPanelsFollowTheShownTree)
{
    {
        TTreeViewForm form;
        ASSERT_TRUE(
            form.DisplayTreeList(ListOf(QLatin1String(SixTaxaTrees)), QStringLiteral("four.nwk")));
        EXPECT_TRUE(form.MultiTreePanelShown());
        EXPECT_EQ(form.TreeNumberBox()->maximum(), 4);
        // Tree numbers run from 1 in both the box and the tree, so 3 stays 3. Site numbers,
        // further down, do not.
        form.TreeNumberBox()->setValue(3);
        EXPECT_EQ(form.Model().OriTree().TreeIndex(), 3);
        EXPECT_FALSE(form.SitePanelShown());
    }
    {
        TTreeViewForm form;
        ASSERT_TRUE(
            form.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("one.nwk")));
        EXPECT_FALSE(form.MultiTreePanelShown());
    }
    {
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        // Puts the result straight into the model, behind the form's back, so SetupTreeTabs has to
        // be called for the panels to catch up.
        TakeParsimonyResult(form.Model());
        form.SetupTreeTabs();
        EXPECT_TRUE(form.SitePanelShown());
        EXPECT_EQ(form.SiteNumberBox()->maximum(), 30);
        form.SiteNumberBox()->setValue(7);
        // The box counts sites from 1 and the tree counts them from 0: site 7 in the box is index
        // 6.
        EXPECT_EQ(form.Model().OriTree().SiteIndex(), 6);
    }
}

// Alt and a menu's underlined letter opens that menu: Alt+S is Search, and
// no two menus of the bar share a letter.
TEST(TreeViewForm, EachMenuOpensWithItsOwnAltKey)
{
    TTreeViewForm form;
    ASSERT_TRUE(ShowSixTaxa(form));
    form.activateWindow();
    // Maps each letter already met to its menu's name, so that a clash can report both menus.
    QMap<QChar, QString> letters;
    for (QAction *a : form.menuBar()->actions()) {
        const QString title = a->text();
        const qsizetype amp = title.indexOf(u'&');
        // Must stop the test: with no ampersand the index is -1, and the next line would quietly
        // take the first letter of the title as the key.
        ASSERT_GE(amp, 0) << title.toStdString();
        // For a title "&Search" the mark is at 0 and the letter at 1, which gives "s". Lower case
        // is used because Alt keys do not tell case apart.
        const QChar letter = title.at(amp + 1).toLower();
        EXPECT_FALSE(letters.contains(letter))
            << title.toStdString() << " and " << letters.value(letter).toStdString();
        letters.insert(letter, a->menu()->objectName());
    }
    EXPECT_EQ(letters.value(u's'), QStringLiteral("SearchMenu"));
    QTest::keyClick(&form, Qt::Key_S, Qt::AltModifier);
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->objectName(), QStringLiteral("SearchMenu"));
    // An open popup grabs mouse and keyboard, so it is closed before the form goes and other tests
    // send input.
    popup->close();
}

TEST(TreeViewForm, BarsAndMenusCarryTheExplorersActions)
{
    TTreeViewForm form;
    ASSERT_TRUE(ShowSixTaxa(form));
    auto *top = form.findChild<QToolBar *>(QStringLiteral("TopToolBar"));
    auto *side = form.findChild<QToolBar *>(QStringLiteral("SideToolBar"));
    ASSERT_TRUE(top && side);
    EXPECT_TRUE(top->isVisible());
    EXPECT_TRUE(side->isVisible());
    EXPECT_EQ(form.toolBarArea(side), Qt::LeftToolBarArea);
    EXPECT_EQ(side->orientation(), Qt::Vertical);

    QStringList menus;
    for (QAction *a : form.menuBar()->actions())
        menus << a->menu()->objectName();
    EXPECT_EQ(menus, QStringList({"FileMenu", "SearchMenu", "ImageMenu", "SubtreeMenu", "ViewMenu",
                                  "ComputeMenu", "AncestorsMenu", "CaptionMenu", "HelpMenu"}));
    // Lists the entries of one menu by object name and leaves out separators, so the expected
    // lists hold nothing but actions, in menu order.
    auto names = [&form](const char *AMenu) {
        QStringList list;
        for (QAction *a : form.menuBar()->findChild<QMenu *>(QLatin1String(AMenu))->actions())
            if (!a->isSeparator())
                list << a->objectName();
        return list;
    };
    // The image entries left File for Image; the finders sit in Search only.
    EXPECT_FALSE(names("FileMenu").contains("ActionExportImage"));
    EXPECT_EQ(names("ImageMenu"),
              QStringList({"ActionCopy", "ActionExportImage", "ActionPrint", "ActionLoadImages"}));
    EXPECT_EQ(names("SearchMenu"), QStringList({"ActionFindTaxaName", "GoToNodeBranch1"}));
    EXPECT_FALSE(names("SubtreeMenu").contains("ActionFindTaxaName"));
    EXPECT_EQ(names("HelpMenu"), QStringList({"ActionHelp"}));
    EXPECT_EQ(form.Action(QStringLiteral("ActionHelp"))->shortcut(),
              QKeySequence(QKeySequence::HelpContents));

    auto *styleButton = top->findChild<QToolButton *>(QStringLiteral("TreeStyleButton"));
    ASSERT_TRUE(styleButton && styleButton->menu());
    EXPECT_EQ(styleButton->menu()->objectName(), "TreeStylePopupMenu");
    QStringList styles;
    // Flattens one level: an entry with a submenu is replaced by the entries of that submenu, and
    // one without stands for itself.
    for (QAction *a : styleButton->menu()->actions())
        for (QAction *s : a->menu() ? a->menu()->actions() : QList<QAction *>{a})
            styles << s->objectName();
    EXPECT_EQ(styles, QStringList({"ActionRectangular", "ActionSlanted", "ActionCurved",
                                   "ActionRadial", "ActionCircular"}));

    // A click on a bar's button runs its action; the tools take turns.
    const struct
    {
        QToolBar *Bar;
        const char *Action;
        bool CheckedAfter;
        const char *UncheckedAfter;
    } clicks[] = {
        {top, "ActionNodeIdsDisplay", true, nullptr}, {top, "ActionTopology", true, nullptr},
        {top, "ActionInfo", true, nullptr},           {side, "ActionFlip", true, "ActionPoint"},
        {side, "ActionSwap", true, "ActionFlip"},     {side, "ActionPoint", true, "ActionSwap"}};
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.Action);
        QAction *a = form.Action(QLatin1String(c.Action));
        auto *button = qobject_cast<QToolButton *>(c.Bar->widgetForAction(a));
        ASSERT_TRUE(button);
        EXPECT_TRUE(button->isVisible());
        int triggered = 0;
        // Counts how often the action fires, so that a button wired twice is noticed. The
        // connection is cut after the click because the lambda refers to a variable of this pass
        // of the loop.
        const auto link = QObject::connect(a, &QAction::triggered, [&triggered] { ++triggered; });
        button->click();
        QObject::disconnect(link);
        EXPECT_EQ(triggered, 1);
        EXPECT_EQ(a->isChecked(), c.CheckedAfter);
        if (c.UncheckedAfter)
            EXPECT_FALSE(form.Action(QLatin1String(c.UncheckedAfter))->isChecked());
    }
    EXPECT_TRUE(form.Model().OriTree().ShowNodeIds);
    EXPECT_TRUE(form.InfoForm()->isVisible());
    form.Action(QStringLiteral("ActionInfo"))->setChecked(false);

    // Copy puts the tree's picture on the clipboard; F1's action opens the explorer's help topic.
    QApplication::clipboard()->clear();
    // The clipboard has just been emptied, so an image found there must come from this click.
    qobject_cast<QToolButton *>(top->widgetForAction(form.Action(QStringLiteral("ActionCopy"))))
        ->click();
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());
    QList<int> contexts;
    SetHelpContextHandler([&contexts](int AContext) { contexts << AContext; });
    form.Action(QStringLiteral("ActionHelp"))->trigger();
    // Removes the handler at once, since it writes to a list that belongs to this test.
    SetHelpContextHandler({});
    EXPECT_EQ(contexts, QList<int>({5500}));
}

TEST(TreeViewForm, ManualResizeTakesOneDragOnTheTree)
{
    TTreeViewForm form;
    ASSERT_TRUE(ShowSixTaxa(form));
    TTreeBox &T = form.Model().OriTree();
    // The starting values are read from the tree, so the checks depend on the change and not on
    // the default sizes.
    const int spacing = T.PixelsPerOTU(), width = T.TreeWidth();
    QWidget *canvas = form.CurrentView()->viewport();
    // Builds the mouse event by hand and delivers it at once. Qt's buttons value is the state
    // after the event, so it is empty for a release and still holds the left button for a press
    // and a move.
    auto send = [canvas](QEvent::Type AType, QPoint AAt) {
        QMouseEvent e(AType, AAt, canvas->mapToGlobal(AAt), Qt::LeftButton,
                      AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(canvas, &e);
    };
    form.Action(QStringLiteral("ActionResize"))->trigger();
    EXPECT_TRUE(form.IsResizeMode());
    EXPECT_FALSE(T.ShowSelection);
    // Down by 40 pixels and right by 30: ten pixels more spacing, a tree 30 wider.
    send(QEvent::MouseButtonPress, {200, 100});
    send(QEvent::MouseMove, {230, 140});
    send(QEvent::MouseButtonRelease, {230, 140});
    EXPECT_EQ(T.PixelsPerOTU(), spacing + 10);
    EXPECT_EQ(T.TreeWidth(), width + 30);
    // Releasing the button ends the mode by itself: the action is unchecked again and the
    // selection, hidden during the resize, returns.
    EXPECT_FALSE(form.IsResizeMode());
    EXPECT_FALSE(form.Action(QStringLiteral("ActionResize"))->isChecked());
    EXPECT_TRUE(T.ShowSelection);
    // Out of the mode a drag changes nothing.
    send(QEvent::MouseButtonPress, {200, 100});
    send(QEvent::MouseMove, {260, 40});
    send(QEvent::MouseButtonRelease, {260, 40});
    EXPECT_EQ(T.PixelsPerOTU(), spacing + 10);
}

// The window closed in the middle of a resize drag, with more of the drag
// queued, goes without touching its half-destroyed views.
TEST(TreeViewForm, ClosingInTheMiddleOfAResizeDrag)
{
    auto *form = new TTreeViewForm;
    QPointer<TTreeViewForm> guard(form);
    ASSERT_TRUE(ShowSixTaxa(*form));
    QWidget *canvas = form->CurrentView()->viewport();
    form->Action(QStringLiteral("ActionResize"))->trigger();
    QTest::mousePress(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(200, 100));
    // These two are queued and not sent, so they are still waiting when the window closes. The
    // press before them was delivered at once and has begun the drag.
    QueueMouseEvent(*canvas, QEvent::MouseMove, QPoint(230, 140));
    QueueMouseEvent(*canvas, QEvent::MouseButtonRelease, QPoint(230, 140));
    // Shows that the queued release has not arrived yet; once it had, the mode would be over and
    // the close would no longer fall within a drag.
    ASSERT_TRUE(form->IsResizeMode());
    ASSERT_TRUE(form->close());
    // Runs the deletions asked for by the close, without an event loop. After that the guard must
    // be null, so this test has no delete of its own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

// The session dialog asks before replacing the file it writes, also when the
// name typed has no extension and the session gets ".vtsx"; No brings the
// dialog back and Cancel there leaves the file as it was.
TEST(TreeViewForm, SaveSessionAsksAboutTheFileWithTheExtensionAdded)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("six.vtsx"));
    // The file is written anew with known contents for each answer, so the second pass does not
    // depend on what the first one left.
    for (const TQuestionAnswer answer : {TQuestionAnswer::No, TQuestionAnswer::Yes}) {
        WriteFileBytes(target, "old session");
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        ASSERT_TRUE(
            form.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk")));
        TFixedAnswers answers(answer);
        // The name typed is "six" without an extension, while the file in danger is six.vtsx. A
        // check made on the typed name would find no such file and never ask.
        TSaveDialogDriver driver({dir.filePath(QStringLiteral("six"))});
        EXPECT_EQ(form.ActionSaveSessionExecute(), answer == TQuestionAnswer::Yes);
        // The two lists together must hold this one question, so it has to be asked exactly once,
        // whether by the program's own question or by a message box of the dialog.
        EXPECT_EQ(answers.Asked + driver.Boxes,
                  QStringList{QStringLiteral("The file exists. Overwrite?\n\nsix.vtsx")});
        // Compares two truths: the old contents are still there exactly when the answer was No.
        EXPECT_EQ(ReadFileBytes(target) == "old session", answer == TQuestionAnswer::No);
        // No brings the dialog up a second time, where it is cancelled; Yes is done after one.
        EXPECT_EQ(driver.Dialogs, answer == TQuestionAnswer::No ? 2 : 1);
    }
}

namespace {

// Keeps how many wait windows were open when an error was shown.
class TOpenAtMessage : public RecordingMessageSink
{
public:
    // Holds references to the caller's record and counter, so both must outlive the sink; the test
    // below declares them before it.
    TOpenAtMessage(TWaitRecord &ARecord, int &AOpen) : FRecord(ARecord), FOpenAt(AOpen) {}
    void ShowError(const QString &m, int h) override
    {
        // The count is noted before the message is passed on, at the very moment the error
        // appears; by the end of the test the wait window would be gone in any case.
        FOpenAt = FRecord.Open;
        RecordingMessageSink::ShowError(m, h);
    }

private:
    TWaitRecord &FRecord;
    int &FOpenAt;
};

} // namespace

// Reading a session shows that it is being read, and the wait window is gone
// before a reading error is shown.
TEST(TreeViewForm, RetrievingASessionShowsItsProgress)
{
    QTemporaryDir dir;
    const QString session = dir.filePath(QStringLiteral("six.vtsx"));
    {
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        ASSERT_TRUE(
            form.DisplayTreeList(ListOf(QLatin1String(SixTaxa)), QStringLiteral("six.nwk")));
        ASSERT_TRUE(form.SaveSession(session));
    }
    const QString damaged = dir.filePath(QStringLiteral("damaged.vtsx"));
    // Keeps the first 40 bytes of a sound session, so that reading starts normally and then fails
    // with an error message.
    WriteFileBytes(damaged, ReadFileBytes(session).left(40));
    for (const QString &file : {session, damaged}) {
        TWaitRecord record;
        // Starts at -1, which no count can be, so that "no message was shown" differs from "shown
        // with no wait window open", which is 0.
        int openAtMessage = -1;
        SetPleaseWaitViewFactory([&record](TPleaseWait &AWait, QObject *) {
            return std::make_unique<TRecordedWait>(record, AWait);
        });
        TOpenAtMessage sink(record, openAtMessage);
        TTreeViewForm form;
        form.AskToSaveOnClose = false;
        EXPECT_EQ(form.RetrieveSession(file), file == session);
        // Reset before any check, because the factory refers to the record of this pass.
        SetPleaseWaitViewFactory(nullptr);
        EXPECT_EQ(record.Shown, QStringList{QStringLiteral("|Retrieving tree session...")});
        EXPECT_EQ(record.Open, 0);
        if (file == damaged)
            EXPECT_EQ(openAtMessage, 0);
    }
}

// The developer's debug action shows the shown tree's attribute list and its
// tree data in the text editor; outside developer mode it does nothing.
TEST(TreeViewForm, TheDebugActionShowsTheTreesInnardsToADeveloperOnly)
{
    const bool wasDeveloper = IsDeveloper;
    for (bool developer : {false, true}) {
        SCOPED_TRACE(developer);
        // Set before the window is built: the debug action is among the form's own actions in
        // developer mode alone, as checked below.
        IsDeveloper = developer;
        auto *window = new TTreeViewForm;
        QPointer<TTreeViewForm> guard(window);
        TTreeViewForm &form = *window;
        ASSERT_TRUE(ShowSixTaxa(form));
        QStringList titles;
        QList<QStringList> texts;
        // Takes the place of the text editor and keeps what it would have been given, title and
        // lines side by side.
        form.OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
            titles << ATitle;
            texts << ALines;
        };
        QAction *debug = form.Action(QStringLiteral("DebugAction"));
        ASSERT_NE(debug, nullptr);
        EXPECT_EQ(form.actions().contains(debug), developer);
        // Triggered in both passes: outside developer mode the action still exists and can be
        // found by name, but it must do nothing.
        debug->trigger();
        if (!developer) {
            EXPECT_TRUE(titles.isEmpty());
        } else {
            EXPECT_EQ(titles, QStringList({"attr list", "tree data"}));
            // The check above does not stop the test when it fails, so this keeps texts[1] from
            // being read past the end of the list.
            if (texts.size() == 2) {
                EXPECT_EQ(texts[1].first(), "NoOfOTUs: 6");
                // A rooted tree of six taxa has 6 - 1 = 5 interior nodes, and 2 x 6 - 2 = 10
                // branches, one for each node but the root.
                EXPECT_EQ(texts[1].filter(QStringLiteral("Node ")).size(), 5);
                EXPECT_EQ(texts[1].filter(QStringLiteral("BLen ")).size(), 10);
            }
        }
        form.close();
        QCoreApplication::processEvents();
        delete guard.data();
    }
    // The flag belongs to the whole program, so later tests must find it as it was.
    IsDeveloper = wasDeveloper;
}
