// Residue-level edits of the alignment grid: every one pushes the records
// that one undo takes back.
#include "alignment/AlignGrid.h"

#include "datamodel/Sequences.h"

#include <algorithm>
#include <new>

namespace {

// Raises a flag for the length of a scope, also when it ends by an exception.
class TFlagRaiser
{
public:
    explicit TFlagRaiser(bool &AFlag) : FFlag(AFlag), FOld(AFlag) { FFlag = true; }
    // Puts back the value found at construction instead of plain false, so a flag that was already
    // true stays true after the scope.
    ~TFlagRaiser() { FFlag = FOld; }
    TFlagRaiser(const TFlagRaiser &) = delete;
    TFlagRaiser &operator=(const TFlagRaiser &) = delete;

private:
    bool &FFlag;
    bool FOld;
};

// Hides the please-wait text when the edit ends, however it ends.
class TWaitText
{
public:
    explicit TWaitText(IAlignGridDialogs *ADialogs) : FDialogs(ADialogs) {}
    ~TWaitText()
    {
        // The dialogs pointer may be null, so both this call and the one in Set are guarded.
        if (FDialogs)
            FDialogs->WaitText(QString());
    }
    void Set(const QString &AText) const
    {
        if (FDialogs)
            FDialogs->WaitText(AText);
    }
    TWaitText(const TWaitText &) = delete;
    TWaitText &operator=(const TWaitText &) = delete;

private:
    IAlignGridDialogs *FDialogs;
};

} // namespace

// AFirst is the record count taken before the edit, which is the index its first record gets. With
// a count of 5 and three records pushed, record 5 is unchained while 6 and 7 are chained, so an
// undo going back from the newest has its end at 5.
void TAlignGrid::ChainSince(int AFirst)
{
    if (TUndoInfo *first = UndoRecords.Items(AFirst))
        first->Chained = false;
    for (int i = AFirst + 1; i < UndoRecords.Count(); ++i)
        UndoRecords.Items(i)->Chained = true;
}

// ---- primitives ----

void TAlignGrid::InsertText(int ASeq, int ASite, const QString &AText)
{
    if (ASeq < 0 || ASeq >= NoOfSeqs() || AText.isEmpty())
        return;
    // A site past the end becomes an append: with length 10, site 15 turns into 11. No gaps are
    // filled in here, so a caller that needs the text at a distant site must pad first, as
    // InsertBlock does.
    const int site = std::clamp(ASite, 1, SequenceLength(ASeq) + 1);
    // The recorded range is inclusive, so three letters put in at site 4 are recorded as 4 to 6.
    PushUndo(guInsertResidues, site, ASeq, site + int(AText.size()) - 1, ASeq);
    InsertInto(ASeq, site, AText);
}

void TAlignGrid::DeleteText(int ASeq, int ASite, int ACount)
{
    if (ASeq < 0 || ASeq >= NoOfSeqs() || ASite < 1 || SequenceLength(ASeq) < ASite || ACount < 1)
        return;
    // The count is cut to what the sequence still has, so the record holds just the sites that go:
    // length 10, site 8 and count 5 give 3.
    const int count = std::min(ACount, SequenceLength(ASeq) - ASite + 1);
    ScrollCurrentIntoView();
    TUndoInfo *info = PushUndo(guDeleteResidues, ASite, ASeq, ASite + count - 1, ASeq);
    // The lost text and the marks must be saved before RemoveFrom, while they still exist. Sites
    // count from 1 and QString positions from 0, hence the -1.
    info->Lines.append(SeqText(ASeq).mid(ASite - 1, count));
    RecordMarks(*info, ASite, ASite + count - 1);
    RemoveFrom(ASeq, ASite, count);
}

// Pushes no undo record, so the caller has to push one for the inserted block. Lines beyond the
// last sequence are dropped.
void TAlignGrid::InsertLines(int ASite, int AFromSeq, const QStringList &ALines)
{
    if (ALines.isEmpty() || AFromSeq < 0 || AFromSeq >= NoOfSeqs())
        return;
    const int n = std::min(int(ALines.size()), NoOfSeqs() - AFromSeq);
    for (int i = 0; i < n; ++i)
        InsertInto(AFromSeq + i, ASite, ALines.at(i));
}

// Removes an inclusive block without recording it. DeleteBlockRecorded is the variant to use when
// the edit must be undoable.
void TAlignGrid::DeleteBlock(int AFromSite, int AFromSeq, int AToSite, int AToSeq)
{
    if (AToSeq < AFromSeq || AFromSeq < 0 || AToSeq >= NoOfSeqs() || AToSite < AFromSite ||
        AFromSite < 1 || AFromSite > MaxSeqLength())
        return;
    for (int i = AFromSeq; i <= AToSeq; ++i)
        RemoveFrom(i, AFromSite, AToSite - AFromSite + 1);
}

void TAlignGrid::DeleteBlockRecorded(int AFromSite, int AFromSeq, int AToSite, int AToSeq)
{
    // The record is pushed before DeleteBlock makes its range checks, so callers must pass a range
    // that is already valid; otherwise a record would remain for a removal that did not happen.
    TUndoInfo *info = PushUndo(guDeleteResidues, AFromSite, AFromSeq, AToSite, AToSeq);
    // There is one line for each sequence, in row order. A sequence that ends inside or before the
    // block gives a shorter or empty line, which keeps line n paired with sequence AFromSeq + n.
    for (int i = AFromSeq; i <= AToSeq; ++i)
        info->Lines.append(SeqText(i).mid(AFromSite - 1, AToSite - AFromSite + 1));
    RecordMarks(*info, AFromSite, AToSite);
    DeleteBlock(AFromSite, AFromSeq, AToSite, AToSeq);
}

// ---- composite edits ----

void TAlignGrid::InsertBlock(const QStringList &ALines)
{
    if (!EditEnabled || ALines.isEmpty() || IsEmpty())
        return;
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    if (fromSite < 1 || fromSeq < 0 || fromSeq >= NoOfSeqs())
        return;
    QStringList lines = ALines;
    if (fromSeq + lines.size() > NoOfSeqs())
        lines = lines.mid(0, NoOfSeqs() - fromSeq);
    // The last row comes from the number of lines, not from the selection, so a block may reach
    // below the selected rows.
    toSeq = fromSeq + int(lines.size()) - 1;
    int width = 0;
    for (const QString &line : lines)
        width = std::max(width, int(line.size()));
    // Short lines are filled with gaps where residues follow the insertion point, so that those
    // residues move by the same width in each such row: "ACG" and "T" become "ACG" and "T--". A
    // sequence that ends before fromSite has nothing to move, so its line keeps its length.
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].size() < width && Reaches(fromSeq + i, fromSite))
            lines[i] += QString(width - lines[i].size(), QLatin1Char('-'));
    // Taken before the filling gaps go in, so that they and the block are undone together.
    const int first = UndoRecords.Count();
    for (int i = 0; i < lines.size(); ++i) {
        const int len = SequenceLength(fromSeq + i);
        // Brings a short sequence up to the site before the block. With length 3 and fromSite 6,
        // two gaps fill sites 4 and 5, and the block then starts at 6 in this row too.
        if (len < fromSite - 1)
            InsertText(fromSeq + i, len + 1, QString(fromSite - 1 - len, QLatin1Char('-')));
    }
    PushUndo(guInsertResidues, fromSite, fromSeq, fromSite + width - 1, toSeq);
    ChainSince(first);
    InsertLines(fromSite, fromSeq, lines);
    // The column count has to follow the new lengths before the selection is set, because
    // SetGridSelection limits its rectangle to the grid.
    UpdateColCount();
    MoveCurrent(ColumnOfSite(fromSite), fromSeq + FixedRows());
    // If the lines are all empty, the width counts as 1, so the right edge does not fall left of
    // the left edge.
    SetGridSelection({ColumnOfSite(fromSite), fromSeq + FixedRows(),
                      ColumnOfSite(fromSite + std::max(width, 1) - 1), toSeq + FixedRows()});
    Invalidate();
}

void TAlignGrid::InsertGaps()
{
    if (!AlignEnabled || SequencesSelected() || IsEmpty())
        return;
    // InsertBlock refuses to work without EditEnabled, but putting in gaps needs only
    // AlignEnabled. The flag is therefore raised for this call and restored on leaving.
    TFlagRaiser edit(EditEnabled);
    if (SitesSelected()) {
        int fromSeq, toSeq;
        SelectedSeqRange(fromSeq, toSeq);
        // One line of gaps for each selected sequence, as wide as the selection: columns 5 to 8
        // give four gaps.
        const QStringList lines(std::max(0, toSeq - fromSeq + 1),
                                QString(FSelection.Right - FSelection.Left + 1, QLatin1Char('-')));
        InsertBlock(lines);
        UpdateColCount();
        MoveCurrent(FSelection.Right, FRow);
    } else {
        const int seq = CurrentSeq();
        InsertText(seq, CurrentSite(), QStringLiteral("-"));
        UpdateColCount();
        // The cursor steps past the new gap, so repeated calls keep pushing the same residue
        // right. It stops one column after the end of the sequence.
        SetCurrentCell(std::min(FCol + 1, ColumnOfSite(SequenceLength(seq) + 1)), FRow);
    }
    Invalidate();
}

void TAlignGrid::ReplaceBlock(const QStringList &ALines)
{
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    if (fromSite < 1 || toSite < fromSite || fromSeq < 0 || toSeq >= NoOfSeqs() || toSeq < fromSeq)
        return;
    bool ragged = false;
    // QStringList::value gives an empty string for a missing line, so too few lines also count as
    // ragged unless the first line is empty as well.
    for (int i = fromSeq; i <= toSeq; ++i)
        ragged = ragged || !Reaches(i, fromSite) ||
                 ALines.value(i - fromSeq).size() != ALines.value(0).size();
    const int first = UndoRecords.Count();
    int width = 0;
    if (ragged) {
        // Lines of different lengths cannot be taken back as one block, so
        // each sequence gets records of its own.
        for (int i = fromSeq; i <= toSeq; ++i) {
            if (!Reaches(i, fromSite))
                continue;
            const QString line = ALines.value(i - fromSeq);
            DeleteText(i, fromSite, toSite - fromSite + 1);
            // A sequence that reached fromSite still has at least fromSite - 1 residues after the
            // removal, so the clamp in InsertText does not shift the new text.
            InsertText(i, fromSite, line);
            width = std::max(width, int(line.size()));
        }
    } else {
        // The removal is recorded before the insertion, and undo has to take them back in reverse:
        // first the new text goes, then the old text returns.
        DeleteBlockRecorded(fromSite, fromSeq, toSite, toSeq);
        width = int(ALines.value(0).size());
        PushUndo(guInsertResidues, fromSite, fromSeq, fromSite + width - 1, toSeq);
        InsertLines(fromSite, fromSeq, ALines);
    }
    ChainSince(first);
    UpdateColCount();
    MoveCurrent(ColumnOfSite(fromSite), fromSeq + FixedRows());
    SetGridSelection({ColumnOfSite(fromSite), fromSeq + FixedRows(),
                      ColumnOfSite(fromSite + std::max(width, 1) - 1), toSeq + FixedRows()});
    Invalidate();
}

void TAlignGrid::DeleteSelection()
{
    // When only aligning is allowed, residues must stay, so the command is narrowed to removing
    // gaps.
    if (!EditEnabled) {
        if (AlignEnabled)
            DeleteGaps();
        return;
    }
    if (IsEmpty())
        return;
    if (SequencesSelected()) {
        DeleteSequences();
        return;
    }
    if (SitesSelected()) {
        int fromSite, toSite, fromSeq, toSeq;
        SelectedSiteRange(fromSite, toSite);
        SelectedSeqRange(fromSeq, toSeq);
        if (fromSite < 1 || toSite < fromSite)
            return;
        bool ragged = false;
        for (int i = fromSeq; i <= toSeq; ++i)
            ragged = ragged || !Reaches(i, fromSite);
        const int first = UndoRecords.Count();
        // A block that some sequence does not reach is removed row by row. DeleteText ignores the
        // sequences that end before it, so those get no record.
        if (ragged) {
            for (int i = fromSeq; i <= toSeq; ++i)
                DeleteText(i, fromSite, toSite - fromSite + 1);
        } else {
            DeleteBlockRecorded(fromSite, fromSeq, toSite, toSeq);
        }
        ChainSince(first);
        UpdateColCount();
        SetCurrentCell(ColumnOfSite(fromSite), fromSeq + FixedRows());
    } else
        DeleteText(CurrentSeq(), CurrentSite(), 1);
    UpdateColCount();
    Invalidate();
}

void TAlignGrid::DeleteGaps()
{
    if (!AlignEnabled || IsEmpty())
        return;
    int fromSite, toSite, fromSeq, toSeq;
    if (SitesSelected() || SequencesSelected()) {
        SelectedSiteRange(fromSite, toSite);
        SelectedSeqRange(fromSeq, toSeq);
        TWaitText wait(Dialogs);
        wait.Set(QStringLiteral("Deleting Gaps..."));
        const int first = UndoRecords.Count();
        for (int i = fromSeq; i <= toSeq && fromSite >= 1; ++i) {
            if (!Reaches(i, fromSite))
                continue;
            // The piece ends with the sequence if that comes before toSite, so its own size, not
            // the selection width, is used below.
            const QString piece = SeqText(i).mid(fromSite - 1, toSite - fromSite + 1);
            QString left = piece;
            left.remove(QLatin1Char('-'));
            // A row without gaps is left alone and adds nothing to the undo stack.
            if (left.size() < piece.size()) {
                // The marked residue keeps its mark when the gaps before it go.
                const int mark = GetSequence(i)->MarkedSite;
                int newMark = 0;
                // The mark moves left by the number of gaps before it in the piece. For "A--C" at
                // sites 5 to 8 with the mark on 8, two gaps go and the mark becomes 6. A mark on a
                // gap is not carried over.
                if (mark >= fromSite && mark < fromSite + piece.size() &&
                    piece.at(mark - fromSite) != QLatin1Char('-'))
                    newMark = mark - int(piece.left(mark - fromSite).count(QLatin1Char('-')));
                DeleteText(i, fromSite, int(piece.size()));
                InsertText(i, fromSite, left);
                // Set only after both text edits, since removing the piece can clear the mark.
                if (newMark > 0)
                    GetSequence(i)->MarkedSite = newMark;
            }
            wait.Set(QStringLiteral("Deleting Gaps %1/%2").arg(i).arg(toSeq));
        }
        ChainSince(first);
    } else {
        const int seq = CurrentSeq(), site = CurrentSite();
        // Without a selection only a gap under the cursor is removed; on a residue or past the end
        // nothing changes.
        if (site < 1 || site > SequenceLength(seq) || SeqText(seq).at(site - 1) != QLatin1Char('-'))
            return;
        DeleteText(seq, site, 1);
        fromSite = site;
        fromSeq = seq;
    }
    SetCurrentCell(ColumnOfSite(fromSite), fromSeq + FixedRows());
    UpdateColCount();
    Invalidate();
}

void TAlignGrid::DeleteGapOnlySites()
{
    const int first = UndoRecords.Count();
    bool recording = true;
    // Drops just the records this edit has pushed, newest first, leaving earlier undo steps in
    // place. Turning recording off makes the rest of the edit run unrecorded, because a partial
    // set of records could not restore the alignment.
    const auto dropRecords = [&] {
        while (UndoRecords.Count() > first)
            UndoRecords.Delete(UndoRecords.Count() - 1);
        recording = false;
    };
    // Runs from the last site to the first, so that a removal does not shift the sites still to be
    // tested.
    for (int s = MaxSeqLength(); s >= 1; --s) {
        bool gapOnly = true;
        // A sequence that ends before the site counts as a gap there. For "A-C-" and "G-T", site 4
        // goes from the first row alone and site 2 from both, leaving "AC" and "GT".
        for (int i = 0; i < NoOfSeqs() && gapOnly; ++i)
            gapOnly = !Reaches(i, s) || SeqText(i).at(s - 1) == QLatin1Char('-');
        if (!gapOnly)
            continue;
        // When even the shortest sequence reaches the site, one block record serves for the whole
        // column; otherwise each sequence that reaches it gets its own.
        if (MinSeqLength() >= s) {
            if (recording) {
                try {
                    DeleteBlockRecorded(s, 0, s, NoOfSeqs() - 1);
                    // A recorded removal is complete here. After a failed allocation, control
                    // falls through to the unrecorded removal below instead.
                    continue;
                } catch (const std::bad_alloc &) {
                    dropRecords();
                }
            }
            DeleteBlock(s, 0, s, NoOfSeqs() - 1);
        } else {
            for (int i = 0; i < NoOfSeqs(); ++i) {
                if (!Reaches(i, s))
                    continue;
                if (recording) {
                    try {
                        DeleteText(i, s, 1);
                        continue;
                    } catch (const std::bad_alloc &) {
                        dropRecords();
                    }
                }
                RemoveFrom(i, s, 1);
            }
        }
    }
    if (recording)
        ChainSince(first);
    UpdateColCount();
    if (!recording)
        ShowErrorBox(QStringLiteral(
            "You can NOT undo this delete gaps operation.  Vexa tried to save the previous "
            "state but there was not enough memory to do so."));
    Invalidate();
}

void TAlignGrid::ToUpperCase()
{
    if (!AlignEnabled || IsEmpty())
        return;
    int fromSite, toSite, fromSeq, toSeq;
    if (SitesSelected() || SequencesSelected()) {
        SelectedSiteRange(fromSite, toSite);
        SelectedSeqRange(fromSeq, toSeq);
        if (fromSite < 1)
            return;
        TWaitText wait(Dialogs);
        wait.Set(QStringLiteral("Capitalizing..."));
        // Capitals take the same number of sites, so a single replacement record with the old
        // letters is enough and no residue moves.
        TUndoInfo *info = PushUndo(guReplaceResidues, fromSite, fromSeq, toSite, toSeq);
        for (int i = fromSeq; i <= toSeq; ++i) {
            // A sequence that ends before the block keeps an empty line, so
            // that every line stays with its own sequence.
            const QString piece = Reaches(i, fromSite)
                                      ? SeqText(i).mid(fromSite - 1, toSite - fromSite + 1)
                                      : QString();
            info->Lines.append(piece);
            ReplaceInPlace(i, fromSite, piece.toUpper());
            wait.Set(QStringLiteral("Capitalizing %1/%2").arg(i).arg(toSeq));
        }
    } else {
        fromSeq = CurrentSeq();
        fromSite = CurrentSite();
        if (fromSite < 1 || fromSite > SequenceLength(fromSeq))
            return;
        // One letter is recorded too, so that undo can take it back.
        TUndoInfo *info = PushUndo(guReplaceResidues, fromSite, fromSeq, fromSite, fromSeq);
        info->Lines.append(SeqText(fromSeq).mid(fromSite - 1, 1));
        // The letter is read back from the record, which already holds the original.
        ReplaceInPlace(fromSeq, fromSite, info->Lines.first().toUpper());
    }
    IsModified = true;
    SetCurrentCell(ColumnOfSite(fromSite), fromSeq + FixedRows());
    UpdateColCount();
    Invalidate();
}

// Shifts the selected block one column right by removing a gap just after it, where there is one,
// and inserting a gap before it. For "ACGTA-C" with sites 3 to 5 selected, the result is
// "AC-GTAC". Without a gap to take, the sequence grows by one site.
void TAlignGrid::MoveRight()
{
    if (!AlignEnabled || SequencesSelected() || IsEmpty())
        return;
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    if (fromSite < 1 || toSite < fromSite)
        return;
    bool anyReaches = false, allReach = true, allGapAfter = true;
    for (int i = fromSeq; i <= toSeq; ++i) {
        anyReaches = anyReaches || Reaches(i, fromSite);
        allReach = allReach && Reaches(i, fromSite);
        // Position toSite counted from 0 is site toSite + 1, the first one after the block.
        allGapAfter =
            allGapAfter && Reaches(i, toSite + 1) && SeqText(i).at(toSite) == QLatin1Char('-');
    }
    if (!anyReaches)
        return;
    const int first = UndoRecords.Count();
    // The gap after the block goes first, because inserting before the block would shift it away
    // from toSite + 1.
    if (allGapAfter) {
        DeleteBlockRecorded(toSite + 1, fromSeq, toSite + 1, toSeq);
    } else {
        for (int i = fromSeq; i <= toSeq; ++i)
            if (Reaches(i, toSite + 1) && SeqText(i).at(toSite) == QLatin1Char('-'))
                DeleteText(i, toSite + 1, 1);
    }
    if (allReach) {
        PushUndo(guInsertResidues, fromSite, fromSeq, fromSite, toSeq);
        // If a selected sequence ends before the block, the gaps are inserted row by row instead,
        // and that sequence is left as it is.
        InsertLines(fromSite, fromSeq, QStringList(toSeq - fromSeq + 1, QStringLiteral("-")));
    } else {
        for (int i = fromSeq; i <= toSeq; ++i)
            if (Reaches(i, fromSite))
                InsertText(i, fromSite, QStringLiteral("-"));
    }
    ChainSince(first);
    UpdateColCount();
    const TGridRect old = FSelection;
    MoveCurrent(old.Right + 1, FRow);
    SetGridSelection({old.Left + 1, old.Top, old.Right + 1, old.Bottom});
    Invalidate();
}

// Shifts the block one column left, the reverse of MoveRight: "AC-GTAC" with sites 4 to 6 selected
// becomes "ACGTA-C". The checks finish before the first change, so one blocked or empty sequence
// stops the whole move.
void TAlignGrid::MoveLeft()
{
    if (!AlignEnabled || SequencesSelected() || IsEmpty())
        return;
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    if (fromSite <= 1 || toSite < fromSite)
        return;
    bool allBeyond = true;
    for (int i = fromSeq; i <= toSeq; ++i) {
        if (SequenceLength(i) == 0)
            return;
        // A residue right before the block would be lost by the shift. Position fromSite - 2
        // counted from 0 is site fromSite - 1.
        if (Reaches(i, fromSite - 1) && SeqText(i).at(fromSite - 2) != QLatin1Char('-'))
            return;
        allBeyond = allBeyond && SequenceLength(i) > toSite;
    }
    const int first = UndoRecords.Count();
    // The gap after the block keeps the residues behind it at their sites. It goes in before the
    // left column is removed, while toSite + 1 is still correct. A sequence that ends with or
    // inside the block has nothing to hold in place and gets none.
    if (allBeyond) {
        PushUndo(guInsertResidues, toSite + 1, fromSeq, toSite + 1, toSeq);
        InsertLines(toSite + 1, fromSeq, QStringList(toSeq - fromSeq + 1, QStringLiteral("-")));
    } else {
        for (int i = fromSeq; i <= toSeq; ++i)
            if (SequenceLength(i) > toSite)
                InsertText(i, toSite + 1, QStringLiteral("-"));
    }
    // Each line is what its sequence really loses: nothing for a sequence
    // that ends before the removed column, so undo adds no gap there.
    DeleteBlockRecorded(fromSite - 1, fromSeq, fromSite - 1, toSeq);
    ChainSince(first);
    UpdateColCount();
    const TGridRect old = FSelection;
    MoveCurrent(old.Left - 1, FRow);
    SetGridSelection({old.Left - 1, old.Top, old.Right - 1, old.Bottom});
    Invalidate();
}

// Takes rows counted from 1 and turns them into list indexes. The selection is not adjusted here;
// MoveSequencesUp and MoveSequencesDown do that themselves.
void TAlignGrid::MoveSequence(int AFromRow, int AToRow)
{
    if (RowOrderLocked || AFromRow < 1 || AToRow < 1 || AFromRow > NoOfSeqs() ||
        AToRow > NoOfSeqs())
        return;
    FSequences->Move(AFromRow - 1, AToRow - 1);
    // The nucleotide texts run parallel to the sequences, so they are reordered too, but only when
    // there is one for each sequence.
    if (NucleotideTexts.size() == NoOfSeqs())
        NucleotideTexts.move(AFromRow - 1, AToRow - 1);
    // In a move record the FromSite field carries the name sort order, not a site. It must be read
    // before the order is reset to 0 below.
    TUndoInfo *info = PushUndo(guMoveSequence, NameSortOrder(), AFromRow - 1, 0, AToRow - 1);
    info->SavedCol = AnchorCol;
    info->SavedRow = AnchorRow;
    IsModified = true;
    SetNameSortOrder(0);
}

void TAlignGrid::MoveSequencesUp()
{
    if (!SequencesSelected() || FSelection.Top < 2)
        return;
    // Instead of moving each selected row, the one row above the block is carried to its bottom,
    // which needs a single record. With rows 3 to 5 selected, row 2 goes to 5 and the selection
    // becomes 2 to 4.
    MoveSequence(FSelection.Top - 1, FSelection.Bottom);
    FSelection.Top -= 1;
    FSelection.Bottom -= 1;
    FRow = std::max(FixedRows(), FRow - 1);
    if (SequencesSelected()) {
        AnchorCol = 0;
        AnchorRow = FSelection.Top;
    }
    Invalidate();
}

void TAlignGrid::MoveSequencesDown()
{
    if (!SequencesSelected() || FSelection.Bottom >= FRowCount - 1)
        return;
    // The row below is carried to the top of the block: with rows 3 to 5 selected, row 6 goes to 3
    // and the selection becomes 4 to 6.
    MoveSequence(FSelection.Bottom + 1, FSelection.Top);
    FSelection.Top += 1;
    FSelection.Bottom += 1;
    FRow = std::min(FRowCount - 1, FRow + 1);
    if (SequencesSelected()) {
        AnchorCol = 0;
        AnchorRow = FSelection.Top;
    }
    Invalidate();
}

void TAlignGrid::RowMoved(bool AIsColumn, int AFromIndex, int AToIndex)
{
    if (AIsColumn)
        return;
    if (RowOrderLocked) {
        CollapseSelection();
        Invalidate();
        return;
    }
    // Grid rows include the fixed row when it is shown, so it is subtracted to get list indexes; a
    // move from or to the fixed row turns negative and is refused.
    const int from = AFromIndex - FixedRows(), to = AToIndex - FixedRows();
    if (AFromIndex > NoOfSeqs() || AToIndex > NoOfSeqs() || from < 0 || to < 0)
        return;
    FSequences->Move(from, to);
    if (NucleotideTexts.size() == NoOfSeqs())
        NucleotideTexts.move(from, to);
    TUndoInfo *info = PushUndo(guMoveSequence, NameSortOrder(), from, 0, to);
    info->SavedCol = AnchorCol;
    info->SavedRow = AnchorRow;
    // Both edges hold the row the sequence came from, so the record keeps a one-row selection at
    // its old place.
    info->SavedSelection.Top = AFromIndex;
    info->SavedSelection.Bottom = AFromIndex;
    Invalidate();
    IsModified = true;
    if (SequencesSelected()) {
        AnchorCol = FixedCols();
        AnchorRow = FSelection.Top;
    }
    SetNameSortOrder(0);
}
