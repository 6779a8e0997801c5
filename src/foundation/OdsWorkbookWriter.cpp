/*
 * Writes a workbook as an OpenDocument spreadsheet: a zip archive holding a media type, a
 * manifest, a small style sheet and the content. Each XML part is built whole in memory, then the
 * parts are added to the archive in a set order and the file is written when the archive is
 * closed. The content part first declares column, number and cell styles and then writes the
 * sheets, which refer to those styles by generated names. Both sides must therefore build the
 * names in the same way. Failures of the zip library are raised as EVexaError.
 */
#include "foundation/OdsWorkbookWriter.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaFormat.h"
#include "foundation/WorkbookModel.h"
#include "foundation/ZipPackageCheck.h"

#include <QFile>
#include <QLocale>
#include <QXmlStreamWriter>

#include <zip.h>

#include <algorithm>
#include <set>

namespace {

const QString NsOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString NsStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString NsText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString NsTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString NsFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString NsNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString NsManifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");

const QString MimeType = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");

// Pads to six hex digits: 0x00ff00 must give "#00ff00", not "#ff00".
QString HexColor(TColorWord AColor)
{
    return QStringLiteral("#%1").arg(ColorWordToRgb(AColor), 6, 16, QLatin1Char('0'));
}

// Widths are kept in characters; a character of the default font is about 0.1 in.
QString ColumnWidthText(double AChars)
{
    // The default 8.43 characters come to 0.893 in; a width of 0 is raised to 0.5 characters and
    // comes to 0.1 in, so no column vanishes.
    return FloatToStrFixed(std::max(AChars, 0.5) * 0.1 + 0.05, 15, 3) + QStringLiteral("in");
}

// Writes one cell style under the name "ce" plus its index, the name WriteCell refers to. Unset
// fields write no attribute and so fall back to the parent style Default. The property groups
// follow the order cell, paragraph, text.
void WriteCellStyle(QXmlStreamWriter &X, int AIndex, const TCellStyle &S)
{
    X.writeStartElement(NsStyle, QStringLiteral("style"));
    X.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("ce%1").arg(AIndex));
    X.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
    X.writeAttribute(NsStyle, QStringLiteral("parent-style-name"), QStringLiteral("Default"));
    // A negative count means no number format. "N2" refers to the number style that ContentXml
    // writes for two decimals.
    if (S.Decimals >= 0)
        X.writeAttribute(NsStyle, QStringLiteral("data-style-name"),
                         QStringLiteral("N%1").arg(int(S.Decimals)));

    X.writeStartElement(NsStyle, QStringLiteral("table-cell-properties"));
    if (S.BackColor != WorkbookNoColor)
        X.writeAttribute(NsFo, QStringLiteral("background-color"), HexColor(S.BackColor));
    // The order is that of the mask's bits and of BorderColor: bit 0 left, 1 right, 2 top, 3
    // bottom. A mask of 5 gives a left and a top border.
    static const char *sideNames[4] = {"border-left", "border-right", "border-top",
                                       "border-bottom"};
    for (int side = 0; side < 4; ++side)
        if (S.BorderMask & (1u << side))
            X.writeAttribute(NsFo, QString::fromLatin1(sideNames[side]),
                             QStringLiteral("0.74pt solid ") + HexColor(S.BorderColor[side]));
    if (S.Wrap)
        X.writeAttribute(NsFo, QStringLiteral("wrap-option"), QStringLiteral("wrap"));
    switch (S.VertAlign) {
    case cvaTop:
        X.writeAttribute(NsStyle, QStringLiteral("vertical-align"), QStringLiteral("top"));
        break;
    case cvaCenter:
        X.writeAttribute(NsStyle, QStringLiteral("vertical-align"), QStringLiteral("middle"));
        break;
    case cvaBottom:
        X.writeAttribute(NsStyle, QStringLiteral("vertical-align"), QStringLiteral("bottom"));
        break;
    case cvaDefault:
        break;
    }
    // The angle counts counter-clockwise, so a clockwise quarter turn is 270. Stacked text is not
    // turned but runs from top to bottom.
    switch (S.Rotation) {
    case crCounterClockwise:
        X.writeAttribute(NsStyle, QStringLiteral("rotation-angle"), QStringLiteral("90"));
        break;
    case crClockwise:
        X.writeAttribute(NsStyle, QStringLiteral("rotation-angle"), QStringLiteral("270"));
        break;
    case crStacked:
        X.writeAttribute(NsStyle, QStringLiteral("direction"), QStringLiteral("ttb"));
        break;
    default:
        break;
    }
    // "fix" makes the alignment written below count; otherwise the cell's value type would decide
    // it.
    if (S.HorzAlign != chaDefault)
        X.writeAttribute(NsStyle, QStringLiteral("text-align-source"), QStringLiteral("fix"));
    X.writeEndElement();

    if (S.HorzAlign != chaDefault) {
        X.writeStartElement(NsStyle, QStringLiteral("paragraph-properties"));
        // Whatever is neither left nor center comes out as "end".
        const char *align = S.HorzAlign == chaLeft     ? "start"
                            : S.HorzAlign == chaCenter ? "center"
                                                       : "end";
        X.writeAttribute(NsFo, QStringLiteral("text-align"), QString::fromLatin1(align));
        X.writeEndElement();
    }
    // The group is opened only when at least one of its attributes follows.
    if (S.Bold || S.FontSize > 0 || S.FontColor != WorkbookNoColor) {
        X.writeStartElement(NsStyle, QStringLiteral("text-properties"));
        if (S.Bold)
            X.writeAttribute(NsFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
        if (S.FontSize > 0)
            X.writeAttribute(NsFo, QStringLiteral("font-size"),
                             QStringLiteral("%1pt").arg(int(S.FontSize)));
        if (S.FontColor != WorkbookNoColor)
            X.writeAttribute(NsFo, QStringLiteral("color"), HexColor(S.FontColor));
        X.writeEndElement();
    }
    X.writeEndElement();
}

// Writes one cell. A null C gives an empty cell, which still holds its place in the row.
// AMergeStart is given only for the top-left cell of a merge, and the caller must then write the
// covered cells that follow it.
void WriteCell(QXmlStreamWriter &X, const TWorkbook &B, const TWorksheet &S, const TWorkbookCell *C,
               const TCellRange *AMergeStart)
{
    X.writeStartElement(NsTable, QStringLiteral("table-cell"));
    // Style 0 is the default and has no "ce0" element, since ContentXml writes styles from index
    // 1.
    if (C && C->Style != 0)
        X.writeAttribute(NsTable, QStringLiteral("style-name"),
                         QStringLiteral("ce%1").arg(C->Style));
    if (AMergeStart) {
        // Both edges belong to the range, hence the + 1: Left 2 and Right 4 span 3 columns.
        X.writeAttribute(NsTable, QStringLiteral("number-columns-spanned"),
                         QString::number(AMergeStart->Right - AMergeStart->Left + 1));
        X.writeAttribute(NsTable, QStringLiteral("number-rows-spanned"),
                         QString::number(AMergeStart->Bottom - AMergeStart->Top + 1));
    }
    if (C && C->Kind == wckNumber) {
        X.writeAttribute(NsOffice, QStringLiteral("value-type"), QStringLiteral("float"));
        // The stored value keeps every bit of the number; the cell text shows its format.
        X.writeAttribute(NsOffice, QStringLiteral("value"),
                         QString::number(C->Number, 'g', QLocale::FloatingPointShortest));
        X.writeTextElement(NsText, QStringLiteral("p"), WorkbookCellDisplayText(B, S, *C));
    } else if (C && C->Kind == wckText) {
        X.writeAttribute(NsOffice, QStringLiteral("value-type"), QStringLiteral("string"));
        X.writeTextElement(NsText, QStringLiteral("p"), S.TextOf(*C));
    }
    X.writeEndElement();
}

// Fills ACount places hidden under a merge with one repeated element. ACount must be at least 1,
// because even a count of 0 would write one cell.
void WriteCoveredCells(QXmlStreamWriter &X, int ACount)
{
    X.writeStartElement(NsTable, QStringLiteral("covered-table-cell"));
    if (ACount > 1)
        X.writeAttribute(NsTable, QStringLiteral("number-columns-repeated"),
                         QString::number(ACount));
    X.writeEndElement();
}

// Writes one table: first its columns, then each row from left to right. Cells have no addresses
// in this format, only their order, so gaps and covered places must be written too or the later
// cells would slide to the left.
void WriteSheet(QXmlStreamWriter &X, const TWorkbook &B, int ASheet)
{
    const TWorksheet &sheet = B.Sheet(ASheet);
    X.writeStartElement(NsTable, QStringLiteral("table"));
    X.writeAttribute(NsTable, QStringLiteral("name"), sheet.Name());

    // Starting at -1 makes the + 1 below give 0 when the sheet has no merges.
    int lastMergeCol = -1;
    int lastMergeRow = -1;
    for (const TCellRange &m : sheet.Merges()) {
        lastMergeCol = std::max(lastMergeCol, m.Right);
        lastMergeRow = std::max(lastMergeRow, m.Bottom);
    }
    // A merge or a set width may reach beyond the stored cells: 3 cell columns and a merge with
    // Right 4 give 5 columns. The 1 keeps a column in an empty sheet.
    const int columns =
        std::max({sheet.ColumnCount(), lastMergeCol + 1, int(sheet.ColumnWidths().size()), 1});
    const auto &widths = sheet.ColumnWidths();
    for (int c = 0; c < columns; ++c) {
        X.writeStartElement(NsTable, QStringLiteral("table-column"));
        // A negative width means not set. The test must agree with the one in ContentXml, or a
        // column would name a style that was never written.
        const bool hasWidth = size_t(c) < widths.size() && widths[size_t(c)] >= 0;
        X.writeAttribute(NsTable, QStringLiteral("style-name"),
                         hasWidth ? QStringLiteral("co%1_%2").arg(ASheet).arg(c)
                                  : QStringLiteral("coDefault"));
        X.writeEndElement();
    }

    // The merges of each row, found by their top-left cell or by covering it.
    const int rows = std::max(sheet.RowCount(), lastMergeRow + 1);
    for (int r = 0; r < rows; ++r) {
        X.writeStartElement(NsTable, QStringLiteral("table-row"));
        // Stands in for rows below the last stored one, which exist only because a merge reaches
        // them.
        const std::vector<TWorkbookCell> empty;
        const auto &row = r < sheet.RowCount() ? sheet.Row(r) : empty;
        std::vector<const TCellRange *> rowMerges;
        for (const TCellRange &m : sheet.Merges())
            if (m.Top <= r && r <= m.Bottom)
                rowMerges.push_back(&m);
        // Sorted by Left, so the single cursor next can meet them as c moves right. This relies on
        // the merges of a row not overlapping: one that began inside another would be jumped over
        // and block the cursor.
        std::sort(rowMerges.begin(), rowMerges.end(),
                  [](const TCellRange *a, const TCellRange *b) { return a->Left < b->Left; });
        // The row ends at its last stored cell or at the right edge of its last merge, whichever
        // is further.
        int end = int(row.size());
        for (const TCellRange *m : rowMerges)
            end = std::max(end, m->Right + 1);
        // A row element needs at least one cell, so an empty row gets an empty one.
        if (end == 0)
            WriteCell(X, B, sheet, nullptr, nullptr);
        size_t next = 0;
        // Moves c by one for a plain cell and past the whole range for a merge. With 2 stored
        // cells and a merge from column 1 to 3, end is 4: column 0 is plain, column 1 opens the
        // merge, two covered cells follow and c becomes 4.
        for (int c = 0; c < end;) {
            const TCellRange *m =
                next < rowMerges.size() && rowMerges[next]->Left == c ? rowMerges[next] : nullptr;
            const TWorkbookCell *cell = size_t(c) < row.size() ? &row[size_t(c)] : nullptr;
            if (!m) {
                WriteCell(X, B, sheet, cell, nullptr);
                ++c;
                continue;
            }
            ++next;
            // Only the top row of a merge holds the visible cell; the rows below it are covered
            // over the full width.
            if (m->Top == r) {
                WriteCell(X, B, sheet, cell, m);
                // A merge one column wide covers nothing to its right, and WriteCoveredCells must
                // not be called with 0.
                if (m->Right > m->Left)
                    WriteCoveredCells(X, m->Right - m->Left);
            } else {
                WriteCoveredCells(X, m->Right - m->Left + 1);
            }
            c = m->Right + 1;
        }
        X.writeEndElement();
    }
    X.writeEndElement();
}

// Builds the main part. The styles come before the body that uses them.
QByteArray ContentXml(const TWorkbook &B)
{
    QByteArray out;
    QXmlStreamWriter X(&out);
    X.writeStartDocument();
    // Declared before the root element is opened, so the writer puts the prefixes on that element
    // and uses them throughout.
    X.writeNamespace(NsOffice, QStringLiteral("office"));
    X.writeNamespace(NsStyle, QStringLiteral("style"));
    X.writeNamespace(NsText, QStringLiteral("text"));
    X.writeNamespace(NsTable, QStringLiteral("table"));
    X.writeNamespace(NsFo, QStringLiteral("fo"));
    X.writeNamespace(NsNumber, QStringLiteral("number"));
    X.writeStartElement(NsOffice, QStringLiteral("document-content"));
    X.writeAttribute(NsOffice, QStringLiteral("version"), QStringLiteral("1.2"));

    X.writeStartElement(NsOffice, QStringLiteral("automatic-styles"));
    // A set, because several cell styles may share a count of decimals while a style name may be
    // defined only once.
    std::set<int> decimals;
    for (int i = 1; i < B.StyleCount(); ++i)
        if (B.Style(std::uint16_t(i)).Decimals >= 0)
            decimals.insert(B.Style(std::uint16_t(i)).Decimals);
    for (int d : decimals) {
        X.writeStartElement(NsNumber, QStringLiteral("number-style"));
        X.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("N%1").arg(d));
        X.writeStartElement(NsNumber, QStringLiteral("number"));
        X.writeAttribute(NsNumber, QStringLiteral("decimal-places"), QString::number(d));
        X.writeAttribute(NsNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
        X.writeEndElement();
        X.writeEndElement();
    }
    auto columnStyle = [&X](const QString &AName, double AWidth) {
        X.writeStartElement(NsStyle, QStringLiteral("style"));
        X.writeAttribute(NsStyle, QStringLiteral("name"), AName);
        X.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("table-column"));
        X.writeStartElement(NsStyle, QStringLiteral("table-column-properties"));
        X.writeAttribute(NsStyle, QStringLiteral("column-width"), ColumnWidthText(AWidth));
        X.writeEndElement();
        X.writeEndElement();
    };
    // Used by WriteSheet for columns without a width of their own.
    columnStyle(QStringLiteral("coDefault"), 8.43);
    // The sheet number is part of the name, since all sheets share one list of styles: "co1_0" is
    // the first column of the second sheet.
    for (int s = 0; s < B.SheetCount(); ++s) {
        const auto &widths = B.Sheet(s).ColumnWidths();
        for (size_t c = 0; c < widths.size(); ++c)
            if (widths[c] >= 0)
                columnStyle(QStringLiteral("co%1_%2").arg(s).arg(c), widths[c]);
    }
    for (int i = 1; i < B.StyleCount(); ++i)
        WriteCellStyle(X, i, B.Style(std::uint16_t(i)));
    X.writeEndElement(); // automatic-styles

    X.writeStartElement(NsOffice, QStringLiteral("body"));
    X.writeStartElement(NsOffice, QStringLiteral("spreadsheet"));
    for (int s = 0; s < B.SheetCount(); ++s)
        WriteSheet(X, B, s);
    X.writeEndElement();
    X.writeEndElement();
    X.writeEndElement();
    X.writeEndDocument();
    return out;
}

// Supplies the style Default, which each cell style names as its parent.
QByteArray StylesXml()
{
    QByteArray out;
    QXmlStreamWriter X(&out);
    X.writeStartDocument();
    X.writeNamespace(NsOffice, QStringLiteral("office"));
    X.writeNamespace(NsStyle, QStringLiteral("style"));
    X.writeNamespace(NsFo, QStringLiteral("fo"));
    X.writeStartElement(NsOffice, QStringLiteral("document-styles"));
    X.writeAttribute(NsOffice, QStringLiteral("version"), QStringLiteral("1.2"));
    X.writeStartElement(NsOffice, QStringLiteral("styles"));
    X.writeStartElement(NsStyle, QStringLiteral("style"));
    X.writeAttribute(NsStyle, QStringLiteral("name"), QStringLiteral("Default"));
    X.writeAttribute(NsStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
    X.writeEndElement();
    X.writeEndElement();
    X.writeEndElement();
    X.writeEndDocument();
    return out;
}

// Lists the package's parts. A part added to the archive in WriteWorkbookAsOds needs an entry here
// as well; the media type and the manifest itself are not listed.
QByteArray ManifestXml()
{
    QByteArray out;
    QXmlStreamWriter X(&out);
    X.writeStartDocument();
    X.writeNamespace(NsManifest, QStringLiteral("manifest"));
    X.writeStartElement(NsManifest, QStringLiteral("manifest"));
    X.writeAttribute(NsManifest, QStringLiteral("version"), QStringLiteral("1.2"));
    auto entry = [&X](const QString &APath, const QString &AType) {
        X.writeStartElement(NsManifest, QStringLiteral("file-entry"));
        X.writeAttribute(NsManifest, QStringLiteral("full-path"), APath);
        X.writeAttribute(NsManifest, QStringLiteral("media-type"), AType);
        X.writeEndElement();
    };
    entry(QStringLiteral("/"), MimeType);
    entry(QStringLiteral("content.xml"), QStringLiteral("text/xml"));
    entry(QStringLiteral("styles.xml"), QStringLiteral("text/xml"));
    X.writeEndElement();
    X.writeEndDocument();
    return out;
}

// The library's text belongs to the archive, so it is copied into the message before unwinding
// discards the archive.
[[noreturn]] void FailZip(zip_t *AZip, const QString &AWhat)
{
    throw EVexaError(AWhat + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(AZip)),
                     ErrorCodeNone);
}

// The archive keeps pointers to the entries' bytes until it is closed.
struct TZipArchive
{
    zip_t *Zip = nullptr;
    ~TZipArchive()
    {
        // Reached with an open archive only when something failed: discarding frees it and drops
        // the pending changes.
        if (Zip)
            zip_discard(Zip);
    }
};

// Adds one part. The bytes are not copied, so ABytes must live until the archive is closed or
// discarded.
void AddEntry(zip_t *AZip, const char *AName, const QByteArray &ABytes, bool AStored)
{
    // The final 0 tells the library not to free the buffer, which the QByteArray owns.
    zip_source_t *src = zip_source_buffer(AZip, ABytes.constData(), zip_uint64_t(ABytes.size()), 0);
    if (!src)
        FailZip(AZip, QStringLiteral("The spreadsheet could not be assembled"));
    const zip_int64_t index = zip_file_add(AZip, AName, src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // The archive takes over the source only when the add succeeds; after a failure it is
        // still ours to free.
        zip_source_free(src);
        FailZip(AZip, QStringLiteral("The spreadsheet could not be assembled"));
    }
    if (zip_set_file_compression(AZip, zip_uint64_t(index), AStored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0) != 0)
        FailZip(AZip, QStringLiteral("The spreadsheet could not be assembled"));
}

} // namespace

void WriteWorkbookAsOds(const TWorkbook &ABook, const QString &APath)
{
    // The parts are built before the archive is opened, so an error in building them leaves the
    // target alone. They are also declared before the archive and so outlive it, even when an
    // exception unwinds.
    const QByteArray mimetype = MimeType.toLatin1();
    const QByteArray manifest = ManifestXml();
    const QByteArray styles = StylesXml();
    const QByteArray content = ContentXml(ABook);

    int error = 0;
    TZipArchive archive;
    // Truncation makes the library ignore what an existing file holds, so no old entries stay in
    // the package.
    archive.Zip = zip_open(QFile::encodeName(APath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive.Zip) {
        // Without an archive there is nothing for FailZip to ask, so the reason is made from the
        // error code.
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const QString reason = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        throw EVexaError(QStringLiteral("The spreadsheet could not be created: ") + reason,
                         ErrorCodeNone);
    }
    // The media type comes first and uncompressed, so that programs recognise the file.
    AddEntry(archive.Zip, "mimetype", mimetype, true);
    AddEntry(archive.Zip, "META-INF/manifest.xml", manifest, false);
    AddEntry(archive.Zip, "styles.xml", styles, false);
    AddEntry(archive.Zip, "content.xml", content, false);
    // Closing does the actual writing, so a full disk shows up here. A failed close leaves the
    // archive open for FailZip to read and the destructor to discard.
    if (zip_close(archive.Zip) != 0)
        FailZip(archive.Zip, QStringLiteral("The spreadsheet could not be written"));
    // A successful close has freed the archive; the destructor must not discard it again.
    archive.Zip = nullptr;
    // Must come after the close, when the finished file is on disk.
    CheckZipPackageComplete(APath);
}
