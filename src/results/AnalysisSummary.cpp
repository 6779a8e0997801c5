/*
 * Collects the facts of one analysis run and turns them into report lines. StartRun stamps the
 * start and AddAnalysisInfo the end, while GetSummaryLines reads whatever is stored when it is
 * called. The optional blocks are pointers that stay null until something fills them, and a null
 * block adds no lines of its own. InstallAnalysisSummaries registers the factory for these
 * objects, and AnalysisSummaryOf gets the concrete type back from a record.
 */
#include "results/AnalysisSummary.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/SystemServices.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"

#include <QLocale>

#include <cmath>

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The tab stands outside the 40-column pad, so the equals signs of keys that fit line up under
// each other.
QString KeyLine(const QString &AKey, const QString &AValue)
{
    return u'\t' + PadRightMax40(AKey, 40) + QStringLiteral("= ") + AValue;
}

QString ThreeDecimalsIn8(double AValue)
{
    return FormatDoubleSafe(AValue, 3, 8, true);
}

// Uses the system locale with a short date and a long time, so the text differs between machines
// and is meant for reading, not parsing.
QString DateTimeText(const QDateTime &ATime)
{
    const QLocale locale = QLocale::system();
    return locale.toString(ATime, locale.dateFormat(QLocale::ShortFormat) + u' ' +
                                      locale.timeFormat(QLocale::LongFormat));
}

// Creates the list on the first entry. The line has the layout of KeyLine but no tab, because
// AppendIndented adds the tab when the report is written.
void AppendPadded(std::unique_ptr<QStringList> &AList, const QString &AName, const QString &AValue)
{
    if (!AList)
        AList = std::make_unique<QStringList>();
    AList->append(PadRightMax40(AName, 40) + QStringLiteral("= ") + AValue);
}

void AppendIndented(QStringList &ALines, const QStringList &AFrom)
{
    for (const QString &line : AFrom)
        ALines << u'\t' + line;
}

} // namespace

// The zero end time marks a run that has not ended; AddAnalysisInfo replaces it.
TAnalysisSummary::TAnalysisSummary() : StartTime(QDateTime::currentDateTime()), EndTime(ZeroTime())
{
}

TAnalysisSummary::~TAnalysisSummary() = default;

QDateTime TAnalysisSummary::ZeroTime()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

void TAnalysisSummary::AddSetting(const QString &AText)
{
    // The options step hands over the lines of the chosen options, whose
    // values hold dashes of their own ("Default - NJ/BioNJ").
    const QString chosenSeparator = QStringLiteral("  = ");
    // The first separator splits the line, so "Method  = Default - NJ/BioNJ" is stored as
    // "Method=Default - NJ/BioNJ". This form must be tried before the dash form, which would cut
    // such a value apart.
    const qsizetype at = AText.indexOf(chosenSeparator);
    if (at >= 0) {
        const QString name = TrimBlanks(AText.left(at));
        const QString value = TrimBlanks(AText.mid(at + chosenSeparator.size()));
        // A value made up of equals signs alone is the rule of a section heading. An empty value
        // is no heading and is stored as "name=".
        const bool heading = !value.isEmpty() && value.count(u'=') == value.size();
        if (!name.isEmpty() && !heading)
            FSettings << name + u'=' + value;
        return;
    }
    // Without the separator, the text counts only if it splits at dashes into exactly two pieces:
    // "Sites - All" becomes "Sites=All", while other piece counts add nothing.
    const QStringList pieces = SplitToNewStringList(AText, u'-', true);
    if (pieces.size() == 2)
        FSettings << TrimBlanks(pieces[0]) + u'=' + TrimBlanks(pieces[1]);
}

void TAnalysisSummary::StartRun(TSnTokenCode ADataType, const QString &ADataFileName)
{
    StartTime = QDateTime::currentDateTime();
    DataType = ADataType;
    DataFileName = ADataFileName;
}

void TAnalysisSummary::AddAnalysisInfo(const TAnalysisInfo &AInfo)
{
    EndTime = QDateTime::currentDateTime();
    // A taxon count that is already set is kept; the site count below is overwritten on each call.
    if (NumTaxa <= 0)
        NumTaxa = AInfo.NoOfSeqs;
    NumSites = AInfo.NoOfSites;
    // The sum is taken only from a first tree that has branch lengths. Otherwise the field keeps
    // its earlier value, initially -1, which the report leaves out.
    const TTreeList *trees = AInfo.MyOriTreeList();
    if (trees && trees->NoOfTrees() > 0 && trees->Items(0)->isBLen())
        SumOfBranchLengths = trees->Items(0)->SBL();
}

void TAnalysisSummary::AddParsimonyInfo(const QString &AName, const QString &AValue)
{
    AppendPadded(ParsimonyInfo, AName, AValue);
}

void TAnalysisSummary::AddCalculatedValue(const QString &AName, const QString &AValue)
{
    AppendPadded(CalculatedValues, AName, AValue);
}

void TAnalysisSummary::AddCaption(const QStringList &ALines)
{
    // The heading depends on the null pointer, not on the lines, so a first call with an empty
    // list still writes it.
    if (!CaptionStrings)
        CaptionStrings = std::make_unique<QStringList>(QStringList{
            QStringLiteral(
                "; Note: The caption below pertains to the results generated for this analysis."),
            QStringLiteral(";"), QStringLiteral("; Caption:"), QStringLiteral(";")});
    for (const QString &line : ALines)
        CaptionStrings->append(QStringLiteral("; ") + line);
}

QString TAnalysisSummary::DataTypeText(TSnTokenCode ADataType)
{
    switch (ADataType) {
    case snNucleotide:
        return QStringLiteral("nucleotide (non-coding)");
    case snProtein:
        return QStringLiteral("amino acid");
    case snDistance:
        return QStringLiteral("distance matrix");
    case snTree:
        return QStringLiteral("Newick tree");
    case snCoding:
        return QStringLiteral("nucleotide (coding)");
    default:
        return QStringLiteral("unknown");
    }
}

QStringList TAnalysisSummary::CitationLines()
{
    return {QStringLiteral(";   ") + VersionName() + QStringLiteral(" (") + ProductFullName() +
                u')',
            QStringLiteral(";"),
            QStringLiteral(";   Suggested Citation for ") + VersionName() + u':',
            QStringLiteral(";"),
            QStringLiteral(";   The VEXA development team"),
            QStringLiteral(";   ") + VersionName() +
                QStringLiteral(": a workbench for molecular evolutionary analysis"),
            QStringLiteral(";   VEXA user documentation, version ") + MajorVersionString() +
                VersionSuffix()};
}

QStringList TAnalysisSummary::GetSummaryLines() const
{
    QStringList lines = CitationLines();
    lines << CrLf + QStringLiteral("[General Info]") + CrLf;
    lines << KeyLine(QStringLiteral("Data Type"), DataTypeText(DataType));
    lines << KeyLine(QStringLiteral("No. of Taxa"), IntToStrWidth(NumTaxa, 8));
    if (NumSites > 0)
        lines << KeyLine(QStringLiteral("No. of Sites"), IntToStrWidth(NumSites, 8));
    lines << KeyLine(QStringLiteral("Data File"), DataFileName);

    if (!FSettings.isEmpty()) {
        lines << CrLf + QStringLiteral("[Analysis Settings]") + CrLf;
        for (const QString &entry : FSettings) {
            // AddSetting puts an equals sign in each entry, so the search cannot fail. The name
            // ends at the first one: "a=b=c" shows as name "a" with value "b=c".
            const QString name = entry.left(entry.indexOf(u'='));
            // Two settings of one name both show the first one's value.
            QString value;
            // The equals sign belongs to the compared prefix, so the name "Rate" does not match an
            // entry "Rates=4".
            for (const QString &other : FSettings)
                if (other.startsWith(name + u'=')) {
                    value = other.mid(name.size() + 1);
                    break;
                }
            lines << KeyLine(name, value);
        }
    }

    lines << CrLf + QStringLiteral("[Analysis Statistics]") + CrLf;
    lines << KeyLine(QStringLiteral("Start Time"), DateTimeText(StartTime));
    lines << KeyLine(QStringLiteral("End Time"), DateTimeText(EndTime));
    // With the end time still at its zero date the difference is negative, and the absolute value
    // keeps the printed time positive. A run of 1500 ms gives 1.5 seconds.
    const double seconds = std::abs(double(StartTime.msecsTo(EndTime))) / 1000.0;
    lines << KeyLine(QStringLiteral("Execution Time"),
                     ThreeDecimalsIn8(seconds) + QStringLiteral(" (seconds)"));
    QString peak;
    // A failed memory query must not cost the user the report, so this one line falls back to
    // "unknown".
    try {
        peak = ThreeDecimalsIn8(PeakMemoryUsageMB()) + QStringLiteral(" (MB)");
    } catch (const EVexaError &) {
        peak = QStringLiteral("unknown");
    }
    lines << KeyLine(QStringLiteral("Peak Memory Used(Working Set)"), peak);
    // Shown to developers only, and only once an estimate is set, since the field starts at -1.
    // The value is in bytes: 3145728 prints as 3 MB.
    if (IsDeveloper && EstimatedMemUsage > 0)
        lines << KeyLine(QStringLiteral("Memory Required for ML"),
                         ThreeDecimalsIn8(double(EstimatedMemUsage) / 1024.0 / 1024.0) +
                             QStringLiteral(" (MB)"));
    if (SumOfBranchLengths > 0)
        lines << KeyLine(QStringLiteral("Sum of branch lengths"),
                         ThreeDecimalsIn8(SumOfBranchLengths));
    // When clock results exist, both lists need a heading to tell them apart; the second heading
    // introduces ModelInfoList, which follows without one in other runs.
    if (ModelInfoListWithClock) {
        lines << QStringLiteral("Model Information (*** With Clock ***)");
        AppendIndented(lines, *ModelInfoListWithClock);
        lines << QStringLiteral("Model Information (*** Without Clock ***)");
    }
    if (ModelInfoList)
        AppendIndented(lines, *ModelInfoList);
    if (ParsimonyInfo)
        AppendIndented(lines, *ParsimonyInfo);
    if (CalculatedValues)
        AppendIndented(lines, *CalculatedValues);
    if (CaptionStrings) {
        lines << CrLf;
        lines << *CaptionStrings;
    }
    return lines;
}

namespace {

std::unique_ptr<IAnalysisSummary> MakeAnalysisSummary()
{
    return std::make_unique<TAnalysisSummary>();
}

} // namespace

void InstallAnalysisSummaries()
{
    SetAnalysisSummaryFactory(&MakeAnalysisSummary);
}

// Gives nullptr both for a record without a summary and for one whose summary is of another class,
// so callers must test the result.
TAnalysisSummary *AnalysisSummaryOf(const TAnalysisInfo &ARecord)
{
    return dynamic_cast<TAnalysisSummary *>(ARecord.AnalysisSummary());
}
