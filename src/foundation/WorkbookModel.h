#pragma once

#include "foundation/ResidueColors.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// The in-memory workbook that the tabular writer fills and the format writers
// (XLSX, ODS, XLS, CSV) read. Cells are small records; texts and styles are
// pooled, so a large table costs a few words per cell.

// A colour word (0x00BBGGRR) that means "not set"; white is never applied.
inline constexpr TColorWord WorkbookNoColor = 0xFFFFFF;

enum TCellHorzAlign : std::uint8_t
{
    chaDefault = 0,
    chaLeft,
    chaCenter,
    chaRight
};
enum TCellVertAlign : std::uint8_t
{
    cvaDefault = 0,
    cvaTop,
    cvaCenter,
    cvaBottom
};
// Text rotation codes: 90 turns counter-clockwise, 180 clockwise, 255 stacks the letters.
enum TCellRotation : std::uint8_t
{
    crNone = 0,
    crCounterClockwise = 90,
    crClockwise = 180,
    crStacked = 255
};

enum TCellBorderSide : std::uint8_t
{
    cbsLeft = 0,
    cbsRight = 1,
    cbsTop = 2,
    cbsBottom = 3
};

struct TCellStyle
{
    TColorWord FontColor = WorkbookNoColor;
    TColorWord BackColor = WorkbookNoColor;
    bool Bold = false;
    bool Wrap = false;
    std::uint8_t FontSize = 0; // points; 0 the default size
    TCellHorzAlign HorzAlign = chaDefault;
    TCellVertAlign VertAlign = cvaDefault;
    std::uint8_t Rotation = crNone;
    std::uint8_t BorderMask = 0; // bit (1 << TCellBorderSide) for each thin border
    TColorWord BorderColor[4] = {0, 0, 0, 0};
    // Decimals of a fixed number format, or -1 for the general format.
    std::int8_t Decimals = -1;

    bool operator==(const TCellStyle &AOther) const;
    bool IsDefault() const { return *this == TCellStyle(); }
};

enum TWorkbookCellKind : std::uint8_t
{
    wckEmpty = 0,
    wckNumber,
    wckText
};

struct TWorkbookCell
{
    double Number = 0.0;
    std::uint32_t Text = 0;  // index into the sheet's text pool
    std::uint16_t Style = 0; // index into the workbook's style table; 0 the default style
    TWorkbookCellKind Kind = wckEmpty;
};

// A block of cells, 0-based and inclusive on both ends.
struct TCellRange
{
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

class TWorkbook;

class TWorksheet
{
public:
    explicit TWorksheet(const QString &AName);

    const QString &Name() const { return FName; }

    void SetText(int ARow, int ACol, const QString &AText);
    void SetNumber(int ARow, int ACol, double AValue);
    // The cell, made empty when it did not exist yet; for styling.
    TWorkbookCell &CellForStyle(int ARow, int ACol);
    void AddMerge(const TCellRange &ARange);
    // Width in characters; negative removes it.
    void SetColumnWidth(int ACol, double AWidth);

    int RowCount() const { return int(FRows.size()); }
    // 1 + the last column that holds a cell in any row (0 for an empty sheet).
    int ColumnCount() const { return FColumnCount; }
    const std::vector<TWorkbookCell> &Row(int ARow) const { return FRows[size_t(ARow)]; }
    const TWorkbookCell *Cell(int ARow, int ACol) const;
    const QString &TextOf(const TWorkbookCell &ACell) const
    {
        return FTexts[qsizetype(ACell.Text)];
    }
    const std::vector<TCellRange> &Merges() const { return FMerges; }
    // Widths by 0-based column, negative where none is set.
    const std::vector<double> &ColumnWidths() const { return FColumnWidths; }

private:
    TWorkbookCell &At(int ARow, int ACol);

    QString FName;
    std::vector<std::vector<TWorkbookCell>> FRows;
    QStringList FTexts;
    QHash<QString, std::uint32_t> FTextIndex;
    std::vector<TCellRange> FMerges;
    std::vector<double> FColumnWidths;
    int FColumnCount = 0;
};

class TWorkbook
{
public:
    // The widest sheet of the formats the workbook is written in (.xlsx,
    // .ods); the .xls writer's caller refuses sheets beyond its 256 columns.
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxSheetNameLength = 31;

    TWorkbook();
    ~TWorkbook();
    TWorkbook(const TWorkbook &) = delete;
    TWorkbook &operator=(const TWorkbook &) = delete;

    // Adds a sheet. Its name is made acceptable to every format: characters
    // that workbooks refuse in names become "_", at most 31 characters, empty
    // becomes "Sheet", and a name already used gets " (2)", " (3)", ...
    TWorksheet &AddSheet(const QString &AName);
    int SheetCount() const { return int(FSheets.size()); }
    TWorksheet &Sheet(int AIndex) { return *FSheets[size_t(AIndex)]; }
    const TWorksheet &Sheet(int AIndex) const { return *FSheets[size_t(AIndex)]; }

    // The style table: index 0 is the default style.
    std::uint16_t InternStyle(const TCellStyle &AStyle);
    const TCellStyle &Style(std::uint16_t AIndex) const { return FStyles[AIndex]; }
    int StyleCount() const { return int(FStyles.size()); }

    // Changes the style of one cell through AChange(TCellStyle&).
    template <typename F> void RestyleCell(int ASheet, int ARow, int ACol, F AChange)
    {
        TWorkbookCell &cell = Sheet(ASheet).CellForStyle(ARow, ACol);
        TCellStyle style = FStyles[cell.Style];
        AChange(style);
        cell.Style = InternStyle(style);
    }

private:
    QString UniqueSheetName(const QString &AName) const;

    std::vector<std::unique_ptr<TWorksheet>> FSheets;
    std::vector<TCellStyle> FStyles;
};

// The text a cell shows: its text, or its number in the cell's format
// (fixed decimals, or the general form), "." as decimal separator.
QString WorkbookCellDisplayText(const TWorkbook &ABook, const TWorksheet &ASheet,
                                const TWorkbookCell &ACell);

// The number format mask of a style for the formats that take masks: "General",
// "0" or "0.00...".
QString WorkbookNumberFormatMask(const TCellStyle &AStyle);

// 0xRRGGBB of a colour word.
inline std::uint32_t ColorWordToRgb(TColorWord AColor)
{
    return ((AColor & 0xFF) << 16) | (AColor & 0xFF00) | ((AColor >> 16) & 0xFF);
}

// The sheet as delimited text lines, one per row, every row as wide as the
// widest. A field holding the delimiter, a double quote, a line break or
// blanks at either end is put in double quotes, its quotes doubled.
QStringList WorkbookSheetDelimitedLines(const TWorkbook &ABook, int ASheet, QChar ADelimiter);
