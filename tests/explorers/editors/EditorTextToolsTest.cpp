/*
 * Tests the editor's text functions without any window. FormatSequenceText takes a text and a set
 * of flags that can be combined, and is checked first against a table of small texts, then against
 * reverse complements computed by two other programs. ClampGoToLine is checked at and beyond both
 * ends of its range.
 */
#include "explorers/editors/EditorTextTools.h"

#include "../../common/TestDataFiles.h"

#include <gtest/gtest.h>

TEST(FormatSequenceText, MenuCommandsOnSmallTexts)
{
    struct Case
    {
        const char *input;
        int flags;
        const char *expected;
    };
    // Cleaning drops digits, commas, blanks and tabs but keeps letter case and line breaks. A
    // group's blank is added as soon as the group is full, so ACGTAC ends in a blank. The reverse
    // complement keeps case too: AACGu is read backwards as uGCAA and becomes aCGTT. Line breaks
    // move with the reversal, yet each stays a proper CR LF pair.
    const Case cases[] = {
        {"ACG\r\nTTA", stfMergeLines, "ACGTTA"},
        {"ACG\nTTA\n", stfMergeLines, "ACGTTA"},
        {"1 acg,t\tA", stfClean, "acgtA"},
        {"AC 12\nGT", stfClean, "AC\nGT"},
        {"ACGTACG", stfClean | stfGroupsOf3, "ACG TAC G"},
        {"ACGTAC", stfClean | stfGroupsOf3, "ACG TAC "},
        // The count runs over the whole text, not per line.
        {"AC\nGTA", stfClean | stfGroupsOf3, "AC\nG TA"},
        {"ACGTACGTACGTA", stfClean | stfGroupsOf10, "ACGTACGTAC GTA"},
        {"AACGu", stfReverseComplement, "aCGTT"},
        {"AC\r\nGT", stfReverseComplement, "AC\r\nGT"},
        {"AAC\r\nGTT\r\nN", stfReverseComplement, "N\r\nAAC\r\nGTT"},
        {"   ", stfReverseComplement, ""},
        {"  \t ", stfMergeLines, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatSequenceText(QString::fromLatin1(c.input), c.flags),
                  QString::fromLatin1(c.expected))
            << c.input << " flags " << c.flags;
}

// Against EMBOSS revseq and Biopython on plain and ambiguous DNA and RNA
// (tests/data/editors/make_revcomp_cases.sh).
TEST(FormatSequenceText, ReverseComplementMatchesRevseqAndBiopython)
{
    const QStringList lines = ReadTestDataLines(QStringLiteral("editors/revcomp_cases.tsv"));
    // Without this a missing or empty data file would pass with nothing compared.
    ASSERT_GT(lines.size(), 5);
    int checked = 0;
    for (const QString &line : lines) {
        if (line.startsWith(u'#'))
            continue;
        // The columns are the input, the revseq result and the Biopython result.
        const QStringList fields = line.split(u'\t');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        const QString ours = FormatSequenceText(fields[0], stfReverseComplement);
        EXPECT_EQ(ours, fields[1]) << "revseq on " << fields[0].toStdString();
        EXPECT_EQ(ours, fields[2]) << "Biopython on " << fields[0].toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 10);
}

TEST(FormatSequenceText, GoToLineIsClampedToTheText)
{
    struct Case
    {
        int line, count, expected;
    };
    // With no lines at all the lower limit wins, so 5 of 0 gives 1.
    for (const Case &c :
         {Case{25, 10, 10}, Case{-3, 10, 1}, Case{0, 10, 1}, Case{7, 10, 7}, Case{5, 0, 1}})
        EXPECT_EQ(ClampGoToLine(c.line, c.count), c.expected) << c.line << " of " << c.count;
}
