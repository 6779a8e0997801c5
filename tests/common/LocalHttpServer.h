#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// A python3 HTTP server script of the tests, run on 127.0.0.1 for as long as
// this object lives. The script prints "PORT <n>" on its first line, then one
// line per request ("GET <path>", "POST <path>" ...), and ends when its
// standard input closes.
class TLocalHttpServer
{
public:
    explicit TLocalHttpServer(const QString &AScript)
    {
        FProcess.start(QStringLiteral("/usr/bin/python3"), {AScript});
        if (!FProcess.waitForStarted(10000) || !FProcess.waitForReadyRead(10000))
            return;
        const QByteArray first = FProcess.readLine().trimmed();
        if (first.startsWith("PORT "))
            FPort = first.mid(5).toInt();
    }
    ~TLocalHttpServer()
    {
        FProcess.closeWriteChannel();
        if (!FProcess.waitForFinished(3000)) {
            FProcess.kill();
            FProcess.waitForFinished(3000);
        }
    }
    TLocalHttpServer(const TLocalHttpServer &) = delete;
    TLocalHttpServer &operator=(const TLocalHttpServer &) = delete;

    bool Running() const { return FPort > 0; }
    // The server's address followed by the first folder of the path, which
    // the scripts read as the name of the canned reply.
    QString Base(const char *ACase) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(FPort).arg(QLatin1String(ACase));
    }
    // The requests of kind AMethod ("GET ", "POST ") logged since the last
    // call, without the kind.
    QStringList RequestLines(const char *AMethod)
    {
        FProcess.waitForReadyRead(200);
        FLog += FProcess.readAllStandardOutput();
        QStringList paths;
        for (const QByteArray &line : FLog.split('\n')) {
            if (line.startsWith(AMethod))
                paths.append(QString::fromUtf8(line.mid(qsizetype(qstrlen(AMethod)))));
        }
        FLog.clear();
        return paths;
    }

private:
    QProcess FProcess;
    QByteArray FLog;
    int FPort = 0;
};
