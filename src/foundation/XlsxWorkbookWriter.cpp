/*
 * Writes a TWorkbook to an .xlsx file through libxlsxwriter. Each style is first turned into a
 * library format, then each sheet passes on its column widths, merges and cells, which look up
 * their format by style index. The library collects all this in memory and produces the file when
 * the workbook is closed; the finished package is checked after that. Failures on the way are
 * raised as EVexaError, while a guard object closes the book.
 */
#include "foundation/XlsxWorkbookWriter.h"

#include "foundation/ErrorMessages.h"
#include "foundation/WorkbookModel.h"
#include "foundation/ZipPackageCheck.h"

#include <cerrno>
#include <cstring>

#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <vector>

namespace {

// Joins the caller's description with the library's own error text.
[[noreturn]] void FailWith(const QString &AWhat, lxw_error AError)
{
    throw EVexaError(AWhat + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(AError)),
                     ErrorCodeNone);
}

// Sets only what differs from the defaults and leaves the rest to the library. The format belongs
// to the workbook and is freed with it, so callers must not keep or free it.
lxw_format *MakeFormat(lxw_workbook *ABook, const TCellStyle &S)
{
    lxw_format *f = workbook_add_format(ABook);
    if (!f)
        throw EVexaError(QStringLiteral("Out of memory while preparing the workbook."),
                         ErrorCodeNone);
    if (S.Decimals >= 0)
        format_set_num_format(f, WorkbookNumberFormatMask(S).toUtf8().constData());
    if (S.Bold)
        format_set_bold(f);
    if (S.FontSize > 0)
        format_set_font_size(f, S.FontSize);
    if (S.FontColor != WorkbookNoColor)
        format_set_font_color(f, lxw_color_t(ColorWordToRgb(S.FontColor)));
    if (S.BackColor != WorkbookNoColor) {
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_bg_color(f, lxw_color_t(ColorWordToRgb(S.BackColor)));
    }
    // The library stores horizontal and vertical alignment apart, so the second call to
    // format_set_align does not undo the first.
    switch (S.HorzAlign) {
    case chaLeft:
        format_set_align(f, LXW_ALIGN_LEFT);
        break;
    case chaCenter:
        format_set_align(f, LXW_ALIGN_CENTER);
        break;
    case chaRight:
        format_set_align(f, LXW_ALIGN_RIGHT);
        break;
    case chaDefault:
        break;
    }
    switch (S.VertAlign) {
    case cvaTop:
        format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
        break;
    case cvaCenter:
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        break;
    case cvaBottom:
        format_set_align(f, LXW_ALIGN_VERTICAL_BOTTOM);
        break;
    case cvaDefault:
        break;
    }
    switch (S.Rotation) {
    case crCounterClockwise:
        format_set_rotation(f, 90);
        break;
    case crClockwise:
        format_set_rotation(f, -90);
        break;
    case crStacked:
        // 270 is the library's code for stacked letters, not an angle.
        format_set_rotation(f, 270);
        break;
    default:
        break;
    }
    if (S.Wrap)
        format_set_text_wrap(f);
    using Setter = void (*)(lxw_format *, uint8_t);
    using ColorSetter = void (*)(lxw_format *, lxw_color_t);
    // Both tables follow the values of TCellBorderSide, as the loop index also picks the mask bit
    // and the colour. A mask of 0x09 draws the left and bottom borders.
    const Setter sides[4] = {format_set_left, format_set_right, format_set_top, format_set_bottom};
    const ColorSetter colors[4] = {format_set_left_color, format_set_right_color,
                                   format_set_top_color, format_set_bottom_color};
    for (int side = 0; side < 4; ++side)
        if (S.BorderMask & (1u << side)) {
            sides[side](f, LXW_BORDER_THIN);
            colors[side](f, lxw_color_t(ColorWordToRgb(S.BorderColor[side])));
        }
    return f;
}

// Closes the workbook when the writer leaves early, so that nothing leaks.
struct TBookCloser
{
    // Null when creation failed or when the normal path has taken over the closing.
    lxw_workbook *Book;
    ~TBookCloser()
    {
        if (Book)
            workbook_close(Book);
    }
};

} // namespace

void WriteWorkbookAsXlsx(const TWorkbook &ABook, const QString &APath)
{
    const QByteArray path = QFile::encodeName(APath);
    // The library's temporary files go beside the workbook, on the disk that
    // receives it, not into the system's temporary folder.
    QByteArray tmpdir = QFile::encodeName(QFileInfo(APath).absolutePath());
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE; // merged ranges need the cells kept
    options.tmpdir = tmpdir.data();
    // Declared after tmpdir, so on an early exit the book is closed while the folder's path still
    // exists.
    TBookCloser closer{workbook_new_opt(path.constData(), &options)};
    lxw_workbook *book = closer.Book;
    if (!book)
        throw EVexaError(QStringLiteral("The workbook could not be created."), ErrorCodeNone);

    // Entry 0 stays null, which the library takes as its default format.
    std::vector<lxw_format *> formats(size_t(ABook.StyleCount()), nullptr);
    for (int i = 1; i < ABook.StyleCount(); ++i)
        formats[size_t(i)] = MakeFormat(book, ABook.Style(std::uint16_t(i)));

    for (int s = 0; s < ABook.SheetCount(); ++s) {
        const TWorksheet &sheet = ABook.Sheet(s);
        lxw_worksheet *ws = workbook_add_worksheet(book, sheet.Name().toUtf8().constData());
        if (!ws)
            throw EVexaError(QStringLiteral("The sheet name \"%1\" cannot be used in a workbook.")
                                 .arg(sheet.Name()),
                             ErrorCodeNone);
        const auto &widths = sheet.ColumnWidths();
        for (size_t c = 0; c < widths.size(); ++c)
            if (widths[c] >= 0)
                worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
        // Merging writes the range's top left cell and fills the others with blanks. It must come
        // before the cells, or the empty string passed here would replace the text or number of
        // the first one.
        for (const TCellRange &m : sheet.Merges()) {
            const TWorkbookCell *first = sheet.Cell(m.Top, m.Left);
            // The whole range takes the style of its top left cell, or the default format when
            // that cell does not exist.
            lxw_format *f = first ? formats[first->Style] : nullptr;
            lxw_error e = worksheet_merge_range(ws, lxw_row_t(m.Top), lxw_col_t(m.Left),
                                                lxw_row_t(m.Bottom), lxw_col_t(m.Right), "", f);
            if (e != LXW_NO_ERROR)
                FailWith(QStringLiteral("Cells could not be merged"), e);
        }
        for (int r = 0; r < sheet.RowCount(); ++r) {
            const auto &row = sheet.Row(r);
            for (size_t c = 0; c < row.size(); ++c) {
                const TWorkbookCell &cell = row[c];
                lxw_format *f = formats[cell.Style];
                lxw_error e = LXW_NO_ERROR;
                switch (cell.Kind) {
                case wckNumber:
                    e = worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), cell.Number, f);
                    break;
                case wckText:
                    // The library returns an error for a text beyond its length limit or a cell
                    // outside the sheet, and the check after the switch raises it.
                    e = worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c),
                                               sheet.TextOf(cell).toUtf8().constData(), f);
                    break;
                case wckEmpty:
                    // An empty cell matters only for its format; without one nothing is written.
                    if (f)
                        e = worksheet_write_blank(ws, lxw_row_t(r), lxw_col_t(c), f);
                    break;
                }
                if (e != LXW_NO_ERROR)
                    FailWith(QStringLiteral("A cell could not be written"), e);
            }
        }
    }
    // workbook_close frees the book even when it fails, so the guard must let go first or the book
    // would be closed twice.
    closer.Book = nullptr;
    // Cleared so that a value found after a failed close does not stem from an earlier call.
    errno = 0;
    const lxw_error e = workbook_close(book);
    if (e != LXW_NO_ERROR) {
        // The library's own text names none of the file, the folder or the cause.
        const int cause = errno;
        throw EVexaError(QStringLiteral("The workbook could not be written: %1")
                             .arg(cause != 0 ? QString::fromLocal8Bit(std::strerror(cause))
                                             : QString::fromUtf8(lxw_strerror(e))),
                         ErrorCodeNone);
    }
    // The library does not report every failed write of its temporary files.
    CheckZipPackageComplete(APath);
}
