#pragma once

#include "foundation/FileKinds.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TExcelWrite;

// The spreadsheet and CSV export of two result pages: the substitution-pattern
// matrix (built here from the pattern rows) and the model-selection table (a
// workbook the presenter hands over). Lives as long as the page's window;
// every export reads it without changing it. GUI thread only.
class TMatrixExport
{
public:
    static constexpr std::uint8_t ModelSelectionKind = 0;
    static constexpr std::uint8_t PatternKind = 1;
    using TPatternRow = std::array<double, 20>;

    TMatrixExport();
    ~TMatrixExport();
    TMatrixExport(const TMatrixExport &) = delete;
    TMatrixExport &operator=(const TMatrixExport &) = delete;

    // Row ARow (0..19) of the pattern, as fractions; ADataType "DNA" (exactly)
    // selects the four nucleotide states, anything else the twenty amino acids.
    void SetPatternRow(const TPatternRow &AValues, int ARow, const QString &ADataType);
    void SetCaption(const QStringList &ALines);
    // The finished model-selection workbook; owned from now on.
    void SetWorkbook(std::unique_ptr<TExcelWrite> AWorkbook);

    // Kind 0 model selection, 1 pattern; other kinds write nothing. A file that
    // cannot be written raises EVexaError and leaves no partial file behind.
    void Export(std::uint8_t AKind, TExportType AExportType, const QString &AFileName);
    void ExportModelSelection(TExportType AExportType, const QString &AFileName);
    void ExportTable(TExportType AExportType, const QString &ATitle, const QString &AFileName);
    void ExportPattern(TExportType AExportType, const QString &AFileName);
    static bool IsSpreadsheetType(TExportType AExportType);

    // Adds the sheet "Caption" to ABook holding ALines, one a row in column A
    // with word wrap, a "Disclaimer:" line in small grey type.
    static void WriteCaptionSheet(TExcelWrite &ABook, const QStringList &ALines);

    // The pattern's workbook as ExportPattern writes it.
    std::unique_ptr<TExcelWrite> PatternWorkbook() const;
    QString States() const;

    // How files are opened; the defaults ask the desktop. The browser window
    // sets the text-editor opener; without one a CSV is opened like any file.
    std::function<bool()> HasXlsProgram;
    std::function<void(const QString &)> OpenDocument;
    std::function<void(const QString &)> OpenInTextEditor;

private:
    std::array<TPatternRow, 20> FPattern{};
    QString FDataType;
    std::unique_ptr<QStringList> FCaptionLines;
    std::unique_ptr<TExcelWrite> FWorkbook;
};
