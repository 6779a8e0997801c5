/*
 * Writes two result tables to spreadsheet or CSV files and opens the saved file where the export
 * type calls for it. The kind picks the path: the model-selection table is a finished workbook
 * that has to be handed over first, while the pattern workbook is built afresh on each export from
 * the stored rows, data type and caption. Both paths save through one helper, whose empty result
 * means that no file name was chosen and ends the export quietly. Opening goes through replaceable
 * function members, so the owner decides how a file is shown.
 */
#include "results/MatrixExport.h"

#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "foundation/WorkbookModel.h"

namespace {

constexpr TColorWord DisclaimerColor = ColorWordFromRgb(0x646464);

// Saves ABook in the format of AExportType under AFileName, or under the name
// chosen for ANameType when it is empty. The saved file's name, or empty when
// no name was chosen; a failure raises.
QString SaveWorkbook(TExcelWrite &ABook, TExportType AExportType, const QString &AFileName,
                     TExportType ANameType)
{
    QString fileName = AFileName;
    if (fileName.isEmpty())
        ResultFileNameForDisplay(fileName, ANameType);
    if (fileName.isEmpty())
        return QString();
    const TOutputFileKind kind = ExportTypeToOutputFileType(AExportType);
    ABook.SaveFile(fileName, kind, true);
    // Callers open this name rather than the requested one, because the name on disk depends on
    // the file kind.
    return TExcelWrite::FileNameForKind(fileName, kind);
}

} // namespace

TMatrixExport::TMatrixExport()
    : HasXlsProgram([] { return HasAssociatedProgram(QStringLiteral(".xls")); }),
      OpenDocument([](const QString &AFile) { OpenDocumentFile(AFile); })
{
}

// Defined here, where TExcelWrite is a complete type: the header only declares it, and the
// unique_ptr member cannot destroy an incomplete type.
TMatrixExport::~TMatrixExport() = default;

// The data type is kept once for the whole matrix, so the last call decides between four and
// twenty states. Rows never set stay at zero.
void TMatrixExport::SetPatternRow(const TPatternRow &AValues, int ARow, const QString &ADataType)
{
    if (ARow < 0 || ARow >= int(FPattern.size()))
        throw EVexaError(QStringLiteral("Substitution pattern row %1 is out of range").arg(ARow));
    FPattern[size_t(ARow)] = AValues;
    FDataType = ADataType;
}

void TMatrixExport::SetCaption(const QStringList &ALines)
{
    // The pointer stays null until a caption is set, and that is what PatternWorkbook tests:
    // without a caption the workbook gets no "Caption" sheet.
    FCaptionLines = std::make_unique<QStringList>(ALines);
}

void TMatrixExport::SetWorkbook(std::unique_ptr<TExcelWrite> AWorkbook)
{
    FWorkbook = std::move(AWorkbook);
}

// The order of the letters is also the index order of the pattern: for DNA, row 0 and column 0 are
// A, row 2 is C. Changing it would relabel the values.
QString TMatrixExport::States() const
{
    return FDataType == u"DNA" ? QStringLiteral("ATCG") : QStringLiteral("ARNDCQEGHILKMFPSTWYV");
}

bool TMatrixExport::IsSpreadsheetType(TExportType AExportType)
{
    switch (AExportType) {
    case EXXlsDisplay:
    case EXXlsFile:
    case EXXlsxDisplay:
    case EXXlsxFile:
    case EXOdsDisplay:
    case EXOdsFile:
        return true;
    default:
        return false;
    }
}

void TMatrixExport::Export(std::uint8_t AKind, TExportType AExportType, const QString &AFileName)
{
    if (AKind == ModelSelectionKind)
        ExportModelSelection(AExportType, AFileName);
    else if (AKind == PatternKind)
        ExportPattern(AExportType, AFileName);
}

void TMatrixExport::ExportModelSelection(TExportType AExportType, const QString &AFileName)
{
    ExportTable(AExportType, QStringLiteral("Model Selection Data"), AFileName);
}

void TMatrixExport::ExportTable(TExportType AExportType, const QString &ATitle,
                                const QString &AFileName)
{
    if (!FWorkbook)
        throw EVexaError(QStringLiteral("There is no ") + ATitle +
                         QStringLiteral(" table to export."));
    const QString saved = SaveWorkbook(*FWorkbook, AExportType, AFileName, AExportType);
    if (saved.isEmpty())
        return;
    // Returning after opening a spreadsheet keeps a second opener from running on the same file. A
    // spreadsheet type with no associated program is still saved, just not shown.
    if (FWorkbook->IsSpreadsheetOutput() && HasXlsProgram() &&
        IsSpreadsheetDisplayExport(AExportType)) {
        OpenDocument(saved);
        return;
    }
    if (AExportType == EXCsvDisplay)
        (OpenInTextEditor ? OpenInTextEditor : OpenDocument)(saved);
}

void TMatrixExport::WriteCaptionSheet(TExcelWrite &ABook, const QStringList &ALines)
{
    ABook.AddWorksheet(QStringLiteral("Caption"));
    // The sheet just added is the last one, and sheet indexes start at 0.
    const int sheet = ABook.Workbook().SheetCount() - 1;
    for (const QString &line : ALines) {
        // Taken before WriteLine moves on to the next row, since the wrapping and font calls below
        // need the zero-based row of this line.
        const int row = ABook.GetCurrentRow(sheet) - 1;
        const bool disclaimer = line.startsWith(QStringLiteral("Disclaimer:"));
        ABook.Add(line, disclaimer ? DisclaimerColor : ExcelNoColor);
        if (line.isEmpty())
            ABook.AddBlank();
        ABook.WriteLine(sheet, 'A');
        ABook.WrapTextInRow(sheet, row, 1);
        if (disclaimer)
            ABook.SetFontSize(sheet, row, 0, 8);
    }
    ABook.SetColumnWidth(sheet, 0, LongestStringLength(ALines));
}

std::unique_ptr<TExcelWrite> TMatrixExport::PatternWorkbook() const
{
    auto book = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Data Matrix"));
    book->SetIsSpreadsheetOutput(true);
    const QString states = States();
    const int n = int(states.size());
    book->Add(QStringLiteral("From\\To"));
    for (const QChar c : states)
        book->Add(QString(c));
    book->WriteLine(0, 'A');
    for (int r = 0; r < n; ++r) {
        book->Add(QString(states[r]));
        for (int c = 0; c < n; ++c) {
            // A state does not change into itself, so the diagonal holds a dash. Elsewhere the
            // fraction becomes a percentage: 0.1234567 is written as 12.3457.
            if (c == r)
                book->Add(QStringLiteral("-"));
            else
                book->Add(RoundToDecimals(FPattern[size_t(r)][size_t(c)] * 100.0, 4));
        }
        book->WriteLine(0, 'A', QStringLiteral("0.0000"));
    }
    // Index 0 is the heading row or column and the states take 1 to n, so n is the last index: DNA
    // fills 0 to 4 both ways.
    book->AlignCells(TExcelRect{0, 0, n, n}, 1, 5, 0);
    book->DrawBorders(TExcelRect{0, 0, n, 0}, ExcelBlack, 3, 0);
    book->DrawBorders(TExcelRect{0, 0, 0, n}, ExcelBlack, 1, 0);
    if (FCaptionLines)
        WriteCaptionSheet(*book, *FCaptionLines);
    return book;
}

void TMatrixExport::ExportPattern(TExportType AExportType, const QString &AFileName)
{
    const std::unique_ptr<TExcelWrite> book = PatternWorkbook();
    const QString saved = SaveWorkbook(*book, AExportType, AFileName, EXNoChoice);
    if (saved.isEmpty())
        return;
    if (IsSpreadsheetType(AExportType)) {
        if (HasXlsProgram())
            OpenDocument(saved);
        return;
    }
    book->SaveFile(saved, ofkCsv, true);
}
