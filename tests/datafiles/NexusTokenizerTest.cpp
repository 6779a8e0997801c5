/*
 * Checks how TNexusTokenizer cuts a text into tokens and which NEXUS type, pattern and position
 * each token gets. The tests go through one helper that reads a text to its end, either ignoring
 * case or respecting it, and then look at the tokens by index. The number of tokens is asserted
 * first, since a text cut differently would make those indexes wrong.
 */
#include "datafiles/NexusTokenizer.h"

#include <gtest/gtest.h>

namespace {

// Case handling is set before the first token is read, and each round starts from a fresh token,
// so nothing can carry over from the one before.
std::vector<TNexusToken> Tokens(const QByteArray &AText, bool ACaseSensitive)
{
    TNexusTokenizer tokenizer(AText);
    tokenizer.SetCaseSensitive(ACaseSensitive);
    std::vector<TNexusToken> tokens;
    while (tokenizer.HasMoreTokens()) {
        TNexusToken token;
        tokenizer.NextToken(token);
        tokens.push_back(token);
    }
    return tokens;
}

} // namespace

TEST(NexusTokenizer, GivesEveryWordAndDelimiterItsNexusType)
{
    // Keywords match as whole words: TREES1 is a plain string although it begins with one, and so
    // is #NEXUS, where nexus alone has its own type. The expected count of one token also shows
    // that 0.5 is not split at its point.
    const struct
    {
        const char *Text;
        TNexusTokenType Type;
    } cases[] = {
        {"begin", ntBlockBegin},
        {"End", ntBlockEnd},
        {"nexus", ntNexus},
        {"#NEXUS", ntString},
        {"taxon", ntString},
        {"12", ntInteger},
        {"0.5", ntDouble},
        {";", ntSemicolon},
        {"Taxa", ntTaxa},
        {"title", ntTitle},
        {"dimensions", ntDimensions},
        {"ntax", ntNTax},
        {"taxlabels", ntTaxLabels},
        {"data", ntData},
        {"characters", ntCharacters},
        {"link", ntLink},
        {"format", ntFormat},
        {"datatype", ntDataType},
        {"symbols", ntSymbols},
        {"missing", ntMissing},
        {"gap", ntGap},
        {"nchar", ntNChar},
        {"matrix", ntMatrix},
        {"translate", ntTranslate},
        {"tree", ntTree},
        {"trees", ntTrees},
        {"taxlabel", ntTaxLabel},
        {"[", ntCommentBegin},
        {"]", ntCommentEnd},
        {"=", ntEquals},
        {",", ntComma},
        {"'", ntSingleQuote},
        {"\"", ntDoubleQuote},
        {"matchchar", ntString},
        {"interleave", ntString},
        {"TREES1", ntString},
    };
    for (const auto &c : cases) {
        const auto tokens = Tokens(c.Text, false);
        ASSERT_EQ(tokens.size(), 1u) << c.Text;
        EXPECT_EQ(tokens[0].NexusType, c.Type) << c.Text;
    }
}

TEST(NexusTokenizer, UpperCasesKeywordsButKeepsTheTextAsWritten)
{
    const auto tokens = Tokens("Begin taxa; t1 Data", false);
    // The semicolon is a token of its own although no space precedes it, so t1 is at index 3.
    ASSERT_EQ(tokens.size(), 5u);
    EXPECT_EQ(tokens[0].Pattern, QStringLiteral("BEGIN"));
    EXPECT_EQ(tokens[0].RawPattern, QStringLiteral("Begin"));
    EXPECT_EQ(tokens[1].Pattern, QStringLiteral("TAXA"));
    EXPECT_EQ(tokens[3].Pattern, QStringLiteral("t1"));
    EXPECT_EQ(tokens[4].Pattern, QStringLiteral("DATA"));
    EXPECT_EQ(tokens[4].RawPattern, QStringLiteral("Data"));
    // Matches ignores case here: the argument equals neither Pattern, DATA, nor RawPattern, Data.
    EXPECT_TRUE(tokens[4].Matches(QStringLiteral("data")));
}

TEST(NexusTokenizer, CaseSensitiveReadingKnowsOnlyUpperCaseKeywords)
{
    const auto tokens = Tokens("BEGIN begin Taxa TAXA", true);
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].NexusType, ntBlockBegin);
    // An unrecognised spelling is still a token, of type string and with its letters unchanged.
    EXPECT_EQ(tokens[1].NexusType, ntString);
    EXPECT_EQ(tokens[1].Pattern, QStringLiteral("begin"));
    EXPECT_EQ(tokens[2].NexusType, ntString);
    EXPECT_EQ(tokens[3].NexusType, ntTaxa);
}

TEST(NexusTokenizer, FoldsOnlyAsciiLettersWhenMatchingKeywords)
{
    // U+017F (long s) folds to "s" under full Unicode folding; here it is no keyword.
    const auto tokens = Tokens("NEXU\xc5\xbf", false);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_EQ(tokens[0].NexusType, ntString);
}

TEST(NexusToken, DescribesItself)
{
    const auto tokens = Tokens("\n  MATRIX", false);
    ASSERT_EQ(tokens.size(), 1u);
    // The line break and the two spaces give no token but move the position to row 2, column 3.
    // The text names the group, command, and not the exact type, and pads its fields with spaces.
    EXPECT_EQ(tokens[0].ToString(),
              QStringLiteral(
                  "Row: 2       Col: 3       BaseType: String          NexusType: command         "
                  "Pattern: MATRIX"));
}
