/*
 * Loads a saved alignment session whole, checks it and turns its sequences into a new open data
 * set. The fields are read in file order: marker, version, platform, then the grid, with the
 * checksum tested over the whole buffer once the version is known. The grid is copied into a
 * TSequenceList, from which the data set is built. The outer function owns the progress window and
 * turns exceptions into messages.
 */
#include "datafiles/OpenDataFile.h"

#include "datafiles/AlignmentSessionFile.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/DataSetBuilders.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/SessionChecks.h"
#include "foundation/SessionStream.h"
#include "foundation/UserQuestions.h"

#include <QBuffer>
#include <QFile>
#include <new>

namespace {

// Files from this version on end with a CRC-32 of all bytes before it.
constexpr std::int32_t FirstVersionWithCrc = 111;

// False without an exception means that the integrity check ended in a no or that the session has
// no sequences; other failures throw.
bool ReadAlignmentSessionAsData(const QString &AFileName, TRuntimeProgress *AProgress)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EVexaError(QStringLiteral("Cannot open file ") + AFileName + QStringLiteral(": ") +
                         file.errorString());
    // Must come before readAll, which takes the whole file into memory.
    CheckFileFitsInMemory(AFileName, 3.0);
    QByteArray bytes = file.readAll();
    file.close();
    if (!bytes.startsWith("#VAS"))
        throw EVexaError(QStringLiteral("The file ") + AFileName +
                         QStringLiteral(" is not an alignment session file."));
    // The buffer reads straight from bytes, so bytes must stay alive and unchanged while the
    // reader is in use.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TSessionReader in(buffer);
    // The marker is already checked; this only moves the reader past it.
    in.ReadBytes(4, "the file's marker");
    const std::int32_t version = in.ReadInt32("the version");
    // Version 110 goes straight on, as it has no checksum to test; version 111 is tested.
    if (version >= FirstVersionWithCrc &&
        !CheckAlignmentSessionIntegrity(bytes, [](const QString &AQuestion) {
            return UserQuestions().AskYesNo(AQuestion) == TQuestionAnswer::Yes;
        }))
        return false;
    if (in.ReadInt32("the platform") != SessionPlatformCode)
        throw EVexaError(QStringLiteral(
            "Wrong platform for opening this session file. VEXA session files can only be "
            "opened on the same platform used to create them"));
    TAlignmentSessionGrid grid;
    ReadAlignmentSessionGrid(in, grid, true);
    if (grid.Sequences.empty())
        return false;
    TSequenceList list;
    list.Title = grid.Title;
    list.IsNuc = grid.IsDNA;
    list.IsCoding = grid.IsProteinCoding;
    // The first sequence sets the length for the rest. With lengths 120, 120 and 119 the loop
    // stops at i = 2 and names sequence 3.
    const qsizetype length = grid.Sequences.front().Residues.size();
    for (std::size_t i = 0; i < grid.Sequences.size(); ++i) {
        const TAlignmentSessionSequence &s = grid.Sequences[i];
        if (s.Residues.size() != length)
            throw EVexaError(
                QStringLiteral("Aligned sequences must be of equal lengths. (sequence ") +
                QString::number(i + 1) + QStringLiteral(" length is different)"));
        auto sequence = std::make_unique<TSequence>();
        sequence->SeqName = s.Name;
        sequence->Comment = s.Info;
        sequence->UIDs = s.Accession;
        sequence->SetSeqData(s.Residues);
        sequence->MarkedSite = s.MarkedSite;
        sequence->OtherInfo = s.TraceFile;
        list.Add(std::move(sequence));
    }
    BuildSeqDataFromSequenceList(AFileName, grid.IsDNA, list, grid.CodeTableName, grid.CodeTable,
                                 AProgress);
    return true;
}

} // namespace

bool OpenAlignmentSessionAsData(const QString &AFileName)
{
    auto progress = NewReadingProgress(QStringLiteral("Reading Input Data File"), AFileName,
                                       QStringLiteral("Reading session data"));
    try {
        const bool ok = ReadAlignmentSessionAsData(AFileName, progress.get());
        progress->Hide();
        return ok;
    } catch (const EVexaError &E) {
        // Hidden first, so that the progress window is gone when the message appears.
        progress->Hide();
        ShowOpenError(E, AFileName);
    } catch (const std::bad_alloc &) {
        progress->Hide();
        ShowOpenError(EVexaError(OutOfMemoryMessage(AFileName)), AFileName);
    }
    return false;
}
