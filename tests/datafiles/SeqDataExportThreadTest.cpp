// The export options by name and the export thread over the data set's
// export routine.

#include "datafiles/ExportSeqDataThread.h"
#include "datamodel/InputSeqData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"

#include "../datamodel/SeqDataBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(SeqExportOptionsTest, FormatsByName)
{
    const struct
    {
        const char *name;
        TExportFormat format;
    } cases[] = {
        {"fasta", efFasta},
        {"FASTA", efFasta},
        {"Nexus (PAUP 4.0)", efNexusPaup4},
        {"nexus (paup 3.0/macclade)", efNexusPaup3},
        {"VEXA", efVexa},
        {"Phylip 3.0", efPhylip},
        {"Excel Workbook (.xls all versions)", efXls},
        {"Excel Workbook (.xlsx 2007+)", efXlsx},
        {"Open/Libre Office Workbook (.ods)", efOds},
        {"CSV (Comma Separated Values)", efCsv},
        {"Text", efText},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SeqExportFormatFromName(QString::fromUtf8(c.name)), c.format) << c.name;
        // The round trip checks that the name given out for a format is one the lookup accepts and
        // leads back to the same format.
        EXPECT_EQ(SeqExportFormatFromName(SeqExportFormatName(c.format)), c.format);
    }
    try {
        // Part of a name is not enough: "Nexus" begins two of the names above and must be refused
        // instead of resolved to one of them.
        SeqExportFormatFromName(QStringLiteral("Nexus"));
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Invalid export format: Nexus"));
    }
}

// The format flags: the native one on a new record, then only the chosen
// format's (none for text); choosing the current format changes nothing.
TEST(SeqExportOptionsTest, OneFormatFlagFollowsTheFormat)
{
    // Turns the nine flags into one string in the order of the array, so a single comparison also
    // shows a flag that should be off. "001000000" is IsVexa alone, the third place.
    const auto flags = [](const TSeqExportOptions &O) {
        const bool all[] = {O.IsNexusPaup4, O.IsNexusPaup3, O.IsVexa, O.IsFasta, O.IsPhylip,
                            O.IsXls,        O.IsXlsx,       O.IsOds,  O.IsCsv};
        QString set;
        for (bool b : all)
            set += b ? QLatin1Char('1') : QLatin1Char('0');
        return set;
    };
    TSeqExportOptions options;
    EXPECT_EQ(options.ExportFormat, efVexa);
    EXPECT_EQ(flags(options), "001000000");
    EXPECT_TRUE(options.IsInterleaved);
    EXPECT_TRUE(options.IncludeHighlightedSites && options.IncludeUnhighlightedSites);
    // Two changes in a row show that the flag of the format left behind is cleared: only the
    // seventh place, xlsx, stays set.
    options.SetExportFormat(efOds);
    options.SetExportFormat(efXlsx);
    EXPECT_EQ(options.ExportFormat, efXlsx);
    EXPECT_EQ(flags(options), "000000100");
    EXPECT_TRUE(options.IsSpreadsheetFormat());
    options.IsFasta = true; // only a change of format resets the flags
    // Same format again, so the hand-set fourth flag survives beside the seventh: "000100100".
    options.SetExportFormat(efXlsx);
    EXPECT_EQ(flags(options), "000100100");
    options.SetExportFormat(efText);
    EXPECT_EQ(flags(options), "000000000");
    EXPECT_FALSE(options.IsSpreadsheetFormat());
}

class ExportThreadTest : public ::testing::Test
{
protected:
    // Two sequences of ten sites that differ at the fifth, A against T. The fixture owns the data
    // and outlives the threads that the tests build over it.
    std::unique_ptr<TD_InputSeqData> Data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                                .Taxon(QStringLiteral("a"), "ACGTACGTAC")
                                                .Taxon(QStringLiteral("b"), "ACGTTCGTAC")
                                                .Build();
    QTemporaryDir Dir;

    // Makes a new record for each thread, which receives it as a unique_ptr.
    std::unique_ptr<TSeqExportOptions> Options(TExportFormat AFormat)
    {
        auto options = std::make_unique<TSeqExportOptions>();
        options->SetExportFormat(AFormat);
        return options;
    }
};

TEST_F(ExportThreadTest, WritesTextAndLeavesWorkbooksToTheCaller)
{
    const QString fasta = Dir.filePath(QStringLiteral("out.fas"));
    QStringList lines;
    {
        // The inner scope destroys this thread before the checks below, which therefore see what
        // it leaves behind: the finished file and a data set without a progress callback.
        TExportSeqDataThread thread(*Data, Options(efFasta), fasta, lines);
        EXPECT_EQ(thread.ExcelWrite(), nullptr);
        thread.Start();
        // Waits for the run to end before its result and messages are read.
        thread.wait();
        EXPECT_TRUE(thread.IsSuccess()) << thread.Messages().join('\n').toStdString();
    }
    QFile f(fasta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(">a"));
    EXPECT_FALSE(Data->OnProgress);

    const QString csv = Dir.filePath(QStringLiteral("out.csv"));
    TExportSeqDataThread sheet(*Data, Options(efCsv), csv, lines);
    ASSERT_NE(sheet.ExcelWrite(), nullptr);
    sheet.Start();
    sheet.wait();
    EXPECT_TRUE(sheet.IsSuccess());
    // CSV counts as a workbook here. The run succeeds without creating a file, and the content is
    // left in the ExcelWrite object for the caller to save.
    EXPECT_FALSE(sheet.Options().SaveWorkbookInExport);
    EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(ExportThreadTest, StopEndsWithTheMessageAndKeepsTheOldFile)
{
    const QString target = Dir.filePath(QStringLiteral("out.fas"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Known content in the target, so the test can tell an untouched file from one that was
        // emptied or partly written.
        f.write("earlier");
    }
    QStringList lines;
    TExportSeqDataThread thread(*Data, Options(efFasta), target, lines);
    // Returning true asks for a stop, here at the first progress report whatever its percentage.
    thread.SetOnProgress([](int) { return true; });
    thread.Start();
    thread.wait();
    EXPECT_FALSE(thread.IsSuccess());
    EXPECT_TRUE(thread.Canceled());
    EXPECT_EQ(thread.Messages(), QStringList{QStringLiteral("Aborting sequence data export")});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    // One file in the folder means that the stopped export left no partial or temporary file
    // beside the target.
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
}
