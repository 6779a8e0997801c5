// The explorer's search, mark, font, toolbar and caption commands.
#include "alignment/ui/AlignEditMainForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/ClustalW.h"
#include "alignment/ui/AlignGridView.h"
#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "results/CaptionSource.h"
#include "results/LegendGenerator.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAction>
#include <QFontDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QVariant>
#include <optional>

namespace {

// AskSearchMotif shows this text for nucleotide data only.
const char *const FindMotifPrompt = "Enter the sequence to search. \r\nExtended IUPAC codes such "
                                    "as R (for A or G) and Y (for T or C) can be used.";
// The first message belongs to ActionFindExecute, which goes round to the top rows again; the
// second to FindAgain, which stops at the first or last row.
const char *const NotFoundInData = "The query sequence is not found in the data.";
const char *const NotFoundInRest = "The query sequence is not found in the rest of the data.";

void Tell(const QString &AMessage)
{
    MessageSink().ShowInformation(VexaCaption(QStringLiteral("Alignment Explorer")), AMessage);
}

// The aligner's options as the caption template's "TClustalW" tags read them.
class TClustalCaptionSource : public ICaptionSource
{
public:
    // Takes a snapshot of the options, so the caption shows the values of this moment even if the
    // aligner's settings change later.
    explicit TClustalCaptionSource(const TClustalW &AClustal)
    {
        AClustal.SaveSessionOptions(FOptions);
    }
    QString CaptionClassName() const override { return QStringLiteral("TClustalW"); }
    // Looks the name up without regard to case and returns nullopt for one that is not listed,
    // which tells an unknown name from an option whose value is 0 or false.
    std::optional<QVariant> CaptionProperty(const QString &AName) const override
    {
        const TClustalSessionOptions &o = FOptions;
        // The options have different types, and QVariant lets them share one table. A new option
        // becomes available to caption templates only when it gets a row here.
        const std::pair<const char *, QVariant> properties[] = {
            {"DNAMatrix", o.DNAMatrix},
            {"ProteinMatrix", o.ProteinMatrix},
            {"DNAPWGapOpenPenalty", o.DNAPWGapOpenPenalty},
            {"DNAPWGapExtendPenalty", o.DNAPWGapExtendPenalty},
            {"DNAGapOpenPenalty", o.DNAGapOpenPenalty},
            {"DNAGapExtendPenalty", o.DNAGapExtendPenalty},
            {"ProteinPWGapOpenPenalty", o.ProteinPWGapOpenPenalty},
            {"ProteinPWGapExtendPenalty", o.ProteinPWGapExtendPenalty},
            {"ProteinGapOpenPenalty", o.ProteinGapOpenPenalty},
            {"ProteinGapExtendPenalty", o.ProteinGapExtendPenalty},
            {"DivergentCutoff", o.DivergentCutoff},
            {"TransitionWeight", o.TransitionWeight},
            {"UseNegativeMatrix", o.UseNegativeMatrix},
            {"ResidueSpecificPenalty", o.ResidueSpecificPenalty},
            {"HydrophilicPenalty", o.HydrophilicPenalty},
            {"EndGapSeparation", o.EndGapSeparation},
            {"GapSeparationDistance", o.GapSeparationDistance},
            {"ResetGaps", o.ResetGaps},
        };
        for (const auto &[name, value] : properties)
            if (AName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return value;
        return std::nullopt;
    }

private:
    TClustalSessionOptions FOptions;
};

} // namespace

// The menus and the actions for files, undo, clipboard and closing must exist before this runs:
// they serve as places to insert at and as toolbar buttons. The order of the calls is also the
// order of the menu items, except where an item is moved afterwards.
void TAlignEditMainForm::CreateCommandActions()
{
    auto action = [this](QMenu *AMenu, const QString &AText, const QKeySequence &AKey,
                         std::function<void()> AHandler) {
        return AddMenuAction(AMenu, AText, AKey, std::move(AHandler));
    };
    // Each forwarding command repaints and brings the commands up to date.
    auto forward = [this](auto AWork) {
        // The grid is looked up when the command is triggered and not when it is created, so one
        // action serves whichever page is shown then. AWork is captured by value because the
        // forwarding lambda outlives this method.
        return [this, AWork] {
            AWork(CurrentGrid());
            CurrentGridView()->Refresh();
            UpdateActions();
        };
    };
    ActionFind = action(SearchMenu, QStringLiteral("&Find Motif"),
                        QKeySequence(QStringLiteral("Ctrl+F")), [this] { ActionFindExecute(); });
    ActionFindNext = action(SearchMenu, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3),
                            [this] { ActionFindNextExecute(); });
    ActionFindPrevious =
        action(SearchMenu, QStringLiteral("Find &Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
               [this] { ActionFindPreviousExecute(); });
    SearchMenu->addSeparator();
    ActionMarkSite = action(SearchMenu, QStringLiteral("Ma&rk/Unmark Site"),
                            QKeySequence(QStringLiteral("Ctrl+M")),
                            forward([](TAlignGrid &AGrid) { AGrid.MarkSite(); }));
    // A hint set by hand like this one survives the toolbar loop below, which rewrites only hints
    // that are still the plain action text.
    ActionMarkSite->setToolTip(QStringLiteral("Mark or unmark a site (Ctrl + mouse click)"));
    ActionFindMark = action(SearchMenu, QStringLiteral("Find M&arked Site"),
                            QKeySequence(Qt::Key_F4), [this] { ActionFindMarkExecute(); });
    ActionUnmarkSite = action(SearchMenu, QStringLiteral("U&nmark All Sites"), {},
                              forward([](TAlignGrid &AGrid) { AGrid.UnmarkSite(); }));
    ActionAlignMarkedSites = action(AlignmentMenu, QStringLiteral("&Align Marked Sites"),
                                    QKeySequence(QStringLiteral("Ctrl+L")),
                                    forward([](TAlignGrid &AGrid) { AGrid.AlignMarkedSites(); }));

    EditMenu->addSeparator();
    ActionDelGap =
        action(EditMenu, QStringLiteral("Delete &Gaps"), QKeySequence(Qt::CTRL | Qt::Key_Delete),
               forward([](TAlignGrid &AGrid) { AGrid.DeleteGaps(); }));
    ActionDelGapOnlySites = action(EditMenu, QStringLiteral("Delete Gap-&Only Sites"), {},
                                   forward([](TAlignGrid &AGrid) { AGrid.DeleteGapOnlySites(); }));
    ActionDelSeq = action(EditMenu, QStringLiteral("Delete Se&quence"),
                          QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                          forward([](TAlignGrid &AGrid) { AGrid.DeleteSequences(); }));
    ActionToUpper = action(EditMenu, QStringLiteral("Modify All Bases To &Upper Case"), {},
                           forward([](TAlignGrid &AGrid) { AGrid.ToUpperCase(); }));
    // The window's keys win over the grid's own Ctrl+arrow paging, as the
    // hints promise.
    ActionMoveLeft =
        action(EditMenu, QStringLiteral("Move &Left"), QKeySequence(Qt::CTRL | Qt::Key_Left),
               forward([](TAlignGrid &AGrid) { AGrid.MoveLeft(); }));
    ActionMoveLeft->setToolTip(QStringLiteral("Move selected block left (Ctrl + left arrow)"));
    ActionMoveRight =
        action(EditMenu, QStringLiteral("Move &Right"), QKeySequence(Qt::CTRL | Qt::Key_Right),
               forward([](TAlignGrid &AGrid) { AGrid.MoveRight(); }));
    ActionMoveRight->setToolTip(QStringLiteral("Move selected block right (Ctrl + right arrow)"));
    ActionSelectSeq = action(EditMenu, QStringLiteral("Select Se&quence(s)"), {},
                             forward([](TAlignGrid &AGrid) { AGrid.SelectSequences(); }));
    ActionSelectSite = action(EditMenu, QStringLiteral("Select &Site(s)"), {},
                              forward([](TAlignGrid &AGrid) { AGrid.SelectSites(); }));
    // Not made with forward, because the sequence goes to the DNA grid whichever page is current.
    // The first sequence put into an empty window also has to bring up the data pages.
    ActionAddClipbrd = action(EditMenu, QStringLiteral("Insert Sequence From Clipboard"),
                              QKeySequence(Qt::CTRL | Qt::Key_B), [this] {
                                  DnaGrid().AddFromClipboard();
                                  if (!DnaGrid().IsEmpty() && !PageControl1->isVisible())
                                      ShowDataPages();
                                  DnaGridView->Refresh();
                                  UpdateActions();
                              });
    EditMenu->addSeparator();
    ActionEditEnabled = action(EditMenu, QStringLiteral("Allow Base &Editing"), {},
                               [this] { ActionEditEnabledExecute(); });
    ActionEditEnabled->setCheckable(true);

    // The sequence commands of the data menu stand before Close.
    auto dataAction = [&](const QString &AText, auto AHandler) {
        // The helper appends the item to the menu's end; inserting the same action again moves it
        // in front of Close. Repeated calls therefore keep their order, the later item standing
        // nearer to Close.
        QAction *a = action(DataMenu, AText, {}, AHandler);
        DataMenu->insertAction(ActionClose, a);
        return a;
    };
    ActionRevComp = dataAction(QStringLiteral("&Reverse Complement"), [this] {
        OnDnaGrid([](TAlignGrid &AGrid) { AGrid.ReverseComplement(); });
    });
    ActionRev = dataAction(QStringLiteral("Re&verse"),
                           [this] { OnDnaGrid([](TAlignGrid &AGrid) { AGrid.Reverse(); }); });
    ActionComp = dataAction(QStringLiteral("&Complement"),
                            [this] { OnDnaGrid([](TAlignGrid &AGrid) { AGrid.Complement(); }); });
    ActionDataType =
        dataAction(QStringLiteral("&Toggle DNA/Protein"), [this] { ActionDataTypeExecute(); });
    // Comes after the four sequence commands, so the line stands between them and Close.
    DataMenu->insertSeparator(ActionClose);

    // Handlers of checkable items flip the setting in the grid and then call UpdateActions, so the
    // grid and not the menu item holds the state.
    ActionHighlightMotif = action(
        SearchMenu, QStringLiteral("&Highlight Motif"), {},
        forward([](TAlignGrid &AGrid) { AGrid.HighlightSearchBox = !AGrid.HighlightSearchBox; }));
    ActionHighlightMotif->setCheckable(true);

    QMenu *columns = DisplayMenu->addMenu(QStringLiteral("&Columns"));
    // The numbers given to ToggleColumn are positions in the grid's column list: 0 for this item
    // and 1 for the group item.
    ActionSpeciesVisible =
        action(columns, QStringLiteral("&Show Species/Abbr"), {}, [this] { ToggleColumn(0); });
    ActionGroupNameVisible =
        action(columns, QStringLiteral("Show &Group"), {}, [this] { ToggleColumn(1); });
    ActionFillEnd =
        action(DisplayMenu, QStringLiteral("Auto-&Fill Gaps"), {},
               forward([](TAlignGrid &AGrid) { AGrid.ForceAlignment = !AGrid.ForceAlignment; }));
    // The new value is taken from the current page and given to both grids. If the pages differed
    // before, they agree after one use, which flipping each grid by itself would not achieve.
    ActionUseColor = action(DisplayMenu, QStringLiteral("&Use Color"), {}, [this] {
        const bool show = !CurrentGrid().ShowColor;
        for (TAlignGridView *view : {DnaGridView, ProteinGridView})
            view->Grid().ShowColor = show;
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    ActionShowBgColor = action(DisplayMenu, QStringLiteral("&Background Color"), {}, [this] {
        const bool show = !CurrentGrid().ShowBGColor;
        for (TAlignGridView *view : {DnaGridView, ProteinGridView})
            view->Grid().ShowBGColor = show;
        CurrentGridView()->Refresh();
        UpdateActions();
    });
    for (QAction *a : {ActionSpeciesVisible, ActionGroupNameVisible, ActionFillEnd, ActionUseColor,
                       ActionShowBgColor})
        a->setCheckable(true);
    MarkConserved1 = DisplayMenu->addMenu(QStringLiteral("T&oggle Conserved Sites"));
    Mark_none1 =
        action(MarkConserved1, QStringLiteral("&None"), {}, [this] { SetFrequencyLevel(0); });
    Mark_none1->setCheckable(true);
    // Makes six items, from 50 to 100 in steps of 10. The first text becomes "at &50% Level",
    // since only the %1 is replaced and the second percent sign stays. The level is also kept as
    // the action's data, so an item can be matched to a threshold without reading its text.
    for (int level = 50; level <= 100; level += 10) {
        QAction *a = action(MarkConserved1, QStringLiteral("at &%1% Level").arg(level), {},
                            [this, level] { SetFrequencyLevel(level); });
        a->setCheckable(true);
        // Holds the same number that the handler passes to SetFrequencyLevel; the two have to stay
        // equal for a check mark to stand at the right level.
        a->setData(level);
        MarkLevelItems << a;
    }

    ActionFontSetup =
        action(DisplayMenu, QStringLiteral("&Font..."), {}, [this] { ActionFontSetupExecute(); });
    QMenu *toolbars = DisplayMenu->addMenu(QStringLiteral("&Toolbars"));
    ActionCaptionExpert = action(DataMenu, QStringLiteral("Caption E&xpert"), {},
                                 [this] { ActionCaptionExpertExecute(); });
    // Beside the exports.
    const QList<QAction *> items = DataMenu->actions();
    // With the export menu at position 5, the caption item is moved in front of the item at
    // position 6. If the export menu is not in this menu, indexOf gives -1 and the caption item
    // stays at the end.
    const qsizetype exports = items.indexOf(SaveFileItem->menuAction());
    if (exports >= 0 && exports + 1 < items.size())
        DataMenu->insertAction(items.at(exports + 1), ActionCaptionExpert);

    auto toolbar = [this, toolbars](const QString &AName, const QString &AItem,
                                    const QList<QAction *> &AActions, QAction *&AToggle) {
        // Builds a bar together with the menu item that shows and hides it. AToggle is a reference
        // to the window's member, which is how the item gets out while the bar is the return
        // value.
        QToolBar *bar = addToolBar(AName);
        bar->setObjectName(AName);
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(28, 20));
        bar->addActions(AActions);
        QAction *item = toolbars->addAction(AItem);
        item->setCheckable(true);
        item->setChecked(true);
        // Connected to triggered, which Qt sends when the user picks the item but not when
        // setChecked is called. ToggleToolbar can therefore set the check mark without calling
        // itself again.
        connect(item, &QAction::triggered, this, [this, bar, item] { ToggleToolbar(bar, item); });
        AToggle = item;
        return bar;
    };
    // Pictures where the style has one, else short bold texts; the hints
    // name each button.
    const QColor navy(0x1F, 0x3A, 0x93);
    // The bars show icons only, so an action placed on one needs an entry here to be recognisable.
    const std::pair<QAction *, QIcon> icons[] = {
        {ActionNewFile, style()->standardIcon(QStyle::SP_FileIcon)},
        {ActionOpenFile, style()->standardIcon(QStyle::SP_DialogOpenButton)},
        {ActionSaveSession, style()->standardIcon(QStyle::SP_DialogSaveButton)},
        {ActionAddFromFile, ToolbarTextIcon(QStringLiteral("+F"), navy)},
        {ActionUndo, style()->standardIcon(QStyle::SP_ArrowBack)},
        {ActionCopy, ToolbarTextIcon(QStringLiteral("Cpy"), navy)},
        {ActionCut, ToolbarTextIcon(QStringLiteral("Cut"), navy)},
        {ActionPaste, ToolbarTextIcon(QStringLiteral("Pst"), navy)},
        {ActionDelete, style()->standardIcon(QStyle::SP_TrashIcon)},
        {ActionMarkSite, ToolbarTextIcon(QStringLiteral("M"), QColor(0x00, 0x80, 0x80))},
        {ActionFind, ToolbarTextIcon(QStringLiteral("Find"), Qt::black)},
        {ActionFindNext, ToolbarTextIcon(QStringLiteral("F\u25B8"), Qt::black)},
        {ActionFindPrevious, ToolbarTextIcon(QStringLiteral("\u25C2F"), Qt::black)},
        {ActionFindMark, ToolbarTextIcon(QStringLiteral("\u25B8M"), QColor(0x00, 0x80, 0x80))},
    };
    for (const auto &[a, icon] : icons) {
        a->setIcon(icon);
        // Without a hint of its own, an action reports its text without the ampersand, so equality
        // means that none was set. "Find &Next" with F3 becomes "Find Next (F3)"; an action
        // without a key keeps the plain text.
        if (a->toolTip() == QString(a->text()).remove(QLatin1Char('&')))
            a->setToolTip(
                QString(a->text()).remove(QLatin1Char('&')) +
                (a->shortcut().isEmpty()
                     ? QString()
                     : QStringLiteral(" (") + a->shortcut().toString() + QLatin1Char(')')));
    }
    FileToolBar = toolbar(QStringLiteral("FileToolBar"), QStringLiteral("&File Tools"),
                          {ActionNewFile, ActionOpenFile, ActionSaveSession, ActionAddFromFile},
                          FileToolbarItem);
    EditToolbar =
        toolbar(QStringLiteral("EditToolbar"), QStringLiteral("&Edit Tools"),
                {ActionUndo, ActionCopy, ActionCut, ActionPaste, ActionDelete, ActionMarkSite},
                EditToolbarItem);
    SearchToolbar = toolbar(QStringLiteral("SearchToolbar"), QStringLiteral("&Search Tools"),
                            {ActionFind, ActionFindNext, ActionFindPrevious, ActionFindMark},
                            SearchToolbarItem);

    // The default of a replaceable question. AFont is written only on OK, so a cancelled dialog
    // leaves the caller's font as it was.
    ChooseFont = [this](QFont &AFont) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, AFont, this, QStringLiteral("Font"));
        if (ok)
            AFont = chosen;
        return ok;
    };
    ShowCaptionHtml = [this](const QString &AHtml) {
        // The parent ties the page's life to the explorer, while the Window flag makes it a window
        // of its own. It deletes itself when closed, so no pointer is kept, and each call opens
        // another page.
        auto *window = new QTextBrowser(this);
        window->setWindowFlag(Qt::Window);
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("AlignmentCaption"));
        window->setWindowTitle(VexaCaption(QStringLiteral("Alignment Caption")));
        window->setOpenExternalLinks(true);
        window->setHtml(AHtml);
        window->resize(640, 420);
        window->show();
    };
}

// For commands that belong to the DNA page's data even while the translation is shown. It repaints
// that page's view, whereas the forwarding commands repaint the current one.
void TAlignEditMainForm::OnDnaGrid(const std::function<void(TAlignGrid &)> &AWork)
{
    AWork(DnaGrid());
    DnaGridView->Refresh();
    UpdateActions();
}

// Works on the current page only, so the two pages can show different columns. An index without a
// column changes nothing.
void TAlignEditMainForm::ToggleColumn(int AIndex)
{
    TAlignGrid &grid = CurrentGrid();
    if (TCol *col = grid.Columns().GetItem(AIndex))
        col->SetVisible(!col->Visible);
    CurrentGridView()->Refresh();
    UpdateActions();
}

// Both pages get the same level. Switching off with 0 leaves FrequencyThreshold at its last value,
// so the threshold never becomes 0 here.
void TAlignEditMainForm::SetFrequencyLevel(int APercent)
{
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        view->Grid().HighlightFrequent = APercent > 0;
        if (APercent > 0)
            view->Grid().FrequencyThreshold = APercent;
    }
    CurrentGridView()->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ActionEditEnabledExecute()
{
    // The translation is read only, so the command does nothing there. The grids are compared by
    // address, as CurrentGrid returns one of the window's own two.
    if (&CurrentGrid() == &ProteinGrid())
        return;
    DnaGrid().EditEnabled = !DnaGrid().EditEnabled;
    StatusBarLabel->setText(DnaGrid().EditEnabled ? QString() : QStringLiteral("Edit disabled."));
    UpdateActions();
}

void TAlignEditMainForm::ActionDataTypeExecute()
{
    TAlignGrid &grid = DnaGrid();
    // The type is changed first because the tab's text and the second tab's visibility are read
    // from it. The translation tab is shown only for DNA that is also protein coding; switching to
    // protein hides it.
    grid.SetIsDNA(!grid.IsDNA());
    PageControl1->setTabText(0, grid.IsDNA() ? QStringLiteral("DNA Sequences")
                                             : QStringLiteral("Protein Sequences"));
    PageControl1->setTabVisible(1, grid.IsDNA() && grid.IsProteinCoding());
    DnaGridView->Refresh();
    UpdateActions();
}

// Starts from FActivePage, the page the window has recorded as active: 0 leads to the second tab
// and any other value back to the first.
void TAlignEditMainForm::ActionTranslateExecute()
{
    // The page change asks its questions and translates or untranslates.
    PageControl1->setCurrentIndex(FActivePage == 0 ? 1 : 0);
}

void TAlignEditMainForm::ToggleToolbar(QToolBar *ABar, QAction *AItem)
{
    // Qt has already flipped the check mark when the item was picked. Reading it back from the bar
    // makes it show what really happened, for example when the bar stays invisible because its
    // window is hidden.
    ABar->setVisible(!ABar->isVisible());
    AItem->setChecked(ABar->isVisible());
    UpdateActions();
}

// AProposed is a copy, since AskText overwrites it with the answer. True means only that the
// question was answered: the motif may still be empty, which is why the callers test SearchMotif
// again before searching.
bool TAlignEditMainForm::AskSearchMotif(QString AProposed)
{
    // The codes explained are nucleotide codes; in protein R and Y are residues.
    const QString prompt = CurrentGrid().IsDNA() ? QString::fromLatin1(FindMotifPrompt)
                                                 : QStringLiteral("Enter the sequence to search.");
    if (!AskText || !AskText(QStringLiteral("Find Motif"), prompt, AProposed))
        return false;
    // Stored in upper case, so the user may type the motif in either case.
    CurrentGrid().SetSearchMotif(AProposed.toUpper());
    return true;
}

bool TAlignEditMainForm::FindInRow(int ARow)
{
    TAlignGrid &grid = CurrentGrid();
    // FindMotif starts from the current cell, so the cursor has to be moved first. It stays in
    // this row when nothing is found; putting it back is left to the callers, which try several
    // rows in turn.
    grid.SetCurrentCell(grid.ColumnOfSite(1), ARow);
    return grid.FindMotif();
}

void TAlignEditMainForm::ActionFindExecute()
{
    TAlignGrid &grid = CurrentGrid();
    // The last motif is proposed, unless sites are selected: then the selected part of the first
    // sequence takes its place.
    QString proposed = grid.SearchMotif;
    if (grid.SitesSelected()) {
        TSequenceList block;
        grid.GetSelectedSequences(block);
        if (block.Count() > 0)
            proposed = block.Items(0)->SeqData();
    }
    if (!AskSearchMotif(proposed))
        return;
    if (!grid.SearchMotif.isEmpty()) {
        // Kept before the search because FindInRow moves the cursor. Both loops need the starting
        // row, and a search without a match needs the cell to return to.
        const int col = grid.Col(), row = grid.Row();
        // With 1 fixed row and 5 sequences the rows run from 1 to 5. A search started in row 3
        // goes on with rows 4 and 5 and then with 1 and 2, until one has a match.
        const int first = grid.FixedRows(), last = grid.FixedRows() + grid.NoOfSeqs() - 1;
        bool found = grid.FindMotif();
        for (int r = row + 1; !found && r <= last; ++r)
            found = FindInRow(r);
        // From the top again, down to the row the search started in.
        for (int r = first; !found && r < row; ++r)
            found = FindInRow(r);
        if (!found) {
            grid.SetCurrentCell(col, row);
            Tell(QString::fromLatin1(NotFoundInData));
        }
    }
    CurrentGridView()->Refresh();
    UpdateActions();
    UpdateStatus();
}

// The rows after (or before) the current one are searched from their first
// site, so a match at a row's first site is found too.
void TAlignEditMainForm::FindAgain(bool ABackward)
{
    TAlignGrid &grid = CurrentGrid();
    // Without a motif from an earlier search the user is asked for one first, and the search then
    // goes on in the chosen direction. Cancelling the question ends the command.
    if (grid.SearchMotif.isEmpty() && !AskSearchMotif(QString()))
        return;
    if (!grid.SearchMotif.isEmpty()) {
        const int col = grid.Col(), row = grid.Row();
        // A search changes the selection as well as the cell, so a search without a match has to
        // restore both.
        const TGridRect selection = grid.Selection();
        bool found = ABackward ? grid.FindPreviousMotif() : grid.FindNextMotif();
        // Unlike ActionFindExecute this does not go round. From row 4 of rows 1 to 5 it tries row
        // 5 going forward, or rows 3, 2 and 1 going back, and then reports that the rest holds no
        // match.
        if (ABackward)
            for (int r = row - 1; !found && r >= grid.FixedRows(); --r)
                found = FindInRow(r);
        else
            for (int r = row + 1; !found && r < grid.FixedRows() + grid.NoOfSeqs(); ++r)
                found = FindInRow(r);
        if (!found) {
            grid.SetCurrentCell(col, row);
            // Restored after the cell, because setting the current cell can itself change the
            // selection.
            grid.SetGridSelection(selection);
            Tell(QString::fromLatin1(NotFoundInRest));
        }
    }
    CurrentGridView()->Refresh();
    UpdateActions();
    UpdateStatus();
}

void TAlignEditMainForm::ActionFindNextExecute()
{
    FindAgain(false);
}

void TAlignEditMainForm::ActionFindPreviousExecute()
{
    FindAgain(true);
}

void TAlignEditMainForm::ActionFindMarkExecute()
{
    // FindMarkedSite moves the cursor itself; a false result is taken to mean that there is no
    // mark to go to.
    if (!CurrentGrid().FindMarkedSite())
        Tell(QStringLiteral("No site has been marked."));
    CurrentGridView()->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ActionFontSetupExecute()
{
    // The dialog starts from the current page's font, but the font chosen is given to both pages.
    QFont font = CurrentGridView()->font();
    if (!ChooseFont || !ChooseFont(font))
        return;
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        view->setFont(font);
        // Comes after setFont, so that the layout is fitted to the new font, and before Refresh,
        // so that the repaint uses the new layout.
        view->Grid().FitLayout();
        view->Refresh();
    }
}

void TAlignEditMainForm::ActionCaptionExpertExecute()
{
    try {
        TLegendGenerator generator;
        // Without its template there is no caption to build, and the command ends here without
        // opening a page.
        if (!generator.LoadTemplate(QStringLiteral("default_alignment.template")))
            return;
        // Kept in a named local so that the source still exists when GenerateLegend runs; a
        // temporary passed to BindData would be gone by then.
        const TClustalCaptionSource clustal(*ClustalW);
        generator.BindData(clustal);
        generator.AssignData(QStringLiteral("WindowCaption"),
                             VexaCaption(QStringLiteral("Alignment Caption")));
        QString html;
        // The page is shown only when the whole caption could be generated, so a partly filled
        // text is not displayed.
        if (generator.GenerateLegend(html) && ShowCaptionHtml)
            ShowCaptionHtml(html);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), 0);
    }
}
