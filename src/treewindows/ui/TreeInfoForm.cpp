/*
 * Builds and feeds a window of read-only text and name/value tables, and keeps CopyText in step
 * with what is selected. Names size a grid and values then fill its second column, so SetNames has
 * to run before SetValues. Tab indexes equal TPage values because the pages are added in enum
 * order, and the code converts between the two without a lookup. CopyText is refreshed by page
 * changes, new values, cell clicks and showing the window, and the Copy action reads it.
 */
#include "treewindows/ui/TreeInfoForm.h"

#include "foundation/VexaVersion.h"
#include "foundation/ui/HelpKey.h"
#include "foundation/ui/MessageDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

TTreeInfoForm::TTreeInfoForm(QWidget *AParent) : QWidget(AParent, Qt::Window)
{
    setObjectName(QStringLiteral("TreeInfoForm"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Information"));
    setProperty("helpContext", HelpContext);
    AddHelpKey(this, [] { OpenHelpContext(HelpContext); });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    FPages = new QTabWidget(this);
    FGeneral = new QPlainTextEdit(FPages);
    FGeneral->setReadOnly(true);
    FGeneral->setContextMenuPolicy(Qt::CustomContextMenu);
    FPages->addTab(FGeneral, QStringLiteral("General"));
    FGrids[GeneralPage] = nullptr;
    // Slot 0 is a filler for the General page, so a title is found by its page number.
    const char *titles[] = {nullptr, "Tree", "Branch", "Character States", "Rates"};
    for (int p = TreePage; p <= RatesPage; ++p) {
        auto *grid = new QTableWidget(1, 2, FPages);
        grid->setHorizontalHeaderLabels({QStringLiteral("Type"), QStringLiteral("Value")});
        grid->verticalHeader()->setVisible(false);
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("None")));
        grid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("N/A")));
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        FGrids[p] = grid;
        FPages->addTab(grid, QLatin1String(titles[p]));
        const TPage page = TPage(p);
        // The click covers a press on the cell that is already current; currentCellChanged covers
        // moves by keyboard.
        connect(grid, &QTableWidget::cellClicked, this,
                [this, page](int r, int c) { CellClicked(page, r, c); });
        connect(grid, &QTableWidget::currentCellChanged, this,
                [this, page](int r, int c) { CellClicked(page, r, c); });
    }
    layout->addWidget(FPages, 1);
    FStayInFront = new QCheckBox(QStringLiteral("Stay In Front?"), this);
    layout->addWidget(FStayInFront);
    FStatus = new QStatusBar(this);
    FStatus->setSizeGripEnabled(false);
    layout->addWidget(FStatus);

    FPopup = new QMenu(this);
    FCopy = FPopup->addAction(QStringLiteral("&Copy"));
    connect(FCopy, &QAction::triggered, this, &TTreeInfoForm::CopyToClipboard);
    connect(FPopup, &QMenu::aboutToShow, this, [this] { FCopy->setEnabled(CopyEnabled()); });
    auto popup = [this](QWidget *AWidget) {
        connect(AWidget, &QWidget::customContextMenuRequested, this,
                [this, AWidget](const QPoint &APos) { FPopup->popup(AWidget->mapToGlobal(APos)); });
    };
    popup(FGeneral);
    for (int p = TreePage; p <= RatesPage; ++p)
        popup(FGrids[p]);

    // Connected only now, since FitColumns touches all four grids and they must exist by then.
    connect(FPages, &QTabWidget::currentChanged, this, [this] {
        FitColumns();
        UpdateCopyText();
    });
    connect(FStayInFront, &QCheckBox::toggled, this, [this] { ApplyStayInFront(); });
    FPages->setCurrentIndex(TreePage);
    resize(380, 420);
}

// Null for the General page, which has no grid. SetNames and SetValues use the result without a
// check, so they must be given a grid page.
QTableWidget *TTreeInfoForm::Grid(TPage APage) const
{
    return APage >= TreePage && APage <= RatesPage ? FGrids[APage] : nullptr;
}

void TTreeInfoForm::SetPageVisible(TPage APage, bool AVisible)
{
    // The Tree page cannot be hidden, as it is the page the window falls back to.
    if (APage == TreePage || PageVisible(APage) == AVisible)
        return;
    if (!AVisible && FPages->currentIndex() == APage)
        FPages->setCurrentIndex(TreePage);
    FPages->setTabVisible(APage, AVisible);
}

bool TTreeInfoForm::PageVisible(TPage APage) const
{
    return FPages->isTabVisible(APage);
}

void TTreeInfoForm::SetGeneralInfo(const QStringList &ALines)
{
    QStringList lines;
    for (const QString &line : ALines) {
        const qsizetype bold = line.indexOf(QLatin1String("[fsBold]"));
        lines << (bold < 0 ? line : line.left(bold));
    }
    FGeneral->setPlainText(lines.join(QLatin1Char('\n')));
    UpdateCopyText();
}

QStringList TTreeInfoForm::GeneralInfo() const
{
    const QString text = FGeneral->toPlainText();
    // Splitting an empty text would give one empty line, so it is answered with an empty list.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void TTreeInfoForm::SetNames(TPage APage, const QStringList &ANames)
{
    QTableWidget *grid = Grid(APage);
    // Blocked signals keep the row changes from reaching CellClicked and altering CopyText half
    // way. Values already in column 1 stay until SetValues replaces them; only new rows get an
    // empty cell.
    const QSignalBlocker block(grid);
    grid->setRowCount(int(ANames.size()));
    for (int r = 0; r < grid->rowCount(); ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(ANames[r]));
        if (!grid->item(r, 1))
            grid->setItem(r, 1, new QTableWidgetItem);
    }
}

void TTreeInfoForm::SetValues(TPage APage, const QStringList &AValues)
{
    QTableWidget *grid = Grid(APage);
    const QSignalBlocker block(grid);
    // Three rows and two values leave the third row blank; values beyond the last row are dropped.
    for (int r = 0; r < grid->rowCount(); ++r)
        grid->setItem(r, 1, new QTableWidgetItem(r < AValues.size() ? AValues[r] : QString()));
    UpdateCopyText();
}

void TTreeInfoForm::UpdateCopyText()
{
    const int page = FPages->currentIndex();
    if (page == GeneralPage) {
        // The last line gets its CR LF too, so the lines a and b give "a\r\nb\r\n". An empty
        // General text leaves CopyText empty, which disables Copy.
        CopyText.clear();
        for (const QString &line : GeneralInfo())
            CopyText += line + QStringLiteral("\r\n");
        return;
    }
    const QTableWidget *grid = Grid(TPage(page));
    const QTableWidgetItem *item = grid ? grid->currentItem() : nullptr;
    CopyText = item ? item->text() : QString();
}

void TTreeInfoForm::CellClicked(TPage APage, int ARow, int AColumn)
{
    if (APage == RatesPage || APage == GeneralPage)
        return;
    const QTableWidgetItem *item = Grid(APage)->item(ARow, AColumn);
    CopyText = item ? item->text() : QString();
}

bool TTreeInfoForm::CopyEnabled() const
{
    return !CopyText.isEmpty();
}

void TTreeInfoForm::CopyToClipboard()
{
    if (CopyEnabled())
        QApplication::clipboard()->setText(CopyText);
}

void TTreeInfoForm::FitColumns()
{
    // Both columns share the visible width: 361 pixels give (361 - 1) / 2 = 180 each. The General
    // page has no grid to measure, so the present column width of the Tree grid is used for all. A
    // width of 0 or less changes nothing.
    int w = 0;
    if (const QTableWidget *shown = Grid(TPage(FPages->currentIndex())))
        w = (shown->viewport()->width() - 1) / 2;
    else
        w = FGrids[TreePage]->columnWidth(0);
    if (w <= 0)
        return;
    for (int p = TreePage; p <= RatesPage; ++p) {
        FGrids[p]->setColumnWidth(0, w);
        FGrids[p]->setColumnWidth(1, w);
    }
}

void TTreeInfoForm::ApplyStayInFront()
{
    // Read before the flag changes, because afterwards the window is hidden and the answer would
    // be false.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, FStayInFront->isChecked());
    // Changing the flags hides a window; it comes back as it was.
    if (shown)
        show();
}

void TTreeInfoForm::ShowBeside(const QWidget &AOwner)
{
    // Only the first call places the window, so later ones leave it where the user moved it. With
    // the owner's right edge at 1800, a width of 380 and a screen ending at 1919, 1804 + 380 is
    // too far right, so x becomes 1800 - 380 - 20 = 1400; max holds it at the left edge of the
    // screen.
    if (!FPlaced) {
        FPlaced = true;
        const QRect owner = AOwner.frameGeometry();
        const QRect screen = AOwner.screen() ? AOwner.screen()->availableGeometry() : QRect();
        QPoint at = owner.topRight() + QPoint(4, 0);
        if (!screen.isEmpty() && at.x() + width() > screen.right())
            at.setX(std::max(screen.left(), owner.right() - width() - 20));
        move(at);
    }
    show();
    raise();
}

void TTreeInfoForm::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    // Widths set before the window was laid out may not match the real viewport, so they are
    // fitted again.
    FitColumns();
    UpdateCopyText();
}

void TTreeInfoForm::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    FitColumns();
}

void TTreeInfoForm::closeEvent(QCloseEvent *AEvent)
{
    // Ignoring the event stops Qt's own closing, so contents, page and place survive for the next
    // show. OnClosed runs after the hide, so its receiver finds the window already hidden.
    AEvent->ignore();
    hide();
    if (OnClosed)
        OnClosed();
}
