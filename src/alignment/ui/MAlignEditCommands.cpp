// The explorer's search, mark, font, toolbar and caption commands.
#include "alignment/ui/MAlignEditMainForm.h"

#include "alignment/MAlignGrid.h"
#include "alignment/MClustalW.h"
#include "alignment/ui/MAlignGridView.h"
#include "datafiles/AlignmentSessionFile.h"
#include "datamodel/MD_Sequences.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "results/CaptionSource.h"
#include "results/MLegendGenerator.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAction>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QTextBrowser>
#include <QToolBar>
#include <QVariant>
#include <optional>

namespace {

const char *const FindMotifPrompt =
    "Enter the sequence to search. \r\nExtended IUPAC codes such as R (for A or G) and Y (for T or C) can be used.";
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
    // FOptions is filled once, on construction, so CaptionProperty does not go back to the aligner
    // afterwards.
    explicit TClustalCaptionSource(const TClustalW &AClustal) { AClustal.SaveSessionOptions(FOptions); }
    QString CaptionClassName() const override { return QStringLiteral("TClustalW"); }
    std::optional<QVariant> CaptionProperty(const QString &AName) const override
    {
        const TClustalSessionOptions &o = FOptions;
        // The names are the ones a template may use, matched below without regard to case. A name
        // that is not listed gives nullopt, which is distinct from a listed option whose value
        // happens to be empty.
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

// The menus, SaveFileItem and the file and edit actions placed on the toolbars must exist before
// this runs, because they are dereferenced here. The toolbars come last since they also need the
// search and mark actions created in the first half. ChooseFont and ShowCaptionHtml get their
// standard functions at the end, replacing whatever they held.
void TAlignEditMainForm::CreateCommandActions()
{
    auto action = [this](QMenu *AMenu, const QString &AText, const QKeySequence &AKey, auto AHandler) {
        auto *a = new QAction(AText, this);
        if (!AKey.isEmpty())
            a->setShortcut(AKey);
        connect(a, &QAction::triggered, this, AHandler);
        AMenu->addAction(a);
        return a;
    };
    // Each forwarding command repaints and brings the commands up to date.
    auto forward = [this](auto AWork) {
        // AWork is copied into the returned function because the call that passed it is over by
        // the time the action fires. The grid is looked up on each trigger, so the command works
        // on the grid that is current then, not on the one that was current at creation.
        return [this, AWork] {
            AWork(CurrentGrid());
            CurrentGridView()->Refresh();
            UpdateActions();
        };
    };
    ActionFind = action(SearchMenu, QStringLiteral("&Find Motif"), QKeySequence(QStringLiteral("Ctrl+F")),
                        [this] { ActionFindExecute(); });
    ActionFindNext = action(SearchMenu, QStringLiteral("Find &Next"), QKeySequence(Qt::Key_F3),
                            [this] { ActionFindNextExecute(); });
    ActionFindPrevious = action(SearchMenu, QStringLiteral("Find &Previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                                [this] { ActionFindPreviousExecute(); });
    SearchMenu->addSeparator();
    ActionMarkSite = action(SearchMenu, QStringLiteral("Ma&rk/Unmark Site"), QKeySequence(QStringLiteral("Ctrl+M")),
                            forward([](TAlignGrid &AGrid) { AGrid.MarkSite(); }));
    ActionMarkSite->setToolTip(QStringLiteral("Mark or unmark a site (Ctrl + mouse click)"));
    ActionFindMark = action(SearchMenu, QStringLiteral("Find M&arked Site"), QKeySequence(Qt::Key_F4),
                            [this] { ActionFindMarkExecute(); });
    ActionUnmarkSite = action(SearchMenu, QStringLiteral("U&nmark All Sites"), {},
                              forward([](TAlignGrid &AGrid) { AGrid.UnmarkSite(); }));
    ActionAlignMarkedSites = action(AlignmentMenu, QStringLiteral("&Align Marked Sites"),
                                    QKeySequence(QStringLiteral("Ctrl+L")),
                                    forward([](TAlignGrid &AGrid) { AGrid.AlignMarkedSites(); }));

    ActionFontSetup = action(DisplayMenu, QStringLiteral("&Font..."), {}, [this] { ActionFontSetupExecute(); });
    QMenu *toolbars = DisplayMenu->addMenu(QStringLiteral("&Toolbars"));
    ActionCaptionExpert = action(DataMenu, QStringLiteral("Caption E&xpert"), {}, [this] { ActionCaptionExpertExecute(); });
    // Beside the exports.
    const QList<QAction *> items = DataMenu->actions();
    // The caption action was appended at the end of the menu. Inserting it again moves it, since a
    // widget holds an action only once: with the export submenu at index 4 it goes before the item
    // at index 5. If the submenu is not in this menu, indexOf gives -1 and the action stays at the
    // end.
    const qsizetype exports = items.indexOf(SaveFileItem->menuAction());
    if (exports >= 0 && exports + 1 < items.size())
        DataMenu->insertAction(items.at(exports + 1), ActionCaptionExpert);

    auto toolbar = [this, toolbars](const QString &AName, const QString &AItem, const QList<QAction *> &AActions,
                                    QAction *&AToggle) {
        QToolBar *bar = addToolBar(AName);
        bar->setObjectName(AName);
        bar->setMovable(false);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        bar->setIconSize(QSize(28, 20));
        bar->addActions(AActions);
        QAction *item = toolbars->addAction(AItem);
        item->setCheckable(true);
        item->setChecked(true);
        // The signal is triggered rather than toggled: setChecked does not emit it, so
        // ToggleToolbar can set the check mark without being called again.
        connect(item, &QAction::triggered, this, [this, bar, item] { ToggleToolbar(bar, item); });
        AToggle = item;
        return bar;
    };
    // Pictures where the style has one, else short bold texts; the hints
    // name each button.
    const QColor navy(0x1F, 0x3A, 0x93);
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
        // An action without a tool tip of its own reports its text without the ampersand, so
        // equality here means that none was set. Such an action gets its shortcut added: "&Find
        // Motif" becomes "Find Motif (Ctrl+F)". ActionMarkSite was given its own hint above and
        // keeps it.
        if (a->toolTip() == QString(a->text()).remove(QLatin1Char('&')))
            a->setToolTip(QString(a->text()).remove(QLatin1Char('&')) +
                          (a->shortcut().isEmpty() ? QString() : QStringLiteral(" (") + a->shortcut().toString() + QLatin1Char(')')));
    }
    FileToolBar = toolbar(QStringLiteral("FileToolBar"), QStringLiteral("&File Tools"),
                          {ActionNewFile, ActionOpenFile, ActionSaveSession, ActionAddFromFile}, FileToolbarItem);
    EditToolbar = toolbar(QStringLiteral("EditToolbar"), QStringLiteral("&Edit Tools"),
                          {ActionUndo, ActionCopy, ActionCut, ActionPaste, ActionDelete, ActionMarkSite},
                          EditToolbarItem);
    SearchToolbar = toolbar(QStringLiteral("SearchToolbar"), QStringLiteral("&Search Tools"),
                            {ActionFind, ActionFindNext, ActionFindPrevious, ActionFindMark}, SearchToolbarItem);

    // AFont goes in as the font the dialog starts with and is overwritten only when the user
    // confirms. The result tells the caller whether to apply it.
    ChooseFont = [this](QFont &AFont) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, AFont, this, QStringLiteral("Font"));
        if (ok)
            AFont = chosen;
        return ok;
    };
    ShowCaptionHtml = [this](const QString &AHtml) {
        // The Window flag makes this child a top-level window while the form still owns it.
        // WA_DeleteOnClose frees it as soon as it is closed, so captions opened one after another
        // do not pile up until the form goes. Each call opens a new window beside those still
        // open.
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

// The bar's actual visibility decides the direction, and the check mark is then read back from the
// bar. The two therefore agree afterwards even if the item's mark was out of step before the
// click.
void TAlignEditMainForm::ToggleToolbar(QToolBar *ABar, QAction *AItem)
{
    ABar->setVisible(!ABar->isVisible());
    AItem->setChecked(ABar->isVisible());
    UpdateActions();
}

// AProposed is passed by value because it serves twice: it holds the proposal for AskText and then
// the answer. The motif is stored in upper case. False means cancelled, or that no AskText is set.
// A confirmed empty answer still returns true, which is why the callers test SearchMotif again
// before they search.
bool TAlignEditMainForm::AskSearchMotif(QString AProposed)
{
    if (!AskText || !AskText(QStringLiteral("Find Motif"), QString::fromLatin1(FindMotifPrompt), AProposed))
        return false;
    CurrentGrid().SetSearchMotif(AProposed.toUpper());
    return true;
}

// Puts the cursor on site 1 of the row first, so the search covers the row from its start. The
// cursor stays in ARow when nothing is found; callers save their position beforehand and put it
// back after a failed search.
bool TAlignEditMainForm::FindInRow(int ARow)
{
    TAlignGrid &grid = CurrentGrid();
    grid.SetCurrentCell(grid.ColumnOfSite(1), ARow);
    return grid.FindMotif();
}

void TAlignEditMainForm::ActionFindExecute()
{
    TAlignGrid &grid = CurrentGrid();
    QString proposed = grid.SearchMotif;
    // With a block selected, its first sequence is proposed in place of the last motif, so a
    // stretch can be selected and searched for at once.
    if (grid.SitesSelected()) {
        TSequenceList block;
        grid.GetSelectedSequences(block);
        if (block.Count() > 0)
            proposed = block.Items(0)->SeqData();
    }
    if (!AskSearchMotif(proposed))
        return;
    if (!grid.SearchMotif.isEmpty()) {
        const int col = grid.Col(), row = grid.Row();
        // These are grid rows, which begin below the fixed ones: with 1 fixed row and 5 sequences
        // they run from 1 to 5.
        const int first = grid.FixedRows(), last = grid.FixedRows() + grid.NoOfSeqs() - 1;
        // The current row is searched from the cursor, then the rows below it, then those above it
        // from the top. Starting in row 3 of 5 the order is 3, 4, 5, 1, 2. The found flag in each
        // loop condition stops the search with the cursor on the match.
        bool found = grid.FindMotif();
        for (int r = row + 1; !found && r <= last; ++r)
            found = FindInRow(r);
        // From the top again, down to the row the search started in.
        for (int r = first; !found && r < row; ++r)
            found = FindInRow(r);
        if (!found) {
            // The row searches have moved the cursor, so a failed search puts it back before the
            // message appears.
            grid.SetCurrentCell(col, row);
            Tell(QString::fromLatin1(NotFoundInData));
        }
    }
    CurrentGridView()->Refresh();
    UpdateActions();
}

// The rows after (or before) the current one are searched from their first
// site, so a match at a row's first site is found too.
void TAlignEditMainForm::FindAgain(bool ABackward)
{
    TAlignGrid &grid = CurrentGrid();
    // The prompt appears only while no motif is stored; otherwise the last one is used again
    // without asking.
    if (grid.SearchMotif.isEmpty() && !AskSearchMotif(QString()))
        return;
    if (!grid.SearchMotif.isEmpty()) {
        const int col = grid.Col(), row = grid.Row();
        // The selection is saved as well as the cell, because the search in other rows moves the
        // cursor through the grid.
        const TGridRect selection = grid.Selection();
        // The current row is searched onward from the present match, then the remaining rows in
        // the chosen direction. Unlike ActionFindExecute this does not wrap round: it ends at the
        // last row, or at the first one when going backward.
        bool found = ABackward ? grid.FindPreviousMotif() : grid.FindNextMotif();
        if (ABackward)
            for (int r = row - 1; !found && r >= grid.FixedRows(); --r)
                found = FindInRow(r);
        else
            for (int r = row + 1; !found && r < grid.FixedRows() + grid.NoOfSeqs(); ++r)
                found = FindInRow(r);
        if (!found) {
            // The cell is put back before the selection, so that the saved selection is the last
            // thing set.
            grid.SetCurrentCell(col, row);
            grid.SetGridSelection(selection);
            Tell(QString::fromLatin1(NotFoundInRest));
        }
    }
    CurrentGridView()->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ActionFindNextExecute() { FindAgain(false); }

void TAlignEditMainForm::ActionFindPreviousExecute() { FindAgain(true); }

void TAlignEditMainForm::ActionFindMarkExecute()
{
    if (!CurrentGrid().FindMarkedSite())
        Tell(QStringLiteral("No site has been marked."));
    CurrentGridView()->Refresh();
    UpdateActions();
}

void TAlignEditMainForm::ActionFontSetupExecute()
{
    // ChooseFont works on a copy, so a cancelled dialog leaves the views untouched.
    QFont font = CurrentGridView()->font();
    if (!ChooseFont || !ChooseFont(font))
        return;
    // Both views get the font, whichever one is showing, so switching between them does not change
    // the type. Layout follows the font and the repaint comes last, so that it shows the finished
    // layout.
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        view->setFont(font);
        view->Grid().FitLayout();
        view->Refresh();
    }
}

void TAlignEditMainForm::ActionCaptionExpertExecute()
{
    try {
        TLegendGenerator generator;
        // Without its template the command ends with no message; an EVexaError raised on the way
        // is reported below.
        if (!generator.LoadTemplate(QStringLiteral("default_alignment.template")))
            return;
        // A named local keeps the source alive until GenerateLegend has run.
        const TClustalCaptionSource clustal(*ClustalW);
        generator.BindData(clustal);
        generator.AssignData(QStringLiteral("WindowCaption"), VexaCaption(QStringLiteral("Alignment Caption")));
        QString html;
        if (generator.GenerateLegend(html) && ShowCaptionHtml)
            ShowCaptionHtml(html);
    } catch (const EVexaError &E) {
        MessageSink().ShowError(E.message(), 0);
    }
}
