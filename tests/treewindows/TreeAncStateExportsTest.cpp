// The most-probable-sequences export: blocks of 81 sites, the colours of
// uncertain states, the text form, and the saved workbook read back with
// openpyxl (tests/data/tables/read_workbook.py).
#include "TreeViewTestSupport.h"

#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "treecontrol/MTreeBoxTrees.h"
#include "treewindows/MTreeAncStateExports.h"
#include "treewindows/ui/MTreeViewForm.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace twtest;

namespace {

// States by a rule anyone can check: node k at site s is "ACGT"[(k+s) % 4],
// with probability 0 at site 5, 0.3 at site 7, 0.7 at site 8, else 0.99.
TAncStateAt RuleState(int ANode, int ASite)
{
    const double p = ASite == 5 ? 0.0 : ASite == 7 ? 0.3 : ASite == 8 ? 0.7 : 0.99;
    return {QString(QLatin1Char("ACGT"[(ANode + ASite) % 4])), p};
}

const QStringList Names{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("g")};

// The rows as the writer holds them, CSV fields per row.
std::vector<QStringList> Rows(const TExcelWrite &W)
{
    std::vector<QStringList> rows;
    for (const QString &line : W.SaveToCsvList())
        rows.push_back(line.split(QLatin1Char(',')));
    return rows;
}

QJsonObject ReadBack(const QString &APath, bool &ASkipped)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), APath});
    EXPECT_TRUE(p.waitForFinished(120000));
    ASkipped = p.exitCode() == 3 || p.error() == QProcess::FailedToStart;
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

TEST(TreeAncStateExports, MostProbableSequencesInBlocksOf81Sites)
{
    const struct {
        int Sites, Blocks, LastBlockSites;
    } cases[] = {{81, 1, 81}, {82, 2, 1}, {10, 1, 10}, {163, 3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Sites);
        TExcelWrite W(nullptr, QStringLiteral("Most Probable Seqs"));
        W.SetIsSpreadsheetOutput(true);
        BuildMostProbableSeqs(W, c.Sites, Names, RuleState);
        const std::vector<QStringList> rows = Rows(W);
        // Legend row, then per block a header, three nodes and a blank row.
        ASSERT_EQ(int(rows.size()), 1 + c.Blocks * 5);
        EXPECT_EQ(rows[0][1], QStringLiteral("Site"));
        QStringList lastHeader = rows[size_t(1 + (c.Blocks - 1) * 5)];
        while (!lastHeader.isEmpty() && lastHeader.last().isEmpty())
            lastHeader.removeLast(); // the text pads rows to the widest
        EXPECT_EQ(lastHeader.size(), 1 + c.LastBlockSites);
        EXPECT_EQ(lastHeader.last(), QString::number(c.Sites));
        EXPECT_EQ(lastHeader[1], QString::number((c.Blocks - 1) * 81 + 1));
        EXPECT_TRUE(rows[1][0].contains(QLatin1String("< 0.5"))) << "the first block carries the red legend";
        if (c.Blocks > 1)
            EXPECT_EQ(rows[6][0], QString()) << "later blocks start with an empty cell";
    }

    TExcelWrite W(nullptr, QStringLiteral("Most Probable Seqs"));
    W.SetIsSpreadsheetOutput(true);
    BuildMostProbableSeqs(W, 10, Names, RuleState);
    const std::vector<QStringList> rows = Rows(W);
    EXPECT_EQ(rows[2][0], QStringLiteral("1. alpha"));
    EXPECT_EQ(rows[4][0], QStringLiteral("3. g"));
    // Node 2 (0-based 1) at site 1: "ACGT"[2] = G; site 5 has probability 0.
    EXPECT_EQ(rows[3][1], QStringLiteral("G"));
    EXPECT_EQ(rows[3][5], QStringLiteral("-"));

    // The text form: names padded to the longest plus 3, states run together.
    const QStringList text = MostProbableSeqsText(W, Names);
    ASSERT_EQ(text.size(), 6);
    EXPECT_EQ(text[2], QStringLiteral("1. alpha:CGTA-GTACG"));
    EXPECT_EQ(text[4], QStringLiteral("3. g:   TACG-ACGTA"));
    EXPECT_EQ(text[5], QString()) << "the row after a block is empty";

    // The saved workbook: fills as an independent reader sees them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("seqs.xlsx"));
    ASSERT_TRUE(W.SaveFile(file, ofkXlsx, false)) << W.LastError().toStdString();
    bool skipped = false;
    const QJsonObject book = ReadBack(file, skipped);
    if (skipped) {
        std::cout << "openpyxl not available; the workbook is not read back\n";
        return;
    }
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("Most Probable Seqs"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    const QJsonObject fills = sheet[QStringLiteral("fills")].toObject();
    auto at = [](int r, int c) { return QStringLiteral("%1,%2").arg(r).arg(c); };
    EXPECT_EQ(cells[at(1, 10)].toDouble(), 10.0);
    EXPECT_EQ(fills[at(1, 10)].toString(), QStringLiteral("A0E6E2"));
    EXPECT_EQ(fills[at(0, 0)].toString(), QStringLiteral("FFFF00"));
    EXPECT_EQ(fills[at(1, 0)].toString(), QStringLiteral("FF0000"));
    EXPECT_EQ(cells[at(2, 7)].toString(), QStringLiteral("T"));
    EXPECT_EQ(fills[at(2, 7)].toString(), QStringLiteral("FF0000")) << "probability 0.3";
    EXPECT_EQ(fills[at(2, 8)].toString(), QStringLiteral("FFFF00")) << "probability 0.7";
    EXPECT_FALSE(fills.contains(at(2, 9))) << "probability 0.99";
    EXPECT_EQ(cells[at(2, 5)].toString(), QStringLiteral("-"));
    EXPECT_FALSE(fills.contains(at(2, 5))) << "probability 0 is not filled";
}

TEST(TreeAncStateExports, StatesOfALikelihoodResult)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    ASSERT_TRUE(M.MLAnalyzer());
    const QStringList names = AncStateNodeNames(M.OriTree());
    EXPECT_EQ(names.size(), M.OriTree().GetNoOfNodes() - 1);
    const TAncStateAt a = MostProbableMLState(*M.MLAnalyzer(), M.OriTree().NoOfOTUs(), 1);
    EXPECT_EQ(a.State.size(), 1);
    EXPECT_GT(a.Prob, 0.25);
    EXPECT_LE(a.Prob, 1.0);
    EXPECT_TRUE(MostProbableSeqsTooLargeForXls(1073740001, 1));
    EXPECT_FALSE(MostProbableSeqsTooLargeForXls(1000, 1000));
}

TEST(TreeAncStateExports, WindowWritesTheWorkbookOrShowsTheText)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->SetAnalysisInfo(LikelihoodRecord());
    form->DataFileName = QStringLiteral("/data/ml_alignment.fasta");
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    QString proposed;
    int kind = EXXlsxFile;
    form->AskOutputFormat = [&](QString &AFileName, bool ARemoveXls) {
        EXPECT_FALSE(ARemoveXls);
        proposed = AFileName;
        AFileName = dir.filePath(QStringLiteral("seqs.xlsx"));
        return kind;
    };
    form->ActionActStateExportMostProbableSequenceExecute();
    EXPECT_EQ(proposed, QStringLiteral("ml_alignment-Most-probable-seqs"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("seqs.xlsx"))));

    QStringList lines;
    QString title;
    form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
        lines = ALines;
        title = ATitle;
    };
    kind = EXTextDisplay;
    form->ActionActStateExportMostProbableSequenceExecute();
    EXPECT_EQ(title, QStringLiteral("Most Probable Sequences"));
    const TTreeBox &T = form->Model().OriTree();
    const int blocks = (T.MaxSiteIndex() + 1 + 80) / 81;
    EXPECT_EQ(lines.size(), 1 + blocks * (T.GetNoOfNodes() + 1));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1. ") + T.GetOTUName(1) + QLatin1Char(':')));

    // Cancel writes nothing.
    kind = EXNoChoice;
    lines.clear();
    form->ActionActStateExportMostProbableSequenceExecute();
    EXPECT_TRUE(lines.isEmpty());
}

TEST(TreeAncStateExports, CurrentSiteTextListsOnlyInteriorNodesBelowTheRoot)
{
    // Four taxa: nodes 1-4 taxa, 5 and 6 interior, 7 the root. Node 6 was named by the user.
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                            QStringLiteral("lbl5"), QStringLiteral("clade")};
    const QStringList given{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                            QString(), QStringLiteral("clade")};
    const QStringList ml = CurrentSiteText(
        12, 4, names, given, {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("T")},
        [](int) { return std::vector<double>{0.955, 0.025, 0.005, 0.615}; }, {});
    ASSERT_EQ(ml.size(), 4) << "nodes 5 and 6 only";
    EXPECT_EQ(ml[0], QStringLiteral("Inferred Ancestral Sequences at Site 12"));
    EXPECT_EQ(ml[1], QStringLiteral("Node No. OTU    A      C      G      T     "));
    // 0.955 rounds to 0.96, 0.025 to 0.02 (halves to even), 0.005 is below 0.01.
    EXPECT_EQ(ml[2], QStringLiteral("5        lbl5   0.96   (0.02)        [0.62]"));
    EXPECT_EQ(ml[3], QStringLiteral("6        clade ")) << "a named node is listed without states";

    const QStringList pars =
        CurrentSiteText(3, 4, names, given, {}, {}, [](int ANode) { return QStringLiteral("AG") + QString::number(ANode); });
    ASSERT_EQ(pars.size(), 4);
    EXPECT_EQ(pars[1], QStringLiteral("Node No. OTU    State"));
    EXPECT_EQ(pars[2], QStringLiteral("5        lbl5  AG5"));
}

TEST(TreeAncStateExports, WindowCurrentSiteForLikelihoodAndParsimony)
{
    for (const bool parsimony : {false, true}) {
        SCOPED_TRACE(parsimony ? "parsimony" : "likelihood");
        auto form = std::make_unique<TTreeViewForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->AskToSaveOnClose = false;
        if (parsimony) {
            TParsimonyResult R = ParsimonyResult();
            form->SetParsimInfo(std::move(R.Parsim), std::move(R.Rows));
            form->SetAnalysisInfo(std::move(R.Info));
        } else {
            form->SetAnalysisInfo(LikelihoodRecord());
        }
        QCoreApplication::processEvents();
        TTreeBox &T = *form->Model().Tree();
        if (parsimony)
            form->ActionAncStateMode(QStringLiteral("all"));
        QStringList lines;
        QString title;
        form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
            lines = ALines;
            title = ATitle;
        };
        form->AskOutputFormat = [](QString &, bool) { return int(EXTextDisplay); };
        form->ActionActStateExportCurrentSiteExecute();
        EXPECT_EQ(title, QStringLiteral("site(1) ancestral states"));
        // Title, header, then the interior nodes without the root.
        EXPECT_EQ(lines.size(), 2 + T.NoOfOTUs() - 2);
        QTemporaryDir dir;
        form->AskOutputFormat = [&](QString &AFileName, bool) {
            AFileName = dir.filePath(QStringLiteral("site.xlsx"));
            return int(EXXlsxFile);
        };
        form->ActionActStateExportCurrentSiteExecute();
        ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("site.xlsx"))));
        bool skipped = false;
        const QJsonObject book = ReadBack(dir.filePath(QStringLiteral("site.xlsx")), skipped);
        if (skipped)
            continue;
        const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
        const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
        EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("Tab1"));
        EXPECT_EQ(cells[QStringLiteral("0,0")].toString(), QStringLiteral("Inferred Ancestral Sequences at Site 1"));
        EXPECT_EQ(cells[QStringLiteral("1,3")].toString(), parsimony ? QStringLiteral("State") : QStringLiteral("Probability"));
        // The first interior node's row: its number and, filled when odd, its two descendants.
        const int row = parsimony ? 2 : 3;
        EXPECT_EQ(cells[QStringLiteral("%1,0").arg(row)].toDouble(), T.NoOfOTUs() + 1.0);
        if ((T.NoOfOTUs() + 1) % 2 == 1)
            EXPECT_EQ(sheet[QStringLiteral("fills")].toObject()[QStringLiteral("%1,0").arg(row)].toString(),
                      QStringLiteral("EBE5C3"));
    }
}
