// The position-by-position rates: the rates against iqtree2 -wsr, the
// workbook's layout and boxes, and the ways out (cancel, text, files).
#include "PresentTestSupport.h"

#include "../../likelihood/LikelihoodTestSupport.h"
#include "ReferenceTable.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ExcelWrite.h"
#include "foundation/WorkbookModel.h"
#include "results/present/SiteRatesResult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// LG with its own frequencies and +G4 at alpha 0.64, the peer's category
// rates, on the committed protein tree with its branch lengths.
TAnalysisRecordPtr ProteinRecord()
{
    // The alignment is read first because the tree reader is given its names to match the tips
    // against.
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/protein_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/protein_tree.nwk"), a.Names);
    auto model = std::make_unique<TLGModel>(0.0, false, false, 4);
    model->SetParamsFromSeqs(a.Seqs);
    model->SetParameter(QStringLiteral("Gamma"), 0.64);
    // In each row of eight columns, the third is the key and the last holds the list of rates. The
    // rates are assigned after the frequencies and the Gamma parameter, so that neither of those
    // steps can replace them.
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("likelihood/protein_lnl.tsv"), 8))
        if (row[2] == QLatin1String("1"))
            model->Rate = ReferenceNumbers(row[7]);
    // The flags say: no optimising, gamma, no invariant sites, amino acids. Without optimising,
    // the parameters set above stay as they are, which the comparison with the peer's rates relies
    // on.
    return LikelihoodRecord(a, *tree, std::move(model), false, true, false, true);
}

// Builds the four variants the workbook test needs from one alignment and tree. Nothing is
// optimised, so alpha and the invariant share keep the values set here.
TAnalysisRecordPtr NucleotideRecord(bool AGamma, bool AInvar)
{
    const TTestAlignment a = ReadTestFasta(QStringLiteral("likelihood/ml_alignment.fasta"));
    const auto tree = ReadTestNewickFile(QStringLiteral("likelihood/ml_tree.nwk"), a.Names);
    // Without gamma the model gets a single rate category and alpha 0; with it, four categories at
    // alpha 0.5.
    auto model = std::make_unique<THKYModel>(AGamma ? 0.5 : 0.0, AInvar, AGamma ? 4 : 1);
    model->SetParamsFromSeqs(a.Seqs);
    if (AInvar)
        model->Invar = 0.3;
    return LikelihoodRecord(a, *tree, std::move(model), false, AGamma, AInvar);
}

// Pearson correlation, with the means taken first and the deviations summed in a second pass. For
// X = 1, 2, 3 and Y = 2, 4, 6 the means are 2 and 4, the sums are 4, 2 and 8, and the result is 4
// / sqrt(16) = 1. Y must be at least as long as X. A constant series gives 0 / 0, a NaN that fails
// the caller's comparison.
double Correlation(const std::vector<double> &X, const std::vector<double> &Y)
{
    const double n = double(X.size());
    double mx = 0, my = 0;
    for (size_t i = 0; i < X.size(); ++i) {
        mx += X[i] / n;
        my += Y[i] / n;
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < X.size(); ++i) {
        sxy += (X[i] - mx) * (Y[i] - my);
        sxx += (X[i] - mx) * (X[i] - mx);
        syy += (Y[i] - my) * (Y[i] - my);
    }
    return sxy / std::sqrt(sxx * syy);
}

QString CellText(const TWorksheet &ASheet, int ARow, int ACol)
{
    // Rows may differ in length, so a place beyond the end of its row reads as empty text. The
    // header checks use this to show that no column follows the last category.
    if (ARow >= ASheet.RowCount() || ACol >= int(ASheet.Row(ARow).size()))
        return QString();
    const TWorkbookCell &cell = ASheet.Row(ARow)[size_t(ACol)];
    // Numbers are written with up to 15 significant digits, so 12 reads as "12" and a rate can be
    // compared as text with the same formatting of the model's value.
    return cell.Kind == wckNumber ? QString::number(cell.Number, 'g', 15) : ASheet.TextOf(cell);
}

// Goes through the text, so a missing or non-numeric cell reads as 0. The rounding to 15 digits is
// far below the 1e-9 tolerance of the sums checked later.
double CellNumber(const TWorksheet &ASheet, int ARow, int ACol)
{
    return CellText(ASheet, ARow, ACol).toDouble();
}

} // namespace

TEST(SiteRatesResultTest, RatesFollowIqTree)
{
    auto info = ProteinRecord();
    // Filled by the call as a second result; this test looks only at the rates.
    std::vector<std::vector<double>> probs;
    const std::vector<double> ours = RelativeSiteRates(AnalyzerOf(*info), info->NoOfSites, probs);
    const auto peer = ReadReferenceTable(QStringLiteral("likelihood/protein_site_rates.tsv"), 2);
    // Both lists are indexed together below, so their lengths have to agree first.
    ASSERT_EQ(peer.size(), ours.size());
    std::vector<double> theirs;
    double mean = 0.0;
    for (size_t s = 0; s < ours.size(); ++s) {
        theirs.push_back(peer[s][1].toDouble());
        mean += ours[s] / double(ours.size());
    }
    // Correlation is indifferent to a common scale or offset, so it compares the pattern over the
    // sites; the scale is checked separately by the mean.
    EXPECT_GT(Correlation(ours, theirs), 0.99);
    // Every site is counted, so the relative rates average 1.
    EXPECT_NEAR(mean, 1.0, 1e-9);
}

TEST(SiteRatesResultTest, WorkbookColumnsAndMostProbableClass)
{
    struct TCase
    {
        bool Gamma, Invar;
        // Column 0 holds the site number and column 1 the relative rate. An invariant class takes
        // column 2 and pushes the first category from 2 to 3.
        int Categories, FirstCategoryCol;
    } cases[] = {
        {true, false, 4, 2}, {true, true, 4, 3}, {false, false, 1, 2}, {false, true, 1, 3}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Categories * 10 + c.Invar);
        auto info = NucleotideRecord(c.Gamma, c.Invar);
        const TMLTreeAnalyzer &analyzer = AnalyzerOf(*info);
        std::vector<int> numbers;
        // Doubled on purpose: the third site must show 6, which proves that the column comes from
        // this list and not from the row count.
        for (int s = 1; s <= info->NoOfSites; ++s)
            numbers.push_back(s * 2);
        const auto book = SiteRatesWorkbook(analyzer, info->NoOfSites, numbers);
        const TWorksheet &sheet = book->Workbook().Sheet(0);
        EXPECT_EQ(CellText(sheet, 0, 0), QStringLiteral("Most Probable"));
        EXPECT_EQ(CellText(sheet, 1, c.FirstCategoryCol), QStringLiteral("Gamma Categories"));
        // With gamma and invariant sites the last category is in column 3 + 4 - 1 = 6, labelled
        // "#4", and column 7 must be empty.
        EXPECT_EQ(CellText(sheet, 2, c.FirstCategoryCol + c.Categories - 1),
                  QStringLiteral("#") + QString::number(c.Categories));
        EXPECT_EQ(CellText(sheet, 2, c.FirstCategoryCol + c.Categories), QString());
        EXPECT_EQ(CellText(sheet, 3, 0), QStringLiteral("Site No."));
        EXPECT_EQ(CellText(sheet, 3, 1), QStringLiteral("Rel. Rate"));
        // Column 2 is either the invariant class or, without one, the first category headed by its
        // rate.
        EXPECT_EQ(CellText(sheet, 3, 2),
                  c.Invar ? QStringLiteral("Invar")
                          : QString::number(analyzer.GetModel()->Rate[0], 'g', 15));
        // Four header rows, then one row for each site; the loop below indexes rows directly and
        // depends on this.
        ASSERT_EQ(sheet.RowCount(), 4 + info->NoOfSites);
        double mean = 0.0;
        int invariantBoxes = 0;
        for (int s = 0; s < info->NoOfSites; ++s) {
            const int row = 4 + s;
            EXPECT_EQ(CellNumber(sheet, row, 0), (s + 1) * 2.0);
            mean += CellNumber(sheet, row, 1) / info->NoOfSites;
            // Starting below zero lets the first category win even with probability 0. The
            // comparison is strict, so on a tie the leftmost category keeps the box.
            double total = 0.0, best = -1.0;
            int bestCol = -1;
            for (int k = 0; k < c.Categories; ++k) {
                const double p = CellNumber(sheet, row, c.FirstCategoryCol + k);
                total += p;
                if (p > best) {
                    best = p;
                    bestCol = c.FirstCategoryCol + k;
                }
            }
            // The invariant class is compared after the categories and takes the box only if it is
            // strictly larger. Its probability also belongs to the sum that must reach 1.
            if (c.Invar) {
                const double pi = CellNumber(sheet, row, 2);
                total += pi;
                if (pi > best)
                    bestCol = 2;
            }
            EXPECT_NEAR(total, 1.0, 1e-9);
            invariantBoxes += bestCol == 2;
            // The box is on the most probable class, and only there.
            for (int col = 1; col < c.FirstCategoryCol + c.Categories; ++col) {
                // The loop starts at column 1, so the rate column is covered too; it must never
                // carry the box, since bestCol is 2 or more.
                const TWorkbookCell &cell = sheet.Row(row)[size_t(col)];
                const TCellStyle &style = book->Workbook().Style(cell.Style);
                const bool boxed = style.BorderMask == 0xF && style.BorderColor[0] == 0x21FF21;
                EXPECT_EQ(boxed, col == bestCol) << "site " << s + 1 << " column " << col;
            }
        }
        EXPECT_NEAR(mean, 1.0, 1e-9);
        if (c.Invar) {
            // At least one site has to fall to the invariant class, or the box in column 2 would
            // never have been put to the test.
            EXPECT_GT(invariantBoxes, 0);
        }
    }
}

TEST(SiteRatesResultTest, OutputByTheChosenType)
{
    ScopedConfigFolder config;
    QTemporaryDir dir;
    // Cancelled: nothing written, nothing shown.
    {
        // The recorder answers EXNoChoice unless told otherwise, which stands for a cancelled
        // dialog.
        auto info = NucleotideRecord(true, true);
        TRecordedTableOutput output;
        RecordingMessageSink shown;
        PrepareSiteRatesResult(std::move(info), &output);
        EXPECT_EQ(output.Prompts, 1);
        EXPECT_FALSE(output.XlsRemoved);
        EXPECT_TRUE(output.EditorLines.isEmpty());
        EXPECT_TRUE(shown.shown.isEmpty());
    }
    // Displayed as text: the CSV lines in the editor.
    {
        // ShowSiteRatesResult borrows the record, so it can still be read afterwards;
        // PrepareSiteRatesResult takes it over.
        auto info = NucleotideRecord(true, false);
        info->MyTaxaNames->first() = QStringLiteral("<script>alert(1)</script>");
        TRecordedTableOutput output;
        output.Answer = EXTextDisplay;
        ShowSiteRatesResult(*info, output);
        EXPECT_EQ(output.EditorTitle, QStringLiteral("Position-by-Position rates"));
        // The text has the same four header lines as the sheet, so index 3 is the line of column
        // titles.
        ASSERT_EQ(output.EditorLines.size(), 4 + info->NoOfSites);
        EXPECT_TRUE(output.EditorLines[3].startsWith(QStringLiteral("Site No.,Rel. Rate")));
    }
    // Saved as a workbook and read back by openpyxl.
    {
        auto info = NucleotideRecord(true, true);
        // Read now, because the record is moved away before the number is needed.
        const int sites = info->NoOfSites;
        TRecordedTableOutput output;
        output.Answer = EXXlsxDisplay;
        output.FileName = dir.filePath(QStringLiteral("rates.xlsx"));
        PrepareSiteRatesResult(std::move(info), &output);
        // Exactly the chosen file is opened, and only once.
        ASSERT_EQ(output.Opened, QStringList{output.FileName});
        QString json;
        int code = 0;
        // A missing interpreter or module only skips the reading back; the checks above have
        // already run.
        if (RunPeerScript(QStringLiteral("tables/read_workbook.py"), {output.FileName}, json,
                          code)) {
            ASSERT_EQ(code, 0);
            const QJsonArray sheets =
                QJsonDocument::fromJson(json.toUtf8()).object()[QStringLiteral("sheets")].toArray();
            ASSERT_EQ(sheets.size(), 2);
            EXPECT_EQ(sheets[1].toObject()[QStringLiteral("name")].toString(),
                      QStringLiteral("Caption"));
            const QJsonObject cells = sheets[0].toObject()[QStringLiteral("cells")].toObject();
            EXPECT_EQ(cells[QStringLiteral("3,2")].toString(), QStringLiteral("Invar"));
            // Cells are keyed "row,column" from zero. Site 1 is in row 4, so the last site is in
            // row 3 + sites: with 10 sites, row 13 holds 10.
            EXPECT_EQ(cells[QStringLiteral("%1,0").arg(3 + sites)].toDouble(), double(sites));
            const QString caption = sheets[1]
                                        .toObject()[QStringLiteral("cells")]
                                        .toObject()[QStringLiteral("0,0")]
                                        .toString();
            EXPECT_FALSE(caption.isEmpty());
        } else {
            std::cout << "openpyxl not available; the workbook is not read back\n";
        }
    }
    // Too many sites for the old format: XLS is not offered.
    {
        auto info = NucleotideRecord(false, false);
        // Only the count on the record is raised; the alignment stays short. The default answer
        // cancels, so the case needs no file name.
        info->NoOfSites = 40000;
        TRecordedTableOutput output;
        ShowSiteRatesResult(*info, output);
        EXPECT_TRUE(output.XlsRemoved);
    }
}

TEST(SiteRatesResultTest, FailuresAreRaisedWithTheirCause)
{
    struct TCase
    {
        const char *Name;
        std::function<TAnalysisRecordPtr()> Make;
        const char *Cause;
    } cases[] = {
        {"no record", [] { return TAnalysisRecordPtr(); }, "There is no result to show."},
        {"no analyzer", [] { return TAnalysisRecordPtr(new TAnalysisInfo); },
         "The analysis produced no maximum likelihood result to show."},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordedTableOutput output;
        try {
            PrepareSiteRatesResult(c.Make(), &output);
            // Reached only if nothing was thrown, which is a failure in both cases.
            ADD_FAILURE();
        } catch (const EVexaError &E) {
            // The presenter puts its own prefix before the cause, and the whole text is compared.
            EXPECT_EQ(E.message(), QStringLiteral("Unable to write position by position rates: ") +
                                       QString::fromUtf8(c.Cause));
        }
        // The failure must come before the user is asked for a format.
        EXPECT_EQ(output.Prompts, 0);
    }
}
