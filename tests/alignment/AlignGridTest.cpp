/*
 * Checks the alignment grid through its calls, its fields and its undo records. A typical test
 * builds a TGridFixture from a few texts, sets a selection, runs an edit and compares Texts() or a
 * Snapshot, often taking the edit back with Undo. The fixture also stands in for the clipboard and
 * the message dialogs, so a test can set the clipboard text and the answers and read back the
 * questions. Sites count from 1 and sequences from 0, while grid rows include the header, so
 * sequence 0 is row 1. A Load within a test starts again with no undo records.
 */
#include "AlignGridTestSupport.h"

#include <gtest/gtest.h>

namespace {

using L = QStringList;

TEST(AlignGrid, GeometryAndSequenceCopies)
{
    TGridFixture f({"ACGTA", "ACGTACGT"});
    // The longest sequence has 8 sites and one more column is for typing at the end, which makes 9
    // beside the fixed column. Rows are the header and two sequences. Site 9 is therefore the last
    // column.
    EXPECT_EQ(f.Grid.FixedCols(), 1);
    EXPECT_EQ(f.Grid.ColCount(), f.Grid.FixedCols() + 9);
    EXPECT_EQ(f.Grid.RowCount(), 3);
    EXPECT_EQ(f.Grid.ColumnOfSite(9), f.Grid.ColCount() - 1);
    EXPECT_FALSE(f.Grid.IsModified);

    f.Load({"AC--", "ACGT"});
    // The same alignment is copied twice: without ForceAlignment AC-- loses its gaps and comes out
    // as AC, with it the gaps stay.
    TSequenceList plain, forced;
    f.Grid.GetSequences(plain);
    EXPECT_EQ(plain.Items(0)->SeqData(), "AC");
    f.Grid.ForceAlignment = true;
    f.Grid.GetSequences(forced);
    EXPECT_EQ(forced.Items(0)->SeqData(), "AC--");
    EXPECT_EQ(forced.Items(1)->SeqData(), "ACGT");

    // An empty grid has one empty row and the typing column.
    f.Grid.Clear();
    EXPECT_EQ(f.Grid.RowCount(), 2);
    EXPECT_EQ(f.Grid.ColCount(), f.Grid.FixedCols() + 1);
    EXPECT_EQ(f.Grid.GetSequence(0), nullptr);
    EXPECT_EQ(f.Grid.SequenceLength(5), 0);
}

TEST(AlignGrid, SiteIndexAndSelectionRanges)
{
    TGridFixture f({"--AC", "ACGTACGT"});
    f.Current(2, 0);
    // With false the index counts residues up to the cursor, with true it is the site. In --AC,
    // site 2 gives 0 and 2, and site 4 gives 2 residues.
    EXPECT_EQ(f.Grid.GetSiteIndex(false), 0);
    EXPECT_EQ(f.Grid.GetSiteIndex(true), 2);
    f.Current(4, 0);
    EXPECT_EQ(f.Grid.GetSiteIndex(false), 2);

    f.Select(3, 0, 12, 1); // beyond the longest sequence
    int from, to;
    // The end 12 is cut to 8, the length of the longest sequence, though the first one ends at
    // site 4.
    f.Grid.SelectedSiteRange(from, to);
    EXPECT_EQ(from, 3);
    EXPECT_EQ(to, 8);
    f.Grid.SelectedSeqRange(from, to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 1);
    EXPECT_TRUE(f.Grid.SitesSelected());
    EXPECT_FALSE(f.Grid.SequencesSelected());

    f.SelectRows(1, 1);
    EXPECT_TRUE(f.Grid.SequencesSelected());
    int a, b, c, d;
    f.Grid.GetSelection(a, b, c, d);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 8);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(d, 1);

    // Whole columns over every row count as columns selected.
    f.Grid.SelectSiteColumn(f.Grid.ColumnOfSite(2));
    EXPECT_TRUE(f.Grid.ColumnsSelected());

    // Going to a residue counts residues, not columns; outside the sequence nothing moves.
    f.Current(1, 0);
    // Residue 1 of --AC stands at site 3. The three calls further down ask for a residue 3 that is
    // not there and for sites 9 and 0.
    f.Grid.GoToSite(1, false);
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.ColumnOfSite(3));
    const TGridRect before = f.Grid.Selection();
    f.Grid.GoToSite(3, false);
    f.Grid.GoToSite(9, true);
    f.Grid.GoToSite(0, true);
    EXPECT_EQ(f.Grid.Selection(), before);
}

TEST(AlignGrid, SelectionSettersKeepToTheGrid)
{
    TGridFixture f({"ACGTACGT", "AC", "ACGTA"});
    f.Grid.VisibleColCount = 4;
    f.Grid.VisibleRowCount = 2;
    f.Grid.SelectRange(6, 1, 8, 2);
    EXPECT_EQ(f.Grid.Selection(),
              (TGridRect{f.Grid.ColumnOfSite(6), 2, f.Grid.ColumnOfSite(8), 3}));
    // The view scrolls to the end of the range: column 8 less 4 visible columns is 4, row 3 less 2
    // visible rows is 1.
    EXPECT_EQ(f.Grid.LeftCol, f.Grid.ColumnOfSite(8) - 4);
    EXPECT_EQ(f.Grid.TopRow, 1);
    // Beyond the grid the range is cut to it; a reversed range is one cell wide.
    f.Grid.SelectRange(0, -3, 99, 99);
    // Site 0 and sequence -3 become the first cell and 99 the last column and row, the typing
    // column included. In the reversed range 5 to 3 the start wins, and so does sequence 2, which
    // is row 3.
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{1, 1, f.Grid.ColCount() - 1, f.Grid.RowCount() - 1}));
    f.Grid.SelectRange(5, 2, 3, 0);
    EXPECT_EQ(f.Grid.Selection(),
              (TGridRect{f.Grid.ColumnOfSite(5), 3, f.Grid.ColumnOfSite(5), 3}));

    f.Grid.SetSelection(0, -1, 3, 1);
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{f.Grid.ColumnOfSite(1), 1, 3, 2}));
    // SelectAll stops at site 8 and leaves the typing column out, unlike the cut range above.
    f.Grid.SelectAll();
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{1, 1, f.Grid.ColumnOfSite(8), 3}));
    EXPECT_EQ(f.Grid.GetNoOfSelectedSites(), 8);
    EXPECT_EQ(f.Grid.GetNoOfSelectedSeqs(), 3);

    // Without range selection the grid keeps its selection.
    f.Grid.RangeSelect = false;
    f.Grid.SelectRange(2, 0, 3, 0);
    EXPECT_EQ(f.Grid.Selection(), (TGridRect{1, 1, f.Grid.ColumnOfSite(8), 3}));
    EXPECT_FALSE(f.Grid.SitesSelected());
}

TEST(AlignGrid, TranslatedViewCarriesGapsBack)
{
    TGridFixture f({"ATGAAA-"});
    f.Grid.Translate();
    // ATG and AAA give M and K; the lone gap at the end fills no codon and shows up only in
    // NucleotideTexts, which keeps the whole nucleotide text for the way back.
    EXPECT_EQ(f.Texts(), L{"MK"});
    EXPECT_EQ(f.Grid.NucleotideTexts, L{"ATGAAA-"});
    EXPECT_TRUE(f.Grid.Translated);
    EXPECT_FALSE(f.Grid.IsDNA());
    f.Current(2, 0);
    // A gap in the protein view stands for a whole codon, so it returns as three gaps between ATG
    // and AAA; the gap left over at the end is kept.
    f.Grid.InsertGaps();
    EXPECT_EQ(f.Texts(), L{"M-K"});
    f.Grid.Untranslate();
    EXPECT_EQ(f.Texts(), L{"ATG---AAA-"});
    EXPECT_TRUE(f.Grid.IsDNA());
    EXPECT_TRUE(f.Grid.NucleotideTexts.isEmpty());

    // Three gaps make a gap, but a codon that is partly gap, or ATN with its open third base,
    // gives a question mark. Lower case and U are read like upper case and T.
    const std::pair<const char *, QChar> codons[] = {{"A-G", '?'}, {"---", '-'}, {"ATN", '?'},
                                                     {"atg", 'M'}, {"UAA", '*'}, {"TGA", '*'}};
    for (const auto &[codon, amino] : codons)
        EXPECT_EQ(f.Grid.TranslateCodon(codon), amino) << codon;
}

TEST(AlignGrid, FixedRowSummaries)
{
    struct Case
    {
        QStringList Texts;
        bool Dna;
        TFixedRowStyle Style;
        int Site;
        QString Expected;
    };
    // Conservation ignores case and needs at least two sequences. A strict consensus takes
    // ambiguity codes, A and G giving R, and ignores a sequence that ends before the site, so AC
    // over A gives C at site 2; a gap beside A gives N. A majority follows the most frequent
    // character, gaps included, and a tie gives R for A and G in nucleotide data, X for K and R in
    // protein.
    const Case cases[] = {
        {{"ACGT", "acgA"}, true, frConserved, 1, "*"},
        {{"ACGT", "acgA"}, true, frConserved, 3, "*"},
        {{"ACGT", "acgA"}, true, frConserved, 4, ""},
        {{"ACGT"}, true, frConserved, 1, ""},
        {{"A", "G"}, true, frStrictConsensus, 1, "R"},
        {{"A", "-"}, true, frStrictConsensus, 1, "N"},
        {{"-", "-"}, true, frStrictConsensus, 1, "-"},
        {{"A", "C", "G", "T"}, true, frStrictConsensus, 1, "N"},
        {{"AC", "A"}, true, frStrictConsensus, 2, "C"},
        {{"K", "K"}, false, frStrictConsensus, 1, "K"},
        {{"K", "R"}, false, frStrictConsensus, 1, "X"},
        {{"A", "A", "R"}, true, frMajorityConsensus, 1, "A"},
        {{"A", "G"}, true, frMajorityConsensus, 1, "R"},
        {{"-", "-", "A"}, true, frMajorityConsensus, 1, "-"},
        {{"N", "N"}, true, frMajorityConsensus, 1, "N"},
        {{"K", "K", "R"}, false, frMajorityConsensus, 1, "K"},
        {{"K", "R"}, false, frMajorityConsensus, 1, "X"},
        {{"K", "R", "R"}, false, frMajorityConsensus, 1, "R"},
    };
    for (const Case &c : cases) {
        TGridFixture f(c.Texts, c.Dna);
        f.Grid.FixedRowStyle = c.Style;
        EXPECT_EQ(f.Grid.FixedRowText(f.Grid.ColumnOfSite(c.Site)), c.Expected)
            << c.Texts.join(',').toStdString() << " style " << c.Style << " site " << c.Site;
        EXPECT_EQ(f.Grid.FixedRowText(0), "");
    }
}

TEST(AlignGridEdit, BlockEditsAndOneUndoEach)
{
    struct Case
    {
        const char *Name;
        QStringList Texts;
        std::function<void(TGridFixture &)> Edit;
        QStringList Expected;
        int Records;
    };
    // Ranges are given as first site, first sequence, last site, last sequence. In the ragged
    // gap-only case site 2 is a gap in two rows and absent in the third, which counts as empty, so
    // the column goes.
    const Case cases[] = {
        {"delete a block",
         {"ACGT", "AC"},
         [](TGridFixture &f) {
             f.Select(2, 0, 3, 1);
             f.Grid.DeleteSelection();
         },
         {"AT", "A"},
         1},
        {"delete a ragged block",
         {"ACGT", "A"},
         [](TGridFixture &f) {
             // The second sequence ends before site 2, so it loses nothing and must not gain a
             // gap.
             f.Select(2, 0, 3, 1);
             f.Grid.DeleteSelection();
         },
         {"AT", "A"},
         1},
        {"insert a ragged block",
         {"ACGT", "A"},
         [](TGridFixture &f) {
             // Site 3 lies beyond the end of A, so the row is padded with one gap at site 2 before
             // C goes in, giving A-C.
             f.Select(3, 0, 3, 1);
             f.Grid.InsertBlock({"AAA", "C"});
         },
         {"ACAAAGT", "A-C"},
         2},
        {"delete gaps",
         {"A--C"},
         [](TGridFixture &f) {
             f.Select(1, 0, 4, 0);
             f.Grid.DeleteGaps();
         },
         {"AC"},
         2},
        {"delete gap-only column",
         {"A-C", "G-T"},
         [](TGridFixture &f) { f.Grid.DeleteGapOnlySites(); },
         {"AC", "GT"},
         1},
        {"delete ragged gap-only sites",
         {"A-G", "T-C", "A"},
         [](TGridFixture &f) { f.Grid.DeleteGapOnlySites(); },
         {"AG", "TC", "A"},
         2},
        {"move right",
         {"AC-G", "TA-C"},
         [](TGridFixture &f) {
             f.Select(2, 0, 2, 1);
             f.Grid.MoveRight();
         },
         {"A-CG", "T-AC"},
         2},
        {"move right without gap after",
         {"ACTG", "TA-C"},
         [](TGridFixture &f) {
             // Without a gap behind C the first row grows by a gap in front, ACTG to A-CTG, while
             // the second still uses up its own gap.
             f.Select(2, 0, 2, 1);
             f.Grid.MoveRight();
         },
         {"A-CTG", "T-AC"},
         2},
        {"move left",
         {"A-CG", "T-AC"},
         [](TGridFixture &f) {
             f.Select(3, 0, 3, 1);
             f.Grid.MoveLeft();
         },
         {"AC-G", "TA-C"},
         2},
        {"move left blocked by a residue",
         {"A-CG", "TTAC"},
         [](TGridFixture &f) {
             // The block moves as a whole: T at site 2 of the second row blocks it, so the free
             // first row stays too.
             f.Select(3, 0, 3, 1);
             f.Grid.MoveLeft();
         },
         {"A-CG", "TTAC"},
         0},
        {"replace a block",
         {"ACGT", "TTTT"},
         [](TGridFixture &f) {
             f.Select(2, 0, 3, 1);
             f.Grid.ReplaceBlock({"G-C", "-AA"});
         },
         {"AG-CT", "T-AAT"},
         2},
        {"replace with lines of different lengths",
         {"ACGT", "TTTT"},
         [](TGridFixture &f) {
             // Lines of unequal length are not padded, so the rows end up 5 and 3 long. The edit
             // then leaves four records instead of two.
             f.Select(2, 0, 3, 1);
             f.Grid.ReplaceBlock({"GGG", "A"});
         },
         {"AGGGT", "TAT"},
         4},
        {"insert gaps before a block",
         {"ACGT", "ACGT"},
         [](TGridFixture &f) {
             f.Select(2, 0, 3, 1);
             f.Grid.InsertGaps();
         },
         {"A--CGT", "A--CGT"},
         1},
        {"insert one gap",
         {"ACGT"},
         [](TGridFixture &f) {
             f.Current(2, 0);
             f.Grid.InsertGaps();
         },
         {"A-CGT"},
         1},
        {"upper-case a block",
         {"acgt", "ac"},
         [](TGridFixture &f) {
             f.Select(2, 0, 3, 1);
             f.Grid.ToUpperCase();
         },
         {"aCGt", "aC"},
         1},
        {"upper-case one letter",
         {"acgt"},
         [](TGridFixture &f) {
             f.Current(2, 0);
             f.Grid.ToUpperCase();
         },
         {"aCgt"},
         1},
        {"delete one residue",
         {"ACGT"},
         [](TGridFixture &f) {
             f.Current(2, 0);
             f.Grid.DeleteSelection();
         },
         {"AGT"},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        TGridFixture f(c.Texts);
        const QString before = Snapshot(f.Grid);
        c.Edit(f);
        EXPECT_EQ(f.Texts(), c.Expected);
        EXPECT_EQ(f.Grid.UndoRecords.Count(), c.Records);
        EXPECT_EQ(f.Grid.IsModified, c.Records > 0);
        f.Grid.Undo();
        EXPECT_EQ(Snapshot(f.Grid), before);
        EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);
        EXPECT_FALSE(f.Grid.IsModified);
    }
}

TEST(AlignGridEdit, RecordsHoldWhatTheEditRemoved)
{
    TGridFixture f({"ACGT", "AC"});
    f.Select(2, 0, 3, 1);
    f.Grid.DeleteSelection();
    ASSERT_EQ(f.Grid.UndoRecords.Count(), 1);
    const TUndoInfo &r = *f.Grid.UndoRecords.Last();
    EXPECT_EQ(r.UndoKind, guDeleteResidues);
    EXPECT_EQ(r.Lines, (L{"CG", "C"}));
    EXPECT_EQ(r.FromSite, 2);
    EXPECT_EQ(r.ToSite, 3);

    f.Load({"A--C"});
    f.Select(1, 0, 4, 0);
    f.Grid.DeleteGaps();
    ASSERT_EQ(f.Grid.UndoRecords.Count(), 2);
    // Removing gaps is recorded as deleting the whole text and inserting what is left. Chained on
    // the second record ties it to the one before, so that one Undo takes both back.
    EXPECT_EQ(f.Grid.UndoRecords.Items(0)->UndoKind, guDeleteResidues);
    EXPECT_EQ(f.Grid.UndoRecords.Items(0)->Lines, L{"A--C"});
    EXPECT_FALSE(f.Grid.UndoRecords.Items(0)->Chained);
    EXPECT_EQ(f.Grid.UndoRecords.Items(1)->UndoKind, guInsertResidues);
    EXPECT_TRUE(f.Grid.UndoRecords.Items(1)->Chained);
}

// The holes an undo must not have: texts put into the wrong sequence, a gap
// added where nothing was removed, a group name or a mark lost.
TEST(AlignGridEdit, UndoRestoresRaggedAndLostState)
{
    {
        SCOPED_TRACE("ragged upper-casing");
        TGridFixture f({"acgt", "a", "acgt"});
        const QString before = Snapshot(f.Grid);
        f.Select(2, 0, 3, 2);
        f.Grid.ToUpperCase();
        EXPECT_EQ(f.Texts(), (L{"aCGt", "a", "aCGt"}));
        f.Grid.Undo();
        EXPECT_EQ(Snapshot(f.Grid), before);
    }
    {
        SCOPED_TRACE("move left over a short sequence");
        TGridFixture f({"A-CG", "A", "T-AC"});
        const QString before = Snapshot(f.Grid);
        // The middle row ends before the gap at site 2 and the block at site 3; it neither blocks
        // the move nor gains a gap.
        f.Select(3, 0, 3, 2);
        f.Grid.MoveLeft();
        EXPECT_EQ(f.Texts(), (L{"AC-G", "A", "TA-C"}));
        f.Grid.Undo();
        EXPECT_EQ(Snapshot(f.Grid), before);
    }
    {
        SCOPED_TRACE("group name of a deleted row");
        TGridFixture f({"ACGT", "TTTT", "GGGG"});
        f.Grid.GetSequence(1)->GroupName = "primates";
        f.Grid.GetSequence(1)->MarkedSite = 3;
        TAlignGrid::FirstFurtherText(*f.Grid.GetSequence(1)) = "info";
        TAlignGrid::SecondFurtherText(*f.Grid.GetSequence(1)) = "AB123";
        const QString before = Snapshot(f.Grid);
        f.SelectRows(0, 2);
        const TGridRect selection = f.Grid.Selection();
        f.Grid.DeleteSequences();
        EXPECT_EQ(f.Grid.NoOfSeqs(), 0);
        EXPECT_EQ(f.Grid.UndoRecords.Count(), 3);
        // The record of a deleted row holds the name, the two further texts, the residues and the
        // group name in this order, and the mark travels in ToSite.
        EXPECT_EQ(f.Grid.UndoRecords.Items(1)->Lines,
                  (L{"S2", "info", "AB123", "TTTT", "primates"}));
        EXPECT_EQ(f.Grid.UndoRecords.Items(1)->ToSite, 3);
        f.Grid.Undo();
        EXPECT_EQ(Snapshot(f.Grid), before);
        EXPECT_EQ(f.Grid.Selection(), selection);
    }
    {
        SCOPED_TRACE("mark inside a removed block");
        TGridFixture f({"ACGT", "ACGT"});
        // Site 3 lies inside the removed sites 2 to 3, so the mark is cleared to 0, meaning none,
        // and Undo has to bring it back.
        f.Grid.SetMarkedSite(0, 3);
        const QString before = Snapshot(f.Grid);
        f.Select(2, 0, 3, 1);
        f.Grid.DeleteSelection();
        EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 0);
        f.Grid.Undo();
        EXPECT_EQ(Snapshot(f.Grid), before);
    }
}

TEST(AlignGridEdit, MarksFollowTheirResidue)
{
    TGridFixture f({"ACGTACGT"});
    f.Grid.SetMarkedSite(0, 5);
    // Two gaps put in at site 3 push the mark from 5 to 7. Removing sites 1 and 2 pulls it back to
    // 5, and removing sites 4 to 6 takes the marked residue itself, which leaves 0.
    f.Grid.InsertText(0, 3, "--");
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 7);
    f.Grid.DeleteText(0, 1, 2);
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 5);
    f.Grid.DeleteText(0, 4, 3);
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 0);

    // Removing the gaps before a marked residue keeps the mark on it.
    f.Load({"A--CG"});
    f.Grid.SetMarkedSite(0, 4);
    f.Select(1, 0, 5, 0);
    f.Grid.DeleteGaps();
    EXPECT_EQ(f.Texts(), L{"ACG"});
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 2);
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 4);
}

TEST(AlignGridEdit, RowMovesAndLockedRows)
{
    TGridFixture f({"AAAA", "CCCC", "GGGG"});
    f.SelectRows(1, 2);
    f.Grid.MoveSequencesUp();
    EXPECT_EQ(f.Texts(), (L{"CCCC", "GGGG", "AAAA"}));
    EXPECT_EQ(f.Grid.Selection().Top, 1);
    EXPECT_TRUE(f.Grid.SequencesSelected());
    f.Grid.MoveSequencesDown();
    EXPECT_EQ(f.Texts(), (L{"AAAA", "CCCC", "GGGG"}));
    f.Grid.Undo();
    f.Grid.Undo();
    EXPECT_EQ(f.Texts(), (L{"AAAA", "CCCC", "GGGG"}));

    f.Grid.NucleotideTexts = L{"n1", "n2", "n3"};
    // MoveSequence takes grid rows, where the first sequence is row 1. The nucleotide texts belong
    // to the rows by position and have to move with them.
    f.Grid.MoveSequence(1, 3);
    EXPECT_EQ(f.Grid.NucleotideTexts, (L{"n2", "n3", "n1"}));
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.NucleotideTexts, (L{"n1", "n2", "n3"}));

    f.Grid.RowOrderLocked = true;
    f.Grid.MoveSequence(1, 3);
    f.SelectRows(0, 1);
    // A locked order refuses this call as well as MoveSequence, and afterwards the row selection
    // is down to a single column.
    f.Grid.RowMoved(false, 1, 3);
    EXPECT_EQ(f.Texts(), (L{"AAAA", "CCCC", "GGGG"}));
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.Selection().Right);
    EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);

    f.Grid.RowOrderLocked = false;
    f.Grid.RowMoved(false, 1, 3);
    EXPECT_EQ(f.Texts(), (L{"CCCC", "GGGG", "AAAA"}));
    // With true as the first argument the call moves nothing and records nothing, which is why one
    // Undo is enough to get back.
    f.Grid.RowMoved(true, 1, 3);
    f.Grid.Undo();
    EXPECT_EQ(f.Texts(), (L{"AAAA", "CCCC", "GGGG"}));
}

// Edits outside the alignment and undo with nothing recorded leave it as it is.
TEST(AlignGridEdit, OutOfRangeEditsChangeNothing)
{
    TGridFixture f({"ACGT", "AC"});
    const QString before = Snapshot(f.Grid);
    // The calls name a sequence that does not exist, a site before the start or past the end, a
    // negative count, a reversed range or row 0, which is the header. The last Undo finds nothing
    // recorded.
    f.Grid.InsertText(5, 1, "A");
    f.Grid.InsertText(-1, 1, "A");
    f.Grid.DeleteText(2, 1, 1);
    f.Grid.DeleteText(1, 3, 1);
    f.Grid.DeleteText(0, 0, 1);
    f.Grid.DeleteText(0, 1, -4);
    f.Grid.DeleteBlock(5, 0, 9, 1);
    f.Grid.DeleteBlock(1, 0, 2, 7);
    f.Grid.DeleteBlock(3, 1, 2, 1);
    f.Grid.InsertLines(1, 4, {"A"});
    f.Grid.InsertLines(1, -1, {"A"});
    f.Grid.MoveSequence(0, 9);
    f.Grid.SetMarkedSite(9, 1);
    f.Grid.RenameSequence(7, "x");
    f.Grid.SetGroupName(-1, "x");
    f.Grid.RemoveSequenceAt(7);
    f.Grid.Undo();
    EXPECT_EQ(Snapshot(f.Grid), before);
    EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);
    EXPECT_FALSE(f.Grid.IsModified);

    // Flags that forbid an edit forbid it silently.
    f.Grid.AlignEnabled = false;
    f.Select(2, 0, 3, 1);
    f.Grid.MoveRight();
    f.Grid.InsertGaps();
    f.Grid.ToUpperCase();
    f.Grid.EditEnabled = false;
    f.Grid.DeleteSelection();
    f.Grid.InsertBlock({"AA"});
    EXPECT_EQ(Snapshot(f.Grid), before);
    EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);
}

TEST(AlignGridMotif, MatchesAndSearches)
{
    TGridFixture f({"TA-C-GT"});
    // Spaces are dropped and letters raised to upper case. The motif has no gaps, so those in the
    // sequence are skipped, and ACG is found over A-C-G at sites 2 to 6.
    f.Grid.SetSearchMotif("a c g");
    EXPECT_EQ(f.Grid.SearchMotif, "ACG");
    f.Current(1, 0);
    EXPECT_TRUE(f.Grid.FindMotif());
    EXPECT_EQ(f.Grid.Selection().Left, f.Grid.ColumnOfSite(2));
    EXPECT_EQ(f.Grid.Selection().Right, f.Grid.ColumnOfSite(6));
    const TGridRect found = f.Grid.Selection();
    EXPECT_FALSE(f.Grid.FindNextMotif());
    EXPECT_EQ(f.Grid.Selection(), found);
    EXPECT_TRUE(f.Grid.MotifCoversSite(0, 4));
    EXPECT_FALSE(f.Grid.MotifCoversSite(0, 7));
    EXPECT_FALSE(f.Grid.MotifCoversSite(0, 1));

    f.Select(1, 0, 1, 0);
    EXPECT_FALSE(f.Grid.FindPreviousMotif());

    struct Case
    {
        const char *Motif;
        bool Dna;
        const char *Candidate;
        bool Matches;
    };
    // An ambiguity code in the motif matches the bases it stands for and narrower codes: B covers
    // C, G and T, hence also K, but not A. N in nucleotide data matches even a gap or Q. Lengths
    // must agree, and a gap in the motif does not match a residue.
    const Case cases[] = {
        {"R", true, "A", true},      {"R", true, "G", true},     {"R", true, "R", true},
        {"R", true, "N", false},     {"N", true, "-", true},     {"N", true, "Q", true},
        {"Y", false, "Y", true},     {"Y", false, "C", false},   {"X", false, "W", true},
        {"T", true, "u", true},      {"B", true, "K", true},     {"B", true, "A", false},
        {"ACG", true, "acg", true},  {"ACG", true, "AC", false}, {"A-G", true, "A-G", true},
        {"A-G", true, "AGG", false},
    };
    for (const Case &c : cases) {
        f.Grid.SetIsDNA(c.Dna);
        f.Grid.SetSearchMotif(c.Motif);
        EXPECT_EQ(f.Grid.MotifMatches(c.Candidate), c.Matches) << c.Motif << " " << c.Candidate;
    }

    // A motif with a gap is matched column by column.
    f.Load({"AG-A-GA--G"});
    f.Grid.SetSearchMotif("A-G");
    // The result is the first site of the match, or 0. A-G fits sites 4 to 6 only, as A--G from
    // site 7 has one gap too many.
    EXPECT_EQ(f.Grid.FindExactMotifForward(0, 1), 4);
    EXPECT_EQ(f.Grid.FindExactMotifForward(0, 5), 0);
    EXPECT_EQ(f.Grid.FindExactMotifBackward(0, 10), 4);
    EXPECT_EQ(f.Grid.FindExactMotifBackward(0, 0), 0);
    f.Grid.SetSearchMotif("AG");
    EXPECT_EQ(f.Grid.FindResidueMotifForward(0, 1), 1);
    // Without a gap in the motif the gaps between residues do not count: starting at site 2, A-G
    // matches at 4, and backward from 10, A--G matches at 7.
    EXPECT_EQ(f.Grid.FindResidueMotifForward(0, 2), 4);
    EXPECT_EQ(f.Grid.FindResidueMotifBackward(0, 10), 7);
}

TEST(AlignGridMotif, MarksAlignAndUndo)
{
    TGridFixture f({"AC--GT", "ACGT"});
    f.Grid.SetMarkedSite(0, 5);
    f.Grid.SetMarkedSite(1, 3);
    const QString before = Snapshot(f.Grid);
    // The mark at site 5 has two gaps before it and the other stands at 3, so taking out the gaps
    // brings both to site 3.
    f.Grid.AlignMarkedSites();
    EXPECT_EQ(f.Texts(), (L{"ACGT", "ACGT"}));
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 3);
    EXPECT_EQ(f.Grid.GetSequence(1)->MarkedSite, 3);
    f.Grid.Undo();
    EXPECT_EQ(Snapshot(f.Grid), before);

    f.Load({"ACGTAC", "ACGTAC"});
    f.Grid.SetMarkedSite(0, 2);
    f.Grid.SetMarkedSite(1, 6);
    // Here there are no gaps to take out, so the first row gets 6 - 2 = 4 gaps before its marked
    // C.
    f.Grid.AlignMarkedSites();
    EXPECT_EQ(f.Texts(), (L{"A----CGTAC", "ACGTAC"}));

    // Marking toggles; a gap cell is not marked; unmarking takes all marks.
    f.Load({"A-GT", "ACGT"});
    f.Select(2, 0, 2, 1);
    f.Grid.MarkSite();
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 0);
    EXPECT_EQ(f.Grid.GetSequence(1)->MarkedSite, 2);
    EXPECT_EQ(f.Grid.UndoRecords.Count(), 1);
    f.Select(2, 1, 2, 1);
    f.Grid.MarkSite();
    EXPECT_EQ(f.Grid.GetSequence(1)->MarkedSite, 0);
    f.Grid.SetMarkedSite(0, 3);
    f.Grid.SetMarkedSite(1, 4);
    EXPECT_TRUE(f.Grid.HasMarkedSites());
    f.Current(1, 1);
    EXPECT_TRUE(f.Grid.FindMarkedSite());
    EXPECT_EQ(f.Grid.Col(), f.Grid.ColumnOfSite(4));
    f.Grid.UnmarkSite();
    EXPECT_FALSE(f.Grid.HasMarkedSites());
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.GetSequence(0)->MarkedSite, 3);
    EXPECT_EQ(f.Grid.GetSequence(1)->MarkedSite, 4);
}

TEST(AlignGridNames, NamesAreMadeValidAndUnique)
{
    TGridFixture f({"ACGT"});
    f.Grid.GetSequence(0)->SeqName = "Sequence 1";
    struct Case
    {
        QString In;
        QString Out;
    };
    // An empty name gets the count plus one as its number. The # and & shown here are left out, a
    // taken name gets a number in brackets, and 250 characters are cut to 197 and three dots, 200
    // in all.
    const Case cases[] = {
        {"", "Sequence 2"},
        {"#abc", "abc"},
        {"two words", "two words"},
        {"Sequence 1", "Sequence 1(2)"},
        {"a&b", "ab"},
        {QString(250, 'x'), QString(197, 'x') + "..."},
    };
    for (const Case &c : cases) {
        TSequence seq;
        seq.SeqName = c.In;
        f.Grid.CheckSequenceName(seq);
        EXPECT_EQ(seq.SeqName, c.Out) << c.In.toStdString();
    }
    // Duplicates get the next free number.
    auto abc = [] {
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = "abc";
        return seq;
    };
    f.Grid.AddSequence(abc());
    f.Grid.AddSequence(abc());
    f.Grid.AddSequence(abc());
    EXPECT_EQ(f.Grid.GetSequence(2)->SeqName, "abc(2)");
    EXPECT_EQ(f.Grid.GetSequence(3)->SeqName, "abc(3)");

    // The position counts from 1, with 0 when nothing is forbidden. A name of 201 characters is
    // reported at its last one, the first beyond the 200 that CheckSequenceName cuts to.
    EXPECT_EQ(TAlignGrid::FindForbiddenChar("ok name"), 0);
    EXPECT_EQ(TAlignGrid::FindForbiddenChar("_x"), 1);
    EXPECT_EQ(TAlignGrid::FindForbiddenChar("ab%c"), 3);
    EXPECT_EQ(TAlignGrid::FindForbiddenChar(QString(201, 'a')), 201);

    // A blank sequence takes the first free number from the count up.
    TGridFixture g({"AC"});
    g.Grid.GetSequence(0)->SeqName = "Sequence 3";
    g.Grid.AddEmptySequence();
    EXPECT_EQ(g.Grid.GetSequence(1)->SeqName, "Sequence 2");
    g.Grid.Undo();
    EXPECT_EQ(g.Grid.NoOfSeqs(), 1);
}

TEST(AlignGridNames, EditedNamesAreCheckedAndUndone)
{
    TGridFixture f({"AC", "GT"});
    int start = -1, length = -1;
    // Trailing spaces are cut before the comparison: S1 with spaces is the present name and leaves
    // no record, S2 with a space is the name of the other sequence and is refused.
    EXPECT_TRUE(f.Grid.AcceptNameEdit(0, "S1   ", start, length));
    EXPECT_EQ(f.Grid.UndoRecords.Count(), 0);
    EXPECT_FALSE(f.Grid.AcceptNameEdit(0, "S2 ", start, length));
    EXPECT_FALSE(f.Grid.AcceptNameEdit(0, "_bad", start, length));
    EXPECT_EQ(start, 0);
    EXPECT_FALSE(f.Grid.AcceptNameEdit(0, "ba%d", start, length));
    // start counts from 0 here, unlike the position from FindForbiddenChar: the percent sign is
    // the third character and gives 2.
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(f.Dialogs.Errors, (L{"The sequence name already exists. An unique name is required.",
                                   "'_' is forbidden for the first character in the Vexa format.",
                                   "A forbidden character '%' is found."}));
    f.Dialogs.Errors.clear();
    EXPECT_FALSE(f.Grid.AcceptNameEdit(0, " human", start, length));
    EXPECT_TRUE(f.Grid.AcceptNameEdit(0, "human ", start, length));
    EXPECT_EQ(f.Grid.GetSequence(0)->SeqName, "human");
    EXPECT_TRUE(f.Grid.AcceptGroupNameEdit(1, "S1", start, length)); // group names may repeat names
    EXPECT_EQ(f.Grid.GetSequence(1)->GroupName, "S1");
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.GetSequence(1)->GroupName, "");
    f.Grid.Undo();
    EXPECT_EQ(f.Grid.GetSequence(0)->SeqName, "S1");
    EXPECT_FALSE(f.Grid.IsModified);
}

TEST(AlignGridSequences, ReverseComplementAndSort)
{
    TGridFixture f({"ACGTN-", "ACGT", "acgt"});
    f.SelectRows(0, 0);
    f.Grid.ReverseComplement();
    // Reversing ACGTN- gives -NTGCA and complementing that gives -NACGT; N and the gap stay
    // themselves.
    EXPECT_EQ(f.Grid.SeqText(0), "-NACGT");
    f.Select(2, 1, 3, 1);
    f.Grid.Complement();
    EXPECT_EQ(f.Grid.SeqText(1), "AGCT");
    f.Select(1, 2, 3, 2);
    f.Grid.Reverse();
    // The three selected letters come back reversed and in upper case; t outside the selection
    // keeps its case.
    EXPECT_EQ(f.Grid.SeqText(2), "GCAt");
    f.Grid.Undo();
    f.Grid.Undo();
    f.Grid.Undo();
    EXPECT_EQ(f.Texts(), (L{"ACGTN-", "ACGT", "acgt"}));

    // Protein data has no complement.
    TGridFixture p({"MKV"}, false);
    p.SelectRows(0, 0);
    p.Grid.ReverseComplement();
    EXPECT_EQ(p.Grid.SeqText(0), "MKV");

    TGridFixture s({"1", "2", "3"});
    s.Grid.GetSequence(0)->SeqName = "C";
    s.Grid.GetSequence(1)->SeqName = "a";
    s.Grid.GetSequence(2)->SeqName = "B";
    s.Grid.Columns().GetItem(0)->SortOrder = 2;
    s.Grid.SortByName(1);
    auto names = [&] {
        L n;
        for (int i = 0; i < s.Grid.NoOfSeqs(); ++i)
            n << s.Grid.GetSequence(i)->SeqName;
        return n;
    };
    // Case is ignored, otherwise B and C would come before a. Order 2 below is the reverse.
    EXPECT_EQ(names(), (L{"a", "B", "C"}));
    EXPECT_EQ(s.Grid.Columns().GetItem(0)->SortOrder, 1);
    s.Grid.SortByName(2);
    EXPECT_EQ(names(), (L{"C", "B", "a"}));
    s.Grid.Undo();
    s.Grid.Undo();
    EXPECT_EQ(names(), (L{"C", "a", "B"}));
    EXPECT_EQ(s.Grid.Columns().GetItem(0)->SortOrder, 2);
}

TEST(AlignGridClipboard, RecordsBlocksAndFasta)
{
    TGridFixture f({"ACGT", "TTGA"});
    f.SelectRows(0, 1);
    f.Grid.CopyToClipboard();
    // A record takes five lines: the name after #, two that are empty here, one with 1, and the
    // residues. Two records make ten lines, six of them filled.
    EXPECT_EQ(f.Clipboard.Content, "#S1\n\n\n1\nACGT\n#S2\n\n\n1\nTTGA\n");
    EXPECT_EQ(f.Clipboard.Content.split('\n', Qt::SkipEmptyParts).size() + 4, 10);

    // Records of nucleotide data pasted into a protein grid ask once.
    TGridFixture p({"MKV"}, false);
    p.Clipboard.Put(f.Clipboard.Content);
    p.Grid.PasteFromClipboard();
    // With no answer prepared the dialog refuses and the paste adds nothing. Once accepted, the
    // two rows go in ahead of MKV, and S1 is renamed because MKV already has that name.
    EXPECT_EQ(p.Dialogs.Asked, L{"You are inserting DNA data in protein data. Continue?"});
    EXPECT_EQ(p.Grid.NoOfSeqs(), 1);
    p.Dialogs.Answers = {true};
    p.Grid.PasteFromClipboard();
    EXPECT_EQ(p.Grid.NoOfSeqs(), 3);
    EXPECT_EQ(p.Grid.GetSequence(0)->SeqName, "S1(2)");

    // A block copied and pasted over another block replaces it; one undo brings it back.
    f.Select(2, 0, 3, 1);
    f.Grid.CopyToClipboard();
    EXPECT_EQ(f.Clipboard.Content, "CG\nTG\n");
    f.Clipboard.Put("AA\nCC\n");
    const QString before = Snapshot(f.Grid);
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Texts(), (L{"AAAT", "TCCA"}));
    f.Grid.Undo();
    EXPECT_EQ(Snapshot(f.Grid), before);

    // Plain text with whole rows selected, an empty clipboard and a cut when editing is off do
    // nothing.
    f.SelectRows(0, 0);
    f.Grid.PasteFromClipboard();
    f.Clipboard.Has = false;
    f.Grid.PasteFromClipboard();
    f.Grid.EditEnabled = false;
    f.Grid.CutToClipboard();
    EXPECT_EQ(Snapshot(f.Grid), before);
    f.Grid.EditEnabled = true;
    f.Grid.CutToClipboard();
    EXPECT_EQ(f.Grid.NoOfSeqs(), 1);
    EXPECT_EQ(f.Clipboard.Content, "#S1\n\n\n1\nACGT\n");
}

TEST(AlignGridClipboard, TextThatIsNotSequenceDataIsRefused)
{
    TGridFixture f({"ACGT", "ACGT"});
    const QString before = Snapshot(f.Grid);
    f.Current(2, 0);
    f.Clipboard.Put("Dear colleague,\nplease find attached\n");
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Dialogs.Asked, L{"Invalid character found. Continue?"});
    EXPECT_EQ(Snapshot(f.Grid), before);

    // FASTA text: a protein letter in nucleotide data; Ignore keeps all and stops asking.
    f.Dialogs.Asked.clear();
    // The fourth sequence holds Q as well, but the question about J is the only one. Once
    // accepted, the first four join the two rows present, which makes six; the last has no
    // residues and adds none.
    f.Clipboard.Put(">one\nACGT\n>two\nACJT\n>three\nAC?T\n>four\nAXQT\n>empty\n");
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Dialogs.Asked, L{"Invalid character 'J' found. Continue?"});
    EXPECT_EQ(Snapshot(f.Grid), before);
    f.Dialogs.Answers = {true};
    f.Grid.PasteFromClipboard();
    EXPECT_EQ(f.Grid.NoOfSeqs(), 6);
    EXPECT_EQ(f.Dialogs.Asked.size(), 2);

    TGridFixture g({"ACGT"});
    g.Clipboard.Put(">p\nMKWQ\n");
    g.Grid.PasteFromClipboard();
    EXPECT_EQ(g.Dialogs.Asked, L{"You may insert protein data in DNA data. Continue?"});
    EXPECT_EQ(g.Grid.NoOfSeqs(), 1);

    // An empty grid takes only records and FASTA text.
    TGridFixture e;
    e.Clipboard.Put("ACGT\n");
    EXPECT_FALSE(e.Grid.CanPaste());
    e.Grid.PasteFromClipboard();
    EXPECT_TRUE(e.Grid.IsEmpty());
    e.Clipboard.Put(">x\nAC\n");
    EXPECT_TRUE(e.Grid.CanPaste());
    e.Grid.PasteFromClipboard();
    EXPECT_EQ(e.Grid.NoOfSeqs(), 1);
}

TEST(AlignGridClipboard, EnablingQueriesAndSelectionHandOff)
{
    TGridFixture f({"ACGT", "A-"});
    // Site 2 of A- is a gap and site 3 lies past its end: one real cell is enough to copy. Sites 3
    // to 4, tried next, hold nothing at all in this row.
    f.Select(2, 1, 3, 1);
    EXPECT_TRUE(f.Grid.CanCopy());
    EXPECT_TRUE(f.Grid.CanDeleteGaps());
    f.Select(3, 1, 4, 1);
    EXPECT_FALSE(f.Grid.CanCopy());
    EXPECT_FALSE(f.Grid.CanCut());
    EXPECT_FALSE(f.Grid.CanDeleteGaps());
    EXPECT_EQ(f.Grid.DataTypeName(), "dna");

    f.Grid.GetSequence(0)->GroupName = "g";
    f.Select(1, 0, 2, 1);
    TSequenceList list;
    f.Grid.GetSelectedSequences(list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Items(0)->SeqData(), "AC");
    EXPECT_EQ(list.Items(0)->GroupName, "g");
    EXPECT_EQ(list.Items(1)->SeqData(), "A-");
    EXPECT_TRUE(f.Grid.HasAlignableData());
    // At site 2 the second sequence has only a gap, which leaves a single sequence with residues,
    // too few to align.
    f.Select(2, 0, 2, 1);
    EXPECT_FALSE(f.Grid.HasAlignableData());
}

// A larger font refits the name column within its old width, but never so
// narrow that its caption is cut.
TEST(AlignGrid, ANewFontKeepsTheNameColumnsCaptionWhole)
{
    TGridFixture f({"ACGT", "ACGA"});
    const QString caption = f.Grid.Columns().GetItem(0)->Caption;
    f.Grid.FitLayout();
    const int before = f.Grid.ColWidth0;
    // The caption is measured with 8 units a character and given room for five more characters.
    EXPECT_EQ(before, 8 * int(caption.size()) + 8 * 5);
    f.Grid.Metrics.TextWidth = [](const QString &AText) { return 14 * int(AText.size()); };
    f.Grid.FitLayout();
    EXPECT_EQ(f.Grid.ColWidth0, 14 * int(caption.size()) + 14 * 5);
    // A user's narrower column stays as narrow as the caption allows.
    f.Grid.Metrics.TextWidth = [](const QString &AText) { return 8 * int(AText.size()); };
    // A width of 20 is less than the caption needs, so the fit widens the column again to the
    // first width.
    f.Grid.ColWidth0 = 20;
    f.Grid.FitLayout();
    EXPECT_EQ(f.Grid.ColWidth0, before);
}

} // namespace
