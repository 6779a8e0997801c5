/*
 * Asks a web service whether a newer build exists and turns the answer into what the user sees. A
 * TUpdateThread takes the service address and the usage-data consent at creation; Execute checks
 * the opt-out file, sends the question as part of the URL and has ParseReply fill the public
 * fields. UpdateNoticeFor then chooses between a dialog, a no-updates note, a failure text and
 * silence. The fields have no lock, so they are read once the thread has finished; the service
 * address and the opt-out file have a mutex each.
 */
#include "app/UpdateThread.h"

#include "foundation/ErrorMessages.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaCustomIniFile.h"
#include "foundation/VexaVersion.h"
#include "foundation/WebText.h"
#include "foundation/YesNoSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

QMutex SettingMutex;
QString ServiceAddress = QStringLiteral("https://updates.vexa.example");

// Two checks may overlap (the user asks while the start-up check still
// runs); they take turns with the opt-out file.
QMutex OptOutFileMutex;

constexpr const char *SettingsSection = "settings";
constexpr const char *IgnoredBuildsSection = "builds_to_ignore";

// Callers hold OptOutFileMutex. Each call makes a new object that callers use as a temporary, so
// it is gone at the end of their statement, before their lock is released.
std::unique_ptr<TVexaIniFile> OpenOptOutFile()
{
    return std::make_unique<TVexaIniFile>(
        GetPrivateFile(QLatin1String(UpdateOptOutFileName), true));
}

// JSON numbers arrive as doubles, so only a whole number in the range of int is taken: 7 is
// stored, while 7.5 or 3000000000 leaves AField as it was. The range test must precede the cast,
// since casting an out-of-range double is undefined behaviour.
void ReadInt(const QJsonObject &AObject, const char *AKey, int &AField)
{
    const QJsonValue value = AObject.value(QLatin1String(AKey));
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    if (std::floor(number) == number && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max())
        AField = static_cast<int>(number);
}

void ReadBoolean(const QJsonObject &AObject, const char *AKey, bool &AField)
{
    const QJsonValue value = AObject.value(QLatin1String(AKey));
    if (value.isBool())
        AField = value.toBool();
}

void ReadText(const QJsonObject &AObject, const char *AKey, QString &AField)
{
    const QJsonValue value = AObject.value(QLatin1String(AKey));
    if (value.isString())
        AField = value.toString();
}

// The download address is opened in the user's browser, so it must be a web
// address, and an https service must not send the user to plain http.
bool IsAcceptableDownloadUrl(const QString &AUrl, const QString &ABaseAddress)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // An empty or relative address has no host and ends here, and so does one with a user name or
    // password in front of the host.
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") &&
           QUrl(ABaseAddress).scheme().toLower() != QLatin1String("https");
}

} // namespace

QString UpdateServiceAddress()
{
    QMutexLocker lock(&SettingMutex);
    return ServiceAddress;
}

void SetUpdateServiceAddress(const QString &AAddress)
{
    QMutexLocker lock(&SettingMutex);
    ServiceAddress = AAddress;
}

QString UpdateCheckRequestText(const QString &AGuid)
{
    // Members in this order, every value a string.
    const std::pair<const char *, QString> members[] = {
        {"build", QString::number(VexaBuildNumber)},
        {"name", UpdateCheckProductName()},
        {"os", UpdateCheckOsName()},
        {"major", QString::number(VexaMajorVersion)},
        {"minor", QString::number(VexaMinorVersion)},
        {"release", QString::number(VexaRelease)},
        {"interface", UpdateCheckInterfaceName()},
        {"guid", AGuid},
    };
    QString text = QStringLiteral("{");
    for (const auto &[key, value] : members) {
        if (text.size() > 1)
            text += QLatin1Char(',');
        // A one-member array gives the value's JSON string form with its escapes.
        const QByteArray quoted = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // Cuts off the array's brackets: ["abc"] becomes "abc", quotes included. The keys are
        // fixed plain words and need no escaping.
        text += QLatin1Char('"') + QLatin1String(key) + QStringLiteral("\":") +
                QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
    }
    text += QLatin1Char('}');
    return StripJsonWhitespace(text);
}

QString UpdateCheckUrl(const QString &ABaseAddress, const QString &AGuid)
{
    QString base = ABaseAddress;
    // The path added below begins with a slash, so the slashes at the end of the base go first; a
    // base ending in two loses both.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/index.php/check_update/") +
           EncodeUrlText(UpdateCheckRequestText(AGuid));
}

// Both settings are read here, at creation, so changing them later does not affect a check that
// already exists.
TUpdateThread::TUpdateThread(QObject *AParent)
    : TVexaThread(AParent), BaseAddress(UpdateServiceAddress()),
      SendInstallationGuid(UsageDataCollectionAllowed())
{
    Limits.TimeoutMs = 15000;
    Limits.DeadlineMs = 30000;
    Limits.MaxBytes = std::int64_t(1) << 20;
    Limits.IsCancelled = [this]() { return Terminated(); };
}

TUpdateThread::~TUpdateThread()
{
    // The wait has to be here and not in a base class: Execute uses members of this class, which
    // are destroyed before a base destructor runs.
    StopAndWait();
}

QString TUpdateThread::VersionText() const
{
    return QString::number(Major) + QLatin1Char('.') + QString::number(Minor) + QLatin1Char('.') +
           QString::number(Release);
}

bool TUpdateThread::AllUpdatesIgnored() const
{
    QMutexLocker lock(&OptOutFileMutex);
    return OpenOptOutFile()->ReadBool(QLatin1String(SettingsSection),
                                      QStringLiteral("ignore_all_updates"), false);
}

// Overwrites Ignored both ways, so a build that is not listed clears an earlier true. BuildCode
// must be filled first, as the build number is the key in the file.
bool TUpdateThread::IsBuildIgnored()
{
    QMutexLocker lock(&OptOutFileMutex);
    Ignored = OpenOptOutFile()->ReadBool(QLatin1String(IgnoredBuildsSection),
                                         QString::number(BuildCode), false);
    return Ignored;
}

bool TUpdateThread::IgnoreBuild()
{
    QMutexLocker lock(&OptOutFileMutex);
    OpenOptOutFile()->WriteString(QLatin1String(IgnoredBuildsSection), QString::number(BuildCode),
                                  QStringLiteral("1"));
    Ignored = true;
    return true;
}

void TUpdateThread::ParseReply(const QString &AText)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(AText.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw EVexaError(QStringLiteral("failed to parse JSON"));
    const QJsonObject reply = document.object();
    ReadInt(reply, "current_major", Major);
    ReadInt(reply, "current_minor", Minor);
    ReadInt(reply, "current_release", Release);
    ReadInt(reply, "current_build_code", BuildCode);
    ReadInt(reply, "version_id", VersionId);
    ReadBoolean(reply, "has_update", HasUpdate);
    ReadBoolean(reply, "has_new_version", HasNewVersion);
    ReadText(reply, "message", Message);
    ReadText(reply, "release_type", ReleaseType);
    // The address passes through a local, so one that is refused leaves Url unchanged.
    QString url;
    ReadText(reply, "url", url);
    if (IsAcceptableDownloadUrl(url, BaseAddress))
        Url = url;
    // Set last, once the fields are filled. An empty object {} also counts as parsed; on a new
    // thread HasUpdate and HasNewVersion then stay false, and a user who asked is told there is
    // nothing new.
    ReplyParsed = true;
}

void TUpdateThread::Execute()
{
    // Declared outside the try block because the handler below needs it to take the full URL out
    // of the message.
    QString request;
    try {
        Ignored = AllUpdatesIgnored();
        if (Ignored)
            return;
        // The installation's identifier goes only to a user who agreed to
        // share usage data; the service gets an empty one otherwise.
        if (SendInstallationGuid) {
            // Drops the first and last character, the braces: {ABC} becomes ABC. A text shorter
            // than two characters gives an empty identifier.
            const QString braced = GetInstallationGuid();
            Guid = braced.size() >= 2 ? braced.mid(1, braced.size() - 2) : QString();
        }
        request = UpdateCheckUrl(BaseAddress, Guid);
        const QString body = QString::fromUtf8(HttpGetBytes(request, Limits)).trimmed();
        if (body.isEmpty()) {
            FailureText = QStringLiteral("the update service sent an empty reply.");
            return;
        }
        ReplyText = body;
        try {
            ParseReply(body);
        } catch (const EVexaError &) {
            FailureText = QStringLiteral("the update service's reply could not be read.");
            return;
        }
        // Only now is BuildCode known, so the test for this one build cannot come earlier.
        IsBuildIgnored();
    } catch (const EVexaError &e) {
        // If reading the opt-out file failed, request is still empty, and QString::replace with an
        // empty search text would insert the address around every character, hence the test below.
        FailureText = e.message();
        // The request spells out the build and the installation's identifier:
        // the user is told the service's address only.
        if (!request.isEmpty())
            FailureText.replace(request, BaseAddress);
        if (FailureText.isEmpty())
            FailureText = QStringLiteral("the update service could not be reached.");
    }
}

TUpdateNotice UpdateNoticeFor(const TUpdateThread &AThread, bool AUserAsked)
{
    TUpdateNotice notice;
    // An empty notice means show nothing; an ignored check gives that even when the user asked.
    if (AThread.Ignored)
        return notice;
    if (AThread.ReplyParsed && (AThread.HasUpdate || AThread.HasNewVersion)) {
        notice.ShowDialog = true;
        // A new version takes precedence when both flags are set. For 2.1.3 and beta the header
        // reads "A new version (2.1.3 beta) of VEXA is now available", otherwise "Update 2.1.3
        // (beta) is now available".
        if (AThread.HasNewVersion)
            notice.Header = QStringLiteral("A new version (") + AThread.VersionText() +
                            QLatin1Char(' ') + AThread.ReleaseType +
                            QStringLiteral(") of VEXA is now available");
        else
            notice.Header = QStringLiteral("Update ") + AThread.VersionText() +
                            QStringLiteral(" (") + AThread.ReleaseType +
                            QStringLiteral(") is now available");
        const QString indent = QStringLiteral("   ");
        notice.Lines = {
            indent + QStringLiteral("It can be downloaded at: "),
            indent + QLatin1Char('\t') + AThread.Url,
            indent + QStringLiteral("using your web browser or by clicking the button below."),
            indent + QLatin1Char(' '),
            indent + QStringLiteral("Notes:"),
            indent + AThread.Message};
        notice.DownloadUrl = AThread.Url;
        return notice;
    }
    if (!AUserAsked)
        return notice;
    // Only an answer from the service can say that there is nothing new.
    if (AThread.ReplyParsed)
        notice.ShowNoUpdates = true;
    else
        notice.FailureText = QStringLiteral("VEXA could not check for updates: ") +
                             (AThread.FailureText.isEmpty()
                                  ? QStringLiteral("no answer came from the update service.")
                                  : AThread.FailureText);
    return notice;
}
