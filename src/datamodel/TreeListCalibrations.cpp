// Tying calibrations to the nodes of trees.
#include "datamodel/CalibrationData.h"
#include "datamodel/NameLookup.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"

namespace {

[[noreturn]] void Raise(const QString &AMessage)
{
    throw EVexaError(AMessage, 0);
}

} // namespace

// Fills in the node of calibrations that have none yet, using the common ancestor of their two
// taxon indexes; a NodeId of 0 or more is kept. One resolved calibration is enough for true, and
// an empty set gives false.
bool TTreeData::FindCalibrationNodes(TCalibrations &ACalibrations) const
{
    bool found = false;
    for (int i = 0; i < ACalibrations.Count(); ++i) {
        TCalibrationTime &c = *ACalibrations.GetCalibration(i);
        if (c.NodeId < 0)
            c.NodeId = MRCA(c.TaxonAIndex, c.TaxonBIndex);
        found = found || c.NodeId >= 0;
    }
    return found;
}

void TTreeList::ResolveCalibrations(TCalibrations &ACalibrations)
{
    for (int i = 0; i < ACalibrations.Count(); ++i) {
        // The text of the core's error is wrapped with the calibration's position, counted from 0.
        // The first failure ends the loop, so earlier calibrations stay resolved and later ones
        // are untouched.
        try {
            ResolveCalibrationCore(*ACalibrations.GetCalibration(i));
        } catch (const EVexaError &E) {
            Raise(QStringLiteral("Error parsing calibration #") + QString::number(i) +
                  QStringLiteral(": ") + E.message());
        }
    }
}

bool TTreeList::ResolveCalibration(TCalibrationTime &ACalibration)
{
    // With neither a display node nor a label, the two taxon names alone decide. This path
    // bypasses the core, so the taxon indexes are not filled in and no node label is set.
    if (ACalibration.GetDisplayNodeId() < 0 && ACalibration.GetMRCAName().isEmpty()) {
        ACalibration.NodeId = MRCAOfNames(ACalibration.TaxonA, ACalibration.TaxonB);
        ACalibration.NodeFlag = 0;
        return ACalibration.NodeId >= 0;
    }
    ResolveCalibrationCore(ACalibration);
    return ACalibration.NodeId >= 0;
}

void TTreeList::SetNodeLabelsFromCalibrations(const TCalibrations &ACalibrations)
{
    for (int i = 0; i < ACalibrations.Count(); ++i) {
        const TCalibrationTime &c = *ACalibrations.GetCalibration(i);
        // The NodeId of a sample time is a taxon index, set by IndexOfOtuName, so using it here
        // would label an unrelated internal node.
        if (c.IsSampleTime || c.NodeId < 0)
            continue;
        const QString name = c.GetMRCAName();
        if (!TrimBlanks(name).isEmpty())
            SetInternalNodeLbl(c.NodeId, name);
    }
}

void TTreeList::ResolveCalibrationCore(TCalibrationTime &C)
{
    // Works backwards from a known node to two taxa that define it. On failure C keeps its old
    // taxa, because the fields are written only after the lookup succeeds.
    auto fillTaxaFromNode = [&] {
        int a = -1, b = -1;
        if (!GetNodeDefiningTaxa(C.NodeId, a, b))
            return false;
        C.TaxonAIndex = a;
        C.TaxonBIndex = b;
        C.TaxonA = OTUName(a);
        C.TaxonB = OTUName(b);
        return true;
    };

    if (C.IsSampleTime) {
        C.NodeId = IndexOfOtuName(C.MRCAName);
        if (C.NodeId < 0)
            Raise(QStringLiteral("Invalid taxon name '") + C.MRCAName +
                  QStringLiteral("' provided for sampling time, not found in tree file"));
        C.MRCAName = CleanedName(C.MRCAName);
        return;
    }
    if (!C.MRCAName.isEmpty()) {
        C.NodeId = IndexOfNodeLabel(C.MRCAName);
        if (C.NodeId < 0)
            Raise(QStringLiteral("Invalid node label '") + C.MRCAName +
                  QStringLiteral("' provided for calibration, not found in tree file"));
        SetInternalNodeLbl(C.NodeId, C.MRCAName);
        // Taxon names that came with the label are kept; they are derived from the node when at
        // least one of them is empty.
        if (!C.TaxonA.isEmpty() && !C.TaxonB.isEmpty())
            return;
        if (!fillTaxaFromNode())
            Raise(QStringLiteral("failed to resolve calibration node IDs"));
        return;
    }
    if (!TrimBlanks(C.TaxonA).isEmpty()) {
        C.TaxonA = CleanedName(C.TaxonA);
        C.TaxonB = CleanedName(C.TaxonB);
        if (!C.TaxonA.isEmpty())
            C.TaxonAIndex = IndexOfOtuName(C.TaxonA);
        if (!C.TaxonB.isEmpty())
            C.TaxonBIndex = IndexOfOtuName(C.TaxonB);
        if (C.TaxonAIndex == -1)
            Raise(QStringLiteral("Invalid taxon name '") + C.TaxonA + QStringLiteral("'"));
        if (C.TaxonBIndex == -1)
            Raise(QStringLiteral("Invalid taxon name '") + C.TaxonB + QStringLiteral("'"));
        // Without a tree the node becomes -1, which the check below turns into an error.
        C.NodeId = NoOfTrees() > 0 ? Items(0)->MRCA(C.TaxonAIndex, C.TaxonBIndex) : -1;
        // Two taxa with no common internal node (one taxon twice, or a
        // damaged tree) name no node: refused rather than left unresolved.
        if (C.NodeId < 0)
            Raise(QStringLiteral("failed to resolve calibration node IDs"));
        const QString name = C.GetNodeName();
        if (!TrimBlanks(name).isEmpty())
            SetInternalNodeLbl(C.NodeId, name);
        return;
    }
    // Only a node number is left to go by. The result is ignored, so a node without defining taxa
    // raises nothing here.
    if (C.NodeId >= 0)
        fillTaxaFromNode();
}
