/*
 * Passes what the end of an evolutionary-probability run asks and shows to the program's windows,
 * keeping no state of its own.
 */
#include "likelihood/output/ui/EpOutputWindows.h"

#include "datafiles/DataOpenHooks.h"
#include "foundation/ErrorMessages.h"
#include "results/ui/WriteOutputDlg.h"

#include <QDesktopServices>
#include <QUrl>

TExportType TEpOutputWindows::PromptUserForOutputFormat(QString &AFileName)
{
    // The leading :: picks the global function; without it the name would find this method, whose
    // parameter list does not fit.
    return ::PromptUserForOutputFormat(AFileName, true, EXNoChoice);
}

void TEpOutputWindows::OpenStringsInTextEditor(const QStringList &ALines, const QString &ATitle)
{
    if (ITextEditorWindow *editor = DataOpenHooks().TextEditor)
        editor->OpenStringsInTextEditor(ALines, ATitle);
    else
        ShowError(
            QStringLiteral("No text editor is available to show the evolutionary probabilities."));
}

void TEpOutputWindows::OpenFile(const QString &AFileName)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
}

void TEpOutputWindows::ShowError(const QString &AMessage)
{
    MessageSink().ShowError(AMessage, 0);
}
