// The explorer's search, mark, font, toolbar and caption commands and the
// state the commands take from the data.
#include "AlignWindowTestSupport.h"

#include "alignment/ClustalW.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AlignGridView.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>

namespace {

// Writes the FASTA text into the caller's folder and opens it. The folder is removed when ADir is
// destroyed, so it has to outlive the use of the file. The assertion leaves only this function;
// the calling test goes on.
void Open(TWindowFixture &W, const QTemporaryDir &ADir, const QByteArray &AFasta)
{
    ASSERT_TRUE(W.Form->OpenAlignmentFile(WriteFile(ADir, QStringLiteral("a.fas"), AFasta)));
}

// The motif the search box is answered with; every prompt is recorded.
void AnswerMotif(TWindowFixture &W, const QString &AMotif, QStringList &AProposed)
{
    // The motif is copied into the hook because the hook outlives this call. The list is held by
    // reference, so the caller must keep it as long as the form may ask.
    W.Form->AskText = [&W, AMotif, &AProposed](const QString &ACaption, const QString &APrompt,
                                               QString &AText) {
        EXPECT_EQ(ACaption, QStringLiteral("Find Motif"));
        // The text about IUPAC codes is shown only for nucleotide data, so this helper cannot be
        // used with a protein file.
        EXPECT_TRUE(APrompt.startsWith(
            QStringLiteral("Enter the sequence to search. \r\nExtended IUPAC codes")));
        // AText comes in with the form's proposal and goes out with the answer, so it must be
        // recorded before it is overwritten.
        AProposed << AText;
        AText = AMotif;
        return true;
    };
}

} // namespace

// Each case starts at a cell, runs one search command and ends on the match
// (its row and sites) or back on the starting cell with the message.
TEST(AlignEditCommands, FindNextAndPreviousWalkTheRows)
{
    // GAC occurs in r0 at sites 3 to 5 and in r2 at 1 to 3, while TTG is only in r0 and TATAGA
    // only in r3. The cases use this to tell a match in the same row, a match in another row and
    // wrapping apart.
    const QByteArray fasta = ">r0\nTTGACG\n>r1\nCCCCCC\n>r2\nGACTTT\n>r3\nTATAGA\n";
    enum TCommand
    {
        Find,
        Next,
        Previous
    };
    const struct
    {
        const char *Name;
        TCommand Command;
        const char *Motif;
        // Sequences count from 0 and sites from 1, for the start as well as for the expected
        // match.
        int StartSeq, StartSite;
        int Seq, From, To; // -1: not found
        const char *Message;
    } cases[] = {
        {"in the starting row", Find, "gac", 0, 1, 0, 3, 5, ""},
        {"in a row below", Find, "GAC", 1, 4, 2, 1, 3, ""},
        {"wraps to the top", Find, "TTG", 2, 1, 0, 1, 3, ""},
        {"nowhere", Find, "AAAA", 2, 4, -1, 0, 0, "The query sequence is not found in the data."},
        {"next in the same row", Next, "T", 3, 2, 3, 3, 3, ""},
        // A following row is searched from its first site.
        {"next at the first site of a row below", Next, "GAC", 1, 6, 2, 1, 3, ""},
        {"next without wrapping", Next, "TTG", 2, 2, -1, 0, 0,
         "The query sequence is not found in the rest of the data."},
        {"previous from row 3 takes the first match of row 1", Previous, "CCC", 3, 1, 1, 1, 3, ""},
        {"previous within the row", Previous, "T", 2, 6, 2, 5, 5, ""},
        {"previous without wrapping", Previous, "TATAGA", 2, 6, -1, 0, 0,
         "The query sequence is not found in the rest of the data."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // A new window for each case, so that no motif, cursor or selection is carried over from
        // the one before.
        TWindowFixture w;
        QTemporaryDir dir;
        Open(w, dir, fasta);
        TAlignGrid &g = w.Form->DnaGrid();
        QStringList proposed;
        AnswerMotif(w, QString::fromLatin1(c.Motif), proposed);
        // Find next and previous take the motif kept in the grid. Without one they would ask for
        // it, and the count of prompts below would be wrong.
        if (c.Command != Find)
            g.SetSearchMotif(QString::fromLatin1(c.Motif));
        // A sequence number becomes a grid row by adding the header rows, while ColumnOfSite does
        // the same job for sites.
        const int startCol = g.ColumnOfSite(c.StartSite), startRow = c.StartSeq + g.FixedRows();
        g.SetCurrentCell(startCol, startRow);
        w.Messages.shown.clear();
        (c.Command == Find   ? w.Form->ActionFind
         : c.Command == Next ? w.Form->ActionFindNext
                             : w.Form->ActionFindPrevious)
            ->trigger();
        // Only Find may open the prompt; the other two must run without asking. The lower-case
        // "gac" of the first case also shows that the search ignores case.
        EXPECT_EQ(proposed.size(), c.Command == Find ? 1 : 0);
        // The "Site #" box follows the cursor.
        EXPECT_EQ(w.Form->SiteIndexNSEdit->value(), g.GetSiteIndex(true));
        // After a failed search the cursor must stand where it started. These cases stop here,
        // since there is no match whose selection could be compared.
        if (c.Seq < 0) {
            EXPECT_EQ(w.Messages.shown, QStringList{QString::fromLatin1(c.Message)});
            EXPECT_EQ(g.Col(), startCol);
            EXPECT_EQ(g.Row(), startRow);
            continue;
        }
        EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
        // The match is left selected in a single row. For "gac" started in r0 that is site 3 to
        // site 5 of sequence 0, or {3, 0, 5, 0}.
        EXPECT_EQ(SelectionOf(g), (std::array<int, 4>{c.From, c.Seq, c.To, c.Seq}));
    }
}

// What the commands offer follows the data: codon alignment only for
// protein-coding DNA (by either aligner), the nucleotide codes explained
// only where the residues are nucleotides.
TEST(AlignEditCommands, CodonAlignmentAndTheMotifPromptFollowTheDataKind)
{
    const struct
    {
        const char *What;
        QByteArray Fasta;
        bool Coding;
        bool Codons;
        // Serves twice: as the expected data kind after loading, and as the answer to whether the
        // prompt explains the nucleotide codes.
        bool CodesExplained;
    } cases[] = {
        {"protein", ">a\nMKVLAWQ\n>b\nMKVAWQ\n", false, false, false},
        {"non-coding DNA", ">a\nACGTAC\n>b\nACTAC\n", false, false, true},
        {"coding DNA", ">a\nATGAAAGTT\n>b\nATGAAGTT\n", true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.What);
        TWindowFixture w;
        QTemporaryDir dir;
        Open(w, dir, c.Fasta);
        ASSERT_EQ(w.Form->DnaGrid().IsDNA(), c.CodesExplained);
        // Whether DNA is coding cannot be told from the residues, so it is set by hand. This
        // changes the grid directly, and UpdateActions is needed before the actions are read.
        w.Form->DnaGrid().SetIsProteinCoding(c.Coding);
        w.Form->UpdateActions();
        EXPECT_EQ(w.Form->ActionClustalAlignCodons->isEnabled(), c.Codons);
        // Codon alignment by the other aligner belongs to a separate command object with its own
        // action, so the same rule has to hold in two places.
        TAlignEditMuscleCommand *muscle = MuscleCommandOf(*w.Form);
        ASSERT_NE(muscle, nullptr);
        EXPECT_EQ(muscle->ActionMuscleAlignCodons->isEnabled(), c.Codons);
        QString prompt;
        // Returning false cancels the search. The hook only keeps the prompt, and the data stays
        // as it was loaded.
        w.Form->AskText = [&](const QString &, const QString &APrompt, QString &) {
            prompt = APrompt;
            return false;
        };
        w.Form->ActionFind->trigger();
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("Enter the sequence to search.")));
        EXPECT_EQ(prompt.contains(QStringLiteral("IUPAC")), c.CodesExplained)
            << prompt.toStdString();
    }
}

TEST(AlignEditCommands, FindProposesTheSelectedBlockAndNextAsksOnlyWithoutAMotif)
{
    TWindowFixture w;
    QTemporaryDir dir;
    Open(w, dir, ">a\nACGTAC\n>b\nTTGTAA\n");
    TAlignGrid &g = w.Form->DnaGrid();
    QStringList proposed;
    AnswerMotif(w, QStringLiteral("gta"), proposed);
    g.SetCurrentCell(g.ColumnOfSite(2), 2);
    // Sites 2 to 4 of TTGTAA read TGT, which is the text that Find must propose.
    g.SelectRange(2, 1, 4, 1);
    w.Form->ActionFind->trigger();
    EXPECT_EQ(proposed, QStringList{QStringLiteral("TGT")});
    // The answer was typed as "gta" and is kept in capitals. Later proposals come from this kept
    // form.
    EXPECT_EQ(g.SearchMotif, QStringLiteral("GTA"));
    // The motif is kept: Find proposes it, Next does not ask.
    g.SetCurrentCell(g.ColumnOfSite(1), 1);
    // The match just found also reads GTA, so the cursor is first put on a single cell of the
    // other row. The proposal then has to come from the kept motif.
    w.Form->ActionFind->trigger();
    w.Form->ActionFindNext->trigger();
    // Two entries after three searches: the second Find added one, and Find next added none
    // because a motif was present.
    EXPECT_EQ(proposed, (QStringList{QStringLiteral("TGT"), QStringLiteral("GTA")}));
    // Cancel leaves the motif alone.
    w.Form->AskText = [](const QString &, const QString &, QString &) { return false; };
    w.Form->ActionFind->trigger();
    EXPECT_EQ(g.SearchMotif, QStringLiteral("GTA"));
}

TEST(AlignEditCommands, MarksAreSetFoundClearedAndAligned)
{
    TWindowFixture w;
    QTemporaryDir dir;
    Open(w, dir, ">a\n--ACGT\n>b\nACGT--\n");
    TAlignGrid &g = w.Form->DnaGrid();
    // Without a mark there is nothing to remove or align, so both actions are off, while the
    // search for marks can still be triggered and answers with a message.
    EXPECT_FALSE(w.Form->ActionUnmarkSite->isEnabled());
    EXPECT_FALSE(w.Form->ActionAlignMarkedSites->isEnabled());
    w.Messages.shown.clear();
    w.Form->ActionFindMark->trigger();
    EXPECT_EQ(w.Messages.shown, QStringList{QStringLiteral("No site has been marked.")});

    // The C of each sequence: site 4 of a, site 2 of b.
    g.SetCurrentCell(g.ColumnOfSite(4), 1);
    // Each row carries its own mark, and the two sites may differ; lining them up is the purpose
    // of the align command used below.
    w.Form->ActionMarkSite->trigger();
    g.SetCurrentCell(g.ColumnOfSite(2), 2);
    w.Form->ActionMarkSite->trigger();
    EXPECT_TRUE(w.Form->ActionUnmarkSite->isEnabled());
    EXPECT_TRUE(w.Form->ActionAlignMarkedSites->isEnabled());
    // Starts to the right of the mark in row b, so the cursor has to move from site 6 back to site
    // 2 to reach it.
    g.SetCurrentCell(g.ColumnOfSite(6), 2);
    w.Form->ActionFindMark->trigger();
    EXPECT_EQ(g.Col(), g.ColumnOfSite(2));

    w.Form->ActionAlignMarkedSites->trigger();
    // Before the command the C stands at index 3 in a and at index 1 in b. Only their agreement is
    // tested, so the command is free to choose the column.
    EXPECT_EQ(Texts(g).value(1).indexOf('C'), Texts(g).value(0).indexOf('C'));
    w.Form->ActionUndo->trigger();
    EXPECT_EQ(Texts(g), (QStringList{QStringLiteral("--ACGT"), QStringLiteral("ACGT--")}));

    // Unmarking works on the selection, so everything is selected to clear the marks of both rows
    // with one trigger.
    g.SelectAll();
    w.Form->ActionUnmarkSite->trigger();
    EXPECT_FALSE(g.HasMarkedSites());
    EXPECT_FALSE(w.Form->ActionUnmarkSite->isEnabled());
}

// The commands that need data are off in an empty window and on with data.
TEST(AlignEditCommands, SearchAndDisplayCommandsFollowTheData)
{
    TWindowFixture w;
    // The same list is checked three times, before opening, with data and after closing. The test
    // makes no UpdateActions call, so opening and closing have to leave the actions up to date
    // themselves.
    QList<QAction *> needData = {w.Form->ActionFind,         w.Form->ActionFindNext,
                                 w.Form->ActionFindPrevious, w.Form->ActionMarkSite,
                                 w.Form->ActionFindMark,     w.Form->ActionFontSetup};
    for (QAction *a : needData)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    // The caption does not depend on loaded sequences, so it is available even in the empty
    // window.
    EXPECT_TRUE(w.Form->ActionCaptionExpert->isEnabled());
    QTemporaryDir dir;
    Open(w, dir, ">a\nACGT\n");
    for (QAction *a : needData)
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    w.Form->ActionCloseExecute();
    for (QAction *a : needData)
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
}

TEST(AlignEditCommands, FontGoesToBothPages)
{
    TWindowFixture w;
    QTemporaryDir dir;
    Open(w, dir, ">a\nATGAAA\n>b\nATGAAG\n");
    // Read before the change, because the columns have to grow with the larger font.
    const int width = w.Form->DnaGrid().DefaultColWidth;
    // The hook gets the current font and changes it in place; returning true accepts it. Doubling
    // the point size relies on a font set in points, since Qt reports -1 for one set in pixels.
    w.Form->ChooseFont = [](QFont &AFont) {
        AFont.setPointSize(AFont.pointSize() * 2);
        AFont.setBold(true);
        return true;
    };
    const int size = w.Form->DnaGridView->font().pointSize();
    w.Form->ActionFontSetup->trigger();
    // The command is triggered once, on the first page, and both views must take the font so that
    // sequences and translation look alike.
    for (TAlignGridView *view : {w.Form->DnaGridView, w.Form->ProteinGridView}) {
        EXPECT_EQ(view->font().pointSize(), 2 * size);
        EXPECT_TRUE(view->font().bold());
    }
    EXPECT_GT(w.Form->DnaGrid().DefaultColWidth, width);
    // Cancel keeps the font.
    w.Form->ChooseFont = [](QFont &AFont) {
        // The font is changed although the answer is Cancel. The size must still be twice the
        // first one afterwards, so the form may not apply the argument without looking at the
        // result.
        AFont.setPointSize(3);
        return false;
    };
    w.Form->ActionFontSetup->trigger();
    EXPECT_EQ(w.Form->DnaGridView->font().pointSize(), 2 * size);
}

TEST(AlignEditCommands, ToolbarItemsShowAndHideTheirBars)
{
    TWindowFixture w;
    // Qt reports a child widget as not visible while its window is hidden, so the bars can only be
    // checked once the form is shown.
    w.Form->show();
    const std::pair<QAction *, QToolBar *> bars[] = {
        {w.Form->FileToolbarItem, w.Form->FileToolBar},
        {w.Form->EditToolbarItem, w.Form->EditToolbar},
        {w.Form->SearchToolbarItem, w.Form->SearchToolbar}};
    for (const auto &[item, bar] : bars) {
        SCOPED_TRACE(item->text().toStdString());
        EXPECT_TRUE(bar->isVisible());
        // The first trigger hides the bar and the second brings it back. The check mark is
        // compared both times, since it must agree with what is on the screen.
        item->trigger();
        EXPECT_FALSE(bar->isVisible());
        EXPECT_FALSE(item->isChecked());
        item->trigger();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_TRUE(item->isChecked());
    }
}

// The toolbar buttons' hints say what they do and which keys or files they take.
TEST(AlignEditCommands, ToolbarHintsNameKeysAndFiles)
{
    TWindowFixture w;
    // The hints are compared as whole strings, so a change of wording, of a shortcut or of the
    // listed file kinds must be made here as well.
    const std::pair<QAction *, const char *> hints[] = {
        {w.Form->ActionNewFile, "Create a new blank sequence alignment"},
        {w.Form->ActionOpenFile, "Open VEXA/FASTA formatted file"},
        {w.Form->ActionAddFromFile, "Insert sequences from VEXA/FASTA/Text/Sequencer files"},
        {w.Form->ActionSaveSession, "Save the alignment to a VEXA session file"},
        {w.Form->ActionMarkSite, "Mark or unmark a site (Ctrl + mouse click)"},
        {w.Form->ActionMoveLeft, "Move selected block left (Ctrl + left arrow)"},
        {w.Form->ActionMoveRight, "Move selected block right (Ctrl + right arrow)"},
    };
    for (const auto &[action, hint] : hints)
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(hint));
}

TEST(AlignEditCommands, CaptionNamesTheAligner)
{
    TWindowFixture w;
    QString html;
    // Takes the place of the caption window and catches the HTML, so its text can be searched
    // without anything being opened.
    w.Form->ShowCaptionHtml = [&](const QString &AHtml) { html = AHtml; };
    w.Form->ActionCaptionExpert->trigger();
    EXPECT_TRUE(w.Messages.shown.isEmpty()) << w.Messages.shown.join('\n').toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("Alignment Caption")));
    // The number in brackets refers to the list of references in the same text. The next line
    // looks for an author's name to see that the reference itself is there.
    EXPECT_TRUE(html.contains(QStringLiteral("aligned with the ClustalW algorithm [1]")));
    EXPECT_TRUE(html.contains(QStringLiteral("Thompson")));
}

// Which commands the state of the data allows, case by case.
TEST(AlignEditCommands, EditingCommandsFollowTheSelectionAndThePage)
{
    // Each value stands for a way of preparing the window in the switch below. A new one needs a
    // branch there and a row in the table.
    enum TSetup
    {
        Empty,
        WholeRows,
        GappedBlock,
        ProteinData,
        TranslationPage,
        MotifSet
    };
    const struct
    {
        const char *Name;
        TSetup Setup;
        // The expected states, in the order in which they are checked at the end. Rev and Comp
        // share one flag, while RevComp has its own: in the gapped block the first two are on and
        // RevComp is off.
        bool DelGap, DelSeq, RevComp, RevOrComp, FillEnd, EditSwitch, DataType, HighlightMotif;
    } cases[] = {
        {"empty", Empty, false, false, false, false, false, false, true, false},
        {"whole rows", WholeRows, true, true, true, true, true, true, true, false},
        {"a block with a gap", GappedBlock, true, false, false, true, true, true, true, false},
        {"protein rows", ProteinData, true, true, false, false, true, true, true, false},
        {"translation page", TranslationPage, false, false, false, false, false, false, false,
         false},
        {"a motif", MotifSet, false, false, false, false, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWindowFixture w;
        QTemporaryDir dir;
        if (c.Setup != Empty)
            Open(w, dir, ">a\nATGA-ACCC\n>b\nATGAAACCC\n");
        TAlignGrid &g = w.Form->DnaGrid();
        switch (c.Setup) {
        case WholeRows:
        case ProteinData:
            // The data is switched to protein before anything is selected. The letters A, T, G and
            // C are amino acid codes too, so the same file serves for both kinds.
            if (c.Setup == ProteinData)
                w.Form->ProteinMenuItemClick();
            g.SetCurrentCell(g.ColumnOfSite(1), 1);
            g.SelectRange(1, 0, 9, 1);
            // Turns the range into a selection of whole sequences, which is what deleting
            // sequences and the reverse complement ask for.
            g.SelectSequences();
            break;
        case GappedBlock:
            g.SetCurrentCell(g.ColumnOfSite(4), 1);
            // Sites 4 to 6 of ATGA-ACCC read A-A. The block holds a gap to delete, but covers only
            // part of one sequence.
            g.SelectRange(4, 0, 6, 0);
            break;
        case TranslationPage:
            w.Form->show();
            w.Form->PageControl1->setCurrentIndex(1);
            break;
        case MotifSet:
            g.SetSearchMotif(QStringLiteral("CC"));
            break;
        case Empty:
            break;
        }
        // Several of the steps above change the grid directly, so the actions are brought up to
        // date by hand before they are read.
        w.Form->UpdateActions();
        EXPECT_EQ(w.Form->ActionDelGap->isEnabled(), c.DelGap);
        EXPECT_EQ(w.Form->ActionDelSeq->isEnabled(), c.DelSeq);
        EXPECT_EQ(w.Form->ActionRevComp->isEnabled(), c.RevComp);
        EXPECT_EQ(w.Form->ActionRev->isEnabled(), c.RevOrComp);
        EXPECT_EQ(w.Form->ActionComp->isEnabled(), c.RevOrComp);
        EXPECT_EQ(w.Form->ActionFillEnd->isEnabled(), c.FillEnd);
        EXPECT_EQ(w.Form->ActionEditEnabled->isEnabled(), c.EditSwitch);
        EXPECT_EQ(w.Form->ActionDataType->isEnabled(), c.DataType);
        EXPECT_EQ(w.Form->ActionHighlightMotif->isEnabled(), c.HighlightMotif);
        // Holds in all the setups, the empty window and the translation page included, so it has
        // no column in the table.
        EXPECT_TRUE(w.Form->ActionSpeciesVisible->isEnabled());
        EXPECT_EQ(w.Form->ActionCopy->isEnabled(), c.Setup != Empty);
    }
}

TEST(AlignEditCommands, DisplayCommandsSwitchBothPages)
{
    TWindowFixture w;
    QTemporaryDir dir;
    Open(w, dir, ">a\nATGAAA\n>b\nATGAAG\n");
    TAlignGrid &dna = w.Form->DnaGrid();
    TAlignGrid &protein = w.Form->ProteinGrid();
    w.Form->MarkLevelItems.value(2)->trigger(); // 70 %
    // The commands are given once and must reach both grids; otherwise the pages would differ
    // after a switch.
    for (TAlignGrid *g : {&dna, &protein}) {
        EXPECT_TRUE(g->HighlightFrequent);
        EXPECT_EQ(g->FrequencyThreshold, 70);
    }
    EXPECT_TRUE(w.Form->MarkLevelItems.value(2)->isChecked());
    // The levels and "none" exclude each other, so choosing 70 % has to take the check mark from
    // "none", and choosing "none" has to give it back.
    EXPECT_FALSE(w.Form->Mark_none1->isChecked());
    w.Form->Mark_none1->trigger();
    // The expression is false only if highlighting is off in both grids.
    EXPECT_FALSE(dna.HighlightFrequent || protein.HighlightFrequent);
    EXPECT_TRUE(w.Form->Mark_none1->isChecked());

    // The starting value is read and not assumed, so the test holds whichever way colours are set
    // by default.
    const bool colour = dna.ShowColor;
    w.Form->ActionUseColor->trigger();
    EXPECT_EQ(dna.ShowColor, !colour);
    EXPECT_EQ(protein.ShowColor, !colour);
    EXPECT_EQ(w.Form->ActionUseColor->isChecked(), !colour);

    w.Form->ActionGroupNameVisible->trigger();
    EXPECT_TRUE(dna.Columns().GetItem(1)->Visible);
    EXPECT_TRUE(w.Form->ActionGroupNameVisible->isChecked());

    // A new window allows editing, so the first trigger switches it off and the second on again.
    // The status bar has a text only while editing is off.
    w.Form->ActionEditEnabled->trigger();
    EXPECT_FALSE(dna.EditEnabled);
    EXPECT_EQ(w.Form->StatusBarLabel->text(), QStringLiteral("Edit disabled."));
    w.Form->ActionEditEnabled->trigger();
    EXPECT_TRUE(dna.EditEnabled);
    EXPECT_TRUE(w.Form->StatusBarLabel->text().isEmpty());

    w.Form->ActionDataType->trigger();
    EXPECT_FALSE(dna.IsDNA());
    // The caption of the first tab names the data kind, so it must change together with the grid.
    EXPECT_EQ(w.Form->PageControl1->tabText(0), QStringLiteral("Protein Sequences"));
    w.Form->ActionDataType->trigger();
    EXPECT_TRUE(dna.IsDNA());
}

// Block moves and the sequence commands through the window give what the
// grid's own operations give, and undo takes each back.
TEST(AlignEditCommands, BlockAndSequenceCommandsMatchTheGrid)
{
    const struct
    {
        const char *Name;
        // The action is named by a pointer to a member, because each case builds its own window
        // and the table exists before any of them.
        QAction *TAlignEditMainForm::*Action;
        int FromSite, FromSeq, ToSite, ToSeq;
        // The rows expected from AC-G and TA-C. Moving site 2 right swaps it with the gap at site
        // 3, giving A-CG and T-AC. The complement covers sites 1 and 2 of the first row only, so
        // AC becomes TG and the rest stays.
        QStringList Expected;
    } cases[] = {
        {"move right", &TAlignEditMainForm::ActionMoveRight, 2, 0, 2, 1, {"A-CG", "T-AC"}},
        {"delete gaps", &TAlignEditMainForm::ActionDelGap, 1, 0, 4, 1, {"ACG", "TAC"}},
        {"complement", &TAlignEditMainForm::ActionComp, 1, 0, 2, 0, {"TG-G", "TA-C"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TWindowFixture w;
        QTemporaryDir dir;
        Open(w, dir, ">a\nAC-G\n>b\nTA-C\n");
        TAlignGrid &g = w.Form->DnaGrid();
        // The cursor goes to the first cell of the block before the range is selected. Adding 1 to
        // the sequence number skips the header row.
        g.SetCurrentCell(g.ColumnOfSite(c.FromSite), c.FromSeq + 1);
        g.SelectRange(c.FromSite, c.FromSeq, c.ToSite, c.ToSeq);
        w.Form->UpdateActions();
        QAction *action = w.Form->*c.Action;
        // Triggering a disabled QAction does nothing, so without this check a wrongly disabled
        // command would look like one that gave the wrong rows.
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_EQ(Texts(g), c.Expected);
        // A single undo must bring back both rows, so a command that changes several sequences has
        // to be recorded as one step.
        w.Form->ActionUndo->trigger();
        EXPECT_EQ(Texts(g), (QStringList{QStringLiteral("AC-G"), QStringLiteral("TA-C")}));
    }
}
