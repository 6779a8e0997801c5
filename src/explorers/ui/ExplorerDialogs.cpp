#include "explorers/ui/ExplorerDialogs.h"

#include "foundation/FileKinds.h"

#include <QFileDialog>

QString AskDataSessionFileName(QWidget *AParent, const QString &AFolder, const QString &AName)
{
    QFileDialog dialog(AParent,
                       QStringLiteral("Please Choose a name for your Vexa Data Session file"),
                       AFolder, DataSessionFileFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.selectFile(AName.isEmpty() ? QStringLiteral("*.vdsx") : AName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
