/*
 * Turns NEXUS token types into words, tells keyword types from the rest, and compares or
 * upper-cases text by folding a to z alone. FoldAscii is the shared rule behind both text helpers,
 * so neither depends on the locale or changes accented letters. ToString joins a token's position,
 * both its type names and its pattern into one padded line.
 */
#include "datafiles/nexustokens.h"

QString NexusTokenTypeText(TNexusTokenType AType)
{
    switch (AType) {
    case ntBlockBegin: return QStringLiteral("block-begin");
    case ntBlockEnd: return QStringLiteral("block-end");
    case ntNexus: return QStringLiteral("format");
    case ntString: return QStringLiteral("string");
    case ntInteger: return QStringLiteral("integer");
    case ntDouble: return QStringLiteral("double");
    case ntSemicolon: return QStringLiteral("semicolon");
    case ntTaxa:
    case ntCharacters:
    case ntTrees: return QStringLiteral("blockname");
    case ntData: return QStringLiteral("unknown");
    case ntTitle:
    case ntDimensions:
    case ntNTax:
    case ntTaxLabels:
    case ntLink:
    case ntFormat:
    case ntDataType:
    case ntSymbols:
    case ntMissing:
    case ntGap:
    case ntNChar:
    case ntMatrix:
    case ntTranslate:
    case ntTree:
    case ntTaxLabel: return QStringLiteral("command");
    case ntCommentBegin: return QStringLiteral("comment-begin");
    case ntCommentEnd: return QStringLiteral("comment-end");
    case ntEquals: return QStringLiteral("equals");
    case ntWhitespace: return QStringLiteral("whitespace");
    case ntComma: return QStringLiteral("comma");
    case ntSingleQuote: return QStringLiteral("snglquote");
    case ntDoubleQuote: return QStringLiteral("dblquote");
    case ntUnknown: break;
    }
    return QStringLiteral("unknown");
}

// Compares enum positions, so the type must be declared with ntBlockBegin to ntNexus and ntTaxa to
// ntTaxLabel as unbroken runs. A new type placed inside a run becomes a keyword at once.
bool IsNexusKeywordType(TNexusTokenType AType)
{
    return (AType >= ntBlockBegin && AType <= ntNexus) || (AType >= ntTaxa && AType <= ntTaxLabel);
}

// Lower-case ASCII letters sit 32 above their capitals: 'a' is 97 and becomes 65, 'A'. Other
// characters pass unchanged, so é and É stay different.
static char16_t FoldAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

bool SameTextAscii(const QString &A, const QString &B)
{
    if (A.length() != B.length())
        return false;
    for (qsizetype i = 0; i < A.length(); ++i)
        if (FoldAscii(A[i].unicode()) != FoldAscii(B[i].unicode()))
            return false;
    return true;
}

QString UpperCaseAscii(const QString &AText)
{
    QString result = AText;
    for (qsizetype i = 0; i < result.length(); ++i)
        result[i] = QChar(FoldAscii(result[i].unicode()));
    return result;
}

QString TNexusToken::ToString() const
{
    return QStringLiteral("Row: %1 Col: %2 BaseType: %3 NexusType: %4 Pattern: %5")
        .arg(QString::number(Row).leftJustified(7), QString::number(Column).leftJustified(7),
             TokenTypeText(TokenType).leftJustified(15),
             NexusTokenTypeText(NexusType).leftJustified(15), Pattern);
}
