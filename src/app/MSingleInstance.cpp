/*
 * Lets the first copy of the program listen on a local socket named for the user, and later copies
 * hand their parameters to it. Start tries to connect before it listens, and its result says which
 * role this copy has. A message is one line of JSON; Accept gathers bytes until the newline,
 * answers ok and emits OtherInstance, while Start in the sending copy waits for that answer.
 */
#include "app/MSingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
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

} // namespace

TSingleInstanceGuard::TSingleInstanceGuard(const QString &AIdentifier, QObject *AParent)
    : QObject(AParent),
      FServerName(QDir(RuntimeFolder()).filePath(QStringLiteral("vexa-%1-%2").arg(UserName(), AIdentifier)))
{
}

TSingleInstanceGuard::~TSingleInstanceGuard() = default;

bool TSingleInstanceGuard::IsListening() const
{
    return FServer && FServer->isListening();
}

QByteArray TSingleInstanceGuard::EncodeParameters(const QStringList &AParameters)
{
    // Compact JSON has no raw line breaks, since one inside a parameter is escaped, so the newline
    // can mark the end of the message.
    return QJsonDocument(QJsonArray::fromStringList(AParameters)).toJson(QJsonDocument::Compact) + '\n';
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
    // A non-string element fails the whole message, though strings before it are already in
    // AParameters, so use the list only on true.
    for (const QJsonValue &value : doc.array()) {
        if (!value.isString())
            return false;
        AParameters << value.toString();
    }
    return true;
}

TSingleInstanceGuard::TStart TSingleInstanceGuard::Start(const QStringList &AParameters, int ATimeoutMs)
{
    FErrorText.clear();
    QStringList parameters;
    // Existing files go out as absolute paths because the running copy may have another working
    // folder; anything else is sent unchanged.
    for (const QString &parameter : AParameters)
        parameters << (QFileInfo::exists(parameter) ? QFileInfo(parameter).absoluteFilePath() : parameter);

    QLocalSocket socket;
    socket.connectToServer(FServerName);
    // Only a failed connection leads on to removeServer; doing that first would take the socket
    // name from a running copy.
    if (socket.waitForConnected(ATimeoutMs)) {
        socket.write(EncodeParameters(parameters));
        // The reply may come in pieces, and each wait gets the full timeout afresh.
        QByteArray reply;
        if (socket.waitForBytesWritten(ATimeoutMs))
            while (!reply.contains('\n') && socket.waitForReadyRead(ATimeoutMs))
                reply += socket.readAll();
        if (reply == Acknowledgement)
            return TStart::HandedOver;
        FErrorText = QStringLiteral("VEXA is already running but did not answer, so this copy runs on its own.");
        return TStart::Unreachable;
    }
    // Nobody listens: a socket file left by a program that ended abruptly goes.
    QLocalServer::removeServer(FServerName);
    FServer = new QLocalServer(this);
    FServer->setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer->listen(FServerName)) {
        FErrorText = QStringLiteral("VEXA could not watch for later starts of itself, so each start runs on its "
                                    "own: ") + FServer->errorString();
        delete FServer;
        FServer = nullptr;
        // Still First, but with FErrorText set and IsListening false.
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
        // Shared by the handler's calls, so a message split over several readyRead signals is
        // joined.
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
            // Closes only after the pending answer is written, which abort would discard.
            socket->disconnectFromServer();
            if (ok)
                emit OtherInstance(parameters);
        });
    }
}
