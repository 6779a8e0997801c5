/*
 * Checks how text is cut into words and delimiters, and which row, column and type each token
 * gets. The Tokenize helper drives a tokenizer to its end and collects what it yields, so that
 * several tests can compare whole lists, while others call the tokenizer by hand to see its state
 * between calls. Rows and columns count from 1; a cleared token has 0 in both and a newly made one
 * -1. The delimiters are the NEXUS set throughout.
 */
#include "datafiles/GTokenizer.h"
#include "datafiles/NexusTokenizer.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

namespace {

struct TSeenToken
{
    int Row;
    int Column;
    QString Pattern;
    TTokenType Type;
};

// Asks HasMoreTokens before each NextToken, so the list holds no empty token for the end of the
// text. One token object is refilled on every pass, which is why its fields are copied out.
std::vector<TSeenToken> Tokenize(const QByteArray &AText)
{
    TGTokenizer tokenizer(AText, TNexusTokenizer::NexusDelimiters());
    std::vector<TSeenToken> tokens;
    TTokenBase token;
    while (tokenizer.HasMoreTokens()) {
        tokenizer.NextToken(token);
        tokens.push_back({token.Row, token.Column, token.Pattern, token.TokenType});
    }
    return tokens;
}

} // namespace

TEST(ClassifyPattern, GivesTheBaseTypeOfAWord)
{
    // A whole number is an integer only while it fits in 32 signed bits: 2147483647 does, and
    // 2147483648 becomes a real. A real needs digits after its point and after its "e", so "5."
    // and "1e" stay strings, as do "inf", "nan" and hexadecimal.
    const struct
    {
        const char *Pattern;
        TTokenType Type;
    } cases[] = {
        {"12", ttInteger},      {"-7", ttInteger},  {"+3", ttInteger},   {"2147483647", ttInteger},
        {"2147483648", ttReal}, {"0.25", ttReal},   {"1e-5", ttReal},    {"-3.5E+2", ttReal},
        {".5", ttString},       {"5.", ttString},   {"", ttString},      {"  ", ttString},
        {"12a", ttString},      {"inf", ttString},  {"nan", ttString},   {"0x1F", ttString},
        {"1,5", ttString},      {"ACGT", ttString}, {"1e", ttString},    {"e5", ttString},
        {"+", ttString},        {"-", ttString},    {"1.5e+", ttString}, {"1.2.3", ttString},
        {"-.5", ttReal},        {"12.5e3", ttReal}, {"-0", ttInteger},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClassifyPattern(QString::fromLatin1(c.Pattern)), c.Type) << c.Pattern;
}

TEST(TokenBase, ClearAndEndColumn)
{
    TTokenBase token;
    EXPECT_EQ(token.Row, -1);
    EXPECT_EQ(token.Column, -1);
    EXPECT_EQ(token.TokenType, ttUnknown);
    token.Column = 4;
    token.Pattern = QStringLiteral("ACGT");
    // The end column is the one just past the word: ACGT at column 4 covers 4 to 7, which gives 8.
    EXPECT_EQ(token.EndColumn(), 8);
    token.Clear();
    // Clear sets 0, not the -1 of a new token, so the two states can be told apart.
    EXPECT_EQ(token.Row, 0);
    EXPECT_EQ(token.Column, 0);
    EXPECT_TRUE(token.Pattern.isEmpty());
    EXPECT_EQ(TokenTypeText(ttDelimiter), QStringLiteral("Delimiter"));
}

TEST(GTokenizer, SplitsWordsAndDelimitersWithTheirPositions)
{
    const auto tokens = Tokenize("BEGIN DATA;\n  t1\tA=C,'x y'[c]\"q\"");
    // A tab counts as one column: t1 takes 3 and 4, the tab 5, and A starts at 6. Quotes and
    // brackets come out as plain delimiters, and the blank in 'x y' still parts two words; this
    // class does not join quoted text.
    const std::vector<TSeenToken> expected = {
        {1, 1, "BEGIN", ttString},  {1, 7, "DATA", ttString}, {1, 11, ";", ttDelimiter},
        {2, 3, "t1", ttString},     {2, 6, "A", ttString},    {2, 7, "=", ttDelimiter},
        {2, 8, "C", ttString},      {2, 9, ",", ttDelimiter}, {2, 10, "'", ttDelimiter},
        {2, 11, "x", ttString},     {2, 13, "y", ttString},   {2, 14, "'", ttDelimiter},
        {2, 15, "[", ttDelimiter},  {2, 16, "c", ttString},   {2, 17, "]", ttDelimiter},
        {2, 18, "\"", ttDelimiter}, {2, 19, "q", ttString},   {2, 20, "\"", ttDelimiter},
    };
    ASSERT_EQ(tokens.size(), expected.size());
    for (size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].Row, expected[i].Row) << i;
        EXPECT_EQ(tokens[i].Column, expected[i].Column) << i;
        EXPECT_EQ(tokens[i].Pattern, expected[i].Pattern) << i;
        EXPECT_EQ(tokens[i].Type, expected[i].Type) << i;
    }
}

TEST(GTokenizer, CountsEachKindOfLineBreakOnce)
{
    // "\r\n" is one break, but "\n\r" is two, so the second word is then on row 3. After any break
    // the column starts again at 1.
    const struct
    {
        const char *Text;
        int SecondRow;
    } cases[] = {
        {"a\nb", 2}, {"a\r\nb", 2}, {"a\rb", 2}, {"a\n\rb", 3}, {"a\r\n\r\nb", 3}, {"a\n\nb", 3},
    };
    for (const auto &c : cases) {
        const auto tokens = Tokenize(c.Text);
        ASSERT_EQ(tokens.size(), 2u) << c.Text;
        // The text is printed in hexadecimal because its line breaks would not be readable in the
        // failure message.
        EXPECT_EQ(tokens[1].Row, c.SecondRow) << QByteArray(c.Text).toHex().constData();
        EXPECT_EQ(tokens[1].Column, 1);
    }
}

TEST(GTokenizer, WordsCrossingChunkBoundariesComeOutWhole)
{
    // Words of every length around the chunk size, at every offset near a boundary.
    for (int lead :
         {0, 1, TGTokenizer::ChunkSize - 3, TGTokenizer::ChunkSize - 1, TGTokenizer::ChunkSize}) {
        // With a lead of ChunkSize - 1 and a length of 2, a boundary falls between the two letters
        // of the first word; the longest words span several chunks. A word cut at a boundary would
        // give more than three tokens.
        for (int length : {1, 2, TGTokenizer::ChunkSize, TGTokenizer::ChunkSize + 1,
                           3 * TGTokenizer::ChunkSize}) {
            const QByteArray word(length, 'A');
            const QByteArray text = QByteArray(lead, ' ') + word + ";" + word;
            const auto tokens = Tokenize(text);
            ASSERT_EQ(tokens.size(), 3u) << lead << " " << length;
            EXPECT_EQ(tokens[0].Pattern.length(), length);
            EXPECT_EQ(tokens[0].Column, lead + 1);
            EXPECT_EQ(tokens[1].Pattern, QStringLiteral(";"));
            // The column has to keep counting across chunks: a lead of 1 and a word of 2 put the
            // ";" at column 4.
            EXPECT_EQ(tokens[1].Column, lead + length + 1);
            EXPECT_EQ(tokens[2].Pattern.length(), length);
        }
    }
}

TEST(GTokenizer, EndsCleanlyAndTrimsControlBytes)
{
    EXPECT_TRUE(Tokenize("").empty());
    EXPECT_TRUE(Tokenize(" \r\n\t ").empty());
    // The literal is split after \x01 because a and b are hexadecimal digits, and the escape would
    // otherwise take them in.
    const auto tokens = Tokenize(QByteArray("\x01"
                                            "ab\x02 cd",
                                            6));
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].Pattern, QStringLiteral("ab"));

    TGTokenizer tokenizer(QByteArray("x  \n"), TNexusTokenizer::NexusDelimiters());
    TTokenBase token;
    tokenizer.NextToken(token);
    EXPECT_FALSE(tokenizer.HasMoreTokens()) << "only whitespace follows the last word";
    // Reading past the end does not throw; it leaves the token cleared, with the previous word
    // gone.
    tokenizer.NextToken(token);
    EXPECT_EQ(token.Row, 0);
    EXPECT_EQ(token.Column, 0);
    EXPECT_TRUE(token.Pattern.isEmpty());
}

TEST(GTokenizer, CountsColumnsInCharactersAndReadsFiles)
{
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    // Each accented letter takes two bytes in UTF-8. The "x" is the fifth character but the
    // seventh byte, so column 5 below shows that characters are counted.
    file.write("\xc3\xa9t\xc3\xa9 x");
    file.close();
    // A QString argument is the name of a file to open, while the QByteArray used elsewhere is the
    // text itself. The file is closed first so that its bytes are on disk.
    TGTokenizer tokenizer(file.fileName(), TNexusTokenizer::NexusDelimiters());
    TTokenBase token;
    tokenizer.NextToken(token);
    EXPECT_EQ(token.Pattern, QStringLiteral("\u00e9t\u00e9"));
    tokenizer.NextToken(token);
    EXPECT_EQ(token.Column, 5);
}

TEST(GTokenizer, RefusesAFileThatCannotBeOpened)
{
    // The constructor itself throws, so a caller learns of a missing file before asking for any
    // token.
    EXPECT_THROW(TGTokenizer(QStringLiteral("/nonexistent/folder/file.nex"),
                             TNexusTokenizer::NexusDelimiters()),
                 EVexaError);
}
