#include "foundation/ui/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>

QString SettleSaveFileName(const TSaveFileRequest &ARequest, const QString &ATyped)
{
    if (ATyped.isEmpty() || !ARequest.FinalName)
        return ATyped;
    return ARequest.FinalName(ATyped);
}

QString OverwriteQuestionText(const TSaveFileRequest &ARequest, const QString &AFileName)
{
    const QString name = QFileInfo(AFileName).fileName();
    if (ARequest.OverwriteQuestion.isEmpty())
        return name + QStringLiteral(" already exists.\nDo you want to replace it?");
    return QString(ARequest.OverwriteQuestion).replace(QLatin1String("%1"), name);
}

QString AskSaveFileName(const TSaveFileRequest &ARequest,
                        const std::function<QString(const QString &AStart)> &ARunDialog)
{
    QString start = ARequest.Proposed;
    for (;;) {
        const QString file = SettleSaveFileName(ARequest, ARunDialog(start));
        if (file.isEmpty() || !ARequest.AskOverwrite || !QFileInfo::exists(file))
            return file;
        const QString question = OverwriteQuestionText(ARequest, file);
        const TQuestionAnswer answer =
            ARequest.OverwriteCaption.isEmpty()
                ? UserQuestions().AskYesNo(question)
                : UserQuestions().AskYesNoCaptioned(question, ARequest.OverwriteCaption);
        if (answer == TQuestionAnswer::Yes)
            return file;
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
        const QFileInfo start(AStart);
        if (!AStart.isEmpty() && (AStart.endsWith(QLatin1Char('/')) || start.isDir()))
            dialog.setDirectory(AStart);
        else if (!AStart.isEmpty()) {
            if (AStart.contains(QLatin1Char('/')))
                dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    });
}
