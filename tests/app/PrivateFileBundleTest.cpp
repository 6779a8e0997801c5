// The files the program carries: every name a reader asks for is in the
// bundle, names are unique under the lookup rule, and the files whose
// content is fixed hold it: settings, the update opt-out, the web links, the
// genetic codes (against Biopython's tables) and the aligner option sets.
#include "app/ExampleFiles.h"
#include "app/HelpFiles.h"
#include "app/PrivateFileBundleSetup.h"
#include "app/RecentlyUsedFilesList.h"
#include "app/UpdateThread.h"
#include "app/WebDialogFiles.h"

#include "datamodel/AnalysisSettings.h"
#include "foundation/PrivateFileBundle.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The name is split into a base name and a type, and that pair is looked up in the registered
// bundle. The result is null when nothing matches. Callers compare the returned addresses, so
// repeated registration has to keep handing back the same entries.
const TPrivateFileBundleEntry *Entry(const QString &ARelativeName)
{
    return RegisterPrivateFileBundle().Find(BundleEntryName(ARelativeName),
                                            BundleEntryType(ARelativeName));
}

// A missing entry yields a visible text instead of empty bytes, so a failed comparison tells an
// absent file from an empty one.
QByteArray Bytes(const QString &ARelativeName)
{
    const TPrivateFileBundleEntry *entry = Entry(ARelativeName);
    return entry ? entry->Bytes() : QByteArray("<missing>");
}

// Blank lines and a final newline leave no element, so the counts and indexes used below refer to
// non-empty lines only.
QStringList Lines(const QString &ARelativeName)
{
    return QString::fromUtf8(Bytes(ARelativeName)).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST(PrivateFileBundle, HoldsEveryFileItsReadersAskFor)
{
    // Since folders don't count in a lookup, two files of the same name and type from different
    // folders would clash.
    EXPECT_TRUE(DuplicateBundleEntries(RegisterPrivateFileBundle()).isEmpty())
        << DuplicateBundleEntries(RegisterPrivateFileBundle()).join(", ").toStdString();
    QStringList names = {HelpArchiveName,
                         WebDialogArchiveName,
                         UpdateOptOutFileName,
                         WebLinksFileName,
                         "Private\\Ini\\Settings.ini",
                         "Private\\Ini\\VCodetables.ini",
                         "Private\\Ini\\Keywords.ini"};
    for (const char *set : {"muscle_dna", "muscle_codons", "muscle_amino", "clustal_dna",
                            "clustal_codons", "clustal_amino"})
        names << QStringLiteral("Private\\json\\%1.json").arg(set);
    // The example names come from the program's own lists, so a file added to those lists is
    // checked here without touching this test.
    TExampleFiles examples;
    for (const QString &name : examples.GeneralFiles())
        names << TExampleFiles::GeneralSourceName(name);
    for (const QString &name : examples.BookFiles())
        names << examples.BookSourceName(name);
    // A failed expectation doesn't end the loop, so one run reports each missing name.
    for (const QString &name : names)
        EXPECT_NE(Entry(name), nullptr) << name.toStdString();
    // The lists of recently used files are the user's own, never shipped.
    EXPECT_EQ(Entry(MainWindowRecentFilesName), nullptr);
    EXPECT_EQ(Entry(AlignmentExplorerRecentFilesName), nullptr);
}

TEST(PrivateFileBundle, LookupIgnoresFoldersAndTheCaseOfNames)
{
    const TPrivateFileBundleEntry *settings = Entry("Private\\Ini\\Settings.ini");
    ASSERT_NE(settings, nullptr);
    // Comparing addresses shows that the other spellings reach the very same entry, not just one
    // with equal content.
    EXPECT_EQ(Entry("private\\ini\\SETTINGS.INI"), settings);
    EXPECT_EQ(Entry("elsewhere/settings.Ini"), settings);
    // The base names are equal here, so only the type keeps the two entries apart. The content
    // check then rules out one file having been bundled under both types.
    EXPECT_NE(Entry("Private\\Examples\\hsp20.fas"), Entry("Private\\Examples\\hsp20.vex"));
    EXPECT_NE(Bytes("Private\\Examples\\hsp20.fas"), Bytes("Private\\Examples\\hsp20.vex"));
    // The name ends at the first dot and the type starts after the last one, in upper case. The
    // middle part "two" is in neither, so names differing only there would collide.
    EXPECT_EQ(BundleEntryName("Private\\a\\one.two.three"), "one");
    EXPECT_EQ(BundleEntryType("Private\\a\\one.two.three"), "THREE");
}

TEST(PrivateFileBundle, FixedFilesHoldTheirContent)
{
    // Both sections must list these five keys in this order, which makes 12 lines: two section
    // headers and twice five keys.
    const QStringList keys = {
        "Main Form: Don't ask for confirmation that I want to exit.=0",
        "Main Form: Remember to reuse currently active data.=0",
        "Alignment Explorer: Do not prompt to use currently selected genetic code.=0",
        "Text Editor: Do not display a warning when closing the text editor with open files.=0",
        "Global: Allow VEXA to collect anonymous usage data.=-1"};
    EXPECT_EQ(Lines("Private\\Ini\\Settings.ini"),
              QStringList{"[settings]"} + keys + QStringList{"[checked]"} + keys);
    // The raw bytes are compared, so the trailing remark and the lack of a final newline are part
    // of the expected content.
    EXPECT_EQ(Bytes(UpdateOptOutFileName),
              "[settings]\nignore_all_updates=0  ; Change the 0 to a 1 to ignore all updates.");
    const QStringList links = Lines(WebLinksFileName);
    // The size is asserted first because the fixed indexes below would otherwise run past a
    // shorter list.
    ASSERT_EQ(links.size(), 4);
    // Only the start of this address is pinned; the other three lines must match in full.
    EXPECT_TRUE(links[0].startsWith("Search=https://"));
    EXPECT_EQ(
        links[1],
        "BLASTn=https://blast.ncbi.nlm.nih.gov/"
        "Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto&"
        "PAGE=Nucleotides&NCBI_GI=yes&FILTER=L&HITLIST_SIZE=100&SHOW_OVERVIEW=yes&AUTO_FORMAT=yes&"
        "SHOW_LINKOUT=yes");
    EXPECT_EQ(links[2],
              "BLASTp=https://blast.ncbi.nlm.nih.gov/"
              "Blast.cgi?CMD=Web&LAYOUT=OneWindows&AUTO_FORMAT=Fullauto&"
              "PAGE=Proteins&NCBI_GI=yes&HITLIST_SIZE=100&COMPOSITION_BASED_STATISTICS=yes&"
              "SHOW_OVERVIEW=yes&AUTO_FORMAT=yes&CDD_SEARCH=yes&FILTER=L&SHOW_LINKOUT=yes");
    EXPECT_EQ(links[3], "QUERY=https://www.ncbi.nlm.nih.gov/entrez/query.fcgi");
}

TEST(PrivateFileBundle, GeneticCodesAreBiopythonsTables)
{
    QFile f(VEXA_TEST_DATA_DIR "/geneticcodes/codetables_expected.txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList expected;
    // Each line that isn't a comment needs at least three fields separated by "=". The second is
    // dropped, so "a=b=c" becomes "a=c".
    for (const QString &line : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
        if (!line.startsWith('#')) {
            const QStringList parts = line.split('=');
            expected << parts[0] + "=" + parts[2];
        }
    // The count keeps a truncated expectation file from passing against an equally short bundled
    // one. The comparison after it also fixes the order of the tables.
    ASSERT_EQ(expected.size(), 24);
    EXPECT_EQ(Lines("Private\\Ini\\VCodetables.ini"), expected);
}

TEST(PrivateFileBundle, AlignerOptionSetsLoadAsAnalysisSettings)
{
    struct Case
    {
        const char *file;
        const char *label;
        int rows;
        // Rows count from zero, so each index must be below the row count: 11 is the last one for
        // the 12 rows of muscle_codons.
        std::vector<std::pair<int, QString>> values; // row, value text
    };
    const Case cases[] = {
        {"muscle_dna",
         "DNA",
         10,
         {{1, "-400.00"}, {3, "===================="}, {4, "2048"}, {7, "UPGMA"}}},
        {"muscle_codons", "cDNA", 12, {{1, "-2.90"}, {3, "1.20"}, {8, "Standard"}, {11, "24"}}},
        {"muscle_amino", "Amino Acids", 11, {{1, "-2.90"}, {3, "1.20"}, {10, "24"}}},
        {"clustal_dna",
         "DNA",
         12,
         {{1, "15.00"}, {2, "6.66"}, {7, "IUB"}, {8, "0.50"}, {10, "30"}}},
        {"clustal_codons",
         "DNA",
         16,
         {{2, "0.20"}, {7, "BLOSUM"}, {12, "Standard"}, {13, "OFF"}, {15, "True"}}},
        {"clustal_amino", "DNA", 15, {{1, "10.00"}, {11, "OFF"}, {12, "OFF"}, {14, "True"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QJsonObject set =
            QJsonDocument::fromJson(Bytes(QStringLiteral("Private\\json\\%1.json").arg(c.file)))
                .object();
        // The clustal sets carry their label under this same key, and all three of them say "DNA",
        // even those for codons and amino acids.
        EXPECT_EQ(set.value("MUSCLE Settings").toString(), c.label);
        // A wrong count stops the test here, before the loop and the value checks rely on it.
        ASSERT_EQ(set.value("Count").toInt(), c.rows);
        std::vector<std::unique_ptr<TAnalysisSetting>> rows;
        for (int i = 0; i < c.rows; ++i) {
            // Rows are stored under numbered keys, from "FSettings-0" up to "FSettings-9" in a set
            // of ten. Each is turned back into JSON text because the factory takes a string.
            const QJsonObject row = set.value(QStringLiteral("FSettings-%1").arg(i)).toObject();
            rows.push_back(
                CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(row).toJson())));
            // A row without indentation is a caption. Captions must be read-only and all other
            // rows editable, and a caption's value is a line of twenty equals signs.
            const bool caption = row.value("FIndentLevel").toInt() == 0;
            EXPECT_EQ(row.value("FIsReadOnly").toBool(), caption) << i;
            EXPECT_TRUE(row.value("FIsApplicable").toBool()) << i;
            if (caption) {
                EXPECT_EQ(rows.back()->GetValueString(), QString(20, '=')) << i;
            }
        }
        // Besides its rows a set holds just the label and the count, so muscle_dna has 10 + 2 = 12
        // keys. A surplus row or stray key fails here.
        EXPECT_EQ(set.size(), c.rows + 2);
        // The displayed text is compared, not a number, so the decimals matter: "0.5" would not
        // match "0.50".
        for (const auto &[row, value] : c.values)
            EXPECT_EQ(rows[row]->GetDisplayValue(), value) << row;
    }
}
