/*
 * Maps export kinds to writer kinds and writer kinds to file extensions through two constant
 * tables, and answers simple questions about either code. An export code passes through the first
 * table, and its result indexes the second, so an extension is decided in one place. Codes arrive
 * as plain integers and are range-checked before each table lookup. Nothing here keeps changing
 * state, so calls may come in any order.
 */
#include "foundation/FileKinds.h"

#include <array>

namespace {

// Indexed by TExportType, so the order must follow that enum: EXOdsFile (12) picks the last entry,
// ofkOds.
constexpr std::array<TOutputFileKind, 13> OutputKindOfExport = {
    ofkNone, ofkCancelled, ofkText, ofkText, ofkCsv, ofkCsv, ofkXls,
    ofkXls,  ofkXlsx,      ofkXlsx, ofkFasta, ofkOds, ofkOds,
};

// Indexed by TOutputFileKind; the last two entries are for ofkCancelled and ofkNone, which have no
// extension.
constexpr std::array<const char *, 9> KindExtensions = {
    ".xlsx", ".xls", ".ods", ".csv", ".txt", ".vex", ".fas", "", "",
};

} // namespace

TOutputFileKind ExportTypeToOutputFileType(int AKind)
{
    if (AKind < 0 || AKind >= int(OutputKindOfExport.size()))
        return ofkNone;
    return OutputKindOfExport[size_t(AKind)];
}

QString ExportTypeExtension(int AKind)
{
    // Export code 9 becomes ofkXlsx and then ".xlsx"; code 40 becomes ofkNone and then an empty
    // string.
    return OutputFileKindExtension(ExportTypeToOutputFileType(AKind));
}

QString OutputFileKindExtension(int AFileKind)
{
    if (AFileKind < 0 || AFileKind >= int(KindExtensions.size()))
        return QString();
    return QString::fromLatin1(KindExtensions[size_t(AFileKind)]);
}

bool IsSpreadsheetDisplayExport(int AKind)
{
    return AKind == EXCsvDisplay || AKind == EXXlsDisplay || AKind == EXXlsxDisplay || AKind == EXOdsDisplay;
}

bool IsXlsExport(int AKind)
{
    return AKind == EXXlsDisplay || AKind == EXXlsFile;
}

bool IsXlsxExport(int AKind)
{
    return AKind == EXXlsxDisplay || AKind == EXXlsxFile;
}

bool IsOdsExport(int AKind)
{
    return AKind == EXOdsDisplay || AKind == EXOdsFile;
}

bool IsCsvExport(int AKind)
{
    return AKind == EXCsvDisplay || AKind == EXCsvFile;
}

bool IsTextExport(int AKind)
{
    return AKind == EXTextDisplay || AKind == EXTextFile;
}

bool IsTextExportAlt(int AKind)
{
    return IsTextExport(AKind);
}

bool IsWorkbookFileKind(int AFileKind)
{
    // Relies on the four workbook kinds being numbered 0 to 3, just below ofkText; renumbering the
    // enum would break this test.
    return AFileKind >= 0 && AFileKind < ofkText;
}

TOutputFileKind ExportFormatFromName(const QString &AName)
{
    struct Entry {
        const char *name;
        TOutputFileKind kind;
    };
    static const Entry entries[] = {
        {"VEXA", ofkNativeData},
        {"Fasta", ofkFasta},
        {"Excel Workbook (.xlsx 2007+)", ofkXlsx},
        {"Excel Workbook (.xls all versions)", ofkXls},
        {"Open/Libre Office Workbook (.ods)", ofkOds},
        {"CSV (Comma Separated Values)", ofkCsv},
        {"Text", ofkText},
    };
    for (const Entry &e : entries)
        if (AName == QLatin1String(e.name))
            return e.kind;
    return ofkNone;
}

bool SpreadsheetAppVersionAbove13()
{
    return false;
}

QString ResultKindFileSuffix(std::uint8_t AKind)
{
    switch (AKind) {
    case 0:
        return QStringLiteral("model_selection");
    case 1:
        return QStringLiteral("gamma_parameter_for_site_rates");
    default:
        return QString();
    }
}

QString NativeDataFileFilter()
{
    return QStringLiteral("VEXA file (*.vex)|*.vex; *.vdsx");
}

QString DataSessionFileFilter()
{
    return QStringLiteral("VEXA Session file (*.vdsx)|*.vdsx; *.vex");
}

QString FastaFileFilter()
{
    return QStringLiteral("Fasta file (*.fas, *.fasta)|*.fasta; *.fas");
}

QString AllFilesFilter()
{
    return QStringLiteral("All files (*.*)|*.*");
}
