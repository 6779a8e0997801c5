// The exports of the matrix explorer: the reply of its options page, the
// values copied in display order, and the two writers (one value per row, or
// a blocked matrix or list of pairs) for text, the native distance format,
// CSV and workbooks.
#include "results/DisplayMatrixExport.h"

#include "foundation/HtmlOptionsPages.h"

#include "datamodel/DistExportBook.h"
#include "datamodel/InputDistData.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/PleaseWait.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "results/DisplayMatrix.h"
#include "results/LegendGenerator.h"
#include "results/MatrixExport.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Colour words hold blue in the high byte and red in the low one, the reverse of the usual web
// notation: 0x0000FF is red and 0xFF0000 is blue.
constexpr TColorWord NotComputedBack = 0x0000FF; // red
constexpr TColorWord NotComputedFont = 0xC0C0C0; // silver
constexpr TColorWord ErrorFont = 0xFF0000;       // blue

// Text other than "true" or "1", an empty text included, counts as false, so an odd reply switches
// the option off rather than on.
bool IsTrueText(const QString &AText)
{
    const QString t = AText.trimmed();
    return SameTextAscii(t, QStringLiteral("true")) || t == u"1";
}

// The number of decimal digits of the integer part of a non-negative value.
int IntegerDigits(double AValue, bool AErrorRule)
{
    // log10 has no finite result for zero, so a table whose largest value is 0 gets one digit
    // here.
    if (AValue <= 0)
        return 1;
    // 123.4 has a log10 of about 2.09, truncated to 2, which gives 3 digits. Truncation goes
    // towards zero, so 0.5 (about -0.30) gives 0 and hence 1 digit, while 0.05 (about -1.30) gives
    // -1 and goes through the rule below.
    int digits = int(std::trunc(std::log10(AValue)));
    // Values of 0.1 and less arrive here with a negative count. They end as 1 digit, or as 2 under
    // the error rule, so a table of very small errors can get a wider cell than its values alone
    // would need.
    if (digits < 0)
        digits = AErrorRule ? 1 : 0;
    return digits + 1;
}

// What both writers share: the copies, the options and the cell widths.
class TExportLayout
{
public:
    // The layout keeps references to its four arguments, not copies, so they must outlive it; both
    // writers build it as a local over their own parameters. The references are bound in the
    // initializer list because the body already calls Computed and HasErrors, which read Options
    // and Errors.
    TExportLayout(const TDistExportOptions &AOptions, const TDoubleMatrix &AValues,
                  const TDoubleMatrix &AErrors, const QStringList &ANames)
        : Options(AOptions), Values(AValues), Errors(AErrors), Names(ANames)
    {
        Precision = std::clamp(AOptions.DecimalPlaces, 0, TVS_DisplayMatrix::MaxPrecision);
        // An empty name list counts as one row, since log10 of 0 would give no usable digit count.
        // With 9 rows RowDigits is 1, with 10 it is 2 and with 100 it is 3.
        const int rows = std::max<int>(1, int(ANames.size()));
        RowDigits = std::max(0, int(std::floor(std::log10(double(rows))))) + 1;
        // The largest magnitudes are taken over computed cells alone. Without that test the
        // invalid marker, a nine-digit number, would widen each column of the table.
        double maxValue = 0, maxError = 0;
        for (const auto &row : AValues)
            for (double v : row)
                if (Computed(v))
                    maxValue = std::max(maxValue, std::fabs(v));
        for (const auto &row : AErrors)
            for (double v : row)
                if (Computed(v))
                    maxError = std::max(maxError, std::fabs(v));
        const int valueDigits = IntegerDigits(maxValue, false);
        const int errorDigits = HasErrors() ? IntegerDigits(maxError, true) : 0;
        int w = std::max(valueDigits, errorDigits);
        // One more character leaves room for a minus sign. The maxima above are absolute values
        // and don't account for it.
        if (AOptions.ShowNegativeValues)
            ++w;
        // The extra 1 is the decimal point. A largest value of 12.5 at precision 4 gives 2 + 4 + 1
        // = 7 characters, as in "12.5000"; at precision 0 there is no point and the width is 2.
        CellWidth = Precision == 0 ? w : w + Precision + 1;
        Longest = TD_DisplayMatrix::LongestRowName(ANames);
    }

    // An empty error matrix is the sign for "no second values". ExportData leaves it empty unless
    // errors are both asked for and present.
    bool HasErrors() const { return !Errors.empty(); }
    // Not computed: the invalid marker, and negative values where they are not results.
    bool Computed(double AValue) const
    {
        // NaN needs its own test: a comparison with it is false, so it would slip past the marker
        // check and count as a result when negative values are shown.
        return !(AValue <= DisplayMatrixInvalidValue || std::isnan(AValue)) &&
               (AValue >= 0 || Options.ShowNegativeValues);
    }
    QString Number(double AValue) const { return FloatToStrWidth(AValue, CellWidth, Precision); }
    // The number right-aligned in the cell, or AMissing padded to it.
    QString CellText(double AValue, const QString &AMissing) const
    {
        return Computed(AValue) ? Number(AValue) : PadRight(AMissing, CellWidth);
    }
    // The matrices are read as lower triangles, so the larger index is made the row. Pair(m, 1, 3)
    // and Pair(m, 3, 1) both read m[3][1], which lets the writers fill either side of the diagonal
    // from one copy. A and B are 0-based and must lie inside the matrix.
    static double Pair(const TDoubleMatrix &AMatrix, int A, int B)
    {
        return AMatrix[std::size_t(std::max(A, B))][std::size_t(std::min(A, B))];
    }
    // An empty text would leave no cell and shift the row.
    static void AddText(TExcelWrite &ABook, const QString &AText)
    {
        if (AText.isEmpty())
            ABook.AddBlank();
        else
            ABook.Add(AText);
    }
    // A failed value goes in as text, so the cell still exists and the cells after it stay in
    // their columns.
    void AddNumberCell(TExcelWrite &ABook, double AValue, const QString &AMissing,
                       TColorWord AFont) const
    {
        if (Computed(AValue))
            ABook.AddP(AValue, Precision, AFont);
        else
            ABook.Add(AMissing, AFont);
    }

    const TDistExportOptions &Options;
    const TDoubleMatrix &Values;
    const TDoubleMatrix &Errors;
    const QStringList &Names;
    int Precision = 4;
    int RowDigits = 1;
    int CellWidth = 1;
    int Longest = 0;
};

} // namespace

// ---- Options page -----------------------------------------------------------

QStringList DistMatrixExportPage::FormatEntries()
{
    // These texts are also the keys for presetting the page: DistExportPresetScript ignores an
    // entry that does not match one of them exactly, so a change here affects any caller that
    // passes the old wording.
    return {QStringLiteral("Excel Workbook (.xlsx 2007+)"),
            QStringLiteral("Excel Workbook (.xls all versions)"),
            QStringLiteral("Open/Libre Office Workbook (.ods)"),
            QStringLiteral("CSV (Comma Separated Values)"),
            QStringLiteral("Text"),
            QStringLiteral("VEXA")};
}

// The script is the one part that differs between calls; the page, its size and its help context
// are constants of DistMatrixExportPage.
THtmlOptionsPageRequest DistExportPageRequest(const QString &AScript)
{
    THtmlOptionsPageRequest request;
    request.Page = QLatin1String(DistMatrixExportPage::PageFile);
    request.DomProcedure = QLatin1String(DistMatrixExportPage::TaskName);
    request.Script = AScript;
    request.Caption = QLatin1String(DistMatrixExportPage::Caption);
    request.Width = DistMatrixExportPage::Width;
    request.Height = DistMatrixExportPage::Height;
    request.HelpContext = DistMatrixExportPage::HelpContext;
    return request;
}

// Builds the script that sets the page's controls. The precision statement is written in any case,
// so the result is not empty even for an unknown format and a table with errors.
QString DistExportPresetScript(const QString &AFormatEntry, bool AHasStdErrors, int APrecision)
{
    QString script;
    // The entry is pasted into a quoted script string, so it must be one of the known texts, none
    // of which holds a quote. The change event is triggered by hand because jQuery's val() does
    // not raise it.
    if (!AFormatEntry.isEmpty() && DistMatrixExportPage::FormatEntries().contains(AFormatEntry))
        script += QStringLiteral("$(\"#dist_export_file_format\").val(\"") + AFormatEntry +
                  QStringLiteral("\").trigger(\"change\");\r\n");
    // Without second values the choice of errors is hidden and the element for values with errors
    // is taken out of the page altogether.
    if (!AHasStdErrors)
        script += QStringLiteral(
            "$(\"#std_errors_div\").hide();\r\n$(\"#dist_and_error\").remove();\r\n");
    // Clamped to the same 0 to MaxPrecision range that DistExportOptionsFromReply accepts, so a
    // preset left untouched by the user is not refused there.
    script += QStringLiteral("$(\"#dist_matrix_precision\").val(\"") +
              QString::number(std::clamp(APrecision, 0, TVS_DisplayMatrix::MaxPrecision)) +
              QStringLiteral("\");\r\n");
    return script.trimmed();
}

// Turns the page's positional answers into export options. AReply[0] is the format, [1] the
// layout, [2] the triangle, [3] the side of the errors, [5] whether errors are wanted and [6] the
// decimals; [4] is not read. Raises EVexaError instead of returning partly filled options.
std::unique_ptr<TDistExportOptions> DistExportOptionsFromReply(const QStringList &AReply,
                                                               const TD_DisplayMatrix &AData)
{
    // Tested before the length, because a failure message may come as a single line and would
    // otherwise be reported as an incomplete answer.
    if (!AReply.isEmpty() && AReply[0].contains(QStringLiteral("RENDER_PROCESS_ERROR")))
        throw EVexaError(AReply[0], ErrorCodeNone);
    // The slots up to AReply[6] are read below without further checks, so ReplyArgumentCount must
    // not fall under 7.
    if (AReply.size() < DistMatrixExportPage::ReplyArgumentCount)
        throw EVexaError(QStringLiteral("The export options page gave an incomplete answer."),
                         ErrorCodeNone);
    auto options = std::make_unique<TDistExportOptions>();
    // Negative values are results where the data say so (net means, test
    // statistics); the not-computed marker is never written as a number.
    options->ShowNegativeValues = AData.FNegativeAllowed;
    options->OutputFormat = ExportFormatFromName(AReply[0]);
    // Relies on the order of the format kinds: those after ofkNativeData are not offered by this
    // export, so a new kind for it has to stand before that one.
    if (options->OutputFormat > ofkNativeData)
        throw EVexaError(QStringLiteral("Unknown export format: ") + AReply[0], ErrorCodeNone);
    // Unexpected texts fall to a default: anything but "matrix" means a list, and anything but
    // "upper_right" means lower left.
    options->IsColumnFormat = AReply[1] != u"matrix";
    options->IsSingleValueColumn = AData.IsMeanKind();
    options->IsLowerLeft = AReply[2] != u"upper_right";
    options->IsOppositeSides = AReply[3] == u"opposite_sides";
    // The matrix writer and the caption flags go by SameSide, not by IsOppositeSides, so the two
    // must be set together.
    options->SameSide = options->IsOppositeSides ? 0 : 1;
    options->NoOfRows = AData.NoOfRows();
    bool ok = false;
    // toInt gives 0 for text that is not a number, which would pass as a valid precision; ok tells
    // the two apart.
    const int precision = AReply[6].trimmed().toInt(&ok);
    if (!ok || precision < 0 || precision > TVS_DisplayMatrix::MaxPrecision)
        throw EVexaError(
            QStringLiteral("The number of decimals must be a whole number from 0 to %1.")
                .arg(TVS_DisplayMatrix::MaxPrecision),
            ErrorCodeNone);
    options->DecimalPlaces = precision;
    options->StdErrorsWanted = IsTrueText(AReply[5]);
    // This records the wish alone. ExportData still drops the errors when the data have none.
    options->UseStdErrors = options->StdErrorsWanted ? 1 : 0;
    options->Title = AData.FDataTitle;
    options->ValueColumnTitle = AData.FValueCaption;
    options->ErrorColumnTitle = AData.FStdErrCaption;
    return options;
}

// Adds the file name to the message of a failed write and passes the help context on, so the
// caller can show the error as it comes.
void SaveExportLines(const QStringList &ALines, const QString &AFileName)
{
    try {
        WriteTextFileLines(AFileName, ALines);
    } catch (const EVexaError &E) {
        throw EVexaError(QStringLiteral("Unable to save the distance data to ") + AFileName +
                             QStringLiteral(": ") + E.message(),
                         E.helpContext());
    }
}

// ---- TD_DisplayMatrix exports ---------------------------------------------------

QString TD_DisplayMatrix::WithoutBoldMarker(const QString &ALine)
{
    QString line = ALine;
    const int at = int(line.indexOf(QStringLiteral("[fsBold]")));
    // 8 is the length of "[fsBold]". The text on both sides of the marker is kept, and a line
    // without a marker comes back unchanged.
    if (at >= 0)
        line.remove(at, 8);
    return line;
}

// Counts UTF-16 units, as QString::size does. An empty list, or one of empty names, gives 0, so
// callers add their own gap to the result.
int TD_DisplayMatrix::LongestRowName(const QStringList &ANames)
{
    int longest = 0;
    for (const QString &name : ANames)
        longest = std::max(longest, int(name.size()));
    return longest;
}

// Passes the chosen layout to the caption template as "True" or "False" texts. It can be const
// because the generator it changes is reached through a pointer. It must run before CaptionText,
// which the writers call at their end.
void TD_DisplayMatrix::SetCaptionVariables(const TDistExportOptions &AOptions) const
{
    if (!FLegendGenerator)
        return;
    try {
        const auto flag = [](bool AValue) {
            return AValue ? QStringLiteral("True") : QStringLiteral("False");
        };
        FLegendGenerator->UnbindData(*this);
        FLegendGenerator->AssignData(QStringLiteral("ExportingData"), QStringLiteral("True"));
        FLegendGenerator->AssignData(QStringLiteral("ExportDataUsingStdErr"),
                                     flag(AOptions.UseStdErrors != 0));
        FLegendGenerator->AssignData(QStringLiteral("ExportDataLowerLeft"),
                                     flag(AOptions.IsLowerLeft));
        FLegendGenerator->AssignData(QStringLiteral("ExportDataAsColumn"),
                                     flag(AOptions.IsColumnFormat));
        FLegendGenerator->AssignData(QStringLiteral("ExportDataOppositeSides"),
                                     flag(AOptions.SameSide == 0));
    } catch (const std::exception &) {
        // A caption is a courtesy of the export; the table goes out without one.
    }
}

// An empty result means "no caption" for whatever reason: no generator, no template or a failed
// one. The writers test for it before they add a caption sheet.
QStringList TD_DisplayMatrix::CaptionText() const
{
    QStringList lines;
    if (!FLegendGenerator || FLegendGenerator->TemplateLines().isEmpty())
        return lines;
    try {
        FLegendGenerator->GenerateLegendAsText(lines);
    } catch (const std::exception &) {
        // The generator may have added some lines before it failed; half a caption is not written.
        lines.clear();
    }
    return lines;
}

// Copies the table into plain lower triangles or single columns in display order, fills in missing
// titles and hands the copies to one of the two writers. AOptions stays untouched, as the
// adjustments go into a local copy.
QStringList TD_DisplayMatrix::ExportData(const TDistExportOptions &AOptions) const
{
    TDistExportOptions options = AOptions;
    // A row count of 0 or less means the whole table, and a larger one is cut to it: with 10 rows,
    // a request for 4 gives 4, and requests for 0 or 25 give 10.
    const int n = options.NoOfRows > 0 ? std::min(options.NoOfRows, FNoOfRows) : FNoOfRows;
    options.NoOfRows = n;
    if (options.ValueColumnTitle.isEmpty())
        options.ValueColumnTitle = FValueCaption;
    if (options.ErrorColumnTitle.isEmpty())
        options.ErrorColumnTitle = FStdErrCaption;
    if (options.Title.isEmpty())
        options.Title = FDataTitle;
    // A list of pairs cannot be read back as a distance file.
    if (options.OutputFormat == ofkNativeData)
        options.IsColumnFormat = false;

    QStringList names;
    for (int k = 0; k < n; ++k) {
        // A taxon with a group is written with the group in braces, so "Rat" in "Mammals" becomes
        // "Rat_{Mammals}".
        if (FDistType == gdPairwise) {
            const QString group = GetGroupOfRow(k);
            names << (group.isEmpty()
                          ? GetRowName(k)
                          : GetRowName(k) + QStringLiteral("_{") + group + QLatin1Char('}'));
        } else if (FDistType == gdOverallMean) {
            // The empty name is needed: WriteColumnExport stops at the end of the name list, so
            // without it the single value would not be written.
            names << QString();
        } else {
            names << GetRowName(k);
        }
    }
    const bool errors = options.UseStdErrors != 0 && !FNoStdErr;
    TDoubleMatrix values, errorValues;
    if (IsMatrixKind()) {
        values = NewDistMatrix(n, false);
        if (errors)
            errorValues = NewDistMatrix(n, false);
        for (int i = 0; i < n; ++i) {
            // The marker keeps the diagonal out of the column widths, since TExportLayout scans
            // the whole of each row; the writer itself prints the diagonal blank.
            values[std::size_t(i)][std::size_t(i)] = DisplayMatrixInvalidValue;
            for (int j = 0; j < i; ++j) {
                values[std::size_t(i)][std::size_t(j)] = LowerLeftCell(i, j).Value;
                // Errors are shown in the triangle opposite the values, so the mirrored cell is
                // asked for, with 1 added for the 1-based positions. For i = 2 and j = 0 that is
                // cell (1, 3) when the values are lower left, and (3, 1) otherwise.
                if (errors)
                    errorValues[std::size_t(i)][std::size_t(j)] =
                        (FIsDataLowerLeft ? GetValue(j + 1, i + 1) : GetValue(i + 1, j + 1)).Value;
            }
        }
    } else {
        // Set from the kind of the data, so a caller that left the flag unset still reaches the
        // column writer; a one-column table would not fit the pair lookups of the matrix writer.
        options.IsSingleValueColumn = true;
        values.assign(std::size_t(n), std::vector<double>(1, DisplayMatrixInvalidValue));
        if (errors)
            errorValues.assign(std::size_t(n), std::vector<double>(1, DisplayMatrixInvalidValue));
        for (int r = 0; r < n; ++r) {
            // In the mean kinds column 1 holds the value and column 2 its standard error.
            values[std::size_t(r)][0] = GetValue(r + 1, 1).Value;
            if (errors)
                errorValues[std::size_t(r)][0] = GetValue(r + 1, 2).Value;
        }
    }
    SetCaptionVariables(options);
    return options.IsSingleValueColumn ? WriteColumnExport(options, values, errorValues, names)
                                       : WriteMatrixExport(options, values, errorValues, names);
}

// Writes one row per name with its value and, if present, its error. Text lines are collected in
// any case, and the cells go to a workbook as well when there is one. AErrors must be empty or
// have a row for each value row.
QStringList TD_DisplayMatrix::WriteColumnExport(const TDistExportOptions &AOptions,
                                                const TDoubleMatrix &AValues,
                                                const TDoubleMatrix &AErrors,
                                                const QStringList &ANames) const
{
    if (AValues.empty())
        return {};
    TPleaseWait wait;
    wait.SetAction(QStringLiteral("Exporting Columular Data"));
    wait.Show();
    const TExportLayout layout(AOptions, AValues, AErrors, ANames);
    const auto book = NewDistExportBook(AOptions, QStringLiteral("Tab1"));
    const int l = layout.Longest;
    QStringList lines;
    lines << QString();
    // The padding matches the rows below, which pad the name to l + 1 and add a blank. With a
    // longest name of 5 characters the value column starts after 7.
    QString header = SpacesString(l + 1) + QLatin1Char(' ') +
                     PadRight(AOptions.ValueColumnTitle, layout.CellWidth);
    if (layout.HasErrors())
        header += QLatin1Char(' ') + AOptions.ErrorColumnTitle;
    lines << header;
    // The heading line has no cell for the names and is therefore written with 'B', while the data
    // rows begin with the name and are written with 'A'.
    if (book) {
        book->Add(AOptions.ValueColumnTitle);
        if (layout.HasErrors())
            book->Add(AOptions.ErrorColumnTitle);
        book->WriteLine(0, 'B');
    }
    const auto notComputed = [&] {
        return PadRight(QStringLiteral("n/c"), layout.CellWidth) + QLatin1Char(' ');
    };
    for (int r = 0; r < int(AValues.size()) && r < ANames.size(); ++r) {
        // A row without a value is treated as a failed one instead of being read out of range.
        const double value = AValues[std::size_t(r)].empty() ? DisplayMatrixInvalidValue
                                                             : AValues[std::size_t(r)][0];
        QString line = PadRight(ANames[r], l + 1) + QLatin1Char(' ');
        line += layout.Computed(value) ? layout.Number(value) : notComputed();
        if (book) {
            TExportLayout::AddText(*book, ANames[r]);
            if (layout.Computed(value))
                book->AddP(value, layout.Precision);
            else
                book->Add(QStringLiteral("n/c"), NotComputedFont, NotComputedBack);
        }
        if (layout.HasErrors()) {
            const double error = AErrors[std::size_t(r)].empty() ? DisplayMatrixInvalidValue
                                                                 : AErrors[std::size_t(r)][0];
            if (layout.Computed(error)) {
                // A failed value already ends in a blank while a number does not, so the separator
                // is added just where it is absent.
                if (!line.endsWith(QLatin1Char(' ')))
                    line += QLatin1Char(' ');
                line += layout.Number(error);
            } else {
                line += notComputed();
            }
            if (book) {
                if (layout.Computed(error))
                    book->AddP(error, layout.Precision);
                else
                    book->Add(QStringLiteral("n/c"), NotComputedFont, NotComputedBack);
            }
        }
        lines << line;
        if (book)
            book->WriteLine(0, 'A', DecimalFormatMask(layout.Precision));
    }
    // The native format gets no caption, as free text after the data is not part of the table.
    if (AOptions.OutputFormat != ofkNativeData) {
        const QStringList caption = CaptionText();
        if (book && !caption.isEmpty())
            TMatrixExport::WriteCaptionSheet(*book, caption);
        lines << caption;
    }
    return FinishDistExport(book.get(), AOptions, lines);
}

// Writes either a list of pairs or a matrix cut into blocks of columns. AValues, and AErrors when
// not empty, are lower triangles in display order, whichever triangle the output shows.
QStringList TD_DisplayMatrix::WriteMatrixExport(const TDistExportOptions &AOptions,
                                                const TDoubleMatrix &AValues,
                                                const TDoubleMatrix &AErrors,
                                                const QStringList &ANames) const
{
    if (AValues.empty())
        return {};
    const int kind = AOptions.OutputFormat;
    TPleaseWait wait;
    wait.SetAction(kind == ofkXlsx || kind == ofkXls
                       ? QStringLiteral("Exporting and Formatting to Excel")
                   : kind == ofkOds        ? QStringLiteral("Exporting to Open Document")
                   : kind == ofkCsv        ? QStringLiteral("Exporting to CSV")
                   : kind == ofkNativeData ? QStringLiteral("Exporting and Formatting to VEXA")
                                           : QStringLiteral("Exporting and Formatting to Text"));
    wait.Show();
    const TExportLayout layout(AOptions, AValues, AErrors, ANames);
    // The shorter of the two sizes, so neither the names nor the rows are read past their end.
    const int n = std::min<int>(int(AValues.size()), int(ANames.size()));
    const bool lowerLeft = AOptions.IsLowerLeft;
    const bool errors = layout.HasErrors();
    // Three layouts follow from these flags: values alone, value and error together in one
    // triangle, or values in one triangle and errors in the other. The last is the one case in
    // which both sides of the diagonal are filled.
    const bool sameSide = errors && AOptions.SameSide == 1;
    const bool opposite = errors && !sameSide;
    const bool oneTriangle = !opposite;
    const bool spreadsheet = AOptions.IsSpreadsheetFormat();
    // A matrix row needs one cell for the name and one or two per taxon: 100 taxa with errors on
    // the same side make 201 cells. The sum is done in long long so that it cannot overflow. A
    // list has a fixed few columns and needs no such check.
    if (!AOptions.IsColumnFormat)
        CheckDistExportRowFits(AOptions, 1 + (long long)n * (sameSide ? 2 : 1));
    const auto book = NewDistExportBook(AOptions, QStringLiteral("MatrixOutput"));
    const int l = layout.Longest;
    const int w = layout.CellWidth;

    QStringList lines;
    // The native format ends its title and description at ";" and refuses
    // "#" and "!" in them: blanks keep the file readable.
    const auto nativeText = [kind](QString AText) {
        // Works on its own copy of the text and swaps one character for one blank, so "A;B#1"
        // becomes "A B 1" with its length unchanged.
        if (kind == ofkNativeData)
            for (QChar &c : AText)
                if (c == u';' || c == u'#' || c == u'!')
                    c = u' ';
        return AText;
    };
    const auto description = [&] {
        for (const QString &line : FAnalysisOptions)
            lines << QStringLiteral("  ") + nativeText(WithoutBoldMarker(line));
    };
    if (kind == ofkNativeData) {
        lines << QStringLiteral("#vexa")
              << QStringLiteral("!Title: ") + nativeText(AOptions.Title) + QLatin1Char(';');
        // NTaxa is the number of rows written, which may be smaller than the table, and DataFormat
        // must name the triangle that the loops below fill.
        lines << QStringLiteral("!Format DataType=Distance") +
                     (lowerLeft ? QStringLiteral(" DataFormat=LowerLeft")
                                : QStringLiteral(" DataFormat=UpperRight")) +
                     QStringLiteral(" NTaxa=") + QString::number(n) + QLatin1Char(';');
        if (!FAnalysisOptions.isEmpty()) {
            lines << QStringLiteral("!Description");
            description();
            lines << QStringLiteral(";");
        }
    } else if (!spreadsheet) {
        lines << QStringLiteral("Title: ") + AOptions.Title;
        if (!FAnalysisOptions.isEmpty()) {
            lines << QStringLiteral("Description");
            description();
        }
    }

    if (AOptions.IsColumnFormat) {
        if (book) {
            book->Add(QStringLiteral("\tSpecies 1"));
            book->Add(QStringLiteral("\tSpecies 2"));
            book->Add(QStringLiteral("Dist"));
            if (errors)
                book->Add(QStringLiteral("Std. Err"));
            book->WriteLine(0, 'A');
        } else {
            // The name columns are at least as wide as their headings and a blank,
            // so that short names never run the headings together.
            const int width = std::max(l + 1, 10);
            lines << QString();
            lines << PadRight(QStringLiteral("Species 1"), width) +
                         PadRight(QStringLiteral("Species 2"), width) + QStringLiteral("Distance");
            // Walks the lower triangle, so a pair appears once and the taxon shown earlier is
            // named first. Three taxa give 1-2, 1-3 and 2-3; n taxa give n(n - 1) / 2 lines.
            for (int i = 1; i < n; ++i)
                for (int j = 0; j < i; ++j) {
                    const double v = AValues[std::size_t(i)][std::size_t(j)];
                    lines << PadRight(ANames[j], width) + PadRight(ANames[i], width) +
                                 (layout.Computed(v) ? FormatFixed(v, layout.Precision)
                                                     : QStringLiteral(" n/c"));
                }
        }
        if (book) {
            // Same pair order as in the text list. The errors follow their values in a cell of
            // their own, in the error colour.
            for (int i = 1; i < n; ++i)
                for (int j = 0; j < i; ++j) {
                    TExportLayout::AddText(*book, ANames[j]);
                    TExportLayout::AddText(*book, ANames[i]);
                    layout.AddNumberCell(*book, AValues[std::size_t(i)][std::size_t(j)],
                                         QStringLiteral("n/c"), ExcelNoColor);
                    if (errors)
                        layout.AddNumberCell(*book, AErrors[std::size_t(i)][std::size_t(j)],
                                             QStringLiteral("n/c"), ErrorFont);
                    book->WriteLine(0, 'A', DecimalFormatMask(layout.Precision));
                }
        }
    } else {
        if (!spreadsheet) {
            lines << QString();
            // The numbers listed here stand for the names in the blocks below, which label their
            // text rows and columns by number.
            for (int r = 0; r < n; ++r)
                lines << QStringLiteral("[") + IntToStrWidth(r + 1, layout.RowDigits) +
                             QStringLiteral("] #") + SpacesToUnderscores(ANames[r]);
            lines << QString();
        }
        // The width of one cell without its trailing blank. With errors alongside it holds two
        // numbers plus " [" and "]", hence 2w + 3; on opposite sides one number has a bracket or
        // blank at each end, hence w + 2. For w = 6 the widths are 6, 15 and 8. Blank cells use
        // the same width, so a change to the cell text below must be made here too.
        const int colWidth = !errors ? w : sameSide ? 2 * w + 3 : w + 2;
        // Without a block size the whole matrix is one block.
        const int blockSize = AOptions.ColumnsPerBlock > 0 ? AOptions.ColumnsPerBlock : n;
        for (int first = 0; first < n;) {
            int last = std::min(n, first + blockSize) - 1;
            // With 10 taxa and blocks of 4 the 0-based column ranges are 0-3, 4-7 and 8-9. A block
            // size of 1 makes last equal to first at once, and the block is then stretched to the
            // end of the matrix; a single column left over at the end is already the last one and
            // stays as it is.
            if (last == first)
                last = n - 1;
            QString heading =
                QStringLiteral("[") + SpacesString(layout.RowDigits + 1) + QLatin1Char(' ');
            for (int c = first; c <= last; ++c)
                heading += IntToStrWidth(c + 1, colWidth) + QLatin1Char(' ');
            lines << heading + QLatin1Char(']');
            if (book) {
                book->AddBlank();
                for (int c = first; c <= last; ++c) {
                    book->Add(c + 1);
                    // A column takes two cells when the error stands beside the value, so the
                    // second one needs a blank to keep the next number over its own column.
                    if (sameSide)
                        book->AddBlank();
                }
                book->WriteLine(0, 'A');
            }
            for (int r = 0; r < n; ++r) {
                // Rows with nothing to show in this block are left out. For the 0-based columns
                // 4-7, a lower-left matrix skips rows 0-3 and an upper-right one skips the rows
                // from 8 on. With errors on the opposite side each row has cells in the block and
                // none is skipped.
                if (oneTriangle && (lowerLeft ? r < first : r > last))
                    continue;
                QString line = QStringLiteral("[") + IntToStrWidth(r + 1, layout.RowDigits) +
                               QStringLiteral("]  ");
                if (book)
                    TExportLayout::AddText(*book, SpacesToUnderscores(ANames[r]));
                for (int c = first; c <= last; ++c) {
                    // Fills the place of one column in both outputs: colWidth characters and a
                    // blank in the text, and one or two cells in the workbook, just as a filled
                    // cell would.
                    const auto blankCell = [&] {
                        line += SpacesString(colWidth) + QLatin1Char(' ');
                        if (book) {
                            book->AddBlank();
                            if (sameSide)
                                book->AddBlank();
                        }
                    };
                    // The diagonal is tested first, so the lookups below are not made for a taxon
                    // paired with itself.
                    if (c == r) {
                        blankCell();
                        continue;
                    }
                    // Nothing follows to the right of the diagonal, so the row can end here. The
                    // upper-right case cannot stop in this way: its empty cells come first and
                    // must be filled to keep the later ones in their columns.
                    if (oneTriangle && lowerLeft && c > r)
                        break;
                    if (oneTriangle && !lowerLeft && c < r) {
                        blankCell();
                        continue;
                    }
                    const double value = TExportLayout::Pair(AValues, r, c);
                    if (!errors) {
                        line += layout.CellText(value, QStringLiteral("?")) + QLatin1Char(' ');
                        if (book)
                            layout.AddNumberCell(*book, value, QStringLiteral("?"), ExcelNoColor);
                    } else if (sameSide) {
                        // Both lookups use the same pair, so the bracketed error belongs to the
                        // value before it.
                        const double error = TExportLayout::Pair(AErrors, r, c);
                        line += layout.CellText(value, QStringLiteral("?")) + QStringLiteral(" [") +
                                layout.CellText(error, QStringLiteral("?")) + QStringLiteral("] ");
                        if (book) {
                            layout.AddNumberCell(*book, value, QStringLiteral("?"), ExcelNoColor);
                            layout.AddNumberCell(*book, error, QStringLiteral("?"), ErrorFont);
                        }
                    } else {
                        // The values take the chosen triangle and the errors the other one. For a
                        // lower-left matrix, row 2 and column 0 show the value of that pair, and
                        // row 0 and column 2 show its error in brackets.
                        const bool valueCell = lowerLeft ? c < r : c > r;
                        const double shown = valueCell ? value : TExportLayout::Pair(AErrors, r, c);
                        const QString text = layout.CellText(shown, QStringLiteral("?"));
                        line += (valueCell ? QLatin1Char(' ') + text + QLatin1Char(' ')
                                           : QLatin1Char('[') + text + QLatin1Char(']')) +
                                QLatin1Char(' ');
                        if (book)
                            layout.AddNumberCell(*book, shown, QStringLiteral("?"),
                                                 valueCell ? ExcelNoColor : ErrorFont);
                    }
                }
                lines << line;
                if (book)
                    book->WriteLine(0, 'A', DecimalFormatMask(layout.Precision));
            }
            lines << QString();
            if (book)
                book->IncRow(0);
            // Continues from the column really reached, which can lie beyond first + blockSize - 1
            // when the block was stretched. Counting on by blockSize would then repeat columns.
            first = last + 1;
        }
    }
    if (kind != ofkNativeData) {
        // The caption is made after the table, from the flags that ExportData set beforehand. It
        // goes to a workbook sheet of its own if it has any lines.
        const QStringList caption = CaptionText();
        if (book && !caption.isEmpty())
            TMatrixExport::WriteCaptionSheet(*book, caption);
        lines << caption;
    }
    return FinishDistExport(book.get(), AOptions, lines);
}
