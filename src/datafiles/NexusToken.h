#pragma once

#include "datafiles/GTokenizer.h"

enum TNexusTokenType
{
    ntBlockBegin = 0,
    ntBlockEnd = 1,
    ntNexus = 2,
    ntString = 3,
    ntInteger = 4,
    ntDouble = 5,
    ntSemicolon = 6,
    ntTaxa = 7,
    ntTitle = 8,
    ntDimensions = 9,
    ntNTax = 10,
    ntTaxLabels = 11,
    ntData = 12,
    ntCharacters = 13,
    ntLink = 14,
    ntFormat = 15,
    ntDataType = 16,
    ntSymbols = 17,
    ntMissing = 18,
    ntGap = 19,
    ntNChar = 20,
    ntMatrix = 21,
    ntTranslate = 22,
    ntTree = 23,
    ntTrees = 24,
    ntTaxLabel = 25,
    ntCommentBegin = 26,
    ntCommentEnd = 27,
    ntEquals = 28,
    ntWhitespace = 29,
    ntComma = 30,
    ntSingleQuote = 31,
    ntDoubleQuote = 32,
    ntUnknown = 33,
};

QString NexusTokenTypeText(TNexusTokenType AType);
bool IsNexusKeywordType(TNexusTokenType AType);

class TNexusToken : public TTokenBase
{
public:
    TNexusTokenType NexusType = ntUnknown;
    // The text as written in the file. Pattern is upper-cased for keywords
    // read without regard to case; labels and sequence data use this one,
    // so that a taxon called "Data" or a protein stretch "TREE" keeps its case.
    QString RawPattern;

    QString ToString() const override;
    // The pattern equals AName, ASCII letters folded.
    bool Matches(const QString &AName) const;
    int PatternLength() const { return int(Pattern.length()); }
    bool Is(const char *AText) const { return Pattern == QLatin1String(AText); }
};
