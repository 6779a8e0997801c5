// The sequence data explorer's statistics commands: the output form, the
// names the save dialog offers and the file it writes, and where the result
// goes.
#include "ExplorerTestSupport.h"
#include "FixedAnswers.h"
#include "SaveDialogDriver.h"

#include "explorers/SeqExplorerFiles.h"
#include "foundation/VexaWindowInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace {

// One coding domain spans all 12 sites, so codon statistics have whole codons to count. The two
// sequences differ at sites 5, 8 and 11, the third positions of their codons. Two used taxa are
// also the minimum for pair frequencies, which the failure test exploits by switching one off.
TSeqDataBuilder Coding()
{
    return TSeqDataBuilder(TSeqDataBuilder::Coding)
        .Taxon(QStringLiteral("one"), "ATGAAACCCGGG")
        .Taxon(QStringLiteral("two"), "ATGAAGCCAGGA")
        .Domain(QStringLiteral("gene"), 0, 11, true);
}

// The fixture with the dialogs and the editor replaced by recorders.
struct TStatsFixture : TExplorerWindowFixture
{
    // Receives the written files and is deleted together with the fixture.
    QTemporaryDir Dir;
    // Offered and Filters grow by one entry per save dialog, Titles by one per page sent to the
    // editor and Opened by one per file handed to the system, so their sizes serve as call counts.
    QStringList Offered, Filters, Titles, Opened;
    // Holds the latest editor page alone, since each new page replaces the one before.
    QStringList Lines;
    QString Typed; // what the user types; empty: the offered name

    TStatsFixture() : TExplorerWindowFixture(Coding(), false)
    {
        // Offered names are built from this one, so they start with "primates".
        SetActiveDataFileName(QStringLiteral("/data/primates.vex"));
        Window->AskSaveFileName = [this](QString &AName, const TSaveFileRequest &ARequest) {
            Offered << QFileInfo(AName).fileName();
            Filters << ARequest.Filter;
            // The folder of the offered path is dropped, which keeps the output inside Dir.
            // Returning true then counts as the user accepting the dialog.
            AName = Dir.filePath(Typed.isEmpty() ? QFileInfo(AName).fileName() : Typed);
            return true;
        };
        Window->OpenStringsInTextEditor = [this](const QStringList &ALines, const QString &ATitle) {
            Lines = ALines;
            Titles << ATitle;
        };
        Window->OpenDocument = [this](const QString &AFile) { Opened << AFile; };
    }
};

} // namespace

TEST(SeqExplorerFiles, ExtensionsAndFiltersOfTheExportTypes)
{
    using namespace SeqExplorerFiles;
    // Types 0 to 10 have an extension and a filter, with .nex shared by 0, 1 and 10. Type 11 lies
    // just past the end and yields empty strings for both.
    const struct
    {
        int Type;
        const char *Extension, *FilterStart;
    } cases[] = {{0, ".nex", "Paup-Nexus"},  {1, ".nex", "Paup-Nexus"},
                 {2, ".vex", "VEXA file"},   {3, ".fas", "Fasta file"},
                 {4, ".phy", "Phylip file"}, {5, ".xls", "Excel file"},
                 {6, ".xlsx", "Excel file"}, {7, ".ods", "Open/Libre Office file"},
                 {8, ".csv", "CSV file"},    {9, ".txt", "Text file"},
                 {10, ".nex", "Paup-Nexus"}, {11, "", ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(ExportFileExtension(c.Type), c.Extension) << c.Type;
        // Just the start of the filter is compared, as the file patterns follow the caption.
        EXPECT_EQ(ExportFileFilter(c.Type).left(int(strlen(c.FilterStart))), c.FilterStart)
            << c.Type;
        EXPECT_EQ(ExportFileFilter(c.Type).isEmpty(), c.Type > 10) << c.Type;
    }
    // This function replaces an existing extension and adds one where there is none: type 8 turns
    // .dat into .csv.
    EXPECT_EQ(WithExportExtension("/a/result.dat", 8), "/a/result.csv");
    EXPECT_EQ(WithExportExtension("result", 9), "result.txt");
    // Only the part after the last dot counts as the extension, so the earlier dot in the name
    // survives.
    EXPECT_EQ(WithExportExtension("x.Directional-Pair-Freqs.txt", 6),
              "x.Directional-Pair-Freqs.xlsx");
}

TEST(SeqExplorerStatistics, OutputFormsAreExclusive)
{
    TStatsFixture f;
    EXPECT_EQ(f.Window->GetStatsOutputFormat(), 9) << "a new explorer delivers to the text editor";
    EXPECT_TRUE(f.State.StatsInText);
    // Two forms are chosen in a row so that the second has an earlier choice to switch off.
    f.Action("ActionStatDispInXls")->trigger();
    f.Action("ActionStatDispInCsv")->trigger();
    EXPECT_EQ(f.Window->GetStatsOutputFormat(), 8);
    int checked = 0;
    // The menu marks and the state flags are counted separately, because both have to agree that
    // one form is chosen.
    for (const char *name : {"ActionStatDispInXls", "ActionStatDispInXl", "ActionStatDispInOds",
                             "ActionStatDispInCsv", "ActionStatDispInText"})
        checked += f.Action(name)->isChecked();
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(int(f.State.StatsInXls) + f.State.StatsInXlsx + f.State.StatsInOds +
                  f.State.StatsInCsv + f.State.StatsInText,
              1);
    EXPECT_TRUE(f.State.StatsInCsv);
    // "xlsx" sets the XLSX switch, "xls" the XLS one.
    f.Action("ActionStatDispInXls")->trigger();
    // The numbers are the export types of the extension table: 6 is .xlsx and 5 is .xls.
    EXPECT_TRUE(f.State.StatsInXlsx);
    EXPECT_EQ(f.Window->GetStatsOutputFormat(), 6);
    f.Action("ActionStatDispInXl")->trigger();
    EXPECT_TRUE(f.State.StatsInXls);
    EXPECT_EQ(f.Window->GetStatsOutputFormat(), 5);
}

TEST(SeqExplorerStatistics, ASpreadsheetOpensWhereTheSystemHasAProgramForXlsFiles)
{
    // Whether the file is opened depends on the .xls program alone, even for .ods and .csv output.
    // The last two rows have programs for the other extensions and still expect nothing to be
    // opened.
    const struct
    {
        const char *Form;
        bool XlsProgram, OthersProgram, Opened;
    } cases[] = {
        {"ActionStatDispInXls", true, false, true},  {"ActionStatDispInXl", true, false, true},
        {"ActionStatDispInOds", true, false, true},  {"ActionStatDispInCsv", true, false, true},
        {"ActionStatDispInOds", false, true, false}, {"ActionStatDispInXls", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Form) + (c.XlsProgram ? " with" : " without") +
                     " a program for .xls");
        TStatsFixture f;
        // Replaces the system lookup, so the result does not depend on what is installed on the
        // machine running the test.
        f.Window->HasProgramFor = [&](const QString &AExtension) {
            return AExtension == QLatin1String(".xls") ? c.XlsProgram : c.OthersProgram;
        };
        f.Action(c.Form)->trigger();
        f.Action("ActionNucComposition")->trigger();
        // The check must stop the test when no dialog appeared, because the first entry is read
        // next.
        ASSERT_EQ(f.Offered.size(), 1);
        const QString written = f.Dir.filePath(f.Offered.first());
        EXPECT_TRUE(QFileInfo(written).size() > 0) << "the file is written either way";
        // The path handed over is that of the file written, and it is handed over once.
        EXPECT_EQ(f.Opened, c.Opened ? QStringList{written} : QStringList());
    }
}

TEST(SeqExplorerStatistics, DefaultNamesTitlesAndFiles)
{
    TStatsFixture f;
    // The text form is the default, so these three commands each ask for a file name and also open
    // an editor page.
    f.Action("ActionDirectionalPairs")->trigger();
    f.Action("ActionUnidirectionalPairs")->trigger();
    f.Action("ActionCodonUsage")->trigger();
    EXPECT_EQ(f.Offered,
              (QStringList{"primatesDirectional-Pair-Freqs.txt",
                           "primates-Undirectional-Pair-Freqs.txt", "primates-Codon-Usage.txt"}));
    EXPECT_EQ(f.Titles,
              (QStringList{"Directional-Pair-Freqs", "Undirectional-Pair-Freqs", "Codon-Usage"}));
    EXPECT_TRUE(f.Filters.last().startsWith("Text file (*.txt)"));
    // The text is saved under the chosen name too.
    QFile saved(f.Dir.filePath("primates-Codon-Usage.txt"));
    // The first line of the saved file is compared with that of the last editor page, the codon
    // usage, to show that both received the same result.
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()).split('\n').first().trimmed(),
              f.Lines.first().trimmed());
    EXPECT_TRUE(f.Lines.join('\n').contains("Codons Used: All selected"))
        << f.Lines.join('\n').toStdString();
    f.Action("ActionNucComposition")->trigger();
    EXPECT_TRUE(f.Lines.join('\n').contains("Sites Used: All selected"));
    EXPECT_TRUE(f.Sink.shown.isEmpty()) << f.Sink.shown.join('\n').toStdString();

    // XLSX: the offered name ends in ".xlsx"; a typed ".dat" with CSV gets ".csv" added.
    f.Action("ActionStatDispInXls")->trigger();
    f.Action("ActionDirectionalPairs")->trigger();
    EXPECT_EQ(f.Offered.last(), "primatesDirectional-Pair-Freqs.xlsx");
    EXPECT_TRUE(QFileInfo(f.Dir.filePath("primatesDirectional-Pair-Freqs.xlsx")).size() > 0);
    f.Action("ActionStatDispInCsv")->trigger();
    // A typed name with a foreign extension keeps it and gets the form's own one added, giving
    // result.dat.csv. The extension helper tested above would have replaced .dat instead.
    f.Typed = "result.dat";
    f.Action("ActionNucComposition")->trigger();
    EXPECT_TRUE(QFileInfo::exists(f.Dir.filePath("result.dat.csv")));
    EXPECT_FALSE(QFileInfo::exists(f.Dir.filePath("result.dat")));
    // The four pages come from the commands run in text form; the XLSX and CSV exports added none.
    EXPECT_EQ(f.Titles.size(), 4) << "spreadsheet forms open no editor page";
}

TEST(SeqExplorerStatistics, FailuresAndCancelShowTheMessageAndWriteNothing)
{
    TStatsFixture f;
    // Cancelling the dialog computes nothing.
    f.Window->AskSaveFileName = [](QString &, const TSaveFileRequest &) { return false; };
    f.Action("ActionCodonUsage")->trigger();
    EXPECT_TRUE(f.Titles.isEmpty());
    EXPECT_TRUE(QDir(f.Dir.path()).isEmpty());
    // Pair frequencies need two used taxa.
    f.Window->AskSaveFileName = [&](QString &AName, const TSaveFileRequest &) {
        AName = f.Dir.filePath(QFileInfo(AName).fileName());
        return true;
    };
    // One used taxon is left, one short of a pair.
    f.Data->OtuInfos->Otu(1)->IsUsed = false;
    f.Action("ActionDirectionalPairs")->trigger();
    ASSERT_FALSE(f.Sink.shown.isEmpty());
    EXPECT_EQ(f.Sink.shown.last(), "Oh no! Unable to perform statistical analysis Error: You need "
                                   "to select at least two sequences.");
    // Without an output form.
    for (const char *name : {"ActionStatDispInXls", "ActionStatDispInXl", "ActionStatDispInOds",
                             "ActionStatDispInCsv", "ActionStatDispInText"})
        f.Action(name)->setChecked(false);
    f.Action("ActionNucComposition")->trigger();
    EXPECT_EQ(f.Sink.shown.last(),
              "Oh no! Unable to perform statistical analysis Error: Invalid export type");
    // No page was opened by the cancelled command or by the two failed ones.
    EXPECT_TRUE(f.Titles.isEmpty());
    // The developer-only items say they are not there yet.
    f.Action("ActionHomology")->trigger();
    EXPECT_EQ(f.Sink.shown.last(), "not yet implemented");
}

// The save dialog asks about the file the results go to, with the extension
// of the output form, and leaves the file of the name as typed alone.
TEST(SeqExplorerStatistics, TheSaveDialogAsksAboutTheFileWritten)
{
    TStatsFixture f;
    // The explorer's own save dialog, as a user meets it.
    TExplorerWindowFixture plain(Coding(), false);
    f.Window->AskSaveFileName = plain.Window->AskSaveFileName;
    const struct
    {
        // "t.xlsx" with the XLS form becomes "t.xlsx.xls": a related extension is not taken as the
        // right one.
        const char *Form, *Typed, *Written;
    } cases[] = {{"ActionStatDispInXl", "t.xlsx", "t.xlsx.xls"},
                 {"ActionStatDispInCsv", "r.dat", "r.dat.csv"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        // Both files exist beforehand, so a question about the wrong one would show up by its
        // name.
        for (const char *name : {c.Typed, c.Written}) {
            QFile old(f.Dir.filePath(QLatin1String(name)));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        f.Action(c.Form)->trigger();
        // Questions may arrive through the program's own prompt or as a box of the file dialog.
        // The two lists are joined, so exactly one question must appear, whichever way it comes.
        TFixedAnswers answers(TQuestionAnswer::Yes);
        // The driver has to be in place before the command starts, since the dialog holds up the
        // test until it is answered.
        TSaveDialogDriver driver({f.Dir.filePath(QLatin1String(c.Typed))});
        f.Action("ActionNucComposition")->trigger();
        EXPECT_EQ(answers.Asked + driver.Boxes,
                  QStringList{QLatin1String(c.Written) +
                              QStringLiteral(" already exists.\nDo you want to replace it?")});
        QFile typed(f.Dir.filePath(QLatin1String(c.Typed)));
        ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
        // The file under the name as typed still has its old content, so the results went to the
        // other one alone.
        EXPECT_EQ(typed.readAll(), "old");
        // The old content was three bytes long, so a larger file shows that it was replaced by the
        // results.
        EXPECT_GT(QFileInfo(f.Dir.filePath(QLatin1String(c.Written))).size(), 3);
    }
}
