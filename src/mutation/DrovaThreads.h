#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/VexaThread.h"
#include "mutation/Ruxo.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// The gene and mutation database service: base address, then the service
// folder. The address is the line DrovaServiceBase of the section
// "services" of the settings file; no address is built in.
inline constexpr const char *DrovaServiceSection = "services";
inline constexpr const char *DrovaServiceKey = "DrovaServiceBase";
inline constexpr const char *DrovaServiceFolder = "Vexa-MD/";
// The address read from the settings file now, ending in "/". Raises
// EVexaError, saying what to write where, when it is missing or invalid.
QString DrovaServiceBase();
// ASetting as the address, ending in "/": an http or https address with a
// host and neither query nor fragment. ASettingsFile is named in the
// message of a missing or invalid one.
QString CheckedServiceBase(const QString &ASetting, const QString &ASettingsFile);

enum class TSearchKind
{
    None,
    RsId,
    MrnaAccession,
    PeptideAccession,
    GeneOrFunction
};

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
// Where the downloaded alignment of ANmid is kept: AFolder, a private
// temporary folder of the program's own that no other user can write in.
QString AlignmentDownloadPath(const QString &ANmid, const QString &AFolder);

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
    QString BaseAddress; // the service's address, set by the owner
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
bool DownloadFile(const QString &AUrl, const QString &AFileName,
                  const std::function<bool()> &AIsCancelled = {}, int ADeadlineMs = 10 * 60 * 1000);
// The message of a failed alignment download.
QString AlignmentDownloadErrorText(const QString &ACause);

// A gene's 46-species alignment fetched on a worker, so the window stays
// free and can stop it. With LookUp the gene lookup of Nmid first names the
// accession to fetch (its first entry). The outcome is read once the thread
// has finished; a termination request ends the request under way at once.
// Shows nothing itself.
class TAlignmentDownloadThread : public TVexaThread
{
public:
    enum class TOutcome
    {
        Downloaded,
        NotFound,
        LookupFailed,
        DownloadFailed,
        Stopped
    };

    explicit TAlignmentDownloadThread(QObject *AParent = nullptr);
    ~TAlignmentDownloadThread() override;

    QString Nmid;
    bool LookUp = false;
    QString BaseAddress;
    QString Folder; // the owner's private folder for the download
    THttpGetLimits LookupLimits;
    THttpGetLimits DownloadLimits;

    TOutcome Outcome = TOutcome::Stopped;
    QString FetchedNmid; // the accession whose alignment was fetched
    QString FileName;    // where it was saved
    QString Error;       // the cause of a failure

protected:
    void Execute() override;
};
