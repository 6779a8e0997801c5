// The explorer's display actions, option pages and rooting commands on the
// model, without a window: the page answers as tables, a page that answers
// badly, text from data files in the page scripts, and rooting against ape
// and phangorn (tests/data/treewindows/make_rooting_reference.R).
#include "../foundation/ScopedConfigFolder.h"
#include "ReferenceTable.h"
#include "TreeViewTestSupport.h"
#include "UnreplaceableTargets.h"

#include "foundation/DisplayStyles.h"
#include "foundation/VexaFormat.h"
#include "results/LegendGenerator.h"
#include "treewindows/TreeCaption.h"
#include "treewindows/TreeDisplayActions.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/TreeInfoPanes.h"
#include "treewindows/TreeOptionPages.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <map>

using namespace twtest;

namespace {

// Newick reads an underscore as a blank.
QString Norm(QString AText)
{
    // The argument is a copy, so the caller's text stays as it was. A table entry "Homo_sapiens"
    // becomes "Homo sapiens", the form in which the tree holds the name.
    return AText.replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The tests built on this tree count on its shape: six taxa and five interior nodes, 11 nodes in
// all, and no statistics, which TreeWithoutStatisticsKeepsThem asserts first.
void ShowSix(TTreeViewModel &M)
{
    M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
}

// The reply a page would give after its preset, with some answers changed.
QStringList PageAnswer(TTreeOptionPage APage, const QString &APreset,
                       const std::map<int, QString> &AChanges = {})
{
    // The form runs the preset script and the reply is read off as a list of answers by position.
    // The keys of AChanges are positions in that list and must already exist, since reply[i] does
    // not lengthen it: {1, "250"} replaces the second answer and leaves the others as preset. A
    // failed run is only an EXPECT, because an ASSERT cannot be used in a function that returns a
    // value.
    TOptionPageForm form;
    EXPECT_TRUE(form.Run(APreset)) << form.LastError.toStdString();
    QStringList reply = FormReply(APage, form);
    for (const auto &[i, v] : AChanges)
        reply[i] = v;
    return reply;
}

// Two trees have the same rooted clades when these lists are equal. Sorting removes the effect of
// the order in which nodes are visited, while the order of tips inside a string is the one
// TipsBelow gives. The root is left out, as its clade holds all the tips wherever the root lies.
QStringList RootedClades(const TTreeBox &T)
{
    QStringList clades;
    for (const TNode *p : PreOrder(T.Root))
        if (!p->IsOTU && p != T.Root)
            clades << TipsBelow(p).join(QLatin1Char(','));
    clades.sort();
    return clades;
}

// The first climb notes the distance from a to itself and to its ancestors; the second climbs from
// b and stops at the first noted node, the nearest common ancestor. With a 0.1 and b 0.2 below the
// same parent the result is 0.3. The root's own BranchLength is added only after the root has been
// noted, so it never enters a result. Nodes without a common ancestor give -1.
double PathLength(const TNode *a, const TNode *b)
{
    // Up from both ends to their common ancestor.
    std::map<const TNode *, double> up;
    double d = 0.0;
    for (const TNode *p = a; p; p = p->Anc) {
        up[p] = d;
        d += p->BranchLength;
    }
    d = 0.0;
    for (const TNode *p = b; p; p = p->Anc) {
        if (up.count(p))
            return d + up[p];
        d += p->BranchLength;
    }
    return -1.0;
}

// Moving the root must not change the distance between two tips, so the distances after a rooting
// are compared with one table for the tree. A row holds the tree's name, two taxa and their
// distance.
void ExpectCophenetic(const TTreeBox &T, const QString &ATree, const char *AWhen)
{
    int checked = 0;
    for (const QStringList &r :
         ReadReferenceTable(QStringLiteral("treewindows/cophenetic.ref"), 4)) {
        if (r[0] != ATree)
            continue;
        const TNode *a = T.Node[T.FindOTUByName(Norm(r[1]))];
        const TNode *b = T.Node[T.FindOTUByName(Norm(r[2]))];
        EXPECT_NEAR(PathLength(a, b), r[3].toDouble(), 1e-9)
            << AWhen << " " << r[1].toStdString() << "-" << r[2].toStdString();
        ++checked;
    }
    // Six taxa make 6 * 5 / 2 = 15 pairs. Without this count, a table lacking rows for the tree
    // would pass with nothing or too little compared.
    const int n = T.NoOfOTUs();
    EXPECT_EQ(checked, n * (n - 1) / 2) << AWhen;
}

// Turns the tree name in the first column of the reference tables into Newick text: "six" is the
// built-in string, and another name reads the file.
QString TreeText(const QString &AName)
{
    return AName == QLatin1String("six")
               ? QLatin1String(SixTaxa)
               : ReadText(QStringLiteral("treewindows/nj40.nwk")).trimmed();
}

} // namespace

// ---- Tree page
// -------------------------------------------------------------------------------------

TEST(TreeOptionPages, TreePageRepliesByStyle)
{
    struct Case
    {
        const char *Name;
        TTreeStyle Style;
        bool Topology;
        std::map<int, QString> Answer;
        // A PixelsPerOTU of -1 stands for the value the tree had before the reply. The start angle
        // is compared only for radiation and circle trees, the radius and centre margin only for
        // the circle.
        int PixelsPerOTU, StartAngle, Radius, CenterMargin;
        bool Horizontal;
        double ScaleFactor; // new BLenScale / old, 0 when the width is set instead
        // Compared only when above 0. A negative ScaleFactor asks instead for the scale that
        // follows from the typed 250.
        int TreeWidth;
    };
    // Answers 0 to 2 belong to the rectangular layouts, 3 to 6 to the circle and 7 to 9 to
    // radiation. Some cases also fill fields of another style, which must have no effect: the
    // radiation case sends 45 at position 4 and still expects the 90 from position 9, while the
    // circle case expects 45 and not 90. Both send a separation of 5 and expect the old one.
    const Case cases[] = {
        {"traditional scale",
         tsTraditional,
         false,
         {{0, "30"}, {1, "250"}, {2, "999"}},
         30,
         0,
         300,
         20,
         false,
         -1,
         0},
        // A typed width with the scale left as it was sizes the tree.
        {"traditional width",
         tsTraditional,
         false,
         {{0, "30"}, {2, "999"}},
         30,
         0,
         300,
         20,
         false,
         0,
         999},
        {"traditional topology",
         tsTraditional,
         true,
         {{0, "25"}, {1, "250"}, {2, "640"}},
         25,
         0,
         300,
         20,
         false,
         0,
         640},
        {"radiation",
         tsRadiation,
         false,
         {{0, "5"}, {7, "true"}, {8, "250"}, {9, "90"}, {4, "45"}},
         -1,
         90,
         300,
         20,
         true,
         -1,
         0},
        {"circle",
         tsCircle,
         false,
         {{0, "5"}, {3, "true"}, {4, "45"}, {5, "500"}, {6, "40"}, {9, "90"}},
         -1,
         45,
         500,
         40,
         true,
         0,
         -1},
    };
    for (const Case &c : cases) {
        TTreeViewModel M;
        ShowSix(M);
        TTreeBox &T = *M.Tree();
        ASSERT_TRUE(ApplyTreeStyleAction(M, c.Style, std::nullopt)) << c.Name;
        if (c.Topology)
            T.SetShowTopologyOnly(true);
        // The old values are read after the style is set and before the reply, so they are the
        // ones the page was filled from.
        const int oldPixels = T.PixelsPerOTU();
        const double u = T.BLenScale();
        // The factor has to come from the scale before the reply. Taken from the new scale it
        // could be another power of ten, and the typed 250 would be converted wrongly.
        const double f = BranchLengthFieldFactor(u);
        const QString preset = TreePagePreset(T);
        TOptionPageForm form;
        ASSERT_TRUE(form.Run(preset));
        EXPECT_EQ(form.Element(QStringLiteral("tree_options_rect_branch_length")).Disabled,
                  c.Topology)
            << c.Name;
        // The page opens the section of the tree's own style: 0 for traditional, 1 for circle, 2
        // for radiation.
        EXPECT_EQ(form.AccordionSection, c.Style == tsRadiation ? 2
                                         : c.Style == tsCircle  ? 1
                                                                : 0)
            << c.Name;
        std::map<int, QString> answer;
        for (const auto &[i, v] : c.Answer)
            answer[i] = QString::fromLatin1(v.toLatin1());
        TreeOptionsReply(M, PageAnswer(TTreeOptionPage::Tree, preset, answer));
        EXPECT_EQ(T.PixelsPerOTU(), c.PixelsPerOTU < 0 ? oldPixels : c.PixelsPerOTU) << c.Name;
        if (c.Style != tsTraditional) {
            EXPECT_EQ(T.StartAngle, c.StartAngle) << c.Name;
            EXPECT_EQ(T.HorzTaxonName, c.Horizontal) << c.Name;
        }
        if (c.Style == tsCircle) {
            EXPECT_EQ(T.Radius, c.Radius) << c.Name;
            EXPECT_EQ(T.CenterMargin(), c.CenterMargin) << c.Name;
            EXPECT_DOUBLE_EQ(T.BLenScale(), u) << c.Name;
        }
        // The field shows the scale multiplied by f, so a typed 250 has to be stored as 250 / f.
        if (c.ScaleFactor < 0)
            EXPECT_NEAR(T.BLenScale(), 250.0 / f, 1e-9) << c.Name;
        if (c.TreeWidth > 0)
            EXPECT_EQ(T.StoredTreeWidth(), c.TreeWidth) << c.Name;
    }
}

TEST(TreeOptionPages, BranchLengthFieldHasThreeDigits)
{
    // The factor is the power of ten that gives the scale three digits before the point. 12.5
    // needs 10 and shows 125, while 523.7 has its three digits already, so the factor is 1 and the
    // field shows 524 after rounding.
    const struct
    {
        double U, Factor;
        long Shown;
    } cases[] = {{523.7, 1, 524},
                 {0.05, 10000, 500},
                 {1.0, 100, 100},
                 {12.5, 10, 125},
                 {0.0012, 100000, 120}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(BranchLengthFieldFactor(c.U), c.Factor) << c.U;
        EXPECT_EQ(std::lround(c.U * BranchLengthFieldFactor(c.U)), c.Shown) << c.U;
    }
    // 250 entered for u = 0.05 asks for u = 0.025.
    EXPECT_DOUBLE_EQ(250 / BranchLengthFieldFactor(0.05), 0.025);
}

// ---- Branches page
// -----------------------------------------------------------------------------------

TEST(TreeOptionPages, BranchesReplyTable)
{
    struct Case
    {
        const char *Name;
        std::map<int, QString> Answer;
        bool ShowStats;
        int StatsCutoff;
        TBranchInfoPosition StatsPosition;
        QPoint StatsMargin;
        bool ShowBLen;
        int Decimals;
        // Set for the cases that do not tick the length cut-off box at position 10. The tree must
        // then store its own smallest branch length, and BLenCutoff of the case is not read.
        bool CutoffIsMinimum;
        double BLenCutoff;
    };
    // Positions 1 to 6 concern the statistics: shown, placement, the two margins, the cut-off box
    // and its value. Positions 7 to 11 concern the branch lengths in the same way, with the
    // decimals at 9. Placement 1 is above the branch and 2 below; left alone it stays automatic.
    // In the second case 70 is typed but the box is off, so the stored cut-off must be 0 and not
    // 70.
    const Case cases[] = {
        {"stats cut off",
         {{1, "true"}, {5, "true"}, {6, "70"}, {2, "1"}, {3, "-4"}, {4, "9"}},
         true,
         70,
         bipAboveBranch,
         {-4, 9},
         true,
         4,
         true,
         0},
        {"cut-off unchecked stores 0",
         {{1, "false"}, {5, "false"}, {6, "70"}, {2, "2"}},
         false,
         0,
         bipBelowBranch,
         {12, 4},
         true,
         4,
         true,
         0},
        {"branch lengths hidden below",
         {{7, "false"}, {10, "true"}, {11, "0.1"}, {9, "6"}, {8, "2"}},
         true,
         0,
         bipAutomatic,
         {12, 4},
         false,
         6,
         false,
         0.1},
    };
    for (const Case &c : cases) {
        TTreeViewModel M;
        TakeDistanceResult(M, true);
        TTreeBox &T = *M.Tree();
        // The list tree carries its bootstrap values as statistics.
        T.isStats = true;
        ASSERT_TRUE(T.GetIsStats()) << c.Name;
        // Known starting values, which the cases that leave these answers alone expect back: four
        // decimals, lengths shown and a margin of (12, 4).
        T.BLenDecimals = 4;
        T.SetShowBLen(true);
        T.SetStatsMargin(QPoint(12, 4));
        const QString preset = BranchesPagePreset(T);
        BranchOptionsReply(M, PageAnswer(TTreeOptionPage::Branches, preset, c.Answer));
        EXPECT_EQ(T.ShowStats, c.ShowStats) << c.Name;
        EXPECT_EQ(T.StatsCutoff, c.StatsCutoff) << c.Name;
        EXPECT_EQ(T.StatsPosition, c.StatsPosition) << c.Name;
        EXPECT_EQ(T.StatsMargin, c.StatsMargin) << c.Name;
        EXPECT_EQ(T.ShowBLen(), c.ShowBLen) << c.Name;
        EXPECT_EQ(T.BLenDecimals, c.Decimals) << c.Name;
        EXPECT_DOUBLE_EQ(T.BLenCutoff, c.CutoffIsMinimum ? T.GetMinBranchLength() : c.BLenCutoff)
            << c.Name;
        // A minimum cut-off reopens the page with its box unchecked.
        if (c.CutoffIsMinimum) {
            TOptionPageForm again;
            ASSERT_TRUE(again.Run(BranchesPagePreset(T)));
            EXPECT_EQ(again.Element(QStringLiteral("tree_options_branch_hide_shorter")).IsChecked,
                      QStringLiteral("False"))
                << c.Name;
        }
    }
}

TEST(TreeOptionPages, TreeWithoutStatisticsKeepsThem)
{
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    ASSERT_FALSE(T.GetIsStats());
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(BranchesPagePreset(T)));
    for (const char *id :
         {"tree_options_branch_display_stats", "tree_options_branch_stat_placement",
          "tree_options_branch_statistics_font", "tree_options_branch_horizontal",
          "tree_options_branch_vertical", "tree_options_branch_hide_lower",
          "tree_options_branch_hide_values"})
        EXPECT_TRUE(form.Element(QLatin1String(id)).Disabled) << id;
    // The old values are kept for comparison because the reply then sends changed answers for the
    // disabled fields: statistics on, margin (-3, 2) and cut-off 50. None of them may reach the
    // tree.
    const bool shown = T.ShowStats;
    const QPoint margin = T.StatsMargin;
    BranchOptionsReply(M, PageAnswer(TTreeOptionPage::Branches, BranchesPagePreset(T),
                                     {{1, "true"}, {3, "-3"}, {4, "2"}, {5, "true"}, {6, "50"}}));
    EXPECT_EQ(T.ShowStats, shown);
    EXPECT_EQ(T.StatsMargin, margin);
    EXPECT_EQ(T.StatsCutoff, 0);
}

TEST(TreeOptionPages, LineWidthAndFontsReachOnlyAttributesWithTheOldValue)
{
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    // The test depends on this old width: only attributes that still hold 1 are to follow when the
    // page sends 3.
    ASSERT_EQ(T.BranchPen.Width, 1);
    // Two clusters: one at the tree's width and font, one with its own.
    const int d1 = T.Root->Des1->IsOTU ? T.Root->Des2->Index : T.Root->Des1->Index;
    // Skipping nodes that hold the first tip of d1 leaves a cluster other than d1, so the two can
    // carry different attributes. The last match wins, and 0 means that none was found.
    int d2 = 0;
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
        if (T.Node[i] != T.Root && i != d1 &&
            !TipsBelow(T.Node[i]).contains(TipsBelow(T.Node[d1]).first()))
            d2 = i;
    ASSERT_GT(d2, 0);
    // Both records are first filled from the tree. Thus "same" keeps the tree's width and font,
    // and "own" departs from them only in its width and font name, besides the captions.
    TNodeAttrib same, own;
    T.GetSubtreeAttrib(same, d1);
    same.Caption = QStringLiteral("same");
    T.SetSubtreeAttrib(same, d1);
    T.GetSubtreeAttrib(own, d2);
    own.SetLineWidth(2);
    own.Font.Name = QStringLiteral("Times");
    own.Caption = QStringLiteral("own");
    T.SetSubtreeAttrib(own, d2);

    // The tree goes from width 1 to 3. The cluster d1 still has the old 1 and follows, while d2
    // has its own 2 and stays.
    BranchOptionsReply(M, PageAnswer(TTreeOptionPage::Branches, BranchesPagePreset(T), {{0, "3"}}));
    TNodeAttrib a;
    T.GetSubtreeAttrib(a, d1);
    EXPECT_EQ(a.LineWidth(), 3);
    T.GetSubtreeAttrib(a, d2);
    EXPECT_EQ(a.LineWidth(), 2);
    EXPECT_EQ(T.BranchPen.Width, 3);

    // The taxon font from size 10 to 12: the cluster drawn in the old font follows.
    TTreeFont ten = T.OTU_Font;
    // The tree is first put at Arial 10, so that the following change to 12 has a known old font
    // for d1 to match. The Times font of d2 matches neither step.
    ten.Name = QStringLiteral("Arial");
    ten.SetSizeInPoints(10);
    ReplaceTaxonFont(T, ten);
    TTreeFont twelve = ten;
    twelve.SetSizeInPoints(12);
    ApplyFontAction(M, TTreeFontKind::Taxon, twelve);
    T.GetSubtreeAttrib(a, d1);
    EXPECT_EQ(a.Font.SizeInPoints(), 12);
    T.GetSubtreeAttrib(a, d2);
    EXPECT_EQ(a.Font.Name, QStringLiteral("Times"));
    EXPECT_EQ(T.OTU_Font.SizeInPoints(), 12);
}

// ---- Labels and scale pages
// -----------------------------------------------------------------------------

TEST(TreeOptionPages, LabelsReplySetsNamesFontAndMarkers)
{
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    const QString preset = LabelsPagePreset(T);
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(preset));
    ASSERT_EQ(form.Element(QStringLiteral("taxon_markers_list")).Rows.size(), 6u);
    // Fewer marker lines than taxa change only the first taxa.
    const QString markers = QStringLiteral(
        "name=A,shape=msFilledCircle,color=#FF0000\r\n shape = msOpenSquare , color=#00ff00");
    // The marker text is read by line position, so the second line goes to taxon 2 although it
    // names no taxon. The two lines differ in blanks and in the letter case of the colour, and are
    // parted by CR and LF, all of which the reader has to accept.
    LabelOptionsReply(
        M, PageAnswer(TTreeOptionPage::Labels, preset,
                      {{0, "false"},
                       {1, "true"},
                       {3, "font-family: 'DejaVu Sans'; font-size: 14pt; font-weight: bold;"},
                       {4, markers},
                       {5, "#0000FF"}}));
    EXPECT_FALSE(T.ShowOTUName());
    EXPECT_TRUE(T.ShowOTUMarker());
    EXPECT_EQ(T.OTU_Font.SizeInPoints(), 14);
    EXPECT_EQ(T.OTU_Font.Style & fsBold, fsBold);
    EXPECT_EQ(T.OTU_Font.Color, 0xFF0000); // blue as $BBGGRR
    EXPECT_EQ(T.GetTaxonMarker(1).Shape, msFilledCircle);
    // The page writes red first and the tree keeps red in the lowest byte, so #FF0000 is stored as
    // 0x0000FF. Green is the middle byte and reads the same in both.
    EXPECT_EQ(T.GetTaxonMarker(1).Color, 0x0000FF);
    EXPECT_EQ(T.GetTaxonMarker(2).Shape, msOpenSquare);
    EXPECT_EQ(T.GetTaxonMarker(2).Color, 0x00FF00);
    // Taxon 3 had no line in the answer and keeps its missing marker.
    EXPECT_EQ(T.GetTaxonMarker(3).Shape, msNone);

    // An unreadable font is reported and kept; the rest still applies.
    const TTreeFont before = T.OTU_Font;
    // The preset is made anew, so the positions that are not changed here carry the settings the
    // first reply left.
    const TPageReplyResult r =
        LabelOptionsReply(M, PageAnswer(TTreeOptionPage::Labels, LabelsPagePreset(T),
                                        {{0, "true"}, {3, "no css here"}}));
    ASSERT_EQ(r.Messages.size(), 1);
    EXPECT_TRUE(r.Messages[0].startsWith(
        QStringLiteral("Oops! Failed to retrieve the selected font settings.")));
    EXPECT_EQ(T.OTU_Font, before);
    EXPECT_TRUE(T.ShowOTUName());
}

TEST(TreeOptionPages, ScaleFieldsAndReply)
{
    // The step is the place of the last digit typed, but no finer than 0.01: 12.5 gives 0.1 and 5
    // gives 1, while 0.0005 still gives 0.01.
    const struct
    {
        const char *Text;
        double Step;
    } steps[] = {{"0.05", 0.01}, {"0.1", 0.1}, {"0.0005", 0.01}, {"5", 1}, {"12.5", 0.1}};
    for (const auto &c : steps)
        EXPECT_DOUBLE_EQ(ScaleFieldStep(QLatin1String(c.Text)), c.Step) << c.Text;

    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    T.UpdateTreeSize();
    ASSERT_TRUE(T.GetIsScale());
    // A circle tree's scale may run to 1.1 times its height.
    ApplyTreeStyleAction(M, tsCircle, std::nullopt);
    // Set by hand to make the limit a round number: 1.1 * 10 = 11 is the largest length the field
    // may take.
    T.MaxHeight = 10.0;
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(ScalePagePreset(T, {})));
    const TFormElement &length = form.Element(QStringLiteral("tree_options_distance_scale_length"));
    EXPECT_TRUE(length.HasRange);
    EXPECT_DOUBLE_EQ(length.Min, 0.1);
    EXPECT_DOUBLE_EQ(length.Max, 11.0);
    EXPECT_TRUE(form.Element(QStringLiteral("tree_options_distance_tick_interval")).Disabled);

    ScaleOptionsReply(
        M,
        PageAnswer(
            TTreeOptionPage::Scale, ScalePagePreset(T, {}),
            {{0, "2"}, {1, "false"}, {2, "substitutions"}, {3, "0.2"}, {4, "0.05"}, {9, "true"}}));
    EXPECT_EQ(T.ScalePen.Width, 2);
    EXPECT_FALSE(T.ShowScale);
    EXPECT_EQ(T.ScaleUnit, QStringLiteral("substitutions"));
    // One answer fills two fields: the text stays as it was typed, and the number is read from it.
    // Both have to change together, or the label and the bar would disagree.
    EXPECT_EQ(T.ScaleText, QStringLiteral("0.2"));
    EXPECT_DOUBLE_EQ(T.ScaleValue, 0.2);
    EXPECT_DOUBLE_EQ(T.ScaleTick, 0.05);
    EXPECT_TRUE(T.ShowHeightErrBar);
}

TEST(TreeOptionPages, CutoffReplyShowsConsensusThenCondenses)
{
    TTreeViewModel M;
    TakeDistanceResult(M, true);
    // The reply function is given only the model, so the bootstrap tree has to be made the current
    // one before the page is answered.
    M.SetCurrentTree(&M.BootTree());
    TTreeBox &T = M.BootTree();
    ASSERT_TRUE(T.isConsensus());
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(CutoffPagePreset(T, {true})));
    EXPECT_TRUE(form.Element(QStringLiteral("tree_options_cutoff_condensed")).Disabled);
    EXPECT_FALSE(form.Element(QStringLiteral("tree_options_cutoff_consensus")).Disabled);
    const TPageReplyResult r =
        CutoffOptionsReply(M, {QStringLiteral("60"), QStringLiteral("70")}, {true, false});
    // The reply leaves the tree at index 0 with the second answer, 70, as its consensus value. The
    // 60 in the first position must not end up there.
    EXPECT_EQ(T.TreeIndex(), 0);
    EXPECT_EQ(T.ConsensusValue(), 70);
    ASSERT_EQ(r.TabRenames.size(), 1u);
    EXPECT_EQ(r.TabRenames[0].second, QStringLiteral("Bootstrap consensus tree"));

    // A radiation tree gets both spinners disabled.
    M.SetCurrentTree(&M.OriTree());
    // Statistics are switched on so that their absence cannot be the reason for the disabled
    // spinners; the radiation style alone has to cause it.
    M.OriTree().isStats = true;
    ASSERT_TRUE(ApplyTreeStyleAction(M, tsRadiation, std::nullopt));
    TOptionPageForm radial;
    ASSERT_TRUE(radial.Run(CutoffPagePreset(M.OriTree(), {false})));
    EXPECT_TRUE(radial.Element(QStringLiteral("tree_options_cutoff_condensed")).Disabled);
    EXPECT_TRUE(radial.Element(QStringLiteral("tree_options_cutoff_consensus")).Disabled);
}

// ---- Bad answers and texts from data files
// ----------------------------------------------------------------

TEST(TreeOptionPages, BadAnswersChangeNothing)
{
    using Reply = TPageReplyResult (*)(TTreeViewModel &, const QStringList &);
    // Two of the cases put a good answer before the bad one: "precision negative" sends a line
    // width of 3 and "scale length negative" a width of 2. They show that a reply is checked as a
    // whole before its first value is stored.
    const struct
    {
        const char *Name;
        TTreeOptionPage Page;
        // The four page replies share this signature, which lets one loop run them all. The
        // subtree page also needs a folder, so its bad answers have a test of their own.
        Reply Apply;
        std::map<int, QString> Answer;
        const char *Message;
    } cases[] = {
        {"taxon separation too large",
         TTreeOptionPage::Tree,
         TreeOptionsReply,
         {{0, "5000"}, {1, "300"}},
         "5000 is outside the range of \"Taxon separation\" (1 to 2047)"},
        {"branch length no number",
         TTreeOptionPage::Tree,
         TreeOptionsReply,
         {{1, "abc"}},
         "\"abc\" is not a whole number"},
        {"line width zero",
         TTreeOptionPage::Branches,
         BranchOptionsReply,
         {{0, "0"}},
         "outside the range of \"Line width\""},
        {"page error",
         TTreeOptionPage::Branches,
         BranchOptionsReply,
         {{0, "RENDER_PROCESS_ERROR: no element"}},
         "RENDER_PROCESS_ERROR: no element"},
        {"precision negative",
         TTreeOptionPage::Branches,
         BranchOptionsReply,
         {{0, "3"}, {9, "-1"}},
         "-1 is outside the range of \"Precision (decimals)\""},
        {"check box neither",
         TTreeOptionPage::Labels,
         LabelOptionsReply,
         {{0, "maybe"}},
         "\"maybe\" is neither true nor false"},
        {"scale length negative",
         TTreeOptionPage::Scale,
         ScaleOptionsReply,
         {{0, "2"}, {3, "-0.1"}},
         "-0.1 is outside the range of \"Scale length\""},
    };
    for (const auto &c : cases) {
        TTreeViewModel M;
        ShowSix(M);
        TTreeBox &T = *M.Tree();
        T.UpdateTreeSize();
        const QString preset = c.Page == TTreeOptionPage::Tree       ? TreePagePreset(T)
                               : c.Page == TTreeOptionPage::Branches ? BranchesPagePreset(T)
                               : c.Page == TTreeOptionPage::Labels   ? LabelsPagePreset(T)
                                                                     : ScalePagePreset(T, {});
        // Taken after the tree is sized and the preset is made, so a difference found later can
        // only come from the reply.
        const QByteArray before = SessionOf(M);
        try {
            c.Apply(M, PageAnswer(c.Page, preset, c.Answer));
            // Reached only when the reply throws nothing; the comparison of the session below runs
            // in both cases.
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.Message)))
                << c.Name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(SessionOf(M), before) << c.Name;
    }
    // A short answer names what is missing.
    TTreeViewModel M;
    ShowSix(M);
    EXPECT_THROW(TreeOptionsReply(M, {QStringLiteral("20")}), EVexaError);
}

TEST(TreeOptionPages, TextsFromDataStayTextInThePageScript)
{
    // Brings together what could end a string or a script too early: both kinds of quotes, a
    // closing script tag and a line break, with an ampersand and a tag for the HTML side.
    const QString evil =
        QStringLiteral("Homo \"sapiens\" 'x' </script><script>alert(1)</script>\nline2 & <b>");
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    T.UpdateTreeSize();
    T.SetOTUName(3, evil);
    T.ScaleUnit = evil;
    T.TimeUnit = evil;
    // The names are listed after the change, so the comparison at the end covers the altered third
    // name too.
    const QStringList names = T.CreateOTUNameList();

    const QString labels = LabelsPagePreset(T);
    const QString scale = ScalePagePreset(T, {true, true});
    for (const QString &script : {labels, scale}) {
        // An HTML parser ends a script at the closing tag even inside a quoted string, and it
        // ignores letter case. The preset therefore has to write such text in another form, which
        // the script turns back into the original.
        EXPECT_FALSE(script.contains(QLatin1String("</script"), Qt::CaseInsensitive));
        EXPECT_FALSE(script.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        // Every line that starts a statement is one of the page's own forms.
        TOptionPageForm form;
        EXPECT_TRUE(form.Run(script)) << form.LastError.toStdString();
    }
    TOptionPageForm labelForm;
    ASSERT_TRUE(labelForm.Run(labels));
    // Taxa count from 1 and the rows from 0, so the name given to taxon 3 is in row 2.
    EXPECT_EQ(labelForm.Element(QStringLiteral("taxon_markers_list")).Rows[2].Taxon, evil);
    TOptionPageForm scaleForm;
    ASSERT_TRUE(scaleForm.Run(scale));
    EXPECT_EQ(
        scaleForm.Element(QStringLiteral("tree_options_scale_name_caption_distance_scale")).Value,
        evil);

    // The answers bring the caption back as it was and the markers to their taxa.
    T.SetTaxonMarker(4, {msFilledDiamond, 0x00FF00});
    // The marker sits on the taxon that follows the one with the line break in its name. If that
    // break split a line of the marker list, the diamond would move to another taxon; the checks
    // on taxa 4 and 5 would show it.
    LabelOptionsReply(M, PageAnswer(TTreeOptionPage::Labels, LabelsPagePreset(T)));
    ScaleOptionsReply(M, PageAnswer(TTreeOptionPage::Scale, ScalePagePreset(T, {true, true})));
    EXPECT_EQ(T.ScaleUnit, evil);
    EXPECT_EQ(T.CreateOTUNameList(), names);
    EXPECT_EQ(T.GetTaxonMarker(4).Shape, msFilledDiamond);
    EXPECT_EQ(T.GetTaxonMarker(4).Color, 0x00FF00);
    EXPECT_EQ(T.GetTaxonMarker(5).Shape, msNone);
}

TEST(TreeOptionPages, PresetThenUnchangedAnswerKeepsTheTree)
{
    // A page answered as it was preset a second time changes nothing (the
    // first answer may round the branch-length scale to the field's digits).
    TTreeViewModel M;
    TakeDistanceResult(M, false);
    TTreeBox &T = *M.Tree();
    T.UpdateTreeSize();
    // Sends four pages back as they were preset. Each preset is made just before its reply, so it
    // already shows what the pages before it stored. The messages gathered are those of the
    // labels, branches and scale pages.
    auto all = [&] {
        QStringList messages;
        TreeOptionsReply(M, PageAnswer(TTreeOptionPage::Tree, TreePagePreset(T)));
        messages << LabelOptionsReply(M, PageAnswer(TTreeOptionPage::Labels, LabelsPagePreset(T)))
                        .Messages;
        messages << BranchOptionsReply(M,
                                       PageAnswer(TTreeOptionPage::Branches, BranchesPagePreset(T)))
                        .Messages;
        messages << ScaleOptionsReply(M, PageAnswer(TTreeOptionPage::Scale, ScalePagePreset(T, {})))
                        .Messages;
        return messages;
    };
    EXPECT_TRUE(all().isEmpty());
    const QByteArray once = SessionOf(M);
    all();
    EXPECT_EQ(SessionOf(M), once);
}

// ---- Display actions
// ---------------------------------------------------------------------------------------

TEST(TreeDisplayActions, StylesAndSwitchesFollowTheirRules)
{
    TTreeViewModel M;
    TakeDistanceResult(M, true);
    TTreeBox &T = *M.Tree();
    // The checks read the bootstrap tree, so the style has to reach that tree as well and not only
    // the one that is shown.
    ASSERT_TRUE(ApplyTreeStyleAction(M, tsTraditional, bsCurved));
    EXPECT_EQ(M.BootTree().BranchStyle(), bsCurved);
    ASSERT_TRUE(ApplyTreeStyleAction(M, tsCircle, std::nullopt));
    EXPECT_EQ(M.BootTree().TreeStyle(), tsCircle);

    // Stats on switches node ids and coverage off; node ids on leaves times.
    T.ShowStats = false;
    T.ShowNodeIds = T.ShowDataCoverage = true;
    // The toggles return the state after the change: statistics were off, so the result is true.
    // The two displays switched on just before must then be off.
    EXPECT_TRUE(ToggleBranchInfoDisplay(M));
    EXPECT_FALSE(T.ShowNodeIds);
    EXPECT_FALSE(T.ShowDataCoverage);
    T.ShowDivergenceTimes = true;
    EXPECT_TRUE(ToggleNodeIdsDisplay(M));
    EXPECT_FALSE(T.ShowStats);
    EXPECT_TRUE(T.ShowDivergenceTimes);

    // Species names on hide taxon names everywhere and back.
    EXPECT_TRUE(ToggleSpeciesNames(M));
    // The names are checked on all three trees, including those not shown, so that changing the
    // tab cannot bring back a mix of taxon and species names.
    for (TTreeBox *B : {&M.OriTree(), &M.BootTree(), &M.TimedTree()})
        EXPECT_FALSE(B->ShowOTUName());
    // The two kinds of names exclude each other, so one toggle has to change two settings on each
    // of the three trees.
    EXPECT_TRUE(ToggleTaxaNames(M));
    for (TTreeBox *B : {&M.OriTree(), &M.BootTree(), &M.TimedTree()}) {
        EXPECT_TRUE(B->ShowOTUName());
        EXPECT_FALSE(B->ShowSpeciesName());
    }
    // Divergence times only on the dated tree.
    EXPECT_FALSE(ToggleDivergenceTimes(M));

    // Topology only re-sorts as chosen.
    M.BalancedTreeChecked = true;
    EXPECT_TRUE(ToggleTopologyOnly(M));
    EXPECT_TRUE(T.ShowTopologyOnly());
    EXPECT_FALSE(ToggleTopologyOnly(M));
}

TEST(TreeDisplayActions, RadiationNeedsBranchLengths)
{
    TTreeViewModel M;
    M.DisplayTreeList(ListOf(QLatin1String(SixTaxaTrees)));
    // Guards the premise of the test: with branch lengths in the list, radiation would be allowed
    // and the refusal could not be seen.
    ASSERT_FALSE(M.Tree()->GetIsBranchLength());
    EXPECT_FALSE(ApplyTreeStyleAction(M, tsRadiation, std::nullopt));
    EXPECT_EQ(M.Tree()->TreeStyle(), tsTraditional);
}

TEST(TreeDisplayActions, CaptionTextsFollowTheDisplay)
{
    TTreeViewModel M;
    TakeDistanceResult(M, false);
    TTreeBox &T = *M.Tree();
    T.SetShowBLen(true);
    // The text depends on both the position and the display switch. The position stays below the
    // branches when the lengths are hidden, and the text still has to become empty.
    T.BLenPosition = bipBelowBranch;
    EXPECT_EQ(BLenCaptionText(&T), QStringLiteral("below the branches"));
    ToggleBranchLengthDisplay(M);
    EXPECT_EQ(BLenCaptionText(&T), QString());
    // A distance tree has no ancestral states on display, so even the mode "most" gives no text.
    EXPECT_EQ(AncStateCaptionText(&T, QStringLiteral("most"), false), QString());
}

// ---- Caption
// ----------------------------------------------------------------------------------------------

TEST(TreeCaption, VariablesOfEachResultKind)
{
    // Templates written out by an older build must not stand in for the shipped ones.
    ScopedConfigFolder config;
    const struct
    {
        const char *Kind;
        const char *Contains;
        // Several of these are what a variable left unfilled would leave behind: "the  model" with
        // two blanks, empty brackets, or the variable's own name.
        const char *Lacks;
    } cases[] = {
        {"nj", "Neighbor-Joining", "log likelihood"},
        {"ml", "Maximum Likelihood tree", "discrete Gamma"},
        {"ml+g+i", "(4 categories, parameter = ", "N/A"},
        // The model, the log likelihood and the start trees come from the analyzer.
        {"ml", "and the Hasegawa-Kishino-Yano (1985) model", "the  model"},
        {"ml", "The tree with the highest log likelihood (-", "()"},
        {"ml", "Initial tree(s) for the heuristic search were obtained", "TreeUsedString"},
        // The rearrangements the search ran with.
        {"ml", "rearranged the trees by Nearest-Neighbor-Interchange (NNI).", "SPR"},
        {"ml+spr", "rearranged the trees by Subtree-Pruning-Regrafting - Fast (SPR level 3).",
         "NNI"},
    };
    for (const auto &c : cases) {
        TTreeViewModel M;
        const QString kind = QLatin1String(c.Kind);
        if (kind == QLatin1String("nj")) {
            TakeDistanceResult(M, false);
        } else {
            TakeLikelihoodResult(M, kind == QLatin1String("ml+g+i"));
            // Adds the type to the pack the helper made, so this case differs from plain "ml" in
            // the search alone and the sentence on rearrangements has to change with it.
            if (kind == QLatin1String("ml+spr"))
                M.AnalysisInfo()->MyTreePack->AddType(ttSPRFast);
            // The record is given a pack that states the HKY model. The gamma and invariant types
            // join it only for "ml+g+i", in step with the flag passed to TakeLikelihoodResult
            // above.
            M.AnalysisInfo()->MyDistPack = std::make_unique<TDistPack>();
            M.AnalysisInfo()->MyDistPack->AddType(gdOneNuc);
            M.AnalysisInfo()->MyDistPack->AddType(gdHKY);
            if (kind == QLatin1String("ml+g+i")) {
                M.AnalysisInfo()->MyDistPack->AddType(gdGamma);
                M.AnalysisInfo()->MyDistPack->AddType(gdInvar);
            }
        }
        TLegendGenerator legend;
        QString html;
        ASSERT_TRUE(MakeTreeCaption(M, {}, legend, html)) << c.Kind;
        EXPECT_TRUE(html.contains(QLatin1String(c.Contains))) << c.Kind << html.toStdString();
        EXPECT_FALSE(html.contains(QLatin1String(c.Lacks))) << c.Kind;
    }
    TTreeViewModel rooting;
    TakeDistanceResult(rooting, false);
    // While a root is being chosen there is no caption: the call returns false even though the
    // model holds a full result.
    rooting.RootingMode = true;
    TLegendGenerator legend;
    QString html;
    EXPECT_FALSE(MakeTreeCaption(rooting, {}, legend, html));
    EXPECT_EQ(AnalysisTypeText(dtdoMPInferAncSeqDrova),
              QStringLiteral("Infer Ancesteral Sequences with (MP)"));
    EXPECT_EQ(AnalysisTypeText(dtdoPairwiseDist), QString());
}

// The caption describes the tree shown: the bootstrap tab's consensus as the
// consensus of the replicates that were run, a likelihood analysis of a given
// tree as that tree with the log likelihood the analyzer computed for it.
TEST(TreeCaption, DescribesTheTreeShownAsTheAnalysisRanIt)
{
    ScopedConfigFolder config;
    // Chooses the tree whose caption is made: Consensus makes the bootstrap tree the current one,
    // and Original keeps the tree shown after the result is taken.
    enum TShown
    {
        Original,
        Consensus
    };
    const struct
    {
        const char *Kind;
        TShown Shown;
        // A closing paragraph tag in an expected text ties the words to the end of their
        // paragraph, so the same words in the middle of a sentence do not count.
        QStringList Contains, Lacks;
    } cases[] = {
        {"nj-boot",
         Original,
         {"Neighbor-Joining tree</p>", "bootstrap test (4 replicates)"},
         {"consensus"}},
        {"nj-boot",
         Consensus,
         {"Bootstrap consensus tree</p>", "bootstrap consensus of the trees of 4 replicates",
          "fewer than 50% of them are collapsed"},
         {"Neighbor-Joining tree", "drawn to scale"}},
        {"ml-boot",
         Consensus,
         {"Bootstrap consensus tree</p>", "bootstrap consensus of the trees of 2 replicates"},
         {"Maximum Likelihood tree", "highest log likelihood", "drawn to scale"}},
        {"ml-boot", Original, {"Maximum Likelihood tree</p>", "highest log likelihood"}, {}},
        {"ml-user",
         Original,
         {"The tree was given by the user (given.nwk)", "its log likelihood is "},
         {"highest log likelihood", "Initial tree"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Kind) + (c.Shown == Consensus ? " consensus" : " original"));
        const QString kind = QLatin1String(c.Kind);
        TTreeViewModel M;
        if (kind == QLatin1String("nj-boot")) {
            auto info = DistanceRecord(true);
            // The caption has to quote this number, as in "4 replicates"; the likelihood cases use
            // 2, so a fixed number in the text would not pass both.
            info->MyTreePack->SetBootReps(4);
            M.SetAnalysisInfo(std::move(info), true);
        } else {
            auto info = LikelihoodRecord();
            info->MyDistPack = std::make_unique<TDistPack>();
            info->MyDistPack->AddType(gdOneNuc);
            info->MyDistPack->AddType(gdHKY);
            if (kind == QLatin1String("ml-user")) {
                info->InitialUsrOperation = dtdoMLComputeUserTreeBLens;
                // A new pack holding only ttML replaces the record's own, so no search type is
                // left in it. The caption must then not speak of an initial tree or of a search
                // for the highest likelihood.
                info->MyTreePack = std::make_unique<TTreePack>();
                info->MyTreePack->AddType(ttML);
                // Only the file name may appear in the caption: "/trees/given.nwk" is expected as
                // "given.nwk" in brackets.
                info->UserTreeFile = QStringLiteral("/trees/given.nwk");
            } else {
                // Two replicates that found the likelihood tree itself.
                const QString tree = ReadText(QStringLiteral("likelihood/ml_tree.nwk"))
                                         .simplified()
                                         .remove(QLatin1Char(' '));
                // The replicates are read with the taxon names of the original list, so that the
                // partitions counted from them refer to the same taxa as the tree they are set
                // beside.
                const QStringList names = info->MyOriTreeList()->OTUNames;
                auto replicates = ListOf(tree + tree, &names);
                auto partitions = std::make_unique<TPartitionList>(replicates->NoOfOTUs(), 0);
                partitions->AddTreeList(*replicates, false);
                // The partition list numbers its taxa from 0, unlike the nodes of a tree, whose
                // taxa start at 1.
                for (int i = 0; i < replicates->NoOfOTUs(); ++i)
                    partitions->SetOTUName(i, replicates->OTUName(i));
                info->MyTreePack->AddType(ttBootstrap);
                info->MyTreePack->SetBootReps(2);
                info->MyBootPartitions = std::move(partitions);
            }
            // The record is moved into the model, so it has to be complete here; afterwards it can
            // be reached only through M.
            M.SetAnalysisInfo(std::move(info), true);
        }
        if (c.Shown == Consensus)
            M.SetCurrentTree(&M.BootTree());
        TLegendGenerator legend;
        QString html;
        ASSERT_TRUE(MakeTreeCaption(M, {}, legend, html));
        for (const QString &text : c.Contains)
            EXPECT_TRUE(html.contains(text)) << text.toStdString() << "\n" << html.toStdString();
        for (const QString &text : c.Lacks)
            EXPECT_FALSE(html.contains(text)) << text.toStdString();
        // The expected number comes from the analyzer with two decimals, so the caption has to
        // quote the computed value. The full stop after it rules out further digits.
        if (kind == QLatin1String("ml-user"))
            EXPECT_TRUE(html.contains(QStringLiteral("its log likelihood is ") +
                                      FormatFixed(M.MLAnalyzer()->GetLogLikelihood(), 2) +
                                      QLatin1Char('.')));
    }
}

TEST(TreeCaption, ParsimonyLengthAndIndicesAreThoseOfPhangorn)
{
    ScopedConfigFolder config;
    std::map<QString, double> expected;
    for (const QStringList &r :
         ReadReferenceTable(QStringLiteral("treewindows/pars_indices.ref"), 2))
        expected[r[0]] = r[1].toDouble();
    // One length and six indices. The count matters because reading a missing name from the map
    // with [] would add it as 0 instead of failing.
    ASSERT_EQ(expected.size(), 7u);
    TTreeViewModel M;
    TakeParsimonyResult(M);
    ASSERT_TRUE(M.IsOriTree(M.Tree()));
    TLegendGenerator legend;
    QString html;
    ASSERT_TRUE(MakeTreeCaption(M, {}, legend, html));
    // Group 1 is the length. Groups 2 to 7 are three pairs, each with the index for all sites
    // first and the one for parsimony-informative sites in brackets.
    const QRegularExpression sentence(QStringLiteral(
        "The most parsimonious tree with length = (\\d+) is shown\\.\\s+The consistency index is "
        "([0-9.]+) \\(([0-9.]+)\\), the retention index is ([0-9.]+) \\(([0-9.]+)\\), and the "
        "composite index is ([0-9.]+) \\(([0-9.]+)\\) for all sites and parsimony-informative "
        "sites"));
    // The caption may break its lines inside the sentence, while the pattern has plain blanks in
    // most places, so the breaks are turned into blanks first.
    const QRegularExpressionMatch m = sentence.match(QString(html).replace(u'\n', u' '));
    ASSERT_TRUE(m.hasMatch()) << html.toStdString();
    EXPECT_EQ(m.captured(1).toDouble(), expected["length"]);
    // Follows the groups of the pattern: "ci" is group 2 and "irc" is group 7, hence i + 2 in the
    // loop.
    const char *const order[] = {"ci", "ici", "ri", "iri", "rc", "irc"};
    // The tolerance of 5e-7 is half a unit in the sixth decimal, the most that rounding to six
    // decimals can change.
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(m.captured(i + 2).toDouble(), expected[QLatin1String(order[i])], 5e-7)
            << order[i];

    // The information page gives the same for the tree shown.
    const TInfoRows rows = TreeInfoRows(M);
    EXPECT_NEAR(rows.ValueOf(QStringLiteral("CI")).toDouble(), expected["ci"], 5e-7);
    EXPECT_NEAR(rows.ValueOf(QStringLiteral("RI")).toDouble(), expected["ri"], 5e-7);
    EXPECT_NEAR(rows.ValueOf(QStringLiteral("RC")).toDouble(), expected["rc"], 5e-7);
    EXPECT_NEAR(rows.ValueOf(QStringLiteral("iCI")).toDouble(), expected["ici"], 5e-7);
    EXPECT_LE(rows.Count(), 11);
}

// ---- Rooting
// ----------------------------------------------------------------------------------------------

TEST(TreeRooting, OutgroupRootingGivesApesClades)
{
    // The key is the tree with its outgroup, and the value collects one clade from each row. Three
    // rows with the same first two columns thus become one rooting with three clades.
    std::map<std::pair<QString, QString>, QStringList> expected;
    for (const QStringList &r : ReadReferenceTable(QStringLiteral("treewindows/rooting.ref"), 3))
        expected[{r[0], Norm(r[1])}] << Norm(r[2]);
    ASSERT_EQ(expected.size(), 11u);
    for (auto &[key, clades] : expected) {
        // Sorted in the same way as RootedClades sorts, since the two lists are compared element
        // by element.
        clades.sort();
        const QStringList outgroup = key.second.split(QLatin1Char(','));
        // Through the outgroup command.
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(TreeText(key.first)));
        TTreeBox &T = *M.Tree();
        // The command takes no list of taxa: the outgroup is whatever is marked on the tips, so
        // the marks must be set first.
        for (const QString &taxon : outgroup)
            T.SetIsOutgroupMember(T.FindOTUByName(taxon), true);
        ASSERT_TRUE(RootByOutgroup(M));
        EXPECT_EQ(RootedClades(T), clades)
            << key.first.toStdString() << " outgroup " << key.second.toStdString();
        EXPECT_EQ(TipsBelow(T.Root->Des2).join(QLatin1Char(',')), key.second)
            << "the outgroup is drawn last";
        ExpectCophenetic(T, key.first, "outgroup rooting");

        // Through the root-on-branch tool, on the branch above the outgroup.
        TTreeViewModel B;
        B.DisplayTreeList(ListOf(TreeText(key.first)));
        TTreeBox &U = *B.Tree();
        int branch = 0;
        // A branch parts the tips into those below it and the rest, and either part may be the
        // outgroup, because the root of the given text can lie inside it. With D and E as the
        // outgroup, a node that has all the other taxa below it marks the same branch. The
        // branches on both sides of the root describe one split, so there can be two matches; the
        // last is used.
        for (int i = 1; i <= U.GetNoOfNodes(); ++i)
            if (U.Node[i] != U.Root) {
                const QStringList below = TipsBelow(U.Node[i]);
                QStringList above = TipsBelow(U.Root);
                for (const QString &t : below)
                    above.removeOne(t);
                if (below == outgroup || above == outgroup)
                    branch = i;
            }
        // Nodes count from 1, so 0 says that no branch parts the outgroup from the rest, and there
        // would be nothing to root on.
        ASSERT_GT(branch, 0) << key.second.toStdString();
        TTreeToolState tools;
        RootOnNode(B, tools, branch);
        EXPECT_EQ(RootedClades(U), clades)
            << "root on branch, " << key.first.toStdString() << " " << key.second.toStdString();
        ExpectCophenetic(U, key.first, "root on branch");
    }
}

TEST(TreeRooting, MidpointMatchesPhangorn)
{
    // The row is copied because its names are changed in place. It holds the tree, the tips on one
    // side of the root with the length of that side's branch, and the same two for the other side.
    for (QStringList r : ReadReferenceTable(QStringLiteral("treewindows/midpoint.ref"), 5)) {
        r[1] = Norm(r[1]);
        r[3] = Norm(r[3]);
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(TreeText(r[0])));
        TTreeBox &T = *M.Tree();
        // Away from the midpoint first, then back by the command.
        T.FocusOnBranch(1);
        T.MoveRoot();
        ASSERT_TRUE(ToggleRootOnMidpoint(M));
        // Which side becomes Des1 is not part of the reference. The sides are swapped when the
        // first taxon of the table's first clade is not below a, so that tips and lengths are
        // compared in matching pairs.
        const TNode *a = T.Root->Des1, *b = T.Root->Des2;
        if (!TipsBelow(a).contains(r[1].section(QLatin1Char(','), 0, 0)))
            std::swap(a, b);
        EXPECT_EQ(TipsBelow(a).join(QLatin1Char(',')), r[1]) << r[0].toStdString();
        EXPECT_EQ(TipsBelow(b).join(QLatin1Char(',')), r[3]) << r[0].toStdString();
        // Both lengths are needed: together with the tips they say where on the branch the root
        // lies, while the tip distances checked below would be the same for another point on it.
        EXPECT_NEAR(a->BranchLength, r[2].toDouble(), 1e-9) << r[0].toStdString();
        EXPECT_NEAR(b->BranchLength, r[4].toDouble(), 1e-9) << r[0].toStdString();
        ExpectCophenetic(T, r[0], "midpoint rooting");
        // Unchecking keeps the root.
        const QStringList clades = RootedClades(T);
        EXPECT_FALSE(ToggleRootOnMidpoint(M));
        EXPECT_EQ(RootedClades(T), clades);
    }
}

TEST(TreeRooting, ChoicesThatAreNoBranchAreRefused)
{
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    const QByteArray before = SessionOf(M);
    TTreeToolState tools;
    // The tree has 11 nodes, so 0 and 12 lie just outside the range. The root's number is inside
    // it but has no branch above, which needs its own message.
    const struct
    {
        int Node;
        const char *Message;
    } cases[] = {{0, "There is no branch 0 in this tree: the root can only be placed on a branch "
                     "numbered 1 to 11."},
                 {12, "There is no branch 12"},
                 {T.Root->Index, "is the root itself and has no branch"}};
    for (const auto &c : cases) {
        try {
            RootOnNode(M, tools, c.Node);
            ADD_FAILURE() << c.Node;
        } catch (const EVexaError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.Message)))
                << e.message().toStdString();
        }
        // Compared after each case, so a refusal that had already moved the root would be found at
        // the choice that caused it.
        EXPECT_EQ(SessionOf(M), before) << c.Node;
    }
}

TEST(TreeEditTools, ToolPatternAndRootingModeMarks)
{
    // Choosing a tool arms it and sets its cursor, 3 for flipping and 4 for rooting on a branch.
    // Choosing the armed tool again, or the pointer, disarms it and sets the cursor back to 0.
    TTreeToolState S;
    EXPECT_EQ(ChooseTool(S, TTreeTool::Flip), TToolStep::Armed);
    EXPECT_EQ(S.Cursor, 3);
    EXPECT_EQ(ChooseTool(S, TTreeTool::Flip), TToolStep::BackToPointer);
    EXPECT_EQ(S.Cursor, 0);
    // Another tool chosen while one is armed takes its place.
    EXPECT_EQ(ChooseTool(S, TTreeTool::Swap), TToolStep::Armed);
    EXPECT_EQ(ChooseTool(S, TTreeTool::RootOnBranch), TToolStep::Armed);
    EXPECT_EQ(S.CurTool, TTreeTool::RootOnBranch);
    EXPECT_EQ(S.Cursor, 4);
    EXPECT_EQ(ChooseTool(S, TTreeTool::Point), TToolStep::BackToPointer);

    // Flip on a focused branch flips the cluster below it.
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    // Takes the last interior node, other than the root, whose first child is a cluster and not a
    // taxon. The first child is remembered because the flip has to put another node in its place.
    const TNode *inner = nullptr;
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i)
        if (T.Node[i] != T.Root && !T.Node[i]->Des1->IsOTU)
            inner = T.Node[i];
    ASSERT_TRUE(inner);
    const TNode *first = inner->Des1;
    // Set so that there is something to clear: after a flip by hand the tree is no longer in the
    // balanced order, and the tick must go.
    M.BalancedTreeChecked = true;
    T.FocusOnBranch(inner->Index);
    FlipFocusedCluster(M, S);
    EXPECT_NE(inner->Des1, first);
    EXPECT_FALSE(M.BalancedTreeChecked);

    // In rooting mode a new root marks its second cluster red, unless told not to.
    M.RootingMode = true;
    T.FocusOnBranch(1);
    RootOnFocusedBranch(M, S);
    // The tool state keeps the number of the branch that was chosen, here 1.
    EXPECT_EQ(S.ChosenRootNode, 1);
    for (const TNode *p : PreOrder(T.Root->Des2))
        EXPECT_TRUE(p->IsOutgroup);
    TNodeAttrib mark;
    T.GetSubtreeAttrib(mark, T.Root->Des2->Index);
    // Red is the lowest byte of a colour, so this is pure red.
    EXPECT_EQ(mark.LineColor(), 0x0000FF);
    S.KeepOutgroupUnmarked = true;
    // Another branch is focused so that the root moves again, this time with the flag set, and the
    // new second cluster must not turn red.
    T.FocusOnBranch(2);
    RootOnFocusedBranch(M, S);
    T.GetSubtreeAttrib(mark, T.Root->Des2->Index);
    EXPECT_NE(mark.LineColor(), 0x0000FF);
}

// ---- Subtree page and ancestral states
// ----------------------------------------------------------------------

namespace {

// An interior node below another interior node (not the root's children).
int InnerNodeBelow(const TTreeBox &T, int &AAncestor)
{
    // The parent of the node returned is not the root, so it can carry attributes for the node to
    // inherit. Its index goes to AAncestor only when a node is found; otherwise the result is 0
    // and AAncestor stays as it was.
    for (int i = T.NoOfOTUs() + 1; i <= T.GetNoOfNodes(); ++i) {
        const TNode *p = T.Node[i];
        if (p != T.Root && p->Anc != T.Root && !p->IsOTU) {
            AAncestor = p->Anc->Index;
            return i;
        }
    }
    return 0;
}

QString TinyPngBase64()
{
    // The sides differ, so a test that asks for a size of 3 by 2 would also notice width and
    // height being exchanged.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Line breaks as a mail encoder writes them are skipped.
    QString text = QString::fromLatin1(bytes.toBase64());
    text.insert(8, QStringLiteral("\r\n"));
    return text;
}

} // namespace

// The page's copy of a new picture is saved as every file is: a name it
// cannot be written to is said, and the picture is taken all the same.
TEST(TreeSubtreePage, APictureCopyThatCannotBeSavedIsSaid)
{
    // Occupies the name under which the page saves its copy with something that cannot be
    // replaced; the expected message calls it a named pipe.
    TUnreplaceableTargets temp(QStringLiteral("temp_image.bmp"));
    ASSERT_TRUE(temp.Made());
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    int ancestor = 0;
    const int inner = InnerNodeBelow(T, ancestor);
    T.FocusOnNode(inner);
    const QString preset = SubtreePagePreset(T, temp.Dir.path());
    const TPageReplyResult r = SubtreeOptionsReply(
        M, PageAnswer(TTreeOptionPage::Subtree, preset, {{26, TinyPngBase64()}}), temp.Dir.path());
    TNodeAttrib own;
    EXPECT_TRUE(T.GetSubtreeAttrib(own, inner));
    EXPECT_TRUE(own.HasImage());
    // Joining the messages checks their number too: a second one would add a line and break the
    // equality.
    EXPECT_EQ(r.Messages.join('\n'),
              QStringLiteral("Unable to write the file %1: it is a named pipe, not a file or a "
                             "device, and writing to it could wait for ever")
                  .arg(temp.Pipe));
    // The refusal has to come before any writing, so nothing may have gone into the pipe.
    EXPECT_TRUE(temp.PipeIsEmpty());
}

TEST(TreeSubtreePage, InheritedSettingsCaptionAndPicture)
{
    QTemporaryDir temp;
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    int ancestor = 0;
    const int inner = InnerNodeBelow(T, ancestor);
    ASSERT_GT(inner, 0);
    TNodeAttrib outer;
    // The caption and width are set on the enclosing cluster only. The inner node has no attribute
    // of its own yet, so what its page shows has to come from here.
    T.GetSubtreeAttrib(outer, ancestor);
    outer.Caption = QStringLiteral("outer");
    outer.SetLineWidth(4);
    T.SetSubtreeAttrib(outer, ancestor);

    // The inner node shows the enclosing cluster's settings without its caption.
    T.FocusOnNode(inner);
    const QString preset = SubtreePagePreset(T, temp.path());
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(preset)) << form.LastError.toStdString();
    EXPECT_EQ(form.Element(QStringLiteral("subtree_options_name_caption")).Value, QString());
    EXPECT_EQ(form.Element(QStringLiteral("subtree_options_branch_width")).Value,
              QStringLiteral("4"));

    const QString evil = QStringLiteral("clade \"x\" </script>\n'y'");
    // Position 2 is the caption, 8 the branch width, 19 the compression, 26 the picture as base64
    // text, 27 its removal and 28 its export.
    const TPageReplyResult r = SubtreeOptionsReply(
        M,
        PageAnswer(TTreeOptionPage::Subtree, preset,
                   {{2, evil}, {8, "2"}, {19, "true"}, {26, TinyPngBase64()}, {28, "true"}}),
        temp.path());
    TNodeAttrib own;
    EXPECT_TRUE(T.GetSubtreeAttrib(own, inner)) << "OK gives the node its own attribute";
    EXPECT_EQ(own.Caption, evil);
    EXPECT_EQ(T.Node[inner]->Name, evil) << "an interior node takes the caption as its name";
    EXPECT_EQ(own.LineWidth(), 2);
    EXPECT_TRUE(own.Compressed);
    EXPECT_TRUE(own.HasImage());
    // Shows that the picture was decoded in full although a line break was put into its text.
    EXPECT_EQ(own.Image.size(), QSize(3, 2));
    EXPECT_FALSE(r.ExportPicture.isNull());
    EXPECT_TRUE(QFileInfo::exists(temp.filePath(QStringLiteral("temp_image.bmp"))));
    // The inner node's width went from the inherited 4 to 2. The outer cluster must still have 4,
    // so the answer may not be written through to the attribute it was inherited from.
    T.GetSubtreeAttrib(outer, ancestor);
    EXPECT_EQ(outer.LineWidth(), 4);

    // The caption comes back through the page unchanged.
    TOptionPageForm again;
    ASSERT_TRUE(again.Run(SubtreePagePreset(T, temp.path())));
    EXPECT_EQ(again.Element(QStringLiteral("subtree_options_name_caption")).Value, evil);

    // Export exports only a picture chosen in that answer, not one loaded before.
    const TPageReplyResult loadedBefore = SubtreeOptionsReply(
        M, PageAnswer(TTreeOptionPage::Subtree, SubtreePagePreset(T, temp.path()), {{28, "true"}}),
        temp.path());
    EXPECT_TRUE(loadedBefore.ExportPicture.isNull());
    EXPECT_EQ(loadedBefore.Messages.size(), 1);
    T.GetSubtreeAttrib(own, inner);
    EXPECT_TRUE(own.HasImage()) << "the cluster keeps its picture";

    // A picture that cannot be read is reported; the picture stays and the
    // other settings apply.
    const TPageReplyResult unreadable =
        SubtreeOptionsReply(M,
                            PageAnswer(TTreeOptionPage::Subtree, SubtreePagePreset(T, temp.path()),
                                       {{2, "renamed"}, {26, "@@@ not a picture @@@"}}),
                            temp.path());
    EXPECT_EQ(unreadable.Messages,
              QStringList{"The picture sent by the subtree page could not be read."});
    T.GetSubtreeAttrib(own, inner);
    EXPECT_EQ(own.Caption, "renamed");
    EXPECT_EQ(own.Image.size(), QSize(3, 2));

    // Clear pressed with a new picture leaves none; export without a picture
    // saves nothing and says why.
    const TPageReplyResult cleared =
        SubtreeOptionsReply(M,
                            PageAnswer(TTreeOptionPage::Subtree, SubtreePagePreset(T, temp.path()),
                                       {{26, TinyPngBase64()}, {27, "true"}}),
                            temp.path());
    T.GetSubtreeAttrib(own, inner);
    EXPECT_FALSE(own.HasImage());
    // The preset is made after the picture was removed, so this answer asks for an export with no
    // picture in the cluster and none in the reply.
    const TPageReplyResult none = SubtreeOptionsReply(
        M, PageAnswer(TTreeOptionPage::Subtree, SubtreePagePreset(T, temp.path()), {{28, "true"}}),
        temp.path());
    EXPECT_TRUE(none.ExportPicture.isNull());
    EXPECT_EQ(none.Messages, QStringList{QStringLiteral(
                                 "This subtree has no picture to export. Choose a picture file "
                                 "first.")});
    Q_UNUSED(cleared);
}

TEST(TreeSubtreePage, BadAnswersLeaveTheClusterAsItWas)
{
    QTemporaryDir temp;
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    int ancestor = 0;
    // The call is made for its result alone; the ancestor is needed only because the function
    // writes to it.
    T.FocusOnNode(InnerNodeBelow(T, ancestor));
    const QString preset = SubtreePagePreset(T, temp.path());
    const QByteArray before = SessionOf(M);
    // A name that stands for no choice, a width below the smallest allowed and an error text from
    // the page itself. The same preset serves all three, as no answer may have changed the
    // cluster.
    for (const std::map<int, QString> &answer :
         {std::map<int, QString>{{6, "boSomewhere"}}, std::map<int, QString>{{8, "0"}},
          std::map<int, QString>{{0, "RENDER_PROCESS_ERROR x"}}}) {
        EXPECT_THROW(SubtreeOptionsReply(M, PageAnswer(TTreeOptionPage::Subtree, preset, answer),
                                         temp.path()),
                     EVexaError);
        EXPECT_EQ(SessionOf(M), before);
    }
}

TEST(TreeDisplayActions, AncestralStateModesInstallTheirProcedures)
{
    TTreeViewModel M;
    TakeParsimonyResult(M);
    TTreeBox &T = M.OriTree();
    ASSERT_TRUE(ApplyAncStateMode(M, QStringLiteral("all"), false));
    EXPECT_TRUE(T.isAncState());
    EXPECT_TRUE(T.StoredShowCharState());
    // The expected beginning has 23 characters, and left(23) cuts the caption to that length, so
    // the rest of the sentence is not fixed by this test.
    EXPECT_EQ(AncStateCaptionText(&T, QStringLiteral("all"), false).left(23),
              QStringLiteral("The set of states at ea"));
    // An empty mode turns the display of states off again and counts as a success, unlike a mode
    // that has no procedure.
    ASSERT_TRUE(ApplyAncStateMode(M, QString(), false));
    EXPECT_FALSE(T.StoredShowCharState());
    // A mode the result has no procedure for changes nothing.
    if (!M.AncStateMostProbProc)
        EXPECT_FALSE(ApplyAncStateMode(M, QStringLiteral("most"), false));
}

// ---- Navigation, calibration refusals and the outgroup
// ------------------------------------------------------

TEST(TreeEditTools, GoToNodeTextAndCalibrationRefusals)
{
    // Six taxa: 11 nodes.
    EXPECT_EQ(GoToNodePrompt(11), QStringLiteral("Node or Branch number [1-11]"));
    // An empty text ends the question quietly and a text that is no number asks again, while a
    // number outside 1 to 11 gets a message with the limit it broke. Blanks around a number are
    // ignored: " 7 " gives 7.
    const struct
    {
        const char *Text;
        int Node;
        bool AskAgain;
        const char *Message;
    } texts[] = {{"", 0, false, ""},
                 {"abc", 0, true, ""},
                 {"0", 0, false, "Node or branch must be a value >= 1"},
                 {"-3", 0, false, "Node or branch must be a value >= 1"},
                 {"12", 0, false, "Node or branch must be a value <= 11"},
                 {" 7 ", 7, false, ""},
                 {"11", 11, false, ""}};
    for (const auto &c : texts) {
        const TGoToNodeAnswer a = ReadGoToNodeText(QLatin1String(c.Text), 11);
        EXPECT_EQ(a.Node, c.Node) << c.Text;
        EXPECT_EQ(a.AskAgain, c.AskAgain) << c.Text;
        EXPECT_EQ(a.Message, QLatin1String(c.Message)) << c.Text;
    }

    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    const int taxonF = T.FindOTUByName(QStringLiteral("F"));
    const int taxonA = T.FindOTUByName(QStringLiteral("A"));
    // The parent of taxon A serves as the internal node that may take a calibration, as it is
    // neither a leaf nor part of the outgroup F.
    const int innerAB = T.Node[taxonA]->Anc->Index;
    T.SetIsOutgroupMember(taxonF, true);
    const char *internal =
        "Please select an internal node in the tree for adding calibration time constraints";
    const char *leaf = "Please select a leaf node in the tree for adding sample times";
    const char *outgroup = "Calibrations cannot be applied to outroup nodes";
    const struct
    {
        int Focus; // 0: nothing focused; -1: the root
        // Type 0 is a calibration time and needs an internal node; type 1 is a sample time and
        // needs a leaf. An outgroup node is refused even when its kind fits, as F shows for type
        // 1.
        int Type;
        const char *Message;
    } calibrations[] = {{0, 0, internal},      {taxonA, 0, internal}, {innerAB, 0, ""},
                        {0, 1, leaf},          {innerAB, 1, leaf},    {taxonA, 1, ""},
                        {taxonF, 1, outgroup}, {-1, 0, outgroup}};
    for (const auto &c : calibrations) {
        // Clearing first keeps the focus of the previous case out of the cases with 0, which test
        // what happens when nothing is focused.
        T.ClearFocus();
        if (c.Focus == -1)
            T.FocusOnRoot();
        else if (c.Focus > 0)
            T.FocusOnNode(c.Focus);
        EXPECT_EQ(AddCalibrationRefusal(T, c.Type), QLatin1String(c.Message))
            << c.Focus << " type " << c.Type;
    }

    EXPECT_EQ(RootingFinishedResult(TRootingAnswer::Yes), 1);
    EXPECT_EQ(RootingFinishedResult(TRootingAnswer::Cancel), 2);
    EXPECT_EQ(RootingFinishedResult(TRootingAnswer::No), 0) << "No keeps the rooting window open";
}

TEST(TreeEditTools, OutgroupNamesColoursAndCompression)
{
    TTreeViewModel M;
    ShowSix(M);
    TTreeBox &T = *M.Tree();
    // Marked as E, then D, while the names are expected as D, E: their order does not follow the
    // order of marking.
    for (const char *name : {"E", "D"})
        T.SetIsOutgroupMember(T.FindOTUByName(QLatin1String(name)), true);
    ASSERT_TRUE(RootByOutgroup(M));
    QStringList names;
    GetOutgroupNames(M, names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("D"), QStringLiteral("E")}));

    // After the rooting, the outgroup is one of the root's two clusters. Comparing the tips finds
    // which, so the colour checks do not depend on the side it is drawn on.
    const int side = TipsBelow(T.Root->Des1) == names ? T.Root->Des1->Index : T.Root->Des2->Index;
    MarkOutgroupSilver(M);
    TNodeAttrib a;
    T.GetSubtreeAttrib(a, side);
    EXPECT_EQ(a.LineColor(), 0xC0C0C0);
    UnmarkOutgroup(M);
    T.GetSubtreeAttrib(a, side);
    // Unmarking has to bring back black, 0, and not leave the silver set by the call before.
    EXPECT_EQ(a.LineColor(), 0);

    CompressOutgroup(M, true);
    const int top = T.GetOutgroupRootIndex();
    EXPECT_EQ(TipsBelow(T.Node[top]), names);
    // The call must report an attribute of the cluster's own. Without this, the values read below
    // could have come from elsewhere in the tree.
    ASSERT_TRUE(T.GetSubtreeAttrib(a, top));
    EXPECT_TRUE(a.Compressed);
    EXPECT_EQ(a.LineColor(), 0xC0C0C0);
    EXPECT_EQ(a.BracketLineColor(), 0xC0C0C0);
    EXPECT_EQ(a.Font.Color, 0xC0C0C0);
    // Compression recolours the cluster's font but keeps the family of the taxon font, so its
    // label still matches the other names.
    EXPECT_EQ(a.Font.Name, T.OTU_Font.Name);
}
