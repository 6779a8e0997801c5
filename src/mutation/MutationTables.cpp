/*
 * Supplies the texts, alignments and cell kinds of the predictions table, the gene list and the
 * detail view of one record, and builds the predictions workbook. Columns and detail rows are
 * addressed by number, and a number outside a table gives an empty text or a default instead of
 * failing. The workbook takes each field through CellText, WithNaString and SpreadsheetValue in
 * that order. Search and filtering know nothing of records; they read cells through the callbacks
 * of TTableTexts and share one comparison.
 */
#include "mutation/MutationTables.h"

#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace {

// One entry per column number, so the order of the table below must match the cases of CellText.
// The headers can't serve as keys: "Ruxo" names both column 7, the prediction, and column 13, the
// impact.
struct TPredictionColumn
{
    const char *Header;
    TCellAlignment Alignment;
    TSpreadsheetCell Kind;
};

using A = TCellAlignment;
using K = TSpreadsheetCell;

// The score columns keep the cell kinds users' sheets were built on:
// Ruxo, SIFT and Blosum 62 impacts are text, the others numbers.
const TPredictionColumn PredictionColumns[PredictionColumnCount] = {
    {"", A::Centre, K::None},
    {"rsID", A::Right, K::IntegerIfPossible},
    {"Peptide ID", A::Left, K::NumberIfPossible},
    {"mRNA ID", A::Left, K::IntegerIfPossible},
    {"Reference (AA)", A::Centre, K::IntegerIfPossible},
    {"Mutant (AA)", A::Centre, K::NumberIfPossible},
    {"Consensus", A::Left, K::NumberIfPossible},
    {"Ruxo", A::Left, K::NumberIfPossible},
    {"Ruxo P-value", A::Centre, K::NumberIfPossible},
    {"Polyphen-2 Original", A::Left, K::NumberIfPossible},
    {"Polyphen-2 Balanced", A::Left, K::NumberIfPossible},
    {"SIFT Original", A::Left, K::Text},
    {"SIFT Balanced", A::Left, K::NumberIfPossible},
    {"Ruxo", A::Right, K::Text},
    {"Polyphen-2", A::Right, K::NumberIfPossible},
    {"SIFT", A::Right, K::Text},
    {"Grantham Distance", A::Right, K::NumberIfPossible},
    {"Blosum 62", A::Right, K::Text},
};

bool ValidColumn(int AColumn)
{
    return AColumn >= 0 && AColumn < PredictionColumnCount;
}

QString ReplacedExtension(const QString &AChosen, const QString &AExtension)
{
    return ReplacedFileExtension(AChosen, AExtension);
}

// A line of the detail view. Value receives the record and the number of decimals, which only the
// score rows use.
struct TDetailRow
{
    const char *Label;
    std::function<QString(const TMutationDiagnosis &, int)> Value; // empty for a section
};

QString Score(double AValue, int APrecision)
{
    return FormatScore(AValue, APrecision);
}

// Built on the first call and kept until the program ends, so the pointers DetailRowAt hands out
// stay valid. The length must stay equal to DetailRowCount: DetailRowAt checks against that
// constant, not the vector's size, so a removed row would let it read past the end and an added
// one would never be shown.
const std::vector<TDetailRow> &DetailRows()
{
    using D = const TMutationDiagnosis &;
    static const std::vector<TDetailRow> rows = {
        {"Mutations", {}},
        {"  rsID", [](D d, int) { return d.RsId; }},
        {"  Peptide ID", [](D d, int) { return d.PeptideId; }},
        {"  mRNA Accession", [](D d, int) { return d.MrnaAccession; }},
        {"  Reference (AA)", [](D d, int) { return d.ReferenceAA; }},
        {"  Mutant (AA)", [](D d, int) { return d.MutantAA; }},
        {"Predictions", {}},
        {" Consensus", [](D d, int) { return d.Consensus; }},
        {" Ruxo", [](D d, int) { return d.RuxoPrediction; }},
        {" Ruxo P-value", [](D d, int) { return FormatPValue(d.RuxoPValue); }},
        {" PolyPhen-2", [](D d, int) { return d.PolyPhen2Original; }},
        {" PolyPhen-2 Balanced", [](D d, int) { return d.PolyPhen2Balanced; }},
        {" SIFT", [](D d, int) { return d.SiftOriginal; }},
        {" SIFT Balanced", [](D d, int) { return d.SiftBalanced; }},
        {"Impact", {}},
        {"  Ruxo", [](D d, int p) { return Score(d.RuxoImpact, p); }},
        {"  PolyPhen-2", [](D d, int p) { return Score(d.PolyPhen2Impact, p); }},
        {"  SIFT", [](D d, int p) { return Score(d.SiftImpact, p); }},
        {"  Grantham Distance", [](D d, int p) { return Score(d.GranthamDistance, p); }},
        {"  Blosum 62", [](D d, int p) { return Score(d.Blosum62, p); }},
        {"Evolutionary Features", {}},
        {"  Substitution Rate", [](D d, int p) { return Score(d.SubstitutionRate, p); }},
        {"  Position Time Span", [](D d, int p) { return Score(d.PositionTimeSpan, p); }},
        {"  Mutation Time Span", [](D d, int p) { return Score(d.MutationTimeSpan, p); }},
        {"Coordinate Info", {}},
        {"  Chromosome", [](D d, int) { return d.Chromosome; }},
        {"  Chromosome Position", [](D d, int) { return FormatCount(d.ChromosomePosition); }},
        {"  Strand", [](D d, int) { return d.Strand; }},
        {"  Nucleotide Position", [](D d, int) { return FormatCount(d.NucleotidePosition); }},
        {"  AA Position", [](D d, int) { return FormatCount(d.AaPosition); }},
        {"  Wild Nucleotide", [](D d, int) { return d.WildNucleotide; }},
        {"  Mutant Nucleotide", [](D d, int) { return d.MutantNucleotide; }},
    };
    return rows;
}

// Rows count from 1: row 10 reads index 9, " Ruxo P-value", while 0 and 33 give null.
const TDetailRow *DetailRowAt(int ARow)
{
    return ARow >= 1 && ARow <= DetailRowCount ? &DetailRows()[size_t(ARow - 1)] : nullptr;
}

} // namespace

QString ColumnHeader(int AColumn)
{
    return ValidColumn(AColumn) ? QString::fromLatin1(PredictionColumns[AColumn].Header)
                                : QString();
}

// Column 0 and unknown columns give an empty text. Only columns 13 to 17 use APrecision; the
// p-value in column 8 has a format of its own.
QString CellText(const TMutationDiagnosis &ADiagnosis, int AColumn, int APrecision)
{
    const TMutationDiagnosis &d = ADiagnosis;
    switch (AColumn) {
    case 1:
        return d.RsId;
    case 2:
        return d.PeptideId;
    case 3:
        return d.MrnaAccession;
    case 4:
        return d.ReferenceAA;
    case 5:
        return d.MutantAA;
    case 6:
        return d.Consensus;
    case 7:
        return d.RuxoPrediction;
    case 8:
        return FormatPValue(d.RuxoPValue);
    case 9:
        return d.PolyPhen2Original;
    case 10:
        return d.PolyPhen2Balanced;
    case 11:
        return d.SiftOriginal;
    case 12:
        return d.SiftBalanced;
    case 13:
        return FormatScore(d.RuxoImpact, APrecision);
    case 14:
        return FormatScore(d.PolyPhen2Impact, APrecision);
    case 15:
        return FormatScore(d.SiftImpact, APrecision);
    case 16:
        return FormatScore(d.GranthamDistance, APrecision);
    case 17:
        return FormatScore(d.Blosum62, APrecision);
    default:
        return QString();
    }
}

TCellAlignment ColumnAlignment(int AColumn)
{
    return ValidColumn(AColumn) ? PredictionColumns[AColumn].Alignment : TCellAlignment::Left;
}

TSpreadsheetCell ColumnCellKind(int AColumn)
{
    return ValidColumn(AColumn) ? PredictionColumns[AColumn].Kind : TSpreadsheetCell::None;
}

// Blanks are trimmed for the parse only, and a text that fails it is returned unchanged. An
// integer cell makes "0042" the number 42 but keeps "rs12" as text, and also "3000000000", which
// overflows int. The kinds None and Text skip parsing.
QVariant SpreadsheetValue(const QString &ACellText, TSpreadsheetCell AKind)
{
    bool ok = false;
    if (AKind == TSpreadsheetCell::IntegerIfPossible) {
        const int value = ACellText.trimmed().toInt(&ok);
        if (ok)
            return QVariant(value);
    } else if (AKind == TSpreadsheetCell::NumberIfPossible) {
        const double value = ACellText.trimmed().toDouble(&ok);
        if (ok)
            return QVariant(value);
    }
    return QVariant(ACellText);
}

QString GeneColumnHeader(int AColumn)
{
    switch (AColumn) {
    case 0:
        return QStringLiteral("Gene Name");
    case 1:
        return QStringLiteral("Peptide ID");
    case 2:
        return QStringLiteral("Gene Product");
    default:
        return QString();
    }
}

// The link column shows the same words in every row, whatever the entry holds.
QString GeneCellText(const TGeneEntry &AEntry, int AColumn)
{
    switch (AColumn) {
    case 0:
        return AEntry.GeneName;
    case 1:
        return AEntry.Npid;
    case 2:
        return AEntry.Product;
    case GeneLinkColumn:
        return QStringLiteral("Diagnose Variant");
    default:
        return QString();
    }
}

// The whole text must equal "NA" in this letter case, so "NA12" passes unchanged. A text field
// that the reply itself filled with "NA" is replaced too, not just a number marked missing.
QString WithNaString(const QString &ACellText, const QString &ANaString)
{
    return ACellText == QLatin1String(MissingValueText) ? ANaString : ACellText;
}

namespace {

bool CellHolds(const TTableTexts &ATable, int ARow, int AColumn, const QString &AKeyword)
{
    return ATable.Text(ARow, AColumn).contains(AKeyword, Qt::CaseInsensitive);
}

} // namespace

TTableCell FindNextCell(const TTableTexts &ATable, TTableCell AFrom, const QString &AKeyword)
{
    const QString keyword = AKeyword.trimmed();
    const int width = ATable.Columns - ATable.FirstColumn;
    if (keyword.isEmpty() || ATable.Rows <= 0 || width <= 0)
        return {};
    // Cells numbered row by row; the search starts after AFrom and ends on
    // it. No cell starts before the first one, a column left of the
    // searched ones before its row.
    const long long cells = (long long)ATable.Rows * width;
    // With 3 rows, FirstColumn 1 and Columns 5, width is 4 and there are 12 cells. From row 1,
    // column 2 the start is 1 * 4 + 1 = 5, so cell 6 (row 1, column 3) is tested first and cell 5
    // last. A row past the end counts as the last row.
    long long at = AFrom.Row < 0 ? cells - 1
                                 : (long long)std::clamp(AFrom.Row, 0, ATable.Rows - 1) * width +
                                       std::clamp(AFrom.Column - ATable.FirstColumn, -1, width - 1);
    // Row 0 with a column left of the searched ones gives -1; adding cells first turns that into
    // the last cell, so the next step lands on cell 0.
    at = (at + cells) % cells;
    for (long long step = 0; step < cells; ++step) {
        at = (at + 1) % cells;
        const int row = int(at / width), column = ATable.FirstColumn + int(at % width);
        if ((!ATable.Hidden || !ATable.Hidden(row)) && CellHolds(ATable, row, column, keyword))
            return {row, column};
    }
    return {};
}

// Hidden isn't consulted, so a row already hidden is judged by its texts alone.
bool RowPassesFilter(const TTableTexts &ATable, int ARow, const QString &AFilter)
{
    const QString filter = AFilter.trimmed();
    if (filter.isEmpty())
        return true;
    for (int column = ATable.FirstColumn; column < ATable.Columns; ++column)
        if (CellHolds(ATable, ARow, column, filter))
            return true;
    return false;
}

// Every pointer in ADiagnoses must be set, as the records are read without a test. An empty list
// gives just the header row, and the division by count is then never reached.
std::unique_ptr<TExcelWrite>
BuildPredictionsWorkbook(QObject *AOwner, const TDiagnosisList &ADiagnoses, int APrecision,
                         const std::function<void(int)> &AProgress, const QString &ANaString)
{
    auto writer = std::make_unique<TExcelWrite>(AOwner, QStringLiteral("Vexa_MD Data"));
    writer->SetIsSpreadsheetOutput(true);
    for (int column = 1; column < PredictionColumnCount; ++column)
        writer->Add(ColumnHeader(column));
    writer->WriteLine(0, 'A');
    if (AProgress)
        AProgress(1);
    const size_t count = ADiagnoses.size();
    for (size_t i = 0; i < count; ++i) {
        // The "NA" text is swapped before the cell kind is applied, so a replacement of "0"
        // becomes a numeric zero in a number column, and an empty one leaves the cell blank.
        for (int column = 1; column < PredictionColumnCount; ++column) {
            const QString text =
                WithNaString(CellText(*ADiagnoses[i], column, APrecision), ANaString);
            // An empty field still takes its column.
            if (text.isEmpty())
                writer->AddBlank();
            else
                writer->Add(SpreadsheetValue(text, ColumnCellKind(column)));
        }
        writer->WriteLine(0, 'A');
        if (AProgress)
            AProgress(int(i * 100 / count));
    }
    return writer;
}

QString CsvExportFileName(const QString &AChosen)
{
    return ReplacedExtension(AChosen, QStringLiteral(".csv"));
}

QString SpreadsheetExportFileName(const QString &AChosen)
{
    return ReplacedExtension(AChosen, QStringLiteral(".xls"));
}

QString DetailRowLabel(int ARow)
{
    const TDetailRow *row = DetailRowAt(ARow);
    return row ? QString::fromLatin1(row->Label) : QString();
}

// A section is recognised by its empty Value, so a data row added without a function would turn
// into a heading. A row out of range is no section.
bool IsDetailSectionRow(int ARow)
{
    const TDetailRow *row = DetailRowAt(ARow);
    return row && !row->Value;
}

// Calling an empty Value would throw, hence the test before the call.
QString DetailRowValue(const TMutationDiagnosis &ADiagnosis, int ARow, int APrecision)
{
    const TDetailRow *row = DetailRowAt(ARow);
    return row && row->Value ? row->Value(ADiagnosis, APrecision) : QString();
}
