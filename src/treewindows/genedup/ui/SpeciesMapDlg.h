#pragma once

#include "treewindows/genedup/SpeciesMap.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class TCleanSpNamesDlg;

// The taxa-to-species mapping window: taxon names on the left (read-only),
// species names on the right, with import and export of map files, copy,
// paste, copying taxa into the species column, a find box and the cleaning
// window. The caller fills it with SetTaxaNames, runs it modally (Accepted
// after Save) and reads GetSpeciesMap.
class TSpeciesMapDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TSpeciesMapDlg(QWidget *AParent = nullptr);
    ~TSpeciesMapDlg() override;

    void SetTaxaNames(const QStringList &ANames);
    QStringList GetSpeciesMap() const { return FModel.GetSpeciesMap(); }
    TSpeciesMapModel &Model() { return FModel; }
    QTableWidget *Grid() const { return FGrid; }
    QLineEdit *FindBox() const { return FFind; }
    TCleanSpNamesDlg *CleanDlg() const { return FCleanDlg; }

    void ImportExecute();
    void ExportExecute();
    void SaveExecute();
    void CopyExecute();
    void PasteExecute();
    void SelectAllExecute();
    void CopyAllTaxaExecute();
    void CopySelectedTaxaExecute();
    void SearchExecute(bool AUp);
    // Help Contents and F1: the gene-duplication page, which tells of the species map.
    static constexpr int HelpContext = 3094;
    void HelpContentsExecute();
    void CleanSpeciesNamesExecute();
    void ApplyCleaning();
    void RevertCleaning();
    void CleaningDone();
    // The grid again from the model.
    void RefreshGrid();

    // How files are asked for and questions put; tests answer. AskFile gets
    // the title and whether it is a save; empty is a cancel. Ask gets the
    // text and the button captions and gives the index of the one chosen
    // (-1 for none).
    std::function<QString(const QString &, bool)> AskFile;
    std::function<int(const QString &, const QStringList &)> Ask;
    std::function<void(const QString &)> ShowMessage;

protected:
    void resizeEvent(QResizeEvent *AEvent) override;
    // The find box: entering it shows its text plainly and selects it after
    // the leading blank, as does a click on it.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TGridRect Selection() const;
    void SelectCell(int ACol, int ARow);
    int AskButtons(const QString &AText, const QStringList &AButtons);
    void Say(const QString &AText);
    void SelectFindTerm();

    TSpeciesMapModel FModel;
    QTableWidget *FGrid = nullptr;
    QLineEdit *FFind = nullptr;
    TCleanSpNamesDlg *FCleanDlg = nullptr;
    bool FFilling = false;
};

// The cleaning window: which words to drop from the chosen species names.
class TCleanSpNamesDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TCleanSpNamesDlg(QWidget *AParent = nullptr);

    TCleanOptions Options() const;
    void SetOptions(const TCleanOptions &AOptions);
    // The options' refusal shown and its box focused; true when usable.
    bool CheckOptions(const std::function<void(const QString &)> &AShow);

    std::function<void()> OnApply, OnRevert, OnDone;

protected:
    void closeEvent(QCloseEvent *AEvent) override;

private:
    QCheckBox *FMaxTokens = nullptr, *FNumbers = nullptr, *FNonAlnum = nullptr, *FText = nullptr,
              *FRegex = nullptr;
    QLineEdit *FMaxTokensEdit = nullptr, *FTextEdit = nullptr, *FRegexEdit = nullptr;
};
