#pragma once

#include "datamodel/SimpleTreeNode.h"
#include "treesearch/TreeSearchThread.h"

class TTreeData;
class TTreeList;

// Marks every internal node of a gene tree as a gene duplication or a
// speciation. Without a species tree a node is a duplication when a species
// occurs below both of its children; with one, each node maps to the
// smallest species clade holding all of its species, and a node that maps
// where one of its children maps is a duplication. An unrooted gene tree is
// rooted on every internal branch in turn and the rootings with the fewest
// duplications come back as trees in ResultTreeList.
//
// Species names compare ignoring letter case (node names are stored folded).
// An error ends the search with Done false and ErrorMessage set; a stop ends
// it as cancelled, and a stopped unrooted search builds no trees.
class TGeneDuplicationThread : public TTreeSearchThread
{
    Q_OBJECT
public:
    explicit TGeneDuplicationThread(bool AIsInference, QObject *AParent = nullptr);
    ~TGeneDuplicationThread() override;

    // Links the 2n - 1 nodes of ANodes (taxa first, the root last) as the
    // tree ATree, naming each taxon node by ANames.
    static void LinkNodes(const TTreeData &ATree, const QStringList &ANames,
                          TSimpleTreeNodeArray &ANodes);
    // Re-roots a linked node array on the branch above ANode; the old root
    // node becomes the new one. Returns the root.
    static TSimpleTreeNode *ChangeRootSimple(TSimpleTreeNode *ARoot, TSimpleTreeNode *ANode);

    // Set before SetTrees.
    int NoOfGeneTaxa = 0;
    bool GeneTreeRooted = false;
    bool UseSpeciesTree = false;
    const bool IsInference;
    // A rooted result handed back to the window that asked, by the terminator.
    std::function<void(TSimpleTreeNodeArray &)> OnRootedResult;

    // Takes the gene nodes (linked, named by species, when the gene tree is
    // rooted; otherwise linked here from the first tree of AGeneTreeList and
    // its species names), the species nodes (linked; may be empty) and both
    // lists (the species list may be null).
    void SetTrees(TSimpleTreeNodeArray AGeneNodes, TSimpleTreeNodeArray ASpeciesNodes,
                  std::unique_ptr<TTreeList> AGeneTreeList,
                  std::unique_ptr<TTreeList> ASpeciesTreeList);

    // After the end.
    bool Done() const { return FDone.load(); }
    QString ErrorMessage() const { return FErrorMessage; }
    // The message the terminator shows when Done is false after an error.
    QString ErrorText() const;
    TTreeList *ResultTreeList() const { return FResultTreeList.get(); }
    TSimpleTreeNodeArray &GeneNodes() { return FGeneNodes; }

    bool OnProgress(int APercent) override;

protected:
    void Search() override;
    bool DoOnProgress() override;

private:
    void MarkDuplications(TSimpleTreeNode *ARoot);
    void PrepareSpeciesTree();
    void Reconcile(TSimpleTreeNode *ARoot);
    TSimpleTreeNode *MapToSpecies(TSimpleTreeNode *ANode) const;
    void SearchAllRootingsFor(bool AWithSpeciesTree);
    void WriteFlags(TTreeData &ATree, const TSimpleTreeNodeArray &ANodes) const;
    // Every 500 ms: false once stopped, else reports the traversal share.
    bool TraversalCheck(int AVisited, int AOffset);

    TSimpleTreeNodeArray FGeneNodes;
    TSimpleTreeNode *FGeneRoot = nullptr;
    TSimpleTreeNodeArray FSpeciesNodes;
    TSimpleTreeNode *FSpeciesRoot = nullptr;
    int FNoOfSpecies = 0;
    std::unique_ptr<TTreeList> FSpeciesTreeList;
    std::unique_ptr<TTreeList> FResultTreeList;
    std::atomic<bool> FDone{false};
    QString FErrorMessage;
    bool FSearchAllRootings = false;
    double FLastCheck = 0.0;
};
