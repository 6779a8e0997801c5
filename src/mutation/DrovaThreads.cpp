/*
 * Checks the address of the mutation database service, builds request addresses from typed terms
 * and accessions, and runs searches, prediction uploads and alignment downloads on worker threads.
 * Search and upload workers hand results over through TDrovaShared, under its locks, and the
 * receiver collects them with the Take methods. The alignment worker leaves its outcome in its own
 * fields instead. StartUploads or StartGeneSearch has to come before the worker runs, because a
 * cancel flag left set by an earlier request would end or silence the new one. Failures travel as
 * EVexaError and become a handler call, a message or an outcome.
 */
#include "mutation/DrovaThreads.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaCustomIniFile.h"
#include "foundation/VexaStrings.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString WithSlash(const QString &ABase)
{
    return ABase.endsWith(QLatin1Char('/')) ? ABase : ABase + QLatin1Char('/');
}

QString ServiceUrl(const QString &ABase, const QString &APath)
{
    return WithSlash(ABase) + QLatin1String(DrovaServiceFolder) + APath;
}

QString QueryValue(const QString &AText)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(AText));
}

QString Normalised(const QString &AText)
{
    // Upper case lets the accession patterns, which match capitals only, accept a typed "rs123" or
    // "nm_5".
    return TrimControlChars(AText).toUpper();
}

// Search replies and predictions are small; an alignment of 46 species is a
// few megabytes. A silent service is given up after a while, so no request
// waits for ever.
THttpGetLimits SearchLimits()
{
    THttpGetLimits limits;
    limits.TimeoutMs = 20000;
    limits.DeadlineMs = 60000;
    limits.MaxBytes = TRuxoSearchResult::MaxReplyBytes;
    return limits;
}

THttpGetLimits AlignmentLimits(int ADeadlineMs)
{
    THttpGetLimits limits;
    limits.TimeoutMs = 30000;
    // A server that trickles its reply must not hold the caller for ever.
    limits.DeadlineMs = ADeadlineMs;
    limits.MaxBytes = std::int64_t(64) << 20;
    return limits;
}

THttpGetLimits UploadLimits()
{
    THttpGetLimits limits;
    limits.TimeoutMs = 120000;
    limits.DeadlineMs = 600000;
    limits.MaxBytes = std::int64_t(64) << 20;
    return limits;
}

} // namespace

QString DrovaServiceBase()
{
    // Read at each use, so an address put into the file takes effect at once.
    const QString file = GetPrivateFile(QStringLiteral("Private\\Ini\\Settings.ini"), true);
    const TVexaIniFile settings(file, false);
    return CheckedServiceBase(settings.ReadString(QLatin1String(DrovaServiceSection),
                                                  QLatin1String(DrovaServiceKey), QString()),
                              file);
}

QString CheckedServiceBase(const QString &ASetting, const QString &ASettingsFile)
{
    // One call with all three values fills the placeholders together, so a percent sign followed
    // by a digit in the file path is not taken for a further placeholder.
    const QString where =
        QStringLiteral("the line %1=http://<server>/ in the section [%2] of the settings file %3")
            .arg(QLatin1String(DrovaServiceKey), QLatin1String(DrovaServiceSection),
                 QDir::toNativeSeparators(ASettingsFile));
    const QString text = ASetting.trimmed();
    if (text.isEmpty())
        throw EVexaError(
            QStringLiteral("The address of the mutation database service is not set. Please put ") +
            where + QStringLiteral(", then try again."));
    // Strict parsing makes malformed text invalid instead of letting QUrl repair it, since the
    // text itself, not the parsed form, is what gets returned.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A colon with no port after it is taken by QUrl as no port at all.
    static const QRegularExpression emptyPort(QStringLiteral("^[^:/?#]+://[^/?#]*:(?=[/?#]|$)"));
    // Service paths are appended to this text, so after a query or fragment they would no longer
    // be part of the path. Text holding a user name or password is refused too.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty() || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty() ||
        emptyPort.match(text).hasMatch())
        throw EVexaError(
            QStringLiteral(
                "The address of the mutation database service, \"%1\", is not a web address "
                "such as http://server/. Please correct ")
                .arg(text) +
            where + QStringLiteral(", then try again."));
    return WithSlash(text);
}

TGeneSearchRequest BuildSearchUrl(const QString &AText)
{
    return BuildSearchUrl(AText, DrovaServiceBase());
}

TGeneSearchRequest BuildSearchUrl(const QString &AText, const QString &ABase)
{
    const QString term = Normalised(AText);
    if (term.isEmpty())
        throw EVexaError(QStringLiteral("Please enter a valid search term"));
    // Accessions are whole terms: an rsID or accession inside a longer term
    // is a gene or function search.
    static const QRegularExpression rsId(
        QRegularExpression::anchoredPattern(QStringLiteral("RS\\d+")));
    static const QRegularExpression mrna(
        QRegularExpression::anchoredPattern(QStringLiteral("NM_\\d+(\\.\\d+)?")));
    static const QRegularExpression peptide(
        QRegularExpression::anchoredPattern(QStringLiteral("NP_\\d+(\\.\\d+)?")));
    TGeneSearchRequest request;
    QString key;
    QString sent = term;
    // The accession patterns are tried before the length test, so "RS7" passes with three
    // characters while "TP5" is refused. "rs123" becomes "RS123", loses its prefix at mid(2) and
    // is sent as "rsid=123".
    if (rsId.match(term).hasMatch()) {
        request.Kind = TSearchKind::RsId;
        key = QStringLiteral("rsid=");
        sent = term.mid(2);
    } else if (mrna.match(term).hasMatch()) {
        request.Kind = TSearchKind::MrnaAccession;
        key = QStringLiteral("nmid=");
    } else if (peptide.match(term).hasMatch()) {
        request.Kind = TSearchKind::PeptideAccession;
        key = QStringLiteral("npid=");
    } else if (term.size() > 3) {
        request.Kind = TSearchKind::GeneOrFunction;
        key = QStringLiteral("geneorfunc=");
    } else {
        throw EVexaError(QStringLiteral("Search term must have at least 4 characters"));
    }
    // Encoding the value keeps characters such as & or # in a typed term from starting another
    // parameter or a fragment.
    request.Url = ServiceUrl(ABase, QStringLiteral("searchForSeq.php?") + key + QueryValue(sent));
    return request;
}

// "$" alone would let a final line end through, into a file name or an address.
QString CheckedMrnaAccession(const QString &AAccession)
{
    static const QRegularExpression accession(
        QRegularExpression::anchoredPattern(QStringLiteral("NM_\\d+(\\.\\d+)?")));
    // The match is case-sensitive and nothing is trimmed: "NM_12.3" passes, while "nm_12",
    // "NM_12." and "NM_12 " raise.
    if (!accession.match(AAccession).hasMatch())
        throw EVexaError(QStringLiteral("\"%1\" is not an mRNA accession (NM_ followed by digits).")
                             .arg(AAccession));
    return AAccession;
}

QString GeneLookupUrl(const QString &ANmid, const QString &ABase)
{
    return ServiceUrl(ABase, QStringLiteral("searchForSeq.php?nmid=") +
                                 QueryValue(CheckedMrnaAccession(ANmid)));
}

QString AlignmentDownloadUrl(const QString &ANmid, const QString &ABase)
{
    return ServiceUrl(ABase, QStringLiteral("46SpeciesAlignments/") + CheckedMrnaAccession(ANmid) +
                                 QStringLiteral(".vex"));
}

QString AlignmentDownloadPath(const QString &ANmid, const QString &AFolder)
{
    // QDir takes an empty path as the working directory, so the download would land there without
    // this check.
    if (AFolder.isEmpty())
        throw EVexaError(QStringLiteral("No folder was made for the downloaded alignment."));
    return QDir(AFolder).filePath(CheckedMrnaAccession(ANmid) + QStringLiteral(".vex"));
}

// Replaces the queue rather than adding to it, so chunks left from an earlier request are not
// sent. Clearing the flag under the same lock means a worker sees either the old request or the
// new one, not a mix.
void TDrovaShared::StartUploads(const QStringList &AChunkFiles)
{
    QMutexLocker lock(&UploadLock);
    UploadQueue = AChunkFiles;
    UploadCancelled = false;
}

void TDrovaShared::CancelUploads()
{
    QMutexLocker lock(&UploadLock);
    UploadCancelled = true;
}

bool TDrovaShared::UploadsCancelled()
{
    QMutexLocker lock(&UploadLock);
    return UploadCancelled;
}

QList<QStringList> TDrovaShared::TakeResponses()
{
    QMutexLocker lock(&ResponseLock);
    // The whole backlog moves out in one step, so a response queued later waits for the next call
    // and none is delivered twice.
    return std::exchange(ResponseQueue, {});
}

void TDrovaShared::StartGeneSearch()
{
    QMutexLocker lock(&GeneSearchLock);
    GeneSearchCancelled = false;
    GeneResultQueue.clear();
}

void TDrovaShared::CancelGeneSearch()
{
    QMutexLocker lock(&GeneSearchLock);
    GeneSearchCancelled = true;
}

// Gives the oldest waiting result and its ownership to the caller, or null at once when there is
// none.
std::unique_ptr<TRuxoSearchResult> TDrovaShared::TakeGeneResult()
{
    QMutexLocker lock(&GeneSearchLock);
    if (GeneResultQueue.empty())
        return nullptr;
    auto first = std::move(GeneResultQueue.front());
    GeneResultQueue.erase(GeneResultQueue.begin());
    return first;
}

TGeneSearchThread::TGeneSearchThread(TDrovaShared &AShared, QObject *AParent)
    : TVexaThread(AParent), Limits(SearchLimits()), FShared(AShared)
{
}

// The wait must happen here: Execute uses this class's members, which are gone by the time the
// base destructor runs.
TGeneSearchThread::~TGeneSearchThread()
{
    StopAndWait();
}

void TGeneSearchThread::Execute()
{
    // Takes the lock on each call, and QMutex is not recursive by default, so it must not be
    // called while GeneSearchLock is held; the check before queueing reads the flag directly for
    // that reason.
    const auto cancelled = [this] {
        QMutexLocker lock(&FShared.GeneSearchLock);
        return FShared.GeneSearchCancelled;
    };
    THttpGetLimits limits = Limits;
    // The request stops for this thread's own termination as well as for the cancel flag, which is
    // shared by every search on the same TDrovaShared.
    limits.IsCancelled = [&] { return Terminated() || cancelled(); };
    try {
        const QByteArray reply = HttpGetBytes(Url, limits);
        if (reply.trimmed().isEmpty()) {
            if (!cancelled() && OnError)
                OnError(QStringLiteral("The server did not return a result"), this);
            return;
        }
        auto result = std::make_unique<TRuxoSearchResult>();
        result->LoadFromXml(reply);
        // Parsing comes before the lock, so it holds up no other user of the queue. Testing the
        // flag and queueing under one lock leaves no gap in which a cancel could slip in and still
        // be followed by a result.
        QMutexLocker lock(&FShared.GeneSearchLock);
        if (!FShared.GeneSearchCancelled)
            FShared.GeneResultQueue.push_back(std::move(result));
    } catch (const EVexaError &E) {
        // The lock is released before the report: a handler may wait for the window.
        if (!cancelled() && OnError)
            OnError(E.message(), this);
    }
}

TDrovaThread::TDrovaThread(TDrovaShared &AShared, QObject *AParent)
    : TVexaThread(AParent), Limits(UploadLimits()), FShared(AShared)
{
}

TDrovaThread::~TDrovaThread()
{
    StopAndWait();
}

void TDrovaThread::Execute()
{
    // Each pass takes one chunk under the lock and uploads it after the lock is released, so the
    // window can cancel during a slow request. A failed chunk is reported and the loop goes on
    // with the next.
    while (!Terminated()) {
        QString job;
        {
            QMutexLocker lock(&FShared.UploadLock);
            if (FShared.UploadCancelled)
                RequestTermination();
            else if (!FShared.UploadQueue.isEmpty())
                job = FShared.UploadQueue.takeFirst();
        }
        if (Terminated() || job.isEmpty())
            break;
        try {
            UploadChunkFile(*this, job);
        } catch (const EVexaError &E) {
            if (OnError)
                OnError(E.message(), this);
        }
    }
}

QString ReadFileText(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList ReplyLines(const QByteArray &ABody)
{
    // "a\r\nb\r\n" splits into "a\r", "b\r" and "", which become "a" and "b". Only one empty last
    // line is dropped, so a blank line before it stays; an empty body gives an empty list.
    QStringList lines = QString::fromUtf8(ABody).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void UploadChunkFile(TDrovaThread &AWorker, const QString &AFileName)
{
    TDrovaShared &shared = AWorker.Shared();
    if (shared.UploadsCancelled())
        return; // the window's clean-up removes the file
    // Declared after the cancel test, so from here every return and exception deletes the chunk,
    // the missing-file error included. It holds a reference, so AFileName has to outlive it.
    struct TRemoveChunk
    {
        const QString &Name;
        ~TRemoveChunk() { QFile::remove(Name); }
    } removeChunk{AFileName};
    if (!QFile::exists(AFileName))
        throw EVexaError(QStringLiteral("Cache file missing: ") + AFileName);
    THttpGetLimits limits = AWorker.Limits;
    // The running post ends with this worker's termination; the shared cancel flag is read before
    // the post, not during it.
    limits.IsCancelled = [&AWorker] { return AWorker.Terminated(); };
    const QByteArray reply = HttpPostBytes(
        ServiceUrl(AWorker.BaseAddress, QStringLiteral("uploader.php")),
        ReadFileText(AFileName).toUtf8(), "application/x-www-form-urlencoded", limits);
    QStringList lines = ReplyLines(reply);
    QMutexLocker lock(&shared.ResponseLock);
    shared.ResponseQueue.append(std::move(lines));
}

std::unique_ptr<TRuxoSearchResult> QueryGeneByNmid(const QString &ANmid)
{
    return QueryGeneByNmid(ANmid, DrovaServiceBase(), SearchLimits());
}

std::unique_ptr<TRuxoSearchResult> QueryGeneByNmid(const QString &ANmid, const QString &ABase,
                                                   const THttpGetLimits &ALimits)
{
    const QByteArray reply = HttpGetBytes(GeneLookupUrl(ANmid, ABase), ALimits);
    if (reply.trimmed().isEmpty())
        return nullptr;
    auto result = std::make_unique<TRuxoSearchResult>();
    result->LoadFromXml(reply);
    return result;
}

bool DownloadFile(const QString &AUrl, const QString &AFileName,
                  const std::function<bool()> &AIsCancelled, int ADeadlineMs)
{
    try {
        THttpGetLimits limits = AlignmentLimits(ADeadlineMs);
        limits.IsCancelled = AIsCancelled;
        HttpGetToFile(AUrl, AFileName, limits);
    } catch (const EVexaError &E) {
        if (AIsCancelled && AIsCancelled())
            return false; // the caller's own stop

        ShowWarningMessage(AlignmentDownloadErrorText(E.message()));
        return false;
    }
    return QFile::exists(AFileName);
}

QString AlignmentDownloadErrorText(const QString &ACause)
{
    return QStringLiteral("Oh no! An error occurred when downloading the alignment file: ") +
           ACause;
}

TAlignmentDownloadThread::TAlignmentDownloadThread(QObject *AParent)
    : TVexaThread(AParent), LookupLimits(SearchLimits()),
      DownloadLimits(AlignmentLimits(10 * 60 * 1000))
{
}

TAlignmentDownloadThread::~TAlignmentDownloadThread()
{
    StopAndWait();
}

void TAlignmentDownloadThread::Execute()
{
    const auto stopped = [this] { return Terminated(); };
    FetchedNmid = Nmid;
    if (LookUp) {
        THttpGetLimits limits = LookupLimits;
        limits.IsCancelled = stopped;
        try {
            const std::unique_ptr<TRuxoSearchResult> found =
                QueryGeneByNmid(Nmid, BaseAddress, limits);
            if (!found || found->numResults() == 0) {
                // The stop is tested first, so a lookup cut short is not reported as a missing
                // gene.
                Outcome = Terminated() ? TOutcome::Stopped : TOutcome::NotFound;
                return;
            }
            // The accession comes from the server's reply and goes into a file path and an
            // address, so it is checked here; a bad one counts as LookupFailed.
            FetchedNmid = CheckedMrnaAccession(found->Items(0)->Nmid);
        } catch (const EVexaError &E) {
            Outcome = Terminated() ? TOutcome::Stopped : TOutcome::LookupFailed;
            Error = E.message();
            return;
        }
    }
    try {
        // The path is made inside the try, so an empty Folder or a malformed Nmid ends as
        // DownloadFailed with its cause in Error, unless a stop was requested.
        FileName = AlignmentDownloadPath(FetchedNmid, Folder);
        THttpGetLimits limits = DownloadLimits;
        limits.IsCancelled = stopped;
        HttpGetToFile(AlignmentDownloadUrl(FetchedNmid, BaseAddress), FileName, limits);
        Outcome = QFile::exists(FileName) ? TOutcome::Downloaded : TOutcome::DownloadFailed;
    } catch (const EVexaError &E) {
        Outcome = Terminated() ? TOutcome::Stopped : TOutcome::DownloadFailed;
        Error = E.message();
    }
}
