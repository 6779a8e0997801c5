// The tree editor's edits against peers: subtree moves against DendroPy's
// prune and regraft, removed taxa against ape's drop.tip (both made by
// tests/data/treeinput/make_references.sh), undo against the input, and the
// editor's own rules.
#include "TreeControlTestSupport.h"

#include "treecontrol/TreeEditBox.h"

#include <QFile>
#include <functional>

using namespace tctest;

namespace {

// Runs edits on a tree editor and compares the resulting clades with reference trees or with the
// state before the edit. Load parses Newick text and hands tree, names and mapped names to the
// box; a test then focuses a branch, edits, checks, and often calls Undo to see the earlier tree,
// names and focus return. Trees are compared as sorted lists of clades, so the order of children
// does not matter, but the place of the root does. Nodes are looked up by their taxa, since an
// edit may renumber the records.
QString InputPath(const QString &AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/treeinput/") + AName;
}

// Uses EXPECT because an ASSERT can only leave a function that returns nothing. If the file cannot
// be opened, the text is empty and the failure is already recorded.
QString BaseTree()
{
    QFile file(InputPath(QStringLiteral("base.nwk")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll()).trimmed();
}

// A failed ASSERT here ends only this helper, not the test that called it. The mapped list has one
// entry per taxon in the order of the names: "d_" plus the name, or an empty entry when no mapping
// is wanted.
void Load(TTreeEditBox &ABox, const QString &ANewick, bool AWithMapped = false)
{
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(ANewick, nullptr, false))
        << list.NewickImportError().toStdString();
    QStringList mapped;
    for (const QString &name : list.OTUNames)
        mapped << (AWithMapped ? QStringLiteral("d_") + name : QString());
    ASSERT_TRUE(ABox.SetTreeData(*list.Items(0), list.OTUNames, mapped, list.isRooted));
}

// The rooted clades of a Newick text, read into a plain control.
QStringList CladesOf(const QString &ANewick)
{
    // Expected trees pass through the same loading as the box under test, so both sides of a
    // comparison are rooted and sorted in the same way.
    TTreeEditBox box;
    Load(box, ANewick);
    return Clades(box);
}

// The node whose taxa are exactly the listed ones.
int NodeOfClade(const TTreeEditBox &ABox, const QString &ATaxa)
{
    QStringList taxa = ATaxa.split(QLatin1Char(','));
    // TipsBelow returns sorted names, so the wanted list is sorted too. A single name finds the
    // taxon's own node.
    taxa.sort();
    for (int i = 1; i <= ABox.GetNoOfNodes(); ++i)
        if (TipsBelow(ABox.Node[i]) == taxa)
            return i;
    // Records start at 1, so 0 can stand for "not found"; check it before using the result as an
    // index.
    return 0;
}

} // namespace

TEST(TreeEditBox, MoveNodeMatchesDendropyPruneAndRegraftAndUndoRestoresTheInput)
{
    const auto cases = ReadReferenceTable(QStringLiteral("treeinput/spr_cases.txt"), 3);
    const auto expected = ReadReferenceTable(QStringLiteral("treeinput/spr.ref"), 2);
    ASSERT_EQ(cases.size(), expected.size());
    const QStringList original = CladesOf(BaseTree());
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(cases[c][0].toStdString());
        // The two tables are matched by row, so a shifted line must stop the test before a move is
        // compared with the wrong tree.
        ASSERT_EQ(cases[c][0], expected[c][0]);
        TTreeEditBox box;
        Load(box, BaseTree());
        const int moved = NodeOfClade(box, cases[c][1]);
        const int target = NodeOfClade(box, cases[c][2]);
        ASSERT_GT(moved, 0);
        ASSERT_GT(target, 0);
        // The focus is set before the move because the undo is expected to bring it back. The
        // clade is noted as text, since the index of the moved node may change.
        box.FocusOnBranch(moved);
        const QString movedClade = Clade(box.Node[moved]);
        ASSERT_TRUE(box.IsAllowedTarget(target));
        ASSERT_TRUE(box.MoveNode(moved, target));
        EXPECT_EQ(Clades(box), CladesOf(expected[c][1]));
        // The root is kept in the last record, whoever became the root.
        EXPECT_EQ(box.Root, box.Node[box.GetNoOfNodes()]);
        EXPECT_EQ(box.EditKind, TTreeEditBox::ekMoved);
        box.Undo();
        EXPECT_EQ(Clades(box), original);
        // One move leaves exactly one step to undo.
        EXPECT_FALSE(box.CanUndo());
        // The moved branch is focused again after the undo.
        EXPECT_TRUE(box.BranchFocused);
        EXPECT_EQ(Clade(box.Node[box.FocusedIndex]), movedClade);
    }
}

TEST(TreeEditBox, MoveNodeRefusesPlacesWhereTheSubtreeCannotGo)
{
    struct TCase
    {
        const char *Moved, *Target;
    } cases[] = {
        {"A", "B"},         // its sibling
        {"A", "A,B"},       // its parent
        {"A,B,C", "A,B"},   // inside itself
        {"A,B,C", "A,B,C"}, // itself
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::string(c.Moved) + " onto " + c.Target);
        TTreeEditBox box;
        Load(box, BaseTree());
        const QStringList before = Clades(box);
        const int moved = NodeOfClade(box, QLatin1String(c.Moved));
        const int target = NodeOfClade(box, QLatin1String(c.Target));
        // IsAllowedTarget receives only the target, so the subtree to be moved has to be given by
        // the focus. MoveNode gets both.
        box.FocusOnBranch(moved);
        EXPECT_FALSE(box.IsAllowedTarget(target));
        EXPECT_FALSE(box.MoveNode(moved, target));
        EXPECT_EQ(Clades(box), before);
        // A refused move must leave no undo step behind, or Undo would offer to take back
        // something that never happened.
        EXPECT_FALSE(box.CanUndo());
    }
    TTreeEditBox box;
    Load(box, BaseTree());
    // The root has no branch to cut, so it cannot be moved anywhere.
    EXPECT_FALSE(box.MoveNode(box.Root->Index, 1));
}

TEST(TreeEditBox, RemoveOTUMatchesApeDropTipAndUndoBringsTheTaxonBack)
{
    const auto expected = ReadReferenceTable(QStringLiteral("treeinput/drop.ref"), 2);
    ASSERT_EQ(expected.size(), 3u);
    for (const QStringList &row : expected) {
        SCOPED_TRACE(row[0].toStdString());
        TTreeEditBox box;
        Load(box, BaseTree(), true);
        const QStringList before = Clades(box);
        const int t = box.FindOTUByName(row[0]);
        ASSERT_GT(t, 0);
        box.FocusOnBranch(t);
        box.RemoveOTU(t);
        EXPECT_EQ(box.NoOfOTUs(), 7);
        EXPECT_EQ(Clades(box), CladesOf(row[1]));
        // The two name lists lose the same entry.
        EXPECT_FALSE(box.TreeNames().contains(row[0]));
        EXPECT_FALSE(box.MappedNames().contains(QStringLiteral("d_") + row[0]));
        // Removing a taxon shifts the indexes of those after it. The "d_" prefix shows that each
        // remaining mapped name moved along with its own taxon.
        for (int i = 1; i <= box.NoOfOTUs(); ++i)
            EXPECT_EQ(box.Node[i]->MappedName, QStringLiteral("d_") + box.Node[i]->Name);
        box.Undo();
        EXPECT_EQ(box.NoOfOTUs(), 8);
        EXPECT_EQ(Clades(box), before);
        EXPECT_EQ(box.FindOTUByName(row[0]) > 0, true);
        EXPECT_EQ(box.GetMappedName(box.FindOTUByName(row[0])), QStringLiteral("d_") + row[0]);
        EXPECT_TRUE(box.BranchFocused);
        // The undo gives the taxon back its old index, not just a place in the tree, so the focus
        // can return to the same number.
        EXPECT_EQ(box.FocusedIndex, t);
    }
}

TEST(TreeEditBox, EditsThatChangeTheTaxaDropBranchLengthsAndTwoTaxaStay)
{
    TTreeEditBox box;
    Load(box, QStringLiteral("((A:0.1,B:0.2):0.05,(C:0.3,D:0.4):0.05);"));
    ASSERT_TRUE(box.GetIsBranchLength());
    // The new taxon has no measured length, and the lengths of the whole tree are given up rather
    // than one being made up. The name goes to the end of the list, with an empty mapped name to
    // keep both lists equally long.
    box.AddOTU(box.FindOTUByName(QStringLiteral("C")), QStringLiteral("E"));
    EXPECT_EQ(box.NoOfOTUs(), 5);
    EXPECT_FALSE(box.GetIsBranchLength());
    EXPECT_EQ(box.TreeNames().last(), QStringLiteral("E"));
    EXPECT_EQ(box.MappedNames().last(), QString());
    // The new taxon sits beside C.
    EXPECT_TRUE(Clades(box).contains(QStringLiteral("C,E")));
    box.Undo();
    EXPECT_EQ(box.NoOfOTUs(), 4);

    TTreeEditBox pair;
    Load(pair, QStringLiteral("(A,B);"));
    // Removing one of two taxa would leave a single one, which InitTree refuses. The call changes
    // nothing and records no edit.
    pair.RemoveOTU(1);
    EXPECT_EQ(pair.NoOfOTUs(), 2);
    EXPECT_EQ(pair.EditKind, TTreeEditBox::ekNone);
}

TEST(TreeEditBox, RootMovesOnlyWhereItMayAndUndoAlwaysRestores)
{
    // Read with a three-way root, the tree counts as unrooted.
    const QString unrooted = QStringLiteral("(((A,B),C),(D,E),((F,G),H));");
    TTreeEditBox box;
    Load(box, unrooted);
    ASSERT_FALSE(box.isRooted);
    box.EditEnabled = true;
    const QStringList before = Clades(box);
    // The root focused: nothing moves, yet the edit can be undone.
    box.FocusOnRoot();
    box.MoveRoot();
    EXPECT_EQ(box.EditKind, TTreeEditBox::ekRootMoved);
    EXPECT_EQ(Clades(box), before);
    box.Undo();
    EXPECT_EQ(Clades(box), before);
    // Rooting on taxon C's branch makes C the root's second cluster.
    const int c = box.FindOTUByName(QStringLiteral("C"));
    box.FocusOnBranch(c);
    box.MoveRoot();
    // Clades alone would not show on which side C ended up, so the root's second child is checked
    // directly.
    EXPECT_EQ(box.Root->Des2, box.Node[c]);
    EXPECT_NE(Clades(box), before);
    box.Undo();
    EXPECT_EQ(Clades(box), before);
    // A tree marked rooted keeps its root.
    TTreeEditBox rooted;
    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(unrooted, nullptr, false));
    // The same text is loaded, but the last argument marks it as rooted, overriding what the
    // import found. That is the only difference from the first box.
    ASSERT_TRUE(rooted.SetTreeData(*list.Items(0), list.OTUNames, {}, true));
    rooted.EditEnabled = true;
    rooted.FocusOnBranch(rooted.FindOTUByName(QStringLiteral("C")));
    rooted.MoveRoot();
    EXPECT_EQ(Clades(rooted), before);
    // The edit is recorded even though the root stayed where it was, just as when the root itself
    // was focused.
    EXPECT_EQ(rooted.EditKind, TTreeEditBox::ekRootMoved);
}

TEST(TreeEditBox, MappedNamesAreFoundWithLetterCaseAndNewickUsesEitherSet)
{
    TTreeEditBox box;
    Load(box, QStringLiteral("((A,B),C);"));
    box.SetMappedName(1, QStringLiteral("Homo"), false);
    // Mapped names are found by the taxon's index, counted from 1, and a miss gives -1.
    EXPECT_EQ(box.IndexOfMappedName(QStringLiteral("Homo")), 1);
    EXPECT_EQ(box.IndexOfMappedName(QStringLiteral("homo")), -1);
    // Mapping is no topology edit.
    EXPECT_FALSE(box.CanUndo());
    box.SetMappedName(2, QStringLiteral("Pan"), true);
    box.SetMappedName(3, QStringLiteral("Gorilla"), true);
    // Both Newick forms are read back in and compared as clades. The second check shows that
    // mapping left the taxa's own names as they were.
    EXPECT_EQ(CladesOf(box.GetNewickTreeWithMappedNames()),
              QStringList({"Gorilla,Homo,Pan", "Homo,Pan"}));
    EXPECT_EQ(CladesOf(box.GetNewickTree()), QStringList({"A,B", "A,B,C"}));
}

TEST(TreeEditBox, ATaxonRenamedOnItsLabelKeepsTheNewNameInNewickEditsAndUndo)
{
    // The name editor writes the typed name on the node, as the window does.
    auto rename = [](TTreeEditBox &ABox, const QString &AOld, const QString &ANew) {
        // The old name must exist: FindOTUByName gives -1 for an unknown one, and the result is
        // used as an index at once.
        ABox.Node[ABox.FindOTUByName(AOld)]->Name = ANew;
        // Writing to the node leaves the box's own name list behind; this flag tells the box that
        // the names on the nodes are newer.
        ABox.NamesAreChanged = true;
    };
    TTreeEditBox box;
    Load(box, QStringLiteral("((A,B),(C,D));"));
    box.EditEnabled = true;
    rename(box, QStringLiteral("D"), QStringLiteral("Mus_musculus"));
    EXPECT_EQ(CladesOf(box.GetNewickTree()),
              QStringList({"A,B", "A,B,C,Mus_musculus", "C,Mus_musculus"}));
    EXPECT_TRUE(box.TreeNames().contains(QStringLiteral("Mus_musculus")));
    // Edits rebuild the tree from the names, and undo puts names back.
    const struct
    {
        const char *edit;
        std::function<void(TTreeEditBox &)> run;
    } edits[] = {
        {"add",
         [](TTreeEditBox &B) {
             B.AddOTU(B.FindOTUByName(QStringLiteral("A")), QStringLiteral("E"));
         }},
        {"remove", [](TTreeEditBox &B) { B.RemoveOTU(B.FindOTUByName(QStringLiteral("A"))); }},
        {"flip",
         [](TTreeEditBox &B) {
             // FlipCluster works on the focused node, so the root is focused to flip the whole
             // tree.
             B.FocusOnNode(B.Root->Index);
             B.FlipCluster();
         }},
    };
    for (const auto &edit : edits) {
        SCOPED_TRACE(edit.edit);
        // Each edit gets a fresh box, so its single undo leads back to the renamed tree and not to
        // the result of another edit.
        TTreeEditBox edited;
        Load(edited, QStringLiteral("((A,B),(C,D));"));
        edited.EditEnabled = true;
        rename(edited, QStringLiteral("D"), QStringLiteral("Mus_musculus"));
        edit.run(edited);
        EXPECT_GT(edited.FindOTUByName(QStringLiteral("Mus_musculus")), 0);
        EXPECT_TRUE(edited.GetNewickTree().contains(QStringLiteral("Mus_musculus")));
        // Undo returns to the state just before the edit, when the taxon was already renamed.
        // Finding "D" again would mean that the names as loaded had been restored instead.
        edited.Undo();
        EXPECT_GT(edited.FindOTUByName(QStringLiteral("Mus_musculus")), 0);
        EXPECT_EQ(edited.FindOTUByName(QStringLiteral("D")), -1);
    }
}
