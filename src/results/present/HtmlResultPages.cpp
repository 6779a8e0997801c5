/*
 * Turns finished analysis records into HTML result pages and, for the substitution pattern and
 * model selection, into an exporter as well. The Show functions load a template into a legend
 * generator, assign values and bind the record's data, pass the generated page to the viewer and
 * release the record at the end, on failure too. The rate correlation, clock and model selection
 * pages report their errors themselves, while the substitution pattern page releases the record
 * and throws the error on. Model selection ranks the fits once by BIC and gives that order to both
 * the HTML table and the workbook.
 */
#include "results/present/HtmlResultPages.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/CorrelationTest.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "likelihood/MLTreeAnalyzer.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"
#include "results/LegendGenerator.h"
#include "results/MatrixExport.h"
#include "results/present/ResultPageViewer.h"
#include "results/present/ResultRecord.h"

#include <algorithm>
#include <cmath>

namespace {

// The help topics of the result pages (the analyses' own pages).
constexpr int ModelSelectionHelpContext = 3070;
constexpr int ClockTestHelpContext = 3059;
constexpr int TimeTreesHelpContext = 3093;

constexpr TColorWord ModelRowGrey = 0xD2D2D2;
// The position of a letter is the index used for it in Freq and RateMatrix. Reordering the letters
// would put wrong labels on the numbers without any error.
const QString NucleotideStates = QStringLiteral("ATCG");
const QString AminoAcidStates = QStringLiteral("ARNDCQEGHILKMFPSTWYV");

// The plain fixed-point text of a value with ADecimals decimals.
QString Fixed(double AValue, int ADecimals)
{
    return FloatToStrFixed(AValue, 12, ADecimals);
}

// The text goes in as it is, which lets callers pass markup such as "<i>lnL</i>". Plain text that
// may hold special characters has to be escaped before the call.
QString Cell(const QString &ATag, const QString &AText)
{
    return QLatin1Char('<') + ATag + QLatin1Char('>') + AText + QStringLiteral("</") + ATag +
           QLatin1Char('>');
}

void LoadPageTemplate(TLegendGenerator &AGenerator, const QString &AName)
{
    // A missing template raises with its own message; any other fault has
    // been shown already.
    if (!AGenerator.LoadTemplate(AName))
        throw EVexaError(QString());
}

QString GeneratePage(TLegendGenerator &AGenerator)
{
    QString html;
    // A blank page counts as a failure even when the generator reports success. If it left no
    // error text, the exception carries an empty message, which ShowPlainError passes over without
    // a window.
    if (!AGenerator.GenerateLegend(html) || html.trimmed().isEmpty())
        throw EVexaError(AGenerator.LastError().isEmpty()
                             ? QString()
                             : QStringLiteral("The result page could not be made: ") +
                                   AGenerator.LastError());
    return html;
}

void BindRecordAndDistances(TLegendGenerator &AGenerator, const TAnalysisInfo &AInfo)
{
    AGenerator.BindData(AInfo);
    if (AInfo.MyDistPack)
        AGenerator.BindData(*AInfo.MyDistPack);
}

void ShowPlainError(const EVexaError &E)
{
    // An empty message is used to abandon a page whose fault has already been shown, so it must
    // not open a second window.
    if (!E.message().isEmpty())
        MessageSink().ShowInformation(QStringLiteral("Information"),
                                      QStringLiteral("Oh no! An error has occurred: ") +
                                          E.message());
}

void ShowPlainError(const std::exception &E)
{
    ShowPlainError(EVexaError(QString::fromUtf8(E.what())));
}

void AddToSummary(const TAnalysisInfo &AInfo)
{
    if (TAnalysisSummary *summary = AnalysisSummaryOf(AInfo))
        summary->AddAnalysisInfo(AInfo);
}

bool IsNucleotideModel(const TModelInfo &AModel)
{
    // Any data type other than "DNA" counts as amino acids in the substitution pattern page, which
    // then reads twenty frequencies.
    return AModel.DataType == u"DNA";
}

// Shared by both kinds of rate correlation test. It owns the record and the result: the result
// ends with the call, and the record is released after the try block.
void ShowCorrTestPage(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AResult,
                      bool AIsML)
{
    try {
        // Stands inside the try block so that an unusable record is reported like the other
        // failures and still reaches the release below.
        TAnalysisInfo &info = RequireResult(AInfo);
        if (!AResult)
            throw EVexaError(QStringLiteral("The rate correlation test gave no result to show."));
        TLegendGenerator generator;
        LoadPageTemplate(generator, QStringLiteral("corrtest.htm"));
        BindRecordAndDistances(generator, info);
        if (info.MyTreePack)
            generator.BindData(*info.MyTreePack);
        generator.AssignData(QStringLiteral("IsML"),
                             AIsML ? QStringLiteral("true") : QStringLiteral("false"));
        // The caption text carries its own character references.
        generator.AssignHtml(QStringLiteral("CorrtestCaptionString"), AResult->CaptionString());
        generator.AssignData(QStringLiteral("CorrtestCitation"), QStringLiteral("Vexa_CorrTest"));
        generator.AssignData(QStringLiteral("CorrtestScore"),
                             FormatDoubleSafe(AResult->Score, 4, 8, true));
        // Only the likelihood variant asks for an analyzer; the other one must work from a record
        // without it.
        if (AIsML) {
            const TMLTreeAnalyzer &analyzer = ResultAnalyzer(info);
            const TModelInfo model = ResultModelInfo(analyzer);
            generator.AssignData(QStringLiteral("LogLikelihoodCE"),
                                 FormatFixed(analyzer.GetLogLikelihood(), 2));
            AssignRateVariation(generator, info, model);
        }
        ResultPageViewer().ShowResultPage(QStringLiteral("Rate correlation test"),
                                          GeneratePage(generator), IResultPageViewer::PlainPageMode,
                                          nullptr, 0, TimeTreesHelpContext);
    } catch (const EVexaError &E) {
        ShowPlainError(E);
    } catch (const std::exception &E) {
        ShowPlainError(E);
    }
    // Both handlers fall through to this line, so the record is released whether or not the page
    // was shown.
    ReleaseResultRecord(AInfo);
}

} // namespace

int CompareModelsByBIC(const TModelInfo &A, const TModelInfo &B)
{
    // Puts a model without a usable BIC after the others: NaN against a number gives 1, and two
    // NaN values give 0. Plain comparisons with NaN are all false, which would make it equal to
    // every number and leave the sort without a consistent order.
    const bool aNaN = std::isnan(A.BIC), bNaN = std::isnan(B.BIC);
    if (aNaN || bNaN)
        return int(aNaN) - int(bNaN);
    return A.BIC < B.BIC ? -1 : (A.BIC > B.BIC ? 1 : 0);
}

std::vector<const TModelInfo *> ModelsByBIC(const TModelInfoList &AList)
{
    std::vector<const TModelInfo *> models;
    // The pointers lead into AList, so the list has to outlive the result and stay unchanged while
    // it is used.
    for (int i = 0; i < AList.Count(); ++i)
        models.push_back(AList.GetItems(i));
    // Models with equal BIC keep their order in the list. Values of 812.4, NaN and 790.1 come out
    // as 790.1, 812.4, NaN.
    std::stable_sort(models.begin(), models.end(), [](const TModelInfo *A, const TModelInfo *B) {
        return CompareModelsByBIC(*A, *B) < 0;
    });
    return models;
}

void AssignRateVariation(TLegendGenerator &AGenerator, const TAnalysisInfo &AInfo,
                         const TModelInfo &AModel)
{
    // A record without a distance pack is treated like one whose pack has neither gamma rates nor
    // invariant sites, so both show "N/A".
    const TDistPack *pack = AInfo.MyDistPack.get();
    if (pack && pack->DoesContain(gdGamma)) {
        AGenerator.AssignData(QStringLiteral("GammaPara"),
                              FormatDoubleSafe(AModel.Gamma, 4, 12, false));
        AGenerator.AssignData(QStringLiteral("NoOfGCats"), QString::number(AModel.NoOfRates));
        QStringList rates;
        // The second bound stops the loop at MaxStates should NoOfRates be larger. Rates of 0.25
        // and 1.75 become "0.25, 1.75".
        for (int i = 0; i < AModel.NoOfRates && i < TModelInfo::MaxStates; ++i)
            rates << Fixed(AModel.Rate[size_t(i)], 2);
        AGenerator.AssignData(QStringLiteral("CatRates"), rates.join(QStringLiteral(", ")));
    } else {
        // The number of categories and their rates are left unassigned in this branch.
        AGenerator.AssignData(QStringLiteral("GammaPara"), QStringLiteral("N/A"));
    }
    // The proportion is shown as a whole percentage: 0.25 becomes 25.
    AGenerator.AssignData(QStringLiteral("PropOfInvariant"),
                          pack && pack->DoesContain(gdInvar) ? FormatFixed(AModel.Invar * 100.0, 0)
                                                             : QStringLiteral("N/A"));
}

QString SubstitutionMatrixTable(const TModelInfo &AInfo, bool ANucleotide)
{
    const QString states = ANucleotide ? QStringLiteral("ATCG") : AminoAcidStates;
    // These follow the order of the nucleotide states and exist for four states only, so the label
    // function uses them just for nucleotides; amino acids are labelled with their own letter.
    const QString labels[4] = {QStringLiteral("A"), QStringLiteral("T/U"), QStringLiteral("C"),
                               QStringLiteral("G")};
    const auto label = [&](int i) { return ANucleotide ? labels[i] : QString(states[i]); };
    const int n = int(states.size());
    QString html = QStringLiteral("<TABLE><TR><TH>&nbsp;</TH>");
    for (int j = 0; j < n; ++j)
        html += Cell(QStringLiteral("TH"), label(j));
    html += QStringLiteral("</TR>");
    for (int i = 0; i < n; ++i) {
        // The class draws the closing line of the table through the ".lastRow td" rule of the
        // style sheet, so it belongs on the final row alone.
        html += i == n - 1 ? QStringLiteral("<TR class=\"lastRow\">") : QStringLiteral("<TR>");
        html += QStringLiteral("<TD class=\"rowHeader\">") + label(i) + QStringLiteral("</TD>");
        for (int j = 0; j < n; ++j) {
            html += QStringLiteral("<TD align=\"center\" nowrap = \"nowrap\">");
            if (i == j) {
                html += QStringLiteral("-");
            } else {
                // Rates are shown as percentages: 0.0512 becomes 5.12.
                QString value = Fixed(AInfo.RateMatrix[size_t(i)][size_t(j)] * 100.0, 2);
                // With A, T, C, G at 0 to 3, the index sum is 3 for A with G (0 + 3) and T with C
                // (1 + 2). These are the transitions and are set in bold; the transversions are
                // set in italics.
                if (ANucleotide)
                    value = Cell(i + j == 3 ? QStringLiteral("B") : QStringLiteral("I"), value);
                html += value;
            }
            html += QStringLiteral("</TD>");
        }
        html += QStringLiteral("</TR>");
    }
    return html + QStringLiteral("</TABLE>");
}

QString ModelSelectionTable(const std::vector<const TModelInfo *> &AModels, bool AAminoAcid)
{
    const QString states = AAminoAcid ? AminoAcidStates : NucleotideStates;
    const int n = int(states.size());
    // Headings and cells are written by separate loops that must agree in order and conditions.
    // Nucleotides take 7 + 1 + 4 + 12 = 24 columns; amino acids have no R column and take 7 + 20 +
    // 380 = 407.
    QString html = QStringLiteral("<TABLE class=\"preventwrap\"><TR>");
    for (const QString &head :
         {QStringLiteral("Model "), QStringLiteral("Parameters "), QStringLiteral("BIC "),
          QStringLiteral("AICc "), QStringLiteral("<i>lnL</i> "), QStringLiteral("(+<i>I</i>) "),
          QStringLiteral("(+<i>G</i>) ")})
        html += Cell(QStringLiteral("TH"), head);
    if (!AAminoAcid)
        html += QStringLiteral("<TH><i>R</i> </TH>");
    for (int i = 0; i < n; ++i)
        html += QStringLiteral("<TH><i>f</i>(") + states[i] + QStringLiteral(") </TH>");
    // Row by row without the diagonal, in the same order as the rate cells further down.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
                html += QStringLiteral("<TH><i>r</i>(") + states[i] + QLatin1Char(' ') + states[j] +
                        QStringLiteral(") </TH>");
    html += QStringLiteral("</TR>");
    for (size_t m = 0; m < AModels.size(); ++m) {
        const TModelInfo &info = *AModels[m];
        html += m + 1 == AModels.size() ? QStringLiteral("<TR class=\"lastRow\">")
                                        : QStringLiteral("<TR>");
        // Cell does not escape its text, so the name is escaped here.
        html += Cell(QStringLiteral("TD"), CaptionEscaped(info.ModelName));
        const auto td = [&](const QString &AText) {
            html += Cell(QStringLiteral("TD"), AText + QLatin1Char(' '));
        };
        td(QString::number(info.NoOfParams));
        td(Fixed(info.BIC, 3));
        td(Fixed(info.AICc, 3));
        td(Fixed(info.LnL, 3));
        // The name decides, not the stored number: a model without "+I" shows "n/a" whatever Invar
        // holds. Gamma is treated the same way with "+G".
        td(info.ModelName.contains(QStringLiteral("+I")) ? Fixed(info.Invar, 2)
                                                         : QStringLiteral("n/a"));
        td(info.ModelName.contains(QStringLiteral("+G")) ? Fixed(info.Gamma, 2)
                                                         : QStringLiteral("n/a"));
        if (!AAminoAcid)
            html += QStringLiteral("<TD> ") + FloatToStr(RoundToDecimals(info.TsTv, 2)) +
                    QStringLiteral(" </TD>");
        for (int i = 0; i < n; ++i)
            td(Fixed(info.Freq[size_t(i)], 3));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j)
                    html +=
                        Cell(QStringLiteral("td"),
                             Fixed(info.RateMatrix[size_t(i)][size_t(j)], 3) + QLatin1Char(' '));
        html += QStringLiteral("</TR>");
    }
    return html + QStringLiteral("</TABLE>");
}

std::unique_ptr<TExcelWrite> ModelSelectionWorkbook(const std::vector<const TModelInfo *> &AModels,
                                                    bool AAminoAcid, const QStringList &ACaption)
{
    // The sheet made here has index 0 and takes the table of all models; the caption follows as
    // index 1.
    auto book = std::make_unique<TExcelWrite>(nullptr, QStringLiteral("Info"));
    book->SetIsSpreadsheetOutput(true);
    // The caption is the second sheet, ahead of the models'.
    TMatrixExport::WriteCaptionSheet(*book, ACaption);
    const QString states = AAminoAcid ? AminoAcidStates : NucleotideStates;
    const int n = int(states.size());

    for (const char *head : {"Model", "#Param", "BIC", "AICc", "lnL", "Invariant", "Gamma"})
        book->Add(QString::fromLatin1(head));
    if (!AAminoAcid)
        book->Add(QStringLiteral("R"));
    for (const QChar c : states)
        book->Add(QStringLiteral("Freq ") + c);
    // The table sheet leaves out the 380 amino acid rates, which the HTML table does show. They
    // can still be found on the separate sheet of each model.
    if (!AAminoAcid)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (i != j)
                    book->Add(QString(states[i]) + QStringLiteral("=>") + states[j]);
    // Must be read while the headings are still in the buffer. The 24 headings of a nucleotide
    // table make 23 the last column, the 27 of an amino acid table 26.
    const int lastHeaderCol = book->BufferedCellCount() - 1;
    book->WriteLine(0, 'A');
    book->BoldCells(TExcelRect{0, 0, lastHeaderCol, 0});
    book->AlignCells(TExcelRect{0, 0, lastHeaderCol, 0}, 1, 5, 0);

    for (size_t m = 0; m < AModels.size(); ++m) {
        const TModelInfo &info = *AModels[m];
        // Shades the first, third and further odd rows, so that long rows are easier to follow.
        const TColorWord back = m % 2 == 0 ? ModelRowGrey : ExcelNoColor;
        // Values go in as variants, so numbers reach the workbook as numbers and not as formatted
        // text.
        const auto add = [&](const QVariant &AValue) { book->Add(AValue, ExcelNoColor, back); };
        add(info.ModelName);
        add(info.NoOfParams);
        add(info.BIC);
        add(info.AICc);
        add(info.LnL);
        add(info.ModelName.contains(QStringLiteral("+I")) ? QVariant(info.Invar)
                                                          : QVariant(QStringLiteral("n/a")));
        add(info.ModelName.contains(QStringLiteral("+G")) ? QVariant(info.Gamma)
                                                          : QVariant(QStringLiteral("n/a")));
        if (!AAminoAcid)
            add(info.TsTv);
        for (int i = 0; i < n; ++i)
            add(info.Freq[size_t(i)]);
        // Rounded to two decimals in this overview; the sheets of the single models receive the
        // full values. The condition must match the one for the headings, or the cells would not
        // line up with them.
        if (!AAminoAcid)
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    if (i != j)
                        add(RoundToDecimals(info.RateMatrix[size_t(i)][size_t(j)], 2));
        book->WriteLine(0, 'A');
    }

    for (size_t m = 0; m < AModels.size(); ++m) {
        const TModelInfo &info = *AModels[m];
        // Indexes 0 and 1 are the table and the caption, so the first model is sheet 2. This holds
        // only while the caption is written before the loop and one sheet is added per model, in
        // order.
        const int sheet = int(m) + 2;
        book->AddWorksheet(info.ModelName);
        // The row gives the state changed from and the column the state changed to, matching the
        // first and second index of RateMatrix.
        book->Add(QStringLiteral("From\\To"));
        for (const QChar c : states)
            book->Add(QString(c));
        book->WriteLine(sheet, 'A');
        for (int i = 0; i < n; ++i) {
            book->Add(QString(states[i]));
            for (int j = 0; j < n; ++j)
                book->Add(i == j ? QVariant(QStringLiteral("-"))
                                 : QVariant(info.RateMatrix[size_t(i)][size_t(j)]));
            book->WriteLine(sheet, 'A');
        }
        // The rectangle names its left column, top row, right column and bottom row. With four
        // states this covers columns 0 to 4 of the heading row; the next call covers the label
        // column in the same way.
        book->DrawBorders(TExcelRect{0, 0, n, 0}, ExcelBlack, 3, sheet);
        book->DrawBorders(TExcelRect{0, 0, 0, n}, ExcelBlack, 1, sheet);
        book->AlignCells(TExcelRect{0, 0, n, n}, 1, 5, sheet);
    }
    return book;
}

void ShowCorrTestMLResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AResult)
{
    // With true the page needs the likelihood analyzer of the record and adds the log likelihood
    // and the rate variation.
    ShowCorrTestPage(std::move(AInfo), std::move(AResult), true);
}

void ShowCorrTestBLensResult(TAnalysisRecordPtr AInfo, std::unique_ptr<TCorrelationTest> AResult)
{
    // With false no analyzer is looked up, and the likelihood values stay unassigned.
    ShowCorrTestPage(std::move(AInfo), std::move(AResult), false);
}

void ShowMLClockTestResult(TAnalysisRecordPtr AInfo)
{
    try {
        TAnalysisInfo &info = RequireResult(AInfo);
        const TMLTreeAnalyzer &analyzer = ResultAnalyzer(info);
        // Two fits are needed because the next steps read both by position, and a tree because its
        // taxon count is the fallback for the degrees of freedom.
        if (analyzer.ModelInfoList.Count() < 2 || !info.MyOriTreeList() ||
            info.MyOriTreeList()->NoOfTrees() < 1)
            throw EVexaError(QStringLiteral(
                "The molecular clock test has no fits with and without the clock to show."));
        // The position tells the fits apart: 0 is the one without the clock, 1 the one with it.
        // Swapping them would exchange the parameter counts and the "+I" and "+G" tests on the
        // page.
        const TModelInfo &without = *analyzer.ModelInfoList.GetItems(0);
        const TModelInfo &with = *analyzer.ModelInfoList.GetItems(1);
        const int n = info.MyOriTreeList()->Items(0)->NoOfOTUs();
        // The record holds the likelihoods as text. The page shows that text as it stands, and the
        // parsed numbers serve the test statistic, so text that is no number ends the page here.
        double lnlWith = 0.0, lnlWithout = 0.0;
        if (!TryStrToFloat(info.LogLikelihoodWithClock.trimmed(), lnlWith) ||
            !TryStrToFloat(info.LogLikelihoodWithoutClock.trimmed(), lnlWithout))
            throw EVexaError(
                QStringLiteral("The molecular clock test gave no log likelihoods to compare."));

        TLegendGenerator generator;
        LoadPageTemplate(generator, QStringLiteral("Molecular_clock.htm"));
        if (info.MyDistPack)
            generator.BindData(*info.MyDistPack);
        generator.BindData(info);
        if (info.MyTreePack)
            generator.BindData(*info.MyTreePack);
        generator.AssignData(QStringLiteral("LogLWithClock"), info.LogLikelihoodWithClock);
        generator.AssignData(QStringLiteral("LogLWithoutClock"), info.LogLikelihoodWithoutClock);
        // The clock spares one parameter per degree of freedom of the test:
        // n - 2 with a lone outgroup taxon, fewer when the outgroup is larger.
        bool hasDf = false;
        // Blank or unreadable text leaves hasDf false and n - 2 is used instead. With 20
        // parameters and 10 taxa that gives 20 - 8 = 12, while a text of "7" gives 13.
        const int df = info.DegreesOfFreedom.trimmed().toInt(&hasDf);
        generator.AssignData(QStringLiteral("NoOfParamsWClock"),
                             QString::number(with.NoOfParams - (hasDf ? df : n - 2)));
        generator.AssignData(QStringLiteral("NoOfParamsWoClock"),
                             QString::number(without.NoOfParams));
        generator.AssignData(QStringLiteral("NoOfSeqs"), QString::number(analyzer.GetNoOfSeqs()));
        generator.AssignData(QStringLiteral("MolClockTest"), info.MolecularClockTest);
        // A fit without invariant sites or gamma rates has no such parameter,
        // as the model table shows.
        auto parameter = [](const TModelInfo &AModel, const char *AMark, const QString &AValue) {
            return AModel.FullName.contains(QLatin1String(AMark)) ? AValue : QStringLiteral("n/a");
        };
        generator.AssignData(QStringLiteral("InvarWClock"),
                             parameter(with, "+I", info.InvarWithClock));
        generator.AssignData(QStringLiteral("InvarWoClock"),
                             parameter(without, "+I", info.InvarWithoutClock));
        generator.AssignData(QStringLiteral("GammaWClock"),
                             parameter(with, "+G", info.GammaWithClock));
        generator.AssignData(QStringLiteral("GammaWoClock"),
                             parameter(without, "+G", info.GammaWithoutClock));
        generator.AssignData(QStringLiteral("FullModelName"), info.FullModelName);
        generator.AssignData(QStringLiteral("DegreesOfFreedom"), info.DegreesOfFreedom);
        // The likelihood-ratio statistic, the one the p-value was computed from.
        generator.AssignData(QStringLiteral("ChiStatistic"),
                             Fixed(2.0 * (lnlWithout - lnlWith), 3));
        ResultPageViewer().ShowResultPage(QStringLiteral("Molecular clock test"),
                                          GeneratePage(generator), IResultPageViewer::PlainPageMode,
                                          nullptr, 0, ClockTestHelpContext);
        // Reached after the viewer has taken the page, so a failure up to that point leaves the
        // summary as it was. Both fits are stored as text and do not depend on the record released
        // below.
        if (TAnalysisSummary *summary = AnalysisSummaryOf(info)) {
            summary->AddAnalysisInfo(info);
            summary->ModelInfoList = std::make_unique<QStringList>(ModelInfoToStrings(without));
            summary->ModelInfoListWithClock =
                std::make_unique<QStringList>(ModelInfoToStrings(with));
        }
    } catch (const EVexaError &E) {
        ShowExceptionMessage(E);
    } catch (const std::exception &E) {
        ShowExceptionMessage(EVexaError(QString::fromUtf8(E.what())));
    }
    // Nothing of the record is used once the page is made.
    ReleaseResultRecord(AInfo);
}

void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr AInfo)
{
    try {
        TAnalysisInfo &info = RequireResult(AInfo);
        const TMLTreeAnalyzer &analyzer = ResultAnalyzer(info);
        // Everything below, from the page and the matrix to the exporter, reads this one model, so
        // their numbers agree.
        const TModelInfo model = ResultModelInfo(analyzer);
        const bool nucleotide = IsNucleotideModel(model);

        TLegendGenerator generator;
        LoadPageTemplate(generator, QStringLiteral("ML_Substitution_Pattern.htm"));
        generator.AssignData(QStringLiteral("LogL"), Fixed(model.LnL, 3));
        generator.AssignData(QStringLiteral("NoOfSeqs"), QString::number(info.NoOfSeqs));
        generator.AssignData(QStringLiteral("NoOfSites"), QString::number(info.NoOfSites));
        generator.AssignData(QStringLiteral("TreeUsedString"), TreeUsedText(analyzer));
        if (nucleotide) {
            // The names must follow the order of the Freq entries, A, T, C, G, and not the
            // alphabet.
            const char *names[4] = {"FreqA", "FreqT", "FreqC", "FreqG"};
            for (int i = 0; i < 4; ++i)
                generator.AssignData(QString::fromLatin1(names[i]),
                                     Fixed(model.Freq[size_t(i)] * 100.0, 2) + QLatin1Char('%'));
            generator.AssignData(QStringLiteral("SVR"), Fixed(model.TsTv, 2));
            // An exact comparison: an estimate of 0.4999 gives "False" although the line above
            // prints it as 0.50.
            generator.AssignData(QStringLiteral("Rassumed"), model.TsTv == 0.5
                                                                 ? QStringLiteral("True")
                                                                 : QStringLiteral("False"));
        } else {
            for (int i = 0; i < 20; ++i)
                generator.AssignData(QStringLiteral("Freq") + AminoAcidStates[i],
                                     Fixed(model.Freq[size_t(i)] * 100.0, 2) + QLatin1Char('%'));
        }
        generator.AssignHtml(QStringLiteral("MatrixTable"),
                             SubstitutionMatrixTable(model, nucleotide));
        struct TKind
        {
            TTreeType Type;
            const char *Substitution;
            const char *Title;
            int HelpContext; // the help topic of the analysis
        };
        // Stays in use when there is no tree pack or it holds none of the four types. The
        // substitution type and the title are then left unassigned.
        int helpContext = 3071;
        // The loop stops at the first type found, so the order of the entries is their priority
        // when a pack contains several.
        for (const TKind &kind :
             {TKind{ttPattern, "Matrix", "Substitution Matrix", 3071},
              TKind{ttTsTvBias, "TsTvBias", "Transition/Transversion Bias", 3072},
              TKind{ttSiteRates, "SiteRates", "Evolutionary Rates at Sites", 3076},
              TKind{ttGamma, "Gamma", "Gamma Parameter for Site Rates", 3073}}) {
            if (info.MyTreePack && info.MyTreePack->DoesContain(kind.Type)) {
                helpContext = kind.HelpContext;
                generator.AssignData(QStringLiteral("SubstitutionType"),
                                     QString::fromLatin1(kind.Substitution));
                generator.AssignData(QStringLiteral("Title"), QString::fromLatin1(kind.Title));
                break;
            }
        }
        generator.AssignData(QStringLiteral("DataType"), model.DataType);
        generator.AssignData(QStringLiteral("ModelName"), model.FullName);
        AssignRateVariation(generator, info, model);
        BindRecordAndDistances(generator, info);

        auto exporter = std::make_unique<TMatrixExport>();
        // All twenty rows are passed on for nucleotides too; the data type goes along with each
        // one. The whole matrix row is copied, so TPatternRow must be at least as long as a row of
        // RateMatrix.
        for (int r = 0; r < 20; ++r) {
            TMatrixExport::TPatternRow row{};
            std::copy(model.RateMatrix[size_t(r)].begin(), model.RateMatrix[size_t(r)].end(),
                      row.begin());
            exporter->SetPatternRow(row, r, model.DataType);
        }
        // Made after the assignments and bindings above, because the caption is generated from
        // them.
        QStringList caption;
        generator.GenerateLegendAsText(caption);
        if (info.InitialUsrOperation == dtdoMLComputePattern) {
            // The caption of the pattern itself starts at its note; a caption
            // without one is kept whole rather than emptied.
            const auto note = std::find_if(caption.begin(), caption.end(), [](const QString &L) {
                return L.contains(QStringLiteral("NOTE"));
            });
            // The erased range ends before the line found, so the note itself stays as the first
            // line of the caption.
            if (note != caption.end())
                caption.erase(caption.begin(), note);
        }
        exporter->SetCaption(caption);
        ResultPageViewer().ShowResultPage(QStringLiteral("Substitution pattern"),
                                          GeneratePage(generator), IResultPageViewer::ResultsMode,
                                          std::move(exporter), TMatrixExport::PatternKind,
                                          helpContext);
    } catch (...) {
        // Unlike the other pages, this one leaves the message to its caller. The record has to be
        // released first, since the throw skips the release at the end.
        ReleaseResultRecord(AInfo);
        throw;
    }
    ReleaseResultRecord(AInfo);
}

void ShowModelTestResult(TAnalysisRecordPtr AInfo)
{
    try {
        TAnalysisInfo &info = RequireResult(AInfo);
        // The cast gives null both for a missing analyzer and for one of another type, so the one
        // test below covers both.
        auto *analyzer = dynamic_cast<TMLTreeAnalyzer *>(info.MyMLAnalyzer.get());
        if (!analyzer || analyzer->ModelInfoList.Count() == 0)
            throw EVexaError(QStringLiteral("The model test gave no models to compare."));
        // The pointers lead into the analyzer that the record owns. The table and the workbook
        // must therefore be finished before the record is released.
        const std::vector<const TModelInfo *> models = ModelsByBIC(analyzer->ModelInfoList);
        const bool aminoAcid = info.isAminoAcid();

        TLegendGenerator generator;
        LoadPageTemplate(generator, QStringLiteral("Model_Test_Template.htm"));
        generator.AssignData(QStringLiteral("NoOfSeqs"), QString::number(info.NoOfSeqs));
        // An unrooted tree with two-way splits has 2n - 3 branches: 10 sequences give 17 lengths
        // to estimate.
        generator.AssignData(QStringLiteral("NoOfBLenPara"),
                             QString::number(2 * info.NoOfSeqs - 3));
        generator.AssignData(QStringLiteral("NoOfSites"), QString::number(info.NoOfSites));
        generator.AssignData(QStringLiteral("NoOfGammaCat"), QString::number(analyzer->NoOfRates));
        generator.AssignData(QStringLiteral("TreeUsedString"), TreeUsedText(*analyzer));
        generator.AssignHtml(QStringLiteral("MatrixTable"), ModelSelectionTable(models, aminoAcid));
        BindRecordAndDistances(generator, info);

        QStringList caption;
        // The workbook takes this caption as a sheet of its own, so the text must exist before the
        // workbook is built.
        generator.GenerateLegendAsText(caption);
        auto exporter = std::make_unique<TMatrixExport>();
        exporter->SetWorkbook(ModelSelectionWorkbook(models, aminoAcid, caption));
        // Generated ahead of the viewer call, so a page that fails throws here and neither the
        // viewer nor the summary is touched.
        const QString html = GeneratePage(generator);
        ResultPageViewer().ShowResultPage(
            QStringLiteral("Model selection"), html, IResultPageViewer::ResultsMode,
            std::move(exporter), TMatrixExport::ModelSelectionKind, ModelSelectionHelpContext);
        AddToSummary(info);
    } catch (const EVexaError &E) {
        // A page that cannot be made is said so, never left out in silence.
        ShowPlainError(E);
    } catch (const std::exception &E) {
        ShowPlainError(E);
    }
    // Comes last because the models, the table and the summary all read from the record. The
    // handlers above do not rethrow, so a reported error passes through here as well.
    ReleaseResultRecord(AInfo);
}
