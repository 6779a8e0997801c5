/*
 * Lets the user give each taxon a species name in a two-column grid and hands the result back as
 * "taxon=species" lines. FModel holds the names: typing in the grid goes into it through
 * itemChanged, while import, paste, copying taxa and cleaning change the model first and then call
 * RefreshGrid. Grid rows count from 0 and model rows from 1, with 0 for the header, so Selection
 * and SelectCell convert between the two. The cleaning window is a modeless child that collects
 * options and reports its buttons through callbacks; the dialog asks the questions and applies the
 * filters.
 */
#include "treewindows/genedup/ui/SpeciesMapDlg.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ui/MessageDialogs.h"
#include "foundation/ui/SaveFileDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Put before the text of an error by import, export and help. It is plain Latin-1, as the
// QLatin1String around it requires.
const char *const ErrorPrefix = "Oh no! An error occurred: ";

} // namespace

// Builds the actions first, then places them in the tool bars and menus, so that an action shown
// in both has one handler and one shortcut. The cleaning window is created here as well but stays
// hidden until it is asked for.
TSpeciesMapDlg::TSpeciesMapDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("SpeciesMapDlg"));
    setWindowTitle(QStringLiteral("Taxa to Species Mapping"));
    resize(720, 520);
    auto *layout = new QVBoxLayout(this);
    auto *menu = new QMenuBar(this);
    layout->setMenuBar(menu);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);

    // Makes an action owned by the dialog, with the hint as tool tip and status tip. Using the
    // dialog as the connection's context ends the connection when the dialog goes.
    auto action = [this](const QString &AText, const QString &AHint, auto AHandler) {
        auto *a = new QAction(AText, this);
        a->setToolTip(AHint);
        a->setStatusTip(AHint);
        connect(a, &QAction::triggered, this, AHandler);
        return a;
    };
    QAction *import = action(QStringLiteral("Import"),
                             QStringLiteral("Import the taxa to species mapping from a text file"),
                             [this] { ImportExecute(); });
    QAction *exportMap = action(QStringLiteral("Export"),
                                QStringLiteral("Export the taxa to species mapping to a text file"),
                                [this] { ExportExecute(); });
    QAction *save =
        action(QStringLiteral("&Save..."), QStringLiteral("Save the taxa to species mapping"),
               [this] { SaveExecute(); });
    QAction *copy =
        action(QStringLiteral("Copy"), QStringLiteral("Copy selected items to the clip board"),
               [this] { CopyExecute(); });
    copy->setShortcut(QKeySequence::Copy);
    QAction *paste = action(QStringLiteral("Paste"), QStringLiteral("Paste selected to the grid"),
                            [this] { PasteExecute(); });
    paste->setShortcut(QKeySequence::Paste);
    QAction *selectAll = action(QStringLiteral("Select All"), QStringLiteral("Select all text"),
                                [this] { SelectAllExecute(); });
    QAction *selected =
        action(QStringLiteral("&Selected Taxa"), QStringLiteral("Copy selected taxa to the right"),
               [this] { CopySelectedTaxaExecute(); });
    QAction *all =
        action(QStringLiteral("&All Taxa"), QStringLiteral("Copy all taxa names to the right"),
               [this] { CopyAllTaxaExecute(); });
    QAction *clean = action(QStringLiteral("C&lean Species Names..."),
                            QStringLiteral("Remove unwanted tokens/characters from species names"),
                            [this] { CleanSpeciesNamesExecute(); });
    QAction *up = action(QStringLiteral("Search Up"), QStringLiteral("Search keyword up"),
                         [this] { SearchExecute(true); });
    QAction *down = action(QStringLiteral("Search Down"), QStringLiteral("Search keyword down"),
                           [this] { SearchExecute(false); });
    for (QAction *a : {import, exportMap, copy, paste, selectAll})
        bar->addAction(a);
    bar->addSeparator();
    // In the menu the submenu's title completes the captions "Selected Taxa" and "All Taxa". The
    // tool bar has no such title, so it gets actions of its own with full captions and the same
    // handlers.
    QAction *copySelectedTool = action(QStringLiteral("Copy Selected Taxa"), selected->toolTip(),
                                       [this] { CopySelectedTaxaExecute(); });
    QAction *copyAllTool =
        action(QStringLiteral("Copy All Taxa"), all->toolTip(), [this] { CopyAllTaxaExecute(); });
    bar->addAction(copySelectedTool);
    bar->addAction(copyAllTool);
    bar->addAction(clean);
    // The find box on a row of its own, so that it never goes into the
    // tool bar's overflow menu on a narrow window.
    bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("SearchBar"));
    layout->addWidget(bar);
    FFind = new QLineEdit(QStringLiteral(" Find"), bar);
    FFind->setObjectName(QStringLiteral("FindBox"));
    FFind->setMaximumWidth(160);
    // Grey and italic until the user enters the box, as a hint.
    QFont hint = FFind->font();
    hint.setItalic(true);
    FFind->setFont(hint);
    QPalette hintColours = FFind->palette();
    hintColours.setColor(QPalette::Text, Qt::gray);
    FFind->setPalette(hintColours);
    // Sends the box's events through eventFilter, which removes the hint's look and selects the
    // term when the user enters the box.
    FFind->installEventFilter(this);
    bar->addWidget(FFind);
    bar->addAction(up);
    bar->addAction(down);
    // Return in the find box is Search Down: the box's default button.
    connect(FFind, &QLineEdit::returnPressed, this, [this] { SearchExecute(false); });

    QMenu *file = menu->addMenu(QStringLiteral("&File"));
    file->addAction(import);
    file->addAction(exportMap);
    file->addAction(save);
    QMenu *edit = menu->addMenu(QStringLiteral("&Edit"));
    edit->addAction(up);
    edit->addAction(down);
    QMenu *copyTaxa = edit->addMenu(QStringLiteral("Copy Taxa Names to Species"));
    copyTaxa->addAction(all);
    copyTaxa->addAction(selected);
    edit->addAction(clean);
    QMenu *help = menu->addMenu(QStringLiteral("&Help"));
    QAction *contents = action(QStringLiteral("&Contents..."),
                               QStringLiteral("Display the application help contents"),
                               [this] { HelpContentsExecute(); });
    contents->setShortcut(QKeySequence::HelpContents);
    contents->setShortcutContext(Qt::WindowShortcut);
    // Added to the dialog as well as to the menu, so that the help key works wherever the focus is
    // in the window.
    addAction(contents);
    help->addAction(contents);
    help->addAction(action(QStringLiteral("&Index..."),
                           QStringLiteral("Show the application help index page"), [] {}));

    FGrid = new QTableWidget(0, 2, this);
    FGrid->setObjectName(QStringLiteral("SpeciesGrid"));
    FGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Taxon Name"), QStringLiteral("Species Name")});
    FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    QFont headerFont = FGrid->horizontalHeader()->font();
    headerFont.setBold(true);
    headerFont.setUnderline(true);
    FGrid->horizontalHeader()->setFont(headerFont);
    // One block at a time, so that Selection can describe it with a single rectangle.
    FGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    layout->addWidget(FGrid, 1);
    // Carries the user's typing into the model. RefreshGrid sets FFilling because its own writes
    // raise the same signal and would otherwise be stored back one by one. The model counts rows
    // from 1, hence the added 1.
    connect(FGrid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
        if (!FFilling && AItem->column() == 1)
            FModel.SetSpecies(AItem->row() + 1, AItem->text());
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("SaveButton"));
    auto *cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(saveButton, &QPushButton::clicked, this, [this] { SaveExecute(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Push buttons in a QDialog are auto-default, so without these two lines Return in the find
    // box would also press Save or Cancel.
    saveButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);

    // A child of the dialog, so it is deleted with it and can take input while the dialog runs
    // modally. The callbacks hold a plain pointer to the dialog.
    FCleanDlg = new TCleanSpNamesDlg(this);
    FCleanDlg->OnApply = [this] { ApplyCleaning(); };
    FCleanDlg->OnRevert = [this] { RevertCleaning(); };
    FCleanDlg->OnDone = [this] { CleaningDone(); };
    // The window opens on the grid, the find box showing its hint.
    FGrid->setFocus();
}

// The cleaning window is deleted by the base class, after the members of the dialog are gone, so a
// callback into them must not be left for that time.
TSpeciesMapDlg::~TSpeciesMapDlg()
{
    // Closing the cleaning window on the way out asks nothing.
    FCleanDlg->OnDone = nullptr;
}

// Loads the taxa, redraws, and puts the cursor on the first species cell, ready for typing. With
// no taxa there is no cell to select.
void TSpeciesMapDlg::SetTaxaNames(const QStringList &ANames)
{
    FModel.SetTaxaNames(ANames);
    RefreshGrid();
    if (!ANames.isEmpty())
        SelectCell(1, 1);
}

// Makes the grid match the model. Needed after every command that changes the model, since the
// grid keeps its own copy of the texts.
void TSpeciesMapDlg::RefreshGrid()
{
    FFilling = true;
    // Surplus rows lose their items here, while added rows start without items, which is why both
    // cells are tested for null below.
    FGrid->setRowCount(FModel.Count());
    for (int r = 0; r < FModel.Count(); ++r) {
        auto *taxon = FGrid->item(r, 0);
        if (!taxon) {
            taxon = new QTableWidgetItem;
            // Leaves out the editable flag, so taxon names can be selected and copied but not
            // typed over.
            taxon->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            taxon->setForeground(QColor(0x80, 0x80, 0x80));
            FGrid->setItem(r, 0, taxon);
        }
        taxon->setText(FModel.TaxaNames()[r]);
        auto *species = FGrid->item(r, 1);
        if (!species) {
            species = new QTableWidgetItem;
            FGrid->setItem(r, 1, species);
        }
        // value() gives an empty text when the species list is shorter than the taxa, where an
        // index would run past its end.
        species->setText(FModel.SpeciesNames().value(r));
    }
    FFilling = false;
}

void TSpeciesMapDlg::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
}

// Turns the grid's selection into the model's coordinates. Rows 1 to 2 of the species column in
// the grid become Left 1, Top 2, Right 1, Bottom 3. Bottom is 0 when there is neither a selection
// nor a current cell, and callers test for that.
TGridRect TSpeciesMapDlg::Selection() const
{
    const QList<QTableWidgetSelectionRange> ranges = FGrid->selectedRanges();
    if (ranges.isEmpty()) {
        // With nothing selected the current cell counts as a selection of one cell. The cleaning
        // methods also look at selectedRanges, because they treat this case as nothing selected.
        const int r = FGrid->currentRow(), c = FGrid->currentColumn();
        if (r < 0 || c < 0)
            return {0, 0, 0, 0};
        return {c, r + 1, c, r + 1};
    }
    const QTableWidgetSelectionRange &range = ranges.first();
    TGridRect rect{range.leftColumn(), range.topRow() + 1, range.rightColumn(),
                   range.bottomRow() + 1};
    // The whole grid stands for a selection from the header down, as Select All leaves it.
    if (range.topRow() == 0 && range.bottomRow() == FGrid->rowCount() - 1 &&
        range.leftColumn() == 0 && range.rightColumn() == 1)
        rect.Top = 0;
    return rect;
}

// Takes a model position, so row 3 is grid row 2. The header row and rows beyond the end are
// ignored, which also covers an empty grid.
void TSpeciesMapDlg::SelectCell(int ACol, int ARow)
{
    if (ARow < 1 || ARow > FGrid->rowCount())
        return;
    FGrid->setCurrentCell(ARow - 1, ACol);
    FGrid->scrollToItem(FGrid->item(ARow - 1, ACol));
}

// Returns the index of the pressed button in AButtons, or -1 if none of them was pressed. Callers
// go ahead on an expected index only, so an unanswered question counts as a refusal. The Ask hook,
// when set, replaces the box and must answer in the same way.
int TSpeciesMapDlg::AskButtons(const QString &AText, const QStringList &AButtons)
{
    if (Ask)
        return Ask(AText, AButtons);
    QMessageBox box(QMessageBox::Question, windowTitle(), AText, QMessageBox::NoButton, this);
    QList<QAbstractButton *> made;
    for (const QString &caption : AButtons) {
        QPushButton *b = box.addButton(caption, QMessageBox::ActionRole);
        b->setMinimumWidth(90);
        made << b;
    }
    box.exec();
    return int(made.indexOf(box.clickedButton()));
}

void TSpeciesMapDlg::Say(const QString &AText)
{
    if (ShowMessage)
        ShowMessage(AText);
    else
        QMessageBox::information(this, windowTitle(), AText);
}

// Reads a map into the species column and then names the taxa of the file that the grid does not
// have. The names that did match are kept even when that message appears.
void TSpeciesMapDlg::ImportExecute()
{
    const QString file =
        AskFile ? AskFile(QStringLiteral("Please select a taxa to species mapping file"), false)
                : QFileDialog::getOpenFileName(
                      this, QStringLiteral("Please select a taxa to species mapping file"),
                      QDir::currentPath());
    if (file.isEmpty())
        return;
    try {
        const QStringList notFound = FModel.ImportFromFile(file);
        // Reached only after a successful read, since a failed one throws past it. The next file
        // dialogs then start in this folder, those of the wizard included, because the current
        // folder belongs to the whole process.
        QDir::setCurrent(QFileInfo(file).absolutePath());
        RefreshGrid();
        if (!notFound.isEmpty())
            Say(TSpeciesMapModel::NotFoundMessage(notFound));
    } catch (const EVexaError &e) {
        Say(QLatin1String(ErrorPrefix) + e.message());
    }
}

namespace {
// NamingTheFile combines it with the chosen file before it is shown.
const QString OverWriteQuestion =
    QStringLiteral("That file already exists. Are you sure you want to over write it?");
} // namespace

// Writes the map as it stands; unlike Save, it accepts blank species names and leaves the dialog
// open.
void TSpeciesMapDlg::ExportExecute()
{
    const QString file =
        AskFile ? AskFile(QStringLiteral("Please specify a file to save to"), true)
                : AskSaveFileName(this, [] {
                      TSaveFileRequest request{QStringLiteral("Please specify a file to save to"),
                                               QString(), QString()};
                      // The window asks its own question below.
                      request.AskOverwrite = false;
                      return request;
                  }());
    if (file.isEmpty())
        return;
    // The question comes for a name from the AskFile hook too. Only index 0, "Yes", goes on to
    // write.
    if (QFileInfo::exists(file) && AskButtons(NamingTheFile(OverWriteQuestion, file),
                                              {QStringLiteral("Yes"), QStringLiteral("No")}) != 0)
        return;
    try {
        WriteSpeciesMapFile(file, FModel.GetSpeciesMap());
    } catch (const EVexaError &e) {
        Say(QLatin1String(ErrorPrefix) + e.message());
    }
}

// Writes no file: it accepts the dialog, after which the caller fetches the names with
// GetSpeciesMap. A blank species keeps the dialog open.
void TSpeciesMapDlg::SaveExecute()
{
    if (const int row = FModel.FirstBlankRow(); row > 0) {
        // The cell is selected before the message appears, so the user sees the gap behind it and
        // can type straight after closing it. Only the first gap is shown; the next press of Save
        // finds the next.
        SelectCell(1, row);
        FGrid->setFocus();
        Say(QStringLiteral("All taxa require a species name"));
        return;
    }
    accept();
}

// Puts the selected cells on the clipboard as tab-separated text. An empty grid leaves the
// clipboard as it was.
void TSpeciesMapDlg::CopyExecute()
{
    const TGridRect rect = Selection();
    if (FModel.Count() == 0)
        return;
    try {
        QApplication::clipboard()->setText(FModel.CopyText(rect));
    } catch (const std::exception &e) {
        Say(QStringLiteral("Oh no! An error occurred when copying data to the clipboard: ") +
            QString::fromUtf8(e.what()));
    }
}

// The model decides whether the text fits the selection and gives a reason when it refuses. The
// grid is redrawn in either case, so it shows what the model holds.
void TSpeciesMapDlg::PasteExecute()
{
    const QString text = QApplication::clipboard()->text();
    if (text.isNull() || FModel.Count() == 0)
        return;
    const QString refusal = FModel.Paste(text, Selection());
    if (!refusal.isEmpty())
        Say(refusal);
    RefreshGrid();
}

// Selects both columns of every row, which Selection reports with Top 0. The cleaning command
// relies on that to see that all rows are meant.
void TSpeciesMapDlg::SelectAllExecute()
{
    if (FModel.Count() > 0)
        FGrid->setRangeSelected(QTableWidgetSelectionRange(0, 0, FModel.Count() - 1, 1), true);
}

// Asks once before replacing names, and only if there are any to lose; blank ones are filled
// without a question.
void TSpeciesMapDlg::CopyAllTaxaExecute()
{
    if (FModel.Count() == 0)
        return;
    if (FModel.NonBlankSpecies() > 0 &&
        AskButtons(QStringLiteral("One or more species names will be overwritten. Is this ok?"),
                   {QStringLiteral("Yes"), QStringLiteral("No")}) != 0)
        return;
    FModel.CopyAllTaxa();
    RefreshGrid();
}

// Like copying all taxa, but limited to the selected rows, whichever column they were selected in.
// The question gives the number of names at stake in those rows.
void TSpeciesMapDlg::CopySelectedTaxaExecute()
{
    const TGridRect rect = Selection();
    if (rect.Bottom < 1)
        return;
    if (const int count = FModel.NonBlankSpecies(rect.Top, rect.Bottom);
        count > 0 &&
        AskButtons(QString::number(count) +
                       QStringLiteral(" species name(s) will be overwritten. Is this ok?"),
                   {QStringLiteral("Yes"), QStringLiteral("No")}) != 0)
        return;
    FModel.CopySelectedTaxa(rect.Top, rect.Bottom);
    RefreshGrid();
}

// Without an open help window the user gets a message, as a key press that does nothing would be
// puzzling.
void TSpeciesMapDlg::HelpContentsExecute()
{
    if (!OpenHelpContext(HelpContext))
        Say(QLatin1String(ErrorPrefix) + QStringLiteral("the help window of VEXA is not open."));
}

// Selects everything after the first character. The starting text " Find" has 5 characters, so 4
// are selected from position 1 and the leading space stays. The lower bound of 0 keeps the length
// from going negative when the box is empty.
void TSpeciesMapDlg::SelectFindTerm()
{
    FFind->setSelection(1, std::max(0, int(FFind->text().size()) - 1));
}

// Watches the find box without taking events from it: the call to the base class lets each one go
// on to the line edit.
bool TSpeciesMapDlg::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FFind) {
        if (AEvent->type() == QEvent::FocusIn) {
            // The hint's look is removed on entering and not put back on leaving, so from then on
            // the box looks like an ordinary one.
            QFont plain = FFind->font();
            plain.setItalic(false);
            plain.setBold(false);
            FFind->setFont(plain);
            QPalette colours = FFind->palette();
            colours.setColor(QPalette::Text, Qt::black);
            FFind->setPalette(colours);
            // After the line edit has placed its cursor for the focus or the click.
            QTimer::singleShot(0, this, [this] { SelectFindTerm(); });
        } else if (AEvent->type() == QEvent::MouseButtonRelease && !FFind->text().isEmpty()) {
            // Waits for the event loop for the same reason as above: the line edit handles the
            // mouse release after this filter and could change the selection.
            QTimer::singleShot(0, this, [this] { SelectFindTerm(); });
        }
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// Has three outcomes: a hit is selected in the grid, a search without hits shows the model's
// message, and an empty term does nothing at all.
void TSpeciesMapDlg::SearchExecute(bool AUp)
{
    QString message;
    const std::optional<TSpeciesSearchHit> hit = FModel.Search(FFind->text(), AUp, message);
    if (hit)
        SelectCell(hit->Col, hit->Row);
    else if (!message.isEmpty())
        Say(message);
}

// Settles which rows are meant before opening the cleaning window. The answer is kept only as the
// grid's selection, which ApplyCleaning reads afresh at each press of Apply, so the user can
// change it in between.
void TSpeciesMapDlg::CleanSpeciesNamesExecute()
{
    if (FModel.Count() == 0)
        return;
    const TGridRect rect = Selection();
    if (rect.Bottom < 1 || FGrid->selectedRanges().isEmpty()) {
        if (AskButtons(QStringLiteral("Nothing is selected. Edit all species names?"),
                       {QStringLiteral("Yes"), QStringLiteral("Cancel")}) != 0)
            return;
        SelectAllExecute();
    } else if (rect.Top != 0) {
        const int answer =
            AskButtons(QStringLiteral("Edit species names only for selected rows or all rows"),
                       {QStringLiteral("Selected"), QStringLiteral("All")});
        // Index 1 is "All" and widens the selection, 0 is "Selected" and leaves it alone, and
        // anything else gives up.
        if (answer == 1)
            SelectAllExecute();
        else if (answer != 0)
            return;
    }
    // Comes after the last question, so backing out of one leaves the model's cleaning state
    // untouched.
    FModel.BeginCleaning();
    FCleanDlg->setWindowFlag(Qt::WindowStaysOnTopHint);
    FCleanDlg->move(frameGeometry().topRight() + QPoint(20, 20));
    // Needed even if the window was already open, because changing a window flag hides it.
    FCleanDlg->show();
    FCleanDlg->raise();
}

// Checks the options first, so that no question about rows is asked for filters that cannot be
// used. It leaves the cleaning window open, and further filters can be applied on top.
void TSpeciesMapDlg::ApplyCleaning()
{
    if (!FCleanDlg->CheckOptions([this](const QString &AText) { Say(AText); }))
        return;
    TGridRect rect = Selection();
    std::vector<int> rows;
    if (rect.Bottom < 1 || FGrid->selectedRanges().isEmpty()) {
        if (AskButtons(QStringLiteral("Nothing selected. Apply filter(s) to all rows?"),
                       {QStringLiteral("Yes"), QStringLiteral("No")}) != 0)
            return;
        // Column 1, from the first data row to the last. The grid's selection itself is not
        // changed, so the next Apply asks again.
        rect = {1, 1, 1, FModel.Count()};
    }
    // Skips the header row and goes over to the 0-based rows that the model wants here: Top 0 and
    // Bottom 3 give 0, 1 and 2.
    for (int row = std::max(rect.Top, 1); row <= rect.Bottom; ++row)
        rows.push_back(row - 1);
    if (rows.empty())
        return;
    FModel.ApplyCleaning(FCleanDlg->Options(), rows);
    RefreshGrid();
}

// Takes the names back in the model and redraws; the cleaning window stays open for another
// attempt.
void TSpeciesMapDlg::RevertCleaning()
{
    FModel.RevertCleaning();
    RefreshGrid();
}

// Runs for the Done button and for closing the cleaning window alike. Without changed names it
// asks nothing; otherwise "Yes" keeps them, and any other answer reverts them.
void TSpeciesMapDlg::CleaningDone()
{
    if (FModel.NamesChanged())
        FModel.FinishCleaning(
            AskButtons(
                QStringLiteral("One or more species names have been modified. Save these changes?"),
                {QStringLiteral("Yes"), QStringLiteral("No")}) == 0);
    RefreshGrid();
    // Hidden, not closed: close() would reach closeEvent, which calls OnDone and so this method
    // again.
    FCleanDlg->hide();
}

// ---- TCleanSpNamesDlg ------------------------------------------------------------------

TCleanSpNamesDlg::TCleanSpNamesDlg(QWidget *AParent) : QDialog(AParent)
{
    setObjectName(QStringLiteral("CleanSpNamesDlg"));
    setWindowTitle(QStringLiteral("Clean Species Names"));
    // The user has to reach the grid while this window is open, to look at the result and select
    // other rows.
    setModal(false);
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Remove Tokens in Species Names That:"), this), 0,
                      0, 1, 3);
    FMaxTokens = new QCheckBox(QStringLiteral("Are Past the First"), this);
    FMaxTokensEdit = new QLineEdit(QStringLiteral("2"), this);
    // Limits typing to whole numbers from 0 to 1000000. An emptied box is still possible, so the
    // value travels on as text and is judged in CheckOptions.
    FMaxTokensEdit->setValidator(new QIntValidator(0, 1000000, FMaxTokensEdit));
    FMaxTokensEdit->setMaximumWidth(50);
    layout->addWidget(FMaxTokens, 1, 0);
    layout->addWidget(FMaxTokensEdit, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Tokens"), this), 1, 2);
    FNumbers = new QCheckBox(QStringLiteral("Contain &Numbers"), this);
    layout->addWidget(FNumbers, 2, 0, 1, 3);
    FNonAlnum = new QCheckBox(QStringLiteral("Contain Non-&Alphanumeric Characters"), this);
    FNonAlnum->setToolTip(
        QStringLiteral("Remove tokens with any characters that are not alpha-numeric"));
    layout->addWidget(FNonAlnum, 3, 0, 1, 3);
    FText = new QCheckBox(QStringLiteral("Contain the &Text"), this);
    FTextEdit = new QLineEdit(this);
    layout->addWidget(FText, 4, 0);
    layout->addWidget(FTextEdit, 4, 1, 1, 2);
    FRegex = new QCheckBox(QStringLiteral("Match the Rege&x"), this);
    FRegexEdit = new QLineEdit(this);
    layout->addWidget(FRegex, 5, 0);
    layout->addWidget(FRegexEdit, 5, 1, 1, 2);
    auto *notes = new QLabel(
        QStringLiteral(
            "Notes: \n    * tokens are delimited by whitespace\n    * regex filter uses PCRE "
            "(Perl Compatible Regular Expressions)\n    * text filter is case-sensitive"),
        this);
    layout->addWidget(notes, 6, 0, 1, 3);
    auto *row = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("&Apply"), this);
    apply->setToolTip(QStringLiteral("Apply the selected filters"));
    auto *revert = new QPushButton(QStringLiteral("&Revert"), this);
    revert->setToolTip(QStringLiteral("Revert all changes"));
    revert->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    auto *done = new QPushButton(QStringLiteral("&Done"), this);
    done->setToolTip(QStringLiteral("Close this dialog and do nothing"));
    for (QPushButton *b : {apply, revert, done}) {
        // Keeps Return in one of the edit boxes from pressing a button, so filters run only when
        // Apply is really chosen.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    layout->addLayout(row, 7, 0, 1, 3);
    connect(apply, &QPushButton::clicked, this, [this] {
        if (OnApply)
            OnApply();
    });
    connect(revert, &QPushButton::clicked, this, [this] {
        if (OnRevert)
            OnRevert();
    });
    // Without an owner's callback the window just hides itself; with one, hiding is left to the
    // owner, which may have a question to ask first.
    connect(done, &QPushButton::clicked, this, [this] {
        if (OnDone)
            OnDone();
        else
            hide();
    });
}

// Collects the boxes as they stand, ticked or not. The texts are trimmed, so a text or pattern
// cannot begin or end with a blank.
TCleanOptions TCleanSpNamesDlg::Options() const
{
    TCleanOptions o;
    o.MaxTokens = FMaxTokens->isChecked();
    o.MaxTokensText = FMaxTokensEdit->text().trimmed();
    o.Numbers = FNumbers->isChecked();
    o.NonAlphanumeric = FNonAlnum->isChecked();
    o.Text = FText->isChecked();
    o.TextValue = FTextEdit->text().trimmed();
    o.Regex = FRegex->isChecked();
    o.RegexValue = FRegexEdit->text().trimmed();
    return o;
}

// Fills in the boxes without checking anything; unusable values come to light in CheckOptions.
void TCleanSpNamesDlg::SetOptions(const TCleanOptions &AOptions)
{
    FMaxTokens->setChecked(AOptions.MaxTokens);
    FMaxTokensEdit->setText(AOptions.MaxTokensText);
    FNumbers->setChecked(AOptions.Numbers);
    FNonAlnum->setChecked(AOptions.NonAlphanumeric);
    FText->setChecked(AOptions.Text);
    FTextEdit->setText(AOptions.TextValue);
    FRegex->setChecked(AOptions.Regex);
    FRegexEdit->setText(AOptions.RegexValue);
}

// Returns true when the options can be used. Otherwise it shows the refusal through AShow, which
// must be set, and sends the user to the box at fault.
bool TCleanSpNamesDlg::CheckOptions(const std::function<void(const QString &)> &AShow)
{
    TCleanOptionBox box = TCleanOptionBox::None;
    const QString refusal = TSpeciesMapModel::CheckCleanOptions(Options(), box);
    if (refusal.isEmpty())
        return true;
    AShow(refusal);
    // A refusal that names no box falls back to the token count, so there is always an edit to
    // focus.
    QLineEdit *edit = box == TCleanOptionBox::Text    ? FTextEdit
                      : box == TCleanOptionBox::Regex ? FRegexEdit
                                                      : FMaxTokensEdit;
    // Follows the message, so the focus is in the box once the message is closed, with its text
    // selected for typing over.
    edit->setFocus();
    edit->selectAll();
    return false;
}

// Makes the title bar's close button act like Done: the event is refused, and the owner's callback
// decides and hides the window. Once OnDone is cleared, the window closes in the normal way.
void TCleanSpNamesDlg::closeEvent(QCloseEvent *AEvent)
{
    if (OnDone) {
        AEvent->ignore();
        OnDone();
        return;
    }
    QDialog::closeEvent(AEvent);
}
