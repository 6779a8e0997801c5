/*
 * Joins the alignment files of a folder into one alignment, matching sequences by taxon name. The
 * thread's Execute lists the files, passes them one by one to ProcessFile, which loads a file and
 * appends its sequences to the growing list, and at the end joins the collected pieces into whole
 * texts. A stop is looked for between files. The outcome is left in a success flag, a stopped flag
 * and the message list, which have no lock and are therefore to be read after the thread has
 * ended.
 */
#include "datafiles/AlignmentConcatenator.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataFileReading.h"
#include "datafiles/FastaAlignmentLoader.h"
#include "datafiles/VexaAlignmentFileLoader.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace {

// Narrower than the extension tests below: a "genes.faa" is accepted by IsAlignmentFileName, but
// the folder search does not pick it up.
const QStringList FolderPatterns{QStringLiteral("*.vex"), QStringLiteral("*.fas"),
                                 QStringLiteral("*.fasta"), QStringLiteral("*.fst"),
                                 QStringLiteral("*.fsta")};

bool IsNativeExtension(const QString &AExt)
{
    return AExt == QLatin1String(".vex") || AExt == QLatin1String(".vexa");
}

// Expects the extension in lower case and with its dot, as both callers pass it.
bool IsFastaExtension(const QString &AExt)
{
    static const QSet<QString> list{QStringLiteral(".fas"),   QStringLiteral(".fst"),
                                    QStringLiteral(".fta"),   QStringLiteral(".fsa"),
                                    QStringLiteral(".fasta"), QStringLiteral(".fsta"),
                                    QStringLiteral(".faa")};
    return list.contains(AExt);
}

} // namespace

QStringList AlignmentFilesOfFolder(const QString &AFolder)
{
    QDir dir(AFolder);
    QStringList files;
    // Names are compared character by character, so "gene10.fas" comes before "gene2.fas" and its
    // sites stand first in the joined alignment.
    const auto entries =
        dir.entryInfoList(FolderPatterns, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

// Keeps a reference, so AInfo must outlive this object. TAlignConcatThread sees to that by
// declaring FInfo before FConcatenator: it is built first and destroyed last.
TAlignmentConcatenator::TAlignmentConcatenator(const TDataFileInfo &AInfo) : FInfo(AInfo) {}

TAlignmentConcatenator::~TAlignmentConcatenator() = default;

bool TAlignmentConcatenator::IsAlignmentFileName(const QString &AFileName)
{
    const QString ext = FileExtensionOf(AFileName).toLower();
    return IsNativeExtension(ext) || IsFastaExtension(ext);
}

bool TAlignmentConcatenator::FindFiles()
{
    // Tested apart, since a missing folder would otherwise be reported as one without alignment
    // files.
    if (!QFileInfo(FSourceDir).isDir()) {
        AddMessage(QStringLiteral("Source directory not found(") + FSourceDir +
                   QStringLiteral(")"));
        return false;
    }
    FFiles = AlignmentFilesOfFolder(FSourceDir);
    if (FFiles.isEmpty()) {
        AddMessage(QStringLiteral("No alignment type files found in the source directory"));
        return false;
    }
    return true;
}

std::unique_ptr<TAlignmentFileLoader>
TAlignmentConcatenator::CreateLoader(const QString &AFileName) const
{
    // The folder search ignores the case of extensions, so the choice does too.
    const QString ext = FileExtensionOf(AFileName).toLower();
    if (IsNativeExtension(ext))
        return std::make_unique<TVexaAlignmentFileLoader>(AFileName, false);
    if (IsFastaExtension(ext))
        return std::make_unique<TFastaAlignmentLoader>(AFileName, FInfo, false);
    throw EVexaError(QStringLiteral("Only VEXA and FASTA alignment files are currently supported"));
}

void TAlignmentConcatenator::CheckSymbols(const TAlignmentFileLoader &ALoader)
{
    char gap = 0, identical = 0, missing = 0;
    // A loader that cannot tell its symbols takes no part in the comparison.
    if (!ALoader.GetSpecialSymbols(gap, identical, missing))
        return;
    // The first file that can tell sets the symbols, and later ones must agree in all three,
    // because the result is written with a single set. After '-', '.', '?' a file using 'N' for
    // missing data is refused.
    if (!FSymbolsSet) {
        FGapSymbol = gap;
        FIdenticalSymbol = identical;
        FMissingSymbol = missing;
        FSymbolsSet = true;
        return;
    }
    if (gap != FGapSymbol || identical != FIdenticalSymbol || missing != FMissingSymbol)
        throw EVexaError(QStringLiteral("All files must use the same special symbols for indels, "
                                        "identicals, and missing data"));
}

bool TAlignmentConcatenator::ProcessFile(const QString &AFileName)
{
    try {
        // The former loader goes before the next is made, so that one left by a failed file does
        // not share memory with the new one.
        FLoader.reset();
        FLoader = CreateLoader(AFileName);
        FLoader->SetSilent(true);
        if (!FLoader->LoadFile())
            throw EVexaError(TVexaAlignmentFileLoader::NoFormatMessage(AFileName));
        CheckSymbols(*FLoader);
        // Taken over instead of copied, and the loader freed at once, to keep one copy of the
        // file's sequences in memory.
        const std::unique_ptr<TSequenceList> seqs = FLoader->TakeSequenceList();
        FLoader.reset();
        if (seqs->Count() == 0)
            throw EVexaError(QStringLiteral("No sequences were found"));
        // Taxa are matched by name, so a name used twice in one file cannot
        // be placed.
        QSet<QString> names;
        for (int i = 0; i < seqs->Count(); ++i) {
            const QString &name = seqs->Items(i)->SeqName;
            if (names.contains(name))
                throw EVexaError(
                    QStringLiteral("The taxon name \"") + name +
                    QStringLiteral(
                        "\" occurs more than once, so its sequences cannot be matched by name"));
            names.insert(name);
        }
        // The first file has nothing to be matched with, so its list is copied and sets the order
        // of the taxa.
        if (!FConcatenatedSeqs || FConcatenatedSeqs->Count() == 0) {
            FConcatenatedSeqs = std::make_unique<TFastSequenceList>();
            FConcatenatedSeqs->Assign(*seqs);
            // Any type but protein counts as nucleotide; ConcatenateAlignmentFiles lets no third
            // type through.
            FConcatenatedSeqs->IsNuc = FInfo.DataType != snProtein;
            // The joined data is not marked as coding, even if the files were.
            FConcatenatedSeqs->IsCoding = false;
            FConcatenatedSeqs->Title = QStringLiteral("Concatenated files");
        } else if (!FConcatenatedSeqs->AppendByName(*seqs, QLatin1Char(FMissingSymbol), false)) {
            throw EVexaError(
                QStringLiteral("Could not resolve alignment to previously loaded alignments"));
        }
        return true;
    } catch (const EVexaError &E) {
        // Raised again with the file's name added, as the message is shown when it is no longer
        // known which file was being read. The help context is kept.
        throw EVexaError(MessageWithFile(E.message(), AFileName), E.helpContext());
    }
}

// Must follow the last ProcessFile and precede GetResult; until then a sequence may consist of
// separate pieces.
void TAlignmentConcatenator::FinishConcatenation()
{
    if (FConcatenatedSeqs)
        FConcatenatedSeqs->JoinPieces();
}

QStringList TAlignmentConcatenator::GetResult() const
{
    // Nothing has been joined yet, for example after a failure in the first file.
    if (!FConcatenatedSeqs)
        return {};
    return FConcatenatedSeqs->ToNativeFormat(QString(), QLatin1Char(FGapSymbol),
                                             QLatin1Char(FIdenticalSymbol),
                                             QLatin1Char(FMissingSymbol));
}

int TAlignmentConcatenator::SequenceCount() const
{
    return FConcatenatedSeqs ? FConcatenatedSeqs->Count() : 0;
}

int TAlignmentConcatenator::SiteCount() const
{
    return FConcatenatedSeqs ? FConcatenatedSeqs->MaxSequenceLength() : 0;
}

// ---- the thread ----

TAlignConcatThread::TAlignConcatThread(const QString &ASourceDir,
                                       std::shared_ptr<TDataFileInfo> AInfo, QObject *AParent)
    : TVexaThread(AParent), FSourceDir(ASourceDir), FInfo(std::move(AInfo)),
      FConcatenator(std::make_unique<TAlignmentConcatenator>(*FInfo))
{
    FConcatenator->SetSourceDir(ASourceDir);
}

TAlignConcatThread::~TAlignConcatThread()
{
    // Has to happen in this destructor: Execute uses FConcatenator, which is gone by the time the
    // base class destructor runs.
    StopAndWait();
}

QString TAlignConcatThread::GetMessagesText() const
{
    return FConcatenator->GetMessagesText();
}

QStringList TAlignConcatThread::GetVexaFormatResult() const
{
    return FConcatenator->GetResult();
}

void TAlignConcatThread::SaveVexaFormatResult(const QString &AFileName) const
{
    // A stopped or failed run may hold the sequences of some files already; that partial result is
    // not written.
    if (!FIsSuccess)
        throw EVexaError(
            QStringLiteral("The concatenation did not finish, so there is nothing to save"));
    TReplacingFileWrite write(AFileName);
    const QStringList lines = GetVexaFormatResult();
    QByteArray bytes;
    for (const QString &line : lines) {
        // UTF-8 with a plain line feed after each line, the last included, on every platform.
        bytes += line.toUtf8();
        bytes += '\n';
    }
    write.WriteAll(bytes);
    // The target file is replaced at this point; an exception before it leaves the earlier file in
    // place.
    write.Commit();
}

void TAlignConcatThread::Execute()
{
    if (Terminated())
        return;
    try {
        // FIsSuccess also steers the rest: when no files are found, the loop and the final joining
        // are skipped and the message from FindFiles remains.
        FIsSuccess = FConcatenator->FindFiles();
        const QStringList files = FConcatenator->Files();
        const int n = int(files.size());
        for (int i = 0; FIsSuccess && i < n; ++i) {
            // Halves go to the even neighbour, as the default rounding does.
            const int percent = int(std::nearbyint(double(i) / n * 100.0));
            const QString status =
                QStringLiteral("Processing file: ") + QFileInfo(files[i]).fileName();
            if (FOnProgress && FOnProgress(percent, status))
                RequestTermination();
            // Looked at after the progress call, so a stop requested there takes effect before the
            // next file is read.
            if (Terminated() || !PassPauseGate()) {
                FIsSuccess = false;
                FStopped = true;
                break;
            }
            FConcatenator->ProcessFile(files[i]);
        }
        // Covers a stop that arrives while the last file is being read, when the loop makes no
        // further check.
        if (FIsSuccess && Terminated()) {
            FIsSuccess = false;
            FStopped = true;
        }
        if (FIsSuccess)
            FConcatenator->FinishConcatenation();
    } catch (const EVexaStopped &) {
        FIsSuccess = false;
        FStopped = true;
    } catch (const EVexaError &E) {
        FIsSuccess = false;
        // Text raised by ProcessFile already names the file, so only the general prefix is added.
        FConcatenator->AddMessage(QStringLiteral("Error when concatenating files: ") + E.message());
    } catch (const std::bad_alloc &) {
        // Not an EVexaError, so it needs a handler of its own to end as a failure with a message.
        FIsSuccess = false;
        FConcatenator->AddMessage(QStringLiteral(
            "Error when concatenating files: there is not enough memory to join these alignments"));
    }
}
