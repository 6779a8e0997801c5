#include "likelihood/output/EpOutput.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ExcelWrite.h"
#include "foundation/TextFileIO.h"
#include "foundation/WorkbookModel.h"
#include "likelihood/EpThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QStringList Names = {QStringLiteral("focal"), QStringLiteral("a"), QStringLiteral("b"),
                           QStringLiteral("c"), QStringLiteral("d")};
// Runs parallel to Names: entry i is the sequence of taxon i. Each has 20 sites, and the tests
// below count on that: 20 site lines in the text, 21 spreadsheet rows with the header.
const QStringList Seqs = {
    QStringLiteral("ACGTACGTTAGCATGCAAGT"), QStringLiteral("ACGTACGATAGCATCCAAGT"),
    QStringLiteral("ACGTTCGATTGCATCCAGGT"), QStringLiteral("ACTATCGATTGAGTCGAGGA"),
    QStringLiteral("TCTATGGATTGAGTCGTGGA")};

// The record of an evolutionary-probability run on five taxa under K2P.
std::unique_ptr<TAnalysisInfo> EpInfo(const QString &ANewick)
{
    auto info = std::make_unique<TAnalysisInfo>();
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->Clear();
    info->MyDistPack->AddType(gdOneNuc);
    info->MyDistPack->AddType(gdKimura2para);
    info->MyTreePack = std::make_unique<TTreePack>();
    info->MyTreePack->AddType(ttUserTree);
    info->MyMLSeqs = std::make_unique<QStringList>(Seqs);
    info->MyTaxaNames = std::make_unique<QStringList>(Names);
    info->NoOfSeqs = int(Names.size());
    info->NoOfSites = int(Seqs[0].size());
    info->SetMyOriTreeList(std::make_unique<TTreeList>());
    // A fatal gtest assertion needs a function returning void, so a failed import is only recorded
    // here and the record is still returned.
    EXPECT_TRUE(info->MyOriTreeList()->ImportFromNewick(ANewick, info->MyTaxaNames.get(), false));
    return info;
}

// Two branches meet at the outermost level, which makes the tree rooted. Every tip lies 0.3 from
// the root, for example focal at 0.1 + 0.1 + 0.1 and c at 0.1 + 0.2.
const QString Rooted = QStringLiteral("(((focal:0.1,a:0.1):0.1,b:0.2):0.1,(c:0.1,d:0.1):0.2);");

// Returns the thread object after its run has ended, so callers can read its results without
// locking. The caller owns it.
std::unique_ptr<TEpThread> FinishedRun(const QString &ANewick, bool AStop = false)
{
    auto thread = std::make_unique<TEpThread>(EpInfo(ANewick));
    // The caller still reads the results after the run, so the thread object must not delete
    // itself when it ends.
    thread->FreeOnTerminate = false;
    // Requested before Start, so the stop is already pending when the calculation begins and the
    // outcome doesn't depend on timing.
    if (AStop)
        thread->RequestTermination();
    thread->Start();
    thread->wait();
    // Handles the events queued for the calling thread during the run, since no event loop is
    // running here to deliver them.
    QCoreApplication::processEvents();
    return thread;
}

// Answers the format dialog with a fixed choice and records the rest.
struct TRecordingUser : IEpOutputUser
{
    TExportType Type = EXNoChoice;
    QString Path;
    int Prompts = 0;
    QStringList EditorLines;
    QString EditorTitle;
    QStringList Opened;
    QStringList Errors;

    // AFileName works both ways: it arrives holding the suggested name, which is checked, and
    // leaves holding the path the test has chosen.
    TExportType PromptUserForOutputFormat(QString &AFileName) override
    {
        ++Prompts;
        EXPECT_EQ(AFileName, QLatin1String("Evolutionary_Probabilities"));
        AFileName = Path;
        return Type;
    }
    void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override
    {
        EditorLines = ALines;
        EditorTitle = ATitle;
    }
    void OpenFile(const QString &AFileName) override { Opened << AFileName; }
    void ShowError(const QString &AMessage) override { Errors << AMessage; }
};

} // namespace

TEST(EpOutputTest, TextTableHasAHeaderAndOneLinePerSite)
{
    // Indexed by state, then by site: four states with three sites each. The table turns this
    // round, so the line for site 1 takes the first number of each row: 0.1, 0.2, 0.3, 0.4.
    const std::vector<std::vector<double>> values = {
        {0.1, 0.25, 1.0}, {0.2, 0.25, 0.0}, {0.3, 0.25, 0.0}, {0.4, 0.25, 0.0}};
    const QStringList names = {QStringLiteral("A*"), QStringLiteral("C"), QStringLiteral("G"),
                               QStringLiteral("T")};
    // The star on "A*" is dropped in the text header. Names but the last are padded to 10
    // characters, the width of a value such as 0.10000000, so the columns line up.
    EXPECT_EQ(EpTextTable(values, names, 3),
              (QStringList{QStringLiteral("site\tA         \tC         \tG         \tT"),
                           QStringLiteral("1\t0.10000000\t0.20000000\t0.30000000\t0.40000000"),
                           QStringLiteral("2\t0.25000000\t0.25000000\t0.25000000\t0.25000000"),
                           QStringLiteral("3\t1.00000000\t0.00000000\t0.00000000\t0.00000000")}));
}

TEST(EpOutputTest, FinishedRunIsWrittenInTheChosenFormat)
{
    const auto thread = FinishedRun(Rooted);
    ASSERT_EQ(thread->ReturnValue(), 0) << thread->ExceptionMessage().toStdString();
    ASSERT_TRUE(thread->IsSuccess()) << thread->Log().join(QLatin1Char('\n')).toStdString();
    // One row of values for each nucleotide.
    ASSERT_EQ(thread->EpValues().size(), 4u);
    QTemporaryDir dir;
    // Files stay in the directory from one case to the next, so each case that writes needs a name
    // not used before it. That is why the display cases use "shown" and "ep2": ep.csv and ep.xlsx
    // already exist by then. An extension is added where the name has none, while "ep.txt" stays
    // as it is.
    const struct
    {
        TExportType Type;
        const char *Name;
        const char *File; // the file that must exist afterwards, or ""
        bool Editor, Opened;
    } cases[] = {
        {EXNoChoice, "ep", "", false, false},
        {EXTextFile, "", "", false, false},
        {EXTextDisplay, "ep", "", true, false},
        {EXTextFile, "ep.txt", "ep.txt", false, false},
        {EXCsvFile, "ep", "ep.csv", false, false},
        {EXCsvDisplay, "shown", "shown.csv", false, true},
        {EXXlsxFile, "ep", "ep.xlsx", false, false},
        {EXXlsxDisplay, "ep2", "ep2.xlsx", false, true},
        {EXXlsFile, "ep", "ep.xls", false, false},
        {EXOdsFile, "ep", "ep.ods", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " type " + std::to_string(int(c.Type)));
        const QStringList before = QDir(dir.path()).entryList(QDir::Files);
        TRecordingUser user;
        user.Type = c.Type;
        // An empty Name stands for a path of white space only, which must count as no file chosen
        // even though a format was picked.
        user.Path = *c.Name ? dir.filePath(QLatin1String(c.Name)) : QStringLiteral(" \t");
        TEpThreadTerminator().OnThreadDone(*thread, user);
        EXPECT_EQ(user.Prompts, 1);
        EXPECT_TRUE(user.Errors.isEmpty()) << user.Errors.join(QLatin1Char('\n')).toStdString();
        QStringList added = QDir(dir.path()).entryList(QDir::Files);
        for (const QString &name : before)
            added.removeAll(name);
        // Compares the whole list of new files, so a stray extra file fails the case too.
        EXPECT_EQ(added, *c.File ? QStringList{QLatin1String(c.File)} : QStringList());
        EXPECT_EQ(!user.EditorLines.isEmpty(), c.Editor);
        EXPECT_EQ(user.Opened.size(), c.Opened ? 1 : 0);
        if (c.Opened && !user.Opened.isEmpty()) {
            EXPECT_EQ(QFileInfo(user.Opened[0]).fileName(), QLatin1String(c.File));
        }
        if (c.Editor) {
            EXPECT_EQ(user.EditorTitle, QLatin1String("Evolutionary Probabilities"));
            ASSERT_GE(user.EditorLines.size(), 22);
            EXPECT_TRUE(user.EditorLines[0].startsWith(QLatin1String("site\tA")));
            EXPECT_TRUE(user.EditorLines[20].startsWith(QLatin1String("20\t")));
            EXPECT_EQ(user.EditorLines[21], QString());
            // The caption follows the table and names the model the trees were fitted under.
            const QString caption = user.EditorLines.mid(22).join(QLatin1Char(' '));
            EXPECT_TRUE(caption.contains(QLatin1String("Evolutionary probabilities")))
                << caption.toStdString();
            EXPECT_TRUE(
                caption.contains(QLatin1String("under the Kimura (1980) 2-parameter model")))
                << caption.toStdString();
        }
    }
    // The saved text is what the editor shows.
    TRecordingUser shown;
    shown.Type = EXTextDisplay;
    shown.Path = QStringLiteral("ep");
    TEpThreadTerminator().OnThreadDone(*thread, shown);
    // Reads the ep.txt that the text file case in the loop above has written.
    EXPECT_EQ(ReadTextFileLines(dir.filePath(QStringLiteral("ep.txt"))), shown.EditorLines);
}

TEST(EpOutputTest, SpreadsheetHoldsTheTableAndAGreyDisclaimer)
{
    const auto thread = FinishedRun(Rooted);
    ASSERT_TRUE(thread->IsSuccess());
    // Only the second line begins with "Disclaimer:". The third has the word further in and must
    // keep the plain style.
    const QStringList caption = {QStringLiteral("Evolutionary probabilities"),
                                 QStringLiteral("Disclaimer: x"),
                                 QStringLiteral("See the Disclaimer: y")};
    const auto writer = GetEpSpreadsheet(*thread, caption);
    const TWorkbook &book = writer->Workbook();
    ASSERT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.Sheet(0).Name(), QLatin1String("Evolutionary Probabilities"));
    EXPECT_EQ(book.Sheet(1).Name(), QLatin1String("Caption"));
    const TWorksheet &table = book.Sheet(0);
    ASSERT_EQ(table.RowCount(), 21);
    EXPECT_EQ(table.TextOf(*table.Cell(0, 0)), QLatin1String("site"));
    // The full state names, the focal species' own state marked.
    QString header;
    for (int j = 1; j <= 4; ++j)
        header += table.TextOf(*table.Cell(0, j)) + QLatin1Char(' ');
    // Count the stars before the next check, because remove changes header in place. Unlike the
    // text table, the spreadsheet keeps the mark.
    EXPECT_EQ(header.count(QLatin1Char('*')), 1);
    EXPECT_EQ(header.remove(QLatin1Char('*')), QLatin1String("A C G T "));
    EXPECT_EQ(table.Cell(20, 0)->Number, 20.0);
    // Row 1 is the first site and column 3 the third state, G, because row 0 and column 0 hold the
    // headings. The same value sits at state 2, site 0 in the thread's results.
    EXPECT_DOUBLE_EQ(table.Cell(1, 3)->Number, thread->EpValues()[2][0]);
    const TWorksheet &captionSheet = book.Sheet(1);
    ASSERT_EQ(captionSheet.RowCount(), 3);
    const TCellStyle &plain = book.Style(captionSheet.Cell(0, 0)->Style);
    const TCellStyle &grey = book.Style(captionSheet.Cell(1, 0)->Style);
    const TCellStyle &inside = book.Style(captionSheet.Cell(2, 0)->Style);
    EXPECT_EQ(grey.FontSize, 8);
    EXPECT_EQ(grey.FontColor, 0x646464u);
    EXPECT_TRUE(grey.Wrap);
    for (const TCellStyle *s : {&plain, &inside}) {
        EXPECT_EQ(s->FontSize, 0);
        EXPECT_EQ(s->FontColor, TCellStyle().FontColor);
        EXPECT_TRUE(s->Wrap);
    }
    EXPECT_EQ(writer->ColumnWidth(1, 0), 100.0);
    EXPECT_EQ(writer->ColumnWidth(1, 1), 100.0);
}

TEST(EpOutputTest, FailedOrStoppedRunsWriteNothing)
{
    QTemporaryDir dir;
    const struct
    {
        const char *Name;
        // Three branches at the outermost level make the first tree unrooted, so the calculation
        // refuses it. The second case has a usable tree and fails only through the stop.
        QString Tree;
        bool Stop;
        const char *Error; // "" : nothing shown
    } cases[] = {
        {"unrooted tree", QStringLiteral("((focal,a),b,(c,d));"), false,
         "Oh no! An error occurred in the EP calculation: EP calculation returned false: An error "
         "occurred while "
         "calculating EP values: EP calculation requires a rooted tree but the input tree is not "
         "rooted\n"},
        {"stopped", Rooted, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        const auto thread = FinishedRun(c.Tree, c.Stop);
        EXPECT_FALSE(thread->IsSuccess());
        EXPECT_TRUE(thread->EpValues().empty());
        TRecordingUser user;
        user.Type = EXTextFile;
        user.Path = dir.filePath(QStringLiteral("ep.txt"));
        TEpThreadTerminator().OnThreadDone(*thread, user);
        // A run without results must not even ask for a format. An error is shown once with its
        // full text, while a stop stays silent.
        EXPECT_EQ(user.Prompts, 0);
        EXPECT_EQ(user.Errors, *c.Error ? QStringList{QString::fromUtf8(c.Error)} : QStringList());
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST(EpOutputTest, FileThatCannotBeWrittenIsReportedAndNothingIsLeft)
{
    const auto thread = FinishedRun(Rooted);
    ASSERT_TRUE(thread->IsSuccess());
    QTemporaryDir dir;
    for (const TExportType type : {EXTextFile, EXXlsxFile}) {
        TRecordingUser user;
        user.Type = type;
        // The directory "missing" is never created, so the file can't be opened for writing.
        user.Path = dir.filePath(QStringLiteral("missing/ep.txt"));
        TEpThreadTerminator().OnThreadDone(*thread, user);
        ASSERT_EQ(user.Errors.size(), 1);
        EXPECT_TRUE(user.Errors[0].startsWith(
            QLatin1String("Oh no! An error occurred in the EP calculation: ")));
        // Lists directories as well as files, so creating "missing" on the way would also fail the
        // test.
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }
}
