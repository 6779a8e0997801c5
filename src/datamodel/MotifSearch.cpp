/*
 * Tests a motif against a sequence at one start site, and orders, renumbers and exports the hits
 * found. MatchMotifAt walks motif and sequence together, skipping gaps, and fills a TSearchResult
 * whose matched text has a question mark for each mismatch; the export later counts those marks
 * instead of keeping a separate number. Hits refer to their taxon by index, so MoveSearchResults
 * must renumber them when a row is moved. Sites count from 0 inside and from 1 in the exported
 * output.
 */
#include "datamodel/MotifSearch.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaConsts.h"
#include "foundation/VexaFormat.h"

#include <algorithm>

namespace {

// Bases as bits: A 1, C 2, G 4, T/U 8.
int NucleotideBits(char AChar)
{
    // An ambiguity letter is the union of its bases, so R (A or G) is 1 | 4 = 5, and one bit
    // operation can compare two letters. 0 means the letter is no base code. Only capitals are
    // listed, so letters must pass through Upper first.
    switch (AChar) {
    case 'A':
        return 1;
    case 'C':
        return 2;
    case 'G':
        return 4;
    case 'T':
    case 'U':
        return 8;
    case 'R':
        return 1 | 4;
    case 'Y':
        return 2 | 8;
    case 'K':
        return 4 | 8;
    case 'M':
        return 1 | 2;
    case 'S':
        return 2 | 4;
    case 'W':
        return 1 | 8;
    case 'B':
        return 2 | 4 | 8;
    case 'D':
        return 1 | 4 | 8;
    case 'H':
        return 1 | 2 | 8;
    case 'V':
        return 1 | 2 | 4;
    case 'N':
        return 15;
    default:
        return 0;
    }
}

char Upper(char C)
{
    // Changes ASCII letters only; other characters pass through unchanged.
    return (C >= 'a' && C <= 'z') ? char(C - 'a' + 'A') : C;
}

int MismatchCount(const QString &AMatched)
{
    // Relies on MatchMotifAt writing one question mark per mismatched motif letter.
    return int(AMatched.count(QLatin1Char('?')));
}

} // namespace

bool MotifLetterMatches(char AS, char AT, bool ANucleotide)
{
    const char s = Upper(AS);
    const char t = Upper(AT);
    // Outside nucleotide data, letters have no ambiguity sets, so only equal letters match.
    if (!ANucleotide)
        return s == t;
    // Handled before the N rule, which would otherwise let an N match a gap.
    if (s == '-' || t == '-')
        return s == t;
    if (s == 'N')
        return true;
    const int sb = NucleotideBits(s);
    const int tb = NucleotideBits(t);
    // AT matches when each base it stands for is also allowed by AS. AS = R (5) with AT = A (1)
    // gives 1 & ~5 = 0, a match; the reverse gives 5 & ~1 = 4, no match. The rule is therefore not
    // symmetric.
    return sb != 0 && tb != 0 && (tb & ~sb) == 0;
}

bool MatchMotifAt(const QString &AMotif, const QByteArray &ASequence, int ASite, int AMaxMismatches,
                  bool ANucleotide, const std::function<bool(int)> &AIsIncluded,
                  TSearchResult &AHit)
{
    // j counts motif letters consumed, g the gaps skipped and m the mismatches. AHit is written
    // only on success, so a failed try leaves it as it was.
    const QByteArray motif = AMotif.toLatin1();
    const int sites = int(ASequence.size());
    int j = 0;
    int g = 0;
    int m = 0;
    QString matched;
    QString covered;
    while (j < motif.size()) {
        const int p = ASite + j + g;
        if (p < 0 || p >= sites)
            return false; // a motif that runs past the last site is no hit
        // Tested before the gap check, so an excluded site ends the try even if it holds a gap. An
        // empty function means that no site is excluded.
        if (AIsIncluded && !AIsIncluded(p))
            return false;
        const char s = ASequence.at(p);
        covered += QLatin1Char(s);
        // A gap uses up a site but no motif letter and is not a mismatch. It still goes into the
        // covered text: motif ACG on A-CG gives matched text ACG and covered text A-CG.
        if (s == '-') {
            ++g;
            continue;
        }
        if (MotifLetterMatches(s, motif.at(j), ANucleotide)) {
            matched += QLatin1Char(motif.at(j));
        } else {
            // With a limit of 0, the first mismatch ends the try.
            if (++m > AMaxMismatches)
                return false;
            matched += QLatin1Char('?');
        }
        ++j;
    }
    // An empty motif never enters the loop and would otherwise count as a hit at any site.
    if (motif.isEmpty())
        return false;
    AHit.FirstSite = ASite;
    // One past the last covered site: ACG on A-CG from site 0 ends at 0 + 3 + 1 = 4.
    AHit.EndSite = ASite + j + g;
    AHit.Motif = AMotif;
    AHit.MatchedText = matched;
    AHit.CoveredText = covered;
    return true;
}

std::vector<const TSearchResult *>
SortedSearchResults(const std::vector<std::unique_ptr<TSearchResult>> &AHits)
{
    // The pointers are borrowed from AHits, so the result is valid only while those hits exist.
    std::vector<const TSearchResult *> sorted;
    sorted.reserve(AHits.size());
    for (const auto &h : AHits)
        sorted.push_back(h.get());
    // Sorted by taxon, then by first site; the stable sort keeps hits that tie on both in their
    // found order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSearchResult *a, const TSearchResult *b) {
                         return a->TaxonIndex != b->TaxonIndex ? a->TaxonIndex < b->TaxonIndex
                                                               : a->FirstSite < b->FirstSite;
                     });
    return sorted;
}

void MoveSearchResults(std::vector<std::unique_ptr<TSearchResult>> &AHits,
                       const std::vector<int> &ADisplayOrder, int AFromRow, int AToRow)
{
    const int rows = int(ADisplayOrder.size());
    // Rows count from 1. A row out of range, or a move onto itself, changes nothing.
    if (AFromRow < 1 || AToRow < 1 || AFromRow > rows || AToRow > rows || AFromRow == AToRow)
        return;
    const int a = ADisplayOrder[size_t(AFromRow - 1)];
    const int c = ADisplayOrder[size_t(AToRow - 1)];
    // The hits of the moved taxon are collected before any number changes. Otherwise a neighbour
    // that is renumbered to a could not be told from them.
    std::vector<TSearchResult *> moved;
    for (auto &h : AHits)
        if (h->TaxonIndex == a)
            moved.push_back(h.get());
    // Each hit is renumbered at most once, whatever the order of the rows.
    std::vector<TSearchResult *> others;
    for (auto &h : AHits)
        if (h->TaxonIndex != a)
            others.push_back(h.get());
    // With display order 0, 1, 2, 3 and a move from row 2 to row 4, a is 1 and c is 3. Hits of
    // taxa 2 and 3 step down to 1 and 2, and those of taxon 1 become 3. An upward move steps the
    // rows between by +1 instead.
    const int step = AToRow > AFromRow ? -1 : 1;
    const int lo = std::min(AFromRow, AToRow);
    const int hi = std::max(AFromRow, AToRow);
    for (TSearchResult *h : others)
        for (int r = lo; r <= hi; ++r)
            if (r != AFromRow && h->TaxonIndex == ADisplayOrder[size_t(r - 1)]) {
                h->TaxonIndex += step;
                break;
            }
    for (TSearchResult *h : moved)
        h->TaxonIndex = c;
}

void WriteSearchResults(QStringList &ALines, const QString &AFileName, TExportType AExportType,
                        const std::vector<std::unique_ptr<TSearchResult>> &AHits,
                        const QStringList &ATaxaNames, const std::function<void(int)> &AProgress)
{
    const std::vector<const TSearchResult *> sorted = SortedSearchResults(AHits);
    // A taxon index outside the name list gives an empty name instead of an error.
    auto nameOf = [&ATaxaNames](const TSearchResult *h) {
        return h->TaxonIndex >= 0 && h->TaxonIndex < ATaxaNames.size()
                   ? ATaxaNames.at(h->TaxonIndex)
                   : QString();
    };
    auto report = [&AProgress](int APercent) {
        if (AProgress)
            AProgress(APercent);
    };
    if (AExportType == EXTextDisplay) {
        ALines << QStringLiteral("Search Results:");
        // A first pass finds the column widths, starting from minimums that leave room for the
        // motif headings, and a second pass writes the padded rows.
        int nameW = 0;
        for (const QString &n : ATaxaNames)
            nameW = std::max(nameW, int(n.size()));
        int motifW = 10, kW = 9, matchedW = 16, coveredW = 8;
        for (size_t i = 0; i < sorted.size(); ++i) {
            const TSearchResult *h = sorted[i];
            motifW = std::max(motifW, int(h->Motif.size()));
            kW = std::max(kW, int(QString::number(MismatchCount(h->MatchedText)).size()));
            matchedW = std::max(matchedW, int(h->MatchedText.size()));
            coveredW = std::max(coveredW, int(h->CoveredText.size()));
            // Measuring reports up to 49 percent and writing goes on from there to 99. The
            // division is safe because the loop body runs only when there are hits.
            report(int(49 * (i + 1) / sorted.size()));
        }
        ALines << PadRight(QStringLiteral("Sequence Name"), nameW) + QStringLiteral("  ") +
                      PadRight(QStringLiteral("User Motif"), motifW) + QStringLiteral("  ") +
                      PadRight(QStringLiteral("K (ambig)"), kW) + QStringLiteral("  ") +
                      PadRight(QStringLiteral("Searched Motif"), matchedW) +
                      PadRight(QStringLiteral("Curr Seq"), coveredW) +
                      QStringLiteral(" Start Location");
        for (size_t i = 0; i < sorted.size(); ++i) {
            const TSearchResult *h = sorted[i];
            const QString sep = QStringLiteral(", ");
            ALines << PadRight(nameOf(h), nameW) + sep + PadRight(h->Motif, motifW) + sep +
                          PadRight(QString::number(MismatchCount(h->MatchedText)), kW) + sep +
                          PadRight(h->MatchedText, matchedW) + sep +
                          PadRight(h->CoveredText, coveredW) + sep +
                          QString::number(h->FirstSite + 1);
            report(49 + int(50 * (i + 1) / sorted.size()));
        }
        return;
    }
    TExcelWrite w(nullptr, QStringLiteral("Search Results"));
    w.SetIsSpreadsheetOutput(true);
    for (const char *h : {"Sequence Name", "User Motif", "K (ambig)", "Searched Motif", "Curr Seq",
                          "Start Location"})
        w.Add(QString::fromLatin1(h));
    w.WriteLine();
    for (size_t i = 0; i < sorted.size(); ++i) {
        const TSearchResult *h = sorted[i];
        w.Add(nameOf(h));
        w.Add(h->Motif);
        w.Add(MismatchCount(h->MatchedText));
        w.Add(h->MatchedText);
        w.Add(h->CoveredText);
        w.Add(h->FirstSite + 1);
        w.WriteLine();
        report(int(99 * (i + 1) / sorted.size()));
    }
    // Each CSV export adds the table to ALines, but only EXCsvFile with a file name also saves it
    // to disk.
    if (IsCsvExport(AExportType)) {
        ALines << w.SaveToCsvList();
        if (AExportType == EXCsvFile && !AFileName.isEmpty())
            w.SaveFile(AFileName, ofkCsv, true);
    } else {
        const TOutputFileKind kind = ExportTypeToOutputFileType(AExportType);
        // Spreadsheet kinds go to the file only and leave ALines untouched; for other kinds
        // nothing is written.
        if (kind == ofkXls || kind == ofkXlsx || kind == ofkOds)
            w.SaveFile(AFileName, kind, true);
    }
}
