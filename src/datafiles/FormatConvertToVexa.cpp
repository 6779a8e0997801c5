/*
 * Converts sequence files of ten formats into the native text and a table of named sequences. The
 * input is held in one buffer, and its lines are views into that buffer, so the buffer must not
 * change while lines are in use. Run resets the results and picks the converter for the format;
 * the converters register names, write text through NameLine and Line and collect residues.
 * ConvertSequences keeps only the table, Convert returns the text as lines, and ConvertFile
 * streams it into a temporary file that replaces the target on success. Failures travel as
 * exceptions, and Run turns them into a message with the last line noted.
 */
#include "datafiles/FormatConvertToVexa.h"

#include "datafiles/DataFileInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#if defined(__linux__)
#include <sys/mman.h>
#endif

// The position of an entry is the value of its TImportFormatType. An entry starts with the
// extension, in lower case and with its dot, because FormatOfFileByDisplayName compares by prefix.
const std::array<const char *, ImportFormatCount> ImportFormatDisplayNames{
    "NONE",
    ".aln      (CLUSTAL)",
    ".nexus    (PAUP, MacClade)",
    ".phylip   (PHYLIP)",
    ".gcg      (GCG format)",
    ".fasta    (FASTA format)",
    ".pir      (PIR format)",
    ".nbrf     (NBRF format)",
    ".msf      (MSF format)",
    ".ig       (IG format)",
    ".xml      (Internet XML format)",
};

const std::array<const char *, ImportFormatCount> ImportFormatExtensions{
    "NONE",
    ".aln",
    ".nexus,.nex",
    ".phylip   (PHYLIP)",
    ".gcg      (GCG format)",
    ".fasta,.fas,.fst,.fsta,.fsa,.fta,.fa",
    ".pir",
    ".nbrf",
    ".msf",
    ".ig",
    ".xml",
};

namespace {

using TView = std::string_view;

// Whitespace and control characters, as the trimming of the lines takes them.
inline bool IsLow(char C)
{
    // The cast matters for UTF-8: as a signed char, a byte above 127 is negative and would count
    // as low, so names that end in such a byte would be cut.
    return static_cast<unsigned char>(C) < 33;
}

// Narrower than IsLow: just these four characters are left out of sequences. BlankCount and
// AppendWithoutBlanks both use this test, so a site count agrees with the text that is kept.
inline bool IsBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\r' || C == '\n';
}

// Returns a view into the same memory, so it is valid no longer than AText. A text of low
// characters alone gives an empty view.
TView Trimmed(TView AText)
{
    std::size_t first = 0, last = AText.size();
    while (first < last && IsLow(AText[first]))
        ++first;
    while (last > first && IsLow(AText[last - 1]))
        --last;
    return AText.substr(first, last - first);
}

inline bool StartsWith(TView AText, char AChar)
{
    return !AText.empty() && AText.front() == AChar;
}

inline bool EndsWith(TView AText, char AChar)
{
    return !AText.empty() && AText.back() == AChar;
}

// Only a space ends the word; a tab stays part of it. A text without a space is returned whole,
// and AfterFirstWord then gives an empty view.
TView FirstWord(TView AText)
{
    const std::size_t blank = AText.find(' ');
    return blank == TView::npos ? AText : AText.substr(0, blank);
}

// The text after the first blank, trimmed.
TView AfterFirstWord(TView AText)
{
    const std::size_t blank = AText.find(' ');
    return blank == TView::npos ? TView() : Trimmed(AText.substr(blank + 1));
}

// Appends AText without its blanks, run by run.
void AppendWithoutBlanks(std::string &ATarget, TView AText)
{
    const char *p = AText.data();
    const char *const end = p + AText.size();
    while (p < end) {
        const char *run = p;
        while (p < end && !IsBlank(*p))
            ++p;
        ATarget.append(run, std::size_t(p - run));
        while (p < end && IsBlank(*p))
            ++p;
    }
}

std::size_t BlankCount(TView AText)
{
    std::size_t blanks = 0;
    for (const char c : AText)
        blanks += IsBlank(c);
    return blanks;
}

QString Text(TView AText)
{
    return QString::fromUtf8(AText.data(), qsizetype(AText.size()));
}

// Wraps the bytes without copying them, which makes lookups cheap. Such a key is good for
// searching only: whatever is inserted into a table needs a copy of its own, as in Entry and
// AddNewName, because the viewed memory may go away.
QByteArray Key(TView AText)
{
    return QByteArray::fromRawData(AText.data(), qsizetype(AText.size()));
}

bool IsAscii(TView AText)
{
    // Eight bytes at a time: the whole input goes through here.
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= AText.size(); i += 8) {
        // memcpy reads the eight bytes whatever their alignment. The words are only combined by
        // OR, and the high bit of each byte is tested once at the end: the 0xC3 that starts a
        // two-byte character leaves such a bit set.
        std::uint64_t word;
        std::memcpy(&word, AText.data() + i, 8);
        any |= word;
    }
    for (; i < AText.size(); ++i)
        any |= static_cast<unsigned char>(AText[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// Gaps written as "." or "~" (GCG, MSF): "." is the identical symbol of
// native files, so they become "-".
void DashGaps(char *AText, std::size_t ASize)
{
    for (char *p = AText, *end = AText + ASize; p < end; ++p)
        if (*p == '.' || *p == '~')
            *p = '-';
}

std::string GapsAsDashes(TView AText)
{
    std::string text(AText);
    DashGaps(text.data(), text.size());
    return text;
}

// Replaces the characters that have a meaning in the results: '#' starts a name line in the native
// text, and '=' separates name and sequence in NameValueLines. The name "seq 1#a=b" becomes
// "seq_1*a_b". Names that differ only in such characters become equal, and AddNewName then refuses
// the second.
std::string CleanFastaName(TView AName)
{
    std::string name(AName);
    for (char &c : name) {
        if (c == '#')
            c = '*';
        else if (c == ' ' || c == '\t' || c == '=')
            c = '_';
    }
    return name;
}

// AValue is written only on success. Text after the digits, as in "12AB", and a number too large
// for int both fail.
bool IsInteger(TView AText, int *AValue = nullptr)
{
    bool ok = false;
    const int value = QByteArrayView(AText.data(), qsizetype(AText.size())).toInt(&ok);
    if (ok && AValue)
        *AValue = value;
    return ok;
}

// Whether ALines, after a first line of one count n, hold a PHYLIP distance
// matrix: n rows of a name and numbers, square or lower-triangular.
bool IsPhylipDistanceMatrix(const std::vector<TView> &ALines, int AN)
{
    // One row cannot be told from an ordinary line of text, so a matrix needs at least two taxa.
    if (AN < 2)
        return false;
    int row = 0;
    for (std::size_t k = 1; k < ALines.size() && row < AN; ++k) {
        TView rest = Trimmed(ALines[k]);
        if (rest.empty())
            continue;
        ++row;
        int numbers = 0;
        bool first = true;
        while (!rest.empty()) {
            std::size_t end = 0;
            while (end < rest.size() && !IsBlank(rest[end]))
                ++end;
            const TView word = rest.substr(0, end);
            if (!first) {
                bool ok = false;
                (void)QByteArrayView(word.data(), qsizetype(word.size())).toDouble(&ok);
                if (!ok)
                    return false;
                ++numbers;
            }
            first = false;
            rest = Trimmed(rest.substr(end));
        }
        // Accepts a square row, a lower triangle with its diagonal and one without it. With n = 3,
        // the second row may hold 3, 2 or 1 numbers. The form is tested row by row and need not be
        // the same throughout.
        if (numbers != AN && numbers != row && numbers != row - 1)
            return false;
    }
    return row == AN;
}

inline char AsciiLower(char C)
{
    return C >= 'A' && C <= 'Z' ? char(C + ('a' - 'A')) : C;
}

// ASCII text is lowered byte by byte without leaving UTF-8; other text goes through QString, which
// knows the case of other letters.
std::string Lower(TView AText)
{
    if (!IsAscii(AText))
        return Text(AText).toLower().toStdString();
    std::string text(AText);
    for (char &c : text)
        c = AsciiLower(c);
    return text;
}

bool SameIgnoringCase(TView A, TView B)
{
    if (!IsAscii(A) || !IsAscii(B))
        return Text(A).compare(Text(B), Qt::CaseInsensitive) == 0;
    // The sizes may be compared only once both texts are known to be ASCII, since in other scripts
    // the two cases of a letter can differ in their number of bytes.
    if (A.size() != B.size())
        return false;
    for (std::size_t i = 0; i < A.size(); ++i)
        if (AsciiLower(A[i]) != AsciiLower(B[i]))
            return false;
    return true;
}

// Tokens of a NEXUS command: blanks separate, single quotes keep a name
// with blanks together ('' is a quote), comments in brackets are dropped.
std::vector<std::string> NexusTokens(TView ACommand)
{
    std::vector<std::string> tokens;
    std::string token;
    bool quoted = false;
    // A depth rather than a flag, because comments may be nested: "[a [b] c]" ends at the second
    // ']'. A comment does not end a token, so "AC[1]GT" gives the single token ACGT.
    int comment = 0;
    auto flush = [&] {
        if (!token.empty())
            tokens.push_back(token);
        token.clear();
    };
    for (std::size_t i = 0; i < ACommand.size(); ++i) {
        const char c = ACommand[i];
        if (comment > 0) {
            if (c == '[')
                ++comment;
            else if (c == ']')
                --comment;
            continue;
        }
        if (quoted) {
            if (c == '\'') {
                // Two quotes in a row inside a quoted name stand for one, and the second is
                // skipped: 'it''s' gives it's. A single quote only ends the quoting; the token
                // itself goes on until a blank.
                if (i + 1 < ACommand.size() && ACommand[i + 1] == '\'') {
                    token += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                token += c;
            }
            continue;
        }
        if (c == '\'') {
            quoted = true;
        } else if (c == '[') {
            comment = 1;
        } else if (IsLow(c)) {
            flush();
        } else {
            token += c;
        }
    }
    flush();
    return tokens;
}

// UTF-16 code units of valid UTF-8: one per character, two for characters
// beyond the basic plane.
qsizetype Utf16Length(TView AText)
{
    qsizetype units = 0;
    for (const char c : AText) {
        const auto b = static_cast<unsigned char>(c);
        // A continuation byte (10xxxxxx) adds nothing, and a lead byte of 0xF0 or more adds a
        // second unit. The two bytes C3 A9 count 1, and a character of four bytes counts 2.
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

// The first AUnits UTF-16 code units of valid UTF-8.
TView LeftUnits(TView AText, qsizetype AUnits)
{
    std::size_t i = 0;
    qsizetype units = 0;
    while (i < AText.size()) {
        const auto b = static_cast<unsigned char>(AText[i]);
        // A character that would pass AUnits is left out whole: with 9 of 10 units used, one of
        // two units ends the loop and the result has 9. The inner loop takes the continuation
        // bytes along, so a character is not split.
        const qsizetype width = b >= 0xF0 ? 2 : 1;
        if (units + width > AUnits)
            break;
        units += width;
        ++i;
        while (i < AText.size() && (static_cast<unsigned char>(AText[i]) & 0xC0) == 0x80)
            ++i;
    }
    return AText.substr(0, i);
}

// The input and the native text are each about the size of the file and are
// touched once, front to back. Where small pages make every fault dear (a
// virtual machine), 2 MB pages cut the faults of a 100 MB file from 25,000
// to 50; the advice is dropped where the system does not take it.
void AdviseLargePages(const char *AData, qsizetype ASize)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t large = std::uintptr_t(2) << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(AData);
    // The start is rounded up and the end down to 2 MB, so the advice covers whole large pages
    // inside the buffer. A buffer of 6 MB that starts at 3 MB gives the range from 4 MB to 8 MB.
    // Buffers below 4 MB are left alone.
    const std::uintptr_t begin = (start + large - 1) & ~(large - 1);
    const std::uintptr_t end = (start + std::uintptr_t(ASize)) & ~(large - 1);
    if (ASize >= qsizetype(2 * large) && end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)AData;
    (void)ASize;
#endif
}

void OpenToRead(QFile &AFile)
{
    if (!AFile.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file ") + AFile.fileName() +
                         QStringLiteral(": ") + AFile.errorString());
}

// The whole file, read into one buffer of its size.
QByteArray ReadWholeFile(QFile &AFile)
{
    const qint64 size = AFile.size();
    // A source that reports no size may still have content, so it is left to readAll, as is a size
    // too large for one buffer.
    if (size <= 0 || size > qint64(std::numeric_limits<qsizetype>::max() / 2))
        return AFile.readAll();
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    AdviseLargePages(bytes.constData(), bytes.size());
    qsizetype done = 0;
    while (done < bytes.size()) {
        // read may return fewer bytes than asked for, so it is repeated until the buffer is full.
        // A return of 0 means that the file has become shorter, and the buffer is then cut to what
        // was read.
        const qint64 n = AFile.read(bytes.data() + done, bytes.size() - done);
        if (n < 0)
            throw EVexaError(QStringLiteral("Cannot read file ") + AFile.fileName() +
                             QStringLiteral(": ") + AFile.errorString());
        if (n == 0)
            break;
        done += qsizetype(n);
    }
    bytes.truncate(done);
    // A file that grew while it was read is read to its end.
    if (done == qsizetype(size))
        bytes += AFile.readAll();
    return bytes;
}

} // namespace

// The entries are tried in the order of the table and the first match wins. An unknown or missing
// extension gives gm_NONE.
TImportFormatType FormatOfFileByExtension(const QString &AFileName)
{
    const QString ext = FileExtensionOf(AFileName).toLower();
    if (ext.isEmpty())
        return gm_NONE;
    for (int i = 0; i < ImportFormatCount; ++i) {
        const QString entry = QLatin1String(ImportFormatExtensions[std::size_t(i)]);
        if (entry.contains(QLatin1Char(','))) {
            const QStringList items = entry.split(QLatin1Char(','));
            for (const QString &item : items)
                if (item.compare(ext, Qt::CaseInsensitive) == 0)
                    return TImportFormatType(i);
        } else if (entry.startsWith(ext)) {
            return TImportFormatType(i);
        }
    }
    return gm_NONE;
}

// Compares by prefix throughout, so the lists of alternative extensions play no part here: ".nex"
// matches the display name of NEXUS by prefix, while ".fas" matches that of FASTA.
TImportFormatType FormatOfFileByDisplayName(const QString &AFileName)
{
    const QString ext = FileExtensionOf(AFileName).toLower();
    if (ext.isEmpty())
        return gm_NONE;
    for (int i = 0; i < ImportFormatCount; ++i)
        if (QLatin1String(ImportFormatDisplayNames[std::size_t(i)]).startsWith(ext))
            return TImportFormatType(i);
    return gm_NONE;
}

// ---- TNamedSequences ----

int TNamedSequences::IndexOf(const QString &AName) const
{
    const QByteArray name = AName.toUtf8();
    return IndexOf(std::string_view(name.constData(), std::size_t(name.size())));
}

// Returns -1 for an unknown name. The comparison is byte for byte, so case counts.
int TNamedSequences::IndexOf(std::string_view AName) const
{
    return FIndex.value(Key(AName), -1);
}

// Finds the entry of a name or appends one with an empty sequence. The name is copied because
// AName may view the input buffer. Count() is read before the lists grow, so the stored value is
// the index of the new entry; names, sequences and index must grow together for that to hold.
int TNamedSequences::Entry(std::string_view AName)
{
    const auto found = FIndex.constFind(Key(AName));
    if (found != FIndex.constEnd())
        return found.value();
    const QByteArray name(AName.data(), qsizetype(AName.size()));
    FIndex.insert(name, Count());
    FNames.push_back(name);
    FSeqs.emplace_back();
    return Count() - 1;
}

void TNamedSequences::Clear()
{
    FNames.clear();
    FSeqs.clear();
    FIndex.clear();
}

QStringList TNamedSequences::NameValueLines() const
{
    QStringList lines;
    for (int i = 0; i < Count(); ++i)
        lines << Name(i) + QLatin1Char('=') + Sequence(i);
    return lines;
}

// ---- TFormatConvertToVexa ----

TFormatConvertToVexa::TFormatConvertToVexa(const QString &AFileName) : FFileName(AFileName) {}

TFormatConvertToVexa::TFormatConvertToVexa(const QStringList &ALines, TImportFormatType AFormat)
    : FFormat(AFormat)
{
    QByteArray bytes;
    // Offsets are kept instead of views, because bytes may move to other memory as it grows. The
    // views are made at the end, from the buffer that stays.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    spans.reserve(std::size_t(ALines.size()));
    for (const QString &line : ALines) {
        const qsizetype start = bytes.size();
        bytes += line.toUtf8();
        spans.emplace_back(start, bytes.size() - start);
        bytes += '\n';
    }
    FBuffer = bytes;
    FAscii = IsAscii(TView(FBuffer.constData(), std::size_t(FBuffer.size())));
    for (const auto &span : spans)
        FLines.emplace_back(FBuffer.constData() + span.first, std::size_t(span.second));
}

// Takes over the bytes and splits them into FLines, which view FBuffer. FAscii is settled here as
// well and decides whether later code may count bytes as characters.
void TFormatConvertToVexa::SetInputText(QByteArray ABytes)
{
    FAscii = IsAscii(TView(ABytes.constData(), std::size_t(ABytes.size())));
    // Text that is not valid UTF-8 reads as it always did, with replacement
    // characters for the bytes that do not decode.
    FBuffer = FAscii ? std::move(ABytes) : QString::fromUtf8(ABytes).toUtf8();
    FLines.clear();
    const char *text = FBuffer.constData();
    const std::size_t n = std::size_t(FBuffer.size());
    std::size_t feeds = 0;
    // The line feeds are counted first so that the list of views gets its memory in one step
    // instead of moving as it grows.
    for (const char *p = text, *end = text + n;
         (p = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
        ++feeds;
    const bool returns = std::memchr(text, '\r', n) != nullptr;
    // Lines that end at a lone CR are not counted: the list then grows.
    FLines.reserve(feeds + 1);
    AdviseLargePages(reinterpret_cast<const char *>(FLines.data()),
                     qsizetype(FLines.capacity() * sizeof(TView)));
    std::size_t start = 0;
    // Without any CR, memchr can jump from one line feed to the next; the slower loop over each
    // byte is needed only when a CR may end a line.
    if (!returns) {
        for (const char *feed; start < n && (feed = static_cast<const char *>(
                                                 std::memchr(text + start, '\n', n - start)));) {
            const std::size_t i = std::size_t(feed - text);
            FLines.emplace_back(text + start, i - start);
            start = i + 1;
        }
    } else {
        // Lines end at LF, CR LF or CR.
        for (std::size_t i = 0; i < n; ++i) {
            const char c = text[i];
            if (c == '\n' || c == '\r') {
                FLines.emplace_back(text + start, i - start);
                // The LF of a CR LF is skipped so that it does not produce an empty line of its
                // own: "a\r\nb\rc" gives a, b and c.
                if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                    ++i;
                start = i + 1;
            }
        }
    }
    // A last line without a line end still counts, while a text that ends in a line end gets no
    // extra empty line.
    if (start < n)
        FLines.emplace_back(text + start, n - start);
}

// The format is set from the file name even when the lines are already there, so a caller that
// wants another format must set it after this call.
void TFormatConvertToVexa::LoadInput()
{
    FFormat = FormatOfFileByExtension(FFileName);
    if (!FLines.empty())
        return;
    QFile file(FFileName);
    OpenToRead(file);
    QByteArray text = ReadWholeFile(file);
    // Comes before SetInputText, which would decode the bytes as UTF-8.
    RefuseUtf16Text(FFileName, text);
    SetInputText(std::move(text));
}

// Lengths are in UTF-16 units, as QString counts them. For ASCII input this is the number of bytes
// and costs nothing.
qsizetype TFormatConvertToVexa::Units(TView AText) const
{
    return FAscii ? qsizetype(AText.size()) : Utf16Length(AText);
}

// Adds a line to the native text, or nothing when only the sequences are wanted. Code that looks
// back into FOut must therefore allow for an empty one.
void TFormatConvertToVexa::Line(TView AText)
{
    if (!FMakeText)
        return;
    FOut.append(AText.data(), qsizetype(AText.size()));
    FOut += '\n';
}

void TFormatConvertToVexa::NameLine(TView AName)
{
    // Nothing before a record's name line is changed again, so the text so
    // far can go to the file.
    if (!FMakeText)
        return;
    // Flushing waits for a record boundary because ConvertIG still removes a terminator from the
    // record's last line, using a position in FOut that a flush would make invalid.
    if (FSink && FOut.size() >= PieceBytes)
        FlushOut();
    FOut += '#';
    Line(AName);
}

// Rows of at most 80 characters with a blank after every 10th.
void TFormatConvertToVexa::AppendWrappedSequence(const std::string &ASeq)
{
    if (!FMakeText)
        return;
    // Other than ASCII text is cut by characters instead of bytes, since a cut inside a multi-byte
    // character would spoil it and the rows would come out uneven.
    if (!FAscii && !IsAscii(ASeq)) {
        const QString seq = QString::fromStdString(ASeq);
        for (qsizetype start = 0; start < seq.size(); start += 80) {
            const QString row = seq.mid(start, 80);
            QString line;
            for (qsizetype i = 0; i < row.size(); i += 10) {
                if (i > 0)
                    line += QLatin1Char(' ');
                line += row.mid(i, 10);
            }
            FOut += line.toUtf8();
            FOut += '\n';
        }
        return;
    }
    const std::size_t n = ASeq.size();
    for (std::size_t start = 0; start < n; start += 80) {
        // Both the row and the group of ten are limited by what is left. A sequence of 95 gives a
        // row of 80 in eight groups, then a row of 15 as a group of 10, a blank and a group of 5.
        const std::size_t end = std::min(n, start + 80);
        for (std::size_t i = start; i < end; i += 10) {
            if (i > start)
                FOut += ' ';
            FOut.append(ASeq.data() + i, qsizetype(std::min(end, i + 10) - i));
        }
        FOut += '\n';
    }
}

void TFormatConvertToVexa::Fail(const QString &AMessage) const
{
    throw EVexaError(AMessage);
}

// Notes the line for the message of a later Fail, so a converter calls it before it looks at the
// line. The stop flag is read only once in 1024 calls, to keep the cost per line small.
void TFormatConvertToVexa::CheckStop(int ALine)
{
    FErrorLine = ALine;
    if (FStopFlag && (FStopCounter++ & 1023) == 0 && FStopFlag->load())
        RaiseUserStopped();
}

// Registers a name once, with the line it was found on, and creates its empty entry in FSequences.
// A second use fails and names both lines. The table gets its own copy of the name, because the
// views of a file read by pieces do not last.
void TFormatConvertToVexa::AddNewName(TView AName, int ALine)
{
    const auto found = FNameLines.constFind(Key(AName));
    if (found != FNameLines.constEnd())
        Fail(QStringLiteral("The sequence name \"") + Text(AName) +
             QStringLiteral("\" is used more than once (lines ") + QString::number(found.value()) +
             QStringLiteral(" and ") + QString::number(ALine) + QStringLiteral(")"));
    FNameLines.insert(QByteArray(AName.data(), qsizetype(AName.size())), ALine);
    FSequences.Entry(AName);
}

// For the alignment formats: every sequence as long as the first. With
// ASkipEmpty a sequence without sites (a NEXUS taxon without a row) is not
// compared.
void TFormatConvertToVexa::CheckEqualLengths(bool ASkipEmpty)
{
    int reference = -1;
    qsizetype first = 0;
    for (int i = 0; i < FSequences.Count(); ++i) {
        // The counts gathered by AddSites are preferred, as the sequences themselves may not have
        // been kept. Without any counts, the stored text is measured. An entry that has no count
        // yet counts as 0.
        const qsizetype length = FSiteCounts.empty()                   ? Units(FSequences.Bytes(i))
                                 : std::size_t(i) < FSiteCounts.size() ? FSiteCounts[std::size_t(i)]
                                                                       : 0;
        if (ASkipEmpty && length == 0)
            continue;
        if (reference < 0) {
            reference = i;
            first = length;
        } else if (length != first) {
            // The line last read has nothing to do with this failure, so the line of the name is
            // reported instead.
            FErrorLine = FNameLines.value(FSequences.NameBytes(i), 0);
            Fail(QStringLiteral("The sequences are not aligned: \"") + FSequences.Name(i) +
                 QStringLiteral("\" has ") + QString::number(length) +
                 QStringLiteral(" sites, \"") + FSequences.Name(reference) +
                 QStringLiteral("\" has ") + QString::number(first));
        }
    }
}

// Returns true once at least one sequence was converted. Empty input returns false before the
// message is reset and so sets none; ConvertFile takes a missing message to mean an empty file.
bool TFormatConvertToVexa::Run()
{
    if (FLines.empty())
        return false;
    FErrorMessage.clear();
    FErrorLine = 0;
    FStopped = false;
    // A second conversion starts afresh rather than adding to the first.
    FSequences.Clear();
    FSiteCounts.clear();
    FNameLines.clear();
    try {
        // One rule however the text came, read from a file or handed over as
        // lines: the start of it (the first piece of a file read piecewise).
        RefuseUtf16Text(FFileName, FBuffer);
        FOut.clear();
        if (FMakeText) {
            // The native text is about as long as the input; one buffer
            // grows little or not at all.
            FOut.reserve(FSink ? std::min(FBuffer.size() + 256, 2 * PieceBytes)
                               : FBuffer.size() + FBuffer.size() / 8 + 256);
            AdviseLargePages(FOut.constData(), FOut.capacity());
            FOut += "#Vexa\n!Title ";
            FOut += QFileInfo(FFileName).fileName().toUtf8();
            FOut += ";\n\n";
        }
        switch (FFormat) {
        case gm_FASTA:
            ConvertFasta(false);
            break;
        case gm_PIR:
        case gm_NBRF:
            ConvertFasta(true);
            break;
        case gm_IG:
            ConvertIG();
            break;
        case gm_XML:
            ConvertXML();
            break;
        case gm_GCG:
            ConvertGCG();
            break;
        case gm_MSF:
            ConvertMSF();
            break;
        case gm_NEXUS:
            ConvertNexus();
            break;
        case gm_PHYLIP:
            ConvertPhylip();
            break;
        case gm_ALN:
            ConvertClustal();
            break;
        default:
            // No line of the input is to blame for an unknown format, so the message names only
            // the file.
            FErrorLine = 0;
            Fail(QStringLiteral("Unknown data file format. Please use one of the prespecified "
                                "filename extensions so "
                                "that VEXA can infer the file format."));
        }
        if (FSequences.Count() == 0)
            Fail(QStringLiteral("No sequences were found"));
        return true;
    } catch (const EVexaStopped &) {
        // A stop leaves just this flag and no message, so that the caller can tell it from a
        // failure.
        FStopped = true;
    } catch (const EVexaError &E) {
        FErrorMessage = QStringLiteral("Oh no! conversion failed: ") + E.message();
        if (!FFileName.isEmpty() || FErrorLine > 0) {
            FErrorMessage += QStringLiteral(" (");
            if (!FFileName.isEmpty())
                FErrorMessage += QStringLiteral("file ") + FFileName +
                                 (FErrorLine > 0 ? QStringLiteral(", ") : QString());
            if (FErrorLine > 0)
                FErrorMessage += QStringLiteral("line ") + QString::number(FErrorLine);
            FErrorMessage += QLatin1Char(')');
        }
        if (!FQuiet)
            ShowWarningMessage(FErrorMessage);
    } catch (const std::bad_alloc &) {
        FErrorMessage =
            QStringLiteral("Oh no! conversion failed: there is not enough memory to convert ") +
            FFileName;
        if (!FQuiet)
            ShowWarningMessage(FErrorMessage);
    }
    // Half-written text is dropped, so a failed run leaves no output behind.
    FOut.clear();
    return false;
}

// Fills the table of sequences without making the native text. The small guard object turns the
// text back on however Run ends, even by an exception that Run does not handle.
bool TFormatConvertToVexa::ConvertSequences()
{
    FOutput.clear();
    struct TTextAgain
    {
        bool &Make;
        ~TTextAgain() { Make = true; }
    } again{FMakeText};
    FMakeText = false;
    const bool done = Run();
    FOut = QByteArray();
    return done;
}

// The list belongs to the converter and is replaced by the next conversion, so the pointer must
// not be kept longer. A null pointer means that nothing was converted. Each line in FOut ends in a
// line feed, so nothing is left over after the last one.
const QStringList *TFormatConvertToVexa::Convert()
{
    FOutput.clear();
    if (!Run())
        return nullptr;
    const char *text = FOut.constData();
    const qsizetype n = FOut.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (text[i] == '\n') {
            FOutput << QString::fromUtf8(text + start, i - start);
            start = i + 1;
        }
    return &FOutput;
}

void TFormatConvertToVexa::ConvertFile(const QString &AInput, const QString &AOutput,
                                       TImportFormatType AFormat,
                                       const std::atomic<bool> *AStopFlag)
{
    TFormatConvertToVexa converter(AInput);
    converter.SetQuiet(true);
    converter.SetStopFlag(AStopFlag);
    // Only the text is wanted here, so converters that collect through KeepSites and AddSites
    // store no residues. This keeps memory low for large files.
    converter.FKeepSequences = false;
    const TImportFormatType format = AFormat != gm_NONE ? AFormat : FormatOfFileByExtension(AInput);
    // The readers that go line by line from the top read the file piece by
    // piece; the others look back and ahead and take it whole.
    QFile source(AInput);
    if (format == gm_FASTA || format == gm_PIR || format == gm_NBRF) {
        OpenToRead(source);
        converter.FSource = &source;
        converter.FFormat = format;
        // The first piece must be there before Run, which takes a converter without lines for an
        // empty input.
        converter.ReadNextPiece();
    } else {
        converter.LoadInput();
        // Must follow LoadInput, which sets the format from the extension and would overwrite the
        // one asked for.
        converter.SetFormat(format);
    }
    // The native text goes to the temporary file as it is made; a failure
    // or a stop leaves the target as it was.
    TReplacingFileWrite write(AOutput);
    QFile sink(write.TempPath());
    // Unbuffered, because FOut already gathers large pieces and a second buffer would only copy
    // them again.
    if (!sink.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw EVexaError(
            QStringLiteral("Unable to write the file %1: %2").arg(AOutput, sink.errorString()));
    converter.FSink = &sink;
    converter.FSinkTarget = AOutput;
    const bool converted = converter.Run();
    if (converter.Stopped())
        RaiseUserStopped();
    if (!converted)
        throw EVexaError(converter.ErrorMessage().isEmpty()
                             ? QStringLiteral("The file ") + AInput + QStringLiteral(" is empty")
                             : converter.ErrorMessage());
    // CheckStop looks at the flag only now and then, so a stop set near the end may not have been
    // seen. This is the last chance to leave the target as it was.
    if (AStopFlag && AStopFlag->load())
        RaiseUserStopped();
    // Writes what has gathered since the last flush. The order matters: flush, close, check for an
    // error, and only then commit, so that an incomplete file does not replace the target.
    converter.FlushOut();
    sink.close();
    if (sink.error() != QFileDevice::NoError)
        throw EVexaError(
            QStringLiteral("Unable to write the file %1: %2").arg(AOutput, sink.errorString()));
    write.Commit();
}

// Moves the finished residues into their entry and makes ASeq ready for the next record. With an
// entry of -1, or when sequences are not kept, the text is dropped. The new string reserves the
// size of the last, so that the next sequence of an alignment need not grow step by step.
void TFormatConvertToVexa::CloseRecord(int AEntry, std::string &ASeq)
{
    const std::size_t size = ASeq.size();
    if (AEntry >= 0 && FKeepSequences) {
        FSequences.Bytes(AEntry) = std::move(ASeq);
        // The sequences of an alignment are as long as each other.
        ASeq = std::string();
        ASeq.reserve(size);
    }
    ASeq.clear();
}

qsizetype TFormatConvertToVexa::SitesOf(TView AText) const
{
    // The subtraction works in either unit because each blank is one byte and also one UTF-16
    // unit. "ACG TTA" has 7 units and 1 blank, which leaves 6 sites.
    return Units(AText) - qsizetype(BlankCount(AText));
}

void TFormatConvertToVexa::KeepSites(std::string &ASeq, TView AText) const
{
    if (FKeepSequences)
        AppendWithoutBlanks(ASeq, AText);
}

// Writes FOut to the sink, repeating as needed since one write may take only part of it. Setting
// the size to 0 keeps the memory for the next piece.
void TFormatConvertToVexa::FlushOut()
{
    for (qsizetype done = 0; done < FOut.size();) {
        const qint64 n = FSink->write(FOut.constData() + done, FOut.size() - done);
        if (n <= 0)
            throw EVexaError(QStringLiteral("Unable to write the file %1: %2")
                                 .arg(FSinkTarget, FSink->errorString()));
        done += qsizetype(n);
    }
    FOut.resize(0);
}

// Counts the sites of a row for its entry and stores them only if sequences are kept, so
// CheckEqualLengths works in both cases. The list of counts grows to the number of entries, with
// zeros for those without a row.
void TFormatConvertToVexa::AddSites(int AEntry, TView AText)
{
    if (FSiteCounts.size() < std::size_t(FSequences.Count()))
        FSiteCounts.resize(std::size_t(FSequences.Count()), 0);
    FSiteCounts[std::size_t(AEntry)] += SitesOf(AText);
    if (FKeepSequences)
        AppendWithoutBlanks(FSequences.Bytes(AEntry), AText);
}

// Every input line with its number (from 1); a converter that reads its
// file piece by piece reads the rest of it here.
template <class TTake> void TFormatConvertToVexa::ForEachLine(TTake &&ATake)
{
    for (int base = 0;;) {
        // base carries the numbering over from piece to piece: after a first piece of 500 lines,
        // the next line is 501. The views passed to ATake die with their piece, so ATake must copy
        // what it needs later.
        for (std::size_t i = 0; i < FLines.size(); ++i)
            ATake(FLines[i], base + int(i) + 1);
        base += int(FLines.size());
        if (!FSource || !ReadNextPiece())
            return;
    }
}

// Fills FLines with the next whole lines of FSource and returns false when nothing is left. The
// old lines are cleared first, since they view the buffer that is about to be overwritten.
bool TFormatConvertToVexa::ReadNextPiece()
{
    // The buffer of the lines just read serves again, so pages are not
    // asked of the system for every piece.
    QByteArray bytes = std::move(FBuffer);
    FBuffer = QByteArray();
    FLines.clear();
    bytes.resize(0);
    // The carry is the start of a line whose end was not in the last piece, so it goes in front of
    // the new bytes.
    bytes += FCarry;
    FCarry.resize(0);
    // Goes round again when a piece holds no line feed, so a line longer than a piece is put
    // together first. At the end of the file the rest is passed on as it is, with or without a
    // line end.
    for (;;) {
        const qsizetype have = bytes.size();
        bytes.resize(have + PieceBytes);
        const qint64 n = FSource->read(bytes.data() + have, PieceBytes);
        if (n < 0)
            throw EVexaError(QStringLiteral("Cannot read file ") + FFileName +
                             QStringLiteral(": ") + FSource->errorString());
        bytes.resize(have + qsizetype(n));
        if (n == 0)
            break;
        // Whole lines only: the rest waits for the next piece.
        const char *text = bytes.constData();
        qsizetype feed = bytes.size();
        // Searching back as far as have is enough, because no line feed was found in the bytes
        // before it. Cutting just after a line feed also keeps multi-byte characters and CR LF
        // pairs in one piece.
        while (feed > have && text[feed - 1] != '\n')
            --feed;
        if (feed > have) {
            FCarry.append(bytes.constData() + feed, bytes.size() - feed);
            bytes.resize(feed);
            break;
        }
    }
    if (bytes.isEmpty())
        return false;
    SetInputText(std::move(bytes));
    return true;
}

// FASTA; with APirTitles the PIR and NBRF form, whose header ">P1;name" is
// followed by a title line and whose sequence ends at "*".
void TFormatConvertToVexa::ConvertFasta(bool APirTitles)
{
    int entry = -1;
    std::string seq;
    // These live outside the lambda because line may be a view of them until the end of the call.
    std::string header, starless;
    bool titleNext = false;
    auto take = [&](TView ARaw, int ALine) {
        CheckStop(ALine);
        TView line = Trimmed(ARaw);
        if (APirTitles) {
            if (StartsWith(line, '>')) {
                // Everything up to the semicolon is dropped, so ">P1;name" is handled like ">name"
                // from here on. A header without a semicolon is left as it is.
                const std::size_t semicolon = line.find(';');
                if (semicolon != TView::npos) {
                    header = '>';
                    header += Trimmed(line.substr(semicolon + 1));
                    line = header;
                }
                titleNext = true;
            } else if (titleNext) {
                // The title line of the record is not sequence text.
                titleNext = false;
                return;
            }
            // The star marks the end and is no residue, so "ACGT*" becomes "ACGT". A name line
            // keeps its star.
            const std::size_t star = line.find('*');
            if (star != TView::npos && !StartsWith(line, '>')) {
                starless.assign(line.substr(0, star));
                starless += line.substr(star + 1);
                line = starless;
            }
            line = Trimmed(line);
        }
        if (line.empty())
            return;
        if (!StartsWith(line, '>')) {
            if (entry < 0)
                Fail(QStringLiteral("Sequence text was found before the first name line (a line "
                                    "starting with '>')"));
            // The native text gets the line with its inner blanks, while the stored sequence is
            // kept without them.
            Line(line);
            KeepSites(seq, line);
            return;
        }
        // The previous record must be stored before entry changes to the new one. On the first
        // header entry is -1 and there is nothing to store.
        CloseRecord(entry, seq);
        const std::string name = CleanFastaName(Trimmed(line.substr(1)));
        if (name.empty())
            Fail(QStringLiteral("A name line without a name was found"));
        if (entry >= 0)
            Line({});
        AddNewName(name, ALine);
        entry = FSequences.IndexOf(name);
        NameLine(name);
    };
    ForEachLine(take);
    // No header follows the last record, so it is closed here, together with its empty line.
    CloseRecord(entry, seq);
    if (entry >= 0)
        Line({});
}

// IG: comment lines start with ";", the line after them is the name, and the
// sequence ends with the terminator "1".
void TFormatConvertToVexa::ConvertIG()
{
    int entry = -1;
    std::string seq;
    // Where the record's last sequence line starts in FOut: nothing is
    // written after it before the record closes.
    qsizetype lastSeqLine = -1;
    bool nameNext = false;
    auto close = [&] {
        // FOut ends in the line feed of the last sequence line, so the terminator is the character
        // before it: "ACGT1\n" has size 6 and loses index 4. The first test makes sure that this
        // line has text at all, and it also fails when no text is made. The stored copy loses its
        // own '1' separately.
        if (lastSeqLine >= 0) {
            if (FOut.size() - 1 > lastSeqLine && FOut[FOut.size() - 2] == '1')
                FOut.remove(FOut.size() - 2, 1);
            if (EndsWith(seq, '1'))
                seq.pop_back();
        }
        CloseRecord(entry, seq);
        lastSeqLine = -1;
    };
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        const TView line = Trimmed(FLines[i]);
        if (StartsWith(line, ';')) {
            // Of several comment lines in a row, only the first closes the record. entry goes back
            // to -1 so that the end of the file does not write a second empty line for it.
            if (!nameNext) {
                close();
                if (entry >= 0)
                    Line({});
                entry = -1;
            }
            nameNext = true;
            continue;
        }
        if (line.empty())
            continue;
        if (nameNext) {
            nameNext = false;
            AddNewName(line, int(i) + 1);
            entry = FSequences.IndexOf(line);
            NameLine(line);
            continue;
        }
        if (entry < 0)
            Fail(QStringLiteral(
                "Sequence text was found before the first name (the line after a ';' line)"));
        // Taken before the line is written, so it marks where the line begins. Each further line
        // moves it on, and close looks only at the last.
        lastSeqLine = FOut.size();
        Line(line);
        KeepSites(seq, line);
    }
    close();
    if (entry >= 0)
        Line({});
}

// Internet XML: <name>...</name> gives a sequence's name and <seq-data>
// (which may continue over several lines) its sequence.
void TFormatConvertToVexa::ConvertXML()
{
    int entry = -1;
    std::string seq;
    bool inData = false;
    // Without the closing '>', so that white space before it in the file does not hide the tag.
    static constexpr TView dataEnd("</seq-data");
    auto addData = [&](TView AText, int ALine) {
        // A '<' ends the data, so a closing tag on the same line does not become part of the
        // sequence.
        const std::size_t lt = AText.find('<');
        if (lt != TView::npos)
            AText = AText.substr(0, lt);
        AText = Trimmed(AText);
        if (AText.empty())
            return;
        if (entry < 0) {
            FErrorLine = ALine;
            Fail(QStringLiteral("Sequence data was found before the first name"));
        }
        Line(AText);
        KeepSites(seq, AText);
    };
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        const TView line = Trimmed(FLines[i]);
        // A data line that does not start with '<' continues the sequence. "<seq-data>ACG"
        // followed by "TTA</seq-data>" gives the two rows ACG and TTA, and the closing tag ends
        // the data. A line that starts with '<' ends it in any case.
        if (inData && !StartsWith(line, '<')) {
            addData(line, int(i) + 1);
            inData = line.find(dataEnd) == TView::npos;
            continue;
        }
        inData = false;
        if (!StartsWith(line, '<'))
            continue;
        const std::size_t gt = line.find('>');
        if (gt == TView::npos)
            continue;
        TView tag = line.substr(1, gt - 1);
        // Attributes after the first space are cut off, so only the name of the tag is compared.
        const std::size_t blank = tag.find(' ');
        if (blank != TView::npos)
            tag = tag.substr(0, blank);
        if (tag == "name") {
            TView text = line.substr(gt + 1);
            const std::size_t lt = text.find('<');
            if (lt != TView::npos)
                text = text.substr(0, lt);
            text = Trimmed(text);
            // An empty name element starts no record; data after it still goes to the record that
            // is open.
            if (text.empty())
                continue;
            CloseRecord(entry, seq);
            if (entry >= 0)
                Line({});
            AddNewName(text, int(i) + 1);
            entry = FSequences.IndexOf(text);
            NameLine(text);
        } else if (tag == "seq-data") {
            addData(line.substr(gt + 1), int(i) + 1);
            inData = line.find(dataEnd) == TView::npos;
        }
    }
    CloseRecord(entry, seq);
    if (entry >= 0)
        Line({});
}

// GCG: each sequence has a header line with "Check:" that ends in ".."; its
// name is the header's first word, or the line before it when the header
// starts with "Length:". Sequence lines start with a position number.
void TFormatConvertToVexa::ConvertGCG()
{
    static const QRegularExpression checkLine(QStringLiteral("check:\\s*\\d+\\s*\\.\\.$"),
                                              QRegularExpression::CaseInsensitiveOption);
    int entry = -1;
    std::string seq;
    // The last line that was not empty, for headers that carry no name of their own. It may stay a
    // view because this format is read with the whole input in memory.
    TView previous;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        const TView line = Trimmed(FLines[i]);
        if (line.empty())
            continue;
        // Only a line ending in ".." can be a header.
        const bool header = line.size() >= 2 && line.substr(line.size() - 2) == ".." &&
                            checkLine.match(Text(line)).hasMatch();
        if (header) {
            TView name = FirstWord(line);
            // For "Length: 120 Check: 4567 .." the first word is no name, so the first word of the
            // line above is taken.
            if (SameIgnoringCase(name, "Length:") || SameIgnoringCase(name, "MSF:"))
                name = FirstWord(previous);
            if (name.empty())
                Fail(QStringLiteral("A GCG header line without a sequence name was found"));
            CloseRecord(entry, seq);
            if (entry >= 0)
                Line({});
            AddNewName(name, int(i) + 1);
            entry = FSequences.IndexOf(name);
            NameLine(name);
        } else if (entry >= 0 && line[0] >= '0' && line[0] <= '9') {
            // Every leading position number goes, not only the first.
            TView text = line;
            // Digits that run into letters, as in "12AB", are no position number and end the loop.
            // From "1 51 ACGT" both numbers go and ACGT remains.
            while (!text.empty() && text[0] >= '0' && text[0] <= '9') {
                if (!IsInteger(FirstWord(text)))
                    break;
                text = AfterFirstWord(text);
            }
            if (!text.empty()) {
                const std::string gapped = GapsAsDashes(text);
                Line(gapped);
                KeepSites(seq, gapped);
            }
        } else if (entry >= 0 && line.substr(0, 2) != "!!") {
            const std::string gapped = GapsAsDashes(line);
            Line(gapped);
            KeepSites(seq, gapped);
        }
        previous = line;
    }
    CloseRecord(entry, seq);
    if (entry >= 0)
        Line({});
}

// MSF: the names come from the "Name:" lines above "//", the sequences from
// the lines below it that start with a name.
void TFormatConvertToVexa::ConvertMSF()
{
    std::size_t separator = 0;
    bool found = false;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        const TView line = Trimmed(FLines[i]);
        if (line == "//") {
            separator = i;
            found = true;
            break;
        }
        if (FirstWord(line) == "Name:") {
            // From "Name: seq1 Len: 50" this takes seq1: the text after the first word, up to the
            // next space.
            const TView name = FirstWord(AfterFirstWord(line));
            if (name.empty()) {
                // This loop does not call CheckStop, so the line for the message is set by hand.
                FErrorLine = int(i) + 1;
                Fail(QStringLiteral("A Name: line without a name was found"));
            }
            AddNewName(name, int(i) + 1);
        }
    }
    if (!found) {
        FErrorLine = int(FLines.size());
        Fail(QStringLiteral("No \"//\" line, which ends the header of an MSF file, was found"));
    }
    if (FSequences.Count() == 0)
        Fail(QStringLiteral("No \"Name:\" lines were found above the \"//\" line"));
    // Each sequence's rows, found block by block and written whole at the
    // end, straight from the input.
    std::vector<std::vector<std::size_t>> rows(std::size_t(FSequences.Count()));
    for (std::size_t i = separator + 1; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        const TView line = Trimmed(FLines[i]);
        const int entry = FSequences.IndexOf(FirstWord(line));
        // A line whose first word is no registered name is skipped, which covers rulers and empty
        // lines.
        if (entry < 0)
            continue;
        rows[std::size_t(entry)].push_back(i);
        AddSites(entry, AfterFirstWord(line));
    }
    for (int k = 0; k < FSequences.Count(); ++k) {
        NameLine(TView(FSequences.NameBytes(k).constData(),
                       std::size_t(FSequences.NameBytes(k).size())));
        for (const std::size_t row : rows[std::size_t(k)]) {
            const TView text = AfterFirstWord(Trimmed(FLines[row]));
            // The end of FOut before the row is written. The gaps are then changed right there in
            // the output, for text.size() bytes, so the line feed is left out and no copy of the
            // row is needed.
            const qsizetype from = FOut.size();
            Line(text);
            if (FMakeText)
                DashGaps(FOut.data() + from, text.size());
        }
        Line({});
        if (FKeepSequences)
            DashGaps(FSequences.Bytes(k).data(), FSequences.Bytes(k).size());
    }
    // The lengths are compared after the text was made; a failure still leaves no output, since
    // Run drops the text and ConvertFile does not commit.
    CheckEqualLengths();
}

// NEXUS: the taxa of TAXLABELS (or of the matrix) with the MATRIX rows,
// sequential or interleaved as the FORMAT command says.
void TFormatConvertToVexa::ConvertNexus()
{
    // Commands end at ";"; the line each starts on is kept for messages.
    std::vector<std::string> commands;
    std::vector<int> commandLines;
    std::string current;
    int startLine = 1;
    bool inComment = false, inQuote = false;
    for (std::size_t i = 0; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        if (Trimmed(current).empty())
            startLine = int(i) + 1;
        for (const char c : FLines[i]) {
            // Brackets and quotes are followed here only to find the semicolons that really end a
            // command; a ';' in a comment or a quoted name does not. The characters are still
            // copied, because NexusTokens needs them.
            if (!inQuote && c == '[')
                inComment = true;
            else if (inComment && c == ']')
                inComment = false;
            else if (!inComment && c == '\'')
                inQuote = !inQuote;
            if (!inComment && !inQuote && c == ';') {
                commands.push_back(std::move(current));
                commandLines.push_back(startLine);
                current.clear();
                startLine = int(i) + 1;
                continue;
            }
            current += c;
        }
        // The line end becomes a blank; without it the last token of one line would run into the
        // first of the next.
        current += ' ';
    }
    bool interleaved = false, labels = true, sawMatrix = false;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        FErrorLine = commandLines[c];
        std::vector<std::string> tokens = NexusTokens(commands[c]);
        // The text of a command is freed once it is split, since a matrix may make up nearly the
        // whole file.
        std::string().swap(commands[c]);
        if (tokens.empty())
            continue;
        const std::string keyword = Lower(tokens.front());
        if (keyword == "format") {
            for (std::size_t t = 1; t < tokens.size(); ++t) {
                const std::string word = Lower(tokens[t]);
                if (word == "nolabels")
                    labels = false;
                // The value may be in the same token or in the next ones. For "interleave = no"
                // the word ends after its tenth letter, the next token is "=", and the one after
                // it makes the value "=no". A plain "interleave" leaves the value empty and counts
                // as yes.
                if (word.compare(0, 10, "interleave") == 0) {
                    // "interleave", "interleave=yes" or "interleave = no".
                    std::string value = word.substr(10);
                    if (value == "=" && t + 1 < tokens.size())
                        value += Lower(tokens[++t]);
                    else if (value.empty() && t + 2 < tokens.size() && tokens[t + 1] == "=")
                        value = '=' + Lower(tokens[t += 2]);
                    interleaved = !(value == "=no" || value == "=false");
                }
            }
        } else if (keyword == "taxlabels") {
            for (std::size_t t = 1; t < tokens.size(); ++t)
                AddNewName(tokens[t], FErrorLine);
        } else if (keyword == "matrix") {
            sawMatrix = true;
            tokens.erase(tokens.begin());
            // Whether the taxa were listed beforehand decides how rows are told apart: a listed
            // name starts a row wherever it appears, while an unlisted matrix must introduce its
            // names in the first block.
            const bool known = FSequences.Count() > 0;
            if (!labels) {
                if (!known)
                    Fail(QStringLiteral(
                        "A matrix without labels needs the taxa listed in a TAXLABELS command"));
                if (interleaved)
                    Fail(
                        QStringLiteral("An interleaved matrix without labels cannot be converted"));
                // Without labels each token is one row and belongs to the taxon at the same
                // position, so the two numbers must match exactly.
                if (int(tokens.size()) != FSequences.Count())
                    Fail(QStringLiteral("The matrix has ") + QString::number(tokens.size()) +
                         QStringLiteral(" rows, but ") + QString::number(FSequences.Count()) +
                         QStringLiteral(" taxa are listed"));
                for (std::size_t k = 0; k < tokens.size(); ++k)
                    FSequences.Bytes(int(k)) = std::move(tokens[k]);
                continue;
            }
            // Name, then its text; a row's text may be split by blanks, so
            // it runs to the next token that is a taxon name (or, before the
            // taxa are known, while the row is still shorter than the first).
            int entry = -1;
            bool firstBlock = true;
            QSet<int> seenInBlock;
            for (const std::string &token : tokens) {
                int named = FSequences.IndexOf(token);
                // -1 means that the next token has to be a name.
                const bool expectName = entry < 0;
                if (named < 0 && expectName) {
                    if (known || !firstBlock)
                        Fail(QStringLiteral("The matrix names a taxon that is not listed: \"") +
                             Text(token) + QStringLiteral("\""));
                    AddNewName(token, FErrorLine);
                    named = FSequences.IndexOf(token);
                }
                if (named >= 0 && (expectName || FSequences.Count() > 0)) {
                    // A name that comes again marks the start of the next block of an interleaved
                    // matrix. For unlisted taxa, "a AC b GT a GG b TT" gives ACGG for a and GTTT
                    // for b.
                    if (seenInBlock.contains(named)) {
                        if (!interleaved)
                            Fail(QStringLiteral("The taxon \"") + Text(token) +
                                 QStringLiteral(
                                     "\" has two rows in a matrix that is not interleaved"));
                        seenInBlock.clear();
                        firstBlock = false;
                    }
                    seenInBlock.insert(named);
                    entry = named;
                    // Starts the row afresh, so that a further matrix replaces the text of a taxon
                    // instead of adding to it. Interleaved rows must be kept, since later blocks
                    // continue them.
                    if (!interleaved)
                        FSequences.Bytes(entry).clear();
                    continue;
                }
                FSequences.Bytes(entry) += token;
                if (!known && firstBlock)
                    entry = -1; // undeclared taxa: one token of text per row
            }
        }
    }
    if (!sawMatrix)
        Fail(QStringLiteral("No MATRIX command was found"));
    for (int k = 0; k < FSequences.Count(); ++k) {
        const std::string &seq = FSequences.Bytes(k);
        const QByteArray &name = FSequences.NameBytes(k);
        NameLine(TView(name.constData(), std::size_t(name.size())));
        // A taxon without a row still gets a line, holding a single blank. The comparison of
        // lengths below leaves such taxa out.
        Line(seq.empty() ? TView(" ") : TView(seq));
        Line({});
    }
    CheckEqualLengths(true);
}

// Finds the layout by trying: names ended by a blank first and strict ten-column names second,
// each as sequential or interleaved. ReadPhylip starts from nothing on each call, so a failed
// attempt leaves nothing to undo.
void TFormatConvertToVexa::ConvertPhylip()
{
    // Kept outside the readings, so that the answer given for the first also serves the second.
    std::optional<bool> interleaved; // the user's answer, asked once
    const auto readLayouts = [&] {
        if (FAskInterleaved) {
            // Asked only when the first record could be either.
            if (!ReadPhylip(false, false)) {
                if (!interleaved)
                    interleaved = FAskInterleaved();
                ReadPhylip(*interleaved, true);
            }
        } else if (!ReadPhylip(false, false)) {
            // A file that does not read completely as sequential is interleaved.
            try {
                ReadPhylip(false, true);
            } catch (const EVexaStopped &) {
                throw;
            } catch (const EVexaError &) {
                ReadPhylip(true, true);
            }
        }
    };
    const std::function<void(const QString &)> warn = FWarn;
    QString warning;
    // Puts the caller's warning function and the name rule back on every way out, including by
    // exception.
    const auto restore = qScopeGuard([&] {
        FWarn = warn;
        FStrictPhylipNames = false;
    });
    try {
        // Names ended by a blank first, as most files have them; then the
        // strict layout, whose names fill ten columns, maybe with no blank
        // after them. The first reading's error is the one reported.
        FWarn = [&warning](const QString &AText) { warning = AText; };
        FStrictPhylipNames = false;
        try {
            readLayouts();
        } catch (const EVexaStopped &) {
            throw;
        } catch (const EVexaError &) {
            const std::exception_ptr relaxed = std::current_exception();
            // The second reading moves FErrorLine. The line is saved so that it still fits the
            // first error if both readings fail.
            const int line = FErrorLine;
            FStrictPhylipNames = true;
            try {
                readLayouts();
                // The warning came from the reading that failed and does not apply to the strict
                // one that succeeded.
                warning.clear();
            } catch (const EVexaStopped &) {
                throw;
            } catch (const EVexaError &) {
                FErrorLine = line;
                std::rethrow_exception(relaxed);
            }
        }
        if (!warning.isEmpty() && warn)
            warn(warning);
    } catch (const EVexaError &E) {
        Fail(QStringLiteral(
                 "There was a problem converting your file to the VEXA format.\n\rError: ") +
             E.message());
    }
}

// False (without reading) when AAsked is false and the layout is not yet
// settled: the first record is shorter than m.
bool TFormatConvertToVexa::ReadPhylip(bool AInterleaved, bool AAsked)
{
    FSequences.Clear();
    FNameLines.clear();
    if (FLines.empty())
        Fail(QStringLiteral("Expected number of sequences, no number found."));
    FErrorLine = 1;
    const TView header = Trimmed(FLines[0]);
    int n = 0, m = 0;
    if (!IsInteger(FirstWord(header), &n) || n <= 0)
        Fail(QStringLiteral("Expected number of sequences, no number found."));
    const TView rest = AfterFirstWord(header);
    if (rest.empty() && IsPhylipDistanceMatrix(FLines, n))
        Fail(QStringLiteral("The file is a PHYLIP distance matrix of %1 taxa, not a sequence "
                            "alignment, so it has no "
                            "sites to read. The sequence formats that open are FASTA, NEXUS, "
                            "PHYLIP, Clustal, MSF, "
                            "GCG, PIR, NBRF, IG and XML; distances open as VEXA distance data (a "
                            ".vex file with "
                            "\"!Format DataType=Distance;\").")
                 .arg(n));
    if (rest.empty() || !IsInteger(FirstWord(rest), &m) || m <= 0)
        Fail(QStringLiteral("Expected number of sites, no number found."));
    if (!AfterFirstWord(rest).empty())
        Fail(QStringLiteral("The first line should ONLY contain the number of sequences, and the "
                            "number of sites.  eg. "
                            "2 150 would mean 2 sequences, 150 sites."));
    int i = 1;
    const int count = int(FLines.size());
    // Every sequence takes a line of its own, so a larger count is no PHYLIP header.
    if (n > count - 1)
        Fail(QStringLiteral(
                 "The first line declares %1 sequences, but the file has only %2 more lines.")
                 .arg(n)
                 .arg(count - 1));
    // Gives the index of the next line that is not empty and moves past it, or -1 at the end.
    auto nextDataLine = [&]() -> int {
        while (i < count && Trimmed(FLines[std::size_t(i)]).empty())
            ++i;
        return i < count ? i++ : -1;
    };
    int first = nextDataLine();
    if (first < 0)
        Fail(QStringLiteral("No sequence data was found after the first line"));
    // A row with a name of ten columns and at least one site has 11 characters. A shorter first
    // line can therefore only be a name, with the sequence on the lines after it. The position is
    // then set back, so that the line is read again as the first record.
    const bool namesOnOwnLines = Units(Trimmed(FLines[std::size_t(first)])) < 11;
    i = first;
    bool strict = true, warned = false;
    // A header cannot make room for more text than the file holds.
    const std::size_t room = std::min(std::size_t(m), std::size_t(FBuffer.size()));
    // Indexed by the order of the names in the file. The lengths are kept beside the texts because
    // they count characters, while the strings hold bytes.
    std::vector<std::string> seqs(static_cast<std::size_t>(n));
    std::vector<qsizetype> lengths(static_cast<std::size_t>(n), 0);
    std::vector<TView> names;
    QSet<QByteArray> nameSet;
    QSet<QByteArray> lowerNames;
    std::string quotedName;
    for (int j = 0;; ++j) {
        const int at = nextDataLine();
        if (at < 0)
            break;
        CheckStop(at + 1);
        // j counts the rows and k is the sequence a row belongs to. With 3 sequences, row 4 has k
        // = 1: the second sequence in the second block.
        const int k = j % n;
        if (j >= n) {
            // The last sequence is the last to fill up, so once it has all its sites, text further
            // down is ignored.
            if (lengths[std::size_t(n - 1)] >= m)
                break;
            if (!AInterleaved)
                Fail(QStringLiteral("Number of taxa specified does not match the data found in "
                                    "this file. Maybe it is "
                                    "interleaved?"));
        }
        TView line = FLines[std::size_t(at)];
        // Only the end is trimmed. Leading blanks are part of the ten columns of a strict name and
        // must still count.
        while (!line.empty() && IsLow(line.back()))
            line.remove_suffix(1);
        TView name, text;
        if (j < n || !AInterleaved) {
            if (namesOnOwnLines) {
                name = Trimmed(line);
                const int seqLine = nextDataLine();
                if (seqLine < 0)
                    Fail(QStringLiteral("Error in ReadSeq: the sequence of ") + Text(name) +
                         QStringLiteral(" is missing"));
                text = FLines[std::size_t(seqLine)];
            } else if (FStrictPhylipNames) {
                // The first ten columns are the name, with or without a
                // blank after it.
                const TView field = FAscii ? line.substr(0, std::min<std::size_t>(10, line.size()))
                                           : LeftUnits(line, 10);
                name = Trimmed(field);
                text = line.substr(field.size());
                // A blank inside the field is a relaxed name followed by its
                // sequence, not a strict name.
                if (name.find_first_of(" \t") != TView::npos)
                    Fail(QStringLiteral("Error in ReadName: no name was found at line ") +
                         QString::number(at + 1));
            } else {
                line = Trimmed(line);
                // A row of exactly ten characters more than the sites has a ten-column name. With
                // m = 50, a row of 60 is cut after column 10. The first row of another length
                // turns this rule off for the rows after it and gives the warning once.
                if (strict && Units(line) == qsizetype(m) + 10) {
                    const TView field = FAscii ? line.substr(0, 10) : LeftUnits(line, 10);
                    name = Trimmed(field);
                    text = line.substr(field.size());
                } else {
                    if (strict) {
                        strict = false;
                        if (!warned && FWarn)
                            FWarn(QStringLiteral("Please check your results carefully"));
                        warned = true;
                    }
                    // A quoted name may hold blanks, which become underscores: 'Homo sapiens'
                    // gives Homo_sapiens, and the sequence starts after the closing quote. Without
                    // a closing quote, the first word is taken as the name.
                    const char quote = line.empty() ? '\0' : line[0];
                    std::size_t close = TView::npos;
                    if (quote == '\'' || quote == '"')
                        close = line.find(quote, 1);
                    if (close != TView::npos) {
                        quotedName.assign(line.substr(1, close - 1));
                        for (char &c : quotedName)
                            if (c == ' ')
                                c = '_';
                        name = quotedName;
                        text = line.substr(close + 1);
                    } else {
                        name = FirstWord(line);
                        text = AfterFirstWord(line);
                    }
                }
            }
            name = Trimmed(name);
            if (name.empty())
                Fail(QStringLiteral("Error in ReadName: no name was found at line ") +
                     QString::number(at + 1));
            if (j < n) {
                if (nameSet.contains(Key(name)))
                    Fail(QStringLiteral("Error in ReadName: the name ") + Text(name) +
                         QStringLiteral(" is used more than once (line ") +
                         QString::number(at + 1) + QStringLiteral(")"));
                // A quoted name lives in a scratch buffer: keep a copy.
                const QByteArray kept(name.data(), qsizetype(name.size()));
                nameSet.insert(kept);
                // The view points at the bytes owned by the copy in nameSet. These stay where they
                // are when the set grows, because only the QByteArray objects move.
                names.emplace_back(nameSet.constFind(kept)->constData(), name.size());
                lowerNames.insert(QByteArray::fromStdString(Lower(name)));
                FNameLines.insert(kept, at + 1);
            }
        } else {
            // Later blocks of an interleaved file: the name may be repeated.
            const TView trimmed = Trimmed(line);
            const TView word = FirstWord(trimmed);
            // A repeated name must be the one expected at this place. Any other known name means
            // that the rows are out of order and fails; a word that is no name at all is taken as
            // the start of the sequence.
            if (SameIgnoringCase(word, names[std::size_t(k)])) {
                text = AfterFirstWord(trimmed);
            } else {
                if (lowerNames.contains(QByteArray::fromStdString(Lower(word))))
                    Fail(QStringLiteral("Error in ReadName: Invalid name found at line ") +
                         QString::number(at + 1) + QStringLiteral(" (") +
                         Text(names[std::size_t(k)]) + QStringLiteral(" was expected)"));
                text = trimmed;
            }
        }
        std::string &seq = seqs[std::size_t(k)];
        if (j < n) {
            seq.clear();
            seq.reserve(room);
        }
        std::size_t from = seq.size();
        AppendWithoutBlanks(seq, text);
        qsizetype added = Units(TView(seq).substr(from));
        // A first record with all its sites on one line reads the same in both layouts. A shorter
        // one could go on in the next line or in the next block, so the decision is left to the
        // caller.
        if (j == 0 && !AAsked && added < m)
            return false;
        if (!AInterleaved) {
            // In the sequential layout the lines that follow belong to this sequence until it has
            // its m sites, so the loop above finds the next name right after them.
            while (added < m) {
                const int more = nextDataLine();
                if (more < 0)
                    break;
                CheckStop(more + 1);
                from = seq.size();
                AppendWithoutBlanks(seq, FLines[std::size_t(more)]);
                added += Units(TView(seq).substr(from));
            }
        }
        qsizetype &length = lengths[std::size_t(k)];
        // The first row of a sequence sets its length, and rows of later blocks add to it. Too
        // many sites are found at once; too few can be judged only after the loop, when no more
        // text can come.
        length = j < n ? added : length + added;
        if (length > m) {
            FErrorLine = at + 1;
            Fail(QStringLiteral("A sequence with an incorrect number of sites was encountered. ") +
                 QString::number(m) + QStringLiteral(" sites were expected but ") +
                 QString::number(length) + QStringLiteral(" were found for sequence #") +
                 QString::number(k + 1) + QStringLiteral(". Please validate your Phylip file."));
        }
    }
    if (int(names.size()) < n)
        Fail(QStringLiteral(
                 "Number of taxa specified does not match the data found in this file: ") +
             QString::number(n) + QStringLiteral(" were declared, ") +
             QString::number(names.size()) + QStringLiteral(" were found"));
    for (int k = 0; k < n; ++k)
        if (lengths[std::size_t(k)] != m) {
            FErrorLine = FNameLines.value(Key(names[std::size_t(k)]), 0);
            Fail(QStringLiteral("A sequence with an incorrect number of sites was encountered. ") +
                 QString::number(m) + QStringLiteral(" sites were expected but ") +
                 QString::number(lengths[std::size_t(k)]) +
                 QStringLiteral(" were found for sequence #") + QString::number(k + 1) +
                 QStringLiteral(". Please validate your Phylip file."));
        }
    // Everything has been checked by now. A sequence is written before its text is moved into the
    // entry, since the move leaves seqs without it.
    for (int k = 0; k < n; ++k) {
        const TView name = names[std::size_t(k)];
        const int entry = FSequences.Entry(name);
        NameLine(name);
        AppendWrappedSequence(seqs[std::size_t(k)]);
        Line({});
        FSequences.Bytes(entry) = std::move(seqs[std::size_t(k)]);
    }
    return true;
}

// CLUSTAL: a banner line, then blocks of "name text [count]" rows; lines
// that start with a blank (the conservation marks) are not rows.
void TFormatConvertToVexa::ConvertClustal()
{
    // Each sequence's row texts, found block by block and written whole at
    // the end, straight from the input.
    std::vector<std::vector<TView>> rows;
    // The block each sequence last had a row in, and the rows of this block.
    std::vector<int> blockOf;
    int block = 0, inBlock = 0;
    int blockStart = 0;
    auto endBlock = [&] {
        if (inBlock == 0)
            return;
        // A sequence has at most one row in a block, so equal numbers prove that none is missing.
        // Only when they differ is the missing one looked for, to name it in the message.
        if (inBlock != FSequences.Count()) {
            for (int k = 0; k < FSequences.Count(); ++k)
                if (blockOf[std::size_t(k)] != block) {
                    FErrorLine = blockStart;
                    Fail(QStringLiteral("The block that starts at line ") +
                         QString::number(blockStart) + QStringLiteral(" has no row for \"") +
                         FSequences.Name(k) + QStringLiteral("\""));
                }
        }
        ++block;
        inBlock = 0;
    };
    // Starts at the second line: the first is the banner and is skipped without being looked at.
    std::size_t i = 1;
    while (i < FLines.size() && Trimmed(FLines[i]).empty())
        ++i;
    bool firstBlock = true;
    for (; i < FLines.size(); ++i) {
        CheckStop(int(i) + 1);
        const TView raw = FLines[i];
        const TView line = Trimmed(raw);
        // raw must be tested here, because trimming hides the leading blank that marks a
        // conservation line. Either kind of line ends the block, and of several in a row only the
        // first finds rows to close.
        if (line.empty() || IsLow(raw[0])) {
            if (inBlock > 0) {
                endBlock();
                firstBlock = false;
            }
            continue;
        }
        if (inBlock == 0)
            blockStart = int(i) + 1;
        const TView name = FirstWord(line);
        TView text = AfterFirstWord(line);
        // A residue count may end the row.
        const std::size_t blank = text.rfind(' ');
        // Only a number after the last space is removed, so "ACGT 60" becomes ACGT, while a row
        // with no space is left alone.
        if (blank != TView::npos && blank > 0 && IsInteger(text.substr(blank + 1)))
            text = Trimmed(text.substr(0, blank));
        int entry = FSequences.IndexOf(name);
        if (entry < 0) {
            // The first block sets the names and their order. Later blocks may only repeat them,
            // so a new name there points to a damaged or misspelt row.
            if (!firstBlock)
                Fail(QStringLiteral("The row of \"") + Text(name) +
                     QStringLiteral("\" names a sequence that is not in the first block"));
            AddNewName(name, int(i) + 1);
            entry = FSequences.IndexOf(name);
            rows.emplace_back();
            blockOf.push_back(-1);
        }
        if (blockOf[std::size_t(entry)] == block)
            Fail(QStringLiteral("The sequence \"") + Text(name) +
                 QStringLiteral("\" has two rows in one block"));
        blockOf[std::size_t(entry)] = block;
        ++inBlock;
        rows[std::size_t(entry)].push_back(text);
        AddSites(entry, text);
    }
    // The last block may run up to the end of the file without an empty line after it, so it is
    // checked here.
    endBlock();
    for (int k = 0; k < FSequences.Count(); ++k) {
        const QByteArray &name = FSequences.NameBytes(k);
        NameLine(TView(name.constData(), std::size_t(name.size())));
        for (const TView text : rows[std::size_t(k)])
            Line(text);
        Line({});
    }
    // Equal rows per block do not make equal lengths, so the totals counted by AddSites are
    // compared at the end.
    CheckEqualLengths();
}
