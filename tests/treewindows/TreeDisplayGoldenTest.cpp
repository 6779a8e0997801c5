// One tree drawn after each display action of the explorer, compared with
// its golden image. The images are drawn offscreen in DejaVu Sans
// (fonts-dejavu-core); tests/data/treewindows/golden/regenerate.sh writes
// them again after an intended change of the drawing.
#include "ImageCompare.h"
#include "TreeViewTestSupport.h"

#include "treecontrol/ui/TreeGeometry.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeEditTools.h"

#include <QImage>
#include <functional>

using namespace twtest;

namespace {

// The tree is measured first because the returned state is what the image output draws from. The
// fixed RGB32 format gives the drawn image the same pixel layout as the stored one.
QImage Render(TTreeBox &T)
{
    const TTreeDrawState state = UpdateTreeSize(T);
    return TTreeImageOutput(T, state).TreeImage().convertToFormat(QImage::Format_RGB32);
}

QString GoldenPath(const char *AName)
{
    return DataPath(QStringLiteral("treewindows/golden/%1.png").arg(QLatin1String(AName)));
}

// An interior node that is neither the root nor one of its children.
int InnerNode(const TTreeBox &T)
{
    // Interior nodes are numbered after the taxa, so the scan starts at NoOfOTUs() + 1; the lowest
    // fitting index wins, and 0 means there is none.
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
        if (T.Node[i] != T.Root && T.Node[i]->Anc != T.Root)
            return i;
    return 0;
}

struct TActionCase
{
    const char *Name;
    // Runs on a fresh model, so a toggle flips the starting setting and no case sees what an
    // earlier one changed.
    std::function<void(TTreeViewModel &)> Act;
};

// The name is also the file name of the golden image, so a renamed case needs its PNG renamed too.
// The first case does nothing and records the starting drawing.
const TActionCase ActionCases[] = {
    {"action-as-taken", [](TTreeViewModel &) {}},
    {"action-topology-only", [](TTreeViewModel &M) { ToggleTopologyOnly(M); }},
    {"action-branch-lengths", [](TTreeViewModel &M) { ToggleBranchLengthDisplay(M); }},
    {"action-statistics-off", [](TTreeViewModel &M) { ToggleBranchInfoDisplay(M); }},
    {"action-node-ids", [](TTreeViewModel &M) { ToggleNodeIdsDisplay(M); }},
    {"action-taxon-names-off", [](TTreeViewModel &M) { ToggleTaxaNames(M); }},
    {"action-straight",
     [](TTreeViewModel &M) { ApplyTreeStyleAction(M, tsTraditional, bsStraight); }},
    {"action-curved", [](TTreeViewModel &M) { ApplyTreeStyleAction(M, tsTraditional, bsCurved); }},
    {"action-radiation",
     [](TTreeViewModel &M) { ApplyTreeStyleAction(M, tsRadiation, std::nullopt); }},
    {"action-circle", [](TTreeViewModel &M) { ApplyTreeStyleAction(M, tsCircle, std::nullopt); }},
    {"action-taxon-font",
     [](TTreeViewModel &M) {
         TTreeFont f = ShownTreeFont(M, TTreeFontKind::Taxon);
         f.SetSizeInPoints(14);
         f.Style |= fsBold;
         ApplyFontAction(M, TTreeFontKind::Taxon, f);
     }},
    {"action-line-width", [](TTreeViewModel &M) { ReplaceBranchLineWidth(*M.Tree(), 3); }},
    {"action-compressed",
     [](TTreeViewModel &M) {
         // The command works on the focused cluster, so the focus has to be set before it.
         M.Tree()->FocusOnNode(InnerNode(*M.Tree()));
         CompressFocusedCluster(M);
     }},
    {"action-flipped",
     [](TTreeViewModel &M) {
         M.Tree()->FocusOnNode(InnerNode(*M.Tree()));
         FlipFocusedCluster(M, TTreeToolState());
     }},
    {"action-midpoint-root", [](TTreeViewModel &M) { ToggleRootOnMidpoint(M); }},
};

} // namespace

TEST(TreeDisplayGolden, OneTreeAfterEachDisplayAction)
{
    // Only the presence of the variable counts. Such a run saves images and skips the comparison,
    // so it passes whatever the drawing looks like.
    const bool write = qEnvironmentVariableIsSet("VEXA_WRITE_GOLDEN");
    for (const TActionCase &c : ActionCases) {
        SCOPED_TRACE(c.Name);
        TTreeViewModel M;
        TakeDistanceResult(M, true);
        TTreeBox &T = *M.Tree();
        c.Act(M);
        // Drops the focus set by the compress and flip cases, so the image does not depend on a
        // selection.
        T.ClearFocus();
        const QImage image = Render(T);
        ASSERT_FALSE(image.isNull());
        if (write) {
            ASSERT_TRUE(image.save(GoldenPath(c.Name), "PNG"));
            continue;
        }
        const QImage golden = QImage(GoldenPath(c.Name)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(golden.isNull())
            << "missing golden image; run tests/data/treewindows/golden/regenerate.sh";
        // The sizes must agree before the images are compared. A share of exactly 0.002 already
        // fails.
        ASSERT_EQ(image.size(), golden.size());
        EXPECT_LT(DifferentShare(image, golden), 0.002);
    }
}
