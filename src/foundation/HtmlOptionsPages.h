#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The program's HTML option pages as openers below the browser reach them.
// An opener fills a request, gives a reply handler and returns; the handler
// runs later, once, when the user pressed OK and the page answered (with the
// page's texts in its fixed order, or the error form). On cancel only the
// request's OnCancel runs; nothing runs once AContext has gone.
struct THtmlOptionsPageRequest
{
    QString Page;         // relative to the private folder
    QString DomProcedure; // the request that reads the page's fields
    QString Script;       // presets
    QString Caption;
    int Width = 0;
    int Height = 0;
    int HelpContext = 0;
    // The section of the help topic that tells of this page (an anchor on
    // the topic's page); empty: the topic's top.
    QString HelpSection;
    // The user cancelled or closed the page without answering.
    std::function<void()> OnCancel;
};

class IHtmlOptionsPages
{
public:
    virtual ~IHtmlOptionsPages() = default;
    // False, with the reason shown, when the page could not be opened.
    virtual bool OpenOptionsPage(const THtmlOptionsPageRequest &ARequest, QObject *AContext,
                                 std::function<void(const QStringList &AReply)> AOnReply) = 0;
};

// Installs the pages (not owned) and returns the previous ones; without any,
// openers use dialogs of their own.
IHtmlOptionsPages *SetHtmlOptionsPages(IHtmlOptionsPages *APages);
IHtmlOptionsPages *HtmlOptionsPages();
