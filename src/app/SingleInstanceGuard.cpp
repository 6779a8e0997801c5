/*
 * Lets one running copy take over the command lines of later starts through a local socket. Start
 * either finds a listening copy, sends it the parameters as one line of JSON and waits for the
 * acknowledgement, or becomes the listener itself, with the server on a separate thread. Messages
 * received there cross to the guard's thread as queued calls, wait in FPending and leave by signal
 * from Deliver once nothing holds them back. FPending and the delivery flags are used in the
 * guard's thread only, so they need no lock.
 */
#include "app/SingleInstanceGuard.h"

#include "foundation/MainThreadTask.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

#include <unistd.h>

namespace {

// Start compares the whole reply with these bytes, and the line end is what stops its reading
// loop.
const QByteArray Acknowledgement = QByteArrayLiteral("ok\n");

QString RuntimeFolder()
{
    // Two starts meet only when both arrive at the same folder, since it is part of the socket's
    // path.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return folder;
}

// The user's number: the socket of one user is never found by another's start.
QString UserName()
{
    return QString::number(::getuid());
}

// Only letters, digits, '.' and '-' go into the socket's file name.
QString FileNamePart(const QString &AText)
{
    // "xcb :0" becomes "xcb__0". The limit of 128 is needed because isLetterOrNumber also accepts
    // letters outside ASCII.
    QString part;
    for (const QChar c : AText)
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
    return part;
}

} // namespace

// Serves the channel on the guard's own thread: reads a later start's
// message, answers it and hands the parameters to the guard in the main
// thread. The answer goes out before anything is opened, whatever the main
// thread is doing.
class TInstanceListener : public QObject
{
public:
    explicit TInstanceListener(TSingleInstanceGuard &AGuard,
                               std::function<void(const QStringList &)> AReceived)
        : FGuard(AGuard), FReceived(std::move(AReceived))
    {
    }

    bool Listen(const QString &AServerName, QString &AError)
    {
        // Runs in the listener's thread, so the server and its sockets belong to that thread. The
        // access option has to be set before listen() to take effect.
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        if (!FServer->listen(AServerName)) {
            AError = FServer->errorString();
            delete FServer;
            FServer = nullptr;
            return false;
        }
        connect(FServer, &QLocalServer::newConnection, this, &TInstanceListener::Accept);
        return true;
    }

private:
    void Accept()
    {
        // One newConnection signal may stand for several waiting connections, so the loop empties
        // the queue.
        while (QLocalSocket *socket = FServer->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // A peer that never finishes its message is dropped.
            QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
            // A message may arrive in pieces; the buffer is shared with the lambda and lives as
            // long as the connection to it.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
                *buffer += socket->readAll();
                // Checked before the line end is looked for, so a peer that never sends one cannot
                // make the buffer grow without limit: 65536 bytes pass, one more ends the
                // connection.
                if (buffer->size() > TSingleInstanceGuard::MaxMessageBytes) {
                    socket->abort();
                    return;
                }
                if (!buffer->contains('\n'))
                    return;
                QStringList parameters;
                const bool ok = TSingleInstanceGuard::DecodeParameters(
                    buffer->left(buffer->indexOf('\n') + 1), parameters);
                // Only the first line counts. Emptying the buffer keeps a further read from
                // decoding the same message again.
                buffer->clear();
                if (ok) {
                    socket->write(Acknowledgement);
                    socket->flush();
                }
                // Closes after the pending answer is written. A malformed message gets no answer,
                // which the sender reports as Unreachable.
                socket->disconnectFromServer();
                // With the guard as context the call runs in the guard's thread and is dropped if
                // the guard is gone by then. The callback and parameters are copied, so the
                // listener need not outlive it.
                if (ok)
                    QMetaObject::invokeMethod(
                        &FGuard, [received = FReceived, parameters] { received(parameters); },
                        Qt::QueuedConnection);
            });
        }
    }

    TSingleInstanceGuard &FGuard;
    std::function<void(const QStringList &)> FReceived;
    QLocalServer *FServer = nullptr;
};

QString TSingleInstanceGuard::CurrentDisplayName()
{
    // Without an application object the environment has to tell the platform. With platform "xcb"
    // and DISPLAY ":0" the result is "xcb :0".
    QString platform =
        qGuiApp ? QGuiApplication::platformName() : qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        platform = QStringLiteral("default");
    // A copy that shows nothing on a screen has no display to share.
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return platform;
    const QString display = platform.startsWith(QLatin1String("wayland"))
                                ? qEnvironmentVariable("WAYLAND_DISPLAY")
                                : qEnvironmentVariable("DISPLAY");
    return platform + QLatin1Char(' ') + display;
}

TSingleInstanceGuard::TSingleInstanceGuard(const QString &AIdentifier, QObject *AParent)
    : TSingleInstanceGuard(AIdentifier, CurrentDisplayName(), AParent)
{
}

TSingleInstanceGuard::TSingleInstanceGuard(const QString &AIdentifier, const QString &ADisplay,
                                           QObject *AParent)
    : QObject(AParent),
      FServerName(QDir(RuntimeFolder())
                      .filePath(QStringLiteral("vexa-%1-%2-%3")
                                    .arg(UserName(), AIdentifier, FileNamePart(ADisplay)))),
      FOuterLoopLevel(QThread::currentThread()->loopLevel())
{
}

TSingleInstanceGuard::~TSingleInstanceGuard()
{
    StopListening();
}

bool TSingleInstanceGuard::IsListening() const
{
    return FListening;
}

QByteArray TSingleInstanceGuard::EncodeParameters(const QStringList &AParameters)
{
    // Compact JSON escapes line ends inside texts, so the added one is the only one and marks the
    // end of the message: a single "a.fas" is sent as ["a.fas"] and a line end.
    return QJsonDocument(QJsonArray::fromStringList(AParameters)).toJson(QJsonDocument::Compact) +
           '\n';
}

bool TSingleInstanceGuard::DecodeParameters(const QByteArray &AMessage, QStringList &AParameters)
{
    // On false the list may already hold the texts before the bad element, so callers use it only
    // on true. An empty array is valid and gives an empty list.
    AParameters.clear();
    if (AMessage.size() > MaxMessageBytes || !AMessage.endsWith('\n'))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(AMessage.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isString())
            return false;
        AParameters << value.toString();
    }
    return true;
}

QString HandOverWaitingText(const QStringList &AFileNames)
{
    if (AFileNames.size() == 1)
        return QStringLiteral("VEXA is busy with a task or an open dialog, so %1, handed over by "
                              "another start of VEXA, opens when the task has ended and the "
                              "dialog is closed.")
            .arg(QDir::toNativeSeparators(AFileNames.first()));
    QString text = QStringLiteral("VEXA is busy with a task or an open dialog, so these %1 files, "
                                  "handed over by other starts of VEXA, open one after the other "
                                  "when the task has ended and the dialog is closed:")
                       .arg(AFileNames.size());
    for (const QString &file : AFileNames)
        text += QStringLiteral("\n") + QDir::toNativeSeparators(file);
    return text;
}

QStringList AbsoluteFileParameters(const QStringList &AParameters)
{
    QStringList parameters;
    // Existence is tested from this process's folder; options and names of missing files pass
    // through unchanged.
    for (const QString &parameter : AParameters)
        parameters << (QFileInfo::exists(parameter) ? QFileInfo(parameter).absoluteFilePath()
                                                    : parameter);
    return parameters;
}

TSingleInstanceGuard::TStart TSingleInstanceGuard::Start(const QStringList &AParameters,
                                                         int ATimeoutMs)
{
    FErrorText.clear();
    const QStringList parameters = AbsoluteFileParameters(AParameters);

    // Held from the look for a running copy until this one listens: a start at
    // the same moment waits here and then finds this copy. Without the lock
    // (a folder that cannot take it) the look goes on unguarded.
    QLockFile lock(FServerName + QStringLiteral(".lock"));
    // With 0 a lock is never taken for stale because of its age alone.
    lock.setStaleLockTime(0);
    lock.tryLock(ATimeoutMs);

    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(ATimeoutMs)) {
        // A listening copy is found, so the lock has done its work; other starts need not wait for
        // this exchange.
        if (lock.isLocked())
            lock.unlock();
        socket.write(EncodeParameters(parameters));
        QByteArray reply;
        // The reply may come in pieces, and each wait gets the full timeout anew. A timeout or a
        // closed connection ends the loop with whatever has arrived.
        if (socket.waitForBytesWritten(ATimeoutMs))
            while (!reply.contains('\n') && socket.waitForReadyRead(ATimeoutMs))
                reply += socket.readAll();
        if (reply == Acknowledgement)
            return TStart::HandedOver;
        FErrorText = QStringLiteral(
            "VEXA is already running but did not answer, so this copy runs on its own.");
        return TStart::Unreachable;
    }
    // Nobody listens: a socket file left by a program that ended abruptly goes.
    QLocalServer::removeServer(FServerName);
    FListenThread = new QThread(this);
    FListenThread->setObjectName(QStringLiteral("single-instance channel"));
    // Made without a parent, because Qt does not move an object that has one to another thread.
    FListener =
        new TInstanceListener(*this, [this](const QStringList &AReceived) { Queue(AReceived); });
    FListener->moveToThread(FListenThread);
    FListenThread->start();
    QString error;
    // Blocking makes it valid to capture the local error by reference and has FListening set
    // before it is read below. The thread must already be running, or this call would never
    // return.
    QMetaObject::invokeMethod(
        FListener, [this, &error] { FListening = FListener->Listen(FServerName, error); },
        Qt::BlockingQueuedConnection);
    // Failing to listen does not stop the program: the result is still First, and only ErrorText
    // and IsListening tell the difference.
    if (!FListening) {
        FErrorText =
            QStringLiteral(
                "VEXA could not watch for later starts of itself, so each start runs on its "
                "own: ") +
            error;
        StopListening();
    }
    // The lock is released on this return, after the attempt to listen has finished, so a waiting
    // start then finds the server.
    return TStart::First;
}

void TSingleInstanceGuard::StopListening()
{
    // Nothing to do before Start, after a hand-over, or when a failed Start has already cleaned
    // up.
    if (!FListenThread)
        return;
    // The listener and its sockets end in their own thread.
    TInstanceListener *listener = std::exchange(FListener, nullptr);
    // Needs the thread's event loop, so it comes before quit(). Once it returns no further message
    // can be received.
    QMetaObject::invokeMethod(
        listener, [listener] { delete listener; }, Qt::BlockingQueuedConnection);
    FListenThread->quit();
    FListenThread->wait();
    delete FListenThread;
    FListenThread = nullptr;
    FListening = false;
}

void TSingleInstanceGuard::Queue(const QStringList &AParameters)
{
    qInfo().noquote() << "VEXA: a later start handed over:" << AParameters.join(QLatin1Char(' '));
    // Each hand-over stays one element, so its parameters are never mixed with those of another
    // start.
    FPending << AParameters;
    // From the event loop, not from inside whatever queued it: the handler may
    // open dialogs.
    QMetaObject::invokeMethod(this, &TSingleInstanceGuard::Deliver, Qt::QueuedConnection);
}

bool TSingleInstanceGuard::Held() const
{
    // A guard made outside any event loop stores 0; the program's loop is level 1, and a dialog's
    // loop makes it 2, which is above 0 + 1 and holds the delivery.
    return TMainThreadTask::Running() ||
           QThread::currentThread()->loopLevel() > FOuterLoopLevel + 1 || (FHold && FHold());
}

void TSingleInstanceGuard::Deliver()
{
    // A handler that opens a dialog runs an event loop, which can call this again in the middle of
    // a delivery. The queue may also be empty, because one run takes all the hand-overs whose own
    // calls are still queued.
    if (FDelivering || FPending.isEmpty())
        return; // the handler that runs takes the rest when it returns
    if (Held()) {
        // Opened now, the file would replace the data under the task, or
        // free the window a dialog still works for.
        if (!FWaitTimer) {
            // Made once and reused; the guard gets no signal when a hold ends, so it has to look
            // again at intervals.
            FWaitTimer = new QTimer(this);
            FWaitTimer->setInterval(WaitRetryMs);
            connect(FWaitTimer, &QTimer::timeout, this, &TSingleInstanceGuard::Deliver);
        }
        if (!FWaitTimer->isActive())
            FWaitTimer->start();
        // Each hand-over that comes meanwhile is told, with those before it.
        if (FAnnounced != FPending.size()) {
            // Nothing leaves the queue while it is held, so a changed count means a new arrival:
            // with 2 told and 3 waiting, all three are listed. Retries by the timer find the count
            // equal and stay silent.
            FAnnounced = FPending.size();
            qInfo().noquote() << "VEXA: a hand-over waits for the running task to end:"
                              << FPending.last().join(QLatin1Char(' '));
            QStringList files;
            // A hand-over without parameters gives an empty text, so the list keeps one element
            // for each hand-over.
            for (const QStringList &parameters : FPending)
                files << parameters.value(0);
            emit HandOverWaiting(files);
        }
        return;
    }
    if (FWaitTimer)
        FWaitTimer->stop();
    // The next wait counts from nothing, so its first hand-over is announced even if the number
    // equals an earlier one.
    FAnnounced = 0;
    FDelivering = true;
    // Resets the flag on leaving the function, also by an exception; a flag left set would block
    // every later delivery.
    struct TDone
    {
        bool &Flag;
        ~TDone() { Flag = false; }
    } done{FDelivering};
    // Each hand-over is taken out before its handler runs, and those queued while a handler shows
    // a dialog are picked up by this same loop.
    while (!FPending.isEmpty())
        emit OtherInstance(FPending.takeFirst());
}
