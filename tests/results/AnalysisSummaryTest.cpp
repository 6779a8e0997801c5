/*
 * Checks the text report an analysis summary builds, and the calls that fill it. The usual path is
 * to fill a TAnalysisSummary through its fields or Add methods, render it through ShownLines, and
 * compare whole lines or prefixes with what Key spells out. Clock times are compared by prefix or
 * within a tolerance, since they differ from run to run. Two tests change process-wide state, the
 * IsDeveloper flag and the summary factory, and put the old value back afterwards.
 */
#include "results/AnalysisSummary.h"

#include "ResultsTestSupport.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ProgramFlags.h"

#include <gtest/gtest.h>

namespace {

// The report's lines with the CR LF entries split, as a reader sees them.
QStringList ShownLines(const TAnalysisSummary &ASummary)
{
    // One entry of GetSummaryLines may hold several shown lines, so joining and splitting again
    // makes an index count shown lines rather than entries.
    return ASummary.GetSummaryLines().join(QStringLiteral("\r\n")).split(QStringLiteral("\r\n"));
}

// Spells out an expected key line: a tab, the key padded with blanks to 40, "= " and the value.
// "Data Type" has 9 characters, so it gets 31 blanks. A key of 40 or more is left as it is, and an
// empty value gives a prefix for startsWith.
QString Key(const char *AKey, const char *AValue)
{
    QString key = QString::fromUtf8(AKey);
    while (key.size() < 40)
        key += u' ';
    return u'\t' + key + QStringLiteral("= ") + QString::fromUtf8(AValue);
}

} // namespace

TEST(AnalysisSummaryTest, FreshSummaryWithDataTypeAndTaxa)
{
    TAnalysisSummary summary;
    summary.DataType = snNucleotide;
    summary.NumTaxa = 10;
    const QStringList citation = TAnalysisSummary::CitationLines();
    const QStringList lines = ShownLines(summary);
    ASSERT_GT(lines.size(), citation.size() + 10);
    EXPECT_EQ(lines.mid(0, citation.size()), citation);
    // From here i walks the report line by line, so an added, dropped or moved line shifts every
    // later check.
    int i = int(citation.size());
    EXPECT_EQ(lines[i++], QString());
    EXPECT_EQ(lines[i++], QStringLiteral("[General Info]"));
    EXPECT_EQ(lines[i++], QString());
    EXPECT_EQ(lines[i++], Key("Data Type", "nucleotide (non-coding)"));
    // Counts are right-aligned in eight columns: six blanks and the two digits of 10.
    EXPECT_EQ(lines[i++], Key("No. of Taxa", "      10"));
    EXPECT_EQ(lines[i++], Key("Data File", ""));
    EXPECT_EQ(lines[i++], QString());
    EXPECT_EQ(lines[i++], QStringLiteral("[Analysis Statistics]"));
    EXPECT_EQ(lines[i++], QString());
    EXPECT_TRUE(lines[i++].startsWith(Key("Start Time", "")));
    EXPECT_TRUE(lines[i++].startsWith(Key("End Time", "")));
    // The line is checked at both ends because the figure between them varies. Only the second
    // check advances i.
    EXPECT_TRUE(lines[i].startsWith(Key("Execution Time", "")));
    EXPECT_TRUE(lines[i++].endsWith(QStringLiteral(" (seconds)")));
    EXPECT_TRUE(lines[i].startsWith(Key("Peak Memory Used(Working Set)", "")));
    EXPECT_TRUE(lines[i++].endsWith(QStringLiteral(" (MB)")));
    // Nothing may follow the memory line: sections with no data, such as settings or captions,
    // leave no heading behind.
    EXPECT_EQ(i, lines.size()) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(citation.first().startsWith(QStringLiteral(";   VEXA X (")));
    for (const QString &line : citation)
        EXPECT_TRUE(line.startsWith(u';')) << line.toStdString();
}

TEST(AnalysisSummaryTest, KeyLinesPadTheKeyToFortyAndNumbersToEight)
{
    TAnalysisSummary summary;
    summary.NumTaxa = 7;
    summary.NumSites = 1234;
    summary.AddParsimonyInfo(QStringLiteral("Tree length"), QStringLiteral("42"));
    // A key of 45 is neither cut nor padded, and "= " follows it at once. The key of 40 below is
    // the boundary, where padding must add nothing.
    summary.AddCalculatedValue(QString(45, u'k'), QStringLiteral("v"));
    summary.AddCalculatedValue(QString(40, u'x'), QStringLiteral("w"));
    const QStringList lines = ShownLines(summary);
    EXPECT_TRUE(lines.contains(Key("No. of Taxa", "       7")));
    EXPECT_TRUE(lines.contains(Key("No. of Sites", "    1234")));
    EXPECT_TRUE(lines.contains(Key("Tree length", "42")));
    EXPECT_TRUE(lines.contains(u'\t' + QString(45, u'k') + QStringLiteral("= v")));
    EXPECT_TRUE(lines.contains(u'\t' + QString(40, u'x') + QStringLiteral("= w")));
}

TEST(AnalysisSummaryTest, SettingsTakeTheChosenOptionsOrOneDashBetweenTwoWords)
{
    struct Case
    {
        const char *Text;
        const char *Entry; // nullptr: nothing added
    };
    // Without an equals sign the text splits at its dash: "a -- b" counts as one separator, while
    // "a - b - c" has two and is dropped, as is a text with one side empty. With an equals sign
    // the split is there, so dashes in the value survive. A value made only of equals signs is a
    // heading and adds nothing.
    const Case cases[] = {
        {"Method - Neighbor", "Method=Neighbor"},
        {"Gaps-Complete", "Gaps=Complete"},
        {"no dash", nullptr},
        {"a - b - c", nullptr},
        {"- value", nullptr},
        {"name -", nullptr},
        {"a -- b", "a=b"},
        // The lines of the chosen options, dashes in their values and all.
        {"     Initial Tree for ML                  = Make initial tree automatically (Default - "
         "NJ/BioNJ)",
         "Initial Tree for ML=Make initial tree automatically (Default - NJ/BioNJ)"},
        {"  Model/Method                  = Tamura-Nei model", "Model/Method=Tamura-Nei model"},
        {"  No. of Bootstrap Replications  = 100", "No. of Bootstrap Replications=100"},
        {"  Substitution Model             = ====================", nullptr},
        {"Analysis ====================", nullptr},
    };
    for (const Case &c : cases) {
        // A new summary for each case, so Settings() holds at most the entry of that case.
        TAnalysisSummary summary;
        summary.AddSetting(QString::fromUtf8(c.Text));
        if (c.Entry)
            EXPECT_EQ(summary.Settings(), QStringList{QString::fromUtf8(c.Entry)}) << c.Text;
        else
            EXPECT_TRUE(summary.Settings().isEmpty()) << c.Text;
    }
    TAnalysisSummary summary;
    summary.AddSetting(QStringLiteral("Model - K2"));
    summary.AddSetting(QStringLiteral("Model - JC"));
    const QStringList lines = ShownLines(summary);
    const int at = int(lines.indexOf(QStringLiteral("[Analysis Settings]")));
    // indexOf gives -1 for a missing heading, so this must stop the test before at is used as an
    // index.
    ASSERT_GT(at, 0);
    EXPECT_EQ(lines[at + 2], Key("Model", "K2"));
    // Two entries under one name give two rows, and both are expected to show the first value, K2.
    EXPECT_EQ(lines[at + 3], Key("Model", "K2"));
}

TEST(AnalysisSummaryTest, CaptionHeadingOnceAndModelHeadingsWithClock)
{
    TAnalysisSummary summary;
    summary.AddCaption({QStringLiteral("first")});
    summary.AddCaption({QStringLiteral("second"), QStringLiteral("third")});
    // Only the clock list is set, yet the report is expected to carry the "Without Clock" heading
    // too, with no models under it.
    summary.ModelInfoListWithClock =
        std::make_unique<QStringList>(QStringList{QStringLiteral("clock model")});
    const QStringList lines = ShownLines(summary);
    const QStringList tail = {
        QStringLiteral("Model Information (*** With Clock ***)"),
        QStringLiteral("\tclock model"),
        QStringLiteral("Model Information (*** Without Clock ***)"),
        QString(),
        QString(),
        QStringLiteral("; Note: The caption below pertains to the results generated for this "
                       "analysis."),
        QStringLiteral(";"),
        QStringLiteral("; Caption:"),
        QStringLiteral(";"),
        QStringLiteral("; first"),
        QStringLiteral("; second"),
        QStringLiteral("; third")};
    // Comparing from the end also proves that the captions come last, whatever the length of the
    // sections before them.
    EXPECT_EQ(lines.mid(lines.size() - tail.size()), tail);
}

TEST(AnalysisSummaryTest, TheRunsStartGivesItsTimeDataTypeAndFile)
{
    TAnalysisSummary summary;
    // Made when the options page opened, long before the run.
    summary.StartTime = QDateTime::currentDateTime().addSecs(-3600);
    summary.StartRun(snProtein, QStringLiteral("/data/globins.fas"));
    // Had StartRun kept the old start, the gap would be about 3600 seconds. The 60 leaves room for
    // a slow machine.
    EXPECT_LE(std::abs(summary.StartTime.secsTo(QDateTime::currentDateTime())), 60);
    const QStringList lines = ShownLines(summary);
    EXPECT_TRUE(lines.contains(Key("Data Type", "amino acid")));
    EXPECT_TRUE(lines.contains(Key("Data File", "/data/globins.fas")));
}

TEST(AnalysisSummaryTest, RecordGivesTaxaSitesAndTheFirstTreesLength)
{
    TAnalysisSummary summary;
    TAnalysisInfo record;
    record.NoOfSeqs = 4;
    record.NoOfSites = 300;
    summary.AddAnalysisInfo(record);
    EXPECT_EQ(summary.NumTaxa, 4);
    EXPECT_EQ(summary.NumSites, 300);
    // The record has no trees yet, so the sum stays at -1, the mark for "not known", and its line
    // is left out.
    EXPECT_EQ(summary.SumOfBranchLengths, -1.0);
    EXPECT_FALSE(ShownLines(summary).join(u'\n').contains(QStringLiteral("Sum of branch lengths")));
    EXPECT_GE(summary.EndTime, summary.StartTime);

    auto trees = std::make_unique<TTreeList>();
    auto tree = std::make_unique<TTreeData>(4, true, false, false);
    // Six branches of 0.25 add up to 1.5, shown below with three decimals in eight columns. The
    // lengths are set before the move, which leaves tree empty.
    for (int b = 0; b < 2 * 4 - 2; ++b)
        tree->SetBLen(b, 0.25);
    trees->Add(std::move(tree));
    record.SetMyOriTreeList(std::move(trees));
    summary.NumTaxa = 9; // kept: only a count of 0 or less is replaced
    summary.AddAnalysisInfo(record);
    EXPECT_EQ(summary.NumTaxa, 9);
    EXPECT_DOUBLE_EQ(summary.SumOfBranchLengths, 1.5);
    EXPECT_TRUE(ShownLines(summary).contains(Key("Sum of branch lengths", "   1.500")));
}

TEST(AnalysisSummaryTest, MemoryEstimateOnlyInDeveloperMode)
{
    TAnalysisSummary summary;
    // The estimate is in bytes: 3 * 1024 * 1024 divided by 1024 * 1024 shows as 3.000 MB.
    summary.EstimatedMemUsage = 3 * 1024 * 1024;
    EXPECT_FALSE(
        ShownLines(summary).join(u'\n').contains(QStringLiteral("Memory Required for ML")));
    const bool was = IsDeveloper;
    IsDeveloper = true;
    const QStringList lines = ShownLines(summary);
    // The flag is global, so it goes back before the check and later tests in the same process see
    // the old value.
    IsDeveloper = was;
    EXPECT_TRUE(lines.contains(Key("Memory Required for ML", "   3.000 (MB)")));
}

TEST(AnalysisSummaryTest, DataTypeTexts)
{
    EXPECT_EQ(TAnalysisSummary::DataTypeText(snProtein), QStringLiteral("amino acid"));
    EXPECT_EQ(TAnalysisSummary::DataTypeText(snDistance), QStringLiteral("distance matrix"));
    EXPECT_EQ(TAnalysisSummary::DataTypeText(snTree), QStringLiteral("Newick tree"));
    EXPECT_EQ(TAnalysisSummary::DataTypeText(snCoding), QStringLiteral("nucleotide (coding)"));
    // A token without a data type text of its own falls back to "unknown".
    EXPECT_EQ(TAnalysisSummary::DataTypeText(snNoToken), QStringLiteral("unknown"));
}

TEST(AnalysisSummaryTest, EveryRecordOwnsOneOnceInstalled)
{
    // The factory is shared by the whole process. Clearing it shows that a record has no summary
    // without one, and the returned value is kept to be put back at the end.
    const TAnalysisSummaryFactory previous = SetAnalysisSummaryFactory(nullptr);
    EXPECT_EQ(AnalysisSummaryOf(TAnalysisInfo()), nullptr);
    InstallAnalysisSummaries();
    TAnalysisInfo record;
    TAnalysisSummary *summary = AnalysisSummaryOf(record);
    ASSERT_NE(summary, nullptr);
    // Writing through the record and reading through the earlier pointer shows that both reach the
    // same summary. The record owns it, so the pointer is good only while the record lives.
    record.AnalysisSummary()->AddSetting(QStringLiteral("Method - NJ"));
    EXPECT_EQ(summary->Settings(), QStringList{QStringLiteral("Method=NJ")});
    SetAnalysisSummaryFactory(previous);
}
