// The RelTime result tables, the Newick text and the NEXUS divergence-time tree.
#include "ReltimeTestSupport.h"

#include "ErrorMessageOf.h"
#include "divtime/NexusWriter.h"
#include "divtime/ReltimeComputer.h"
#include "divtime/ReltimeInternals.h"
#include "foundation/ProgramFlags.h"

#include <gtest/gtest.h>

namespace {

// "%Ns" of "-".
QString Dash(int AWidth)
{
    // Right-aligned like the numbers of a column: Dash(6) is five blanks and a dash. The width
    // must be at least 1.
    return QString(AWidth - 1, QLatin1Char(' ')) + QLatin1Char('-');
}

// A computer together with the tree and names it was computed from; the tables need the names in
// the tree's tip order.
struct TComputed
{
    TTestTree Tree;
    std::unique_ptr<TReltimeComputer> Computer;
};

// Parses the tree and computes its relative times with a rate ratio of 20. An empty list as the
// second argument means a tree without an outgroup. A failure is reported with EXPECT, since the
// function has to return a value.
TComputed Computed(const char *ANewick, const QStringList &AOutgroup = {QStringLiteral("o")})
{
    TComputed c{TreeFromNewick(QString::fromLatin1(ANewick), AOutgroup),
                std::make_unique<TReltimeComputer>()};
    EXPECT_TRUE(c.Computer->ComputeRelTimeBLens(*c.Tree.Tree, 20.0));
    return c;
}

// The label, node and descendant columns of every header (names of up to 12
// characters).
const QString HeaderStart = QStringLiteral("NodeLabel      \tNodeId\t  Des1\t  Des2\t");

// Switches the global developer flag for one scope. The destructor puts the former value back even
// when an ASSERT leaves the test early, so that one test cannot change the columns another one
// sees.
class TDeveloperMode
{
public:
    // The old value is saved in the initializer list, before the body overwrites the flag.
    explicit TDeveloperMode(bool AOn) : FWas(IsDeveloper) { IsDeveloper = AOn; }
    ~TDeveloperMode() { IsDeveloper = FWas; }

private:
    bool FWas;
};

} // namespace

// The label column fits the longest name within limits. In these cases names of up to 14
// characters give the least width of 15, names of 15 to 100 their length plus 3, and longer ones a
// width of 100.
TEST(ReltimeTables, LabelColumnWidthFollowsTheLongestName)
{
    struct TCase
    {
        int nameLength;
        int width;
    };
    for (const TCase c : {TCase{1, 15}, TCase{12, 15}, TCase{14, 15}, TCase{15, 18}, TCase{40, 43},
                          TCase{100, 103}, TCase{101, 100}, TCase{150, 100}}) {
        SCOPED_TRACE(c.nameLength);
        const QString longName = QString(c.nameLength, QLatin1Char('x'));
        TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
        QStringList names = r.Tree.Names;
        // Only the names passed to the export are changed; the times were computed without them.
        names[0] = longName;
        std::unique_ptr<QStringList> table;
        r.Computer->GenerateRelTimeDatreeExport(table, names, nullptr);
        EXPECT_EQ(table->at(0).section(QLatin1Char('\t'), 0, 0).size(), c.width);
        const QString label = table->at(1).section(QLatin1Char('\t'), 0, 0);
        EXPECT_EQ(label.size(), c.width);
        // Only 101 and 150 characters exceed their column of 100, and such a name is shortened
        // with "[...]" to fit it exactly. A name of 100 has a column of 103 and stays whole.
        EXPECT_EQ(label.contains(QStringLiteral("[...]")), c.nameLength > c.width);
    }
    // A node label longer than the names widens the column too.
    TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
    const QStringList labels{QString(30, QLatin1Char('n'))};
    std::unique_ptr<QStringList> table;
    r.Computer->GenerateRelTimeDatreeExport(table, r.Tree.Names, &labels);
    // 30 + 3, the same margin as for names.
    EXPECT_EQ(table->at(0).section(QLatin1Char('\t'), 0, 0).size(), 33);
    r.Computer->GenerateSampledDatreeExport(table, r.Tree.Names, labels, {});
    EXPECT_EQ(table->at(0).section(QLatin1Char('\t'), 0, 0).size(), 30)
        << "names first, then the longest label";
}

// Compares whole rows, so that column order, widths and dashes are fixed together. Other programs
// may split these lines at the TABs.
TEST(ReltimeTables, FullTableRows)
{
    // Developer mode would add columns and shift those checked below.
    TDeveloperMode off(false);
    TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
    r.Tree.Tree->SetDataCoverage(0, 0.5);
    // The coverage was set after the first computation, so the computer has to load the tree again
    // to see it.
    ASSERT_TRUE(r.Computer->ComputeRelTimeBLens(*r.Tree.Tree, 20.0));
    TReltimeComputer &c = *r.Computer;
    c.TimeFactor = c.MinTimeFactor = c.MaxTimeFactor = 10.0;
    // A table that already holds lines must be replaced, not appended to: the size below is a
    // header and five nodes.
    std::unique_ptr<QStringList> table =
        std::make_unique<QStringList>(QStringList{QStringLiteral("old")});
    const QStringList labels{QStringLiteral("ab")};
    // One limit per node index, where 0 stands for no limit and is shown as a dash. Index 3 is the
    // first inner node after the three tips, the join of a and b, and the first label belongs to
    // it as well.
    std::vector<double> mins(5, 0.0), maxs(5, 0.0);
    maxs[3] = 3.0;
    c.GenerateCalibratedDatreeExport(table, r.Tree.Names, labels, mins, maxs);
    ASSERT_EQ(table->size(), 6);
    const QString tab = QStringLiteral("\t");
    EXPECT_EQ(table->at(0),
              HeaderStart + QStringLiteral("         RelTime") + tab +
                  QStringLiteral(" StdErr(RelTime)") + tab + QStringLiteral("            Rate") +
                  tab + QStringLiteral("         DivTime") + tab +
                  QStringLiteral("        CI_Lower") + tab + QStringLiteral("        CI_Upper") +
                  tab + QStringLiteral(" CI_Lower_No_Constraint") + tab +
                  QStringLiteral(" CI_Upper_No_Constraint") + tab +
                  QStringLiteral("         MinTime") + tab + QStringLiteral("         MaxTime") +
                  tab + QStringLiteral("Data Coverage"));
    // A tip: its rate and "-" everywhere else.
    EXPECT_EQ(table->at(1), QStringLiteral("a              ") + tab + QStringLiteral("     1") +
                                tab + Dash(6) + tab + Dash(6) + tab + Dash(16) + tab + Dash(16) +
                                tab + QStringLiteral("        0.500000") + tab + Dash(16) + tab +
                                Dash(16) + tab + Dash(16) + tab + Dash(23) + tab + Dash(23) + tab +
                                Dash(16) + tab + Dash(16) + tab + Dash(13));
    // The ingroup root (node 4 of the text's pairs is its ancestor): height
    // 0.2, standard error 0.15, time 2.0, a maximum of 3.
    const QString ingroup = table->at(1 + c.Root()->des1->index);
    // Node numbers are shown counting from 1, so index 3 appears as 4 with the descendants 1 and
    // 2. The upper bound is 0.494 x 10 = 4.94. The unconstrained lower bound would be -0.94 and is
    // shown as a dash.
    EXPECT_EQ(ingroup,
              QStringLiteral("ab             ") + tab + QStringLiteral("     4") + tab +
                  QStringLiteral("     1") + tab + QStringLiteral("     2") + tab +
                  QStringLiteral("        0.200000") + tab + QStringLiteral("        0.150000") +
                  tab + QStringLiteral("        1.000000") + tab +
                  QStringLiteral("        2.000000") + tab + QStringLiteral("        0.000000") +
                  tab + QStringLiteral("        4.940000") + tab + Dash(23) + tab +
                  QStringLiteral("               4.940000") + tab + Dash(16) + tab +
                  QStringLiteral("        3.000000") + tab + QStringLiteral("        50.00%"));
    // The root is marked as outgroup side: no times.
    const QStringList root = table->at(1 + c.Root()->index).split(tab);
    // Columns 7 to 13 run from DivTime to MaxTime; column 14 is the coverage.
    ASSERT_EQ(root.size(), 15);
    for (int col = 7; col < 14; ++col)
        EXPECT_EQ(root[col].trimmed(), QStringLiteral("-")) << col;

    // Without coverage the header and the internal lines lose their last
    // TAB, the tip lines keep it.
    c.NoDataCoverage = true;
    c.GenerateCalibratedDatreeExport(table, r.Tree.Names, labels, mins, maxs);
    EXPECT_TRUE(table->at(0).endsWith(QStringLiteral("MaxTime")));
    // The tip row ends with the dash of MaxTime and a TAB with nothing after it.
    EXPECT_TRUE(table->at(1).endsWith(Dash(16) + tab));
    EXPECT_TRUE(table->at(4).endsWith(QStringLiteral("3.000000")));
}

TEST(ReltimeTables, TheRootAndTheOutgroupHaveNoTimesInAnyTable)
{
    // The caption says that no times are estimated for the outgroup: its
    // clade and the root show "-" for relative times as well, in every table.
    TDeveloperMode on(true);
    // An outgroup of two tips has an inner node of its own, which would show a time if only the
    // root were left out.
    TComputed r = Computed("(((a:0.05,b:0.05):0.15,c:0.2):0.1,(o1:0.3,o2:0.3):0.2);",
                           {QStringLiteral("o1"), QStringLiteral("o2")});
    TReltimeComputer &c = *r.Computer;
    // The column of original times needs a value for each node. The root and the outgroup get 0.1
    // like the others, so a dash in their rows comes from their place in the tree and not from a
    // missing value.
    c.OrigHeights.assign(size_t(c.GetNodeCount()), 0.1);
    const QStringList labels;
    const int root = c.Root()->index;
    const int outgroup = CladeOf(c, r.Tree.Names, {"o1", "o2"})->index;
    const int ingroup = c.Root()->des1->index;
    std::unique_ptr<QStringList> full, brief, sampled;
    c.GenerateCalibratedDatreeExport(full, r.Tree.Names, labels, {}, {});
    c.GenerateRelTimeDatreeExport(brief, r.Tree.Names, nullptr);
    c.GenerateSampledDatreeExport(sampled, r.Tree.Names, labels, {});
    // The struct refers to the tables without copying them, so the three pointers above must
    // outlive it.
    const struct
    {
        const char *Name;
        const QStringList &Table;
        QStringList Columns;
    } tables[] = {
        {"full", *full, {"Orig_RelTime", "RelTime", "StdErr(RelTime)"}},
        {"short", *brief, {"RelTime"}},
        {"sampled", *sampled, {"Orig_RelTime", "RelTime", "StdErr(RelTime)"}},
    };
    for (const auto &t : tables) {
        SCOPED_TRACE(t.Name);
        const QStringList header = t.Table.at(0).split(QLatin1Char('\t'));
        for (const QString &column : t.Columns) {
            SCOPED_TRACE(column.toStdString());
            // The padded header is compared as a whole, so "RelTime" cannot match "Orig_RelTime"
            // or "StdErr(RelTime)".
            const int col = int(header.indexOf(column.rightJustified(16)));
            ASSERT_GE(col, 0);
            // Row 0 is the header, so a node's row is its index plus 1.
            auto cell = [&](int ANode) {
                return t.Table.at(1 + ANode).split(QLatin1Char('\t')).value(col).trimmed();
            };
            EXPECT_EQ(cell(root), QStringLiteral("-"));
            EXPECT_EQ(cell(outgroup), QStringLiteral("-"));
            // Shows that the column has numbers at all; otherwise a column of dashes would pass.
            EXPECT_NE(cell(ingroup), QStringLiteral("-"));
        }
    }
}

// Developer mode adds the branch length to both tables and the original times to the full one. The
// flag is read when a table is written, so the same computer serves both modes.
TEST(ReltimeTables, DeveloperColumnsAndTheShortTable)
{
    TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
    TReltimeComputer &c = *r.Computer;
    const QString tab = QStringLiteral("\t");
    std::unique_ptr<QStringList> table;
    {
        TDeveloperMode off(false);
        c.GenerateRelTimeDatreeExport(table, r.Tree.Names, nullptr);
        EXPECT_EQ(table->at(0), HeaderStart + QStringLiteral("         RelTime") + tab +
                                    QStringLiteral("        CI_Lower") + tab +
                                    QStringLiteral("        CI_Upper") + tab +
                                    QStringLiteral("            Rate") + tab +
                                    QStringLiteral("Data Coverage"));
        EXPECT_EQ(table->at(1 + c.Root()->des1->index).split(tab).value(4),
                  QStringLiteral("        0.200000"));
        // Column 4 is the relative time, 5 and 6 are its bounds, so this is 0.2 + 1.96 x 0.15 =
        // 0.494.
        EXPECT_EQ(table->at(1 + c.Root()->des1->index).split(tab).value(6),
                  QStringLiteral("        0.494000"));
        EXPECT_EQ(table->at(1 + c.Root()->des1->index).section(tab, 0, 0),
                  QStringLiteral("-              "))
            << "no labels";
    }
    {
        TDeveloperMode on(true);
        c.GenerateRelTimeDatreeExport(table, r.Tree.Names, nullptr);
        EXPECT_TRUE(table->at(0).contains(
            QStringLiteral("        CI_Upper\t            BLen\t            Rate")));
        // Zeros for the five nodes: no node has a time limit.
        std::vector<double> none(5, 0.0);
        c.GenerateCalibratedDatreeExport(table, r.Tree.Names, {}, none, none);
        EXPECT_TRUE(
            table->at(0).contains(QStringLiteral("  Des2\t    Orig_RelTime\t         RelTime")));
        EXPECT_TRUE(table->at(0).contains(
            QStringLiteral(" StdErr(RelTime)\t            BLen\t            Rate")));
    }
}

// The tree follows a strict clock of 0.01 per year, so its dates can be worked out by hand from
// the newest sample, c in 2015.
TEST(ReltimeTables, SampledDateTable)
{
    TDeveloperMode off(false);
    TTestTree t =
        TreeFromNewick(QStringLiteral("(((a:0.2,b:0.1):0.1,(c:0.2,d:0.1):0.15):0.05,o:0.5);"),
                       {QStringLiteral("o")});
    // In the order of the tips a, b, c, d, o. The 0 of the outgroup stands for no date.
    const std::vector<double> dates{2010.0, 2000.0, 2015.0, 2005.0, 0.0};
    TReltimeComputer rc;
    ASSERT_TRUE(rc.ComputeRelTimeBLensWithVars(*t.Tree, dates, 20.0));
    std::unique_ptr<QStringList> table;
    rc.GenerateSampledDatreeExport(table, t.Names, {}, dates);
    const QString tab = QStringLiteral("\t");
    EXPECT_EQ(table->at(0),
              HeaderStart + QStringLiteral("         RelTime") + tab +
                  QStringLiteral(" StdErr(RelTime)") + tab + QStringLiteral("            Rate") +
                  tab + QStringLiteral("         DivTime") + tab +
                  QStringLiteral("        CI_Lower") + tab + QStringLiteral("        CI_Upper") +
                  tab + QStringLiteral("     Sample_Time") + tab + QStringLiteral("Data Coverage"));
    const QStringList b = table->at(2).split(tab);
    // b was sampled 15 years before c, and 15 x 0.01 = 0.15.
    EXPECT_EQ(b.value(4), QStringLiteral("       0.1500000"))
        << "a dated tip's height is its offset";
    EXPECT_EQ(b.value(5), Dash(16));
    // The sample date is written as it was given, not as computed from the height.
    EXPECT_EQ(b.value(10), QStringLiteral("     2000.000000"));
    const QStringList o = table->at(5).split(tab);
    EXPECT_EQ(o.value(10), Dash(16)) << "the outgroup has no date";
    const QStringList ab = table->at(1 + CladeOf(rc, t.Names, {"a", "b"})->index).split(tab);
    // From b the join lies at 0.15 + 0.1 = 0.25 and from a, sampled 5 years before c, at 0.05 +
    // 0.2 = 0.25. That is 25 years before 2015.
    EXPECT_EQ(ab.value(7), QStringLiteral("    1990.0000000"));
    EXPECT_EQ(ab.value(10), Dash(16));
    EXPECT_EQ(ab.size(), 12);
}

// A NaN must stop the export with an error and not end up as text in a table. It can only be
// noticed where a time is written.
TEST(ReltimeTables, AValueWithoutANumberEndsTheTable)
{
    TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
    TReltimeComputer &c = *r.Computer;
    // Set after the computation, so that the bad value first shows when the tables turn heights
    // into times.
    c.TimeFactor = std::numeric_limits<double>::quiet_NaN();
    std::unique_ptr<QStringList> table;
    std::vector<double> none(5, 0.0);
    EXPECT_EQ(ErrorMessageOf(
                  [&] { c.GenerateCalibratedDatreeExport(table, r.Tree.Names, {}, none, none); }),
              QStringLiteral("A calculated value is NAN (Not a Number)"));
    EXPECT_EQ(ErrorMessageOf([&] { c.GenerateSampledDatreeExport(table, r.Tree.Names, {}, none); }),
              QStringLiteral("<no error>"))
        << "not sampled: no times are written";
    // Marks the computer as sampled without computing again, which makes the same table write its
    // time columns and meet the NaN.
    c.IsSampled = true;
    EXPECT_EQ(ErrorMessageOf([&] { c.GenerateSampledDatreeExport(table, r.Tree.Names, {}, none); }),
              QStringLiteral("A calculated value is NAN (Not a Number)"));
}

// Each length is the ancestor's height minus the node's own, so tips of the same age end level
// whatever the input lengths were. The flag chooses between relative lengths and lengths times the
// time factor.
TEST(ReltimeTreeTexts, NewickLengthsAreHeightDifferences)
{
    {
        // Without an outgroup the two tips join at the root itself, at 0.2. That is the plain mean
        // of 0.1 and 0.3; the geometric mean would be 0.173.
        TComputed r = Computed("(a:0.1,b:0.3);", {});
        EXPECT_EQ(r.Computer->GetNewickString(r.Tree.Names, false),
                  QStringLiteral("(a:0.2000000,b:0.2000000);"));
    }
    // The heights are 0.05 for a and b, 0.2 for their join with c and 0.2 for the root, which
    // explains both the length 0 above the ingroup and the 0.2 of o.
    TComputed r = Computed("(((a:0.05,b:0.05):0.15,c:0.2):0.1,o:0.5);");
    TReltimeComputer &c = *r.Computer;
    EXPECT_EQ(c.GetNewickString(r.Tree.Names, false),
              QStringLiteral(
                  "(((a:0.0500000,b:0.0500000):0.1500000,c:0.2000000):0.00E+000,o:0.2000000);"));
    // A negative factor doubles the lengths here but must not make them negative.
    c.TimeFactor = -2.0;
    EXPECT_EQ(c.GetNewickString(r.Tree.Names, true),
              QStringLiteral(
                  "(((a:0.1000000,b:0.1000000):0.3000000,c:0.4000000):0.00E+000,o:0.4000000);"));
    // With the flag off, the factor still set on the computer has no effect.
    EXPECT_EQ(c.GetNewickString(r.Tree.Names, false),
              QStringLiteral(
                  "(((a:0.0500000,b:0.0500000):0.1500000,c:0.2000000):0.00E+000,o:0.2000000);"));
    QStringList quoted = r.Tree.Names;
    // A quote inside a quoted Newick name is written twice.
    quoted[0] = QStringLiteral("O'Brien");
    EXPECT_TRUE(c.GetNewickString(quoted, false).startsWith(QStringLiteral("((('O''Brien':")));
    // A name shown with a blank is written as the data has it, bare as the
    // NEXUS export writes it: ape keeps quotes as part of a name.
    quoted[0] = QStringLiteral("tx40 a");
    EXPECT_TRUE(c.GetNewickString(quoted, false).startsWith(QStringLiteral("(((tx40_a:")));
    // An underscore of the name's own is kept by quotes.
    quoted[0] = QStringLiteral("tx40_a");
    EXPECT_TRUE(c.GetNewickString(quoted, false).startsWith(QStringLiteral("((('tx40_a':")));
}

TEST(ReltimeTreeTexts, AnOutgroupCladeGetsNoTimesAndTheRootStaysOnTheIngroupRoot)
{
    // Ingroup ((a,b),c) of height 0.2 in each case. The outgroup's nodes keep
    // height 0 however deep the clade is, and the root, whose time is not
    // estimated either, stays on the ingroup root however long the root
    // branch is: an older root would be an age that nothing measured.
    struct TCase
    {
        // The outgroup changes from case to case in size, depth and root branch while the ingroup
        // stays the same, so a difference in the ingroup's text or in the root's height could only
        // come from the outgroup.
        const char *Name, *Newick;
        QStringList Outgroup;
        const char *Expected;
        double Root;
    };
    const QStringList o12{QStringLiteral("o1"), QStringLiteral("o2")};
    const QStringList o123 = o12 + QStringList{QStringLiteral("o3")};
    // Shared by the cases with two outgroup taxa: their input lengths differ, yet the text must
    // not.
    const char *onIngroupRoot = "(((a:0.0500000,b:0.0500000):0.1500000,c:0.2000000):0.00E+000,"
                                "(o1:0.00E+000,o2:0.00E+000):0.2000000);";
    const TCase cases[] = {
        {"two taxa", "(((a:0.05,b:0.05):0.15,c:0.2):0.1,(o1:0.3,o2:0.3):0.2);", o12, onIngroupRoot,
         0.2},
        {"three taxa", "(((a:0.05,b:0.05):0.15,c:0.2):0.1,((o1:0.1,o2:0.1):0.1,o3:0.2):0.2);", o123,
         "(((a:0.0500000,b:0.0500000):0.1500000,c:0.2000000):0.00E+000,((o1:0.00E+000,o2:"
         "0.00E+000):0.00E+000,"
         "o3:0.00E+000):0.2000000);",
         0.2},
        {"two taxa, deep", "(((a:0.05,b:0.05):0.15,c:0.2):0.1,(o1:1.0,o2:1.0):0.2);", o12,
         onIngroupRoot, 0.2},
        {"long root branch", "(((a:0.05,b:0.05):0.15,c:0.2):2.0,(o1:0.3,o2:0.3):3.0);", o12,
         onIngroupRoot, 0.2},
        {"short root branch", "(((a:0.05,b:0.05):0.15,c:0.2):0.02,(o1:0.3,o2:0.3):0.03);", o12,
         onIngroupRoot, 0.2},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TComputed r = Computed(c.Newick, c.Outgroup);
        TReltimeComputer &rc = *r.Computer;
        EXPECT_EQ(rc.GetNewickString(r.Tree.Names, false).toStdString(), c.Expected);
        EXPECT_NEAR(rc.Root()->height(), c.Root, 1e-12);
        EXPECT_NEAR(CladeOf(rc, r.Tree.Names, {"a", "b", "c"})->height(), 0.2, 1e-12);
        // The outgroup gets neither times nor rates of its own.
        for (TRelDatreeNode *N : PreOrder(CladeOf(rc, r.Tree.Names, c.Outgroup))) {
            // Exact comparisons, since these nodes keep fixed values and are not the result of a
            // calculation.
            EXPECT_EQ(N->height(), 0.0) << CladeKey(N, r.Tree.Names).toStdString();
            EXPECT_EQ(N->rate(), 1.0) << CladeKey(N, r.Tree.Names).toStdString();
        }
    }
}

TEST(ReltimeTreeTexts, NexusNumbersAndBlocks)
{
    // 15 significant digits and an exponent of three digits: 123.45 is 1.2345 times 10 to the
    // power 2.
    EXPECT_EQ(NexusNumber(123.45), QStringLiteral("1.23450000000000E+002"));
    EXPECT_EQ(NexusNumber(0.0), QStringLiteral("0.00000000000000E+000"));
    EXPECT_EQ(NexusNumber(1e-13), QStringLiteral("1.00000000000000E-013"));

    TComputed r = Computed("(((a:0.05,b:0.05):0.15,c:0.2):0.1,o:0.5);");
    TReltimeComputer &c = *r.Computer;
    // These names stand in for a, b, c and o by position. The blank in the first shows that the
    // export writes an underscore instead.
    QStringList names{QStringLiteral("A b"), QStringLiteral("C"), QStringLiteral("D"),
                      QStringLiteral("o")};
    const std::unique_ptr<QStringList> nexus = c.GenerateNexusDatreeExport(names, false, true);
    const QStringList expectedHead{"#NEXUS",       "",
                                   "Begin Taxa;",  "\tDimensions ntax=4;",
                                   "\tTaxLabels",  "\t\tA_b",
                                   "\t\tC",        "\t\tD",
                                   "\t\to",        "\t\t;",
                                   "End;",         "",
                                   "Begin Trees;", "\tTranslate",
                                   "\t\t1 A_b,",   "\t\t2 C,",
                                   "\t\t3 D,",     "\t\t4 o",
                                   "\t\t;"};
    // After the head come the tree line and the closing "End;".
    ASSERT_EQ(nexus->size(), expectedHead.size() + 2);
    EXPECT_EQ(nexus->mid(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(nexus->last(), QStringLiteral("End;"));
    const QString tree = nexus->at(expectedHead.size());
    // Tips appear in the tree as their numbers from the Translate block, not by name.
    EXPECT_TRUE(tree.startsWith(QStringLiteral("tree TREE1 = [&R] (((1[&rate=")));
    EXPECT_TRUE(tree.endsWith(QStringLiteral(");")));
    // Times are left out when the second argument is false, and only the relative values remain.
    EXPECT_FALSE(tree.contains(QStringLiteral("divtime")));
    EXPECT_TRUE(tree.contains(QStringLiteral(",reltime_95%_CI={")));
    // A taxon carries only its rate and length.
    EXPECT_TRUE(tree.contains(
        QStringLiteral("1[&rate=1.00000000000000E+000,branch_length=5.00000000000000E-002]:"
                       "5.00000000000000E-002,")));
    EXPECT_TRUE(names[0] == QStringLiteral("A b")) << "the caller's names are left alone";
}

// Drives the writer directly with made-up heights and times, to reach rounding cases that a
// computed tree would hardly give.
TEST(ReltimeTreeTexts, NexusCommentsAndLengths)
{
    TComputed r = Computed("(((a:0.05,b:0.05):0.15,c:0.2):0.1,o:0.5);");
    TReltimeComputer &c = *r.Computer;
    TRelDatreeNode *ab = CladeOf(c, r.Tree.Names, {"a", "b"});
    TRelDatreeNode *abc = ab->anc;
    // 37.5 percent is written as 38 and 12.5 percent as 12: a half goes to the even number.
    ab->SetDataCoverage(0.375);
    abc->SetDataCoverage(0.125);
    // The ab clade at the height of its ancestor (within 1e-12), and a tip
    // parent only 1e-13 above its tips.
    ab->SetHeight(abc->height() - 1e-13);

    TNexusWriter w;
    w.InitWithTimeFactor(c.Root(), c.Nodes(), -2.0, r.Tree.Names, 4);
    // Each function has its own thousand, so the text shows which of them filled a place and for
    // which node.
    w.DivTimeFunc = [](int i) { return 1000.0 + i; };
    w.FirstCIFunc = [](int i) { return 2000.0 + i; };
    w.SecondCIFunc = [](int i) { return 3000.0 + i; };
    w.SetWriteDataCoverage(true);
    w.SetWriteReltimeStdErr(true);
    const std::unique_ptr<QStringList> nexus = w.BuildNexus();
    // The tree is the last line but one, before "End;".
    const QString tree = nexus->at(nexus->size() - 2);
    // Fixes the order of the fields. The relative time stays unscaled; the factor of -2 acts on
    // the length after the colon. That length is 0 because ab lies only 1e-13 below its ancestor,
    // a gap between inner nodes that counts as none.
    const QString abComment =
        QStringLiteral("[&rate=") + NexusNumber(ab->rate()) + QStringLiteral(",branch_length=") +
        NexusNumber(ab->blen()) + QStringLiteral(",reltime=") + NexusNumber(ab->height()) +
        QStringLiteral(",reltime_stderr=") + NexusNumber(std::sqrt(ab->Vh())) +
        QStringLiteral(",divtime=") + NexusNumber(1000.0 + ab->index) +
        QStringLiteral(",divtime_95%_CI={") + NexusNumber(2000.0 + ab->index) +
        QStringLiteral(",") + NexusNumber(3000.0 + ab->index) +
        QStringLiteral("},data_coverage=38%]:0.00000000000000E+000");
    EXPECT_TRUE(tree.contains(abComment)) << tree.toStdString();
    EXPECT_TRUE(tree.contains(QStringLiteral(",data_coverage=12%]:")));
    // Tips under ab: twice the height difference, never rounded to 0.
    EXPECT_TRUE(tree.contains(QStringLiteral("]:") + NexusNumber(2.0 * ab->height()) +
                              QStringLiteral(",2[")));

    // The tips are at height 0, so their branches are now as short as the gap that became 0 above.
    // For a tip the length is kept, as the text below shows.
    ab->SetHeight(1e-13);
    // A writer without a time factor or functions: lengths stay relative and the optional fields
    // are left out.
    TNexusWriter plain;
    plain.Init(c.Root(), c.Nodes(), r.Tree.Names, 4);
    // Both exports have the same four taxa and so the same number of lines, which lets the size of
    // the first find the tree line of the second.
    const QString tipsAt = plain.BuildNexus()->at(nexus->size() - 2);
    EXPECT_TRUE(tipsAt.contains(QStringLiteral("(1[&rate=")));
    EXPECT_TRUE(tipsAt.contains(QStringLiteral("]:1.00000000000000E-013,2[")));
    EXPECT_FALSE(tipsAt.contains(QStringLiteral("_CI"))) << "no bound functions, no interval";
    EXPECT_FALSE(tipsAt.contains(QStringLiteral("data_coverage")));
}

// A bare comma would end a Translate entry and a bare quote would open a quoted name. Such names
// are quoted, with an inner quote doubled, in both places where they are written.
TEST(ReltimeTreeTexts, NexusLabelsThatWouldBreakTheTreeAreQuoted)
{
    TComputed r = Computed("((a:0.1,b:0.4):0.05,o:0.5);");
    const QStringList names{QStringLiteral("x,y"), QStringLiteral("it's"), QStringLiteral("o")};
    const std::unique_ptr<QStringList> nexus =
        r.Computer->GenerateNexusDatreeExport(names, false, false);
    // The names start after five fixed lines. With three taxa the Translate entries follow at 13,
    // so entry 14 is the second name, written with its number.
    EXPECT_EQ(nexus->at(5), QStringLiteral("\t\t'x,y'"));
    EXPECT_EQ(nexus->at(6), QStringLiteral("\t\t'it''s'"));
    EXPECT_EQ(nexus->at(14), QStringLiteral("\t\t2 'it''s',"));
}
