/*
 * Starts the joining of a folder's alignment files on a worker thread and deals with its end. The
 * folder's first file settles the data type and symbols, possibly through a dialog, before a
 * thread exists. The thread is then tied to the progress window and to the finish handler and
 * started. At its end the handler opens the joined alignment or shows the reason for the failure,
 * and the thread object is deleted, so a caller must not delete the returned pointer or keep it
 * beyond that point.
 */
#include "datafiles/AlignmentConcatenation.h"

#include "datafiles/AlignmentConcatenator.h"
#include "datafiles/DataFileInfo.h"
#include "datafiles/OpenDataFile.h"
#include "datafiles/ProcessInputData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/ThreadProgressRelay.h"

#include <QDir>

std::shared_ptr<TDataFileInfo> GetFolderDataFileInfo(const QString &AFolder)
{
    const QStringList files = AlignmentFilesOfFolder(AFolder);
    if (files.isEmpty())
        throw EVexaError(QStringLiteral(
            "no sequence alignment files found. Valid file extensions are .vex, .fas, "
            ".fasta, .fst, or .fsta"));
    auto info = std::make_shared<TDataFileInfo>(files.first());
    switch (info->FileKind()) {
    case dfkNative: {
        const TFormatScan scan = ScanFormatCommand(info->FileName);
        if (scan.Found) {
            info->DataType = DataTypeFromString(scan.DataType);
            // Only the first character of a symbol setting counts, and an empty setting takes the
            // default: '?' for missing, '.' for identical, '-' for gap.
            info->MissingSym = scan.Missing.isEmpty() ? '?' : scan.Missing[0].toLatin1();
            info->IdenticalSym = scan.Identical.isEmpty() ? '.' : scan.Identical[0].toLatin1();
            info->GapSym = scan.Gap.isEmpty() ? '-' : scan.Gap[0].toLatin1();
            return info;
        }
        // A native file without a format command says nothing about its type, so the user is asked
        // as for FASTA.
        [[fallthrough]];
    }
    case dfkFasta:
        if (!ShowInputDataOptionsDialog(*info))
            throw EAbort(QStringLiteral("user cancelled operation"));
        return info;
    case dfkNexus:
        return info;
    default:
        throw EVexaError(QStringLiteral("Invalid data file format specified"));
    }
}

void ConcatenationFinished(TAlignConcatThread &AThread)
{
    if (AThread.IsSuccess()) {
        OpenSequenceDataFromStrings(
            AThread.GetVexaFormatResult(), true,
            QDir(AThread.SourceDir()).filePath(QStringLiteral("Concatenated files.vex")));
    } else if (!AThread.WasStopped()) {
        // The messages are cut to their first 200 characters to keep the box readable.
        ShowWarningMessage(QStringLiteral("Concatenation of alignment files failed: ") +
                           AThread.GetMessagesText().left(200));
    }
}

TAlignConcatThread *ConcatenateAlignmentFiles(const QString &AFolder,
                                              std::function<bool(int, const QString &)> AOnProgress,
                                              TRuntimeProgress *AProgress,
                                              TConcatenationFinished AOnFinished)
{
    try {
        std::shared_ptr<TDataFileInfo> info = GetFolderDataFileInfo(AFolder);
        // Checked before the thread is made, so a refusal has nothing to clean up.
        if (info->DataType != snNucleotide && info->DataType != snProtein)
            throw EVexaError(QStringLiteral(
                "alignment concatenation utility is only available for sequence alignment data"));
        auto *thread = new TAlignConcatThread(AFolder, std::move(info));
        TThreadProgressRelay *relay =
            AProgress ? new TThreadProgressRelay(AProgress, thread, thread) : nullptr;
        // Runs on the worker thread. Both receivers are called even if the first already asks to
        // stop, and either one can stop the run.
        thread->SetOnProgress([relay, AOnProgress](int APercent, const QString &AStatus) {
            bool stop =
                relay && relay->ReportPercentAndStatus(APercent, QStringLiteral("Status"), AStatus);
            if (AOnProgress && AOnProgress(APercent, AStatus))
                stop = true;
            return stop;
        });
        // With the thread object as context, the handler runs in the thread that created it, not
        // on the worker, so it may open windows. It is connected before the start, so even a very
        // short run is not missed.
        QObject::connect(thread, &QThread::finished, thread, [thread, AProgress, AOnFinished] {
            if (AProgress)
                AProgress->Hide();
            // An exception must not pass from a slot into the Qt event loop; caught here, it also
            // lets the deletion below go ahead.
            try {
                if (AOnFinished)
                    AOnFinished(*thread);
            } catch (const EVexaError &E) {
                ShowExceptionMessage(E);
            }
            // Deleted later, since this code is running in a signal of that same object.
            thread->deleteLater();
        });
        if (AProgress) {
            AProgress->SetThread(thread);
            AProgress->Show();
        }
        try {
            thread->Start();
        } catch (...) {
            // A thread that did not start sends no finished signal, so the window and the object
            // are cleared up here before the outer handlers show the reason.
            if (AProgress)
                AProgress->Hide();
            delete thread;
            throw;
        }
        return thread;
    } catch (const EAbort &E) {
        ShowWarningMessage(E.message());
    } catch (const EVexaError &E) {
        // An error without text ends quietly; the caller still gets nullptr.
        if (!E.message().isEmpty())
            ShowWarningMessage(QStringLiteral("Failed to concatenate alignments: ") + E.message());
    }
    return nullptr;
}
