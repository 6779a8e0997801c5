// The most-probable-sequences export: blocks of 81 sites, the colours of
// uncertain states, the text form, and the saved workbook read back with
// openpyxl (tests/data/tables/read_workbook.py).
#include "RecordingMessageSink.h"
#include "ReferenceTable.h"
#include "TreeViewTestSupport.h"

#include "foundation/ExcelWrite.h"
#include "foundation/FileKinds.h"
#include "foundation/VexaWindowInfo.h"
#include "treecontrol/TreeBox.h"
#include "treewindows/TreeAncStateExports.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

using namespace twtest;

namespace {

// States by a rule anyone can check: node k at site s is "ACGT"[(k+s) % 4],
// with probability 0 at site 5, 0.3 at site 7, 0.7 at site 8, else 0.99.
TAncStateAt RuleState(int ANode, int ASite)
{
    // Sites 5, 7 and 8 each stand for one way a cell can be shown: no probability at all, below
    // 0.5, and above 0.5 but still uncertain. The remaining sites get 0.99, which must stay
    // without a fill.
    const double p = ASite == 5 ? 0.0 : ASite == 7 ? 0.3 : ASite == 8 ? 0.7 : 0.99;
    // The letter is filled in even at site 5, where the probability is 0, so the "-" expected
    // there has to come from the export's own test of the probability and not from an empty state.
    // BuildMostProbableSeqs passes the node counted from 0 and the site from 1: node 0 at site 1
    // gives "ACGT"[1] = C.
    return {QString(QLatin1Char("ACGT"[(ANode + ASite) % 4])), p};
}

// The lengths 5, 4 and 1 differ on purpose of the text form, whose padding depends on the longest
// name.
const QStringList Names{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("g")};

// The rows as the writer holds them, CSV fields per row.
std::vector<QStringList> Rows(const TExcelWrite &W)
{
    std::vector<QStringList> rows;
    // The split is a plain one at commas and knows no quoting, so it suits only sheets whose cells
    // hold no comma. Empty fields are kept, which lets a field's index serve as its column number,
    // but also leaves padding at the end of short rows.
    for (const QString &line : W.SaveToCsvList())
        rows.push_back(line.split(QLatin1Char(',')));
    return rows;
}

// Runs the Python reader on a saved workbook and returns the JSON object it prints. Output that is
// not valid JSON yields an empty object, whose lookups give empty strings and zeros, so the
// callers' comparisons with real values then fail instead of crashing. Callers must look at
// ASkipped before they use the result.
QJsonObject ReadBack(const QString &APath, bool &ASkipped)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(VEXA_TEST_DATA_DIR "/tables/read_workbook.py"), APath});
    // Waits at most two minutes (the limit is in milliseconds), so a reader that hangs fails the
    // test instead of blocking the run.
    EXPECT_TRUE(p.waitForFinished(120000));
    // Exit code 3 is how the script reports that it cannot read the workbook for want of openpyxl;
    // callers then leave out the workbook checks.
    ASkipped = p.exitCode() == 3 || p.error() == QProcess::FailedToStart;
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

// Checks the layout for several site counts through the CSV rows first, then takes one small sheet
// of 10 sites through three outputs of the same writer: CSV rows, text lines and a saved workbook.
// Using one writer for all three shows that they agree on the same cells.
TEST(TreeAncStateExports, MostProbableSequencesInBlocksOf81Sites)
{
    const struct
    {
        // Blocks is the site count divided by 81 and rounded up, and LastBlockSites is what the
        // full blocks leave over: 163 = 2 * 81 + 1 gives three blocks with one site in the last.
        // The pair 81 and 82 sits on either side of the block limit.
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
        // Each block takes five rows after the legend row, so the header of the last block is at 1
        // + (Blocks - 1) * 5; with three blocks that is row 11.
        QStringList lastHeader = rows[size_t(1 + (c.Blocks - 1) * 5)];
        // Without this trim a last block of one site would seem as wide as the full blocks above
        // it, and the size check below would count padding.
        while (!lastHeader.isEmpty() && lastHeader.last().isEmpty())
            lastHeader.removeLast(); // the text pads rows to the widest
        // One cell for the name column plus one per site in the block.
        EXPECT_EQ(lastHeader.size(), 1 + c.LastBlockSites);
        EXPECT_EQ(lastHeader.last(), QString::number(c.Sites));
        // Site numbers run on from block to block: the third block of 163 sites starts at 2 * 81 +
        // 1 = 163, which is also its last site.
        EXPECT_EQ(lastHeader[1], QString::number((c.Blocks - 1) * 81 + 1));
        // Row 1 is the header of the first block, and its name column has no heading of its own,
        // so the second legend is placed there.
        EXPECT_TRUE(rows[1][0].contains(QLatin1String("< 0.5")))
            << "the first block carries the red legend";
        // Row 6 is the header of the second block, as the first one fills rows 1 to 5.
        if (c.Blocks > 1)
            EXPECT_EQ(rows[6][0], QString()) << "later blocks start with an empty cell";
    }

    TExcelWrite W(nullptr, QStringLiteral("Most Probable Seqs"));
    W.SetIsSpreadsheetOutput(true);
    BuildMostProbableSeqs(W, 10, Names, RuleState);
    const std::vector<QStringList> rows = Rows(W);
    // Row 0 is the legend and row 1 the header, so node k counted from 1 stands in row k + 1,
    // labelled with its number and name.
    EXPECT_EQ(rows[2][0], QStringLiteral("1. alpha"));
    EXPECT_EQ(rows[4][0], QStringLiteral("3. g"));
    // Node 2 (0-based 1) at site 1: "ACGT"[2] = G; site 5 has probability 0.
    EXPECT_EQ(rows[3][1], QStringLiteral("G"));
    // The rule gives "ACGT"[(1 + 5) % 4] = G here; the probability of 0 makes the export write a
    // dash instead.
    EXPECT_EQ(rows[3][5], QStringLiteral("-"));

    // The text form: names padded to the longest plus 3, states run together.
    const QStringList text = MostProbableSeqsText(W, Names);
    // Six lines for one block: the legend, the header, three nodes and the blank row.
    ASSERT_EQ(text.size(), 6);
    // The padded width is 5 + 3 = 8 characters and takes in the number and the colon. "3. g:" has
    // 5 characters and gets three spaces, while "1. alpha:" already has 9 and gets none, so these
    // two sequences start one column apart.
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
        // Leaving here is fine only because the workbook checks come last; a check that does not
        // need the reader belongs above this point.
        return;
    }
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("Most Probable Seqs"));
    const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
    const QJsonObject fills = sheet[QStringLiteral("fills")].toObject();
    // The reader keys its cells and fills by "row,column", both counted from 0. Column 0 holds the
    // names, so the column number in the first block equals the site number.
    auto at = [](int r, int c) { return QStringLiteral("%1,%2").arg(r).arg(c); };
    // The site number comes back as a number; a cell saved as text would read as 0 here.
    EXPECT_EQ(cells[at(1, 10)].toDouble(), 10.0);
    EXPECT_EQ(fills[at(1, 10)].toString(), QStringLiteral("A0E6E2"));
    // The two legend cells must carry the very colours used in the sequences: the yellow seen at
    // site 8 and the red seen at site 7.
    EXPECT_EQ(fills[at(0, 0)].toString(), QStringLiteral("FFFF00"));
    EXPECT_EQ(fills[at(1, 0)].toString(), QStringLiteral("FF0000"));
    // Node 0 at site 7 is "ACGT"[7 % 4] = T.
    EXPECT_EQ(cells[at(2, 7)].toString(), QStringLiteral("T"));
    EXPECT_EQ(fills[at(2, 7)].toString(), QStringLiteral("FF0000")) << "probability 0.3";
    EXPECT_EQ(fills[at(2, 8)].toString(), QStringLiteral("FFFF00")) << "probability 0.7";
    // A cell without a fill has no entry in the object at all, so absence is tested with contains
    // and not by comparing colours.
    EXPECT_FALSE(fills.contains(at(2, 9))) << "probability 0.99";
    EXPECT_EQ(cells[at(2, 5)].toString(), QStringLiteral("-"));
    // A probability of 0 is also below 0.5, so the export must handle it before the red rule;
    // otherwise gaps would be painted as uncertain states.
    EXPECT_FALSE(fills.contains(at(2, 5))) << "probability 0 is not filled";
}

// Takes the helpers behind the export to a real likelihood result, where the tests above and below
// use made-up states. The exact probability is not pinned, only the bounds that it must keep.
TEST(TreeAncStateExports, StatesOfALikelihoodResult)
{
    TTreeViewModel M;
    TakeLikelihoodResult(M);
    ASSERT_TRUE(M.MLAnalyzer());
    const QStringList names = AncStateNodeNames(M.OriTree());
    // The list is one shorter than the node count because the root has no entry; the nodes before
    // it keep their order, so entry i belongs to node i + 1.
    EXPECT_EQ(names.size(), M.OriTree().GetNoOfNodes() - 1);
    const TAncStateAt a = MostProbableMLState(*M.MLAnalyzer(), M.OriTree().NoOfOTUs(), 1);
    EXPECT_EQ(a.State.size(), 1);
    // Of four probabilities that add up to 1 the largest cannot be below 0.25, and it equals 0.25
    // only when all four are the same. A value at or under this bound means that no real maximum
    // was picked.
    EXPECT_GT(a.Prob, 0.25);
    EXPECT_LE(a.Prob, 1.0);
    EXPECT_TRUE(MostProbableSeqsTooLargeForXls(1073740001, 1));
    EXPECT_FALSE(MostProbableSeqsTooLargeForXls(1000, 1000));
}

// Drives the export through the window with its two dialogs replaced by functions: AskOutputFormat
// picks the kind and file, OpenStringsInTextEditor catches the text. The same action runs three
// times, as workbook, as text and as a cancel.
TEST(TreeAncStateExports, WindowWritesTheWorkbookOrShowsTheText)
{
    auto form = std::make_unique<TTreeViewForm>();
    // The unique_ptr owns the window. With delete-on-close left on, closing it would free it once
    // and the pointer a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    form->SetAnalysisInfo(LikelihoodRecord());
    form->DataFileName = QStringLiteral("/data/ml_alignment.fasta");
    QCoreApplication::processEvents();
    QTemporaryDir dir;
    QString proposed;
    // The function below captures this by reference, so assigning a new kind later changes its
    // next answer without installing it again.
    int kind = EXXlsxFile;
    // AFileName works in both directions: it arrives as the proposed name and leaves as the file
    // to write. The proposal must therefore be copied before it is overwritten.
    form->AskOutputFormat = [&](QString &AFileName, bool ARemoveXls) {
        EXPECT_FALSE(ARemoveXls);
        proposed = AFileName;
        AFileName = dir.filePath(QStringLiteral("seqs.xlsx"));
        return kind;
    };
    form->ActionActStateExportMostProbableSequenceExecute();
    // The proposal is the data file's name without folder and extension, followed by the suffix of
    // this export.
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
    // MaxSiteIndex counts from 0, hence the + 1 for the number of sites; adding 80 before dividing
    // by 81 rounds up. 81 sites give 161 / 81 = 1 block, 82 give 162 / 81 = 2.
    const int blocks = (T.MaxSiteIndex() + 1 + 80) / 81;
    // A block has a header, one line for each node but the root and a blank line: 1 + (nodes - 1)
    // + 1 = nodes + 1. The leading 1 is the legend line.
    EXPECT_EQ(lines.size(), 1 + blocks * (T.GetNoOfNodes() + 1));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("1. ") + T.GetOTUName(1) + QLatin1Char(':')));

    // Cancel writes nothing.
    kind = EXNoChoice;
    // The lines of the text run must go first, or they would still be there after the cancel and
    // hide what it did.
    lines.clear();
    form->ActionActStateExportMostProbableSequenceExecute();
    EXPECT_TRUE(lines.isEmpty());
}

// Calls CurrentSiteText directly, once with probabilities and once with parsimony states. Which of
// the two functions at the end of the argument list is set decides the form of the table.
TEST(TreeAncStateExports, CurrentSiteTextListsOnlyInteriorNodesBelowTheRoot)
{
    // Four taxa: nodes 1-4 taxa, 5 and 6 interior, 7 the root. Node 6 was named by the user.
    const QStringList names{QStringLiteral("a"), QStringLiteral("b"),    QStringLiteral("c"),
                            QStringLiteral("d"), QStringLiteral("lbl5"), QStringLiteral("clade")};
    // The same nodes with only the names that were really given: node 5 is empty here, while the
    // list above holds its automatic label. This difference is what tells a node listed with its
    // states from one listed by name alone.
    const QStringList given{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                            QStringLiteral("d"), QString(),           QStringLiteral("clade")};
    const QStringList ml = CurrentSiteText(
        12, 4, names, given,
        {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("T")},
        [](int) {
            // One value for each way of writing a probability: 0.955 appears bare, 0.025 in
            // parentheses, 0.005 as blanks and 0.615 in square brackets.
            return std::vector<double>{0.955, 0.025, 0.005, 0.615};
        },
        {});
    ASSERT_EQ(ml.size(), 4) << "nodes 5 and 6 only";
    EXPECT_EQ(ml[0], QStringLiteral("Inferred Ancestral Sequences at Site 12"));
    // Each state column is seven characters wide, so a blank probability still takes its room and
    // the "[0.62]" of T stays under its heading.
    EXPECT_EQ(ml[1], QStringLiteral("Node No. OTU    A      C      G      T     "));
    // 0.955 rounds to 0.96, 0.025 to 0.02 (halves to even), 0.005 is below 0.01.
    EXPECT_EQ(ml[2], QStringLiteral("5        lbl5   0.96   (0.02)        [0.62]"));
    EXPECT_EQ(ml[3], QStringLiteral("6        clade ")) << "a named node is listed without states";

    // The state letters and the probability function are left empty, which gives a single "State"
    // column. The function adds its argument to the text, so "AG5" proves that it is called with
    // the node number counted from 1, here 5 for the first interior node.
    const QStringList pars = CurrentSiteText(3, 4, names, given, {}, {}, [](int ANode) {
        return QStringLiteral("AG") + QString::number(ANode);
    });
    ASSERT_EQ(pars.size(), 4);
    EXPECT_EQ(pars[1], QStringLiteral("Node No. OTU    State"));
    EXPECT_EQ(pars[2], QStringLiteral("5        lbl5  AG5"));
}

// Exports the current site from a window for both kinds of result, first as text and then as a
// workbook. The two kinds share title, node numbers and striping but differ in their header rows.
TEST(TreeAncStateExports, WindowCurrentSiteForLikelihoodAndParsimony)
{
    for (const bool parsimony : {false, true}) {
        SCOPED_TRACE(parsimony ? "parsimony" : "likelihood");
        auto form = std::make_unique<TTreeViewForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->AskToSaveOnClose = false;
        if (parsimony) {
            TParsimonyResult R = ParsimonyResult();
            // The parts are moved out of R one after the other, so nothing may read R after these
            // two calls.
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
        // The window opens at site index 0, which the title counts from 1. A rooted binary tree of
        // n taxa has n - 1 interior nodes; without the root n - 2 remain, which is the number of
        // lines below title and header.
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
        // Goes on with the other kind of result, since its text checks do not depend on the
        // reader.
        if (skipped)
            continue;
        const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
        const QJsonObject cells = sheet[QStringLiteral("cells")].toObject();
        EXPECT_EQ(sheet[QStringLiteral("name")].toString(), QStringLiteral("Tab1"));
        EXPECT_EQ(cells[QStringLiteral("0,0")].toString(),
                  QStringLiteral("Inferred Ancestral Sequences at Site 1"));
        EXPECT_EQ(cells[QStringLiteral("1,3")].toString(),
                  parsimony ? QStringLiteral("State") : QStringLiteral("Probability"));
        // The first interior node's row: its number and, filled when odd, its two descendants.
        const int row = parsimony ? 2 : 3;
        // Interior nodes are numbered after the taxa, so the first has number n + 1. The
        // likelihood sheet has one header row more than the parsimony sheet, which moves this node
        // from row 2 to row 3.
        EXPECT_EQ(cells[QStringLiteral("%1,0").arg(row)].toDouble(), T.NoOfOTUs() + 1.0);
        // Rows are striped by node number and not by position, so whether this row is filled
        // depends on the number of taxa in the test data.
        if ((T.NoOfOTUs() + 1) % 2 == 1)
            EXPECT_EQ(sheet[QStringLiteral("fills")]
                          .toObject()[QStringLiteral("%1,0").arg(row)]
                          .toString(),
                      QStringLiteral("EBE5C3"));
    }
}

namespace {

const QChar Arrow(0x2192);

// Three branches below the root's children: 1 and 2 under 5, 5 under 6.
const std::vector<TChangeBranch> Branches{
    {1, 5, QStringLiteral("a")}, {2, 5, QStringLiteral("b")}, {5, 6, QStringLiteral("5")}};

// Per site, the state and probability of nodes 1, 2, 5 and 6.
struct TSiteStates
{
    const char *States; // one letter per node; '.' an empty state
    // In the same node order as the letters: 1, 2, 5, 6.
    double Probs[4];
};
const TSiteStates Sites[] = {
    {"AAAA", {1, 1, 1, 1}},       // 1: no change anywhere: no row
    {"GAAA", {1, 1, 0.3, 1}},     // 2: a changes, its parent 5 below 0.5
    {"AACA", {1, 1, 0.95, 0.7}},  // 3: 5 changes under 6, 6 below 0.9
    {".TTT", {0, 1, 0.92, 0.95}}, // 4: a is unknown ("-"), parent T certain
    {"CCCC", {1, 1, 0.2, 0.2}},   // 5: no change: no row
};

// Looks up the table above for the changes list. Valid input is a site from 1 to 5 and one of the
// nodes 1, 2, 5 and 6; the site is not checked against the table's end.
TAncStateAt SiteState(int ANode, int ASite)
{
    // Maps the node numbers, which have a gap, to the positions 0 to 3 in the table; anything
    // other than 1, 2 or 5 is taken as node 6.
    const int k = ANode == 1 ? 0 : ANode == 2 ? 1 : ANode == 5 ? 2 : 3;
    const TSiteStates &s = Sites[ASite - 1];
    const QChar c = QLatin1Char(s.States[k]);
    // The dot becomes an empty string, which is how an unknown state reaches the export; the dash
    // in the sheet is added there.
    return {c == QLatin1Char('.') ? QString() : QString(c), s.Probs[k]};
}

} // namespace

// Builds the list from the small table above and follows it through CSV rows, text and workbook.
// Each site was chosen for one case: no change, a doubtful parent, a fairly sure parent and an
// unknown state.
TEST(TreeAncStateExports, ChangesListKeepsOnlySitesWithAChange)
{
    TExcelWrite W(nullptr, QStringLiteral("Changes List"));
    W.SetIsSpreadsheetOutput(true);
    BuildChangesList(W, 5, Branches, SiteState, SiteState);
    const std::vector<QStringList> rows = Rows(W);
    // Two legends, the branch header, the "Site" row, then sites 2, 3 and 4 only.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[2][0], QStringLiteral("Taxa"));
    // Branch headings read child first, then ancestor, while the cells below read ancestor state
    // first, then the child's state.
    EXPECT_EQ(rows[2].mid(1, 3), QStringList({QStringLiteral("a") + Arrow + QStringLiteral("5"),
                                              QStringLiteral("b") + Arrow + QStringLiteral("5"),
                                              QStringLiteral("5") + Arrow + QStringLiteral("6")}));
    EXPECT_EQ(rows[3][0], QStringLiteral("Site"));
    const struct
    {
        // Rows no longer match site numbers once unchanged sites are dropped: site 2 is in row 4
        // as the first one kept, and site 5 has no row. At site 2 the branch from 1 to 5 goes from
        // A to G, while 5 and 6 are both A, so column 3 stays empty.
        size_t Row;
        const char *Site;
        int Column;
        QString Cell;
    } cells[] = {{4, "2", 1, QStringLiteral("A ") + Arrow + QStringLiteral(" G")},
                 {4, "2", 3, QString()},
                 {5, "3", 3, QStringLiteral("A ") + Arrow + QStringLiteral(" C")},
                 {6, "4", 1, QStringLiteral("T ") + Arrow + QStringLiteral(" -")},
                 {6, "4", 2, QString()}};
    for (const auto &c : cells) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(rows[c.Row][0], QLatin1String(c.Site));
        // value gives an empty string for a column past the row's end, so an expected empty cell
        // passes whether or not the row is padded that far.
        EXPECT_EQ(rows[c.Row].value(c.Column), c.Cell);
    }

    // The text form: arrows as ">", columns padded to their widest plus 3.
    const QStringList text = ChangesListText(W);
    ASSERT_EQ(text.size(), 7);
    EXPECT_TRUE(text[2].startsWith(QStringLiteral("Taxa")));
    EXPECT_TRUE(text[2].contains(QStringLiteral("a>5")));
    // Compares the positions of a cell and its heading, which shows that both lines were padded to
    // the same column widths.
    EXPECT_EQ(text[4].indexOf(QStringLiteral("A > G")), text[2].indexOf(QStringLiteral("a>5")));
    EXPECT_FALSE(text.join(QString()).contains(Arrow));

    // The fills by the parent's probability, as an independent reader sees them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("changes.xlsx"));
    ASSERT_TRUE(W.SaveFile(file, ofkXlsx, false)) << W.LastError().toStdString();
    bool skipped = false;
    const QJsonObject book = ReadBack(file, skipped);
    if (skipped)
        return;
    const QJsonObject sheet = book[QStringLiteral("sheets")].toArray()[0].toObject();
    const QJsonObject fills = sheet[QStringLiteral("fills")].toObject();
    const struct
    {
        // The colour follows the ancestor's probability, not the child's. At site 2 ancestor 5 has
        // 0.3 and the cell "4,1" takes the colour of the legend in row 1; at site 3 ancestor 6 has
        // 0.7 and "5,3" takes that of row 0; at site 4 ancestor 5 has 0.92 and "6,1" gets the pale
        // one.
        const char *Cell, *Fill;
    } expected[] = {{"0,0", "E8FF1A"}, {"1,0", "E6301A"}, {"2,1", "FFD494"}, {"3,0", "94BFFF"},
                    {"4,0", "94BFFF"}, {"4,1", "E6301A"}, {"5,3", "E8FF1A"}, {"6,1", "FAFAFA"}};
    for (const auto &e : expected)
        EXPECT_EQ(fills[QLatin1String(e.Cell)].toString(), QLatin1String(e.Fill)) << e.Cell;
    EXPECT_FALSE(fills.contains(QStringLiteral("4,3"))) << "no change, no fill";
    const QJsonArray merges = sheet[QStringLiteral("merges")].toArray();
    // A merge is given as first row, first column, last row, last column: both legends stretch
    // over columns 0 to 4, one column beyond the three branches.
    EXPECT_TRUE(merges.contains(QJsonArray({0, 0, 0, 4})));
    EXPECT_TRUE(merges.contains(QJsonArray({1, 0, 1, 4})));

    // Without any change only the header rows remain.
    TExcelWrite none(nullptr, QStringLiteral("Changes List"));
    none.SetIsSpreadsheetOutput(true);
    // One constant state for all nodes and sites, so no branch can differ at any of the 100 sites.
    auto same = [](int, int) { return TAncStateAt{QStringLiteral("A"), 1.0}; };
    BuildChangesList(none, 100, Branches, same, same);
    EXPECT_EQ(Rows(none).size(), 4u);
}

// Covers three smaller builders in turn: one node's sequence on two sheets, the living sequence of
// a taxon, and the detailed text. They share the temporary folder and the skipped flag, which each
// call of ReadBack sets anew.
TEST(TreeAncStateExports, NodeSequenceLivingSequenceAndDetailedText)
{
    // The highest state of a list: a later state of equal probability wins.
    using TStates = std::vector<std::pair<QString, double>>;
    // With 0.4, 0.4, 0.2 the second entry replaces the first because an equal value is enough, and
    // the third is too small. An empty list yields an empty state with probability -1, which
    // cannot be mistaken for a real probability of 0.
    const struct
    {
        TStates States;
        const char *State;
        double Prob;
    } highest[] = {{{{"A", 0.6}, {"C", 0.4}}, "A", 0.6},
                   {{{"A", 0.4}, {"C", 0.4}, {"G", 0.2}}, "C", 0.4},
                   {{{"G", 0.1}, {"T", 0.9}}, "T", 0.9},
                   {{}, "", -1.0}};
    for (const auto &h : highest) {
        const TAncStateAt a = HighestOfStates(h.States);
        EXPECT_EQ(a.State, QLatin1String(h.State));
        // Exact equality is right here, as the function hands back one of the given numbers
        // without computing with it.
        EXPECT_EQ(a.Prob, h.Prob);
    }

    // One node: the legends, the node's number, a row per site, and the
    // whole sequence on the second sheet.
    const TStates perSite[] = {
        {{"A", 0.95}, {"G", 0.05}}, {{"C", 0.45}, {"T", 0.45}}, {{"G", 0.8}, {"A", 0.2}}};
    TExcelWrite W(nullptr, QStringLiteral("Vertical"));
    W.SetIsSpreadsheetOutput(true);
    // Sites are passed from 1, hence the - 1 into the array. Site 2 is a tie of C and T at 0.45:
    // the later T wins, and being below 0.5 it is also the red case.
    BuildNodeMostProbableSeq(W, 7, 3, [&](int ASite) { return perSite[ASite - 1]; });
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("node.xlsx"));
    ASSERT_TRUE(W.SaveFile(file, ofkXlsx, false)) << W.LastError().toStdString();
    bool skipped = false;
    const QJsonObject book = ReadBack(file, skipped);
    if (!skipped) {
        const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
        // The builder adds the second sheet itself; the writer was created with "Vertical" alone.
        ASSERT_EQ(sheets.size(), 2);
        const QJsonObject v = sheets[0].toObject(), h = sheets[1].toObject();
        EXPECT_EQ(v[QStringLiteral("name")].toString(), QStringLiteral("Vertical"));
        EXPECT_EQ(h[QStringLiteral("name")].toString(), QStringLiteral("Horizontal"));
        const QJsonObject cells = v[QStringLiteral("cells")].toObject(),
                          fills = v[QStringLiteral("fills")].toObject();
        EXPECT_EQ(cells[QStringLiteral("2,0")].toString(),
                  QStringLiteral("Different than Infered Parent"));
        EXPECT_EQ(cells[QStringLiteral("3,1")].toDouble(), 7.0);
        const struct
        {
            // Three legend rows and the row with the node number come first, so site s stands in
            // row s + 3. A null Fill means that no fill is expected: the lookup of a missing key
            // gives an empty string, which equals the empty one compared with it.
            const char *Cell, *State, *Fill;
        } rows[] = {{"4,1", "A", nullptr}, {"5,1", "T", "FF0000"}, {"6,1", "G", "FFFF00"}};
        for (const auto &r : rows) {
            EXPECT_EQ(cells[QLatin1String(r.Cell)].toString(), QLatin1String(r.State)) << r.Cell;
            EXPECT_EQ(fills[QLatin1String(r.Cell)].toString(),
                      r.Fill ? QLatin1String(r.Fill) : QLatin1String())
                << r.Cell;
        }
        EXPECT_EQ(cells[QStringLiteral("6,0")].toDouble(), 3.0);
        const QJsonObject hc = h[QStringLiteral("cells")].toObject();
        EXPECT_EQ(hc[QStringLiteral("0,1")].toString(), QStringLiteral("Most Probable Sequence"));
        EXPECT_EQ(hc[QStringLiteral("1,0")].toDouble(), 7.0);
        // The states of sites 1 to 3 joined in one cell, with the winner of the tie in the middle.
        EXPECT_EQ(hc[QStringLiteral("1,1")].toString(), QStringLiteral("ATG"));
    }

    // A living sequence: probabilities to 4 decimals, blank where they round
    // to 0, "T" labelled "T/U", even sites filled.
    TExcelWrite L(nullptr, QStringLiteral("Tab1"));
    L.SetIsSpreadsheetOutput(true);
    // Values picked for the rounding to four decimals: 0.99996 becomes 1 and 0.00004 becomes
    // blank. 0.12345 and 0.37655 lie halfway and go to the even digit, giving 0.1234 and 0.3766.
    const std::vector<double> probs[] = {{0.99996, 0.00004, 0, 0}, {0.12345, 0.5, 0.37655, 0}};
    BuildLivingSequence(
        L, QStringLiteral("Homo sapiens"), 2,
        {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("T")},
        [&](int ASite) { return probs[ASite - 1]; }, {});
    const std::vector<QStringList> rows = Rows(L);
    // Title, column heading, the row of state letters, then one row for each of the two sites.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0][0], QStringLiteral("Predicted Living sequence for Homo sapiens"));
    EXPECT_EQ(rows[1].mid(0, 2),
              QStringList({QStringLiteral("Site #"), QStringLiteral("Probability")}));
    EXPECT_EQ(rows[2].mid(0, 5), QStringList({QString(), QStringLiteral("A"), QStringLiteral("C"),
                                              QStringLiteral("G"), QStringLiteral("T/U")}));
    EXPECT_EQ(rows[3].mid(0, 5), QStringList({QStringLiteral("1"), QStringLiteral("1"), QString(),
                                              QString(), QString()}));
    EXPECT_EQ(rows[4].mid(0, 4), QStringList({QStringLiteral("2"), QStringLiteral("0.1234"),
                                              QStringLiteral("0.5"), QStringLiteral("0.3766")}));
    const QString living = dir.filePath(QStringLiteral("living.xlsx"));
    ASSERT_TRUE(L.SaveFile(living, ofkXlsx, false));
    const QJsonObject lbook = ReadBack(living, skipped);
    if (!skipped) {
        const QJsonObject sheet = lbook[QStringLiteral("sheets")].toArray()[0].toObject();
        const QJsonObject fills = sheet[QStringLiteral("fills")].toObject();
        EXPECT_FALSE(fills.contains(QStringLiteral("3,0"))) << "site 1";
        // Site s is in row s + 2, so row 4 is site 2. The fill covers the site number as well as
        // the probabilities.
        EXPECT_EQ(fills[QStringLiteral("4,0")].toString(), QStringLiteral("EBE5C3"));
        EXPECT_EQ(fills[QStringLiteral("4,3")].toString(), QStringLiteral("EBE5C3"));
        EXPECT_TRUE(sheet[QStringLiteral("merges")].toArray().contains(QJsonArray({0, 0, 0, 4})));
    }

    // The detailed text of nodes 5 and 6 of four taxa (never the root 7):
    // two decimals, halves to even, in the shortest form.
    const QStringList text = DetailedAncStateText(
        4, 2, {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("T")},
        [](int ANode, int ASite) {
            // 0.375 and 0.625 can be held exactly in binary, so they are true halves: to the even
            // digit they give 0.38 and 0.62. The other vector shows the short form, with 1.0 as
            // "1", 0.1 as "0.1" and 0.004 as "0".
            return ANode == 5 && ASite == 1 ? std::vector<double>{0.375, 0.625, 0, 0}
                                            : std::vector<double>{1.0, 0.004, 0.1, 0.0};
        });
    EXPECT_EQ(text,
              QStringList({QStringLiteral(">Node 5 ACGT"), QStringLiteral("1\t0.38\t0.62\t0\t0"),
                           QStringLiteral("2\t1\t0\t0.1\t0"), QStringLiteral(">Node 6 ACGT"),
                           QStringLiteral("1\t1\t0\t0.1\t0"), QStringLiteral("2\t1\t0\t0.1\t0")}));
}

namespace {

// Gives a window that already shows a result, with ancestral states switched on: "all" for
// parsimony, "most" for likelihood. The data file name set here is why the exports of these
// windows propose names starting with "aln".
std::unique_ptr<TTreeViewForm> ResultWindow(bool AParsimony)
{
    auto form = std::make_unique<TTreeViewForm>();
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->AskToSaveOnClose = false;
    if (AParsimony) {
        TParsimonyResult R = ParsimonyResult();
        form->SetParsimInfo(std::move(R.Parsim), std::move(R.Rows));
        form->SetAnalysisInfo(std::move(R.Info));
        form->ActionAncStateMode(QStringLiteral("all"));
    } else {
        form->SetAnalysisInfo(LikelihoodRecord());
        form->ActionAncStateMode(QStringLiteral("most"));
    }
    form->DataFileName = QStringLiteral("/data/aln.fasta");
    QCoreApplication::processEvents();
    return form;
}

// Returns the non-empty lines of a file, or an empty list if it cannot be opened, so callers check
// the size before they index. Dropping empty lines removes the piece after the final line break; a
// row of bare commas is kept.
QStringList CsvRows(const QString &AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Works out the expected changes without the export's help, from reference state sets, and
// compares them with what the written CSV holds. Nodes are matched by the taxa below them, because
// node numbers mean nothing outside this program.
TEST(TreeAncStateExports, ParsimonyChangesAgreeWithPhangornMPR)
{
    auto form = ResultWindow(true);
    const TTreeBox &T = form->Model().OriTree();
    const int n = T.NoOfOTUs();
    // Every node's state set by site: phangorn's for the interior, the data for the taxa.
    std::vector<QString> clade(size_t(T.GetNoOfNodes() + 1));
    for (int i = 1; i <= T.GetNoOfNodes(); ++i) {
        QStringList taxa;
        // A walk with an explicit stack that gathers the taxa under node i; a node without Des1 is
        // a taxon, and an interior node has both descendants.
        std::vector<const TNode *> stack{T.Node[i]};
        while (!stack.empty()) {
            const TNode *v = stack.back();
            stack.pop_back();
            if (v->Des1) {
                stack.push_back(v->Des1);
                stack.push_back(v->Des2);
            } else {
                taxa << v->Name;
            }
        }
        // Sorting makes the key independent of the order in which the walk meets the taxa, so it
        // can equal the reference's key for the same group.
        taxa.sort();
        clade[size_t(i)] = taxa.join(QLatin1Char(','));
    }
    QHash<QString, QString> sets; // "clade/site" -> sorted letters
    for (const QStringList &row : ReadReferenceTable(QStringLiteral("treewindows/pars_mpr.ref"), 3))
        sets.insert(row[0] + QLatin1Char('/') + row[1], row[2]);
    const QMap<QString, QString> aln = ParsimonyAlignment();
    const int sites = int(aln.first().size());
    for (int i = 1; i <= n; ++i)
        for (int s = 1; s <= sites; ++s)
            sets.insert(clade[size_t(i)] + QLatin1Char('/') + QString::number(s),
                        QString(aln[T.Node[i]->Name][s - 1]));
    auto setOf = [&](int ANode, int ASite) {
        const QString key = clade[size_t(ANode)] + QLatin1Char('/') + QString::number(ASite);
        // Without this check two missing keys would both give an empty set, compare as equal and
        // silently count as no change.
        EXPECT_TRUE(sets.contains(key)) << key.toStdString();
        return sets.value(key);
    };
    QSet<QString> expected;
    const std::vector<TChangeBranch> branches = ChangeBranches(T);
    // A rooted binary tree of n taxa has 2n - 2 branches; leaving out the two at the root gives 2n
    // - 4.
    ASSERT_EQ(int(branches.size()), 2 * n - 4) << "every branch but the root's two";
    // Any difference between the two sets counts as a change, even if they overlap: AG above A is
    // one. The entries are written as site and branch index, the form also used for the file
    // below.
    for (int s = 1; s <= sites; ++s)
        for (size_t b = 0; b < branches.size(); ++b)
            if (setOf(branches[b].Node, s) != setOf(branches[b].Ancestor, s))
                expected.insert(QStringLiteral("%1/%2").arg(s).arg(b));
    // If nothing were expected, an export that finds nothing would pass as well.
    ASSERT_FALSE(expected.isEmpty());

    QTemporaryDir dir;
    form->AskOutputFormat = [&](QString &AFileName, bool) {
        EXPECT_EQ(AFileName, QStringLiteral("aln-changes-list"));
        AFileName = dir.filePath(QStringLiteral("changes.csv"));
        return int(EXCsvFile);
    };
    form->Action(QStringLiteral("ActionActStateExportChangesList"))->trigger();
    const QStringList rows = CsvRows(dir.filePath(QStringLiteral("changes.csv")));
    ASSERT_GT(rows.size(), 4);
    QSet<QString> found;
    // Skips the two legends and two header rows. Field 0 is the site and field b belongs to branch
    // b - 1, so this relies on the sheet listing the branches in the order that ChangeBranches
    // returns.
    for (const QString &row : rows.mid(4)) {
        const QStringList f = row.split(QLatin1Char(','));
        for (int b = 1; b < f.size(); ++b)
            if (!f[b].isEmpty())
                found.insert(QStringLiteral("%1/%2").arg(f[0]).arg(b - 1));
    }
    EXPECT_EQ(found, expected);
    // The export reads the states of all sites, yet the window must afterwards still be at the
    // site it showed before.
    EXPECT_EQ(T.SiteIndex(), 0) << "the shown site stays";
}

// Runs the export actions of both kinds of window through each answer a user can give: show, save,
// cancel, a blank name and an unwritable place. What the window says goes to the message sink, so
// silence can be checked as well as messages.
TEST(TreeAncStateExports, WindowExportsAnswerEveryKindAndLoseNothing)
{
    RecordingMessageSink sink;
    QTemporaryDir dir;
    for (const bool parsimony : {false, true}) {
        SCOPED_TRACE(parsimony ? "parsimony" : "likelihood");
        auto form = ResultWindow(parsimony);
        TTreeBox &T = form->Model().OriTree();
        const int sites = T.MaxSiteIndex() + 1;
        QStringList lines;
        QString title;
        form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
            lines = ALines;
            title = ATitle;
        };
        QString proposed, target;
        int kind = EXTextDisplay;
        form->AskOutputFormat = [&](QString &AFileName, bool) {
            proposed = AFileName;
            // An empty target keeps the proposed name. The blank name of two spaces further down
            // is not empty in this sense and does reach the window.
            if (!target.isEmpty())
                AFileName = target;
            return kind;
        };
        // Sets the dialog's next answer, clears what earlier runs left behind and triggers the
        // action, so the checks after each call see that run alone.
        auto run = [&](const char *AAction, int AKind, const QString &ATarget = QString()) {
            kind = AKind;
            target = ATarget;
            lines.clear();
            title.clear();
            sink.shown.clear();
            form->Action(QLatin1String(AAction))->trigger();
        };

        // Changes list as text and as a workbook.
        run("ActionActStateExportChangesList", EXTextDisplay);
        EXPECT_EQ(title, QStringLiteral("Changes List"));
        // Two legends and two header rows are there even without a single change.
        EXPECT_GE(lines.size(), 4);
        run("ActionActStateExportChangesList", EXXlsxFile, dir.filePath(QStringLiteral("c.xlsx")));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("c.xlsx"))));
        EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join(u'\n').toStdString();
        // A cancel and a blank name write nothing and say nothing.
        run("ActionActStateExportChangesList", EXNoChoice);
        run("ActionActStateExportChangesList", EXTextFile, QStringLiteral("  "));
        EXPECT_TRUE(lines.isEmpty());
        EXPECT_TRUE(sink.shown.isEmpty());
        // A folder that cannot be written: the message, and no file.
        run("ActionActStateExportChangesList", EXTextFile,
            dir.filePath(QStringLiteral("missing/c.txt")));
        ASSERT_EQ(sink.shown.size(), 1);
        EXPECT_TRUE(sink.shown[0].startsWith(QStringLiteral("Oh no! An error has occurred: ")));
        // The export must not create the absent folder to get its file written.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));

        // The living sequence of the focused taxon; text kinds are refused.
        T.FocusOnNode(3);
        run("ActionAncStateExportPredictLivingSequence", EXTextDisplay);
        EXPECT_EQ(sink.shown,
                  QStringList{QStringLiteral("Text format not supported, try Excel or CSV")});
        EXPECT_TRUE(lines.isEmpty());
        // Both passes of the loop share one folder, so each kind gets its own file and cannot read
        // the other's.
        const QString living =
            dir.filePath(parsimony ? QStringLiteral("lp.csv") : QStringLiteral("lm.csv"));
        run("ActionAncStateExportPredictLivingSequence", EXCsvFile, living);
        EXPECT_EQ(proposed, QStringLiteral("aln-living-seqs"));
        const QStringList rows = CsvRows(living);
        // The likelihood sheet has a third header row for the state letters, which parsimony with
        // its single column of states does not need.
        ASSERT_EQ(rows.size(), sites + (parsimony ? 2 : 3));
        // The title row is padded with commas to the sheet's width, so only its first field is
        // compared.
        EXPECT_EQ(rows[0].section(QLatin1Char(','), 0, 0),
                  QStringLiteral("Predicted Living sequence for ") + T.GetOTUName(3));

        if (parsimony) {
            // All sites through the parsimony exporter, into a file.
            const QString all = dir.filePath(QStringLiteral("all.txt"));
            run("ActionAncStateExportAllSites", EXTextFile, all);
            EXPECT_EQ(proposed, QStringLiteral("aln_ancestral_states"));
            EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join(u'\n').toStdString();
            QFile f(all);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_TRUE(f.readAll().startsWith("Ancestral States For All Sites"));
            // The enabled state of the actions is brought up to date by this call, so it has to
            // come before the check.
            form->TreeActionListUpdate(true);
            EXPECT_FALSE(
                form->Action(QStringLiteral("ActionActStateExportMostProbableSequenceCurrentNode"))
                    ->isEnabled())
                << "a parsimony result has no likelihoods";
            // What follows needs probabilities for each state, so the parsimony pass ends here.
            continue;
        }

        // One node's sequence: offered with the sequences of all nodes, spreadsheets only.
        form->TreeActionListUpdate(true);
        EXPECT_TRUE(
            form->Action(QStringLiteral("ActionActStateExportMostProbableSequenceCurrentNode"))
                ->isEnabled());
        // Node n + 2 is an interior node, and its number must turn up in the proposed name.
        T.FocusOnNode(T.NoOfOTUs() + 2);
        const QString node = dir.filePath(QStringLiteral("node.xlsx"));
        run("ActionActStateExportMostProbableSequenceCurrentNode", EXXlsxFile, node);
        EXPECT_EQ(proposed,
                  QStringLiteral("aln-node(%1)-Most-probable-seqs").arg(T.NoOfOTUs() + 2));
        EXPECT_TRUE(QFileInfo::exists(node));
        // This export fills two worksheets, which a single CSV or text output cannot hold. Each
        // such kind must end in its own message and leave no file.
        const struct
        {
            int Kind;
            const char *Message;
        } refused[] = {
            {EXCsvFile, "not implemented. CSV export requires a separate file for each worksheet"},
            {EXCsvDisplay,
             "not implemented. CSV export requires a separate file for each worksheet"},
            {EXTextDisplay,
             "not implemented. Text export requires a separate file for each worksheet"}};
        for (const auto &r : refused) {
            run("ActionActStateExportMostProbableSequenceCurrentNode", r.Kind,
                dir.filePath(QStringLiteral("node.csv")));
            EXPECT_EQ(sink.shown, QStringList{QStringLiteral("Oh no! An error has occurred: ") +
                                              QLatin1String(r.Message)});
            EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("node.csv"))));
        }

        // The detailed text: saved where the user says, shown when the dialog is cancelled.
        QString saveTo = dir.filePath(QStringLiteral("Ancestral-states.txt"));
        // Stands in for the save dialog. It captures saveTo by reference, so clearing that string
        // later makes it return an empty name, which the window takes as a cancel.
        form->AskSaveFileName = [&](const QString &AProposed) {
            EXPECT_EQ(AProposed, QStringLiteral("Ancestral-states.txt"));
            return saveTo;
        };
        run("ActionAncStateExportTextExport", EXTextDisplay);
        QFile f(saveTo);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList saved =
            QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Each of the n - 2 interior nodes below the root has a heading line and one line per
        // site.
        EXPECT_EQ(saved.size(), (T.NoOfOTUs() - 2) * (1 + sites));
        EXPECT_EQ(saved[0], QStringLiteral(">Node %1 ACGT").arg(T.NoOfOTUs() + 1));
        saveTo.clear();
        run("ActionAncStateExportTextExport", EXTextDisplay);
        EXPECT_EQ(title, QStringLiteral("Most Probable Sequences"));
        // After the cancel the editor gets the same lines that the first run saved, so the
        // computed text is not lost.
        EXPECT_EQ(lines, saved);
    }
}

// Checks just the proposed names, for windows whose own DataFileName is never set. Each case fills
// one of the two other sources, the record or the open data, and leaves the other empty.
TEST(TreeAncStateExports, ProposedNamesStartWithTheDataOfTheResult)
{
    // The window opened by an analysis is given no file name: a parsimony
    // record names its data, a likelihood record leaves it to the open data.
    const struct
    {
        bool Parsimony;
        const char *RecordFile, *ActiveFile, *Action, *Expected;
    } cases[] = {
        {true, "/data/sample.vex", "", "ActionAncStateExportAllSites", "sample_ancestral_states"},
        {false, "", "/data/primates.fas", "ActionActStateExportMostProbableSequence",
         "primates-Most-probable-seqs"},
        {false, "", "/data/primates.fas", "ActionActStateExportChangesList",
         "primates-changes-list"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Expected);
        // This name is shared by the whole program and outlives the window, so it is set for each
        // case and emptied after the loop; otherwise tests that run later would see the last one.
        SetActiveDataFileName(QLatin1String(c.ActiveFile));
        auto form = std::make_unique<TTreeViewForm>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->AskToSaveOnClose = false;
        std::unique_ptr<TAnalysisInfo> info;
        if (c.Parsimony) {
            TParsimonyResult R = ParsimonyResult();
            form->SetParsimInfo(std::move(R.Parsim), std::move(R.Rows));
            info = std::move(R.Info);
        } else {
            info = LikelihoodRecord();
        }
        // Must be done before the record is moved into the window, as info is empty afterwards.
        info->DataFilename = QLatin1String(c.RecordFile);
        form->SetAnalysisInfo(std::move(info));
        form->ActionAncStateMode(QLatin1String(c.Parsimony ? "all" : "most"));
        QCoreApplication::processEvents();
        QString proposed;
        // Notes the proposal and answers as a cancel, so no file is written under these names.
        form->AskOutputFormat = [&](QString &AFileName, bool) {
            proposed = AFileName;
            return EXNoChoice;
        };
        form->Action(QLatin1String(c.Action))->trigger();
        EXPECT_EQ(proposed, QLatin1String(c.Expected));
    }
    SetActiveDataFileName(QString());
}
