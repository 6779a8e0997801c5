/*
 * Opens and reads FASTA and NEXUS data files and turns them into sequence data through the dataset
 * builders. The open functions first get the file's description from GetDataFileInfo; NEXUS then
 * goes straight on to reading, while FASTA stops there and is read by a separate call. The FASTA
 * path loads the bytes, checks them character by character and hands over names and sequences as
 * two lists in the same order. The NEXUS path leaves the text to TNexusFile and passes the parsed
 * file to its builder. When parsing fails, both hide the progress window before they show the file
 * in the text editor.
 */
#include "datafiles/MOpenDataFile.h"

#include "datafiles/DataFileReading.h"
#include "datafiles/DataSetBuilders.h"
#include "datafiles/MDataFileInfo.h"
#include "datafiles/ProcessInputData.h"
#include "datafiles/nexusfile.h"
#include "foundation/MRuntimeProgress.h"
#include "foundation/VexaStrings.h"

#include <QFile>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The strict FASTA reader of data files: an alignment, read one character at
// a time so that every message can name the line it stopped on.
class TFastaDataParser
{
public:
    TFastaDataParser(const QByteArray &AText, const TDataFileInfo &AInfo) : FText(AText), FInfo(AInfo) {}

    // Takes the first '>' itself, then alternates ReadName and ReadSequence. ReadSequence consumes
    // the '>' that ends its record, so ReadName starts on the first character of the next name. A
    // failure is thrown again with the line that the position had reached.
    void Parse()
    {
        try {
            if (AtEnd() || FText[0] != '>')
                Fail(QStringLiteral("Fasta parse error.  Expected '>', but found ") + CharText(AtEnd() ? ' ' : FText[0]) +
                     QStringLiteral(".  Make sure your file is aligned before analysis, all sequences must be the same "
                                    "length."));
            ++FPos;
            while (!AtEnd()) {
                ReadName();
                ReadSequence();
            }
            if (std::size_t(FNames.size()) > FSequences.size())
                Fail(QStringLiteral("FastA data parsing error.  Expected a sequence, but none found."));
        } catch (const EVexaError &E) {
            throw EVexaError(E.message() + QStringLiteral(" On line: ") + QString::number(FLine));
        }
    }

    int Line() const { return FLine; }
    const QStringList &Names() const { return FNames; }
    const std::vector<QByteArray> &Sequences() const { return FSequences; }

private:
    [[noreturn]] static void Fail(const QString &AMessage) { throw EVexaError(AMessage); }
    static QString CharText(char C) { return QString::fromLatin1(&C, 1); }
    bool AtEnd() const { return FPos >= FText.size(); }

    bool IsResidue(char C) const
    {
        // Subtracting 32 turns an ASCII lower-case letter into its capital, so 'g' (103) is looked
        // up as 'G' (71).
        const char upper = (C >= 'a' && C <= 'z') ? char(C - 32) : C;
        if (C == FInfo.MissingSym || C == FInfo.GapSym)
            return true;
        // The range test must come before strchr, because strchr also finds the terminating zero
        // of its string and a zero byte would then pass as a base.
        if (FInfo.DataType == snNucleotide)
            return upper >= 'A' && upper <= 'Z' && std::strchr("ABCDGHKMNRSTUVWY", upper);
        return C == '*' || (upper >= 'A' && upper <= 'Z' && upper != 'J' && upper != 'O' && upper != 'U');
    }

    void ReadName()
    {
        QByteArray raw;
        while (!AtEnd()) {
            const char c = FText[FPos++];
            if (c == '\r' || c == '\n') {
                if (c == '\r' && !AtEnd())
                    ++FPos; // the line feed of CR LF
                ++FLine;
                break;
            }
            raw += c;
        }
        // Decoding waits until the name is complete: a UTF-8 character of several bytes cannot be
        // decoded one byte at a time.
        QString name = QString::fromUtf8(raw);
        StripInvalidChars(name);
        if (name.isEmpty())
            Fail(QStringLiteral("Fasta parse error.  Expected a name to follow '>', but none found"));
        FNames << name;
    }

    // The first sequence sets FCommonLength and each later one must reach exactly that length.
    // With 4 sites in the first, a fifth residue in a later one fails at once, and a '>' or the
    // end of the file after 3 fails as too short.
    void ReadSequence()
    {
        const bool first = FSequences.empty();
        QByteArray seq;
        if (!first)
            seq.reserve(FCommonLength);
        while (!AtEnd()) {
            const char c = FText[FPos++];
            if (c == '\n') {
                ++FLine;
                continue;
            }
            if (c == '\r' || c == ' ')
                continue;
            // Line breaks and blanks were skipped above, so a full sequence may be followed by
            // empty lines, but by no other character than '>'.
            if (!first && seq.size() == FCommonLength && c != '>')
                Fail(QStringLiteral("Fasta parse error.  Expected '>', but found ") + CharText(c) +
                     QStringLiteral(".  Sequences are different lengths, check that they have been aligned BEFORE "
                                    "analysis."));
            if (c == '>') {
                if (!first && seq.size() < FCommonLength)
                    Fail(QStringLiteral("Fasta parse error.  Expected sequence character, but found '>'.  Sequences "
                                        "are different lengths."));
                break;
            }
            if (c == FInfo.IdenticalSym) {
                if (first)
                    Fail(QStringLiteral("Fasta parse error.  An identical symbol was found in the first sequence."));
                // seq.size() is the column about to be filled, and the length test above keeps it
                // below FCommonLength, so the index stays inside the first sequence. With ACGT as
                // the first sequence and '.' as the identical symbol, A..T becomes ACGT.
                seq += FSequences.front()[seq.size()];
                continue;
            }
            if (!IsResidue(c))
                Fail(FInfo.DataType == snNucleotide
                         ? QStringLiteral("Invalid base found.  Expecting a nucleotide base, but found '") + CharText(c) +
                               QStringLiteral("' ")
                         : QStringLiteral("Invalid Amino found.  Expecting an amino acid, but found '") + CharText(c) +
                               QStringLiteral("' "));
            seq += c;
        }
        if (seq.isEmpty())
            Fail(QStringLiteral("FastA data parsing error.  Expected a sequence, but none found."));
        // A last sequence that ends short would otherwise be padded with nothing.
        if (!first && seq.size() < FCommonLength)
            Fail(QStringLiteral("Fasta parse error.  Expected sequence character, but found the end of the file.  "
                                "Sequences are different lengths."));
        if (first)
            FCommonLength = seq.size();
        FSequences.push_back(seq);
    }

    const QByteArray &FText;
    const TDataFileInfo &FInfo;
    qsizetype FPos = 0;
    int FLine = 1;
    qsizetype FCommonLength = 0;
    QStringList FNames;
    std::vector<QByteArray> FSequences;
};

// The NEXUS file parsed and built; false with the place and message of a
// failure.
bool ParseNexusDataFile(const TDataFileInfo &AInfo, int &ALine, int &AColumn, QString &AMessage,
                        TRuntimeProgress *AProgress, bool ACreateExplorers)
{
    // The place stays 0, 0 unless TNexusFile itself reports an error, so a missing CHARACTERS
    // block or a failure in the builder gives a message without a place.
    ALine = 0;
    AColumn = 0;
    try {
        auto file = std::make_shared<TNexusFile>(false);
        file->SetFileName(AInfo.FileName);
        if (!file->Parse()) {
            ALine = file->ErrorRow();
            AColumn = file->ErrorCol();
            AMessage = file->ErrorMsg();
            return false;
        }
        if (file->NumCharactersBlocks() < 1) {
            AMessage = QStringLiteral("No CHARACTERS block was found in the NEXUS file");
            return false;
        }
        // The parsed file is handed over to the builder here, so file must not be used after this
        // line.
        BuildSeqDataFromNexus(std::move(file), AProgress, ACreateExplorers);
        return true;
    } catch (const EVexaError &E) {
        AMessage = QStringLiteral("Oh no! An error occurred while parsing the NEXUS file: ") + E.message();
    } catch (const std::bad_alloc &) {
        AMessage = OutOfMemoryMessage(AInfo.FileName);
    }
    return false;
}

} // namespace

// The result is false whether the file information was obtained, the request was aborted or an
// error was shown, so a caller cannot tell these cases apart by it.
bool OpenFastaDataFile(const QString &AFileName, bool)
{
    try {
        // Always ends in the options page, whose reply reads the file.
        GetDataFileInfo(AFileName, true);
    } catch (const EAbort &) {
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
    }
    return false;
}

bool ReadFastaDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QStringLiteral("Reading Input Data File"), AInfo.FileName,
                                       QStringLiteral("Reading sequence data"));
    int line = 1;
    try {
        QFile file(AInfo.FileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("Cannot open file ") + AInfo.FileName + QStringLiteral(": ") +
                             file.errorString());
        const QByteArray text = file.readAll();
        file.close();
        TFastaDataParser parser(text, AInfo);
        // The inner try is there for the line number: parser is destroyed before the outer
        // handlers run, so its line is copied out first. When opening the file or building the
        // data fails instead, line is still 1.
        try {
            parser.Parse();
        } catch (...) {
            line = parser.Line();
            throw;
        }
        progress->ProcessMessages();
        BuildSeqDataFromFasta(AInfo, parser.Names(), parser.Sequences(), progress.get(), ACreateExplorers);
        progress->Hide();
        return true;
    } catch (const EVexaError &E) {
        progress->Hide();
        ShowFileInTextEditor(AInfo.FileName, line - 1, 0);
        // The caller gets a new exception with the same message and help context. This function
        // therefore either returns true or throws; it has no false result.
        throw EVexaError(E.message(), E.helpContext());
    } catch (const std::bad_alloc &) {
        progress->Hide();
        throw EVexaError(OutOfMemoryMessage(AInfo.FileName));
    }
}

bool OpenNexusDataFile(const QString &AFileName, bool ACreateExplorers)
{
    // Held for the whole function, because ReadNexusDataFile works on a reference to the object.
    std::shared_ptr<TDataFileInfo> info;
    try {
        info = GetDataFileInfo(AFileName, true);
    } catch (const EAbort &) {
        return false;
    } catch (const EVexaError &E) {
        ShowOpenError(E, AFileName);
        return false;
    }
    return ReadNexusDataFile(*info, ACreateExplorers);
}

bool ReadNexusDataFile(const TDataFileInfo &AInfo, bool ACreateExplorers)
{
    auto progress = NewReadingProgress(QStringLiteral("Reading Input Nexus File"), AInfo.FileName,
                                       QStringLiteral("Reading sequence data"));
    int line = 0, column = 0;
    QString message;
    const bool ok = ParseNexusDataFile(AInfo, line, column, message, progress.get(), ACreateExplorers);
    progress->ProcessMessages();
    progress->Hide();
    if (!ok) {
        ShowFileInTextEditor(AInfo.FileName, line, column);
        if (!message.isEmpty())
            ShowOpenError(EVexaError(line > 0 ? message + QStringLiteral(" (line %1, column %2)").arg(line).arg(column)
                                              : message),
                          AInfo.FileName);
    }
    return ok;
}
