/*
 * Holds an alignment's sequences, maps them to grid cells, and changes their text with undo. Grid
 * columns and rows count the fixed ones first, while sites count from 1 and sequences from 0.
 * SetText, InsertInto and RemoveFrom keep FLengthCounts in step with the texts; MaxSeqLength reads
 * it and UpdateColCount derives FColCount from that, so UpdateColCount has to follow a change of
 * length. PushUndo stores the cursor, scroll position and selection with each record, and Undo
 * reverses the newest record together with those it is chained to. Translate swaps the nucleotide
 * texts for protein and Untranslate brings them back.
 */
#include "alignment/AlignGrid.h"

#include "datamodel/Codons.h"
#include "datamodel/ColList.h"
#include "datamodel/Sequences.h"
#include "foundation/ResidueCodes.h"

#include <algorithm>

// ---- undo records ----

TUndoInfo::TUndoInfo() = default;
// Defaulted here, where Sequences.h is included, because destroying a record also destroys the
// TSequence it may own in Removed, and that needs the complete type.
TUndoInfo::~TUndoInfo() = default;

// An index out of range gives null rather than failing.
TUndoInfo *TUndoInfoList::Items(int AIndex) const
{
    return AIndex >= 0 && AIndex < Count() ? FItems[std::size_t(AIndex)].get() : nullptr;
}

// The list owns the record. The returned pointer stays valid while the list grows, since only the
// owning pointers move, and it dies when the record is deleted.
TUndoInfo *TUndoInfoList::Add(std::unique_ptr<TUndoInfo> AInfo)
{
    FItems.push_back(std::move(AInfo));
    return FItems.back().get();
}

void TUndoInfoList::Delete(int AIndex)
{
    if (AIndex >= 0 && AIndex < Count())
        FItems.erase(FItems.begin() + AIndex);
}

// The default measures need no font: 8 per character and 14 high. With them FitColumnWidths sets a
// default column width of 8 + 2 = 10 and FitRowHeight a row height of 14 + 4 = 18.
TAlignGridMetrics::TAlignGridMetrics()
    : TextWidth([](const QString &AText) { return 8 * int(AText.size()); }),
      TextHeight([](const QString &) { return 14; })
{
}

// ---- construction and content ----

TAlignGrid::TAlignGrid()
    : CodeTable(QString::fromLatin1(StandardCodeTableText)),
      FSequences(std::make_unique<TSequenceList>()), FColumns(std::make_unique<TColList>(this))
{
    FSequences->IsNuc = true;
    FSequences->IsCoding = true;
    FitRowHeight();
}

TAlignGrid::~TAlignGrid() = default;

void TAlignGrid::Invalidate() const
{
    if (OnInvalidate)
        OnInvalidate();
}

void TAlignGrid::SetShowFixedRow(bool AValue)
{
    FShowFixedRow = AValue;
    UpdateRowCount();
}

void TAlignGrid::SetShowFixedCol(bool AValue)
{
    // FixedCols is part of FColCount, so the count has to be taken again whenever the fixed
    // columns appear or vanish.
    FShowFixedCol = AValue;
    UpdateColCount();
}

int TAlignGrid::FixedCols() const
{
    if (!FShowFixedCol)
        return 0;
    // At least one fixed column remains while they are shown, even if no column of the list is
    // visible.
    return std::max(1, FColumns->VisibleCount());
}

void TAlignGrid::Clear()
{
    FSequences->Clear();
    // The counts must go together with the sequences, or MaxSeqLength would still report the old
    // longest text and UpdateColCount below would keep its columns.
    FLengthCounts.clear();
    UndoRecords.Clear();
    FitColumnWidths();
    FitRowHeight();
    UpdateColCount();
    UpdateRowCount();
    IsModified = false;
}

QString TAlignGrid::Title() const
{
    return FSequences->Title;
}
void TAlignGrid::SetTitle(const QString &AValue)
{
    FSequences->Title = AValue;
}
bool TAlignGrid::IsDNA() const
{
    return FSequences->IsNuc;
}
void TAlignGrid::SetIsDNA(bool AValue)
{
    FSequences->IsNuc = AValue;
}
bool TAlignGrid::IsProteinCoding() const
{
    // The coding flag only counts for nucleotides, but it is stored on its own, so it survives a
    // change to protein and back.
    return FSequences->IsNuc && FSequences->IsCoding;
}
void TAlignGrid::SetIsProteinCoding(bool AValue)
{
    FSequences->IsCoding = AValue;
}
int TAlignGrid::NoOfSeqs() const
{
    return FSequences ? FSequences->Count() : 0;
}
TSequence *TAlignGrid::GetSequence(int AIndex) const
{
    return FSequences->Items(AIndex);
}

int TAlignGrid::SequenceLength(int AIndex) const
{
    const TSequence *seq = GetSequence(AIndex);
    return seq ? seq->NoOfSites() : 0;
}

const QString &TAlignGrid::SeqText(int AIndex) const
{
    static const QString Empty;
    const TSequence *seq = GetSequence(AIndex);
    return seq ? seq->SeqData() : Empty;
}

int TAlignGrid::MaxSeqLength() const
{
    // The keys are ordered lengths and lengths without sequences are erased, so the last key is
    // the longest and the first the shortest, with no walk over the sequences.
    return FLengthCounts.empty() ? 0 : FLengthCounts.rbegin()->first;
}
int TAlignGrid::MinSeqLength() const
{
    return FLengthCounts.empty() ? 0 : FLengthCounts.begin()->first;
}

bool TAlignGrid::HasGroupNames() const
{
    return FSequences->HasGroupNames();
}

// Adds ADelta sequences of length ALength. An entry that falls to zero must be erased, because
// MaxSeqLength and MinSeqLength take the mere presence of a key as a sequence of that length.
void TAlignGrid::CountLength(int ALength, int ADelta)
{
    int &n = FLengthCounts[ALength];
    n += ADelta;
    if (n <= 0)
        FLengthCounts.erase(ALength);
}

void TAlignGrid::RebuildLengthCounts()
{
    FLengthCounts.clear();
    for (int i = 0; i < NoOfSeqs(); ++i)
        CountLength(SequenceLength(i), 1);
}

// Replaces the content with copies of AList's sequences. An empty list is ignored and leaves the
// present content, undo records and flags as they are.
void TAlignGrid::AssignSequences(const TSequenceList &AList)
{
    if (AList.Count() == 0)
        return;
    FSequences->Clear();
    for (int i = 0; i < AList.Count(); ++i) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(*AList.Items(i));
        CheckSequenceName(*copy);
        KeepRoom(*copy);
        FSequences->Add(std::move(copy));
    }
    FSequences->Title = AList.Title;
    FSequences->IsNuc = AList.IsNuc;
    FSequences->IsCoding = AList.IsCoding;
    // Has to come before ResetAfterAssign, whose UpdateColCount reads the longest length from
    // these counts.
    RebuildLengthCounts();
    ResetAfterAssign();
}

void TAlignGrid::ResetAfterAssign()
{
    if (IsEmpty())
        return;
    // The old records hold sequence indexes and sites of the replaced content, so undoing them
    // would change the wrong sequences.
    UndoRecords.Clear();
    FitColumnWidths();
    FitRowHeight();
    UpdateColCount();
    UpdateRowCount();
    RangeSelect = true;
    // Comes after the counts are updated, since the cell is clamped to FColCount and FRowCount.
    SetCurrentCell(FixedCols(), FixedRows());
    Invalidate();
    IsModified = false;
}

// Fills AList with copies whose trailing gaps are cut off; an empty grid leaves AList untouched.
// With ForceAlignment the copies are then padded to the longest trimmed text: "AC--" and "ACG-"
// become "AC" and "ACG", and finally "AC-" and "ACG".
void TAlignGrid::GetSequences(TSequenceList &AList) const
{
    if (IsEmpty())
        return;
    AList.Clear();
    for (int i = 0; i < NoOfSeqs(); ++i) {
        auto copy = std::make_unique<TSequence>();
        copy->Assign(*GetSequence(i));
        QString text = copy->SeqData();
        qsizetype n = text.size();
        while (n > 0 && text.at(n - 1) == QLatin1Char('-'))
            --n;
        text.truncate(n);
        copy->SetSeqData(text);
        AList.Add(std::move(copy));
    }
    if (ForceAlignment) {
        int longest = 0;
        for (int i = 0; i < AList.Count(); ++i)
            longest = std::max(longest, AList.Items(i)->NoOfSites());
        for (int i = 0; i < AList.Count(); ++i) {
            TSequence *seq = AList.Items(i);
            if (seq->NoOfSites() < longest)
                seq->SetSeqData(seq->SeqData() +
                                QString(longest - seq->NoOfSites(), QLatin1Char('-')));
        }
    }
    AList.IsNuc = IsDNA();
    // Passes the stored flag and not IsProteinCoding, which would report false for a protein view
    // and lose the setting.
    AList.IsCoding = FSequences->IsCoding;
    AList.Title = Title();
}

void TAlignGrid::UpdateColCount()
{
    // The extra column is a blank one behind the longest sequence. With one fixed column and a
    // longest text of 100 there are 102 columns: site 1 is in column 1, site 100 in column 100,
    // and column 101 is blank.
    FColCount = MaxSeqLength() + FixedCols() + 1;
    FCol = std::min(FCol, FColCount - 1);
}

void TAlignGrid::UpdateRowCount()
{
    // An empty grid still has one row below the fixed ones, so the cursor has a cell to stand on.
    FRowCount = FixedRows() + std::max(1, NoOfSeqs());
    FRow = std::min(FRow, FRowCount - 1);
}

// Sizes the name column to its longest name or caption plus five blanks, within a cap. The first
// fit with sequences allows 60 percent of the grid width, for example 360 of 600; later fits use
// the previous ColWidth0 as the cap, so longer names do not widen the column beyond it.
void TAlignGrid::FitColumnWidths()
{
    int cap = ColWidth0;
    if (!NameColumnFitted && !IsEmpty()) {
        cap = Metrics.GridWidth * 60 / 100;
        NameColumnFitted = true;
    }
    DefaultColWidth = Metrics.TextWidth(QStringLiteral("W")) + 2;
    if (IsEmpty())
        return;
    const int blanks = Metrics.TextWidth(QStringLiteral("     "));
    for (int i = 0; i < FColumns->Count(); ++i) {
        TCol *col = FColumns->GetItem(i);
        col->SetWidth(Metrics.TextWidth(col->Caption) + blanks);
    }
    const int caption =
        FColumns->Count() > 0 ? Metrics.TextWidth(FColumns->GetItem(0)->Caption) : 0;
    int width = caption;
    for (int i = 0; i < NoOfSeqs(); ++i)
        width = std::max(width, Metrics.TextWidth(GetSequence(i)->SeqName));
    width += blanks;
    // The cap is the old width, which a larger font may no longer fit: the
    // column's caption always fits.
    width = std::min(width, std::max(cap, caption + blanks));
    // Applied last, so it overrides even the caption's width: room for one residue and the scroll
    // bar has to remain beside the names.
    width = std::min(width, Metrics.GridWidth - Metrics.TextWidth(QStringLiteral("W")) -
                                Metrics.ScrollBarWidth - 4);
    ColWidth0 = width;
    if (FColumns->Count() > 0)
        FColumns->GetItem(0)->SetWidth(width);
}

void TAlignGrid::FitRowHeight()
{
    DefaultRowHeight = Metrics.TextHeight(QStringLiteral("W")) + 4;
}

void TAlignGrid::FitLayout()
{
    FitColumnWidths();
    FitRowHeight();
}

// ---- the platform grid ----

void TAlignGrid::SetCurrentCell(int ACol, int ARow)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not permit.
    FCol = std::clamp(ACol, FixedCols(), std::max(FixedCols(), FColCount - 1));
    FRow = std::clamp(ARow, FixedRows(), std::max(FixedRows(), FRowCount - 1));
    FSelection = {FCol, FRow, FCol, FRow};
}

// Moves the cursor like SetCurrentCell but leaves the selection alone.
void TAlignGrid::MoveCurrent(int ACol, int ARow)
{
    FCol = std::clamp(ACol, FixedCols(), std::max(FixedCols(), FColCount - 1));
    FRow = std::clamp(ARow, FixedRows(), std::max(FixedRows(), FRowCount - 1));
}

// Accepts corners in either order and keeps the selection off the fixed rows and columns, so
// callers may pass 0 to mean "from the first cell". Without RangeSelect the old selection stays.
void TAlignGrid::SetGridSelection(const TGridRect &ARect)
{
    if (!RangeSelect)
        return;
    TGridRect r{std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom),
                std::max(ARect.Left, ARect.Right), std::max(ARect.Top, ARect.Bottom)};
    r.Right = std::min(r.Right, FColCount - 1);
    r.Bottom = std::min(r.Bottom, FRowCount - 1);
    r.Left = std::max(r.Left, FixedCols());
    r.Top = std::max(r.Top, FixedRows());
    // After clamping, a rectangle lying wholly in the fixed area would have its right edge left of
    // its left edge; raising the far edges last keeps at least one cell selected.
    r.Right = std::max(r.Right, r.Left);
    r.Bottom = std::max(r.Bottom, r.Top);
    FSelection = r;
}

bool TAlignGrid::CellSelected(int ACol, int ARow) const
{
    return ACol >= FSelection.Left && ACol <= FSelection.Right && ARow >= FSelection.Top &&
           ARow <= FSelection.Bottom;
}

// ---- sites ----

void TAlignGrid::GoToSite(int ASite, bool AWithGaps)
{
    const QString &text = SeqText(CurrentSeq());
    if (ASite < 1 || ASite > text.size())
        return;
    int column = -1;
    if (AWithGaps)
        column = ASite + FixedCols() - 1;
    else {
        int count = 0;
        // Counts residues until the wanted one is found. In "A-CG" residue 2 is the C at site 3,
        // which with one fixed column is column 3. If the text has fewer residues than ASite,
        // column stays -1 and nothing moves.
        for (int p = 1; p <= text.size(); ++p)
            if (text.at(p - 1) != QLatin1Char('-') && ++count == ASite) {
                column = ColumnOfSite(p);
                break;
            }
        if (column < 0)
            return;
    }
    // The selected rows are kept, so only the columns of the selection change.
    const int top = FSelection.Top, bottom = FSelection.Bottom;
    FCol = std::min(column, FColCount - 1);
    SetGridSelection({column, top, column, bottom});
    ScrollSelectionIntoView();
}

// Gives the cursor's site, or the number of residues up to it when gaps are left out: at site 3 of
// "A-CG" that is 3 with gaps and 2 without. A cursor behind the end counts as the last site.
int TAlignGrid::GetSiteIndex(bool AWithGaps) const
{
    if (IsEmpty())
        return 0;
    const QString &text = SeqText(CurrentSeq());
    int n = std::min(CurrentSite(), int(text.size()));
    int result = n;
    if (!AWithGaps)
        for (int p = 0; p < n; ++p)
            if (text.at(p) == QLatin1Char('-'))
                --result;
    return std::max(result, 0);
}

void TAlignGrid::ScrollSelectionIntoView()
{
    if (FSelection.Left >= LeftCol && FSelection.Right < LeftCol + VisibleColCount)
        return;
    // Centres the selection: column 100 alone with 20 visible columns gives (200 - 20) / 2 = 90,
    // so columns 90 to 109 show. The limits below keep the window inside the grid and off the
    // fixed columns.
    int left = (FSelection.Left + FSelection.Right - VisibleColCount) / 2;
    if (left <= 0)
        left = 1;
    if (left > FColCount - VisibleColCount + 1)
        left = FColCount - VisibleColCount + 1;
    LeftCol = std::max(left, FixedCols());
    Invalidate();
}

void TAlignGrid::MoveCurrentIntoView(int ACol, int ARow)
{
    MoveCurrent(ACol, ARow);
    ScrollCurrentIntoView();
}

// Scrolls by the least amount that shows the cursor cell, unlike ScrollSelectionIntoView, which
// centres.
void TAlignGrid::ScrollCurrentIntoView()
{
    if (FCol >= LeftCol + VisibleColCount)
        LeftCol = FCol - VisibleColCount + 1;
    else if (FCol < LeftCol)
        LeftCol = FCol;
    if (FRow >= TopRow + VisibleRowCount)
        TopRow = FRow - VisibleRowCount + 1;
    else if (FRow < TopRow)
        TopRow = FRow;
}

// ---- translated view ----

QChar TAlignGrid::TranslateCodon(const QString &ACodon) const
{
    // A whole gap codon stays one gap. A codon with a gap in part of it is no gap codon, and one
    // that is short, invalid or beyond the code table becomes "?".
    if (ACodon == QLatin1String("---"))
        return QLatin1Char('-');
    const std::uint8_t codon = TCodons::StringToCodon(QStringView(ACodon).left(3));
    if (ACodon.size() < 3 || TCodons::IsInvalidCodon(codon) || codon >= CodeTable.size())
        return QLatin1Char('?');
    return CodeTable.at(codon);
}

// Replaces each text by its protein and keeps the nucleotides in NucleotideTexts, one entry per
// sequence in the same order. One or two bases behind the last whole codon have no amino acid but
// stay in the kept text.
void TAlignGrid::Translate()
{
    if (!IsDNA())
        return;
    NucleotideTexts.clear();
    for (int i = 0; i < NoOfSeqs(); ++i) {
        const QString text = SeqText(i);
        NucleotideTexts.append(text);
        const qsizetype codons = text.size() / 3;
        QString amino(codons, QLatin1Char('?'));
        for (qsizetype j = 0; j < codons; ++j)
            amino[j] = TranslateCodon(text.mid(3 * j, 3));
        SetText(i, amino);
    }
    SetIsDNA(false);
    Translated = true;
    SetCurrentCell(FixedCols(), FixedRows());
    UpdateColCount();
}

// Rebuilds the nucleotides from the kept texts and takes only the gap positions from the protein,
// so changed amino acid letters have no effect. For example, "ATG---CCC" shown as "M-P" and edited
// to "MP-" is first stripped to "ATGCCC" and then becomes "ATGCCC---".
void TAlignGrid::Untranslate()
{
    if (!Translated)
        return;
    for (int i = 0; i < NoOfSeqs() && i < NucleotideTexts.size(); ++i) {
        QString s = NucleotideTexts.at(i);
        // Runs from the back so that removing a codon does not shift those still to be tested.
        for (qsizetype k = s.size() / 3 - 1; k >= 0; --k)
            if (QStringView(s).mid(3 * k, 3) == QLatin1String("---"))
                s.remove(3 * k, 3);
        const QString amino = SeqText(i);
        // Runs from the front, because each insertion point counts the gap codons already put in
        // before it.
        for (qsizetype j = 1; j <= amino.size(); ++j)
            if (amino.at(j - 1) == QLatin1Char('-'))
                s.insert(3 * (j - 1), QLatin1String("---"));
        SetText(i, s);
    }
    NucleotideTexts.clear();
    Translated = false;
    SetIsDNA(true);
    SetCurrentCell(FixedCols(), FixedRows());
    UpdateColCount();
}

// ---- selection ----

void TAlignGrid::SelectedSiteRange(int &AFromSite, int &AToSite) const
{
    const int fixed = FixedCols();
    AFromSite = FSelection.Left == 0 ? 1 : FSelection.Left - fixed + 1;
    // A selection that reaches the blank column behind the longest sequence ends at the last real
    // site.
    if (FSelection.Right > 1 && FSelection.Right >= MaxSeqLength() + fixed)
        AToSite = MaxSeqLength();
    else
        AToSite = FSelection.Right - fixed + 1;
    if (AToSite == 0)
        AFromSite = 0;
}

void TAlignGrid::SelectedSeqRange(int &AFromSeq, int &AToSeq) const
{
    const int fixed = FixedRows();
    AFromSeq = FSelection.Top == 0 ? 0 : FSelection.Top - fixed;
    if (NoOfSeqs() > 0 && FSelection.Bottom >= NoOfSeqs() + fixed)
        AToSeq = NoOfSeqs() - 1;
    else
        AToSeq = FSelection.Bottom - fixed;
    if (AToSeq == 0)
        AFromSeq = 0;
}

// A single cell does not count as selected sites; the rectangle must span at least two columns or
// two rows.
bool TAlignGrid::SitesSelected() const
{
    return RangeSelect && FSelection.Left > ColumnOfSite(0) &&
           (FSelection.Left < FSelection.Right || FSelection.Top < FSelection.Bottom);
}

// The rows count as whole sequences only if the selection reaches the last column, which is the
// blank one behind the longest text. A selection that ends at the last site does not qualify.
bool TAlignGrid::SequencesSelected() const
{
    return !IsEmpty() && FSelection.Top >= 1 && FSelection.Bottom <= NoOfSeqs() &&
           FSelection.Left <= FixedCols() && FSelection.Right >= FColCount - 1;
}

bool TAlignGrid::ColumnsSelected() const
{
    // The selection never reaches the fixed row, so all rows of some
    // columns count as columns selected.
    return !IsEmpty() && FSelection.Top <= FixedRows() && FSelection.Bottom >= FRowCount - 1 &&
           FSelection.Left >= ColumnOfSite(1) && FSelection.Right <= ColumnOfSite(MaxSeqLength());
}

int TAlignGrid::GetNoOfSelectedSites() const
{
    if (FSelection.Left > ColumnOfSite(0))
        return FSelection.Right - FSelection.Left + 1;
    return FSelection.Right - FSelection.Left - ColumnOfSite(0);
}

int TAlignGrid::GetNoOfSelectedSeqs() const
{
    return FSelection.Top == 0 ? FSelection.Bottom - FSelection.Top
                               : FSelection.Bottom - FSelection.Top + 1;
}

void TAlignGrid::SelectSequenceRow(int AIndex)
{
    const int row = AIndex + FixedRows();
    // Column 0 is moved to the first column that is not fixed by SetGridSelection.
    SetGridSelection({0, row, FColCount - 1, row});
    AnchorCol = FixedCols();
    AnchorRow = row;
}

void TAlignGrid::SelectSiteColumn(int AColumn)
{
    if (!RangeSelect || AColumn > MaxSeqLength() + 1)
        return;
    SetGridSelection({AColumn, 0, AColumn, FRowCount - 1});
    AnchorCol = AColumn;
    AnchorRow = 0;
}

// Widens the present selection to whole rows, just as SelectSites widens it to whole columns.
void TAlignGrid::SelectSequences()
{
    const int top = FSelection.Top == 0 ? 1 : FSelection.Top;
    SetGridSelection({0, top, FColCount - 1, FSelection.Bottom});
    AnchorCol = 0;
    AnchorRow = FSelection.Top;
}

void TAlignGrid::SelectSites()
{
    const int left = FSelection.Left == 0 ? 1 : FSelection.Left;
    SetGridSelection({left, 0, FSelection.Right, FRowCount - 1});
    AnchorCol = FSelection.Left;
    AnchorRow = 0;
}

// ALeft and ARight are grid columns, but ATop and ABottom are sequence indexes from 0, hence the +
// 1 that turns them into rows.
void TAlignGrid::SetSelection(int ALeft, int ATop, int ARight, int ABottom)
{
    if (ALeft <= ColumnOfSite(0))
        ALeft = ColumnOfSite(1);
    ATop = std::max(ATop, 0);
    ARight = std::min(ARight, FColCount);
    ABottom = std::min(ABottom, FRowCount);
    SetGridSelection({ALeft, ATop + 1, std::max(ARight, ALeft), std::max(ABottom, ATop) + 1});
    Invalidate();
}

void TAlignGrid::GetSelection(int &AFromSite, int &AFromSeq, int &AToSite, int &AToSeq) const
{
    // Whole rows include the blank last column, so the site range is given from the sequence
    // lengths and not from the rectangle.
    if (SequencesSelected()) {
        AFromSite = 1;
        AToSite = MaxSeqLength();
    } else {
        AFromSite = FSelection.Left - FixedCols() + 1;
        AToSite = FSelection.Right - FixedCols() + 1;
    }
    if (ColumnsSelected()) {
        AFromSeq = 0;
        AToSeq = NoOfSeqs() - 1;
    } else {
        AFromSeq = FSelection.Top - 1;
        AToSeq = FSelection.Bottom - 1;
    }
}

// Takes sites from 1 and sequences from 0, and scrolls before it selects.
void TAlignGrid::SelectRange(int AFromSite, int AFromSeq, int AToSite, int AToSeq)
{
    int left = std::clamp(AFromSite + FixedCols() - 1, FixedCols(), FColCount);
    int right = std::clamp(AToSite + FixedCols() - 1, left, FColCount);
    int top = std::clamp(AFromSeq + 1, 1, FRowCount);
    int bottom = std::clamp(AToSeq + 1, top, FRowCount);
    if (bottom >= TopRow + VisibleRowCount)
        TopRow = bottom - VisibleRowCount;
    // The top edge is tested after the bottom one, and the left after the right, so the start of a
    // range larger than the window is what shows.
    if (top < TopRow)
        TopRow = top;
    if (right >= LeftCol + VisibleColCount)
        LeftCol = right - VisibleColCount;
    if (left < LeftCol)
        LeftCol = left;
    TopRow = std::max(TopRow, FixedRows());
    LeftCol = std::max(LeftCol, FixedCols());
    SetGridSelection({left, top, right, bottom});
    Invalidate();
}

void TAlignGrid::SelectAll()
{
    // Stops at the last site and leaves out the blank column, which keeps the selection within the
    // limit that ColumnsSelected tests. With no sites, site 1 stands for the range.
    const int right = ColumnOfSite(MaxSeqLength() > 0 ? MaxSeqLength() : 1);
    const int bottom = IsEmpty() ? FixedRows() : FRowCount - 1;
    SetGridSelection({FixedCols(), FixedRows(), right, bottom});
    Invalidate();
}

void TAlignGrid::CollapseSelection()
{
    FSelection = {FCol, FRow, FCol, FRow};
}

// ---- the fixed top row ----

namespace {

// Gives the set of bases a letter stands for: A is 1, T and U are 2, C is 4, G is 8, and a gap has
// its own bit 16. R, which is A or G, is 1 | 8 = 9. Unknown letters give 0.
int NucleotideBits(QChar AUpper)
{
    switch (AUpper.unicode()) {
    case u'A':
        return 1;
    case u'T':
    case u'U':
        return 2;
    case u'C':
        return 4;
    case u'G':
        return 8;
    case u'W':
        return 1 | 2;
    case u'M':
        return 1 | 4;
    case u'R':
        return 1 | 8;
    case u'Y':
        return 2 | 4;
    case u'K':
        return 2 | 8;
    case u'S':
        return 4 | 8;
    case u'H':
        return 1 | 2 | 4;
    case u'D':
        return 1 | 2 | 8;
    case u'V':
        return 1 | 4 | 8;
    case u'B':
        return 2 | 4 | 8;
    case u'N':
        return 15;
    case u'-':
        return 16;
    default:
        return 0;
    }
}

QChar IupacOfBits(int ABits)
{
    // The position in the string is the bit set, so the order must match NucleotideBits: set 9
    // finds "R". A gap mixed with bases gives 17 or more, which is outside the table and returns
    // "N".
    static const char Letters[] = "NATWCMYHGRKDSVBN-";
    return ABits >= 0 && ABits <= 16 ? QLatin1Char(Letters[ABits]) : QLatin1Char('N');
}

// The position of a letter is its slot in the majority counts; slot 20, behind the last letter, is
// for gaps.
const char ProteinOrder[] = "ACDEFGHIKLMNPQRSTVWY";

} // namespace

// Text of the fixed row above a column: a star for a conserved site, or the strict or majority
// consensus letter. Letters are compared in upper case, and both consensus styles skip sequences
// too short to reach the site.
QString TAlignGrid::FixedRowText(int AColumn) const
{
    const int site = AColumn - FixedCols() + 1;
    if (site < 1)
        return QString();
    if (FixedRowStyle == frConserved) {
        // The limit is the shortest sequence, so the site exists in all of them and the at() calls
        // below stay in range.
        if (NoOfSeqs() < 2 || site > MinSeqLength())
            return QString();
        const QChar first = SeqText(0).at(site - 1).toUpper();
        for (int i = 1; i < NoOfSeqs(); ++i)
            if (SeqText(i).at(site - 1).toUpper() != first)
                return QString();
        return QStringLiteral("*");
    }
    if (site > MaxSeqLength())
        return QString();
    if (FixedRowStyle == frStrictConsensus) {
        if (IsDNA()) {
            // Unites the bases of all sequences: A and G give 9, shown as "R", while A and a gap
            // give 17, shown as "N".
            int bits = 0;
            for (int i = 0; i < NoOfSeqs(); ++i)
                if (site <= SequenceLength(i))
                    bits |= NucleotideBits(SeqText(i).at(site - 1).toUpper());
            return bits == 15 ? QStringLiteral("N") : QString(IupacOfBits(bits));
        }
        // For protein, one differing or unknown letter is enough for "X". A null common means that
        // no letter has been seen yet.
        QChar common;
        for (int i = 0; i < NoOfSeqs(); ++i) {
            if (site > SequenceLength(i))
                continue;
            const QChar c = SeqText(i).at(site - 1).toUpper();
            const bool known =
                c == QLatin1Char('-') || std::strchr(ProteinOrder, c.toLatin1()) != nullptr;
            if (!known || (!common.isNull() && c != common))
                return QStringLiteral("X");
            common = c;
        }
        return common.isNull() ? QStringLiteral("X") : QString(common);
    }
    // Majority consensus.
    if (IsDNA()) {
        int a = 0, t = 0, c = 0, g = 0, gap = 0;
        for (int i = 0; i < NoOfSeqs(); ++i) {
            if (site > SequenceLength(i))
                continue;
            const QChar ch = SeqText(i).at(site - 1).toUpper();
            if (ch == QLatin1Char('-')) {
                gap += 4;
                continue;
            }
            const int bits = NucleotideBits(ch);
            const int n = (bits & 1) + ((bits >> 1) & 1) + ((bits >> 2) & 1) + ((bits >> 3) & 1);
            if (bits == 15 || n == 0)
                continue;
            // Each letter shares out its weight: a single base gets 4, a two-way code 2 for each
            // base, a three-way code 1 for each. A, A and R give A 4 + 4 + 2 = 10 and G 2. N says
            // nothing about the base and was skipped above.
            const int w = n == 1 ? 4 : n == 2 ? 2 : 1;
            a += (bits & 1) ? w : 0;
            t += (bits & 2) ? w : 0;
            c += (bits & 4) ? w : 0;
            g += (bits & 8) ? w : 0;
        }
        const int best = std::max({a, t, c, g});
        // Gaps win only with strictly more weight than the best base; on a tie the base is shown.
        if (gap > best)
            return QStringLiteral("-");
        if (best == 0)
            return QStringLiteral("N");
        // Bases that tie for the best are merged into one code: one A and one G have 4 each and
        // give "R".
        const int bits =
            (a == best ? 1 : 0) | (t == best ? 2 : 0) | (c == best ? 4 : 0) | (g == best ? 8 : 0);
        return QString(IupacOfBits(bits));
    }
    int counts[21] = {};
    for (int i = 0; i < NoOfSeqs(); ++i) {
        if (site > SequenceLength(i))
            continue;
        const QChar ch = SeqText(i).at(site - 1).toUpper();
        // strchr also finds the terminating zero, at position 20, so a character without a Latin-1
        // form, which converts to 0, has to be excluded or it would be counted as a gap.
        if (ch == QLatin1Char('-'))
            ++counts[20];
        else if (const char *p = std::strchr(ProteinOrder, ch.toLatin1()); p && ch.toLatin1() != 0)
            ++counts[p - ProteinOrder];
    }
    int best = 0;
    QChar result = QLatin1Char('X');
    // A tie sets "X" but leaves best as it is, so a later and larger count still wins: counts 2,
    // 2, 3 give the third letter, and 3, 3, 2 give "X".
    for (int k = 0; k < 21; ++k) {
        if (counts[k] > best) {
            best = counts[k];
            result = k == 20 ? QLatin1Char('-') : QLatin1Char(ProteinOrder[k]);
        } else if (counts[k] == best && best > 0)
            result = QLatin1Char('X');
    }
    return QString(result);
}

// ---- text changes underneath every edit ----

qsizetype TAlignGrid::RoomToGrow(qsizetype ALength)
{
    // An eighth of the length but at least 64 characters: 800 gives 100, while 400 would give 50
    // and so gets 64.
    return std::max<qsizetype>(64, ALength / 8);
}

void TAlignGrid::KeepRoom(TSequence &ASeq)
{
    // Texts get room to grow when the grid takes them, so that typing and
    // inserting gaps move the text behind the edit instead of copying the
    // whole text to a larger block first.
    QString text = ASeq.SeqData();
    ASeq.SetSeqData(QString());
    text.reserve(text.size() + RoomToGrow(text.size()));
    ASeq.SetSeqData(text);
}

// Replaces a whole text and moves the sequence from its old length to the new one in the counts.
// It leaves the mark, the undo records and IsModified alone. ASeq must be the index of an existing
// sequence.
void TAlignGrid::SetText(int ASeq, const QString &AText)
{
    TSequence *seq = GetSequence(ASeq);
    CountLength(seq->NoOfSites(), -1);
    seq->SetSeqData(AText);
    CountLength(seq->NoOfSites(), 1);
}

// Inserts AText before ASite; a site behind the end appends.
void TAlignGrid::InsertInto(int ASeq, int ASite, const QString &AText)
{
    TSequence *seq = GetSequence(ASeq);
    if (!seq || AText.isEmpty())
        return;
    // The text is taken out of the sequence first so that it is the only
    // owner and grows in place instead of being copied.
    QString text = seq->SeqData();
    seq->SetSeqData(QString());
    // The length comes from the local text, because the sequence itself is empty at this point.
    CountLength(int(text.size()), -1);
    const int site = std::clamp(ASite, 1, int(text.size()) + 1);
    if (text.capacity() < text.size() + AText.size())
        text.reserve(text.size() + AText.size() + RoomToGrow(text.size()));
    text.insert(site - 1, AText);
    CountLength(int(text.size()), 1);
    seq->SetSeqData(text);
    // The mark stays on its residue: with "--" put in at site 2 of "ACGT", a mark on the G at site
    // 3 moves to 5. Inserting exactly at the mark pushes it along as well.
    if (seq->MarkedSite >= site)
        seq->MarkedSite += int(AText.size());
    IsModified = true;
}

// Removes up to ACount residues from ASite on and returns them; a count past the end is cut to
// what is there. An invalid site, count or sequence changes nothing and returns an empty string.
QString TAlignGrid::RemoveFrom(int ASeq, int ASite, int ACount)
{
    TSequence *seq = GetSequence(ASeq);
    if (!seq || ASite < 1 || ASite > seq->NoOfSites() || ACount <= 0)
        return QString();
    QString text = seq->SeqData();
    seq->SetSeqData(QString());
    CountLength(int(text.size()), -1);
    const int count = std::min(ACount, int(text.size()) - ASite + 1);
    QString removed = text.mid(ASite - 1, count);
    text.remove(ASite - 1, count);
    CountLength(int(text.size()), 1);
    seq->SetSeqData(text);
    // A mark behind the removed part moves left with its residue, and one inside it is cleared.
    // Removing sites 2 and 3 turns a mark at 5 into 3 and a mark at 3 into 0.
    const int last = ASite + count - 1;
    if (seq->MarkedSite > last)
        seq->MarkedSite -= count;
    else if (seq->MarkedSite >= ASite)
        seq->MarkedSite = 0;
    IsModified = true;
    return removed;
}

void TAlignGrid::ReplaceInPlace(int ASeq, int ASite, const QString &AText)
{
    TSequence *seq = GetSequence(ASeq);
    if (!seq || AText.isEmpty() || ASite < 1)
        return;
    QString text = seq->SeqData();
    seq->SetSeqData(QString());
    // Only the part that fits is written, so the length does not change and neither the counts nor
    // the mark need updating.
    const int n = std::min(int(AText.size()), int(text.size()) - ASite + 1);
    for (int k = 0; k < n; ++k)
        text[ASite - 1 + k] = AText.at(k);
    seq->SetSeqData(text);
    IsModified = true;
}

// Has to run before residues are removed, since RemoveFrom clears the marks inside the removed
// part. It saves either nothing, when no mark lies in the sites, or one mark for each sequence
// from FromSeq to ToSeq, with 0 for none.
void TAlignGrid::RecordMarks(TUndoInfo &AInfo, int AFromSite, int AToSite)
{
    bool cleared = false;
    for (int i = AInfo.FromSeq; i <= AInfo.ToSeq; ++i) {
        const int mark = GetSequence(i) ? GetSequence(i)->MarkedSite : 0;
        cleared = cleared || (mark >= AFromSite && mark <= AToSite && mark > 0);
    }
    if (!cleared)
        return;
    for (int i = AInfo.FromSeq; i <= AInfo.ToSeq; ++i)
        AInfo.SavedMarks.push_back(GetSequence(i) ? GetSequence(i)->MarkedSite : 0);
}

// Entry k belongs to sequence FromSeq + k, so the sequences must be in the order they had when
// RecordMarks ran.
void TAlignGrid::RestoreMarks(const TUndoInfo &AInfo)
{
    for (std::size_t k = 0; k < AInfo.SavedMarks.size(); ++k)
        if (TSequence *seq = GetSequence(AInfo.FromSeq + int(k)))
            seq->MarkedSite = AInfo.SavedMarks[k];
}

// Call it before the edit moves the cursor, view or selection, as these are saved here for Undo to
// restore. What the site and sequence numbers mean depends on the kind. The returned record
// belongs to the list and can still be filled in by the caller.
TUndoInfo *TAlignGrid::PushUndo(TGridUndoKind AKind, int AFromSite, int AFromSeq, int AToSite,
                                int AToSeq)
{
    auto info = std::make_unique<TUndoInfo>();
    info->UndoKind = AKind;
    info->FromSite = AFromSite;
    info->FromSeq = AFromSeq;
    info->ToSite = AToSite;
    info->ToSeq = AToSeq;
    info->SavedCol = FCol;
    info->SavedRow = FRow;
    info->SavedLeftCol = LeftCol;
    info->SavedTopRow = TopRow;
    info->SavedSelection = FSelection;
    return UndoRecords.Add(std::move(info));
}

// Ties the newest record to the one before it, so that a single Undo reverses both.
void TAlignGrid::SetChainedOnLast(bool AChained)
{
    if (AChained && UndoRecords.Last())
        UndoRecords.Last()->Chained = true;
}

int TAlignGrid::NameSortOrder() const
{
    return FColumns->Count() > 0 ? FColumns->GetItem(0)->SortOrder : 0;
}

void TAlignGrid::SetNameSortOrder(int AValue)
{
    if (FColumns->Count() > 0)
        FColumns->GetItem(0)->SortOrder = AValue;
}

// Without Dialogs nobody can be asked, and the answer is false.
bool TAlignGrid::Ask(const QString &AMessage) const
{
    return Dialogs && Dialogs->WarnCancelIgnore(AMessage);
}

void TAlignGrid::ShowErrorBox(const QString &AMessage) const
{
    if (Dialogs)
        Dialogs->ShowError(AMessage);
}

// ---- undo ----

void TAlignGrid::Undo()
{
    if (NameEditorFocused)
        return;
    // Goes on to the next older record for as long as the one just undone was chained.
    while (TUndoInfo *r = UndoRecords.Last()) {
        switch (r->UndoKind) {
        case guDeleteResidues:
            InsertLines(r->FromSite, r->FromSeq, r->Lines);
            // Has to follow the insertion, so that the saved marks overwrite whatever the marks
            // were after it.
            RestoreMarks(*r);
            break;
        case guInsertResidues:
            DeleteBlock(r->FromSite, r->FromSeq, r->ToSite, r->ToSeq);
            break;
        case guMoveSequence:
            if (r->Lines.isEmpty() && r->FromSeq != r->ToSeq && r->ToSeq >= 0 &&
                r->ToSeq < NoOfSeqs() && r->FromSeq >= 0 && r->FromSeq < NoOfSeqs()) {
                // Moves the sequence back from where it went to where it came from.
                FSequences->Move(r->ToSeq, r->FromSeq);
                // The kept nucleotides are matched to sequences by index alone, so they must move
                // too, or Untranslate would give sequences each other's bases.
                if (NucleotideTexts.size() == NoOfSeqs())
                    NucleotideTexts.move(r->ToSeq, r->FromSeq);
            }
            AnchorCol = r->SavedCol;
            AnchorRow = r->SavedRow;
            // For this kind FromSite holds the earlier sort order of the name column, not a site.
            SetNameSortOrder(r->FromSite);
            break;
        case guMarkSite:
            SetMarkedSite(r->FromSeq, r->FromSite);
            break;
        case guAddSequence:
            RemoveSequenceAt(r->FromSeq);
            // Here FromSite holds the earlier name column width, as it also does for a deleted
            // sequence.
            ColWidth0 = r->FromSite;
            break;
        case guDeleteSequence: {
            // The removed sequence itself goes back if the record still owns it. Otherwise it is
            // built anew from Lines, in the order name, two further texts, residues and group
            // name, with its mark in ToSite.
            std::unique_ptr<TSequence> seq = std::move(r->Removed);
            if (!seq) {
                seq = std::make_unique<TSequence>();
                seq->SeqName = r->Lines.value(0);
                FirstFurtherText(*seq) = r->Lines.value(1);
                SecondFurtherText(*seq) = r->Lines.value(2);
                seq->SetSeqData(r->Lines.value(3));
                seq->GroupName = r->Lines.value(4);
                seq->MarkedSite = r->ToSite;
            }
            InsertSequenceAt(r->FromSeq, std::move(seq));
            ColWidth0 = r->FromSite;
            break;
        }
        case guEditGroupName:
            // For both name edits FromSite holds the index of the sequence and the first line its
            // earlier text.
            if (TSequence *seq = GetSequence(r->FromSite))
                seq->GroupName = r->Lines.value(0);
            FitColumnWidths();
            break;
        case guEditName:
            if (TSequence *seq = GetSequence(r->FromSite))
                seq->SeqName = r->Lines.value(0);
            FitColumnWidths();
            break;
        case guReplaceResidues:
            // The upper-casing changed letters in place, so they go back in
            // place and the marks stay on their residues.
            for (int i = 0; i < r->Lines.size(); ++i)
                ReplaceInPlace(r->FromSeq + i, r->FromSite, r->Lines.at(i));
            break;
        }
        // The counts must be right before the saved cursor is clamped to them, and before an older
        // chained record is undone.
        UpdateColCount();
        UpdateRowCount();
        // Copied because the record is deleted before the flag is used for the last time.
        const bool chained = r->Chained;
        // The view comes back only with the oldest record of a chain, which holds the state from
        // before the whole edit.
        if (!chained) {
            FCol = std::clamp(r->SavedCol, 0, FColCount - 1);
            FRow = std::clamp(r->SavedRow, 0, FRowCount - 1);
            FSelection = r->SavedSelection;
            LeftCol = r->SavedLeftCol;
            TopRow = r->SavedTopRow;
        }
        UndoRecords.Delete(UndoRecords.Count() - 1);
        if (!chained)
            break;
    }
    Invalidate();
    // Cleared at the very end, because the steps above may set it again: ReplaceInPlace, for one,
    // marks the grid as modified.
    if (UndoRecords.Count() == 0)
        IsModified = false;
}
