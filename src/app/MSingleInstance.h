#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running VEXA per user: a second start hands its command line to the
// first and ends. The channel is a local socket in the user's runtime folder
// that only the same user may open; what arrives is a short list of texts,
// checked for size and form, and only ever used as file names to open.
class TSingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum class TStart {
        First,       // no other instance: this one listens for later starts
        HandedOver,  // another instance took the parameters; this one ends
        Unreachable, // another instance exists but did not answer; this one runs on its own
    };

    static constexpr const char *DefaultIdentifier = "A0000B39-6F7D-4A5A-95D4-47B44B658854";
    static constexpr int MaxMessageBytes = 64 * 1024;

    explicit TSingleInstanceGuard(const QString &AIdentifier, QObject *AParent = nullptr);
    ~TSingleInstanceGuard() override;

    // Relative file names in AParameters are made absolute first, since the
    // running instance has a folder of its own.
    TStart Start(const QStringList &AParameters, int ATimeoutMs = 3000);
    // Why the hand-over or the listening failed; empty when all went well.
    const QString &ErrorText() const { return FErrorText; }
    bool IsListening() const;
    QString ServerName() const { return FServerName; }

    // The bytes sent for a parameter list, and the list read back from them
    // (false for anything that is not such a message).
    static QByteArray EncodeParameters(const QStringList &AParameters);
    static bool DecodeParameters(const QByteArray &AMessage, QStringList &AParameters);

signals:
    // A later start's parameters, delivered in the main thread.
    void OtherInstance(const QStringList &AParameters);

private:
    void Accept();

    QString FServerName;
    QString FErrorText;
    QLocalServer *FServer = nullptr;
};
