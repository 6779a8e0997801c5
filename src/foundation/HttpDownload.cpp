#include "foundation/HttpDownload.h"

#include "foundation/ErrorMessages.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QUrl>

namespace {

[[noreturn]] void RaiseDownloadError(const QString &AUrl, const QString &AReason)
{
    RaiseErrorMessage(ErrorCodeUnexpected,
                      QStringLiteral("Could not download ") + AUrl + QStringLiteral(": ") + AReason, true);
}

} // namespace

QString HttpGetToFile(const QString &AUrl, const QString &AFileName)
{
    return HttpGetToFile(AUrl, AFileName, THttpGetLimits());
}

QString HttpGetToFile(const QString &AUrl, const QString &AFileName, const THttpGetLimits &ALimits)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty())
        RaiseDownloadError(AUrl, QStringLiteral("only http and https addresses can be fetched"));
    if (AFileName.isEmpty())
        RaiseDownloadError(AUrl, QStringLiteral("no file name was given for the download"));

    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        RaiseDownloadError(AUrl, QStringLiteral("cannot write ") + AFileName + QStringLiteral(": ")
                                     + file.errorString());

    // One manager per call, living in the calling thread: worker threads have
    // no event loop of their own, so the reply is awaited in a local one.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(ALimits.TimeoutMs);
    QNetworkReply *reply = manager.get(request);

    QString failure;
    std::int64_t received = 0;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&]() {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > ALimits.MaxBytes) {
            failure = QStringLiteral("the reply is larger than %1 bytes").arg(ALimits.MaxBytes);
            reply->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            failure = QStringLiteral("cannot write ") + AFileName + QStringLiteral(": ") + file.errorString();
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    if (failure.isEmpty() && reply->error() == QNetworkReply::NoError) {
        const QByteArray rest = reply->readAll();
        received += rest.size();
        if (received > ALimits.MaxBytes)
            failure = QStringLiteral("the reply is larger than %1 bytes").arg(ALimits.MaxBytes);
        else if (file.write(rest) != rest.size())
            failure = QStringLiteral("cannot write ") + AFileName + QStringLiteral(": ") + file.errorString();
    }
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError) {
        if (reply->error() == QNetworkReply::OperationCanceledError)
            failure = QStringLiteral("no reply within %1 ms").arg(ALimits.TimeoutMs);
        else
            failure = reply->errorString();
    }
    delete reply;
    if (!failure.isEmpty()) {
        file.cancelWriting();
        RaiseDownloadError(AUrl, failure);
    }
    if (!file.commit())
        RaiseDownloadError(AUrl, QStringLiteral("cannot write ") + AFileName + QStringLiteral(": ")
                                     + file.errorString());
    return AFileName;
}
