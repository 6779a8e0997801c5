/*
 * Exports the ancestral states that parsimony infers at each node for each site, as aligned text
 * or as a workbook. Export first has the state sets computed and turned into letters in a table
 * indexed by node, then by site; the text and workbook builders both read that table, so it has to
 * be filled before either runs. Header item i supplies the index, label and descendants for row i
 * of the table, which means both must list the nodes in the same order.
 */
#include "results/ParsimonyAncestralStatesExporter.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/ResidueCodes.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "results/AncStatesExportHeader.h"
#include "treesearch/ComputeParsimInfo.h"

#include <QFileInfo>

#include <algorithm>

namespace {

constexpr TColorWord SiteColor = 0xFFFF99;

int DigitCount(int AValue)
{
    return int(QString::number(AValue).size());
}

// A descendant field as a number when it reads as one, else its text ("-").
QVariant DescendantCell(const QString &AText)
{
    // Numbers go into the sheet as numeric cells: "12" becomes the integer 12, while "-" fails the
    // conversion and stays text.
    bool ok = false;
    const int value = AText.toInt(&ok);
    return ok ? QVariant(value) : QVariant(AText);
}

} // namespace

// Each of the four low bits stands for one letter, in the order A, T, C, G. A set of 5 has bits 0
// and 2 and reads "AC"; 15 reads "ATCG"; 255 or more reads "?".
QString NucStatesText(std::int32_t ASet)
{
    if (ASet >= 255)
        return QStringLiteral("?");
    QString text;
    const char letters[] = "ATCG";
    for (int b = 0; b < 4; ++b)
        if (ASet & (1 << b))
            text += QLatin1Char(letters[b]);
    return text;
}

QString AminoStatesText(std::int32_t ASet)
{
    // Masking first means that further bits set beside the full amino acid code do not prevent the
    // "?".
    if ((ASet & AminoAcidAllBitCode) == AminoAcidAllBitCode)
        return QStringLiteral("?");
    QString text;
    for (int b = 0; b < 20; ++b)
        if (ASet & (1 << b))
            text += QLatin1Char(AminoAcidLetters[b]);
    return text;
}

int AncStatesIndexWidth(int ANoOfNodes)
{
    // Keeps at least four blanks after the largest index, with a minimum width of 9: 1234 and
    // 12345 nodes both give 9, and 123456 gives 10.
    const int digits = DigitCount(ANoOfNodes);
    return digits < 5 ? 9 : digits + 4;
}

TParsimonyAncestralStatesExporter::TParsimonyAncestralStatesExporter(
    TComputeParsimInfo *AParsimInfo, TAncStatesExportHeader *AHeader, int ANoOfTaxa, int ANoOfNodes)
    : FParsimInfo(AParsimInfo), FHeader(AHeader), FNoOfTaxa(ANoOfTaxa), FNoOfNodes(ANoOfNodes),
      FWorkbook(std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Ancestral States")))
{
}

TParsimonyAncestralStatesExporter::~TParsimonyAncestralStatesExporter() = default;

int TParsimonyAncestralStatesExporter::NoOfSites() const
{
    return FParsimInfo ? FParsimInfo->NoOfSites : 0;
}

void TParsimonyAncestralStatesExporter::ComputeStates()
{
    if (!FParsimInfo || !FHeader)
        throw EVexaError(QStringLiteral("There is no tree to export ancestral states for."));
    const int sites = NoOfSites();
    // Clamping at zero matters because a negative count cast to size_t would ask for an enormous
    // table. The assignment also discards the states of an earlier run.
    FStates.assign(size_t(std::max(FNoOfNodes, 0)),
                   std::vector<QString>(size_t(std::max(sites, 0))));
    std::vector<std::int32_t> sets;
    const bool nuc = FParsimInfo->IsNuc();
    for (int s = 0; s < sites; ++s) {
        FParsimInfo->ComputeSiteAncStates(s, sets);
        // A shorter result would be read past its end in the loop below. A longer one is accepted,
        // and only the first FNoOfNodes sets are used.
        if (int(sets.size()) < FNoOfNodes)
            throw EVexaError(
                QStringLiteral("The tree does not match the ancestral states computed for it."));
        for (int k = 0; k < FNoOfNodes; ++k) {
            const std::int32_t set = sets[size_t(k)];
            // A site with no usable state at all (only gaps) leaves the sets
            // empty: nothing is known there, which reads as every state.
            FStates[size_t(k)][size_t(s)] =
                set == 0 ? QStringLiteral("?") : (nuc ? NucStatesText(set) : AminoStatesText(set));
        }
    }
}

int TParsimonyAncestralStatesExporter::WidestState() const
{
    // Starts from the digits of the highest site number because the site numbers head the same
    // columns. With 1200 sites and no state longer than "AC" the result is 4, and BuildText makes
    // the columns 8 wide.
    int widest = DigitCount(NoOfSites());
    for (const auto &node : FStates)
        for (const QString &state : node)
            widest = std::max(widest, int(state.size()));
    return widest;
}

void TParsimonyAncestralStatesExporter::BuildText()
{
    const int indexWidth = AncStatesIndexWidth(FNoOfNodes);
    const int desWidth = indexWidth;
    int labelWidth = 0;
    for (int i = 0; i < FHeader->Count(); ++i)
        labelWidth = std::max(labelWidth, int(FHeader->Items(i)->Label.size()));
    labelWidth += 4;
    const int siteWidth = WidestState() + 4;
    const int sites = NoOfSites();

    FLines.clear();
    FLines << QStringLiteral("Ancestral States For All Sites")
           << QStringLiteral("Filename: ") + QFileInfo(DataFileName).fileName()
           << QStringLiteral("No of Taxa: ") + QString::number(FNoOfTaxa)
           << QStringLiteral("No of Sites: ") + QString::number(sites) << QStringLiteral(" ");
    QString header = PadRight(QStringLiteral("Index"), indexWidth) +
                     PadRight(QStringLiteral("Label"), labelWidth) +
                     PadRight(QStringLiteral("Des_1"), desWidth) +
                     PadRight(QStringLiteral("Des_2"), desWidth);
    for (int s = 1; s <= sites; ++s)
        header += PadRight(QString::number(s), siteWidth);
    FLines << header;
    FHeader->UnderscoreLabels();
    for (int i = 0; i < FHeader->Count(); ++i) {
        const TAncStatesExportHeaderElement &e = *FHeader->Items(i);
        QString line = PadRight(QString::number(e.Index), indexWidth) +
                       PadRight(e.Label, labelWidth) + PadRight(e.Des1, desWidth) +
                       PadRight(e.Des2, desWidth);
        // Header items beyond the computed nodes still get their line, only without states.
        if (i < int(FStates.size()))
            for (const QString &state : FStates[size_t(i)])
                line += PadRight(state, siteWidth);
        FLines << line;
    }
    FLines << QStringLiteral(" ");
}

void TParsimonyAncestralStatesExporter::BuildWorkbook()
{
    TExcelWrite &book = *FWorkbook;
    book.SetIsSpreadsheetOutput(true);
    const int sites = NoOfSites();
    // The first block is the widest one, so its number of sites sets how far the two merged
    // heading rows reach. The clamps below keep the right column from falling before the left one
    // when there are no sites.
    const int b = std::min(sites, SitesPerBlock);
    // Columns A..D hold the node fields; the sites start at column E (4).
    constexpr int FirstSiteCol = 4;

    book.Add(QStringLiteral("Inferred Ancestral States"));
    book.WriteLine(0, 'A');
    book.MergeCells(TExcelRect{0, 0, std::max(b - 1, 0), 0}, 1, 5);
    book.BoldCells(TExcelRect{0, 0, std::max(b - 1, 0), 0});

    for (int i = 0; i < 4; ++i)
        book.AddBlank();
    book.Add(QStringLiteral("Site No."));
    book.WriteLine(0, 'A');
    book.MergeCells(TExcelRect{FirstSiteCol, 1, FirstSiteCol + std::max(b - 1, 0), 1}, 1, 5);

    // Splits the sites into blocks stacked down the sheet, each repeating the node columns. If a
    // block held 10 sites, 25 sites would give the ranges 0 to 9, 10 to 19 and 20 to 24, the last
    // ending at column 8.
    for (int first = 0; first < sites; first += SitesPerBlock) {
        const int last = std::min(first + SitesPerBlock, sites) - 1;
        const int lastCol = FirstSiteCol + last - first;
        const int headerRow = book.GetCurrentRow(0) - 1;
        for (const char *name : {"Index", "Label", "Des 1", "Des 2"})
            book.Add(QString::fromLatin1(name));
        for (int s = first; s <= last; ++s)
            book.Add(s + 1, ExcelNoColor, SiteColor);
        book.WriteLine(0, 'A');
        const TExcelRect headerCells{0, headerRow, lastCol, headerRow};
        book.DrawBorders(headerCells, ExcelBlack, 2, 0);
        book.DrawBorders(headerCells, ExcelBlack, 3, 0);
        book.AlignCells(headerCells, 1, 5, 0);

        for (int i = 0; i < FHeader->Count(); ++i) {
            const TAncStatesExportHeaderElement &e = *FHeader->Items(i);
            book.Add(e.Index);
            book.Add(e.Label);
            book.Add(DescendantCell(e.Des1));
            book.Add(DescendantCell(e.Des2));
            for (int s = first; s <= last; ++s)
                book.Add(i < int(FStates.size()) ? FStates[size_t(i)][size_t(s)] : QString());
            book.WriteLine(0, 'A');
        }
        // The current row counts from 1 and already points past the last node, hence minus 2. With
        // the header at row 2 and three nodes, it stands at 7 and the last node row is 5. Without
        // nodes the result equals headerRow and the alignment is skipped.
        const int lastNodeRow = book.GetCurrentRow(0) - 2;
        if (lastNodeRow > headerRow)
            book.AlignCells(TExcelRect{FirstSiteCol, headerRow + 1, lastCol, lastNodeRow}, 1, 5, 0);
        book.DrawBorders(TExcelRect{3, headerRow, 3, std::max(lastNodeRow, headerRow)}, ExcelBlack,
                         1, 0);
        book.IncRow(0);
    }
}

bool TParsimonyAncestralStatesExporter::Export(TExportType AExportType, const QString &AFileName)
{
    // The upper bound relies on EXOdsFile being the highest valid value of the enumeration, so a
    // new export type placed after it is refused until this test changes.
    if (AExportType == EXNone || AExportType == EXNoChoice || AExportType == EXFasta ||
        AExportType > EXOdsFile)
        throw EVexaError(QStringLiteral("Invalid export type for ancestral states"));
    ComputeStates();
    if (AExportType == EXTextDisplay) {
        BuildText();
        // The opener is optional; without one the lines are still built and the export counts as
        // done.
        if (OpenStringsInTextEditor)
            OpenStringsInTextEditor(FLines, QStringLiteral("Ancestral States"));
        return true;
    }
    if (AExportType == EXTextFile) {
        BuildText();
        try {
            WriteTextFileLines(AFileName, FLines);
        } catch (const EVexaError &) {
            // For a text file a failed write is reported as false, whereas an error while saving
            // the workbook reaches the caller as an exception.
            return false;
        }
        return QFileInfo::exists(AFileName);
    }
    BuildWorkbook();
    const TOutputFileKind kind = ExportTypeToOutputFileType(AExportType);
    // A write error raises with the writer's own message.
    FWorkbook->SaveFile(AFileName, kind, true);
    // The existence check and the opener need the name actually written, which the file kind can
    // make different from AFileName.
    const QString saved = TExcelWrite::FileNameForKind(AFileName, kind);
    if (!QFileInfo::exists(saved))
        return false;
    if (IsSpreadsheetDisplayExport(AExportType) && OpenDocument)
        OpenDocument(saved);
    return true;
}
