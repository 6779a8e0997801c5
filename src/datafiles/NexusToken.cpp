/*
 * Describes tokens as text for display and answers simple questions about their type and pattern.
 * The type texts are groups rather than unique names, so they cannot be turned back into a type.
 */
#include "datafiles/NexusToken.h"

#include "foundation/VexaStrings.h"

QString NexusTokenTypeText(TNexusTokenType AType)
{
    switch (AType) {
    case ntBlockBegin:
        return QStringLiteral("block-begin");
    case ntBlockEnd:
        return QStringLiteral("block-end");
    case ntNexus:
        return QStringLiteral("format");
    case ntString:
        return QStringLiteral("string");
    case ntInteger:
        return QStringLiteral("integer");
    case ntDouble:
        return QStringLiteral("double");
    case ntSemicolon:
        return QStringLiteral("semicolon");
    case ntTaxa:
    case ntCharacters:
    case ntTrees:
        return QStringLiteral("blockname");
    case ntData:
        return QStringLiteral("unknown");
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
    case ntTaxLabel:
        return QStringLiteral("command");
    case ntCommentBegin:
        return QStringLiteral("comment-begin");
    case ntCommentEnd:
        return QStringLiteral("comment-end");
    case ntEquals:
        return QStringLiteral("equals");
    case ntWhitespace:
        return QStringLiteral("whitespace");
    case ntComma:
        return QStringLiteral("comma");
    case ntSingleQuote:
        return QStringLiteral("snglquote");
    case ntDoubleQuote:
        return QStringLiteral("dblquote");
    // Leaves the switch for the shared return below, which also serves a value outside the
    // enumeration.
    case ntUnknown:
        break;
    }
    return QStringLiteral("unknown");
}

bool IsNexusKeywordType(TNexusTokenType AType)
{
    // Relies on the numeric order of the enumeration: 0 to 2 and 7 to 25 are keywords, so
    // ntSemicolon (6) is not and ntTaxa (7) is. A new keyword type must fall inside one of these
    // ranges.
    return (AType >= ntBlockBegin && AType <= ntNexus) || (AType >= ntTaxa && AType <= ntTaxLabel);
}

bool TNexusToken::Matches(const QString &AName) const
{
    return SameTextAscii(Pattern, AName);
}

QString TNexusToken::ToString() const
{
    // All values go into a single arg call, which substitutes them in one pass; with chained
    // calls, a "%1" inside Pattern could be replaced as well.
    return QStringLiteral("Row: %1 Col: %2 BaseType: %3 NexusType: %4 Pattern: %5")
        .arg(QString::number(Row).leftJustified(7), QString::number(Column).leftJustified(7),
             TokenTypeText(TokenType).leftJustified(15),
             NexusTokenTypeText(NexusType).leftJustified(15), Pattern);
}
