#include "foundation/ui/SaveFileDialog.h"

#include "foundation/FileKinds.h"
#include "foundation/PrivateFolder.h"
#include "foundation/VexaWindowInfo.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Where the user last saved: one place for the whole run, as users expect of
// a desktop program whatever window they save from. Main thread only.
QString &LastSaveFolder()
{
    static QString folder;
    return folder;
}

QString WithTrailingSlash(const QString &AFolder)
{
    return AFolder.endsWith(QLatin1Char('/')) ? AFolder : AFolder + QLatin1Char('/');
}

bool IsFolderName(const QString &AStart)
{
    return AStart.endsWith(QLatin1Char('/')) || QFileInfo(AStart).isDir();
}

// The folder a dialog started at AStart shows.
QString StartFolder(const QString &AStart)
{
    return IsFolderName(AStart) ? AStart : QFileInfo(AStart).absolutePath();
}

// AFileName, whose folder the next save starts in.
QString Remembered(const QString &AFileName)
{
    LastSaveFolder() = QFileInfo(AFileName).absolutePath();
    return AFileName;
}

} // namespace

QString SaveStartFolder()
{
    if (!LastSaveFolder().isEmpty() && QFileInfo(LastSaveFolder()).isDir())
        return WithTrailingSlash(LastSaveFolder());
    const QString data = GetActiveDataFileName();
    if (!data.isEmpty()) {
        const QFileInfo info(data);
        if (info.isAbsolute() && QFileInfo(info.absolutePath()).isDir())
            return WithTrailingSlash(info.absolutePath());
    }
    return WithTrailingSlash(GetMyDocumentsFolder());
}

void SetLastSaveFolder(const QString &AFolder)
{
    LastSaveFolder() = AFolder;
}

QString AbsoluteSaveName(const QString &AProposed)
{
    if (AProposed.isEmpty())
        return SaveStartFolder();
    const QFileInfo proposed(AProposed);
    if (!proposed.isAbsolute())
        return SaveStartFolder() + AProposed;
    // A folder that has gone (the temporary one of data handed to an
    // analysis, say) is no place to start: the name goes to the usual one.
    if (!QFileInfo(IsFolderName(AProposed) ? AProposed : proposed.absolutePath()).isDir())
        return SaveStartFolder() + (IsFolderName(AProposed) ? QString() : proposed.fileName());
    return AProposed;
}

QString SettleSaveFileName(const TSaveFileRequest &ARequest, const QString &ATyped)
{
    return SavedFileName(ATyped, ARequest.Extensions);
}

QString OverwriteQuestionText(const TSaveFileRequest &ARequest, const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    if (ARequest.OverwriteQuestion.isEmpty())
        return name + QStringLiteral(" already exists.\nDo you want to replace it?");
    return NamingTheFile(ARequest.OverwriteQuestion, AFileName);
}

QString NamingTheFile(const QString &AQuestion, const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    if (AQuestion.contains(QLatin1String("%1")))
        return QString(AQuestion).replace(QLatin1String("%1"), name);
    return AQuestion + QStringLiteral("\n\n") + name;
}

QString AskSaveFileName(const TSaveFileRequest &ARequest,
                        const std::function<QString(const QString &AStart)> &ARunDialog)
{
    QString start = AbsoluteSaveName(ARequest.Proposed);
    for (;;) {
        QString typed = ARunDialog(start);
        // A name typed without a folder goes where the dialog was.
        if (!typed.isEmpty() && !QFileInfo(typed).isAbsolute())
            typed = QDir(StartFolder(start)).filePath(typed);
        const QString file = SettleSaveFileName(ARequest, typed);
        if (file.isEmpty())
            return file;
        if (!ARequest.AskOverwrite || !QFileInfo::exists(file))
            return Remembered(file);
        const QString question = OverwriteQuestionText(ARequest, file);
        const TQuestionAnswer answer =
            ARequest.OverwriteCaption.isEmpty()
                ? UserQuestions().AskYesNo(question)
                : UserQuestions().AskYesNoCaptioned(question, ARequest.OverwriteCaption);
        if (answer == TQuestionAnswer::Yes)
            return Remembered(file);
        if (answer != TQuestionAnswer::No)
            return QString();
        // No: the dialog again, at the file it would have replaced.
        start = file;
    }
}

QString AskSaveFileName(QWidget *AParent, const TSaveFileRequest &ARequest)
{
    return AskSaveFileName(ARequest, [&](const QString &AStart) {
        QFileDialog dialog(AParent, ARequest.Caption, QString(), ARequest.Filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The question is ours, about the file that will be written.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.setDirectory(StartFolder(AStart));
        if (!IsFolderName(AStart))
            dialog.selectFile(QFileInfo(AStart).fileName());
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    });
}
