/*
 * Turns a numeric export type code into file extensions and dialog filters, lists the statistics
 * commands, and carries the export options page's round trip. Both tables are constant, so lookups
 * keep no state and hand out pointers that stay valid for the program's life. For an export,
 * SeqExportPageRequest builds the script that presets the page, and SeqExportOptionsFromReply
 * later reads the page's answers by position into a new options object. Callers should give both
 * the same idea of whether codon positions can be chosen, since the first disables the boxes and
 * the second sets the coding flag from it.
 */
#include "explorers/SeqExplorerFiles.h"

#include "datafiles/ExportSeqDataThread.h"
#include "foundation/ErrorMessages.h"
#include "foundation/FileKinds.h"
#include "foundation/WebText.h"

#include <QFileInfo>

namespace SeqExplorerFiles {

namespace {

// Starts with ";;", Qt's separator between filters, so it can be appended directly to a kind's own
// filter.
const char *const AllFiles = ";;All files (*.*)";

// One row of the table below; the extension includes its dot.
struct TExportKind
{
    const char *Filter;
    const char *Extension;
};
// The row number is the export type code, so the order must match the header's codes: row 5 is
// ".xls", row 8 ".csv". Inserting a row in the middle would shift every code after it.
const TExportKind ExportKinds[] = {
    {"Paup-Nexus (*.nex)", ".nex"},         {"Paup-Nexus (*.nex)", ".nex"},
    {"VEXA file (*.vex)", ".vex"},          {"Fasta file (*.fasta *.fas)", ".fas"},
    {"Phylip file (*.phy *.Phy)", ".phy"},  {"Excel file (*.xlsx *.xls)", ".xls"},
    {"Excel file (*.xlsx *.xls)", ".xlsx"}, {"Open/Libre Office file(*.ods)", ".ods"},
    {"CSV file (*.csv)", ".csv"},           {"Text file (*.txt)", ".txt"},
    {"Paup-Nexus (*.nex)", ".nex"},
};
constexpr int ExportKindCount = int(std::size(ExportKinds));

const TStatsAction Actions[] = {
    {"ActionNucComposition", "&Nucleotide Composition", "Calculate nucleotide composition",
     "-Nucleotide-Composition.txt", "Nucleotide-Composition"},
    {"ActionDirectionalPairs", "&Directional (16 Pairs)...",
     "Calculate nucleotide pair frequencies (directional)", "Directional-Pair-Freqs.txt",
     "Directional-Pair-Freqs"},
    {"ActionUnidirectionalPairs", "&Unidirectional (10 pairs)...",
     "Calculate nucleotide pair frequencies (unidirectional)", "-Undirectional-Pair-Freqs.txt",
     "Undirectional-Pair-Freqs"},
    {"ActionCodonUsage", "&Codon Usage", "Calculate codon usage", "-Codon-Usage.txt",
     "Codon-Usage"},
    {"ActionAminoAcidComposition", "&Amino Acid Composition", "CalculateAminoAcidComposition",
     "-AA-Composition.txt", "AA-Composition"},
};

} // namespace

QString ExportFileExtension(int AExportType)
{
    // Codes outside 0 to 10 give an empty extension instead of reading past the table.
    if (AExportType < 0 || AExportType >= ExportKindCount)
        return QString();
    return QLatin1String(ExportKinds[AExportType].Extension);
}

QStringList ExportFileExtensions(int AExportType)
{
    return SaveExtensionsWith(ExportFileExtension(AExportType));
}

QString ExportFileFilter(int AExportType)
{
    if (AExportType < 0 || AExportType >= ExportKindCount)
        return QString();
    return QLatin1String(ExportKinds[AExportType].Filter) + QLatin1String(AllFiles);
}

// Only the part after the last dot is replaced: "run.1.fasta" with code 3 loses six characters,
// the suffix and its dot, and becomes "run.1.fas". A code outside the table just strips the
// suffix.
QString WithExportExtension(const QString &AFileName, int AExportType)
{
    const QFileInfo info(AFileName);
    const QString suffix = info.suffix();
    QString base = AFileName;
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    return base + ExportFileExtension(AExportType);
}

bool IsSpreadsheetExport(int AExportType)
{
    // A range test, so it relies on the four codes staying consecutive.
    return AExportType >= ExportXls && AExportType <= ExportCsv;
}

QString WithSessionExtension(const QString &AFileName)
{
    return SavedFileName(AFileName, SaveFormatExtensions(TSaveFormat::DataSession));
}

const TStatsAction *StatsActions(int &ACount)
{
    ACount = int(std::size(Actions));
    return Actions;
}

// The name must match exactly, case included; an unknown one gives nullptr, which callers must
// check.
const TStatsAction *FindStatsAction(const QString &AName)
{
    for (const TStatsAction &a : Actions)
        if (AName == QLatin1String(a.Name))
            return &a;
    return nullptr;
}

namespace {

// Accepts "true" and "false" in any case; other text, an empty entry included, raises rather than
// counting as false.
bool ReplyBoolean(const QString &AText)
{
    if (AText.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (AText.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EVexaError(QStringLiteral("'%1' is not a valid boolean value").arg(AText));
}

} // namespace

THtmlOptionsPageRequest SeqExportPageRequest(const TSeqExportPagePresets &APresets)
{
    const auto sel = [](const char *AId) {
        return QStringLiteral("$(\"#") + QLatin1String(AId) + QStringLiteral("\")");
    };
    // The page's field is one line: line breaks and tabs become blanks.
    QString description = APresets.Description;
    // The "\r\n" pair goes first, so that a Windows line break becomes one blank.
    description.replace(QLatin1String("\r\n"), QLatin1String(" "))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    description.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QStringList lines;
    lines << sel("seqdata_export_title") + QStringLiteral(".val(") + JsTextLiteral(APresets.Title) +
                 QStringLiteral(");");
    lines << sel("seqdata_export_description") + QStringLiteral(".val(") +
                 JsTextLiteral(description) + QStringLiteral(");");
    // Looking the preset up beforehand means an empty or unknown name leaves the page's own choice
    // alone instead of raising in SeqExportFormatFromName. The loop needs the formats from
    // efNexusPaup4 to efCsv to be consecutive.
    bool known = false;
    for (int f = efNexusPaup4; f <= efCsv; ++f)
        known =
            known ||
            SeqExportFormatName(TExportFormat(f)).compare(APresets.Format, Qt::CaseInsensitive) ==
                0;
    // Converting the name to a format and back gives its standard spelling, whatever case the
    // preset used. The explicit trigger is needed because jQuery's val() fires no change event.
    if (known)
        lines << sel("seqdata_export_format") + QStringLiteral(".val(") +
                     JsTextLiteral(SeqExportFormatName(SeqExportFormatFromName(APresets.Format))) +
                     QStringLiteral(").trigger(\"change\");");
    if (!APresets.ChooseBases)
        for (const char *id :
             {"first_position", "second_position", "third_position", "noncoding_positions"})
            lines << sel(id) + QStringLiteral(".prop(\"disabled\", true);");
    if (!APresets.HasHighlightedSites) {
        lines << QStringLiteral("$(\"#included_sites_row\").hide();");
        lines << sel("seqdata_export_included_sites") + QStringLiteral(".val(\"\");");
    }
    THtmlOptionsPageRequest request;
    request.Page = QStringLiteral("Private/OptionsDialogs/vexa_web_dialogs/seqdata_export.html");
    request.DomProcedure = QStringLiteral("visitdomproc-seqdataexportoptions");
    request.Script = lines.join(QStringLiteral("\r\n"));
    request.Caption = QStringLiteral("Sequence Data Export Options");
    request.Width = 380;
    request.Height = 510;
    request.HelpContext = 3501;
    return request;
}

std::unique_ptr<TSeqExportOptions> SeqExportOptionsFromReply(const QStringList &AReply,
                                                             bool AIsNucData, bool AChooseBases)
{
    // value(0) yields an empty string for an empty reply, so this test can precede the size check
    // and report a page failure even when the reply is short.
    if (AReply.value(0).contains(QLatin1String("RENDER_PROCESS_ERROR")))
        throw EVexaError(AReply.value(0));
    if (AReply.size() < SeqExportReplyCount)
        throw EVexaError(QStringLiteral("The export options page gave an incomplete answer"));
    auto options = std::make_unique<TSeqExportOptions>();
    TSeqExportOptions &o = *options;
    o.Title = AReply[0];
    o.Description = AReply[1];
    o.SetExportFormat(SeqExportFormatFromName(AReply[2]));
    bool ok = false;
    o.SitesPerLine = AReply[3].trimmed().toInt(&ok);
    // The writers need at least one site on a line.
    if (!ok || o.SitesPerLine < 1)
        throw EVexaError(QStringLiteral("'%1' is not a valid integer value").arg(AReply[3]));
    // ReplyBoolean runs first, so a malformed entry raises for FASTA too. FASTA is then never
    // interleaved, while XLS and XLSX are, whatever the page answered.
    o.IsInterleaved = ReplyBoolean(AReply[4]) && o.ExportFormat != efFasta;
    if (o.ExportFormat == efXls || o.ExportFormat == efXlsx)
        o.IsInterleaved = true;
    // Any other text leaves both flags false, meaning no site numbers.
    o.SiteNumbersForEachSite = AReply[5] == QLatin1String("for Each Site");
    o.SiteNumbersAtLineEnd = AReply[5] == QLatin1String("At The End Of Line");
    // The boxes say what to include but the options say what to exclude, hence the negation:
    // "false" for the first position sets ExcludeFirstPositions.
    o.ExcludeFirstPositions = !ReplyBoolean(AReply[6]);
    o.ExcludeSecondPositions = !ReplyBoolean(AReply[7]);
    o.ExcludeThirdPositions = !ReplyBoolean(AReply[8]);
    o.ExcludeNoncodingSites = !ReplyBoolean(AReply[9]);
    const auto same = [](const QString &A, const char *B) {
        return A.compare(QLatin1String(B), Qt::CaseInsensitive) == 0;
    };
    if (same(AReply[10], "Exclude Sites With Missing/Ambiguous Data And Gaps")) {
        o.ExcludeMissingSites = true;
        o.ExcludeGapSites = true;
    } else if (same(AReply[10], "Exclude Sites With Missing/Ambiguous Data Only")) {
        o.ExcludeMissingSites = true;
    } else if (same(AReply[10], "Exclude Sites With Alignment Gaps Only")) {
        o.ExcludeGapSites = true;
    }
    // Each flag is cleared only by the opposite "Only" choice. An empty entry, as preset when
    // there are no highlighted sites, matches neither, so both kinds are included.
    o.IncludeHighlightedSites = !same(AReply[11], "Only Un-highlighted Sites");
    o.IncludeUnhighlightedSites = !same(AReply[11], "Only Highlighted Sites");
    o.IsNucData = AIsNucData;
    o.IsCodingData = AIsNucData && AChooseBases;
    return options;
}

} // namespace SeqExplorerFiles
