#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QThread;
class QTimer;
class TInstanceListener;

// Parameters that name existing files, made absolute: the program and a
// running copy it hands them to may work in other folders than the shell.
QStringList AbsoluteFileParameters(const QStringList &AParameters);

// What the user is told when files handed over wait for a running task: each of them.
QString HandOverWaitingText(const QStringList &AFileNames);

// One running VEXA per user and display: a second start hands its command line
// to the first and ends. The channel is a local socket in the user's runtime
// folder that only the same user may open; what arrives is a short list of
// texts, checked for size and form, and only ever used as file names to open.
// A lock file makes the look for a running copy and the start of listening one
// step, so of two starts at the same moment exactly one serves. The channel is
// served on a thread of its own, so a later start has its answer at once even
// while the main thread reads a large file or runs a task.
class TSingleInstanceGuard : public QObject
{
    Q_OBJECT
public:
    enum class TStart
    {
        First,       // no other instance: this one listens for later starts
        HandedOver,  // another instance took the parameters; this one ends
        Unreachable, // another instance exists but did not answer; this one runs on its own
    };

    static constexpr const char *DefaultIdentifier = "A0000B39-6F7D-4A5A-95D4-47B44B658854";
    static constexpr int MaxMessageBytes = 64 * 1024;

    // ADisplay tells apart the copies that serve different displays of one
    // user; CurrentDisplayName() when not given.
    explicit TSingleInstanceGuard(const QString &AIdentifier, QObject *AParent = nullptr);
    TSingleInstanceGuard(const QString &AIdentifier, const QString &ADisplay,
                         QObject *AParent = nullptr);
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

    // The display this program shows its windows on: the platform and its
    // display name (DISPLAY, WAYLAND_DISPLAY).
    static QString CurrentDisplayName();

    // What else holds a hand-over back (a modal dialog, a running analysis):
    // the window knows; checked at each delivery, like a main-thread task.
    void SetHoldCheck(std::function<bool()> AHold) { FHold = std::move(AHold); }

    // How often a hand-over that waits for a main-thread task looks again.
    static constexpr int WaitRetryMs = 250;
    // Hand-overs taken but not yet delivered.
    int PendingCount() const { return int(FPending.size()); }

signals:
    // A later start's parameters, delivered in the main thread after the
    // socket's read has returned, one hand-over at a time: a handler may ask
    // the user questions, and hand-overs that come meanwhile wait their turn.
    // While a main-thread task runs (TMainThreadTask), an event loop runs
    // inside the program's own (a dialog, a menu) or the hold check says so,
    // none is delivered.
    void OtherInstance(const QStringList &AParameters);
    // A hand-over came while it is held back (a task, a dialog): it is
    // delivered once nothing holds it any more. AFileNames: the file (first
    // parameter) of every hand-over waiting, in the order they came.
    void HandOverWaiting(const QStringList &AFileNames);

private:
    void Queue(const QStringList &AParameters);
    void Deliver();
    void StopListening();
    bool Held() const;

    QString FServerName;
    QString FErrorText;
    QThread *FListenThread = nullptr;
    TInstanceListener *FListener = nullptr;
    bool FListening = false;
    QTimer *FWaitTimer = nullptr;
    QList<QStringList> FPending;
    // How many of the waiting hand-overs HandOverWaiting has told.
    qsizetype FAnnounced = 0;
    bool FDelivering = false;
    std::function<bool()> FHold;
    // The event loops running when the guard was made: the program's own
    // loop runs one deeper, and anything deeper is a dialog or a menu.
    int FOuterLoopLevel = 0;
};
