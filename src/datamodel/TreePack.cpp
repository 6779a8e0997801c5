/*
 * Keeps the make-up of a tree analysis as a fixed row of type slots plus a few numeric settings,
 * and turns it into names, citations and captions. SetupFromOptions builds the row from the
 * dialog's option texts, with the main method in the first slot and flags after it. Slot order
 * matters: some name methods read a slot by its position, while others search the whole row. The
 * row is saved to a session as ordinals, and reading checks the stored values before it changes
 * the object. A table of getters at the end offers the same values by name.
 */
#include "datamodel/TreePack.h"

#include "datamodel/AnalysisOptionTexts.h"
#include "datamodel/DistMethodNames.h"
#include "datamodel/PublishedProperties.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QRandomGenerator>
#include <algorithm>
#include <vector>

// WriteToFile stores types by ordinal, so a type inserted in the middle of the enum would change
// the meaning of saved sessions and shift the name table below. Pinning every tenth value makes
// such a shift fail to compile.
static_assert(ttUserTree == 10 && ttCNI == 20 && ttNucParsim == 30 && ttPattern == 40 &&
              ttEpML == 50);

namespace {

// Indexed by ordinal, so the order must follow the enum: ttUserTree, with value 10, is the
// eleventh entry. Too many names fail to compile, but too few would leave null pointers at the
// end.
constexpr std::array<const char *, TreeTypeCount> TreeTypeNames = {
    "ttNone",
    "ttNJ",
    "ttUPGMA",
    "ttME",
    "ttBioNJ",
    "ttMP",
    "ttML",
    "ttMCL",
    "ttInferTree",
    "ttUseInitialTree",
    "ttUserTree",
    "ttBranchBound",
    "ttMPMinMini",
    "ttRandomAddition",
    "ttRzhetskyNei",
    "ttPurdomHeuristic",
    "ttLeadingTaxon",
    "ttFixedSearchFactor",
    "ttPropSearchFactor",
    "ttDtSearch",
    "ttCNI",
    "ttNNI",
    "ttSPR",
    "ttTBR",
    "ttSPRFast",
    "ttSPRExtensive",
    "ttOptimizePreBLens",
    "ttUseOLS",
    "ttWtParsim",
    "ttTvParsim",
    "ttNucParsim",
    "ttAminoParsim",
    "ttBootstrap",
    "ttCPTest",
    "ttFourCluster",
    "ttClock",
    "ttClockTest",
    "ttModelTest",
    "ttBLens",
    "ttAncState",
    "ttPattern",
    "ttTsTvBias",
    "ttCodonOmega",
    "ttSiteRates",
    "ttGamma",
    "ttEstimateVar",
    "ttPredictLivingSeq",
    "ttKeepUserTreeBLens",
    "tt46SpeciesTree",
    "ttTumorTree",
    "ttEpML",
};

const char *const StreamWhat = "the tree-method options";

// The setter and ReadFromFile share this check, so both refuse 2 and other values for which
// InitialTreeCaption has no sentence.
bool IsAcceptedInitialTreesMethod(int AValue)
{
    return AValue == 0 || AValue == 1 || AValue == 3 || AValue == 4;
}

// Picks the type for the first slot, from which the name and citation methods work. An operation
// that ends in ttNone makes SetupFromOptions stop with a cleared pack.
TTreeType MethodForOperation(TDistTreeDlgOption AOperation)
{
    switch (AOperation) {
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoMLModelTest:
    case dtdoMLTree:
    case dtdoMLInferAncSeq:
    case dtdoMLPredictLivingSeq:
    case dtdoMLComputePattern:
    case dtdoMLTsTvBias:
    case dtdoMLGammRates:
    case dtdoMLInferSiteBySiteRates:
    case dtdoMLCodonOmega:
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoMLInferAncSeqDrova:
    case dtdoCorrTestML:
    case dtdoEpML:
        return ttML;
    case dtdoMCLComputePattern:
    case dtdoMCLTsTvBias:
        return ttMCL;
    case dtdoNJTree:
        return ttNJ;
    case dtdoMETree:
        return ttME;
    case dtdoMPTree:
    case dtdoMPInferAncSeq:
    case dtdoMPComputeUserTreeBLens:
    case dtdoMPInferAncSeqDrova:
        return ttMP;
    case dtdoUPGMATree:
        return ttUPGMA;
    case dtdoOLSInteriorBranchTest:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoRelTimeLS:
    case dtdoSarvik:
        return ttUseOLS;
    default:
        return ttNone;
    }
}

// The analysis flags the operation itself asks for, in the order they are added.
std::vector<TTreeType> AnalysisFlagsForOperation(TDistTreeDlgOption AOperation)
{
    switch (AOperation) {
    case dtdoNJTree:
    case dtdoMETree:
    case dtdoMPTree:
    case dtdoUPGMATree:
    case dtdoMLTree:
        return {ttInferTree};
    case dtdoOLSInteriorBranchTest:
        return {ttCPTest};
    case dtdoMPComputeUserTreeBLens:
    case dtdoOLSComputeUserTreeBLens:
    case dtdoMLComputeUserTreeBLens:
    case dtdoSarvik:
        return {ttBLens};
    case dtdoMCLComputePattern:
    case dtdoMLComputePattern:
        return {ttPattern};
    case dtdoMCLTsTvBias:
    case dtdoMLTsTvBias:
        return {ttTsTvBias};
    case dtdoMPInferAncSeq:
    case dtdoMLInferAncSeq:
    case dtdoMPInferAncSeqDrova:
    case dtdoMLInferAncSeqDrova:
        return {ttAncState};
    case dtdoMLPredictLivingSeq:
        return {ttAncState, ttPredictLivingSeq};
    case dtdoEpML:
        // Together with ttML from MethodForOperation this fills four slots before any option is
        // looked at.
        return {ttAncState, ttPredictLivingSeq, ttUserTree};
    case dtdoMLGammRates:
        return {ttGamma};
    case dtdoMLClockTest:
    case dtdoMLClockTestLocal:
    case dtdoRelTimeML:
    case dtdoCorrTestML:
        return {ttClockTest};
    case dtdoMLCodonOmega:
        return {ttCodonOmega};
    case dtdoMLModelTest:
        return {ttModelTest};
    case dtdoMLInferSiteBySiteRates:
        return {ttSiteRates};
    // Operations with a method but no flag of their own also end here: dtdoRelTimeLS starts with
    // ttUseOLS alone.
    default:
        return {};
    }
}

} // namespace

QString TreeTypeName(TTreeType AType)
{
    if (static_cast<int>(AType) >= TreeTypeCount)
        return QString();
    return QString::fromLatin1(TreeTypeNames[AType]);
}

TTreePack::TTreePack()
{
    Clear();
}

// Sets the numbers to -1 for "not set", except FMaxTrees, which starts at 1. It also lifts the
// freeze, so types can be added again. FMLInitialTreesMethod is not part of the reset.
void TTreePack::Clear()
{
    FFrozen = false;
    FCount = 0;
    FTypes.fill(ttNone);
    FBootReps = -1;
    FRandSeed = -1;
    FRandomAddReps = -1;
    FSearchLevel = -1;
    FTvWeight = -1;
    FMaxTrees = 1;
    FSearchFactor = -1.0;
}

// A frozen or full pack is left unchanged and the caller learns of it only through the result.
// Duplicates are not filtered: adding a type twice uses two slots.
bool TTreePack::AddType(TTreeType AType)
{
    if (FFrozen || FCount >= SlotCount)
        return false;
    FTypes[static_cast<std::size_t>(FCount++)] = AType;
    return true;
}

// Looks through the whole array, not just the first FCount slots. Unused slots hold ttNone, so
// asking for ttNone gives true while a slot is free.
bool TTreePack::DoesContain(TTreeType AType) const
{
    return std::find(FTypes.begin(), FTypes.end(), AType) != FTypes.end();
}

// Changes every matching slot in place, even in a frozen pack, and leaves FCount alone. AOld
// should not be ttNone: that would fill unused slots beyond FCount, a state that ReadFromFile
// refuses.
void TTreePack::ReplaceType(TTreeType AOld, TTreeType ANew)
{
    std::replace(FTypes.begin(), FTypes.end(), AOld, ANew);
}

// The order of this list sets the priority, whatever the slot order: a pack with both ttBootstrap
// and ttCPTest reports ttBootstrap.
TTreeType TTreePack::TestType() const
{
    for (TTreeType t : {ttBootstrap, ttCPTest, ttFourCluster})
        if (DoesContain(t))
            return t;
    return ttNone;
}

// The check comes before the assignment, so a refused value leaves the previous one in force.
void TTreePack::SetMLInitialTreesMethod(int AValue)
{
    if (!IsAcceptedInitialTreesMethod(AValue))
        throw EVexaError(QStringLiteral("Invalid value given for TTreePack.FMLInitialTreesMethod."),
                         ErrorCodeUnexpected);
    FMLInitialTreesMethod = AValue;
}

void TTreePack::SetupFromOptions(TDistTreeDlgOption AOperation, const QStringList &AOptions)
{
    namespace O = AnalysisOption;
    namespace C = AnalysisChoice;
    // Must come before the first add: it empties the slots and lifts a freeze that would make
    // AddType refuse everything.
    Clear();
    const TTreeType method = MethodForOperation(AOperation);
    if (method == ttNone)
        return;

    // Slots can only run out on a combination of options that the dialog never
    // builds; a silently shortened pack would run another analysis.
    bool full = false;
    // Remembers a refusal instead of throwing at once, so one check at the end covers all the
    // additions. As Clear has lifted the freeze, a refusal here can only mean that the slots ran
    // out.
    auto add = [this, &full](TTreeType AType) {
        if (!AddType(AType))
            full = true;
    };
    // Text that is not a number gives -1, the same "not set" value that Clear uses.
    auto intValue = [&AOptions](QLatin1String AName) {
        QString text;
        FindOptionValue(AOptions, AName, text);
        return StrToIntWithDefault(text, -1);
    };

    // The method goes in before any flag because NameAcronym, TreeMethodName and others read it
    // from the first slot.
    add(method);
    for (TTreeType flag : AnalysisFlagsForOperation(AOperation))
        add(flag);
    if (AOperation == dtdoMPInferAncSeqDrova || AOperation == dtdoMLInferAncSeqDrova)
        add(ttUserTree);

    QString working;
    QString value;
    bool initialTree = false;
    // If several of these options are present, the last one in this list supplies the text in
    // working.
    for (QLatin1String name : {O::TreeToUse, O::InitialTreeForME, O::InitialTreeForML}) {
        if (FindOptionValue(AOptions, name, value)) {
            initialTree = true;
            working = value;
        }
    }
    // One flag says it; a second copy would only take a slot.
    if (initialTree)
        add(ttUseInitialTree);
    if (FindOptionValue(AOptions, O::KeepUserTreeBLens, value) && value == C::Yes)
        add(ttKeepUserTreeBLens);

    // Records where the starting tree comes from, behind ttUseInitialTree. For dtdoMLTree with the
    // MLInitialNJ choice and no kept branch lengths, the row is now ttML, ttInferTree,
    // ttUseInitialTree, ttNJ.
    if (working == C::InitialTreeByME)
        add(ttME);
    else if (working == C::InitialTreeByNJ || working == C::ObtainByNJMethod ||
             working == C::AutomaticNJTree || working == C::MLInitialNJ)
        add(ttNJ);
    else if (working == C::UseTreeFromFile || working == C::UseTopologyEditor)
        add(ttUserTree);
    else if (working == C::MLInitialBioNJ)
        add(ttBioNJ);

    for (QLatin1String name : {O::UserTreeFile, O::InitialTreeFile})
        if (FindOptionValue(AOptions, name, value))
            FTreeFile = value;

    // From here working holds the search method, on which both the flag table and the parsimony
    // level below depend. The last option found wins again.
    for (QLatin1String name : {O::MEHeuristicMethod, O::MPSearchMethod, O::MLHeuristicMethod})
        if (FindOptionValue(AOptions, name, value))
            working = value;
    struct TSearchFlags
    {
        QLatin1String Text;
        TTreeType First;
        TTreeType Second;
    };
    // First is added before Second, and MPSearchName relies on that: it stops at the first slot it
    // knows, so ttTBR followed by ttDtSearch reads as "TBR", while the reverse order would read as
    // "CNI". A Second of ttNone means one flag is enough.
    const TSearchFlags searches[] = {
        {C::NNISearch, ttNNI, ttDtSearch},
        {C::SPRFastSearch, ttSPRFast, ttDtSearch},
        {C::SPRExtensiveSearch, ttSPRExtensive, ttDtSearch},
        {C::SPRSearch, ttSPR, ttDtSearch},
        {C::TBRSearch, ttTBR, ttDtSearch},
        {C::MinMiniSearch, ttMPMinMini, ttNone},
        {C::MaxMiniBranchBound, ttBranchBound, ttNone},
        {C::CNISearch, ttCNI, ttDtSearch},
        {C::CNIRandomTrees, ttDtSearch, ttRandomAddition},
    };
    for (const TSearchFlags &s : searches) {
        if (working != s.Text)
            continue;
        add(s.First);
        if (s.Second != ttNone)
            add(s.Second);
    }

    // For minimum evolution the level is stored as the search factor, so a level of 2 becomes 2.0,
    // and FSearchLevel stays at -1.
    if (FindOptionValue(AOptions, O::MESearchLevel, value)) {
        FSearchFactor = StrToIntWithDefault(value, -1);
        FMaxTrees = 1;
    }
    // Where the level goes depends on the search: Min-Mini takes it as the search factor, while
    // SPR, TBR and random-tree CNI store it as the level together with the number of starting
    // trees. Other searches, such as branch-and-bound, leave these at -1. This must run before
    // working is reused for the test of phylogeny.
    if (FindOptionValue(AOptions, O::MPSearchLevel, value)) {
        if (working == C::MinMiniSearch) {
            FSearchFactor = StrToIntWithDefault(value, -1);
        } else if (working == C::SPRSearch || working == C::TBRSearch ||
                   working == C::CNIRandomTrees) {
            FRandomAddReps = intValue(O::NoOfInitialTrees);
            FSearchLevel = StrToIntWithDefault(value, -1);
        }
        // Applies to each search once a level is given, and replaces the default of 1 set by
        // Clear.
        FMaxTrees = intValue(O::MaxTreesToRetain);
    }

    if (FindOptionValue(AOptions, O::TestOfPhylogeny, value))
        working = value;
    if (working == C::InteriorBranchTest)
        add(ttCPTest);
    else if (working == C::BootstrapMethod)
        add(ttBootstrap);

    // Draws a new seed from 0 to 999 on each setup, so the same options can give different seeds.
    // Without a replicate count both fields stay at -1.
    if (FindOptionValue(AOptions, O::NoOfBootReps, value)) {
        FBootReps = StrToIntWithDefault(value, -1);
        FRandSeed = static_cast<std::int32_t>(QRandomGenerator::global()->bounded(1000));
    }
    if (FindOptionValue(AOptions, O::AssumeMolecularClock, value) && value == C::Yes)
        add(ttClock);
    if (FindOptionValue(AOptions, O::DoubleOptimizeBLens, value) && value == C::DoubleOptimizeYes)
        add(ttOptimizePreBLens);
    // The kind of data is recorded only for parsimony and composite-likelihood packs; other
    // methods get no flag from this option. It has to follow the additions above, since it asks
    // the finished row.
    if ((DoesContain(ttMP) || DoesContain(ttMCL)) &&
        FindOptionValue(AOptions, O::SubstitutionsType, value)) {
        if (value == C::Nucleotide)
            add(ttNucParsim);
        else if (value == C::AminoAcid)
            add(ttAminoParsim);
    }

    // The pack is emptied before the throw, so a caller that catches the error does not hold a row
    // with some flags left out.
    if (full) {
        Clear();
        throw EVexaError(
            QStringLiteral("The chosen tree options need more than %1 entries; please report this "
                           "combination of options.")
                .arg(SlotCount),
            ErrorCodeUnexpected);
    }
}

void TTreePack::Assign(const TTreePack &ASource)
{
    FTypes = ASource.FTypes;
    FBootReps = ASource.FBootReps;
    FRandSeed = ASource.FRandSeed;
    FRandomAddReps = ASource.FRandomAddReps;
    FFrozen = ASource.FFrozen;
    FMaxTrees = ASource.FMaxTrees;
    FSearchFactor = ASource.FSearchFactor;
    FSearchLevel = ASource.FSearchLevel;
    FTvWeight = ASource.FTvWeight;
    FTreeFile = ASource.FTreeFile;
    FCount = ASource.FCount;
    FGlobalClock = ASource.FGlobalClock;
    FGlobalClockLevel = ASource.FGlobalClockLevel;
}

// The order and width of these fields are the file format, and ReadFromFile must mirror them; a
// change here needs a new StreamVersion. The tree file and the global clock fields are not
// written.
void TTreePack::WriteToFile(TSessionWriter &AWriter) const
{
    AWriter.WriteInt32(StreamVersion);
    // Each of the SlotCount slots takes one byte, used or not, so the block has a fixed length and
    // FCount can follow later. Ordinals run up to 50 and fit easily.
    QByteArray slotBytes(SlotCount, '\0');
    for (int i = 0; i < SlotCount; ++i)
        slotBytes[i] = static_cast<char>(FTypes[static_cast<std::size_t>(i)]);
    AWriter.WriteBytes(slotBytes);
    AWriter.WriteInt32(FBootReps);
    AWriter.WriteInt32(FRandSeed);
    AWriter.WriteInt32(FRandomAddReps);
    AWriter.WriteBool(FFrozen);
    AWriter.WriteInt32(FMaxTrees);
    AWriter.WriteDouble(FSearchFactor);
    AWriter.WriteInt32(FSearchLevel);
    AWriter.WriteInt32(FTvWeight);
    AWriter.WriteInt32(FCount);
    AWriter.WriteInt32(FMLInitialTreesMethod);
}

// Reads all fields into locals, checks them and only then assigns, so an exception on the way
// leaves the pack as it was. Failure is reported by throwing; the result is true whenever the
// method returns.
bool TTreePack::ReadFromFile(TSessionReader &AReader)
{
    const std::int32_t version = AReader.ReadInt32(StreamWhat);
    if (version < 1 || version > StreamVersion)
        throw EVexaError(
            QStringLiteral(
                "The tree-method options in this file have format version %1, which this "
                "version of VEXA cannot read.")
                .arg(version),
            ErrorCodeUnexpected);
    const QByteArray slotBytes = AReader.ReadBytes(SlotCount, StreamWhat);
    const std::int32_t bootReps = AReader.ReadInt32(StreamWhat);
    const std::int32_t randSeed = AReader.ReadInt32(StreamWhat);
    const std::int32_t randomAddReps = AReader.ReadInt32(StreamWhat);
    const bool frozen = AReader.ReadBool(StreamWhat);
    const std::int32_t maxTrees = AReader.ReadInt32(StreamWhat);
    const double searchFactor = AReader.ReadDouble(StreamWhat);
    const std::int32_t searchLevel = AReader.ReadInt32(StreamWhat);
    const std::int32_t tvWeight = AReader.ReadInt32(StreamWhat);
    const std::int32_t count = AReader.ReadInt32(StreamWhat);
    // Version 1 has no such field, so the value the object already holds is kept. It still passes
    // through the check further down.
    std::int32_t initialTreesMethod = FMLInitialTreesMethod;
    if (version > 1)
        initialTreesMethod = AReader.ReadInt32(StreamWhat);

    auto damaged = [](const QString &AWhat) {
        return EVexaError(
            QStringLiteral("The tree-method options in this file are damaged (%1).").arg(AWhat),
            ErrorCodeUnexpected);
    };
    // Has to precede the slot loop, which uses count to tell used slots from unused ones.
    if (count < 0 || count > SlotCount)
        throw damaged(QStringLiteral("%1 methods counted").arg(count));
    std::array<TTreeType, SlotCount> types;
    for (int i = 0; i < SlotCount; ++i) {
        // Without the unsigned cast a byte of 128 or more could turn negative and slip past the
        // upper limit. Slots from count onwards must hold ttNone: with a count of 2, a 5 at index
        // 2 is refused and reported as slot 3.
        const auto ordinal = static_cast<std::uint8_t>(slotBytes.at(i));
        if (ordinal >= TreeTypeCount || (i >= count && ordinal != ttNone))
            throw damaged(QStringLiteral("method slot %1 holds %2").arg(i + 1).arg(ordinal));
        types[static_cast<std::size_t>(i)] = static_cast<TTreeType>(ordinal);
    }
    if (!IsAcceptedInitialTreesMethod(initialTreesMethod))
        throw damaged(QStringLiteral("initial-tree method %1").arg(initialTreesMethod));

    // All checks are done by this point, so the stored values replace the old ones together.
    FTypes = types;
    FBootReps = bootReps;
    FRandSeed = randSeed;
    FRandomAddReps = randomAddReps;
    FFrozen = frozen;
    FMaxTrees = maxTrees;
    FSearchFactor = searchFactor;
    FSearchLevel = searchLevel;
    FTvWeight = tvWeight;
    FCount = count;
    FMLInitialTreesMethod = initialTreesMethod;
    return true;
}

// ---- Names ----------------------------------------------------------------

QString TTreePack::NameAcronym() const
{
    // Only the first slot counts. Methods without an acronym here, such as ttUseOLS and ttMCL,
    // give "None" rather than an empty text.
    switch (FTypes[0]) {
    case ttNJ:
        return QStringLiteral("NJ");
    case ttUPGMA:
        return QStringLiteral("UPGMA");
    case ttME:
        return QStringLiteral("ME");
    case ttMP:
        return QStringLiteral("MP");
    case ttML:
        return QStringLiteral("ML");
    case ttFourCluster:
        return QStringLiteral("4-C");
    default:
        return QStringLiteral("None");
    }
}

QString TTreePack::TreeMethodName() const
{
    switch (FTypes[0]) {
    case ttNJ:
        return QStringLiteral("Neighbor-Joining");
    case ttUPGMA:
        return QStringLiteral("UPGMA");
    case ttME:
        return QStringLiteral("Minimum Evolution");
    case ttMP:
        return QStringLiteral("Maximum Parsimony");
    case ttML:
        return QStringLiteral("Maximum Likelihood");
    case ttUseOLS:
        return QStringLiteral("Least Squares");
    case ttFourCluster:
        return QStringLiteral("Four-cluster analysis");
    default:
        return QStringLiteral("None");
    }
}

QString TTreePack::TreeMethodCitation() const
{
    // Gives citation keys, not readable references. The cases differ from those of TreeMethodName:
    // four-cluster analysis has a name there but yields "None" here.
    switch (FTypes[0]) {
    case ttNJ:
        return QStringLiteral("Saitou_Nei_1987");
    case ttUPGMA:
        return QStringLiteral("Sneath_Sokal_1973");
    case ttME:
        return QStringLiteral("Rzhetsky_Nei_1992");
    case ttMP:
        return QStringLiteral("Eck_Dayhoff_1966");
    case ttML:
        return QString::fromLatin1(TextbookCitationKey);
    case ttUseOLS:
        return QStringLiteral("Cavalli-Sforza_Edwards_1967");
    default:
        return QStringLiteral("None");
    }
}

QString TTreePack::DrovaTreeMethodCitation() const
{
    return QStringLiteral("Drova_Tree_Method");
}

// Reads fixed positions, and the third slot overrules the second: ttMP, ttDtSearch, ttMPMinMini
// gives "Min-Mini", not "CNI". Methods other than ME and MP get an empty text, which FullName
// takes as a sign to leave out the brackets.
QString TTreePack::SearchName() const
{
    if (FTypes[0] != ttME && FTypes[0] != ttMP)
        return QString();
    QString name;
    switch (FTypes[1]) {
    case ttBranchBound:
        name = QStringLiteral("Branch-&-Bound");
        break;
    case ttMPMinMini:
        name = QStringLiteral("Min-Mini");
        break;
    case ttDtSearch:
        name = QStringLiteral("CNI");
        break;
    default:
        break;
    }
    switch (FTypes[2]) {
    case ttMPMinMini:
        name = QStringLiteral("Min-Mini");
        break;
    case ttRzhetskyNei:
        name = QStringLiteral("CNI");
        break;
    case ttLeadingTaxon:
        name = QStringLiteral("Leading Taxon algorithm");
        break;
    default:
        break;
    }
    return name;
}

// Joins method and search, as in "Maximum Parsimony (Min-Mini)".
QString TTreePack::FullName() const
{
    const QString search = SearchName();
    return search.isEmpty() ? TreeMethodName()
                            : TreeMethodName() + QStringLiteral(" (") + search + QLatin1Char(')');
}

// The order of these tests decides, not the slot order, so NNI wins over the rest. ttSPRFast and
// ttSPRExtensive are separate types and do not count as ttSPR; a pack with just those gives an
// empty text.
QString TTreePack::HeuristicMethod() const
{
    if (DoesContain(ttNNI))
        return QStringLiteral("Nearest-Neighbor-Interchange (NNI)");
    if (DoesContain(ttCNI))
        return QStringLiteral("Close-Neighbor-Interchange (CNI)");
    if (DoesContain(ttTBR))
        return QStringLiteral("Tree-Bisection-Reconnection (TBR)");
    if (DoesContain(ttSPR))
        return QStringLiteral("Subtree-Pruning-Regrafting (SPR)");
    return QString();
}

QString TTreePack::MLHeuristicMethod() const
{
    if (!DoesContain(ttML) || !DoesContain(ttInferTree))
        return QString();
    if (DoesContain(ttSPRFast))
        return QString(AnalysisChoice::SPRFastSearch);
    if (DoesContain(ttSPRExtensive))
        return QString(AnalysisChoice::SPRExtensiveSearch);
    // NNI is the fallback for an inferred ML tree without either SPR variant, whether or not ttNNI
    // is in the pack.
    return QString(AnalysisChoice::NNISearch);
}

QString TTreePack::MPSearchName() const
{
    // Goes by slot order, so the first known flag decides. ttCNI has no case of its own; such a
    // pack gets "CNI" from the ttDtSearch that SetupFromOptions adds after it.
    for (TTreeType t : FTypes) {
        switch (t) {
        case ttBranchBound:
            return QStringLiteral("Branch-&-Bound");
        case ttMPMinMini:
            return QStringLiteral("Min-Mini");
        case ttDtSearch:
            return QStringLiteral("CNI");
        case ttSPR:
            return QStringLiteral("SPR");
        case ttTBR:
            return QStringLiteral("TBR");
        default:
            break;
        }
    }
    return QString();
}

// Looks at the third slot alone, so the same flag in another position is not reported.
QString TTreePack::MPInitialTreesMethod() const
{
    if (FTypes[2] == ttMPMinMini)
        return QStringLiteral("Min-Mini");
    if (FTypes[2] == ttRandomAddition)
        return QStringLiteral("Random Addition");
    return QString();
}

// Names one test, with bootstrap ahead of the others, and appends FBootReps: 500 replicates give
// "Felsenstein's Bootstrap (500 replications)".
QString TTreePack::TestAttributes() const
{
    QString test;
    if (DoesContain(ttBootstrap))
        test = QStringLiteral("Felsenstein's Bootstrap");
    else if (DoesContain(ttCPTest))
        test = QStringLiteral("CP Test");
    else if (DoesContain(ttFourCluster))
        test = QStringLiteral("4-cluster analysis");
    return test + QStringLiteral(" (") + QString::number(FBootReps) +
           QStringLiteral(" replications)");
}

QString TTreePack::InitialTreeCaption(bool AIsAminoAcid) const
{
    // A user tree takes precedence over FMLInitialTreesMethod, which is then not consulted.
    if (DoesContain(ttUserTree))
        return QStringLiteral(
            "A user-specified tree was used as an initial tree in the heuristic search.");
    // Used by the three distance-based sentences; the parsimony sentence of case 3 does not depend
    // on the kind of data.
    const QString distances =
        AIsAminoAcid ? QStringLiteral("a JTT model")
                     : QStringLiteral("the Maximum Composite Likelihood (MCL) approach");
    switch (FMLInitialTreesMethod) {
    case 0:
        return QStringLiteral("Initial tree(s) for the heuristic search were obtained by applying "
                              "the Neighbor-Joining "
                              "method to a matrix of pairwise distances estimated using ") +
               distances + QLatin1Char('.');
    case 1:
        return QStringLiteral("Initial tree(s) for the heuristic search were obtained by applying "
                              "the BioNJ method to "
                              "a matrix of pairwise distances estimated using ") +
               distances + QLatin1Char('.');
    case 3:
        return QStringLiteral(
            "Initial tree(s) for the heuristic search were obtained automatically by applying the "
            "Maximum Parsimony method.");
    case 4:
        return QStringLiteral("Initial tree(s) for the heuristic search were obtained "
                              "automatically by applying "
                              "Neighbor-Join and BioNJ algorithms to a matrix of pairwise "
                              "distances estimated using ") +
               distances + QStringLiteral(", and then selecting the topology with ") +
               QStringLiteral("superior log likelihood value. ");
    default:
        return QString();
    }
}

// ---- Published properties -------------------------------------------------------

namespace {

// Both lookup methods below use this table, so one new row makes a property listed and readable.
// The texts are the lookup keys, including spellings such as "IsInfered", and must match what
// callers ask for. Values are computed by the getters on request, and TestType is given as its
// type name, not as a number.
const TPublishedProperty<TTreePack> TreeProperties[] = {
    {"IsValid", [](const TTreePack &p) { return QVariant(p.IsValid()); }},
    {"IsInfered", [](const TTreePack &p) { return QVariant(p.IsInfered()); }},
    {"IsAncesteral", [](const TTreePack &p) { return QVariant(p.IsAncesteral()); }},
    {"IsDoubleOptimized", [](const TTreePack &p) { return QVariant(p.IsDoubleOptimized()); }},
    {"KeepUserTreeBLens", [](const TTreePack &p) { return QVariant(p.KeepUserTreeBLens()); }},
    {"MaxTrees", [](const TTreePack &p) { return QVariant(p.MaxTrees()); }},
    {"SearchLevel", [](const TTreePack &p) { return QVariant(p.SearchLevel()); }},
    {"RandomAddReps", [](const TTreePack &p) { return QVariant(p.RandomAddReps()); }},
    {"BootReps", [](const TTreePack &p) { return QVariant(p.BootReps()); }},
    {"RandSeed", [](const TTreePack &p) { return QVariant(p.RandSeed()); }},
    {"TvWeight", [](const TTreePack &p) { return QVariant(p.TvWeight()); }},
    {"SearchFactor", [](const TTreePack &p) { return QVariant(p.SearchFactor()); }},
    {"TreeFile", [](const TTreePack &p) { return QVariant(p.TreeFile()); }},
    {"MLInitialTreesMethod", [](const TTreePack &p) { return QVariant(p.MLInitialTreesMethod()); }},
    {"GlobalClock", [](const TTreePack &p) { return QVariant(p.GlobalClock()); }},
    {"GlobalClockLevel", [](const TTreePack &p) { return QVariant(p.GlobalClockLevel()); }},
    {"TestType", [](const TTreePack &p) { return QVariant(TreeTypeName(p.TestType())); }},
    {"NameAcronym", [](const TTreePack &p) { return QVariant(p.NameAcronym()); }},
    {"TreeMethodName", [](const TTreePack &p) { return QVariant(p.TreeMethodName()); }},
    {"TreeMethodCitation", [](const TTreePack &p) { return QVariant(p.TreeMethodCitation()); }},
    {"DrovaTreeMethodCitation",
     [](const TTreePack &p) { return QVariant(p.DrovaTreeMethodCitation()); }},
    {"SearchName", [](const TTreePack &p) { return QVariant(p.SearchName()); }},
    {"HeuristicMethod", [](const TTreePack &p) { return QVariant(p.HeuristicMethod()); }},
    {"FullName", [](const TTreePack &p) { return QVariant(p.FullName()); }},
    {"TestAttributes", [](const TTreePack &p) { return QVariant(p.TestAttributes()); }},
    {"MPInitialTreesMethod", [](const TTreePack &p) { return QVariant(p.MPInitialTreesMethod()); }},
    {"MPSearchName", [](const TTreePack &p) { return QVariant(p.MPSearchName()); }},
    {"MLHeuristicMethod", [](const TTreePack &p) { return QVariant(p.MLHeuristicMethod()); }},
};

} // namespace

QStringList TTreePack::PublishedPropertyNames()
{
    return PublishedNames(TreeProperties);
}

std::optional<QVariant> TTreePack::PublishedProperty(const QString &AName) const
{
    return PublishedValue(TreeProperties, *this, AName);
}
