/*
 * Turns the alignment and the view state into grid cells on demand, and carries clicks on names,
 * boxes and headers back to the data set. Grid columns run over the visible name columns first and
 * then over the sites; grid row 0 is the header, so display row r is grid row r + 1. Changed use
 * flags go through ApplyTaxaChanges, which rebuilds the display list and flags the dependent site
 * passes as due. Selection, focus and current site are plain members that Cell reads each time, so
 * a change to them shows once the cells are asked for again.
 */
#include "explorers/SeqGridModel.h"

#include "datamodel/ColList.h"
#include "datamodel/DomainInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/LongintList.h"
#include "datamodel/OtuInfo.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SiteAttributes.h"
#include "foundation/ErrorMessages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The columns of the explorer's list, in list order.
enum TNameField
{
    // These values are used directly as indexes into the column list, so their order must stay
    // that of the list, or widths and sorts would reach the wrong columns.
    nfName,
    nfGroup,
    nfSpecies,
    nfPopulation
};

// Negative values count as 0, which has one digit; 250 goes to 25 and then 2, giving 3.
int DecimalDigits(int AValue)
{
    int digits = 1;
    for (AValue = std::max(AValue, 0); AValue >= 10; AValue /= 10)
        ++digits;
    return digits;
}

} // namespace

TSeqGridModel::TSeqGridModel(TD_InputSeqData &AData, TVS_SeqDataExplorer &AState,
                             TColList &AColumns)
    : FData(AData), FState(AState), FColumns(AColumns)
{
}

int TSeqGridModel::VisibleNameColumns() const
{
    return FColumns.VisibleCount();
}

int TSeqGridModel::SiteCount() const
{
    return std::max(FData.NoOfSites, 0);
}

int TSeqGridModel::TaxaCount() const
{
    return FData.DispTaxaList ? FData.DispTaxaList->Count() : 0;
}

QString TSeqGridModel::NameColumnText(int AField, int ARow) const
{
    switch (AField) {
    case nfGroup:
        return FData.GetDispTaxaGroupName(ARow);
    case nfSpecies:
        return FData.GetDispTaxaSpName(ARow);
    case nfPopulation:
        return FData.GetDispTaxaPopName(ARow);
    default:
        return FData.GetDispTaxaName(ARow);
    }
}

bool TSeqGridModel::AllTaxaUsed() const
{
    // This compares counts over the whole data set, not just the displayed rows.
    return FData.OtuInfos && FData.OtuInfos->GetNoOfSelOtus() == FData.OtuInfos->NoOfOtus();
}

QChar TSeqGridModel::DataChar(int ARow, int ASite) const
{
    const char *seq = FData.GetDispTaxaSequence(ARow);
    if (!seq || ASite < 0 || ASite >= SiteCount())
        return QChar(' ');
    const char c = seq[ASite];
    if (FState.UseIdenticalSymbol) {
        const char *ref = FData.GetDispTaxaSequence(0);
        // The first display row is the reference and is compared with itself too, so its residues
        // also turn into the identity symbol; the site header shows the letters instead. Case is
        // ignored, while gap and missing-data symbols stay visible even where they agree.
        if (ref && c != FData.GapSym && c != FData.MissSym &&
            QChar::toUpper(uchar(c)) == QChar::toUpper(uchar(ref[ASite])))
            return QChar::fromLatin1(FData.IdenSym);
    }
    return QChar::fromLatin1(c);
}

TGridCell TSeqGridModel::Cell(int ACol, int ARow) const
{
    TGridCell cell;
    const int v = VisibleNameColumns();
    if (ACol < 0 || ARow < 0 || ACol >= ColCount() || ARow >= RowCount())
        return cell;
    if (ACol < v) {
        const TCol *col = FColumns.GetVisibleItem(ACol);
        // A visible position is not a field number: with the group column hidden, visible column 1
        // is the species, field 2. The list is searched for the same column object to get the
        // field.
        const int field = [&] {
            for (int i = 0; i < FColumns.Count(); ++i)
                if (FColumns.GetItem(i) == col)
                    return i;
            return 0;
        }();
        cell.Back = GridColors::Header;
        if (ARow == 0) {
            cell.Kind = TGridCell::ckNameHeader;
            cell.Text = col->Caption;
            cell.SortMark = col->SortOrder;
            cell.Pressed = col->Pressed;
            if (ACol == 0)
                cell.CheckBox = AllTaxaUsed() ? 1 : 0;
            return cell;
        }
        cell.Kind = TGridCell::ckNameCell;
        if (IsRowSelected(ARow))
            cell.Back = GridColors::Cyan;
        const int row = ARow - 1;
        if (field == nfName) {
            cell.CheckBox = FData.GetDispTaxaUsed(row) ? 1 : 0;
            const QString name = FData.GetDispTaxaName(row);
            cell.Text = QString::number(ARow) + QStringLiteral(". ") +
                        (FState.DispTaxaNames ? name : QStringLiteral(" "));
            // The empty check keeps unnamed taxa from turning bold when no name has been searched
            // for.
            cell.Bold = !FoundTaxonName.isEmpty() && name == FoundTaxonName;
        } else {
            cell.Text = NameColumnText(field, row);
        }
        return cell;
    }

    const int site = ACol - v;
    const TDomainInfo *domain = FData.GetSiteDomainMark(site);
    // Marks are compared by address, so two adjoining domains each get a start, and a domain that
    // resumes after other sites gets another one.
    cell.DomainStart = domain && (site == 0 || FData.GetSiteDomainMark(site - 1) != domain);
    if (ARow == 0) {
        cell.Kind = TGridCell::ckSiteHeader;
        cell.Back = GridColors::Header;
        const char *ref = FData.GetDispTaxaSequence(0);
        cell.Text = (FState.UseIdenticalSymbol && ref) ? QString(QChar::fromLatin1(ref[site]))
                                                       : QStringLiteral(" ");
        if (FData.IsNuc && FData.IsCoding && !FData.IsTranslatedView()) {
            if (FData.HasSiteAttribute(site, saFirstPos))
                cell.CodonPosition = 1;
            else if (FData.HasSiteAttribute(site, saSecondPos))
                cell.CodonPosition = 2;
            else if (FData.HasSiteAttribute(site, saThirdPos))
                cell.CodonPosition = 3;
        }
        return cell;
    }

    cell.Kind = TGridCell::ckDataCell;
    const int row = ARow - 1;
    const QChar shown = DataChar(row, site);
    cell.Text = shown;
    cell.Fore = GridColors::Grey;
    cell.Back = GridColors::White;
    // Cells of unused taxa or excluded sites stay grey on white. For the others one background
    // wins, in this order: attribute highlight, residue colours, then the cyan of a selected row
    // or current site.
    if (FData.GetDispTaxaUsed(row) && FData.IsSiteIncluded(site)) {
        cell.Fore = GridColors::Black;
        if (FState.HighlightBit != 0) {
            cell.Back = FData.HasSiteAttribute(site, FState.HighlightBit) ? FState.HighlightColor
                                                                          : GridColors::White;
        } else if (FState.ColorCells) {
            // The identity symbol has no residue of its own, so the reference letter is looked up
            // to give the cell the colour of the residue it stands for.
            QChar residue = shown;
            const char *ref = FData.GetDispTaxaSequence(0);
            if (shown == QChar::fromLatin1(FData.IdenSym) && FState.UseIdenticalSymbol && ref)
                residue = QChar::fromLatin1(ref[site]);
            cell.Back = FData.IsAminoAcidView() ? AminoAcidBackColor(residue)
                                                : NucleotideBackColor(residue);
        } else if (IsRowSelected(ARow) || site + 1 == CurrentSite) {
            cell.Back = GridColors::Cyan;
        }
        // Motif marks come after the background choice because they replace it; a red cell turns
        // magenta instead of yellow, so it still differs from its marked neighbours.
        if (MotifMarksShown && IsMotifAtCell(row, site)) {
            cell.Back = cell.Back == GridColors::Red ? GridColors::Magenta : GridColors::Yellow;
            cell.Fore = GridColors::Black;
        }
    }
    // Focus is applied last so that its navy and white override every colour set above.
    if (ACol == FocusCol && ARow == FocusRow) {
        cell.Focused = true;
        cell.Fore = GridColors::White;
        cell.Back = GridColors::Navy;
    }
    return cell;
}

namespace {

// Whether motif letter AMotif accepts sequence letter ASeq (both upper case) in
// a nucleotide view; a motif code accepts the bases it stands for and the
// codes made only of those.
bool MotifAccepts(char AMotif, char ASeq)
{
    static const std::pair<char, const char *> Codes[] = {
        {'T', "TU"},       {'U', "UT"},       {'R', "AGR"},      {'Y', "CTUY"},
        {'K', "GTUK"},     {'M', "ACM"},      {'S', "CGS"},      {'W', "ATUW"},
        {'B', "BCGKSTUY"}, {'D', "ADGKRTUW"}, {'H', "ACHMTUWY"}, {'V', "ACGMRSV"},
    };
    // N accepts whatever the sequence holds at this place, other codes and missing-data symbols
    // included.
    if (AMotif == 'N')
        return true;
    // A letter found in the table is decided there: R accepts A, G and R but not N, which could be
    // another base. Letters not listed, such as A, C and G, need an exact match.
    for (const auto &[code, accepted] : Codes)
        if (code == AMotif)
            return std::strchr(accepted, ASeq) != nullptr;
    return AMotif == ASeq;
}

} // namespace

// Tests each placement of the motif in a window of at most 2m - 1 residues, sized so that any
// stretch of m residues in it covers the site. For motif ACG and sequence TA-CGT, the gap at site
// 2 gives the window TACG; the motif fits at its second letter, so the gap is marked as part of
// the match.
bool TSeqGridModel::IsMotifAtCell(int ARow, int ASite) const
{
    const QByteArray motif = FState.MotifSearchText.trimmed().toUpper().toLatin1();
    const char *seq = FData.GetDispTaxaSequence(ARow);
    const int m = int(motif.size());
    if (m == 0 || !seq || ASite < 0 || ASite >= FData.NoOfSites)
        return false;
    const char gap = FData.GapSym;
    // The residues around the site, gaps left out: up to m ending at the
    // site, then up to m - 1 after it. A gap with m residues on its left
    // lies after any match that ends there.
    QByteArray text;
    for (int t = ASite; t >= 0 && text.size() < m; --t)
        if (seq[t] != gap)
            text.prepend(char(std::toupper(static_cast<unsigned char>(seq[t]))));
    if (seq[ASite] == gap && text.size() == m)
        return false;
    for (int t = ASite + 1, after = 0; t < FData.NoOfSites && after < m - 1; ++t)
        if (seq[t] != gap) {
            text.append(char(std::toupper(static_cast<unsigned char>(seq[t]))));
            ++after;
        }
    // Ambiguity codes apply only while nucleotides are shown; in amino-acid views a letter such as
    // R or N stands for itself.
    const bool nucleotide = FData.IsNuc && !FData.IsTranslatedView();
    // Near the ends of a sequence the window can be shorter than the motif; the loop then does not
    // run and the cell stays unmarked.
    for (int i = 0; i + m <= text.size(); ++i) {
        bool all = true;
        for (int j = 0; all && j < m; ++j)
            all = nucleotide ? MotifAccepts(motif[j], text[i + j]) : motif[j] == text[i + j];
        if (all)
            return true;
    }
    return false;
}

TGridMetrics TSeqGridModel::Metrics(const TTextWidth &AWidth, int AFontHeight) const
{
    int glyph = AWidth(QStringLiteral("W"));
    if (FData.IsNuc && !FData.IsCoding) {
        glyph = 0;
        for (const char *s : {"A", "T", "C", "U", "G"})
            glyph = std::max(glyph, AWidth(QLatin1String(s)));
    }
    TGridMetrics m;
    // Each digit of the taxa count adds one unit, not the width of a digit: a glyph of 10 and 250
    // taxa give 10 + 6 + 3 = 19.
    m.DefaultColWidth = glyph + 6 + DecimalDigits(std::max(FData.NoOfTaxa, 0));
    m.DefaultRowHeight = AFontHeight + 4;
    return m;
}

void TSeqGridModel::LayoutNameColumns(const TTextWidth &AWidth, int ACheckBoxWidth,
                                      int ADefaultColWidth, int AMaxNameWidth)
{
    for (int i = 0; i < FColumns.Count(); ++i)
        if (FColumns.GetItem(i)->Visible)
            FColumns.GetItem(i)->Width = ADefaultColWidth;
    // Only used taxa are measured, so unselecting the taxon with the longest name can narrow a
    // column at the next layout.
    std::vector<const TOtuInfo *> used;
    if (FData.OtuInfos)
        for (int i = 0; i < FData.OtuInfos->NoOfOtus(); ++i)
            if (const TOtuInfo *o = FData.OtuInfos->Otu(i); o && o->IsUsed)
                used.push_back(o);
    TaxaNameWidth = 0;
    for (const TOtuInfo *o : used)
        TaxaNameWidth = std::max(TaxaNameWidth, AWidth(o->Name));
    // RowCount is one more than the highest row number, so the number measured never has fewer
    // digits than those shown.
    const int prefix = ACheckBoxWidth + AWidth(QString::number(RowCount())) + 4;
    TCol *names = FColumns.GetItem(nfName);
    // With a name width of 200, a prefix of 40 and a cap of 150, the sum of 255 is cut to 150.
    // When names are hidden, column 0 keeps the default width set above.
    if (FState.DispTaxaNames)
        names->Width = std::min(TaxaNameWidth + prefix + 15, std::max(AMaxNameWidth, 0));
    struct TOther
    {
        // Member pointers tie each optional column to its taxon text, its display switch and the
        // member that receives its measured width, so one loop can lay out all three.
        int Field;
        QString TOtuInfo::*Text;
        bool TVS_SeqDataExplorer::*Shown;
        int TSeqGridModel::*Measured;
    };
    const TOther others[] = {
        {nfGroup, &TOtuInfo::GroupName, &TVS_SeqDataExplorer::DispGroupNames,
         &TSeqGridModel::GroupNameWidth},
        {nfSpecies, &TOtuInfo::SpeciesName, &TVS_SeqDataExplorer::DispSpeciesNames,
         &TSeqGridModel::SpeciesNameWidth},
        {nfPopulation, &TOtuInfo::PopulationName, &TVS_SeqDataExplorer::DispPopulationNames,
         &TSeqGridModel::PopulationNameWidth},
    };
    for (const TOther &other : others) {
        // The entries are in rising field order, so the first one beyond a shorter column list
        // ends the work.
        if (other.Field >= FColumns.Count())
            break;
        TCol *col = FColumns.GetItem(other.Field);
        const int captionWidth = AWidth(col->Caption);
        int measured = captionWidth;
        for (const TOtuInfo *o : used)
            measured = std::max(measured, AWidth(o->*other.Text));
        // The measured width is stored even for a hidden column; only the column's own width falls
        // back to the default.
        this->*other.Measured = measured;
        if (FState.*other.Shown) {
            col->Visible = true;
            // Measuring started from the caption, so a caption of 60 over names of at most 45
            // gives 60 + 20 = 80.
            col->Width = std::max(measured + 20, captionWidth + 7);
        } else {
            col->Width = ADefaultColWidth;
            col->Visible = false;
        }
    }
    FColumns.Changed();
}

int TSeqGridModel::ColumnWidth(int ACol, int ADefaultColWidth) const
{
    if (ACol >= 0 && ACol < VisibleNameColumns())
        return FColumns.GetVisibleItem(ACol)->Width;
    return ADefaultColWidth;
}

QString TSeqGridModel::SiteStatusText(int ASite) const
{
    const bool labels = FData.NoOfLabels() > 0 && FData.DomainMarks;
    if (FData.IsTranslatedView()) {
        if (ASite < 0 || ASite >= FData.NoOfCodons())
            return QString();
        // In the translated view the site number is a codon index, and the three position lists
        // give the nucleotide sites it was read from. Codon 11 at sites 33, 34 and 35 out of 100
        // codons reads "34,35,36 [12/100]".
        const int sites[3] = {FData.FirstPosSites->Items(ASite), FData.SecondPosSites->Items(ASite),
                              FData.ThirdPosSites->Items(ASite)};
        QString text = QStringLiteral("%1,%2,%3 [%4/%5]")
                           .arg(sites[0] + 1)
                           .arg(sites[1] + 1)
                           .arg(sites[2] + 1)
                           .arg(ASite + 1)
                           .arg(FData.NoOfCodons());
        if (labels)
            text += QLatin1Char('(') + QString(FData.DomainMarks->SiteLabel(sites[0])) +
                    FData.DomainMarks->SiteLabel(sites[1]) +
                    FData.DomainMarks->SiteLabel(sites[2]) + QLatin1Char(')');
        return text;
    }
    if (ASite < 0 || ASite >= SiteCount())
        return QString();
    QString text = QStringLiteral("%1/%2").arg(ASite + 1).arg(SiteCount());
    // The marks may cover fewer sites than the alignment, so the label is read only within their
    // own count.
    if (labels && ASite < FData.DomainMarks->NoOfSites())
        text += QLatin1Char('(') + QString(FData.DomainMarks->SiteLabel(ASite)) + QLatin1Char(')');
    return text;
}

void TSeqGridModel::UpdateStatusAt(int ACol, int ARow)
{
    const int site = SiteOfColumn(ACol);
    // Name columns give a negative site, so moving over them or the header leaves the status lines
    // and the current domain as they were.
    if (site < 0 || site >= SiteCount() || ARow < 1 || ARow >= RowCount())
        return;
    if (site + 1 != LastStatusSite)
        FState.SetStatusText(0, SiteStatusText(site));
    LastStatusRow = ARow;
    LastStatusSite = site + 1;
    TDomainInfo *domain = FData.GetSiteDomainMark(site);
    // The data set's current domain follows the cursor and becomes null on a site without a
    // domain.
    FData.CurDomain = domain;
    if (!domain)
        FState.SetStatusText(2, QStringLiteral("Independent"));
    else
        FState.SetStatusText(2, domain->IsGene || domain->GeneName.isEmpty()
                                    ? domain->Name
                                    : domain->GeneName + QStringLiteral(": ") + domain->Name);
}

QString TSeqGridModel::ClickSelectAll()
{
    if (FState.ShowOnlySelected)
        return QStringLiteral(
            "The \"Select All\" option is not available when \"Show Only Selected Sequences\" is "
            "turned on.");
    if (!FData.OtuInfos || TaxaCount() == 0)
        return QString();
    // Read once before the loop, since the loop changes the flags this answer is based on.
    const bool allUsed = AllTaxaUsed();
    for (int r = 0; r < TaxaCount(); ++r)
        if (TOtuInfo *o = FData.OtuInfos->Otu(FData.DispTaxaList->Items(r)))
            o->IsUsed = r == 0 || !allUsed;
    ApplyTaxaChanges();
    return QString();
}

QString TSeqGridModel::ClickRowBox(int ARow)
{
    if (ARow < 1 || ARow > TaxaCount())
        return QString();
    TOtuInfo *o = FData.OtuInfos->Otu(FData.DispTaxaList->Items(ARow - 1));
    if (!o)
        return QString();
    // The count covers the whole data set, and the test comes before the toggle so that the last
    // used taxon is refused without any change.
    if (o->IsUsed && FData.OtuInfos->GetNoOfSelOtus() == 1)
        return QStringLiteral("Sorry, you cannot unselect all sequences");
    o->IsUsed = !o->IsUsed;
    ApplyTaxaChanges();
    return QString();
}

void TSeqGridModel::ClickNameCell(int ARow, bool AShift)
{
    if (ARow < 1 || ARow > TaxaCount())
        return;
    // Clicking the first row of the selection clears it, with or without Shift.
    if (ARow == SelFirst) {
        SelFirst = SelLast = -1;
    } else if (AShift) {
        // Shift extends from the first selected row, or from row 1 when nothing is selected: a
        // Shift-click on 4 then selects 1 to 4. With 3 to 6 selected, a Shift-click on 2 gives 2
        // to 3, as the old end is not kept.
        const int first = std::max(SelFirst, 1);
        SelFirst = std::min(first, ARow);
        SelLast = std::max(first, ARow);
    } else {
        SelFirst = SelLast = ARow;
    }
}

void TSeqGridModel::ClickNameHeader(int ACol)
{
    TCol *col = FColumns.GetVisibleItem(ACol);
    if (!col || !FData.OtuInfos)
        return;
    // Sorting happens only if the header was already marked as pressed, so the caller must set
    // that flag before reporting the click.
    if (col->Pressed) {
        // The order is toggled before it is read, so the sort follows the new arrow: 1 is
        // ascending, anything else descending.
        col->ToggleSortOrder();
        const bool asc = col->SortOrder == 1;
        TAllOtuInfo &taxa = *FData.OtuInfos;
        int field = 0;
        while (field < FColumns.Count() && FColumns.GetItem(field) != col)
            ++field;
        switch (field) {
        case nfGroup:
            asc ? taxa.SortByGroupNameAsc() : taxa.SortByGroupNameDesc();
            break;
        case nfSpecies:
            asc ? taxa.SortBySpeciesNameAsc() : taxa.SortBySpeciesNameDesc();
            break;
        case nfPopulation:
            asc ? taxa.SortByPopulationNameAsc() : taxa.SortByPopulationNameDesc();
            break;
        default:
            asc ? taxa.SortByNameAsc() : taxa.SortByNameDesc();
            break;
        }
        if (field == nfName) {
            if (TCol *second = FColumns.GetVisibleItem(1))
                second->SortOrder = 0;
        } else {
            FColumns.GetItem(nfName)->SortOrder = 0;
        }
        // Sorting can put another taxon on top, so the display list is rebuilt first and FirstSeq
        // is then taken from the new first row.
        FData.UpdateDispTaxaList();
        FData.FirstSeq = FData.GetDispTaxaSequence(0);
    }
    // The pressed look is released on the visible headers whether or not a sort took place.
    for (int i = 0; i < FColumns.VisibleCount(); ++i)
        FColumns.GetVisibleItem(i)->Pressed = false;
}

void TSeqGridModel::ApplyTaxaChanges()
{
    if (!FData.OtuInfos)
        return;
    FData.OtuInfos->IsDirty = true;
    // The display list must be rebuilt before FirstSeq is read, as the change may have put another
    // taxon in the first row.
    FData.UpdateDispTaxaList();
    FData.FirstSeq = FData.GetDispTaxaSequence(0);
    FState.NoOfSelTaxa = FData.OtuInfos->GetNoOfSelOtus();
    std::uint8_t passes = dfSummary;
    if (FData.IsNuc) {
        passes |= dfNucVariability | dfCoverage;
        if (FData.IsCoding)
            passes |= dfDegeneracy | dfAminoVariability;
    } else {
        passes |= dfAminoVariability | dfCoverage;
    }
    // The passes are added to those already pending, not assigned. Coding nucleotide data gets all
    // five, while amino-acid data skips nucleotide variability and degeneracy.
    FData.DirtyFlags |= passes;
    // A selection that ends beyond the shortened list is dropped whole, not cut to fit.
    if (SelLast > TaxaCount())
        SelFirst = SelLast = -1;
}

bool TSeqGridModel::SetTranslated(bool AOn, int &ACurrentColumn, QString &AMessage)
{
    const int v = VisibleNameColumns();
    // A cursor in a name column counts as site 0.
    const int site = std::max(ACurrentColumn - v, 0);
    if (AOn == FData.IsTranslatedView())
        return true;
    if (AOn) {
        FData.DirtyFlags |= dfTranslation;
        try {
            FData.Translate();
        } catch (const EVexaError &e) {
            // On refusal the nucleotide view is restored and the caller's column stays untouched,
            // so the cursor remains where it was.
            AMessage = e.message();
            FData.Untranslate();
            return false;
        }
        // Picks the last codon whose first position is at or before the site: with first positions
        // 0, 3 and 6, site 4 leads to codon 1.
        int codon = 0;
        for (int j = 0; j < FData.NoOfCodons(); ++j)
            if (FData.FirstPosSites->Items(j) <= site)
                codon = j;
        ACurrentColumn = codon + v;
    } else {
        // The codon is limited to the codon count while the translated view is still on, before
        // Untranslate changes the view.
        const int codon = std::min(site, std::max(FData.NoOfCodons() - 1, 0));
        FData.Untranslate();
        // Goes to the first nucleotide of the codon, so leaving and re-entering the translated
        // view returns to the same codon; if the list has no such entry, the cursor goes to site
        // 0.
        ACurrentColumn = (FData.FirstPosSites && FData.FirstPosSites->Count() > codon
                              ? FData.FirstPosSites->Items(codon)
                              : 0) +
                         v;
    }
    FData.CurDomain = FData.GetSiteDomainMark(ACurrentColumn - v);
    // The attribute highlight does not carry over to the other view, so the bit and the text
    // naming it are reset together.
    FState.HighlightBit = 0;
    FState.SetStatusText(0, QStringLiteral("%1/%2").arg(ACurrentColumn - v + 1).arg(SiteCount()));
    FState.SetStatusText(1, QStringLiteral("Highlighted: None"));
    FState.SetStatusText(2, QString());
    LastStatusSite = -1;
    return true;
}

TCodingActionStates CodingActionStates(bool AIsNuc, bool AIsCoding, bool AIsTranslated)
{
    TCodingActionStates s;
    // Translate stays enabled in the translated view, so the same action can switch back. Coding
    // nucleotide data shown translated thus has Translate and AminoAcidComposition on and the
    // other two off.
    s.Translate = AIsNuc && AIsCoding;
    s.DegenerateSites = AIsNuc && AIsCoding && !AIsTranslated;
    s.NucComposition = AIsNuc && !AIsTranslated;
    s.AminoAcidComposition = AIsTranslated || !AIsNuc;
    // The hint is left empty for amino-acid data, where marking a domain as coding would not make
    // these actions available.
    if (AIsNuc && !AIsCoding)
        s.NotCodingHint = QStringLiteral(
            "Not available: the sequences are not protein-coding. Mark a gene or domain "
            "as protein-coding with \"Select & Edit Genes/Domains\" to use it.");
    return s;
}
