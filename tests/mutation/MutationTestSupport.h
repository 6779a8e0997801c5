#pragma once

#include "foundation/PrivateFolder.h"
#include "foundation/VexaCustomIniFile.h"
#include "mutation/DrovaThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

// Points the program at a service the way a user does: the address goes
// into the settings file (an empty one removes it).
inline QString DrovaSettingsFile()
{
    return GetPrivateFile(QStringLiteral("Private/Ini/Settings.ini"), true);
}

inline void UseDrovaService(const QString &AAddress)
{
    TVexaIniFile settings(DrovaSettingsFile(), false);
    settings.WriteString(QLatin1String(DrovaServiceSection), QLatin1String(DrovaServiceKey),
                         AAddress);
}

// Lets the window's timers, threads and queued calls run until ADone holds.
inline bool WaitFor(const std::function<bool()> &ADone, int AMilliseconds = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ADone() && clock.elapsed() < AMilliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return ADone();
}

// A temporary folder of the test's own while it lives, which other tests
// running at the same time never touch: the program's temporary files (the
// downloaded alignments, the upload chunks) go there.
class TOwnTempFolder
{
public:
    TOwnTempFolder() { qputenv("TEMP", Folder.path().toUtf8()); }
    ~TOwnTempFolder()
    {
        if (Previous.isNull())
            qunsetenv("TEMP");
        else
            qputenv("TEMP", Previous);
    }
    QString Path() const { return Folder.path(); }

private:
    QByteArray Previous = qgetenv("TEMP");
    QTemporaryDir Folder;
};
