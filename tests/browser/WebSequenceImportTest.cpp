// Sequences from web pages into the alignment explorer: the text tests, the
// naming, and whole imports from pages served on 127.0.0.1, compared with
// what Biopython reads from the same files written by EMBOSS seqret.
#include "browser/WebSequenceImport.h"
#include "FixedAnswers.h"
#include "WebPageTestSupport.h"
#include "app/WebDialogFiles.h"
#include "browser/ui/BrowserImportController.h"
#include "browser/ui/ChromiumBrowser.h"
#include "browser/ui/HtmlOptionsDialog.h"
#include "datamodel/Sequences.h"
#include "foundation/UserQuestions.h"

#include "../foundation/ScopedConfigFolder.h"
#include "LocalHttpServer.h"
#include "RecordingMessageSink.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A sequence reduced to what the tests compare. Equality lets whole vectors be compared in one
// check, and the stream operator below makes a mismatch readable.
struct TNamedSeq
{
    QString Name, Seq;
    bool operator==(const TNamedSeq &O) const { return Name == O.Name && Seq == O.Seq; }
};
// Lies in the same namespace as the type, so that GoogleTest finds it by argument lookup. Just the
// first 20 letters are printed, so a difference further on fails the test without being visible in
// the message.
std::ostream &operator<<(std::ostream &AOut, const TNamedSeq &ASeq)
{
    return AOut << ASeq.Name.toStdString() << ": " << ASeq.Seq.left(20).toStdString();
}

// An alignment explorer that records what it is given.
class TRecordingTarget : public IWebImportTarget
{
public:
    // Puts itself in place as the import target and keeps the one that was there, which the
    // destructor puts back. FPrevious is declared last, so the other members already have their
    // values when the object is registered.
    TRecordingTarget() : FPrevious(SetWebImportTarget(this)) {}
    ~TRecordingTarget() override { SetWebImportTarget(FPrevious); }
    bool IsAligning() const override { return Aligning; }
    void ShowSequencePage() override { ++SequencePageShown; }
    // HasData lets a test play an explorer that already holds data without adding sequences, which
    // keeps Seqs a plain record of what the import added.
    bool IsEmpty() const override { return Seqs.empty() && !HasData; }
    bool IsDNA() const override { return Dna; }
    // Writes the same flag that the tests preset, so reading Dna after an import shows whether the
    // import switched the data type.
    void SetIsDNA(bool AValue) override { Dna = AValue; }
    // Takes ownership: the name and the letters are noted and the sequence itself is destroyed on
    // return.
    void AddSequence(std::unique_ptr<TSequence> ASeq) override
    {
        Seqs.push_back({ASeq->SeqName, ASeq->SeqData()});
    }
    // The tests wait for this count to rise before they read Seqs, because imports that pass
    // through the browser finish later than the call that started them.
    void ShowWithData() override { ++Shown; }

    bool Aligning = false, HasData = false, Dna = true;
    int SequencePageShown = 0, Shown = 0;
    std::vector<TNamedSeq> Seqs;

private:
    IWebImportTarget *FPrevious;
};

// Empty lines are kept, and a text without a final line break gives no empty last line.
QStringList Lines(const char *AText)
{
    return QString::fromUtf8(AText).split(QLatin1Char('\n'));
}

// Builds a record without sequence letters, enough for the naming test, which reads names and
// nothing else.
std::unique_ptr<TSequence> Record(const char *AName, const char *ASpecies, const char *AGene = "")
{
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = QLatin1String(AName);
    seq->SpeciesName = QLatin1String(ASpecies);
    seq->GeneName = QLatin1String(AGene);
    return seq;
}

} // namespace

// Takes each text through the steps of an import: first the kind, then the data type, then the
// parser that the kind calls for.
TEST(WebSequenceText, KindsDataTypesAndRecords)
{
    const struct
    {
        const char *Text;
        TSequenceTextKind Kind;
        // 2 for nucleotides and 3 for proteins. In the row of kind None, this and the record count
        // are placeholders that no check reads.
        int DataType;
        int Records;
    } cases[] = {
        {">a\nACGTACGTAC\n>b\nACGTACGTTT", TSequenceTextKind::Fasta, 2, 2},
        // 9 of 10 letters are bases: still nucleotides; 8 of 10 are not.
        {">a\nACGTACGTAQ", TSequenceTextKind::Fasta, 2, 1},
        {">a\nACGTACGTQQ", TSequenceTextKind::Fasta, 3, 1},
        // Lines with "External link" are dropped, a name line among them.
        {">a\nMKLVVQQ\n>b External link\nExternal link here\n>c\nMKLVVQQ", TSequenceTextKind::Fasta,
         3, 2},
        {"LOCUS x\nDEFINITION one.\nORIGIN\n 1 acgtacgtac gtacgtacgt acgtacgtac gtacgtacgt "
         "acgtacgtac gtacgtacgt\n//\n"
         "LOCUS y\nDEFINITION two.\nORIGIN\n 1 acgtaagtac gtacgtacgt acgtacgtac gtacgtacgt "
         "acgtacgtac gtacgtacgt\n//",
         TSequenceTextKind::GenBank, 2, 2},
        // A record without ORIGIN gives no sequence; the last "//" still closes its record.
        {"LOCUS x\nDEFINITION one.\n//\nLOCUS y\nDEFINITION two.\nORIGIN\n 1 MKLVVQQEE\n//",
         TSequenceTextKind::GenBank, 3, 1},
        {"<html>no sequences</html>\nhere", TSequenceTextKind::None, 0, 0},
    };
    for (const auto &c : cases) {
        // One named list goes through all the steps, in the order in which they need each other's
        // result.
        QStringList lines = Lines(c.Text);
        ASSERT_EQ(SequenceTextKind(lines), c.Kind) << c.Text;
        // Text of no known kind has no parser, so the row ends once the kind is confirmed.
        if (c.Kind == TSequenceTextKind::None)
            continue;
        const bool fasta = c.Kind == TSequenceTextKind::Fasta;
        EXPECT_EQ(DetectSequenceDataType(lines, fasta), c.DataType) << c.Text;
        const TSequenceVector seqs = fasta ? ParseFastaText(lines) : ParseGenBankText(lines);
        EXPECT_EQ(int(seqs.size()), c.Records) << c.Text;
    }
}

// Covers the shortened species name, the joining of the four chosen words, and a reply that
// reports an error.
TEST(WebSequenceText, NamesComeFromTheChosenWords)
{
    EXPECT_EQ(SpeciesWithInitial(QStringLiteral("Homo sapiens")), QStringLiteral("H. sapiens"));
    // A name of one word has nothing to tell the initial from, so it stays whole; an empty one
    // stays empty.
    EXPECT_EQ(SpeciesWithInitial(QStringLiteral("Homo")), QStringLiteral("Homo"));
    EXPECT_EQ(SpeciesWithInitial(QString()), QString());
    // Four words are joined by three spaces, and a word without a value still keeps its space.
    // Species and gene give "P. troglodytes cox1" with two spaces after it, while Gorilla has no
    // gene and ends in three. A word that is no known field, such as "x-", is used as it stands,
    // and uids gives nothing here because the records have none.
    const struct
    {
        QStringList Words;
        bool Initial;
        QStringList Expected;
    } cases[] = {
        {{"species", "gene", "empty", "empty"},
         true,
         {"label", "P. troglodytes cox1  ", "Gorilla   "}},
        {{"species", "gene", "empty", "empty"},
         false,
         {"label", "Pan troglodytes cox1  ", "Gorilla   "}},
        // Nothing chosen: the records keep their own names.
        {{"empty", "empty", "empty", "empty"}, true, {"label", "pt", "gg"}},
        {{"uids", "x-", "empty", "species"},
         false,
         {"label", " x-  Pan troglodytes", " x-  Gorilla"}},
    };
    for (const auto &c : cases) {
        TSequenceVector seqs;
        // The first record takes the label in each of the rows, whatever words are chosen, so its
        // own species never shows in the expected names.
        seqs.push_back(Record("hs", "Homo sapiens"));
        seqs.push_back(Record("pt", "Pan troglodytes", "cox1"));
        seqs.push_back(Record("gg", "Gorilla"));
        TSequenceNameChoices choices;
        for (int i = 0; i < 4; ++i)
            choices.Words[i] = c.Words[i];
        choices.UseInitial = c.Initial;
        choices.Label = QStringLiteral("label");
        ApplySequenceNames(seqs, choices);
        QStringList names;
        for (const auto &s : seqs)
            names << s->SeqName;
        EXPECT_EQ(names, c.Expected) << c.Words.join(',').toStdString();
    }
    // A reply that carries a render error must throw, so that it cannot pass for a reply with
    // nothing chosen.
    TProcessMessage failed{QStringLiteral("visitdomproc-seqname-options-complete"), {}};
    SetRenderError(failed, QStringLiteral("missing"));
    EXPECT_THROW(SequenceNameChoicesFromReply(failed), EVexaError);
}

// Shared ground for the import tests: a recording explorer, message boxes that are collected, and
// questions answered by a preset value. GoogleTest builds a new fixture for each test, so no state
// passes from one to another.
class WebImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // browser and the dialog files.
        ASSERT_TRUE(EmbeddedBrowserPrepared);
        ASSERT_TRUE(TWebDialogFilesManager().CheckWebDialogFiles());
    }
    // Runs before the members are destroyed, so the shared dialog goes away while the recording
    // target is still in place.
    void TearDown() override { DestroySharedHtmlOptionsDialog(); }

    // Imports AText as the browser window's page text does.
    void Import(const char *AText)
    {
        // FASTA text is imported by the time this returns. GenBank text just opens the name page,
        // and its sequences follow when that page is answered.
        ImportSequencesFromLines(SharedHtmlOptionsDialog(), Lines(AText));
    }

    ScopedConfigFolder Config;
    RecordingMessageSink Sink;
    TRecordingTarget Target;
    TFixedAnswers Answers;
};

// Checks how the explorer's state and the user's answer decide an import: what is added, which
// data type remains, and which box or question appears.
TEST_F(WebImport, TheExplorersStateDecidesWhatIsAdded)
{
    const char dna[] = ">a\nACGTACGTAC\n>b\nACGTACGTTT";
    const char protein[] = ">p\nMKLVVQQEEWWR";
    // An empty explorer takes on the type of the text without asking. One with data asks first
    // when the types differ: No adds nothing, and Yes adds the sequences but leaves the explorer's
    // type, so protein goes into a DNA explorer that stays DNA. During an alignment the import
    // stops with a message. A message of "x" stands for exactly one box with any text.
    const struct
    {
        const char *Text;
        bool Aligning, HasData, Dna;
        TQuestionAnswer Answer;
        size_t Added;
        bool DnaAfter;
        const char *Message; // the box shown, or ""
    } cases[] = {
        {dna, false, false, false, TQuestionAnswer::Yes, 2, true, ""},
        {protein, false, false, true, TQuestionAnswer::Yes, 1, false, ""},
        {protein, false, true, true, TQuestionAnswer::No, 0, true, ""},
        {protein, false, true, true, TQuestionAnswer::Yes, 1, true, ""},
        {dna, false, true, false, TQuestionAnswer::No, 0, false, ""},
        {dna, true, false, true, TQuestionAnswer::Yes, 0, true,
         "Cannot import sequence data to Alignment Explorer while a sequence alignment is still in "
         "progress"},
        // Text that is no sequence data, and a record the reader refuses.
        {">bad\nAC1GT", false, false, true, TQuestionAnswer::Yes, 0, true, "x"},
        {">\nACGTACGTAC", false, false, true, TQuestionAnswer::Yes, 0, true, "x"},
    };
    // The rows share one fixture, so the explorer's state, the answer and both records are set
    // anew before each import.
    for (const auto &c : cases) {
        Target.Seqs.clear();
        Target.Aligning = c.Aligning;
        Target.HasData = c.HasData;
        Target.Dna = c.Dna;
        Answers.Answer = c.Answer;
        Answers.Asked.clear();
        Sink.shown.clear();
        Import(c.Text);
        EXPECT_EQ(Target.Seqs.size(), c.Added) << c.Text;
        EXPECT_EQ(Target.Dna, c.DnaAfter) << c.Text;
        // A question is expected just where there is data to clash with; a running alignment ends
        // the import before anything is asked.
        if (c.HasData && !c.Aligning)
            EXPECT_EQ(Answers.Asked.size(), 1) << c.Text;
        // The first letter is enough to tell the marker from a real text, because the real message
        // in the table begins with a capital C.
        if (*c.Message == 'x')
            EXPECT_EQ(Sink.shown.size(), 1) << c.Text;
        else if (*c.Message)
            EXPECT_EQ(Sink.shown, QStringList{QLatin1String(c.Message)});
        else
            EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    }
    // Asked is emptied on each pass, so this looks at the last row, where the explorer is empty
    // and there is nothing to ask.
    EXPECT_EQ(Answers.Asked.size(), 0);
}

// Goes through the name page twice with the same text, first cancelled and then accepted with its
// presets unchanged.
TEST_F(WebImport, GenBankRecordsWaitForTheNamePageAndACancelAddsNothing)
{
    // The first definition holds quotes and a closing script tag, because it becomes the preset
    // label and has to pass through the page and back unharmed.
    const char text[] =
        "LOCUS hs\nDEFINITION Homo sapiens \"cox1\" </script>.\nORIGIN\n 1 acgtacgtac\n//\n"
        "LOCUS pt\nDEFINITION Pan troglodytes.\nORIGIN\n 1 acgtacgtaa\n//";
    THtmlOptionsDialog *dialog = SharedHtmlOptionsDialog();
    bool loaded = false;
    // The connection stays for both passes, so the flag is cleared by hand before the second
    // import.
    QObject::connect(dialog, &THtmlOptionsDialog::PageLoaded, [&](bool) { loaded = true; });
    Import(text);
    ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
    EXPECT_TRUE(Target.Seqs.empty());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Input Sequence Label"));
    dialog->CancelButtonImgClick();
    // Leaves the event loop time to deliver a late reply, so that sequences added after the cancel
    // would be noticed.
    QTest::qWait(200);
    EXPECT_TRUE(Target.Seqs.empty());
    // The callback has to be gone after a cancel, otherwise a later reply could still complete the
    // abandoned import.
    EXPECT_FALSE(bool(dialog->ReplyCallback));

    loaded = false;
    Import(text);
    ASSERT_TRUE(WaitUntilTrue([&] { return loaded; }));
    dialog->OkButtonImgClick();
    // Waits for the explorer to be shown and not for a first sequence, so that the list is
    // complete when it is compared.
    ASSERT_TRUE(WaitUntilTrue([&] { return Target.Shown > 0; }));
    // The first takes the label, preset from its own name; the other keeps its name.
    ASSERT_EQ(Target.Seqs.size(), 2u);
    // The period that ends the definition stays in the name, and the letters are expected in
    // capitals although the ORIGIN line has them in lower case.
    EXPECT_EQ(Target.Seqs[0], (TNamedSeq{"Homo sapiens \"cox1\" </script>.", "ACGTACGTAC"}));
    EXPECT_EQ(Target.Seqs[1], (TNamedSeq{"Pan troglodytes.", "ACGTACGTAA"}));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

// Whole imports through the browser window from a server of the test's own.
class WebImportFromPages : public WebImport
{
protected:
    void SetUp() override
    {
        WebImport::SetUp();
        // Missing tools skip the tests instead of failing them. Leaving SetUp here means that the
        // server and the window are not created, which TearDown has to allow for.
        if (!QFileInfo(QStringLiteral("/usr/bin/seqret")).isExecutable())
            GTEST_SKIP() << "EMBOSS seqret is not installed (package emboss)";
        // Any result but 0 counts, so this covers an interpreter that cannot be started as well as
        // a failed import of the module.
        if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QStringLiteral("-c"), QStringLiteral("import Bio")}) != 0)
            GTEST_SKIP() << "Biopython is not installed (package python3-biopython)";
        ASSERT_TRUE(Folder.isValid());
        // Set before the server is started, because the script has to know which folder to serve
        // from its start.
        Config.Set("VEXA_SERVE_DIR", Folder.path());
        Server = std::make_unique<TLocalHttpServer>(
            QStringLiteral(VEXA_TEST_DATA_DIR "/browser/serve_folder.py"));
        ASSERT_TRUE(Server->Running());
        Window = NewChromiumBrowserOwned(TChromiumBrowser::BrowserMode, nullptr, true);
    }
    void TearDown() override
    {
        // The window goes first, while the server it loads from is still running. After a skipped
        // SetUp both pointers are null, and deleting or resetting them does nothing.
        delete Window;
        Server.reset();
        WebImport::TearDown();
    }
    // The input written by seqret in AFormat; false when seqret failed.
    bool Seqret(const QString &AInput, const QString &AFormat, const QString &AOutput)
    {
        // Writes into the served folder, so the browser and Biopython read the very same file.
        return QProcess::execute(QStringLiteral("/usr/bin/seqret"),
                                 {QStringLiteral("-sequence"), AInput, QStringLiteral("-osformat2"),
                                  AFormat, QStringLiteral("-outseq"), Folder.filePath(AOutput),
                                  QStringLiteral("-auto")}) == 0;
    }
    // Lets Biopython parse the file and print pairs of description and sequence as JSON. The
    // description is the whole header line and not just its first word. A failed or unfinished run
    // prints no valid JSON and gives an empty list, so callers must check for that.
    std::vector<TNamedSeq> Biopython(const QString &AFile, const QString &AFormat)
    {
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import json, sys\nfrom Bio import SeqIO\n"
                                     "print(json.dumps([[r.description, str(r.seq)] for r in "
                                     "SeqIO.parse(sys.argv[1], sys.argv[2])]))"),
                      Folder.filePath(AFile), AFormat});
        python.waitForFinished(60000);
        std::vector<TNamedSeq> seqs;
        for (const QJsonValue &r : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
            seqs.push_back({r.toArray()[0].toString(), r.toArray()[1].toString()});
        return seqs;
    }
    // Turns the load signal into a return value. Both flags start as false, so a page that does
    // not report back within the wait counts as failed.
    bool LoadPage(const QString &AName)
    {
        bool done = false, ok = false;
        // Connected before the page is requested, so that the signal cannot be missed.
        auto c = QObject::connect(Window, &TChromiumBrowser::PageLoaded, [&](bool AOk) {
            done = true;
            ok = AOk;
        });
        Window->GoToUrl(QUrl(Server->Base("files") + QLatin1Char('/') + AName));
        WaitUntilTrue([&] { return done; });
        // The lambda refers to local variables, so it must not outlive this call; the next page
        // load would otherwise write to a dead stack frame.
        QObject::disconnect(c);
        return ok;
    }

    QTemporaryDir Folder;
    std::unique_ptr<TLocalHttpServer> Server;
    TChromiumBrowser *Window = nullptr;
};

// Follows each file from seqret through the browser window into the explorer and compares the
// result with Biopython's reading of that file.
TEST_F(WebImportFromPages, SeqretFilesArriveAsBiopythonReadsThem)
{
    // The same two inputs in two formats. The types alternate, so from the second row on the
    // explorer, emptied each time, has to be switched from the type that the row before left
    // behind.
    const struct
    {
        const char *Input, *Format, *File, *BioFormat;
        bool Dna;
    } cases[] = {
        {"web_import_dna.fasta", "fasta", "dna.fasta", "fasta", true},
        {"web_import_protein.fasta", "fasta", "protein.fasta", "fasta", false},
        {"web_import_dna.fasta", "genbank", "dna.gb", "genbank", true},
        {"web_import_protein.fasta", "genbank", "protein.gb", "genbank", false},
    };
    THtmlOptionsDialog *dialog = SharedHtmlOptionsDialog();
    for (const auto &c : cases) {
        ASSERT_TRUE(Seqret(QStringLiteral(VEXA_TEST_DATA_DIR "/browser/") + QLatin1String(c.Input),
                           QLatin1String(c.Format), QLatin1String(c.File)));
        std::vector<TNamedSeq> expected =
            Biopython(QLatin1String(c.File), QLatin1String(c.BioFormat));
        // An empty list means that the reference reading failed, and comparing with it would say
        // nothing about the import.
        ASSERT_FALSE(expected.empty()) << c.File;
        const bool genbank = QLatin1String(c.Format) == QLatin1String("genbank");
        // GenBank definitions end with a period that the reader keeps in the name.
        if (genbank)
            for (TNamedSeq &s : expected)
                s.Name += QLatin1Char('.');
        Target.Seqs.clear();
        Target.Shown = 0;
        ASSERT_TRUE(LoadPage(QLatin1String(c.File))) << c.File;
        // Connected before the import starts, and with a new flag for each file, so that an
        // earlier load of the dialog is not taken for this one.
        bool loaded = false;
        auto connection =
            QObject::connect(dialog, &THtmlOptionsDialog::PageLoaded, [&](bool) { loaded = true; });
        Window->AddToAlignmentExecute();
        // Just the GenBank files stop at the name page. Accepting its presets leaves the records
        // with their own names, which is what the comparison expects.
        if (genbank) {
            ASSERT_TRUE(WaitUntilTrue([&] { return loaded; })) << c.File;
            dialog->OkButtonImgClick();
        }
        // The flag it writes to ends with this pass of the loop, while the dialog lives on.
        QObject::disconnect(connection);
        ASSERT_TRUE(WaitUntilTrue([&] { return Target.Shown > 0; }))
            << c.File << Sink.shown.join('\n').toStdString();
        std::vector<TNamedSeq> got = Target.Seqs;
        // Sequences compare without letter case: GenBank ORIGIN lines are lower case.
        for (TNamedSeq &s : got)
            s.Seq = s.Seq.toUpper();
        for (TNamedSeq &s : expected)
            s.Seq = s.Seq.toUpper();
        EXPECT_EQ(got, expected) << c.File;
        EXPECT_EQ(Target.Dna, c.Dna) << c.File;
        Target.HasData = false;
    }
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
}

// A page that loads but holds no sequences and an address that does not exist must end in the same
// message, with nothing added.
TEST_F(WebImportFromPages, PagesWithoutSequencesAndFailedDownloadsSaySoAndAddNothing)
{
    QFile page(Folder.filePath(QStringLiteral("nothing.html")));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write("<html><body><h1>Search results</h1><p>No items found.</p></body></html>");
    // Closed before the page is requested, so that the buffered text is on disk when the server
    // reads it.
    page.close();
    for (const char *name : {"nothing.html", "missing/dna.fasta"}) {
        // Cleared on each pass, or the wait below would be satisfied at once by the message of the
        // page before.
        Sink.shown.clear();
        // The result is ignored on purpose: the second address names a folder that was not
        // created, and the import is tried on whatever the window then shows.
        LoadPage(QLatin1String(name));
        Window->AddToAlignmentExecute();
        ASSERT_TRUE(WaitUntilTrue([&] { return !Sink.shown.isEmpty(); })) << name;
        EXPECT_EQ(Sink.shown, QStringList{NoSequenceDataMessage()}) << name;
        EXPECT_TRUE(Target.Seqs.empty());
    }
}
