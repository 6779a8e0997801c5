#pragma once

#include "divtime/wizard/SelectOutgroupTaxa.h"

#include <QDialog>
#include <functional>

class QListWidget;
class QPushButton;

// Splits taxon names into an outgroup and an ingroup: names moved between
// two lists, or read from a group file. One dialog serves every run.
class TSelectOutgroupTaxaDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSelectOutgroupTaxaDlg(QWidget *AParent = nullptr);

    void SetTaxa(const QStringList &ANames);
    const QStringList &OutgroupTaxa() const { return FSplit.OutgroupTaxa; }
    const QStringList &IngroupTaxa() const { return FSplit.IngroupTaxa; }

    void MoveLeftActionExecute();
    void MoveRightActionExecute();
    void ImportGroupsActionExecute();
    // Reads the group file AFileName (the import after its file dialog).
    void ImportGroupsFile(const QString &AFileName);
    // How the group file is chosen (empty: cancelled) and a failure shown; tests answer.
    std::function<QString()> AskGroupFile;
    std::function<void(const QString &)> ShowMessage;

    QListWidget *OutgroupListBox() const { return FOutgroup; }
    QListWidget *IngroupListBox() const { return FIngroup; }
    QPushButton *SaveBtn() const { return FSave; }
    QPushButton *CancelBtn() const { return FCancel; }

private:
    void SyncTaxaLists();
    std::vector<int> Selected(QListWidget *AList) const;

    TOutgroupTaxaSplit FSplit;
    QListWidget *FOutgroup = nullptr, *FIngroup = nullptr;
    QPushButton *FSave = nullptr, *FCancel = nullptr;
};
