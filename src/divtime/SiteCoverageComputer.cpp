/*
 * Computes, for the internal nodes of one tree, the share of sites at which both clades below the
 * node have data. Sequences are first reduced to one bit a site; going up the tree, the AND of two
 * descendants' masks gives the count and the OR becomes the mask of their ancestor. The work is
 * done on the nodes of the adapter, so SetTreeData has to come first, and WriteTreeData carries
 * the results back into the caller's tree at the end. IsDone turns true only on normal completion
 * and stays false after an exception.
 */
#include "divtime/SiteCoverageComputer.h"

#include "datamodel/AnalysisInfo.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "divtime/TreeDataAdapter.h"
#include "foundation/ErrorMessages.h"
#include "foundation/RuntimeProgress.h"

#include <QElapsedTimer>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using TSiteMask = std::vector<std::uint64_t>;

// Tells DataMask how the sequence bytes are coded, and thereby which value means no data at a
// site.
enum class TCoding
{
    Text,
    Distance,
    Parsimony
};

// The sites at which one taxon has data, one bit a site.
TSiteMask DataMask(const QByteArray &ASeq, TCoding ACoding, bool AIsAmino, int ASites)
{
    TSiteMask mask((size_t(ASites) + 63) / 64, 0);
    const int width = ACoding == TCoding::Parsimony && AIsAmino ? 4 : 1;
    // Amino acid parsimony data take 4 bytes a site, so 400 bytes cover 100 sites. Sites past the
    // end of a short sequence keep their 0 bits and count as no data.
    const int available = std::min(ASites, int(ASeq.size()) / width);
    const auto *bytes = reinterpret_cast<const unsigned char *>(ASeq.constData());
    for (int s = 0; s < available; ++s) {
        bool valid = false;
        switch (ACoding) {
        case TCoding::Text:
            valid = bytes[s] != '-' && bytes[s] != '?';
            break;
        case TCoding::Distance:
            valid = bytes[s] != (AIsAmino ? 20 : 4);
            break;
        case TCoding::Parsimony:
            if (AIsAmino) {
                std::uint32_t word;
                // Copied rather than read through a cast, as the byte buffer need not be aligned
                // for a 32-bit load.
                std::memcpy(&word, bytes + 4 * s, 4);
                valid = word != 0x0FFFFFFFu;
            } else {
                valid = bytes[s] != 255;
            }
            break;
        }
        if (valid)
            mask[size_t(s) / 64] |= std::uint64_t(1) << (s % 64);
    }
    return mask;
}

} // namespace

TSiteCoverageComputer::TSiteCoverageComputer()
    : FAdapter(std::make_unique<TSimpleTreeDataAdapter>())
{
}

TSiteCoverageComputer::~TSiteCoverageComputer() = default;

void TSiteCoverageComputer::ComputeSiteCoverage(TAnalysisInfo &AInfo, int ATreeIndex)
{
    IsDone = false;
    QElapsedTimer clock;
    clock.start();
    const int n = AInfo.NoOfSeqs;
    const int sites = AInfo.NoOfSites;
    if (Progress) {
        Progress->UpdateRunStatusInfo(QStringLiteral("Status"),
                                      QStringLiteral("Computing Data Coverage"));
        Progress->UpdatePercentProgress(1);
    }
    TTreeList *trees = AInfo.MyOriTreeList();
    if (!trees || ATreeIndex < 0 || ATreeIndex >= trees->NoOfTrees())
        throw EVexaError(QStringLiteral("There is no tree to compute the data coverage for."),
                         ErrorCodeUnexpected);
    TTreeData &tree = *trees->Items(ATreeIndex);
    // The loops below use i for both node and sequence, which needs the two counts to agree.
    if (tree.NoOfOTUs() != n)
        throw EVexaError(QStringLiteral("The tree has %1 taxa but the data have %2 sequences.")
                             .arg(tree.NoOfOTUs())
                             .arg(n));
    // A tree rooted by its method (UPGMA) keeps its root's branches; other
    // trees come back with them merged.
    const bool rooted = AInfo.MyTreePack && AInfo.MyTreePack->DoesContain(ttUPGMA);
    FAdapter->SetTreeData(tree, rooted);
    TSimpleTreeNodeArray &nodes = FAdapter->GetNodes();

    // The first source the record holds gives the taxa their sequences.
    TCoding coding = TCoding::Text;
    const bool amino = AInfo.MyMLSeqs ? false : AInfo.isAminoAcid();
    for (int i = 0; i < n; ++i) {
        QByteArray seq;
        if (AInfo.MyMLSeqs) {
            seq = i < AInfo.MyMLSeqs->size() ? AInfo.MyMLSeqs->at(i).toUtf8() : QByteArray();
        } else if (AInfo.MyDataPartitions.empty() && !AInfo.MySeqs.empty()) {
            coding = TCoding::Distance;
            seq = i < int(AInfo.MySeqs.size()) ? AInfo.MySeqs[size_t(i)] : QByteArray();
        } else if (AInfo.MyDataPartitions.empty() && !AInfo.MyParsimSeqs.empty()) {
            coding = TCoding::Parsimony;
            seq = i < int(AInfo.MyParsimSeqs.size()) ? AInfo.MyParsimSeqs[size_t(i)] : QByteArray();
        }
        nodes[size_t(i)]->Sequence = seq;
    }

    // Bottom up, each node keeps the sites at which its clade has data; a
    // node's count is the sites shared by its two clades.
    std::vector<TSiteMask> masks(nodes.size());
    for (int i = 0; i < n; ++i)
        masks[size_t(i)] = DataMask(nodes[size_t(i)]->Sequence, coding, amino, std::max(sites, 0));
    std::vector<TSimpleTreeNode *> order = TSimpleTreeDataAdapter::Subtree(FAdapter->Root());
    int visited = 0;
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        TSimpleTreeNode *node = *it;
        if (node->IsOtu)
            continue;
        TSiteMask &first = masks[size_t(node->Des1->NodeIndex)];
        TSiteMask &second = masks[size_t(node->Des2->NodeIndex)];
        TSiteMask own(first.size());
        qint64 count = 0;
        for (size_t w = 0; w < first.size(); ++w) {
            // Masks 1110 and 0111 share 2 of 4 sites, a coverage of 0.5, and pass 1111 up.
            count += std::popcount(first[w] & second[w]);
            own[w] = first[w] | second[w];
        }
        node->DataCoverage = sites < 1 ? 0.0 : double(count) / double(sites);
        // Swapping with an empty vector frees the memory at once, where clear would keep the
        // capacity. It relies on a mask being read just once, by the ancestor, after both
        // descendants were visited.
        TSiteMask().swap(first);
        TSiteMask().swap(second);
        masks[size_t(node->NodeIndex)] = std::move(own);
        ++visited;
        if (Progress && clock.elapsed() >= 500) {
            // A binary tree of n tips has n - 1 internal nodes, so this reaches 100 with the last
            // one.
            Progress->UpdatePercentProgress(int(double(visited) / double(n - 1) * 100.0));
            clock.restart();
        }
    }
    for (int i = 0; i < n; ++i)
        nodes[size_t(i)]->Sequence.clear();
    FAdapter->WriteTreeData(tree);
    if (Progress)
        Progress->UpdatePercentProgress(100);
    IsDone = true;
}
