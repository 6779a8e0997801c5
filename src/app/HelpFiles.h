#pragma once

#include "app/PrivateArchiveFiles.h"

#include <QString>

#include <functional>

inline constexpr const char *HelpArchiveName = "Private\\Help\\vexa_web_help.zip";
inline constexpr const char *HelpIndexName = "Private\\Help\\vexa_web_help\\index.htm";

// Unpacks the help site into the private folder when its index page is missing.
class THelpFilesManager : public TPrivateArchiveFilesManager
{
public:
    THelpFilesManager();
    bool CheckHelpFiles() { return CheckFiles(); }
};

// Runs the help files check once at start-up.
class TCheckHelpFilesThread : public TPrivateArchiveThread
{
    Q_OBJECT
public:
    explicit TCheckHelpFilesThread(QObject *AParent = nullptr);
    ~TCheckHelpFilesThread() override;
};

// The help-site page of a help-context number; "First_Time_User.htm" for
// every number below 2000 and every number without a page of its own.
QString MapHelpContextToTopic(int AHelpContext);

// The help index page with "#t=" and ATopic: what the help window opens for
// a topic (the index page shows the topic named after "#t=").
QString ContextHelpPath(const QString &ATopic);
// The address the help window loads for a local file: "file:///" and the
// path with forward slashes.
QString HelpPageAddress(const QString &APath);
// The address that shows ATopic in the help window; empty while the help
// pages are not unpacked yet.
QString HelpTopicAddress(const QString &ATopic);
// The manual for the user's own browser: the help site that ships with the
// program (its index page), which is there whatever the product site holds;
// the online manual's address while the help pages are not unpacked.
QString ManualAddress();

// The program's help window, which the main window registers: every window's
// help key and help command show their topic there.
using THelpTopicHandler = std::function<void(const QString &ATopic)>;
void SetHelpTopicHandler(THelpTopicHandler AHandler);
// Shows ATopic (a page of the help site) in the help window; false when no
// help window is registered.
bool ShowContextHelp(const QString &ATopic);
