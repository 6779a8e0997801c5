#pragma once

#include <QDialog>

class QLineEdit;
class QRadioButton;
class TTreeCustomControl;

// The explorer's taxon search.
class TFindDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TFindDlg(QWidget *AParent = nullptr);
    // The tree to search; set before each showing, not owned.
    TTreeCustomControl *Tree = nullptr;
    QString LastSearch;
    // The same text again (in any letter case) moves on to the next match;
    // a new text starts over.
    void Search(const QString &AText);
    void DoSearchClick();
    QLineEdit *SearchBox() const { return FText; }
    QRadioButton *ContainsButton() const { return FContains; }

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    QLineEdit *FText = nullptr;
    QRadioButton *FContains = nullptr, *FStartsWith = nullptr;
};
