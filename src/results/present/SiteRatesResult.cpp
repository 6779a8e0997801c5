/*
 * Turns the rate probabilities that a likelihood analyzer gives for each site into a table of
 * relative rates, and delivers it as text, CSV or a workbook. PrepareSiteRatesResult takes over
 * the record, puts the analyzer's tree on it and calls ShowSiteRatesResult, which asks for the
 * format, builds the sheet from RelativeSiteRates, adds the caption sheet and writes or opens the
 * result. The format is asked before the rates are computed, so a cancelled prompt ends early.
 * Errors travel as exceptions to PrepareSiteRatesResult, which releases the record before it
 * raises the message.
 */
#include "results/present/SiteRatesResult.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/TextFileIO.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"
#include "results/LegendGenerator.h"
#include "results/MatrixExport.h"
#include "results/present/ResultRecord.h"
#include "results/present/TableResultOutput.h"

namespace {

// Border colour of the cell with a site's highest probability and of the legend cell in the top
// row that explains it.
constexpr TColorWord MostProbableGreen = 0x21FF21;
// Beyond these the old spreadsheet format cannot hold the table.
constexpr int XlsMaxSites = 32760;
constexpr int XlsMaxTaxa = 250;
const QString SiteRatesTitle = QStringLiteral("Position-by-Position rates");

// The functions below reach the model through this check, so an analyzer without one ends in a
// message and not in a null dereference.
const TGammaRateVariationModel &ModelOf(const TMLTreeAnalyzer &AAnalyzer)
{
    if (!AAnalyzer.GetModel())
        throw EVexaError(
            QStringLiteral("The analysis has no substitution model to compute rates with."));
    return *AAnalyzer.GetModel();
}

// The sites' numbers in the whole alignment: those of the last data
// preparation when it matches, else 1..ANoOfSites.
std::vector<int> SiteNumbers(int ANoOfSites)
{
    std::vector<int> numbers;
    // Equal counts are the whole test of a match. With three sites and no prepared data the
    // numbers are 1, 2, 3.
    if (D_InputSeqData && int(D_InputSeqData->IncludedSites.size()) == ANoOfSites)
        numbers.assign(D_InputSeqData->IncludedSites.begin(), D_InputSeqData->IncludedSites.end());
    else
        for (int s = 1; s <= ANoOfSites; ++s)
            numbers.push_back(s);
    return numbers;
}

// Fills the caption template with the values named here, then lets the record and its distance
// pack supply theirs, and returns the legend as text lines.
QStringList SiteRatesCaption(const TAnalysisInfo &AInfo, const TMLTreeAnalyzer &AAnalyzer,
                             const TModelInfo &AModel)
{
    const TGammaRateVariationModel &model = ModelOf(AAnalyzer);
    TLegendGenerator generator;
    if (!generator.LoadTemplate(QStringLiteral("Estimate_position_by_position_rates.htm")))
        throw EVexaError(generator.LastError());
    generator.AssignData(QStringLiteral("Title"), SiteRatesTitle);
    generator.AssignData(QStringLiteral("LogL"), FloatToStrFixed(AModel.LnL, 12, 3));
    generator.AssignData(QStringLiteral("NoOfSeqs"), QString::number(AAnalyzer.GetNoOfSeqs()));
    generator.AssignData(QStringLiteral("NoOfSites"), QString::number(AAnalyzer.GetNoOfSites()));
    generator.AssignData(QStringLiteral("TreeUsedString"), TreeUsedText(AAnalyzer));
    generator.AssignData(QStringLiteral("ModelName"), AModel.FullName);
    // Invar is a fraction and the caption shows a percentage: 0.25 becomes 25.0000.
    generator.AssignData(QStringLiteral("PropOfInvariant"),
                         model.UseInvar ? FloatToStrFixed(AModel.Invar * 100.0, 12, 4)
                                        : QStringLiteral("N/A"));
    // One category means no gamma distribution, so the shape reads N/A and no category count is
    // assigned.
    if (model.NoOfRates < 2) {
        generator.AssignData(QStringLiteral("GammaPara"), QStringLiteral("N/A"));
    } else {
        generator.AssignData(QStringLiteral("GammaPara"), FloatToStrFixed(AModel.Gamma, 12, 4));
        generator.AssignData(QStringLiteral("NoOfGCats"), QString::number(AModel.NoOfRates));
    }
    generator.BindData(AInfo);
    if (AInfo.MyDistPack)
        generator.BindData(*AInfo.MyDistPack);
    QStringList lines;
    generator.GenerateLegendAsText(lines);
    // GenerateLegendAsText returns no status here, so a failure is seen only through LastError.
    if (!generator.LastError().isEmpty())
        throw EVexaError(generator.LastError());
    return lines;
}

} // namespace

// Works in two passes: the first gives each site its expected rate and sums them, the second
// divides by the mean. AProbs is refilled with one row per site, each with k + 1 entries.
std::vector<double> RelativeSiteRates(const TMLTreeAnalyzer &AAnalyzer, int ANoOfSites,
                                      std::vector<std::vector<double>> &AProbs)
{
    const TGammaRateVariationModel &model = ModelOf(AAnalyzer);
    const int k = model.NoOfRates;
    const double variable = 1.0 - (model.UseInvar ? model.Invar : 0.0);
    // Written as a negated comparison so that a NaN proportion is refused along with zero and
    // negative values, before anything is divided by it.
    if (!(variable > 0.0))
        throw EVexaError(QStringLiteral(
            "The rates at sites cannot be computed: the model makes every site invariable."));
    // A negative count is raised to 0, since converting it to size_t would ask for an enormous
    // vector.
    std::vector<double> rates(size_t(std::max(ANoOfSites, 0)), 0.0);
    AProbs.assign(rates.size(), {});
    double total = 0.0;
    for (int s = 1; s <= ANoOfSites; ++s) {
        std::vector<double> &p = AProbs[size_t(s - 1)];
        AAnalyzer.GetRateProbsAtSite(s, p);
        // Fixes the row at the k categories plus the invariant class. A missing invariant entry
        // becomes 0, so p[k] can be read later without a range check.
        p.resize(size_t(k + 1), 0.0);
        // Rates 0.5 and 1.5 with probabilities 0.25 and 0.75 give 1.25; with an invariant
        // proportion of 0.2 the division by 0.8 makes it 1.5625. The invariant class has rate zero
        // and so adds nothing to the sum.
        double r = 0.0;
        for (int i = 0; i < k; ++i)
            r += model.Rate[size_t(i)] * p[size_t(i)] / variable;
        rates[size_t(s - 1)] = r;
        total += r;
    }
    // The divisor is the analyzer's own site count. When it equals ANoOfSites the returned rates
    // average 1: raw rates 1 and 3 have the mean 2 and become 0.5 and 1.5.
    const int sites = AAnalyzer.GetNoOfSites();
    const double mean = sites > 0 ? total / sites : 0.0;
    if (!(mean > 0.0))
        throw EVexaError(QStringLiteral(
            "The rates at sites cannot be computed: no site has a rate above zero."));
    for (double &r : rates)
        r /= mean;
    return rates;
}

// Cells are gathered with Add and leave as one row at WriteLine, so the order of the Add calls is
// the column order. Row 0 is the colour legend, rows 1 to 3 are headings and the sites follow from
// row 4.
std::unique_ptr<TExcelWrite> SiteRatesWorkbook(const TMLTreeAnalyzer &AAnalyzer, int ANoOfSites,
                                               const std::vector<int> &ASiteNumbers,
                                               const std::function<void(int APercent)> &AOnProgress)
{
    const TGammaRateVariationModel &model = ModelOf(AAnalyzer);
    const int k = model.NoOfRates;
    const bool invar = model.UseInvar;
    // Site number and relative rate come first, then the invariant column when the model has one.
    // With it and four categories, the categories take columns 3 to 6.
    const int c = invar ? 3 : 2; // first category column, from 0
    std::vector<std::vector<double>> probs;
    const std::vector<double> rates = RelativeSiteRates(AAnalyzer, ANoOfSites, probs);

    auto book = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Data"));
    book->SetIsSpreadsheetOutput(true);
    book->Add(QStringLiteral("Most Probable"));
    book->WriteLine(0, 'A');
    book->MergeCells(TExcelRect{0, 0, 5, 0}, 5, 5);
    book->DrawBorders(TExcelRect{0, 0, 5, 0}, MostProbableGreen, 4, 0);

    // Blank cells move the heading over the first category column.
    for (int i = 0; i < c; ++i)
        book->AddBlank();
    book->Add(QStringLiteral("Gamma Categories"));
    book->WriteLine(0, 'A');
    // A single category leaves nothing to merge, so its heading cell is only aligned.
    if (k > 1)
        book->MergeCells(TExcelRect{c, 1, c + k - 1, 1}, 1, 5);
    else
        book->AlignCells(TExcelRect{c, 1, c, 1}, 1, 5, 0);

    for (int i = 0; i < c; ++i)
        book->AddBlank();
    for (int i = 1; i <= k; ++i)
        book->Add(QStringLiteral("#") + QString::number(i));
    book->WriteLine(0, 'A');

    book->Add(QStringLiteral("Site No."));
    book->Add(QStringLiteral("Rel. Rate"));
    if (invar)
        book->Add(QStringLiteral("Invar"));
    for (int i = 0; i < k; ++i)
        book->Add(model.Rate[size_t(i)]);
    book->WriteLine(0, 'A');

    // Counted from 0, after the four rows written above; the border rectangles below depend on
    // this number.
    constexpr int FirstSiteRow = 4;
    // No percentage equals -1, so the first site always reports. Later calls come only when the
    // whole percent changes: 1000 sites make 101 calls, from 0 to 100.
    int lastPercent = -1;
    for (int s = 0; s < ANoOfSites; ++s) {
        // The product is computed in 64 bits because (s + 1) * 100 passes the 32-bit range from
        // 21474837 sites on.
        const int percent = ANoOfSites > 0 ? int(qint64(s + 1) * 100 / ANoOfSites) : 100;
        if (AOnProgress && percent != lastPercent)
            AOnProgress(percent);
        lastPercent = percent;
        const std::vector<double> &p = probs[size_t(s)];
        // A number list shorter than the site count falls back to the position counted from 1.
        book->Add(s < int(ASiteNumbers.size()) ? ASiteNumbers[size_t(s)] : s + 1);
        book->Add(rates[size_t(s)]);
        // The invariant class is last in p but is written before the categories, to match the
        // headings.
        if (invar)
            book->Add(p[size_t(k)]);
        // The strict comparison keeps the first of equal categories: 0.4, 0.4, 0.2 marks category
        // 1.
        int best = 0;
        for (int i = 0; i < k; ++i) {
            book->Add(p[size_t(i)]);
            if (p[size_t(i)] > p[size_t(best)])
                best = i;
        }
        // The invariant class wins only when strictly more probable.
        const int bestCol = invar && p[size_t(k)] > p[size_t(best)] ? 2 : c + best;
        book->WriteLine(0, 'A');
        const int row = FirstSiteRow + s;
        book->DrawBorders(TExcelRect{bestCol, row, bestCol, row}, MostProbableGreen, 4, 0);
    }
    // Without sites the rectangle would end in row 3, above its own start, so it is skipped.
    if (ANoOfSites > 0)
        book->DrawBorders(TExcelRect{0, FirstSiteRow, 0, FirstSiteRow + ANoOfSites - 1}, ExcelBlack,
                          1, 0);
    return book;
}

void ShowSiteRatesResult(TAnalysisInfo &AInfo, ITableResultOutput &AOutput)
{
    HideResultProgress(AInfo);
    const TMLTreeAnalyzer &analyzer = ResultAnalyzer(AInfo);
    const TTreeList *trees = AInfo.MyOriTreeList();
    // The first tree's taxon count is preferred; the record's sequence count serves when there is
    // no tree.
    const int taxa = trees && trees->NoOfTrees() > 0 ? trees->Items(0)->NoOfOTUs() : AInfo.NoOfSeqs;
    // An oversized table, for example 40000 sites, takes XLS out of the prompt unless
    // SpreadsheetAppVersionAbove13 returns true.
    const bool removeXls =
        (AInfo.NoOfSites > XlsMaxSites || taxa > XlsMaxTaxa) && !SpreadsheetAppVersionAbove13();
    QString fileName;
    const TExportType type = AOutput.PromptUserForOutputFormat(fileName, removeXls);
    if (type == EXNoChoice || type == EXNone)
        return;

    TRuntimeProgress *progress = AInfo.MyProgress;
    if (progress) {
        progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                      QStringLiteral("Computing Rates at Each Site..."));
        progress->SetPercentProgress(0);
        progress->Show();
    }
    const std::unique_ptr<TExcelWrite> book = SiteRatesWorkbook(
        analyzer, AInfo.NoOfSites, SiteNumbers(AInfo.NoOfSites), [progress](int APercent) {
            if (progress) {
                progress->UpdatePercentProgress(APercent);
                progress->ProcessMessages();
            }
        });
    const TModelInfo model = ResultModelInfo(analyzer);
    const QStringList caption = SiteRatesCaption(AInfo, analyzer, model);
    // The caption goes into the book before the output branches, because the text lines and the
    // workbook file are both made from this book.
    TMatrixExport::WriteCaptionSheet(*book, caption);
    if (progress)
        progress->Hide();

    if (TAnalysisSummary *summary = AnalysisSummaryOf(AInfo)) {
        summary->ModelInfoList = std::make_unique<QStringList>(ModelInfoToStrings(model));
        summary->AddAnalysisInfo(AInfo);
        summary->AddCaption(caption);
    }

    // Both text choices use the same CSV lines; other types go on to the workbook path.
    switch (type) {
    case EXTextDisplay:
        AOutput.OpenStringsInTextEditor(book->SaveToCsvList(), SiteRatesTitle);
        return;
    case EXTextFile:
        WriteTextFileLines(fileName, book->SaveToCsvList());
        return;
    default:
        break;
    }
    const TOutputFileKind kind = ExportTypeToOutputFileType(type);
    // Checked before SaveFile, so an unsupported type raises its message without writing anything.
    if (!IsWorkbookFileKind(kind))
        throw EVexaError(
            QStringLiteral("The rates at sites cannot be written in the chosen format."));
    book->SaveFile(fileName, kind, true);
    if (IsSpreadsheetDisplayExport(type))
        AOutput.OpenDocumentFile(TExcelWrite::FileNameForKind(fileName, kind));
}

// Owns the record by value, so the record ends here whether the table was written, cancelled or
// failed.
void PrepareSiteRatesResult(TAnalysisRecordPtr AInfo, ITableResultOutput *AOutput)
{
    // A null string stands for success. The test below uses isNull, so an empty but non-null
    // message still counts as a failure.
    QString failure;
    try {
        TAnalysisInfo &info = RequireResult(AInfo);
        const TMLTreeAnalyzer &analyzer = ResultAnalyzer(info);
        // Has to come first: it makes the tree list when the record has none, and the lines below
        // dereference that list unchecked.
        TakeAnalyzerTree(info, analyzer);
        SetResultTreeListInfo(info);
        info.MyOriTreeList()->isRooted = false;
        HalveSearchLevel(info);
        info.MyOriTreeList()->ValueName = QStringLiteral("LogL");
        // The installed output is looked up inside the try block, so its absence is reported like
        // other failures.
        ShowSiteRatesResult(info, AOutput ? *AOutput : TableResultOutput());
    } catch (const EVexaError &E) {
        failure = E.message();
    } catch (const std::exception &E) {
        failure = QString::fromUtf8(E.what());
    }
    // Both references from the try block point into the record and are out of scope by now.
    // Releasing before the message is raised means that raising it cannot leave the record behind.
    ReleaseResultRecord(AInfo);
    if (!failure.isNull())
        RaiseErrorMessage(
            -1, QStringLiteral("Unable to write position by position rates: ") + failure, true);
}
