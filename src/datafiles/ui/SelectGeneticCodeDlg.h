#pragma once

#include <QDialog>

class QButtonGroup;
class TGeneticCodeChoice;

// Lists the genetic codes of the code-table file and lets the user pick one.
// It shows and changes a TGeneticCodeChoice, which also looks codes up by
// name without a window.
class TSelectGeneticCodeDlg : public QDialog
{
    Q_OBJECT
public:
    // AChoice (not owned) must outlive the dialog; its selection is shown
    // and changes with the user's pick.
    explicit TSelectGeneticCodeDlg(TGeneticCodeChoice &AChoice, QWidget *AParent = nullptr);

    QString GetCodeTable() const;
    QString GetCodeTableName() const;
    // Raises "Code Table : <name> was not found." for a name not in the file.
    void SetCodeTableName(const QString &AName);

    QButtonGroup *NamesLBx = nullptr;

public slots:
    // The dialog's help topic, from the Help button and from the help key.
    void HelpBtnClick();
    void FormHelp();

private:
    void ShowSelection();
    TGeneticCodeChoice &FChoice;
};
