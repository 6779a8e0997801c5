/*
 * Drives TTreeList through Newick import and checks what comes out in the list's fields, the node
 * tables and the text written back. An import that succeeds replaces the trees held before. Bad
 * text returns false, leaves a message in NewickImportError and empties the list, while a declined
 * semicolon or an empty text keeps the old trees. The first tests use small texts with known
 * answers; the later ones compare with reference files, read the writer's output back and try
 * random edits. Taxa are numbered from 0 and internal nodes follow them, the root last.
 */
#include "datamodel/NewickReader.h"
#include "TreeTestSupport.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace treetest;

namespace {

// Asks for lengths, support and labels at once. The options do not force them: a list that read
// neither lengths nor support from ((A,B),C); writes the same plain text.
QString Written(TTreeList &AList, int ATree = 0)
{
    TNewickExportOptions options;
    options.BranchLengths = true;
    options.BootstrapVals = true;
    options.NodeLabels = true;
    return AList.OutputNewickTreeWithOptions(ATree, options, 0.0);
}

// The expected maxStats tells how support was given: -1 for none, 0 for a whole number such as 95,
// 1 for a proportion such as 0.95 and 100 for 95.5. The last is written as 0.9550, the whole
// number as 95.
struct ReadCase
{
    const char *text;
    const char *names; // taxon names joined by "|"
    bool rooted;
    bool lengths;
    double maxStats;
    const char *statsName;
    const char *written; // the list's writer, lengths and statistics asked for
};

} // namespace

// What the reader makes of the text forms it accepts, seen through the
// list's fields and the writer.
TEST(NewickReader, ReadsTheAcceptedForms)
{
    // Numbers after a colon are judged over the whole tree. In ((A,B):95,C); no taxon has a
    // length, so 95 is support; once taxa have lengths, as in ((A:100,B:100):85,C:100);, 85 is a
    // length too. Lengths that are all 0 count as none, and an internal length missing beside
    // taxon lengths is written as 0. A label on the root is left out by the writer, and
    // parentheses around a single taxon vanish.
    const ReadCase cases[] = {
        {"((A,B),C);", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"(A,B,C);", "A|B|C", false, false, -1.0, "", "(A,B,C);"},
        {"((A:0.1,B:0.2)95:0.3,C:0.4);", "A|B|C", true, true, 0.0, "Unknown",
         "((A:0.10000000,B:0.20000000)95:0.30000000,C:0.40000000);"},
        {"((A:0.1,B:0.2)0.95:0.3,C:0.4);", "A|B|C", true, true, 1.0, "Unknown",
         "((A:0.10000000,B:0.20000000)0.9500:0.30000000,C:0.40000000);"},
        {"((A:0.1,B:0.2)95.5:0.3,C:0.4);", "A|B|C", true, true, 100.0, "Unknown",
         "((A:0.10000000,B:0.20000000)0.9550:0.30000000,C:0.40000000);"},
        {"((A,B):95,C);", "A|B|C", true, false, 0.0, "Unknown", "((A,B)95,C);"},
        // Equal taxon lengths are lengths all the same, not support values.
        {"((A:1,B:1):1,(C:1,D:1):1);", "A|B|C|D", true, true, -1.0, "",
         "((A:1.00000000,B:1.00000000):1.00000000,(C:1.00000000,D:1.00000000):1.00000000);"},
        {"((A:100,B:100):85,C:100);", "A|B|C", true, true, -1.0, "",
         "((A:100.00000000,B:100.00000000):85.00000000,C:100.00000000);"},
        // No internal length and no support: the taxon lengths stay.
        {"((A:0.1,B:0.2),C:0.3);", "A|B|C", true, true, -1.0, "",
         "((A:0.10000000,B:0.20000000):0.00000000,C:0.30000000);"},
        {"((A:0,B:0):0,C:0);", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"('it''s',Homo_sapiens,x);", "it's|Homo sapiens|x", false, false, -1.0, "",
         "('it''s',Homo_sapiens,x);"},
        {"((A),(B,C));", "A|B|C", true, false, -1.0, "", "(A,(B,C));"},
        {"[&R] ((A,B),C);", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"tree one = ((A,B),C);", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"((A,B)'my clade',C)'root';", "A|B|C", true, false, -1.0, "", "((A,B)'my clade',C);"},
        {"((A,B)'it''s',C);", "A|B|C", true, false, -1.0, "", "((A,B)'it''s',C);"},
        {"((A:0.1,B:0.2):0.3[95],C:0.4);", "A|B|C", true, true, 0.0, "Unknown",
         "((A:0.10000000,B:0.20000000)95:0.30000000,C:0.40000000);"},
        // A comment that holds no number stays a comment.
        {"((A,B)[&&NHX:S=human],C);", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"(('a b':1,'c d':2):3,E:4);", "a b|c d|E", true, true, -1.0, "",
         "((a_b:1.00000000,c_d:2.00000000):3.00000000,E:4.00000000);"},
        {"('x[1]':1,'y,2':1,z:1);", "x[1]|y,2|z", false, true, -1.0, "",
         "('x[1]':1.00000000,'y,2':1.00000000,z:1.00000000);"},
        {"((A,B),C)\r\n;", "A|B|C", true, false, -1.0, "", "((A,B),C);"},
        {"((A : 1e-3 , B:2E1),C:.5);", "A|B|C", true, true, -1.0, "",
         "((A:0.00100000,B:20.00000000):0.00000000,C:0.50000000);"},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.text);
        TTreeList list;
        ASSERT_TRUE(list.ImportFromNewick(QString::fromUtf8(c.text), nullptr, false))
            << qPrintable(list.NewickImportError());
        EXPECT_EQ(list.OTUNames.join(QLatin1Char('|')), QString::fromUtf8(c.names));
        EXPECT_EQ(list.isRooted, c.rooted);
        EXPECT_EQ(list.isBLen(), c.lengths);
        EXPECT_DOUBLE_EQ(list.MaxStats, c.maxStats);
        EXPECT_EQ(list.StatsName, QString::fromUtf8(c.statsName));
        EXPECT_EQ(list.Items(0)->Freq, 1.0);
        EXPECT_TRUE(list.Items(0)->isStats());
        // A binary tree of n taxa has n - 1 internal nodes, numbered 0 to n - 2, and the root
        // comes last: 3 taxa give index 1.
        EXPECT_EQ(list.Items(0)->RootIndex(), list.NoOfOTUs() - 2);
        EXPECT_EQ(Written(list), QString::fromUtf8(c.written));
    }
}

TEST(NewickReader, NumbersTaxaInOrderAndMakesChainsOfMultifurcations)
{
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("(A,B,C);"), nullptr, false));
    const TTreeData &t = *list.Items(0);
    // Descendants below 3 are taxa and 3 + k is internal node k. The three-way split becomes two
    // nodes: node 0 joins A and B, node 1 joins node 0, written as 3, with C.
    EXPECT_EQ(t.NodeArray(0).des1, 0);
    EXPECT_EQ(t.NodeArray(0).des2, 1);
    EXPECT_EQ(t.NodeArray(1).des1, 3);
    EXPECT_EQ(t.NodeArray(1).des2, 2);
    // Node 3 was made up to split the trio and has no support of its own, which -1 marks.
    EXPECT_EQ(t.Stats(3), -1.0);

    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B)'root');"), nullptr, false) == false);
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B),C)'root';"), nullptr, false));
    // InternalNodeLbl counts internal nodes alone, so 1 is the root of three taxa. The label is
    // kept in the list even though the writer omits it.
    EXPECT_EQ(list.InternalNodeLbl(1), QStringLiteral("root"));
}

TEST(NewickReader, ReadsSeveralTreesOverTheTaxaOfTheFirst)
{
    TTreeList list;
    ASSERT_TRUE(
        list.ImportFromNewick(QStringLiteral("((A,B),C);((A,C),B);(C,(B,A));"), nullptr, false));
    ASSERT_EQ(list.NoOfTrees(), 3);
    // Node 0 is the inner clade, and its descendants keep the order of the text: A,C ends with
    // taxon 2, and B,A begins with taxon 1, by the numbers the first tree gave.
    EXPECT_EQ(list.Items(1)->NodeArray(0).des2, 2);
    EXPECT_EQ(list.Items(2)->NodeArray(0).des1, 1);
    EXPECT_EQ(Written(list, 1), QStringLiteral("((A,C),B);"));
}

TEST(NewickReader, NameListFixesTheNumbering)
{
    const QStringList names{QStringLiteral("C"), QStringLiteral("Homo sapiens"),
                            QStringLiteral("A")};
    TTreeList list;
    // Homo_sapiens finds the list entry with a blank, as an unquoted underscore stands for one.
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,Homo_sapiens),C);"), &names, false));
    EXPECT_EQ(list.OTUNames, names);
    // A is numbered 2 by its place in the list, not 0 for coming first in the text.
    EXPECT_EQ(list.Items(0)->NodeArray(0).des1, 2);
    EXPECT_EQ(list.Items(0)->NodeArray(0).des2, 1);

    const QStringList longer = names + QStringList{QStringLiteral("D")};
    // Three of the four listed taxa are not enough; a tree must hold them all.
    EXPECT_FALSE(list.ImportFromNewick(QStringLiteral("((A,D),C);"), &longer, false));
    EXPECT_EQ(list.NoOfTrees(), 0);
    EXPECT_FALSE(list.ImportFromNewick(QStringLiteral("((A,X),C);"), &names, false));
}

TEST(NewickReader, AsksBeforeAddingAMissingSemicolon)
{
    int asked = 0;
    // Builds a callback that checks the question and gives the fixed answer. AYes is captured by
    // value, since the callback outlives the call that makes it; asked is shared by reference so
    // the test can count.
    auto answer = [&](bool AYes) {
        return [&asked, AYes](const QString &ACaption, const QString &AText) {
            ++asked;
            EXPECT_EQ(ACaption, QStringLiteral("Semicolon Missing"));
            EXPECT_TRUE(AText.startsWith(QStringLiteral("While reading in your newick tree file")));
            return AYes;
        };
    };
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B),C);"), nullptr, false));
    EXPECT_FALSE(
        list.ImportFromNewick(QStringLiteral("((A,B),(C,D))"), nullptr, false, answer(false)));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(list.NoOfTrees(), 1) << "a declined text leaves the list as it was";
    EXPECT_TRUE(
        list.ImportFromNewick(QStringLiteral("((A,B),(C,D))"), nullptr, false, answer(true)));
    EXPECT_EQ(list.NoOfOTUs(), 4);
    // With no callback to ask, a missing semicolon is refused.
    EXPECT_FALSE(list.ImportFromNewick(QStringLiteral("((A,B),(C,D))"), nullptr, false));
}

TEST(NewickReader, EmptyTextRaisesTheEmptyFileMessage)
{
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B),C);"), nullptr, false));
    for (const QString &text : {QString(), QStringLiteral("  \r\n")}) {
        // Empty text is reported by exception, not by a false return, and text of blanks and line
        // breaks counts as empty.
        try {
            list.ImportFromNewick(text, nullptr, false);
            FAIL() << "no error";
        } catch (const EVexaError &E) {
            EXPECT_EQ(E.message(),
                      QStringLiteral("The newick tree file you specified was empty.  Please check "
                                     "that your tree file is valid."));
        }
        EXPECT_EQ(list.NoOfTrees(), 1);
    }
}

TEST(NewickReader, RefusesBadTextWithAMessageAndAnEmptyList)
{
    // Later trees must hold exactly the taxa of the first: after ((A,B),C); the tree (A,B); lacks
    // C, ((A,B),(C,D)); adds D and ((A,B),D); swaps one for the other. One bad tree fails the
    // whole text, the good first tree included.
    const char *bad[] = {
        "((A,B),C;",
        "((A,B),C));",
        "((A,,B),C);",
        "((A,B),'');",
        "((A,A),C);",
        "((A,B),A_);",
        "((A:x,B),C);",
        "((A:nan,B:1),C:1);",
        "((A:1,B:1)9x9:1,C:1);",
        "(A);",
        "A;",
        ";",
        "((A,B),C);((A,B),(C,D));",
        "((A,B),C);((A,B),A);",
        "((A,B),C);(A,B);",
        "((A,B),C);((A,B),D);",
        "((A,B)[x,C);",
        "((A,B),C)];",
        "(('abc,B),C);",
        "((A,B)'lbl,C);",
        "((A'x',B),C);",
        "((A,B),C);junk;",
        // Doubled parentheses around a clade make a node of one child.
        "((((A,B))),C);",
    };
    for (const char *text : bad) {
        SCOPED_TRACE(text);
        TTreeList list;
        // Loads a good tree first, so the zero count below shows that the failed import emptied
        // the list and not that it had never been filled.
        ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((P,Q),R);"), nullptr, false));
        EXPECT_FALSE(list.ImportFromNewick(QString::fromUtf8(text), nullptr, false));
        EXPECT_EQ(list.NoOfTrees(), 0);
        EXPECT_FALSE(list.NewickImportError().isEmpty());
    }
}

TEST(NewickReader, DeepNestingNeedsNoDeepCallStack)
{
    const int n = 100000;
    QString text;
    text.reserve(n * 8);
    // With n = 3 the text would be ((T0,T1),T2);. Each taxon after T0 closes one clade, so T0 lies
    // 99,999 levels deep, where a reader or writer that called itself once per level could exhaust
    // the stack.
    text += QString(n - 1, QLatin1Char('('));
    text += QStringLiteral("T0");
    for (int i = 1; i < n; ++i)
        text += QStringLiteral(",T") + QString::number(i) + QLatin1Char(')');
    text += QLatin1Char(';');
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(text, nullptr, false))
        << qPrintable(list.NewickImportError());
    EXPECT_EQ(list.NoOfOTUs(), n);
    EXPECT_EQ(list.OutputNewickTree(0, false, false, 0.0), text);

    // One taxon in 100,000 pairs of parentheses is a tree of one taxon.
    const QString wrapped = QString(n, QLatin1Char('(')) + QLatin1Char('A') +
                            QString(n, QLatin1Char(')')) + QLatin1Char(';');
    EXPECT_FALSE(list.ImportFromNewick(wrapped, nullptr, false));
    const QString unbalanced = QString(n, QLatin1Char('(')) + QStringLiteral("A,B);");
    EXPECT_FALSE(list.ImportFromNewick(unbalanced, nullptr, false));
}

TEST(NewickReader, LongNamesAreReadWhole)
{
    const QString quoted = QString(100000, QLatin1Char('q'));
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("(('") + quoted + QStringLiteral("',B),C);"),
                                      nullptr, false));
    EXPECT_EQ(list.OTUName(0), quoted);
    // Unquoted names are cut by the name cleaner; two that agree in their
    // first 1024 characters would be one taxon, which is refused.
    const QString plain = QString(5000, QLatin1Char('p'));
    EXPECT_FALSE(list.ImportFromNewick(QStringLiteral("((") + plain + QStringLiteral("a,") + plain +
                                           QStringLiteral("b),C);"),
                                       nullptr, false));
}

TEST(NewickReader, ReportsProgressOfCladesRead)
{
    std::vector<int> seen;
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("(((A,B),C),(D,E));"), nullptr, true, {},
                                      [&](int p) { seen.push_back(p); }));
    // Five taxa in pairs make four clades, and each closing parenthesis reports one more of them:
    // 1 of 4 is 25.
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 75, 100}));
    seen.clear();
    ASSERT_TRUE(list.ImportFromNewick(QStringLiteral("((A,B),C);"), nullptr, false, {},
                                      [&](int p) { seen.push_back(p); }));
    // The third argument switches progress off, even with a callback supplied.
    EXPECT_TRUE(seen.empty());
}

TEST(NewickReader, FileImport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.nwk"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("((A:1,\r\nB:2):3,\nC:4);\n");
    // Closing flushes the text to disk before the importer opens the path.
    file.close();
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewickFile(path, nullptr, false));
    EXPECT_EQ(list.OTUNames,
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(
        list.ImportFromNewickFile(dir.filePath(QStringLiteral("missing.nwk")), nullptr, false));
}

// Trees that iqtree2, FastTree, PhyML and RAxML inferred from one simulated
// alignment, with support as labels, proportions and in brackets, must give
// the splits, lengths and supports that dendropy reads from the same files.
TEST(NewickReader, AgreesWithDendropyOnTreeProgramsFiles)
{
    const char *files[] = {"iqtree.treefile", "iqtree.contree",         "fasttree.nwk",
                           "phyml.nwk",       "raxml_bipartitions.nwk", "raxml_branchlabels.nwk"};
    for (const char *name : files) {
        SCOPED_TRACE(name);
        TTreeList list;
        ASSERT_TRUE(list.ImportFromNewickFile(DataPath(QString::fromLatin1(name)), nullptr, false))
            << qPrintable(list.NewickImportError());
        ASSERT_TRUE(list.isBLen());
        const UnrootedTree ours = Describe(list, 0);
        std::map<QString, SplitInfo> theirs;
        std::map<QString, double> tips;
        // The first column tells the kind of row: taxa gives the count, tip a name and its length,
        // split a key with length and support.
        for (const QStringList &row :
             ReadRows(QString::fromLatin1(name) + QStringLiteral(".ref"), 4)) {
            if (row[0] == QLatin1String("taxa"))
                EXPECT_EQ(list.NoOfOTUs(), row[1].toInt());
            else if (row[0] == QLatin1String("tip"))
                tips[row[1]] = row[2].toDouble();
            else if (row[0] == QLatin1String("split"))
                theirs[row[1]] = {row[2].toDouble(), row[3].toDouble()};
        }
        // Equal counts, with each reference split found below, mean that both trees have the same
        // splits.
        ASSERT_EQ(ours.splits.size(), theirs.size()) << "Robinson-Foulds distance is not 0";
        for (const auto &[key, info] : theirs) {
            SCOPED_TRACE(qPrintable(key));
            ASSERT_TRUE(ours.splits.count(key));
            EXPECT_NEAR(ours.splits.at(key).length, info.length, 1e-9);
            EXPECT_NEAR(ours.splits.at(key).support, info.support, 1e-9);
        }
        ASSERT_EQ(ours.tips.size(), tips.size());
        for (const auto &[taxon, length] : tips)
            EXPECT_NEAR(ours.tips.at(taxon), length, 1e-9) << qPrintable(taxon);
    }
}

// What the writer makes of a peer's tree reads back to the same tree.
TEST(NewickReader, ReadsBackWhatTheWriterWrote)
{
    QStringList texts =
        ReadText(QStringLiteral("random.nwk")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char *name : {"nni_set.nwk", "iqtree.boottrees", "raxml_branchlabels.nwk"})
        texts.append(ReadText(QString::fromLatin1(name)));
    for (const QString &source : texts) {
        TTreeList list;
        ASSERT_TRUE(list.ImportFromNewick(source, nullptr, false))
            << qPrintable(list.NewickImportError());
        TNewickExportOptions options;
        options.BootstrapVals = true;
        for (int i = 0; i < list.NoOfTrees(); ++i) {
            const QString text = list.OutputNewickTreeWithOptions(i, options, 0.0);
            TTreeList again;
            // Passing the names keeps the numbering of the first list. Without them the taxa would
            // be numbered by their order in this text, which can differ from tree to tree.
            ASSERT_TRUE(again.ImportFromNewick(text, &list.OTUNames, false)) << qPrintable(text);
            const UnrootedTree a = Describe(list, i);
            const UnrootedTree b = Describe(again, 0);
            ASSERT_EQ(a.splits.size(), b.splits.size()) << qPrintable(text);
            for (const auto &[key, info] : a.splits) {
                ASSERT_TRUE(b.splits.count(key)) << qPrintable(text);
                // Lengths are written with 8 decimals, so rounding alone can shift one by up to
                // 5e-9.
                EXPECT_NEAR(b.splits.at(key).length, info.length, 1e-8);
                EXPECT_NEAR(b.splits.at(key).support, info.support, 1e-9);
            }
            for (const auto &[taxon, length] : a.tips)
                EXPECT_NEAR(b.tips.at(taxon), length, 1e-8);
        }
    }
}

// Mutated and truncated trees either read as trees whose tables hold
// together or fail with a message; nothing crashes or reads past the end.
TEST(NewickReader, MutatedTextGivesATreeOrACleanFailure)
{
    const QStringList seeds = {
        ReadText(QStringLiteral("iqtree.treefile")).trimmed(),
        ReadText(QStringLiteral("raxml_branchlabels.nwk")).trimmed(),
        ReadText(QStringLiteral("fasttree.nwk")).trimmed(),
        QStringLiteral(
            "(('it''s':1,B:2)'lbl'[95]:3,(C,D,E)0.5:1,[&R]F:2);((B,'it''s'),(C,D),(E,F));"),
    };
    const QString alphabet = QStringLiteral("(),:;'[]_A0.9e-\t ");
    // A fixed seed and plain % give the same texts on each run and with each standard library,
    // which the standard's distribution classes would not promise.
    std::mt19937 random(20261215);
    int trees = 0;
    int failures = 0;
    for (int round = 0; round < 3000; ++round) {
        QString text = seeds[round % seeds.size()];
        const int edits = 1 + int(random() % 4);
        // Stops once the text is empty, since % text.size() would then divide by zero.
        for (int e = 0; e < edits && !text.isEmpty(); ++e) {
            const int at = int(random() % text.size());
            switch (random() % 4) {
            case 0:
                text[at] = alphabet[int(random() % alphabet.size())];
                break;
            case 1:
                text.insert(at, alphabet[int(random() % alphabet.size())]);
                break;
            case 2:
                text.remove(at, 1);
                break;
            default:
                text.truncate(at);
                break;
            }
        }
        TTreeList list;
        bool ok = false;
        try {
            // Answering yes lets cut-off text without its semicolon go on into the reader instead
            // of stopping at the question.
            ok = list.ImportFromNewick(text, nullptr, false,
                                       [](const QString &, const QString &) { return true; });
        } catch (const EVexaError &E) {
            // A text edited down to nothing ends here and counts as neither tree nor failure.
            EXPECT_FALSE(E.message().isEmpty());
            continue;
        }
        if (!ok) {
            ++failures;
            EXPECT_EQ(list.NoOfTrees(), 0) << qPrintable(text);
            EXPECT_FALSE(list.NewickImportError().isEmpty()) << qPrintable(text);
            continue;
        }
        ++trees;
        const int n = list.NoOfOTUs();
        ASSERT_GE(n, 2);
        ASSERT_EQ(list.OTUNames.size(), n) << qPrintable(text);
        for (int i = 0; i < list.NoOfTrees(); ++i) {
            const TTreeData &t = *list.Items(i);
            ASSERT_EQ(t.RootIndex(), n - 2) << qPrintable(text);
            std::vector<int> uses(size_t(2 * n - 1), 0);
            for (int k = 0; k < n - 1; ++k) {
                ++uses[size_t(t.NodeArray(k).des1)];
                ++uses[size_t(t.NodeArray(k).des2)];
            }
            // The n - 1 internal nodes name 2n - 2 descendants in all. If each number below 2n - 2
            // occurs once, every node but the root has exactly one parent: for n = 3, nodes 0 to 3
            // are used once and the root, 4, not at all.
            for (int v = 0; v < 2 * n - 2; ++v)
                ASSERT_EQ(uses[size_t(v)], 1) << qPrintable(text);
            EXPECT_FALSE(list.OutputNewickTree(i, true, true, 0.0).isEmpty());
        }
    }
    // Both outcomes must be common, or the checks in one branch would hardly have run.
    EXPECT_GT(trees, 100);
    EXPECT_GT(failures, 100);
}
