/*
 * Checks the edit distance between two strings, first on hand-picked pairs and then on a table of
 * reference pairs read from a file.
 */
#include "foundation/Levenshtein.h"

#include "ReferenceTable.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <vector>

TEST(Levenshtein, EdgeCases)
{
    struct Case
    {
        QString a;
        QString b;
        int expected;
    };
    // Each insertion, removal or replacement costs 1, and case counts as a difference. There is no
    // cheaper move for swapped letters: "abc" to "cba" replaces both ends and costs 2.
    const std::vector<Case> cases = {
        {"kitten", "sitting", 3},
        {"sitting", "kitten", 3},
        {"same", "same", 0},
        {"", "abc", 3},
        {"abc", "", 3},
        {"", "", 0},
        {"A", "a", 1},
        {"flaw", "lawn", 2},
        {"abc", "cba", 2},
        // Characters beyond 16 bits count once.
        {QString::fromUcs4(U"a\U0001D11Eb"), "ab", 1},
        {QString::fromUtf8("Homo sapiéns"), "Homo sapiens", 1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Tdistance::LevenshteinDistance(c.a, c.b), c.expected)
            << c.a.toStdString() << " / " << c.b.toStdString();
}

// Distances of random and near-copy name pairs as an independent module gives them.
TEST(Levenshtein, AgreesWithReferenceDistances)
{
    const auto rows = ReadReferenceTable(QStringLiteral("levenshtein/levenshtein_cases.tsv"), 3);
    // Without this floor, a table that is empty or cut short would let the loop pass having
    // compared little or nothing.
    EXPECT_GE(rows.size(), 60u);
    for (const QStringList &f : rows)
        EXPECT_EQ(Tdistance::LevenshteinDistance(f[0], f[1]), f[2].toInt())
            << f.join(QLatin1Char('|')).toStdString();
}
