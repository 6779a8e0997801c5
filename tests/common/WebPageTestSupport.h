#pragma once

// Waiting on pages of Qt WebEngine from a test: the page answers through the
// event loop, so the test keeps it turning until the answer is there.

#include "browser/ui/BrowserSetup.h"

#include <QDeadlineTimer>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>

// The browser engine takes its settings before the application object
// exists, so every test unit of pages prepares it while statics start; a
// test asserts this value so that the preparation is never optimised away.
inline const bool EmbeddedBrowserPrepared = [] {
    PrepareEmbeddedBrowserLibrary();
    return true;
}();

inline bool WaitUntilTrue(const std::function<bool()> &ADone, int AMilliseconds = 30000)
{
    QDeadlineTimer deadline(AMilliseconds);
    while (!ADone() && !deadline.hasExpired())
        QTest::qWait(20);
    return ADone();
}

// The value of a script run in the page's main world.
inline QVariant RunPageScript(QWebEnginePage *APage, const QString &AScript)
{
    QVariant result;
    bool done = false;
    APage->runJavaScript(AScript, [&](const QVariant &AValue) {
        result = AValue;
        done = true;
    });
    WaitUntilTrue([&] { return done; });
    return result;
}
