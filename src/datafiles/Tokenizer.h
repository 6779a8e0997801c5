#pragma once

#include "foundation/ErrorMessages.h"
#include "foundation/KeywordConsts.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class QIODevice;
class TRuntimeProgress;

// Help context of every parser error of the native readers.
inline constexpr int ParserErrorHelpContext = 4525;
// The keyword list of the native format inside the private folder.
inline constexpr const char *NativeKeywordsFileName = "Private\\Ini\\Keywords.ini";

// A parser error: "<message> (in line <n>)", help context 4525, with the
// line (from 1) and the column (from 0) where reading stopped, so that the
// caller can show the text with the caret there.
class EParserError : public EVexaError
{
public:
    EParserError(const QString &AMessage, int ALine, int AColumn);
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

private:
    int FLine;
    int FColumn;
};

// The tokenizer that both native readers derive from: buffered reading of a
// file or a text in pieces cut at line ends, the header commands, Format
// pairs checked against the keyword list, taxon tokens with their group
// annotations, progress and the stop request.
//
// Input is treated as bytes; bytes 128-255 count as letters, and texts taken
// from the file (titles, names, values) are decoded as UTF-8.
class TTokenizer
{
public:
    static constexpr int BufferSize = 200000;
    static constexpr double MissingDistance = -214748364.0;

    // Tokens besides the single characters ! " # ; = [ ] { }.
    static constexpr char EndOfInput = 0;
    static constexpr char SymbolToken = 1;

    TTokenizer();
    virtual ~TTokenizer();
    TTokenizer(const TTokenizer &) = delete;
    TTokenizer &operator=(const TTokenizer &) = delete;

    // Clears the keyword list and loads the file into it; a file that cannot
    // be read raises EVexaError.
    void SetKeywordsFile(const QString &AFileName);
    // The same from lines "keyword=spec".
    void SetKeywords(const QStringList &ALines);
    // The shipped list, written out of the bundle into the private folder when
    // missing.
    void UseDefaultKeywords();

    // A file that cannot be opened raises EVexaError with the system's reason.
    void OpenFile(const QString &AFileName);
    void OpenStrings(const QStringList &ALines);
    void OpenText(const QByteArray &AText);

    // Progress goes to the gauge of AProgress; window messages are processed
    // at every percent step. The stop flag (normally AProgress->GetStopFlag())
    // is polled at the same steps and ends reading with "User aborted process...".
    void SetProgressBar(TRuntimeProgress *AProgress);
    void SetStopButton(const std::atomic<bool> *AStopFlag);

    const QString &FileName() const { return FFileName; }
    const QString &Title() const { return FTitle; }
    const QString &Description() const { return FDescription; }
    const QStringList &Info() const { return FInfo; }
    const QStringList &Keywords() const { return FKeywordLines; }
    bool FormatSeen() const { return FFormatSeen; }
    TSnTokenCode DataType() const { return FDataType; }
    void SetDataType(TSnTokenCode AValue) { FDataType = AValue; }
    TSnTokenCode DataFormat() const { return FDataFormat; }
    void SetDataFormat(TSnTokenCode AValue) { FDataFormat = AValue; }
    int NTaxa() const { return FNTaxa; }
    char MissingSym() const { return FMissingSym; }
    void SetMissingSym(char AValue) { FMissingSym = AValue; }

    int NoOfOtuNames() const { return static_cast<int>(FOtuNames.size()); }
    QString GetOtuName(int AIndex) const;
    QString GetGroupName(int AIndex) const;
    QString GetSpeciesName(int AIndex) const;
    QString GetPopulationName(int AIndex) const;
    bool IsOutgroup(int AIndex) const;

    // Zero-based line and the offset of the read position in it.
    int SourceLineNo() const { return FSourceLine - 1; }
    int SourceColumn() const;

protected:
    // What a reader does with each Format pair and at the end of the statement.
    virtual void OnFormatPair(const QString &AKeyword, const QString &AValue) = 0;
    virtual void OnFormatEnd() = 0;

    [[noreturn]] void Error(const QString &AMessage) const;

    void StartReading();
    char NextToken();
    QString TokenString() const;
    bool TokenSymbolIs(const char *AText) const;
    void CheckSymbol(const char *AText);
    // Fails with "Symbol Expected" and what the header should be; ABefore is
    // the part of the header already read.
    [[noreturn]] void HeaderExpected(const QString &ABefore) const;
    double TokenFloat() const;
    bool TokenIsNumber() const;
    static bool IsNumber(const QString &AText);
    void ReadCommandText(char ATerminator);
    // Skips the comment or quoted text that the current token opens; false
    // when the token opens neither.
    bool SkipCommentToken();
    // NextToken, passing over comments and quoted text.
    char NextTokenSkippingComments();
    void SkipToChar(char AChar);
    void ReadFormat();
    void ReadFormatPair(QString &AKeyword, QString &AValue);
    bool IsKeyword(const QString &AKeyword) const;
    bool IsValidValue(const QString &AKeyword, const QString &AValue) const;
    void ReadOtuName();

    // How the header ended.
    enum class THeaderEnd
    {
        AtToken,       // the first body token is pending
        AtCommand,     // "!" and a command name other than the three: the name is the current token
        AfterOldTitle, // old-form title read; the next token is the "#" of the first taxon
    };
    THeaderEnd ReadHeaderCommands();

    // Direct access to the buffer for readers with their own inner loops:
    // the byte at the read position; 0 at the end of the loaded part.
    const unsigned char *ReadPosition() const { return FSourcePtr; }
    void SetReadPosition(const unsigned char *APtr) { FSourcePtr = APtr; }
    // End of the usable part of the buffer, where the 0 end mark stands.
    const unsigned char *LoadedEnd() const { return FSourceEnd; }
    // At a 0 byte: loads the next part and returns true, or returns false at
    // the end of the input. A 0 byte inside the data is refused.
    bool LoadMore();
    // Counts the line end just consumed (the read position is after it).
    void NewLine(const unsigned char *AAfter);
    // Progress and the stop request, for the bytes consumed up to the read position.
    void CheckProgress()
    {
        if (FProgressActive && AbsolutePosition() >= FNextProgressAt)
            ProgressStepReached();
    }
    // Hands back ASymbol as the pending token.
    void SetPendingToken(char AToken, const unsigned char *ATokenStart);

    // Moves the gauge to 100 at the end of reading.
    void FinishProgress();

    qint64 AbsolutePosition() const { return FStreamPos + (FSourcePtr - BufferStart()); }

    // The state readers use and fill.
    char FToken = EndOfInput;
    bool FTokenPending = false;
    char FValueMode = 0;
    bool FOneCharSymbols = false;
    QString FCommandText;
    QString FFileName;
    QString FTitle;
    QString FDescription;
    char FMissingSym = '?';
    char FIdenticalSym = '.';
    char FGapSym = '-';
    bool FFormatSeen = false;
    TSnTokenCode FDataType = snNoToken;
    TSnTokenCode FDataFormat = snNoToken;
    int FNTaxa = 0;
    QStringList FInfo;

    bool FOtuIsOutgroup = false;
    QString FOtuName;
    QString FGroupName;
    QString FSpeciesName;
    QString FPopulationName;
    // Whether the last taxon token carried a group annotation.
    bool FOtuHasGroup = false;

    QStringList FOtuNames;
    QStringList FGroupNames;
    QStringList FSpeciesNames;
    QStringList FPopulationNames;
    std::vector<bool> FOutgroupFlags;

private:
    const char *TokenData(qsizetype &ALength) const;
    // Every byte is "-", "." or a digit, and the whole text is a number.
    static bool IsNumberText(const char *AData, qsizetype ALength);
    void OpenDevice(std::unique_ptr<QIODevice> ADevice, const QString &AFileName, qint64 ASize);
    void ReadBuffer();
    void SkipBlanks();
    void ProgressStepReached();
    void SplitOtuToken(const QString &AText);
    const unsigned char *BufferStart() const
    {
        return reinterpret_cast<const unsigned char *>(FBuffer.data());
    }

    std::unique_ptr<QIODevice> FStream;
    bool FStreamDone = true;
    qint64 FStreamPos = 0;
    std::vector<char> FBuffer;
    // Loaded bytes end at FBufEnd; usable ones at FSourceEnd (after a line
    // end), where the 0 end mark replaces FSaveChar.
    const unsigned char *FBufEnd = nullptr;
    const unsigned char *FSourceEnd = nullptr;
    const unsigned char *FSourcePtr = nullptr;
    const unsigned char *FTokenPtr = nullptr;
    const unsigned char *FTokenEnd = nullptr;
    char FSaveChar = 0;
    // The current token's text once its bytes have left the buffer.
    QByteArray FTokenCache;
    bool FTokenCached = false;
    int FSourceLine = 1;
    qint64 FLineStart = 0;

    QStringList FKeywordLines;
    QHash<QString, QString> FKeywordSpecs; // lower-case keyword -> spec

    TRuntimeProgress *FProgress = nullptr;
    const std::atomic<bool> *FStopFlag = nullptr;
    bool FProgressActive = false;
    qint64 FProgressStep = 1;
    qint64 FNextProgressAt = 0;

    bool FTitleSeen = false;
    bool FDescriptionSeen = false;
};
