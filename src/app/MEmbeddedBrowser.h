#pragma once

#include <QString>

// The embedded browser as the program entry and the main window use it. The
// browser's windows sit above the main window's library, so the program hands
// the main window an implementation; without one (or when it failed to start)
// help pages open in the user's own web browser.
class IEmbeddedBrowser
{
public:
    virtual ~IEmbeddedBrowser() = default;
    // Before the application object exists: what the browser library must
    // know before it starts (its sandbox, command line and the "local" scheme).
    virtual void Prepare() = 0;
    // After the application object exists; raises EVexaError when the
    // browser cannot run here.
    virtual void Initialize() = 0;
    // Shows a local file (a path, with "#t=<topic>" for a help topic) in the
    // one help window, created on the first call.
    virtual void ShowHelpPage(const QString &APath) = 0;
    // Before the application object goes: the browser's windows close.
    virtual void Finish() = 0;
};
