/*
 * Turns the option flags of a tree pack into one maximum-parsimony search kind plus the numbers
 * that go with it, and raises when no flag fits.
 */
#include "launch/run/MParsimLauncher.h"

#include "datamodel/mtreepack.h"
#include "foundation/ErrorMessages.h"

#include <cmath>

TParsimSearchChoice ChooseParsimSearch(const TTreePack &APack)
{
    TParsimSearchChoice c;
    c.TvWeight = APack.DoesContain(ttWtParsim) ? APack.TvWeight() : 1;
    c.MaxNoOfTrees = APack.MaxTrees();
    // Rounds down before the cast, so 2.9 gives 2.
    const auto searchFactor = [&] { return std::int32_t(std::floor(APack.SearchFactor())); };
    if (APack.DoesContain(ttSPR) || APack.DoesContain(ttTBR)) {
        c.Kind = TParsimSearchKind::SprTbr;
        c.IsTBR = !APack.DoesContain(ttSPR);
        c.NoOfReps = APack.RandomAddReps();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttBranchBound)) {
        c.Kind = TParsimSearchKind::BranchBound;
    } else if (APack.DoesContain(ttDtSearch) && APack.DoesContain(ttMPMinMini)) {
        // Tested before ttDtSearch alone; the other way round a pack with both flags would end in
        // the random-addition branch.
        c.Kind = TParsimSearchKind::MiniMiniCNI;
        c.SearchFactor = searchFactor();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttDtSearch)) {
        c.Kind = TParsimSearchKind::RandomAdditionCNI;
        c.NoOfReps = APack.RandomAddReps();
        c.SearchLevel = APack.SearchLevel();
    } else if (APack.DoesContain(ttMPMinMini)) {
        c.Kind = TParsimSearchKind::MiniMiniCNI;
        // SearchLevel is left at its default 0 here, unlike the branch that also has ttDtSearch.
        c.SearchFactor = searchFactor();
    } else if (APack.DoesContain(ttBLens)) {
        c.Kind = TParsimSearchKind::BranchLengths;
    } else if (APack.DoesContain(ttAncState)) {
        c.Kind = TParsimSearchKind::AncestralStates;
    } else {
        throw EVexaError(QStringLiteral("The tree options name no maximum-parsimony search."));
    }
    return c;
}
