/*
 * Tests TWriteOutputChoice, which holds the state of an output prompt, without opening a window.
 * The export type follows from two parts of that state, the selected list entry and SaveToDisk,
 * and SelectFormat works the other way by setting both from a type. File name and folder are kept
 * beside them, and the name's extension follows the format. The checks made before closing return
 * a message, or an empty string when nothing stands in the way.
 */
#include "results/WriteOutputChoice.h"

#include "ErrorMessageOf.h"
#include "ResultsTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The entries are recognised by their text, because their indexes shift once an entry is removed.
const QString Xlsx = QStringLiteral("XLSX: MS Excel workbook (2007+)");
const QString Xls = QStringLiteral("XLS: MS Excel Workbook (all versions)");
const QString Txt = QStringLiteral("TXT: Text File");

} // namespace

TEST(WriteOutputChoiceTest, FiveFormatsAndTheTextEntryFirstSelected)
{
    const TWriteOutputChoice choice;
    EXPECT_EQ(choice.Formats(), TWriteOutputChoice::AllFormats());
    EXPECT_EQ(choice.Formats().size(), 5);
    // The text entry is last in the list but selected at the start. value() returns an empty
    // string for an index out of range, so a wrong selection shows as a mismatch.
    EXPECT_EQ(choice.Formats().value(choice.SelectedFormat()), Txt);
    EXPECT_EQ(choice.ExportType(), EXTextDisplay);
    EXPECT_TRUE(choice.GetUseAllSites());
}

TEST(WriteOutputChoiceTest, ExportTypeOfEveryEntryAndRadio)
{
    // Row i belongs to list entry i; the first column is the type for display, the second the type
    // for saving. Both types of a row must lead back to the same index.
    const TExportType expected[5][2] = {{EXXlsxDisplay, EXXlsxFile},
                                        {EXXlsDisplay, EXXlsFile},
                                        {EXOdsDisplay, EXOdsFile},
                                        {EXCsvDisplay, EXCsvFile},
                                        {EXTextDisplay, EXTextFile}};
    TWriteOutputChoice choice;
    for (int i = 0; i < 5; ++i) {
        choice.SetSelectedFormat(i);
        choice.SaveToDisk = false;
        EXPECT_EQ(choice.ExportType(), expected[i][0]) << i;
        choice.SaveToDisk = true;
        EXPECT_EQ(choice.ExportType(), expected[i][1]) << i;
        EXPECT_EQ(choice.IndexOfFormat(expected[i][0]), i);
        EXPECT_EQ(choice.IndexOfFormat(expected[i][1]), i);
    }
    // An index of -1 means no entry is selected, which gives EXNoChoice whatever SaveToDisk says;
    // it is still true here from the loop.
    choice.SetSelectedFormat(-1);
    EXPECT_EQ(choice.ExportType(), EXNoChoice);
    for (TExportType bad : {EXNone, EXNoChoice, EXFasta})
        EXPECT_EQ(ErrorMessageOf([&] { choice.IndexOfFormat(bad); }),
                  QStringLiteral("invalid export type"));
    // This value raises no error, unlike the three above, but no list entry matches it, so the
    // index is -1.
    EXPECT_EQ(choice.IndexOfFormat(TExportType(13)), -1);
}

TEST(WriteOutputChoiceTest, RemovalLastsUntilTheListIsReset)
{
    TWriteOutputChoice choice;
    // The display and file types share one list entry, so naming either removes both: 5 entries
    // become 4.
    choice.RemoveExportFormat(EXXlsDisplay);
    choice.RemoveExportFormat(EXXlsFile); // the second finds nothing
    EXPECT_EQ(choice.Formats().size(), 4);
    EXPECT_FALSE(choice.Formats().contains(Xls));
    EXPECT_EQ(choice.IndexOfFormat(EXXlsFile), -1);
    // The selection follows the entry and not the number. The text entry moves from index 4 to 3
    // and is still the selected one.
    EXPECT_EQ(choice.Formats().value(choice.SelectedFormat()), Txt);
    choice.ResetFormatList();
    EXPECT_EQ(choice.Formats().size(), 5);
    EXPECT_EQ(choice.Formats().value(choice.SelectedFormat()), Txt);

    // Removing the selected last entry moves the selection back into the list.
    choice.RemoveExportFormat(EXTextFile);
    // The text entry was selected at index 4. Four entries remain, so the highest index left is 3.
    EXPECT_EQ(choice.SelectedFormat(), 3);
}

TEST(WriteOutputChoiceTest, PreselectionPutsEveryEntryBackAndSetsTheRadio)
{
    TWriteOutputChoice choice;
    choice.RemoveExportFormat(EXTextDisplay);
    // Selecting a format first restores the full list, so the text entry removed above is back and
    // the count is 5 again.
    choice.SelectFormat(EXCsvDisplay);
    EXPECT_EQ(choice.Formats().size(), 5);
    EXPECT_EQ(choice.ExportType(), EXCsvDisplay);
    choice.SelectFormat(EXOdsFile);
    EXPECT_TRUE(choice.SaveToDisk);
    EXPECT_EQ(choice.ExportType(), EXOdsFile);

    // Without a program for ".xls" the XLS entry goes when the window shows,
    // and the shortened list selects its first entry whatever was preselected.
    choice.SelectFormat(EXXlsDisplay);
    // The argument says whether a program for ".xls" exists. With false the preselected XLS entry
    // is dropped, and the selection falls to index 0, the XLSX entry.
    choice.PrepareToShow(false);
    EXPECT_EQ(choice.Formats().value(choice.SelectedFormat()), Xlsx);
    EXPECT_EQ(choice.ExportType(), EXXlsxDisplay);
    EXPECT_EQ(choice.OkProblem(false),
              QStringLiteral("Microsoft Excel appears to be not installed on this machine.  Please "
                             "select another option."));
    EXPECT_EQ(choice.OkProblem(true), QString());
}

// A valid name needs at least one character on each side of the dot, so "a.b" is the shortest
// accepted here, while "Result." and ".txt" fail. Nine characters are refused inside a name; a
// space is allowed.
TEST(WriteOutputChoiceTest, FileNameChecks)
{
    struct Case
    {
        const char *Name;
        bool Valid;
    };
    const Case cases[] = {
        {"a.b", true},      {"Result.txt", true}, {"Result", false},   {"Result.", false},
        {".txt", false},    {"ab", false},        {"a\"b.txt", false}, {"a*b.txt", false},
        {"a/b.txt", false}, {"a:b.txt", false},   {"a<b.txt", false},  {"a>b.txt", false},
        {"a?b.txt", false}, {"a\\b.txt", false},  {"a|b.txt", false},  {"my data.csv", true},
    };
    TWriteOutputChoice choice;
    for (const Case &c : cases) {
        choice.FileName = QString::fromUtf8(c.Name);
        EXPECT_EQ(choice.FileNameValid(), c.Valid) << c.Name;
    }
    QTemporaryDir dir;
    choice.Directory = dir.path();
    EXPECT_TRUE(choice.DirectoryValid());
    // An empty folder counts as valid, whereas a folder that is named but does not exist does not.
    choice.Directory.clear();
    EXPECT_TRUE(choice.DirectoryValid());
    choice.Directory = dir.filePath(QStringLiteral("missing"));
    EXPECT_FALSE(choice.DirectoryValid());
}

TEST(WriteOutputChoiceTest, FormatChangeAndOutputPath)
{
    TWriteOutputChoice choice;
    // Outer blanks go, and ".fas" gives way to the extension of the selected text format. The name
    // has no folder, so the second argument supplies it and gets a closing slash.
    choice.ProposeFileName(QStringLiteral("  tree data.fas "), QStringLiteral("/work/place"));
    EXPECT_EQ(choice.FileName, QStringLiteral("tree data.txt"));
    EXPECT_EQ(choice.Directory, QStringLiteral("/work/place/"));
    // A folder within the name wins over the second argument. The dot in "run.1" belongs to the
    // folder and is not taken for the start of an extension.
    choice.ProposeFileName(QStringLiteral("/data/run.1/table"), QStringLiteral("/elsewhere"));
    EXPECT_EQ(choice.FileName, QStringLiteral("table.txt"));
    EXPECT_EQ(choice.Directory, QStringLiteral("/data/run.1/"));

    choice.SelectFormat(EXXlsxFile);
    choice.FormatChanged();
    EXPECT_EQ(choice.FileName, QStringLiteral("table.xlsx"));
    // Set without a closing slash on purpose: OutputPath has to put one between folder and name.
    choice.Directory = QStringLiteral("/data/out");
    EXPECT_EQ(choice.OutputPath(), QStringLiteral("/data/out/table.xlsx"));

    // A blank name becomes "Result" with the format's extension when saving, and plain "Result"
    // when displaying. The PleaseProvideName text is left as it is and gets no extension.
    choice.FileName = QStringLiteral("  ");
    choice.FormatChanged();
    EXPECT_EQ(choice.FileName, QStringLiteral("Result.xlsx"));
    choice.SaveToDisk = false;
    choice.FileName.clear();
    choice.FormatChanged();
    EXPECT_EQ(choice.FileName, QStringLiteral("Result"));
    choice.FileName = TWriteOutputChoice::PleaseProvideName;
    choice.FormatChanged();
    EXPECT_EQ(choice.FileName, TWriteOutputChoice::PleaseProvideName);
}

// The two checks word a bad folder differently: OkProblem gives the short message, CloseProblem
// the longer one with advice on spelling.
TEST(WriteOutputChoiceTest, OkAndCloseChecksInSaveModeOnly)
{
    QTemporaryDir dir;
    TWriteOutputChoice choice;
    choice.SelectFormat(EXCsvFile);
    choice.FileName.clear();
    choice.Directory = dir.path();
    EXPECT_EQ(choice.OkProblem(true),
              QStringLiteral("Please provide a valid filename for writing the results"));
    choice.FileName = QStringLiteral("out.csv");
    choice.Directory = dir.filePath(QStringLiteral("gone"));
    EXPECT_EQ(choice.OkProblem(true),
              QStringLiteral("Please provide a valid directory for writing the results"));
    EXPECT_EQ(choice.CloseProblem(),
              QStringLiteral("The directory you have specified is invalid.\nPlease check the "
                             "spelling or specify another directory."));
    choice.Directory = dir.path();
    EXPECT_EQ(choice.OkProblem(true), QString());
    EXPECT_EQ(choice.CloseProblem(), QString());

    // Displayed results check neither the folder nor the name.
    choice.SelectFormat(EXCsvDisplay);
    choice.FileName.clear();
    choice.Directory = dir.filePath(QStringLiteral("gone"));
    EXPECT_EQ(choice.OkProblem(true), QString());
    EXPECT_EQ(choice.CloseProblem(), QString());
}

TEST(WriteOutputChoiceTest, TheProposedNameTakesThePreselectedFormatsExtensionInEitherMode)
{
    // As a prompt sets the choice up: the proposed name, the preselected
    // format, then the showing.
    const struct
    {
        TExportType Preselect;
        const char *Name;
    } cases[] = {{EXXlsxDisplay, "run-Most-probable-seqs.xlsx"},
                 {EXXlsxFile, "run-Most-probable-seqs.xlsx"},
                 {EXCsvDisplay, "run-Most-probable-seqs.csv"},
                 {EXTextDisplay, "run-Most-probable-seqs.txt"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWriteOutputChoice choice;
        // At this point the text format is still selected, so the steps that follow must replace
        // the extension to arrive at ".xlsx" or ".csv".
        choice.ProposeFileName(QStringLiteral("run-Most-probable-seqs"),
                               QStringLiteral("/work/place"));
        choice.SelectFormat(c.Preselect);
        choice.PrepareToShow(true);
        EXPECT_EQ(choice.FileName, QLatin1String(c.Name));
    }
}
