/*
 * Builds tables row by row in an in-memory workbook and saves them as spreadsheet or delimited
 * text files. Add, AddP and AddBlank buffer the cells of one row; WriteLine then places them at
 * the sheet's current row, empties the buffer and moves on. Styling calls bypass the buffer and
 * address cells by zero-based rectangles, while the row counters are one-based. Column widths are
 * gathered as rows are written and reach the workbook through ApplyColumnWidths, which SaveFile
 * calls before writing. The free routines choose result file names, map file kinds and open
 * finished documents.
 */
#include "foundation/ExcelWrite.h"

#include "foundation/ErrorMessages.h"
#include "foundation/OdsWorkbookWriter.h"
#include "foundation/PleaseWait.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ReplacingFileWrite.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaFormat.h"
#include "foundation/WorkbookModel.h"
#include "foundation/XlsWorkbookWriter.h"
#include "foundation/XlsxWorkbookWriter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

// Booleans are not listed, so they are stored as the text "true" or "false". The character types
// of C++ do count as numbers.
bool IsIntegerValue(const QVariant &V)
{
    switch (V.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool IsFloatValue(const QVariant &V)
{
    return V.typeId() == QMetaType::Double || V.typeId() == QMetaType::Float;
}

// Used to detect empty values and to estimate widths; numbers are not stored in this form.
QString ValueText(const QVariant &V)
{
    if (IsIntegerValue(V))
        return QString::number(V.toLongLong());
    if (IsFloatValue(V))
        return FloatToStr(V.toDouble());
    return V.toString();
}

// One-based: 'C' and 'c' both give 3. Whatever is not a Latin letter falls back to the first
// column.
int StartColumnIndex(char AStartColumn)
{
    if (AStartColumn >= 'a' && AStartColumn <= 'z')
        return AStartColumn - 'a' + 1;
    if (AStartColumn >= 'A' && AStartColumn <= 'Z')
        return AStartColumn - 'A' + 1;
    return 1;
}

// Decimals of a fixed format, or -1 for the general one.
int DecimalsOfFormat(const QString &AFormat)
{
    if (!AFormat.contains(QStringLiteral("0.0")))
        return -1;
    // Takes off the two characters of "0.", so "0.000" has length 5 and gives 3 decimals. A plain
    // "0" has already left above with -1.
    return std::max(0, int(AFormat.size()) - 2);
}

const QString SaveFailedText =
    QStringLiteral("Unable to write Excel file.  The following error occurred: ");

} // namespace

// Store limits a row by one constant and ForEachCell clips columns by the other, so the two must
// agree.
static_assert(TExcelWrite::MaxWideRowCells == TWorkbook::MaxColumns);

TExcelWrite::TExcelWrite(QObject *AOwner, const QString &ASheetName)
    : FBook(std::make_unique<TWorkbook>()), FOwner(AOwner)
{
    FBook->AddSheet(ASheetName);
    // FSheets[i] describes sheet i of the workbook. The two lists have to grow together, here and
    // wherever a sheet is added.
    FSheets.resize(1);
}

// Defined here because the unique_ptr needs the complete TWorkbook type to delete it.
TExcelWrite::~TExcelWrite() = default;

// An empty value is dropped unless AKeepEmpty is set, and later cells then move one column left:
// adding "A", "" and "B" fills two neighbouring cells. Use AddBlank to hold a column open.
bool TExcelWrite::Store(const QVariant &AValue, TColorWord AFontColor, TColorWord ABackColor,
                        std::uint8_t ARotation, int ADecimals, bool AKeepEmpty)
{
    if (!FIsSpreadsheetOutput)
        return true;
    const QString text = ValueText(AValue);
    if (text.isEmpty() && !AKeepEmpty)
        return true;
    // Refuses the cell before it is buffered, so the cells already collected stay intact.
    if (FCells.size() >= size_t(MaxWideRowCells))
        throw EVexaError(QStringLiteral("A table row holds at most %1 cells.").arg(MaxWideRowCells),
                         ErrorCodeUnexpected);
    TBufferedCell cell;
    // Numbers keep their variant type, because WriteLine looks at it again to choose between a
    // number cell and a text cell.
    cell.Value = (IsIntegerValue(AValue) || IsFloatValue(AValue)) ? AValue : QVariant(text);
    cell.FontColor = AFontColor;
    cell.BackColor = ABackColor;
    cell.Rotation = ARotation;
    cell.Decimals = ADecimals;
    cell.CountedWidth = int(text.size());
    if (ADecimals >= 0)
        cell.CountedWidth = std::max(cell.CountedWidth, ADecimals + 2);
    FCells.push_back(cell);
    return true;
}

bool TExcelWrite::Add(const QVariant &AValue, TColorWord AFontColor, TColorWord ABackColor,
                      std::uint8_t ARotation)
{
    return Store(AValue, AFontColor, ABackColor, ARotation, -1, false);
}

bool TExcelWrite::AddP(const QVariant &AValue, int ADecimals, TColorWord AFontColor,
                       TColorWord ABackColor)
{
    return Store(AValue, AFontColor, ABackColor, 0, ADecimals, false);
}

bool TExcelWrite::AddBlank(TColorWord AFontColor)
{
    // The last argument is what lets the empty text through Store.
    return Store(QVariant(QString()), AFontColor, ExcelNoColor, 0, -1, true);
}

// Creates the sheets up to ASheet on demand. It may reallocate FSheets, so callers take references
// to a sheet state only after this call.
void TExcelWrite::EnsureSheet(int ASheet)
{
    if (ASheet < 0 || ASheet >= MaxSheets)
        throw EVexaError(QStringLiteral("A table can have at most %1 sheets.").arg(MaxSheets),
                         ErrorCodeUnexpected);
    for (int k = 1; FBook->SheetCount() < ASheet + 1; ++k) {
        FBook->AddSheet(QStringLiteral("Sheet ") + QString::number(k));
        // Resized inside the loop, so the lists still match if adding a later sheet throws.
        FSheets.resize(size_t(FBook->SheetCount()));
    }
}

// FWidest is one list for the whole table, indexed by zero-based column. Values only rise here,
// and columns out of range are ignored.
void TExcelWrite::GrowWidest(int ACol, int ALength)
{
    if (ACol < 0 || ACol >= MaxWideRowCells)
        return;
    if (int(FWidest.size()) <= ACol)
        FWidest.resize(size_t(ACol) + 1, 0);
    FWidest[size_t(ACol)] = std::max(FWidest[size_t(ACol)], ALength);
}

// Copies the shared maxima into one sheet, so a sheet also takes on widths reached by rows of
// other sheets. Columns set by SetColumnWidth are left alone, and a used column gets at least 2.
void TExcelWrite::UpdateSheetWidths(int ASheet)
{
    TSheetState &state = FSheets[size_t(ASheet)];
    // Grow comes first because the loop indexes Fixed and Widths by every column of FWidest.
    state.Grow(int(FWidest.size()));
    for (size_t c = 0; c < FWidest.size(); ++c)
        if (FWidest[c] > 0 && !state.Fixed[c])
            state.Widths[c] = std::max(FWidest[c], 2);
}

// Places the buffered cells side by side from AStartColumn. With 'B' and a current row of 5, the
// first cell goes to zero-based row 4, column 1. The row advances even when nothing was buffered,
// which leaves an empty line.
void TExcelWrite::WriteLine(int ASheet, char AStartColumn, const QString &ANumberFormat,
                            bool AMergeRow)
{
    if (!FIsSpreadsheetOutput) {
        // Drops cells left in the buffer so they cannot surface in a later row.
        FCells.clear();
        return;
    }
    EnsureSheet(ASheet);
    TWorksheet &sheet = FBook->Sheet(ASheet);
    TSheetState &state = FSheets[size_t(ASheet)];
    const int start = StartColumnIndex(AStartColumn);
    const int row = state.Row - 1;
    const int formatDecimals = DecimalsOfFormat(ANumberFormat);
    for (size_t k = 0; k < FCells.size(); ++k) {
        const TBufferedCell &cell = FCells[k];
        const int col = start - 1 + int(k);
        int counted = 0;
        TCellStyle style;
        if (IsIntegerValue(cell.Value) || IsFloatValue(cell.Value)) {
            const bool isInt = IsIntegerValue(cell.Value);
            const double v = cell.Value.toDouble();
            sheet.SetNumber(row, col, v);
            if (!ANumberFormat.isEmpty()) {
                // Bounded before the narrowing to 8 bits; -1 keeps the general number format.
                style.Decimals = std::int8_t(std::clamp(formatDecimals, -1, 30));
                const int d = std::max(0, int(ANumberFormat.size()) - 2);
                // One character is added as margin. The integer 1234 under "0.00" counts 5, since
                // its decimals are not included, and without a format it counts 4.
                counted = 1 + int(isInt ? QString::number(cell.Value.toLongLong()).size()
                                        : FloatToStrFixed(v, 15, d).size());
            } else {
                counted = isInt ? int(QString::number(cell.Value.toLongLong()).size())
                                : int(FloatToStrFixed(v, 15, 4).size()) + 1;
            }
        } else {
            const QString text = cell.Value.toString();
            sheet.SetText(row, col, text);
            counted = int(text.size());
        }
        // CountedWidth was measured when the cell was added and may be larger, for instance
        // because of the decimals given to AddP.
        GrowWidest(col, std::max(counted, cell.CountedWidth));
        style.Rotation = cell.Rotation;
        if (cell.FontColor != ExcelNoColor)
            style.FontColor = cell.FontColor;
        if (cell.BackColor != ExcelNoColor)
            style.BackColor = cell.BackColor;
        // A plain cell is not restyled, so formatting applied to it earlier survives.
        if (!style.IsDefault()) {
            const TCellStyle s = style;
            FBook->RestyleCell(ASheet, row, col, [&s](TCellStyle &AStyle) {
                // Decimals and rotation replace what the cell had, but colours do so only when
                // this row gave one. Earlier colouring is thus kept.
                AStyle.Decimals = s.Decimals;
                AStyle.Rotation = s.Rotation;
                if (s.FontColor != WorkbookNoColor)
                    AStyle.FontColor = s.FontColor;
                if (s.BackColor != WorkbookNoColor)
                    AStyle.BackColor = s.BackColor;
            });
        }
    }
    if (AMergeRow) {
        const int left = start - 1;
        // The merge ends further left as the start moves right: from 'A' it covers zero-based
        // columns 0 to 253, from 'C' columns 2 to 251.
        const int right = 254 - start;
        if (right > left)
            sheet.AddMerge(TCellRange{left, row, right, row});
    }
    // Runs after the loop, when FWidest knows all cells of the row.
    UpdateSheetWidths(ASheet);
    FCells.clear();
    ++state.Row;
}

// Goes through the shared buffer, so cells still waiting there come before the key. An empty key
// is dropped and the value takes its column.
void TExcelWrite::WriteKeyValueRow(const QVariant &AKey, const QVariant &AValue, int ASheet,
                                   char AStartColumn)
{
    Add(AKey);
    Add(AValue);
    WriteLine(ASheet, AStartColumn, QString(), false);
}

// Writes straight to the first column and leaves buffered cells untouched for a later WriteLine.
void TExcelWrite::WriteFirstColumnCell(const QVariant &AValue, int ASheet,
                                       const QString &ANumberFormat, TColorWord AFontColor)
{
    if (!FIsSpreadsheetOutput)
        return;
    EnsureSheet(ASheet);
    TWorksheet &sheet = FBook->Sheet(ASheet);
    TSheetState &state = FSheets[size_t(ASheet)];
    const int row = state.Row - 1;
    TCellStyle style;
    if (IsIntegerValue(AValue) && !ANumberFormat.isEmpty()) {
        sheet.SetNumber(row, 0, AValue.toDouble());
        // An integer is shown with no decimals under a format such as "0.00", and in the general
        // format otherwise.
        style.Decimals = ANumberFormat.contains(QStringLiteral("0.0")) ? 0 : -1;
        GrowWidest(0, int(QString::number(AValue.toLongLong()).size()));
    } else if (IsFloatValue(AValue) && !ANumberFormat.isEmpty()) {
        sheet.SetNumber(row, 0, AValue.toDouble());
        style.Decimals = std::int8_t(std::clamp(DecimalsOfFormat(ANumberFormat), -1, 30));
        // The width comes from the format's length rather than the value's, so "0.0000" counts 6
        // whatever the number.
        GrowWidest(0, int(ANumberFormat.size()));
    } else if (IsIntegerValue(AValue) || IsFloatValue(AValue)) {
        // Neither this branch nor the text branch reports a width, so a long title here does not
        // stretch the column.
        sheet.SetNumber(row, 0, AValue.toDouble());
    } else {
        sheet.SetText(row, 0, AValue.toString());
    }
    if (AFontColor != ExcelNoColor)
        style.FontColor = AFontColor;
    if (!style.IsDefault())
        FBook->RestyleCell(ASheet, row, 0, [&style](TCellStyle &S) {
            S.Decimals = style.Decimals;
            if (style.FontColor != WorkbookNoColor)
                S.FontColor = style.FontColor;
        });
    UpdateSheetWidths(ASheet);
    ++state.Row;
}

// Leaves a blank line. Buffered cells are kept and will go to the new row.
void TExcelWrite::IncRow(int ASheet)
{
    if (!FIsSpreadsheetOutput)
        return;
    EnsureSheet(ASheet);
    ++FSheets[size_t(ASheet)].Row;
}

int TExcelWrite::GetCurrentRow(int ASheet) const
{
    // A sheet that has not been created yet answers with the first row instead of failing.
    if (ASheet < 0 || size_t(ASheet) >= FSheets.size())
        return 1;
    return FSheets[size_t(ASheet)].Row;
}

// The row is zero-based: the line being filled when cells are buffered, otherwise the last one
// written. At current row 5 with three cells buffered it gives row 4 and column 3; with none, row
// 3 and column 0.
void TExcelWrite::LastCellPosition(TExcelRect &ACell, int ASheet) const
{
    const int row = GetCurrentRow(ASheet) - (FCells.empty() ? 2 : 1);
    ACell.Left = ACell.Right = int(FCells.size());
    ACell.Top = ACell.Bottom = row;
}

void TExcelWrite::AddWorksheet(const QString &AName)
{
    if (!FIsSpreadsheetOutput)
        return;
    // Checked here because this path adds a sheet without going through EnsureSheet and its limit.
    if (FBook->SheetCount() >= MaxSheets)
        throw EVexaError(QStringLiteral("A table can have at most %1 sheets.").arg(MaxSheets),
                         ErrorCodeUnexpected);
    const QString name = AName.trimmed();
    // The default name uses the count before the new sheet is added, so the second sheet is called
    // "Sheet1".
    FBook->AddSheet(name.isEmpty() ? QStringLiteral("Sheet") + QString::number(FBook->SheetCount())
                                   : name);
    FSheets.resize(size_t(FBook->SheetCount()));
}

// Shared by the styling calls. Corners may come in either order and are clipped to the sheet's
// left, top and right edges: Left -3 with Right 2 covers columns 0 to 2. A missing sheet is
// created.
template <typename F> void TExcelWrite::ForEachCell(int ASheet, const TExcelRect &ARect, F AChange)
{
    if (!FIsSpreadsheetOutput)
        return;
    EnsureSheet(ASheet);
    const int left = std::max(0, std::min(ARect.Left, ARect.Right));
    const int right = std::min(TWorkbook::MaxColumns - 1, std::max(ARect.Left, ARect.Right));
    const int top = std::max(0, std::min(ARect.Top, ARect.Bottom));
    const int bottom = std::max(ARect.Top, ARect.Bottom);
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c)
            FBook->RestyleCell(ASheet, r, c, AChange);
}

namespace {

// Codes without a case leave that direction as it was, so a caller can change one alignment alone.
// The two code sets differ: 1 centres in both, but 0 means top vertically and nothing
// horizontally.
void ApplyAlignCodes(TCellStyle &S, std::uint8_t AHorz, std::uint8_t AVert)
{
    switch (AHorz) {
    case 1:
        S.HorzAlign = chaCenter;
        break;
    case 3:
        S.HorzAlign = chaLeft;
        break;
    case 4:
        S.HorzAlign = chaRight;
        break;
    case 5:
        S.HorzAlign = chaDefault;
        break;
    default:
        break;
    }
    switch (AVert) {
    case 0:
        S.VertAlign = cvaTop;
        break;
    case 1:
        S.VertAlign = cvaCenter;
        break;
    case 2:
        S.VertAlign = cvaBottom;
        break;
    case 5:
        S.VertAlign = cvaDefault;
        break;
    default:
        break;
    }
}

} // namespace

// Works on the first sheet only.
void TExcelWrite::BoldCells(const TExcelRect &ARect)
{
    ForEachCell(0, ARect, [](TCellStyle &S) { S.Bold = true; });
}

void TExcelWrite::AlignCells(const TExcelRect &ARect, std::uint8_t AHorzAlign,
                             std::uint8_t AVertAlign, int ASheet)
{
    ForEachCell(ASheet, ARect, [=](TCellStyle &S) { ApplyAlignCodes(S, AHorzAlign, AVertAlign); });
}

void TExcelWrite::MergeCells(const TExcelRect &ARect, std::uint8_t AHorzAlign,
                             std::uint8_t AVertAlign)
{
    if (!FIsSpreadsheetOutput)
        return;
    FBook->Sheet(0).AddMerge(TCellRange{ARect.Left, ARect.Top, ARect.Right, ARect.Bottom});
    // A merged area displays its top-left cell, so aligning that cell is enough. The corners are
    // sorted here because ARect may be given reversed.
    const TExcelRect topLeft{std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom),
                             std::min(ARect.Left, ARect.Right), std::min(ARect.Top, ARect.Bottom)};
    AlignCells(topLeft, AHorzAlign, AVertAlign, 0);
}

// Sides 0 to 3 select one edge, 4 selects all of them, and larger values do nothing.
void TExcelWrite::DrawBorders(const TExcelRect &ARect, TColorWord AColor, std::uint8_t ASide,
                              int ASheet)
{
    if (ASide > 4)
        return;
    ForEachCell(ASheet, ARect, [=](TCellStyle &S) {
        for (int side = 0; side < 4; ++side)
            if (ASide == 4 || ASide == side) {
                // Bits are added to the mask, so separate calls for different sides build up: side
                // 2 adds 4, and all sides together give 15.
                S.BorderMask |= std::uint8_t(1u << side);
                S.BorderColor[side] = AColor;
            }
    });
}

void TExcelWrite::WrapTextInRow(int ASheet, int ARow, int ACount)
{
    // Needed because ForEachCell sorts and clips its corners: a count of 0 would give columns 0 to
    // -1 and end up wrapping column 0.
    if (ACount <= 0)
        return;
    ForEachCell(ASheet, TExcelRect{0, ARow, ACount - 1, ARow},
                [](TCellStyle &S) { S.Wrap = true; });
}

void TExcelWrite::SetColumnWidth(int ASheet, int ACol, int AWidth)
{
    if (!FIsSpreadsheetOutput || ACol < 0 || ACol >= MaxWideRowCells)
        return;
    EnsureSheet(ASheet);
    FSheets[size_t(ASheet)].Grow(ACol + 1);
    FSheets[size_t(ASheet)].Widths[size_t(ACol)] = AWidth;
    // The mark keeps UpdateSheetWidths from replacing this width when later rows are written.
    FSheets[size_t(ASheet)].Fixed[size_t(ACol)] = true;
}

// A first column beyond the last one changes nothing, unlike the rectangles of ForEachCell, which
// are sorted.
void TExcelWrite::SetColumnWidths(int AFirstCol, int ALastCol, int AWidth, int ASheet)
{
    for (int c = AFirstCol; c <= ALastCol; ++c)
        SetColumnWidth(ASheet, c, AWidth);
}

void TExcelWrite::SetFontSize(int ASheet, int ARow, int ACol, int ASize)
{
    // The size is stored in one byte. Without the clamp 300 would wrap to 44 instead of stopping
    // at 255.
    const std::uint8_t size = std::uint8_t(std::clamp(ASize, 1, 255));
    ForEachCell(ASheet, TExcelRect{ACol, ARow, ACol, ARow},
                [=](TCellStyle &S) { S.FontSize = size; });
}

void TExcelWrite::SetBackgroundColor(int ASheet, int ARow, int ACol, TColorWord AColor)
{
    ForEachCell(ASheet, TExcelRect{ACol, ARow, ACol, ARow},
                [=](TCellStyle &S) { S.BackColor = AColor; });
}

// The widest content over all sheets, in characters; 0 if the column has not been measured.
int TExcelWrite::WidestText(int ACol) const
{
    return ACol >= 0 && ACol < int(FWidest.size()) ? FWidest[size_t(ACol)] : 0;
}

// Gives -1 when no width is held for the position, which stays distinct from a stored 0.
double TExcelWrite::ColumnWidth(int ASheet, int ACol) const
{
    if (ASheet < 0 || size_t(ASheet) >= FSheets.size() || ACol < 0 ||
        ACol >= int(FSheets[size_t(ASheet)].Widths.size()))
        return -1.0;
    return FSheets[size_t(ASheet)].Widths[size_t(ACol)];
}

void TExcelWrite::ApplyColumnWidths()
{
    for (size_t s = 0; s < FSheets.size(); ++s)
        for (size_t c = 0; c < FSheets[s].Widths.size(); ++c) {
            const double w = FSheets[s].Widths[c];
            // A width of 0 or less means none was determined, and the workbook keeps its own for
            // that column.
            if (w > 0)
                FBook->Sheet(int(s)).SetColumnWidth(int(c), w);
        }
}

QString TExcelWrite::FileNameForKind(const QString &AFileName, TOutputFileKind AFileKind)
{
    return ReplacedFileExtension(AFileName, OutputFileKindExtension(AFileKind));
}

// Writes through TReplacingFileWrite and commits as the last step, so an exception from a writer
// leaves before Commit. The caller must have applied column widths beforehand, since the writers
// see only the workbook.
void TExcelWrite::WriteWorkbookFile(const QString &AFileName, TOutputFileKind AFormat) const
{
    TReplacingFileWrite out(AFileName);
    // The packers write a temporary file, which the user never named.
    const auto packed = [&AFileName](const std::function<void()> &APack) {
        try {
            APack();
        } catch (const EVexaError &e) {
            // Only EVexaError is reworded with the user's file name; other exceptions pass
            // unchanged to SaveFile.
            throw EVexaError(QStringLiteral("Unable to write the file %1: %2")
                                 .arg(QDir::toNativeSeparators(AFileName), e.message()),
                             ErrorCodeNone);
        }
    };
    switch (AFormat) {
    case ofkXlsx:
        packed([&] { WriteWorkbookAsXlsx(*FBook, out.TempPath()); });
        break;
    case ofkOds:
        packed([&] { WriteWorkbookAsOds(*FBook, out.TempPath()); });
        break;
    case ofkXls:
        out.WriteAll(WorkbookAsXlsBytes(*FBook));
        break;
    case ofkCsv:
    case ofkText: {
        // Delimited files hold the first sheet alone. They are UTF-8, and each line ends with a
        // line feed, the last one included.
        const QStringList lines = WorkbookSheetDelimitedLines(
            *FBook, 0, AFormat == ofkCsv ? QLatin1Char(',') : QLatin1Char('\t'));
        QByteArray bytes;
        for (const QString &line : lines) {
            bytes += line.toUtf8();
            bytes += '\n';
        }
        out.WriteAll(bytes);
        break;
    }
    default:
        throw EVexaError(QStringLiteral("A table cannot be saved as this kind of file."),
                         ErrorCodeNone);
    }
    out.Commit();
}

// Failure is reported in two ways. Without progress the result is false and FLastError holds the
// text; with progress the same text is thrown, so such callers must be ready to catch EVexaError.
bool TExcelWrite::SaveFile(const QString &AFileName, TOutputFileKind AFileKind, bool AShowProgress)
{
    FLastError.clear();
    std::unique_ptr<TPleaseWait> wait;
    try {
        // Relies on enum order: the kinds that can hold a table must not be declared after
        // ofkText.
        if (AFileKind > ofkText)
            throw EVexaError(QStringLiteral("A table cannot be saved as a %1 file.")
                                 .arg(AFileKind == ofkNativeData ? QStringLiteral("sequence data")
                                      : AFileKind == ofkFasta    ? QStringLiteral("FASTA")
                                                                 : QStringLiteral("non-table")),
                             ErrorCodeNone);
        if (AFileKind != ofkText)
            FSaveFormat = AFileKind;
        if (AShowProgress) {
            wait = std::make_unique<TPleaseWait>(FOwner);
            wait->SetAction(QStringLiteral("Preparing: Fitting column(s)"));
            wait->Show();
        }
        // Has to precede the writing. CSV has no place for column widths.
        if (AFileKind != ofkCsv && FAutoFit)
            ApplyColumnWidths();
        if (AFileName.trimmed().isEmpty())
            throw EVexaError(QStringLiteral("No file name was given."), ErrorCodeNone);
        const QString fileName = FileNameForKind(AFileName, AFileKind);
        if (wait)
            wait->SetAction(QStringLiteral("Writing File: May take a few minutes"));
        WriteWorkbookFile(fileName, AFileKind == ofkText ? ofkText : FSaveFormat);
    } catch (const EVexaError &e) {
        FLastError = SaveFailedText + e.message();
        // The wait window is hidden before raising, so it is gone by the time a caller shows the
        // error.
        if (wait)
            wait->Hide();
        if (AShowProgress)
            RaiseErrorMessage(-1, FLastError, true);
        // This handler must come before the one for std::exception, the base class of EVexaError.
        return false;
    } catch (const std::exception &e) {
        FLastError = SaveFailedText + QString::fromLocal8Bit(e.what());
        if (wait)
            wait->Hide();
        if (AShowProgress)
            RaiseErrorMessage(-1, FLastError, true);
        return false;
    }
    if (wait)
        wait->Hide();
    return true;
}

QStringList TExcelWrite::SaveToCsvList() const
{
    return WorkbookSheetDelimitedLines(*FBook, 0, QLatin1Char(','));
}

void TExcelWrite::GetCsvText(QString &AText) const
{
    const QStringList lines = WorkbookSheetDelimitedLines(*FBook, 0, QLatin1Char(','));
    // An empty sheet gives an empty text rather than a lone line feed; otherwise the last line is
    // terminated too.
    AText = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TExcelWrite::GetTabDelimitedText(QString &AText) const
{
    const QStringList lines = WorkbookSheetDelimitedLines(*FBook, 0, QLatin1Char('\t'));
    AText = lines.isEmpty() ? QString() : lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// ---- Free routines -------------------------------------------------------

TOutputFileKind OutputFileKindFromName(const QString &AExtension)
{
    // Expects the extension alone, with its dot and in either case: ".XLSX" gives ofkXlsx, while
    // "a.xlsx" matches nothing and gives ofkNone.
    const QString e = AExtension.toLower();
    if (e == QLatin1String(".xlsx"))
        return ofkXlsx;
    if (e == QLatin1String(".xls"))
        return ofkXls;
    if (e == QLatin1String(".ods"))
        return ofkOds;
    if (e == QLatin1String(".csv"))
        return ofkCsv;
    if (e == QLatin1String(".txt") || e == QLatin1String(".text"))
        return ofkText;
    if (e == QLatin1String(".vex"))
        return ofkNativeData;
    if (e == QLatin1String(".fas") || e == QLatin1String(".fasta") || e == QLatin1String(".fst") ||
        e == QLatin1String(".fa"))
        return ofkFasta;
    return ofkNone;
}

// Asks the desktop through xdg-mime and leaves AProgram empty on each failure path. The caller is
// blocked meanwhile, for up to about four seconds if the query hangs.
void GetAssociatedProgram(QString &AProgram, const QString &AExtension)
{
    AProgram.clear();
    if (!AExtension.startsWith(QLatin1Char('.')) || AExtension.size() < 2)
        return;
    // MatchExtension judges by the name alone, so no such file has to exist. The default type
    // means the extension is unknown.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QStringLiteral("file") + AExtension,
                                                           QMimeDatabase::MatchExtension);
    if (!mime.isValid() || mime.isDefault())
        return;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mime.name()});
    if (!query.waitForFinished(3000)) {
        query.kill();
        // Gives the killed process time to end before the QProcess object is destroyed.
        query.waitForFinished(1000);
        return;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return;
    AProgram = QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

bool HasAssociatedProgram(const QString &AExtension)
{
    QString program;
    GetAssociatedProgram(program, AExtension);
    return !program.isEmpty();
}

namespace {
TResultFileChooser &Chooser()
{
    // A local static is built on first use, so the chooser can be set regardless of initialisation
    // order between source files.
    static TResultFileChooser chooser;
    return chooser;
}
} // namespace

void SetResultFileChooser(TResultFileChooser AChooser)
{
    Chooser() = std::move(AChooser);
}

// AFileName is the proposal going in and the choice coming out, empty if the user gave up. When a
// program can display the type, a free name in the temporary folder is taken without asking;
// otherwise the installed chooser is used.
void ResultFileNameForDisplay(QString &AFileName, TExportType AExportType)
{
    const QString ext = ExportTypeExtension(AExportType);
    if (!ext.isEmpty() && HasAssociatedProgram(ext)) {
        const QString folder = GetTempFolder();
        for (int n = 0;; ++n) {
            const QString name = folder + QStringLiteral("VEXA-result") + QString::number(n) + ext;
            // The name is tested but the file is not created, so a second call returns the same
            // name until something is written there.
            if (!QFileInfo::exists(name)) {
                AFileName = name;
                return;
            }
        }
    }
    QString defaultExt;
    QString filter;
    if (IsCsvExport(AExportType)) {
        defaultExt = QStringLiteral("*.csv");
        filter = QStringLiteral("CSV (*.csv)|*.csv|All files | *.*");
    } else if (IsOdsExport(AExportType)) {
        defaultExt = QStringLiteral("*.ods");
        filter = QStringLiteral("Open/Libre Office (*.ods)|*.ods|All files | *.*");
    } else {
        defaultExt = QStringLiteral("*.xls");
        filter = QStringLiteral("Excel (*.xlsx, *.xls )|*.xlsx;*.xls|All files | *.*");
    }
    for (;;) {
        QString chosen = AFileName;
        // The chooser is tested before it is called, so with none installed the result is the same
        // as a cancelled dialogue.
        if (!Chooser() || !Chooser()(chosen, defaultExt, filter) || chosen.isEmpty()) {
            AFileName.clear();
            return;
        }
        if (!QFileInfo::exists(chosen)) {
            AFileName = chosen;
            return;
        }
        if (UserQuestions().AskYesNoCaptioned(
                QStringLiteral("The selected filename already exists. Overwrite it?"),
                QStringLiteral("Confirm Overwrite")) == TQuestionAnswer::Yes) {
            AFileName = chosen;
            return;
        }
        // After a refused overwrite the dialogue opens again without proposing the refused name.
        AFileName.clear();
    }
}

TExportType ExportTypeForOutputFileKind(TOutputFileKind AFileKind)
{
    switch (AFileKind) {
    case ofkXlsx:
        return EXXlsxFile;
    case ofkXls:
        return EXXlsFile;
    case ofkOds:
        return EXOdsFile;
    case ofkCsv:
        return EXCsvFile;
    case ofkText:
        return EXTextDisplay;
    // Kinds that cannot hold a table have no export type.
    default:
        return EXNoChoice;
    }
}

void ResultFileNameForOutputType(QString &AFileName, TOutputFileKind AFileKind)
{
    ResultFileNameForDisplay(AFileName, ExportTypeForOutputFileKind(AFileKind));
}

// Problems are shown as warnings and not thrown, so a failed display does not undo the save before
// it.
void OpenDocumentFile(const QString &AFileName)
{
    const QString prefix =
        QStringLiteral("Oh no! An error occurred when trying to open a document: ");
    if (!QFileInfo::exists(AFileName)) {
        ShowWarningMessage(prefix + QStringLiteral("the file %1 does not exist.").arg(AFileName));
        return;
    }
    // The path is made absolute because a file URL has no working directory to resolve it against.
    // Success means the desktop accepted the request, not that the document is visible.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(AFileName).absoluteFilePath())))
        ShowWarningMessage(prefix + QStringLiteral("no program could open %1.").arg(AFileName));
}
