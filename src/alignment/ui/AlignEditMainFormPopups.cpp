// The explorer's right-click menus, the grids' mouse handlers that choose
// them, and the commands of the name menu.
#include "alignment/ui/AlignEditMainForm.h"

#include "alignment/AlignGrid.h"
#include "alignment/TraceData.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/TraceEdit.h"
#include "alignment/ui/TraceEditForm.h"
#include "app/HelpFiles.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/ErrorMessages.h"
#include "results/ui/MatrixWindowHelpers.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {
// The explorer window's own help context.
constexpr int AlignExplorerHelpContext = 2000;
} // namespace

// Builds the actions first and the menus from them, then hooks both grids to the mouse handlers
// below. EditMenu, DisplayMenu and the shared actions such as ActionCopy must already exist: they
// are used here without being created, and the menu helper would turn an action that is still null
// into a separator.
void TAlignEditMainForm::CreatePopupMenus()
{
    auto action = [this](const QString &AText, std::function<void()> AHandler) {
        auto *a = new QAction(AText, this);
        connect(a, &QAction::triggered, this, std::move(AHandler));
        return a;
    };
    // Run after a command has changed the selection, so that both the drawing and the enabled
    // state of the commands match it.
    auto refresh = [this] {
        CurrentGridView()->Refresh();
        UpdateActions();
    };
    // The row comes from the last press recorded by GridMouseDown and the column stays as it is,
    // so the selection grows from the clicked row without moving sideways.
    ActionSelectSeqOnClick = action(QStringLiteral("Select Sequence"), [this, refresh] {
        TAlignGrid &grid = CurrentGrid();
        grid.SetCurrentCell(grid.Col(), ClickedRow);
        grid.SelectSequences();
        refresh();
    });
    // The mirror of the sequence command: the clicked column is taken and the current row kept.
    // PopupMenu6, opened from the header row, relies on this because row 0 is no sequence.
    ActionSelectSiteOnClick = action(QStringLiteral("Select Site"), [this, refresh] {
        TAlignGrid &grid = CurrentGrid();
        grid.SetCurrentCell(ClickedCol, grid.Row());
        grid.SelectSites();
        refresh();
    });
    ActionEditSeqName =
        action(QStringLiteral("Edit Sequence &Name"), [this] { ActionEditSeqNameExecute(); });
    ActionEditSequenceName =
        action(QStringLiteral("Edit Sequence Name"), [this] { ActionEditSeqNameExecute(); });
    ActionEditGrpName =
        action(QStringLiteral("Edit &Group Name"), [this] { ActionEditGrpNameExecute(); });
    ActionShowInfo =
        action(QStringLiteral("Show &Information"), [this] { ActionShowInfoExecute(); });
    EditMenu->addSeparator();
    EditMenu->addAction(ActionEditSeqName);
    EditMenu->addAction(ActionEditGrpName);

    // A null entry in the list stands for a separator, which lets each menu below be written as
    // one line in its display order.
    auto menu = [this](const QList<QAction *> &AItems) {
        auto *m = new QMenu(this);
        for (QAction *a : AItems)
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        return m;
    };
    PopupMenu1 = menu({ActionSelectSite, ActionSelectSeq, ActionSelectAll, nullptr, ActionMarkSite,
                       nullptr, ActionCopy, ActionCut, ActionPaste, ActionDelete});
    PopupMenu2 =
        menu({ActionCopy, ActionCut, ActionPaste, ActionDelete, nullptr, ActionDelGap, nullptr,
              ActionSelectSite, ActionSelectSeq, ActionSelectAll, nullptr, ActionUndo});
    PopupMenu3 =
        menu({ActionCopy, ActionCut, ActionDelete, nullptr, ActionDelGap, nullptr, ActionUndo});
    PopupMenu4 = menu({ActionCopy, ActionCut, ActionDelete, nullptr, ActionRevComp, nullptr,
                       ActionDelGap, nullptr, ActionUndo});
    // The record lookup has no command behind it, so it is shown greyed
    // rather than doing nothing when chosen.
    ReferToGenbankItem = new QAction(QStringLiteral("Refer to Genbank"), this);
    ReferToGenbankItem->setEnabled(false);
    MenuItem121 = action(QStringLiteral("BLAST Sequence"), [this] { MenuItem121Click(); });
    PopupMenu5 =
        menu({ActionEditSequenceName, ActionEditGrpName, ActionShowInfo, nullptr,
              ReferToGenbankItem, MenuItem121, nullptr, ActionCopy, ActionCut, ActionDelete,
              nullptr, ActionRevComp, nullptr, ActionDelGap, nullptr, ActionUndo});
    PopupMenu6 = menu({ActionSelectSiteOnClick});

    // Between the alignment and display menus.
    WebMenu = new QMenu(QStringLiteral("&Web"), this);
    SequencerMenu = new QMenu(QStringLiteral("Se&quencer"), this);
    // Both menus are inserted before the same display menu, so the order of the calls is the order
    // on the bar: Web, then Sequencer, then display.
    menuBar()->insertMenu(DisplayMenu->menuAction(), WebMenu);
    menuBar()->insertMenu(DisplayMenu->menuAction(), SequencerMenu);
    ActionQuery = action(QStringLiteral("&Query Genbank"), [this] { ActionQueryExecute(); });
    ActionBlast = action(QStringLiteral("Do &BLAST Search"), [this] { ActionBlastExecute(); });
    // The hook may be unset, in which case choosing the item does nothing.
    ActionBrowse = action(QStringLiteral("&Show Browser"), [] {
        if (AlignExplorerBrowser().ShowBrowser)
            AlignExplorerBrowser().ShowBrowser();
    });
    WebMenu->addActions({ActionQuery, ActionBlast, ActionBrowse});
    ActionTraceEdit =
        action(QStringLiteral("&Edit Sequencer File"), [this] { ActionTraceEditExecute(); });
    SequencerMenu->addAction(ActionTraceEdit);
    // Both calls insert before ReferToGenbankItem, so the trace command comes first and its
    // separator second. The menu then reads: information, separator, trace, separator, Genbank,
    // BLAST.
    PopupMenu5->insertAction(ReferToGenbankItem, ActionTraceEdit);
    PopupMenu5->insertSeparator(ReferToGenbankItem);

    HelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    ActionShowHelp = action(QStringLiteral("&Contents"), [this] { ActionShowHelpExecute(); });
    ActionShowHelp->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    HelpMenu->addAction(ActionShowHelp);
    // F1 asks for the window's own help context; a blank topic falls back
    // on the window's help keyword.
    auto *helpKey = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(helpKey, &QShortcut::activated, this, [this] {
        const QString topic = MapHelpContextToTopic(AlignExplorerHelpContext).trimmed();
        if (!ShowContextHelp(topic.isEmpty() ? QStringLiteral("Alignment_Explorer.htm") : topic))
            MessageSink().ShowWarning(
                QStringLiteral("The help window of VEXA is not open, so help cannot be shown."),
                AlignExplorerHelpContext);
    });

    // Both grids share the same handlers, and each lambda keeps its own view pointer, so a handler
    // works on the grid that got the event and not on whichever is current.
    for (TAlignGridView *view : {DnaGridView, ProteinGridView}) {
        view->OnGridMouseDown = [this] { HideDrawnMenus(); };
        view->OnMouseDown = [this, view](QMouseEvent *AEvent) { GridMouseDown(*view, AEvent); };
        view->OnMouseMove = [this, view](QMouseEvent *AEvent) {
            return GridMouseMove(*view, AEvent);
        };
        view->OnMouseUp = [this, view](QMouseEvent *AEvent) { GridMouseUp(*view, AEvent); };
    }
}

// Does nothing when the form has no MUSCLE command. Code that walks the popups must therefore
// allow for MuscleOptionsPopup being null, as HideDrawnMenus does.
void TAlignEditMainForm::CreateMuscleOptionsPopup()
{
    TAlignEditMuscleCommand *muscle = MuscleCommandOf(*this);
    if (!muscle)
        return;
    MuscleOptionsPopup = new QMenu(this);
    MuscleDNABtn = MuscleOptionsPopup->addAction(QStringLiteral("Align &DNA"));
    MusclecDNABtn = MuscleOptionsPopup->addAction(QStringLiteral("Align &Codons"));
    MuscleProteinBtn = MuscleOptionsPopup->addAction(QStringLiteral("Align &Protein"));
    // The codons flag is worked out for each item while connecting: false for DNA, true for
    // codons, false for protein. DNA and protein thus make the same call, and it is
    // MuscleOptionsPopupPopup that shows just the one fitting the current grid.
    for (QAction *item : {MuscleDNABtn, MusclecDNABtn, MuscleProteinBtn})
        connect(item, &QAction::triggered, this, [muscle, codons = item == MusclecDNABtn] {
            muscle->ActionMuscleAlignExecute(codons);
        });
    connect(MuscleOptionsPopup, &QMenu::aboutToShow, this, [this] { MuscleOptionsPopupPopup(); });
    ToolButton13 = new QToolButton(this);
    ToolButton13->setText(QStringLiteral("Align by &MUSCLE"));
    ToolButton13->setToolTip(QStringLiteral("Align by MUSCLE"));
    ToolButton13->setIcon(ToolbarTextIcon(QStringLiteral("MUS"), QColor(0x1F, 0x3A, 0x93)));
    ToolButton13->setMenu(MuscleOptionsPopup);
    ToolButton13->setPopupMode(QToolButton::InstantPopup);
    EditToolbar->addWidget(ToolButton13);
    // The button follows the command's enabling.
    connect(muscle->ActionMuscleAlign, &QAction::enabledChanged, ToolButton13,
            &QWidget::setEnabled);
}

// Runs just before the menu opens, so the items follow the grid of that moment. Protein-coding DNA
// offers DNA and codons, other DNA offers DNA alone, and a protein grid offers protein alone.
void TAlignEditMainForm::MuscleOptionsPopupPopup()
{
    const TAlignGrid &grid = CurrentGrid();
    MuscleDNABtn->setVisible(grid.IsDNA());
    MusclecDNABtn->setVisible(grid.IsDNA() && grid.IsProteinCoding());
    MuscleProteinBtn->setVisible(!grid.IsDNA());
}

void TAlignEditMainForm::ActionShowHelpExecute()
{
    if (!ShowContextHelp(QStringLiteral("Alignment_Explorer.htm")))
        MessageSink().ShowWarning(
            QStringLiteral("The help window of VEXA is not open, so help cannot be shown."),
            AlignExplorerHelpContext);
}

// One set of hooks is shared by the whole program and handed out by reference, so a hook set
// through this call is seen by the commands here. Each hook can be empty and is tested before it
// is called.
TAlignExplorerBrowser &AlignExplorerBrowser()
{
    static TAlignExplorerBrowser links;
    return links;
}

namespace {

// The first sequence of the selection (sites or whole sequences), empty when
// nothing is selected.
QString FirstSelectedText(const TAlignGrid &AGrid)
{
    if (AGrid.IsEmpty() || (!AGrid.SitesSelected() && !AGrid.SequencesSelected()))
        return {};
    TSequenceList block;
    AGrid.GetSelectedSequences(block);
    // The text is returned as a QString of its own, since the block that holds the sequences is
    // gone once the function returns.
    return block.Count() > 0 ? block.Items(0)->SeqData() : QString();
}

} // namespace

// With nothing selected the hook still runs and is given an empty text.
void TAlignEditMainForm::ActionBlastExecute()
{
    if (AlignExplorerBrowser().BlastSequence)
        AlignExplorerBrowser().BlastSequence(FirstSelectedText(CurrentGrid()),
                                             CurrentGrid().IsDNA());
}

// Unlike the Web menu's search, this takes the whole clicked sequence rather than the selected
// part. An index without a sequence gives null and ends the command quietly.
void TAlignEditMainForm::MenuItem121Click()
{
    const TSequence *seq = CurrentGrid().GetSequence(ClickedSequence());
    if (seq && AlignExplorerBrowser().BlastSequence)
        AlignExplorerBrowser().BlastSequence(seq->SeqData(), CurrentGrid().IsDNA());
}

void TAlignEditMainForm::ActionQueryExecute()
{
    const TAlignGrid &grid = CurrentGrid();
    TAlignExplorerBrowser &browser = AlignExplorerBrowser();
    // The record of the first selected nucleotide sequence with an
    // accession, else the query page.
    QString accession;
    // A protein grid skips this step, so its query goes to the query page whatever is selected.
    if (!grid.IsEmpty() && grid.IsDNA() && (grid.SitesSelected() || grid.SequencesSelected())) {
        TSequenceList block;
        grid.GetSelectedSequences(block);
        if (block.Count() > 0)
            accession = TAlignGrid::SecondFurtherText(*block.Items(0)).trimmed();
    }
    // The query page is the fallback for a missing accession only. If an accession was found but
    // the record hook is unset, nothing opens.
    if (!accession.isEmpty()) {
        if (browser.ShowGenBankRecord)
            browser.ShowGenBankRecord(accession, grid.IsDNA());
    } else if (browser.QueryGenBank)
        browser.QueryGenBank(grid.IsDNA());
}

void TAlignEditMainForm::ActionTraceEditExecute()
{
    // One whole sequence read from a trace opens that trace; anything else
    // asks for a file.
    TAlignGrid &grid = CurrentGrid();
    TSequence *seq = nullptr;
    // Exactly one sequence is selected here, so the start of the range is enough to find it.
    if (grid.SequencesSelected() && grid.GetNoOfSelectedSeqs() == 1) {
        int from = 0, to = 0;
        grid.SelectedSeqRange(from, to);
        seq = grid.GetSequence(from);
    }
    // An empty name, from no single selection or from a sequence without a stored file, goes to
    // the same call and leads to the request for a file.
    const QString name = seq ? seq->OtherInfo : QString();
    TTraceEditForm *window = OpenTraceFile(name);
    // Without a window there is nothing to show, and the sequence keeps its stored file name.
    if (!window)
        return;
    // The sequence follows the file the editor holds.
    if (seq && !name.isEmpty() && window->TraceEdit()->Data())
        seq->OtherInfo = window->TraceEdit()->Data()->FileName;
    window->show();
    window->raise();
}

// The order is relied on: ShownPopup turns a position into a menu number, so the six numbered
// menus must come first and the MUSCLE popup last.
QList<QMenu *> TAlignEditMainForm::Popups() const
{
    return {PopupMenu1, PopupMenu2, PopupMenu3,        PopupMenu4,
            PopupMenu5, PopupMenu6, MuscleOptionsPopup};
}

// Gives the number of the visible popup menu, 1 to 6, or 0 when none is open. PopupMenu3 sits at
// index 2 and so yields 3. The menus are used without a null test, so CreatePopupMenus must have
// run; the MUSCLE popup, which may be null, is left out of the loop.
int TAlignEditMainForm::ShownPopup() const
{
    const QList<QMenu *> menus = Popups();
    for (int i = 0; i < 6; ++i)
        if (menus.at(i)->isVisible())
            return i + 1;
    return 0;
}

void TAlignEditMainForm::HideDrawnMenus()
{
    for (QMenu *m : Popups())
        if (m)
            m->hide();
}

// Turns a grid row into a sequence index counted from 0. A recorded row of 1 gives sequence 0. A
// recorded row of 0, the header, falls back on the current row: row 3 with one fixed row gives
// sequence 2.
int TAlignEditMainForm::ClickedSequence() const
{
    // The main menu's items work on the current sequence until a name has
    // been right-clicked.
    return ClickedRow > 0 ? ClickedRow - 1 : CurrentGrid().Row() - CurrentGrid().FixedRows();
}

void TAlignEditMainForm::ActionEditSeqNameExecute()
{
    CurrentGridView()->EditSequenceName(ClickedSequence());
}

void TAlignEditMainForm::ActionEditGrpNameExecute()
{
    TAlignGridView *view = CurrentGridView();
    // The group is edited in its own column, which is shown for it.
    TColList &cols = view->Grid().Columns();
    // The group column is item 1, so the count is checked before it is touched. The refresh comes
    // before the editing starts, so that the view already has the column in which the name is
    // edited.
    if (cols.Count() > 1 && !cols.GetItem(1)->Visible) {
        cols.GetItem(1)->SetVisible(true);
        view->Refresh();
        UpdateActions();
    }
    view->EditGroupName(ClickedSequence());
}

void TAlignEditMainForm::ActionShowInfoExecute()
{
    TSequence *seq = CurrentGrid().GetSequence(ClickedSequence());
    if (!seq || !AskText)
        return;
    // The box only shows the text; an edit there is not kept.
    QString info = TAlignGrid::FirstFurtherText(*seq);
    AskText(seq->SeqName, QString(), info);
}

// Handles a press in three stages: it starts a column resize, marks a header as pressed for
// GridMouseUp to act on, or picks the context menu for a right click. The clicked cell is recorded
// on the way, for the menu commands that run later.
void TAlignEditMainForm::GridMouseDown(TAlignGridView &AView, QMouseEvent *AEvent)
{
    TAlignGrid &grid = AView.Grid();
    const QPoint at = AEvent->position().toPoint();
    // The cursor shape is the message from GridMouseMove that the pointer is on a column border.
    // The probe 5 pixels to the left finds the column that ends there: if column 0 covers pixels 0
    // to 99, a press at 97 looks at 92 and resizes column 0. Returning here leaves the recorded
    // clicked cell unchanged.
    if (AView.viewport()->cursor().shape() == Qt::SplitHCursor) {
        int col = -1, row = -1;
        AView.CellAt(at - QPoint(5, 0), col, row);
        ResizingColumn = col >= 0 && col < grid.FixedCols();
        ResizeColumnIndex = col;
        grid.CollapseSelection();
        return;
    }
    int c = -1, r = -1;
    AView.CellAt(at, c, r);
    if (c < 0 || r < 0)
        return;
    // Only the pressed look is set here; sorting waits for the release over the same header. This
    // comes before the test for an empty grid, so a header reacts there as well.
    if (r == 0 && AEvent->button() == Qt::LeftButton && AView.IsDescriptorColumn(c)) {
        if (TCol *col = grid.Columns().GetVisibleItem(c)) {
            col->Pressed = true;
            AView.viewport()->update();
        }
    }
    if (grid.IsEmpty())
        return;
    // Recorded for every button, before the tests for a right click, so a left press also changes
    // which sequence ClickedSequence returns.
    ClickedCol = c;
    ClickedRow = r;
    // Row 0 is the header, so with 5 sequences the last usable row is 5, and a click on row 6
    // opens no menu. A right click with a modifier key held opens none either.
    if ((c == 0 && r == 0) || r > grid.NoOfSeqs() || AEvent->button() != Qt::RightButton ||
        AEvent->modifiers() != Qt::NoModifier)
        return;
    HideDrawnMenus();
    const bool descriptor = AView.IsDescriptorColumn(c);
    // A name cell counts as selected when its whole row is, so that a right click on a name keeps
    // a selection of several sequences. A click outside the selection drops it, and this must
    // happen before the tests below, which choose the menu by what is still selected.
    const bool inSelection = grid.CellSelected(c, r) || (descriptor && AView.RowFullySelected(r));
    if (!inSelection)
        grid.CollapseSelection();
    // Several selected sequences get PopupMenu4, while a single name is selected first and gets
    // PopupMenu5. In the alignment the kind of selection decides. With none, a click past the end
    // of the sequence opens nothing: with 2 fixed columns, column 6 is site 5, which a sequence of
    // 4 sites does not have.
    QMenu *menu = nullptr;
    if (descriptor) {
        if (r == 0)
            return;
        if (inSelection && grid.GetNoOfSelectedSeqs() > 1)
            menu = PopupMenu4;
        else {
            grid.SetCurrentCell(grid.LeftCol, r);
            grid.SelectSequences();
            menu = PopupMenu5;
        }
    } else if (r == 0)
        menu = PopupMenu6;
    else if (grid.SequencesSelected())
        menu = PopupMenu4;
    else if (grid.ColumnsSelected())
        menu = PopupMenu3;
    else if (grid.SitesSelected())
        menu = PopupMenu2;
    else if (c - grid.FixedCols() + 1 > grid.SequenceLength(r - 1))
        return;
    else {
        grid.SetCurrentCell(c, r);
        menu = PopupMenu1;
    }
    // The selection may just have changed, so the commands are enabled or greyed before the menu
    // is seen.
    UpdateActions();
    // popup() returns at once, so the chosen command runs after this method has ended and has to
    // rely on ClickedRow and ClickedCol. The menu opens a third of a column right of the pointer,
    // for example 4 pixels for a width of 12.
    menu->popup(AView.viewport()->mapToGlobal(at + QPoint(grid.DefaultColWidth / 3, 0)));
}

// Returns true while a column is being resized and false otherwise, when it only sets the cursor
// that GridMouseDown reads.
bool TAlignEditMainForm::GridMouseMove(TAlignGridView &AView, QMouseEvent *AEvent)
{
    TAlignGrid &grid = AView.Grid();
    const QPoint at = AEvent->position().toPoint();
    if (ResizingColumn) {
        TCol *col =
            grid.Columns().Count() > 0 ? grid.Columns().GetVisibleItem(ResizeColumnIndex) : nullptr;
        // The new width runs from the column's left edge to the pointer. With column 0 at 100
        // pixels and the pointer at 180, column 1 becomes 80 wide.
        int left = 0;
        for (int c = 0; c < ResizeColumnIndex; ++c)
            left += AView.ColumnWidth(c);
        const int width = at.x() - left;
        // Narrower columns could not be found again to widen them.
        if (col && width > 15) {
            // Leaves room for one letter, the scroll bar and 4 pixels. In a view 600 wide, with a
            // letter of 10 and a bar of 16, a column stops at 570.
            const int widest = AView.width() -
                               AView.fontMetrics().horizontalAdvance(QStringLiteral("W")) -
                               AView.verticalScrollBar()->sizeHint().width() - 4;
            col->SetWidth(std::min(width, widest));
            AView.Refresh();
        }
        return true;
    }
    int c = -1, r = -1;
    AView.CellAt(at, c, r);
    bool onBorder = false;
    // The pointer is on a border when the point 5 pixels to its right is no longer in the same
    // column. Only fixed columns are tested, as only they can be resized.
    if (c >= 0 && c < grid.FixedCols()) {
        int right = -1, rightRow = -1;
        AView.CellAt(at + QPoint(5, 0), right, rightRow);
        onBorder = right != c;
    }
    AView.viewport()->setCursor(onBorder ? Qt::SplitHCursor : Qt::ArrowCursor);
    return false;
}

// Ends a resize, sorts if a pressed header was released over itself, and shows the site under the
// pointer in the site box.
void TAlignEditMainForm::GridMouseUp(TAlignGridView &AView, QMouseEvent *AEvent)
{
    ResizingColumn = false;
    TAlignGrid &grid = AView.Grid();
    int c = -1, r = -1;
    AView.CellAt(AEvent->position().toPoint(), c, r);
    if (r == 0 && AView.IsDescriptorColumn(c)) {
        TCol *col = grid.Columns().GetVisibleItem(c);
        // Pressed is set only on the header that took the press, so letting go over another header
        // sorts nothing. Order 1 turns into 2 and any other value into 1, so repeated clicks
        // switch between the two.
        if (col && col->Pressed) {
            // The translation keeps the order of its DNA (its grid refuses).
            grid.SortByName(col->SortOrder == 1 ? 2 : 1);
            AView.Refresh();
            UpdateStatus();
            UpdateActions();
        }
    }
    // A header let go of elsewhere comes up too.
    bool pressed = false;
    // Goes through all columns, hidden ones included, and must follow the sort test above, which
    // still needs the flag.
    for (int i = 0; i < grid.Columns().Count(); ++i) {
        pressed = pressed || grid.Columns().GetItem(i)->Pressed;
        grid.Columns().GetItem(i)->Pressed = false;
    }
    if (pressed)
        AView.viewport()->update();
    if (r > 0 && c >= grid.FixedCols() && !AView.CellRect(c, r).isEmpty()) {
        // The signals are blocked so that showing the site does not act like a number typed by the
        // user. Sites count from 1: with 2 fixed columns, column 6 shows as 5.
        const QSignalBlocker block(SiteIndexNSEdit);
        SiteIndexNSEdit->setValue(c - grid.FixedCols() + 1);
    }
}
