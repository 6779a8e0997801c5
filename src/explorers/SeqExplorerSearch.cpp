/*
 * Finds motif matches by trying one start site after another across the display rows, forwards or
 * backwards, and checks typed motifs and row ranges. Both searches share one test of a single
 * start site, which leaves the letter comparison to MatchMotifInDataSet. They keep no position
 * between calls and include the given start, so a caller moving on from a hit must pass a site
 * beyond it.
 */
#include "explorers/SeqExplorerSearch.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/SeqDataReports.h"
#include "foundation/VexaConsts.h"

namespace SeqExplorerSearch {

namespace {

int RowCount(const TD_InputSeqData &AData)
{
    return AData.DispTaxaList ? AData.DispTaxaList->Count() : 0;
}

bool MatchesAt(const TD_InputSeqData &AData, const QString &AMotif, int ARow, int ASite)
{
    const char *seq = AData.GetDispTaxaSequence(ARow);
    // A match may not start on a gap: as gaps are skipped, the same match would otherwise be found
    // again from the gaps before it.
    if (!seq || seq[ASite] == '-' || !AData.IsSiteIncluded(ASite))
        return false;
    TSearchResult hit;
    return MatchMotifInDataSet(AData, AMotif, ARow, ASite, 0, hit);
}

} // namespace

QString InvalidMotifMessage(const QString &AMotif, bool ANucleotide)
{
    static const QString Nucleotides = QStringLiteral("ACGTUNRYKMSWBDHV");
    static const QString AminoAcids = QStringLiteral("ACDEFGHIKLMNPQRSTVWYBZX*");
    const QString &letters = ANucleotide ? Nucleotides : AminoAcids;
    for (const QChar c : AMotif)
        if (!letters.contains(c.toUpper()))
            return QStringLiteral("The motif may hold only %1 letters; \"%2\" is not one.")
                .arg(ANucleotide ? QStringLiteral("nucleotide") : QStringLiteral("amino acid"),
                     QString(c));
    return QString();
}

bool FindNextMotif(const TD_InputSeqData &AData, const QString &AMotif, int AFromRow, int AFromSite,
                   TMotifPosition &AHit, const std::function<void(int)> &AProgress)
{
    const int rows = RowCount(AData);
    // With 10 sites and a motif of 3 letters the last start is 7; a negative value means the motif
    // is longer than the sequences.
    const int lastStart = AData.NoOfSites - int(AMotif.size());
    if (AMotif.isEmpty() || lastStart < 0)
        return false;
    int fromRow = std::max(AFromRow, 0), fromSite = std::max(AFromSite, 0);
    // Past the last start site of this row the search goes on in the next one;
    // clamping back would find the current match again.
    if (fromSite > lastStart) {
        ++fromRow;
        fromSite = 0;
    }
    for (int r = fromRow; r < rows; ++r) {
        if (AProgress)
            AProgress((r - fromRow) * 100 / std::max(1, rows - fromRow));
        if (!AData.GetDispTaxaUsed(r))
            continue;
        for (int s = r == fromRow ? fromSite : 0; s <= lastStart; ++s)
            if (MatchesAt(AData, AMotif, r, s)) {
                AHit = {r, s};
                return true;
            }
    }
    return false;
}

bool FindPrevMotif(const TD_InputSeqData &AData, const QString &AMotif, int AFromRow, int AFromSite,
                   TMotifPosition &AHit, const std::function<void(int)> &AProgress)
{
    const int lastStart = AData.NoOfSites - int(AMotif.size());
    if (AMotif.isEmpty() || lastStart < 0)
        return false;
    // Without rows this is -1, so the loop is not entered and its division by startRow + 1 never
    // sees zero.
    const int startRow = std::min(AFromRow, RowCount(AData) - 1);
    // Stepping back from site 0 gives -1 here; the start row is then passed over and the search
    // goes on at the end of the row before.
    const int startSite = std::min(AFromSite, lastStart);
    for (int r = startRow; r >= 0; --r) {
        if (AProgress)
            AProgress((startRow + 1 - r) * 100 / (startRow + 1));
        if (!AData.GetDispTaxaUsed(r))
            continue;
        for (int s = r == startRow ? startSite : lastStart; s >= 0; --s)
            if (MatchesAt(AData, AMotif, r, s)) {
                AHit = {r, s};
                return true;
            }
    }
    return false;
}

bool ParseRowRange(const QString &AText, int ARowCount, int &AFirst, int &ALast)
{
    const QString text = AText.trimmed();
    // The first dash splits the text, so "-5" has an empty first part and fails; without a dash
    // both ends come from the same number.
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    const QString first = dash < 0 ? text : text.left(dash);
    const QString last = dash < 0 ? text : text.mid(dash + 1).trimmed();
    bool ok1 = false, ok2 = false;
    const int f = first.toInt(&ok1, 10), l = last.toInt(&ok2, 10);
    if (!ok1 || !ok2 || f < 1 || f > l || l > ARowCount)
        return false;
    // The outputs are written only after every check has passed, so a refused text leaves the
    // caller's values alone.
    AFirst = f;
    ALast = l;
    return true;
}

} // namespace SeqExplorerSearch
