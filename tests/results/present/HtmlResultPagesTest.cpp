// The result pages: what each shows, the model order against the analyzer
// and the peer, escaping, the bootstrap check, and the faults that must
// give a message instead of an empty page.
#include "PresentTestSupport.h"

#include "ReferenceTable.h"
#include "datamodel/PartitionList.h"
#include "datamodel/TreeList.h"
#include "divtime/CorrelationTest.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "foundation/WorkbookModel.h"
#include "likelihood/ModelInfo.h"
#include "results/AnalysisSummary.h"
#include "results/present/HtmlResultPages.h"
#include "results/present/PresenterRegistration.h"
#include "results/present/ResultRecord.h"
#include "results/present/TreeResultPresenters.h"
#include "results/present/ui/ResultPageWindow.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Used as the first taxon name, the data file name and, in a clock test, the model name. A page
// that writes it without escaping would contain "<script", which several tests below search for.
const QString Hostile = QStringLiteral("<script>alert(1)</script>");

// The first column of every row of the page's model table.
QStringList ModelColumn(const QString &AHtml)
{
    // Reads the names in page order, so the result can be compared index by index with a sorted
    // list of models. The text is the raw cell content: entities are not decoded and spaces are
    // not trimmed.
    QStringList names;
    // The cell must follow the row tag directly, so only the first cell of a row matches, and
    // heading rows made of TH cells are left out. The class group is optional and does not
    // capture, which keeps the name in group 1 for the last row too.
    static const QRegularExpression row(
        QStringLiteral("<TR(?: class=\"lastRow\")?><TD>([^<]*)</TD>"));
    for (auto it = row.globalMatch(AHtml); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

// Builds the likelihood record the page tests start from. With AGamma the model has 4 rate
// categories, otherwise 1.
TAnalysisRecordPtr NucleotideRecord(bool AGamma, bool AInvar, bool AOptimise = false)
{
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), a.Names);
    auto model = std::make_unique<THKYModel>(0.0, AInvar, AGamma ? 4 : 1);
    auto info = LikelihoodRecord(a, *tree, std::move(model), AOptimise, AGamma, AInvar);
    // The renaming comes after the tree has been read, because the tree file is read against the
    // names of the alignment. Renaming earlier would leave the first taxon of the tree without its
    // match.
    info->MyTaxaNames->first() = Hostile;
    info->DataFilename = Hostile + QStringLiteral(".fas");
    return info;
}

// Joins the recorded messages, one to a line. No messages give an empty string, which is why an
// empty expected text can stand for silence in the bootstrap cases. Elsewhere it explains why a
// page is absent.
QString Shown(const RecordingMessageSink &AShown)
{
    return AShown.shown.join(u'\n');
}

// The page parsed by html5lib; skipped without it.
void ExpectParsesCleanly(const QString &AHtml, const QString &AName)
{
    // The script gets a folder, not a file, so the page is written as the only file of a temporary
    // folder that disappears on return. A failed ASSERT here leaves only this helper; the calling
    // test goes on.
    QTemporaryDir dir;
    QFile file(dir.filePath(AName + QStringLiteral(".html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AHtml.toUtf8());
    // Closed before the script runs, so that the buffered text is on disk when the other process
    // reads it.
    file.close();
    QString report;
    int code = 0;
    // A false return means the script could not be run for want of its library and is no failure;
    // a script that ran and found something wrong shows in the exit code instead.
    if (!RunPeerScript(QStringLiteral("results/check_captions.py"), {dir.path()}, report, code)) {
        std::cout << "html5lib not available; " << AName.toStdString() << " not parsed\n";
        return;
    }
    ASSERT_EQ(code, 0) << report.toStdString();
    // The report is one tab-separated line whose second field has to be "0". The size is asserted
    // first because the index below would otherwise run past the end of a short report.
    const QStringList fields = report.trimmed().split(u'\t');
    ASSERT_GE(fields.size(), 2) << report.toStdString();
    EXPECT_EQ(fields[1], QStringLiteral("0")) << report.toStdString();
}

// With VEXA_SCREENSHOT_DIR set, the page in its window as a picture there.
void ShowForScreenshot(const TRecordedPages::TPage &APage, const QString &AName)
{
    // An unset variable and an empty one both read as empty, so an ordinary run opens no window
    // here.
    const QString folder = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    TResultPageWindow window(APage.Title, APage.Html, APage.Mode, nullptr, APage.ExportKind);
    window.resize(1100, 700);
    window.show();
    // Lets the pending show and layout events run before the window is grabbed; there is no
    // running event loop in the test to do it.
    QApplication::processEvents();
    window.grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png"));
}

} // namespace

// Walks the limits of the valid count out of 100 replicates: 0 and 24 abort, 25 goes on with a
// notice, 100 goes on in silence. An abort leaves both counts as they were, while a notice lowers
// the count in use to the valid one.
TEST(BootstrapReplicatesTest, FailedReplicatesAbortOrLowerTheCount)
{
    // Exactly one of BootReps and NoOfReps is 100 in each case, and the other stays 0. The
    // expected new values show that only the count in use is lowered, for example 0 and 100 to 0
    // and 25.
    struct TCase
    {
        int BootReps, NoOfReps, Valid;
        const char *Error;
        bool Abort;
        const char *Message; // empty: no message
        int NewBootReps, NewNoOfReps;
    } cases[] = {
        {0, 100, 100, "", false, "", 0, 100},
        {0, 100, 0, "", true,
         "The calculation has been aborted because all bootstrap replicates failed.", 0, 100},
        {0, 100, 24, "", true,
         "The calculation has been aborted because 76 of 100 bootstrap replicates failed (minimum "
         "25 replicates are "
         "needed to continue).",
         0, 100},
        {0, 100, 25, "", false,
         "Notice: During the bootstrapping process 75 of 100 replicates failed and so bootstrap "
         "values are based on "
         "only 25 replicates.",
         0, 25},
        {100, 0, 25, "", false,
         "Notice: During the bootstrapping process 75 of 100 replicates failed and so bootstrap "
         "values are based on "
         "only 25 replicates.",
         25, 0},
        {100, 0, 24, "replicate 7: the tree search failed", true,
         "The calculation has been aborted because 76 of 100 bootstrap replicates failed (minimum "
         "25 replicates are "
         "needed to continue). replicate 7: the tree search failed",
         100, 0},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Valid);
        TAnalysisInfo info;
        info.BootReps = c.BootReps;
        info.NoOfReps = c.NoOfReps;
        info.ValidReps = c.Valid;
        // Two error lines are stored but the expected message ends with the first, so this also
        // checks that only the first one is appended to the abort text.
        if (*c.Error) {
            info.MyBootPartitions = std::make_unique<TPartitionList>(4, 100);
            info.MyBootPartitions->ErrorMessages << QString::fromUtf8(c.Error)
                                                 << QStringLiteral("second line");
        }
        // The sink is not passed to the call, so it has to exist before it. A new one for each
        // case keeps the messages of one case out of the next.
        RecordingMessageSink shown;
        EXPECT_EQ(CheckBootstrapReplicates(info), c.Abort);
        EXPECT_EQ(Shown(shown), QString::fromUtf8(c.Message));
        EXPECT_EQ(info.BootReps, c.NewBootReps);
        EXPECT_EQ(info.NoOfReps, c.NewNoOfReps);
    }
    // With both counts 0 there is nothing to compare the valid replicates with, and the check
    // throws. The try block is used instead of EXPECT_THROW because the message text is compared
    // too; ADD_FAILURE is reached only if nothing was thrown.
    TAnalysisInfo none;
    try {
        CheckBootstrapReplicates(none);
        ADD_FAILURE();
    } catch (const EVexaError &E) {
        EXPECT_EQ(E.message(), QStringLiteral("Invalid number of bootstrap replicates: 0"));
    }
}

// Runs a real model test on an alignment and follows its result through three outputs: the page,
// the peer's choice of best model and the exported workbook. The page's own column of names is the
// reference for the last two.
TEST(ModelSelectionPageTest, ModelsInBICOrderAndTheBestAsThePeerFinds)
{
    ScopedConfigFolder config;
    const TTestAlignment a = ReadTestFasta(QStringLiteral("modeltest/mt_dna.fasta"));
    auto info = TAnalysisRecordPtr(new TAnalysisInfo);
    auto analyzer = std::make_unique<TMLTreeAnalyzer>(a.Seqs, nullptr,
                                                      std::make_unique<TTN93Model>(0.0, false, 1));
    analyzer->OtuNames = a.Names;
    analyzer->NoOfRates = 4;
    analyzer->TestDNAModels(2);
    ASSERT_EQ(analyzer->ModelInfoList.Count(), 24);
    // Copies: the presenter releases the analyzer with the record.
    std::vector<std::unique_ptr<TModelInfo>> expected;
    // This must be done before the analyzer is moved into the record, since the sorted list holds
    // pointers to models that the analyzer owns.
    for (const TModelInfo *m : ModelsByBIC(analyzer->ModelInfoList))
        expected.push_back(std::make_unique<TModelInfo>(*m));
    info->NoOfSeqs = int(a.Seqs.size());
    info->NoOfSites = int(a.Seqs.first().size());
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->AddType(gdOneNuc);
    info->MyTaxaNames = std::make_unique<QStringList>(a.Names);
    info->MyMLAnalyzer = std::move(analyzer);

    // Both recorders are in place before the presenter is called, as it is given neither of them.
    // If no page arrives, the recorded message is printed with the failed assertion.
    TRecordedPages pages;
    RecordingMessageSink shown;
    ShowModelTestResult(std::move(info));
    ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
    const TRecordedPages::TPage &page = pages.Pages.front();
    EXPECT_EQ(page.Mode, IResultPageViewer::ResultsMode);
    EXPECT_EQ(page.ExportKind, TMatrixExport::ModelSelectionKind);
    EXPECT_EQ(page.HelpContext, 3070) << "F1 opens the model-selection page";

    // The page's order is the analyzer's records sorted by BIC.
    const QStringList column = ModelColumn(page.Html);
    // An ASSERT, because the loop below indexes 24 names and must not run on a shorter list.
    ASSERT_EQ(column.size(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(column[i], expected[size_t(i)]->ModelName) << i;
    // Checks the sorting itself, which the comparison above takes for granted. Equal neighbours
    // are allowed, so ties do not fail.
    for (size_t i = 1; i < expected.size(); ++i)
        EXPECT_LE(expected[i - 1]->BIC, expected[i]->BIC);
    EXPECT_TRUE(page.Html.contains(QStringLiteral("including 25 branch lengths")));

    // iqtree2 -m TESTONLY on the same alignment names the same best model.
    const auto peer =
        ReadReferenceTable(QStringLiteral("results/present/model_selection_best.tsv"), 2);
    ASSERT_EQ(peer.size(), 1u);
    // Turns the peer's spelling into ours step by step. For example "TN+F+G4" becomes "TN+F+G",
    // then "TN93+F+G", then "TN93+G".
    QString best = peer[0][0];
    best.replace(QStringLiteral("K2P"), QStringLiteral("K2"))
        .replace(QStringLiteral("G4"), QStringLiteral("G"));
    // Anchored at the start and at a word end, so a name that already reads "TN93" is not changed
    // to "TN9393".
    best.replace(QRegularExpression(QStringLiteral("^TN\\b|^TN(?=\\+)")), QStringLiteral("TN93"));
    best.remove(QStringLiteral("+F"));
    const QString ours = column.first();
    // Sorts the suffixes but keeps the base name in front, so "HKY+I+G" and "HKY+G+I" compare
    // equal. Starting at the second element is valid even for a name without a plus, because split
    // then gives one part and the range is empty.
    const auto parts = [](const QString &AName) {
        QStringList p = AName.split(u'+');
        std::sort(p.begin() + 1, p.end());
        return p;
    };
    EXPECT_EQ(parts(ours), parts(best))
        << "ours " << ours.toStdString() << ", peer " << peer[0][0].toStdString();

    // The workbook: the same rows on "Info", a sheet per model, the caption.
    ASSERT_TRUE(page.Export);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("models.xlsx"));
    // Replaces the step that opens the finished document, so that the export only writes the file
    // and no spreadsheet program starts during the test.
    page.Export->OpenDocument = [](const QString &) {};
    page.Export->Export(TMatrixExport::ModelSelectionKind, EXXlsxFile, file);
    ASSERT_TRUE(QFile::exists(file));
    QString json;
    int code = 0;
    // A false return is taken as a missing library, and the test ends with the checks made so far
    // instead of failing.
    if (!RunPeerScript(QStringLiteral("tables/read_workbook.py"), {file}, json, code)) {
        std::cout << "openpyxl not available; the workbook is not read back\n";
        return;
    }
    ASSERT_EQ(code, 0);
    const QJsonArray sheets =
        QJsonDocument::fromJson(json.toUtf8()).object()[QStringLiteral("sheets")].toArray();
    // The sheets are "Info", "Caption" and one for each of the 24 models, 26 in all. Model i of
    // the page is therefore sheet i + 2.
    ASSERT_EQ(sheets.size(), 26);
    EXPECT_EQ(sheets[0].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Info"));
    EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(), QStringLiteral("Caption"));
    // Cells are keyed "row,column", both counted from 0. Row 0 holds the headings, so model i
    // stands in row i + 1: the best model has its name in "1,0" and its BIC in "1,2".
    const QJsonObject info0 = sheets[0].toObject()[QStringLiteral("cells")].toObject();
    EXPECT_EQ(info0[QStringLiteral("0,0")].toString(), QStringLiteral("Model"));
    EXPECT_EQ(info0[QStringLiteral("0,8")].toString(), QStringLiteral("Freq A"));
    EXPECT_EQ(info0[QStringLiteral("0,12")].toString(), QStringLiteral("A=>T"));
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(info0[QStringLiteral("%1,0").arg(i + 1)].toString(), column[i]);
        // Compared with a tolerance because the number has been through the workbook and JSON. A
        // BIC written as text would read as 0 here and fail, so this also checks that the cell is
        // numeric.
        EXPECT_NEAR(info0[QStringLiteral("%1,2").arg(i + 1)].toDouble(), expected[size_t(i)]->BIC,
                    1e-6);
        EXPECT_EQ(sheets[i + 2].toObject()[QStringLiteral("name")].toString(), column[i]);
        // A model without +G has no gamma parameter on the sheet either.
        if (!column[i].contains(QStringLiteral("+G"))) {
            EXPECT_EQ(info0[QStringLiteral("%1,6").arg(i + 1)].toString(), QStringLiteral("n/a"));
        }
    }
    // Only cells with a fill are listed. The best model, in row 1, must be shaded and the next one
    // must not. The colour is put in upper case because the case of the hex digits does not
    // matter.
    const QJsonObject fills = sheets[0].toObject()[QStringLiteral("fills")].toObject();
    EXPECT_EQ(fills[QStringLiteral("1,0")].toString().toUpper(), QStringLiteral("D2D2D2"));
    EXPECT_FALSE(fills.contains(QStringLiteral("2,0")));
    ExpectParsesCleanly(page.Html, QStringLiteral("model_selection"));
    ShowForScreenshot(page, QStringLiteral("model_selection"));
}

TEST(ModelSelectionPageTest, ProteinTableHasNoRatioAndTheSheetNoPairRates)
{
    // The model with the larger BIC is added first, so the expected order, WAG with 10 before LG+G
    // with 20, can only come from sorting.
    TModelInfo a, b;
    a.ModelName = QStringLiteral("LG+G");
    a.BIC = 20.0;
    b.ModelName = QStringLiteral("WAG");
    b.BIC = 10.0;
    TModelInfoList list;
    list.Add(std::make_unique<TModelInfo>(a));
    list.Add(std::make_unique<TModelInfo>(b));
    // The result points into the list, so the list has to outlive both the table and the workbook
    // made from it.
    const auto models = ModelsByBIC(list);
    const QString html = ModelSelectionTable(models, true);
    EXPECT_EQ(ModelColumn(html), (QStringList{QStringLiteral("WAG"), QStringLiteral("LG+G")}));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>R</i>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<TH><i>f</i>(V) </TH>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<TH><i>r</i>(A R) </TH>")));
    // WAG has neither +G nor +I, which gives two cells, and LG+G lacks +I, which gives the third.
    EXPECT_EQ(html.count(QStringLiteral("<TD>n/a </TD>")), 3);
    const auto book = ModelSelectionWorkbook(models, true, {QStringLiteral("Caption line")});
    const TWorksheet &info = book->Workbook().Sheet(0);
    // Seven leading columns and one for the frequency of each of the 20 amino acids. The exact
    // width shows that the pair rates, which the page does list, are left out of the sheet.
    EXPECT_EQ(int(info.Row(0).size()), 7 + 20);
    // NaN sorts last, equal BICs keep their order.
    TModelInfo nan;
    // A plain comparison with NaN is false in both directions, which would make NaN look equal to
    // every BIC and leave the sort without a consistent order. The two calls check that the
    // results have opposite signs when the arguments are exchanged.
    nan.BIC = std::nan("");
    EXPECT_GT(CompareModelsByBIC(nan, a), 0);
    EXPECT_LT(CompareModelsByBIC(a, nan), 0);
    EXPECT_EQ(CompareModelsByBIC(a, a), 0);
}

TEST(SubstitutionPatternPageTest, TransitionsBoldAndTheCaptionFromItsNote)
{
    ScopedConfigFolder config;
    auto info = NucleotideRecord(true, false);
    info->MyTreePack->AddType(ttPattern);
    info->InitialUsrOperation = dtdoMLComputePattern;
    // The model is read out before the record is moved into the presenter, since the analyzer goes
    // with it. The lambda is called at once so that the filled copy can be const.
    const TModelInfo model = [&] {
        TModelInfo m;
        AnalyzerOf(*info).GetModelInfo(m);
        return m;
    }();
    TRecordedPages pages;
    RecordingMessageSink shown;
    ShowMLSubstitutionPatternResult(std::move(info));
    ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
    const TRecordedPages::TPage &page = pages.Pages.front();
    EXPECT_EQ(page.Mode, IResultPageViewer::ResultsMode);
    EXPECT_EQ(page.ExportKind, TMatrixExport::PatternKind);
    EXPECT_EQ(page.HelpContext, 3071) << "F1 opens the substitution-matrix page";
    EXPECT_TRUE(page.Html.contains(QStringLiteral("Substitution Matrix")));
    EXPECT_FALSE(page.Html.contains(QStringLiteral("<script")));
    // Bold exactly A-G and T-C in both directions, italics elsewhere.
    const QString table = SubstitutionMatrixTable(model, true);
    // Four bases give 12 cells off the diagonal: 4 transitions in bold and the remaining 8
    // transversions in italics.
    EXPECT_EQ(table.count(QStringLiteral("<B>")), 4);
    EXPECT_EQ(table.count(QStringLiteral("<I>")), 8);
    // The bases are in the order A, T, C, G, so row 0, column 3 is A to G. The table shows rates
    // times 100: a rate of 0.125 would be printed as 12.50.
    const QString ag = FloatToStrFixed(model.RateMatrix[0][3] * 100.0, 12, 2);
    EXPECT_TRUE(table.contains(QStringLiteral("<TD align=\"center\" nowrap = \"nowrap\"><B>") + ag +
                               QStringLiteral("</B></TD>")));
    // The page must contain the very table built from the copied model, which ties the cell checks
    // above to what is shown.
    EXPECT_TRUE(page.Html.contains(table));
    // Without the flag no cell is bold, so the marking comes from the argument and not from the
    // rates.
    EXPECT_EQ(SubstitutionMatrixTable(model, false).count(QStringLiteral("<B>")), 0);
    // The exporter's caption begins at its note.
    ASSERT_TRUE(page.Export);
    const auto book = page.Export->PatternWorkbook();
    // The caption is the second sheet, as in the model selection workbook. The row count is
    // asserted before its first row is read.
    const TWorksheet &caption = book->Workbook().Sheet(1);
    ASSERT_GT(caption.RowCount(), 0);
    EXPECT_TRUE(caption.TextOf(caption.Row(0)[0]).contains(QStringLiteral("NOTE")));
    ExpectParsesCleanly(page.Html, QStringLiteral("pattern"));
    ShowForScreenshot(page, QStringLiteral("pattern"));
}

TEST(CorrTestPageTest, MLAndBranchLengthVariants)
{
    // Both variants get the same kind of record and test result, so a difference in the pages
    // comes from the presenter that was called.
    for (const bool ml : {true, false}) {
        SCOPED_TRACE(ml);
        ScopedConfigFolder config;
        auto info = NucleotideRecord(false, false);
        // The test is built without input and never run; its score and result code are set by
        // hand. Code 0 is the one the page must word as a p-value below 0.001.
        auto result = std::make_unique<TCorrelationTest>(nullptr, nullptr, nullptr, nullptr);
        result->Score = 0.9;
        result->ResultCode = 0;
        TRecordedPages pages;
        RecordingMessageSink shown;
        if (ml)
            ShowCorrTestMLResult(std::move(info), std::move(result));
        else
            ShowCorrTestBLensResult(std::move(info), std::move(result));
        ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
        const QString &html = pages.Pages[0].Html;
        EXPECT_EQ(pages.Pages[0].Mode, IResultPageViewer::PlainPageMode);
        // Together with the next check this shows that the less-than sign is escaped exactly once:
        // left as it is it would fail here, and escaped twice it would fail there.
        EXPECT_TRUE(html.contains(QStringLiteral("p-value &lt; 0.001")));
        EXPECT_FALSE(html.contains(QStringLiteral("&amp;lt;")));
        EXPECT_TRUE(html.contains(QStringLiteral("0.9000")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        // Comparing with ml checks both directions at once: the sentence must be in the likelihood
        // page and must be missing from the branch length page.
        EXPECT_EQ(html.contains(QStringLiteral("Maximum Likelihood method (log likelihood = ")),
                  ml);
        // No gamma chosen: no gamma sentence.
        EXPECT_FALSE(html.contains(QStringLiteral("discrete Gamma")));
        ExpectParsesCleanly(html, QStringLiteral("corrtest"));
    }
}

namespace {

// A clock test of 16 taxa: the fits without and with the clock, their
// log-likelihoods, P and 14 degrees of freedom.
TAnalysisRecordPtr ClockTestRecord(const TModelInfo &AFit)
{
    auto info = NucleotideRecord(false, false);
    TMLTreeAnalyzer &analyzer = AnalyzerOf(*info);
    // The same fit is added twice, for the two fits the clock page requires. Since they are equal,
    // any difference between the two rows comes from the degrees of freedom and the texts stored
    // in the record.
    analyzer.ModelInfoList.Add(std::make_unique<TModelInfo>(AFit));
    analyzer.ModelInfoList.Add(std::make_unique<TModelInfo>(AFit));
    info->SetMyOriTreeList(std::make_unique<TTreeList>());
    info->MyOriTreeList()->Add(std::make_unique<TTreeData>(16, true, false, false));
    // The results are stored as text, and the page has to turn the two log-likelihoods back into
    // numbers to get the statistic.
    info->LogLikelihoodWithoutClock = QStringLiteral("-1234.500");
    info->LogLikelihoodWithClock = QStringLiteral("-1250.125");
    info->MolecularClockTest = QStringLiteral("1.000E-003");
    info->DegreesOfFreedom = QStringLiteral("14");
    return info;
}

} // namespace

// The degrees of freedom are the ingroup taxa less one: 15 - 1 = 14 and 11 - 1 = 10. With 33
// parameters without the clock, the fit with it must show 33 - 14 = 19 and 33 - 10 = 23, so a
// count taken from the 16 taxa alone would fail the second case.
TEST(ClockTestPageTest, ParametersWithTheClockAreThoseWithoutLessTheDegreesOfFreedom)
{
    // 16 taxa; an outgroup of one taxon leaves 14 degrees of freedom, one of
    // five taxa 10.
    const struct
    {
        const char *Df;
        const char *WithClock;
    } cases[] = {{"14", "<td>19</td>"}, {"10", "<td>23</td>"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Df);
        ScopedConfigFolder config;
        TModelInfo fit;
        fit.NoOfParams = 33;
        auto info = ClockTestRecord(fit);
        // Replaces the 14 that the helper has set; everything else in the record stays the same in
        // both cases.
        info->DegreesOfFreedom = QLatin1String(c.Df);
        TRecordedPages pages;
        RecordingMessageSink shown;
        ShowMLClockTestResult(std::move(info));
        ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
        const QString &html = pages.Pages[0].Html;
        EXPECT_TRUE(html.contains(QLatin1String(c.WithClock))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("<td>33</td>")));
    }
}

TEST(ClockTestPageTest, StatisticAndParameterCounts)
{
    ScopedConfigFolder config;
    TModelInfo fit;
    fit.NoOfParams = 33;
    auto info = ClockTestRecord(fit);
    // The test result is a word here instead of a number. The statistic must still appear, because
    // it comes from the log-likelihoods: 2 * (-1234.500 + 1250.125) = 31.250.
    info->MolecularClockTest = QStringLiteral("rejected");
    info->DegreesOfFreedom = QStringLiteral("14");
    info->FullModelName = Hostile;
    TRecordedPages pages;
    RecordingMessageSink shown;
    ShowMLClockTestResult(std::move(info));
    ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
    const QString &html = pages.Pages[0].Html;
    EXPECT_TRUE(html.contains(QStringLiteral("chi-square statistic = 31.250")))
        << "twice the log-likelihood difference";
    EXPECT_TRUE(html.contains(QStringLiteral("<td>19</td>")))
        << html.toStdString(); // 33 - (16 - 2)
    EXPECT_TRUE(html.contains(QStringLiteral("<td>33</td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    // The escaped form has to be present, so a page that simply dropped the text would not pass
    // either.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;")));
}

TEST(ClockTestPageTest, ParametersAModelLacksReadNotApplicableAndTheClockIsTheIngroups)
{
    // The fits' own parameter texts (as the clock test writes them), shown
    // only where the model has the parameter.
    const struct
    {
        // Each expected text is a pair of cells, gamma first and invariant sites second, and the
        // closing row tag fixes them as the last two of their row. The four values all differ, so
        // exchanged rows or columns are noticed.
        const char *Suffix;
        const char *WithClockCells;
        const char *WithoutClockCells;
    } cases[] = {
        {"", "<td>n/a</td><td>n/a</td></tr>", "<td>n/a</td><td>n/a</td></tr>"},
        {" (+G)", "<td>0.512</td><td>n/a</td></tr>", "<td>0.61</td><td>n/a</td></tr>"},
        {" (+G+I)", "<td>0.512</td><td>0.25</td></tr>", "<td>0.61</td><td>0.31</td></tr>"},
        {" (+I)", "<td>n/a</td><td>0.25</td></tr>", "<td>n/a</td><td>0.31</td></tr>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Suffix);
        ScopedConfigFolder config;
        TModelInfo fit;
        fit.NoOfParams = 33;
        // The suffix of the full name is what differs between the cases, and both fits get it
        // because they are copies of this one.
        fit.FullName = QStringLiteral("Hasegawa-Kishino-Yano model") + QLatin1String(c.Suffix);
        auto info = ClockTestRecord(fit);
        // All four texts are set in every case, so "n/a" must come from the model lacking the
        // parameter and not from an empty text.
        info->GammaWithClock = QStringLiteral("0.512");
        info->InvarWithClock = QStringLiteral("0.25");
        info->GammaWithoutClock = QStringLiteral("0.61");
        info->InvarWithoutClock = QStringLiteral("0.31");
        TRecordedPages pages;
        RecordingMessageSink shown;
        ShowMLClockTestResult(std::move(info));
        ASSERT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
        // Works on a copy without line breaks, because the expected text runs across several cells
        // and the page may break lines between them.
        const QString html = QString(pages.Pages[0].Html).remove(QLatin1Char('\n'));
        EXPECT_TRUE(html.contains(QLatin1String(c.WithClockCells))) << html.toStdString();
        EXPECT_TRUE(html.contains(QLatin1String(c.WithoutClockCells)));
        EXPECT_TRUE(
            html.contains(QStringLiteral("equal evolutionary rate throughout the ingroup")));
        EXPECT_FALSE(html.contains(QStringLiteral("throughout the tree")));
    }
}

TEST(ResultPagesFaultTest, EmptyOrFailedResultsAndMissingTemplatesGiveAMessage)
{
    // Message is only the beginning of the expected text, because the one for the missing template
    // goes on after the colon. Show makes its own record on each call, as the presenter takes
    // ownership of it.
    struct TCase
    {
        const char *Name;
        std::function<void()> Show;
        const char *Message;
    };
    // A folder is created at the path where the template file belongs. The name is then taken by
    // something that cannot be read or replaced as a file, and the page has to report the template
    // as missing.
    ScopedConfigFolder config;
    // A template that the private folder cannot provide.
    QDir().mkpath(config.PrivateRoot() +
                  QStringLiteral("Private/Templates/Model_Test_Template.htm"));
    const auto noAnalyzer = [] {
        auto info = TAnalysisRecordPtr(new TAnalysisInfo);
        info->MyDistPack = std::make_unique<TDistPack>();
        return info;
    };
    // One named model is enough to get past the check for an empty model list, so that the missing
    // template is the fault that is reached.
    const auto withModels = [] {
        auto info = NucleotideRecord(false, false);
        TModelInfo m;
        m.ModelName = QStringLiteral("JC");
        AnalyzerOf(*info).ModelInfoList.Add(std::make_unique<TModelInfo>(m));
        return info;
    };
    const std::vector<TCase> cases = {
        {"no record", [] { ShowModelTestResult(nullptr); },
         "Oh no! An error has occurred: There is no result to show."},
        {"no models", [&] { ShowModelTestResult(noAnalyzer()); },
         "Oh no! An error has occurred: The model test gave no models to compare."},
        {"no template", [&] { ShowModelTestResult(withModels()); },
         "Oh no! An error has occurred: Missing citation template: "},
        {"no likelihood tree",
         [&] {
             // A test result is passed here so that the missing likelihood result is the only
             // thing wrong; the next case passes no test result at all.
             ShowCorrTestMLResult(noAnalyzer(), std::make_unique<TCorrelationTest>(
                                                    nullptr, nullptr, nullptr, nullptr));
         },
         "Oh no! An error has occurred: The analysis produced no maximum likelihood result to "
         "show."},
        {"no test result", [&] { ShowCorrTestBLensResult(noAnalyzer(), nullptr); },
         "Oh no! An error has occurred: The rate correlation test gave no result to show."},
        {"clock without fits", [&] { ShowMLClockTestResult(NucleotideRecord(false, false)); },
         "The molecular clock test has no fits with and without the clock to show."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordedPages pages;
        RecordingMessageSink shown;
        c.Show();
        EXPECT_TRUE(pages.Pages.empty());
        // Exactly one message: none would leave the user with nothing, and a second would repeat
        // the fault. The assertion also guards the index below.
        ASSERT_EQ(shown.shown.size(), 1) << Shown(shown).toStdString();
        EXPECT_TRUE(shown.shown[0].startsWith(QString::fromUtf8(c.Message)))
            << shown.shown[0].toStdString();
    }
    // The pattern page leaves its failure to the caller.
    TRecordedPages pages;
    // The exception must come out of the call, where the presenters above turn theirs into a
    // message. No page may have been shown before it.
    EXPECT_THROW(ShowMLSubstitutionPatternResult(noAnalyzer()), EVexaError);
    EXPECT_TRUE(pages.Pages.empty());
}

TEST(ResultPageFileViewerTest, WritesEachPageToANewFileAndOpensIt)
{
    QTemporaryDir dir;
    TResultPageFileViewer viewer;
    viewer.Folder = dir.path();
    QStringList opened;
    // Records the file instead of opening it. The list is captured by reference, so it has to live
    // as long as the viewer uses the callback.
    viewer.OpenDocument = [&](const QString &AFile) { opened << AFile; };
    viewer.ShowResultPage(QStringLiteral("a"), QStringLiteral("<p>one</p>"), 1, nullptr, 0, 0);
    // The second page comes with an exporter and another mode, so both forms of the call must
    // write a file.
    viewer.ShowResultPage(QStringLiteral("b"), QStringLiteral("<p>two</p>"), 2,
                          std::make_unique<TMatrixExport>(), 0, 0);
    ASSERT_EQ(opened.size(), 2);
    EXPECT_NE(opened[0], opened[1]);
    EXPECT_EQ(opened, viewer.Written);
    QFile file(opened[1]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes must be exactly the HTML that was passed, with nothing added around it.
    EXPECT_EQ(file.readAll(), QByteArray("<p>two</p>"));
    // The folder does not exist, and the viewer must throw instead of creating it or opening a
    // file that was never written.
    viewer.Folder = dir.filePath(QStringLiteral("missing"));
    EXPECT_THROW(viewer.ShowResultPage(QStringLiteral("c"), QStringLiteral("x"), 1, nullptr, 0, 0),
                 EVexaError);
}

TEST(TreeListStepsTest, ParsimonyIndexLinesAndSearchLevels)
{
    TParsimonyIndices indices;
    // Three indices for all sites, then the same three for the informative sites. The third of
    // each group is the product of the two before it: 0.5 * 0.25 = 0.125 and 0.4 * 0.2 = 0.08.
    const double values[6] = {0.5, 0.25, 0.125, 0.4, 0.2, 0.08};
    std::copy(std::begin(values), std::end(values), indices.Values);
    TTreeList plain, boot;
    TAnalysisSummary summary;
    AddParsimonyIndexLines(plain, &summary, indices, 321.0, false);
    // The summary may be null, in which case only the tree list gets its lines. The last argument
    // selects the other number format, which the checks on this list build with FormatDoubleSafe.
    AddParsimonyIndexLines(boot, nullptr, indices, 321.0, true);
    ASSERT_EQ(plain.Information.size(), 6);
    EXPECT_EQ(plain.Information[0], QStringLiteral("CI = 0.500000(for all sites)"));
    EXPECT_EQ(plain.Information[5],
              QStringLiteral("iRCI = 0.080000(for parsimony informative sites)"));
    EXPECT_EQ(boot.Information[0], QStringLiteral("CI = ") + FormatDoubleSafe(0.5, 6, 15, false));
    EXPECT_EQ(boot.Information[2], QStringLiteral("RCI = ") +
                                       FormatDoubleSafe(0.125, 6, 15, false) +
                                       QStringLiteral("(for all sites)"));
    ASSERT_TRUE(summary.ParsimonyInfo);
    // The 321.0 comes first and the six indices follow, so index i of the array is line i + 1 of
    // the summary.
    ASSERT_EQ(summary.ParsimonyInfo->size(), 7);
    EXPECT_TRUE(summary.ParsimonyInfo->at(0).endsWith(QStringLiteral("= ") +
                                                      FormatDoubleSafe(321.0, 0, 8, false)));
    EXPECT_TRUE(summary.ParsimonyInfo->at(1).endsWith(
        FormatDoubleSafe(0.5, 3, 8, false) + QStringLiteral("(Consistency Index for all sites)")));
    // Halves go to the even number: 1 gives 0.5 and so 0, 3 gives 1.5 and so 2, 5 gives 2.5 and so
    // 2. Cutting off the fraction would turn 3 into 1.
    for (const auto &[level, halved] :
         std::vector<std::pair<int, int>>{{1, 0}, {3, 2}, {4, 2}, {5, 2}}) {
        TAnalysisInfo info;
        info.MyTreePack = std::make_unique<TTreePack>();
        info.MyTreePack->SetSearchLevel(level);
        HalveSearchLevel(info);
        EXPECT_EQ(info.MyTreePack->SearchLevel(), halved) << level;
    }
}

// Checks the split between two sets of presenters: calls for trees and timetrees are passed on to
// the earlier set, while the result pages are handled by the new one and must not reach it.
TEST(PresenterRegistrationTest, PagesHereTreesToThePresentersBefore)
{
    // The presenters installed before: they count what reaches them.
    struct TCounting : IResultPresenters
    {
        // One counter serves all forwarded calls, so the test checks how many arrive and not which
        // one was called.
        int Trees = 0;
        void ShowDistanceTreesInExplorer(TAnalysisRecordPtr) override { ++Trees; }
        void ShowDistBootstrapTreesInExplorer(TAnalysisRecordPtr) override { ++Trees; }
        void ShowMPTreesInExplorer(TAnalysisRecordPtr) override { ++Trees; }
        void ShowMPBootstrapTreesInExplorer(TAnalysisRecordPtr) override { ++Trees; }
        void ShowMLTreesInExplorer(TAnalysisRecordPtr) override { ++Trees; }
        // True after any call, so the caller's check shows that the return value is passed back as
        // well as the call.
        bool ShowMLBootstrapTreesInExplorer(TAnalysisRecordPtr) override { return ++Trees > 0; }
        void ShowRelTimeBLensResult(TAnalysisRecordPtr) override { ++Trees; }
        void ShowRelTimeMLResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override
        {
            ++Trees;
        }
        void ShowRelTimeLSResult(TAnalysisRecordPtr) override { ++Trees; }
        void ShowCorrTestMLResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override
        {
            // A page that gets here was forwarded instead of shown, which fails the test at once.
            ADD_FAILURE();
        }
        void ShowCorrTestBLensResult(TAnalysisRecordPtr, std::unique_ptr<TCorrelationTest>) override
        {
            ADD_FAILURE();
        }
        void ShowMLClockTestResult(TAnalysisRecordPtr) override { ADD_FAILURE(); }
        void ShowMLSubstitutionPatternResult(TAnalysisRecordPtr) override { ADD_FAILURE(); }
        void ShowModelTestResult(TAnalysisRecordPtr) override { ADD_FAILURE(); }
        void PrepareSiteRatesResult(TAnalysisRecordPtr) override { ADD_FAILURE(); }
        void ShowEpResult(TAnalysisRecordPtr, const TEpThread &) override { ADD_FAILURE(); }
    } before;
    // Declared after the presenters it forwards to, so it is destroyed before them.
    TResultPagePresenters presenters(before);
    IResultPresenters &p = presenters;
    p.ShowMLTreesInExplorer(NewAnalysisRecord());
    EXPECT_TRUE(p.ShowMLBootstrapTreesInExplorer(NewAnalysisRecord()));
    p.ShowRelTimeMLResult(NewAnalysisRecord(), nullptr);
    // Three forwarded calls, each counted once; a call that was dropped or passed on twice would
    // change the sum.
    EXPECT_EQ(before.Trees, 3);
    ScopedConfigFolder config;
    TRecordedPages pages;
    RecordingMessageSink shown;
    // The other side of the split: the page must be recorded once, and the failure in the earlier
    // presenters must not be triggered.
    p.ShowCorrTestBLensResult(
        NucleotideRecord(false, false),
        std::make_unique<TCorrelationTest>(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pages.Pages.size(), 1u) << Shown(shown).toStdString();
}
