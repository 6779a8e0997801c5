/*
 * Picks a reader from the leading bytes of a file and adds what it finds to the grid.
 * ImportFromFile reads the start once, turns down UTF-16 for anything but a trace, and passes the
 * file name to one of three readers. Each reader builds its sequences in local objects and touches
 * the grid in its last step, so a cancelled question or a raised error adds nothing. A true result
 * triggers the grid's repaint callback, even when nothing was added.
 */
#include "alignment/ui/AlignGridImport.h"

#include "alignment/AlignGrid.h"
#include "alignment/TraceData.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

// Must reach past the prefixed magic, which ends at byte 128 + 4 = 132; a smaller value would miss
// traces behind a prefix.
constexpr qint64 SniffSize = 256;
constexpr qint64 PrefixSize = 128;

QByteArray ReadStart(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(
            QStringLiteral("Unable to open the file %1: %2").arg(AFileName, file.errorString()));
    QByteArray start = file.read(SniffSize);
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(
            QStringLiteral("Unable to read the file %1: %2").arg(AFileName, file.errorString()));
    return start;
}

// AMagic must hold at least four characters. A file too short to contain the magic at AOffset
// simply does not match.
bool MagicAt(const QByteArray &AData, qint64 AOffset, const char *AMagic)
{
    return AData.size() >= AOffset + 4 && AData.mid(AOffset, 4) == QByteArray(AMagic, 4);
}

QStringList ReadLines(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EVexaError(
            QStringLiteral("Unable to open the file %1: %2").arg(AFileName, file.errorString()));
    QTextStream in(&file);
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    if (file.error() != QFileDevice::NoError)
        throw EVexaError(
            QStringLiteral("Unable to read the file %1: %2").arg(AFileName, file.errorString()));
    return lines;
}

bool Ask(TAlignGrid &AGrid, const QString &AMessage)
{
    // A grid without boxes counts as a cancelled question, so doubtful data is refused when nobody
    // can be asked.
    return AGrid.Dialogs && AGrid.Dialogs->WarnCancelIgnore(AMessage);
}

} // namespace

bool ImportFromFile(TAlignGrid &AGrid, const QString &AFileName)
{
    const QByteArray start = ReadStart(AFileName);
    bool result;
    const bool trace = MagicAt(start, 0, "ABIF") || MagicAt(start, PrefixSize, "ABIF") ||
                       MagicAt(start, 0, ".scf") || MagicAt(start, PrefixSize, ".scf");
    // Anything but a trace is text.
    if (!trace)
        RefuseUtf16Text(AFileName, start);
    if (trace)
        result = ImportTrace(AGrid, AFileName);
    else if (start.contains('>'))
        result = ImportFasta(AGrid, AFileName);
    else
        result = ImportText(AGrid, AFileName);
    if (result && AGrid.OnInvalidate)
        AGrid.OnInvalidate();
    return result;
}

bool ImportTrace(TAlignGrid &AGrid, const QString &AFileName)
{
    if (!AGrid.IsDNA() &&
        !Ask(AGrid, QStringLiteral("You are inserting DNA data in protein data.")))
        return false;
    // The trace reader checks every entry and offset against the file and
    // raises on a damaged one before anything reaches the grid.
    TTraceData trace;
    // A trace that loads as false without raising ends the import normally with nothing added.
    if (!trace.LoadFromFile(AFileName))
        return true;
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = trace.SampleName;
    seq->SetSeqData(QString::fromLatin1(trace.Bases));
    // The trace file of a sequence (a session keeps it).
    seq->OtherInfo = QFileInfo(AFileName).absoluteFilePath();
    AGrid.InsertSequence(std::move(seq));
    return true;
}

bool ImportFasta(TAlignGrid &AGrid, const QString &AFileName)
{
    const QStringList lines = ReadLines(AFileName);
    TSequenceList list;
    if (!AGrid.ReadFastaLines(lines, list, true) || list.Count() == 0)
        return false;
    AGrid.AddSequences(list);
    return true;
}

bool ImportText(TAlignGrid &AGrid, const QString &AFileName)
{
    try {
        const QStringList lines = ReadLines(AFileName);
        if (lines.isEmpty())
            return true;
        QString text;
        for (const QString &line : lines) {
            // Cuts blanks and control characters, codes below 33, from both ends of the line.
            // Inside the line just spaces are dropped, so " AC GT" gives "ACGT" while an inner tab
            // stays and is asked about below.
            qsizetype from = 0, to = line.size();
            while (from < to && line.at(from).unicode() < 33)
                ++from;
            while (to > from && line.at(to - 1).unicode() < 33)
                --to;
            for (qsizetype k = from; k < to; ++k)
                if (line.at(k) != QLatin1Char(' '))
                    text += line.at(k);
        }
        const bool dna = AGrid.IsDNA();
        // Asks again for each character that is neither a gap nor a grid letter. The first refusal
        // leaves before the sequence is built; accepted characters stay in the text.
        for (const QChar c : std::as_const(text))
            if (c != QLatin1Char('-') && !TAlignGrid::IsGridLetter(c, dna) &&
                !Ask(AGrid, QStringLiteral("Invalid character found. Continue?")))
                return false;
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = QFileInfo(AFileName).completeBaseName();
        seq->SetSeqData(text);
        AGrid.InsertSequence(std::move(seq));
    } catch (const std::exception &E) {
        // EVexaError carries its text in message(); other exceptions offer just what(). The error
        // is shown here rather than passed on, and the function still returns true.
        const QString message = dynamic_cast<const EVexaError *>(&E)
                                    ? static_cast<const EVexaError &>(E).message()
                                    : QString::fromLocal8Bit(E.what());
        if (AGrid.Dialogs)
            AGrid.Dialogs->ShowError(QStringLiteral("Oh no! An error occurred: ") + message);
    }
    return true;
}
