/*
 * Holds a workbook in memory as sheets of rows with uneven lengths, and turns cells into display
 * text and delimited lines. Cells are small records that refer elsewhere: text is an index into
 * the sheet's list of distinct strings, and formatting is an index into the workbook's styles.
 * Writers reach a cell through At, which enlarges the grid as needed, while Cell only looks. A
 * cell therefore has to be read together with the sheet and workbook it belongs to.
 */
#include "foundation/WorkbookModel.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"

#include <algorithm>
#include <cstring>

bool TCellStyle::operator==(const TCellStyle &AOther) const
{
    // A field added to TCellStyle must be compared here too, or InternStyle would give two styles
    // that differ only in that field the same index.
    return FontColor == AOther.FontColor && BackColor == AOther.BackColor && Bold == AOther.Bold &&
           Wrap == AOther.Wrap && FontSize == AOther.FontSize && HorzAlign == AOther.HorzAlign &&
           VertAlign == AOther.VertAlign && Rotation == AOther.Rotation &&
           BorderMask == AOther.BorderMask &&
           std::equal(std::begin(BorderColor), std::end(BorderColor),
                      std::begin(AOther.BorderColor)) &&
           Decimals == AOther.Decimals;
}

TWorksheet::TWorksheet(const QString &AName) : FName(AName) {}

TWorkbookCell &TWorksheet::At(int ARow, int ACol)
{
    // Columns have an upper limit here but rows do not. The message counts from 1, so column index
    // -1 is reported as column 0.
    if (ARow < 0 || ACol < 0 || ACol >= TWorkbook::MaxColumns)
        throw EVexaError(QStringLiteral("A table cell lies outside the sheet (row %1, column %2).")
                             .arg(ARow + 1)
                             .arg(ACol + 1),
                         ErrorCodeUnexpected);
    if (size_t(ARow) >= FRows.size())
        FRows.resize(size_t(ARow) + 1);
    // Each row is only as long as its rightmost touched cell: touching column 5 of a new row gives
    // it 6 cells and leaves the other rows alone.
    std::vector<TWorkbookCell> &row = FRows[size_t(ARow)];
    if (size_t(ACol) >= row.size())
        row.resize(size_t(ACol) + 1);
    FColumnCount = std::max(FColumnCount, ACol + 1);
    // The reference holds only until this row grows, because a later call for a column further
    // right may move its cells.
    return row[size_t(ACol)];
}

void TWorksheet::SetText(int ARow, int ACol, const QString &AText)
{
    TWorkbookCell &cell = At(ARow, ACol);
    // Equal texts share one entry: storing "A", "B", "A" in a new sheet gives the indexes 0, 1, 0.
    // Overwriting a cell leaves its old text in the list, since other cells may use it.
    auto found = FTextIndex.constFind(AText);
    std::uint32_t index;
    if (found != FTextIndex.constEnd()) {
        index = found.value();
    } else {
        index = std::uint32_t(FTexts.size());
        FTexts.append(AText);
        FTextIndex.insert(AText, index);
    }
    // The cell's style is left as it was, so content and formatting can be set in either order.
    cell.Kind = wckText;
    cell.Text = index;
    cell.Number = 0.0;
}

void TWorksheet::SetNumber(int ARow, int ACol, double AValue)
{
    TWorkbookCell &cell = At(ARow, ACol);
    // The old text index may remain in the cell; Kind decides which of the two values counts.
    cell.Kind = wckNumber;
    cell.Number = AValue;
}

TWorkbookCell &TWorksheet::CellForStyle(int ARow, int ACol)
{
    // A position not touched before is created, so formatting alone can enlarge the grid.
    return At(ARow, ACol);
}

void TWorksheet::AddMerge(const TCellRange &ARange)
{
    TCellRange r = ARange;
    if (r.Left > r.Right)
        std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom)
        std::swap(r.Top, r.Bottom);
    // The corners are in order by now, so testing the smaller sides against zero and the right
    // side against the limit covers the whole range.
    if (r.Left < 0 || r.Top < 0 || r.Right >= TWorkbook::MaxColumns)
        throw EVexaError(QStringLiteral("Cells to merge lie outside the sheet."),
                         ErrorCodeUnexpected);
    // A single cell is no merge, and leaving here keeps an earlier merge that covers it.
    if (r.Left == r.Right && r.Top == r.Bottom)
        return;
    // Overlapping merges make a file that spreadsheet programs repair or refuse;
    // a later merge replaces the earlier ones it overlaps.
    auto overlaps = [&r](const TCellRange &m) {
        // Both ends belong to a range, so in the same row columns 0-2 and 2-4 overlap, while 0-2
        // and 3-4 do not.
        return m.Left <= r.Right && r.Left <= m.Right && m.Top <= r.Bottom && r.Top <= m.Bottom;
    };
    FMerges.erase(std::remove_if(FMerges.begin(), FMerges.end(), overlaps), FMerges.end());
    FMerges.push_back(r);
}

void TWorksheet::SetColumnWidth(int ACol, double AWidth)
{
    // A column outside the sheet is ignored here, whereas At throws for one.
    if (ACol < 0 || ACol >= TWorkbook::MaxColumns)
        return;
    // Columns skipped on the way get -1.0, which stands for no width set.
    if (size_t(ACol) >= FColumnWidths.size())
        FColumnWidths.resize(size_t(ACol) + 1, -1.0);
    FColumnWidths[size_t(ACol)] = AWidth;
}

const TWorkbookCell *TWorksheet::Cell(int ARow, int ACol) const
{
    // The answer is also null for a column past the end of this row, even where other rows are
    // wider, so callers must test it.
    if (ARow < 0 || size_t(ARow) >= FRows.size() || ACol < 0)
        return nullptr;
    const auto &row = FRows[size_t(ARow)];
    if (size_t(ACol) >= row.size())
        return nullptr;
    return &row[size_t(ACol)];
}

TWorkbook::TWorkbook()
{
    // The default style takes index 0 before any other can be interned.
    FStyles.push_back(TCellStyle());
}

TWorkbook::~TWorkbook() = default;

QString TWorkbook::UniqueSheetName(const QString &AName) const
{
    QString base;
    for (QChar c : AName) {
        static const QString refused = QStringLiteral("[]:*?/\\");
        base += (refused.contains(c) || c.unicode() < 32) ? QLatin1Char('_') : c;
    }
    // Leading and trailing apostrophes are refused too.
    while (base.startsWith(QLatin1Char('\'')))
        base.remove(0, 1);
    while (base.endsWith(QLatin1Char('\'')))
        base.chop(1);
    base = base.trimmed();
    if (base.isEmpty())
        base = QStringLiteral("Sheet");
    base.truncate(MaxSheetNameLength);
    auto taken = [this](const QString &n) {
        return std::any_of(FSheets.begin(), FSheets.end(),
                           [&n](const std::unique_ptr<TWorksheet> &s) {
                               // Names that differ only in case count as the same, so "data" is
                               // taken once "Data" exists.
                               return s->Name().compare(n, Qt::CaseInsensitive) == 0;
                           });
    };
    QString name = base;
    for (int k = 2; taken(name); ++k) {
        const QString suffix = QStringLiteral(" (%1)").arg(k);
        // The base is shortened to make room for the suffix: " (2)" needs 4 characters, so at most
        // MaxSheetNameLength - 4 of the base remain. A second "Data" becomes "Data (2)", a third
        // "Data (3)".
        name = base.left(MaxSheetNameLength - int(suffix.size())) + suffix;
    }
    return name;
}

TWorksheet &TWorkbook::AddSheet(const QString &AName)
{
    // Sheets are held by pointer, so a reference returned earlier stays good when the list grows.
    FSheets.push_back(std::make_unique<TWorksheet>(UniqueSheetName(AName)));
    return *FSheets.back();
}

std::uint16_t TWorkbook::InternStyle(const TCellStyle &AStyle)
{
    for (size_t i = 0; i < FStyles.size(); ++i)
        if (FStyles[i] == AStyle)
            return std::uint16_t(i);
    // The limit is tested after the search, so a full workbook still finds the styles it has. It
    // also keeps each index within 16 bits.
    if (FStyles.size() >= 4000)
        throw EVexaError(
            QStringLiteral("The table uses more cell formats than a workbook can hold."),
            ErrorCodeUnexpected);
    FStyles.push_back(AStyle);
    return std::uint16_t(FStyles.size() - 1);
}

QString WorkbookCellDisplayText(const TWorkbook &ABook, const TWorksheet &ASheet,
                                const TWorkbookCell &ACell)
{
    switch (ACell.Kind) {
    case wckText:
        return ASheet.TextOf(ACell);
    case wckNumber: {
        const int decimals = ABook.Style(ACell.Style).Decimals;
        return decimals >= 0 ? FloatToStrFixed(ACell.Number, 15, decimals)
                             : FloatToStr(ACell.Number);
    }
    case wckEmpty:
        break;
    }
    return QString();
}

QString WorkbookNumberFormatMask(const TCellStyle &AStyle)
{
    return AStyle.Decimals >= 0 ? DecimalFormatMask(AStyle.Decimals) : QStringLiteral("General");
}

QStringList WorkbookSheetDelimitedLines(const TWorkbook &ABook, int ASheet, QChar ADelimiter)
{
    QStringList lines;
    if (ASheet < 0 || ASheet >= ABook.SheetCount())
        return lines;
    const TWorksheet &sheet = ABook.Sheet(ASheet);
    // Columns that hold only empty or styled cells add nothing at the right.
    int width = 0;
    for (int r = 0; r < sheet.RowCount(); ++r) {
        const auto &row = sheet.Row(r);
        // Scanning from the right and stopping at the width found so far looks only at cells that
        // could widen the result: last contents in columns 2 and 4 give a width of 5.
        for (int c = int(row.size()) - 1; c >= width; --c)
            if (row[size_t(c)].Kind != wckEmpty) {
                width = c + 1;
                break;
            }
    }
    lines.reserve(sheet.RowCount());
    const QChar quote = QLatin1Char('"');
    for (int r = 0; r < sheet.RowCount(); ++r) {
        const auto &row = sheet.Row(r);
        QString line;
        for (int c = 0; c < width; ++c) {
            if (c > 0)
                line += ADelimiter;
            // The delimiter is already written, so a short row is filled up with empty fields: a
            // lone "a" at width 3 gives "a,," with a comma.
            if (size_t(c) >= row.size())
                continue;
            QString field = WorkbookCellDisplayText(ABook, sheet, row[size_t(c)]);
            const bool needsQuotes =
                field.contains(ADelimiter) || field.contains(quote) ||
                field.contains(QLatin1Char('\n')) || field.contains(QLatin1Char('\r')) ||
                (!field.isEmpty() && (field.front().isSpace() || field.back().isSpace()));
            if (needsQuotes) {
                // Inner quotes are doubled before the outer ones are added, so a"b becomes "a""b".
                // Line breaks stay inside the quotes, so one entry of the list may span several
                // lines of text.
                field.replace(quote, QStringLiteral("\"\""));
                line += quote + field + quote;
            } else {
                line += field;
            }
        }
        // Rows without content are kept, so entry numbers match row numbers; if no cell has
        // content, each row gives an empty string.
        lines.append(line);
    }
    return lines;
}
