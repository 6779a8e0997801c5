// The parsimony ancestral-state export: the state texts against phangorn's
// MPR sets, the text table's layout and the workbook's blocks.
#include "results/ParsimonyAncestralStatesExporter.h"

#include "../treesearch/ParsimonyTestData.h"
#include "ReferenceTable.h"
#include "ResultsTestSupport.h"
#include "TestDataFiles.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ExcelWrite.h"
#include "foundation/VexaFormat.h"
#include "foundation/WorkbookModel.h"
#include "results/AncStatesExportHeader.h"
#include "treesearch/ComputeParsimInfo.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <map>

namespace {

// A tree with its coded sequences and the header a tree window makes for it.
struct TExportCase
{
    QStringList Names;
    // Info is handed the address of these rows, and exporters the addresses of Info and Header. A
    // case must therefore stay in place and outlive every exporter made from it.
    std::vector<QByteArray> Rows;
    std::unique_ptr<TTreeData> Tree;
    TComputeParsimInfo Info;
    std::unique_ptr<TAncStatesExportHeader> Header;

    TExportCase(const QStringList &ANames, const QStringList &ASeqs, const QString &ANewick,
                bool ANuc)
        : Names(ANames), Rows(EncodedRows(ASeqs, ANuc))
    {
        TTreeList list;
        EXPECT_TRUE(list.ImportFromNewick(ANewick, &Names, false)) << ANewick.toStdString();
        // The list is local and goes away with its trees at the end of the constructor, so the
        // case keeps a clone.
        Tree = list.Items(0)->Clone();
        Info.SetIsNuc(ANuc);
        Info.NoOfSites = int(ASeqs.first().size());
        Info.SetSeqs(&Rows);
        Info.SetTreeData(*Tree);
        const int n = int(Names.size());
        // A rooted tree of n taxa has 2n - 1 nodes: with four taxa, entries 0 to 3 are the taxa
        // and 4 to 6 the internal nodes.
        Header = std::make_unique<TAncStatesExportHeader>(2 * n - 1);
        for (int i = 0; i < 2 * n - 1; ++i) {
            TAncStatesExportHeaderElement &e = *Header->Items(i);
            if (i < n) {
                e.SetLabel(Names[i]);
                e.SetDes1(QStringLiteral("-"));
                e.SetDes2(QStringLiteral("-"));
            } else {
                e.SetLabel(QStringLiteral("-"));
                // NodeArray counts internal nodes from 0, hence i - n. Descendants are stored from
                // 0 but shown from 1, to agree with the Index column, so node 0 appears as "1".
                e.SetDes1(QString::number(Tree->NodeArray(i - n).des1 + 1));
                e.SetDes2(QString::number(Tree->NodeArray(i - n).des2 + 1));
            }
        }
    }
    // Makes a new exporter over the case's own data. The exporter gets plain pointers to Info and
    // Header and owns neither.
    std::unique_ptr<TParsimonyAncestralStatesExporter> Exporter()
    {
        const int n = int(Names.size());
        return std::make_unique<TParsimonyAncestralStatesExporter>(&Info, Header.get(), n,
                                                                   2 * n - 1);
    }
};

// Reads a FASTA fixture, returns its sequences and appends the matching names to ANames in the
// same order. The map sorts by taxon number, so T10 comes after T9 and not after T1 as it would by
// text.
QStringList FixtureSeqs(const QString &ACase, QStringList &ANames)
{
    std::map<int, QString> byTaxon;
    // Stays negative until the first header, so any line before it is ignored.
    int current = -1;
    for (const QString &line :
         ReadTestDataLines(QStringLiteral("parsimony/") + ACase + QStringLiteral(".fasta"))) {
        // Skips the ">" and one letter, so ">T12" gives 12. The lines up to the next header are
        // joined, which allows wrapped sequences.
        if (line.startsWith(QLatin1Char('>')))
            current = line.mid(2).toInt();
        else if (current >= 0)
            byTaxon[current] += line.trimmed();
    }
    QStringList seqs;
    for (const auto &[t, seq] : byTaxon) {
        ANames << QStringLiteral("T") + QString::number(t);
        seqs << seq;
    }
    return seqs;
}

// Puts the letters of a state text in alphabetical order, because the export has its own order,
// such as "TG", and the reference another. It sorts its own copy.
QString SortedLetters(QString AText)
{
    std::sort(AText.begin(), AText.end());
    return AText;
}

} // namespace

TEST(AncestralStatesExportTest, StateTextsMatchPhangornMPRSets)
{
    std::map<QString, std::unique_ptr<TExportCase>> cases;
    // Declared after cases so that it is destroyed first, as these exporters point into them.
    std::map<QString, std::unique_ptr<TParsimonyAncestralStatesExporter>> exporters;
    std::map<QString, std::vector<QString>> below;
    int compared = 0;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("parsimony/ancestral.tsv"), 5)) {
        const QString name = row[0];
        // A dataset's tree, exporter and node labels are built at its first row and reused for the
        // rest, so the states are computed once rather than for each row.
        if (!cases.count(name)) {
            QStringList names;
            const QStringList seqs = FixtureSeqs(name, names);
            QString newick;
            for (const QStringList &t :
                 ReadReferenceTable(QStringLiteral("parsimony/trees.nwk"), 3))
                if (t[0] == name && t[1] == row[1])
                    newick = t[2];
            // Datasets whose name starts with "prot" hold amino acids; the others are read as
            // nucleotides.
            cases[name] = std::make_unique<TExportCase>(names, seqs, newick,
                                                        !name.startsWith(QStringLiteral("prot")));
            exporters[name] = cases[name]->Exporter();
            // StateText is called directly below, without an Export, so the states have to be
            // computed here first.
            exporters[name]->ComputeStates();
            below[name] = TaxaBelow(*cases[name]->Tree);
        }
        const auto &labels = below[name];
        // Nodes are matched by the taxa below them, not by number, since the two programs may
        // number them differently. The position found is the node index StateText takes; the site
        // in the table already counts from 0.
        const auto at = std::find(labels.begin(), labels.end(), row[3]);
        ASSERT_NE(at, labels.end()) << row[3].toStdString();
        const QString text = exporters[name]->StateText(int(at - labels.begin()), row[2].toInt());
        // The peer lists every state of a full set; the export writes "?".
        const bool full = row[4].size() == (name.startsWith(QStringLiteral("prot")) ? 20 : 4);
        // A "?" is accepted only where the reference lists all 4 or 20 states, or in the "amb"
        // datasets. Any other text must hold exactly the reference's letters.
        if (text == QStringLiteral("?"))
            EXPECT_TRUE(full || name.startsWith(QStringLiteral("amb")))
                << row.join(u' ').toStdString();
        else
            EXPECT_EQ(SortedLetters(text), row[4]) << row.join(u' ').toStdString();
        ++compared;
    }
    // Without this the test would pass on an empty or cut-off reference table, as the loop would
    // compare little or nothing.
    EXPECT_GT(compared, 900);
}

TEST(AncestralStatesExportTest, StateTextsOfSets)
{
    struct TCase
    {
        // One bit for each state. For nucleotides 1, 2, 4 and 8 are A, T, C and G, so 2 | 8 reads
        // "TG". Four set bits are still spelled out as "ATCG", and 255 gives "?". For amino acids
        // bit 0 is A, bit 2 is D and bit 19 is Y, and all 20 bits together already give "?".
        std::int32_t Set;
        bool Nuc;
        const char *Text;
    } cases[] = {{1, true, "A"},           {2 | 8, true, "TG"},  {15, true, "ATCG"},
                 {255, true, "?"},         {1 | 4, false, "AD"}, {0xFFFFF, false, "?"},
                 {0x0FFFFFFF, false, "?"}, {1 << 19, false, "Y"}};
    for (const TCase &c : cases)
        EXPECT_EQ(c.Nuc ? NucStatesText(c.Set) : AminoStatesText(c.Set),
                  QString::fromLatin1(c.Text))
            << c.Set;
}

TEST(AncestralStatesExportTest, TextTableLayout)
{
    // Four taxa, one name with a blank, three sites: the last one all gaps.
    TExportCase c({QStringLiteral("Homo sapiens"), QStringLiteral("Pan"), QStringLiteral("Gorilla"),
                   QStringLiteral("Pongo")},
                  {QStringLiteral("AC-"), QStringLiteral("AC-"), QStringLiteral("AG-"),
                   QStringLiteral("TG-")},
                  QStringLiteral("((Homo_sapiens,Pan),(Gorilla,Pongo));"), true);
    auto exporter = c.Exporter();
    exporter->DataFileName = QStringLiteral("/data/apes.fas");
    QStringList shown;
    QString title;
    // Stands in for the text editor and keeps what it would have shown. It captures locals by
    // reference, so it may only be called while this test runs.
    exporter->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
        shown = ALines;
        title = ATitle;
    };
    ASSERT_TRUE(exporter->Export(EXTextDisplay, QString()));
    EXPECT_EQ(title, QStringLiteral("Ancestral States"));
    // Six lines up to the column titles, one for each of the 4 + 3 nodes, and a closing blank
    // line.
    ASSERT_EQ(shown.size(), 6 + 7 + 1);
    EXPECT_EQ(shown[0], QStringLiteral("Ancestral States For All Sites"));
    // Only the file name is shown, without its folder.
    EXPECT_EQ(shown[1], QStringLiteral("Filename: apes.fas"));
    EXPECT_EQ(shown[2], QStringLiteral("No of Taxa: 4"));
    EXPECT_EQ(shown[3], QStringLiteral("No of Sites: 3"));
    EXPECT_EQ(shown[4], QStringLiteral(" "));
    // Index and descendants 9 wide, labels the longest (12) + 4, sites the
    // widest state ("AT" at the root's first site, or "?") + 4.
    const int siteWidth = exporter->WidestState() + 4;
    EXPECT_EQ(shown[5],
              PadRight(QStringLiteral("Index"), 9) + PadRight(QStringLiteral("Label"), 16) +
                  PadRight(QStringLiteral("Des_1"), 9) + PadRight(QStringLiteral("Des_2"), 9) +
                  PadRight(QStringLiteral("1"), siteWidth) +
                  PadRight(QStringLiteral("2"), siteWidth) +
                  PadRight(QStringLiteral("3"), siteWidth));
    // The blank in the name is written as an underscore here, while the workbook keeps it. Only
    // the start of the row is compared, up to the first site.
    EXPECT_TRUE(shown[6].startsWith(
        PadRight(QStringLiteral("1"), 9) + PadRight(QStringLiteral("Homo_sapiens"), 16) +
        PadRight(QStringLiteral("-"), 9) + PadRight(QStringLiteral("-"), 9) +
        PadRight(QStringLiteral("A"), siteWidth)));
    for (int node = 5; node <= 7; ++node) {
        // The column titles are at 5 and node 1 at 6, so node 5 is at 10. Nodes 5 to 7 are the
        // internal ones, with "-" for a label.
        const QString line = shown[5 + node];
        EXPECT_TRUE(line.startsWith(PadRight(QString::number(node), 9) +
                                    PadRight(QStringLiteral("-"), 16)));
        // Skips the index (9) and the label (16) to reach Des_1, which must name a child in an
        // internal row.
        EXPECT_NE(line.mid(9 + 16, 9).trimmed(), QStringLiteral("-"));
        // The third site is a gap in every taxon, so no state can be inferred and the ancestors
        // show "?".
        EXPECT_TRUE(line.endsWith(PadRight(QStringLiteral("?"), siteWidth))) << line.toStdString();
    }
    EXPECT_EQ(shown.last(), QStringLiteral(" "));
}

TEST(AncestralStatesExportTest, IndexWidths)
{
    // These figures fit the number of digits plus 4, but at least 9: 99999 has five digits and
    // still fits in 9, while 100001 has six and needs 10.
    for (const auto &[nodes, width] :
         std::vector<std::pair<int, int>>{{7, 9}, {9999, 9}, {99999, 9}, {100001, 10}})
        EXPECT_EQ(AncStatesIndexWidth(nodes), width) << nodes;
}

TEST(AncestralStatesExportTest, WorkbookInBlocksOfSixtySites)
{
    QStringList seqs;
    const QString bases = QStringLiteral("ATCG");
    for (int t = 0; t < 4; ++t) {
        QString s;
        // Each taxon steps through the bases at its own pace: the first reads ATCG over and over,
        // the fourth moves by 4 and is all A. With 130 sites there are two full blocks and a short
        // one.
        for (int i = 0; i < 130; ++i)
            s += bases[(i * (t + 1)) % 4];
        seqs << s;
    }
    TExportCase c(
        {QStringLiteral("t one"), QStringLiteral("t2"), QStringLiteral("t3"), QStringLiteral("t4")},
        seqs, QStringLiteral("((t_one,t2),(t3,t4));"), true);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("anc.xlsx"));
    QStringList opened;
    auto exporter = c.Exporter();
    // Records the path instead of opening the file; the check below wants exactly one call, with
    // the name that was passed in.
    exporter->OpenDocument = [&](const QString &AFile) { opened << AFile; };
    ASSERT_TRUE(exporter->Export(EXXlsxDisplay, file));
    EXPECT_EQ(opened, QStringList{file});
    const TWorksheet &sheet = exporter->Workbook().Workbook().Sheet(0);
    // Reads a cell as text, whether it holds a number or a string. A cell outside the stored rows
    // gives an empty string, so "nothing here" can be tested without an index out of range.
    const auto text = [&](int ARow, int ACol) {
        if (ARow >= sheet.RowCount() || ACol >= int(sheet.Row(ARow).size()))
            return QString();
        const TWorkbookCell &cell = sheet.Row(ARow)[size_t(ACol)];
        return cell.Kind == wckNumber ? QString::number(cell.Number) : sheet.TextOf(cell);
    };
    EXPECT_EQ(text(0, 0), QStringLiteral("Inferred Ancestral States"));
    EXPECT_EQ(text(1, 4), QStringLiteral("Site No."));
    // Blocks of 60, 60 and 10 sites: header row, 7 nodes, an empty row.
    const int blockRows = 1 + 7 + 1;
    const int firstSites[] = {1, 61, 121}, lastSites[] = {60, 120, 130};
    for (int b = 0; b < 3; ++b) {
        // Rows 0 and 1 hold the title and "Site No.", so with 9 rows to a block the headers are at
        // rows 2, 11 and 20.
        const int header = 2 + b * blockRows;
        EXPECT_EQ(text(header, 0), QStringLiteral("Index"));
        EXPECT_EQ(text(header, 3), QStringLiteral("Des 2"));
        EXPECT_EQ(text(header, 4), QString::number(firstSites[b]));
        // Sites start at column 4, so a full block ends at 4 + 59 = 63 and the last one, of 10
        // sites, at 13. The next column must be empty.
        EXPECT_EQ(text(header, 4 + lastSites[b] - firstSites[b]), QString::number(lastSites[b]));
        EXPECT_EQ(text(header, 5 + lastSites[b] - firstSites[b]), QString());
        // Labels keep their blanks; internal nodes carry their children.
        EXPECT_EQ(text(header + 1, 1), QStringLiteral("t one"));
        EXPECT_EQ(text(header + 5, 1), QStringLiteral("-"));
        EXPECT_NE(text(header + 5, 2), QStringLiteral("-"));
        // Site numbers shown in the sheet count from 1, while StateText counts from 0.
        EXPECT_EQ(text(header + 1, 4), exporter->StateText(0, firstSites[b] - 1));
    }
    ASSERT_TRUE(QFileInfo::exists(file));

    // The saved file as openpyxl reads it: the same blocks, merges and colours.
    bool skipped = false;
    const QJsonObject book = ReadWorkbookBack(file, skipped);
    // Without openpyxl the test ends here and still passes, on the strength of the checks made on
    // the workbook in memory.
    if (skipped) {
        std::cout << "openpyxl not available; the workbook is not read back\n";
        return;
    }
    const QJsonArray sheets = book[QStringLiteral("sheets")].toArray();
    ASSERT_EQ(sheets.size(), 1);
    const QJsonObject saved = sheets[0].toObject();
    EXPECT_EQ(saved[QStringLiteral("name")].toString(), QStringLiteral("Ancestral States"));
    const QJsonObject cells = saved[QStringLiteral("cells")].toObject();
    // The cells read back are keyed by "row,column", both from 0, so the positions are the same as
    // in the check above.
    const auto cell = [&](int ARow, int ACol) {
        return cells[QStringLiteral("%1,%2").arg(ARow).arg(ACol)];
    };
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("Inferred Ancestral States"));
    EXPECT_EQ(cell(1, 4).toString(), QStringLiteral("Site No."));
    for (int b = 0; b < 3; ++b) {
        const int header = 2 + b * blockRows;
        EXPECT_EQ(cell(header, 0).toString(), QStringLiteral("Index"));
        EXPECT_EQ(cell(header, 4).toDouble(), firstSites[b]);
        EXPECT_EQ(cell(header, 4 + lastSites[b] - firstSites[b]).toDouble(), lastSites[b]);
        EXPECT_EQ(cell(header + 1, 1).toString(), QStringLiteral("t one"));
        EXPECT_EQ(cell(header + 1, 0).toDouble(), 1.0);
        EXPECT_EQ(cell(header + 1, 4).toString(), exporter->StateText(0, firstSites[b] - 1));
        // Light cyan site numbers.
        EXPECT_EQ(saved[QStringLiteral("fills")]
                      .toObject()[QStringLiteral("%1,4").arg(header)]
                      .toString(),
                  QStringLiteral("99FFFF"));
    }
    const QJsonArray merges = saved[QStringLiteral("merges")].toArray();
    // A merge is listed as top, left, bottom, right, all inclusive. "Site No." spans columns 4 to
    // 63, the 60 sites of a full block.
    const auto merged = [&](int ATop, int ALeft, int ABottom, int ARight) {
        return merges.contains(QJsonArray{ATop, ALeft, ABottom, ARight});
    };
    EXPECT_TRUE(merged(0, 0, 0, 59));
    EXPECT_TRUE(merged(1, 4, 1, 63));
}

TEST(AncestralStatesExportTest, BadTypesAndUnwritableFiles)
{
    TExportCase c(
        {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
        {QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("C")},
        QStringLiteral("((a,b),(c,d));"), true);
    // These types must be refused with an exception. ADD_FAILURE catches an Export that returns
    // normally, and the printed number tells which type it was.
    for (const TExportType type : {EXNone, EXNoChoice, EXFasta}) {
        auto exporter = c.Exporter();
        try {
            exporter->Export(type, QStringLiteral("x.txt"));
            ADD_FAILURE() << int(type);
        } catch (const EVexaError &E) {
            EXPECT_EQ(E.message(), QStringLiteral("Invalid export type for ancestral states"));
        }
    }
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/anc.txt"));
    // A file that cannot be written is reported by a false result, not by an exception, and the
    // absent folder is not created on the way. The export to an existing folder below shows that
    // the path alone made the difference.
    EXPECT_FALSE(c.Exporter()->Export(EXTextFile, missing));
    EXPECT_FALSE(QFileInfo::exists(missing));
    const QString good = dir.filePath(QStringLiteral("anc.txt"));
    EXPECT_TRUE(c.Exporter()->Export(EXTextFile, good));
}
