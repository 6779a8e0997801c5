#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class TPatristicDistances;

// A plain node of a linked tree kept in a node array; the links point into
// the same array and only observe.
class TSimpleTreeNode
{
public:
    TSimpleTreeNode();
    ~TSimpleTreeNode();
    TSimpleTreeNode(const TSimpleTreeNode &) = delete;
    TSimpleTreeNode &operator=(const TSimpleTreeNode &) = delete;

    const QString &Name() const { return FName; }
    // Stores the text with A-Z turned into a-z; nothing else changes.
    void SetName(const QString &AText);

    bool HasPatristicDistances() const;
    void SetHasPatristicDistances(bool AValue);
    TPatristicDistances *PatristicDistances() const { return FPatristicDistances.get(); }

    int Depth = -1;
    TSimpleTreeNode *Ancestor = nullptr;
    TSimpleTreeNode *Des1 = nullptr;
    TSimpleTreeNode *Des2 = nullptr;
    int NodeIndex = -1;
    int PreorderIndex = -1;
    bool IsDuplication = false;
    bool IsSpeciation = false;
    bool IsOtu = false;
    // A mark for the walks of the code that uses node arrays; never copied.
    bool Visited = false;
    bool IsRoot = false;
    QString TaxonName;
    // Free text of the users of node arrays; never copied.
    QString Note;
    // Names collected below the node, kept sorted.
    QStringList SubtreeNames;
    int SpeciesPreorderIndex = -1;
    std::array<QString, 7> Texts;
    // Free values of the users; only the last is copied.
    std::array<double, 4> Values{0.0, 0.0, 0.0, 0.0};
    // Values of the tree adapters: the branch above the node, the node's
    // data coverage, the outgroup or cluster mark, the removal mark, and the
    // taxon's sequence while coverage is counted. Never copied.
    double BranchLength = 0.0;
    double BranchSE = 0.0;
    double DataCoverage = 0.0;
    double RemovalMark = 0.0;
    bool Mark = false;
    QByteArray Sequence;

private:
    QString FName;
    std::unique_ptr<TPatristicDistances> FPatristicDistances;
};

using TSimpleTreeNodeArray = std::vector<std::unique_ptr<TSimpleTreeNode>>;
using TSimpleTreeNodeArrayArray = std::vector<TSimpleTreeNodeArray>;

// Copies every node of ASource into the node of ADest at the same index
// (ADest decides the count), relinking ancestors and children into ADest.
void CopySimpleTreeNodeArray(const TSimpleTreeNodeArray &ASource, TSimpleTreeNodeArray &ADest);
