// The detail view opens a gene's alignment from the stand-in service as the
// main window's data, once per record, and only after the user lets the open
// data go.
#include "mutation/ui/MutationDetailViewForm.h"

#include "../app/MainStateTestSupport.h"
#include "LocalHttpServer.h"
#include "MutationTestSupport.h"
#include "explorers/SeqGridModel.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ui/MultiStageProgressForm.h"
#include "mutation/DrovaThreads.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

const char *ReplyLine =
    "chr17,7579472,x,y,rs1042522,+,NM_000546,215,C,G,NP_000537,72,R,P,u,v,0.125,w,z,"
    "1.5e3,Neutral,0.25,NA,Benign,0.5,q,Tolerated,0.75,a,b,c,12.5,d,e,f,g,h,i,j,98,-2,"
    "\"Benign, likely\",benign,tolerated";

class MutationDetailView : public MainStateFixture
{
protected:
    static void SetUpTestSuite()
    {
        Server = new TLocalHttpServer(QStringLiteral(VEXA_TEST_DATA_DIR "/mutation/service.py"));
    }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override
    {
        MainStateFixture::SetUp();
        if (!Server->Running())
            GTEST_SKIP() << "python3 could not start the stand-in service";
        Server->RequestLines("");
    }
    void UseService(const char *ACase) { UseDrovaService(Server->Base(ACase) + QLatin1Char('/')); }
    static void Downloaded(TMutationDetailViewForm &AView)
    {
        EXPECT_TRUE(WaitFor([&] { return !AView.Downloading(); }));
    }

    static TLocalHttpServer *Server;
    // Other tests download the same alignment at the same time.
    const TOwnTempFolder OwnTemp;
    TMutationDiagnosis Record{ParseReplyFields(SplitReplyLine(QString::fromLatin1(ReplyLine)))};
};

TLocalHttpServer *MutationDetailView::Server = nullptr;

TEST_F(MutationDetailView, TheAlignmentOfARecordIsDownloadedOnce)
{
    UseService("gene");
    TMutationDetailViewForm view;
    view.ShowDiagnosis(&Record);
    EXPECT_EQ(view.DetailsDrawGrid->item(9, 2)->text(), "NA  ") << "a missing p-value";
    EXPECT_EQ(view.AaPosition(), 72);
    view.GetAlignmentActionExecute();
    Downloaded(view);
    EXPECT_TRUE(Ports.Sink.shown.isEmpty()) << Ports.Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(Ports.Messages.isEmpty()) << Ports.Messages.join('\n').toStdString();
    EXPECT_EQ(Server->RequestLines("GET "),
              (QStringList{"/gene/Vexa-MD/searchForSeq.php?nmid=NM_000546",
                           "/gene/Vexa-MD/46SpeciesAlignments/NM_000546.vex"}));
    ASSERT_TRUE(State->HasActiveData());
    EXPECT_TRUE(view.AlignmentLoaded());
    // Kept in a folder of the window's own, which no other user can enter,
    // not under a name in the shared temporary folder that another could place first.
    const QString folder = view.DownloadFolder();
    EXPECT_EQ(State->DataFileName(), QDir(folder).filePath("NM_000546.vex"));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QDir::cleanPath(GetTempFolder()));
    EXPECT_EQ(QFile::permissions(folder) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_FALSE(QFile::exists(QDir(GetTempFolder()).filePath("NM_000546.vex")));

    // The same record selected again is only shown.
    view.ShowDiagnosis(&Record);
    view.GetAlignmentActionExecute();
    EXPECT_TRUE(Server->RequestLines("GET ").isEmpty());

    // Another record while the user keeps the open data loads nothing, and
    // the next Explore Alignment only shows what is open.
    TMutationDiagnosis other = Record;
    other.PeptideId = QStringLiteral("NP_000538");
    view.ShowDiagnosis(&other);
    view.GetAlignmentActionExecute();
    EXPECT_EQ(Ports.Questions.size(), 1);
    EXPECT_TRUE(Ports.Questions.value(0).startsWith("A file is already activated for analysis."));
    view.GetAlignmentActionExecute();
    EXPECT_TRUE(Server->RequestLines("GET ").isEmpty());
    EXPECT_TRUE(State->HasActiveData());
}

TEST_F(MutationDetailView, AGeneFromTheSearchOpensWithoutALookup)
{
    UseService("gene");
    TMutationDetailViewForm view;
    view.LoadGeneAlignment(QStringLiteral("NM_000546"), QStringLiteral("NP_000537"));
    Downloaded(view);
    EXPECT_EQ(Server->RequestLines("GET "),
              QStringList{"/gene/Vexa-MD/46SpeciesAlignments/NM_000546.vex"});
    EXPECT_TRUE(State->HasActiveData());
    EXPECT_TRUE(view.AlignmentLoaded());
    // An accession that could name a path or another address is refused before any request.
    EXPECT_THROW(view.LoadGeneAlignment(QStringLiteral("../NM_1"), QStringLiteral("NP_1")),
                 EVexaError);
    EXPECT_TRUE(Server->RequestLines("GET ").isEmpty());
}

// The sequence data explorer opens at the record's amino-acid site; a gene
// picked in the search opens at its first site, whatever record was shown.
TEST_F(MutationDetailView, TheExplorerOpensAtTheSiteOfInterest)
{
    UseService("gene");
    // The open data and the hook go before the explorer windows do.
    struct TExplorers
    {
        TVexaMainState &State;
        TSeqDataExplorerWindows Windows;
        explicit TExplorers(TVexaMainState &AState) : State(AState) { Windows.Install(); }
        ~TExplorers()
        {
            State.FreeActiveData();
            TDataOpenHooks hooks = DataOpenHooks();
            hooks.Explorers = nullptr;
            SetDataOpenHooks(hooks);
        }
    } explorers(*State);
    TMutationDiagnosis record = Record;
    record.AaPosition = 5;
    struct TCase
    {
        const char *Name;
        bool FromSearch;
        int Site;
    } cases[] = {{"a record", false, 5}, {"a gene from the search", true, 1}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        State->FreeActiveData();
        TMutationDetailViewForm view;
        view.ShowDiagnosis(&record);
        if (c.FromSearch)
            view.LoadGeneAlignment(QStringLiteral("NM_000546"), QStringLiteral("NP_000537"));
        else
            view.GetAlignmentActionExecute();
        Downloaded(view);
        TV_SeqDataExplorer *explorer = explorers.Windows.SeqDataExplorer();
        ASSERT_NE(explorer, nullptr) << Ports.Messages.join('\n').toStdString();
        EXPECT_EQ(explorer->windowTitle(), "Sequence Data Explorer: NP_000537/NM_000546");
        EXPECT_EQ(explorer->Model().SiteOfColumn(explorer->Grid()->CurrentCol()) + 1, c.Site);
    }
}

TEST_F(MutationDetailView, ALookupOrDownloadThatFailsIsShown)
{
    struct TCase
    {
        const char *Service;
        const char *Message;
    } cases[] = {
        {"empty",
         "Oh no! Failed to download the alignment file. Are you connected to the internet?"},
        {"genenoalign", "Oh no! An error occurred when downloading the alignment file: "},
        {"missing",
         "Oh no! An error occurred when retrieving the 46 species alignment: Could not download"},
        {"notxml", "Oh no! An error occurred when retrieving the 46 species alignment: "},
    };
    for (const TCase &c : cases) {
        UseService(c.Service);
        Ports.Sink.shown.clear();
        TMutationDetailViewForm view;
        view.ShowDiagnosis(&Record);
        view.GetAlignmentActionExecute();
        Downloaded(view);
        ASSERT_FALSE(Ports.Sink.shown.isEmpty()) << c.Service;
        EXPECT_TRUE(Ports.Sink.shown[0].startsWith(QLatin1String(c.Message)))
            << Ports.Sink.shown[0].toStdString();
        EXPECT_FALSE(State->HasActiveData()) << c.Service;
        EXPECT_FALSE(view.AlignmentLoaded()) << c.Service;
    }
}

TEST_F(MutationDetailView, AncestralInferencesGoToTheMainWindowWithTheirCaptions)
{
    UseService("gene");
    QStringList runs;
    TMutationDetailViewForm::SetAnalysisRunner(
        [&](const QString &AAction, const QString &ACaption) {
            runs << AAction + QLatin1Char('|') + ACaption;
        });
    TMutationDetailViewForm view;
    view.ShowDiagnosis(&Record);
    view.AncMLAction->trigger();
    Downloaded(view);
    view.AncParsimonyAction->trigger();
    EXPECT_EQ(runs, (QStringList{"AncestralSeqsMLAction|Infer Ancestral Seqs (ML)",
                                 "AncestralSeqsMPAction|Infer Ancestral Seqs (MP)"}));
    EXPECT_TRUE(State->HasActiveData()) << "the alignment is loaded first";
    EXPECT_TRUE(view.AncMLAction->isEnabled());
    EXPECT_TRUE(view.AncParsimonyAction->isEnabled());
    TMutationDetailViewForm::SetAnalysisRunner({});
    view.AncMLAction->trigger();
    ASSERT_FALSE(Ports.Sink.shown.isEmpty());
    EXPECT_TRUE(Ports.Sink.shown.last().startsWith(
        "Oh no! An error occurred when inferring ancestral sequences: "));
}

TEST_F(MutationDetailView, ADownloadRunsOnAWorkerThatStopEndsLeavingNothing)
{
    QStringList runs;
    TMutationDetailViewForm::SetAnalysisRunner(
        [&](const QString &AAction, const QString &) { runs << AAction; });
    // The lookup, then the alignment itself, never answered.
    for (const char *service : {"silent", "geneslowalign"}) {
        SCOPED_TRACE(service);
        UseService(service);
        TMutationDetailViewForm view;
        view.ShowDiagnosis(&Record);
        for (QAction *start : {view.GetAlignmentAction, view.AncMLAction}) {
            start->trigger();
            // The window answers at once and takes no second download.
            ASSERT_TRUE(view.Downloading());
            QStringList asked;
            EXPECT_TRUE(WaitFor(
                [&] {
                    // A request of the service before may still be logged.
                    asked << Server->RequestLines("GET ").filter(
                        QStringLiteral("/%1/").arg(service));
                    return asked.size() == (service[0] == 's' ? 1 : 2);
                },
                10000))
                << start->text().toStdString() << ": " << asked.join(' ').toStdString();
            EXPECT_TRUE(view.ProgressForm()->isVisible());
            EXPECT_FALSE(view.GetAlignmentAction->isEnabled());
            EXPECT_FALSE(view.AncestorsButton->isEnabled());
            EXPECT_FALSE(view.AncParsimonyAction->isEnabled());
            QElapsedTimer clock;
            clock.start();
            view.ProgressForm()->CancelButton()->click();
            Downloaded(view);
            EXPECT_LT(clock.elapsed(), 5000);
            EXPECT_FALSE(view.ProgressForm()->isVisible());
            EXPECT_TRUE(view.GetAlignmentAction->isEnabled());
            EXPECT_TRUE(view.AncMLAction->isEnabled());
            EXPECT_TRUE(Ports.Sink.shown.isEmpty()) << Ports.Sink.shown.join('\n').toStdString();
            EXPECT_FALSE(State->HasActiveData());
            EXPECT_FALSE(view.AlignmentLoaded());
            EXPECT_FALSE(QFile::exists(AlignmentDownloadPath("NM_000546", view.DownloadFolder())));
            view.ShowDiagnosis(&Record); // asks for the download again
        }
        // A window closed while its download runs stops it.
        view.GetAlignmentActionExecute();
        ASSERT_TRUE(view.Downloading());
    }
    EXPECT_TRUE(runs.isEmpty()) << "a stopped load runs no analysis";
    TMutationDetailViewForm::SetAnalysisRunner({});
}

} // namespace
