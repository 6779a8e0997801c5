#include "foundation/Levenshtein.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QStringList>
#include <vector>

TEST(Levenshtein, EdgeCases)
{
    struct Case {
        QString a;
        QString b;
        int expected;
    };
    const std::vector<Case> cases = {
        {"kitten", "sitting", 3}, {"sitting", "kitten", 3}, {"same", "same", 0},
        {"", "abc", 3},           {"abc", "", 3},           {"", "", 0},
        {"A", "a", 1},            {"flaw", "lawn", 2},      {"abc", "cba", 2},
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
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/levenshtein/levenshtein_cases.tsv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int checked = 0;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        EXPECT_EQ(Tdistance::LevenshteinDistance(fields[0], fields[1]), fields[2].toInt())
            << line.toStdString();
        ++checked;
    }
    EXPECT_GE(checked, 60);
}
