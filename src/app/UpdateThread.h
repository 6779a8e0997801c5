#pragma once

#include "foundation/HttpDownload.h"
#include "foundation/VexaThread.h"

#include <QString>
#include <QStringList>

inline constexpr const char *UpdateOptOutFileName = "Private\\Ini\\ignore_updates.ini";

// The update service's base address, a setting of the program.
QString UpdateServiceAddress();
void SetUpdateServiceAddress(const QString &AAddress);

// The question sent to the update service: a JSON object of this copy's
// build, name, operating system, version, interface and AGuid, without any
// white space.
QString UpdateCheckRequestText(const QString &AGuid);
// ABaseAddress + "/index.php/check_update/" + the URL-encoded question.
QString UpdateCheckUrl(const QString &ABaseAddress, const QString &AGuid);

// Asks the update service once whether a newer build exists. The thread only
// collects the answer; its starter reads the fields after it has finished (in
// a slot of finished(), which then frees the thread with deleteLater()) and
// decides what to show (UpdateNoticeFor). Every failure (no network, an HTTP
// error, a slow or silent server, a reply that is not a JSON object) ends the
// check with ReplyParsed false and FailureText saying why; the start-up check
// stays quiet about it, a check the user asked for says it failed.
class TUpdateThread : public TVexaThread
{
    Q_OBJECT
public:
    explicit TUpdateThread(QObject *AParent = nullptr);
    // A check still waiting for the service is cancelled and waited for.
    ~TUpdateThread() override;

    // Major.Minor.Release.
    QString VersionText() const;
    // Whether BuildCode is on the ignore list; stored in Ignored.
    bool IsBuildIgnored();
    // Puts BuildCode on the ignore list and sets Ignored.
    bool IgnoreBuild();
    // Fills the fields from a reply text; raises "failed to parse JSON" when
    // it is not a JSON object. Members that are missing or of another type
    // leave their fields unchanged.
    void ParseReply(const QString &AText);

    // What the check found.
    bool Ignored = false;
    QString Guid;
    QString ReplyText;
    bool ReplyParsed = false;
    int Major = -1;
    int Minor = -1;
    int Release = -1;
    int BuildCode = -1;
    bool HasUpdate = false;
    bool HasNewVersion = false;
    QString Message;
    QString Url; // only an http(s) address, never less safe than the service's
    QString ReleaseType;
    int VersionId = -1;
    // Why the check ended without an answer, in words for the user.
    QString FailureText;

    // How the check runs, set before it starts.
    QString BaseAddress;       // UpdateServiceAddress() at creation
    bool SendInstallationGuid; // the usage-data consent at creation
    THttpGetLimits Limits;

protected:
    void Execute() override;

private:
    bool AllUpdatesIgnored() const;
};

// What the main window shows when a check has finished.
struct TUpdateNotice
{
    bool ShowDialog = false;    // the update dialog with Header and Lines
    bool ShowNoUpdates = false; // "No updates are available at this time"
    // When the user asked and the check never got an answer: why, for the user.
    QString FailureText;
    QString Header;
    QStringList Lines;
    QString DownloadUrl;
};
TUpdateNotice UpdateNoticeFor(const TUpdateThread &AThread, bool AUserAsked);
