/*
 * Turns the option texts of the analysis dialog into a set of distance-method flags and answers
 * questions from that set. SetupFromOptions empties the pack, adds flags for the operation and
 * option texts, and stores the numeric settings beside them. The query methods then look for flags
 * in fixed priority lists, so the rank within a list decides the answer, not the order in which
 * flags were added. Names, acronyms and citation keys are built on those queries. The stream
 * methods save and restore the flag slots, and a property table offers the results by name.
 */
#include "datamodel/DistPack.h"

#include "datamodel/ActiveDataInfo.h"
#include "datamodel/AnalysisOptionTexts.h"
#include "datamodel/DistMethodNames.h"
#include "datamodel/PublishedProperties.h"
#include "foundation/ErrorMessages.h"
#include "foundation/SessionStream.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"

#include <QRandomGenerator>
#include <algorithm>
#include <utility>

namespace {

// Indexed directly by the value of TDistType, so the order here has to follow the enumeration
// exactly. A flag inserted into the enumeration needs its text at the same position, otherwise
// each later flag is reported under its neighbour's name. Too many texts fail to compile, but too
// few leave null pointers at the end without an error.
constexpr std::array<const char *, DistTypeCount> DistTypeNames = {"gdNone",
                                                                   "gdOneNuc",
                                                                   "gdThreeNuc",
                                                                   "gdAmino",
                                                                   "gdSynNonSyn",
                                                                   "gdNeiGojobori",
                                                                   "gdIna",
                                                                   "gdLWL",
                                                                   "gdPBL",
                                                                   "gdComeronSynNonsyn",
                                                                   "gdGamma",
                                                                   "gdInvar",
                                                                   "gdHetero",
                                                                   "gdNoOfDiff",
                                                                   "gdPropDist",
                                                                   "gdJukesCantor",
                                                                   "gdTajimaNei",
                                                                   "gdFelsenstein81",
                                                                   "gdKimura2para",
                                                                   "gdTamura",
                                                                   "gdHKY",
                                                                   "gdREV",
                                                                   "gdTamuraNei",
                                                                   "gdLogDet",
                                                                   "gdMCL",
                                                                   "gdGlobalPara",
                                                                   "gdEmbryoWhole",
                                                                   "gdEmbryoExpression",
                                                                   "gdEmbryoWtd",
                                                                   "gdModel",
                                                                   "gdPoisson",
                                                                   "gdEqualInput",
                                                                   "gdJones",
                                                                   "gdJonesPi",
                                                                   "gdDayhoff",
                                                                   "gdDayhoffPi",
                                                                   "gdMtRev24",
                                                                   "gdMtRev24Pi",
                                                                   "gdCpRev",
                                                                   "gdCpRevPi",
                                                                   "gdRtRev",
                                                                   "gdRtRevPi",
                                                                   "gdWAG",
                                                                   "gdWAGPi",
                                                                   "gdLG",
                                                                   "gdLGPi",
                                                                   "gdModelAAFreq",
                                                                   "gdDataAAFreq",
                                                                   "gdNJ",
                                                                   "gdUserSpecified",
                                                                   "gdAll",
                                                                   "gdNucTsOnly",
                                                                   "gdNucTvOnly",
                                                                   "gdNucRatioTsTv",
                                                                   "gdNucSeparateTsTv",
                                                                   "gdCommonSites",
                                                                   "gdTestRandom",
                                                                   "gdSynOnly",
                                                                   "gdNonsynOnly",
                                                                   "gdRatioSynNonsyn",
                                                                   "gdRatioNonsynSyn",
                                                                   "gdDiffSynNonsyn",
                                                                   "gdDiffNonsynSyn",
                                                                   "gdNoOfSynSites",
                                                                   "gdNoOfNonsynSites",
                                                                   "gdNonsyn0Fold",
                                                                   "gdSyn4Fold",
                                                                   "gdNoOf0FoldSites",
                                                                   "gdNoOf4FoldSites",
                                                                   "gdAlleleFreqDist",
                                                                   "gdBhattacharyaDist",
                                                                   "gdManhattanDist",
                                                                   "gdProvostiDist",
                                                                   "gdRogersDist",
                                                                   "gdNei1983Dist",
                                                                   "gdAlleleDisparityDist",
                                                                   "gdAlleleDisparityIndex",
                                                                   "gdChordDist",
                                                                   "gdFstDist",
                                                                   "gdNei1972Dist",
                                                                   "gdDeltaMuSqrDist",
                                                                   "gdPairwise",
                                                                   "gdOverallMean",
                                                                   "gdUpdate",
                                                                   "gdWithinGroupMean",
                                                                   "gdBetweenGroupMean",
                                                                   "gdNetGroupMean",
                                                                   "gdAvgDiversityWithinSubPops",
                                                                   "gdAvgDiversityForEntirePop",
                                                                   "gdInterPopDiversity",
                                                                   "gdPropOfInterPopDiversity",
                                                                   "gdAnalyticalVar",
                                                                   "gdBootstrapVar",
                                                                   "gdJacknifeVar",
                                                                   "gdMonteCarloTest",
                                                                   "gdExactTest",
                                                                   "gdZSelectionTest",
                                                                   "gdMcdonaldKreitmanTest",
                                                                   "gdNeutralEvolTest",
                                                                   "gdPosSelTest",
                                                                   "gdPurifySelTest",
                                                                   "gdChiSqrTajimaClockTest",
                                                                   "gdBinomialSelectionTest",
                                                                   "gdChiSqrSelectionTest",
                                                                   "gdTajimaNeutralityTest",
                                                                   "gdTajimaClockTest",
                                                                   "gdDisparityIndexTest",
                                                                   "gdCompositionDistance",
                                                                   "gdDisparityIndex",
                                                                   "gdMCLComputePattern",
                                                                   "gdMCLTsTvBias"};

// Option texts and the flags each adds; one text may belong to several groups.
struct TDistTranslation
{
    // Compared with the option value as a whole and with case respected, unlike the rate and
    // pattern options, which go through OptionTextMatchesLoosely.
    QLatin1String Text;
    TDistType First;
    // gdNone means that the text stands for one flag only; TranslateOption then adds nothing for
    // it.
    TDistType Second;
};

namespace C = AnalysisChoice;

// Two-flag rows carry a method together with its correction. C::NGJukesCantor, for example, adds
// gdNeiGojobori and gdJukesCantor; in a pack that also holds gdSynNonSyn, DistModel then answers
// gdNeiGojobori and DistCorrection answers gdJukesCantor. C::AminoAcid has no row because its
// second flag depends on the data, so TranslateOption handles it itself.
constexpr TDistTranslation Translations[] = {
    {C::SynNonsynonymous, gdThreeNuc, gdSynNonSyn},
    {C::Nucleotide, gdOneNuc, gdNone},
    {C::HypoNeutrality, gdNeutralEvolTest, gdNone},
    {C::HypoPositive, gdPosSelTest, gdNone},
    {C::HypoPurifying, gdPurifySelTest, gdNone},
    {C::InSequencePairs, gdPairwise, gdNone},
    {C::AverageWithinGroups, gdWithinGroupMean, gdNone},
    {C::OverallAverage, gdOverallMean, gdNone},
    {C::NoOfDifferences, gdNoOfDiff, gdNone},
    {C::PDistance, gdPropDist, gdNone},
    {C::JukesCantorModel, gdJukesCantor, gdNone},
    {C::Kimura2ParaModel, gdKimura2para, gdNone},
    {C::TajimaNeiModel, gdTajimaNei, gdNone},
    {C::Felsenstein81Model, gdFelsenstein81, gdNone},
    {C::Tamura3ParaModel, gdTamura, gdNone},
    {C::TamuraNeiModel, gdTamuraNei, gdNone},
    {C::HKYModel, gdHKY, gdNone},
    {C::MaxCompositeLikelihood, gdMCL, gdNone},
    {C::GTRModel, gdREV, gdNone},
    {C::LogDetDistance, gdLogDet, gdNone},
    {C::NGNoOfDiff, gdNeiGojobori, gdNoOfDiff},
    {C::NGProportion, gdNeiGojobori, gdPropDist},
    {C::NGJukesCantor, gdNeiGojobori, gdJukesCantor},
    {C::ModNGProportion, gdIna, gdPropDist},
    {C::ModNGJukesCantor, gdIna, gdJukesCantor},
    {C::LWLMethod, gdLWL, gdNone},
    {C::PBLMethod, gdPBL, gdNone},
    {C::ComeronMethod, gdComeronSynNonsyn, gdNone},
    {C::PoissonModel, gdPoisson, gdNone},
    {C::EqualInputModel, gdEqualInput, gdNone},
    {C::DayhoffModel, gdDayhoff, gdNone},
    {C::DayhoffFModel, gdDayhoffPi, gdNone},
    {C::JTTModel, gdJones, gdNone},
    {C::JTTFModel, gdJonesPi, gdNone},
    {C::WAGModel, gdWAG, gdNone},
    {C::WAGFModel, gdWAGPi, gdNone},
    {C::LGModel, gdLG, gdNone},
    {C::LGFModel, gdLGPi, gdNone},
    {C::MtRevModel, gdMtRev24, gdNone},
    {C::MtRevFModel, gdMtRev24Pi, gdNone},
    {C::CpRevModel, gdCpRev, gdNone},
    {C::CpRevFModel, gdCpRevPi, gdNone},
    {C::RtRevModel, gdRtRev, gdNone},
    {C::RtRevFModel, gdRtRevPi, gdNone},
    {C::AlleleFreqDistance, gdAlleleFreqDist, gdNone},
    {C::CommonSites, gdCommonSites, gdNone},
    {C::All, gdAll, gdNone},
    // The dialog's nucleotide component lists name the whole distance so.
    {C::TransitionsPlusTransversions, gdAll, gdNone},
    {C::TransitionsOnly, gdNucTsOnly, gdNone},
    {C::TransversionsOnly, gdNucTvOnly, gdNone},
    {C::SeparateTsTv, gdNucSeparateTsTv, gdNone},
    {C::RatioTsTv, gdNucRatioTsTv, gdNone},
    {C::SynonymousOnly, gdSynOnly, gdNone},
    {C::NonsynonymousOnly, gdNonsynOnly, gdNone},
    {C::NoOfSynSites, gdNoOfSynSites, gdNone},
    {C::NoOfNonsynSites, gdNoOfNonsynSites, gdNone},
    {C::DiffSynNonsyn, gdDiffSynNonsyn, gdNone},
    {C::DiffNonsynSyn, gdDiffNonsynSyn, gdNone},
    {C::FourFoldSitesOnly, gdSyn4Fold, gdNone},
    {C::ZeroFoldSitesOnly, gdNonsyn0Fold, gdNone},
    {C::NoOf4FoldSites, gdNoOf4FoldSites, gdNone},
    {C::NoOf0FoldSites, gdNoOf0FoldSites, gdNone},
    {C::BhattacharyaDistance, gdBhattacharyaDist, gdNone},
    {C::ProvostiDistance, gdProvostiDist, gdNone},
    {C::RogersDistance, gdRogersDist, gdNone},
    {C::Nei1983Distance, gdNei1983Dist, gdNone},
    {C::AlleleDisparityDistance, gdAlleleDisparityDist, gdNone},
    {C::AlleleDisparityIndex, gdAlleleDisparityIndex, gdNone},
};

// Gives the one flag that the operation itself implies, before any option text is read. The
// selection and neutrality tests get a test flag here rather than an averaging scope, so for them
// ComputationType finds something only if an option text adds it.
TDistType ScopeForOperation(TDistTreeDlgOption AOperation)
{
    switch (AOperation) {
    case dtdoOverallMean:
        return gdOverallMean;
    case dtdoWithinGroupMean:
        return gdWithinGroupMean;
    case dtdoBetweenGroupMean:
        return gdBetweenGroupMean;
    case dtdoNetGroupMean:
        return gdNetGroupMean;
    case dtdoAvgDiversityWithinSubPops:
        return gdAvgDiversityWithinSubPops;
    case dtdoAvgDiversityForEntirePop:
        return gdAvgDiversityForEntirePop;
    case dtdoInterPopDiversity:
        return gdInterPopDiversity;
    case dtdoPropOfInterPopDiversity:
        return gdPropOfInterPopDiversity;
    case dtdoSelectionExactTest:
        return gdExactTest;
    case dtdoSelectionZTest:
        return gdZSelectionTest;
    case dtdoTajimaNeutralityTest:
        return gdTajimaNeutralityTest;
    case dtdoTajimaClockTest:
        return gdTajimaClockTest;
    case dtdoCompositionDistance:
        return gdCompositionDistance;
    case dtdoDisparityIndex:
        return gdDisparityIndex;
    case dtdoDisparityIndexTest:
        return gdDisparityIndexTest;
    case dtdoMCLComputePattern:
        return gdMCLComputePattern;
    case dtdoMCLTsTvBias:
        return gdMCLTsTvBias;
    default:
        // Operations without a case of their own count as pairwise distance work. A new averaging
        // or test operation therefore needs its own case, or it would be described as pairwise
        // distances.
        return gdPairwise;
    }
}

const char *const StreamWhat = "the distance-method options";

} // namespace

// Used by the published properties to show a flag as text. A value at or past DistTypeCount gives
// a null string instead of reading beyond the table.
QString DistTypeName(TDistType AType)
{
    if (static_cast<int>(AType) >= DistTypeCount)
        return QString();
    return QString::fromLatin1(DistTypeNames[AType]);
}

TDistPack::TDistPack()
{
    // DoesContain searches the whole array and not just the first FCount slots, so every slot
    // needs a defined value from the start. gdNone marks a free slot.
    FTypes.fill(gdNone);
}

// SetupFromOptions calls this first, so that flags of an earlier setup cannot mix with the new
// ones. The slots and FCount have to be reset together, because AddType uses FCount as the index
// of the next free slot.
void TDistPack::Clear()
{
    FTypes.fill(gdNone);
    FCount = 0;
    FGammaParameter = 0.0;
    FBootReps = 1000;
}

// Keeps the rule that the rest of the class relies on: slots 0 to FCount - 1 hold different flags
// and the slots after them hold gdNone. Adding a flag twice changes nothing, so callers need not
// check first. gdNone is ignored too while a slot is free, since DoesContain finds it there.
// ReadFromFile enforces the same layout on stored packs.
void TDistPack::AddType(TDistType AType)
{
    // Slots cannot run out: the enumeration has fewer values than there are slotBytes.
    if (DoesContain(AType) || FCount >= SlotCount)
        return;
    FTypes[static_cast<std::size_t>(FCount++)] = AType;
}

// Asking for gdNone answers true as long as one slot is free, so it is no test for an empty pack.
bool TDistPack::DoesContain(TDistType AType) const
{
    return std::find(FTypes.begin(), FTypes.end(), AType) != FTypes.end();
}

// The order of the list is the priority: the first listed flag that the pack holds wins, whatever
// slot it is in. With gdPropDist and gdNoOfDiff both present, a list that starts with gdNoOfDiff
// gives gdNoOfDiff. An empty list or one without a match gives gdNone.
TDistType TDistPack::FirstPresent(std::initializer_list<TDistType> ATypes) const
{
    for (TDistType t : ATypes)
        if (DoesContain(t))
            return t;
    return gdNone;
}

// Relies on gdNone meaning no match, so gdNone must not be put in the list: finding it would look
// the same as finding nothing.
bool TDistPack::AnyPresent(std::initializer_list<TDistType> ATypes) const
{
    return FirstPresent(ATypes) != gdNone;
}

// Adds the flags of one option text to those already present and never removes any. A text that
// matches nothing is ignored without a report, so a dialog text that changes without its constant
// simply loses its flag.
void TDistPack::TranslateOption(const QString &AValue, bool AIsCodingData)
{
    if (AValue == C::AminoAcid) {
        AddType(gdAmino);
        // Amino acid analysis of coding data also carries gdThreeNuc. BasicAnalysisType then
        // answers gdThreeNuc, while DistModel still picks from the amino acid models because it
        // tests gdAmino directly.
        if (AIsCodingData)
            AddType(gdThreeNuc);
    }
    // The loop goes on after a match because the same text may occur in more than one row, and the
    // flags of all matching rows are wanted. AddType drops the repeats.
    for (const TDistTranslation &t : Translations) {
        if (AValue != t.Text)
            continue;
        AddType(t.First);
        if (t.Second != gdNone)
            AddType(t.Second);
    }
}

// Rebuilds the pack from the operation and the option list. The steps depend on each other: the
// scope flags decide whether gdNoOfDiff is added, and the Ina ratio is looked up only after the
// model texts have had the chance to add gdIna. Options missing from the list add no flags.
void TDistPack::SetupFromOptions(TDistTreeDlgOption AOperation, const QStringList &AOptions,
                                 bool AIsCodingData)
{
    namespace O = AnalysisOption;
    Clear();
    AddType(ScopeForOperation(AOperation));

    QString value;
    // These two options come before the model so that the check for the composition measures sees
    // the complete scope.
    for (QLatin1String name : {O::Scope, O::TestHypothesis})
        if (FindOptionValue(AOptions, name, value))
            TranslateOption(value, AIsCodingData);
    // The composition and disparity measures work on difference counts, so gdNoOfDiff is set
    // whatever the model option says. It stands first in the nucleotide and amino acid lists of
    // DistModel, so it also outranks a model flag that is added afterwards.
    if (AnyPresent({gdCompositionDistance, gdDisparityIndex, gdDisparityIndexTest}))
        AddType(gdNoOfDiff);
    // The order of these three names affects only which slot each flag lands in, and with it the
    // stored bytes. The queries give the same answers in any order.
    for (QLatin1String name : {O::SubstitutionsType, O::ModelMethod, O::SubstitutionsToInclude})
        if (FindOptionValue(AOptions, name, value))
            TranslateOption(value, AIsCodingData);

    if (DoesContain(gdIna)) {
        // -1 stands for a ratio that was not given. It is set before the lookup so that a missing
        // option does not leave the ratio of an earlier setup in place, and it is also the
        // fallback for the number conversion.
        FInaRValue = -1.0;
        if (FindOptionValue(AOptions, O::FixedTsTvRatio, value))
            FInaRValue = StrToFloatWithDefault(value, -1.0);
    }

    // Everything about rates hangs on this option: without it the gamma parameter and the number
    // of categories are not looked up, even if the list holds them.
    if (FindOptionValue(AOptions, O::RatesAmongSites, value)) {
        // The combined gamma and invariant choice matches in both tests and so sets gdGamma and
        // gdInvar, while each single choice sets its own flag.
        if (OptionTextMatchesLoosely(value, C::GammaRates) ||
            OptionTextMatchesLoosely(value, C::GammaInvariant))
            AddType(gdGamma);
        if (OptionTextMatchesLoosely(value, C::InvariantSites) ||
            OptionTextMatchesLoosely(value, C::GammaInvariant))
            AddType(gdInvar);
        // The parameter is taken whenever the option is present, whichever rate choice was made.
        // Code that uses it should therefore ask for gdGamma first and not judge by the number.
        // The fallback is -1, different from the 0 that Clear sets.
        if (FindOptionValue(AOptions, O::GammaParameter, value))
            FGammaParameter = StrToFloatWithDefault(value, -1.0);
        if (FindOptionValue(AOptions, O::NoOfGammaCategories, value))
            FNoOfGammaCategories = StrToIntWithDefault(value, -1);
    }

    // The heterogeneous pattern flag later blocks the analytical variance and shows up in RatePart
    // and PatternAssumption. The test on the text runs only when the lookup succeeded, since value
    // still holds the previous option's text otherwise.
    if (FindOptionValue(AOptions, O::PatternAmongLineages, value) &&
        OptionTextMatchesLoosely(value, C::DifferentPattern))
        AddType(gdHetero);

    // The two kinds of replication exclude each other. A variance option, even one that names
    // neither method, keeps the Monte Carlo count from being looked up, which is why FBootReps and
    // FRandSeed can serve both.
    if (FindOptionValue(AOptions, O::VarianceMethod, value)) {
        // The dialog's first variance list says "Bootstrap" and "Analytical".
        if (value == C::BootstrapMethod || value == C::Bootstrap) {
            AddType(gdBootstrapVar);
            QString reps;
            // A missing count gives -1, the same as the conversion fallback, and replaces the 1000
            // from Clear. A value of -1 together with gdBootstrapVar thus means that no count was
            // given.
            FBootReps = FindOptionValue(AOptions, O::NoOfBootReps, reps)
                            ? StrToIntWithDefault(reps, -1)
                            : -1;
            // Draws a seed from 0 to 99, because the upper bound is excluded. Each setup draws
            // anew, so repeating a run needs the seed that FullDescription prints and WriteToFile
            // stores.
            FRandSeed = static_cast<std::int32_t>(QRandomGenerator::global()->bounded(100));
        } else if (value == C::AnalyticalMethod || value == C::Analytical) {
            AddType(gdAnalyticalVar);
        }
    } else if (FindOptionValue(AOptions, O::NoOfMonteCarloReps, value)) {
        AddType(gdMonteCarloTest);
        FBootReps = StrToIntWithDefault(value, -1);
        // The range here is 0 to 999, wider than for the bootstrap.
        FRandSeed = static_cast<std::int32_t>(QRandomGenerator::global()->bounded(1000));
    }

    // A missing option and the not-applicable text are treated alike: both take the code table of
    // the active data, so the result depends on which data set is active at the time of the call.
    if (FindOptionValue(AOptions, O::GeneticCodeTable, value) && value != C::NotApplicable)
        FGeneticCode = value;
    else
        FGeneticCode = ActiveDataInfo().GetCodeTableName();
}

// Copies the slots and FCount together, since one without the other would break the slot layout. A
// setting added to the class needs a line here as well. Assigning a pack to itself changes
// nothing.
void TDistPack::Assign(const TDistPack &ASource)
{
    FTypes = ASource.FTypes;
    FCount = ASource.FCount;
    FNoOfGammaCategories = ASource.FNoOfGammaCategories;
    FGammaParameter = ASource.FGammaParameter;
    FInaRValue = ASource.FInaRValue;
    FGeneticCode = ASource.FGeneticCode;
    FBootReps = ASource.FBootReps;
    FRandSeed = ASource.FRandSeed;
}

// The order and width of the fields are the file format and have to match ReadFromFile step by
// step. The bytes are the enumeration values themselves, so renumbering TDistType changes the
// meaning of stored sessions and calls for a new StreamVersion.
void TDistPack::WriteToFile(TSessionWriter &AWriter) const
{
    AWriter.WriteInt32(StreamVersion);
    // All slots are written, free ones included, so the block has the same length whatever the
    // number of flags. One byte per slot is enough only while the flag values stay below 256.
    QByteArray slotBytes(SlotCount, '\0');
    for (int i = 0; i < SlotCount; ++i)
        slotBytes[i] = static_cast<char>(FTypes[static_cast<std::size_t>(i)]);
    AWriter.WriteBytes(slotBytes);
    AWriter.WriteDouble(FGammaParameter);
    AWriter.WriteDouble(FInaRValue);
    AWriter.WriteInt32(FBootReps);
    AWriter.WriteInt32(FRandSeed);
    AWriter.WriteInt32(FCount);
}

// Success is the only result that is returned; a wrong version or damaged content is raised as
// EVexaError. The version comes first because the layout of everything after it depends on it.
bool TDistPack::ReadFromFile(TSessionReader &AReader)
{
    const std::int32_t version = AReader.ReadInt32(StreamWhat);
    if (version != StreamVersion)
        throw EVexaError(
            QStringLiteral(
                "The distance-method options in this file have format version %1, which this "
                "version of VEXA cannot read.")
                .arg(version),
            ErrorCodeUnexpected);
    // All fields go into local variables before the checks below, and the members are touched only
    // at the end. That is what lets a failed read leave the pack as it was.
    const QByteArray slotBytes = AReader.ReadBytes(SlotCount, StreamWhat);
    const double gamma = AReader.ReadDouble(StreamWhat);
    const double inaR = AReader.ReadDouble(StreamWhat);
    const std::int32_t bootReps = AReader.ReadInt32(StreamWhat);
    const std::int32_t randSeed = AReader.ReadInt32(StreamWhat);
    const std::int32_t count = AReader.ReadInt32(StreamWhat);

    // The flags fill the slotBytes from the front without repeats; anything else
    // is a damaged file, and the pack keeps its previous content.
    std::array<TDistType, SlotCount> types;
    // Counts the flags accepted so far. While the block is valid this equals the index of the next
    // slot to be filled, which is what the gap test below uses.
    int filled = 0;
    for (int i = 0; i < SlotCount; ++i) {
        // The step through an unsigned byte matters where char is signed: the byte 200 would
        // otherwise become -56 and pass the upper limit test.
        const auto ordinal = static_cast<std::uint8_t>(slotBytes.at(i));
        // Three faults are caught: a value outside the enumeration, a flag after a free slot, and
        // a repeated flag. If slot 0 holds a flag, slot 1 is free and slot 2 holds another, then
        // at i = 2 filled is 1, so the block is refused and the message names slot 3. The search
        // for repeats stops at i because the later elements of types have no value yet.
        const bool bad = ordinal >= DistTypeCount || (ordinal != gdNone && filled != i) ||
                         (ordinal != gdNone && std::find(types.begin(), types.begin() + i,
                                                         ordinal) != types.begin() + i);
        if (bad)
            throw EVexaError(QStringLiteral("The distance-method options in this file are damaged "
                                            "(method slot %1 holds %2).")
                                 .arg(i + 1)
                                 .arg(ordinal),
                             ErrorCodeUnexpected);
        types[static_cast<std::size_t>(i)] = static_cast<TDistType>(ordinal);
        if (ordinal != gdNone)
            ++filled;
    }
    // A stored count that differs from the flags would upset AddType. With three flags and a count
    // of 2, the next flag would overwrite the third one; with a count of 4, it would leave a gap.
    if (count != filled)
        throw EVexaError(
            QStringLiteral(
                "The distance-method options in this file are damaged (%1 methods counted, %2 "
                "stored).")
                .arg(count)
                .arg(filled),
            ErrorCodeUnexpected);
    // From here on nothing can fail, so the flags and the settings change together.
    FTypes = types;
    FGammaParameter = gamma;
    FInaRValue = inaR;
    FBootReps = bootReps;
    FRandSeed = randSeed;
    FCount = count;
    return true;
}

// gdThreeNuc ranks above gdAmino and gdSynNonSyn, and the option texts can set it along with
// either of them. Where the difference between amino acid and codon analysis matters, ask for
// those flags directly, as DistModel does.
TDistType TDistPack::BasicAnalysisType() const
{
    return FirstPresent({gdOneNuc, gdThreeNuc, gdAmino, gdSynNonSyn});
}

// Packs that hold only a test or a composition flag have no computation type and give gdNone.
// HasAnalyticalVariance depends on this answer.
TDistType TDistPack::ComputationType() const
{
    return FirstPresent({gdPairwise, gdOverallMean, gdWithinGroupMean, gdBetweenGroupMean,
                         gdNetGroupMean, gdAvgDiversityWithinSubPops, gdAvgDiversityForEntirePop,
                         gdInterPopDiversity, gdPropOfInterPopDiversity});
}

// Picks from the list that belongs to the data type, so a flag can count as a model for one type
// and not for another. gdNoOfDiff and gdPropDist are models for nucleotide and amino acid data,
// but for codon data they are corrections that go with a method such as gdNeiGojobori. A pack
// without one of the three data types gives gdNone.
TDistType TDistPack::DistModel() const
{
    if (DoesContain(gdOneNuc))
        return FirstPresent({gdNoOfDiff, gdPropDist, gdTestRandom, gdJukesCantor, gdTajimaNei,
                             gdKimura2para, gdTamura, gdTamuraNei, gdMCL, gdLogDet, gdGlobalPara,
                             gdREV, gdHKY, gdEmbryoWhole, gdEmbryoExpression, gdEmbryoWtd,
                             gdAlleleFreqDist});
    if (DoesContain(gdSynNonSyn))
        return FirstPresent({gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronSynNonsyn, gdTamuraNei,
                             gdFelsenstein81, gdREV, gdHKY});
    if (DoesContain(gdAmino))
        return FirstPresent({gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput, gdTestRandom,
                             gdJones,    gdJonesPi,  gdDayhoff, gdDayhoffPi,  gdWAG,
                             gdWAGPi,    gdLG,       gdLGPi,    gdMtRev24,    gdMtRev24Pi,
                             gdCpRev,    gdCpRevPi,  gdRtRev,   gdRtRevPi,    gdAlleleFreqDist});
    return gdNone;
}

// For nucleotide and amino acid data the model and the correction are one and the same. Only codon
// data separates the two: gdIna with gdPropDist has gdIna as its model and gdPropDist as its
// correction, while gdLWL, which is set without a second flag, leaves the correction at gdNone.
TDistType TDistPack::DistCorrection() const
{
    if (DoesContain(gdOneNuc) || DoesContain(gdAmino))
        return DistModel();
    if (DoesContain(gdSynNonSyn))
        return FirstPresent({gdNoOfDiff, gdPropDist, gdJukesCantor, gdKimura2para});
    return gdNone;
}

TDistType TDistPack::DistComponent() const
{
    // The allele frequency test has to come first: that flag appears in the model lists of both
    // nucleotide and amino acid data, and the later branches would search lists that do not
    // contain its measures.
    if (DoesContain(gdAlleleFreqDist))
        return FirstPresent({gdBhattacharyaDist, gdManhattanDist, gdProvostiDist, gdRogersDist,
                             gdNei1983Dist, gdAlleleDisparityDist, gdAlleleDisparityIndex});
    if (DoesContain(gdOneNuc))
        return FirstPresent(
            {gdAll, gdNucTsOnly, gdNucTvOnly, gdNucRatioTsTv, gdNucSeparateTsTv, gdCommonSites});
    // The three hypotheses stand at the end, so they are the answer only when no substitution
    // component was chosen.
    if (DoesContain(gdSynNonSyn))
        return FirstPresent({gdSynOnly, gdNonsynOnly, gdRatioSynNonsyn, gdRatioNonsynSyn,
                             gdDiffSynNonsyn, gdDiffNonsynSyn, gdNonsyn0Fold, gdSyn4Fold,
                             gdNoOfSynSites, gdNoOfNonsynSites, gdNoOf0FoldSites, gdNoOf4FoldSites,
                             gdNeutralEvolTest, gdPosSelTest, gdPurifySelTest});
    if (DoesContain(gdAmino))
        return FirstPresent({gdCommonSites, gdAll});
    return gdNone;
}

// The tests compare synonymous with nonsynonymous change, so without gdSynNonSyn the answer is
// gdNone even if a test flag is set.
TDistType TDistPack::SelectionTestType() const
{
    if (!DoesContain(gdSynNonSyn))
        return gdNone;
    return FirstPresent({gdExactTest, gdZSelectionTest, gdMcdonaldKreitmanTest});
}

// gdMonteCarloTest is included because it shares the replication count and seed with the
// bootstrap; FullDescription uses this answer to decide whether to print them.
TDistType TDistPack::VarType() const
{
    return FirstPresent({gdBootstrapVar, gdAnalyticalVar, gdJacknifeVar, gdMonteCarloTest});
}

QString TDistPack::GeneticCode() const
{
    return FGeneticCode.isEmpty() ? QStringLiteral("N/A") : FGeneticCode;
}

bool TDistPack::IsSignedMeasure() const
{
    return AnyPresent({gdDiffSynNonsyn, gdDiffNonsynSyn, gdZSelectionTest});
}

// Nucleotide packs need one of five models and must not ask for the transition/transversion ratio;
// amino acid packs need the equal input model. Codon packs always get false, and so does a count
// of common sites.
bool TDistPack::AllowsHeterogeneousPattern() const
{
    if (DoesContain(gdCommonSites))
        return false;
    if (DoesContain(gdOneNuc))
        return AnyPresent({gdTajimaNei, gdTamura, gdTamuraNei, gdMCL, gdLogDet}) &&
               !DoesContain(gdNucRatioTsTv);
    return DoesContain(gdAmino) && DoesContain(gdEqualInput);
}

// Answers by exclusion, so a pack without a model also gives true.
bool TDistPack::CanSeparateTsTv() const
{
    return !AnyPresent({gdTajimaNei, gdJukesCantor, gdLogDet});
}

// Also an answer by exclusion: packs that are not codon packs give true as well, so it says
// something only once gdSynNonSyn is known to be set.
bool TDistPack::IsNeiGojoboriFamily() const
{
    return !AnyPresent({gdLWL, gdPBL, gdComeronSynNonsyn});
}

bool TDistPack::UsesFixedTsTvRatio() const
{
    return DoesContain(gdIna);
}

// The wider of the two rate questions, used for the maximum likelihood operations. It accepts
// gdHKY, gdREV and all the listed amino acid matrices with their Pi forms, which
// SupportsGammaRates mostly refuses. Codon packs get false.
bool TDistPack::SupportsGammaAndInvariant() const
{
    if (DoesContain(gdOneNuc))
        return AnyPresent({gdJukesCantor, gdKimura2para, gdTamura, gdHKY, gdTajimaNei, gdTamuraNei,
                           gdMCL, gdREV});
    if (DoesContain(gdAmino))
        return AnyPresent({gdPoisson, gdEqualInput, gdDayhoff, gdDayhoffPi, gdJones, gdJonesPi,
                           gdMtRev24, gdMtRev24Pi, gdCpRev, gdCpRevPi, gdWAG, gdWAGPi, gdLG, gdLGPi,
                           gdRtRev, gdRtRevPi});
    return false;
}

// The narrower list for gamma rates alone. A pack with gdOneNuc and gdHKY gets false here but true
// from SupportsGammaAndInvariant, so a new model has to be considered for each list separately.
bool TDistPack::SupportsGammaRates() const
{
    if (DoesContain(gdOneNuc))
        return AnyPresent(
            {gdJukesCantor, gdKimura2para, gdTamura, gdTajimaNei, gdTamuraNei, gdMCL});
    if (DoesContain(gdAmino))
        return AnyPresent({gdPoisson, gdDayhoff, gdJones, gdEqualInput});
    return false;
}

// Both conditions have to hold: the operation is one of those listed and the current model
// supports the rates. A new maximum likelihood operation is refused until it gets a case here.
bool TDistPack::OffersRatesForOperation(TDistTreeDlgOption AOperation) const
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
    case dtdoMLComputeUserTreeBLens:
    case dtdoRelTimeML:
    case dtdoMLInferAncSeqDrova:
    case dtdoCorrTestML:
    case dtdoEpML:
        return SupportsGammaAndInvariant();
    default:
        return false;
    }
}

bool TDistPack::IsVarianceApplicable() const
{
    return !AnyPresent({gdCommonSites, gdNoOfSynSites, gdNoOfNonsynSites, gdNonsyn0Fold, gdSyn4Fold,
                        gdNoOf0FoldSites, gdNoOf4FoldSites});
}

// Gives true only for pairwise distances, since the averages fail the first test, and only under a
// homogeneous pattern. For example, gdPairwise, gdOneNuc and gdTamuraNei give true; adding
// gdHetero, or using gdMCL in place of gdTamuraNei, gives false.
bool TDistPack::HasAnalyticalVariance() const
{
    if (ComputationType() != gdPairwise || DoesContain(gdCommonSites) || DoesContain(gdHetero))
        return false;
    if (DoesContain(gdOneNuc))
        return AnyPresent({gdNoOfDiff, gdPropDist, gdJukesCantor, gdTajimaNei, gdKimura2para,
                           gdTamura, gdTamuraNei});
    // Codon data needs a known method and must not ask for a ratio or a number of sites; the
    // differences and the single components remain.
    if (DoesContain(gdSynNonSyn))
        return AnyPresent({gdNeiGojobori, gdIna, gdLWL, gdPBL, gdComeronSynNonsyn}) &&
               !AnyPresent({gdRatioSynNonsyn, gdRatioNonsynSyn, gdNoOfSynSites, gdNoOfNonsynSites,
                            gdNoOf0FoldSites, gdNoOf4FoldSites});
    if (DoesContain(gdAmino))
        return AnyPresent({gdNoOfDiff, gdPropDist, gdPoisson, gdEqualInput});
    return false;
}

// ---- Names ----------------------------------------------------------------

namespace {

// A type without a name or key is reported and leaves the text empty.
QString NameOrReport(std::optional<QString> AName, const char *ALookupPrefix, TDistType AType,
                     bool ACitationLookup)
{
    // Only a missing value is reported. A table entry that is present but empty passes through as
    // it is, and callers such as NameWithoutDistComponent test for empty text themselves.
    if (AName)
        return *AName;
    // This call may raise, in which case the caller's text is never finished. When it returns, the
    // empty text below lets the rest of the name be built.
    ReportUnknownDistType(ALookupPrefix, AType, ACitationLookup);
    return QString();
}

QString CorrectionNameOrReport(TDistType AType)
{
    return NameOrReport(DistCorrectionName(AType), CorrectionNameLookup, AType, false);
}

QString KeyOrReport(std::optional<QString> AKey, const char *ALookupPrefix, TDistType AType)
{
    return NameOrReport(std::move(AKey), ALookupPrefix, AType, true);
}

// The composition and disparity measures carry the same name in every naming
// form; empty for the other methods.
QString CompositionMeasureName(const TDistPack &APack)
{
    if (APack.DoesContain(gdCompositionDistance))
        return QStringLiteral("Composition Distance per site");
    if (APack.DoesContain(gdDisparityIndex))
        return QStringLiteral("Disparity Index per site");
    if (APack.DoesContain(gdDisparityIndexTest))
        return QStringLiteral("Disparity Index Test");
    return QString();
}

} // namespace

// The text begins with a space so that it can be appended to a name directly, and it is empty when
// neither flag is set. With both flags the result has the form " (gamma name,pattern name)".
QString TDistPack::RatePart() const
{
    QStringList parts;
    if (DoesContain(gdGamma))
        parts << DistMethodName(gdGamma);
    if (DoesContain(gdHetero))
        parts << DistMethodName(gdHetero);
    if (parts.isEmpty())
        return QString();
    return QStringLiteral(" (") + parts.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TDistPack::NameWithoutDistComponent() const
{
    // Tested before the data type because a composition measure also carries gdNoOfDiff and would
    // otherwise be named after that.
    if (const QString name = CompositionMeasureName(*this); !name.isEmpty())
        return name;
    if (DoesContain(gdOneNuc))
        return QStringLiteral("Nucleotide: ") + CorrectionNameOrReport(DistCorrection()) +
               RatePart();
    if (DoesContain(gdSynNonSyn)) {
        // Codon names show the method first and the correction in brackets after it; the brackets
        // are left out when the correction has no text. Rates are not part of a codon name.
        QString name = QStringLiteral("Codon: ") + DistMethodName(DistModel());
        const QString correction = CorrectionNameOrReport(DistCorrection());
        if (!correction.isEmpty())
            name += QStringLiteral(" (") + correction + QLatin1Char(')');
        return name;
    }
    if (DoesContain(gdAmino))
        return QStringLiteral("Amino: ") + CorrectionNameOrReport(DistCorrection()) + RatePart();
    return QString();
}

// Only nucleotide and codon names get the component added; amino acid names stay as
// NameWithoutDistComponent built them.
QString TDistPack::Name() const
{
    QString name = NameWithoutDistComponent();
    if (DoesContain(gdOneNuc) || DoesContain(gdSynNonSyn))
        name += QLatin1Char(' ') + DistComponentSuffix(DistComponent());
    return name;
}

QString TDistPack::FullDescription() const
{
    QString text = Name();
    struct TScopeText
    {
        TDistType Type;
        const char *Text;
    };
    // The first match wins and ends the search, so the composition measures have to stay above
    // gdPairwise: a pack may hold both, and the special text should be the one shown. A scope that
    // is not listed, such as the diversity measures, adds no text.
    static constexpr TScopeText ScopeTexts[] = {
        {gdCompositionDistance, " [Pairwise Composition Distance per site]"},
        {gdDisparityIndex, " [Pairwise Disparity Index per site]"},
        {gdDisparityIndexTest, " [Pairwise Disparity Index Test]"},
        {gdPairwise, " [Pairwise distances]"},
        {gdOverallMean, " [Overall average]"},
        {gdWithinGroupMean, " [Within group average]"},
        {gdBetweenGroupMean, " [Between group average]"},
        {gdNetGroupMean, " [Net between group average]"},
    };
    for (const TScopeText &scope : ScopeTexts) {
        if (DoesContain(scope.Type)) {
            text += QString::fromLatin1(scope.Text);
            break;
        }
    }
    // Built in any case but used only for the two replication methods. With FBootReps 500 and
    // FRandSeed 42 it reads " (Replications = 500 and random number seed = 42)".
    const QString replications = QStringLiteral(" (Replications = ") + QString::number(FBootReps) +
                                 QStringLiteral(" and") + QStringLiteral(" random number seed = ") +
                                 QString::number(FRandSeed) + QLatin1Char(')');
    const TDistType variance = VarType();
    if (variance == gdBootstrapVar)
        text += QStringLiteral(" Standard Error estimated by bootstrap method") + replications;
    else if (variance == gdMonteCarloTest)
        text += QStringLiteral(" Monte Carlo Test ") + replications;
    return text;
}

QString TDistPack::SimpleName() const
{
    if (const QString name = CompositionMeasureName(*this); !name.isEmpty())
        return name;
    // Tested before gdOneNuc so that a nucleotide pack with this flag takes its name from the
    // method table and not from the correction table.
    if (DoesContain(gdREV))
        return DistSimpleMethodName(DistModel());
    if (DoesContain(gdOneNuc))
        return DistSimpleCorrectionName(DistCorrection());
    if (DoesContain(gdSynNonSyn))
        return DistSimpleMethodName(DistModel());
    if (DoesContain(gdAmino))
        return DistSimpleCorrectionName(DistCorrection());
    return QString();
}

// The special measures are tested first because they replace the symbol of the data type. A pack
// that matches none of the data types gives a null string.
QString TDistPack::Acronym() const
{
    if (DoesContain(gdTestRandom))
        return QStringLiteral("Test Random");
    if (DoesContain(gdCompositionDistance))
        return QStringLiteral("Dc");
    if (DoesContain(gdDisparityIndex) || DoesContain(gdDisparityIndexTest))
        return QStringLiteral("ID");
    if (DoesContain(gdOneNuc)) {
        if (DoesContain(gdNucRatioTsTv))
            return QStringLiteral("R");
        if (DoesContain(gdCommonSites))
            return QStringLiteral("L");
        return QStringLiteral("d");
    }
    if (DoesContain(gdSynNonSyn)) {
        struct TAcronym
        {
            TDistType Type;
            const char *Text;
        };
        // Searched in this order for the first flag present: gdRatioNonsynSyn, for example, gives
        // "dN/dS". A codon pack without a listed component, such as one that holds only a
        // hypothesis, falls back to the plain "d".
        static constexpr TAcronym Acronyms[] = {
            {gdSynOnly, "dS"},           {gdNonsynOnly, "dN"},
            {gdRatioSynNonsyn, "dS/dN"}, {gdRatioNonsynSyn, "dN/dS"},
            {gdDiffSynNonsyn, "dS-dN"},  {gdDiffNonsynSyn, "dN-dS"},
            {gdNoOfSynSites, "Lsyn"},    {gdNoOfNonsynSites, "Lnonsyn"},
            {gdNonsyn0Fold, "d0f"},      {gdSyn4Fold, "d4f"},
            {gdNoOf0FoldSites, "L0"},    {gdNoOf4FoldSites, "L4"},
        };
        for (const TAcronym &a : Acronyms)
            if (DoesContain(a.Type))
                return QString::fromLatin1(a.Text);
        return QStringLiteral("d");
    }
    if (DoesContain(gdAmino))
        return DoesContain(gdCommonSites) ? QStringLiteral("L") : QStringLiteral("d");
    return QString();
}

QString TDistPack::PatternAssumption() const
{
    return DoesContain(gdHetero) ? QStringLiteral("heterogeneous") : QStringLiteral("homogeneous");
}

// Builds the key from the same DistModel and DistCorrection answers as the names, so both follow
// one priority order. The first matching branch decides. Composition measures have no key, and an
// empty key, also one left by a failed lookup, is given as "None".
QString TDistPack::MethodCitation() const
{
    QString key;
    if (AnyPresent({gdCompositionDistance, gdDisparityIndex, gdDisparityIndexTest})) {
        key.clear();
    } else if (DoesContain(gdOneNuc)) {
        key = KeyOrReport(DistCorrectionCitationKey(DistCorrection()), CorrectionKeyLookup,
                          DistCorrection());
    } else if (DoesContain(gdThreeNuc)) {
        key = KeyOrReport(DistModelCitationKey(DistModel()), ModelKeyLookup, DistModel());
    } else if (DoesContain(gdSynNonSyn)) {
        key = KeyOrReport(DistModelCitationKey(DistModel()), ModelKeyLookup, DistModel());
        const QString correction = KeyOrReport(DistCorrectionCitationKey(DistCorrection()),
                                               CorrectionKeyLookup, DistCorrection());
        if (!correction.isEmpty())
            key += QStringLiteral(" (") + correction + QLatin1Char(')');
    } else if (DoesContain(gdAmino)) {
        key = KeyOrReport(DistCorrectionCitationKey(DistCorrection()), CorrectionKeyLookup,
                          DistCorrection());
    }
    return key.isEmpty() ? QStringLiteral("None") : key;
}

// ---- Published properties -------------------------------------------------------

namespace {

// Each row pairs a property name with a function that computes the value from the pack when it is
// asked for, so nothing here can go stale. Flags are given by their DistTypeName text rather than
// their number. Reading Name, FullDescription or MethodCitation may end in ReportUnknownDistType,
// so such a read can raise or show a message.
const TPublishedProperty<TDistPack> DistProperties[] = {
    {"IsValid", [](const TDistPack &p) { return QVariant(p.IsValid()); }},
    {"BasicAnalysisType",
     [](const TDistPack &p) { return QVariant(DistTypeName(p.BasicAnalysisType())); }},
    {"ComputationType",
     [](const TDistPack &p) { return QVariant(DistTypeName(p.ComputationType())); }},
    {"DistModel", [](const TDistPack &p) { return QVariant(DistTypeName(p.DistModel())); }},
    {"DistCorrection",
     [](const TDistPack &p) { return QVariant(DistTypeName(p.DistCorrection())); }},
    {"DistComponent", [](const TDistPack &p) { return QVariant(DistTypeName(p.DistComponent())); }},
    {"SelectionTestType",
     [](const TDistPack &p) { return QVariant(DistTypeName(p.SelectionTestType())); }},
    {"VarType", [](const TDistPack &p) { return QVariant(DistTypeName(p.VarType())); }},
    {"ComputeGammaParameter",
     [](const TDistPack &p) { return QVariant(p.ComputeGammaParameter()); }},
    {"ComputeInvarParameter",
     [](const TDistPack &p) { return QVariant(p.ComputeInvarParameter()); }},
    {"NoOfGammaCategories", [](const TDistPack &p) { return QVariant(p.NoOfGammaCategories()); }},
    {"GammaParameter", [](const TDistPack &p) { return QVariant(p.GammaParameter()); }},
    {"InaRValue", [](const TDistPack &p) { return QVariant(p.InaRValue()); }},
    {"BootReps", [](const TDistPack &p) { return QVariant(p.BootReps()); }},
    {"RandSeed", [](const TDistPack &p) { return QVariant(p.RandSeed()); }},
    {"GeneticCode", [](const TDistPack &p) { return QVariant(p.GeneticCode()); }},
    {"Acronym", [](const TDistPack &p) { return QVariant(p.Acronym()); }},
    {"Name", [](const TDistPack &p) { return QVariant(p.Name()); }},
    {"NameWithoutDistComponent",
     [](const TDistPack &p) { return QVariant(p.NameWithoutDistComponent()); }},
    {"SimpleName", [](const TDistPack &p) { return QVariant(p.SimpleName()); }},
    {"FullDescription", [](const TDistPack &p) { return QVariant(p.FullDescription()); }},
    {"MethodCitation", [](const TDistPack &p) { return QVariant(p.MethodCitation()); }},
    {"PatternAssumption", [](const TDistPack &p) { return QVariant(p.PatternAssumption()); }},
};

} // namespace

// Names and values come from the same table, so a new row becomes both listed and readable without
// further changes.
QStringList TDistPack::PublishedPropertyNames()
{
    return PublishedNames(DistProperties);
}

std::optional<QVariant> TDistPack::PublishedProperty(const QString &AName) const
{
    return PublishedValue(DistProperties, *this, AName);
}
