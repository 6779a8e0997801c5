// A UPGMA tree keeps the root the clustering gave it: on screen and in every
// export its tips line up, and its two root branches are those of ape's
// average-linkage tree of the same distances (tests/data/treewindows/upgma).
#include "ReferenceTable.h"
#include "TreeViewTestSupport.h"

#include "treesearch/DistTreeRoutines.h"
#include "treewindows/ui/TreeViewForm.h"

#include <algorithm>

using namespace twtest;

namespace {

struct TDistances
{
    QStringList Names;
    TDoubleMatrix D;
};

TDistances ReadDistances()
{
    TDistances R;
    const QStringList lines = ReadText(QStringLiteral("treewindows/upgma/k2p40.dist"))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return R;
    R.Names = lines[0].split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        std::vector<double> row;
        for (const QString &v : lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts))
            row.push_back(v.toDouble());
        R.D.push_back(row);
    }
    return R;
}

std::unique_ptr<TTreeList> UPGMAList(const TDistances &AInput)
{
    const int n = int(AInput.Names.size());
    TDoubleMatrix d = AInput.D;
    TTreePairs pairs;
    std::vector<double> blen;
    JoinUPGMA(d, n, pairs, blen);
    auto tree = std::make_unique<TTreeData>(n, true, false, false);
    StoreTree(*tree, pairs, blen);
    auto list = std::make_unique<TTreeList>();
    for (int i = 0; i < n; ++i)
        list->SetOTUName(i, AInput.Names[i]);
    list->Add(std::move(tree));
    // What the result presenter hands over for a UPGMA tree.
    list->isRooted = true;
    return list;
}

} // namespace

TEST(TreeUPGMARoot, TipsLineUpOnScreenAndInTheExportsAsApeHasThem)
{
    const TDistances input = ReadDistances();
    ASSERT_EQ(input.Names.size(), 40);
    QMap<QString, double> ref;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("treewindows/upgma/upgma40.ref"), 2))
        ref[row[0]] = row[1].toDouble();
    const double shortRoot = ref.value(QStringLiteral("root_branch_short"));
    const double longRoot = ref.value(QStringLiteral("root_branch_long"));
    const double height = ref.value(QStringLiteral("root_height"));
    ASSERT_GT(shortRoot, 0.0);

    // As the result presenter opens it: in a shown explorer.
    auto info = Record(dtdoUPGMATree, {ttUPGMA, ttInferTree});
    info->NoOfSeqs = 40;
    info->MyDistPack = std::make_unique<TDistPack>();
    info->MyDistPack->AddType(gdKimura2para);
    info->MyOriD = input.D;
    info->SetMyOriTreeList(UPGMAList(input));
    TTreeViewForm form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.AskToSaveOnClose = false;
    form.SetAnalysisInfo(std::move(info));
    QCoreApplication::processEvents();
    TTreeBox &T = *form.Model().Tree();
    ASSERT_TRUE(T.TreeReady());

    // On screen: the root's two branches, every tip at the root's height and
    // every tip drawn at the same x.
    std::vector<double> rootBranches{T.Root->Des1->BranchLength, T.Root->Des2->BranchLength};
    std::sort(rootBranches.begin(), rootBranches.end());
    EXPECT_NEAR(rootBranches[0], shortRoot, 1e-8);
    EXPECT_NEAR(rootBranches[1], longRoot, 1e-8);
    for (int t = 1; t <= T.NoOfOTUs(); ++t) {
        double depth = 0.0;
        for (const TNode *p = T.Node[t]; p != T.Root; p = p->Anc)
            depth += p->BranchLength;
        EXPECT_NEAR(depth, height, 1e-8) << T.Node[t]->Name.toStdString();
        EXPECT_EQ(T.Node[t]->X, T.Node[1]->X) << T.Node[t]->Name.toStdString();
    }

    // Every Newick export holds the same root.
    TNewickExportOptions options;
    const QStringList exports{T.GetNewickTree(options), T.GetNewickTree(),
                              T.GetAllNewickTrees(options).value(0)};
    for (const QString &text : exports) {
        SCOPED_TRACE(text.left(80).toStdString());
        auto back = ListOf(text);
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->isRooted);
        const TTreeData &tree = *back->Items(0);
        const TTreePair top = tree.NodeArray(tree.NoOfOTUs() - 2);
        std::vector<double> read{tree.BLen(top.des1), tree.BLen(top.des2)};
        std::sort(read.begin(), read.end());
        EXPECT_NEAR(read[0], shortRoot, 1e-6);
        EXPECT_NEAR(read[1], longRoot, 1e-6);
    }
}
