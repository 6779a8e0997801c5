#pragma once

#include "likelihood/output/EpOutput.h"

// The program's own windows for the end of an evolutionary-probability run:
// the output-options dialog, the text editor, the system's default
// application and the error box.
class TEpOutputWindows : public IEpOutputUser
{
public:
    TExportType PromptUserForOutputFormat(QString &AFileName) override;
    void OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle) override;
    void OpenFile(const QString &AFileName) override;
    void ShowError(const QString &AMessage) override;
};
