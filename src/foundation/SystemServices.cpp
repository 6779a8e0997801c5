/*
 * Answers questions about the machine and this process from Qt, /proc/meminfo, sysconf and
 * getrusage, and moves the current directory. The functions keep no state of their own.
 * GetAvailablePhysicalMemory hands the meminfo text to MemAvailableFromMeminfo and turns to
 * sysconf when the file cannot be opened or the parser answers -1.
 */
#include "foundation/SystemServices.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int GetNumberOfProcessors()
{
    return std::max(1, QThread::idealThreadCount());
}

std::int64_t MemAvailableFromMeminfo(const QByteArray &AText)
{
    for (const QByteArray &line : AText.split('\n')) {
        if (!line.startsWith("MemAvailable:"))
            continue;
        // 13 is the length of "MemAvailable:". Collapsing the padding turns "MemAvailable:    2048
        // kB" into the fields "2048" and "kB", which give 2097152 bytes. A line with nothing after
        // the colon fails the number conversion below.
        const QList<QByteArray> fields = line.mid(13).simplified().split(' ');
        if (fields.isEmpty() || fields.size() > 2)
            return -1;
        bool ok = false;
        const qint64 value = fields[0].toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        // A figure without a unit is taken as bytes.
        if (fields.size() == 1)
            return value;
        // The limit is tested before multiplying, since the product could otherwise overflow a
        // signed 64-bit integer.
        if (fields[1] != "kB" || value > INT64_MAX / 1024)
            return -1;
        return value * 1024;
    }
    return -1;
}

bool GetAvailablePhysicalMemory(std::int64_t &ABytes)
{
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        // /proc files report a size of 0, so read until the end.
        const std::int64_t bytes = MemAvailableFromMeminfo(meminfo.readAll());
        if (bytes >= 0) {
            ABytes = bytes;
            return true;
        }
    }
    // Older kernels have no MemAvailable line; free pages are the nearest figure.
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Widening comes before the multiplication, so the product is not limited to the range of
    // long. A failed sysconf query returns -1 and ends as 0 bytes.
    ABytes = pages > 0 && pageSize > 0 ? std::int64_t(pages) * pageSize : 0;
    return true;
}

double PeakMemoryUsageMB()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QStringLiteral("Could not query the memory use of VEXA: ") +
                              QString::fromLocal8Bit(std::strerror(errno)),
                          true);
    // Linux reports the peak resident set in KiB.
    return double(usage.ru_maxrss) / 1024.0;
}

bool SetCurrentDirToFileFolder(const QString &AFileName)
{
    const QString name = TrimBlanks(AFileName);
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return false;
    // For "/data.txt" the slash is at 0 and left(0) would be empty, so the root is named outright;
    // "/home/a/x.txt" gives "/home/a".
    const QString folder = slash == 0 ? QStringLiteral("/") : name.left(slash);
    if (!QFileInfo(folder).isDir())
        return false;
    return QDir::setCurrent(folder);
}
