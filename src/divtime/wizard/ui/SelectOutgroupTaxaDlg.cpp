/*
 * Lets the user divide taxon names between an outgroup and an ingroup list. FSplit holds the real
 * division; the list widgets are only a picture of it. Arrow buttons, double clicks and the group
 * file import change FSplit and then refill both lists through SyncTaxaLists. Save and Cancel
 * merely close the dialog with a different result, so names moved before a Cancel remain moved in
 * FSplit until SetTaxa or another change.
 */
#include "divtime/wizard/ui/SelectOutgroupTaxaDlg.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Stacks a caption over the list in a new box. The box has no parent yet; it gets one, and the
// list with it, when the layouts are installed on the dialog.
QWidget *Column(const QString &ACaption, QListWidget *AList)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QLabel(ACaption);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    header->setStyleSheet(QStringLiteral("color: grey"));
    layout->addWidget(header);
    layout->addWidget(AList);
    // Several rows can be selected at once, and a move takes them all together.
    AList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return box;
}

} // namespace

TSelectOutgroupTaxaDlg::TSelectOutgroupTaxaDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Select Outgroup Taxa"));
    resize(691, 457);
    FOutgroup = new QListWidget;
    FIngroup = new QListWidget;
    FOutgroup->setObjectName(QStringLiteral("OutgroupListBox"));
    FIngroup->setObjectName(QStringLiteral("IngroupListBox"));
    auto *toOutgroup = new QToolButton;
    toOutgroup->setArrowType(Qt::LeftArrow);
    toOutgroup->setToolTip(QStringLiteral("Move the selected taxa into the outgroup"));
    auto *toIngroup = new QToolButton;
    toIngroup->setArrowType(Qt::RightArrow);
    toIngroup->setToolTip(QStringLiteral("Move the selected taxa into the ingroup"));
    auto *middle = new QVBoxLayout;
    middle->addStretch();
    middle->addWidget(toOutgroup);
    middle->addWidget(toIngroup);
    middle->addStretch();
    auto *lists = new QHBoxLayout;
    // Equal stretch makes both lists share the spare width, while the arrows between them keep
    // their own.
    lists->addWidget(Column(QStringLiteral("OUTGROUP TAXA"), FOutgroup), 1);
    lists->addLayout(middle);
    lists->addWidget(Column(QStringLiteral("INGROUP TAXA"), FIngroup), 1);

    auto *import = new QPushButton(QStringLiteral("&Import OutGroup"));
    import->setToolTip(QStringLiteral("Import group names from a text file"));
    FCancel = new QPushButton(QStringLiteral("Cancel"));
    FSave = new QPushButton(QStringLiteral("Save"));
    FSave->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(import);
    bottom->addStretch();
    bottom->addWidget(FCancel);
    bottom->addWidget(FSave);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);

    connect(toOutgroup, &QToolButton::clicked, this,
            &TSelectOutgroupTaxaDlg::MoveLeftActionExecute);
    connect(toIngroup, &QToolButton::clicked, this,
            &TSelectOutgroupTaxaDlg::MoveRightActionExecute);
    // The clicked item is not passed on. A plain double click has already selected it, so the
    // ordinary move by selection picks it up.
    connect(FIngroup, &QListWidget::itemDoubleClicked, this,
            &TSelectOutgroupTaxaDlg::MoveLeftActionExecute);
    connect(FOutgroup, &QListWidget::itemDoubleClicked, this,
            &TSelectOutgroupTaxaDlg::MoveRightActionExecute);
    connect(import, &QPushButton::clicked, this,
            &TSelectOutgroupTaxaDlg::ImportGroupsActionExecute);
    connect(FSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Both functions are defaults that can be replaced after construction, which lets the import
    // run without a file dialog or message box.
    AskGroupFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Import OutGroup"),
                                            QDir::currentPath(),
                                            QStringLiteral("Text Files (*.txt);;All Files (*)"));
    };
    ShowMessage = [this](const QString &AText) {
        QMessageBox::information(this, windowTitle(), AText);
    };
}

void TSelectOutgroupTaxaDlg::SetTaxa(const QStringList &ANames)
{
    FSplit.SetTaxa(ANames);
    SyncTaxaLists();
}

// Returns row numbers in rising order. They serve as positions in FSplit's name lists only because
// SyncTaxaLists fills the widgets in that same order.
std::vector<int> TSelectOutgroupTaxaDlg::Selected(QListWidget *AList) const
{
    std::vector<int> rows;
    for (int i = 0; i < AList->count(); ++i)
        if (AList->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// The outgroup is the left-hand list, so moving left takes the names selected on the right.
void TSelectOutgroupTaxaDlg::MoveLeftActionExecute()
{
    FSplit.MoveToOutgroup(Selected(FIngroup));
    SyncTaxaLists();
}

void TSelectOutgroupTaxaDlg::MoveRightActionExecute()
{
    FSplit.MoveToIngroup(Selected(FOutgroup));
    SyncTaxaLists();
}

void TSelectOutgroupTaxaDlg::ImportGroupsActionExecute()
{
    const QString file = AskGroupFile ? AskGroupFile() : QString();
    if (!file.isEmpty())
        ImportGroupsFile(file);
}

void TSelectOutgroupTaxaDlg::ImportGroupsFile(const QString &AFileName)
{
    QFile in(AFileName);
    // A file that cannot be opened is reported and leaves the split untouched.
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + in.errorString());
        return;
    }
    QStringList lines;
    QTextStream stream(&in);
    while (!stream.atEnd())
        lines << stream.readLine();
    const QString failure = FSplit.ImportGroupLines(lines);
    // The lists are refilled before a failure is shown, so they match the split whatever the
    // import did before it failed.
    SyncTaxaLists();
    if (!failure.isEmpty())
        ShowMessage(QStringLiteral("Oh no! An error has occurred: ") + failure);
}

void TSelectOutgroupTaxaDlg::SyncTaxaLists()
{
    // Clearing also drops the selection, so row numbers gathered before a refill must not be used
    // after it.
    FOutgroup->clear();
    FOutgroup->addItems(FSplit.OutgroupTaxa);
    FIngroup->clear();
    FIngroup->addItems(FSplit.IngroupTaxa);
}
