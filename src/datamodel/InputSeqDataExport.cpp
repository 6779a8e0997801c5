// Sequence-data export of the open data set: native, NEXUS (two dialects),
// PHYLIP and FASTA text, and the small NEXUS writer of the codon-selection upload.

#include "datamodel/InputSeqData.h"

#include "datamodel/DomainInfo.h"
#include "datamodel/LongintList.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SeqExportOptions.h"
#include "datamodel/SequencesAsNexus.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

const QString ExportStatus = QStringLiteral("Exporting...");
// The NEXUS layout with a taxa block writes names without these characters; each becomes "_".
const QString NexusTaxaBlockReplacedChars = QStringLiteral("()[]{}/\\,;:=*\"'`<>^");
// The cut width of a name and, with one more blank, the indent of continuation rows: both give
// sites that start after 11 columns.
constexpr int PhylipNameWidth = 10;
// Applied before quoting, so a quoted word in the output can be longer than this.
constexpr int NexusNameLimit = 32;

// The length of this text also serves as a digit count (FSiteDigits), so it must carry no padding.
QString Num(std::int64_t AValue)
{
    return IntToStrWidth(AValue, 0);
}

// NEXUS punctuation, which ends an unquoted word.
const QString NexusPunctuation = QStringLiteral("()[]{}/\\,;:=*\"'`<>^+-");

// A NEXUS word: a name holding punctuation, blanks or control characters is
// quoted so that it reads back unchanged; letters of any alphabet need no quotes.
QString NexusWord(const QString &AName)
{
    // An empty name is not plain either: it has to come out as a pair of quotes, or the row would
    // have no name word at all.
    const bool plain = !AName.isEmpty() && std::none_of(AName.begin(), AName.end(), [](QChar c) {
        return NexusPunctuation.contains(c) || c.isSpace() || c.unicode() < 32;
    });
    if (plain)
        return AName;
    QString quoted = AName;
    // A quote inside a quoted word is written twice, so O'Neil becomes 'O''Neil'. The doubling
    // must come before the outer quotes are added, or those would be doubled too.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Names cut to a width can collide, which readers refuse: later ones get a number.
void MakeNamesUnique(QStringList &ANames, int AMaxLength)
{
    // The first holder of a name keeps it. With a limit of 10, a second "Homo_sapie" is shortened
    // to "Homo_sap" and becomes "Homo_sap_2"; from k = 10 on the base gives up one more letter.
    // The loop ends as soon as the new name is unseen. Names that do not collide are left alone,
    // even when longer than the limit. The comparison is case-sensitive.
    QSet<QString> seen;
    for (QString &name : ANames) {
        for (int k = 2; seen.contains(name); ++k) {
            const QString suffix = QLatin1Char('_') + Num(k);
            const QString base = name.left(std::max<qsizetype>(0, AMaxLength - suffix.size()));
            if (!seen.contains(base + suffix))
                name = base + suffix;
        }
        seen.insert(name);
    }
}

QString Blanks(int ACount)
{
    // Callers pass differences such as FWidth - 4, which can be negative; those give no blanks.
    return QString(std::max(0, ACount), QLatin1Char(' '));
}

// Comments of a NEXUS header must not close early.
QString NexusCommentText(QString AText)
{
    // Both brackets are swapped, so "Set [A]" reads "Set (A)": a closing one would end the
    // comment, and an opening one would start a nested comment.
    AText.replace(QLatin1Char('['), QLatin1Char('(')).replace(QLatin1Char(']'), QLatin1Char(')'));
    return AText;
}

// Turns the chosen sites and used taxa into text lines, or into rows of a workbook, for one
// export. Run settles the layout flags first, then the names, then the header, and last the
// blocks, because each step reads what the earlier ones set. BuildLine is the common source of
// taxon, site-number and label lines: it leaves its result in FBuffer and FBufferSites, which the
// caller must use before the next call. The counters and row list only grow, so an instance serves
// a single run.
class TSeqDataExporter
{
public:
    // ASheet: the workbook of a spreadsheet export (not owned), else nullptr.
    TSeqDataExporter(const TD_InputSeqData &AData, const TSeqExportOptions &AOptions,
                     TExcelWrite *ASheet)
        : D(AData), O(AOptions), VS(AData.ViewState()), FSheet(ASheet)
    {
    }

    // Only the site count needs no workbook; it is checked before anything is made.
    void CheckSites()
    {
        // Leaves FExported filled, which is how Run knows that the check has been made.
        FindExportedSites();
        if (FNoOfExported == 0)
            RaiseErrorMessage(
                ErrorCodeUnexpected,
                QStringLiteral(
                    "Error: There are 0 selected sites in the currently chosen data subset.\r\n"
                    "If there is data then check your export settings for excluding gaps and "
                    "ambiguous data.  This may cause there to be no valid sites."),
                true);
    }

    QStringList Run()
    {
        // FExported is still empty unless CheckSites was called on this instance. Running the scan
        // twice would count the exported sites twice.
        if (FExported.empty())
            CheckSites();
        // A spreadsheet format without a workbook is refused here, before the code below takes a
        // missing FSheet to mean text output.
        if (O.ExportFormat == efText || (O.IsSpreadsheetFormat() && !FSheet))
            throw EVexaError(QStringLiteral("Sequence data can be exported as native, NEXUS, "
                                            "PHYLIP, FASTA or spreadsheet files only."));
        // Must exist before WriteHeader, which writes the key and value rows to sheet index 1; the
        // matrix rows go to index 0.
        if (FSheet)
            FSheet->AddWorksheet(QStringLiteral("Info"));
        // FRows maps an output index to a display row. With rows 0, 2 and 3 used, output index 1
        // is display row 2. FNames and FCut are indexed the same way, by output index and not by
        // display row.
        for (int r = 0; D.DispTaxaList && r < D.DispTaxaList->Count(); ++r)
            if (D.GetDispTaxaUsed(r))
                FRows.push_back(r);
        FLineLength = std::max(1, O.SitesPerLine);
        // Rounds down to whole codons, with one codon as the least: 80 becomes 78, and 2 becomes
        // 3.
        if (O.CodonMode)
            FLineLength = std::max(3, FLineLength / 3 * 3);
        // A starting value only: the tests below can switch interleaving off or on, and
        // FDomainAware has to be worked out after them.
        FInterleaved = O.IsInterleaved;
        // A table is read row by row: it holds each sequence whole on one
        // row, with no blanks among the sites (a workbook wraps only at its
        // last column).
        FGroupColumn =
            FSheet && (VS.DispGroupNames || VS.DispSpeciesNames || VS.DispPopulationNames);
        // A table row holds the name, the group and at most this many sites;
        // longer sequences take the blocked layout.
        const int rowSites = TExcelWrite::MaxRowCells - 1 - (FGroupColumn ? 1 : 0);
        // Applies to CSV and XLSX; the other spreadsheet formats use the blocked layout at any
        // length.
        FOneRowPerTaxon = (Is(efCsv) || Is(efXlsx)) && FNoOfExported <= rowSites;
        // With the line length equal to the number of exported sites, a single BuildLine call
        // takes a whole sequence.
        if (FOneRowPerTaxon) {
            FInterleaved = false;
            FLineLength = std::max(1, FNoOfExported);
        } else if (FSheet) {
            // The grouping blanks of a line take cells too.
            const int group = O.CodonMode ? 3 : 10;
            // Lowers the line length so that sites and grouping blanks fit the row together. With
            // room for 32 cells and groups of 10, 321 / 11 gives 29 sites, which with two blanks
            // between groups take 31 cells.
            FLineLength = std::min(FLineLength, (rowSites * group + 1) / (group + 1));
        }
        // When the sites fall short of one full line there is nothing to interleave, so the
        // sequential layout is used. Native files and workbooks keep the requested layout.
        if (FNoOfExported < FLineLength && O.ExportFormat != efVexa && !FSheet)
            FInterleaved = false;
        // Native output gets its domain lines between blocks, so data that cross a domain border
        // are written as interleaved blocks even if the option asks otherwise.
        if (O.ExportFormat == efVexa && ExportedSitesSpanDomains())
            FInterleaved = true;
        // Sequential NEXUS and PHYLIP allow one row per taxon, so only the
        // native and interleaved layouts break at domains.
        FDomainAware = (FSheet && !FOneRowPerTaxon) || O.ExportFormat == efVexa ||
                       (FInterleaved && O.ExportFormat != efFasta);
        // FASTA and PHYLIP have no way to name an identical symbol, so their
        // readers would take it for a residue.
        FIdentical = VS.UseIdenticalSymbol && O.ExportFormat != efFasta &&
                     O.ExportFormat != efPhylip && !FRows.empty();
        // The width of the largest 1-based site number: a last exported index of 99 is site 100
        // and needs three digits.
        FSiteDigits = int(Num(FLastExported + 1).size());
        // Has to precede WriteHeader, which lists FNames in the taxa block, and WriteBlocks, which
        // aligns the sites by FWidth.
        PrepareNames();
        WriteHeader();
        WriteBlocks();
        // Closes the matrix statement and the block that WriteHeader left open.
        if (O.IsNexus()) {
            Out(QStringLiteral(";"));
            Out(QStringLiteral("end;"));
        }
        return FLines;
    }

private:
    // Tells BuildLine what to gather and what its AIndex means: the output index of the taxon for
    // TaxonLine, the digit position in the site number for DigitLine, and nothing for LabelLine.
    enum TLineKind
    {
        TaxonLine,
        DigitLine,
        LabelLine
    };

    bool Is(TExportFormat AFormat) const { return O.ExportFormat == AFormat; }
    void Out(const QString &ALine) { FLines.append(ALine); }

    // A site has to pass each of the tests. They read attributes already computed, so
    // ExportSequenceData refreshes them before an exporter is used.
    bool PassesSiteChoice(int ASite) const
    {
        if (!D.IsSiteIncluded(ASite))
            return false;
        // Codon positions mean something only while the sites are nucleotides; in the translated
        // view a site is a codon, and the position options are ignored.
        if (O.IsNucData && O.IsCodingData && !D.IsTranslatedView()) {
            if ((O.ExcludeFirstPositions && D.HasSiteAttribute(ASite, saFirstPos)) ||
                (O.ExcludeSecondPositions && D.HasSiteAttribute(ASite, saSecondPos)) ||
                (O.ExcludeThirdPositions && D.HasSiteAttribute(ASite, saThirdPos)) ||
                (O.ExcludeNoncodingSites && D.HasSiteAttribute(ASite, saNonCoding)))
                return false;
        }
        if (O.ExcludeGapSites && D.HasSiteAttribute(ASite, saGap))
            return false;
        if (O.ExcludeMissingSites && D.HasSiteAttribute(ASite, saMissing))
            return false;
        // The two options filter only when they differ. If both are set, or neither is, the
        // highlight is not looked at. With highlighted sites alone wanted, an unhighlighted site
        // gives false != true and is dropped.
        if (O.IncludeHighlightedSites != O.IncludeUnhighlightedSites &&
            VS.IsSiteHighlighted(D, ASite) != O.IncludeHighlightedSites)
            return false;
        return true;
    }

    void FindExportedSites()
    {
        // The flags are reset here but the counters are not, so a second call on the same instance
        // would double FNoOfExported.
        FExported.assign(std::size_t(std::max(0, D.NoOfSites)), false);
        for (int s = 0; s < D.NoOfSites; ++s) {
            if (!PassesSiteChoice(s))
                continue;
            FExported[std::size_t(s)] = true;
            ++FNoOfExported;
            FLastExported = s;
        }
    }

    // Returns the first exported site at or after AFrom, or -1 when none is left. An AFrom at or
    // beyond the end also gives -1, which ends the block loop.
    int NextExported(int AFrom) const
    {
        for (int s = std::max(0, AFrom); s < D.NoOfSites; ++s)
            if (FExported[std::size_t(s)])
                return s;
        return -1;
    }

    // In layouts that do not break at domains, all sites answer nullptr. They then compare as one
    // domain, and neither BuildLine nor WriteBlocks stops at a border.
    TDomainInfo *DomainOf(int ASite) const
    {
        return FDomainAware ? D.GetSiteDomainMark(ASite) : nullptr;
    }

    // Asks the data set directly and not DomainOf, because FDomainAware is not yet set when Run
    // calls this. Sites without a domain count as different from sites with one.
    bool ExportedSitesSpanDomains() const
    {
        const int first = NextExported(0);
        for (int s = first + 1; s < D.NoOfSites; ++s)
            if (FExported[std::size_t(s)] && D.GetSiteDomainMark(s) != D.GetSiteDomainMark(first))
                return true;
        return false;
    }

    QString DecoratedName(int ARow) const
    {
        // An anonymous name carries the display row, not the output index, so unused taxa leave
        // gaps: rows 0 and 2 become TX0 and TX2.
        QString name =
            O.AnonymousNames ? QStringLiteral("TX") + Num(ARow) : D.GetDispTaxaName(ARow);
        const bool native = Is(efVexa);
        // Native files carry group, species and population whatever is displayed; a workbook
        // follows the name columns shown in the explorer; the other text formats get the bare
        // name.
        const QString group =
            native || (FSheet && VS.DispGroupNames) ? D.GetDispTaxaGroupName(ARow) : QString();
        const QString species =
            native || (FSheet && VS.DispSpeciesNames) ? D.GetDispTaxaSpName(ARow) : QString();
        const QString population =
            native || (FSheet && VS.DispPopulationNames) ? D.GetDispTaxaPopName(ARow) : QString();
        // The bars keep each part in its place when an earlier one is empty. Group G alone gives
        // name_{G}, G with species S gives name_{G|S}, and population P alone gives name_{||P}.
        if (!group.isEmpty() || !species.isEmpty() || !population.isEmpty()) {
            name += QStringLiteral("_{") + group;
            if (!species.isEmpty() || !population.isEmpty())
                name += QLatin1Char('|');
            name += species;
            if (!population.isEmpty())
                name += QLatin1Char('|') + population;
            name += QLatin1Char('}');
        }
        // Done last, so blanks inside the group, species and population are replaced as well and
        // the name stays one word.
        return ReplaceBlanks(name, QLatin1Char('_'));
    }

    void PrepareNames()
    {
        QStringList names;
        int longest = 0;
        for (int row : FRows) {
            names.append(DecoratedName(row));
            longest = std::max(longest, int(names.back().size()));
        }
        // Sized before CutNames, which sets entries by index.
        FCut.assign(names.size(), false);
        if (Is(efPhylip)) {
            for (const QString &n : names)
                for (QChar c : n)
                    if (c.unicode() >= 128)
                        throw EVexaError(
                            QStringLiteral(
                                "The taxon name \"%1\" holds letters beyond plain ASCII, which "
                                "PHYLIP readers count differently; choose another format or "
                                "rename the taxon.")
                                .arg(n));
            FWidth = PhylipNameWidth;
            // Sets FCut for the shortened names and numbers the ones that collide after the cut.
            CutNames(names, PhylipNameWidth);
        } else if (O.IsNexus()) {
            // If the longest name is within the limit, nothing is cut here, but equal names are
            // still told apart.
            CutNames(names, std::min(longest, NexusNameLimit));
            FWidth = 0;
            for (QString &n : names) {
                // Replacing characters can make two names equal, as with "A(1" and "A)1", which is
                // why uniqueness is checked again after this loop.
                if (Is(efNexusPaup4))
                    for (QChar &c : n)
                        if (NexusTaxaBlockReplacedChars.contains(c))
                            c = QLatin1Char('_');
            }
            MakeNamesUnique(names, NexusNameLimit);
            // Quoting comes after the names are final, and the width is measured afterwards
            // because quotes add characters to the word.
            for (QString &n : names) {
                n = NexusWord(n);
                FWidth = std::max(FWidth, int(n.size()));
            }
            // The column is now as wide as the longest finished word, so the marks of the earlier
            // cut no longer say anything about padding.
            FCut.assign(names.size(), false);
        } else {
            // These formats keep full names and do not number duplicates. The extra column makes
            // even the longest FASTA name end in a blank.
            FWidth = Is(efFasta) ? longest + 1 : longest;
        }
        FNames = names;
    }

    void CutNames(QStringList &ANames, int AWidth)
    {
        for (qsizetype i = 0; i < ANames.size(); ++i)
            if (ANames[i].size() > AWidth) {
                // The mark goes with names that were too long; a name that MakeNamesUnique
                // renumbers afterwards does not get one.
                ANames[i].truncate(AWidth);
                FCut[std::size_t(i)] = true;
            }
        MakeNamesUnique(ANames, AWidth);
    }

    // A name cut to the width is followed by one blank; a shorter one is padded.
    // A PHYLIP name always ends in a blank: strict readers take the ten
    // columns and skip it, relaxed ones end the name there.
    QString PaddedName(int AIndex) const
    {
        const QString &n = FNames[AIndex];
        // "Homo" in PHYLIP becomes four letters, six blanks and the closing blank, 11 columns in
        // all, which is the indent that WriteBlocks gives to rows without a name.
        if (FCut[std::size_t(AIndex)] || Is(efPhylip))
            return n + Blanks(FWidth - int(n.size())) + QLatin1Char(' ');
        return n + Blanks(FWidth - int(n.size()));
    }

    QString FormatLine() const
    {
        QString line = QStringLiteral("format missing=") + QLatin1Char(D.MissSym) +
                       QStringLiteral(" gap=") + QLatin1Char(D.GapSym) +
                       QStringLiteral(" matchchar=") + QLatin1Char(D.IdenSym) +
                       (O.IsNucData ? QStringLiteral(" datatype=nucleotide")
                                    : QStringLiteral(" datatype=protein"));
        // Follows the layout settled by Run and not the option itself, so the statement agrees
        // with the matrix that is written.
        if (FInterleaved)
            line += QStringLiteral(" interleave=yes");
        return QStringLiteral("   ") + line + QLatin1Char(';');
    }

    void WriteHeader()
    {
        // Both counts describe the exported selection: used taxa and sites that passed the
        // choices, not the size of the whole data set.
        const QString n = Num(qsizetype(FRows.size()));
        const QString s = Num(FNoOfExported);
        switch (O.ExportFormat) {
        case efVexa: {
            Out(QStringLiteral("#VEXA"));
            Out(QStringLiteral("!Title ") + O.Title + QLatin1Char(';'));
            if (!O.Description.isEmpty())
                Out(QStringLiteral("!Description ") + O.Description + QLatin1Char(';'));
            Out(QStringLiteral("!Format"));
            QString type = O.IsNucData ? QStringLiteral("   DataType=Nucleotide")
                                       : QStringLiteral("   DataType=Protein");
            // The code table is named only in codon mode; blanks in its name become underscores so
            // that the value stays one word.
            if (O.CodonMode)
                type += QStringLiteral(" CodeTable=") +
                        ReplaceBlanks(D.CodeTableName, QLatin1Char('_'));
            Out(type);
            Out(QStringLiteral("   NSeqs=") + n + QStringLiteral(" NSites=") + s);
            Out(QStringLiteral("   Identical=") + QLatin1Char(D.IdenSym) +
                QStringLiteral(" Missing=") + QLatin1Char(D.MissSym) + QStringLiteral(" Indel=") +
                QLatin1Char(D.GapSym) + QLatin1Char(';'));
            Out(QString());
            break;
        }
        case efNexusPaup4:
        case efNexusPaup3:
            Out(QStringLiteral("#NEXUS"));
            Out(QStringLiteral("[ Title ") + NexusCommentText(O.Title) + QLatin1Char(']'));
            if (!O.Description.isEmpty())
                Out(QStringLiteral("[Description ") + NexusCommentText(O.Description) +
                    QLatin1Char(']'));
            // This dialect puts both counts in a single data block. The other one lists the taxa
            // in a block of their own, so its characters block gives only nchar.
            if (Is(efNexusPaup3)) {
                Out(QStringLiteral("begin data;"));
                Out(QStringLiteral("   dimensions ntax=") + n + QStringLiteral(" nchar=") + s +
                    QLatin1Char(';'));
            } else {
                Out(QStringLiteral("begin taxa;"));
                Out(QStringLiteral("   dimensions ntax= ") + n + QLatin1Char(';'));
                Out(QStringLiteral("   taxlabels"));
                // The labels come from the same list, in the same order, as the names of the
                // matrix rows, so the two agree exactly.
                for (const QString &name : FNames)
                    Out(QStringLiteral("      ") + name);
                Out(QStringLiteral(";"));
                Out(QStringLiteral("end;"));
                Out(QStringLiteral("begin characters;"));
                Out(QStringLiteral("   dimensions nchar= ") + s + QLatin1Char(';'));
            }
            Out(FormatLine());
            Out(QStringLiteral("   matrix"));
            break;
        case efPhylip:
            Out(n + QLatin1Char(' ') + s);
            break;
        default:
            if (FSheet)
                WriteInfoSheet();
            break;
        }
    }

    void WriteInfoSheet()
    {
        // The index of the sheet that Run adds; the matrix sheet is index 0.
        constexpr int info = 1;
        FSheet->WriteKeyValueRow(QStringLiteral("Title"), O.Title, info);
        if (!O.Description.isEmpty())
            FSheet->WriteKeyValueRow(QStringLiteral("Description"), O.Description, info);
        FSheet->Add(QStringLiteral("Format"));
        FSheet->WriteLine(info);
        FSheet->WriteKeyValueRow(
            QStringLiteral("DataType"),
            O.IsNucData ? QStringLiteral("Nucleotide") : QStringLiteral("Protein"), info);
        if (O.CodonMode)
            FSheet->WriteKeyValueRow(QStringLiteral("CodeTable"), D.CodeTableName, info);
        FSheet->WriteKeyValueRow(QStringLiteral("Number Taxa"), int(FRows.size()), info);
        FSheet->WriteKeyValueRow(QStringLiteral("Number Sites"), FNoOfExported, info);
        FSheet->WriteKeyValueRow(QStringLiteral("Identical"), QString(QLatin1Char(D.IdenSym)),
                                 info);
        FSheet->WriteKeyValueRow(QStringLiteral("Missing"), QString(QLatin1Char(D.MissSym)), info);
        FSheet->WriteKeyValueRow(QStringLiteral("Indel"), QString(QLatin1Char(D.GapSym)), info);
    }

    TColorWord CellColor(int ASite, char AChar) const
    {
        // While a highlight is shown it replaces the residue colours: highlighted sites get the
        // highlight colour and the others stay uncoloured.
        const bool highlightShown = VS.HighlightBit != saNone;
        if (highlightShown && VS.IsSiteHighlighted(D, ASite))
            return TColorWord(VS.HighlightColor);
        if (VS.ColorCells && !highlightShown)
            return O.IsNucData ? NucleotideBackColor(QLatin1Char(AChar))
                               : AminoAcidBackColor(QLatin1Char(AChar));
        return ExcelNoColor;
    }

    // One row of the matrix sheet: the name (or label) cell, the group cell
    // when name columns are shown, then a cell per gathered character.
    void SheetRow(const QString &AFirstCell, const QString &AGroupCell, bool AColours)
    {
        // An empty name still takes a cell, so the sites of continuation rows stay in the same
        // columns as those of named rows.
        if (AFirstCell.isEmpty())
            FSheet->AddBlank();
        else
            FSheet->Add(AFirstCell);
        if (FGroupColumn) {
            if (AGroupCell.isEmpty())
                FSheet->AddBlank();
            else
                FSheet->Add(AGroupCell);
        }
        // FBuffer and FBufferSites run in parallel, one entry per cell. A site of -1 marks a
        // grouping blank, which is written as an empty cell.
        for (qsizetype i = 0; i < FBuffer.size(); ++i) {
            const int site = FBufferSites[std::size_t(i)];
            if (site < 0)
                FSheet->AddBlank();
            else
                FSheet->Add(QString(QLatin1Char(FBuffer[i])), ExcelNoColor,
                            AColours ? CellColor(site, FBuffer[i]) : ExcelNoColor);
        }
        FSheet->WriteLine(0);
    }

    // Writes what the last BuildLine call gathered, so that call must have been made for the same
    // AIndex. Continuation rows pass false and leave the name and group cells empty.
    void TaxonSheetRow(int AIndex, bool AWithName)
    {
        const int row = FRows[std::size_t(AIndex)];
        SheetRow(AWithName ? FNames[AIndex] : QString(),
                 AWithName ? D.GetDispTaxaGroupName(row) : QString(), true);
    }

    // The domain line wrapped as the format shows it; nothing in formats without domain lines.
    void OutDomainLine(const QString &ALine)
    {
        if (Is(efVexa))
            Out(ALine);
        else if (O.IsNexus())
            Out(QLatin1Char('[') + ALine + QLatin1Char(']'));
    }

    QString DomainStartCell(const TDomainInfo &ADomain) const
    {
        QString cell = QStringLiteral("Domain: ") + ADomain.Name + QStringLiteral("  ");
        if (!ADomain.GeneName.isEmpty())
            cell += QStringLiteral("Gene: ") + ADomain.GeneName + QStringLiteral("  ");
        // CodonStart is printed one higher than stored, so a stored 0 appears as 1.
        if (ADomain.IsCoding && O.CodonMode)
            cell += QStringLiteral("Coding Codon Start: ") + Num(ADomain.CodonStart + 1);
        return cell;
    }

    QString DomainStartLine(const TDomainInfo &ADomain) const
    {
        // A coding domain "cyt b" of gene G with a stored codon start of 0 gives "!Domain=cyt_b
        // Gene=G property=Coding CodonStart=1;".
        QString line = QStringLiteral("!Domain=") + ReplaceBlanks(ADomain.Name, QLatin1Char('_'));
        if (!ADomain.GeneName.isEmpty())
            line += QStringLiteral(" Gene=") + ADomain.GeneName;
        // A native file keeps what is coding, or it reopens as non-coding data.
        if (ADomain.IsCoding && (O.CodonMode || Is(efVexa)))
            line += QStringLiteral(" property=Coding CodonStart=") + Num(ADomain.CodonStart + 1);
        return line + QLatin1Char(';');
    }

    char TaxonChar(int AIndex, int ASite) const
    {
        const char c = D.GetDispTaxaSequence(FRows[std::size_t(AIndex)])[ASite];
        // The first exported taxon is the reference of the others and so is written in full.
        if (!FIdentical || AIndex == 0)
            return c;
        const char r = D.GetDispTaxaSequence(FRows[0])[ASite];
        const auto up = [](char x) { return std::toupper(static_cast<unsigned char>(x)); };
        // The comparison is exact, so "a" under "A" is written as it is. A gap or missing symbol
        // in the reference is not abbreviated either: a gap under a gap stays a gap symbol.
        if (up(r) != up(D.GapSym) && up(r) != up(D.MissSym) && r == c)
            return D.IdenSym;
        return c;
    }

    // Gathers one line from AStart into FBuffer; returns the site after the
    // last one taken and sets ALast to that site.
    int BuildLine(int AStart, TLineKind AKind, int AIndex, int &ALast)
    {
        FBuffer.clear();
        FBufferSites.clear();
        const int first = NextExported(AStart);
        ALast = first;
        // Returning the site count makes the caller's next search for an exported site come back
        // empty.
        if (first < 0)
            return D.NoOfSites;
        const TDomainInfo *domain = DomainOf(first);
        // PHYLIP readers differ on blanks among the sites: none there.
        const bool thirdPosBlanks =
            O.CodonMode && !O.IsNexus() && !Is(efPhylip) && !FOneRowPerTaxon;
        // Zero switches counted groups off. Only native files and blocked workbooks use them, with
        // the size WriteBlocks sets for the current block.
        const int group = FOneRowPerTaxon ? 0 : (Is(efVexa) || FSheet) ? FGroupSize : 0;
        int taken = 0;
        int inGroup = 0;
        int s = first;
        // The limit counts exported sites, not characters. A line of 80 sites in groups of 10
        // holds 87 characters once the last blank is removed.
        for (; s < D.NoOfSites && taken < FLineLength; ++s) {
            if (!FExported[std::size_t(s)])
                continue;
            // The site that opens another domain is not taken; it is returned as the start of a
            // later line.
            if (DomainOf(s) != domain)
                break;
            char c;
            if (AKind == LabelLine)
                c = char(D.GetDispSiteLabel(s).toLatin1());
            else if (AKind == DigitLine)
                c = char(IntToStrWidth(s + 1, FSiteDigits)[AIndex].toLatin1());
            else
                c = TaxonChar(AIndex, s);
            FBuffer.append(c);
            FBufferSites.push_back(s);
            ALast = s;
            ++taken;
            ++inGroup;
            // Both rules reset the group count, so a site that meets both is followed by one blank
            // and not two.
            if ((thirdPosBlanks && D.HasSiteAttribute(s, saThirdPos)) ||
                (group > 0 && inGroup == group)) {
                FBuffer.append(' ');
                FBufferSites.push_back(-1);
                inGroup = 0;
            }
        }
        // Blank labels or digits at the end go as well as grouping blanks. The two buffers shrink
        // together, as SheetRow relies on their equal length.
        while (FBuffer.endsWith(' ')) {
            FBuffer.chop(1);
            FBufferSites.pop_back();
        }
        return s;
    }

    QString BufferText() const { return QString::fromLatin1(FBuffer); }

    void WriteSiteNumberHeader(int ABlockStart)
    {
        // Puts the digits above the sites. The opening bracket takes one column, as does the blank
        // after a NEXUS name; a native row also has its "#", hence one column more.
        const int indent = O.IsNexus() ? FWidth : FWidth + 1;
        for (int k = 0; k < FSiteDigits; ++k) {
            int last = 0;
            BuildLine(ABlockStart, DigitLine, k, last);
            const QString line = Blanks(indent) + BufferText();
            // A digit position that is blank for the whole block gets no line.
            if (TrimBlanks(line).isEmpty())
                continue;
            if (FSheet)
                SheetRow(QString(), QString(), false);
            else
                Out(QLatin1Char('[') + line + QLatin1Char(']'));
        }
    }

    // ADone is a site position, not a number of taxa; the percentage is measured against all sites
    // of the data set and capped at 100. A stop request leaves through an exception, and as text
    // lines are saved only after Run returns, no text file has been written by then.
    void ReportProgress(std::int64_t ADone)
    {
        if (!D.OnProgress)
            return;
        const int percent =
            int(std::min<std::int64_t>(100, ADone * 100 / std::max(1, D.NoOfSites)));
        if (D.OnProgress(percent, ExportStatus))
            throw EVexaError(QStringLiteral("Aborting sequence data export"));
    }

    void WriteBlocks()
    {
        // Room for a blank after each site, so gathering a line need not reallocate.
        FBuffer.reserve(std::size_t(D.NoOfSites) * 2 + 1);
        TDomainInfo *open = nullptr;
        const QString prefix = Is(efVexa)    ? QStringLiteral("#")
                               : Is(efFasta) ? QStringLiteral(">")
                                             : QString();
        bool firstBlock = true;
        // A block starts at an exported site. Interleaved, it holds one line per taxon; otherwise
        // it holds all the sites of the current domain for one taxon after another.
        for (int b = NextExported(0); b >= 0;) {
            TDomainInfo *domain = DomainOf(b);
            // An end line is written when the sites leave a domain for unmarked ones. Where one
            // domain directly follows another, the new start line is all that is written.
            if (!domain && open) {
                const QString name = ReplaceBlanks(open->Name, QLatin1Char('_'));
                if (FSheet) {
                    FSheet->Add(QStringLiteral("domain"));
                    FSheet->Add(name);
                    FSheet->Add(QStringLiteral("Property"));
                    FSheet->Add(QStringLiteral("domainend"));
                    FSheet->WriteLine(0);
                }
                OutDomainLine(QStringLiteral("!domain=") + name +
                              QStringLiteral(" property=domainend;"));
                open = nullptr;
            }
            // PHYLIP readers take no empty line between the counts and the first row.
            if (FSheet) {
                if (!FOneRowPerTaxon)
                    FSheet->IncRow(0);
            } else if (!Is(efFasta) && !(Is(efPhylip) && firstBlock))
                Out(QString());
            // Long domains take several interleaved blocks; comparing with the open domain keeps
            // the start line to the first of them.
            if (domain && domain != open) {
                open = domain;
                OutDomainLine(DomainStartLine(*domain));
                if (FSheet)
                    FSheet->WriteFirstColumnCell(DomainStartCell(*domain), 0);
            }
            // Must be set before any BuildLine call of this block, including the site-number
            // header, or the columns would be grouped differently.
            FGroupSize = domain && domain->IsCoding && O.CodonMode ? 3 : 10;
            int next = b;
            const int rows = int(FRows.size());
            for (int k = 0; k < rows; ++k) {
                if (k == 0 && O.SiteNumbersForEachSite && FInterleaved && !Is(efPhylip))
                    WriteSiteNumberHeader(b);
                QString line = prefix;
                // Later blocks name no taxon; their sites stand under the first block's.
                if (FInterleaved && Is(efPhylip) && !firstBlock)
                    line += Blanks(PhylipNameWidth + 1);
                else
                    line += PaddedName(k);
                int last = b;
                if (FInterleaved) {
                    if (Is(efVexa) || O.IsNexus())
                        line += QLatin1Char(' ');
                    // Where a line stops depends on the sites and not on the letters, so all taxa
                    // of the block return the same next site.
                    next = BuildLine(b, TaxonLine, k, last);
                    if (FSheet) {
                        TaxonSheetRow(k, true);
                        ReportProgress(next);
                        continue;
                    }
                    line += BufferText();
                    // The 1-based number of the last site on this line, taken from BuildLine
                    // because excluded sites can lie between it and the next one.
                    if (O.SiteNumbersAtLineEnd && !Is(efPhylip))
                        line += QStringLiteral(" [") + IntToStrWidth(last + 1, FSiteDigits) +
                                QLatin1Char(']');
                    Out(line);
                    continue;
                }
                // Sequential PHYLIP readers expect the first sites on the name's line.
                const bool sitesOnNameLine = Is(efPhylip);
                // In the other sequential text formats the name has a line to itself and the sites
                // follow below.
                if (!sitesOnNameLine && !FSheet)
                    Out(line);
                int s = b;
                do {
                    s = BuildLine(s, TaxonLine, k, last);
                    if (FSheet) {
                        // The text in line doubles as a first-pass flag: it is cleared after the
                        // first row, so later rows of the same taxon come out without a name.
                        TaxonSheetRow(k, !line.isEmpty());
                        line.clear();
                    } else if (sitesOnNameLine && !line.isEmpty()) {
                        Out(line + BufferText());
                        line.clear();
                    } else if (sitesOnNameLine) {
                        // Under the name's sites: readers that take the first
                        // ten columns of a line as a name find none here.
                        Out(Blanks(PhylipNameWidth + 1) + BufferText());
                    } else {
                        Out(BufferText());
                    }
                } while (NextExported(s) >= 0 && DomainOf(NextExported(s)) == domain);
                next = s;
                // Spreads the block's sites over its taxa, since each taxon passes over the same
                // sites: with b = 0, next = 900 and three taxa it reports 300, 600 and 900.
                ReportProgress(b + std::int64_t(next - b) * (k + 1) / std::max(1, rows));
            }
            if (FInterleaved)
                ReportProgress(next);
            if ((Is(efVexa) || FSheet) && D.NoOfLabels() > 0) {
                int last = 0;
                // Built with the same start and grouping as the taxon lines. "!Label" has six
                // characters, so with FWidth - 4 blanks the labels begin after FWidth + 2 columns,
                // just as the sites do after "#", the name and a blank.
                BuildLine(b, LabelLine, 0, last);
                if (FSheet)
                    SheetRow(QStringLiteral("!Label"), QString(), false);
                else
                    Out(QStringLiteral("!Label") + Blanks(FWidth - 4) + BufferText() +
                        QLatin1Char(';'));
            }
            firstBlock = false;
            b = NextExported(next);
        }
    }

    // The data set and options are held by reference and must outlive the exporter.
    const TD_InputSeqData &D;
    const TSeqExportOptions &O;
    const TVS_SeqDataExplorer &VS;
    // Indexed by 0-based site of the current view, with one flag per site.
    std::vector<bool> FExported;
    int FNoOfExported = 0;
    int FLastExported = -1;
    std::vector<int> FRows;
    QStringList FNames;
    // Whether a name was shortened to the column width; PaddedName then adds a separating blank.
    std::vector<bool> FCut;
    // The name column without the "#" or ">" prefix and without the blank that follows the name.
    int FWidth = 0;
    int FLineLength = 80;
    int FGroupSize = 10;
    int FSiteDigits = 1;
    bool FInterleaved = false;
    bool FOneRowPerTaxon = false;
    bool FDomainAware = false;
    bool FIdentical = false;
    bool FGroupColumn = false;
    TExcelWrite *FSheet;
    QByteArray FBuffer;
    std::vector<int> FBufferSites; // the site of each buffered character, -1 for a grouping blank
    QStringList FLines;
};

} // namespace

bool TD_InputSeqData::ExportSequenceData(const TSeqExportOptions &AOptions,
                                         const QString &AFileName, QStringList &ALines,
                                         TExcelWrite *AWriter)
{
    ALines.clear();
    // The gap and missing-data choices read the summary members.
    if (!SiteAttrs.empty())
        UpdateSiteAttributes();
    // Text is gathered completely before the file is written, so a failed check or a stopped
    // export raises its error without touching AFileName.
    if (!AOptions.IsSpreadsheetFormat()) {
        const QStringList lines = TSeqDataExporter(*this, AOptions, nullptr).Run();
        WriteTextFileLines(AFileName, lines);
        return QFileInfo::exists(AFileName);
    }
    std::unique_ptr<TExcelWrite> own;
    // Serves the site check alone, so that an empty selection is reported before a workbook is
    // created or the caller's one is changed. The export below uses a fresh instance, which scans
    // the sites again.
    TSeqDataExporter check(*this, AOptions, nullptr);
    check.CheckSites();
    if (!AWriter) {
        own = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Sequence Data"));
        // own keeps a workbook made here alive until the function returns; one passed in stays
        // with the caller.
        AWriter = own.get();
    }
    AWriter->SetIsSpreadsheetOutput(true);
    TSeqDataExporter(*this, AOptions, AWriter).Run();
    // The rows then remain in AWriter, no file is saved, and AFileName is not used.
    if (!AOptions.SaveWorkbookInExport)
        return true;
    // Only spreadsheet formats get this far, so what is left after the three tests is written as
    // CSV.
    const TOutputFileKind kind = AOptions.ExportFormat == efXls    ? ofkXls
                                 : AOptions.ExportFormat == efXlsx ? ofkXlsx
                                 : AOptions.ExportFormat == efOds  ? ofkOds
                                                                   : ofkCsv;
    return AWriter->SaveFile(AFileName, kind, true);
}

// Appends to ALines without clearing it. The taxon count comes from ASequences, and names are
// matched to sequences by index.
void WriteSequencesAsNexus(QStringList &ALines, const QStringList &ANames,
                           const std::vector<const char *> &ASequences, int ANoOfSites,
                           char AGapSymbol, char AMissingSymbol)
{
    const auto quoted = [&ANames](int ARow) {
        // An index beyond the name list gives an empty name, written as two quotes, and not an
        // error.
        QString name = ANames.value(ARow);
        name.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + name + QLatin1Char('\'');
    };
    const int count = int(ASequences.size());
    const QString indent8(8, QLatin1Char(' '));
    const QString indent16(16, QLatin1Char(' '));
    ALines << QStringLiteral("#NEXUS") << QString() << QStringLiteral("BEGIN TAXA;")
           << indent8 + QStringLiteral("DIMENSIONS NTAX=") + Num(count) + QLatin1Char(';')
           << indent8 + QStringLiteral("TAXLABELS");
    QString labels = indent16;
    for (int j = 0; j < count; ++j)
        labels += quoted(j) + QLatin1Char(' ');
    ALines << labels << QStringLiteral(";") << QStringLiteral("END;") << QString();
    ALines << QStringLiteral("BEGIN CHARACTERS;")
           << indent8 + QStringLiteral("DIMENSIONS NCHAR=") + Num(ANoOfSites) + QLatin1Char(';')
           << indent8 + QStringLiteral("FORMAT") << indent16 + QStringLiteral("DATATYPE=DNA")
           << indent16 + QStringLiteral("GAP=") + QLatin1Char(AGapSymbol)
           << indent16 + QStringLiteral("MISSING=") + QLatin1Char(AMissingSymbol)
           << indent8 + QLatin1Char(';') << QString() << QStringLiteral("MATRIX");
    for (int j = 0; j < count; ++j) {
        const char *seq = ASequences[std::size_t(j)];
        // Reads at most ANoOfSites characters and stops earlier at a terminating zero, so the text
        // need not be terminated at that length. A null pointer gives a row with a name and no
        // sites.
        const qsizetype n =
            seq ? qsizetype(qstrnlen(seq, std::size_t(std::max(0, ANoOfSites)))) : 0;
        ALines << QStringLiteral("      ") + quoted(j) + QLatin1Char(' ') +
                      QString::fromLatin1(seq, n);
    }
    ALines << indent8 + QLatin1Char(';') << QStringLiteral("END;");
}

void TD_InputSeqData::WriteSequencesAsNexus(QStringList &ALines,
                                            const std::vector<const char *> &ASequences,
                                            int ANoOfSites) const
{
    // Sequence j is given the name of display row j, so the caller must pass the sequences in
    // display order from row 0 without skipping any. The call below needs its "::", because this
    // method hides the free function of the same name.
    QStringList names;
    for (int j = 0; j < int(ASequences.size()); ++j)
        names << GetDispTaxaName(j);
    ::WriteSequencesAsNexus(ALines, names, ASequences, ANoOfSites, GapSym, MissSym);
}
