/*
 * Runs a modal Qt dialog that picks one existing file and hands back its path. Each call builds a
 * fresh dialog from its arguments, and an empty string means the user cancelled.
 */
#include "divtime/ui/TreeFileDialog.h"

#include "foundation/FileKinds.h"

#include <QFileDialog>

TTreeFileDialog::TTreeFileDialog(QWidget *AParent) : FParent(AParent) {}

QString TTreeFileDialog::GetOpenFileName(const QString &ATitle, const QString &ADefaultExt,
                                         const QString &AFilter, int AFilterIndex,
                                         const QString &AStartFolder)
{
    QFileDialog dialog(FParent, ATitle, AStartFolder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(ADefaultExt.toLower());
    const QStringList filters = QtFileDialogFilters(AFilter);
    dialog.setNameFilters(filters);
    // An index outside the list, such as 3 with three filters, is skipped rather than read past
    // the end.
    if (AFilterIndex >= 0 && AFilterIndex < filters.size())
        dialog.selectNameFilter(filters[AFilterIndex]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
