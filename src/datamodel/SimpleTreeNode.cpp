/*
 * Normalises node names, manages each node's optional distance object and duplicates linked node
 * arrays. The copy takes plain fields by value but rebuilds links from the NodeIndex of the node
 * linked to, so the new links point into ADest. Every slot used must already hold a node, and a
 * linked source node's NodeIndex must equal its position in the array.
 */
#include "datamodel/SimpleTreeNode.h"

#include "datamodel/PatristicDist.h"
#include "foundation/ErrorMessages.h"

// Defined here because the unique_ptr member needs the complete TPatristicDistances to delete it,
// and the header only declares that class.
TSimpleTreeNode::TSimpleTreeNode() = default;
TSimpleTreeNode::~TSimpleTreeNode() = default;

void TSimpleTreeNode::SetName(const QString &AText)
{
    QString name = AText;
    for (QChar &c : name)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    FName = name;
}

// An object that exists but holds no entries counts as none, so this stays false after
// SetHasPatristicDistances(true) until distances are filled in.
bool TSimpleTreeNode::HasPatristicDistances() const
{
    return FPatristicDistances && FPatristicDistances->Count() > 0;
}

void TSimpleTreeNode::SetHasPatristicDistances(bool AValue)
{
    // Switching on twice keeps the existing object and its contents; switching off frees it, which
    // invalidates pointers obtained from PatristicDistances().
    if (AValue && !FPatristicDistances)
        FPatristicDistances = std::make_unique<TPatristicDistances>();
    else if (!AValue)
        FPatristicDistances.reset();
}

void CopySimpleTreeNodeArray(const TSimpleTreeNodeArray &ASource, TSimpleTreeNodeArray &ADest)
{
    if (ASource.size() < ADest.size())
        throw EVexaError(QStringLiteral("A node array cannot be copied into a longer one."),
                         ErrorCodeUnexpected);
    // A link names the node by its index; one outside the array is refused
    // rather than followed.
    auto linked = [&](const TSimpleTreeNode *ANode) -> TSimpleTreeNode * {
        if (ANode->NodeIndex < 0 || size_t(ANode->NodeIndex) >= ADest.size())
            throw EVexaError(QStringLiteral("A node array links outside itself."),
                             ErrorCodeUnexpected);
        return ADest[size_t(ANode->NodeIndex)].get();
    };
    for (size_t i = 0; i < ADest.size(); ++i) {
        const TSimpleTreeNode &source = *ASource[i];
        TSimpleTreeNode &dest = *ADest[i];
        dest.SetName(source.Name());
        dest.Depth = source.Depth;
        if (source.Ancestor)
            dest.Ancestor = linked(source.Ancestor);
        // Child links of an OTU are not followed, so their NodeIndex is not checked either.
        if (!source.IsOtu) {
            if (source.Des1)
                dest.Des1 = linked(source.Des1);
            if (source.Des2)
                dest.Des2 = linked(source.Des2);
        }
        dest.NodeIndex = source.NodeIndex;
        dest.PreorderIndex = source.PreorderIndex;
        dest.IsDuplication = source.IsDuplication;
        dest.IsSpeciation = source.IsSpeciation;
        dest.IsOtu = source.IsOtu;
        dest.IsRoot = source.IsRoot;
        dest.TaxonName = source.TaxonName;
        dest.SubtreeNames = source.SubtreeNames;
        dest.SpeciesPreorderIndex = source.SpeciesPreorderIndex;
        dest.Texts = source.Texts;
        dest.Values[3] = source.Values[3];
        if (source.HasPatristicDistances()) {
            dest.SetHasPatristicDistances(true);
            dest.PatristicDistances()->Assign(*source.PatristicDistances());
        }
    }
}
