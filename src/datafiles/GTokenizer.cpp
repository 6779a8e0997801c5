/*
 * Cuts a file or a byte array into words and one-byte delimiters, reading through a QIODevice in
 * pieces of at most ChunkSize bytes. Both constructors skip leading whitespace and NextToken skips
 * what trails its token, so between calls the position rests on the next token's first byte, or
 * HasMoreTokens is already false. EnsureBuffer refills the buffer once the position passes the
 * last valid byte. Whitespace, delimiters and word bytes go through CountByte as they are
 * consumed, which keeps the row and column that tokens report.
 */
#include "datafiles/GTokenizer.h"

#include "foundation/ErrorMessages.h"

#include <QBuffer>
#include <QFile>

namespace {

// Narrower than what TrimControl removes: a form feed, for one, does not end a word and is dropped
// only at the word's ends.
bool IsWhitespaceByte(unsigned char b)
{
    return b == '\t' || b == '\n' || b == '\r' || b == ' ';
}

// Trims bytes below code 33 from both ends, as a token never holds them there.
QByteArray TrimControl(const QByteArray &AText)
{
    qsizetype first = 0;
    qsizetype last = AText.size() - 1;
    while (first <= last && static_cast<unsigned char>(AText[first]) < 33)
        ++first;
    while (last >= first && static_cast<unsigned char>(AText[last]) < 33)
        --last;
    // With nothing but control bytes, first ends one past last and the result is empty.
    return AText.mid(first, last - first + 1);
}

} // namespace

QString TokenTypeText(TTokenType AType)
{
    switch (AType) {
    case ttInteger:
        return QStringLiteral("Integer");
    case ttReal:
        return QStringLiteral("Real");
    case ttString:
        return QStringLiteral("String");
    case ttDelimiter:
        return QStringLiteral("Delimiter");
    case ttUnknown:
        break;
    }
    return QStringLiteral("Unknown");
}

namespace {

bool IsDigitChar(QChar c)
{
    // ASCII digits only; QChar::isDigit would also accept those of other scripts.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Length of the run of digits from APos.
qsizetype DigitRun(const QString &AText, qsizetype APos)
{
    qsizetype end = APos;
    while (end < AText.length() && IsDigitChar(AText[end]))
        ++end;
    return end - APos;
}

} // namespace

// Scans left to right and falls back to ttString as soon as the number form breaks. "-12" is an
// integer, "1e5" and "-.5" are reals, while ".5" and "1." are strings because of the check on the
// outer dots.
TTokenType ClassifyPattern(const QString &APattern)
{
    // Also guards APattern[0] below against an empty pattern.
    if (APattern.trimmed().isEmpty())
        return ttString;
    if (APattern.startsWith(QLatin1Char('.')) || APattern.endsWith(QLatin1Char('.')))
        return ttString;
    // [+-] digits [. digits] [(e|E) [+-] digits], "." as the decimal separator.
    const qsizetype n = APattern.length();
    qsizetype p = (APattern[0] == QLatin1Char('+') || APattern[0] == QLatin1Char('-')) ? 1 : 0;
    const qsizetype whole = DigitRun(APattern, p);
    p += whole;
    if (p == n) {
        if (whole == 0)
            return ttString;
        // Digits that overflow an int, such as 3000000000, become ttReal.
        bool ok = false;
        APattern.toInt(&ok);
        return ok ? ttInteger : ttReal;
    }
    qsizetype fraction = 0;
    if (APattern[p] == QLatin1Char('.')) {
        ++p;
        fraction = DigitRun(APattern, p);
        p += fraction;
    }
    if (whole + fraction == 0)
        return ttString;
    if (p < n && (APattern[p] == QLatin1Char('e') || APattern[p] == QLatin1Char('E'))) {
        ++p;
        if (p < n && (APattern[p] == QLatin1Char('+') || APattern[p] == QLatin1Char('-')))
            ++p;
        const qsizetype exponent = DigitRun(APattern, p);
        if (exponent == 0)
            return ttString;
        p += exponent;
    }
    // Leftover characters make it a string: "12abc" stops at p = 2 with n = 5.
    return p == n ? ttReal : ttString;
}

void TTokenBase::Clear()
{
    Row = 0;
    Column = 0;
    Pattern.clear();
    TokenType = ttUnknown;
}

QString TTokenBase::ToString() const
{
    // The multi-argument arg() substitutes in one pass, so a "%1" inside Pattern stays as it is.
    return QStringLiteral("Row: %1 Col: %2 Type: %3 Pattern: %4")
        .arg(QString::number(Row).leftJustified(7), QString::number(Column).leftJustified(7),
             TokenTypeText(TokenType).leftJustified(10), Pattern);
}

TGTokenizer::TGTokenizer(const QString &AFileName, const TDelimiterSet &ADelimiters)
    : FDelimiters(ADelimiters)
{
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EVexaError(
            QStringLiteral("Cannot open the file \"%1\": %2").arg(AFileName, file->errorString()));
    FDevice = std::move(file);
    FBuffer[0] = 0;
    SkipWhitespace();
}

TGTokenizer::TGTokenizer(const QByteArray &AText, const TDelimiterSet &ADelimiters)
    : FDelimiters(ADelimiters)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(AText);
    buffer->open(QIODevice::ReadOnly);
    FDevice = std::move(buffer);
    FBuffer[0] = 0;
    SkipWhitespace();
}

// Defined here because the header only forward-declares QIODevice, and unique_ptr needs the
// complete type to delete it.
TGTokenizer::~TGTokenizer() = default;

bool TGTokenizer::ReadChunk()
{
    FPosition = 0;
    const qint64 got = FDevice->read(FBuffer, ChunkSize);
    if (got <= 0) {
        // A read error counts as the end of the data.
        FLastValid = -1;
        FBuffer[0] = 0;
        FExhausted = true;
        return false;
    }
    FLastValid = int(got) - 1;
    // Fits even after a full read, as FBuffer has ChunkSize + 1 bytes.
    FBuffer[got] = 0;
    if (FFirstChunk && got >= 3 && QByteArray::fromRawData(FBuffer, 3) == "\xef\xbb\xbf")
        FPosition = 3; // a UTF-8 byte-order mark only marks the encoding
    FFirstChunk = false;
    // A first chunk holding just the byte-order mark leaves nothing to read, so the next one is
    // fetched; FFirstChunk is false by then.
    return FPosition <= FLastValid || ReadChunk();
}

bool TGTokenizer::EnsureBuffer()
{
    if (FPosition <= FLastValid)
        return true;
    if (FExhausted)
        return false;
    return ReadChunk();
}

void TGTokenizer::CountByte(unsigned char AByte)
{
    // The CR has already moved to the new row. FAfterCR is a member, so a pair split between two
    // chunks still counts once.
    if (AByte == '\n' && FAfterCR) {
        FAfterCR = false; // the LF of a CR LF pair
        return;
    }
    FAfterCR = AByte == '\r';
    if (AByte == '\r' || AByte == '\n') {
        ++FRow;
        FColumn = 1;
    } else if ((AByte & 0xC0) != 0x80) {
        // Columns count characters: UTF-8 continuation bytes add none.
        ++FColumn;
    }
}

void TGTokenizer::SkipWhitespace()
{
    while (EnsureBuffer()) {
        const auto b = static_cast<unsigned char>(FBuffer[FPosition]);
        if (!IsWhitespaceByte(b))
            return;
        CountByte(b);
        ++FPosition;
    }
    FHasMoreTokens = false;
}

void TGTokenizer::NextToken(TTokenBase &Token)
{
    Token.Clear();
    if (!FHasMoreTokens || !EnsureBuffer()) {
        FHasMoreTokens = false;
        return;
    }
    // Taken before CountByte moves on, so they point at the token's first byte.
    Token.Row = FRow;
    Token.Column = FColumn;
    const auto first = static_cast<unsigned char>(FBuffer[FPosition]);
    if (FDelimiters.test(first)) {
        Token.Pattern = QString::fromLatin1(&FBuffer[FPosition], 1);
        Token.TokenType = ttDelimiter;
        CountByte(first);
        ++FPosition;
    } else {
        QByteArray text;
        // Each pass appends the part of the word in the current chunk; running off its end refills
        // the buffer and goes on.
        while (EnsureBuffer()) {
            const int start = FPosition;
            while (FPosition <= FLastValid) {
                const auto b = static_cast<unsigned char>(FBuffer[FPosition]);
                if (IsWhitespaceByte(b) || FDelimiters.test(b))
                    break;
                CountByte(b);
                ++FPosition;
            }
            text.append(&FBuffer[start], FPosition - start);
            if (FPosition <= FLastValid)
                break; // stopped at whitespace or a delimiter
        }
        // Decoded only once the word is complete, so a UTF-8 character cut by a chunk boundary
        // survives. A word of control bytes alone gives an empty pattern typed ttString, unlike
        // the ttUnknown of exhausted data.
        Token.Pattern = QString::fromUtf8(TrimControl(text));
        Token.TokenType = ClassifyPattern(Token.Pattern);
    }
    SkipWhitespace();
}
