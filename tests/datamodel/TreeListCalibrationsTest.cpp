/*
 * Resolves calibration lines against a labelled tree read from a Newick file and checks which
 * nodes they land on. A line is parsed into calibration records, which move into a TCalibrations
 * list, and the tree list then fills in node ids and taxon names or throws EVexaError. Reference
 * tables supply the expected nodes and clades. NodeId means a table row for a divergence time but
 * a taxon index for a sampling time, a difference the checks on tip dates depend on.
 */
#include "TreeTestSupport.h"
#include "datamodel/CalibrationData.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>
#include <set>

namespace {

QString CalibrationData(const QString &AName)
{
    // VEXA_TEST_DATA_DIR has to be defined by the build as a string literal, because it is joined
    // to the literal after it.
    return QStringLiteral(VEXA_TEST_DATA_DIR "/calibrations/") + AName;
}

// Fixture that imports the labelled tree afresh for each test, so labels changed while resolving
// do not reach another test.
class LabelledTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString text =
            treetest::ReadTextFile(CalibrationData(QStringLiteral("labelled_tree.nwk")));
        // A failed assertion in SetUp keeps the test body from running, so the tests may rely on
        // tree 0 being present.
        ASSERT_TRUE(FTrees.ImportFromNewick(text, nullptr, false))
            << qPrintable(FTrees.NewickImportError());
    }
    // One calibration line parsed and resolved alone.
    std::unique_ptr<TCalibrations> Resolve(const QString &ALine)
    {
        auto list = std::make_unique<TCalibrations>();
        TCalibrationTimeList parsed;
        TCalibrationReader(FTrees.NoOfOTUs()).ParseLines({ALine}, parsed);
        for (auto &c : parsed)
            list->Add(std::move(c));
        FTrees.ResolveCalibrations(*list);
        return list;
    }
    std::set<QString> LeavesBelow(int AInternal) const
    {
        std::set<QString> leaves;
        const TTreeData &tree = *FTrees.Items(0);
        const int n = tree.NoOfOTUs();
        // AInternal is a table row, so node n + AInternal starts the walk; numbers below n are
        // taxa and end a path.
        std::vector<int> stack = {n + AInternal};
        while (!stack.empty()) {
            const int v = stack.back();
            stack.pop_back();
            if (v < n) {
                leaves.insert(FTrees.OTUName(v));
                continue;
            }
            stack.push_back(tree.NodeArray(v - n).des1);
            stack.push_back(tree.NodeArray(v - n).des2);
        }
        return leaves;
    }
    TTreeList FTrees;
};

TEST_F(LabelledTree, TaxonPairsAndNodeLabelsFindTheNodesDendropyFinds)
{
    const auto pairs = ReadReferenceTable(QStringLiteral("calibrations/mrca_pairs.tsv"), 3);
    // The lower bound keeps an empty or cut-off reference table from passing without testing
    // anything.
    ASSERT_GE(pairs.size(), 20u);
    for (const QStringList &row : pairs) {
        SCOPED_TRACE(qPrintable(row.join(QLatin1Char(' '))));
        // The columns are taxon A, taxon B and the label of their common ancestor. The pair and
        // the label must both lead to the same node.
        const auto byPair = Resolve(QStringLiteral("!MRCA='%1' TaxonA='%2' TaxonB='%3' MinTime=1")
                                        .arg(row[2], row[0], row[1]));
        const TCalibrationTime &p = *byPair->GetCalibration(0);
        ASSERT_GE(p.NodeId, 0);
        EXPECT_EQ(FTrees.InternalNodeLbl(p.NodeId), row[2]);
        EXPECT_EQ(FTrees.OTUName(p.TaxonAIndex), row[0]);
        EXPECT_EQ(FTrees.OTUName(p.TaxonBIndex), row[1]);
        const auto byLabel = Resolve(QStringLiteral("!NodeName='%1' MaxTime=3").arg(row[2]));
        EXPECT_EQ(byLabel->GetCalibration(0)->NodeId, p.NodeId);
    }
}

TEST_F(LabelledTree, NodeLabelsGiveTaxaThatDefineTheLabelledClade)
{
    const auto clades = ReadReferenceTable(QStringLiteral("calibrations/clades.tsv"), 2);
    // A binary tree with n taxa has n - 1 inner nodes, so this demands one row for each clade.
    ASSERT_EQ(int(clades.size()), FTrees.NoOfOTUs() - 1);
    for (const QStringList &row : clades) {
        SCOPED_TRACE(qPrintable(row[0]));
        const auto list = Resolve(QStringLiteral("!NodeName='%1' MinTime=2").arg(row[0]));
        const TCalibrationTime &c = *list->GetCalibration(0);
        ASSERT_GE(c.NodeId, 0);
        const QStringList expected = row[1].split(QLatin1Char(','));
        EXPECT_EQ(LeavesBelow(c.NodeId), std::set<QString>(expected.begin(), expected.end()));
        EXPECT_TRUE(expected.contains(c.TaxonA));
        EXPECT_TRUE(expected.contains(c.TaxonB));
        // Membership alone would also hold for two taxa from a smaller clade inside this one;
        // their common ancestor shows that they span the node.
        EXPECT_EQ(FTrees.Items(0)->MRCA(c.TaxonAIndex, c.TaxonBIndex), c.NodeId);
    }
}

TEST_F(LabelledTree, UnknownNamesAreReportedWithTheirPosition)
{
    struct Case
    {
        const char *name;
        QStringList lines;
        const char *message;
    };
    // Positions count from 0. In the second case the first line resolves, so the error names
    // calibration #1.
    const std::vector<Case> cases = {
        {"unknown label first",
         {"!NodeName='nowhere' MinTime=1"},
         "Error parsing calibration #0: Invalid node label 'nowhere' provided for calibration, not "
         "found in tree file"},
        {"unknown taxon A second",
         {"!NodeName='clade_3' MinTime=1", "!MRCA='x' TaxonA='t99' TaxonB='t01' MinTime=1"},
         "Error parsing calibration #1: Invalid taxon name 't99'"},
        {"unknown taxon B",
         {"!MRCA='x' TaxonA='t01' TaxonB='zz' MinTime=1"},
         "Error parsing calibration #0: Invalid taxon name 'zz'"},
        {"unknown tip",
         {"!Taxon='t13' Time=2000"},
         "Error parsing calibration #0: Invalid taxon name 't13' provided for sampling time, not "
         "found in tree file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TCalibrations list;
        TCalibrationTimeList parsed;
        TCalibrationReader(12).ParseLines(c.lines, parsed);
        for (auto &p : parsed)
            list.Add(std::move(p));
        try {
            FTrees.ResolveCalibrations(list);
            ADD_FAILURE() << "resolved";
        } catch (const EVexaError &E) {
            EXPECT_EQ(E.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(E.helpContext(), 0);
        }
    }
}

TEST_F(LabelledTree, TipDatesAndNodeIdsAndLabels)
{
    // T05 finds t05 because case is ignored, and the node of a sampling time is the taxon's own
    // index.
    const auto tip = Resolve(QStringLiteral("!Taxon='T05' Time=2001"));
    EXPECT_EQ(tip->GetCalibration(0)->NodeId, FTrees.IndexOfOtuName(QStringLiteral("t05")));

    // A calibration known only by its node gets its defining taxa.
    TCalibrations byId;
    auto c = std::make_unique<TCalibrationTime>(false);
    c->NodeId = FTrees.IndexOfNodeLabel(QStringLiteral("clade_9"));
    byId.Add(std::move(c));
    FTrees.ResolveCalibrations(byId);
    const std::set<QString> pair = {byId.GetCalibration(0)->TaxonA, byId.GetCalibration(0)->TaxonB};
    EXPECT_EQ(pair, (std::set<QString>{"t05", "t07"}));

    // A pair without a node name labels its node with the two taxa.
    const int clade8 = FTrees.IndexOfNodeLabel(QStringLiteral("clade_8"));
    // The index of clade_8 is taken before resolving, because resolving replaces that label with
    // t04-t08 and a later search would not find it.
    TCalibrationTime direct(false);
    direct.TaxonA = QStringLiteral("t04");
    direct.TaxonB = QStringLiteral("t08");
    EXPECT_TRUE(FTrees.ResolveCalibration(direct));
    EXPECT_EQ(direct.NodeId, clade8);
    EXPECT_EQ(FTrees.InternalNodeLbl(clade8), QStringLiteral("t04-t08"));
    TCalibrationTime unknown(false);
    unknown.TaxonA = QStringLiteral("t04");
    unknown.TaxonB = QStringLiteral("missing");
    EXPECT_THROW(FTrees.ResolveCalibration(unknown), EVexaError);

    TCalibrations labels;
    auto named = std::make_unique<TCalibrationTime>(false);
    named->NodeId = direct.NodeId;
    named->NodeName = QStringLiteral("renamed");
    labels.Add(std::move(named));
    auto tipDate = std::make_unique<TCalibrationTime>(true);
    // For a tip date 0 is a taxon, not a row; using it as a row would rename an unrelated clade.
    tipDate->NodeId = 0;
    tipDate->MRCAName = QStringLiteral("tip");
    labels.Add(std::move(tipDate));
    FTrees.SetNodeLabelsFromCalibrations(labels);
    EXPECT_EQ(FTrees.InternalNodeLbl(direct.NodeId), QStringLiteral("renamed"));
    EXPECT_NE(FTrees.InternalNodeLbl(0), QStringLiteral("tip"));
}

TEST_F(LabelledTree, FindCalibrationNodes)
{
    const TTreeData &tree = *FTrees.Items(0);
    TCalibrations empty;
    EXPECT_FALSE(tree.FindCalibrationNodes(empty));

    TCalibrations resolved;
    // Both records name the same taxa 0 and 1. If ids were searched again they would come out
    // equal, so the results 2 and 5 show that ids already set are kept.
    for (int id : {2, 5}) {
        auto c = std::make_unique<TCalibrationTime>(false);
        c->NodeId = id;
        c->TaxonAIndex = 0;
        c->TaxonBIndex = 1;
        resolved.Add(std::move(c));
    }
    EXPECT_TRUE(tree.FindCalibrationNodes(resolved));
    EXPECT_EQ(resolved.GetCalibration(0)->NodeId, 2);
    EXPECT_EQ(resolved.GetCalibration(1)->NodeId, 5);

    TCalibrations open;
    auto c = std::make_unique<TCalibrationTime>(false);
    c->TaxonAIndex = FTrees.IndexOfOtuName(QStringLiteral("t03"));
    c->TaxonBIndex = FTrees.IndexOfOtuName(QStringLiteral("t01"));
    open.Add(std::move(c));
    auto none = std::make_unique<TCalibrationTime>(false);
    // A record with neither node nor taxa stays at -1 and does not make the call fail.
    open.Add(std::move(none));
    EXPECT_TRUE(tree.FindCalibrationNodes(open));
    EXPECT_EQ(open.GetCalibration(0)->NodeId, FTrees.IndexOfNodeLabel(QStringLiteral("clade_10")));
    EXPECT_EQ(open.GetCalibration(1)->NodeId, -1);
}

} // namespace
