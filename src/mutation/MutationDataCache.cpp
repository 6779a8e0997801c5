/*
 * Splits a file of variant lines, each with a peptide accession, a position and a residue letter,
 * into small chunk files, checking each line it reads. The worker writes into a temporary folder
 * made for the run, then reports either the chunk names or the bad lines. After a good run the
 * chunks are left to the receiver, and RemoveChunkFiles clears them with their folder; after an
 * error or bad lines the worker removes them itself. The folder's path is kept under a lock, so
 * other threads can ask for it during the run.
 */
#include "mutation/MutationDataCache.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaStrings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// The accession must start the field: "XNP_1" is not a peptide accession.
const QRegularExpression &PeptidePattern()
{
    static const QRegularExpression pattern(QStringLiteral("^NP_\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &PositionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d+$"));
    return pattern;
}

QString WithoutLineEnd(QByteArray ALine)
{
    while (ALine.endsWith('\n') || ALine.endsWith('\r'))
        ALine.chop(1);
    return QString::fromUtf8(ALine);
}

} // namespace

void RemoveChunkFiles(const QStringList &AFiles)
{
    QStringList folders;
    for (const QString &name : AFiles) {
        QFile::remove(name);
        const QString folder = QFileInfo(name).absolutePath();
        if (!folders.contains(folder))
            folders << folder;
    }
    // The run's own folder goes once it is empty; rmdir leaves any other alone.
    for (const QString &folder : folders)
        if (QFileInfo(folder).fileName().startsWith(QLatin1String("vexa-md-")))
            QDir().rmdir(folder);
}

bool IsValidQueryLine(const QString &ALine)
{
    QStringList fields;
    SplitWithSeparators(TrimBlanks(ALine), QLatin1Char(','), fields, true);
    if (fields.size() != 3)
        return false;
    if (!PeptidePattern().match(fields[0]).hasMatch() ||
        !PositionPattern().match(fields[1]).hasMatch())
        return false;
    const QString mutant = fields[2].trimmed();
    return mutant.size() == 1 && QStringLiteral("ACDEFGHIKLMNPQRSTVWY").contains(mutant[0]);
}

int EstimatedChunkCount(qint64 AFileSize)
{
    if (AFileSize <= 0)
        return 1;
    // Rounds up: 2500 bytes give 2 + 1 = 3. The result is never below 1, even for an empty or
    // missing file, so Execute can divide by it.
    const qint64 chunks = AFileSize / 1000 + (AFileSize % 1000 != 0 ? 1 : 0);
    return int(std::min<qint64>(chunks, std::numeric_limits<int>::max()));
}

TDataCacheThread::TDataCacheThread(QObject *AParent) : TVexaThread(AParent) {}

TDataCacheThread::~TDataCacheThread()
{
    StopAndWait();
}

QString TDataCacheThread::ChunkFolder() const
{
    QMutexLocker lock(&FFolderLock);
    return FChunkFolder;
}

void TDataCacheThread::Execute()
{
    FProgress = 0;
    QStringList chunks;
    QStringList badLines;
    bool failed = false;
    bool cancelled = false;
    try {
        // Variant data stays in a folder of the run's own, so two files of
        // the same name never share chunk names and no one else reads them.
        QTemporaryDir folder(QDir(GetTempFolder()).filePath(QStringLiteral("vexa-md-XXXXXX")));
        if (!folder.isValid())
            throw EVexaError(QStringLiteral("Could not create a folder for the cached data: ") +
                             folder.errorString());
        // The chunks must outlive this object, so deletion passes to the receiver or to the
        // clean-up at the end.
        folder.setAutoRemove(false);
        {
            QMutexLocker lock(&FFolderLock);
            FChunkFolder = folder.path();
        }
        const QFileInfo info(FileName);
        const QString base = info.completeBaseName();
        const int estimated = EstimatedChunkCount(info.exists() ? info.size() : -1);
        QFile input(FileName);
        if (!input.open(QIODevice::ReadOnly))
            throw EVexaError(QStringLiteral("Could not read the file %1: %2")
                                 .arg(FileName, input.errorString()));
        int lineNumber = 1;
        int chunkIndex = 0;
        for (;;) {
            const QString chunkName =
                QDir(folder.path()).filePath(QStringLiteral("%1_%2.txt").arg(base).arg(chunkIndex));
            chunks << chunkName;
            QFile chunk(chunkName);
            if (!chunk.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw EVexaError(QStringLiteral("Could not write the file %1: %2")
                                     .arg(chunkName, chunk.errorString()));
            for (int read = 0; read < QueryLinesPerChunk && !input.atEnd(); ++read, ++lineNumber) {
                const QString line = WithoutLineEnd(input.readLine());
                if (IsValidQueryLine(line)) {
                    // The accession check ignores case, so accepted lines are brought to capitals
                    // here.
                    if (chunk.write(line.toUpper().toUtf8() + "\r\n") < 0)
                        throw EVexaError(QStringLiteral("Could not write the file %1: %2")
                                             .arg(chunkName, chunk.errorString()));
                } else {
                    badLines << QString::number(lineNumber) + QLatin1Char('=') + line;
                }
            }
            if (lineNumber == 1)
                badLines << QStringLiteral("1="); // a file without lines holds no coordinates
            if (input.error() != QFileDevice::NoError)
                throw EVexaError(QStringLiteral("Could not read the file %1: %2")
                                     .arg(FileName, input.errorString()));
            // Writes are buffered, so a full disk may show only here, before the chunk counts as
            // finished.
            if (!chunk.flush())
                throw EVexaError(QStringLiteral("Could not write the file %1: %2")
                                     .arg(chunkName, chunk.errorString()));
            chunk.close();
            ++chunkIndex;
            // With an estimate of 3, the first chunk gives 33 and the second 66. The estimate
            // comes from bytes while chunks are cut by lines, so there may be more chunks than
            // estimated; hence the cap.
            FProgress = int(std::min<qint64>(100, qint64(chunkIndex) * 100 / estimated));
            // End of input is tested before cancelling, so a fully read file is reported as done,
            // and no empty chunk follows when the lines fill the last one exactly. The bad-line
            // limit is tested once per chunk, so the list can grow past it.
            if (input.atEnd() || badLines.size() >= MaxReportedBadLines)
                break;
            if (Terminated() || (OnProgress && !OnProgress(FProgress))) {
                cancelled = true;
                break;
            }
        }
        if (!cancelled) {
            if (OnProgress)
                OnProgress(100);
            if (OnDone)
                OnDone(badLines.isEmpty() ? chunks : badLines, !badLines.isEmpty());
        } else if (OnCancelled) {
            OnCancelled(chunks);
        } else {
            RemoveChunkFiles(chunks);
        }
    } catch (const EVexaError &E) {
        failed = true;
        if (OnDone)
            OnDone({QStringLiteral("Error"), E.message()}, true);
    }
    if (failed || !badLines.isEmpty()) {
        RemoveChunkFiles(chunks);
        // When the input could not be opened, no chunk name was listed and RemoveChunkFiles had no
        // folder to work on, so the folder is removed here.
        if (const QString folder = ChunkFolder(); !folder.isEmpty())
            QDir().rmdir(folder);
    }
}
