#pragma once

#include "foundation/VexaThread.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>

// One line of a coordinate query file: a peptide accession, an amino-acid
// position and the mutant amino acid (one upper-case letter), separated by
// commas or blanks, e.g. "NP_000252 76 K".
bool IsValidQueryLine(const QString &ALine);

// The greatest number of input lines one chunk file holds.
inline constexpr int QueryLinesPerChunk = 1000;
// Caching stops once this many bad lines have been found.
inline constexpr int MaxReportedBadLines = 50;

// The chunk count the cache's progress is measured against: one chunk per
// 1000 bytes of the file (at least one).
int EstimatedChunkCount(qint64 AFileSize);

// Deletes chunk files, and their folder once it is empty.
void RemoveChunkFiles(const QStringList &AFiles);

// Checks a coordinate file and cuts its valid lines, upper-cased and ended by
// CR LF, into chunk files of at most 1000 input lines, named base_n.txt in a
// folder of its own that only the user can read. The callbacks run on the
// worker thread.
class TDataCacheThread : public TVexaThread
{
public:
    explicit TDataCacheThread(QObject *AParent = nullptr);
    ~TDataCacheThread() override;

    QString FileName;
    // The percentage done; false stops the caching.
    std::function<bool(int APercent)> OnProgress;
    // The chunk file names (AIsError false), or the bad lines as
    // "number=line" entries, or "Error" and the failure's message.
    std::function<void(const QStringList &ALines, bool AIsError)> OnDone;
    // The chunk files written before a stop. Without it the thread deletes them.
    std::function<void(const QStringList &AFiles)> OnCancelled;

    int Progress() const { return FProgress.load(); }
    // The folder the chunks of this run go to (set once the run has begun).
    QString ChunkFolder() const;

protected:
    void Execute() override;

private:
    std::atomic<int> FProgress{0};
    mutable QMutex FFolderLock;
    QString FChunkFolder;
};
