#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// "VEXA Web Tools Manager": the web tools the program reaches, a description
// of the selected one, and marks of which the user counts as installed. The
// marks live in this window only; nothing is stored or downloaded.
class TThirdPartyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TThirdPartyForm(QWidget *AParent = nullptr);

    // The grid's text as rows and columns count with the title row 0 and the
    // 1-pixel column 0: the Select column reads "1" or "0".
    QString Cell(int ACol, int ARow) const;
    void SetChecked(int ARow, bool AChecked);
    void StringGrid1CellSelected(int ACol, int ARow);
    void InstallButtonClick();
    void UninstallButtonClick();

    QTableWidget *StringGrid1() const { return FGrid; }
    QPlainTextEdit *Memo1() const { return FMemo; }
    QPushButton *InstallButton() const { return FInstall; }
    QPushButton *UninstallButton() const { return FUninstall; }

    static QString SlacDescription();
    static QString DatreeDescription();

private:
    QTableWidget *FGrid = nullptr;
    QPlainTextEdit *FMemo = nullptr;
    QPushButton *FInstall = nullptr;
    QPushButton *FUninstall = nullptr;
};
