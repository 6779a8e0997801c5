/*
 * Shows a dialog that lists two web tools in a grid, with a tick box and an installed mark for
 * each, and a text box below that describes the tool chosen. The constructor fills the grid and
 * connects its signals; after that the grid's items are the whole state, with no separate record
 * of what is ticked or installed. Cell, SetChecked and StringGrid1CellSelected count rows from 1,
 * with 0 for the header, while QTableWidget counts its items from 0, hence the repeated + 1 and -
 * 1. Install and Uninstall read the ticks through Cell and change nothing but text in the last
 * column.
 */
#include "app/ui/ThirdPartyForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Positions in the grid; column 0 is a narrow strip without content. They must agree with the
// header labels and the four columns made in the constructor, and InstalledCol is also the upper
// bound that Cell accepts.
enum
{
    SelectCol = 1,
    ToolCol = 2,
    InstalledCol = 3
};
// Also the length of ToolNames. The order of the names matters as well: StringGrid1CellSelected
// ties row 1 to the SLAC text.
constexpr int ToolRows = 2;

const char *const ToolNames[ToolRows] = {"Datamonkey (SLAC)", "Datree (Divergence Times)"};

} // namespace

QString TThirdPartyForm::SlacDescription()
{
    return QStringLiteral("SLAC (Single-Likelihood Ancestor Counting) uses a combination of "
                          "maximum-likelihood (ML) and counting "
                          "approaches to infer nonsynonymous (dN) and synonymous (dS) substitution "
                          "rates on a per-site basis for a "
                          "given coding alignment and corresponding phylogeny. Like FEL, this "
                          "method assumes that the selection "
                          "pressure for each site is constant along the entire phylogeny.");
}

QString TThirdPartyForm::DatreeDescription()
{
    return QStringLiteral(
        "Datree is a public knowledge-base for information on the evolutionary timescale of life. "
        "Data from thousands of published studies are assembled into a searchable tree of life "
        "scaled to time.");
}

TThirdPartyForm::TThirdPartyForm(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("ThirdPartyForm"));
    setWindowTitle(QStringLiteral("VEXA Web Tools Manager"));
    resize(444, 443);
    auto *layout = new QVBoxLayout(this);
    // Narrow margins, so the grid's columns fit the window's width without a scroll bar.
    layout->setContentsMargins(4, 4, 4, 4);

    FGrid = new QTableWidget(ToolRows, 4, this);
    FGrid->setObjectName(QStringLiteral("StringGrid1"));
    FGrid->setHorizontalHeaderLabels({QString(), QStringLiteral("Select"),
                                      QStringLiteral("Available Tools"),
                                      QStringLiteral("Installed")});
    FGrid->verticalHeader()->hide();
    FGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FGrid->setShowGrid(true);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Has to come before the widths: the header would otherwise raise the 1-pixel column to its
    // larger default minimum.
    FGrid->horizontalHeader()->setMinimumSectionSize(1);
    FGrid->setColumnWidth(0, 1);
    // The columns add up to 1 + 40 + 287 + 100 = 428 pixels, while the 444-pixel window less its
    // margins leaves 436.
    FGrid->setColumnWidth(SelectCol, 40);
    FGrid->setColumnWidth(ToolCol, 287);
    FGrid->setColumnWidth(InstalledCol, 100);
    for (int row = 0; row < ToolRows; ++row) {
        auto *fixed = new QTableWidgetItem;
        // Without the selectable and editable flags this strip can be neither picked nor typed
        // into.
        fixed->setFlags(Qt::ItemIsEnabled);
        FGrid->setItem(row, 0, fixed);
        auto *check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // The box is drawn because a check state is set; the flag above just lets the user change
        // it. Cell reads this state back as "1" or "0".
        check->setCheckState(Qt::Unchecked);
        FGrid->setItem(row, SelectCol, check);
        auto *tool = new QTableWidgetItem(QLatin1String(ToolNames[row]));
        tool->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tool->setToolTip(tool->text());
        FGrid->setItem(row, ToolCol, tool);
        // Starts blank, so the column has three values: blank, "True" and "False".
        auto *installed = new QTableWidgetItem;
        installed->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        FGrid->setItem(row, InstalledCol, installed);
    }
    layout->addWidget(FGrid, 1);

    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("Memo1"));
    // Read-only stops typing, not the program: StringGrid1CellSelected still replaces the text.
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FMemo->clear();
    layout->addWidget(FMemo, 1);

    auto *buttons = new QHBoxLayout;
    FInstall = new QPushButton(QStringLiteral("Install"), this);
    FInstall->setObjectName(QStringLiteral("InstallButton"));
    // The marks only record the user's choice; say so where it is made.
    FInstall->setToolTip(QStringLiteral(
        "Marks the ticked tools as installed in this window; nothing is downloaded"));
    FUninstall = new QPushButton(QStringLiteral("Uninstall"), this);
    FUninstall->setObjectName(QStringLiteral("UninstallButton"));
    buttons->addStretch();
    buttons->addWidget(FInstall);
    buttons->addWidget(FUninstall);
    layout->addLayout(buttons);

    // Follows the current cell, also when it moves by keyboard. The lambda swaps the arguments to
    // column first and adds 1 to the row, so a signal for row 0, column 2 becomes the call (2, 1).
    connect(FGrid, &QTableWidget::currentCellChanged, this,
            [this](int ARow, int ACol) { StringGrid1CellSelected(ACol, ARow + 1); });
    // Needed for a click on the cell that is already current, which changes nothing and so sends
    // no currentCellChanged. A click on another cell sends both signals, and the second call
    // writes the same text again.
    connect(FGrid, &QTableWidget::cellClicked, this,
            [this](int ARow, int ACol) { StringGrid1CellSelected(ACol, ARow + 1); });
    connect(FInstall, &QPushButton::clicked, this, &TThirdPartyForm::InstallButtonClick);
    connect(FUninstall, &QPushButton::clicked, this, &TThirdPartyForm::UninstallButtonClick);
}

// Row 0 gives the column's header, rows 1 and 2 the tools; anything outside gives an empty string.
// The tick column has no text of its own, so its state is returned instead: a ticked first tool
// makes Cell(1, 1) "1".
QString TThirdPartyForm::Cell(int ACol, int ARow) const
{
    if (ACol < 0 || ACol > InstalledCol || ARow < 0 || ARow > ToolRows)
        return QString();
    if (ARow == 0)
        return FGrid->horizontalHeaderItem(ACol) ? FGrid->horizontalHeaderItem(ACol)->text()
                                                 : QString();
    const QTableWidgetItem *item = FGrid->item(ARow - 1, ACol);
    if (!item)
        return QString();
    if (ACol == SelectCol)
        return item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    return item->text();
}

void TThirdPartyForm::SetChecked(int ARow, bool AChecked)
{
    // Leaves out the header row and rows past the last tool, for which there is no item to change.
    if (ARow >= 1 && ARow <= ToolRows)
        FGrid->item(ARow - 1, SelectCol)->setCheckState(AChecked ? Qt::Checked : Qt::Unchecked);
}

void TThirdPartyForm::StringGrid1CellSelected(int ACol, int ARow)
{
    // appendPlainText adds to what is there, so the old description must go first.
    FMemo->clear();
    FMemo->appendPlainText(ACol == ToolCol && ARow == 1 ? SlacDescription() : DatreeDescription());
}

// Rewrites the mark of both tools, not just the ticked one: with the first ticked and the second
// not, the column reads "True", "False", even if the second was "True" before.
void TThirdPartyForm::InstallButtonClick()
{
    for (int row = 1; row <= ToolRows; ++row)
        FGrid->item(row - 1, InstalledCol)
            ->setText(Cell(SelectCol, row) == QLatin1String("1") ? QStringLiteral("True")
                                                                 : QStringLiteral("False"));
}

// Clears the mark of ticked tools and leaves the others as they are. The result is blank, not
// "False", and the ticks stay set.
void TThirdPartyForm::UninstallButtonClick()
{
    for (int row = 1; row <= ToolRows; ++row)
        if (Cell(SelectCol, row) == QLatin1String("1"))
            FGrid->item(row - 1, InstalledCol)->setText(QString());
}
