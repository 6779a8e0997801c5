/*
 * Reads aligned FASTA text, from a file or from memory, into parallel lists of names, name lines
 * and sequences, and gives them out as sequence objects. Parse loads the file and passes it to
 * ParseText, which resets the results, skips leading blank lines and alternates ReadName with
 * ReadSequence until the text ends. These readers share the position, the line counter and the
 * length set by the first sequence. GetSequence leaves the records in place, while
 * TakeSequenceList empties them as it goes, so it belongs last.
 */
#include "datafiles/FastaParser.h"

#include "datafiles/DataFileInfo.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace {

QString CharText(char C)
{
    return QString::fromLatin1(&C, 1);
}

// Residue letters by data type, looked up once per character.
struct TResidueTable
{
    std::array<bool, 256> Nuc{};
    std::array<bool, 256> Amino{};
    TResidueTable()
    {
        // The uchar index keeps within 0 to 255, where a plain char above 127 may be negative.
        // Adding 32 marks the lower-case letter as well, so 'A' (65) also sets entry 97.
        for (const char *p = "ABCDGHKMNRSTUVWY"; *p; ++p)
            Nuc[uchar(*p)] = Nuc[uchar(*p + 32)] = true;
        for (char c = 'A'; c <= 'Z'; ++c)
            if (c != 'J' && c != 'O' && c != 'U')
                Amino[uchar(c)] = Amino[uchar(c + 32)] = true;
        Amino[uchar('*')] = true;
    }
};
const TResidueTable ResidueTable;

} // namespace

TFastaParser::TFastaParser(const TDataFileInfo &AInfo, const QString &AFileName)
    : FInfo(AInfo), FFileName(AFileName)
{
}

TFastaParser::~TFastaParser() = default;

void TFastaParser::Fail(const QString &AMessage)
{
    throw EVexaError(AMessage);
}

// A file that is not found or does not open fails here, outside the handler in ParseText, so those
// messages carry no line number.
bool TFastaParser::Parse()
{
    FLine = 1;
    if (!QFileInfo::exists(FFileName) || QFileInfo(FFileName).isDir())
        Fail(QStringLiteral("Input data file not found: ") + FFileName);
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open file ") + FFileName + QStringLiteral(": ") +
             file.errorString());
    QByteArray text = file.readAll();
    file.close();
    RefuseUtf16Text(FFileName, text);
    return ParseText(text);
}

bool TFastaParser::ParseText(const QByteArray &AText)
{
    // QByteArray shares its data, so no text is copied here. FText is cleared on success and on
    // failure alike, so the parser does not hold on to the text afterwards.
    FText = AText;
    FPos = 0;
    FLine = 1;
    // The results of an earlier text go first, so one parser can read several texts in turn.
    FSeqLength = 0;
    FNames.clear();
    FNameLines.clear();
    FSequences.clear();
    try {
        SkipLeadingBlankLines();
        if (AtEnd() || FText[FPos] != '>')
            Fail(QStringLiteral("Fasta parse error.  Expected '>', but found ") +
                 CharText(AtEnd() ? ' ' : FText[FPos]) + QStringLiteral(".") + FFirstCharHint);
        ++FPos;
        while (!AtEnd()) {
            ReadName();
            ReadSequence();
        }
        if (std::size_t(FNames.size()) > FSequences.size())
            Fail(QStringLiteral("FastA data parsing error.  Expected a sequence, but none found."));
    } catch (const EVexaError &E) {
        FText.clear();
        throw EVexaError(E.message() + QStringLiteral(" On line: ") + QString::number(FLine));
    }
    FText.clear();
    // A text of just ">" gets here without records: the '>' is taken, the loop does not run, and
    // the result is false.
    return !FSequences.empty();
}

void TFastaParser::SkipLeadingBlankLines()
{
    // Files made elsewhere often start with a byte-order mark or blank lines;
    // the other readers of sequence files accept both.
    if (FText.startsWith("\xEF\xBB\xBF"))
        FPos = 3;
    while (!AtEnd()) {
        const char c = FText[FPos];
        if (c == ' ' || c == '\t') {
            ++FPos;
            continue;
        }
        if (c != '\r' && c != '\n')
            break;
        ++FPos;
        // CR LF counts as one line end, so "\r\n\r\n" takes FLine from 1 to 3, and later messages
        // name the right line.
        if (c == '\r' && !AtEnd() && FText[FPos] == '\n')
            ++FPos;
        ++FLine;
    }
}

bool TFastaParser::IsResidue(char C) const
{
    if (C == FInfo.MissingSym || C == FInfo.GapSym)
        return true;
    return FInfo.DataType == snNucleotide ? ResidueTable.Nuc[uchar(C)]
                                          : ResidueTable.Amino[uchar(C)];
}

void TFastaParser::ReadName()
{
    // Kept before the loop, because FLine moves on at the end of the name and FNameLines must hold
    // the line the name stands on.
    const int line = FLine;
    const qsizetype start = FPos;
    qsizetype end = FPos;
    while (!AtEnd()) {
        const char c = FText[FPos++];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && !AtEnd() && FText[FPos] == '\n')
                ++FPos; // the line feed of CR LF
            ++FLine;
            break;
        }
        // A line end leaves the loop before this step, so the bytes from start to end hold neither
        // CR nor LF.
        end = FPos;
    }
    QString name = QString::fromUtf8(FText.constData() + start, end - start);
    StripInvalidCharsAndTrim(name);
    if (name.isEmpty())
        Fail(QStringLiteral("Fasta parse error.  Expected a name to follow '>', but none found"));
    FNames << name;
    FNameLines.push_back(line);
}

// Called while a sequence is being read, when its own name is already the last in FNames. For a
// first sequence A of 4 sites and a sequence B of 3, the text gives 3 characters for "B" and 4 for
// "A"; with -1 it says "more than 4" for B.
QString TFastaParser::LengthsText(qsizetype ALength) const
{
    const QString length =
        ALength < 0 ? QStringLiteral("more than %1").arg(FSeqLength) : QString::number(ALength);
    return QStringLiteral("  The sequence \"%1\" has %2 characters, the first sequence \"%3\" "
                          "has %4.")
        .arg(FNames.value(FNames.size() - 1), length, FNames.value(0))
        .arg(FSeqLength);
}

// Takes one record up to and including the '>' of the next, which is why ReadName never sees that
// character. Line ends and spaces are skipped, but a tab is tested as a residue like other
// characters.
void TFastaParser::ReadSequence()
{
    const bool first = FSequences.empty();
    QByteArray seq;
    // From the second record on the length is known and the sequence fits its first allocation.
    // The 1024 for the first record is only a start; it grows as needed.
    seq.reserve(first ? 1024 : FSeqLength);
    const char identical = FInfo.IdenticalSym;
    while (!AtEnd()) {
        const char c = FText[FPos++];
        if (c == '\n') {
            ++FLine;
            continue;
        }
        if (c == '\r') {
            // A lone CR ends a line as well.
            if (AtEnd() || FText[FPos] != '\n')
                ++FLine;
            continue;
        }
        if (c == ' ')
            continue;
        if (!first && seq.size() == FSeqLength && c != '>')
            Fail(QStringLiteral("Fasta parse error.  Expected '>', but found ") + CharText(c) +
                 QStringLiteral(
                     ".  Sequences are different lengths, check that they have been aligned BEFORE "
                     "analysis.") +
                 LengthsText(-1));
        if (c == '>') {
            if (!first && seq.size() < FSeqLength)
                Fail(QStringLiteral(
                         "Fasta parse error.  Expected sequence character, but found '>'.  "
                         "Sequences are different lengths.") +
                     LengthsText(seq.size()));
            break;
        }
        char symbol = c;
        // A zero symbol stands for no identical symbol, so a zero byte in the text goes on to
        // IsResidue instead of being filled from the first sequence.
        if (identical != 0 && c == identical) {
            if (first)
                Fail(QStringLiteral(
                    "Fasta parse error.  An identical symbol was found in the first sequence."));
            // The length test above guarantees that seq.size() is a valid column of the first
            // sequence. The stored sequence holds the real residue, so readers of Sequences() need
            // not know the identical symbol.
            symbol = FSequences.front()[seq.size()];
        } else if (!IsResidue(c)) {
            Fail(
                FInfo.DataType == snNucleotide
                    ? QStringLiteral(
                          "Invalid base found.  Expecting a nucleotide base, but found '") +
                          CharText(c) + QStringLiteral("' ")
                    : QStringLiteral("Invalid Amino found.  Expecting an amino acid, but found '") +
                          CharText(c) + QStringLiteral("' "));
        }
        seq += symbol;
    }
    if (seq.isEmpty())
        Fail(QStringLiteral("FastA data parsing error.  Expected a sequence, but none found."));
    // A last sequence that ends short would otherwise reach readers that take
    // the common length of every sequence.
    if (!first && seq.size() < FSeqLength)
        Fail(QStringLiteral(
                 "Fasta parse error.  Expected sequence character, but found the end of the file.  "
                 "Sequences are different lengths.") +
             LengthsText(seq.size()));
    if (first)
        FSeqLength = seq.size();
    FSequences.push_back(std::move(seq));
}

// Builds a new object and leaves the record as it is, so the same index may be asked for again.
std::unique_ptr<TSequence> TFastaParser::GetSequence(int AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        Fail(QStringLiteral("index out of bounds for TSequenceList"));
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = FNames[AIndex];
    seq->SetRawText(QString::fromLatin1(FSequences[std::size_t(AIndex)]));
    return seq;
}

std::unique_ptr<TSequenceList> TFastaParser::TakeSequenceList()
{
    auto list = std::make_unique<TSequenceList>();
    list->IsNuc = FInfo.DataType == snNucleotide;
    for (int i = 0; i < Count(); ++i) {
        list->Add(GetSequence(i));
        // The bytes are let go as soon as their TSequence exists, so the whole alignment is not
        // held twice. The names stay: Count() is unchanged afterwards, but the stored sequences
        // are empty.
        FSequences[std::size_t(i)] = QByteArray();
    }
    return list;
}
