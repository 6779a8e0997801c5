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
        TSeqExportOptions::TFormat format;
    } cases[] = {
        {"fasta", TSeqExportOptions::Fasta},
        {"FASTA", TSeqExportOptions::Fasta},
        {"Nexus (PAUP 4.0)", TSeqExportOptions::NexusTaxaAndCharacters},
        {"nexus (paup 3.0/macclade)", TSeqExportOptions::NexusDataBlock},
        {"VEXA", TSeqExportOptions::Native},
        {"Phylip 3.0", TSeqExportOptions::Phylip},
        {"Excel Workbook (.xls all versions)", TSeqExportOptions::Xls},
        {"Excel Workbook (.xlsx 2007+)", TSeqExportOptions::Xlsx},
        {"Open/Libre Office Workbook (.ods)", TSeqExportOptions::Ods},
        {"CSV (Comma Separated Values)", TSeqExportOptions::Csv},
        {"Text", TSeqExportOptions::Text},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SeqExportFormatFromName(QString::fromUtf8(c.name)), c.format) << c.name;
        EXPECT_EQ(SeqExportFormatFromName(SeqExportFormatName(c.format)), c.format);
    }
    try {
        SeqExportFormatFromName(QStringLiteral("Nexus"));
        FAIL();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Invalid export format: Nexus"));
    }
    TSeqExportOptions options;
    SetExportFormat(options, TSeqExportOptions::Ods);
    SetExportFormat(options, TSeqExportOptions::Xlsx);
    EXPECT_EQ(options.Format, TSeqExportOptions::Xlsx);
    EXPECT_TRUE(options.IsSpreadsheet());
}

class ExportThreadTest : public ::testing::Test
{
protected:
    std::unique_ptr<TD_InputSeqData> Data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                                                .Taxon(QStringLiteral("a"), "ACGTACGTAC")
                                                .Taxon(QStringLiteral("b"), "ACGTTCGTAC")
                                                .Build();
    QTemporaryDir Dir;

    std::unique_ptr<TSeqExportOptions> Options(TSeqExportOptions::TFormat AFormat)
    {
        auto options = std::make_unique<TSeqExportOptions>();
        options->Format = AFormat;
        return options;
    }
};

TEST_F(ExportThreadTest, WritesTextAndLeavesWorkbooksToTheCaller)
{
    const QString fasta = Dir.filePath(QStringLiteral("out.fas"));
    QStringList lines;
    {
        TExportSeqDataThread thread(*Data, Options(TSeqExportOptions::Fasta), fasta, lines);
        EXPECT_EQ(thread.ExcelWrite(), nullptr);
        thread.Start();
        thread.wait();
        EXPECT_TRUE(thread.IsSuccess()) << thread.Messages().join('\n').toStdString();
    }
    QFile f(fasta);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().startsWith(">a"));
    EXPECT_FALSE(Data->OnProgress);

    const QString csv = Dir.filePath(QStringLiteral("out.csv"));
    TExportSeqDataThread sheet(*Data, Options(TSeqExportOptions::Csv), csv, lines);
    ASSERT_NE(sheet.ExcelWrite(), nullptr);
    sheet.Start();
    sheet.wait();
    EXPECT_TRUE(sheet.IsSuccess());
    EXPECT_FALSE(sheet.Options().SaveWorkbook);
    EXPECT_FALSE(QFile::exists(csv));
}

TEST_F(ExportThreadTest, StopEndsWithTheMessageAndKeepsTheOldFile)
{
    const QString target = Dir.filePath(QStringLiteral("out.fas"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    QStringList lines;
    TExportSeqDataThread thread(*Data, Options(TSeqExportOptions::Fasta), target, lines);
    thread.SetOnProgress([](int) { return true; });
    thread.Start();
    thread.wait();
    EXPECT_FALSE(thread.IsSuccess());
    EXPECT_TRUE(thread.Canceled());
    EXPECT_EQ(thread.Messages(), QStringList{QStringLiteral("Aborting sequence data export")});
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier"));
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files).size(), 1);
}
