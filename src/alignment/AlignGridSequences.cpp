// Whole sequences, names and clipboard texts of the alignment grid.
#include "alignment/AlignGrid.h"

#include "datamodel/Sequences.h"
#include "foundation/VexaStrings.h"

#include <algorithm>

namespace {

// CheckSequenceName shortens a name to 197 characters and three dots, exactly this length. With a
// smaller limit here and the 197 unchanged, its loop would not end.
constexpr int MaxNameLength = 200;
// Upper case suffices, as InLetters raises the character first. The gap is in neither list, so
// callers that allow it test for it themselves.
const char DNALetters[] = "?ABCDGHKMNRSTUVWY";
const char ProteinLetters[] = "*?ACDEFGHIKLMNPQRSTVWXY";

bool InLetters(const char *ALetters, QChar C)
{
    // A character outside Latin-1 becomes 0, which strchr would find at the end of the list.
    const char c = C.toUpper().toLatin1();
    return c != 0 && std::strchr(ALetters, c) != nullptr;
}

// Stricter than IsLaterNameChar: a space, an underscore or a bracket may stand within a name but
// not begin it. Letters are the ASCII ones only.
bool IsFirstNameChar(QChar C)
{
    const char16_t c = C.unicode();
    return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsLaterNameChar(QChar C)
{
    const char16_t c = C.unicode();
    return c == u' ' || c == u'(' || c == u')' || c == u'*' || c == u'+' || c == u'-' ||
           c == u'.' || c == u'/' || (c >= u'0' && c <= u'9') || c == u':' ||
           (c >= u'A' && c <= u'Z') || c == u'\\' || c == u'_' || (c >= u'a' && c <= u'z') ||
           c == u'|';
}

} // namespace

bool TAlignGrid::IsGridLetter(QChar C, bool ADna)
{
    return InLetters(ADna ? DNALetters : ProteinLetters, C);
}

// Returns a reference, so the same two functions serve to read the texts when copying or deleting
// and to write them when pasting.
QString &TAlignGrid::FirstFurtherText(TSequence &ASeq)
{
    return ASeq.Comment;
}
QString &TAlignGrid::SecondFurtherText(TSequence &ASeq)
{
    return ASeq.UIDs;
}

// ---- list operations underneath ----

void TAlignGrid::InsertSequenceAt(int AIndex, std::unique_ptr<TSequence> ASeq)
{
    // A null pointer asks for a new, empty sequence. Undo records and the row and column counts
    // are left to the adding methods that call this.
    if (!ASeq)
        ASeq = std::make_unique<TSequence>();
    const int index = std::clamp(AIndex, 0, NoOfSeqs());
    KeepRoom(*ASeq);
    // Has to come before the next line, which moves the sequence out of ASeq.
    CountLength(ASeq->NoOfSites(), 1);
    FSequences->Insert(index, std::move(ASeq));
    IsModified = true;
}

void TAlignGrid::RemoveSequenceAt(int AIndex)
{
    if (AIndex < 0 || AIndex >= NoOfSeqs())
        return;
    // Counted while the sequence is still in the list; after Take the same index would mean its
    // successor or nothing.
    CountLength(SequenceLength(AIndex), -1);
    FSequences->Take(AIndex);
    IsModified = true;
}

// Estimates the width at DefaultColWidth for each character instead of measuring the name. The
// limit leaves room in the grid for one W and 4 units more.
void TAlignGrid::NameColumnWiden(const QString &AName)
{
    const int wanted = DefaultColWidth * int(AName.size());
    if (ColWidth0 < wanted)
        ColWidth0 =
            std::min(wanted, Metrics.GridWidth - Metrics.TextWidth(QStringLiteral("W")) - 4);
}

// ---- adding and removing ----

void TAlignGrid::AddSequence(std::unique_ptr<TSequence> ASeq)
{
    if (!ASeq)
        return;
    // The name is settled before the sequence joins the list. Afterwards IndexOfName would find
    // the sequence itself and its name would get a needless "(2)".
    CheckSequenceName(*ASeq);
    // Pushed before anything changes, so the record holds the old width of the name column, along
    // with the index the new sequence is about to get.
    PushUndo(guAddSequence, ColWidth0, NoOfSeqs(), 0, 0);
    InsertSequenceAt(NoOfSeqs(), std::move(ASeq));
    UpdateRowCount();
    UpdateColCount();
    SetCurrentCell(FixedCols(), NoOfSeqs() - 1 + FixedRows());
    if (NoOfSeqs() == 1)
        FitLayout();
    else
        FitColumnWidths();
    SelectSequenceRow(NoOfSeqs() - 1);
    Invalidate();
}

void TAlignGrid::InsertSequence(std::unique_ptr<TSequence> ASeq)
{
    if (!ASeq)
        return;
    if (IsEmpty()) {
        AddSequence(std::move(ASeq));
        return;
    }
    CheckSequenceName(*ASeq);
    // The new sequence takes the place of the current one, which moves down by one.
    const int index = std::clamp(CurrentSeq(), 0, NoOfSeqs());
    // Copied because ASeq has been moved from by the time NameColumnWiden needs the name.
    const QString name = ASeq->SeqName;
    PushUndo(guAddSequence, ColWidth0, index, 0, 0);
    InsertSequenceAt(index, std::move(ASeq));
    NameColumnWiden(name);
    UpdateRowCount();
    UpdateColCount();
    SetCurrentCell(FixedCols(), index + FixedRows());
    SelectSequenceRow(index);
    Invalidate();
}

void TAlignGrid::AddSequences(TSequenceList &AList)
{
    if (AList.Count() == 0)
        return;
    if (IsEmpty()) {
        AppendSequences(AList);
        return;
    }
    const int index = std::clamp(CurrentSeq(), 0, NoOfSeqs());
    const int first = UndoRecords.Count();
    int added = 0;
    // Going backwards while inserting at one fixed index keeps the list's order: for A, B, C the
    // grid gets C, then B above it, then A. It also means that of two equal names in the list the
    // last stays as it is and the earlier one gets the number.
    for (int n = AList.Count() - 1; n >= 0; --n) {
        std::unique_ptr<TSequence> seq = AList.Release(n);
        if (!seq)
            continue;
        CheckSequenceName(*seq);
        PushUndo(guAddSequence, ColWidth0, index, 0, 0);
        InsertSequenceAt(index, std::move(seq));
        ++added;
    }
    ChainSince(first);
    UpdateRowCount();
    UpdateColCount();
    SetCurrentCell(FixedCols(), index + FixedRows());
    if (NoOfSeqs() == 1)
        FitLayout();
    else
        FitColumnWidths();
    // With nothing added the rectangle's bottom row would lie above its top row.
    if (added > 0)
        SetGridSelection({0, index + FixedRows(), FColCount - 1, index + added - 1 + FixedRows()});
    Invalidate();
}

// Runs forwards, so of equal names in the list the first stays as it is and the later ones get
// numbers, the reverse of AddSequences.
void TAlignGrid::AppendSequences(TSequenceList &AList)
{
    const int first = UndoRecords.Count();
    const int start = NoOfSeqs();
    for (int n = 0; n < AList.Count(); ++n) {
        std::unique_ptr<TSequence> seq = AList.Release(n);
        if (!seq)
            continue;
        CheckSequenceName(*seq);
        PushUndo(guAddSequence, ColWidth0, NoOfSeqs(), 0, 0);
        InsertSequenceAt(NoOfSeqs(), std::move(seq));
    }
    ChainSince(first);
    UpdateRowCount();
    UpdateColCount();
    // Every entry was null, so there is no new row to go to or select.
    if (NoOfSeqs() == start)
        return;
    SetCurrentCell(FixedCols(), NoOfSeqs() - 1 + FixedRows());
    if (NoOfSeqs() == 1)
        FitLayout();
    else
        FitColumnWidths();
    SetGridSelection({0, start + FixedRows(), FColCount - 1, NoOfSeqs() - 1 + FixedRows()});
    Invalidate();
}

void TAlignGrid::AddEmptySequence()
{
    if (!EditEnabled)
        return;
    if (IsEmpty()) {
        AppendEmptySequence();
        return;
    }
    auto seq = std::make_unique<TSequence>();
    // Tries the number of the coming row first: with three sequences in the grid that is "Sequence
    // 4", and higher numbers follow if it is taken.
    seq->SeqName = FreeSequenceName(NoOfSeqs() + 1);
    // Goes below the current sequence, whereas InsertSequence puts its sequence in the current
    // one's place.
    const int index = std::clamp(CurrentSeq() + 1, 0, NoOfSeqs());
    const QString name = seq->SeqName;
    PushUndo(guAddSequence, ColWidth0, index, 0, 0);
    InsertSequenceAt(index, std::move(seq));
    NameColumnWiden(name);
    UpdateRowCount();
    UpdateColCount();
    SetCurrentCell(FixedCols(), index + FixedRows());
    Invalidate();
}

void TAlignGrid::AppendEmptySequence()
{
    if (!EditEnabled)
        return;
    auto seq = std::make_unique<TSequence>();
    seq->SeqName = FreeSequenceName(NoOfSeqs() + 1);
    const QString name = seq->SeqName;
    PushUndo(guAddSequence, ColWidth0, NoOfSeqs(), 0, 0);
    InsertSequenceAt(NoOfSeqs(), std::move(seq));
    NameColumnWiden(name);
    UpdateRowCount();
    UpdateColCount();
    SetCurrentCell(FixedCols(), NoOfSeqs() - 1 + FixedRows());
    if (NoOfSeqs() == 1)
        FitLayout();
    Invalidate();
}

void TAlignGrid::DeleteSequences()
{
    if (!SequencesSelected())
        return;
    int from, to;
    SelectedSeqRange(from, to);
    // Copied before CollapseSelection changes it; each record below keeps the whole selection, not
    // just its own row.
    const TGridRect remembered = FSelection;
    CollapseSelection();
    FCol = std::max(LeftCol, FixedCols());
    const int first = UndoRecords.Count();
    // From the bottom up, so that taking one sequence out does not shift the indexes still to be
    // handled.
    for (int i = to; i >= from; --i) {
        TUndoInfo *info = PushUndo(guDeleteSequence, ColWidth0, i, GetSequence(i)->MarkedSite, 0);
        info->SavedCol = FixedCols();
        info->SavedRow = i + FixedRows();
        info->SavedSelection = remembered;
        TSequence &seq = *GetSequence(i);
        // The group name goes with the others, so that undoing gives it back.
        info->Lines = {seq.SeqName, FirstFurtherText(seq), SecondFurtherText(seq), seq.SeqData(),
                       seq.GroupName};
        CountLength(seq.NoOfSites(), -1);
        // The record receives the sequence taken out of the list. Its texts, mark and length are
        // read above, while index i still refers to it.
        info->Removed = FSequences->Take(i);
        IsModified = true;
    }
    ChainSince(first);
    FitColumnWidths();
    UpdateRowCount();
    UpdateColCount();
    // If the last rows were deleted, from lies past the end, so the row is held to the last one.
    // FRowCount has to be up to date for this, hence UpdateRowCount before.
    SetCurrentCell(FCol, std::min(from + FixedRows(), FRowCount - 1));
    Invalidate();
}

// ---- names ----

QString TAlignGrid::FreeSequenceName(int AFirst) const
{
    // Needs no upper limit: the list is finite, so some number is free.
    for (int n = AFirst;; ++n) {
        const QString name = QStringLiteral("Sequence %1").arg(n);
        if (IndexOfName(name) < 0)
            return name;
    }
}

// Compares exactly, so "abc" and "ABC" count as two different names.
int TAlignGrid::IndexOfName(const QString &AName) const
{
    for (int i = 0; i < NoOfSeqs(); ++i)
        if (GetSequence(i)->SeqName == AName)
            return i;
    return -1;
}

// Returns the position of the first refused character, counted from 1, or 0 for an acceptable or
// empty name. Characters are tested before the length; a name that is merely too long gives
// MaxNameLength + 1.
int TAlignGrid::FindForbiddenChar(const QString &AName)
{
    if (AName.isEmpty())
        return 0;
    if (!IsFirstNameChar(AName.at(0)))
        return 1;
    for (int p = 1; p < AName.size(); ++p)
        if (!IsLaterNameChar(AName.at(p)))
            return p + 1;
    return AName.size() > MaxNameLength ? MaxNameLength + 1 : 0;
}

void TAlignGrid::CheckSequenceName(TSequence &ASeq) const
{
    QString name = ASeq.SeqName;
    // Mends one thing a pass and looks again, since a removal can bring a character to the front
    // that is only allowed further on: "#_ab" becomes "_ab" and then "ab". Each pass shortens the
    // name, so the loop ends.
    while (int p = FindForbiddenChar(name)) {
        if (p == MaxNameLength + 1)
            name = name.left(197) + QStringLiteral("...");
        else
            name.remove(p - 1, 1);
    }
    // Reached with a name that was empty or lost all its characters above.
    if (name.isEmpty()) {
        ASeq.SeqName = FreeSequenceName(1);
        return;
    }
    if (IndexOfName(name) >= 0) {
        for (int n = 2;; ++n) {
            const QString suffix = QStringLiteral("(%1)").arg(n);
            // The name gives way to the suffix to stay within the limit: of 200 characters 197 are
            // kept before "(2)" and 196 before "(10)". A shorter "abc" becomes "abc(2)", or
            // "abc(3)" if that is taken as well.
            const QString candidate = name.left(MaxNameLength - suffix.size()) + suffix;
            if (IndexOfName(candidate) < 0) {
                name = candidate;
                break;
            }
        }
    }
    ASeq.SeqName = name;
}

// Returns true for a refused text and sets the selection, counted from 0, to the offending
// character. Without Dialogs the text is refused all the same, just with no message.
static bool RefusedName(TAlignGrid &AGrid, const QString &AText, int &ASelStart, int &ASelLength)
{
    const int p = TAlignGrid::FindForbiddenChar(AText);
    if (p == 0)
        return false;
    if (AGrid.Dialogs) {
        if (p == 1)
            AGrid.Dialogs->ShowError(
                QStringLiteral("'") + AText.at(0) +
                QStringLiteral("' is forbidden for the first character in the Vexa format."));
        else
            AGrid.Dialogs->ShowError(QStringLiteral("A forbidden character '") + AText.at(p - 1) +
                                     QStringLiteral("' is found."));
    }
    ASelStart = p - 1;
    ASelLength = 1;
    return true;
}

bool TAlignGrid::AcceptNameEdit(int AIndex, const QString &AText, int &ASelStart, int &ASelLength)
{
    return AcceptEdit(AIndex, AText, false, ASelStart, ASelLength);
}

bool TAlignGrid::AcceptGroupNameEdit(int AIndex, const QString &AText, int &ASelStart,
                                     int &ASelLength)
{
    return AcceptEdit(AIndex, AText, true, ASelStart, ASelLength);
}

// Returns false only when the text has to be corrected, and then ASelStart and ASelLength tell
// which part. A missing sequence or an unchanged name counts as accepted and leaves no undo
// record.
bool TAlignGrid::AcceptEdit(int AIndex, const QString &AText, bool AGroupName, int &ASelStart,
                            int &ASelLength)
{
    TSequence *seq = GetSequence(AIndex);
    if (!seq)
        return true;
    const QString trimmed = AText.trimmed();
    if (trimmed == (AGroupName ? seq->GroupName : seq->SeqName))
        return true;
    // Tests the text as typed, not the trimmed one, so that the selection fits it. A leading space
    // is therefore refused, while a trailing one passes and is cut off.
    if (RefusedName(*this, AText, ASelStart, ASelLength))
        return false;
    // Group names may repeat; sequence names may not.
    if (!AGroupName && IndexOfName(trimmed) >= 0) {
        ShowErrorBox(
            QStringLiteral("The sequence name already exists. An unique name is required."));
        ASelStart = 0;
        ASelLength = int(AText.size());
        return false;
    }
    if (AGroupName)
        SetGroupName(AIndex, trimmed);
    else
        RenameSequence(AIndex, trimmed);
    return true;
}

void TAlignGrid::RenameSequence(int AIndex, const QString &AName)
{
    TSequence *seq = GetSequence(AIndex);
    // An empty name is ignored, so clearing the name leaves the old one in place. SetGroupName
    // does take an empty text, which removes the group name.
    if (AName.isEmpty() || !seq)
        return;
    TUndoInfo *info = PushUndo(guEditName, AIndex, 0, 0, 0);
    info->Lines.append(seq->SeqName);
    seq->SeqName = AName;
    FitColumnWidths();
    IsModified = true;
}

void TAlignGrid::SetGroupName(int AIndex, const QString &AName)
{
    TSequence *seq = GetSequence(AIndex);
    if (!seq)
        return;
    TUndoInfo *info = PushUndo(guEditGroupName, AIndex, 0, 0, 0);
    info->Lines.append(seq->GroupName);
    seq->GroupName = AName;
    FitColumnWidths();
    IsModified = true;
}

// ---- reverse, complement, sort ----

void TAlignGrid::ReplaceSelectedSites(
    const std::function<QString(const TSequence &, int, int)> &AMake)
{
    // AMake gets a sequence and the first and last site, counted from 1 and both included, and
    // returns the text to put in their place.
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    if (fromSite < 1 || toSite < fromSite)
        return;
    // Remembered and put back after the loop, so the view stays where it was whatever the edits do
    // to LeftCol.
    const int left = LeftCol;
    const int first = UndoRecords.Count();
    for (int i = fromSeq; i <= toSeq; ++i) {
        if (!Reaches(i, fromSite))
            continue;
        // Made before the deletion, because AMake reads the very residues that are about to go.
        const QString text = AMake(*GetSequence(i), fromSite, toSite);
        DeleteText(i, fromSite, toSite - fromSite + 1);
        InsertText(i, fromSite, text);
    }
    ChainSince(first);
    LeftCol = left;
    UpdateColCount();
    Invalidate();
}

void TAlignGrid::ReverseComplement()
{
    // Needs whole sequences selected; Reverse and Complement also accept a range of sites.
    if (!EditEnabled || !IsDNA() || !SequencesSelected())
        return;
    int fromSeq, toSeq;
    SelectedSeqRange(fromSeq, toSeq);
    const int left = LeftCol;
    const int first = UndoRecords.Count();
    for (int i = fromSeq; i <= toSeq; ++i) {
        const QString text = GetSequence(i)->GetReverseComplement();
        DeleteText(i, 1, SequenceLength(i));
        InsertText(i, 1, text);
    }
    ChainSince(first);
    LeftCol = left;
    UpdateColCount();
    Invalidate();
}

void TAlignGrid::Reverse()
{
    if (!EditEnabled || !IsDNA() || !(SitesSelected() || SequencesSelected()))
        return;
    ReplaceSelectedSites(
        [](const TSequence &ASeq, int AFrom, int ATo) { return ASeq.GetReverse(AFrom, ATo); });
}

void TAlignGrid::Complement()
{
    if (!EditEnabled || !IsDNA() || !(SitesSelected() || SequencesSelected()))
        return;
    ReplaceSelectedSites(
        [](const TSequence &ASeq, int AFrom, int ATo) { return ASeq.GetComplement(AFrom, ATo); });
}

void TAlignGrid::SortByName(int ADirection)
{
    if (RowOrderLocked || IsEmpty())
        return;
    QStringList sorted;
    for (int i = 0; i < NoOfSeqs(); ++i)
        sorted.append(GetSequence(i)->SeqName);
    // Case is ignored and the sort is stable, so names differing only in case keep their present
    // order when sorted upwards. The downward sort reads this list from its end, which turns such
    // names round.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &A, const QString &B) {
        return A.compare(B, Qt::CaseInsensitive) < 0;
    });
    CollapseSelection();
    const int n = NoOfSeqs();
    const int first = UndoRecords.Count();
    // Places one row a pass: rows above p are final, and the last row falls into place by itself.
    // Upwards, C, A, B becomes A, C, B and then A, B, C. MoveSequence counts rows from 1, hence
    // the + 1.
    for (int p = 0; p <= n - 2; ++p) {
        const QString &wanted = ADirection == 1 ? sorted.at(p) : sorted.at(n - 1 - p);
        if (GetSequence(p)->SeqName == wanted)
            continue;
        for (int k = p + 1; k < n; ++k)
            if (GetSequence(k)->SeqName == wanted) {
                MoveSequence(k + 1, p + 1);
                break;
            }
    }
    ChainSince(first);
    SetNameSortOrder(ADirection == 1 ? 1 : 2);
    Invalidate();
}

// ---- clipboard ----

void TAlignGrid::CopyToClipboard()
{
    if (NameEditorFocused || !Clipboard)
        return;
    QStringList lines;
    if (SequencesSelected()) {
        int fromSeq, toSeq;
        SelectedSeqRange(fromSeq, toSeq);
        // Five lines a record: # with the name, the two further texts, 1 for DNA or 0 for protein,
        // and the residues. PasteSequenceRecords and ConfirmRecordDataType rely on this number and
        // order.
        for (int i = fromSeq; i <= toSeq; ++i) {
            TSequence &seq = *GetSequence(i);
            lines << QStringLiteral("#") + seq.SeqName << FirstFurtherText(seq)
                  << SecondFurtherText(seq) << (IsDNA() ? QStringLiteral("1") : QStringLiteral("0"))
                  << seq.SeqData();
        }
    } else if (SitesSelected()) {
        int fromSite, toSite, fromSeq, toSeq;
        SelectedSiteRange(fromSite, toSite);
        SelectedSeqRange(fromSeq, toSeq);
        // A sequence that ends before the range still gives a line, an empty one, so lines and
        // selected rows keep matching.
        for (int i = fromSeq; i <= toSeq; ++i)
            lines << SeqText(i).mid(fromSite - 1, std::max(0, toSite - fromSite + 1));
    } else {
        // With neither sequences nor sites selected, the single residue at the current site is
        // copied.
        const int site = CurrentSite();
        if (site >= 1 && site <= SequenceLength(CurrentSeq()))
            lines << SeqText(CurrentSeq()).mid(site - 1, 1);
    }
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    Clipboard->SetText(text);
}

void TAlignGrid::CutToClipboard()
{
    if (!EditEnabled || NameEditorFocused)
        return;
    CopyToClipboard();
    DeleteSelection();
}

void TAlignGrid::PasteFromClipboard()
{
    if (!EditEnabled || NameEditorFocused || !Clipboard || !Clipboard->HasText())
        return;
    const QStringList lines = SplitLines(Clipboard->Text());
    if (lines.isEmpty())
        return;
    const QString &head = lines.first();
    // The first character decides: # stands for the five-line records of CopyToClipboard, > for
    // FASTA, and anything else is a block of residues, which needs sequences already in the grid.
    if (head.startsWith(QLatin1Char('#'))) {
        PasteSequenceRecords();
        return;
    }
    if (head.startsWith(QLatin1Char('>'))) {
        AddFromClipboard();
        return;
    }
    if (IsEmpty() || !ConfirmBlockCharacters(lines))
        return;
    // Whole rows are a block too, and pasting over them is refused.
    if (SequencesSelected())
        return;
    if (SitesSelected()) {
        // Taken before the deletion, so that the records of both the deletion and the insertion go
        // to ChainSince together.
        const int first = UndoRecords.Count();
        DeleteSelection();
        InsertBlock(lines);
        ChainSince(first);
    } else
        InsertBlock(lines);
}

bool TAlignGrid::ConfirmBlockCharacters(const QStringList &ALines)
{
    const char *letters = IsDNA() ? DNALetters : ProteinLetters;
    for (const QString &line : ALines)
        for (const QChar c : line) {
            if (c == QLatin1Char('-') || InLetters(letters, c))
                continue;
            if (!Ask(QStringLiteral("Invalid character found. Continue?")))
                return false;
            // Leaves just this line: one yes covers the rest of it, but a later line with an
            // invalid character asks again.
            break;
        }
    return true;
}

bool TAlignGrid::ConfirmRecordDataType(const QStringList &ALines)
{
    // The type is the fourth line of each record, so indexes 3, 8, 13 and so on. The first record
    // that differs from the grid brings the only question, and its answer holds for all.
    for (qsizetype k = 3; k < ALines.size(); k += 5) {
        if (ALines.at(k) == QLatin1String("0") && IsDNA())
            return Ask(QStringLiteral("You are inserting protein data in DNA data. Continue?"));
        if (ALines.at(k) == QLatin1String("1") && !IsDNA())
            return Ask(QStringLiteral("You are inserting DNA data in protein data. Continue?"));
    }
    return true;
}

void TAlignGrid::PasteSequenceRecords()
{
    if (!Clipboard)
        return;
    const QStringList lines = SplitLines(Clipboard->Text());
    if (lines.size() < 5)
        return;
    TSequenceList list;
    // An incomplete record at the end is left out: twelve lines give two sequences.
    for (qsizetype k = 0; k + 5 <= lines.size(); k += 5) {
        auto seq = std::make_unique<TSequence>();
        // Still has the # from copying. AddSequences passes each sequence through
        // CheckSequenceName, which removes it, as a name may not begin with one.
        seq->SeqName = lines.at(k);
        FirstFurtherText(*seq) = lines.at(k + 1);
        SecondFurtherText(*seq) = lines.at(k + 2);
        seq->SetSeqData(lines.at(k + 4));
        list.Add(std::move(seq));
    }
    // After a no the sequences go with the local list and the grid stays as it was.
    if (list.Count() > 0 && ConfirmRecordDataType(lines))
        AddSequences(list);
}

void TAlignGrid::AddFromClipboard()
{
    if (!Clipboard || !Clipboard->HasText())
        return;
    TSequenceList list;
    if (ReadFastaLines(SplitLines(Clipboard->Text()), list, true) && list.Count() > 0)
        AddSequences(list);
}

// Fills AList from FASTA lines, joining the lines of a record and removing blanks and tabs. With
// ACheck the user is asked about letters that do not suit the grid's data type; false means the
// answer was no.
bool TAlignGrid::ReadFastaLines(const QStringList &ALines, TSequenceList &AList, bool ACheck)
{
    bool check = ACheck;
    qsizetype k = 0;
    while (k < ALines.size()) {
        // Only lines before the first header get here, as the loop further down takes up
        // everything between two headers.
        if (!ALines.at(k).startsWith(QLatin1Char('>'))) {
            ++k;
            continue;
        }
        const QString name = ALines.at(k).mid(1).trimmed();
        QString text;
        for (++k; k < ALines.size() && !ALines.at(k).startsWith(QLatin1Char('>')); ++k)
            text += ALines.at(k).trimmed();
        text.remove(QLatin1Char(' '));
        text.remove(QLatin1Char('\t'));
        // A header without residues gives no sequence. The index k already stands on the next
        // header or the end, so going on cannot repeat the record.
        if (text.isEmpty())
            continue;
        if (check) {
            for (const QChar c : text) {
                QString question;
                if (c == QLatin1Char('-'))
                    continue;
                if (IsDNA()) {
                    if (InLetters(DNALetters, c))
                        continue;
                    question =
                        InLetters(ProteinLetters, c)
                            ? QStringLiteral("You may insert protein data in DNA data. Continue?")
                            : QStringLiteral("Invalid character '") + c +
                                  QStringLiteral("' found. Continue?");
                } else {
                    if (InLetters(ProteinLetters, c))
                        continue;
                    question = QStringLiteral("Invalid character '") + c +
                               QStringLiteral("' found. Continue?");
                }
                if (!Ask(question)) {
                    // A no also drops the records read before this one, so the caller is not left
                    // with part of the text.
                    AList.Clear();
                    return false;
                }
                // One yes holds for all the remaining text, so a call asks at most once, whereas
                // ConfirmBlockCharacters may ask for each line.
                check = false;
                break;
            }
        }
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = name;
        seq->SetSeqData(text);
        AList.Add(std::move(seq));
    }
    return true;
}

void TAlignGrid::GetSelectedSequences(TSequenceList &AList) const
{
    // With an empty grid AList keeps what it held; otherwise its former contents are replaced.
    if (IsEmpty())
        return;
    AList.Clear();
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    for (int i = fromSeq; i <= toSeq && i < NoOfSeqs(); ++i) {
        TSequence &source = *GetSequence(i);
        auto seq = std::make_unique<TSequence>();
        seq->SeqName = source.SeqName;
        seq->GroupName = source.GroupName;
        FirstFurtherText(*seq) = FirstFurtherText(source);
        SecondFurtherText(*seq) = SecondFurtherText(source);
        // A sequence that ends before the range comes out without residues but keeps its place in
        // the list.
        seq->SetSeqData(
            source.SeqData().mid(std::max(fromSite, 1) - 1, std::max(0, toSite - fromSite + 1)));
        AList.Add(std::move(seq));
    }
    AList.IsNuc = IsDNA();
}

bool TAlignGrid::HasAlignableData() const
{
    // Judges copies of the selected part, not the whole grid, and drops them on return.
    TSequenceList list;
    GetSelectedSequences(list);
    return list.HasTwoNonGapSequences();
}

bool TAlignGrid::CanCopy() const
{
    if (IsEmpty())
        return false;
    if (SequencesSelected())
        return true;
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    // One selected sequence that reaches the first selected site is enough, even if the others are
    // shorter.
    for (int i = fromSeq; i <= toSeq; ++i)
        if (fromSite >= 1 && Reaches(i, fromSite))
            return true;
    return false;
}

bool TAlignGrid::CanCut() const
{
    return EditEnabled && CanCopy();
}

bool TAlignGrid::CanDeleteGaps() const
{
    if (IsEmpty() || !AlignEnabled)
        return false;
    int fromSite, toSite, fromSeq, toSeq;
    SelectedSiteRange(fromSite, toSite);
    SelectedSeqRange(fromSeq, toSeq);
    // The sites are held to each sequence's own length, since the selection may extend past a
    // shorter one and at needs a valid index.
    for (int i = fromSeq; i <= toSeq; ++i)
        for (int s = std::max(fromSite, 1); s <= std::min(toSite, SequenceLength(i)); ++s)
            if (SeqText(i).at(s - 1) == QLatin1Char('-'))
                return true;
    return false;
}

bool TAlignGrid::CanPaste() const
{
    if (!EditEnabled || !Clipboard || !Clipboard->HasText())
        return false;
    // With sequences present the text is not examined here; PasteFromClipboard does that. An empty
    // grid has no place for a block of residues, so there the text's first character matters.
    if (!IsEmpty())
        return true;
    const QString text = Clipboard->Text();
    return text.isEmpty() || text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char('>'));
}

QString TAlignGrid::DataTypeName() const
{
    return IsDNA() ? QStringLiteral("dna") : QStringLiteral("protein");
}
