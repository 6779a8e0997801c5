/*
 * Serves pages held in memory to the web engine. Add stores a page under a fresh path and returns
 * its address; when the engine loads that address, requestStarted answers from the same table
 * until Remove drops the entry.
 */
#include "browser/ui/LocalPageStore.h"

#include <QBuffer>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>

QUrl TLocalPageStore::Add(const QString &AHtml)
{
    const QString path = QStringLiteral("/%1.html").arg(++FNext);
    FPages.insert(path, AHtml.toUtf8());
    return QUrl(QStringLiteral("local://pages") + path);
}

void TLocalPageStore::Remove(const QUrl &AAddress)
{
    // The table is keyed by path alone, so scheme and host are checked first; otherwise an address
    // of another site ending in "/1.html" would drop the first page.
    if (AAddress.scheme() == QLatin1String("local") && AAddress.host() == QLatin1String("pages"))
        FPages.remove(AAddress.path());
}

bool TLocalPageStore::Holds(const QUrl &AAddress) const
{
    return AAddress.scheme() == QLatin1String("local") &&
           AAddress.host() == QLatin1String("pages") && FPages.contains(AAddress.path());
}

void TLocalPageStore::requestStarted(QWebEngineUrlRequestJob *AJob)
{
    const QUrl address = AJob->requestUrl();
    if (!Holds(address)) {
        AJob->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The job reads the buffer after this returns; it goes with the job.
    auto *buffer = new QBuffer(AJob);
    buffer->setData(FPages.value(address.path()));
    buffer->open(QIODevice::ReadOnly);
    AJob->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
}

TLocalPageStore &LocalPageStore(QWebEngineProfile *AProfile)
{
    // The profile itself remembers its store, so repeated calls return the same one and earlier
    // addresses keep working.
    if (auto *store = qobject_cast<TLocalPageStore *>(const_cast<QWebEngineUrlSchemeHandler *>(
            AProfile->urlSchemeHandler(QByteArrayLiteral("local")))))
        return *store;
    auto *store = new TLocalPageStore(AProfile);
    AProfile->installUrlSchemeHandler(QByteArrayLiteral("local"), store);
    return *store;
}
