/*
 * Splits VEXA text into tokens and reads the header commands at its start. The Open methods put a
 * file or text in memory behind one stream, and ReadBuffer loads it in blocks that end at a line
 * end or the end of input and are closed by a 0 byte, so the scanning loops need no bounds checks.
 * NextToken sets FToken and the token's bytes, with FValueMode deciding what a symbol may hold.
 * ReadHeaderCommands builds on this for Title, Description and Format, and ReadOtuName for a
 * taxon. Keywords must be set before a Format command is read, as an unknown keyword is an error
 * there.
 */
#include "datafiles/Tokenizer.h"

#include "foundation/PrivateFolder.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/VexaStrings.h"

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

bool IsSingleCharToken(unsigned char c)
{
    switch (c) {
    case 0:
    case '!':
    case '"':
    case '#':
    case ';':
    case '=':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

bool IsLetter(unsigned char c)
{
    // Bytes from 128 up count as letters, so the bytes of a multi-byte UTF-8 character can stay
    // together in one token.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 128;
}

bool IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

bool IsPlainSymbolChar(unsigned char c)
{
    return c == '-' || c == '.' || IsDigit(c) || IsLetter(c);
}

bool IsNameStart(unsigned char c)
{
    return c == '+' || IsPlainSymbolChar(c);
}

bool IsNameChar(unsigned char c)
{
    if (IsLetter(c) || IsDigit(c))
        return true;
    // strchr also matches the closing 0 of its list, so c must be tested against 0, or a name
    // would run past the end mark of the buffer. Braces and '|' are allowed, which keeps a group
    // suffix such as Ape{Primates|Pan} in one token.
    return std::strchr("|()*+-./:\\_{}", c) != nullptr && c != 0;
}

QString TrimmedUtf8(const QByteArray &ABytes)
{
    qsizetype from = 0;
    qsizetype to = ABytes.size();
    while (from < to && static_cast<unsigned char>(ABytes[from]) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(ABytes[to - 1]) <= 32)
        --to;
    return QString::fromUtf8(ABytes.constData() + from, to - from);
}

QString CharText(char c)
{
    return QString::fromLatin1(&c, 1);
}

} // namespace

// ---- EParserError ----

EParserError::EParserError(const QString &AMessage, int ALine, int AColumn)
    : EVexaError(AMessage + QStringLiteral(" (in line ") + QString::number(ALine) +
                     QLatin1Char(')'),
                 ParserErrorHelpContext),
      FLine(ALine), FColumn(AColumn)
{
}

// ---- TTokenizer ----

TTokenizer::TTokenizer() : FBuffer(BufferSize + 1, 0)
{
    FTitle = QStringLiteral("Untitled");
    FBufEnd = FSourceEnd = FSourcePtr = FTokenPtr = FTokenEnd = BufferStart();
}

TTokenizer::~TTokenizer() = default;

void TTokenizer::SetKeywordsFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Unable to read the keyword list ") + AFileName +
                         QStringLiteral(": ") + file.errorString());
    QStringList lines;
    for (const QByteArray &line : file.readAll().split('\n'))
        lines << QString::fromUtf8(line).trimmed();
    SetKeywords(lines);
}

void TTokenizer::SetKeywords(const QStringList &ALines)
{
    FKeywordLines.clear();
    FKeywordSpecs.clear();
    for (const QString &line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        FKeywordLines << line;
        const QString keyword = AsciiLowerCase(line.left(eq).trimmed());
        // For a keyword given twice the first spec counts, though both lines stay in
        // FKeywordLines.
        if (!FKeywordSpecs.contains(keyword))
            FKeywordSpecs.insert(keyword, line.mid(eq + 1).trimmed());
    }
}

void TTokenizer::UseDefaultKeywords()
{
    SetKeywordsFile(GetPrivateFile(QString::fromLatin1(NativeKeywordsFileName), true));
}

void TTokenizer::OpenFile(const QString &AFileName)
{
    auto file = std::make_unique<QFile>(AFileName);
    if (!file->open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file ") + AFileName + QStringLiteral(": ") +
                         file->errorString());
    // The size is taken here because the device is moved away in the next call. FInfo is filled
    // after that call, since OpenDevice clears it.
    const qint64 size = file->size();
    OpenDevice(std::move(file), AFileName, size);
    FInfo << QStringLiteral("Filename=") + AFileName;
}

void TTokenizer::OpenStrings(const QStringList &ALines)
{
    QByteArray text;
    for (const QString &line : ALines) {
        text += line.toUtf8();
        text += "\r\n";
    }
    OpenText(text);
}

void TTokenizer::OpenText(const QByteArray &AText)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(AText);
    buffer->open(QIODevice::ReadOnly);
    OpenDevice(std::move(buffer), QString(), AText.size());
    FInfo << QStringLiteral("Filename=none");
}

void TTokenizer::OpenDevice(std::unique_ptr<QIODevice> ADevice, const QString &AFileName,
                            qint64 ASize)
{
    FStream = std::move(ADevice);
    FFileName = AFileName;
    FStreamDone = false;
    FStreamPos = 0;
    FBufEnd = FSourceEnd = FSourcePtr = FTokenPtr = FTokenEnd = BufferStart();
    // An empty buffer holding just the 0 mark makes the first scan call LoadMore, unless
    // StartReading has loaded a block before.
    FBuffer[0] = 0;
    FSaveChar = 0;
    FSourceLine = 1;
    FLineStart = 0;
    // Adding 1 keeps the step above zero for empty or short input: 250 bytes give 250 / 100 + 1 =
    // 3 bytes per step.
    FProgressStep = ASize / 100 + 1;
    FNextProgressAt = FProgressStep;
    FInfo.clear();
}

void TTokenizer::SetProgressBar(TRuntimeProgress *AProgress)
{
    FProgress = AProgress;
    if (FProgress)
        FProgress->SetPercentProgress(0);
    FProgressActive = FProgress || FStopFlag;
}

void TTokenizer::SetStopButton(const std::atomic<bool> *AStopFlag)
{
    FStopFlag = AStopFlag;
    FProgressActive = FProgress || FStopFlag;
}

void TTokenizer::ProgressStepReached()
{
    const qint64 position = AbsolutePosition();
    // Moves the mark to the next multiple of the step above the position: with step 3 and position
    // 7 it becomes (7 / 3 + 1) * 3 = 9. The percentage is position / step, which can stop short of
    // 100: 1000 bytes give step 11 and at most 90, and FinishProgress sets the 100.
    FNextProgressAt = (position / FProgressStep + 1) * FProgressStep;
    if (FProgress) {
        FProgress->SetPercentProgress(
            static_cast<int>(std::min<qint64>(100, position / FProgressStep)));
        FProgress->ProcessMessages();
    }
    if (FStopFlag && FStopFlag->load())
        throw EVexaError(QStringLiteral("User aborted process..."));
}

void TTokenizer::FinishProgress()
{
    if (FProgress)
        FProgress->SetPercentProgress(100);
}

QString TTokenizer::GetOtuName(int AIndex) const
{
    if (AIndex < 0 || AIndex >= FOtuNames.size())
        Error(QStringLiteral("List Index Error"));
    return FOtuNames[AIndex];
}

QString TTokenizer::GetGroupName(int AIndex) const
{
    // Called for its range check, which raises on a bad index. The group list may be shorter than
    // the name list, and then an empty name comes back.
    GetOtuName(AIndex);
    return AIndex < FGroupNames.size() ? FGroupNames[AIndex] : QString();
}

QString TTokenizer::GetSpeciesName(int AIndex) const
{
    GetOtuName(AIndex);
    return AIndex < FSpeciesNames.size() ? FSpeciesNames[AIndex] : QString();
}

QString TTokenizer::GetPopulationName(int AIndex) const
{
    GetOtuName(AIndex);
    return AIndex < FPopulationNames.size() ? FPopulationNames[AIndex] : QString();
}

bool TTokenizer::IsOutgroup(int AIndex) const
{
    return AIndex >= 0 && static_cast<size_t>(AIndex) < FOutgroupFlags.size() &&
           FOutgroupFlags[AIndex];
}

int TTokenizer::SourceColumn() const
{
    return static_cast<int>(AbsolutePosition() - FLineStart);
}

void TTokenizer::Error(const QString &AMessage) const
{
    throw EParserError(AMessage, FSourceLine, SourceColumn());
}

// ---- Buffering ----

void TTokenizer::StartReading()
{
    FSourceLine = 1;
    FLineStart = 0;
    // Loads the first block when nothing has been read since the stream was opened; otherwise the
    // buffered text is kept and just the line count starts again.
    if (FSourcePtr == BufferStart() && FBufEnd == BufferStart() && !FStreamDone)
        ReadBuffer();
}

// Drops the bytes before FSourcePtr, moves the unread rest to the front, fills up from the stream
// and, if more is to come, ends the usable part after the last LF. If a 10-byte buffer held "ab",
// LF, "cd", LF, "efgh", the LF at index 5 would give 6 usable bytes; 'e' goes to FSaveChar and a 0
// takes its place. The next call puts the 'e' back and moves "efgh" to the front.
void TTokenizer::ReadBuffer()
{
    if (!FStream)
        Error(QStringLiteral("No input to read"));
    char *base = FBuffer.data();
    // The current token's bytes are about to leave the buffer.
    if (!FTokenCached && FTokenEnd > FTokenPtr && FTokenPtr >= BufferStart()) {
        FTokenCache = QByteArray(reinterpret_cast<const char *>(FTokenPtr), FTokenEnd - FTokenPtr);
        FTokenCached = true;
    }
    const qsizetype consumed = FSourcePtr - BufferStart();
    FStreamPos += consumed;
    // Must come before the move, or the 0 mark would travel along as data.
    base[FSourceEnd - BufferStart()] = FSaveChar;
    const qsizetype rest = (FBufEnd - BufferStart()) - consumed;
    if (rest > 0)
        std::memmove(base, base + consumed, static_cast<size_t>(rest));
    qsizetype loaded = rest;
    while (loaded < BufferSize && !FStreamDone) {
        const qint64 n = FStream->read(base + loaded, BufferSize - loaded);
        if (n <= 0) {
            FStreamDone = true;
            break;
        }
        loaded += n;
        if (FStream->atEnd())
            FStreamDone = true;
    }
    FBufEnd = BufferStart() + loaded;
    FSourcePtr = BufferStart();
    FTokenPtr = FTokenEnd = BufferStart();
    qsizetype usable = loaded;
    if (loaded == BufferSize && !FStreamDone) {
        const void *lastLf = nullptr;
        for (qsizetype i = loaded - 1; i >= 0; --i)
            if (base[i] == '\n') {
                lastLf = base + i;
                break;
            }
        // Without an LF a full buffer has no place to be cut, so a line has to fit into BufferSize
        // bytes.
        if (!lastLf)
            Error(QStringLiteral("Line Too Long"));
        usable = static_cast<const char *>(lastLf) - base + 1;
    }
    FSourceEnd = BufferStart() + usable;
    FSaveChar = base[usable];
    base[usable] = 0;
}

// Called when a scan meets a 0. Before FSourceEnd the 0 is a byte of the text and an error; at
// FSourceEnd it is the mark set by ReadBuffer. False means the input is used up. True may come
// without new bytes, so callers test the current byte again.
bool TTokenizer::LoadMore()
{
    if (FSourcePtr < FSourceEnd) {
        Error(QStringLiteral("The file contains a zero byte, so it is not a text file"));
    }
    if (FStreamDone && FSourceEnd == FBufEnd)
        return false;
    ReadBuffer();
    return true;
}

// AAfter is the first byte after the LF and must still point into the present buffer, as the line
// start is stored as an offset in the whole stream.
void TTokenizer::NewLine(const unsigned char *AAfter)
{
    ++FSourceLine;
    FLineStart = FStreamPos + (AAfter - BufferStart());
}

void TTokenizer::SkipBlanks()
{
    for (;;) {
        const unsigned char c = *FSourcePtr;
        // CR falls under the blanks below, so CR LF counts as one line end and a lone CR as none.
        if (c == '\n') {
            ++FSourcePtr;
            NewLine(FSourcePtr);
        } else if (c >= 1 && c <= 32) {
            ++FSourcePtr;
        } else if (c == 0) {
            if (!LoadMore())
                return;
        } else {
            return;
        }
    }
}

void TTokenizer::SetPendingToken(char AToken, const unsigned char *ATokenStart)
{
    FToken = AToken;
    FTokenPtr = ATokenStart;
    FTokenEnd = AToken == EndOfInput ? ATokenStart : ATokenStart + 1;
    FTokenCached = false;
    FTokenPending = true;
}

// ---- Tokens ----

char TTokenizer::NextToken()
{
    if (FTokenPending) {
        FTokenPending = false;
        return FToken;
    }
    SkipBlanks();
    CheckProgress();
    // SkipBlanks may have refilled the buffer and copied the old token to FTokenCache; without
    // this reset TokenData would go on giving the old text.
    FTokenCached = false;
    const unsigned char *p = FSourcePtr;
    FTokenPtr = p;
    const unsigned char c = *p;
    if (c == 0) { // SkipBlanks stops at a 0 only at the end of the input
        FToken = EndOfInput;
        FTokenEnd = p;
        return FToken;
    }
    ++p;
    if (IsSingleCharToken(c)) {
        FToken = static_cast<char>(c);
    } else {
        FToken = SymbolToken;
        const bool oneChar = FOneCharSymbols;
        // The mode says how far a symbol runs. A first character refused in mode 1 or '0' gives
        // EndOfInput, so the caller sees something other than SymbolToken. The loops stop at the 0
        // mark, and a token cannot span two loads because a block with more to come is cut after
        // an LF.
        switch (FValueMode) {
        case 1:
            if (!IsLetter(c))
                FToken = EndOfInput;
            else if (!oneChar)
                while (IsLetter(*p) || IsDigit(*p))
                    ++p;
            break;
        case '0':
            // Digits and dots follow the first character without a check of their order: "-12.5"
            // is one token, and so is "1.2.3". A '?' stands alone.
            if (c == '+' || c == '-' || c == '.' || IsDigit(c)) {
                while (*p == '.' || IsDigit(*p))
                    ++p;
            } else if (c != '?') {
                FToken = EndOfInput;
            }
            break;
        case 'c':
            break;
        case 'o':
            if (IsNameStart(c))
                while (IsNameChar(*p))
                    ++p;
            break;
        default:
            if (IsPlainSymbolChar(c) && !oneChar)
                while (IsPlainSymbolChar(*p))
                    ++p;
            break;
        }
    }
    FTokenEnd = p;
    FSourcePtr = p;
    return FToken;
}

const char *TTokenizer::TokenData(qsizetype &ALength) const
{
    if (FTokenCached) {
        ALength = FTokenCache.size();
        return FTokenCache.constData();
    }
    ALength = FTokenEnd - FTokenPtr;
    return reinterpret_cast<const char *>(FTokenPtr);
}

QString TTokenizer::TokenString() const
{
    qsizetype length = 0;
    const char *data = TokenData(length);
    return QString::fromUtf8(data, length);
}

bool TTokenizer::TokenSymbolIs(const char *AText) const
{
    const size_t length = std::strlen(AText);
    qsizetype tokenLength = 0;
    const char *data = TokenData(tokenLength);
    if (tokenLength != static_cast<qsizetype>(length))
        return false;
    return qstrnicmp(data, AText, length) == 0;
}

void TTokenizer::HeaderExpected(const QString &ABefore) const
{
    // What stands where the header should be, so that a file of another
    // kind is recognised at a glance.
    QString found;
    if (FToken == SymbolToken)
        found = TokenString();
    else if (FToken > ' ')
        found = QChar::fromLatin1(FToken);
    // Just short printable ASCII is quoted, which keeps binary content out of the message. For a
    // file starting with "#NEXUS", ABefore is "#" and the message ends in "begins with #NEXUS",
    // followed by the line number.
    const bool readable = !found.isEmpty() && found.size() <= 20 &&
                          std::all_of(found.begin(), found.end(),
                                      [](QChar c) { return c.isPrint() && c.unicode() < 128; });
    QString reason = QStringLiteral(": a VEXA data file begins with #vexa");
    if (readable)
        reason += QStringLiteral(", but this one begins with ") + ABefore + found;
    Error(QStringLiteral("Symbol Expected") + reason);
}

void TTokenizer::CheckSymbol(const char *AText)
{
    if (!TokenSymbolIs(AText))
        Error(QStringLiteral("Symbol Expected"));
}

bool TTokenizer::IsNumber(const QString &AText)
{
    const QByteArray bytes = AText.toUtf8();
    return IsNumberText(bytes.constData(), bytes.size());
}

bool TTokenizer::TokenIsNumber() const
{
    qsizetype length = 0;
    const char *data = TokenData(length);
    return IsNumberText(data, length);
}

bool TTokenizer::IsNumberText(const char *AData, qsizetype ALength)
{
    if (ALength == 0)
        return false;
    // from_chars would also accept "1e5", "inf" and "nan"; this loop lets through digits, '-' and
    // '.' alone. The end check below then refuses "1.2.3", where the parse stops after "1.2".
    for (qsizetype i = 0; i < ALength; ++i)
        if (AData[i] != '-' && AData[i] != '.' && !IsDigit(static_cast<unsigned char>(AData[i])))
            return false;
    double value = 0;
    const auto result = std::from_chars(AData, AData + ALength, value);
    return result.ec == std::errc() && result.ptr == AData + ALength;
}

double TTokenizer::TokenFloat() const
{
    qsizetype length = 0;
    const char *data = TokenData(length);
    // Stays 0 when the token does not begin with a number. What follows the number is not checked,
    // so "1.2.3" gives 1.2; TokenIsNumber is the test to make first.
    double value = 0;
    std::from_chars(data, data + length, value);
    return value;
}

// Collects the text from FSourcePtr up to the terminator into FCommandText, trimmed at both ends,
// and leaves the terminator as FToken with empty token text. Input that ends first is an error, so
// an unclosed comment does not pass unnoticed.
void TTokenizer::ReadCommandText(char ATerminator)
{
    QByteArray text;
    text.reserve(1024);
    // Starts at 1 because the opening '[' was already read as a token. In "[a [b] c]" the inner
    // '[' raises it to 2, the first ']' lowers it to 1 and the last one to 0, which ends the text.
    int level = 1;
    const bool anyLineEnd = ATerminator == '\r';
    for (;;) {
        const unsigned char c = *FSourcePtr;
        if (c == 0) {
            if (!LoadMore())
                Error(QStringLiteral("Unable to find the command terminator '") +
                      CharText(ATerminator) + QLatin1Char('\''));
            continue;
        }
        // An old-form title line ends at CR or at LF alone.
        if (anyLineEnd && (c == '\r' || c == '\n')) {
            // A CR is consumed but an LF is left in place, so that the next scan counts the line.
            // With CR LF, the LF is met there too.
            if (c == '\r')
                ++FSourcePtr;
            break;
        }
        ++FSourcePtr;
        if (c == '\n')
            NewLine(FSourcePtr);
        if (ATerminator == ']') {
            if (c == '[') {
                ++level;
            } else if (c == ']' && --level == 0) {
                break;
            }
        } else if (c == static_cast<unsigned char>(ATerminator)) {
            break;
        }
        // Applies to each text closed by ';', the Title included. It also catches a forgotten ';'
        // before the next command, which would otherwise be swallowed as text.
        if (ATerminator == ';' && (c == '!' || c == '#'))
            Error(QStringLiteral(
                "Do not use # or ! in the Description because they are reserved characters."));
        text += static_cast<char>(c);
    }
    CheckProgress();
    FCommandText = TrimmedUtf8(text);
    FToken = ATerminator;
    FTokenPtr = FTokenEnd = FSourcePtr;
    FTokenCached = false;
}

// Reads over a comment whose opening is in FToken. The caller must fetch a new token at once:
// after a quoted comment FToken is '"' again, and a second call would take it for an opening.
bool TTokenizer::SkipCommentToken()
{
    if (FToken == '[') {
        ReadCommandText(']');
        return true;
    }
    if (FToken == '"') {
        ReadCommandText('"');
        return true;
    }
    return false;
}

char TTokenizer::NextTokenSkippingComments()
{
    NextToken();
    while (SkipCommentToken())
        NextToken();
    return FToken;
}

void TTokenizer::SkipToChar(char AChar)
{
    for (;;) {
        const unsigned char c = *FSourcePtr;
        if (c == 0) {
            if (!LoadMore())
                return;
            continue;
        }
        // The character is left unread for the next token. At the end of input the method returns
        // without an error.
        if (c == static_cast<unsigned char>(AChar))
            return;
        ++FSourcePtr;
        if (c == '\n')
            NewLine(FSourcePtr);
    }
}

// ---- Format statement ----

void TTokenizer::ReadFormat()
{
    NextToken();
    if (FToken != SymbolToken || !TokenSymbolIs("Format"))
        Error(QStringLiteral("Invalid call to read format"));
    for (;;) {
        NextToken();
        if (FToken == ';')
            break;
        // Gives a clearer message when the ';' was forgotten before a taxon. The end of input
        // needs no test here, because ReadFormatPair raises an error on any token that is not a
        // symbol.
        if (FToken == '#')
            Error(QStringLiteral("Unexpected end of Format statement or invalid # sign."));
        QString keyword;
        QString value;
        ReadFormatPair(keyword, value);
        OnFormatPair(keyword, value);
    }
    OnFormatEnd();
}

void TTokenizer::ReadFormatPair(QString &AKeyword, QString &AValue)
{
    if (FToken != SymbolToken)
        Error(QStringLiteral("Symbol Expected"));
    AKeyword = TokenString();
    if (!IsKeyword(AKeyword))
        Error(AKeyword + QStringLiteral(" is not a valid variable. "));
    if (NextTokenSkippingComments() != '=')
        Error(QStringLiteral("Equal sign expected"));
    // The mode must be set before the value is read, as it decides where the token ends. With spec
    // "int" the value "12.5" is read as one token, and IsValidValue then refuses it because toInt
    // fails.
    const QString spec = FKeywordSpecs.value(AsciiLowerCase(AKeyword));
    if (spec == QLatin1String("int"))
        FValueMode = '0';
    else if (spec == QLatin1String("char"))
        FValueMode = 'c';
    else if (spec == QLatin1String("name"))
        FValueMode = 'o';
    else
        FValueMode = 1;
    const char token = NextTokenSkippingComments();
    // Reset before the checks, so an error raised below leaves no mode behind for later tokens.
    FValueMode = 0;
    if (token != SymbolToken)
        Error(QStringLiteral("Symbol Expected"));
    AValue = TokenString();
    if (!IsValidValue(AKeyword, AValue))
        Error(AValue + QStringLiteral(" is not a valid option for ") + AKeyword + QLatin1Char('.'));
}

bool TTokenizer::IsKeyword(const QString &AKeyword) const
{
    return FKeywordSpecs.contains(AsciiLowerCase(AKeyword));
}

bool TTokenizer::IsValidValue(const QString &AKeyword, const QString &AValue) const
{
    const QString spec = AsciiLowerCase(FKeywordSpecs.value(AsciiLowerCase(AKeyword)));
    if (spec == QLatin1String("int")) {
        bool ok = false;
        AValue.toInt(&ok, 10);
        return ok && !AValue.contains(QLatin1Char(' '));
    }
    if (spec == QLatin1String("char"))
        return AValue.size() == 1;
    if (spec == QLatin1String("name"))
        return !AValue.isEmpty();
    if (spec == QLatin1String("bool"))
        return SameTextAscii(AValue, QStringLiteral("Yes")) ||
               SameTextAscii(AValue, QStringLiteral("No"));
    // Other specs work as option lists with a comma on both sides of each option: in
    // ",dna,protein," the value "DNA" is found as ",dna,", while "prot" is refused, since ",prot,"
    // does not occur.
    return spec.contains(QLatin1Char(',') + AsciiLowerCase(AValue) + QLatin1Char(','));
}

// ---- Taxon tokens ----

void TTokenizer::ReadOtuName()
{
    FValueMode = 'o';
    NextToken();
    for (;;) {
        if (FToken == '!') {
            FValueMode = 0;
            Error(QStringLiteral("Two consecutive Command statements are not allowed"));
        }
        if (FToken == '#' || SkipCommentToken()) {
            NextToken();
            continue;
        }
        break;
    }
    FValueMode = 0;
    // A "#" with nothing usable after it would give a taxon without a name.
    if (FToken != SymbolToken)
        Error(QStringLiteral("Taxon name expected after the # sign"));
    SplitOtuToken(TokenString());
}

// Splits "Ape{Primates|Pan|East}" into name Ape, group Primates, species Pan and population East.
// The fields of the previous taxon are cleared first, so parts not given come out empty. Text
// after the first '}' is dropped.
void TTokenizer::SplitOtuToken(const QString &AText)
{
    FOtuName.clear();
    FGroupName.clear();
    FSpeciesName.clear();
    FPopulationName.clear();
    FOtuIsOutgroup = false;
    FOtuHasGroup = false;
    const qsizetype open = AText.indexOf(QLatin1Char('{'));
    if (open < 0) {
        FOtuName = AText.trimmed();
    } else {
        const qsizetype firstClose = AText.indexOf(QLatin1Char('}'));
        if (firstClose < 0)
            Error(QStringLiteral("Incomplete group Definition"));
        if (firstClose < open)
            Error(QStringLiteral("Invalid group definition"));
        FOtuName = AText.left(open).trimmed();
        const QString inner = AText.mid(open + 1, firstClose - open - 1).trimmed();
        FOtuHasGroup = true;
        const QChar bar = QLatin1Char('|');
        // A dot anywhere in the braces selects the keyed form, where the order is free:
        // "species.Pan|group.Primates" gives the same as "Primates|Pan". A key that is not found
        // gives an empty part, and keys must be in lower case.
        if (inner.contains(QLatin1Char('.'))) {
            const auto part = [&](const QString &AKey) {
                const qsizetype at = inner.indexOf(AKey);
                if (at < 0)
                    return QString();
                const qsizetype from = at + AKey.size();
                qsizetype to = inner.indexOf(bar, from);
                if (to < 0)
                    to = inner.size();
                return inner.mid(from, to - from).trimmed();
            };
            FGroupName = part(QStringLiteral("group."));
            FSpeciesName = part(QStringLiteral("species."));
            FPopulationName = part(QStringLiteral("population."));
        } else {
            const QStringList parts = inner.split(bar);
            FGroupName = parts.value(0).trimmed();
            FSpeciesName = parts.value(1).trimmed();
            FPopulationName = parts.value(2).trimmed();
        }
        FOtuIsOutgroup = SameTextAscii(FGroupName, QStringLiteral("outgroup"));
    }
    StripInvalidChars(FOtuName);
    if (!FGroupName.isEmpty())
        StripInvalidChars(FGroupName);
    if (!FSpeciesName.isEmpty())
        StripInvalidChars(FSpeciesName);
    if (!FPopulationName.isEmpty())
        StripInvalidChars(FPopulationName);
}

// ---- Header ----

TTokenizer::THeaderEnd TTokenizer::ReadHeaderCommands()
{
    // Reads #vexa and then commands until something else follows. AtCommand means the '!' and the
    // token after it were read, and that token is the current one. AtToken means the first token
    // after the commands waits as pending. AfterOldTitle means reading stands before the next '#'
    // or at the end of input.
    StartReading();
    FOneCharSymbols = false;
    FValueMode = 0;
    NextToken();
    if (!TokenSymbolIs("#"))
        HeaderExpected(QString());
    NextToken();
    if (!TokenSymbolIs("vexa"))
        HeaderExpected(QStringLiteral("#"));
    bool commandSeen = false;
    for (;;) {
        NextToken();
        if (SkipCommentToken())
            continue;
        if (FToken == '!') {
            NextToken();
            if (FToken == SymbolToken && TokenSymbolIs("Title")) {
                if (FTitleSeen)
                    Error(QStringLiteral("Duplicate Title found"));
                ReadCommandText(';');
                FTitle = FCommandText;
                FTitleSeen = true;
                FInfo << QStringLiteral("Title=") + FTitle;
            } else if (FToken == SymbolToken && TokenSymbolIs("Description")) {
                if (FDescriptionSeen)
                    Error(QStringLiteral("Duplicate Descripton found"));
                ReadCommandText(';');
                FDescription = FCommandText;
                FDescriptionSeen = true;
                FInfo << QStringLiteral("Description=") + FDescription;
            } else if (FToken == SymbolToken && TokenSymbolIs("Format")) {
                if (FFormatSeen)
                    Error(QStringLiteral("Duplicate Format command found"));
                // ReadFormat fetches the word Format itself, so the token is handed back.
                FTokenPending = true;
                ReadFormat();
                FFormatSeen = true;
            } else {
                return THeaderEnd::AtCommand;
            }
            commandSeen = true;
            continue;
        }
        // Once a command was read, another token ends the header, the end of input included.
        // Before that, just an old Title line without '!' is accepted.
        if (commandSeen) {
            FTokenPending = true;
            return THeaderEnd::AtToken;
        }
        if (FToken == SymbolToken && TokenSymbolIs("Title")) {
            ReadCommandText('\r');
            QString title = FCommandText;
            // An old title may end in ';' like a command; the mark is blanked here and trimmed off
            // below.
            if (title.endsWith(QLatin1Char(';')))
                title[title.size() - 1] = QLatin1Char(' ');
            FTitle = title.trimmed();
            FTitleSeen = true;
            FInfo << QStringLiteral("Title=") + FTitle;
            SkipToChar('#');
            return THeaderEnd::AfterOldTitle;
        }
        Error(QStringLiteral("The data file must contain a Title command following the #vexa"));
    }
}
