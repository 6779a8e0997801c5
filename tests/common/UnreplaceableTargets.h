#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Targets that a save must refuse, in a scratch folder of their own: a loop
// of three links (a.txt -> b.txt -> c.txt -> a.txt) and a named pipe. The
// pipe has a reader with room for all a writer sends, so that a writer that
// does not refuse it writes into it instead of waiting for ever.
class TUnreplaceableTargets
{
public:
    explicit TUnreplaceableTargets(const QString &APipeName = QStringLiteral("pipe.txt"))
        : Pipe(Dir.filePath(APipeName))
    {
        const QString a = Dir.filePath(QStringLiteral("a.txt"));
        const QString b = Dir.filePath(QStringLiteral("b.txt"));
        const QString c = Dir.filePath(QStringLiteral("c.txt"));
        Loop = {a, b, c};
        const bool linked = QFile::link(b, a) && QFile::link(c, b) && QFile::link(a, c);
        const QByteArray pipe = QFile::encodeName(Pipe);
        if (linked && ::mkfifo(pipe.constData(), 0600) == 0)
            FReader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
        if (FReader >= 0)
            ::fcntl(FReader, F_SETPIPE_SZ, 1 << 20);
    }
    ~TUnreplaceableTargets()
    {
        if (FReader >= 0)
            ::close(FReader);
    }
    TUnreplaceableTargets(const TUnreplaceableTargets &) = delete;
    TUnreplaceableTargets &operator=(const TUnreplaceableTargets &) = delete;

    bool Made() const { return FReader >= 0; }
    // Whether nothing was written into the pipe so far.
    bool PipeIsEmpty() const
    {
        char byte;
        return ::read(FReader, &byte, 1) <= 0;
    }
    // Whether the loop's three names are still links.
    bool LoopIsWhole() const
    {
        for (const QString &link : Loop)
            if (!QFileInfo(link).isSymLink())
                return false;
        return true;
    }
    // The names in the folder, hidden ones too: a save that was refused
    // leaves no temporary file.
    QStringList Entries() const
    {
        return QDir(Dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QTemporaryDir Dir;
    QStringList Loop; // a.txt first, the name a save is given
    const QString Pipe;

private:
    int FReader = -1;
};
