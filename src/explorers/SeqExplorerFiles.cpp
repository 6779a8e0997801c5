#include "explorers/SeqExplorerFiles.h"

#include <QFileInfo>

namespace SeqExplorerFiles {

namespace {

const char *const AllFiles = ";;All files (*.*)";

struct TExportKind {
    const char *Filter;
    const char *Extension;
};
const TExportKind ExportKinds[] = {
    {"Paup-Nexus (*.nex)", ".nex"},
    {"Paup-Nexus (*.nex)", ".nex"},
    {"VEXA file (*.vex)", ".vex"},
    {"Fasta file (*.fasta *.fas)", ".fas"},
    {"Phylip file (*.phy *.Phy)", ".phy"},
    {"Excel file (*.xlsx *.xls)", ".xls"},
    {"Excel file (*.xlsx *.xls)", ".xlsx"},
    {"Open/Libre Office file(*.ods)", ".ods"},
    {"CSV file (*.csv)", ".csv"},
    {"Text file (*.txt)", ".txt"},
    {"Paup-Nexus (*.nex)", ".nex"},
};
constexpr int ExportKindCount = int(std::size(ExportKinds));

const TStatsAction Actions[] = {
    {"ActionNucComposition", "&Nucleotide Composition", "Calculate nucleotide composition",
     "-Nucleotide-Composition.txt", "Nucleotide-Composition"},
    {"ActionDirectionalPairs", "&Directional (16 Pairs)...", "Calculate nucleotide pair frequencies (directional)",
     "Directional-Pair-Freqs.txt", "Directional-Pair-Freqs"},
    {"ActionUnidirectionalPairs", "&Unidirectional (10 pairs)...",
     "Calculate nucleotide pair frequencies (unidirectional)", "-Undirectional-Pair-Freqs.txt",
     "Undirectional-Pair-Freqs"},
    {"ActionCodonUsage", "&Codon Usage", "Calculate codon usage", "-Codon-Usage.txt", "Codon-Usage"},
    {"ActionAminoAcidComposition", "&Amino Acid Composition", "CalculateAminoAcidComposition", "-AA-Composition.txt",
     "AA-Composition"},
};

} // namespace

QString ExportFileExtension(int AExportType)
{
    if (AExportType < 0 || AExportType >= ExportKindCount)
        return QString();
    return QLatin1String(ExportKinds[AExportType].Extension);
}

QString ExportFileFilter(int AExportType)
{
    if (AExportType < 0 || AExportType >= ExportKindCount)
        return QString();
    return QLatin1String(ExportKinds[AExportType].Filter) + QLatin1String(AllFiles);
}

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
    return AExportType >= ExportXls && AExportType <= ExportCsv;
}

QString WithSessionExtension(const QString &AFileName)
{
    return QFileInfo(AFileName).suffix() == QLatin1String("vdsx") ? AFileName : AFileName + QStringLiteral(".vdsx");
}

const TStatsAction *StatsActions(int &ACount)
{
    ACount = int(std::size(Actions));
    return Actions;
}

const TStatsAction *FindStatsAction(const QString &AName)
{
    for (const TStatsAction &a : Actions)
        if (AName == QLatin1String(a.Name))
            return &a;
    return nullptr;
}

} // namespace SeqExplorerFiles
