// The explorer's exports: Newick text read by DendroPy and ape
// (tests/data/treewindows/exports/check_exports.sh), the node table against
// ape's edge matrix (exports/make_reference.R), group names, the dated-tree
// titles, taxon pictures, and image files that cannot be written.
#include "FixedAnswers.h"
#include "RecordingMessageSink.h"
#include "ReferenceTable.h"
#include "SaveDialogDriver.h"
#include "TestFiles.h"
#include "TreeViewTestSupport.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/CalibrationData.h"
#include "foundation/ui/MessageDialogs.h"
#include "results/AnalysisSummary.h"
#include "treecontrol/TreeBox.h"
#include "treecontrol/ui/TreeControlView.h"
#include "treecontrol/ui/TreeImageOutput.h"
#include "treewindows/TreeEditTools.h"
#include "treewindows/TreeExports.h"
#include "treewindows/TreeOptionPages.h"
#include "treewindows/ui/FindDlg.h"
#include "treewindows/ui/ImageExportForm.h"
#include "treewindows/ui/NewickExportOptionsForm.h"
#include "treewindows/ui/TreeOptionsDialog.h"
#include "treewindows/ui/TreeViewForm.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <map>
#include <set>

using namespace twtest;

namespace {

// Trimming drops the newline that ends the file, so the text can be parsed as it is, doubled by
// plain concatenation, or compared with a single exported line.
QString Fixture(const char *AName)
{
    return ReadText(QStringLiteral("treewindows/exports/") + QLatin1String(AName)).trimmed();
}

// The folder the peer script reads the exports from, or a temporary one.
QString ExportFolder(QTemporaryDir &ATemporary)
{
    // The path returned for the temporary case belongs to ATemporary, whose folder is deleted with
    // it, so the caller must keep that object alive for as long as it writes there.
    const QString keep = qEnvironmentVariable("VEXA_KEEP_EXPORTS");
    return keep.isEmpty() ? ATemporary.path() : keep;
}

// Joins the lines with a newline and ends with one more, so {"x", "y"} becomes "x\ny\n". The
// ASSERT leaves just this helper when the file cannot be opened; the calling test runs on with the
// failure recorded.
void WriteExport(const QString &AFolder, const char *AName, const QStringList &ALines)
{
    QFile f(AFolder + QLatin1Char('/') + QLatin1String(AName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((ALines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

// Writes an export for the peers to read (check_exports.sh) or, in a test
// run, checks that it is still byte for byte the file they read.
void WriteOrCheckExport(const QString &AFolder, const QString &AName, const QStringList &ALines)
{
    // The file is written in both modes. In a plain test run it lands in the temporary folder, and
    // the comparison below uses the lines in memory rather than reading it back.
    WriteExport(AFolder, AName.toUtf8().constData(), ALines);
    if (qEnvironmentVariableIsSet("VEXA_KEEP_EXPORTS"))
        return;
    const QString checked = ReadText(QStringLiteral("treewindows/exports/") + AName);
    // The same joining and final newline as in WriteExport. A change to one without the other
    // would fail every comparison here.
    EXPECT_EQ(ALines.join(QLatin1Char('\n')) + QLatin1Char('\n'), checked);
}

// The page's answer when the user changes nothing, with some boxes changed.
QStringList NewickAnswer(TTreeViewModel &M, const std::map<int, QString> &AChanges = {})
{
    // Follows the route of the real page: the model says what it can offer, the preset script sets
    // the page's boxes, and the form's state is read back as a list of strings. AChanges is laid
    // over that list by position, so an entry {0, "false"} replaces the first answer.
    TNewickExportOptions available;
    M.GetNewickExportState(available);
    TOptionPageForm form;
    EXPECT_TRUE(form.Run(NewickExportPagePreset(available))) << form.LastError.toStdString();
    QStringList reply = FormReply(TTreeOptionPage::NewickExport, form);
    // Each key has to be a position the reply already has; indexing a QStringList does not grow
    // it.
    for (const auto &[i, v] : AChanges)
        reply[i] = v;
    return reply;
}

// Gives a clade one form whatever order its tips were listed in: "b,a" and "a,b" both become {a,
// b}. That makes the list usable as a map key.
QStringList SortedTips(const QString &AJoined)
{
    QStringList t = AJoined.split(QLatin1Char(','));
    t.sort();
    return t;
}

} // namespace

namespace {

// Taxa take the node numbers 1 to NoOfOTUs(), so 0 is free to mean that no taxon has the name.
// With duplicate names the lowest number is returned. The callers here pass the result on
// unchecked, so the names given to ScreenRootings must be in the tree.
int TaxonNamed(const TTreeBox &T, const QString &AName)
{
    for (int i = 1; i <= T.NoOfOTUs(); ++i)
        if (T.Node[i]->Name == AName)
            return i;
    return 0;
}

// The ways a user roots a tree on screen, and leaving it as it came: by the
// midpoint, with the Root tool on the branch of ABranchTaxon, on the
// outgroup AOutgroup.
struct TScreenRooting
{
    // More than a label: it becomes part of the export's file name, as in
    // "rerooted12_midpoint.nwk", and the tests compare it with "none". Renaming one means renaming
    // the checked file and the rows of the reference table too.
    QString Name;
    // Applied to a model that already shows its tree. An ASSERT that fails inside it returns from
    // the lambda alone, so the test goes on to its own checks.
    std::function<void(TTreeViewModel &)> Root;
};

// The lambdas hold copies of the taxon names because they are called after this function has
// returned and its arguments may be gone.
std::vector<TScreenRooting> ScreenRootings(const QString &ABranchTaxon,
                                           const QStringList &AOutgroup)
{
    return {
        {QStringLiteral("none"), [](TTreeViewModel &) {}},
        {QStringLiteral("midpoint"),
         [](TTreeViewModel &M) { ASSERT_TRUE(ToggleRootOnMidpoint(M)); }},
        {QStringLiteral("branch"),
         [ABranchTaxon](TTreeViewModel &M) {
             TTreeBox &T = M.OriTree();
             // The rooting call takes no branch argument; it works on the focused one, so the
             // focus has to be set first.
             T.FocusOnBranch(TaxonNamed(T, ABranchTaxon));
             TTreeToolState tools;
             RootOnFocusedBranch(M, tools);
         }},
        {QStringLiteral("outgroup"),
         [AOutgroup](TTreeViewModel &M) {
             TTreeBox &T = M.OriTree();
             // Membership is marked on the tree before RootByOutgroup, which is given nothing but
             // the model.
             for (const QString &taxon : AOutgroup)
                 T.SetIsOutgroupMember(TaxonNamed(T, taxon), true);
             ASSERT_TRUE(RootByOutgroup(M));
         }},
    };
}

} // namespace

// A tree rooted on screen, by the midpoint, on a branch or on the outgroup,
// is written with that root; a tree nobody rooted stays unrooted.
TEST(TreeExports, RootChosenOnScreenIsTheRootOfTheNewickText)
{
    for (const TScreenRooting &c :
         ScreenRootings(QStringLiteral("C"), {QStringLiteral("D"), QStringLiteral("E")})) {
        SCOPED_TRACE(c.Name.toStdString());
        // A new model for each rooting, because rooting changes the tree and the next case must
        // start from the tree as it was read.
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
        c.Root(M);
        const TTreeBox &T = M.OriTree();
        const bool chosen = c.Name != QLatin1String("none");
        TNewickExportOptions options;
        // Three ways to the text: one tree with options, one tree with the defaults, and the list
        // of trees. value(0) yields an empty string for an empty list, so a missing tree shows up
        // as a failed check rather than an out-of-range access.
        const QStringList texts{M.OriTree().GetNewickTree(options), M.OriTree().GetNewickTree(),
                                M.OriTree().GetAllNewickTrees(options).value(0)};
        for (const QString &text : texts) {
            SCOPED_TRACE(text.toStdString());
            // Each text is read into a second model, so the root is judged by what a reader gets
            // back and not by the characters written.
            TTreeViewModel back;
            back.DisplayTreeList(ListOf(text));
            const TTreeBox &B = back.OriTree();
            EXPECT_EQ(B.isRooted, chosen);
            if (!chosen)
                continue;
            // Reading may swap the two sides of the root, so both pairs of tip lists are sorted
            // before they are compared.
            QList<QStringList> shown{TipsBelow(T.Root->Des1), TipsBelow(T.Root->Des2)};
            QList<QStringList> read{TipsBelow(B.Root->Des1), TipsBelow(B.Root->Des2)};
            std::sort(shown.begin(), shown.end());
            std::sort(read.begin(), read.end());
            EXPECT_EQ(shown, read);
            // Sum and minimum together fix where the root sits on its branch without caring which
            // side comes first. Lengths 0.3 and 0.7 give 1.0 and 0.3 either way round, while a
            // root moved to 0.4 and 0.6 keeps the sum but changes the minimum.
            EXPECT_NEAR(T.Root->Des1->BranchLength + T.Root->Des2->BranchLength,
                        B.Root->Des1->BranchLength + B.Root->Des2->BranchLength, 1e-6);
            EXPECT_NEAR(std::min(T.Root->Des1->BranchLength, T.Root->Des2->BranchLength),
                        std::min(B.Root->Des1->BranchLength, B.Root->Des2->BranchLength), 1e-6);
        }
    }
}

TEST(TreeExports, NewickExportsReadByDendropyAndApe)
{
    // Declared in the test itself so that the folder outlives the whole loop of exports.
    QTemporaryDir temp;
    const QString folder = ExportFolder(temp);
    struct Case
    {
        // File is the export written and checked, Fixture the tree it is made from. "topology" in
        // the file name has a meaning further down, where the verdicts are matched by it.
        const char *File, *Fixture;
        bool Twice;
        // Passed to NewickAnswer, and so without effect in a case with Twice set, which does not
        // go through the page.
        std::map<int, QString> Changes;
    };
    const Case cases[] = {
        {"rooted12_lengths.nwk", "rooted12.nwk", false, {}},
        {"rooted12_topology.nwk", "rooted12.nwk", false, {{0, "false"}}},
        {"rooted30_lengths.nwk", "rooted30.nwk", false, {}},
        {"rooted30_all.nwk", "rooted30.nwk", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.File);
        TTreeViewModel M;
        const QString text = Fixture(c.Fixture);
        // Two copies of the text back to back are read as a list of two trees, which gives the
        // export of all trees something to list.
        M.DisplayTreeList(ListOf(c.Twice ? text + text : text));
        QStringList lines;
        if (c.Twice) {
            // The export of all trees takes its options straight from the model's state, whereas
            // the other cases go through the page's answer.
            TNewickExportOptions options;
            M.GetNewickExportState(options);
            lines = M.Tree()->GetAllNewickTrees(options);
            EXPECT_EQ(lines.size(), 2);
        } else {
            lines << NewickExportOptionsReply(M, NewickAnswer(M, c.Changes));
        }
        WriteOrCheckExport(folder, QLatin1String(c.File), lines);
    }
    // With the variable set the run just produces files for the peers to read, so their verdicts
    // are left for an ordinary test run.
    if (qEnvironmentVariableIsSet("VEXA_KEEP_EXPORTS"))
        return;
    // Both peers found every export to be the tree it came from.
    const std::vector<QStringList> verdicts =
        ReadReferenceTable(QStringLiteral("treewindows/exports/newick.ref"), 5);
    // The three single exports hold one tree each and rooted30_all.nwk holds two, which makes
    // five; each is read by two peers, hence ten rows.
    EXPECT_EQ(verdicts.size(), 10u) << "five trees, two peers";
    for (const QStringList &v : verdicts) {
        EXPECT_EQ(v[3], QStringLiteral("0")) << v.join(QLatin1Char(' ')).toStdString();
        EXPECT_NE(v[4], QStringLiteral("differ")) << v.join(QLatin1Char(' ')).toStdString();
        // Comparing the two conditions checks both directions: a topology export must have "none"
        // in this column, and an export with lengths must not.
        EXPECT_EQ(v[4] == QLatin1String("none"), v[1].contains(QLatin1String("topology")))
            << v[1].toStdString();
    }
}

// An unrooted tree rooted on screen (midpoint, a branch, the outgroup) and
// exported from the Newick page is read by ape, DendroPy and Biopython with
// the root the screen shows, the midpoint where phangorn puts it; a tree
// nobody rooted keeps its three-way base (check_exports.sh, newick_roots.ref).
TEST(TreeExports, NewickExportsOfRerootedTreesKeepTheRootForThePeers)
{
    QTemporaryDir temp;
    const QString folder = ExportFolder(temp);
    // The root's two branches as the screen shows them: taxa and length.
    std::map<QString, std::map<QString, double>> shown;
    // The outer key of the map above is the export's file name and the inner key the comma-joined
    // tips on one side of the root. Both have to match the reference table's spelling exactly,
    // since they are looked up as text later.
    for (const TScreenRooting &c :
         ScreenRootings(QStringLiteral("T09"), {QStringLiteral("T05"), QStringLiteral("T10")})) {
        const QString file = QStringLiteral("rerooted12_") + c.Name + QStringLiteral(".nwk");
        SCOPED_TRACE(file.toStdString());
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(Fixture("unrooted12.nwk")));
        // If the fixture came in rooted, the "none" case would show nothing and the others would
        // no longer start from an unrooted tree.
        ASSERT_FALSE(M.OriTree().isRooted);
        c.Root(M);
        const TTreeBox &T = M.OriTree();
        // Recorded after rooting and before the export, so the expected values come from the tree
        // on screen and not from the text under test. The "none" case is recorded too, but its
        // rows are skipped before any lookup.
        for (const TNode *child : {T.Root->Des1, T.Root->Des2})
            shown[file][TipsBelow(child).join(QLatin1Char(','))] = child->BranchLength;
        const QStringList lines{NewickExportOptionsReply(M, NewickAnswer(M))};
        WriteOrCheckExport(folder, file, lines);
    }
    if (qEnvironmentVariableIsSet("VEXA_KEEP_EXPORTS"))
        return;
    const std::vector<QStringList> rows =
        ReadReferenceTable(QStringLiteral("treewindows/exports/newick_roots.ref"), 6);
    // Four exports read by three peers make twelve rows, and phangorn's own midpoint adds the
    // thirteenth.
    EXPECT_EQ(rows.size(), 13u) << "four exports, three peers, and phangorn's midpoint";
    for (const QStringList &r : rows) {
        SCOPED_TRACE(r.join(QLatin1Char(' ')).toStdString());
        const bool none = r[1] == QLatin1String("rerooted12_none.nwk");
        // ape takes a two-way base for a root; DendroPy and Biopython leave
        // the rooting of Newick text without a rooting comment at their default.
        if (r[0] == QLatin1String("ape"))
            EXPECT_EQ(r[2], none ? QStringLiteral("unrooted") : QStringLiteral("rooted"));
        // The number of branches at the base: three for the tree nobody rooted, two once a root
        // was chosen.
        EXPECT_EQ(r[3], none ? QStringLiteral("3") : QStringLiteral("2"));
        if (none)
            continue;
        // phangorn's row is an independent midpoint rather than a reading of an export, so it is
        // compared with what the screen showed for the midpoint case.
        const QString file =
            r[0] == QLatin1String("phangorn") ? QStringLiteral("rerooted12_midpoint.nwk") : r[1];
        // A file name that was not recorded would create an empty entry here, and the count check
        // in the loop below would then fail for its clades.
        const std::map<QString, double> &want = shown[file];
        // Clades and lengths are two parallel lists parted by semicolons: the first length belongs
        // to the first clade. The commas inside a clade separate its tips.
        const QStringList clades = r[4].split(QLatin1Char(';'));
        const QStringList lengths = r[5].split(QLatin1Char(';'));
        ASSERT_EQ(clades.size(), 2);
        ASSERT_EQ(lengths.size(), 2);
        for (int i = 0; i < 2; ++i) {
            // Asserted before at(), which throws for a missing key. The clade is found by its
            // text, so it does not matter which side of the root the peer lists first.
            ASSERT_EQ(want.count(clades[i]), 1u) << clades[i].toStdString();
            EXPECT_NEAR(want.at(clades[i]), lengths[i].toDouble(), 1e-8) << clades[i].toStdString();
        }
    }
}

TEST(TreeExports, NewickPageOffersWhatTheTreeHas)
{
    // The preset is checked twice: as the script text that disables a line, and through the form
    // that has run it, which shows that the script has its effect on the elements.
    TTreeViewModel M;
    TakeDistanceResult(M, true);
    TNewickExportOptions available;
    M.GetNewickExportState(available);
    ASSERT_TRUE(available.BranchLengths);
    const QString preset = NewickExportPagePreset(available);
    EXPECT_TRUE(preset.contains(
        QStringLiteral("$(\"#newick_gene_duplications\").attr(\"disabled\", \"disabled\");")));
    EXPECT_FALSE(
        preset.contains(QStringLiteral("$(\"#newick_branch_lengths\").attr(\"disabled\"")));
    TOptionPageForm form;
    ASSERT_TRUE(form.Run(preset));
    EXPECT_FALSE(form.Element(QStringLiteral("newick_branch_lengths")).Disabled);
    EXPECT_TRUE(form.Element(QStringLiteral("newick_relative_times")).Disabled);
    EXPECT_TRUE(form.Element(QStringLiteral("newick_divergence_times")).Disabled);

    // The bootstrap tree has no lengths to offer; its bootstrap line takes "true".
    M.SetCurrentTree(&M.BootTree());
    // The same object is filled again while its BranchLengths is still true from the first tree,
    // so this also checks that the flag is cleared and not merely left unset.
    M.GetNewickExportState(available);
    EXPECT_FALSE(available.BranchLengths);
    const QString boot = NewickExportPagePreset(available);
    EXPECT_TRUE(boot.contains(
        QStringLiteral("$(\"#newick_branch_lengths\").attr(\"disabled\", \"disabled\");")));
    // The form is reused as well, so the branch length line goes from enabled to disabled on a
    // second run.
    ASSERT_TRUE(form.Run(boot));
    EXPECT_TRUE(form.Element(QStringLiteral("newick_branch_lengths")).Disabled);

    // Answers that are no answer are refused before anything is made.
    for (const QStringList &bad :
         {QStringList{QStringLiteral("true")}, QStringList(7, QStringLiteral("perhaps")),
          QStringList{QStringLiteral("RENDER_PROCESS_ERROR: gone")}})
        EXPECT_THROW(NewickExportOptionsReply(M, bad), EVexaError);
}

TEST(TreeExports, NodeTableAgreesWithApesEdgeMatrix)
{
    // Tree name, then sorted tips below an edge, then the edge's length. An edge is identified by
    // its tips because node numbers in ape and in the node table need not agree. Underscores are
    // turned into blanks so that the names match those the table prints.
    std::map<QString, std::map<QStringList, double>> ape;
    for (const QStringList &r :
         ReadReferenceTable(QStringLiteral("treewindows/exports/edges.ref"), 3))
        ape[r[0]][SortedTips(QString(r[1]).replace(QLatin1Char('_'), QLatin1Char(' ')))] =
            r[2].toDouble();
    ASSERT_EQ(ape.size(), 2u);
    for (auto &[name, edges] : ape) {
        SCOPED_TRACE(name.toStdString());
        TTreeViewModel M;
        M.DisplayTreeList(ListOf(Fixture((name + QStringLiteral(".nwk")).toLatin1().constData())));
        TTreeBox &T = *M.Tree();
        const QStringList lines = NodeTableLines(T);
        ASSERT_EQ(lines.first(),
                  QStringLiteral("AncId, Desc1, Desc2, Branch Length 1, Branch Length 2"));
        // A rooted tree with two branches at each interior node has one interior node fewer than
        // taxa, and the header makes up the difference: 12 taxa give 11 nodes and 12 lines.
        EXPECT_EQ(lines.size(), T.NoOfOTUs()) << "one line per interior node after the header";
        // Children come first, so every interior number is known when named.
        std::map<int, QStringList> tips;
        std::map<QStringList, double> ours;
        for (int i = 1; i < lines.size(); ++i) {
            // Five fields: the node's number, its two descendants, and then their two branch
            // lengths in the same order.
            const QStringList f = lines[i].split(QStringLiteral(", "));
            ASSERT_EQ(f.size(), 5) << lines[i].toStdString();
            QStringList all;
            // Descendant d has its length two fields further on, so field 1 goes with field 3 and
            // field 2 with field 4.
            for (int d : {1, 2}) {
                bool interior = false;
                // A field that reads as a whole number is taken for an interior node and anything
                // else for a taxon. A fixture with a taxon named by digits alone would be misread
                // here.
                const int n = f[d].trimmed().toInt(&interior);
                if (interior)
                    EXPECT_EQ(f[d].size(), 5) << "right-aligned in 5: " << f[d].toStdString();
                // at() throws if a node is named before its own line has been read, so the
                // children-first order is enforced here and not just assumed.
                const QStringList below = interior ? tips.at(n) : QStringList{f[d]};
                ours[SortedTips(below.join(QLatin1Char(',')))] = f[d + 2].toDouble();
                // Counts the digits after the decimal point: lengths are printed with ten of them.
                EXPECT_EQ(f[d + 2].section(QLatin1Char('.'), 1).size(), 10)
                    << f[d + 2].toStdString();
                all << below;
            }
            // Kept for the line further down that names this node as a descendant; there its tips
            // are merged into the parent's.
            tips[f[0].toInt()] = all;
        }
        // The root carries the highest node number, which equals the number of nodes: with two
        // taxa it is 3.
        EXPECT_EQ(lines.last().section(QStringLiteral(", "), 0, 0).toInt(), T.GetNoOfNodes())
            << "the root last";
        // Equal sizes, together with each of ape's clades being found below, mean the two sets of
        // edges are the same with nothing left over on either side.
        ASSERT_EQ(ours.size(), edges.size());
        // The tolerance grows with the length, as rounding to six significant digits does. For
        // 12.3456 the rounding error is at most 5e-5 and the tolerance about 6.2e-5; below 1 it
        // stays at 5e-6.
        for (const auto &[clade, length] : edges) {
            ASSERT_TRUE(ours.count(clade)) << clade.join(QLatin1Char(',')).toStdString();
            // Six significant digits.
            EXPECT_NEAR(ours[clade], length, 5e-6 * std::max(1.0, length))
                << clade.join(QLatin1Char(',')).toStdString();
        }
        // Making the table must leave the tree as it was, or a second export would differ.
        EXPECT_EQ(NodeTableLines(T), lines) << "the same table again";
    }
    // Two taxa: the root's line alone.
    TTreeViewModel two;
    two.DisplayTreeList(ListOf(QStringLiteral("(a:0.5,b:0.25);")));
    const QStringList lines = NodeTableLines(*two.Tree());
    ASSERT_EQ(lines.size(), 2);
    // The taxa hold numbers 1 and 2, so the root is 3. Its number is not padded in the first
    // field, unlike interior numbers in the descendant fields.
    EXPECT_EQ(lines[1], QStringLiteral("3, a, b, 0.5000000000, 0.2500000000"));
}

TEST(TreeExports, GroupNamesDatreeTitlesAndTaxonPictures)
{
    TTreeViewModel M;
    M.DisplayTreeList(ListOf(QLatin1String(SixTaxa)));
    TTreeBox &T = *M.Tree();
    EXPECT_TRUE(GroupNameLines(T).isEmpty());
    // The same group from the subtree attribute and the group file appears once.
    ImportGroupNameLines(T, {QStringLiteral("A=big cats"), QStringLiteral("B=big cats"),
                             QStringLiteral("F=outgroup")});
    // The blank in "big cats" comes out as an underscore, so the line differs from the one that
    // was imported.
    const QStringList groups = GroupNameLines(T);
    EXPECT_TRUE(groups.contains(QStringLiteral("A=big_cats")))
        << groups.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(groups.count(QStringLiteral("A=big_cats")), 1);
    // The group name "outgroup" does more than label the taxon: importing it also marks F as an
    // outgroup member.
    EXPECT_TRUE(T.GetIsOutgroupMember(T.FindOTUByName(QStringLiteral("F"))));
    // The whole session is compared as bytes, so a change anywhere in what it stores would be
    // noticed, not just one in the group names.
    const QByteArray before = SessionOf(M);
    ImportGroupNameLines(T, {});
    EXPECT_EQ(SessionOf(M), before) << "an empty file changes nothing";

    TAnalysisInfo info;
    QString title;
    // With no table and no data file the result is still one line, and the title is the bare
    // suffix because there is no base name to put before it.
    EXPECT_EQ(DatreeTableLines(info, QString(), title), QStringList{QStringLiteral("datafile=")});
    EXPECT_EQ(title, QStringLiteral("_datree.txt"));
    info.RelTimeTable = std::make_unique<QStringList>(
        QStringList{QStringLiteral("row 1"), QStringLiteral("row 2")});
    const QStringList once = DatreeTableLines(info, QStringLiteral("/data/run.vtsx"), title);
    // The datafile line drops the folder but keeps the extension, while the title drops both:
    // "/data/run.vtsx" gives "datafile=run.vtsx" and "run_datree.txt".
    EXPECT_EQ(once, (QStringList{QStringLiteral("datafile=run.vtsx"), QStringLiteral("row 1"),
                                 QStringLiteral("row 2")}));
    EXPECT_EQ(title, QStringLiteral("run_datree.txt"));
    // The rows must be copied out of the record and not taken from it, since the same record can
    // be exported again.
    EXPECT_EQ(DatreeTableLines(info, QStringLiteral("/data/run.vtsx"), title), once)
        << "exported twice, the same";
    // A user tree file takes precedence over the data file in the title. Only the last extension
    // is removed, so "user.tree.nwk" leaves "user.tree".
    info.UserTreeFile = QStringLiteral("/trees/user.tree.nwk");
    DatreeTableLines(info, QStringLiteral("/data/run.vtsx"), title);
    EXPECT_EQ(title, QStringLiteral("user.tree_datree.txt"));
    EXPECT_EQ(DatreeNexusTitle(QStringLiteral("/x/primates.vex")),
              QStringLiteral("primates_datree.nexus"));

    // Pictures: the bitmap wins over the JPEG, blanks are tried as underscores,
    // and a name never reaches outside the folder.
    QTemporaryDir dir;
    // The two pictures differ in size so that the loaded one can be told by its dimensions; JPEG
    // compression may alter colours.
    QImage red(4, 3, QImage::Format_RGB32), blue(5, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    blue.fill(Qt::blue);
    ASSERT_TRUE(red.save(dir.filePath(QStringLiteral("A.bmp")), "BMP"));
    ASSERT_TRUE(blue.save(dir.filePath(QStringLiteral("A.jpg")), "JPEG"));
    ASSERT_TRUE(blue.save(dir.filePath(QStringLiteral("Homo_sapiens.jpg")), "JPEG"));
    // The new name has a blank while the file on disk has an underscore, so the picture is found
    // only if the underscore form is tried.
    T.SetOTUName(T.FindOTUByName(QStringLiteral("B")), QStringLiteral("Homo sapiens"));
    // A and Homo sapiens have a picture each. A has two files but counts once, and taxa without a
    // file are passed over without an error.
    EXPECT_EQ(LoadTaxonPictures(T, dir.path()), 2);
    TNodeAttrib a;
    ASSERT_TRUE(T.GetSubtreeAttrib(a, T.FindOTUByName(QStringLiteral("A"))));
    EXPECT_EQ(a.Image.size(), QSize(4, 3));
    ASSERT_TRUE(T.GetSubtreeAttrib(a, T.FindOTUByName(QStringLiteral("Homo sapiens"))));
    EXPECT_EQ(a.Image.size(), QSize(5, 2));
    // Path separators of either kind and the parent folder's name give an empty path, not a
    // cleaned-up one.
    for (const char *name : {"../A", "sub/A", "..", "a\\b"})
        EXPECT_EQ(TaxonPicturePath(dir.path(), QLatin1String(name), QStringLiteral(".bmp")),
                  QString())
            << name;
    EXPECT_THROW(LoadTaxonPictures(T, dir.filePath(QStringLiteral("missing"))), EVexaError);
}

// ---- The window: dialogs, images that cannot be written
// --------------------------------------------------

namespace {

std::unique_ptr<TTreeViewForm> OpenWindow(const QString &ANewick)
{
    auto form = std::make_unique<TTreeViewForm>();
    // The unique_ptr owns the window. If closing also deleted it, the window would be destroyed
    // twice.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // A question on closing would wait for an answer that no test gives.
    form->AskToSaveOnClose = false;
    form->DisplayTreeList(ListOf(ANewick), QStringLiteral("exports"));
    form->resize(700, 560);
    // Lets the events already posted for the new window and its size be handled before a test uses
    // its view.
    QCoreApplication::processEvents();
    return form;
}

} // namespace

TEST(TreeExportDialogs, NewickOptionsImageFormAndFind)
{
    TNewickExportOptionsForm newick;
    TNewickExportOptions offered;
    // DivergenceTimes is left at its default, which the checks below expect to be off; the button
    // for it must then be disabled.
    offered.BranchLengths = false;
    offered.BootstrapVals = true;
    offered.RelativeTimes = true;
    newick.SetOptions(offered);
    // An option the tree cannot offer is both cleared and disabled, so it cannot be read back as
    // chosen.
    EXPECT_FALSE(newick.Box(0)->isChecked());
    EXPECT_FALSE(newick.Box(0)->isEnabled());
    EXPECT_TRUE(newick.Box(1)->isChecked());
    EXPECT_TRUE(newick.RelativeTimesButton()->isChecked());
    EXPECT_FALSE(newick.DivergenceTimesButton()->isEnabled());
    TNewickExportOptions chosen = newick.GetOptions();
    EXPECT_FALSE(chosen.BranchLengths);
    EXPECT_TRUE(chosen.BootstrapVals);
    EXPECT_TRUE(chosen.RelativeTimes);
    EXPECT_FALSE(chosen.DivergenceTimes);
    // The same form gets a second offer, so the relative times chosen a moment ago must not
    // survive it.
    offered.RelativeTimes = false;
    newick.SetOptions(offered);
    chosen = newick.GetOptions();
    EXPECT_FALSE(chosen.RelativeTimes || chosen.DivergenceTimes)
        << "no dated tree, no datree group";

    // Collects the messages that would otherwise appear in a box, so that their wording can be
    // compared.
    RecordingMessageSink sink;
    TImageExportForm image;
    EXPECT_GT(image.minimumWidth(), image.fontMetrics().horizontalAdvance(image.windowTitle()))
        << "the title fits the window";
    // Until a format has been chosen, asking for one is an error and not a silent default.
    EXPECT_THROW(image.GetImageFormat(), EVexaError);
    image.SetFileName(QStringLiteral("/tmp/tree"));
    image.ChooseFormat(iefPNG);
    EXPECT_EQ(image.GetFileName(), QStringLiteral("/tmp/tree.png"));
    // Choosing another format replaces the extension that the previous format had added, rather
    // than adding a second one.
    image.ChooseFormat(iefTIFF);
    EXPECT_EQ(image.GetFileName(), QStringLiteral("/tmp/tree.tif"));
    EXPECT_EQ(image.GetImageFormat(), iefTIFF);
    const struct
    {
        const char *Name, *Message;
    } refused[] = {
        {"/no/such/folder/tree.png", "The specified save location does not exist"},
        {"tree.png", "The specified save location does not exist"},
        // A blank name is not a missing place: the user is told what is missing.
        {"", "Please type a file name for the image, or choose one with Browse."},
        {"   ", "Please type a file name for the image, or choose one with Browse."},
    };
    for (const auto &c : refused) {
        image.SetFileName(QLatin1String(c.Name));
        image.ExportClick();
        // Rejected is also a dialog's starting result, so this shows merely that it was not
        // accepted; the message checked next shows why.
        EXPECT_EQ(image.result(), int(QDialog::Rejected)) << c.Name;
        ASSERT_FALSE(sink.shown.isEmpty());
        EXPECT_EQ(sink.shown.last(), QLatin1String(c.Message)) << c.Name;
    }
    QTemporaryDir dir;
    image.SetFileName(dir.filePath(QStringLiteral("tree.bmp")));
    image.ExportClick();
    EXPECT_EQ(image.result(), int(QDialog::Accepted));
    // The format is still TIFF here. A typed extension that belongs to another format is kept as
    // part of the name and .tif is added after it.
    EXPECT_EQ(image.GetFileName(), dir.filePath(QStringLiteral("tree.bmp.tif")));

    // Find: the same text in another case moves on, a new text starts over.
    auto form = OpenWindow(QStringLiteral("((Mus_a:1,Mus_b:1):1,(Rattus:1,Mus_c:1):1);"));
    form->ActionFindTaxaNameExecute();
    TFindDlg *find = form->FindDialog();
    ASSERT_TRUE(find);
    TTreeBox &T = *form->Model().Tree();
    find->Search(QStringLiteral("Mus"));
    // Each search reports its hit through the tree's focus, so the index is saved before the next
    // search moves it.
    const int first = T.FocusedIndex;
    find->Search(QStringLiteral("mus"));
    const int second = T.FocusedIndex;
    EXPECT_NE(first, second);
    find->Search(QStringLiteral("Mu"));
    EXPECT_EQ(T.FocusedIndex, first) << "a new text starts over";
    EXPECT_TRUE(T.GetOTUName(first).startsWith(QStringLiteral("Mus")));
    find->close();
}

// A typed name of a file that is there already replaces it only when the
// user says so; a new name asks nothing.
TEST(TreeExportDialogs, ImageExportsHelpButtonAndF1OpenItsTopic)
{
    std::vector<int> opened;
    // The handler writes to a local vector by reference, so it has to be taken out again before
    // the test ends.
    SetHelpContextHandler([&opened](int AContext) { opened.push_back(AContext); });
    TImageExportForm image;
    image.show();
    image.activateWindow();
    // Keyboard handling depends on the window being active, so the key is sent only after the
    // window system has made it so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&image));
    QTest::keyClick(&image, Qt::Key_F1);
    auto *buttons = image.findChild<QDialogButtonBox *>();
    ASSERT_NE(buttons, nullptr);
    QPushButton *help = buttons->button(QDialogButtonBox::Help);
    ASSERT_NE(help, nullptr);
    help->click();
    SetHelpContextHandler(nullptr);
    // Two entries, one from F1 and one from the button, each with the form's own topic.
    EXPECT_EQ(opened,
              (std::vector<int>{TImageExportForm::HelpContext, TImageExportForm::HelpContext}));
    EXPECT_TRUE(image.isVisible()) << "Help leaves the options open";
}

TEST(TreeExportDialogs, ImageExportAsksBeforeReplacingAFile)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(QStringLiteral("tree.png"));
    {
        // The inner scope closes the file, so its content is on disk before the dialog looks for
        // it.
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an earlier picture");
    }
    // "tree" gets .png before the check for an existing file, so it collides just as "tree.png"
    // does. "other" is set up with the answer No, yet is accepted, because with no such file the
    // question is not asked.
    const struct
    {
        const char *Typed;
        TQuestionAnswer Answer;
        int Asked;
        QDialog::DialogCode Result;
    } cases[] = {
        {"tree", TQuestionAnswer::No, 1, QDialog::Rejected},
        {"tree.png", TQuestionAnswer::Yes, 1, QDialog::Accepted},
        {"other", TQuestionAnswer::No, 0, QDialog::Accepted},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed);
        TFixedAnswers answers(c.Answer);
        TImageExportForm image;
        image.ChooseFormat(iefPNG);
        image.SetFileName(dir.filePath(QLatin1String(c.Typed)));
        image.ExportClick();
        EXPECT_EQ(answers.Asked.size(), c.Asked);
        EXPECT_EQ(image.result(), int(c.Result));
    }
}

TEST(TreeExportDialogs, ImagesThatCannotBeWrittenLoseNothing)
{
    RecordingMessageSink sink;
    auto form = OpenWindow(Fixture("rooted30.nwk"));
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("tree.png"));
    ASSERT_TRUE(form->SaveTreeImage(good, iefPNG));
    // Read inside a lambda so that the file is closed again before the later save to the same
    // path.
    const QByteArray written = [&] {
        QFile f(good);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_FALSE(written.isEmpty());

    // A folder that is not there.
    EXPECT_FALSE(form->SaveTreeImage(dir.filePath(QStringLiteral("missing/tree.png")), iefPNG));
    ASSERT_FALSE(sink.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing/tree.png"))));

    // A picture too large for a bitmap: the message says so, the earlier file
    // stays as it was, and PDF draws it without one.
    TTreeBox &T = *form->Model().Tree();
    T.SetPixelsPerOTU(2000);
    // The canvas size is worked out again with the new spacing, and that size is what the
    // following saves are measured by.
    form->RefreshCurrentTree();
    sink.shown.clear();
    EXPECT_FALSE(form->SaveTreeImage(good, iefPNG));
    // One message, not one for each step that notices the failure.
    ASSERT_EQ(sink.shown.size(), 1);
    const QSize canvas = form->CurrentView()->DrawState().Canvas;
    EXPECT_EQ(sink.shown[0], ImageTooLargeMessage(canvas));
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), written);
    EXPECT_TRUE(form->SaveTreeImage(dir.filePath(QStringLiteral("tree.pdf")), iefPDF));
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("tree.pdf"))).size(), 0);

    // Through Save as Image File: the size refuses a bitmap while the dialog
    // is still open, before anything is drawn, naming only what the dialog
    // offers instead; PDF then goes on.
    form->RunSideDialog = [&](QDialog &ADialog) {
        // The cast is unchecked. It holds because the only side dialog opened through this hook is
        // the one from ActionExportImageExecute at the end of the test.
        auto &image = static_cast<TImageExportForm &>(ADialog);
        image.SetFileName(dir.filePath(QStringLiteral("big")));
        sink.shown.clear();
        image.ExportClick();
        EXPECT_EQ(image.result(), int(QDialog::Rejected));
        EXPECT_EQ(sink.shown, QStringList{ImageTooLargeMessage(canvas)});
        EXPECT_TRUE(ImageTooLargeMessage(canvas).contains(QLatin1String("PDF")));
        EXPECT_FALSE(ImageTooLargeMessage(canvas).contains(QLatin1String("SVG")));
        // Both attempts use the same open dialog: the refusal leaves it usable, and a change of
        // format is enough for the second click to go through.
        image.ChooseFormat(iefPDF);
        image.ExportClick();
        return image.result();
    };
    form->ActionExportImageExecute();
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("big.pdf"))).size(), 0);
    // The refused attempt must leave no bitmap behind, not even an empty file.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("big.png"))));
}

TEST(TreeExportDialogs, ExportsGoToTheEditorOrAFileWrittenWhole)
{
    RecordingMessageSink sink;
    auto form = OpenWindow(Fixture("rooted12.nwk"));
    QStringList lines;
    QString title;
    QStringList saved; // the titles of the texts the save dialog was asked for
    form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
        lines = ALines;
        title = ATitle;
    };
    // Records the title last handed to the editor, so a save asked for before its text was opened
    // would be recorded under the wrong name.
    form->SaveOpenedText = [&] { saved << title; };
    form->Action(QStringLiteral("ActionExportTreeTabular"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Export Table"));
    // A header and the eleven interior nodes of a tree with twelve taxa.
    EXPECT_EQ(lines.size(), 12);
    EXPECT_TRUE(saved.isEmpty()) << "a table is looked at first";
    // The Newick page as the user leaves it: the text of the tree as checked by the peers.
    form->RunOptionsDialog = [](TTreeOptionsDialog &ADialog) {
        // Returns the dialog's reply as it stands, as if the user had accepted the page without
        // touching it.
        return std::optional<QStringList>(ADialog.Reply());
    };
    form->Action(QStringLiteral("ActionExportCurrentTree"))->trigger();
    EXPECT_EQ(title, QLatin1String(NewickExportTitle));
    EXPECT_EQ(lines, QStringList{Fixture("rooted12_lengths.nwk")});
    // All trees through the options form, answered with Export.
    form->RunSideDialog = [](QDialog &) { return int(TNewickExportOptionsForm::ResultExport); };
    // The expected text is the same as that of the export before, so without clearing it a call
    // that did nothing would pass.
    lines.clear();
    form->ActionExportAllTreesExecute();
    EXPECT_EQ(lines, QStringList{Fixture("rooted12_lengths.nwk")});
    // Each Newick export asks at once where to save it.
    EXPECT_EQ(saved, QStringList(2, QLatin1String(NewickExportTitle)));

    // Without an editor the lines go to a file; a folder that cannot be
    // written is reported and the earlier file stays.
    form->OpenStringsInTextEditor = nullptr;
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("table.txt"));
    form->AskSaveFileName = [&](const QString &) { return good; };
    form->ActionExportTreeTabularExecute();
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    f.close();
    EXPECT_TRUE(written.startsWith("AncId, Desc1, Desc2, Branch Length 1, Branch Length 2\n"));
    // From here on the save name points into a folder that does not exist, for the group names
    // export as well.
    form->AskSaveFileName = [&](const QString &) {
        return dir.filePath(QStringLiteral("missing/table.txt"));
    };
    sink.shown.clear();
    form->ActionExportTreeTabularExecute();
    EXPECT_EQ(sink.shown.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing/table.txt"))));
    sink.shown.clear();
    form->ActionExportGpNamesExecute();
    // With no groups the message is about the groups and not about the folder, so the export stops
    // before it tries to write.
    EXPECT_EQ(sink.shown, QStringList{QLatin1String(NoGroupsMessage)});
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), written);
}

TEST(TreeExports, CalibrationsExportTheSelectedOnes)
{
    auto form = OpenWindow(QStringLiteral("((Mus_a:1,Mus_b:1):1,(Rattus:1,Mus_c:1):1);"));
    QStringList lines;
    QString title;
    form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
        lines = ALines;
        title = ATitle;
    };
    // No calibrations: nothing opens.
    form->Action(QStringLiteral("ActionExportCurrentTreeCalibrations"))->trigger();
    // The hook sets the title whenever text is opened, so an empty one shows it was not called.
    EXPECT_TRUE(title.isEmpty());

    TCalibrations &calibrations = form->Model().EnsureCalibrations();
    const struct
    {
        const char *A, *B;
        double Min, Max;
        bool Selected;
    } rows[] = {{"Mus_a", "Mus_b", 5, 10, true},
                {"Rattus", "Mus_c", 7, 9, false},
                {"Mus_a", "Rattus", 20, 30, true}};
    QStringList expected;
    for (const auto &r : rows) {
        auto time = std::make_unique<TCalibrationTime>(false);
        time->TaxonA = QLatin1String(r.A);
        time->TaxonB = QLatin1String(r.B);
        time->MinTime = r.Min;
        time->MaxTime = r.Max;
        time->IsSelected = r.Selected;
        // The text is taken before the calibration is moved into the collection, after which the
        // pointer is empty.
        if (r.Selected)
            expected << time->GetCalibrationFileText();
        calibrations.Add(std::move(time));
    }
    form->Action(QStringLiteral("ActionExportCurrentTreeCalibrations"))->trigger();
    EXPECT_EQ(title, QStringLiteral("Calibrations Export"));
    EXPECT_EQ(lines, expected);
    ASSERT_EQ(lines.size(), 2);
    // The unselected middle row is left out and the order kept, so the third calibration, between
    // Mus_a and Rattus, is now the second line.
    EXPECT_TRUE(lines[1].contains(QLatin1String("Rattus")));
}

TEST(TreeExports, AnalysisSummaryOpensInTheEditorOrSaysThereIsNone)
{
    RecordingMessageSink sink;
    QStringList lines;
    QString title;
    const auto run = [&](bool AWithSummaries) {
        // Cleared first, so that a factory installed earlier in the run cannot give a summary to
        // the case that is meant to have none.
        const TAnalysisSummaryFactory previous = SetAnalysisSummaryFactory(nullptr);
        if (AWithSummaries)
            InstallAnalysisSummaries();
        auto record = DistanceRecord(false);
        // The factory is needed only while the record is being made. The previous one is put back
        // at once so that other tests are not affected.
        SetAnalysisSummaryFactory(previous);
        auto form = OpenWindow(QLatin1String(SixTaxa));
        form->Model().SetAnalysisInfo(std::move(record), true);
        form->OpenStringsInTextEditor = [&](const QStringList &ALines, const QString &ATitle) {
            lines = ALines;
            title = ATitle;
        };
        // Cleared after the window and the record are set up, so whatever is found later comes
        // from the action alone.
        lines.clear();
        title.clear();
        sink.shown.clear();
        form->ActionExportAnalysisSummaryExecute();
    };
    run(true);
    EXPECT_EQ(title, QStringLiteral("AnalysisSummary"));
    EXPECT_TRUE(lines.join(QString()).contains(QStringLiteral("[General Info]")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(sink.shown.isEmpty());
    // A record without a summary says so rather than doing nothing.
    run(false);
    EXPECT_TRUE(title.isEmpty());
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].contains(QStringLiteral("no analysis summary")))
        << sink.shown[0].toStdString();
}

// The tree explorer's saves write the name typed in its real dialogs by the
// rule of every save dialog: a name without the format's extension gets it,
// and the question asked names the file that is then replaced.
TEST(TreeExportDialogs, SavesWriteTheTypedNameByTheOneRule)
{
    auto form = OpenWindow(QStringLiteral("((a:1,b:2):1,c:3);"));
    form->OpenStringsInTextEditor = nullptr;
    QTemporaryDir dir;
    struct Case
    {
        const char *Dialog;
        const char *Typed;
        const char *Written;
    };
    // A leading dot starts a name and not an extension, so ".hidden" still gets .vtsx. For Newick
    // both .nwk and .tre count as the format's own, and "n2.tre" stays as typed.
    const Case cases[] = {
        {"session", "n1.txt", "n1.txt.vtsx"}, {"session", ".hidden", ".hidden.vtsx"},
        {"Newick", "n1.txt", "n1.txt.nwk"},   {"Newick", "n2.tre", "n2.tre"},
        {"image", "n1.txt", "n1.txt.png"},    {"image", "n3.png", "n3.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Dialog) + " " + c.Typed);
        const QString typed = dir.filePath(QLatin1String(c.Typed));
        const QString written = dir.filePath(QLatin1String(c.Written));
        // The typed name and the written one both exist: only the one
        // written is asked about and replaced.
        WriteFileBytes(typed, "typed");
        // When the typed name already has a fitting extension the two paths are one file, and a
        // second write would overwrite the content just put there.
        if (written != typed)
            WriteFileBytes(written, "old");
        TFixedAnswers answers(TQuestionAnswer::Yes);
        // Set up before the action runs, since the save dialog it has to answer opens during that
        // call.
        TSaveDialogDriver driver({typed});
        const QString dialog = QLatin1String(c.Dialog);
        if (dialog == QLatin1String("session")) {
            EXPECT_TRUE(form->ActionSaveSessionExecute());
        } else if (dialog == QLatin1String("Newick")) {
            form->OpenNewickExport({QStringLiteral("((a:1,b:2):1,c:3);")});
        } else {
            // The image form settles the name and asks the question but writes no file; the window
            // does that with the name the form returns.
            TImageExportForm image;
            image.ChooseFormat(iefPNG);
            image.SetFileName(typed);
            image.ExportClick();
            EXPECT_EQ(image.GetFileName(), written);
            ASSERT_TRUE(form->SaveTreeImage(image.GetFileName(), iefPNG));
        }
        // The question may come from the program or from the save dialog's own box. Adding both
        // lists and expecting one entry also rules out being asked twice.
        const QStringList asked = answers.Asked + driver.Boxes;
        ASSERT_EQ(asked.size(), 1) << asked.join(QLatin1Char('\n')).toStdString();
        // The second wording names no file, so in that case the file contents checked below have
        // to show which one was replaced.
        EXPECT_TRUE(asked[0].contains(QLatin1String(c.Written)) ||
                    asked[0] == QLatin1String("The file exists. Overwrite?"))
            << asked[0].toStdString();
        EXPECT_NE(ReadFileBytes(written), QByteArray("old"));
        if (written != typed)
            EXPECT_EQ(ReadFileBytes(typed), QByteArray("typed"));
    }
}

// Save as Image File offers the format and file of the image exported last
// in the run, from whichever tree explorer.
TEST(TreeExportDialogs, SaveAsImageFileOffersTheLastFormatAndFile)
{
    // The last export is shared by all windows of the run, so it is cleared here and again at the
    // end; otherwise the outcome would depend on which tests ran before.
    TTreeViewForm::ForgetLastImageExport();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tree.tif"));
    QList<std::pair<int, QString>> offered;
    const auto answer = [&](QDialog &ADialog) {
        auto &image = static_cast<TImageExportForm &>(ADialog);
        // What the dialog offers is noted before the answer changes the format and the name.
        offered.append({image.GetImageFormat(), image.GetFileName()});
        image.ChooseFormat(iefTIFF);
        image.SetFileName(file);
        image.ExportClick();
        return image.result();
    };
    for (int i = 0; i < 2; ++i) {
        auto form = OpenWindow(QStringLiteral("((a:1,b:2):1,c:3);"));
        form->RunSideDialog = answer;
        // In the first round the file does not exist yet. In the second it does, and the Yes given
        // here lets the export replace it.
        TFixedAnswers answers(TQuestionAnswer::Yes);
        form->ActionExportImageExecute();
    }
    ASSERT_EQ(offered.size(), 2);
    // With nothing remembered the dialog starts at PNG with no file name. The second window, a new
    // one, then offers what the first one saved.
    EXPECT_EQ(offered[0], std::make_pair(int(iefPNG), QString()));
    EXPECT_EQ(offered[1], std::make_pair(int(iefTIFF), file));
    EXPECT_GT(QFileInfo(file).size(), 0);
    TTreeViewForm::ForgetLastImageExport();
}
