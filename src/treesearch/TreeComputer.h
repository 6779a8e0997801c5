#pragma once

#include "foundation/VexaMatrix.h"

#include <QString>
#include <functional>
#include <memory>

class TTreeData;
class TTreeList;
class TOLSTree;

// Progress and stop callback of an engine running inside a thread: a status
// text and a progress count; a true answer asks the engine to stop.
using TTreeProgress = std::function<bool(const QString &AStatus, int AProgress)>;

// Builds one tree from a distance matrix inside the calling thread.
class TTreeComputer
{
public:
    virtual ~TTreeComputer() = default;

    // Unset: silent and unstoppable. A stop ends ComputeTree with
    // EVexaStopped and leaves no partial tree behind as a result.
    TTreeProgress OnProgress;

    virtual int GetMaxProgress() const = 0;
    virtual void ComputeTree() = 0;

protected:
    bool Progress(const QString &AStatus, int AProgress) const
    {
        return OnProgress && OnProgress(AStatus, AProgress);
    }
};

// A computer writing into a tree (not owned) from an n x n matrix (not
// owned) that must be symmetric; its lower triangle is working space and is
// restored from the upper one.
class TCustomTreeComputer : public TTreeComputer
{
public:
    TCustomTreeComputer(TTreeData *ATree, TDoubleMatrix *AD) : Tree(ATree), D(AD) {}

    TTreeData *Tree;
    TDoubleMatrix *D;

protected:
    int NoOfOTUs() const;
    // n(n - 1): the joining computers' progress scale.
    int JoinProgressScale() const;
};

class TUPGMATreeComputer : public TCustomTreeComputer
{
public:
    using TCustomTreeComputer::TCustomTreeComputer;
    int GetMaxProgress() const override { return JoinProgressScale(); }
    void ComputeTree() override;
};

class TNJTreeComputer : public TCustomTreeComputer
{
public:
    using TCustomTreeComputer::TCustomTreeComputer;
    int GetMaxProgress() const override { return JoinProgressScale(); }
    void ComputeTree() override;
};

// Minimum-evolution search on least-squares branch lengths, keeping up to
// SearchLevel near-best trees in TreeList sorted by length (Value).
class TMETreeComputer : public TCustomTreeComputer
{
public:
    // ATreeList (not owned) holds the start tree as its first tree.
    TMETreeComputer(TTreeList *ATreeList, TDoubleMatrix *AD);
    ~TMETreeComputer() override;

    TTreeList *TreeList;
    int SearchLevel = 1;
    bool IsNJInitialTree = true;
    double Delta = 1e-10;

    int GetMaxProgress() const override { return 100; }
    void ComputeTree() override;
    // Least-squares lengths for the topology of Tree, stored into the list's
    // first tree (re-rooted at taxon n - 1), which is returned.
    TTreeData *ComputeOLSTree();
    // Places taxon n - 1 on every branch of the tree of the other taxa: one
    // tree per placement in TreeList, shortest first.
    void SearchLastOTUPosition();

    // The working tree, for inspection after a run.
    const TOLSTree *Nodes() const { return FNodes.get(); }

private:
    class TSearchObserver;
    void Prepare(int ARootTaxon);
    void StoreBestTree(double ALength);
    void OfferTree(double ALength);
    void CombineInterchanges(int u, int v);
    std::unique_ptr<TTreeData> WorkingTree(double ALength) const;
    void Search();

    std::unique_ptr<TOLSTree> FNodes;
};
