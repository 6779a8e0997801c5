#pragma once

#include "foundation/FileKinds.h"
#include "foundation/ResidueColors.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class TPleaseWait;
class TWorkbook;

// White: a colour argument that sets nothing.
inline constexpr TColorWord ExcelNoColor = 0xFFFFFF;
inline constexpr TColorWord ExcelBlack = 0x000000;

// A block of cells: Left and Right are 0-based columns, Top and Bottom 0-based rows.
struct TExcelRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// The writer through which tabular results become text, CSV, XLSX, XLS or ODS.
// A caller fills a row buffer cell by cell, writes it as the next row of a
// sheet, formats ranges, and finally saves the workbook or takes it as text.
// While spreadsheet output is off every cell and format operation does nothing
// and succeeds, so that a report can build its text lines alone at no cost.
class TExcelWrite
{
public:
    // The cells of a row of an .xls sheet; .xlsx and .ods rows and CSV take
    // up to MaxWideRowCells.
    static constexpr int MaxRowCells = 256;
    static constexpr int MaxWideRowCells = 16384;
    static constexpr int MaxSheets = 201;

    TExcelWrite(QObject *AOwner, const QString &ASheetName);
    ~TExcelWrite();
    TExcelWrite(const TExcelWrite &) = delete;
    TExcelWrite &operator=(const TExcelWrite &) = delete;

    void SetIsSpreadsheetOutput(bool AValue) { FIsSpreadsheetOutput = AValue; }
    bool IsSpreadsheetOutput() const { return FIsSpreadsheetOutput; }
    void SetAutoFit(bool AValue) { FAutoFit = AValue; }

    // ---- Row buffer -------------------------------------------------------
    // The value is an integer, a floating-point number or a string. A value
    // whose text is empty is not stored. A cell beyond MaxWideRowCells raises
    // EVexaError; saving as .xls refuses rows beyond MaxRowCells.
    bool Add(const QVariant &AValue, TColorWord AFontColor = ExcelNoColor,
             TColorWord ABackColor = ExcelNoColor, std::uint8_t ARotation = 0);
    // Also counts ADecimals + 2 toward the column's width.
    bool AddP(const QVariant &AValue, int ADecimals, TColorWord AFontColor = ExcelNoColor,
              TColorWord ABackColor = ExcelNoColor);
    bool AddBlank(TColorWord AFontColor = ExcelNoColor);
    void RestartRow() { FCells.clear(); }
    // The number of buffered cells.
    int BufferedCellCount() const { return int(FCells.size()); }

    // Writes the buffer as the next row of ASheet, its first cell in column
    // AStartColumn ("A".."Z", either case). A non-empty ANumberFormat makes
    // numbers fixed-decimal (when it contains "0.0", with its length - 2
    // decimals) or general. AMergeRow merges the row so a title spans the table.
    void WriteLine(int ASheet = 0, char AStartColumn = 'A',
                   const QString &ANumberFormat = QString(), bool AMergeRow = false);
    void WriteKeyValueRow(const QVariant &AKey, const QVariant &AValue, int ASheet = 0,
                          char AStartColumn = 'A');
    void WriteFirstColumnCell(const QVariant &AValue, int ASheet = 0,
                              const QString &ANumberFormat = QString(),
                              TColorWord AFontColor = ExcelNoColor);
    void IncRow(int ASheet = 0);
    // The sheet's 1-based row counter.
    int GetCurrentRow(int ASheet = 0) const;
    void LastCellPosition(TExcelRect &ACell, int ASheet = 0) const;

    // ---- Sheets and formatting (rows and columns 0-based) ----------------
    void AddWorksheet(const QString &AName);
    void BoldCells(const TExcelRect &ARect);
    // Horizontal: 1 centre, 3 left, 4 right, 5 default. Vertical: 0 top,
    // 1 centre, 2 bottom, 5 default. Other codes leave the alignment as it is.
    void AlignCells(const TExcelRect &ARect, std::uint8_t AHorzAlign, std::uint8_t AVertAlign,
                    int ASheet = 0);
    void MergeCells(const TExcelRect &ARect, std::uint8_t AHorzAlign, std::uint8_t AVertAlign);
    // ASide 0 left, 1 right, 2 top, 3 bottom, 4 all four.
    void DrawBorders(const TExcelRect &ARect, TColorWord AColor, std::uint8_t ASide,
                     int ASheet = 0);
    void WrapTextInRow(int ASheet, int ARow, int ACount);
    // Fixed widths in characters; column fitting leaves them alone.
    void SetColumnWidth(int ASheet, int ACol, int AWidth);
    void SetColumnWidths(int AFirstCol, int ALastCol, int AWidth, int ASheet = 0);
    void SetFontSize(int ASheet, int ARow, int ACol, int ASize);
    void SetBackgroundColor(int ASheet, int ARow, int ACol, TColorWord AColor);

    // ---- Output ------------------------------------------------------------
    // Saves in the format of the kind (xlsx, xls, ods, csv; text is saved
    // tab-delimited) under AFileName with the kind's extension. The file is
    // written beside the target and renamed over it when complete. On failure
    // it raises EVexaError when AShowProgress is set, else returns false and
    // leaves the message in LastError().
    bool SaveFile(const QString &AFileName, TOutputFileKind AFileKind, bool AShowProgress);
    const QString &LastError() const { return FLastError; }
    // The name SaveFile writes to: AFileName with the kind's extension.
    static QString FileNameForKind(const QString &AFileName, TOutputFileKind AFileKind);

    // The first sheet as comma-separated and as tab-separated text.
    void GetCsvText(QString &AText) const;
    void GetTabDelimitedText(QString &AText) const;
    QStringList SaveToCsvList() const;

    const TWorkbook &Workbook() const { return *FBook; }
    // The widest text counted for a 0-based column so far (shared by all sheets).
    int WidestText(int ACol) const;
    // The width the sheet's column gets when saved, or -1.
    double ColumnWidth(int ASheet, int ACol) const;

private:
    struct TBufferedCell
    {
        QVariant Value;
        TColorWord FontColor = ExcelNoColor;
        TColorWord BackColor = ExcelNoColor;
        std::uint8_t Rotation = 0;
        int Decimals = -1;
        int CountedWidth = 0; // what the cell's value text counts toward the width
    };
    struct TSheetState
    {
        int Row = 1;
        // Per column, grown as columns are used; -1 for no width.
        std::vector<double> Widths;
        std::vector<bool> Fixed;
        void Grow(int AColumns)
        {
            if (int(Widths.size()) < AColumns) {
                Widths.resize(size_t(AColumns), -1.0);
                Fixed.resize(size_t(AColumns), false);
            }
        }
    };

    bool Store(const QVariant &AValue, TColorWord AFontColor, TColorWord ABackColor,
               std::uint8_t ARotation, int ADecimals, bool AKeepEmpty);
    void EnsureSheet(int ASheet);
    void GrowWidest(int ACol, int ALength);
    void UpdateSheetWidths(int ASheet);
    void ApplyColumnWidths();
    void WriteWorkbookFile(const QString &AFileName, TOutputFileKind AFormat) const;
    template <typename F> void ForEachCell(int ASheet, const TExcelRect &ARect, F AChange);

    std::unique_ptr<TWorkbook> FBook;
    std::vector<TSheetState> FSheets;
    std::vector<TBufferedCell> FCells;
    std::vector<int> FWidest;
    bool FIsSpreadsheetOutput = false;
    bool FAutoFit = true;
    TOutputFileKind FSaveFormat = ofkXlsx;
    QString FLastError;
    QObject *FOwner;
};

// ---- Free routines around result files -----------------------------------

// ".xlsx" 0, ".xls" 1, ".ods" 2, ".csv" 3, ".txt"/".text" 4, ".vex" 5,
// ".fas"/".fasta"/".fst"/".fa" 6, ignoring case; anything else 8.
TOutputFileKind OutputFileKindFromName(const QString &AExtension);

// The desktop program registered for opening files with AExtension (".xlsx"),
// or empty when there is none.
void GetAssociatedProgram(QString &AProgram, const QString &AExtension);
bool HasAssociatedProgram(const QString &AExtension);

// How the program asks the user for a file to save a result in: the window
// layer installs one; AFileName is proposed and receives the choice (empty
// when cancelled). Without one, no file is chosen.
using TResultFileChooser =
    std::function<bool(QString &AFileName, const QString &ADefaultExt, const QString &AFilter)>;
void SetResultFileChooser(TResultFileChooser AChooser);

// A file name for a displayed result: a fresh "VEXA-result<n>" file in the
// temporary folder when a program is registered for the export's extension,
// otherwise the user's choice; empty when cancelled.
void ResultFileNameForDisplay(QString &AFileName, TExportType AExportType);
void ResultFileNameForOutputType(QString &AFileName, TOutputFileKind AFileKind);
// The export type that ResultFileNameForOutputType uses for a file kind.
TExportType ExportTypeForOutputFileKind(TOutputFileKind AFileKind);

// Opens the file with the program associated with it; a failure is shown as
// a message, never raised.
void OpenDocumentFile(const QString &AFileName);
