#pragma once

#include "explorers/editors/ui/TextSearchDialog.h"

// "Replace text": the search dialog with a replacement text and its history.
class TTextReplaceDialog : public TTextSearchDialog
{
    Q_OBJECT
public:
    explicit TTextReplaceDialog(QWidget *AParent = nullptr);

    QString ReplaceWith() const;
    void SetReplaceWith(const QString &AValue);
    QString ReplaceHistory() const;
    void SetReplaceHistory(const QString &AValue);

    QComboBox *cbReplaceText = nullptr;

protected:
    void FormCloseQuery() override;
};
