/*
 * Adds NEXUS meaning to the tokens of a general tokenizer. NextToken fetches a token, saves its
 * text in RawPattern and lets ClassifyNexusType set the type from the delimiter character or the
 * keyword table. Case sensitivity applies from the next token read, so it has to be set before the
 * first one.
 */
#include "datafiles/NexusTokenizer.h"

#include "datafiles/GTokenizer.h"
#include "foundation/VexaStrings.h"

#include <QHash>

namespace {

struct TKeyword
{
    const char *Text;
    TNexusTokenType Type;
};

// The texts must be in capitals: they are written back into Pattern and, in case-sensitive mode,
// compared with the word as it stands.
const TKeyword Keywords[] = {
    {"BEGIN", ntBlockBegin},    {"END", ntBlockEnd},
    {"NEXUS", ntNexus},         {"TAXA", ntTaxa},
    {"TITLE", ntTitle},         {"DIMENSIONS", ntDimensions},
    {"NTAX", ntNTax},           {"TAXLABELS", ntTaxLabels},
    {"DATA", ntData},           {"CHARACTERS", ntCharacters},
    {"LINK", ntLink},           {"FORMAT", ntFormat},
    {"DATATYPE", ntDataType},   {"SYMBOLS", ntSymbols},
    {"MISSING", ntMissing},     {"GAP", ntGap},
    {"NCHAR", ntNChar},         {"MATRIX", ntMatrix},
    {"TRANSLATE", ntTranslate}, {"TREE", ntTree},
    {"TREES", ntTrees},         {"TAXLABEL", ntTaxLabel},
};

} // namespace

const TDelimiterSet &TNexusTokenizer::NexusDelimiters()
{
    // Built on first use and then shared by all tokenizers.
    static const TDelimiterSet set = [] {
        TDelimiterSet s;
        for (unsigned char c : {'\t', '\n', '\r', ' ', '"', '\'', ',', ';', '=', '[', ']'})
            s.set(c);
        return s;
    }();
    return set;
}

TNexusTokenizer::TNexusTokenizer(const QString &AFileName)
    : FTokenizer(std::make_unique<TGTokenizer>(AFileName, NexusDelimiters()))
{
}

TNexusTokenizer::TNexusTokenizer(const QByteArray &AText)
    : FTokenizer(std::make_unique<TGTokenizer>(AText, NexusDelimiters()))
{
}

TNexusTokenizer::~TNexusTokenizer() = default;

bool TNexusTokenizer::HasMoreTokens() const
{
    return FTokenizer->HasMoreTokens();
}

void TNexusTokenizer::NextToken(TNexusToken &Token)
{
    FTokenizer->NextToken(Token);
    // Must come before the classification, which may replace Pattern with the keyword's spelling.
    Token.RawPattern = Token.Pattern;
    ClassifyNexusType(Token);
}

void TNexusTokenizer::ClassifyNexusType(TNexusToken &Token) const
{
    switch (Token.TokenType) {
    case ttInteger:
        Token.NexusType = ntInteger;
        return;
    case ttReal:
        Token.NexusType = ntDouble;
        return;
    case ttUnknown:
        Token.NexusType = ntUnknown;
        return;
    case ttDelimiter: {
        // An empty pattern gives the null character, which falls to the default case and counts as
        // whitespace.
        const QChar c = Token.Pattern.isEmpty() ? QChar() : Token.Pattern[0];
        switch (c.unicode()) {
        case ';':
            Token.NexusType = ntSemicolon;
            break;
        case '[':
            Token.NexusType = ntCommentBegin;
            break;
        case ']':
            Token.NexusType = ntCommentEnd;
            break;
        case '=':
            Token.NexusType = ntEquals;
            break;
        case ',':
            Token.NexusType = ntComma;
            break;
        case '\'':
            Token.NexusType = ntSingleQuote;
            break;
        case '"':
            Token.NexusType = ntDoubleQuote;
            break;
        default:
            Token.NexusType = ntWhitespace;
            break;
        }
        return;
    }
    case ttString:
        break;
    }
    // The type for a word that leaves by one of the returns below.
    Token.NexusType = ntString;
    // Keywords are 3 to 10 ASCII letters; other words need no lookup.
    const QString &word = Token.Pattern;
    // The limits follow the table, from END and GAP (3) to DIMENSIONS and CHARACTERS (10). A
    // keyword outside them would never be found unless they change too.
    if (word.length() < 3 || word.length() > 10)
        return;
    for (QChar c : word)
        if (!((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return;
    // Filled once, with lower-case keys. The stored pointers stay valid because Keywords is a
    // static array.
    static const QHash<QString, const TKeyword *> byFoldedText = [] {
        QHash<QString, const TKeyword *> table;
        for (const TKeyword &k : Keywords)
            table.insert(AsciiLowerCase(QLatin1String(k.Text)), &k);
        return table;
    }();
    const TKeyword *keyword = byFoldedText.value(AsciiLowerCase(word), nullptr);
    // In case-sensitive mode "Begin" is found in the table but differs from "BEGIN", so it remains
    // a plain string.
    if (!keyword || (FCaseSensitive && word != QLatin1String(keyword->Text)))
        return;
    Token.NexusType = keyword->Type;
    // "Begin" now has the Pattern "BEGIN", while RawPattern still reads "Begin".
    if (!FCaseSensitive)
        Token.Pattern = QLatin1String(keyword->Text); // later comparisons are exact
}
