#pragma once

#include <QFile>
#include <QString>

#include <sys/fsuid.h>
#include <unistd.h>

// Folder permissions do not bind the superuser, so as root a test of an
// unwritable folder would never see the failure. While this lives, the file
// access of the calling thread (Linux keeps it per thread) runs as the
// ordinary user "nobody"; for an ordinary user it changes nothing.
class TUnprivilegedFiles
{
public:
    TUnprivilegedFiles()
    {
        if (::geteuid() == 0) {
            ::setfsuid(NobodyId);
            FChanged = int(::setfsuid(uid_t(-1))) == int(NobodyId);
        }
    }
    ~TUnprivilegedFiles()
    {
        if (FChanged)
            ::setfsuid(0);
    }
    TUnprivilegedFiles(const TUnprivilegedFiles &) = delete;
    TUnprivilegedFiles &operator=(const TUnprivilegedFiles &) = delete;

    // Whether a file can be made in AFolder now: a test of an unwritable folder
    // that still can is skipped (rights beyond the folder's permissions).
    static bool CanWriteIn(const QString &AFolder)
    {
        QFile probe(AFolder + QStringLiteral("/.probe"));
        if (!probe.open(QIODevice::WriteOnly))
            return false;
        probe.close();
        probe.remove();
        return true;
    }

private:
    static constexpr uid_t NobodyId = 65534;
    bool FChanged = false;
};
