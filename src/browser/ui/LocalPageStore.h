#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineProfile;

// Pages of the program's own that are too large for setHtml, served from
// memory under "local://pages/<n>.html" for as long as their holder keeps
// them. Main thread only.
class TLocalPageStore : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The address under which AHtml is served from now on.
    QUrl Add(const QString &AHtml);
    void Remove(const QUrl &AAddress);
    bool Holds(const QUrl &AAddress) const;
    void requestStarted(QWebEngineUrlRequestJob *AJob) override;

private:
    QHash<QString, QByteArray> FPages;
    quint64 FNext = 0;
};

// The store of AProfile, installed as its "local" scheme handler on first use.
TLocalPageStore &LocalPageStore(QWebEngineProfile *AProfile);

// The largest page, in UTF-8 bytes, that goes through setHtml: the page
// travels as an encoded data address, which the browser library takes only
// up to 2 MB long, and encoding may triple a byte.
inline constexpr qsizetype SetHtmlLimit = 600 * 1024;
