#pragma once

#include <QDialog>

// Asks whether a new alignment holds DNA or protein: "&DNA" closes with Yes,
// "&Protein" with No, "&Cancel" (and Escape) with Cancel. The start-up makes
// one for the whole run; the alignment explorer's Create New shows it.
class TAlignmentDataTypeDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int ResultYes = 6;
    static constexpr int ResultNo = 7;
    static constexpr int ResultCancel = 2;

    explicit TAlignmentDataTypeDlg(QWidget *AParent = nullptr);
    // Withdraws itself when it is the installed one.
    ~TAlignmentDataTypeDlg() override;

    void reject() override { done(ResultCancel); }
};

// The dialog made at start-up (not owned); nullptr removes it.
void SetAlignmentDataTypeDlg(TAlignmentDataTypeDlg *ADialog);
TAlignmentDataTypeDlg *InstalledAlignmentDataTypeDlg();
// The question asked with the installed dialog, or without one with a dialog
// made for it alone: 0 DNA, 1 protein, -1 cancelled.
int AskAlignmentDataType(QWidget *AParent);
