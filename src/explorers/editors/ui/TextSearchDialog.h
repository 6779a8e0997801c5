#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

// The search options and texts last chosen, for the whole run of the
// program and every editor window.
struct TTextSearchState
{
    bool Backwards = false;
    bool CaseSensitive = false;
    bool FromCaret = false;
    bool SelectedOnly = false;
    bool WholeWords = false;
    bool RegularExpression = false;
    QString SearchText;
    QString SearchHistory; // CR LF separated
    QString ReplaceText;
    QString ReplaceHistory; // CR LF separated
};
TTextSearchState &RememberedTextSearch();

// "Search Text": a text with its history, the options and the direction.
class TTextSearchDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TTextSearchDialog(QWidget *AParent = nullptr);

    bool Backwards() const;
    void SetBackwards(bool AValue);
    bool CaseSensitive() const;
    void SetCaseSensitive(bool AValue);
    bool WholeWords() const;
    void SetWholeWords(bool AValue);
    bool FromCaret() const;
    void SetFromCaret(bool AValue);
    bool SelectedOnly() const;
    void SetSelectedOnly(bool AValue);
    bool UseRegularExpression() const;
    QString SearchFor() const;
    void SetSearchFor(const QString &AValue);
    // At most the first 10 entries joined with CR LF.
    QString SearchHistory() const;
    void SetSearchHistory(const QString &AValue);

    QComboBox *cbSearchText = nullptr;
    QCheckBox *cbSearchCaseSensitive = nullptr;
    QCheckBox *cbSearchWholeWords = nullptr;
    QCheckBox *cbSearchFromCursor = nullptr;
    QCheckBox *cbSearchSelectedOnly = nullptr;
    QCheckBox *cbRegularExpression = nullptr;
    QRadioButton *ForwardButton = nullptr;
    QRadioButton *BackwardButton = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void done(int AResult) override;

protected:
    // The texts entered, each moved to the top of its list on OK.
    virtual void FormCloseQuery();
    static void MoveToTop(QComboBox *ABox);
    static QString JoinHistory(const QComboBox *ABox);
    static void SetHistory(QComboBox *ABox, const QString &AValue);
    QGridLayout *FTextsLayout = nullptr;
};
