#pragma once

#include <QString>
#include <functional>
#include <memory>

class TAlignConcatThread;
class TDataFileInfo;
class TRuntimeProgress;

// Starting the concatenation of a folder of alignments, in the main thread.

// The file info of the folder's first alignment file (by name): read from a
// native file's "!Format" command, else asked with the input-data options
// dialog (Cancel raises EAbort "user cancelled operation"). Raises
// EVexaError for a folder without alignment files.
std::shared_ptr<TDataFileInfo> GetFolderDataFileInfo(const QString &AFolder);

// What runs in the main thread when the thread has ended: opens the joined
// alignment as the open data set, or says why it failed (nothing after a
// stop by the user).
using TConcatenationFinished = std::function<void(TAlignConcatThread &AThread)>;
void ConcatenationFinished(TAlignConcatThread &AThread);

// Decides the data type, starts the thread and returns it (nullptr when
// nothing started; the reason has been shown). The thread reports to
// AProgress (may be nullptr; it must outlive the thread), whose Stop ends it
// between files; when it has ended, AOnFinished runs and the thread deletes
// itself. AOnProgress, when set, is called on the worker thread as well and
// stops the thread by answering true.
TAlignConcatThread *ConcatenateAlignmentFiles(
    const QString &AFolder, std::function<bool(int APercent, const QString &AStatus)> AOnProgress,
    TRuntimeProgress *AProgress, TConcatenationFinished AOnFinished = ConcatenationFinished);
