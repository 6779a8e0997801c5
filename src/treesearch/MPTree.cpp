/*
 * Ties the parts of a parsimony analysis together behind one object. A constructor turns the
 * sequences into site patterns, and Setup builds the search on them along with the lists for the
 * kept and the starting trees. SearchMP copies the public settings into options and fills both
 * lists, from which GetTrees, GetTreeData and TreeLength then read. The search refers to the
 * patterns instead of owning them, so they must exist first and outlive it.
 */
#include "treesearch/MPTree.h"

#include "datamodel/PartitionList.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "treesearch/MPSitePatterns.h"

#include <algorithm>
#include <cmath>

namespace {

void RefuseTooFewTaxa(int ANoOfOTUs)
{
    if (ANoOfOTUs < 3)
        RaiseErrorMessage(
            ErrorCodeTooFewTaxa,
            QStringLiteral("A maximum parsimony tree needs at least three sequences."), true);
}

} // namespace

TMPTree::TMPTree(const QStringList &ASeqs, int ANoOfStates) : FNoOfStates(ANoOfStates)
{
    // Comes first because the code below reads ASeqs.first(), which needs a non-empty list.
    RefuseTooFewTaxa(int(ASeqs.size()));
    const TMPCoding coding =
        ANoOfStates > 8 ? TMPCoding::AminoAcidLetters : TMPCoding::NucleotideLetters;
    FPatterns = std::make_unique<TMPSitePatterns>(TMPSitePatterns::CodesOfStrings(ASeqs, coding),
                                                  int(ASeqs.first().size()), coding);
    Setup();
}

TMPTree::TMPTree(const std::vector<QByteArray> &ASeqs, int ANoOfSites, int AStateWidth)
    : FNoOfStates(AStateWidth)
{
    RefuseTooFewTaxa(int(ASeqs.size()));
    const bool nuc = AStateWidth == 8;
    FPatterns = std::make_unique<TMPSitePatterns>(
        TMPSitePatterns::CodesOfRows(ASeqs, ANoOfSites, !nuc), ANoOfSites,
        nuc ? TMPCoding::EncodedNucleotides : TMPCoding::EncodedAminoAcids);
    Setup();
}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares some of them.
TMPTree::~TMPTree() = default;

// Runs after FPatterns is set, since both the search and the list sizes are taken from it.
void TMPTree::Setup()
{
    FSearch = std::make_unique<TMPTreeSearch>(*FPatterns);
    FMPTrees = std::make_unique<TPartitionList>(FPatterns->NoOfOTUs(), FMaxNoOfTrees);
    FInitialTrees = std::make_unique<TTreeList>();
}

void TMPTree::SetMaxNoOfTrees(int N)
{
    if (N == 0)
        return;
    FMaxNoOfTrees = N;
    FMPTrees->SetMaxNoOfTrees(N);
}

void TMPTree::SetRandomAddReps(int N)
{
    if (N == 0)
        return;
    FRandomAddReps = N;
}

void TMPTree::SetWeights(const std::vector<int> &AWeights)
{
    FPatterns->SetWeights(AWeights);
}

// Caps the repetitions at n(n - 1)/2, the number of start and stride pairs the stepwise addition
// can use: 10 for five taxa. The lowered value stays in FRandomAddReps.
bool TMPTree::SearchMP()
{
    const int n = FPatterns->NoOfOTUs();
    FRandomAddReps = std::min(FRandomAddReps, n * (n - 1) / 2);
    TMPSearchOptions options;
    options.RandomAddReps = FRandomAddReps;
    options.MaxNoOfTrees = FMaxNoOfTrees;
    options.SearchLevel = SearchLevel;
    options.IsTBR = IsTBR;
    options.IsRandomAddition = IsRandomAddition;
    options.StatusText = StatusText;
    try {
        FSearch->Search(options, OnProgress, FRandom, *FMPTrees, *FInitialTrees);
    } catch (const EVexaStopped &) {
        return false;
    }
    return true;
}

void TMPTree::GetTrees(TTreeList &AList) const
{
    FMPTrees->GetTreeList(AList);
}

// An index out of range leaves ATree untouched. The isBLen flag of the incoming ATree decides
// whether branch lengths are computed.
void TMPTree::GetTreeData(TTreeData &ATree, int AIndex)
{
    if (AIndex < 0 || AIndex >= FMPTrees->NoOfTrees())
        return;
    std::unique_ptr<TTreeData> tree = FMPTrees->MakeTreeData(AIndex);
    if (ATree.isBLen())
        ComputeMPBLen(*tree);
    else
        tree->SetIsBLen(false);
    ATree.Assign(*tree);
}

void TMPTree::ComputeMPBLen(TTreeData &ATree)
{
    FSearch->ComputeMPBLen(ATree);
}

// The kept trees share one length, so the first speaks for them. With none kept, the length comes
// from the working tree plus the fixed steps of the uninformative sites.
int TMPTree::TreeLength() const
{
    if (FMPTrees->NoOfTrees() == 0)
        return FSearch->CurrentLength() + FPatterns->UninformativeLength();
    return int(std::lround(FMPTrees->Value(0)));
}

int TMPTree::WeightedInfoSites() const
{
    return FPatterns->WeightedInfoSites();
}
int TMPTree::NoOfTrees() const
{
    return FMPTrees->NoOfTrees();
}
int TMPTree::NoOfOTUs() const
{
    return FPatterns->NoOfOTUs();
}
int TMPTree::NoOfSites() const
{
    return FPatterns->NoOfSites();
}
int TMPTree::NoOfInfoSites() const
{
    return FPatterns->NoOfInfoSites();
}
int TMPTree::UninformativeLength() const
{
    return FPatterns->UninformativeLength();
}
const std::vector<bool> &TMPTree::InfoSites() const
{
    return FPatterns->InfoSites();
}
