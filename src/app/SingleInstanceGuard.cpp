#include "app/SingleInstanceGuard.h"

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
#include <QTimer>

#include <memory>

#include <unistd.h>

namespace {

const QByteArray Acknowledgement = QByteArrayLiteral("ok\n");

QString RuntimeFolder()
{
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
    QString part;
    for (const QChar c : AText)
        part += (c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('.') ||
                        c == QLatin1Char('-')
                    ? c
                    : QLatin1Char('_');
    return part;
}

} // namespace

QString TSingleInstanceGuard::CurrentDisplayName()
{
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
                                    .arg(UserName(), AIdentifier, FileNamePart(ADisplay))))
{
}

TSingleInstanceGuard::~TSingleInstanceGuard() = default;

bool TSingleInstanceGuard::IsListening() const
{
    return FServer && FServer->isListening();
}

QByteArray TSingleInstanceGuard::EncodeParameters(const QStringList &AParameters)
{
    return QJsonDocument(QJsonArray::fromStringList(AParameters)).toJson(QJsonDocument::Compact) +
           '\n';
}

bool TSingleInstanceGuard::DecodeParameters(const QByteArray &AMessage, QStringList &AParameters)
{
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

QStringList AbsoluteFileParameters(const QStringList &AParameters)
{
    QStringList parameters;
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
    lock.setStaleLockTime(0);
    lock.tryLock(ATimeoutMs);

    QLocalSocket socket;
    socket.connectToServer(FServerName);
    if (socket.waitForConnected(ATimeoutMs)) {
        if (lock.isLocked())
            lock.unlock();
        socket.write(EncodeParameters(parameters));
        QByteArray reply;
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
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FServerName)) {
        FErrorText =
            QStringLiteral(
                "VEXA could not watch for later starts of itself, so each start runs on its "
                "own: ") +
            FServer->errorString();
        delete FServer;
        FServer = nullptr;
        return TStart::First;
    }
    connect(FServer, &QLocalServer::newConnection, this, &TSingleInstanceGuard::Accept);
    return TStart::First;
}

void TSingleInstanceGuard::Accept()
{
    while (QLocalSocket *socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > MaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!buffer->contains('\n'))
                return;
            QStringList parameters;
            const bool ok = DecodeParameters(buffer->left(buffer->indexOf('\n') + 1), parameters);
            buffer->clear();
            if (ok)
                socket->write(Acknowledgement);
            socket->disconnectFromServer();
            if (ok)
                Queue(parameters);
        });
    }
}

void TSingleInstanceGuard::Queue(const QStringList &AParameters)
{
    qInfo().noquote() << "VEXA: a later start handed over:" << AParameters.join(QLatin1Char(' '));
    FPending << AParameters;
    // Not from inside the socket's read: the handler may open dialogs, whose
    // event loop would tear the socket down under the read that called it.
    QMetaObject::invokeMethod(this, &TSingleInstanceGuard::Deliver, Qt::QueuedConnection);
}

void TSingleInstanceGuard::Deliver()
{
    if (FDelivering)
        return; // the handler that runs takes the rest when it returns
    FDelivering = true;
    struct TDone
    {
        bool &Flag;
        ~TDone() { Flag = false; }
    } done{FDelivering};
    while (!FPending.isEmpty())
        emit OtherInstance(FPending.takeFirst());
}
