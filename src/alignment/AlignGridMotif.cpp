// Motif search and marked sites of the alignment grid.
#include "alignment/AlignGrid.h"

#include "datamodel/Sequences.h"

#include <algorithm>

namespace {

// The candidate letters a nucleotide motif letter accepts.
bool NucleotideAccepts(QChar AMotif, QChar ACandidate)
{
    // An ambiguity letter accepts the bases it covers and the narrower codes that lie within them:
    // B covers C, G, T and U, so it takes K, S and Y too, but not N.
    const char *accepted = nullptr;
    switch (AMotif.unicode()) {
    case u'A':
        accepted = "A";
        break;
    case u'C':
        accepted = "C";
        break;
    case u'G':
        accepted = "G";
        break;
    case u'T':
        accepted = "TU";
        break;
    case u'U':
        accepted = "UT";
        break;
    case u'R':
        accepted = "AGR";
        break;
    case u'Y':
        accepted = "CTUY";
        break;
    case u'K':
        accepted = "GTUK";
        break;
    case u'M':
        accepted = "ACM";
        break;
    case u'S':
        accepted = "CGS";
        break;
    case u'W':
        accepted = "ATUW";
        break;
    case u'B':
        accepted = "BCGKSTUY";
        break;
    case u'D':
        accepted = "ADGKRTUW";
        break;
    case u'H':
        accepted = "ACHMTUWY";
        break;
    case u'V':
        accepted = "ACGMRSV";
        break;
    case u'N':
        // N takes whatever stands in the candidate, a gap included. In the exact search of DNA the
        // motif "A-N" therefore matches "A--".
        return true;
    default:
        // Any other motif character, the gap among them, matches only itself.
        return ACandidate == AMotif;
    }
    // A character outside Latin-1 becomes 0, and strchr would find that at the terminator of
    // accepted, so 0 is ruled out first.
    const char c = ACandidate.toLatin1();
    return c != 0 && std::strchr(accepted, c) != nullptr;
}

bool IsGap(QChar C)
{
    return C == QLatin1Char('-');
}

} // namespace

// Upper case is needed because MotifMatches raises only the candidate. A dash stays in the motif
// and switches the searches to comparing columns, gaps included.
void TAlignGrid::SetSearchMotif(const QString &AMotif)
{
    QString motif = AMotif.toUpper();
    motif.remove(QLatin1Char(' '));
    SearchMotif = motif;
}

// Compares from the left: a longer candidate is judged by its first letters alone, a shorter one
// fails. In protein data X in the motif accepts any character. An empty motif would match
// everything, so the searches rule it out beforehand.
bool TAlignGrid::MotifMatches(const QString &ACandidate) const
{
    const QString candidate = ACandidate.toUpper();
    const qsizetype length = SearchMotif.size();
    if (candidate.size() < length)
        return false;
    for (qsizetype i = 0; i < length; ++i) {
        const QChar m = SearchMotif.at(i), c = candidate.at(i);
        if (IsDNA() ? !NucleotideAccepts(m, c) : (m != QLatin1Char('X') && m != c))
            return false;
    }
    return true;
}

// The L residues from AStart onwards, gaps skipped; false when fewer remain.
bool TAlignGrid::ResidueRun(int ASeq, int AStart, int ACount, QString &ARun, int &ALastSite) const
{
    const QString &text = SeqText(ASeq);
    ARun.clear();
    for (int p = AStart; p <= text.size() && ARun.size() < ACount; ++p)
        if (!IsGap(text.at(p - 1))) {
            ARun += text.at(p - 1);
            // Ends up on the site of the last residue taken: "A--CG" from site 1 with ACount 2
            // gives the run "AC" and ALastSite 4.
            ALastSite = p;
        }
    return ARun.size() == ACount;
}

// Sites count from 1, so 0 can mean "not found". A hit has to start on a residue; starting on the
// gap before it would report the same run again at an earlier site.
int TAlignGrid::FindResidueMotifForward(int ASeq, int AFrom) const
{
    const QString &text = SeqText(ASeq);
    const int length = int(SearchMotif.size()), n = int(text.size());
    if (length == 0 || n - AFrom + 1 < length)
        return 0;
    QString run;
    int last = 0;
    for (int s = std::max(AFrom, 1); s <= n - length + 1; ++s)
        if (!IsGap(text.at(s - 1)) && ResidueRun(ASeq, s, length, run, last) && MotifMatches(run))
            return s;
    return 0;
}

int TAlignGrid::FindResidueMotifBackward(int ASeq, int AFrom) const
{
    const QString &text = SeqText(ASeq);
    const int length = int(SearchMotif.size());
    if (length == 0)
        return 0;
    QString run;
    int last = 0;
    // Starts near the end need no bound of their own, as ResidueRun returns false when too few
    // residues remain.
    for (int s = std::min(AFrom, int(text.size())); s >= 1; --s)
        if (!IsGap(text.at(s - 1)) && ResidueRun(ASeq, s, length, run, last) && MotifMatches(run))
            return s;
    return 0;
}

// Compares the columns as they stand, so a hit is exactly as wide as the motif. FindMotifFrom
// chooses this search when the motif holds a dash.
int TAlignGrid::FindExactMotifForward(int ASeq, int AFrom) const
{
    const QString &text = SeqText(ASeq);
    const int length = int(SearchMotif.size()), n = int(text.size());
    if (length == 0 || n - AFrom + 1 < length)
        return 0;
    for (int s = std::max(AFrom, 1); s <= n - length + 1; ++s)
        if (MotifMatches(text.mid(s - 1, length)))
            return s;
    return 0;
}

int TAlignGrid::FindExactMotifBackward(int ASeq, int AFrom) const
{
    const QString &text = SeqText(ASeq);
    const int length = int(SearchMotif.size());
    if (length == 0)
        return 0;
    // Too near the end mid gives a shorter piece, which MotifMatches turns down.
    for (int s = std::min(AFrom, int(text.size())); s >= 1; --s)
        if (MotifMatches(text.mid(s - 1, length)))
            return s;
    return 0;
}

namespace {
enum class TSearchStart
{
    First,
    Next,
    Previous
};
}

// Searches the current row's sequence alone, without going round at its ends or on to other rows.
static bool FindMotifFrom(TAlignGrid &AGrid, TSearchStart AStart)
{
    if (AGrid.SearchMotif.isEmpty() || AGrid.IsEmpty())
        return false;
    int fromSite, toSite;
    AGrid.SelectedSiteRange(fromSite, toSite);
    // Next and Previous step one site from the start of the selection, not past its end, so
    // overlapping hits are found: after AA at site 1 of "AAAA" comes the one at site 2.
    const int start = AStart == TSearchStart::First  ? 1
                      : AStart == TSearchStart::Next ? fromSite + 1
                                                     : fromSite - 1;
    const int seq = AGrid.Row() - AGrid.FixedRows();
    const bool exact = AGrid.SearchMotif.contains(QLatin1Char('-'));
    const bool backward = AStart == TSearchStart::Previous;
    int site = 0;
    if (exact)
        site = backward ? AGrid.FindExactMotifBackward(seq, start)
                        : AGrid.FindExactMotifForward(seq, start);
    else
        site = backward ? AGrid.FindResidueMotifBackward(seq, start)
                        : AGrid.FindResidueMotifForward(seq, start);
    if (site > 0) {
        // Right for an exact hit. Otherwise gaps widen the hit and the residues are counted again:
        // ACG found at site 1 of "AC--G" ends at site 5, not 3.
        int last = site + int(AGrid.SearchMotif.size()) - 1;
        if (!exact) {
            const QString &text = AGrid.SeqText(seq);
            int count = 0;
            for (int p = site; p <= text.size(); ++p)
                if (text.at(p - 1) != QLatin1Char('-') && ++count == AGrid.SearchMotif.size()) {
                    last = p;
                    break;
                }
        }
        AGrid.SetGridSelection(
            {AGrid.ColumnOfSite(site), AGrid.Row(), AGrid.ColumnOfSite(last), AGrid.Row()});
    }
    AGrid.ScrollSelectionIntoView();
    if (AGrid.OnInvalidate)
        AGrid.OnInvalidate();
    return site > 0;
}

bool TAlignGrid::FindMotif()
{
    return FindMotifFrom(*this, TSearchStart::First);
}
bool TAlignGrid::FindNextMotif()
{
    return FindMotifFrom(*this, TSearchStart::Next);
}
bool TAlignGrid::FindPreviousMotif()
{
    return FindMotifFrom(*this, TSearchStart::Previous);
}

bool TAlignGrid::MotifCoversSite(int ASeq, int ASite) const
{
    const QString &text = SeqText(ASeq);
    const int length = int(SearchMotif.size());
    if (length == 0 || ASite < 1 || ASite > text.size())
        return false;
    if (SearchMotif.contains(QLatin1Char('-'))) {
        // The window reaches length - 1 columns to either side of ASite, cut at the ends of the
        // text, so each piece tried contains ASite. Length 3 and site 5 give columns 3 to 7.
        const int from = std::max(1, ASite - length + 1);
        const QString window = text.mid(from - 1, ASite + length - 1 - from + 1);
        for (int k = 0; k + length <= window.size(); ++k)
            if (MotifMatches(window.mid(k, length)))
                return true;
        return false;
    }
    QString collected;
    for (int p = ASite; p >= 1 && collected.size() < length; --p)
        if (!IsGap(text.at(p - 1)))
            collected.prepend(text.at(p - 1));
    if (IsGap(text.at(ASite - 1)) && collected.size() == length)
        return false;
    // When ASite holds a residue, collected now ends with it. Adding at most length - 1 residues
    // after it keeps it inside every piece tried below: for length 3 at most five residues and
    // three pieces.
    int after = 0;
    for (int p = ASite + 1; p <= text.size() && after < length - 1; ++p)
        if (!IsGap(text.at(p - 1))) {
            collected += text.at(p - 1);
            ++after;
        }
    for (int k = 0; k + length <= collected.size(); ++k)
        if (MotifMatches(collected.mid(k, length)))
            return true;
    return false;
}

// ---- marked sites ----

bool TAlignGrid::HasMarkedSites() const
{
    // A MarkedSite of 0 means that the sequence has no mark.
    for (int i = 0; i < NoOfSeqs(); ++i)
        if (GetSequence(i)->MarkedSite > 0)
            return true;
    return false;
}

void TAlignGrid::SetMarkedSite(int ASeq, int ASite)
{
    if (TSequence *seq = GetSequence(ASeq))
        seq->MarkedSite = ASite;
}

// Works on a selection one column wide and treats each selected sequence by itself: one already
// marked there loses its mark, the others get theirs moved there.
void TAlignGrid::MarkSite()
{
    if (FSelection.Left != FSelection.Right || IsEmpty())
        return;
    const int site = FSelection.Left - FixedCols() + 1;
    int fromSeq, toSeq;
    SelectedSeqRange(fromSeq, toSeq);
    const int first = UndoRecords.Count();
    for (int i = fromSeq; i <= toSeq; ++i) {
        TSequence *seq = GetSequence(i);
        // The order counts: at needs a site within the text, so the site and Reaches are tested
        // before it. A gap cannot be marked.
        if (!seq || site < 1 || !Reaches(i, site) || IsGap(SeqText(i).at(site - 1)))
            continue;
        TUndoInfo *info = PushUndo(guMarkSite, seq->MarkedSite, i, 0, 0);
        info->SavedCol = FSelection.Left;
        info->SavedRow = i + FixedRows();
        info->SavedSelection = {FSelection.Left, i + FixedRows(), FSelection.Left, i + FixedRows()};
        seq->MarkedSite = seq->MarkedSite == site ? 0 : site;
    }
    ChainSince(first);
    CollapseSelection();
    Invalidate();
}

void TAlignGrid::UnmarkSite()
{
    const int first = UndoRecords.Count();
    for (int i = 0; i < NoOfSeqs(); ++i) {
        TSequence *seq = GetSequence(i);
        if (seq->MarkedSite == 0)
            continue;
        PushUndo(guMarkSite, seq->MarkedSite, i, 0, 0);
        seq->MarkedSite = 0;
    }
    ChainSince(first);
    Invalidate();
}

bool TAlignGrid::FindMarkedSite()
{
    const TSequence *seq = GetSequence(CurrentSeq());
    if (!seq || seq->MarkedSite <= 0)
        return false;
    const int column = ColumnOfSite(seq->MarkedSite);
    SetCurrentCell(column, FRow);
    // Scrolls only if the column is out of view, and then puts it near the middle: with 20 visible
    // columns, column 100 in a long grid gives LeftCol 90.
    if (column < LeftCol || column >= LeftCol + VisibleColCount)
        LeftCol = std::clamp(column - VisibleColCount / 2, FixedCols(),
                             std::max(FixedCols(), FColCount - VisibleColCount + 1));
    Invalidate();
    return true;
}

void TAlignGrid::AlignMarkedSites()
{
    if (!AlignEnabled)
        return;
    // Marks beyond the present end of their sequence are left out, and a single mark has nothing
    // to be aligned with.
    std::vector<int> marked;
    for (int i = 0; i < NoOfSeqs(); ++i)
        if (GetSequence(i)->MarkedSite > 0 && GetSequence(i)->MarkedSite <= SequenceLength(i))
            marked.push_back(i);
    if (marked.size() < 2)
        return;
    // Here b is how far left a mark can go by dropping just the gaps directly before it. The
    // largest b is the leftmost column that suits all marks without removing a residue.
    int target = 1;
    for (int i : marked) {
        int b = GetSequence(i)->MarkedSite;
        while (b > 1 && IsGap(SeqText(i).at(b - 2)))
            --b;
        target = std::max(target, b);
    }
    const int first = UndoRecords.Count();
    // A mark at 8 behind gaps at 6 and 7, and one at 4 behind a residue, give target 6: the first
    // sequence loses two gaps, the second gains two at site 4. As target is not below any b, the
    // deleted part holds gaps only.
    for (int i : marked) {
        const int mark = GetSequence(i)->MarkedSite;
        if (mark > target)
            DeleteText(i, target, mark - target);
        else if (mark < target)
            InsertText(i, mark, QString(target - mark, QLatin1Char('-')));
    }
    ChainSince(first);
    UpdateColCount();
    SetCurrentCell(ColumnOfSite(target), FRow);
    Invalidate();
}
