// The explorer's right-click menus as the mouse opens them, what their items
// do to the grid, and the name header's resizing and sorting.
#include "AlignWindowTestSupport.h"

#include "alignment/ui/AlignGridView.h"
#include "alignment/ui/TraceEditForm.h"
#include "app/HelpFiles.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <array>

namespace {

// The names are out of order for the sorting test, alpha has a gap at site 5, and charlie ends at
// site 5 while the others have 9. Sequences count from 0, but grid rows are one higher, because
// row 0 is the header.
const QByteArray Fasta =
    ">delta\nATGAAACCC\n>alpha\nATGA-ACCC\n>charlie\nATGAA\n>bravo\nATGAAACCG\n";

// A window that is really shown, with the four sequences loaded, so that cells have positions the
// mouse events can be aimed at.
struct TShownWindow : TWindowFixture
{
    QTemporaryDir Dir;
    TAlignGridView *View = nullptr;
    TShownWindow()
    {
        // A constructor cannot use the ASSERT macros, so a failed load is recorded and the test
        // goes on.
        EXPECT_TRUE(Form->OpenAlignmentFile(WriteFile(Dir, QStringLiteral("a.fas"), Fasta)));
        Form->resize(900, 500);
        Form->show();
        View = Form->DnaGridView;
        View->Refresh();
    }
    TAlignGrid &Grid() const { return View->Grid(); }
    // Takes a grid column and row, not a site and sequence, and gives viewport coordinates, which
    // Send expects.
    QPoint Centre(int ACol, int ARow) const { return View->CellRect(ACol, ARow).center(); }
    void Send(QEvent::Type AType, QPoint AAt, Qt::MouseButton AButton,
              Qt::KeyboardModifiers AMods = {})
    {
        // A move carries the buttons held down, a release none.
        const Qt::MouseButtons held =
            AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(AButton);
        // For a move AButton means the button held during it, so it appears among the held buttons
        // while the event's own button is none. This is how Qt reports moves.
        QMouseEvent e(AType, AAt, View->viewport()->mapToGlobal(AAt),
                      AType == QEvent::MouseMove ? Qt::NoButton : AButton, held, AMods);
        // sendEvent delivers at once, without the event queue, so a test can check the result on
        // its next line.
        QApplication::sendEvent(View->viewport(), &e);
    }
    // A whole click: press and release on the same cell. Tests that look at the state between the
    // two, or let go elsewhere, call Send themselves.
    void Press(int ACol, int ARow, Qt::MouseButton AButton = Qt::RightButton,
               Qt::KeyboardModifiers AMods = {})
    {
        Send(QEvent::MouseButtonPress, Centre(ACol, ARow), AButton, AMods);
        Send(QEvent::MouseButtonRelease, Centre(ACol, ARow), AButton, AMods);
    }
    // Names in grid order, joined by blanks, so that one string comparison checks the whole order.
    QString Names() const
    {
        QStringList names;
        for (int i = 0; i < Grid().NoOfSeqs(); ++i)
            names << Grid().GetSequence(i)->SeqName;
        return names.join(QLatin1Char(' '));
    }
};

} // namespace

// Each case selects something, right-presses one cell and checks the menu
// that opens and the selection it opens over.
TEST(AlignEditPopups, TheRightPressChoosesTheMenuByWhatIsSelected)
{
    // What is selected before the press; the switch in the loop turns each value into grid calls.
    enum TSelect
    {
        Nothing,
        ThreeRows,
        Column3,
        Block,
        Cell
    };
    const struct
    {
        const char *Name;
        TSelect Select;
        bool OnName;   // the press is on the name of sequence Seq
        int Seq, Site; // Seq -1: the top row
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Mods;
        // The number ShownPopup gives, or 0 when no menu opened. In these cases 1 belongs to a
        // cell, 2 to a block, 3 to whole sites, 4 to several rows, 5 to a single name and 6 to the
        // top row.
        int Menu;
        TGridRect
            After; // grid columns and rows (site, sequence + 1); whole rows end past the longest
    } cases[] = {
        {"a name alone selects its row",
         Nothing,
         true,
         1,
         0,
         Qt::RightButton,
         {},
         5,
         {1, 2, 10, 2}},
        {"a name among three selected rows keeps them",
         ThreeRows,
         true,
         1,
         0,
         Qt::RightButton,
         {},
         4,
         {1, 1, 10, 3}},
        {"a name outside the selected rows selects its own",
         ThreeRows,
         true,
         3,
         0,
         Qt::RightButton,
         {},
         5,
         {1, 4, 10, 4}},
        {"a residue of selected rows",
         ThreeRows,
         false,
         2,
         4,
         Qt::RightButton,
         {},
         4,
         {1, 1, 10, 3}},
        {"inside a selected site column",
         Column3,
         false,
         2,
         3,
         Qt::RightButton,
         {},
         3,
         {3, 1, 3, 4}},
        {"inside a block", Block, false, 1, 3, Qt::RightButton, {}, 2, {2, 1, 4, 2}},
        {"outside a block the clicked cell",
         Block,
         false,
         3,
         7,
         Qt::RightButton,
         {},
         1,
         {7, 4, 7, 4}},
        {"a plain cell", Nothing, false, 0, 5, Qt::RightButton, {}, 1, {5, 1, 5, 1}},
        {"past the end of a short sequence",
         Cell,
         false,
         2,
         8,
         Qt::RightButton,
         {},
         0,
         {2, 2, 2, 2}},
        {"the top row", Nothing, false, -1, 6, Qt::RightButton, {}, 6, {1, 1, 1, 1}},
        {"a left press opens nothing", Cell, false, 0, 5, Qt::LeftButton, {}, 0, {5, 1, 5, 1}},
        {"a shifted right press opens nothing",
         Cell,
         false,
         0,
         5,
         Qt::RightButton,
         Qt::ShiftModifier,
         0,
         {2, 2, 2, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case, so that no selection or open menu carries over.
        TShownWindow w;
        TAlignGrid &g = w.Grid();
        switch (c.Select) {
        case ThreeRows:
            g.SetCurrentCell(g.ColumnOfSite(1), 1);
            // Sites 1 to 9 of sequences 0 to 2, then widened to whole rows. The right end becomes
            // 10, one past the longest sequence, which is why the expected rectangle is {1, 1, 10,
            // 3}.
            g.SelectRange(1, 0, 9, 2);
            g.SelectSequences();
            break;
        case Column3:
            // Site 3 over all four sequences, rows 1 to 4.
            g.SelectSiteColumn(g.ColumnOfSite(3));
            break;
        case Block:
            g.SetCurrentCell(g.ColumnOfSite(2), 1);
            // Sites 2 to 4 of sequences 0 and 1, which in grid rows is {2, 1, 4, 2}.
            g.SelectRange(2, 0, 4, 1);
            break;
        case Cell:
            g.SetCurrentCell(g.ColumnOfSite(2), 2);
            break;
        // Keeps the selection a freshly opened window has, the single cell {1, 1, 1, 1} that the
        // top row case expects to find unchanged.
        case Nothing:
            break;
        }
        // Column 0 holds the names, so Site is ignored for a press on a name.
        const int col = c.OnName ? 0 : g.ColumnOfSite(c.Site);
        // Adding 1 turns a sequence index into a grid row, and -1 into row 0, the top row.
        w.Press(col, c.Seq + 1, c.Button, c.Mods);
        EXPECT_EQ(w.Form->ShownPopup(), c.Menu);
        const TGridRect s = g.Selection();
        // Arrays compare all four edges at once and are printed in full when they differ.
        EXPECT_EQ((std::array<int, 4>{s.Left, s.Top, s.Right, s.Bottom}),
                  (std::array<int, 4>{c.After.Left, c.After.Top, c.After.Right, c.After.Bottom}));
        // The menu stays open after the press and is closed before the window is destroyed.
        w.Form->HideDrawnMenus();
    }
}

TEST(AlignEditPopups, MenuItemsChangeTheGridAndUndoTakesThemBack)
{
    TShownWindow w;
    TAlignGrid &g = w.Grid();
    // The texts before any change, to compare with after the undo.
    const QStringList before = Texts(g);

    // The top row's menu selects the pressed site over every sequence.
    w.Press(g.ColumnOfSite(6), 0);
    ASSERT_EQ(w.Form->ShownPopup(), 6);
    // Triggers the first item directly. The pressed site is remembered from the right press, since
    // that press leaves the selection alone.
    w.Form->PopupMenu6->actions().at(0)->trigger();
    EXPECT_TRUE(g.ColumnsSelected());
    EXPECT_EQ(g.Selection().Left, g.ColumnOfSite(6));
    EXPECT_EQ(g.Selection().Right, g.ColumnOfSite(6));

    // Three rows' menu deletes them all, and undo brings them back.
    g.SetCurrentCell(g.ColumnOfSite(1), 1);
    // The same three steps as the ThreeRows case above, covering delta, alpha and charlie.
    g.SelectRange(1, 0, 9, 2);
    g.SelectSequences();
    // The press is on alpha, inside the selected rows, so all three stay selected; a name outside
    // them would have replaced the selection by its own row.
    w.Press(0, 2);
    ASSERT_EQ(w.Form->ShownPopup(), 4);
    EXPECT_TRUE(w.Form->ActionDelete->isEnabled());
    w.Form->ActionDelete->trigger();
    // Only bravo is left of the four.
    EXPECT_EQ(g.NoOfSeqs(), 1);
    ASSERT_TRUE(w.Form->ActionUndo->isEnabled());
    w.Form->ActionUndo->trigger();
    EXPECT_EQ(Texts(g), before);

    // The cell menu marks the pressed site (undo left the rows selected).
    g.SetCurrentCell(g.ColumnOfSite(1), 4);
    // Grid row 2 is alpha, sequence 1. Moving the current cell first ended the row selection; a
    // press on a residue of selected rows would have opened menu 4 instead.
    w.Press(g.ColumnOfSite(4), 2);
    ASSERT_EQ(w.Form->ShownPopup(), 1);
    w.Form->ActionMarkSite->trigger();
    // Marked sites count from 1, like the argument of ColumnOfSite.
    EXPECT_EQ(g.GetSequence(1)->MarkedSite, 4);
}

TEST(AlignEditPopups, TheNameMenuEditsNamesAndShowsTheInformation)
{
    TShownWindow w;
    TAlignGrid &g = w.Grid();
    // Comment and group are set directly on the sequence, since the FASTA text carries only names
    // and residues.
    g.GetSequence(2)->Comment = QStringLiteral("isolate 7");
    g.GetSequence(2)->GroupName = QStringLiteral("west");

    // Row 3 is charlie, sequence 2.
    w.Press(0, 3);
    ASSERT_EQ(w.Form->ShownPopup(), 5);
    w.Form->ActionEditSequenceName->trigger();
    ASSERT_TRUE(w.View->NameEditorVisible());
    EXPECT_EQ(w.View->NameEditor()->text(), QStringLiteral("charlie"));
    w.View->NameEditor()->setText(QStringLiteral("echo"));
    // EndNameEdit takes the typed text over into the sequence; it has to succeed before the new
    // name can be read from the grid.
    ASSERT_TRUE(w.View->EndNameEdit());
    EXPECT_EQ(g.GetSequence(2)->SeqName, QStringLiteral("echo"));
    w.Form->ActionUndo->trigger();
    EXPECT_EQ(g.GetSequence(2)->SeqName, QStringLiteral("charlie"));

    // The group column is hidden at first: editing a group shows it.
    w.Press(0, 3);
    w.Form->ActionEditGrpName->trigger();
    ASSERT_TRUE(w.View->NameEditorVisible());
    // Column 1 is the group column; opening the editor on it must also have made it visible.
    EXPECT_TRUE(g.Columns().GetItem(1)->Visible);
    EXPECT_EQ(w.View->NameEditor()->text(), QStringLiteral("west"));
    w.View->NameEditor()->setText(QStringLiteral("east"));
    ASSERT_TRUE(w.View->EndNameEdit());
    EXPECT_EQ(g.GetSequence(2)->GroupName, QStringLiteral("east"));

    // The information box shows the sequence's text and keeps nothing.
    QStringList asked;
    // Stands for a user who changes the text and confirms. The text is passed by reference, so
    // writing to it and returning true shows that the command really drops the answer.
    w.Form->AskText = [&asked](const QString &ACaption, const QString &APrompt, QString &AText) {
        asked << ACaption << APrompt << AText;
        AText = QStringLiteral("changed");
        return true;
    };
    w.Press(0, 3);
    w.Form->ActionShowInfo->trigger();
    // Three entries mean the box was asked for once, with the name as caption, an empty prompt and
    // the comment as text.
    EXPECT_EQ(asked,
              (QStringList{QStringLiteral("charlie"), QString(), QStringLiteral("isolate 7")}));
    EXPECT_EQ(g.GetSequence(2)->Comment, QStringLiteral("isolate 7"));

    // Names of the translation are its DNA's.
    EXPECT_FALSE(w.Form->ReferToGenbankItem->isEnabled());
    g.EditEnabled = false;
    // Brings the actions in line with the changed flag before they are checked.
    w.Form->UpdateActions();
    EXPECT_FALSE(w.Form->ActionEditSeqName->isEnabled());
    EXPECT_FALSE(w.Form->ActionEditSequenceName->isEnabled());
}

// The border of the name column is dragged to each width; widths of 15
// pixels or less leave it as it was, wider ones stop short of the grid's edge.
TEST(AlignEditPopups, DraggingTheNameBorderResizesTheColumn)
{
    // The pair 16 and 15 marks the limit: 16 is taken as the new width, 15 leaves the old one.
    const struct
    {
        const char *Name;
        int ToX; // -1: far beyond the grid
        bool Changes;
    } cases[] = {
        {"wider", 150, true},     {"narrower", 40, true},        {"16 pixels", 16, true},
        {"15 pixels", 15, false}, {"beyond the grid", -1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TShownWindow w;
        TCol *name = w.Grid().Columns().GetItem(0);
        const int start = w.View->ColumnWidth(0);
        // Two pixels inside the right edge of the name column, at the height of the first
        // sequence, where the mouse must take hold of the border.
        const QPoint border(start - 2, w.Centre(0, 1).y());
        // A move without a button, as when the mouse only passes over: the cursor has to announce
        // the resizing before the press.
        w.Send(QEvent::MouseMove, border, Qt::NoButton);
        ASSERT_EQ(w.View->viewport()->cursor().shape(), Qt::SplitHCursor);
        w.Send(QEvent::MouseButtonPress, border, Qt::LeftButton);
        ASSERT_TRUE(w.Form->ResizingColumn);
        // Starts from the window's real width, so the drag ends 500 pixels outside however wide
        // the view is.
        const int x = c.ToX < 0 ? w.View->width() + 500 : c.ToX;
        w.Send(QEvent::MouseMove, QPoint(x, border.y()), Qt::LeftButton);
        w.Send(QEvent::MouseButtonRelease, QPoint(x, border.y()), Qt::LeftButton);
        EXPECT_FALSE(w.Form->ResizingColumn);
        if (!c.Changes)
            EXPECT_EQ(w.View->ColumnWidth(0), start);
        else if (c.ToX < 0) {
            // The column must stay narrower than the view but reach to within 60 pixels of it, so
            // both a column covering the whole view and one stopped far too early fail.
            EXPECT_LT(name->Width, w.View->width());
            EXPECT_GT(name->Width, w.View->width() - 60);
        } else
            EXPECT_EQ(name->Width, c.ToX);
        // Away from the border the cursor is the arrow again.
        w.Send(QEvent::MouseMove, w.Centre(w.Grid().ColumnOfSite(2), 1), Qt::NoButton);
        EXPECT_EQ(w.View->viewport()->cursor().shape(), Qt::ArrowCursor);
    }
}

TEST(AlignEditPopups, ClickingTheNameHeaderSortsBothWaysWithUndo)
{
    TShownWindow w;
    TAlignGrid &g = w.Grid();
    // Column 0 of row 0 is the header above the names.
    const QPoint header = w.Centre(0, 0);
    // Press and release are sent apart to see the header drawn pressed in between; the sorting is
    // checked after the release.
    w.Send(QEvent::MouseButtonPress, header, Qt::LeftButton);
    EXPECT_TRUE(g.Columns().GetItem(0)->Pressed);
    w.Send(QEvent::MouseButtonRelease, header, Qt::LeftButton);
    EXPECT_FALSE(g.Columns().GetItem(0)->Pressed);
    EXPECT_EQ(w.Names(), QStringLiteral("alpha bravo charlie delta"));
    // A second click on a list already in ascending order turns it round.
    w.Press(0, 0, Qt::LeftButton);
    EXPECT_EQ(w.Names(), QStringLiteral("delta charlie bravo alpha"));
    // One undo takes back one sort only, so the ascending order returns and not the order of the
    // file.
    w.Form->ActionUndo->trigger();
    EXPECT_EQ(w.Names(), QStringLiteral("alpha bravo charlie delta"));

    // A press let go of over the sites sorts nothing.
    w.Send(QEvent::MouseButtonPress, header, Qt::LeftButton);
    // Letting go elsewhere must still clear the pressed state, or the header would stay down.
    w.Send(QEvent::MouseButtonRelease, w.Centre(g.ColumnOfSite(3), 1), Qt::LeftButton);
    EXPECT_FALSE(g.Columns().GetItem(0)->Pressed);
    EXPECT_EQ(w.Names(), QStringLiteral("alpha bravo charlie delta"));

    // A release on a site shows its number in the site box.
    w.Press(g.ColumnOfSite(7), 2, Qt::LeftButton);
    // The box follows the grid: the press on site 7 has moved the current cell there.
    EXPECT_EQ(w.Form->SiteIndexNSEdit->value(), 7);
}

TEST(AlignEditPopups, HelpContentsOpensTheExplorersTopic)
{
    TShownWindow w;
    EXPECT_EQ(w.Form->ActionShowHelp->shortcut(), QKeySequence(QStringLiteral("Ctrl+H")));
    QStringList topics;
    // The handler serves the whole program and holds a reference to a local list, so it has to be
    // removed before the test ends.
    SetHelpTopicHandler([&](const QString &ATopic) { topics << ATopic; });
    w.Form->ActionShowHelp->trigger();
    // F1 asks for the window's help context, whose topic is the same page.
    QApplication::setActiveWindow(w.Form);
    QTest::keyClick(w.Form, Qt::Key_F1);
    SetHelpTopicHandler(nullptr);
    // Two equal entries, one from the menu action and one from F1, show that both ways ask for the
    // same page.
    EXPECT_EQ(topics, (QStringList{QStringLiteral("Alignment_Explorer.htm"),
                                   QStringLiteral("Alignment_Explorer.htm")}));
    // Without a handler the request ends in a message, and the list of topics is no longer
    // touched.
    w.Form->ActionShowHelp->trigger();
    EXPECT_EQ(w.Messages.shown,
              QStringList{"The help window of VEXA is not open, so help cannot be shown."});
}

// The MUSCLE button's menu offers what the current data can be aligned as.
TEST(AlignEditPopups, TheMuscleMenuOffersTheDataTypesChoices)
{
    // The first two flags describe the data; the last three say which items the menu must show for
    // it.
    const struct
    {
        const char *Name;
        bool Protein, Coding;
        bool Dna, Codons, ProteinItem;
    } cases[] = {
        {"coding DNA", false, true, true, true, false},
        {"non-coding DNA", false, false, true, false, false},
        {"protein", true, false, false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TShownWindow w;
        ASSERT_NE(w.Form->ToolButton13, nullptr);
        EXPECT_EQ(w.Form->ToolButton13->menu(), w.Form->MuscleOptionsPopup);
        if (c.Protein)
            w.Form->ProteinMenuItemClick();
        // Set after the change to protein, so the protein case still has the flag off when the
        // menu is prepared.
        w.Grid().SetIsProteinCoding(c.Coding);
        // The items are shown or hidden when the menu is about to open. Sending the signal does
        // that work without opening a menu that would have to be closed again.
        emit w.Form->MuscleOptionsPopup->aboutToShow();
        EXPECT_EQ(w.Form->MuscleDNABtn->isVisible(), c.Dna);
        EXPECT_EQ(w.Form->MusclecDNABtn->isVisible(), c.Codons);
        EXPECT_EQ(w.Form->MuscleProteinBtn->isVisible(), c.ProteinItem);
    }
}

// Typing a site moves the grid there; leaving the box shows the grid's site,
// and Enter gives the keys back to the grid.
TEST(AlignEditPopups, TheSiteBoxGoesToTheTypedSite)
{
    TShownWindow w;
    TAlignGrid &g = w.Grid();
    w.Form->activateWindow();
    // Keyboard focus is given only within the active window, and the checks below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.Form));
    g.SetCurrentCell(g.ColumnOfSite(1), 2); // alpha, with a gap at site 5
    // From here on the box counts residues without gaps. In alpha, "ATGA-ACCC", the 5th residue
    // stands at site 6 and the 6th at site 7.
    w.Form->WOGapRBtn->click();
    EXPECT_TRUE(w.View->hasFocus());
    w.Form->SiteIndexNSEdit->setFocus();
    // The change moves the grid only because the box has the focus.
    w.Form->SiteIndexNSEdit->setValue(6);
    EXPECT_EQ(g.Col(), g.ColumnOfSite(7)); // the 6th residue
    QTest::keyClick(w.Form->SiteIndexNSEdit, Qt::Key_Return);
    EXPECT_TRUE(w.View->hasFocus());
    EXPECT_EQ(w.Form->SiteIndexNSEdit->value(), 6);
    // The same cell counted with gaps: the number goes from 6 to 7 while the grid stays where it
    // is.
    w.Form->WGapRBtn->click();
    EXPECT_EQ(w.Form->SiteIndexNSEdit->value(), 7);

    // Without the focus a changed value moves nothing.
    w.Form->SiteIndexNSEdit->setValue(2);
    EXPECT_EQ(g.Col(), g.ColumnOfSite(7));
    // Taking the focus and giving it back makes the box drop the 2 typed above and show the grid's
    // own site again.
    w.Form->SiteIndexNSEdit->setFocus();
    w.View->setFocus();
    EXPECT_EQ(w.Form->SiteIndexNSEdit->value(), 7);
}

// The web commands hand the program's browser the text and data type the
// selection or the right-clicked name gives.
TEST(AlignEditPopups, WebCommandsSendTheSelectedSequence)
{
    enum TCommand
    {
        Blast,
        BlastName,
        Query,
        Browse
    };
    // The call is written as one string: command, text, data type. "GA-A" is sites 3 to 6 of alpha
    // with its gap kept, and the two blanks in "blast  nucleotide" enclose an empty text. The
    // accession with blanks around it must arrive trimmed.
    const struct
    {
        const char *Name;
        TCommand Command;
        bool Protein, Block;
        const char *Accession; // of the block's first row
        const char *Call;
    } cases[] = {
        {"BLAST of a block takes its first row", Blast, false, true, "", "blast GA-A nucleotide"},
        {"BLAST without a selection sends nothing", Blast, false, false, "", "blast  nucleotide"},
        {"BLAST of protein", Blast, true, true, "", "blast GA-A protein"},
        {"BLAST of the clicked name", BlastName, false, false, "", "blast ATGAA nucleotide"},
        {"query of DNA", Query, false, false, "", "query nucleotide"},
        {"query of protein", Query, true, true, "", "query protein"},
        {"query of a block with an accession opens its record", Query, false, true, " AB000263 ",
         "record AB000263 nucleotide"},
        {"query of protein looks for no record", Query, true, true, "P69905", "query protein"},
        {"query without a selection looks for no record", Query, false, false, "AB000263",
         "query nucleotide"},
        {"an empty browser", Browse, false, false, "", "browser"},
    };
    // One object for the whole program, held by reference, so what is set here is what the form's
    // commands call.
    TAlignExplorerBrowser &links = AlignExplorerBrowser();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TShownWindow w;
        TAlignGrid &g = w.Grid();
        QStringList calls;
        auto type = [](bool ANucleotide) {
            return ANucleotide ? QStringLiteral("nucleotide") : QStringLiteral("protein");
        };
        // Set anew for each case, because the functions refer to that case's own list of calls.
        links.BlastSequence = [&](const QString &AText, bool ANucleotide) {
            calls << QStringLiteral("blast ") + AText + QLatin1Char(' ') + type(ANucleotide);
        };
        links.QueryGenBank = [&](bool ANucleotide) {
            calls << QStringLiteral("query ") + type(ANucleotide);
        };
        links.ShowBrowser = [&] { calls << QStringLiteral("browser"); };
        links.ShowGenBankRecord = [&](const QString &AAccession, bool ANucleotide) {
            calls << QStringLiteral("record ") + AAccession + QLatin1Char(' ') + type(ANucleotide);
        };
        // Sequence 1 is the first row of the block selected below, the row whose accession a query
        // looks at.
        g.GetSequence(1)->UIDs = QString::fromLatin1(c.Accession);
        if (c.Protein)
            w.Form->ProteinMenuItemClick();
        if (c.Block) {
            g.SetCurrentCell(g.ColumnOfSite(3), 2);
            // Sites 3 to 6 of sequences 1 and 2. Without this step there is no block, and a query
            // must ignore the accession even though it is set.
            g.SelectRange(3, 1, 6, 2);
        }
        switch (c.Command) {
        case Blast:
            w.Form->ActionBlast->trigger();
            break;
        case BlastName:
            w.Press(0, 3);
            ASSERT_EQ(w.Form->ShownPopup(), 5);
            w.Form->MenuItem121->trigger();
            break;
        case Query:
            w.Form->ActionQuery->trigger();
            break;
        case Browse:
            w.Form->ActionBrowse->trigger();
            break;
        }
        // Exactly one call is allowed, so a record that opens must not be followed by a general
        // query.
        EXPECT_EQ(calls, QStringList{QString::fromLatin1(c.Call)});
    }
    // Clears the functions, which would otherwise keep references to lists that no longer exist.
    links = {};
}

// A sequence inserted from a trace keeps its file, and Edit Sequencer File on
// that one sequence opens the trace in the trace editor.
TEST(AlignEditPopups, EditSequencerFileOpensTheSequencesTrace)
{
    TShownWindow w;
    TAlignGrid &g = w.Grid();
    const QString trace = QStringLiteral(VEXA_TEST_DATA_DIR "/traces/plain.ab1");
    w.Form->InsertFiles({trace});
    // The four sequences of the window and the one read from the trace.
    ASSERT_EQ(g.NoOfSeqs(), 5);
    int index = -1;
    // The new sequence is found by its filled OtherInfo and not by a fixed position; the FASTA
    // sequences leave that field empty.
    for (int i = 0; i < g.NoOfSeqs(); ++i)
        if (!g.GetSequence(i)->OtherInfo.isEmpty())
            index = i;
    ASSERT_GE(index, 0);
    // The absolute path is stored, so the trace can still be found when the current folder
    // changes.
    EXPECT_EQ(g.GetSequence(index)->OtherInfo, QFileInfo(trace).absoluteFilePath());

    g.SelectSequenceRow(index);
    w.Form->ActionTraceEdit->trigger();
    QList<TTraceEditForm *> editors;
    // The editor is a top-level window of its own and is therefore looked for among all windows of
    // the application, not among the form's children.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<TTraceEditForm *>(top))
            editors << f;
    // Exactly one editor, so entry 0 exists and no second window was opened for the same trace.
    ASSERT_EQ(editors.size(), 1);
    EXPECT_TRUE(editors[0]->isVisible());
    EXPECT_EQ(editors[0]->windowTitle(), TraceEditorCaption(QFileInfo(trace).absoluteFilePath()));
    // Ended here by hand, so that the editor does not remain open for later tests that search the
    // top-level windows.
    delete editors[0];
}
