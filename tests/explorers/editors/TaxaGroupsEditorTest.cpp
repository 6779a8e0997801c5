/*
 * Exercises the taxa groups dialog on six fixed taxon records, with no user and no real text
 * editor window. The fixture fills the records from one table, builds the dialog over them and
 * catches exported text and display positions in its own members. The tests trigger actions or
 * call the dialog's methods, then compare views of the same state: the tree written as a string,
 * the list boxes and the records. Where a test walks a table of cases, one dialog serves the whole
 * table, so each row starts from what the row before it left and the order of rows matters.
 */
#include "datamodel/OtuInfo.h"
#include "explorers/editors/GroupFiles.h"
#include "explorers/editors/ui/TaxaGpsDlg.h"

#include "../../common/RecordingMessageSink.h"
#include "../../common/TestFiles.h"
#include "EditorTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One row of the sample data. SetUp copies row i into the record with index and Id i, so the tests
// can compare All.Otu(i) with Taxa[i] directly; reordering the rows also changes the expected
// trees and positions.
struct TTaxon
{
    // An empty group means an ungrouped taxon, whose node hangs directly under the root.
    const char *name, *group;
    bool used, outgroup;
};

// Six taxa: two apes, an ungrouped gorilla, two rodents (one unused) and a
// chicken in the outgroup.
const TTaxon Taxa[] = {
    {"Homo sapiens", "apes", true, false}, {"Pan", "apes", true, false},
    {"Gorilla", "", true, false},          {"Mus", "rodents", false, false},
    {"Rattus", "rodents", true, false},    {"Gallus", "outgroup", true, true},
};

// Gives each test fresh records and a fresh dialog, since GoogleTest builds a new fixture object
// for every test.
struct TTaxaFixture : ::testing::Test
{
    RecordingMessageSink Sink;
    // Tests put the replies into Answers.Answers before an action that asks, and read the
    // questions back from Asked.
    TScriptedAnswers Answers;
    TAllOtuInfo All;
    // Declared after All because the dialog is built on a pointer to it: members are destroyed in
    // reverse order, so the dialog goes first and the records outlive it.
    std::unique_ptr<TTaxaGpsDlg> Dlg;
    QStringList EditorTitles;
    QStringList EditorLines;
    // Maps a taxon's Id to the tree row last reported for it through SetDisplayPosition.
    std::map<int, int> Positions;

    void SetUp() override
    {
        All.SetNoOfOtus(int(std::size(Taxa)));
        for (int i = 0; i < int(std::size(Taxa)); ++i) {
            auto otu = std::make_unique<TOtuInfo>();
            otu->Id = i;
            otu->Name = QLatin1String(Taxa[i].name);
            otu->GroupName = QLatin1String(Taxa[i].group);
            otu->IsUsed = Taxa[i].used;
            otu->IsOutgroup = Taxa[i].outgroup;
            All.SetOtu(i, std::move(otu));
        }
        // Cleared after the records are filled, so that a later true value can come just from what
        // the test did. The import failure test relies on this when it expects the flag to be
        // still false.
        All.IsDirty = false;
        Dlg = std::make_unique<TTaxaGpsDlg>(&All);
        // Stands in for the text editor: the lines of the latest export replace the earlier ones,
        // while the titles pile up, so an empty EditorTitles proves that nothing was opened.
        Dlg->OpenStringsInTextEditor = [this](const QStringList &ALines, const QString &ATitle) {
            EditorLines = ALines;
            EditorTitles << ATitle;
        };
        Dlg->SetDisplayPosition = [this](int AId, int ARow) { Positions[AId] = ARow; };
        Dlg->Initialize();
    }
    TOtuInfo *Otu(const char *AName) const { return All.FindOtuInfo(QLatin1String(AName)); }
    // Gives null when no node bears the text, which the deletion test uses to see that a group is
    // gone.
    QTreeWidgetItem *Node(const char *AText) const { return Dlg->FindNode(QLatin1String(AText)); }
    // Reading the digits: a group is 0 with all its taxa used, 1 with some and 2 with none; a
    // taxon is 3 when used and 4 when not; the outgroup is 5 with all used and 7 with none.
    int Image(const char *AText) const { return TTaxaGpsDlg::ImageOf(Node(AText)); }
    // The tree as "text:image" in order, children in brackets.
    QString Tree() const
    {
        // A std::function rather than auto, because the lambda has to call itself by name for the
        // children. A node without children gets no brackets, so an empty group reads like a taxon
        // and differs just in its digit, as in "Gp 1:0".
        std::function<QString(QTreeWidgetItem *)> show = [&](QTreeWidgetItem *ANode) {
            QString text = ANode->text(0) + u':' + QString::number(TTaxaGpsDlg::ImageOf(ANode));
            if (ANode->childCount() > 0) {
                QStringList children;
                for (int i = 0; i < ANode->childCount(); ++i)
                    children << show(ANode->child(i));
                text += u'[' + children.join(u',') + u']';
            }
            return text;
        };
        return show(Dlg->Root());
    }
    QStringList ListTexts(QListWidget *AList) const
    {
        QStringList texts;
        for (int i = 0; i < AList->count(); ++i)
            texts << AList->item(i)->text();
        return texts;
    }
    // Clears the old selection first, so exactly the named taxa end up selected. A name that is
    // not in the list selects nothing and raises no failure here; the test would notice it by the
    // missing move.
    void SelectUngrouped(std::initializer_list<const char *> ANames)
    {
        Dlg->TaxaList->clearSelection();
        for (const char *name : ANames)
            for (QListWidgetItem *item :
                 Dlg->TaxaList->findItems(QLatin1String(name), Qt::MatchExactly))
                item->setSelected(true);
    }
    // Makes the node current, which is how the actions learn their group or taxon. A text without
    // a node passes null and leaves no current item.
    void Select(const char *AText) { Dlg->GroupTreeView->setCurrentItem(Node(AText)); }
};

} // namespace

TEST_F(TTaxaFixture, TheTreeShowsGroupsTaxaAndCheckStates)
{
    // Mus is unused and Rattus used, so rodents shows 1, and the root shows 1 for the same reason.
    // Groups stand in the order in which their first taxon occurs in the records, with the
    // ungrouped Gorilla between them.
    EXPECT_EQ(Tree(), QStringLiteral(
                          "All:1[apes:0[Homo sapiens:3,Pan:3],Gorilla:3,rodents:1[Mus:4,Rattus:3],"
                          "outgroup:5[Gallus:3]]"));
    EXPECT_EQ(ListTexts(Dlg->TaxaList), QStringList{QStringLiteral("Gorilla")});
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb), QStringList{QStringLiteral("Gallus")});
    // Taxa of other groups are not offered for the outgroup: apes and rodents are missing here,
    // and Gorilla is offered because it has no group.
    EXPECT_EQ(ListTexts(Dlg->AvailableOutgroupTaxaLb), QStringList{QStringLiteral("Gorilla")});
    // With true the unused taxa are left out. Mus disappears, and rodents turns from 1 to 0
    // because the one taxon still shown in it is used; the root stays at 1.
    Dlg->FillGroupTree(true);
    EXPECT_EQ(Tree(), QStringLiteral(
                          "All:1[apes:0[Homo "
                          "sapiens:3,Pan:3],Gorilla:3,rodents:0[Rattus:3],outgroup:5[Gallus:3]]"));
    Select("apes");
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("2 taxa in the group"));
    Select("outgroup");
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("1 taxon in the group"));
}

// Calls NodePressed with the node and an icon flag, so no mouse position has to be worked out. The
// rows run on one dialog: the press on Pan leaves apes at 1, and that 1 is still there two rows
// later until the root is pressed.
TEST_F(TTaxaFixture, ClickingTheCheckBoxesSetsWhichTaxaAreUsed)
{
    struct Case
    {
        const char *node;
        bool onIcon;
        const char *tree;
    };
    // The two presses on the root show both directions. The first finds a partial tree (1) and
    // checks everything, giving 0; the second finds it full and unchecks everything, giving 2 for
    // the groups and 7 for the outgroup.
    const Case cases[] = {
        // A press beside the icon changes nothing.
        {"Pan", false,
         "All:1[apes:0[Homo "
         "sapiens:3,Pan:3],Gorilla:3,rodents:1[Mus:4,Rattus:3],outgroup:5[Gallus:3]]"},
        {"Pan", true,
         "All:1[apes:1[Homo "
         "sapiens:3,Pan:4],Gorilla:3,rodents:1[Mus:4,Rattus:3],outgroup:5[Gallus:3]]"},
        // A partial group becomes fully checked.
        {"rodents", true,
         "All:1[apes:1[Homo "
         "sapiens:3,Pan:4],Gorilla:3,rodents:0[Mus:3,Rattus:3],outgroup:5[Gallus:3]]"},
        {"outgroup", true,
         "All:1[apes:1[Homo "
         "sapiens:3,Pan:4],Gorilla:3,rodents:0[Mus:3,Rattus:3],outgroup:7[Gallus:4]]"},
        {"All", true,
         "All:0[apes:0[Homo "
         "sapiens:3,Pan:3],Gorilla:3,rodents:0[Mus:3,Rattus:3],outgroup:5[Gallus:3]]"},
        {"All", true,
         "All:2[apes:2[Homo "
         "sapiens:4,Pan:4],Gorilla:4,rodents:2[Mus:4,Rattus:4],outgroup:7[Gallus:4]]"},
    };
    for (const Case &c : cases) {
        Dlg->NodePressed(Node(c.node), c.onIcon);
        EXPECT_EQ(Tree(), QLatin1String(c.tree)) << c.node;
        // The image and the record must agree after every press: IsUsed is true exactly when the
        // taxon's node shows the checked image.
        for (int i = 0; i < All.NoOfOtus(); ++i)
            EXPECT_EQ(All.Otu(i)->IsUsed, Image(Taxa[i].name) == TTaxaGpsDlg::TxChecked)
                << Taxa[i].name;
    }
    EXPECT_TRUE(All.IsDirty);
}

TEST_F(TTaxaFixture, NewGroupsAreNumberedUniquelyAndPlacedAfterTheSelection)
{
    Select("apes");
    // With a group selected, that group moves to the end of the root's children and the new one
    // follows it, so apes now stands after outgroup and just before Gp 1. The new group is empty
    // and shows 0.
    Dlg->Action(QStringLiteral("AddGroupAction"))->trigger();
    EXPECT_EQ(
        Tree(),
        QStringLiteral(
            "All:1[Gorilla:3,rodents:1[Mus:4,Rattus:3],outgroup:5[Gallus:3],apes:0[Homo sapiens:3,"
            "Pan:3],Gp 1:0]"));
    // A taxon already bears the next name.
    Otu("Gorilla")->Name = QStringLiteral("Gp 2");
    // The record and the node are changed by hand, without NodeEdited, so both places that hold
    // the name must be set here to agree.
    Node("Gorilla")->setText(0, QStringLiteral("Gp 2"));
    // This time a taxon inside a group is selected. Gp 1 is a group and Gp 2 a taxon, so the first
    // free number is 3: group and taxon names share one set of names.
    Select("Homo sapiens");
    Dlg->Action(QStringLiteral("AddGroupAction"))->trigger();
    EXPECT_NE(Node("Gp 3"), nullptr);
    EXPECT_EQ(Dlg->Root()->child(Dlg->Root()->childCount() - 1)->text(0), QStringLiteral("Gp 3"));
    // A group with no taxa counts as checked, since it has no unused taxon.
    EXPECT_EQ(Image("Gp 3"), TTaxaGpsDlg::GpChecked);
}

TEST_F(TTaxaFixture, TaxaMoveIntoAndOutOfGroupsAndTheOutgroup)
{
    // MoveLeft needs two selections: the taxa in the ungrouped list and the target in the tree.
    // With a group as the target, the taxon goes to the end of it, so Gorilla comes after Pan.
    SelectUngrouped({"Gorilla"});
    Select("apes");
    Dlg->Action(QStringLiteral("MoveLeftAction"))->trigger();
    EXPECT_EQ(Otu("Gorilla")->GroupName, QStringLiteral("apes"));
    EXPECT_EQ(Tree(), QStringLiteral(
                          "All:1[apes:0[Homo sapiens:3,Pan:3,Gorilla:3],rodents:1[Mus:4,Rattus:3],"
                          "outgroup:5[Gallus:3]]"));
    EXPECT_TRUE(Dlg->TaxaList->count() == 0);

    Select("Pan");
    Dlg->Action(QStringLiteral("MoveRightAction"))->trigger();
    EXPECT_TRUE(Otu("Pan")->GroupName.isEmpty());
    // After a taxon leaves its group, the next one in that group becomes current: apes held Homo
    // sapiens, Pan, Gorilla, so Gorilla follows Pan. The removed taxon is put at the end of the
    // root's children.
    EXPECT_EQ(Dlg->GroupTreeView->currentItem()->text(0), QStringLiteral("Gorilla"));
    EXPECT_EQ(Tree(),
              QStringLiteral("All:1[apes:0[Homo sapiens:3,Gorilla:3],rodents:1[Mus:4,Rattus:3],"
                             "outgroup:5[Gallus:3],Pan:3]"));

    // Into the outgroup before a taxon there, and out again.
    SelectUngrouped({"Pan"});
    Select("Gallus");
    Dlg->Action(QStringLiteral("MoveLeftAction"))->trigger();
    EXPECT_TRUE(Otu("Pan")->IsOutgroup);
    EXPECT_EQ(Otu("Pan")->GroupName, QStringLiteral("outgroup"));
    // With a taxon as the target, the moved one is placed before it, so the list reads Pan, Gallus
    // and not the order of the records.
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb),
              (QStringList{QStringLiteral("Pan"), QStringLiteral("Gallus")}));
    Select("Gallus");
    Dlg->Action(QStringLiteral("MoveRightAction"))->trigger();
    // The outgroup mark goes together with the group name, and the taxon returns to the available
    // list at once.
    EXPECT_FALSE(Otu("Gallus")->IsOutgroup);
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb), QStringList{QStringLiteral("Pan")});
    EXPECT_EQ(ListTexts(Dlg->AvailableOutgroupTaxaLb), QStringList{QStringLiteral("Gallus")});
}

TEST_F(TTaxaFixture, DeletingAndUngroupingReleaseTheTaxa)
{
    Select("apes");
    // Refusing must leave the group in place; the same action is then run again with Yes. The
    // replies are set anew before each run.
    Answers.Answers = {TQuestionAnswer::No};
    Dlg->Action(QStringLiteral("DeleteGroupAction"))->trigger();
    EXPECT_EQ(Answers.Asked, QStringList{QStringLiteral(
                                 "Group contains taxa, OK to Ungroup and then Delete group?")});
    EXPECT_NE(Node("apes"), nullptr);
    Answers.Answers = {TQuestionAnswer::Yes};
    Dlg->Action(QStringLiteral("DeleteGroupAction"))->trigger();
    EXPECT_EQ(Node("apes"), nullptr);
    // The released taxa go to the end of the root's children in their old order, Homo sapiens
    // before Pan, and keep their check states.
    EXPECT_EQ(Tree(), QStringLiteral("All:1[Gorilla:3,rodents:1[Mus:4,Rattus:3],outgroup:5[Gallus:"
                                     "3],Homo sapiens:3,Pan:3]"));
    EXPECT_TRUE(Otu("Pan")->GroupName.isEmpty());

    // Gorilla is a taxon without a group, so ungrouping has nothing to work on and shows a message
    // instead of asking a question.
    Select("Gorilla");
    Dlg->Action(QStringLiteral("UngroupAction"))->trigger();
    EXPECT_EQ(Sink.shown, QStringList{QStringLiteral(
                              "A group must be selected before performing this action")});
    Select("outgroup");
    Dlg->Action(QStringLiteral("UngroupAction"))->trigger();
    EXPECT_FALSE(Otu("Gallus")->IsOutgroup);
    EXPECT_TRUE(Otu("Gallus")->GroupName.isEmpty());
    // Ungrouping empties the group but keeps its node, unlike deletion.
    EXPECT_EQ(Node("outgroup")->childCount(), 0);
    // The four are Gorilla, Homo sapiens, Pan and Gallus; Mus and Rattus are still in rodents.
    EXPECT_EQ(ListTexts(Dlg->TaxaList).size(), 4);
}

TEST_F(TTaxaFixture, DropsFollowTheirTargets)
{
    using H = TTreeDropHit;
    struct Case
    {
        const char *dragged, *target;
        H hit;
        const char *tree;
    };
    // Each tree is the start of the next row. When Rattus is dropped beside outgroup, rodents
    // keeps just the unused Mus and turns from 1 to 2, and it stays 2 in the rows after that.
    const Case cases[] = {
        // A group on a taxon inside a group: nothing.
        {"rodents", "Pan", H::OnItem,
         "All:1[apes:0[Homo "
         "sapiens:3,Pan:3],Gorilla:3,rodents:1[Mus:4,Rattus:3],outgroup:5[Gallus:3]]"},
        // A group on a group lands right after it.
        {"apes", "rodents", H::OnItem,
         "All:1[Gorilla:3,rodents:1[Mus:4,Rattus:3],apes:0[Homo "
         "sapiens:3,Pan:3],outgroup:5[Gallus:3]]"},
        // A taxon on a group's label goes first into it.
        {"Gorilla", "apes", H::OnItem,
         "All:1[rodents:1[Mus:4,Rattus:3],apes:0[Gorilla:3,Homo "
         "sapiens:3,Pan:3],outgroup:5[Gallus:3]]"},
        // Right of a group's label: beside it, after it.
        {"Rattus", "outgroup", H::OnRight,
         "All:1[rodents:2[Mus:4],apes:0[Gorilla:3,Homo "
         "sapiens:3,Pan:3],outgroup:5[Gallus:3],Rattus:3]"},
        // A taxon on a taxon of another group lands after it.
        {"Pan", "Gallus", H::OnItem,
         "All:1[rodents:2[Mus:4],apes:0[Gorilla:3,Homo "
         "sapiens:3],outgroup:5[Gallus:3,Pan:3],Rattus:3]"},
        // On the root: first.
        {"Pan", "All", H::OnItem,
         "All:1[Pan:3,rodents:2[Mus:4],apes:0[Gorilla:3,Homo "
         "sapiens:3],outgroup:5[Gallus:3],Rattus:3]"},
        // Outside the tree: nothing moves.
        {"Rattus", "apes", H::Outside,
         "All:1[Pan:3,rodents:2[Mus:4],apes:0[Gorilla:3,Homo "
         "sapiens:3],outgroup:5[Gallus:3],Rattus:3]"},
    };
    for (const Case &c : cases) {
        Dlg->DropTreeNode(Node(c.dragged), Node(c.target), c.hit);
        EXPECT_EQ(Tree(), QLatin1String(c.tree)) << c.dragged << " on " << c.target;
        for (int i = 0; i < All.NoOfOtus(); ++i) {
            // The rule kept by every drop: a taxon's GroupName is the text of its parent node, or
            // empty directly under the root, and IsOutgroup is true exactly when that parent is
            // the outgroup.
            QTreeWidgetItem *parent = Node(Taxa[i].name)->parent();
            EXPECT_EQ(All.Otu(i)->GroupName, parent == Dlg->Root() ? QString() : parent->text(0))
                << Taxa[i].name;
            EXPECT_EQ(All.Otu(i)->IsOutgroup, parent->text(0) == QLatin1String("outgroup"))
                << Taxa[i].name;
        }
    }
    // Ungrouped taxa dropped from the list on a group join it.
    SelectUngrouped({"Rattus"});
    // Rattus has been ungrouped since the drop beside outgroup, so it can be selected in the list.
    // The drop takes the selected entries to the given group.
    Dlg->DropTaxaListOn(Node("rodents"));
    EXPECT_EQ(Otu("Rattus")->GroupName, QStringLiteral("rodents"));
}

TEST_F(TTaxaFixture, RenamingKeepsNamesUniqueAndCarriesThemIntoTheRecords)
{
    struct Case
    {
        const char *node, *typed, *nodeAfter, *message;
    };
    // A refused name leaves the old text in the node and shows one message. A group may not take a
    // taxon's name, as with apes and Gorilla, and underscores in an accepted name become blanks.
    const Case cases[] = {
        {"Pan", "  ", "Pan", "No name specified. Please give a unique name."},
        {"apes", "Gorilla", "apes", "Name : Gorilla is not unique. Please give a unique name."},
        {"Pan", "Pan troglodytes", "Pan troglodytes", nullptr},
        {"rodents", "mice_and_rats", "mice and rats", nullptr},
        // Differing only in case is another name.
        {"Gorilla", "gorilla", "gorilla", nullptr},
    };
    for (const Case &c : cases) {
        Sink.shown.clear();
        // The node is fetched before the edit and kept, because looking it up by the old name
        // would fail once the rename is accepted.
        QTreeWidgetItem *node = Node(c.node);
        Dlg->GroupTreeView->setCurrentItem(node);
        Dlg->EditNameActionExecute();
        Dlg->NodeEdited(node, QLatin1String(c.typed));
        EXPECT_EQ(node->text(0), QLatin1String(c.nodeAfter));
        EXPECT_EQ(Sink.shown, c.message ? QStringList{QLatin1String(c.message)} : QStringList())
            << c.typed;
    }
    // Renaming a taxon leaves its group alone, while renaming a group rewrites GroupName in the
    // records of its taxa.
    EXPECT_EQ(Otu("Pan troglodytes")->GroupName, QStringLiteral("apes"));
    EXPECT_EQ(Otu("Rattus")->GroupName, QStringLiteral("mice and rats"));
    EXPECT_NE(Otu("gorilla"), nullptr);
    // A group renamed to the outgroup in capitals is the outgroup.
    Dlg->NodeEdited(Node("outgroup"), QStringLiteral("birds"));
    // The outgroup is known by its name. Renamed to birds, the group loses the mark on its taxa
    // and shows the ordinary group image instead of the outgroup's.
    EXPECT_FALSE(Otu("Gallus")->IsOutgroup);
    EXPECT_EQ(Image("birds"), TTaxaGpsDlg::GpChecked);
    Dlg->NodeEdited(Node("apes"), QStringLiteral("OUTGROUP"));
    EXPECT_EQ(Image("OUTGROUP"), TTaxaGpsDlg::OgChecked);
    EXPECT_TRUE(Otu("Homo sapiens")->IsOutgroup);
}

TEST_F(TTaxaFixture, GroupFilesAreWrittenAndReadBack)
{
    Dlg->Action(QStringLiteral("ExportGroupsAction"))->trigger();
    EXPECT_EQ(EditorTitles, QStringList{QStringLiteral("group names.grp")});
    // One line per grouped taxon in record order, with blanks written as underscores. Gorilla has
    // no group and gets no line; Mus is unused but is still exported.
    const QStringList exported{QStringLiteral("Homo_sapiens=apes"), QStringLiteral("Pan=apes"),
                               QStringLiteral("Mus=rodents"), QStringLiteral("Rattus=rodents"),
                               QStringLiteral("Gallus=outgroup")};
    EXPECT_EQ(EditorLines, exported);

    // Read back into the same taxa with every group removed.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("groups.grp"));
    WriteFileBytes(file, (EditorLines.join(u'\n') + u'\n').toUtf8());
    // The records are emptied directly, which the tree does not see by itself; FillGroupTree then
    // rebuilds it from them, so the import starts from a tree without groups.
    for (int i = 0; i < All.NoOfOtus(); ++i) {
        All.Otu(i)->GroupName.clear();
        All.Otu(i)->IsOutgroup = false;
    }
    Dlg->FillGroupTree(false);
    Dlg->ImportGroupsFromFile(file);
    for (int i = 0; i < All.NoOfOtus(); ++i) {
        EXPECT_EQ(All.Otu(i)->GroupName, QLatin1String(Taxa[i].group)) << Taxa[i].name;
        // The file holds no outgroup flag: the mark comes back through the group name alone.
        EXPECT_EQ(All.Otu(i)->IsOutgroup, Taxa[i].outgroup) << Taxa[i].name;
    }
    EXPECT_EQ(Node("Homo sapiens")->parent()->text(0), QStringLiteral("apes"));
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb), QStringList{QStringLiteral("Gallus")});
    EXPECT_TRUE(Sink.shown.isEmpty());
}

TEST_F(TTaxaFixture, GroupFileImportRules)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("groups.txt"));
    // Names of taxa and groups are matched without regard to case, and an underscore counts as a
    // blank. "PAN=Great_Apes" therefore finds Pan and joins the node "great apes"; the later line
    // "Pan=lesser" has no effect.
    WriteFileBytes(file, "Homo sapiens = great apes\n"
                         "\n"
                         "PAN=Great_Apes\n"
                         "gorilla=GREAT APES\n"
                         "Pan=lesser\n"
                         "Rattus=\n"
                         "Gallus=birds\n"
                         "Felis=cats\n"
                         "Canis=dogs\n"
                         "no equals sign\n");
    Dlg->ImportGroupsFromFile(file);
    // Blanks around "=" change nothing; the first spelling names the node;
    // a taxon named twice keeps its first line's group.
    EXPECT_EQ(Otu("Homo sapiens")->GroupName, QStringLiteral("great apes"));
    // Each record keeps the spelling of its own line, although the three taxa share one node.
    EXPECT_EQ(Otu("Pan")->GroupName, QStringLiteral("Great Apes"));
    EXPECT_EQ(Otu("Gorilla")->GroupName, QStringLiteral("GREAT APES"));
    QTreeWidgetItem *group = Node("great apes");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->childCount(), 3);
    // Nothing after "=" ungroups; leaving the outgroup by file clears the mark.
    EXPECT_TRUE(Otu("Rattus")->GroupName.isEmpty());
    EXPECT_EQ(Otu("Gallus")->GroupName, QStringLiteral("birds"));
    EXPECT_FALSE(Otu("Gallus")->IsOutgroup);
    // Taxa not named keep their groups; names of no taxon are reported.
    EXPECT_EQ(Otu("Mus")->GroupName, QStringLiteral("rodents"));
    // One message covers all unknown names. The empty line and the line without "=" are not
    // counted, so the number is 2 for Felis and Canis.
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_EQ(
        Sink.shown[0],
        QStringLiteral("2 names in the group file match no taxon of the data and were skipped: "
                       "Felis, Canis"));
    EXPECT_TRUE(All.IsDirty);
}

TEST_F(TTaxaFixture, AGroupFileThatCannotBeReadChangesNothing)
{
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("groups.grp"));
    // The length 8 is given because the literal contains a zero byte. Without it the array would
    // end there and hold the valid line "Pan=x".
    WriteFileBytes(binary, QByteArray("Pan=x\0\x01\x02", 8));
    const QString before = Tree();
    // Two ways to fail, a file with binary content and a file that does not exist, must behave
    // alike: one message naming the file, and no change to tree, records or dirty flag.
    for (const QString &file : {binary, dir.filePath(QStringLiteral("missing.grp"))}) {
        Sink.shown.clear();
        Dlg->ImportGroupsFromFile(file);
        ASSERT_EQ(Sink.shown.size(), 1) << file.toStdString();
        EXPECT_TRUE(Sink.shown[0].contains(QFileInfo(file).fileName()))
            << Sink.shown[0].toStdString();
        EXPECT_EQ(Tree(), before);
        EXPECT_EQ(Otu("Pan")->GroupName, QStringLiteral("apes"));
        EXPECT_FALSE(All.IsDirty);
    }
    // Export with no grouped taxon says so and opens nothing.
    for (int i = 0; i < All.NoOfOtus(); ++i)
        All.Otu(i)->GroupName.clear();
    Sink.shown.clear();
    // The tree has not been refilled and still shows its groups, so the message proves that export
    // reads GroupName from the records.
    Dlg->ExportGroupsActionExecute();
    EXPECT_EQ(Sink.shown, QStringList{QStringLiteral(
                              "There are no groups containing least one taxa to export")});
    EXPECT_TRUE(EditorTitles.isEmpty());
}

TEST_F(TTaxaFixture, TheOutgroupSheetChoosesTheOutgroupAndSavingStoresTheOrder)
{
    Dlg->IsOutgroupChoice = true;
    Dlg->ShowOutgroupTaxaSheet();
    // Gorilla is the one available taxon, hence row 0. It is added behind Gallus, so row 0 of the
    // outgroup list below is still Gallus.
    Dlg->AvailableOutgroupTaxaLb->setCurrentRow(0);
    Dlg->AddTaxaToOutgroupBtnClick();
    EXPECT_TRUE(Otu("Gorilla")->IsOutgroup);
    EXPECT_EQ(Node("Gorilla")->parent()->text(0), QStringLiteral("outgroup"));
    Dlg->TaxaInOutgroupLb->setCurrentRow(0);
    Dlg->RemoveTaxaFromOutgroupBtnClick();
    EXPECT_FALSE(Otu("Gallus")->IsOutgroup);
    EXPECT_TRUE(Otu("Gallus")->GroupName.isEmpty());
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb), QStringList{QStringLiteral("Gorilla")});
    Dlg->show();
    // By the time the form has closed, every taxon's row has been reported. Group nodes take rows
    // too: apes is 1, Homo sapiens 2, Pan 3, rodents 4, Mus 5, Rattus 6, outgroup 7, Gorilla 8 and
    // Gallus 9.
    Dlg->Action(QStringLiteral("CloseFormAction"))->trigger();
    EXPECT_EQ(Dlg->result(), int(QDialog::Accepted));
    EXPECT_FALSE(Dlg->isVisible());
    EXPECT_EQ(Otu("Gorilla")->GroupName, QStringLiteral("outgroup"));
    // Display positions are the rows of the tree, the root being 0.
    EXPECT_EQ(Positions, (std::map<int, int>{{0, 2}, {1, 3}, {3, 5}, {4, 6}, {5, 9}, {2, 8}}));
}

TEST_F(TTaxaFixture, TheCountAndTheOutgroupFollowChangesMadeElsewhere)
{
    // Taxa joining the group shown change the count under the tree at once.
    Select("outgroup");
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("1 taxon in the group"));
    Dlg->ShowOutgroupTaxaSheet();
    Dlg->AvailableOutgroupTaxaLb->setCurrentRow(0); // Gorilla
    Dlg->AddTaxaToOutgroupBtnClick();
    // Without the outgroup still being current, the count checked next would belong to another
    // node and prove nothing.
    ASSERT_EQ(Dlg->GroupTreeView->currentItem(), Node("outgroup"));
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("2 taxa in the group"));
    Dlg->TaxaInOutgroupLb->setCurrentRow(0);
    Dlg->RemoveTaxaFromOutgroupBtnClick();
    Select("outgroup");
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("1 taxon in the group"));

    // An analysis's outgroup dialog rewrites the records (as the divergence-time
    // wizard does): the editor shows the new outgroup on both sheets when it opens.
    for (const char *name : {"Homo sapiens", "Pan", "Gorilla"}) {
        // Flag and group name are written together, because the dialog keeps them in step. Nothing
        // tells the dialog about the change; showing it is what brings tree, lists and count up to
        // date.
        Otu(name)->IsOutgroup = true;
        Otu(name)->GroupName = QStringLiteral("outgroup");
    }
    Otu("Gallus")->IsOutgroup = false;
    Otu("Gallus")->GroupName.clear();
    Dlg->ShowTaxaGroupsTab();
    Dlg->show();
    EXPECT_EQ(Node("Homo sapiens")->parent(), Node("outgroup"));
    EXPECT_EQ(Node("Gallus")->parent(), Dlg->Root());
    EXPECT_EQ(Node("outgroup")->childCount(), 3);
    Select("outgroup");
    EXPECT_EQ(Dlg->NoOfGpTaxaPanel->text(), QStringLiteral("3 taxa in the group"));
    // The list now follows the order of the records, although Gorilla was in the outgroup before
    // the other two.
    EXPECT_EQ(ListTexts(Dlg->TaxaInOutgroupLb),
              (QStringList{QStringLiteral("Homo sapiens"), QStringLiteral("Pan"),
                           QStringLiteral("Gorilla")}));
    EXPECT_EQ(ListTexts(Dlg->AvailableOutgroupTaxaLb), QStringList{QStringLiteral("Gallus")});
    EXPECT_EQ(ListTexts(Dlg->TaxaList), QStringList{QStringLiteral("Gallus")});
    Dlg->hide();
}
