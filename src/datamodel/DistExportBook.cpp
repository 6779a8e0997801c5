/*
 * Handles the spreadsheet side of a distance export, while the text forms pass through unchanged.
 * NewDistExportBook supplies the workbook, CheckDistExportRowFits rejects a matrix that is too
 * wide, and FinishDistExport turns the filled book into lines or a saved file. All three test
 * IsSpreadsheetFormat, so a caller can run the same steps for either kind of format.
 */
#include "datamodel/DistExportBook.h"

#include "datamodel/InputDistData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"

#include <QRegularExpression>

std::unique_ptr<TExcelWrite> NewDistExportBook(const TDistExportOptions &AOptions,
                                               const QString &ASheet)
{
    if (!AOptions.IsSpreadsheetFormat())
        return nullptr;
    auto book = std::make_unique<TExcelWrite>(nullptr, ASheet);
    book->SetIsSpreadsheetOutput(true);
    return book;
}

void CheckDistExportRowFits(const TDistExportOptions &AOptions, long long ACells)
{
    if (!AOptions.IsSpreadsheetFormat())
        return;
    // Only the .xls format has the short row.
    const bool xls = AOptions.OutputFormat == ofkXls;
    // A row of exactly this many cells still passes.
    const int most = xls ? TExcelWrite::MaxRowCells : TExcelWrite::MaxWideRowCells;
    if (ACells > most)
        RaiseErrorMessage(
            ErrorCodeNone,
            QStringLiteral("A%1 row holds at most %2 cells, and this matrix needs %3 "
                           "in a row. Export it as a list of pairs, or as %4.")
                .arg(xls ? QStringLiteral("n .xls") : QStringLiteral(" spreadsheet"))
                .arg(most)
                .arg(ACells)
                .arg(xls ? QStringLiteral(".xlsx, .ods, CSV or text") : QStringLiteral("text")),
            true);
}

QStringList FinishDistExport(TExcelWrite *ABook, const TDistExportOptions &AOptions,
                             const QStringList &ALines)
{
    if (!AOptions.IsSpreadsheetFormat() || !ABook)
        return ALines;
    if (AOptions.OutputFormat == ofkCsv) {
        QString text;
        ABook->GetCsvText(text);
        // Text that ends in a line break splits into one entry too many: two lines, each with its
        // break, give three entries, the last one empty. Only that one is dropped, so blank lines
        // before it stay.
        QStringList lines = text.split(QRegularExpression(QStringLiteral("\r?\n")));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // CSV has returned by now, so only the formats saved to disk need a file name.
    if (AOptions.FileName.trimmed().isEmpty())
        throw EVexaError(QStringLiteral("No file name was given for the export."), ErrorCodeNone);
    // The cast carries the number over, so both enumerations must number these formats alike.
    ABook->SaveFile(AOptions.FileName, TOutputFileKind(AOptions.OutputFormat), true);
    return {};
}
