#pragma once

#include "browser/FormReading.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWebEnginePage;

// Sends form-reading requests to one page and hands back its replies: the
// reader script runs in the page's render process, in a script world of its
// own, and answers through the page it was sent to. Only our own pages are
// read (the "local" scheme and files of the option-page folder).
class TFormReaderDispatcher : public QObject
{
    Q_OBJECT
public:
    using TReplyHandler = std::function<void(const TProcessMessage &AReply)>;

    TFormReaderDispatcher(QWebEnginePage *APage, const QString &AOptionPageFolder,
                          QObject *AParent = nullptr);

    // Sends the request AName. False, and nothing sent, when the page is
    // gone or is not one of ours. A name that is no request is sent but
    // never answered. The reply comes later through AOnReply, once.
    bool SendProcessMessage(const QString &AName, TReplyHandler AOnReply);
    // Whether the page shown now may be read.
    bool CanReadPage() const;

private:
    QPointer<QWebEnginePage> FPage;
    QString FOptionPageFolder;
};
