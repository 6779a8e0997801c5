#pragma once

#include "datafiles/NexusToken.h"

#include <memory>

class TGTokenizer;

// Reads NEXUS tokens: words, and the delimiters " ' , ; = [ ] as tokens of
// their own. Keywords are upper-cased unless CaseSensitive.
class TNexusTokenizer
{
public:
    explicit TNexusTokenizer(const QString &AFileName);
    explicit TNexusTokenizer(const QByteArray &AText);
    ~TNexusTokenizer();
    TNexusTokenizer(const TNexusTokenizer &) = delete;
    TNexusTokenizer &operator=(const TNexusTokenizer &) = delete;

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool AValue) { FCaseSensitive = AValue; }

    void NextToken(TNexusToken &Token);
    bool HasMoreTokens() const;

    static const TDelimiterSet &NexusDelimiters();

private:
    void ClassifyNexusType(TNexusToken &Token) const;

    bool FCaseSensitive = false;
    std::unique_ptr<TGTokenizer> FTokenizer;
};
