/*
 * Keeps one table of the site kinds that can be highlighted and answers from it: which command,
 * button and flag belong to a kind, and what the status bar says about it. Callers walk the table
 * by index or look a row up by attribute number, and HighlightStatusText uses the same lookup to
 * label its count. A percentage typed for the kinds that ask for one goes through
 * ParseHighlightPercent.
 */
#include "explorers/SiteHighlight.h"

#include "datamodel/InputSeqData.h"
#include "datamodel/SeqDataExplorerState.h"
#include "datamodel/SiteAttributes.h"

#include <iterator>

namespace {

using VS = TVS_SeqDataExplorer;

// The last two rows share the HighlightSpecial flag, so that flag alone cannot tell coverage from
// percent conservation; Kind does. With fewer rows than HighlightKindCount the array would still
// compile and end in rows of null pointers, so change both together.
const THighlightKind Kinds[HighlightKindCount] = {
    {saConserved, "ActionHighlightConserved", "&Conserved Sites", "Highlight conserved sites", "C",
     "ConservedBtn", "Conserved: ", false, true, &VS::HighlightConserved,
     &VS::SetHighlightConserved},
    {saVariable, "ActionHighlightVariableSites", "&Variable Sites", "Highlight variable sites", "V",
     "VariableBtn", "Variable: ", false, true, &VS::HighlightVariable, &VS::SetHighlightVariable},
    {saParsimInfo, "ActionHighlightParsimInfoSites", "&Parsim-Info Sites",
     "Highlight parsimony informative sites", "P", "ParsimInfoBtn", "Parsim-info: ", false, true,
     &VS::HighlightParsimInfo, &VS::SetHighlightParsimInfo},
    {saSingleton, "ActionHighlightSingletonSites", "&Singleton Sites", "Highlight singleton sites",
     "S", "SingletonBtn", "Singleton: ", false, true, &VS::HighlightSingleton,
     &VS::SetHighlightSingleton},
    {saZeroFold, "ActionHighlight0FoldDegenSites", "&0-fold Degenerate Sites",
     "Highlight 0-fold degenerate sites", "0", "ZeroFoldBtn", "Zero-fold: ", true, true,
     &VS::Highlight0FoldDegen, &VS::SetHighlight0FoldDegen},
    {saTwoFold, "ActionHighlight2FoldDegenSites", "&2-fold Degenerate Sites",
     "Highlight 2-fold degenerate sites", "2", "TwoFoldBtn", "Two-fold: ", true, true,
     &VS::Highlight2FoldDegen, &VS::SetHighlight2FoldDegen},
    {saFourFold, "ActionHighlight4FoldDegenSites", "4-fold Degenerate Sites",
     "Highlight 4-fold degenerate sites", "4", "FourFoldBtn", "Four-fold: ", true, true,
     &VS::Highlight4FoldDegen, &VS::SetHighlight4FoldDegen},
    {saCoverage, "ActionCoverage", "&Coverage...", "Highlight sites with a given coverage", "", "",
     "Coverage (", false, false, &VS::HighlightSpecial, &VS::SetHighlightSpecial},
    {saCpG, "ActionCpG", "&Percent Conservation...",
     "Highlight sites based on percent conservation", "", "", "CpG: ", true, false,
     &VS::HighlightSpecial, &VS::SetHighlightSpecial},
};

} // namespace

const THighlightKind &HighlightKindAt(int AIndex)
{
    return Kinds[AIndex];
}

const THighlightKind *FindHighlightKind(int AKind)
{
    for (const THighlightKind &k : Kinds)
        if (k.Kind == AKind)
            return &k;
    return nullptr;
}

QString HighlightStatusText(const TD_InputSeqData &AData, int AKind, int ACoveragePercent)
{
    const THighlightKind *kind = FindHighlightKind(AKind);
    if (!kind)
        return QStringLiteral("Highlighted: None");
    const int count = AData.CountSitesWithAttribute(AKind);
    // With 12 hits, 40 coding sites and 898 included sites, a two-fold count reads 12/40 and a
    // variable one 12/898.
    const int total = kind->CodingTotal ? AData.NoOfIncludedCodingSites : AData.NoOfIncludedSites;
    QString label = QLatin1String(kind->StatusLabel);
    // The table's label stops at "Coverage (", and a percentage of 80 completes it to "Coverage
    // (80%): ".
    if (AKind == saCoverage)
        label += QString::number(ACoveragePercent) + QStringLiteral("%): ");
    return label + QString::number(count) + QLatin1Char('/') + QString::number(total);
}

int ParseHighlightPercent(const QString &AText)
{
    bool ok = false;
    const int value = AText.trimmed().toInt(&ok);
    // Zero can stand for a refusal because it lies outside the range: " 80 " gives 80, while
    // "80%", "101" and an empty text give 0.
    return ok && value >= 1 && value <= 100 ? value : 0;
}
