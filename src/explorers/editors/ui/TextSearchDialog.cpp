/*
 * Builds the search form and exposes its widgets as plain values that a caller can set and read.
 * Each history lives in the item list of a combo box and travels as one CR LF separated string.
 * Closing goes through done(), which on acceptance calls the virtual FormCloseQuery() to put the
 * entered text at the top of its list; on rejection the lists stay as they were.
 */
#include "explorers/editors/ui/TextSearchDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TTextSearchState &RememberedTextSearch()
{
    // Built on the first call; callers get a reference to the same object, so a change made by one
    // is seen by the next.
    static TTextSearchState state;
    return state;
}

TTextSearchDialog::TTextSearchDialog(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Search Text"));
    setSizeGripEnabled(false);
    auto *layout = new QVBoxLayout(this);
    // A member so that a derived dialog can add a row below row 0; it has no parent until
    // addLayout() takes it.
    FTextsLayout = new QGridLayout;
    auto *label = new QLabel(QStringLiteral("&Search for:"), this);
    cbSearchText = new QComboBox(this);
    cbSearchText->setEditable(true);
    // Without this, pressing Enter would add the text to the list; MoveToTop() does that on
    // acceptance instead.
    cbSearchText->setInsertPolicy(QComboBox::NoInsert);
    cbSearchText->setMinimumWidth(260);
    label->setBuddy(cbSearchText);
    FTextsLayout->addWidget(label, 0, 0);
    FTextsLayout->addWidget(cbSearchText, 0, 1);
    layout->addLayout(FTextsLayout);

    auto *row = new QHBoxLayout;
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    auto *optionsLayout = new QVBoxLayout(options);
    cbSearchCaseSensitive = new QCheckBox(QStringLiteral("C&ase sensitivity"), options);
    cbSearchWholeWords = new QCheckBox(QStringLiteral("&Whole words only"), options);
    cbSearchFromCursor = new QCheckBox(QStringLiteral("Search from &caret"), options);
    cbSearchSelectedOnly = new QCheckBox(QStringLiteral("&Selected text only"), options);
    cbRegularExpression = new QCheckBox(QStringLiteral("&Regular expression (Posix)"), options);
    for (QCheckBox *box : {cbSearchCaseSensitive, cbSearchWholeWords, cbSearchFromCursor,
                           cbSearchSelectedOnly, cbRegularExpression})
        optionsLayout->addWidget(box);
    row->addWidget(options);
    auto *direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto *directionLayout = new QVBoxLayout(direction);
    ForwardButton = new QRadioButton(QStringLiteral("&Forward"), direction);
    BackwardButton = new QRadioButton(QStringLiteral("&Backward"), direction);
    // Radio buttons with one parent exclude each other, so with one checked from the start
    // Backwards() needs to read just one of them.
    ForwardButton->setChecked(true);
    directionLayout->addWidget(ForwardButton);
    directionLayout->addWidget(BackwardButton);
    directionLayout->addStretch();
    row->addWidget(direction);
    layout->addLayout(row);

    auto *buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The dialog follows its size hint, so it grows by itself when a derived class adds a row.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

bool TTextSearchDialog::Backwards() const
{
    return BackwardButton->isChecked();
}
// Checks the wanted button, because the checked button of an exclusive pair can't be unchecked
// directly.
void TTextSearchDialog::SetBackwards(bool AValue)
{
    (AValue ? BackwardButton : ForwardButton)->setChecked(true);
}
bool TTextSearchDialog::CaseSensitive() const
{
    return cbSearchCaseSensitive->isChecked();
}
void TTextSearchDialog::SetCaseSensitive(bool AValue)
{
    cbSearchCaseSensitive->setChecked(AValue);
}
bool TTextSearchDialog::WholeWords() const
{
    return cbSearchWholeWords->isChecked();
}
void TTextSearchDialog::SetWholeWords(bool AValue)
{
    cbSearchWholeWords->setChecked(AValue);
}
bool TTextSearchDialog::FromCaret() const
{
    return cbSearchFromCursor->isChecked();
}
void TTextSearchDialog::SetFromCaret(bool AValue)
{
    cbSearchFromCursor->setChecked(AValue);
}
bool TTextSearchDialog::SelectedOnly() const
{
    return cbSearchSelectedOnly->isChecked();
}
void TTextSearchDialog::SetSelectedOnly(bool AValue)
{
    cbSearchSelectedOnly->setChecked(AValue);
}
bool TTextSearchDialog::UseRegularExpression() const
{
    return cbRegularExpression->isChecked();
}
QString TTextSearchDialog::SearchFor() const
{
    return cbSearchText->currentText();
}
void TTextSearchDialog::SetSearchFor(const QString &AValue)
{
    cbSearchText->setEditText(AValue);
}
QString TTextSearchDialog::SearchHistory() const
{
    return JoinHistory(cbSearchText);
}
void TTextSearchDialog::SetSearchHistory(const QString &AValue)
{
    SetHistory(cbSearchText, AValue);
}

QString TTextSearchDialog::JoinHistory(const QComboBox *ABox)
{
    QStringList items;
    // With 12 entries, items 0 to 9 are written and the last two are left out; the box itself
    // keeps all 12.
    for (int i = 0; i < ABox->count() && i < 10; ++i)
        items << ABox->itemText(i);
    return items.join(QStringLiteral("\r\n"));
}

void TTextSearchDialog::SetHistory(QComboBox *ABox, const QString &AValue)
{
    // Clearing and refilling an editable box changes its edit text, so the text is saved here and
    // put back at the end.
    const QString text = ABox->currentText();
    ABox->clear();
    // An empty history gives no entries rather than one blank entry.
    ABox->addItems(AValue.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    ABox->setEditText(text);
}

void TTextSearchDialog::MoveToTop(QComboBox *ABox)
{
    const QString text = ABox->currentText();
    if (text.isEmpty())
        return;
    // Case counts: "Foo" and "foo" are separate entries. With a, b, c in the list, entering c
    // gives c, a, b.
    const int index = ABox->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        ABox->removeItem(index);
    ABox->insertItem(0, text);
    // Removing or inserting items can alter the edit text, so it is set again.
    ABox->setEditText(text);
}

void TTextSearchDialog::FormCloseQuery()
{
    MoveToTop(cbSearchText);
}

// accept() and reject() both end here. The lists are updated before the base call, which hides the
// dialog and emits the closing signals.
void TTextSearchDialog::done(int AResult)
{
    if (AResult == QDialog::Accepted)
        FormCloseQuery();
    QDialog::done(AResult);
}
