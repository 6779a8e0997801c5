/*
 * Runs HttpGetToFile and HttpGetBytes against a real socket server on the loopback address and
 * checks bodies, redirects, limits, error texts and cancellation. A test first puts its replies
 * into the server's map, then starts the download, then looks at the result, the target file or
 * the recorded request paths. Where server and download share a thread, answers go out only while
 * the download waits in its event loop; the worker thread test has to pump events itself. Failures
 * are expected as EVexaError.
 */
#include "foundation/HttpDownload.h"

#include "foundation/ErrorMessages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A small HTTP server on 127.0.0.1 with canned replies by path. It runs in the
// test's thread: the download waits in a local event loop that serves it too.
class CannedServer
{
public:
    CannedServer()
    {
        // Port 0 lets the system pick a free port, which Url() reads back, so parallel runs do not
        // collide.
        EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&FServer, &QTcpServer::newConnection, [this]() {
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket *socket = FServer.nextPendingConnection()) {
                // Each socket gets its own buffer, kept alive by the lambda that captures it.
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request]() {
                    request->append(socket->readAll());
                    // TCP may deliver the request in pieces. The empty line ends the head, and
                    // nothing is answered before it has arrived.
                    if (!request->contains("\r\n\r\n"))
                        return;
                    // "GET /data HTTP/1.1" splits into three parts, and part 1 is "/data". value()
                    // gives an empty path instead of failing when the part is absent.
                    const QByteArray path = request->split(' ').value(1);
                    Requests.append(path);
                    if (path == "/silent")
                        return; // accept, never answer
                    // A path without a canned reply gets a 404, which the "/missing" case below
                    // relies on.
                    socket->write(Replies.value(path, Reply(404, "Not Found", "missing")));
                    // Closes only after the pending bytes are sent, so a large body is not cut
                    // off.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    // Builds a complete reply with the length taken from the body. Every extra header must bring
    // its own CR LF, as in "Location: /data\r\n", because the CR LF added after it is the empty
    // line that ends the head.
    static QByteArray Reply(int status, const QByteArray &reason, const QByteArray &body,
                            const QByteArray &extraHeaders = QByteArray())
    {
        return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
               "\r\nContent-Length: " + QByteArray::number(body.size()) +
               "\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body;
    }

    QString Url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2")
            .arg(FServer.serverPort())
            .arg(QLatin1String(path));
    }

    QMap<QByteArray, QByteArray> Replies;
    QList<QByteArray> Requests;

private:
    // Declared last and so destroyed first, together with the sockets it owns, while the map and
    // list used by their handlers still exist.
    QTcpServer FServer;
};

// The marker text keeps a missing file apart from an empty one.
QByteArray ReadAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no file>");
}

} // namespace

TEST(HttpGetToFile, StoresTheBodyByteForByte)
{
    CannedServer server;
    // The length is given because the text holds a zero byte; without it the array would end after
    // 19 of the 32 bytes.
    QByteArray body("line one\r\nline two\n\0binary\xff tail", 32);
    server.Replies["/data"] = CannedServer::Reply(200, "OK", body);
    // The relative address must be resolved against the URL of the request.
    server.Replies["/moved"] = CannedServer::Reply(302, "Found", "", "Location: /data\r\n");
    QTemporaryDir dir;
    const QString target = dir.filePath("reply.json");

    EXPECT_EQ(HttpGetToFile(server.Url("/data"), target), target);
    EXPECT_EQ(ReadAll(target), body);

    // Without this the second check could pass on the file left by the first download.
    QFile::remove(target);
    EXPECT_EQ(HttpGetToFile(server.Url("/moved"), target), target);
    EXPECT_EQ(ReadAll(target), body);
    // One request for the direct download and two for the redirected one.
    EXPECT_EQ(server.Requests, (QList<QByteArray>{"/data", "/moved", "/data"}));
}

TEST(HttpGetToFile, FailuresRaiseAndKeepThePreviousFile)
{
    CannedServer server;
    server.Replies["/big"] = CannedServer::Reply(200, "OK", QByteArray(5000, 'x'));
    server.Replies["/error"] = CannedServer::Reply(500, "Internal Server Error", "oops");
    QTemporaryDir dir;
    const QString target = dir.filePath("kept.txt");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    // Sent on to a port where nobody listens: the failure is that port's.
    quint16 closedPort;
    {
        // The system hands out a free port and the probe gives it up at the end of the block, so
        // connecting to it is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString elsewhere = QStringLiteral("http://127.0.0.1:%1/gone").arg(closedPort);
    server.Replies["/onward"] =
        CannedServer::Reply(302, "Found", "", ("Location: " + elsewhere + "\r\n").toLatin1());
    const QString onward = "the server sent the request on to " + elsewhere + ", which failed: ";
    THttpGetLimits small;
    small.TimeoutMs = 1000;
    small.MaxBytes = 1000;
    struct Case
    {
        QString url;
        QString fileName;
        // An empty reason is contained in every message, so those cases check only the common
        // prefix.
        QString reason;
    };
    const std::vector<Case> cases = {
        {server.Url("/missing"), target, ""},
        {server.Url("/error"), target, ""},
        {server.Url("/big"), target, "larger than 1000 bytes"},
        {server.Url("/silent"), target, "no reply within 1000 ms"},
        {server.Url("/onward"), target, onward + "Connection refused"},
        {"file:///etc/passwd", target, "only http and https"},
        {"ftp://127.0.0.1/x", target, "only http and https"},
        {"http:///nohost", target, "only http and https"},
        {"not a url at all", target, "only http and https"},
        {server.Url("/big"), "", "no file name"},
        {server.Url("/big"), dir.filePath("no/such/folder/x.txt"), "cannot write"},
    };
    for (const Case &c : cases) {
        try {
            HttpGetToFile(c.url, c.fileName, small);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "no exception for " << qPrintable(c.url);
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().startsWith("Could not download " + c.url + ": "))
                << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(c.reason)) << qPrintable(e.message());
        }
        EXPECT_EQ(ReadAll(target), "previous") << qPrintable(c.url);
    }
}

TEST(HttpGetToFile, UnreachableServerRaises)
{
    quint16 port;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir dir;
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(port);
    EXPECT_THROW(HttpGetToFile(url, dir.filePath("x")), EVexaError);
    // Not even an empty file may be left behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}

TEST(HttpGetToFile, WorksInAWorkerThreadWithoutItsOwnEventLoop)
{
    CannedServer server;
    server.Replies["/data"] = CannedServer::Reply(200, "OK", "from a worker");
    QTemporaryDir dir;
    const QString target = dir.filePath("worker.txt");
    const QString url = server.Url("/data");
    QString failure;
    // The function replaces the thread's usual event loop, so the download must bring its own. The
    // exception is caught here because one that leaves a thread ends the program; the text is read
    // only after the thread has finished.
    std::unique_ptr<QThread> worker(QThread::create([&]() {
        try {
            HttpGetToFile(url, target);
        } catch (const EVexaError &e) {
            failure = e.message();
        }
    }));
    worker->start();
    // The server lives in this thread, so keep serving it until the worker is done.
    while (!worker->wait(10))
        QCoreApplication::processEvents();
    EXPECT_EQ(failure, "");
    EXPECT_EQ(ReadAll(target), "from a worker");
}

TEST(HttpGetBytes, ReturnsTheBodyOrRaises)
{
    CannedServer server;
    server.Replies["/data"] = CannedServer::Reply(200, "OK", "{\"a\":1}");
    server.Replies["/error"] = CannedServer::Reply(503, "Service Unavailable", "busy");
    THttpGetLimits limits;
    limits.TimeoutMs = 5000;
    EXPECT_EQ(HttpGetBytes(server.Url("/data"), limits), "{\"a\":1}");
    EXPECT_THROW(HttpGetBytes(server.Url("/error"), limits), EVexaError);
    EXPECT_THROW(HttpGetBytes("file:///etc/passwd", limits), EVexaError);
}

TEST(HttpGetBytes, DeadlineAndCancellationEndASilentServer)
{
    CannedServer server;
    struct Case
    {
        const char *name;
        int deadlineMs;
        bool cancelled;
        const char *reason;
    };
    const Case cases[] = {
        {"deadline", 300, false, "no complete reply within 300 ms"},
        {"cancelled", 0, true, "the download was cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        THttpGetLimits limits;
        // Far longer than the test may take, so only the deadline or the cancellation can end the
        // wait. In the second case a deadline of 0 must not count as already expired.
        limits.TimeoutMs = 60000;
        limits.DeadlineMs = c.deadlineMs;
        if (c.cancelled)
            limits.IsCancelled = [] { return true; };
        QElapsedTimer clock;
        clock.start();
        try {
            HttpGetBytes(server.Url("/silent"), limits);
            ADD_FAILURE() << "no exception";
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(c.reason)) << qPrintable(e.message());
        }
        // A loose bound: well above the 300 ms deadline for slow machines, well below the 60000 ms
        // timeout.
        EXPECT_LT(clock.elapsed(), 5000);
    }
}
