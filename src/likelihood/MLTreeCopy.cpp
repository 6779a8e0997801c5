#include "likelihood/MLTree.h"

#include "likelihood/WorkerTeam.h"

#include <algorithm>

void TMLTree::Assign(const TMLTree &ASource)
{
    if (&ASource == this)
        return;
    Seqs = ASource.Seqs;
    // A model of the source's own class: a copy must be able to compute
    // transition matrices again (re-optimising, re-initialising).
    if (ASource.Model) {
        OwnedModel = ASource.Model->Clone();
        Model = OwnedModel.get();
    }
    NoOfOTUs = ASource.NoOfOTUs;
    NoOfSites = ASource.NoOfSites;
    LogL = ASource.LogL;
    NoOfThreads = ASource.NoOfThreads;
    Initialized = ASource.Initialized;
    Patterns = ASource.Patterns;
    FNoOfPatterns = ASource.FNoOfPatterns;

    Node.clear();
    Node.resize(ASource.Node.size());
    for (std::size_t i = 0; i < ASource.Node.size(); ++i) {
        const TMLTreeNode *source = ASource.Node[i].get();
        if (!source)
            continue;
        Node[i] = std::make_unique<TMLTreeNode>(static_cast<int>(i), source->IsOTU(), 0,
                                                Model->NoOfRates, source->NoOfStates);
        // The outgroup marks stay behind: the copy's owner marks its own.
        Node[i]->Assign(*source);
        Node[i]->GapCode = source->GapCode;
        Node[i]->GapCode1 = source->GapCode1;
        Node[i]->GapCode2 = source->GapCode2;
    }
    const auto mapped = [this](const TMLTreeNode *ALink) {
        return ALink ? Node[ALink->Index].get() : nullptr;
    };
    for (auto &v : Node) {
        if (!v)
            continue;
        v->Anc = mapped(v->Anc);
        v->Des1 = mapped(v->Des1);
        v->Des2 = mapped(v->Des2);
    }
    Root = mapped(ASource.Root);
    FPostOrder.clear();
    for (const TMLTreeNode *v : ASource.FPostOrder)
        FPostOrder.push_back(mapped(v));
    // Keys given out from now on are new to the copied nodes too.
    FConfigStamp = std::max(FConfigStamp.load(), ASource.FConfigStamp.load());
    FitPairIndices();
    FGapColumnOfSite = ASource.FGapColumnOfSite;
    FNoOfGapColumns = ASource.FNoOfGapColumns;
    FConfigLinks = ASource.FConfigLinks;
    FSide = ASource.FSide;
    FTeam.reset();
}
