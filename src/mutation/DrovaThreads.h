#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/MVexaThread.h"
#include "mutation/Ruxo.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The gene and mutation database service: base address (a setting, ending
// in "/"), then the service folder.
QString DrovaServiceBase();
void SetDrovaServiceBase(const QString &AAddress);
inline constexpr const char *DrovaServiceFolder = "Vexa-MD/";

enum class TSearchKind { None, RsId, MrnaAccession, PeptideAccession, GeneOrFunction };

struct TGeneSearchRequest
{
    TSearchKind Kind = TSearchKind::None;
    QString Url;
};

// The gene search for a term typed by the user. A blank term raises
// "Please enter a valid search term", a short one "Search term must have at
// least 4 characters".
TGeneSearchRequest BuildSearchUrl(const QString &AText);
TGeneSearchRequest BuildSearchUrl(const QString &AText, const QString &ABase);

// An mRNA accession as the service names them (NM_ and digits, perhaps a
// version); anything else raises, so no reply can choose a path or address.
QString CheckedMrnaAccession(const QString &AAccession);
QString GeneLookupUrl(const QString &ANmid, const QString &ABase);
QString AlignmentDownloadUrl(const QString &ANmid, const QString &ABase);
// Where the downloaded alignment of ANmid is kept: the temporary folder.
QString AlignmentDownloadPath(const QString &ANmid);

// The queues and flags through which the service's threads hand results to
// the mutation explorer; each is touched only under its own lock. The
// window locks UploadLock while it holds ResponseLock; nothing takes two
// locks in the other order.
class TDrovaShared
{
public:
    QMutex UploadLock;
    QStringList UploadQueue;
    bool UploadCancelled = false;

    QMutex ResponseLock;
    QList<QStringList> ResponseQueue;

    QMutex GeneSearchLock;
    std::vector<std::unique_ptr<TRuxoSearchResult>> GeneResultQueue;
    bool GeneSearchCancelled = false;

    // The chunk files of a new prediction request, in one locked step with
    // clearing the cancelled flag.
    void StartUploads(const QStringList &AChunkFiles);
    void CancelUploads();
    bool UploadsCancelled();
    QList<QStringList> TakeResponses();
    void StartGeneSearch();
    void CancelGeneSearch();
    std::unique_ptr<TRuxoSearchResult> TakeGeneResult();
};

// Called on the worker thread with the message and the thread that failed.
using TDrovaErrorHandler = std::function<void(const QString &AMessage, QThread *ASender)>;

// One gene search. Owners connect finished() to deleteLater(): the thread has
// ended by then. The reply is read in memory, so searches running at once
// never share a file.
class TGeneSearchThread : public TVexaThread
{
public:
    explicit TGeneSearchThread(TDrovaShared &AShared, QObject *AParent = nullptr);
    ~TGeneSearchThread() override;

    QString Url;
    TDrovaErrorHandler OnError;
    THttpGetLimits Limits;

protected:
    void Execute() override;

private:
    TDrovaShared &FShared;
};

// Uploads the chunk files of UploadQueue one after the other until the queue
// is empty or the request is cancelled; each reply becomes one response.
class TDrovaThread : public TVexaThread
{
public:
    explicit TDrovaThread(TDrovaShared &AShared, QObject *AParent = nullptr);
    ~TDrovaThread() override;

    TDrovaErrorHandler OnError;
    QString BaseAddress; // DrovaServiceBase() at creation
    THttpGetLimits Limits;
    TDrovaShared &Shared() { return FShared; }

protected:
    void Execute() override;

private:
    TDrovaShared &FShared;
};

// One prediction upload on AWorker's thread: the chunk file is posted, its
// reply queued as one response, and the file deleted whatever happens.
// Raises EVexaError on failure.
void UploadChunkFile(TDrovaThread &AWorker, const QString &AFileName);
// The whole text of a file; empty when it does not exist.
QString ReadFileText(const QString &AFileName);
// The lines of a reply body, without their line ends.
QStringList ReplyLines(const QByteArray &ABody);
// The gene lookup in the calling thread: null when the service answered
// nothing; failures raise.
std::unique_ptr<TRuxoSearchResult> QueryGeneByNmid(const QString &ANmid);
std::unique_ptr<TRuxoSearchResult> QueryGeneByNmid(const QString &ANmid, const QString &ABase,
                                                   const THttpGetLimits &ALimits);
// A GET saved to AFileName; a failure is shown and gives false. The whole
// download ends after ADeadlineMs, and at once (false, nothing shown) when
// AIsCancelled answers true.
bool DownloadFile(const QString &AUrl, const QString &AFileName, const std::function<bool()> &AIsCancelled = {},
                  int ADeadlineMs = 10 * 60 * 1000);
