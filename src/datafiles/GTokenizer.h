#pragma once

#include <QByteArray>
#include <QString>
#include <bitset>
#include <memory>

class QIODevice;

enum TTokenType
{
    ttInteger,
    ttReal,
    ttString,
    ttDelimiter,
    ttUnknown
};

QString TokenTypeText(TTokenType AType);

// Base type of a token's text: integer, real or string.
TTokenType ClassifyPattern(const QString &APattern);

// One token of the generic tokenizer.
class TTokenBase
{
public:
    TTokenBase() = default;
    virtual ~TTokenBase() = default;
    TTokenBase(const TTokenBase &) = default;
    TTokenBase &operator=(const TTokenBase &) = default;

    int Row = -1;    // 1-based line of the first character
    int Column = -1; // 1-based column of the first character
    QString Pattern;
    TTokenType TokenType = ttUnknown;

    void Clear();
    void Assign(const TTokenBase &Other) { *this = Other; }
    // The column just after the token.
    int EndColumn() const { return Column + int(Pattern.length()); }
    virtual QString ToString() const;
};

using TDelimiterSet = std::bitset<256>;

// Splits a byte stream into words and single-character delimiters. The
// stream is read in chunks, never whole; a word that crosses a chunk
// boundary comes out whole. Whitespace (TAB, LF, CR, blank) only separates
// tokens. A CR LF pair is one line break.
class TGTokenizer
{
public:
    // Opens the file; an open failure raises EVexaError.
    TGTokenizer(const QString &AFileName, const TDelimiterSet &ADelimiters);
    // Tokenizes text held in memory.
    TGTokenizer(const QByteArray &AText, const TDelimiterSet &ADelimiters);
    ~TGTokenizer();
    TGTokenizer(const TGTokenizer &) = delete;
    TGTokenizer &operator=(const TGTokenizer &) = delete;

    // Fills Token with the next token; a cleared token (row 0, column 0,
    // empty pattern, ttUnknown) once the data is exhausted.
    void NextToken(TTokenBase &Token);
    // True while another token follows.
    bool HasMoreTokens() const { return FHasMoreTokens; }

    static constexpr int ChunkSize = 1023;

private:
    bool ReadChunk();
    bool EnsureBuffer();
    void CountByte(unsigned char AByte);
    void SkipWhitespace();

    std::unique_ptr<QIODevice> FDevice;
    TDelimiterSet FDelimiters;
    char FBuffer[ChunkSize + 1];
    int FPosition = 0;
    int FLastValid = -1;
    bool FExhausted = false;
    bool FFirstChunk = true;
    bool FAfterCR = false;
    int FRow = 1;
    int FColumn = 1;
    bool FHasMoreTokens = true;
};
