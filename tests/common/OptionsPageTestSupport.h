#pragma once

// Answering the program's HTML option pages from a test, as a user would:
// the page opens through the shared options dialog, the user's edits run as
// a script, OK is pressed and the reply is awaited.

#include "WebPageTestSupport.h"
#include "browser/ui/HtmlOptionsDialog.h"

#include <QObject>
#include <QStringList>
#include <QWebEngineView>

#include <optional>

// Opens ARequest in the shared options dialog and waits until the page has
// loaded; false when it did not open or load.
inline bool OpenOptionsPageAndWait(THtmlOptionsPagesService &AService,
                                   const THtmlOptionsPageRequest &ARequest, QObject *AContext,
                                   std::function<void(const QStringList &)> AOnReply)
{
    bool loaded = false;
    auto connection = QObject::connect(SharedHtmlOptionsDialog(), &THtmlOptionsDialog::PageLoaded,
                                       [&](bool) { loaded = true; });
    const bool opened = AService.OpenOptionsPage(ARequest, AContext, std::move(AOnReply));
    if (opened)
        WaitUntilTrue([&] { return loaded; });
    QObject::disconnect(connection);
    return opened && loaded;
}

// The reply to ARequest after AUserScript ran on the page; none when the
// page did not open or did not answer (an invalid form answers nothing).
// With AReadyScript, OK waits until that expression is true on the page (for
// edits the page finishes later, such as reading a chosen file).
inline std::optional<QStringList> AnswerOptionsPage(const THtmlOptionsPageRequest &ARequest,
                                                    const QString &AUserScript = QString(),
                                                    int AWaitMs = 20000,
                                                    const QString &AReadyScript = QString())
{
    THtmlOptionsPagesService service;
    THtmlOptionsDialog *shared = SharedHtmlOptionsDialog();
    QObject context;
    std::optional<QStringList> answer;
    if (!OpenOptionsPageAndWait(service, ARequest, &context,
                                [&](const QStringList &AReply) { answer = AReply; }))
        return std::nullopt;
    if (!AUserScript.isEmpty())
        RunPageScript(shared->Chromium1->page(), AUserScript);
    if (!AReadyScript.isEmpty() &&
        !WaitUntilTrue(
            [&] { return RunPageScript(shared->Chromium1->page(), AReadyScript).toBool(); },
            AWaitMs))
        return std::nullopt;
    shared->OkButtonImgClick();
    WaitUntilTrue([&] { return answer.has_value(); }, AWaitMs);
    return answer;
}

// Whether the page ARequest opens shows its whole form in the window size its
// opener asks for, with nothing to scroll to; the page is cancelled after.
inline std::optional<bool> OptionsPageFitsItsWindow(const THtmlOptionsPageRequest &ARequest)
{
    THtmlOptionsPagesService service;
    THtmlOptionsDialog *shared = SharedHtmlOptionsDialog();
    QObject context;
    if (!OpenOptionsPageAndWait(service, ARequest, &context, [](const QStringList &) {}))
        return std::nullopt;
    const QVariant fits = RunPageScript(
        shared->Chromium1->page(),
        QStringLiteral(
            "var e = document.scrollingElement; window.innerHeight > 0 && "
            "e.scrollHeight <= window.innerHeight && e.scrollWidth <= window.innerWidth"));
    shared->CancelButtonImgClick();
    return fits.toBool();
}

// The error texts the page shows next to its fields.
inline QString OptionsPageErrors()
{
    return RunPageScript(
               SharedHtmlOptionsDialog()->Chromium1->page(),
               QStringLiteral(
                   "$('.error').map(function () { return $(this).text(); }).get().join('\\n')"))
        .toString();
}
