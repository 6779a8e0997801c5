/*
 * Fetches one address over http or https and blocks until the reply is complete or has failed. The
 * public calls parse and check the address, then hand Fetch a sink that takes the body chunk by
 * chunk, into either a replacing file write or a byte array. Inside Fetch the handlers share one
 * failure text: a handler that stops the transfer sets it and aborts the reply, which ends the
 * local event loop. Fetch returns that text and its callers turn it into an exception.
 */
#include "foundation/HttpDownload.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ReplacingFileWrite.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <optional>

namespace {

[[noreturn]] void RaiseDownloadError(const QString &AUrl, const QString &AReason,
                                     const char *AWhat = "Could not download ")
{
    RaiseErrorMessage(ErrorCodeUnexpected,
                      QLatin1String(AWhat) + AUrl + QStringLiteral(": ") + AReason, true);
}

// Raises before any request is made; the address is also passed as typed, so that the message
// quotes what the caller gave.
void CheckFetchable(const QString &AUrl, const QUrl &AParsed)
{
    const QString scheme = AParsed.scheme().toLower();
    if (!AParsed.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        AParsed.host().isEmpty())
        RaiseDownloadError(AUrl, QStringLiteral("only http and https addresses can be fetched"));
}

// Takes one chunk of the body; returns a failure text, empty when it was kept.
using TBodySink = std::function<QString(const QByteArray &)>;

// What a POST sends: the body and its content type.
struct TPostBody
{
    QByteArray Body;
    QByteArray ContentType;
};

// One GET of AUrl (a POST when APost is given) whose reply body goes to
// ASink; returns the failure, empty on success.
QString Fetch(const QUrl &AUrl, const THttpGetLimits &ALimits, const TBodySink &ASink,
              const TPostBody *APost = nullptr)
{
    // One manager per call, living in the calling thread: worker threads have
    // no event loop of their own, so the reply is awaited in a local one.
    QNetworkAccessManager manager;
    QNetworkRequest request(AUrl);
    // With the user-verified policy a redirect waits until redirectAllowed is emitted, which the
    // redirected handler does only for the same server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         ALimits.SameServerOnly ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                : QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(ALimits.TimeoutMs);
    if (APost)
        request.setHeader(QNetworkRequest::ContentTypeHeader, APost->ContentType);
    QNetworkReply *reply = APost ? manager.post(request, APost->Body) : manager.get(request);

    QString failure;
    std::int64_t received = 0;
    // The size is tested before the sink sees the chunk, so the sink never holds more than
    // MaxBytes. With a limit of 100, chunks of 60 and 50 bytes keep the first and fail at 110
    // without passing on the second.
    const auto take = [&](const QByteArray &AChunk) {
        received += AChunk.size();
        if (received > ALimits.MaxBytes)
            failure = QStringLiteral("the reply is larger than %1 bytes").arg(ALimits.MaxBytes);
        else if (!AChunk.isEmpty())
            failure = ASink(AChunk);
    };
    QEventLoop loop;
    // Where the request went last: a failure there is told as that address's.
    QUrl sentOnTo;
    QObject::connect(reply, &QNetworkReply::redirected, &loop, [&](const QUrl &ATo) {
        // A redirect may be relative, so it is resolved against the last address reached, not the
        // first: after a hop to another folder, "b" means a file in that folder.
        const QUrl to = (sentOnTo.isEmpty() ? AUrl : sentOnTo).resolved(ATo);
        if (!ALimits.SameServerOnly) {
            sentOnTo = to;
            return;
        }
        if (to.scheme() == AUrl.scheme() && to.host() == AUrl.host() && to.port() == AUrl.port()) {
            sentOnTo = to;
            emit reply->redirectAllowed();
            return;
        }
        // User info and query are cut from the address shown, as they can carry passwords or keys.
        failure = QStringLiteral("the server sent the request on to %1, another server than "
                                 "the one agreed to; nothing was sent there")
                      .arg(to.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() {
        take(reply->readAll());
        if (!failure.isEmpty())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&]() {
        // The first failure stands; a late deadline must not replace its text.
        if (!failure.isEmpty())
            return;
        failure = QStringLiteral("no complete reply within %1 ms").arg(ALimits.DeadlineMs);
        reply->abort();
    });
    // This timer bounds the whole transfer, while the transfer timeout above starts again whenever
    // data move.
    if (ALimits.DeadlineMs > 0)
        deadline.start(ALimits.DeadlineMs);
    QTimer cancelCheck;
    QObject::connect(&cancelCheck, &QTimer::timeout, &loop, [&]() {
        if (failure.isEmpty() && ALimits.IsCancelled()) {
            failure = QStringLiteral("the download was cancelled");
            reply->abort();
        }
    });
    // An empty IsCancelled cannot be called, so the timer that calls it runs only when one was
    // given.
    if (ALimits.IsCancelled)
        cancelCheck.start(100);
    // If the reply had already finished, its signal would be gone and the loop would never quit.
    if (!reply->isFinished())
        loop.exec();
    // Takes what was still unread when the reply finished. After an error nothing more goes to the
    // sink.
    if (failure.isEmpty() && reply->error() == QNetworkReply::NoError)
        take(reply->readAll());
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        // The handlers' own aborts have set a failure by now, so a cancelled reply without one
        // comes from the transfer timeout.
        if (reply->error() == QNetworkReply::OperationCanceledError)
            failure = QStringLiteral("no reply within %1 ms").arg(ALimits.TimeoutMs);
        else
            failure = reply->errorString();
        if (!sentOnTo.isEmpty() && sentOnTo != AUrl)
            failure =
                QStringLiteral("the server sent the request on to %1, which failed: %2")
                    .arg(sentOnTo.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery), failure);
    }
    // The handlers capture locals of this call, and the reply belongs to the manager, so it goes
    // while both still exist.
    delete reply;
    return failure;
}

} // namespace

QString HttpGetToFile(const QString &AUrl, const QString &AFileName)
{
    return HttpGetToFile(AUrl, AFileName, THttpGetLimits());
}

QString HttpGetToFile(const QString &AUrl, const QString &AFileName, const THttpGetLimits &ALimits)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    CheckFetchable(AUrl, url);
    if (AFileName.isEmpty())
        RaiseDownloadError(AUrl, QStringLiteral("no file name was given for the download"));

    // Opened before the request, so a target that cannot be written fails without any traffic. The
    // optional lets the constructor sit in a try block while the object lives on for the sink and
    // the commit.
    std::optional<TReplacingFileWrite> file;
    try {
        file.emplace(AFileName);
    } catch (const EVexaError &E) {
        RaiseDownloadError(AUrl, QStringLiteral("cannot write ") + AFileName +
                                     QStringLiteral(": ") + E.message());
    }
    // The sink runs inside a signal handler, and exceptions must not pass through Qt's event loop,
    // so an append error goes back as text and is raised after Fetch returns.
    const QString failure = Fetch(url, ALimits, [&](const QByteArray &AChunk) {
        try {
            file->Append(AChunk);
            return QString();
        } catch (const EVexaError &E) {
            return E.message();
        }
    });
    // An unfinished download leaves the old file as it was.
    if (!failure.isEmpty())
        RaiseDownloadError(AUrl, failure);
    try {
        file->Commit();
    } catch (const EVexaError &E) {
        RaiseDownloadError(AUrl, E.message());
    }
    return AFileName;
}

namespace {

// Shared by GET and POST: a null APost means GET and also picks the wording of the error. The body
// is returned only when complete; a partial one is dropped with the exception.
QByteArray FetchBytes(const QString &AUrl, const THttpGetLimits &ALimits, const TPostBody *APost)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    CheckFetchable(AUrl, url);
    QByteArray body;
    const QString failure = Fetch(
        url, ALimits,
        [&](const QByteArray &AChunk) {
            body.append(AChunk);
            return QString();
        },
        APost);
    if (!failure.isEmpty())
        RaiseDownloadError(AUrl, failure,
                           APost ? "Could not send data to " : "Could not download ");
    return body;
}

} // namespace

QByteArray HttpGetBytes(const QString &AUrl, const THttpGetLimits &ALimits)
{
    return FetchBytes(AUrl, ALimits, nullptr);
}

QByteArray HttpPostBytes(const QString &AUrl, const QByteArray &ABody,
                         const QByteArray &AContentType, const THttpGetLimits &ALimits)
{
    // A local is enough here, because FetchBytes uses the pointer only until it returns.
    const TPostBody post{ABody, AContentType};
    return FetchBytes(AUrl, ALimits, &post);
}
