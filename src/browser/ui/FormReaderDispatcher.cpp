/*
 * Runs a form-reading script in the page and turns its result into a message for the caller. The
 * address is checked again before each request, since the page may have moved on.
 */
#include "browser/ui/FormReaderDispatcher.h"

#include <QWebEnginePage>
#include <QWebEngineScript>

TFormReaderDispatcher::TFormReaderDispatcher(QWebEnginePage *APage,
                                             const QString &AOptionPageFolder, QObject *AParent)
    : QObject(AParent), FPage(APage), FOptionPageFolder(AOptionPageFolder)
{
}

bool TFormReaderDispatcher::CanReadPage() const
{
    return FPage && IsFormReaderAddress(FPage->url(), FOptionPageFolder);
}

bool TFormReaderDispatcher::SendProcessMessage(const QString &AName, TReplyHandler AOnReply)
{
    if (!CanReadPage())
        return false;
    const TFormRequest *request = FindFormRequest(AName);
    if (!request)
        return true;
    // The script's result arrives later and may outlive this object; the guarded pointer then lets
    // the reply drop.
    QPointer<TFormReaderDispatcher> self(this);
    FPage->runJavaScript(FormReaderScript(*request), QWebEngineScript::ApplicationWorld,
                         [self, request, AOnReply](const QVariant &AResult) {
                             if (self && AOnReply)
                                 AOnReply(FormReply(*request, AResult));
                         });
    return true;
}
