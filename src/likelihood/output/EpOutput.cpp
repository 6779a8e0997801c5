/*
 * Turns the per-site, per-state values of a finished EP run into text or a workbook, adds a
 * caption, and hands the result to the user interface. OnThreadDone drives it: it rejects stopped
 * and failed runs, asks for a format, builds the caption once, then takes either the text path or
 * the spreadsheet path. Both paths read their column names from the run's state probabilities and
 * their numbers from its EP values. The one piece of shared state is the installed output user,
 * kept as a plain pointer.
 */
#include "likelihood/output/EpOutput.h"

#include <utility>

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "likelihood/EpThread.h"
#include "results/LegendGenerator.h"

namespace {

constexpr TColorWord DisclaimerGrey = 0x646464;

// Strips every character up to and including the space from both ends, so tabs, line breaks and
// other controls go too; those inside the text stay. A tab, "a b" and a newline give "a b", and a
// text of nothing else gives an empty string.
QString TrimmedOfControls(const QString &AText)
{
    QString s = AText;
    while (!s.isEmpty() && s.front() <= QLatin1Char(' '))
        s.remove(0, 1);
    while (!s.isEmpty() && s.back() <= QLatin1Char(' '))
        s.chop(1);
    return s;
}

} // namespace

// The names are read from the first entry of the first row alone, which stands for all sites. With
// no probabilities the list is empty, and the tables built from it keep just their site column.
QStringList EpStateNames(const TEpThread &AThread)
{
    QStringList names;
    const auto &probs = AThread.StateProbs();
    if (!probs.empty() && !probs[0].empty())
        for (int j = 0; j < AThread.NoOfStates() && j < int(probs[0][0].size()); ++j)
            names << probs[0][0][size_t(j)].Name;
    return names;
}

// AValues is indexed by state first and by site second, sites counting from 0 there but from 1 in
// the printed column. The at() calls throw when the values are shorter than the names or sites
// promise.
QStringList EpTextTable(const std::vector<std::vector<double>> &AValues,
                        const QStringList &AStateNames, int ANoOfSites)
{
    QStringList lines;
    QString header = QStringLiteral("site\t");
    for (qsizetype j = 0; j < AStateNames.size(); ++j) {
        // One letter and nine spaces make ten characters, the width of a value such as 0.12345678,
        // so the columns line up in plain text.
        header += AStateNames[j].left(1);
        if (j + 1 < AStateNames.size())
            header += QStringLiteral("         \t");
    }
    lines << header;
    for (int s = 1; s <= ANoOfSites; ++s) {
        QString line = QString::number(s) + QLatin1Char('\t');
        for (qsizetype j = 0; j < AStateNames.size(); ++j) {
            if (j > 0)
                line += QLatin1Char('\t');
            line += FormatFixed(AValues.at(size_t(j)).at(size_t(s - 1)), 8);
        }
        lines << line;
    }
    return lines;
}

// A standard exception ends here as a message in AError and an empty caption, so the caller can
// still deliver the table.
QStringList GetEpCaption(const TAnalysisInfo &AInfo, QString &AError)
{
    AError.clear();
    QStringList lines;
    try {
        TLegendGenerator generator;
        if (!generator.LoadTemplate(QStringLiteral("evolutionary_probabilities.htm")))
            throw EVexaError(generator.LastError().isEmpty()
                                 ? QStringLiteral("the caption template cannot be used")
                                 : generator.LastError());
        generator.BindData(AInfo);
        if (AInfo.MyDistPack)
            generator.BindData(*AInfo.MyDistPack);
        if (AInfo.MyTreePack)
            generator.BindData(*AInfo.MyTreePack);
        generator.AssignData(QStringLiteral("NoOfSeqs"), QString::number(AInfo.NoOfSeqs));
        generator.AssignData(QStringLiteral("TaxonName"),
                             AInfo.MyTaxaNames && !AInfo.MyTaxaNames->isEmpty()
                                 ? AInfo.MyTaxaNames->first()
                                 : QString());
        generator.AssignData(QStringLiteral("NoOfSites"), QString::number(AInfo.NoOfSites));
        generator.AssignData(QStringLiteral("ModelName"), AInfo.FullModelName);
        // A missing distance pack counts as a model with neither gamma rates nor invariant sites.
        if (AInfo.MyDistPack && AInfo.MyDistPack->DoesContain(gdGamma))
            generator.AssignData(QStringLiteral("NoOfGCats"), QString::number(AInfo.NoOfGammaCat));
        else
            generator.AssignData(QStringLiteral("GammaPara"), QStringLiteral("N/A"));
        if (!AInfo.MyDistPack || !AInfo.MyDistPack->DoesContain(gdInvar))
            generator.AssignData(QStringLiteral("PropOfInvariant"), QStringLiteral("N/A"));
        generator.GenerateLegendAsText(lines);
    } catch (const std::exception &e) {
        AError =
            QStringLiteral("Oh no! Failed to generate caption: ") + QString::fromUtf8(e.what());
        // Drops lines generated before the failure, so no partial caption gets out.
        lines.clear();
    }
    return lines;
}

QStringList GetEpText(const TEpThread &AThread, const QStringList &ACaption)
{
    QStringList lines = EpTextTable(AThread.EpValues(), EpStateNames(AThread), AThread.NoOfSites());
    lines << QString();
    lines << ACaption;
    return lines;
}

// Writes the table to sheet 0 with full state names, where the text table has initials, and the
// caption to sheet 1.
void WriteEpSpreadsheet(TExcelWrite &AWriter, const TEpThread &AThread, const QStringList &ACaption)
{
    const QStringList names = EpStateNames(AThread);
    AWriter.Add(QStringLiteral("site"));
    for (const QString &name : names)
        AWriter.Add(name);
    AWriter.WriteLine(0);
    const auto &values = AThread.EpValues();
    for (int s = 1; s <= AThread.NoOfSites(); ++s) {
        AWriter.Add(s);
        for (qsizetype j = 0; j < names.size(); ++j)
            AWriter.Add(values.at(size_t(j)).at(size_t(s - 1)));
        AWriter.WriteLine(0);
    }
    AWriter.AddWorksheet(QStringLiteral("Caption"));
    for (qsizetype i = 0; i < ACaption.size(); ++i) {
        const bool disclaimer = ACaption[i].startsWith(QLatin1String("Disclaimer:"));
        AWriter.Add(ACaption[i], disclaimer ? DisclaimerGrey : ExcelNoColor);
        AWriter.WriteLine(1);
        // Each pass ends one row, so caption line i is row i of the sheet.
        if (disclaimer)
            AWriter.SetFontSize(1, int(i), 0, 8);
        AWriter.WrapTextInRow(1, int(i), 1);
    }
    AWriter.SetColumnWidth(1, 0, 100);
    AWriter.SetColumnWidth(1, 1, 100);
}

std::unique_ptr<TExcelWrite> GetEpSpreadsheet(const TEpThread &AThread, const QStringList &ACaption)
{
    auto writer =
        std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Evolutionary Probabilities"));
    writer->SetIsSpreadsheetOutput(true);
    WriteEpSpreadsheet(*writer, AThread, ACaption);
    return writer;
}

namespace {

// Returns the pointer by reference so that the setter can exchange it in place; it is null until a
// user is installed.
IEpOutputUser *&InstalledEpOutputUser()
{
    static IEpOutputUser *user = nullptr;
    return user;
}

} // namespace

// Hands back the previous user, which lets a caller restore it later.
IEpOutputUser *SetEpOutputUser(IEpOutputUser *AUser)
{
    return std::exchange(InstalledEpOutputUser(), AUser);
}

IEpOutputUser *EpOutputUser()
{
    return InstalledEpOutputUser();
}

void TEpThreadTerminator::OnThreadDone(const TEpThread &AThread, IEpOutputUser &AUser)
{
    // A stopped run has no result: nothing is asked, nothing written.
    if (AThread.Canceled() || (AThread.ReturnValue() != 0 && AThread.ExceptionMessage().isEmpty()))
        return;
    QString fileName = QStringLiteral("Evolutionary_Probabilities");
    try {
        if (AThread.ReturnValue() != 0)
            throw EVexaError(QStringLiteral("EP calculation returned false: ") +
                             AThread.ExceptionMessage());
        if (!AThread.IsSuccess())
            throw EVexaError(QStringLiteral("EP calculation returned false: ") +
                             AThread.Log().join(QLatin1Char('\n')) + QLatin1Char('\n'));
        const TExportType type = AUser.PromptUserForOutputFormat(fileName);
        // A blank name counts as declining, like EXNoChoice. Only a copy is trimmed: the file name
        // itself is used as it was given.
        if (type == EXNoChoice || TrimmedOfControls(fileName).isEmpty())
            return;
        QString captionError;
        const QStringList caption =
            AThread.Info() ? GetEpCaption(*AThread.Info(), captionError) : QStringList();
        // A failed caption is reported, but the output goes on without it.
        if (!captionError.isEmpty())
            AUser.ShowError(captionError);
        if (type == EXTextDisplay || type == EXTextFile) {
            const QStringList lines = GetEpText(AThread, caption);
            if (type == EXTextFile)
                WriteTextFileLines(fileName, lines);
            else
                AUser.OpenStringsInTextEditor(lines, QStringLiteral("Evolutionary Probabilities"));
            return;
        }
        // This test relies on the order of the export types: where a new one is placed decides
        // whether it reaches the spreadsheet writer or is silently ignored.
        if (type < EXCsvDisplay || type == EXFasta || type > EXOdsFile)
            return;
        auto writer = GetEpSpreadsheet(AThread, caption);
        const TOutputFileKind kind = ExportTypeToOutputFileType(type);
        if (!writer->SaveFile(fileName, kind, false))
            throw EVexaError(writer->LastError());
        // Display exports are saved like the others and then opened from disk, under the name
        // derived from the same file name and kind.
        if (IsSpreadsheetDisplayExport(type))
            AUser.OpenFile(TExcelWrite::FileNameForKind(fileName, kind));
    } catch (const std::exception &e) {
        AUser.ShowError(QStringLiteral("Oh no! An error occurred in the EP calculation: ") +
                        QString::fromUtf8(e.what()));
    }
}
