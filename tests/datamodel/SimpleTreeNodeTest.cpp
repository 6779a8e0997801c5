/*
 * Checks the node record of a simple tree, its optional list of patristic distances, and the
 * copying of a whole node array. Nodes are owned by the array through unique pointers, while the
 * links between them are raw pointers, so a copied array must have its links turned to the copies
 * at the same positions. Cherry builds a linked source and EmptyNodes supplies the unlinked
 * destination that CopySimpleTreeNodeArray fills. The copy test also pins down which fields are
 * left behind.
 */
#include "datamodel/SimpleTreeNode.h"
#include "datamodel/PatristicDist.h"
#include "foundation/ErrorMessages.h"

#include <gtest/gtest.h>

namespace {

// A root with two leaves, linked inside one array.
TSimpleTreeNodeArray Cherry()
{
    TSimpleTreeNodeArray nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(std::make_unique<TSimpleTreeNode>());
        nodes.back()->NodeIndex = i;
    }
    // The raw links point at the nodes themselves, not at the array's slots, so they stay valid
    // when the array grows or is returned by value.
    TSimpleTreeNode &root = *nodes[2];
    root.IsRoot = true;
    root.Des1 = nodes[0].get();
    root.Des2 = nodes[1].get();
    root.Depth = 1;
    for (int i = 0; i < 2; ++i) {
        nodes[size_t(i)]->Ancestor = &root;
        nodes[size_t(i)]->IsOtu = true;
        nodes[size_t(i)]->Depth = 2;
    }
    nodes[0]->SetName(QStringLiteral("Homo Sapiens_1"));
    nodes[0]->TaxonName = QStringLiteral("Homo sapiens");
    nodes[1]->SubtreeNames = {QStringLiteral("a"), QStringLiteral("b")};
    nodes[1]->Texts[6] = QStringLiteral("seventh");
    // Four different values show which of them a copy carries over; the copy test expects 4 at the
    // end and 0 in the first three places.
    nodes[1]->Values = {1, 2, 3, 4};
    nodes[1]->Visited = true;
    nodes[1]->Note = QStringLiteral("not copied");
    return nodes;
}

TSimpleTreeNodeArray EmptyNodes(size_t ACount)
{
    TSimpleTreeNodeArray nodes;
    for (size_t i = 0; i < ACount; ++i)
        nodes.push_back(std::make_unique<TSimpleTreeNode>());
    return nodes;
}

} // namespace

TEST(SimpleTreeNode, CreationAndNames)
{
    TSimpleTreeNode node;
    EXPECT_EQ(node.Depth, -1);
    EXPECT_EQ(node.NodeIndex, -1);
    EXPECT_EQ(node.PreorderIndex, -1);
    EXPECT_EQ(node.SpeciesPreorderIndex, -1);
    EXPECT_EQ(node.Ancestor, nullptr);
    node.SetName(QStringLiteral("Homo Sapiens_1"));
    EXPECT_EQ(node.Name(), QStringLiteral("homo sapiens_1"));
    // Ä lies outside A-Z, so it keeps its case while B and C are lowered.
    node.SetName(QStringLiteral("ÄBC"));
    EXPECT_EQ(node.Name(), QStringLiteral("Äbc")) << "only A-Z are folded";
}

TEST(SimpleTreeNode, PatristicDistanceList)
{
    TSimpleTreeNode node;
    EXPECT_FALSE(node.HasPatristicDistances());
    node.SetHasPatristicDistances(true);
    // The list exists as soon as the flag is set, yet HasPatristicDistances stays false until it
    // holds an entry.
    TPatristicDistances *list = node.PatristicDistances();
    node.SetHasPatristicDistances(true);
    EXPECT_EQ(node.PatristicDistances(), list) << "a second call keeps the one list";
    EXPECT_FALSE(node.HasPatristicDistances()) << "an empty list has no distances";
    auto d = std::make_unique<TPatristicDist>();
    EXPECT_EQ(d->Distance, -1.0);
    d->NodeA = 1;
    d->NodeB = 4;
    d->Name = QStringLiteral("a-b");
    d->Distance = 0.25;
    list->Add(std::move(d));
    list->Value = 2.5;
    list->Tag = 7;
    EXPECT_TRUE(node.HasPatristicDistances());
    TPatristicDistances copy;
    // The entry put in beforehand must go: with one entry here and one in the source, a count of 2
    // would mean that Assign appends.
    copy.Add(std::make_unique<TPatristicDist>());
    copy.Assign(*list);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->NodeB, 4);
    EXPECT_EQ(copy.Items(0)->Name, QStringLiteral("a-b"));
    EXPECT_EQ(copy.Value, 2.5);
    EXPECT_EQ(copy.Tag, 7);
    // Different addresses show that the entries are duplicated, so both lists can own and free
    // theirs.
    EXPECT_NE(copy.Items(0), list->Items(0));
    node.SetHasPatristicDistances(false);
    EXPECT_EQ(node.PatristicDistances(), nullptr);
}

TEST(SimpleTreeNode, CopiedArraysLinkIntoTheCopy)
{
    TSimpleTreeNodeArray source = Cherry();
    source[0]->SetHasPatristicDistances(true);
    source[0]->PatristicDistances()->Add(std::make_unique<TPatristicDist>());
    // The destination nodes have to exist before the call, since their number sets how many nodes
    // are copied.
    TSimpleTreeNodeArray dest = EmptyNodes(3);
    CopySimpleTreeNodeArray(source, dest);
    EXPECT_EQ(dest[2]->Des1, dest[0].get());
    EXPECT_EQ(dest[2]->Des2, dest[1].get());
    EXPECT_EQ(dest[0]->Ancestor, dest[2].get());
    EXPECT_EQ(dest[2]->Ancestor, nullptr);
    EXPECT_EQ(dest[0]->Des1, nullptr) << "a leaf's links stay as they were";
    EXPECT_EQ(dest[0]->Name(), QStringLiteral("homo sapiens_1"));
    EXPECT_EQ(dest[0]->TaxonName, QStringLiteral("Homo sapiens"));
    EXPECT_EQ(dest[0]->Depth, 2);
    EXPECT_TRUE(dest[2]->IsRoot);
    EXPECT_EQ(dest[1]->SubtreeNames, source[1]->SubtreeNames);
    EXPECT_EQ(dest[1]->Texts[6], QStringLiteral("seventh"));
    EXPECT_EQ(dest[1]->Values, (std::array<double, 4>{0, 0, 0, 4}));
    EXPECT_FALSE(dest[1]->Visited);
    EXPECT_TRUE(dest[1]->Note.isEmpty());
    EXPECT_TRUE(dest[0]->HasPatristicDistances());
    EXPECT_NE(dest[0]->PatristicDistances(), source[0]->PatristicDistances());
    EXPECT_FALSE(dest[1]->HasPatristicDistances());
    EXPECT_EQ(dest[1]->PatristicDistances(), nullptr);

    // Dest decides the count; a shorter source or a link outside is refused.
    TSimpleTreeNodeArray shorter = EmptyNodes(2);
    EXPECT_THROW(CopySimpleTreeNodeArray(source, shorter), EVexaError)
        << "the ancestor lies outside the copy";
    TSimpleTreeNodeArray longer = EmptyNodes(4);
    EXPECT_THROW(CopySimpleTreeNodeArray(source, longer), EVexaError);
}
