#pragma once

#include "app/PrivateArchiveFiles.h"

inline constexpr const char *WebDialogArchiveName = "Private\\OptionsDialogs\\vexa_web_dialogs.zip";
inline constexpr const char *WebDialogMarkerName =
    "Private\\OptionsDialogs\\vexa_web_dialogs\\seqdata_export.html";

// Unpacks the HTML option pages into the private folder when they are missing.
class TWebDialogFilesManager : public TPrivateArchiveFilesManager
{
public:
    TWebDialogFilesManager();
    bool CheckWebDialogFiles() { return CheckFiles(); }
};

// Runs the option-page check once at start-up.
class TWebDialogFilesThread : public TPrivateArchiveThread
{
    Q_OBJECT
public:
    explicit TWebDialogFilesThread(QObject *AParent = nullptr);
    ~TWebDialogFilesThread() override;
};
