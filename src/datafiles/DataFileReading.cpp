/*
 * Shared steps around reading a data file: opening the progress window, comparing the file's size
 * with the available memory, and showing a failure or a text to the user. Errors travel as
 * EVexaError; ShowOpenError adds the file name and keeps the help topic. The text editor is
 * reached through DataOpenHooks, looked up anew on each call.
 */
#include "datafiles/DataFileReading.h"

#include "datafiles/DataOpenHooks.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/SystemServices.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaVersion.h"

#include <QFileInfo>
#include <cstdint>

std::unique_ptr<TRuntimeProgress> NewReadingProgress(const QString &ACaption,
                                                     const QString &AFileName,
                                                     const QString &AStatus,
                                                     const QString &ARowName)
{
    auto progress = std::make_unique<TRuntimeProgress>();
    progress->SetCaption(WindowCaptionPrefix() + QStringLiteral(": ") + ACaption);
    progress->AddRunStatusInfo(ARowName, AFileName);
    progress->AddRunStatusInfo(QStringLiteral("Status"), AStatus);
    progress->HideAnalysisOptions();
    // The file is read in the main thread, which processes the window's
    // events as it goes: no other window may open or close data meanwhile.
    progress->SetModal(true);
    if (!IsPrototyper)
        progress->Show();
    // Lets the window handle its pending events before the caller starts its long read.
    progress->ProcessMessages();
    return progress;
}

QString OutOfMemoryMessage(const QString &AFileName)
{
    return QStringLiteral("There is not enough memory available to open the file ") + AFileName +
           QLatin1Char('.');
}

void CheckFileFitsInMemory(const QString &AFileName, double AFactor)
{
    std::int64_t available = 0;
    const double needed = double(QFileInfo(AFileName).size()) * AFactor;
    // When the system cannot tell its free memory the check passes. A 200 MB file with a factor of
    // 3 needs 600 MB and is refused if 500 MB are available; needing exactly what is available is
    // accepted.
    if (GetAvailablePhysicalMemory(available) && needed > double(available))
        throw EVexaError(
            OutOfMemoryMessage(AFileName) + QStringLiteral(" Reading it needs about ") +
            FormatFixed(needed / 1048576.0, 0) + QStringLiteral(" MB; ") +
            FormatFixed(double(available) / 1048576.0, 0) + QStringLiteral(" MB are available."));
}

QString MessageWithFile(const QString &AMessage, const QString &AFileName)
{
    // Keeps the name from appearing twice, as with OutOfMemoryMessage, which contains it already.
    if (AFileName.isEmpty() || AMessage.contains(AFileName))
        return AMessage;
    return AMessage + QStringLiteral("\n\nFile: ") + AFileName;
}

void ShowOpenError(const EVexaError &E, const QString &AFileName)
{
    if (E.message().isEmpty())
        return; // the user has been told already
    ShowExceptionMessage(EVexaError(MessageWithFile(E.message(), AFileName), E.helpContext()));
}

void ShowFileInTextEditor(const QString &AFileName, int ALine, int AColumn)
{
    // Without a registered editor nothing happens. Negative positions are raised to 0, so a caller
    // with no known line may pass -1.
    if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
        editor->OpenFileInTextEditor(AFileName, std::max(ALine, 0), std::max(AColumn, 0));
}

void ShowStringsInTextEditor(const QStringList &ALines, const QString &ATitle)
{
    if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
        editor->OpenStringsInTextEditor(ALines, ATitle);
}
