/*
 * Turns the text of foreign sequence files (FASTA, PIR, IG, XML, GCG, MSF, NEXUS, PHYLIP, CLUSTAL)
 * into the lines of a native file. LoadInput picks the format from the extension and splits the
 * file into FInput. Convert then resets the state, writes the header and runs the converter for
 * FFormat, which fills FSequences with blank-free sequences by name and FOutput with the lines to
 * write. Problems are thrown through Fail with the current line in FErrorLine, and Convert catches
 * them and returns null with a message. ConvertFile runs the whole chain from file to file; a
 * format chosen by hand must be set after LoadInput, which overwrites it.
 */
#include "datafiles/MFormatConvertToVexa.h"

#include "datafiles/MDataFileInfo.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"
#include "foundation/ReplacingFileWrite.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

// The index of an entry is the value of its TImportFormatType, so the order here, in
// ImportFormatExtensions and in the enum must agree. FormatOfFileByDisplayName matches the start
// of these texts, so an entry has to begin with the extension and its dot.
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

// An entry with a comma is a list whose items must equal the extension in full, while an entry
// without one is matched by its beginning. So ".phy" finds ".phylip   (PHYLIP)", but ".ne" does
// not find ".nexus,.nex". Adding a comma to a single entry changes how it is matched.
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

// Whitespace and control characters, as the trimming of the lines takes them.
inline bool IsLow(QChar C)
{
    // Code 32, the blank, is the highest that counts; a no-break space (code 160) is ordinary
    // text.
    return C.unicode() < 33;
}

QString Trimmed(const QString &AText)
{
    return TrimControlChars(AText);
}

// Splits at the blank character alone, so a tab stays inside the word. The text should be trimmed
// first, because a leading blank gives an empty word; text without a blank comes back whole.
QString FirstWord(const QString &AText)
{
    const qsizetype blank = AText.indexOf(QLatin1Char(' '));
    return blank < 0 ? AText : AText.left(blank);
}

// The text after the first blank, trimmed.
QString AfterFirstWord(const QString &AText)
{
    const qsizetype blank = AText.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : Trimmed(AText.mid(blank + 1));
}

QString RemoveBlanks(const QString &AText)
{
    return RemoveBlankChars(AText);
}

// Gaps written as "." or "~" (GCG, MSF): "." is the identical symbol of
// native files, so they become "-".
QString GapsAsDashes(QString AText)
{
    // One character replaces one character, so the length and the alignment of the columns stay as
    // they were.
    for (QChar &c : AText)
        if (c == QLatin1Char('.') || c == QLatin1Char('~'))
            c = QLatin1Char('-');
    return AText;
}

// Replaces characters that have a meaning elsewhere: "#" opens a name line in the output, and "="
// separates name and sequence in NameValueLines. Two different names can become equal here ("a b"
// and "a_b" both give "a_b"), and AddNewName then reports them as a duplicate.
QString CleanFastaName(QString AName)
{
    for (QChar &c : AName) {
        if (c == QLatin1Char('#'))
            c = QLatin1Char('*');
        else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('='))
            c = QLatin1Char('_');
    }
    return AName;
}

// The whole text must be a number that fits an int: "12a", an empty text and an overflowing number
// fail and leave AValue untouched. A sign is accepted, so callers that need a positive number test
// for it themselves.
bool IsInteger(const QString &AText, int *AValue = nullptr)
{
    bool ok = false;
    const int value = AText.toInt(&ok);
    if (ok && AValue)
        *AValue = value;
    return ok;
}

// Rows of at most 80 characters with a blank after every 10th.
void AppendWrappedSequence(QStringList &AOutput, const QString &ASeq)
{
    // An empty sequence adds no line. With 95 characters the rows hold 80 and 15, the second
    // written as 10 characters, a blank and 5.
    for (qsizetype start = 0; start < ASeq.size(); start += 80) {
        const QString row = ASeq.mid(start, 80);
        QString line;
        // A full row has 7 blanks between its 8 groups, so 8 extra characters are enough to avoid
        // growing the string.
        line.reserve(row.size() + 8);
        for (qsizetype i = 0; i < row.size(); i += 10) {
            if (i > 0)
                line += QLatin1Char(' ');
            line += row.mid(i, 10);
        }
        AOutput << line;
    }
}

// Tokens of a NEXUS command: blanks separate, single quotes keep a name
// with blanks together ('' is a quote), comments in brackets are dropped.
QStringList NexusTokens(const QString &ACommand)
{
    QStringList tokens;
    QString token;
    bool quoted = false;
    int comment = 0;
    // Empty tokens are dropped, so a run of blanks or a command that starts with one yields no
    // empty entries. Quotes and comments do not flush: "AC[note]GT" gives the single token "ACGT".
    auto flush = [&] {
        if (!token.isEmpty())
            tokens << token;
        token.clear();
    };
    for (qsizetype i = 0; i < ACommand.size(); ++i) {
        const QChar c = ACommand[i];
        // Counts the depth of nested brackets, so "[a [b] c]" is dropped as a whole. Brackets
        // inside quotes do not get here, since a comment is opened only outside quotes.
        if (comment > 0) {
            if (c == QLatin1Char('['))
                ++comment;
            else if (c == QLatin1Char(']'))
                --comment;
            continue;
        }
        if (quoted) {
            if (c == QLatin1Char('\'')) {
                // Looks one character ahead to tell a doubled quote from a closing one: in 'it''s'
                // the pair adds one quote and the index skips its second half, which would
                // otherwise end the name, so the token is "it's".
                if (i + 1 < ACommand.size() && ACommand[i + 1] == QLatin1Char('\'')) {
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
        if (c == QLatin1Char('\'')) {
            quoted = true;
        } else if (c == QLatin1Char('[')) {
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

} // namespace

TImportFormatType FormatOfFileByExtension(const QString &AFileName)
{
    const QString ext = FileExtensionOf(AFileName).toLower();
    // An empty extension has to leave here, because every text starts with the empty string and
    // the first entry would match.
    if (ext.isEmpty())
        return gm_NONE;
    // The first match in table order wins: ".p" is a beginning of both the PHYLIP and the PIR
    // entry and gives PHYLIP.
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

// Differs from FormatOfFileByExtension in that it knows only the one extension each display name
// starts with, or a beginning of it: ".fas" finds the FASTA entry, but ".fst" gives gm_NONE.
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

int TNamedSequences::Entry(const QString &AName)
{
    // Finds the index of a name and adds an empty sequence for a new one, so a repeated name is
    // not an error here; AddNewName is the method that refuses it.
    const auto found = FIndex.constFind(AName);
    if (found != FIndex.constEnd())
        return found.value();
    // Must come before the name is appended: the count at this moment is the index the new entry
    // gets. FNames, FSeqs and FIndex describe the same entries and have to change together.
    FIndex.insert(AName, Count());
    FNames << AName;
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
        lines << FNames[i] + QLatin1Char('=') + FSeqs[std::size_t(i)];
    return lines;
}

// ---- TFormatConvertToVexa ----

TFormatConvertToVexa::TFormatConvertToVexa(const QString &AFileName) : FFileName(AFileName) {}

// For text already in memory: Convert can be called directly. The file name stays empty, so the
// title has no name and messages leave the file out. LoadInput is not meant to follow, as it would
// replace AFormat by the format of the empty file name.
TFormatConvertToVexa::TFormatConvertToVexa(const QStringList &ALines, TImportFormatType AFormat)
    : FFormat(AFormat), FInput(ALines)
{
}

void TFormatConvertToVexa::LoadInput()
{
    // Runs even when the lines are already there, so a call to SetFormat before LoadInput is lost.
    FFormat = FormatOfFileByExtension(FFileName);
    if (!FInput.isEmpty())
        return;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file ") + FFileName + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // Lines end at LF, CR LF or CR.
    const QString text = QString::fromUtf8(bytes);
    // Only an estimate to save reallocations: a file with CR line ends has no LF to count, and the
    // list then grows as needed.
    FInput.reserve(bytes.count('\n') + 1);
    qsizetype start = 0;
    const qsizetype n = text.size();
    // CR LF is skipped as one line end, so "A\r\nB" gives "A" and "B"; without the skip an empty
    // line would come between them and shift the line numbers used in messages.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            FInput << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    // Keeps a last line that has no line end. A text that does end with one adds no empty line
    // after it.
    if (start < n)
        FInput << text.mid(start);
}

// Does not return. Convert adds the line number from FErrorLine to the message, so code that finds
// an error away from the current line sets FErrorLine before calling this.
void TFormatConvertToVexa::Fail(const QString &AMessage) const
{
    throw EVexaError(AMessage);
}

// Does two jobs: it records the line being read, counted from 1, for error messages, and it looks
// at the stop flag. The flag is loaded once in 1024 calls to keep the loops over lines cheap, and
// the counter moves only when a flag was set.
void TFormatConvertToVexa::CheckStop(int ALine)
{
    FErrorLine = ALine;
    if (FStopFlag && (FStopCounter++ & 1023) == 0 && FStopFlag->load())
        RaiseUserStopped();
}

// The way a converter introduces a sequence that must be new. The line is remembered for the
// duplicate message here and for CheckEqualLengths, which points at the name line of the sequence
// that differs. Callers get the index afterwards with IndexOf.
void TFormatConvertToVexa::AddNewName(const QString &AName, int ALine)
{
    const auto found = FNameLines.constFind(AName);
    if (found != FNameLines.constEnd())
        Fail(QStringLiteral("The sequence name \"") + AName + QStringLiteral("\" is used more than once (lines ") +
             QString::number(found.value()) + QStringLiteral(" and ") + QString::number(ALine) + QStringLiteral(")"));
    FNameLines.insert(AName, ALine);
    FSequences.Entry(AName);
}

// For the alignment formats: every sequence as long as the first.
void TFormatConvertToVexa::CheckEqualLengths()
{
    // Starts at 1 because sequence 0 is the measure; with no sequence or a single one there is
    // nothing to compare.
    for (int i = 1; i < FSequences.Count(); ++i)
        if (FSequences.Sequence(i).size() != FSequences.Sequence(0).size()) {
            // A name without a recorded line gives 0, for which Convert leaves the line number out
            // of the message.
            FErrorLine = FNameLines.value(FSequences.Name(i), 0);
            Fail(QStringLiteral("The sequences are not aligned: \"") + FSequences.Name(i) + QStringLiteral("\" has ") +
                 QString::number(FSequences.Sequence(i).size()) + QStringLiteral(" sites, \"") +
                 FSequences.Name(0) + QStringLiteral("\" has ") + QString::number(FSequences.Sequence(0).size()));
        }
}

// The result points to the member FOutput, so it holds until the next Convert or the end of the
// converter. Null means failure, a stop or empty input; Stopped and ErrorMessage tell these apart.
const QStringList *TFormatConvertToVexa::Convert()
{
    // Leaves without setting a message. ConvertFile relies on that: no lines and no message means
    // that the input was empty.
    if (FInput.isEmpty())
        return nullptr;
    FErrorMessage.clear();
    FErrorLine = 0;
    FStopped = false;
    // A second conversion starts afresh rather than adding to the first.
    FSequences.Clear();
    FNameLines.clear();
    try {
        FOutput.clear();
        FOutput << QStringLiteral("#Vexa") << QStringLiteral("!Title ") + QFileInfo(FFileName).fileName() +
                                                  QLatin1Char(';')
                << QString();
        switch (FFormat) {
        case gm_FASTA:
            ConvertFasta(FInput, false);
            break;
        case gm_PIR:
        case gm_NBRF:
            ConvertFasta(FInput, true);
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
            // No line of the input is at fault here, and 0 keeps a line number out of the message.
            // gm_NONE, the result for an unknown extension, ends up in this branch.
            FErrorLine = 0;
            Fail(QStringLiteral("Unknown data file format. Please use one of the prespecified filename extensions so "
                                "that VEXA can infer the file format."));
        }
        // Reached for input that a converter reads without complaint but finds no name in, such as
        // a FASTA file of blank lines.
        if (FSequences.Count() == 0)
            Fail(QStringLiteral("No sequences were found"));
        return &FOutput;
    } catch (const EVexaStopped &) {
        // A stop is not an error: FErrorMessage stays empty and no warning is shown.
        FStopped = true;
    } catch (const EVexaError &E) {
        FErrorMessage = QStringLiteral("Oh no! conversion failed: ") + E.message();
        if (!FFileName.isEmpty() || FErrorLine > 0) {
            FErrorMessage += QStringLiteral(" (");
            if (!FFileName.isEmpty())
                FErrorMessage += QStringLiteral("file ") + FFileName + (FErrorLine > 0 ? QStringLiteral(", ") : QString());
            if (FErrorLine > 0)
                FErrorMessage += QStringLiteral("line ") + QString::number(FErrorLine);
            FErrorMessage += QLatin1Char(')');
        }
        // Quiet callers show or pass on the message themselves, as ConvertFile does by throwing
        // it.
        if (!FQuiet)
            ShowWarningMessage(FErrorMessage);
    } catch (const std::bad_alloc &) {
        FErrorMessage = QStringLiteral("Oh no! conversion failed: there is not enough memory to convert ") + FFileName;
        if (!FQuiet)
            ShowWarningMessage(FErrorMessage);
    }
    // Success has returned above, so this runs after a failure or a stop and drops the lines
    // written up to then.
    FOutput.clear();
    return nullptr;
}

void TFormatConvertToVexa::ConvertFile(const QString &AInput, const QString &AOutput, TImportFormatType AFormat,
                                       const std::atomic<bool> *AStopFlag)
{
    TFormatConvertToVexa converter(AInput);
    converter.SetQuiet(true);
    converter.SetStopFlag(AStopFlag);
    converter.LoadInput();
    // Has to follow LoadInput, which sets the format from the extension. gm_NONE as argument means
    // that the extension decides.
    if (AFormat != gm_NONE)
        converter.SetFormat(AFormat);
    const QStringList *lines = converter.Convert();
    // Tested before the null result, because a stopped conversion returns null as well and would
    // be reported as an empty file.
    if (converter.Stopped())
        RaiseUserStopped();
    if (!lines)
        throw EVexaError(converter.ErrorMessage().isEmpty() ? QStringLiteral("The file ") + AInput +
                                                                  QStringLiteral(" is empty")
                                                            : converter.ErrorMessage());
    // Created after the conversion has succeeded, so a failed one does not reach the output.
    // Commit comes after the last WriteAll, and an exception or a stop in between leaves without
    // it.
    TReplacingFileWrite write(AOutput);
    QByteArray bytes;
    for (const QString &line : *lines) {
        bytes += line.toUtf8();
        bytes += '\n';
        // Writes in pieces of a little over 4 MiB (1 << 22 is 4194304 bytes), which bounds the
        // buffer for large files. The stop flag is looked at once per piece.
        if (bytes.size() > (1 << 22)) {
            write.WriteAll(bytes);
            bytes.clear();
            if (AStopFlag && AStopFlag->load())
                RaiseUserStopped();
        }
    }
    write.WriteAll(bytes);
    write.Commit();
}

// Stores the text gathered for a record and empties the buffer for the next. AEntry is -1 while no
// record is open, so converters can call this at the first name too.
void TFormatConvertToVexa::CloseRecord(int AEntry, QString &ASeq)
{
    if (AEntry >= 0)
        FSequences.Set(AEntry, ASeq);
    ASeq.clear();
}

// FASTA; with APirTitles the PIR and NBRF form, whose header ">P1;name" is
// followed by a title line and whose sequence ends at "*".
void TFormatConvertToVexa::ConvertFasta(const QStringList &ALines, bool APirTitles)
{
    // Index of the open record, or -1 before the first name. The text collects in seq until the
    // next name line or the end of the input closes the record.
    int entry = -1;
    QString seq;
    bool titleNext = false;
    for (int i = 0; i < ALines.size(); ++i) {
        CheckStop(i + 1);
        QString line = Trimmed(ALines[i]);
        if (APirTitles) {
            if (line.startsWith(QLatin1Char('>'))) {
                // Drops the type code in front of the name: ">P1;CRAB" becomes ">CRAB". A header
                // without a semicolon is kept as it is.
                const qsizetype semicolon = line.indexOf(QLatin1Char(';'));
                if (semicolon >= 0)
                    line = QLatin1Char('>') + Trimmed(line.mid(semicolon + 1));
                // The next line is taken as the title even when it is blank, since the test for it
                // comes before the one for empty lines.
                titleNext = true;
            } else if (titleNext) {
                // The title line of the record is not sequence text.
                titleNext = false;
                continue;
            }
            // The "*" is the terminator and not a residue, so it goes; a line that held nothing
            // else becomes empty and is skipped below. Name lines keep theirs.
            const qsizetype star = line.indexOf(QLatin1Char('*'));
            if (star >= 0 && !line.startsWith(QLatin1Char('>')))
                line.remove(star, 1);
            line = Trimmed(line);
        }
        if (line.isEmpty())
            continue;
        if (!line.startsWith(QLatin1Char('>'))) {
            if (entry < 0)
                Fail(QStringLiteral("Sequence text was found before the first name line (a line starting with '>')"));
            // The output keeps the blanks inside the line as they were read, while seq, whose
            // length is the number of sites, goes without them.
            FOutput << line;
            seq += RemoveBlanks(line);
            continue;
        }
        // Must run before entry moves to the new name, or the finished text would be stored under
        // the wrong sequence.
        CloseRecord(entry, seq);
        const QString name = CleanFastaName(Trimmed(line.mid(1)));
        if (name.isEmpty())
            Fail(QStringLiteral("A name line without a name was found"));
        // Here entry is still the previous record, so the blank line separates two records and is
        // not written before the first.
        if (entry >= 0)
            FOutput << QString();
        AddNewName(name, i + 1);
        entry = FSequences.IndexOf(name);
        FOutput << QLatin1Char('#') + name;
    }
    // The last record has no name line after it to close it.
    CloseRecord(entry, seq);
    if (entry >= 0)
        FOutput << QString();
}

// IG: comment lines start with ";", the line after them is the name, and the
// sequence ends with the terminator "1".
void TFormatConvertToVexa::ConvertIG()
{
    int entry = -1;
    QString seq;
    // An index and not a reference, because FOutput can move its strings as it grows.
    int lastSeqLine = -1; // index in FOutput of the record's last sequence line
    bool nameNext = false;
    // The terminator was copied both to the output line and to seq, so it is cut from both:
    // "ACGT1" becomes "ACGT". It can be recognised only now, when no further sequence line
    // follows. A record without sequence lines has nothing to cut.
    auto close = [&] {
        if (lastSeqLine >= 0) {
            QString &last = FOutput[lastSeqLine];
            if (last.endsWith(QLatin1Char('1')))
                last.chop(1);
            if (seq.endsWith(QLatin1Char('1')))
                seq.chop(1);
        }
        CloseRecord(entry, seq);
        lastSeqLine = -1;
    };
    for (int i = 0; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString line = Trimmed(FInput[i]);
        if (line.startsWith(QLatin1Char(';'))) {
            // Of several ";" lines in a row the first closes the record; the others find nameNext
            // set and change nothing.
            if (!nameNext) {
                close();
                if (entry >= 0)
                    FOutput << QString();
                // From here until the name line no record is open, which keeps the final close
                // from storing into the old one.
                entry = -1;
            }
            nameNext = true;
            continue;
        }
        if (line.isEmpty())
            continue;
        if (nameNext) {
            nameNext = false;
            // The whole trimmed line is the name, blanks included.
            AddNewName(line, i + 1);
            entry = FSequences.IndexOf(line);
            FOutput << QLatin1Char('#') + line;
            continue;
        }
        if (entry < 0)
            Fail(QStringLiteral("Sequence text was found before the first name (the line after a ';' line)"));
        FOutput << line;
        lastSeqLine = int(FOutput.size()) - 1;
        seq += RemoveBlanks(line);
    }
    close();
    if (entry >= 0)
        FOutput << QString();
}

// Internet XML: <name>...</name> gives a sequence's name and <seq-data>
// (which may continue over several lines) its sequence.
void TFormatConvertToVexa::ConvertXML()
{
    int entry = -1;
    QString seq;
    bool inData = false;
    static const QLatin1String dataEnd("</seq-data");
    // Takes the text before the first "<", so in "ACGT</seq-data>" the closing tag is cut off.
    // Text that is empty after trimming is ignored, even before the first name.
    auto addData = [&](QString AText, int ALine) {
        const qsizetype lt = AText.indexOf(QLatin1Char('<'));
        if (lt >= 0)
            AText = AText.left(lt);
        AText = Trimmed(AText);
        if (AText.isEmpty())
            return;
        if (entry < 0) {
            FErrorLine = ALine;
            Fail(QStringLiteral("Sequence data was found before the first name"));
        }
        FOutput << AText;
        seq += RemoveBlanks(AText);
    };
    for (int i = 0; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString line = Trimmed(FInput[i]);
        // A line of text continues an open <seq-data>. One that starts with "<" ends it, which
        // covers a closing tag on a line of its own.
        if (inData && !line.startsWith(QLatin1Char('<'))) {
            addData(line, i + 1);
            inData = !line.contains(dataEnd);
            continue;
        }
        inData = false;
        if (!line.startsWith(QLatin1Char('<')))
            continue;
        const qsizetype gt = line.indexOf(QLatin1Char('>'));
        if (gt < 0)
            continue;
        QString tag = line.mid(1, gt - 1);
        // Attributes are cut off so that a tag such as <seq-data length="8"> compares as
        // "seq-data".
        const qsizetype blank = tag.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            tag = tag.left(blank);
        if (tag == QLatin1String("name")) {
            QString text = line.mid(gt + 1);
            const qsizetype lt = text.indexOf(QLatin1Char('<'));
            if (lt >= 0)
                text = text.left(lt);
            text = Trimmed(text);
            if (text.isEmpty())
                continue;
            CloseRecord(entry, seq);
            if (entry >= 0)
                FOutput << QString();
            AddNewName(text, i + 1);
            entry = FSequences.IndexOf(text);
            FOutput << QLatin1Char('#') + text;
        } else if (tag == QLatin1String("seq-data")) {
            addData(line.mid(gt + 1), i + 1);
            // An element closed on the same line leaves inData false; otherwise the following
            // lines belong to it.
            inData = !line.contains(dataEnd);
        }
    }
    CloseRecord(entry, seq);
    if (entry >= 0)
        FOutput << QString();
}

// GCG: each sequence has a header line with "Check:" that ends in ".."; its
// name is the header's first word, or the line before it when the header
// starts with "Length:". Sequence lines start with a position number.
void TFormatConvertToVexa::ConvertGCG()
{
    // Matches the end of a line such as "Human  Length: 20  Check: 77  ..", in either case. The
    // two dots must be the last characters, which holds because the line is trimmed first.
    static const QRegularExpression checkLine(QStringLiteral("check:\\s*\\d+\\s*\\.\\.$"),
                                              QRegularExpression::CaseInsensitiveOption);
    int entry = -1;
    QString seq;
    // The last line that was not blank, so blank lines between a name and its "Length:" header do
    // not matter.
    QString previous;
    for (int i = 0; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString line = Trimmed(FInput[i]);
        if (line.isEmpty())
            continue;
        if (checkLine.match(line).hasMatch()) {
            QString name = FirstWord(line);
            if (name.compare(QLatin1String("Length:"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("MSF:"), Qt::CaseInsensitive) == 0)
                name = FirstWord(previous);
            if (name.isEmpty())
                Fail(QStringLiteral("A GCG header line without a sequence name was found"));
            CloseRecord(entry, seq);
            if (entry >= 0)
                FOutput << QString();
            AddNewName(name, i + 1);
            entry = FSequences.IndexOf(name);
            FOutput << QLatin1Char('#') + name;
        } else if (entry >= 0 && line[0].isDigit()) {
            // Every leading position number goes, not only the first.
            QString text = line;
            // With "51 GATTC CAGTA" the 51 goes and "GATTC CAGTA" stays. A word such as "10AC"
            // starts with a digit but is no number, so the loop ends there and keeps it. A line of
            // numbers alone becomes empty and adds nothing.
            while (!text.isEmpty() && text[0].isDigit()) {
                const QString word = FirstWord(text);
                if (!IsInteger(word))
                    break;
                text = AfterFirstWord(text);
            }
            text = GapsAsDashes(text);
            if (!text.isEmpty()) {
                FOutput << text;
                seq += RemoveBlanks(text);
            }
        } else if (entry >= 0 && !line.startsWith(QLatin1String("!!"))) {
            const QString text = GapsAsDashes(line);
            FOutput << text;
            seq += RemoveBlanks(text);
        }
        previous = line;
    }
    CloseRecord(entry, seq);
    if (entry >= 0)
        FOutput << QString();
}

// MSF: the names come from the "Name:" lines above "//", the sequences from
// the lines below it that start with a name.
void TFormatConvertToVexa::ConvertMSF()
{
    int separator = -1;
    for (int i = 0; i < FInput.size(); ++i) {
        const QString line = Trimmed(FInput[i]);
        if (line == QLatin1String("//")) {
            separator = i;
            break;
        }
        // From "Name: Hum1  Len: 50" the second word, "Hum1", is taken. The order of these lines
        // fixes the order of the sequences in the output.
        if (FirstWord(line) == QLatin1String("Name:")) {
            const QString name = FirstWord(AfterFirstWord(line));
            if (name.isEmpty()) {
                // This loop does not call CheckStop, so the line for the message has to be set by
                // hand.
                FErrorLine = i + 1;
                Fail(QStringLiteral("A Name: line without a name was found"));
            }
            AddNewName(name, i + 1);
        }
    }
    if (separator < 0) {
        FErrorLine = int(FInput.size());
        Fail(QStringLiteral("No \"//\" line, which ends the header of an MSF file, was found"));
    }
    if (FSequences.Count() == 0)
        Fail(QStringLiteral("No \"Name:\" lines were found above the \"//\" line"));
    // Holds the rows as written, by sequence index, because the file interleaves the sequences and
    // the output lists them one after another. FSequences collects the same text without blanks.
    std::vector<QStringList> pieces(std::size_t(FSequences.Count()));
    for (int i = separator + 1; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString line = Trimmed(FInput[i]);
        const int entry = FSequences.IndexOf(FirstWord(line));
        // Skips blank lines and position lines such as "1        50", whose first word is not a
        // declared name.
        if (entry < 0)
            continue;
        const QString text = GapsAsDashes(AfterFirstWord(line));
        pieces[std::size_t(entry)] << text;
        FSequences.Append(entry, RemoveBlanks(text));
    }
    for (int k = 0; k < FSequences.Count(); ++k) {
        FOutput << QLatin1Char('#') + FSequences.Name(k) << pieces[std::size_t(k)] << QString();
        // Frees the rows already copied, so that the text is not held twice for longer than
        // needed.
        pieces[std::size_t(k)].clear();
    }
    // The lines are written before the check; if it fails, Convert clears them.
    CheckEqualLengths();
}

// NEXUS: the taxa of TAXLABELS (or of the matrix) with the MATRIX rows,
// sequential or interleaved as the FORMAT command says.
void TFormatConvertToVexa::ConvertNexus()
{
    // Commands end at ";"; the line each starts on is kept for messages.
    QStringList commands;
    std::vector<int> commandLines;
    QString current;
    int startLine = 1;
    // A ";" inside a comment or a quoted name must not end the command. A doubled quote switches
    // inQuote twice and so leaves it as it was.
    bool inComment = false, inQuote = false;
    for (int i = 0; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString &line = FInput[i];
        // While the command has no text yet its start moves along, so blank lines before it are
        // not counted.
        if (Trimmed(current).isEmpty())
            startLine = i + 1;
        for (QChar c : line) {
            if (!inQuote && c == QLatin1Char('['))
                inComment = true;
            else if (inComment && c == QLatin1Char(']'))
                inComment = false;
            else if (!inComment && c == QLatin1Char('\''))
                inQuote = !inQuote;
            // Text after the last ";" does not become a command, so a matrix without its closing
            // ";" is not seen.
            if (!inComment && !inQuote && c == QLatin1Char(';')) {
                commands << current;
                commandLines.push_back(startLine);
                current.clear();
                startLine = i + 1;
                continue;
            }
            // Quotes and brackets are kept in the text, since NexusTokens needs them to split the
            // command.
            current += c;
        }
        // The line end becomes a blank; otherwise the last word of a line and the first of the
        // next would run together.
        current += QLatin1Char(' ');
    }
    // Defaults for a file without a FORMAT command. The matrix is read with the values set so far,
    // so FORMAT has to come before MATRIX.
    bool interleaved = false, labels = true, sawMatrix = false;
    for (int c = 0; c < commands.size(); ++c) {
        FErrorLine = commandLines[std::size_t(c)];
        QStringList tokens = NexusTokens(commands[c]);
        if (tokens.isEmpty())
            continue;
        const QString keyword = tokens.first().toLower();
        if (keyword == QLatin1String("format")) {
            for (int t = 1; t < tokens.size(); ++t) {
                QString word = tokens[t].toLower();
                if (word == QLatin1String("nolabels"))
                    labels = false;
                if (word.startsWith(QLatin1String("interleave"))) {
                    // "interleave", "interleave=yes" or "interleave = no".
                    QString value = word.mid(10);
                    // "interleave" has 10 letters, so value starts with what follows them.
                    // "interleave= no" arrives as two tokens and "interleave = no" as three; both
                    // are joined to "=no", and t moves past the tokens used. The word alone leaves
                    // value empty, which means yes.
                    if (value == QLatin1String("=") && t + 1 < tokens.size())
                        value += tokens[++t].toLower();
                    else if (value.isEmpty() && t + 2 < tokens.size() && tokens[t + 1] == QLatin1String("="))
                        value = QLatin1Char('=') + tokens[t += 2].toLower();
                    interleaved = !(value == QLatin1String("=no") || value == QLatin1String("=false"));
                }
            }
        } else if (keyword == QLatin1String("taxlabels")) {
            for (int t = 1; t < tokens.size(); ++t)
                AddNewName(tokens[t], FErrorLine);
        } else if (keyword == QLatin1String("matrix")) {
            sawMatrix = true;
            tokens.removeFirst();
            // Tells whether the taxa were listed before the matrix. If so, a new name in it is an
            // error; if not, the first block defines the taxa.
            const bool known = FSequences.Count() > 0;
            if (!labels) {
                if (!known)
                    Fail(QStringLiteral("A matrix without labels needs the taxa listed in a TAXLABELS command"));
                if (interleaved)
                    Fail(QStringLiteral("An interleaved matrix without labels cannot be converted"));
                // Without labels a token is a row, matched to the taxa by position, so a row split
                // by blanks gives too many tokens and fails here.
                if (tokens.size() != FSequences.Count())
                    Fail(QStringLiteral("The matrix has ") + QString::number(tokens.size()) +
                         QStringLiteral(" rows, but ") + QString::number(FSequences.Count()) +
                         QStringLiteral(" taxa are listed"));
                for (int k = 0; k < tokens.size(); ++k)
                    FSequences.Set(k, tokens[k]);
                continue;
            }
            // Name, then its text; a row's text may be split by blanks, so
            // it runs to the next token that is a taxon name (or, before the
            // taxa are known, while the row is still shorter than the first).
            int entry = -1;
            // Example without TAXLABELS, interleaved: "A ACGT C ACGT A GG C GG". A and C are
            // added, each followed by one token of text. The second A is already in seenInBlock,
            // so a new block starts and firstBlock ends. From then on text goes to the last name
            // read, and both sequences become "ACGTGG".
            bool firstBlock = true;
            QSet<int> seenInBlock;
            for (int t = 0; t < tokens.size(); ++t) {
                const QString &token = tokens[t];
                int named = FSequences.IndexOf(token);
                const bool expectName = entry < 0;
                if (named < 0 && expectName) {
                    if (known || !firstBlock)
                        Fail(QStringLiteral("The matrix names a taxon that is not listed: \"") + token +
                             QStringLiteral("\""));
                    AddNewName(token, FErrorLine);
                    named = FSequences.IndexOf(token);
                }
                // A token equal to a known name starts a row, even where text could follow.
                if (named >= 0 && (expectName || FSequences.Count() > 0)) {
                    if (seenInBlock.contains(named)) {
                        if (!interleaved)
                            Fail(QStringLiteral("The taxon \"") + token +
                                 QStringLiteral("\" has two rows in a matrix that is not interleaved"));
                        seenInBlock.clear();
                        firstBlock = false;
                    }
                    seenInBlock.insert(named);
                    entry = named;
                    // A sequential row starts empty. An interleaved one keeps its text, since
                    // later blocks add to it.
                    if (!interleaved)
                        FSequences.Set(entry, QString());
                    continue;
                }
                // entry is valid here: while it is -1, the token has been taken as a name above or
                // has failed.
                FSequences.Append(entry, token);
                if (!known && firstBlock)
                    entry = -1; // undeclared taxa: one token of text per row
            }
        }
    }
    if (!sawMatrix)
        Fail(QStringLiteral("No MATRIX command was found"));
    for (int k = 0; k < FSequences.Count(); ++k) {
        const QString &seq = FSequences.Sequence(k);
        FOutput << QLatin1Char('#') + FSequences.Name(k) << (seq.isEmpty() ? QStringLiteral(" ") : seq) << QString();
    }
    CheckEqualLengths();
}

// PHYLIP: "n m" on the first line, then the taxa sequentially or
// interleaved; names in a 10-character field (a line of exactly m + 10
// characters), else the first word, a quoted name, or a line of their own.
void TFormatConvertToVexa::ConvertPhylip()
{
    try {
        bool asked = false;
        bool interleaved = false;
        if (FAskInterleaved) {
            // Asked only when the first record could be either.
            if (!ReadPhylip(false, false)) {
                // The probe could not settle the layout, so the caller decides, and the second
                // reading follows that answer without trying the other layout.
                interleaved = FAskInterleaved();
                asked = true;
                ReadPhylip(interleaved, true);
            }
        } else if (!ReadPhylip(false, false)) {
            // A file that does not read completely as sequential is interleaved.
            try {
                // Sequential is tried first and an error in it leads to the interleaved reading.
                // The attempts do not mix, because ReadPhylip clears the sequences at its start
                // and writes to FOutput after its last check.
                ReadPhylip(false, true);
            } catch (const EVexaStopped &) {
                // A stop must not be taken for a failed sequential reading, which would start the
                // file again as interleaved.
                throw;
            } catch (const EVexaError &) {
                ReadPhylip(true, true);
            }
        }
        (void)asked;
    } catch (const EVexaError &E) {
        Fail(QStringLiteral("There was a problem converting your file to the VEXA format.\n\rError: ") + E.message());
    }
}

// False (without reading) when AAsked is false and the layout is not yet
// settled: the first record is shorter than m.
bool TFormatConvertToVexa::ReadPhylip(bool AInterleaved, bool AAsked)
{
    FSequences.Clear();
    FNameLines.clear();
    if (FInput.isEmpty())
        Fail(QStringLiteral("Expected number of sequences, no number found."));
    FErrorLine = 1;
    const QString header = Trimmed(FInput[0]);
    int n = 0, m = 0;
    // For a header "5 120" n is 5 and m is 120. Both must be above zero: n is used as a divisor
    // below, and m is the length that every sequence has to reach.
    if (!IsInteger(FirstWord(header), &n) || n <= 0)
        Fail(QStringLiteral("Expected number of sequences, no number found."));
    const QString rest = AfterFirstWord(header);
    if (rest.isEmpty() || !IsInteger(FirstWord(rest), &m) || m <= 0)
        Fail(QStringLiteral("Expected number of sites, no number found."));
    if (!AfterFirstWord(rest).isEmpty())
        Fail(QStringLiteral("The first line should ONLY contain the number of sequences, and the number of sites.  eg. "
                            "2 150 would mean 2 sequences, 150 sites."));
    int i = 1;
    const int count = int(FInput.size());
    // Every sequence takes a line of its own, so a larger count is no PHYLIP header.
    if (n > count - 1)
        Fail(QStringLiteral("The first line declares %1 sequences, but the file has only %2 more lines.")
                 .arg(n)
                 .arg(count - 1));
    // Returns the index of the next line with text and steps past it, or -1 at the end. Name lines
    // and continuation lines share the position i, so a line is not used twice.
    auto nextDataLine = [&]() -> int {
        while (i < count && Trimmed(FInput[i]).isEmpty())
            ++i;
        return i < count ? i++ : -1;
    };
    int first = nextDataLine();
    if (first < 0)
        Fail(QStringLiteral("No sequence data was found after the first line"));
    // Ten characters or fewer leave no room for text after a 10-character name field, so the first
    // line is then taken as a name alone. This is decided once and holds for the whole file.
    // Setting i back lets the loop read that line again.
    const bool namesOnOwnLines = Trimmed(FInput[first]).size() < 11;
    i = first;
    bool strict = true, warned = false;
    // n was checked against the number of lines, so a wrong header cannot ask for more entries
    // than the file has lines.
    std::vector<QString> seqs(static_cast<std::size_t>(n));
    QStringList names;
    QSet<QString> lowerNames;
    for (int j = 0;; ++j) {
        const int at = nextDataLine();
        if (at < 0)
            break;
        CheckStop(at + 1);
        // j counts rows and k is the taxon a row belongs to; j below n means the first block.
        const int k = j % n;
        if (j >= n) {
            // The last taxon is the last to be completed, so reading ends once it has m sites.
            // With n = 2, m = 8 and 4 sites per row, rows 0 to 3 are read and the test stops at j
            // = 4. Lines after that point are not looked at.
            if (seqs[std::size_t(n - 1)].size() >= m)
                break;
            if (!AInterleaved)
                Fail(QStringLiteral("Number of taxa specified does not match the data found in this file. Maybe it is "
                                    "interleaved?"));
        }
        QString line = FInput[at];
        while (!line.isEmpty() && IsLow(line.back()))
            line.chop(1);
        QString name, text;
        if (j < n || !AInterleaved) {
            if (namesOnOwnLines) {
                name = Trimmed(line);
                const int seqLine = nextDataLine();
                if (seqLine < 0)
                    Fail(QStringLiteral("Error in ReadSeq: the sequence of ") + name + QStringLiteral(" is missing"));
                text = FInput[seqLine];
            } else {
                line = Trimmed(line);
                // With m = 20 a line of 30 characters has its name in the first 10, blanks
                // allowed, and its text in the rest. The first line of another length turns strict
                // off for the remaining records and gives the warning once.
                if (strict && line.size() == m + 10) {
                    name = Trimmed(line.left(10));
                    text = line.mid(10);
                } else {
                    if (strict) {
                        strict = false;
                        if (!warned && FWarn)
                            FWarn(QStringLiteral("Please check your results carefully"));
                        warned = true;
                    }
                    const QChar quote = line.isEmpty() ? QChar() : line[0];
                    qsizetype close = -1;
                    if (quote == QLatin1Char('\'') || quote == QLatin1Char('"'))
                        close = line.indexOf(quote, 1);
                    // Needs a closing quote after the opening one: 'Homo sapiens' ACGT gives the
                    // name Homo_sapiens. Without it the line is split at its first blank like any
                    // other.
                    if (close > 0) {
                        name = line.mid(1, close - 1).replace(QLatin1Char(' '), QLatin1Char('_'));
                        text = line.mid(close + 1);
                    } else {
                        name = FirstWord(line);
                        text = AfterFirstWord(line);
                    }
                }
            }
            name = Trimmed(name);
            if (name.isEmpty())
                Fail(QStringLiteral("Error in ReadName: no name was found at line ") + QString::number(at + 1));
            if (j < n) {
                if (names.contains(name))
                    Fail(QStringLiteral("Error in ReadName: the name ") + name +
                         QStringLiteral(" is used more than once (line ") + QString::number(at + 1) +
                         QStringLiteral(")"));
                names << name;
                // Lower case, because later blocks compare repeated names without regard to case.
                lowerNames.insert(name.toLower());
                FNameLines.insert(name, at + 1);
            }
        } else {
            // Later blocks of an interleaved file: the name may be repeated.
            QString trimmed = Trimmed(line);
            const QString word = FirstWord(trimmed);
            if (word.compare(names[k], Qt::CaseInsensitive) == 0) {
                text = AfterFirstWord(trimmed);
            } else {
                // The first word of the row is not the expected name. If it is the name of another
                // taxon, the rows are out of order and the text would go to the wrong sequence;
                // otherwise the whole line is sequence text.
                if (lowerNames.contains(word.toLower()))
                        Fail(QStringLiteral("Error in ReadName: Invalid name found at line ") +
                             QString::number(at + 1) + QStringLiteral(" (") + names[k] +
                             QStringLiteral(" was expected)"));
                text = trimmed;
            }
        }
        QString seq = RemoveBlanks(text);
        // With m = 100 and 50 sites on the first row, the next line could continue this taxon or
        // start the second, so the caller has to settle it. A first row with m sites reads on as
        // sequential.
        if (j == 0 && !AAsked && seq.size() < m)
            return false;
        if (!AInterleaved) {
            // Takes whole lines until m is reached. A file that ends early leaves the sequence
            // short, which the check after the loop reports.
            while (seq.size() < m) {
                const int more = nextDataLine();
                if (more < 0)
                    break;
                CheckStop(more + 1);
                seq += RemoveBlanks(FInput[more]);
            }
        }
        if (j < n)
            seqs[std::size_t(k)] = seq;
        else
            seqs[std::size_t(k)] += seq;
        // Sequences that are too long are caught at the row that exceeds m; short ones can be
        // judged only when all rows are read.
        if (seqs[std::size_t(k)].size() > m) {
            FErrorLine = at + 1;
            Fail(QStringLiteral("A sequence with an incorrect number of sites was encountered. ") + QString::number(m) +
                 QStringLiteral(" sites were expected but ") + QString::number(seqs[std::size_t(k)].size()) +
                 QStringLiteral(" were found for sequence #") + QString::number(k + 1) +
                 QStringLiteral(". Please validate your Phylip file."));
        }
    }
    if (names.size() < n)
        Fail(QStringLiteral("Number of taxa specified does not match the data found in this file: ") +
             QString::number(n) + QStringLiteral(" were declared, ") + QString::number(names.size()) +
             QStringLiteral(" were found"));
    for (int k = 0; k < n; ++k)
        if (seqs[std::size_t(k)].size() != m) {
            FErrorLine = FNameLines.value(names[k], 0);
            Fail(QStringLiteral("A sequence with an incorrect number of sites was encountered. ") + QString::number(m) +
                 QStringLiteral(" sites were expected but ") + QString::number(seqs[std::size_t(k)].size()) +
                 QStringLiteral(" were found for sequence #") + QString::number(k + 1) +
                 QStringLiteral(". Please validate your Phylip file."));
        }
    for (int k = 0; k < n; ++k) {
        // The names are unique and FSequences was cleared, so the entries get the order of the
        // file.
        const int entry = FSequences.Entry(names[k]);
        FSequences.Set(entry, seqs[std::size_t(k)]);
        FOutput << QLatin1Char('#') + names[k];
        AppendWrappedSequence(FOutput, seqs[std::size_t(k)]);
        FOutput << QString();
        seqs[std::size_t(k)].clear();
    }
    return true;
}

// CLUSTAL: a banner line, then blocks of "name text [count]" rows; lines
// that start with a blank (the conservation marks) are not rows.
void TFormatConvertToVexa::ConvertClustal()
{
    std::vector<QStringList> pieces;
    // The sequences that have a row in the current block; empty between blocks.
    QSet<int> inBlock;
    int blockStart = 0;
    // Checks that a finished block has a row for each sequence. Equal counts are enough, since a
    // sequence can be in the set only once. Without rows there is no block to check, so repeated
    // blank lines do no harm. The message names the line where the block began.
    auto endBlock = [&](int ALine) {
        if (inBlock.isEmpty())
            return;
        if (inBlock.size() != FSequences.Count()) {
            for (int k = 0; k < FSequences.Count(); ++k)
                if (!inBlock.contains(k)) {
                    FErrorLine = blockStart;
                    Fail(QStringLiteral("The block that starts at line ") + QString::number(blockStart) +
                         QStringLiteral(" has no row for \"") + FSequences.Name(k) + QStringLiteral("\""));
                }
        }
        inBlock.clear();
        (void)ALine;
    };
    int i = 1;
    while (i < FInput.size() && Trimmed(FInput[i]).isEmpty())
        ++i;
    bool firstBlock = true;
    for (; i < FInput.size(); ++i) {
        CheckStop(i + 1);
        const QString &raw = FInput[i];
        const QString line = Trimmed(raw);
        // The untrimmed line is tested, because trimming removes the leading blank that marks a
        // conservation line. It has a first character here: an empty one has already satisfied the
        // first condition.
        if (line.isEmpty() || IsLow(raw[0])) {
            if (!inBlock.isEmpty()) {
                endBlock(i + 1);
                firstBlock = false;
            }
            continue;
        }
        if (inBlock.isEmpty())
            blockStart = i + 1;
        const QString name = FirstWord(line);
        QString text = AfterFirstWord(line);
        // A residue count may end the row.
        const qsizetype blank = text.lastIndexOf(QLatin1Char(' '));
        // In "ACGT--AC 58" the 58 is dropped. Only a whole number after the last blank counts, so
        // text in groups keeps its last group.
        if (blank > 0 && IsInteger(text.mid(blank + 1)))
            text = Trimmed(text.left(blank));
        int entry = FSequences.IndexOf(name);
        if (entry < 0) {
            if (!firstBlock)
                Fail(QStringLiteral("The row of \"") + name +
                     QStringLiteral("\" names a sequence that is not in the first block"));
            AddNewName(name, i + 1);
            entry = FSequences.IndexOf(name);
            // Keeps pieces as long as FSequences, so that the index of a sequence fits both.
            pieces.emplace_back();
        }
        if (inBlock.contains(entry))
            Fail(QStringLiteral("The sequence \"") + name + QStringLiteral("\" has two rows in one block"));
        inBlock.insert(entry);
        pieces[std::size_t(entry)] << text;
        FSequences.Append(entry, RemoveBlanks(text));
    }
    // The last block may run to the end of the file without a blank line to close it.
    endBlock(int(FInput.size()));
    for (int k = 0; k < FSequences.Count(); ++k) {
        FOutput << QLatin1Char('#') + FSequences.Name(k) << pieces[std::size_t(k)] << QString();
        pieces[std::size_t(k)].clear();
    }
    CheckEqualLengths();
}
