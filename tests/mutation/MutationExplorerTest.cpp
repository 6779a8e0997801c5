// The mutation explorer against the stand-in service on 127.0.0.1
// (tests/data/mutation/service.py): gene searches, prediction requests of
// several chunks, the replies in the tables, and every way a request fails.
#include "mutation/ui/MdWelcomeForm.h"
#include "mutation/ui/MutationDetailViewForm.h"
#include "mutation/ui/MutationExplorerForm.h"

#include "ImageButtonCheck.h"
#include "LocalHttpServer.h"
#include "MutationTestSupport.h"
#include "RecordingMessageSink.h"
#include "TestFiles.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ui/MultiStageProgressForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Runs the event loop for the whole time given, whatever happens, so that timers, replies and
// thread signals are delivered. Tests use it to prove that nothing more comes; to wait for
// something, WaitFor ends as soon as its condition holds.
void Settle(int AMilliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < AMilliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One service process serves the whole suite, while each test gets a new window. Message boxes
// land in Boxes and line reports in Reports, so a test can count exactly what the user would have
// been shown.
class MutationExplorer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Started once, before the first test. Which behaviour the service shows is chosen per
        // request through the address, so tests can switch cases without a restart.
        Server = new TLocalHttpServer(QStringLiteral(VEXA_TEST_DATA_DIR "/mutation/service.py"));
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        // Without the service the tests are skipped rather than failed; GTEST_SKIP also leaves
        // SetUp here, so no window is made.
        if (!Server->Running())
            GTEST_SKIP() << "python3 could not start the stand-in service";
        // The service outlives the tests, so the request lines of earlier ones are taken out
        // first. Tests compare whole lists, such as the single GET of the first test, and a
        // leftover line would break them.
        Server->RequestLines("");
        // Reports are collected instead of shown. The shower is set for the program, not for the
        // window, so the one before is kept and put back in TearDown.
        Previous = SetDrovaReportShower(
            [this](QWidget *, const QStringList &ALines) { Reports << ALines; });
        Window = std::make_unique<TMutationExplorerForm>();
        // Both hooks stand in for file dialogs and read Chosen and SaveAs when they are called, so
        // a test must set these before it triggers the action.
        Window->ChooseQueryFile = [this] { return Chosen; };
        Window->ChooseSaveFile = [this](const QString &, const QStringList &) { return SaveAs; };
    }
    void TearDown() override
    {
        // The window goes first, while the collecting shower is still in place. The shower
        // captures this fixture and must be replaced before the fixture is gone.
        Window.reset();
        SetDrovaReportShower(Previous);
    }
    // The case name becomes the first part of the request path: "search" leads to
    // /search/Vexa-MD/searchForSeq.php. The address applies to requests started afterwards and can
    // change within a test.
    void UseService(const char *ACase) { UseDrovaService(Server->Base(ACase) + QLatin1Char('/')); }

    QString CoordinateFile(int ALines, const QByteArray &AExtra = {})
    {
        QByteArray text;
        for (int i = 0; i < ALines; ++i)
            text += "NP_000537 " + QByteArray::number(i + 1) + " R\n";
        // Each call takes a new number, so a second file in the same test never overwrites one
        // that a request may still be reading.
        const QString path = Dir.filePath(QStringLiteral("coords%1.txt").arg(++Files));
        WriteFileBytes(path, text + AExtra);
        return path;
    }

    // Imports AFile through the action and waits for the request to end.
    void Import(const QString &AFile)
    {
        Chosen = AFile;
        Window->ImportQueryDataFileAction->trigger();
        // Waits only for Idle, not for success, so it also serves files that are refused and
        // requests that fail. The caller has to check the outcome.
        EXPECT_TRUE(WaitFor(
            [&] { return Window->RequestState() == TMutationExplorerForm::TRequestState::Idle; }));
    }

    void Search(const QString &ATerm)
    {
        Window->Edit1->setText(ATerm);
        Window->SearchBtnClick();
        // The condition is that no search runs, not that one has run, so terms refused before a
        // search starts pass through here as well.
        EXPECT_TRUE(WaitFor([&] { return !Window->GeneSearchRunning(); }));
    }

    static TLocalHttpServer *Server;
    TDrovaReportShower Previous;
    // Takes the place of message boxes, which would otherwise wait for a click. Its shown list is
    // cleared by tests that count the messages of each step.
    RecordingMessageSink Boxes;
    QList<QStringList> Reports;
    std::unique_ptr<TMutationExplorerForm> Window;
    QTemporaryDir Dir;
    QString Chosen;
    QString SaveAs;
    int Files = 0;
};

TLocalHttpServer *MutationExplorer::Server = nullptr;

TEST_F(MutationExplorer, AGeneSearchFillsTheGeneTable)
{
    UseService("search");
    Search("tp53");
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();
    ASSERT_EQ(Window->GeneEntries().size(), 2u);
    ASSERT_EQ(Window->GeneSearchDrawGrid->rowCount(), 2);
    EXPECT_EQ(Window->GeneSearchDrawGrid->item(1, 0)->text(), "BRCA1");
    // A bare ampersand is not allowed in XML text, so this cell also shows that the reply's
    // escaping was undone.
    EXPECT_EQ(Window->GeneSearchDrawGrid->item(1, 2)->text(), "breast & ovarian cancer");
    EXPECT_EQ(Window->GeneSearchDrawGrid->item(0, 3)->text(), "Diagnose Variant");
    EXPECT_EQ(Window->StatusText(), "Idle");
    EXPECT_EQ(Window->CountText(), "Displaying 2 result(s)");
    // The term was typed as tp53 and goes out in capitals. Comparing the whole list also shows
    // that one search sends one request.
    EXPECT_EQ(Server->RequestLines("GET "),
              QStringList{"/search/Vexa-MD/searchForSeq.php?geneorfunc=TP53"});

    // A term too short clears the table, and the page counts what it shows.
    Search("BRC");
    EXPECT_TRUE(Window->GeneEntries().empty());
    EXPECT_EQ(Window->GeneSearchDrawGrid->rowCount(), 0);
    // Leaving the page and coming back makes the window count again. The wording then differs from
    // the one after a search: "query result(s)" instead of "result(s)".
    Window->PageControl->setCurrentWidget(Window->PredictionDataPage);
    Window->PageControl->setCurrentWidget(Window->GeneSearchPage);
    EXPECT_EQ(Window->CountText(), "Displaying 0 query result(s)");
}

TEST_F(MutationExplorer, SearchTermsAndFailuresAreReportedAndTheTermKept)
{
    // Message is only the start of the expected text, since some messages go on with details that
    // vary. The first two rows use the service that answers properly, so the refusal there comes
    // from the term alone.
    struct TCase
    {
        const char *Service;
        const char *Term;
        const char *Message;
    } cases[] = {
        {"search", "BRC", "Search term must have at least 4 characters"},
        {"search", "  ", "Please enter a valid search term"},
        {"notxml", "BRCA1",
         "Oops! An error occurred when querying the server: The gene search reply is not valid "
         "XML"},
        {"empty", "BRCA1",
         "Oops! An error occurred when querying the server: The server did not return a result"},
        // A web server's error page, well-formed and with status 200, is no empty result.
        {"errorpage", "BRCA1",
         "Oops! An error occurred when querying the server: The mutation database service did "
         "not answer with search results; it sent a web page instead: \"502 Bad Gateway The "
         "server is down\""},
        {"missing", "BRCA1",
         "Oops! An error occurred when querying the server: Could not download"},
    };
    for (const TCase &c : cases) {
        // Cleared in each round so that the size check below counts this case's message alone.
        Boxes.shown.clear();
        UseService(c.Service);
        Search(QString::fromLatin1(c.Term));
        ASSERT_EQ(Boxes.shown.size(), 1) << c.Term << " " << c.Service;
        EXPECT_TRUE(Boxes.shown[0].startsWith(QLatin1String(c.Message)))
            << Boxes.shown[0].toStdString();
        // The term stays as typed, even the one of two blanks, so the user can correct it or try
        // again.
        EXPECT_EQ(Window->Edit1->text(), QLatin1String(c.Term));
        EXPECT_TRUE(Window->SearchBtn->isEnabled());
        EXPECT_EQ(Window->StatusText(), "Idle");
    }
}

TEST_F(MutationExplorer, ASlowSearchTimesOutOnceAndItsLateResultIsDropped)
{
    UseService("slow");
    // Short enough to pass before the slow service replies. The message gives the limit in
    // seconds, so 500 ms must read as 0.5.
    Window->GeneSearchTimeoutMs = 500;
    Search("tp53");
    // The message says where the search went and what to do.
    const QString timedOut =
        "Gene search timed Out: the server has not responded within 0.5 "
        "seconds (" +
        Server->Base("slow") +
        "/Vexa-MD/searchForSeq.php). Please check the internet connection and try again; the "
        "server may be busy or out of service.";
    EXPECT_EQ(Boxes.shown, QStringList{timedOut})
        << Boxes.shown.join(QLatin1Char('\n')).toStdString();
    // The search has already ended by its time-out; these 4.5 seconds give its late reply time to
    // come in. It must neither add a second message nor fill the table.
    Settle(4500);
    EXPECT_EQ(Boxes.shown.size(), 1);
    EXPECT_TRUE(Window->GeneEntries().empty());
    EXPECT_EQ(Window->GeneSearchDrawGrid->rowCount(), 0);

    // A new search right after a time-out shows its own answer, not the late one.
    // The second search outlasts the first one's reply.
    Boxes.shown.clear();
    // This search times out after 500 ms and leaves its reply on the way. The next one asks a
    // service that does not answer and waits 6 seconds, so a result appearing meanwhile could only
    // belong to the first search.
    Search("tp53");
    Window->GeneSearchTimeoutMs = 6000;
    UseService("silent");
    Search("brca1");
    ASSERT_EQ(Boxes.shown.size(), 2);
    // One message for each search, in order: the first with the 0.5 second limit and the slow
    // address, the second with its own limit and address. The whole number is written as 6,
    // without decimals.
    EXPECT_EQ(Boxes.shown[0], timedOut);
    EXPECT_TRUE(Boxes.shown[1].contains("within 6 seconds (" + Server->Base("silent") +
                                        "/Vexa-MD/searchForSeq.php)"))
        << Boxes.shown[1].toStdString();
    EXPECT_TRUE(Window->GeneEntries().empty());
}

TEST_F(MutationExplorer, CancelEndsAGeneSearchAtOnce)
{
    UseService("silent");
    // The limit has to be longer than the 2 seconds allowed for the cancel below; otherwise a
    // search ended by its time-out could pass for a cancelled one.
    Window->GeneSearchTimeoutMs = 3000;
    Window->Edit1->setText("tp53");
    Window->SearchBtnClick();
    ASSERT_TRUE(Window->GeneSearchRunning());
    QStringList asked;
    // Cancel is to meet a request already under way, so the test waits until the service has
    // logged it. The lines are gathered over the polls because reading them may take them from the
    // log.
    ASSERT_TRUE(WaitFor([&] {
        asked << Server->RequestLines("GET ");
        return !asked.isEmpty();
    }));
    QElapsedTimer clock;
    clock.start();
    Window->ProgressForm()->CancelButton()->click();
    EXPECT_TRUE(WaitFor([&] { return !Window->GeneSearchRunning(); }, 2000));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(Window->ProgressForm()->isVisible());
    EXPECT_TRUE(Window->SearchBtn->isEnabled());
    EXPECT_EQ(Window->StatusText(), "Idle");
    // Nothing follows: neither the time-out's message nor a late answer.
    Settle(Window->GeneSearchTimeoutMs + 500);
    // The wait before this lasted 3000 + 500 ms, which is past the moment when the time-out would
    // have fired had the cancel left it running.
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();
    // The next search runs as usual.
    UseService("search");
    Search("tp53");
    EXPECT_EQ(Window->GeneEntries().size(), 2u);
}

// A silent server meets the window's time-out, with its message, before the
// download's own silence limit: at the usual 20 seconds both were equal and
// the download's bare "no reply" error came first.
TEST_F(MutationExplorer, TheWindowsTimeOutComesBeforeTheDownloadsSilenceLimit)
{
    UseService("silent");
    for (int timeout : {20000, 500}) {
        SCOPED_TRACE(timeout);
        Window->GeneSearchTimeoutMs = timeout;
        Window->Edit1->setText("tp53");
        Window->SearchBtnClick();
        ASSERT_TRUE(Window->GeneSearchRunning());
        // The search threads are direct children of the window. A cancelled one from the round
        // before may still be there, so the last child, being the newest, is the one to examine.
        const QList<TGeneSearchThread *> threads =
            Window->findChildren<TGeneSearchThread *>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(threads.isEmpty());
        // Checked on the thread's own setting, without waiting for either limit. It must be
        // strictly greater: for a window limit of 20000 ms, a download limit of 20000 would leave
        // open which of the two comes first.
        EXPECT_GT(threads.last()->Limits.TimeoutMs, timeout);
        // Ends the round at once instead of waiting up to 20 seconds for the time-out.
        Window->ProgressForm()->CancelButton()->click();
        EXPECT_TRUE(WaitFor([&] { return !Window->GeneSearchRunning(); }, 2000));
    }
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();
}

TEST_F(MutationExplorer, ThreeChunksComeBackAsOneTableWithTheFirstRowShown)
{
    UseService("predict");
    // The chunks hold up to 1000 lines, so 2500 lines make three uploads of 1000, 1000 and 500.
    Import(CoordinateFile(2500));
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();
    EXPECT_TRUE(Reports.isEmpty());
    EXPECT_EQ(Window->TotalJobs(), 3);
    EXPECT_EQ(Window->JobsDone(), 3);
    EXPECT_EQ(Window->StatusText(), "Request completed");
    ASSERT_EQ(Window->Diagnoses().size(), 2500u);
    EXPECT_EQ(Window->PredictionsDrawGrid->rowCount(), 2500);
    EXPECT_EQ(Window->CountText(), "Displaying 2500 prediction(s)");
    const QStringList posts = Server->RequestLines("POST ");
    ASSERT_EQ(posts.size(), 3);
    EXPECT_TRUE(posts[0].startsWith("/predict/Vexa-MD/uploader.php ")) << posts[0].toStdString();
    EXPECT_TRUE(posts[0].endsWith(" application/x-www-form-urlencoded NP_000537 1 R"))
        << posts[0].toStdString();
    EXPECT_TRUE(posts[2].contains("NP_000537 2001 R"));
    // Replies are taken in upload order; each chunk's reply line numbers its positions.
    EXPECT_EQ(Window->Diagnoses()[999]->ChromosomePosition, 7579472 + 999);
    // Index 999 is the last record of the first chunk and index 1000 the first of the second,
    // where the numbering starts again. Replies joined in another order or with a row lost would
    // move this step.
    EXPECT_EQ(Window->Diagnoses()[1000]->ChromosomePosition, 7579472);
    // The selected row also carries the ">" mark in column 0, which is why the data columns start
    // at 1.
    EXPECT_EQ(Window->PredictionsDrawGrid->currentRow(), 0);
    EXPECT_EQ(Window->PredictionsDrawGrid->item(0, 0)->text(), ">");
    EXPECT_EQ(Window->PredictionsDrawGrid->item(0, 8)->text(), "1.23E-005");
    // Two decimals are the precision at the start. The two blanks at the end belong to the cell
    // text and have to be part of any comparison.
    EXPECT_EQ(Window->PredictionsDrawGrid->item(0, 16)->text(), "98.00  ");
    EXPECT_EQ(Window->PageControl->currentWidget(), Window->PredictionDataPage);
    ASSERT_TRUE(Window->DetailView());
    // The pointers are compared, not the values: the detail view shows the very record that the
    // window holds in its list.
    EXPECT_EQ(Window->DetailView()->Diagnosis(), Window->Diagnoses()[0].get());
    EXPECT_EQ(Window->DetailView()->DetailsDrawGrid->item(9, 2)->text(), "1.23E-005  ");
    EXPECT_EQ(Window->DetailView()->AaPosition(), 72);
    EXPECT_TRUE(Window->ImportQueryDataFileAction->isEnabled());
    // The uploads took their chunks; the folder they were in goes with the window.
    for (const QString &chunk : Window->CachedFiles())
        EXPECT_FALSE(QFileInfo::exists(chunk)) << chunk.toStdString();

    // After Clear Table a new request fills the empty table and selects its second row.
    Window->ClearTableAction->trigger();
    EXPECT_EQ(Window->PredictionsDrawGrid->rowCount(), 0);
    EXPECT_EQ(Window->StatusText(), "Table Cleared");
    Import(CoordinateFile(3));
    ASSERT_EQ(Window->Diagnoses().size(), 3u);
    EXPECT_EQ(Window->PredictionsDrawGrid->currentRow(), 1);
    EXPECT_EQ(Window->DetailView()->Diagnosis(), Window->Diagnoses()[1].get());
    EXPECT_EQ(Window->StatusText(), "Request completed");
}

TEST_F(MutationExplorer, AFailedRequestShowsOneMessageAndKeepsTheTable)
{
    UseService("predict");
    // A good request first, so that each failure below has two rows it could wrongly clear or add
    // to.
    Import(CoordinateFile(2));
    ASSERT_EQ(Window->Diagnoses().size(), 2u);
    // A null Service stands for an address where nothing listens. The rows with 2500 lines send
    // three chunks, any of which may fail, and still only one message may appear.
    struct TCase
    {
        const char *Service;
        int Lines;
        int TimeoutMs;
        const char *Message;
    } cases[] = {
        {"error", 2500, 20000,
         "Oops! The Vexa-MD server returned an error message instead of results: INVALID "
         "COORDINATES IN LINE 3\""},
        {"empty", 1, 20000, "Oops! The Vexa-MD server did not return a valid response."},
        {"fail", 2500, 20000,
         "Oops! An error occurred when querying the server: Could not send data to "},
        {"slowpredict", 1, 300, "Predictions retrieval timed out. The server has not responded"},
        {nullptr, 1, 20000,
         "Oops! An error occurred when querying the server: Could not send data to "},
    };
    for (const TCase &c : cases) {
        Boxes.shown.clear();
        if (c.Service)
            UseService(c.Service);
        else
            UseDrovaService(QStringLiteral("http://127.0.0.1:1/")); // nothing listens there
        // Set in every round, or the 300 ms of the slow case would carry over into the one after
        // it.
        Window->ResultsTimeoutMs = c.TimeoutMs;
        Import(CoordinateFile(c.Lines));
        // The request may be Idle while other chunks are still ending. This pause gives a second
        // message the chance to show up before the boxes are counted.
        Settle(200);
        const char *name = c.Service ? c.Service : "down";
        ASSERT_EQ(Boxes.shown.size(), 1) << name << ": " << Boxes.shown.join('\n').toStdString();
        EXPECT_TRUE(Boxes.shown[0].startsWith(QLatin1String(c.Message)))
            << Boxes.shown[0].toStdString();
        EXPECT_EQ(Window->Diagnoses().size(), 2u) << name;
        EXPECT_EQ(Window->PredictionsDrawGrid->rowCount(), 2) << name;
        EXPECT_TRUE(Window->ImportQueryDataFileAction->isEnabled()) << name;
        EXPECT_FALSE(Window->ProgressForm()->isVisible()) << name;
    }
}

TEST_F(MutationExplorer, FindFilterAndTheNAStringWorkOnThePredictionsShown)
{
    // Rows 1 and 3 have rsIDs rs1001 and rs1003 and no Grantham distance.
    UseService("predictmixed");
    Import(CoordinateFile(4));
    ASSERT_EQ(Window->Diagnoses().size(), 4u);
    QStringList answers, asked;
    // Stands in for the input dialog. It notes the caption, then hands out the next prepared
    // answer; with none left it returns false, which counts as Cancel.
    Window->AskText = [&](const QString &ACaption, const QString &, QString &AText) {
        asked << ACaption;
        if (answers.isEmpty())
            return false;
        AText = answers.takeFirst();
        return true;
    };
    QTableWidget *grid = Window->PredictionsDrawGrid;
    const auto at = [grid] { return std::make_pair(grid->currentRow(), grid->currentColumn()); };
    ASSERT_EQ(at(), std::make_pair(0, 1));

    answers = {"RS100"};
    Window->FindAction->trigger();
    // "RS100" finds rs1001 in row 1, so the search ignores case and accepts a part of the cell.
    // The cell found becomes the current one, and the detail view follows it.
    EXPECT_EQ(at(), std::make_pair(1, 1));
    EXPECT_EQ(Window->DetailView()->Diagnosis(), Window->Diagnoses()[1].get());
    Window->FindNextAction->trigger();
    EXPECT_EQ(at(), std::make_pair(3, 1));
    Window->FindNextAction->trigger();
    EXPECT_EQ(at(), std::make_pair(1, 1)) << "round to the first match";
    answers = {"nowhere"};
    Window->FindAction->trigger();
    // A failed search names the text as typed and leaves the current cell where it was.
    EXPECT_EQ(Boxes.shown, QStringList{"No prediction holds \"nowhere\""});
    EXPECT_EQ(at(), std::make_pair(1, 1));

    answers = {"rs1042522"};
    Window->FilterAction->trigger();
    // Rows 0 and 2 hold rs1042522 and stay; rows 1 and 3 are hidden but remain in the table, hence
    // "2 of 4" below.
    EXPECT_TRUE(grid->isRowHidden(1) && grid->isRowHidden(3));
    EXPECT_FALSE(grid->isRowHidden(0) || grid->isRowHidden(2));
    EXPECT_EQ(Window->CountText(), "Displaying 2 of 4 prediction(s)");
    // Find passes over the rows the filter hides.
    answers = {"98"};
    Window->FindAction->trigger();
    // The search goes on from the current cell in row 1, so it reaches row 2 before it would come
    // round to row 0, which holds 98 too.
    EXPECT_EQ(at(), std::make_pair(2, 16));

    EXPECT_EQ(grid->item(1, 16)->text(), "NA  ");
    answers = {"-"};
    Window->ReplaceNASymbolsAction->trigger();
    EXPECT_EQ(Window->NaString(), "-");
    // Only cells without a value take the new text. Row 0 has a real distance and keeps its
    // number.
    EXPECT_EQ(grid->item(1, 16)->text(), "-  ");
    EXPECT_EQ(grid->item(0, 16)->text(), "98.00  ");
    Window->IncreasePrecisionAction->trigger();
    EXPECT_EQ(grid->item(3, 16)->text(), "-  ") << "a new precision keeps the NA text";
    answers = {""};
    Window->FilterAction->trigger();
    // An empty answer that is confirmed removes the filter, unlike a cancelled question, which
    // leaves it as it was.
    EXPECT_EQ(Window->CountText(), "Displaying 4 prediction(s)");
    EXPECT_FALSE(grid->isRowHidden(1));
    grid->setCurrentCell(1, 1);
    Window->CopyAction->trigger();
    EXPECT_EQ(QApplication::clipboard()->text().split('\n')[2].split('\t')[15], "-");

    // Cancelled questions change nothing; the explorer asked under each action's name.
    Window->ReplaceNASymbolsAction->trigger();
    Window->FilterAction->trigger();
    EXPECT_EQ(Window->NaString(), "-");
    EXPECT_EQ(Window->CountText(), "Displaying 4 prediction(s)");
    // Find Next was triggered twice and does not appear: it repeats the last text without asking.
    EXPECT_EQ(asked, (QStringList{"Find", "Find", "Filter", "Find", "Set NA String", "Filter",
                                  "Set NA String", "Filter"}));
    // A new request takes the filter and the NA text.
    answers = {"rs1001"};
    Window->FilterAction->trigger();
    Import(CoordinateFile(2));
    // The new request adds its 2 rows to the 4 already there. Of the new rows, 4 does not hold
    // rs1001 and 5 does, so with row 1 two of six are shown.
    ASSERT_EQ(grid->rowCount(), 6);
    EXPECT_TRUE(grid->isRowHidden(4));
    EXPECT_FALSE(grid->isRowHidden(5));
    EXPECT_EQ(grid->item(5, 16)->text(), "-  ");
    EXPECT_EQ(Window->CountText(), "Displaying 2 of 6 prediction(s)");
}

TEST_F(MutationExplorer, WithoutAServiceAddressNothingIsSentAndTheUserIsToldWhere)
{
    UseDrovaService(QString());
    Search("tp53");
    // The action is triggered directly, as no request is started that would have to be waited for.
    Chosen = CoordinateFile(3);
    Window->ImportQueryDataFileAction->trigger();
    UseDrovaService(QStringLiteral("ftp://127.0.0.1/"));
    // This is the other way into a request, with the file passed in instead of chosen. It has to
    // check the address as well.
    Window->ProcessQueryFile(CoordinateFile(3));
    Settle(200);
    // One message each for the search, the import and the passed file, in that order. The first
    // two find no address, the third finds one that is refused and quoted.
    ASSERT_EQ(Boxes.shown.size(), 3) << Boxes.shown.join('\n').toStdString();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(
            Boxes.shown[i].startsWith("The address of the mutation database service is not set."))
            << i;
    EXPECT_TRUE(Boxes.shown[2].startsWith(
        "The address of the mutation database service, \"ftp://127.0.0.1/\", is not"));
    EXPECT_TRUE(Server->RequestLines("GET ").isEmpty());
    EXPECT_TRUE(Server->RequestLines("POST ").isEmpty());
    EXPECT_EQ(Window->RequestState(), TMutationExplorerForm::TRequestState::Idle);
    EXPECT_TRUE(Window->ImportQueryDataFileAction->isEnabled());
    EXPECT_TRUE(Window->SearchBtn->isEnabled());
    EXPECT_FALSE(Window->ProgressForm()->isVisible());
}

TEST_F(MutationExplorer, BadCoordinateFilesAreReportedByLineAndSendNothing)
{
    UseService("predict");
    Window->Edit1->setText("BRCA1");
    Import(CoordinateFile(2, "NP_1 2 k\nNP_1 3 K\n"));
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_EQ(
        Reports[0],
        (QStringList{"Oh no! A failure occurred when validating the mutation data input file:",
                     "Invalid data at line: 3", " ", "NP_1 2 k"}));
    Reports.clear();
    Import(CoordinateFile(0));
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_EQ(Reports[0][1], "Invalid data at line: 1");
    Chosen = Dir.filePath("missing.txt");
    Window->ImportQueryDataFileAction->trigger();
    // The two refused files above went to Reports, so the file that cannot be read is the first to
    // cause a message box.
    ASSERT_EQ(Boxes.shown.size(), 1);
    EXPECT_TRUE(Boxes.shown[0].startsWith(
        "Oh no! An error occurred when processing the input data file: "));
    EXPECT_TRUE(Server->RequestLines("POST ").isEmpty());
    EXPECT_EQ(Window->Edit1->text(), "BRCA1");
    EXPECT_TRUE(Window->ImportQueryDataFileAction->isEnabled());

    // A query file from the sequence explorer is checked by the cache, which lists its bad lines.
    Reports.clear();
    // The result of the cache's check comes later, through the event loop, so the test has to wait
    // before it reads the report.
    Window->ProcessQueryFile(CoordinateFile(1, "bad\n"));
    EXPECT_TRUE(WaitFor(
        [&] { return Window->RequestState() == TMutationExplorerForm::TRequestState::Idle; }));
    ASSERT_EQ(Reports.size(), 1);
    EXPECT_EQ(Reports[0], (QStringList{"Validation of the input file failed.",
                                       "The following lines are not formatted correctly:",
                                       "Line: 2           Value: bad"}));
    EXPECT_TRUE(Server->RequestLines("POST ").isEmpty());
}

TEST_F(MutationExplorer, CancellingTheCacheRemovesItsChunksAndSendsNothing)
{
    UseService("predict");
    // Long enough that the cache is still cutting chunks when Cancel is pressed.
    Chosen = CoordinateFile(300000);
    // Gives the test a temporary folder of its own. Chunk folders made by other programs or tests
    // running at the same time could otherwise change the listings compared below.
    const TOwnTempFolder own;
    const QDir temp(GetTempFolder());
    ASSERT_EQ(temp.absolutePath(), QDir(own.Path()).absolutePath());
    const QStringList before = temp.entryList({QStringLiteral("vexa-md-*")}, QDir::Dirs);
    Window->ImportQueryDataFileAction->trigger();
    // Called straight after the trigger, with no events processed in between, so the cache cannot
    // have reported its end to the window yet.
    Window->ProgressForm()->CancelButtonClick();
    EXPECT_TRUE(WaitFor(
        [&] { return Window->RequestState() == TMutationExplorerForm::TRequestState::Idle; }));
    EXPECT_EQ(Window->StatusText(), "Cleaned up cached data");
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();
    EXPECT_TRUE(Window->ImportQueryDataFileAction->isEnabled());
    EXPECT_TRUE(Window->Diagnoses().empty());
    Settle(300);
    // After the pause, an upload started in spite of the cancel would have reached the service and
    // be in its log.
    EXPECT_TRUE(Server->RequestLines("POST ").isEmpty());
    EXPECT_EQ(temp.entryList({QStringLiteral("vexa-md-*")}, QDir::Dirs), before)
        << "no chunk folder is left behind";

    // The next request is not taken for cancelled.
    Import(CoordinateFile(2));
    // A cancel flag left set by the request before would end this one early and leave the table
    // empty.
    EXPECT_EQ(Window->Diagnoses().size(), 2u);
    EXPECT_EQ(temp.entryList({QStringLiteral("vexa-md-*")}, QDir::Dirs), before)
        << "nor after a request";
}

TEST_F(MutationExplorer, PrecisionStopsAtItsBoundsAndCopyTakesTheWholeTable)
{
    UseService("predict");
    Import(CoordinateFile(3));
    ASSERT_EQ(Window->Diagnoses().size(), 3u);
    // Precision starts at 2, so 8 steps reach the limit of 10 and the others must do nothing. The
    // handler is called directly because triggering a disabled action has no effect, which would
    // hide a handler that runs past its bound.
    for (int i = 0; i < 12; ++i)
        Window->IncreasePrecisionActionExecute();
    EXPECT_EQ(Window->Precision(), 10);
    EXPECT_FALSE(Window->IncreasePrecisionAction->isEnabled());
    EXPECT_TRUE(Window->DecreasePrecisionAction->isEnabled());
    EXPECT_EQ(Window->PredictionsDrawGrid->item(2, 16)->text(), "98.0000000000  ");
    // The open detail view is formatted again together with the table.
    EXPECT_EQ(Window->DetailView()->DetailsDrawGrid->item(18, 2)->text(), "98.0000000000  ");
    for (int i = 0; i < 12; ++i)
        Window->DecreasePrecisionActionExecute();
    EXPECT_EQ(Window->Precision(), 0);
    EXPECT_FALSE(Window->DecreasePrecisionAction->isEnabled());
    EXPECT_EQ(Window->PredictionsDrawGrid->item(2, 16)->text(), "98  ");

    // A single cell is made current, to show that Copy does not limit itself to it.
    Window->PredictionsDrawGrid->setCurrentCell(2, 4);
    Window->CopyActionExecute();
    const QStringList lines = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines.size(), 4) << "the header and every record, whatever the selection";

    SaveAs = Dir.filePath("result.txt");
    Window->ExportCSVActionExecute();
    // The ending is added to the name given, not put in place of the one it has: result.txt
    // becomes result.txt.csv.
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("result.txt.csv")));
    // A workbook by the name the xls would take is not the one named.
    WriteFileBytes(Dir.filePath("result.xls"), "keep");
    // Swapping the ending of result.xlsx would give result.xls, the file just written. Its content
    // "keep" shows later whether it was touched.
    SaveAs = Dir.filePath("result.xlsx");
    {
        // While the workbook is written, a progress window says so.
        struct TWaitView : IPleaseWaitView
        {
            // Refers to the list in the test, because the view itself belongs to the export and is
            // gone before the check.
            QStringList &Seen;
            explicit TWaitView(QStringList &ASeen) : Seen(ASeen) {}
            void ShowWindow() override
            {
                // When the export opens its wait window, the top-level windows are searched for a
                // visible progress form, and its stage and current operation are noted as one
                // text. Noting nothing would mean the export ran without showing progress.
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (auto *form = qobject_cast<TMultiStageProgressForm *>(w))
                        if (form->isVisible())
                            Seen << form->OverallProgressGrid()->item(1, 1)->text() + " / " +
                                        form->CurrentOpProgressGrid()->item(0, 1)->text();
            }
            void HideWindow() override {}
            void SetCaption(const QString &) override {}
            void SetAction(const QString &) override {}
            void SetCancelShown(bool) override {}
            void ProcessMessages() override {}
        };
        QStringList seen;
        // From here on each wait window is a TWaitView. The factory holds a reference to seen, so
        // it is taken away again before seen goes out of scope.
        SetPleaseWaitViewFactory([&](TPleaseWait &, QObject *) {
            return std::unique_ptr<IPleaseWaitView>(new TWaitView(seen));
        });
        Window->ExportExcelActionExecute();
        SetPleaseWaitViewFactory({});
        EXPECT_EQ(seen, QStringList{"Exporting to Excel / Launching Excel Writer"});
    }
    // The workbook is written as .xls, under the name the save settled on
    // (and asked about): nothing else is replaced.
    EXPECT_TRUE(QFileInfo::exists(Dir.filePath("result.xlsx.xls")));
    EXPECT_EQ(ReadFileBytes(Dir.filePath("result.xls")), QByteArray("keep"));
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("result.xlsx")));
    EXPECT_TRUE(Boxes.shown.isEmpty()) << Boxes.shown.join('\n').toStdString();

    Window->ClearTableActionExecute();
    // Clearing the table also brings the precision back from 0 to its starting value.
    EXPECT_EQ(Window->Precision(), 2);
    Window->ExportExcelActionExecute();
    EXPECT_EQ(Boxes.shown, QStringList{"Oops! There is no data yet to export"});
}

TEST_F(MutationExplorer, BothTablesShowTheirHeadersWholeBeforeAnyData)
{
    for (QTableWidget *grid : {Window->PredictionsDrawGrid, Window->GeneSearchDrawGrid}) {
        // Widths are measured in the header's own font, since the cells may use another one.
        const QFontMetrics fm(grid->horizontalHeader()->font());
        QStringList cut;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (const QTableWidgetItem *header = grid->horizontalHeaderItem(c))
                if (grid->columnWidth(c) < fm.horizontalAdvance(header->text()))
                    cut << header->text();
        // All headers that are cut off are collected first, so a failure names every one of them
        // along with its table.
        EXPECT_EQ(cut.join(" | ").toStdString(), "") << grid->objectName().toStdString();
    }
}

TEST_F(MutationExplorer, ShowToolbarFirstChecksItselfThenHidesTheToolbar)
{
    // A child of a window that is not shown counts as not visible, so the toolbar checks need the
    // window on screen.
    Window->show();
    ASSERT_TRUE(Window->ToolBar1->isVisible());
    // The action starts unchecked although the toolbar is visible. The first trigger therefore
    // only brings the two into line, and from the second on the toolbar follows the check mark.
    EXPECT_FALSE(Window->ShowToolbarAction->isChecked());
    Window->ShowToolbarAction->trigger();
    EXPECT_TRUE(Window->ShowToolbarAction->isChecked());
    EXPECT_TRUE(Window->ToolBar1->isVisible());
    Window->ShowToolbarAction->trigger();
    EXPECT_FALSE(Window->ToolBar1->isVisible());
    Window->ShowToolbarAction->trigger();
    EXPECT_TRUE(Window->ToolBar1->isVisible());
    // The help and the sequence data explorer are a click away as well.
    for (QAction *action : {Window->HelpAction, Window->ShowSDEAction})
        EXPECT_TRUE(Window->ToolBar1->actions().contains(action)) << action->text().toStdString();
}

TEST_F(MutationExplorer, TheEntryFormOpensTheSearchOrTheFileRequest)
{
    TMdWelcomeForm form;
    ExpectImageButton(form.WizardBtn, "Wizard", QSize(90, 30));
    ExpectImageButton(form.FileBtn, "File", QSize(90, 30));
    ExpectImageButton(form.CancelBtn, "Cancel", QSize(90, 30));
    // The button's handler is called without running the dialog, so the test does not block; the
    // dialog's result is still set.
    form.DoInteractiveButtonClick();
    // This is the program's shared explorer, opened by the entry form, and not the fixture's
    // Window.
    TMutationExplorerForm *explorer = MutationExplorerForm();
    ASSERT_TRUE(explorer);
    EXPECT_TRUE(explorer->PageControl->isTabVisible(0));
    EXPECT_EQ(explorer->PageControl->currentWidget(), explorer->GeneSearchPage);
    EXPECT_EQ(form.result(), QDialog::Accepted);

    UseService("predict");
    // Set before the button is used, as the handler asks for the file at once and would otherwise
    // open a real dialog.
    explorer->ChooseQueryFile = [this] { return CoordinateFile(2); };
    TMdWelcomeForm second;
    second.LoadFileButtonClick();
    EXPECT_EQ(EnsureMutationExplorerForm(nullptr), explorer) << "one explorer";
    // The first tab, visible after the search route, is hidden when the explorer is opened for a
    // file.
    EXPECT_FALSE(explorer->PageControl->isTabVisible(0));
    EXPECT_TRUE(WaitFor([&] { return explorer->Diagnoses().size() == 2; }));
    EXPECT_TRUE(TMdWelcomeForm::FileHelpText().endsWith("\r\n\r\n      NP_000252   76   K"));
    // The fixture does not own this window. It must go before the test ends, because its
    // ChooseQueryFile captures the fixture.
    delete explorer;
}

} // namespace
