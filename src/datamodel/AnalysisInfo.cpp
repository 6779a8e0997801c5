/*
 * Keeps the record of one analysis: it collects the user's options, the taxa and groups and the
 * data flags, copies itself for another window, and words its settings for captions.
 * GetAnalysisOptions drives the set-up in a fixed order: taxa and groups, the preferences window,
 * then packs and flags taken from the answers. Preferences and data facts come through registered
 * interfaces, with the open sequence data as the fallback for the facts. Captions are computed
 * from the packs on request, and a name table publishes them and many fields to callers that know
 * a property only by name.
 */
#include "datamodel/AnalysisInfo.h"

#include "datamodel/ActiveDataInfo.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/DistPack.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/NameLookup.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ErrorMessages.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UsageStatistics.h"
#include "foundation/VexaFormat.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaWindowInfo.h"

#include <QFile>
#include <QSet>
#include <QTextStream>
#include <QTime>
#include <functional>
#include <utility>

namespace {

// Not owned: the setters below swap these plain pointers and hand back the former one, so a caller
// can put it back later. Whoever registers an object must keep it alive until it is replaced.
IAnalysisPrefs *GAnalysisPrefs = nullptr;
IAnalysisDataFacts *GAnalysisDataFacts = nullptr;

using namespace AnalysisFlag;

bool IsOneOf(TDistTreeDlgOption AOp, std::initializer_list<TDistTreeDlgOption> AList)
{
    for (TDistTreeDlgOption o : AList)
        if (o == AOp)
            return true;
    return false;
}

// Both ends count. The test uses the declaration order of TDistTreeDlgOption, so moving or
// inserting an option there can change which group an operation falls into in GetAnalysisOptions.
bool InRange(TDistTreeDlgOption AOp, TDistTreeDlgOption AFirst, TDistTreeDlgOption ALast)
{
    return AOp >= AFirst && AOp <= ALast;
}

std::unique_ptr<QStringList> CopyList(const std::unique_ptr<QStringList> &ASource)
{
    return ASource ? std::make_unique<QStringList>(*ASource) : nullptr;
}

} // namespace

IAnalysisPrefs *SetAnalysisPrefs(IAnalysisPrefs *APrefs)
{
    IAnalysisPrefs *previous = GAnalysisPrefs;
    GAnalysisPrefs = APrefs;
    return previous;
}

IAnalysisPrefs *AnalysisPrefs()
{
    return GAnalysisPrefs;
}

IAnalysisDataFacts *SetAnalysisDataFacts(IAnalysisDataFacts *AFacts)
{
    IAnalysisDataFacts *previous = GAnalysisDataFacts;
    GAnalysisDataFacts = AFacts;
    return previous;
}

namespace {

// The program-wide sequence data set, when one is open and nothing else was
// registered in its place.
class TOpenSeqDataFacts : public IAnalysisDataFacts
{
public:
    // The members read D_InputSeqData without a null test; AnalysisDataFacts hands this object out
    // only while that pointer is set. A caller that keeps the result must not use it after the
    // data set is closed.
    bool IsNuc() const override { return D_InputSeqData->IsNuc; }
    bool IsCoding() const override { return D_InputSeqData->IsCoding; }
    bool HasSiteLabels() const override { return D_InputSeqData->NoOfLabels() > 0; }
    QString SiteLabels() const override
    {
        QString labels;
        for (int i = 0; i < D_InputSeqData->NoOfLabels(); ++i)
            labels += D_InputSeqData->LabelAt(i);
        return labels;
    }
    int NoOfGroups() const override { return D_InputSeqData->CountGroups(); }
};

} // namespace

// A registered source wins over the open data. Null means that there is no sequence data to ask,
// which GetAnalysisOptions takes as distance data.
IAnalysisDataFacts *AnalysisDataFacts()
{
    static TOpenSeqDataFacts openData;
    if (GAnalysisDataFacts)
        return GAnalysisDataFacts;
    return D_InputSeqData ? &openData : nullptr;
}

// ---- life ------------------------------------------------------------------

namespace {
TAnalysisSummaryFactory GAnalysisSummaryFactory = nullptr;
} // namespace

TAnalysisSummaryFactory SetAnalysisSummaryFactory(TAnalysisSummaryFactory AFactory)
{
    return std::exchange(GAnalysisSummaryFactory, AFactory);
}

// StartTime is a fraction of a day: noon is 43,200,000 ms / 86,400,000 = 0.5. GetAnalysisOptions
// sets it again once the options are confirmed. Without a registered factory the summary stays
// null, and GetAnalysisOptions skips it.
TAnalysisInfo::TAnalysisInfo()
    : StartTime(QTime::currentTime().msecsSinceStartOfDay() / 86400000.0),
      FAnalysisSummary(GAnalysisSummaryFactory ? GAnalysisSummaryFactory() : nullptr)
{
}

TAnalysisInfo::~TAnalysisInfo() = default;

// Gives this record its own lists, packs, trees and groups instead of pointers into ASource. The
// progress window and the distance computer are not taken over. The order matters in two places:
// the analyzers are copied after the data and packs, and the group info after the tree list it
// links to.
void TAnalysisInfo::Assign(const TAnalysisInfo &ASource)
{
    DataFilename = ASource.DataFilename;
    LogLikelihoodWithClock = ASource.LogLikelihoodWithClock;
    LogLikelihoodWithoutClock = ASource.LogLikelihoodWithoutClock;
    MolecularClockTest = ASource.MolecularClockTest;
    InvarWithClock = ASource.InvarWithClock;
    GammaWithClock = ASource.GammaWithClock;
    InvarWithoutClock = ASource.InvarWithoutClock;
    GammaWithoutClock = ASource.GammaWithoutClock;
    FullModelName = ASource.FullModelName;
    CodonPositionsUsed = ASource.CodonPositionsUsed;
    ClockType = ASource.ClockType;
    ClockLevel = ASource.ClockLevel;
    MergeRates = ASource.MergeRates;
    DegreesOfFreedom = ASource.DegreesOfFreedom;
    IsDrovaAnalysis = ASource.IsDrovaAnalysis;
    AuxStrings = CopyList(ASource.AuxStrings);
    SarvikTargetSequence = ASource.SarvikTargetSequence;
    SarvikTargetName = ASource.SarvikTargetName;
    SiteLabelsCaption = ASource.SiteLabelsCaption;
    FGeneDupsInfo =
        ASource.FGeneDupsInfo ? std::make_unique<TGeneDupsInfo>(*ASource.FGeneDupsInfo) : nullptr;

    NoOfSeqs = ASource.NoOfSeqs;
    NoOfSites = ASource.NoOfSites;
    MyMLSeqs = CopyList(ASource.MyMLSeqs);
    MyDataPartitions = ASource.MyDataPartitions;
    // QByteArray shares until written; detach so the blocks are separate
    // memory, as engines write into them through raw pointers.
    MySeqs = ASource.MySeqs;
    for (QByteArray &block : MySeqs)
        block.detach();
    MyParsimSeqs = ASource.MyParsimSeqs;
    for (QByteArray &block : MyParsimSeqs)
        block.detach();
    NoOfStates = ASource.NoOfStates;
    NoOfInfoSites = ASource.NoOfInfoSites;
    ConstContribute = ASource.ConstContribute;
    TvWeight = ASource.TvWeight;
    DrovaQueryIndex = ASource.DrovaQueryIndex;
    MyIncludedLabels = CopyList(ASource.MyIncludedLabels);
    RecodeScheme = ASource.RecodeScheme;
    RecodeSchemeName = ASource.RecodeSchemeName;
    NoOfGammaCat = ASource.NoOfGammaCat;
    SiteCoverageCutoff = ASource.SiteCoverageCutoff;
    SearchFactor = ASource.SearchFactor;
    SearchLevel = ASource.SearchLevel;
    MaxNoOfTrees = ASource.MaxNoOfTrees;
    NoOfGps = ASource.NoOfGps;
    // Copied by value: a shared array would change under the other window.
    MyGroupIndices = ASource.MyGroupIndices;
    AuxValue = ASource.AuxValue;
    AuxArray = ASource.AuxArray;
    // Adds the source's bits to those already set here; of the source only the bits in CopiedBits
    // are taken.
    Flags |= ASource.Flags & CopiedBits;

    MyUsedOtuInfos = ASource.MyUsedOtuInfos;
    MyTaxaNames = (ASource.MyTaxaNames && !ASource.MyTaxaNames->isEmpty())
                      ? std::make_unique<QStringList>(*ASource.MyTaxaNames)
                      : std::make_unique<QStringList>();
    if (ASource.MyDistPack) {
        MyDistPack = std::make_unique<TDistPack>();
        MyDistPack->Assign(*ASource.MyDistPack);
    }
    if (ASource.MyTreePack) {
        MyTreePack = std::make_unique<TTreePack>();
        MyTreePack->Assign(*ASource.MyTreePack);
    }
    // CopyForRecord gets this record, so what it reads from it must be assigned above. The thread
    // count, trees and calibrations are still those from before the copy at this point.
    MyMLAnalyzer = ASource.MyMLAnalyzer ? ASource.MyMLAnalyzer->CopyForRecord(*this) : nullptr;
    MyRelTimeComputer =
        ASource.MyRelTimeComputer ? ASource.MyRelTimeComputer->CopyForRecord(*this) : nullptr;

    NumThreads = ASource.NumThreads;
    MLInitialTreeMethod = ASource.MLInitialTreeMethod;
    AuxArray2 = ASource.AuxArray2;
    BootReps = ASource.BootReps;
    NoOfReps = ASource.NoOfReps;
    ValidReps = ASource.ValidReps;
    UserTreeFile = ASource.UserTreeFile;
    UserTreeNewick = ASource.UserTreeNewick;
    AuxValue2 = ASource.AuxValue2;
    IsClockTree = ASource.IsClockTree;
    RelTimeTable = CopyList(ASource.RelTimeTable);
    CalibrationFile = ASource.CalibrationFile;
    MLBLensFilter = ASource.MLBLensFilter;
    InitialUsrOperation = ASource.InitialUsrOperation;

    MyDistComputer.reset();
    MyProgress = nullptr; // the copy has no progress window of its own yet

    MyOriD = ASource.MyOriD;
    MyD = ASource.MyD;
    MyBootD = ASource.MyBootD;
    // The new tree is built with the source's taxon count and its isBLen, isSE and isStats
    // settings, so that Assign has a tree of the same layout to fill.
    if (ASource.MyOriTree) {
        const TTreeData &tree = *ASource.MyOriTree;
        MyOriTree = std::make_unique<TTreeData>(tree.NoOfOTUs(), tree.isBLen(), tree.isSE(),
                                                tree.isStats());
        MyOriTree->Assign(tree);
    } else {
        MyOriTree.reset();
    }
    if (ASource.FMyOriTreeList) {
        auto list = std::make_unique<TTreeList>();
        list->Assign(*ASource.FMyOriTreeList);
        FMyOriTreeList = std::move(list);
    } else {
        FMyOriTreeList.reset();
    }
    if (ASource.MyBootPartitions) {
        MyBootPartitions = std::make_unique<TPartitionList>(
            ASource.MyBootPartitions->NoOfOTUs(), ASource.MyBootPartitions->MaxNoOfTrees());
        MyBootPartitions->CopyFrom(*ASource.MyBootPartitions);
    } else {
        MyBootPartitions.reset();
    }
    // A count above zero also proves that the source's MyCalibrations is not null. The copy lands
    // in FSessionCalibrations, which owns it, and MyCalibrations only points there.
    if (ASource.NumCalibrations() > 0) {
        FSessionCalibrations = std::make_unique<TCalibrations>();
        FSessionCalibrations->Assign(*ASource.MyCalibrations);
        MyCalibrations = FSessionCalibrations.get();
    }
    if (ASource.FGroupInfo) {
        // Linked to the copy's own tree list, never to the source's.
        FGroupInfo = std::make_unique<TGroupInfo>(FMyOriTreeList.get());
        FGroupInfo->Assign(*ASource.FGroupInfo);
        // Leaves the copy without a taxa list, whatever Assign set, so it holds no pointer to one
        // that belongs elsewhere.
        FGroupInfo->SetTaxaList(nullptr);
    } else {
        FGroupInfo.reset();
    }
}

void TAnalysisInfo::SetMyOriTreeList(std::unique_ptr<TTreeList> AList)
{
    // The record owns the list; the one held before goes with it.
    FMyOriTreeList = std::move(AList);
    // The group info points at the tree list without owning it, so it is given the new address at
    // once; the old list is already gone. A null list passes null on.
    GroupInfo().SetTreeList(FMyOriTreeList.get());
    if (FMyOriTreeList && FMyOriTreeList->NoOfOTUs() > 0 && !MyUsedOtuInfos.empty()) {
        QStringList species;
        for (const TOtuInfo &taxon : MyUsedOtuInfos)
            species << taxon.SpeciesName;
        FMyOriTreeList->SetSpeciesNames(species);
    }
}

void TAnalysisInfo::SetMyProcessPack(const TProcessPack &ARequest)
{
    FMyProcessPack = std::make_unique<TProcessPack>();
    FMyProcessPack->Assign(ARequest);
}

TGeneDupsInfo &TAnalysisInfo::EnsureGeneDupsInfo()
{
    if (!FGeneDupsInfo)
        FGeneDupsInfo = std::make_unique<TGeneDupsInfo>();
    return *FGeneDupsInfo;
}

void TAnalysisInfo::SetIsGeneDupsTree(bool AValue)
{
    if (AValue)
        EnsureGeneDupsInfo();
}

// A name of blanks counts as missing. With no used taxa the loop finds nothing to object to and
// the answer is true.
bool TAnalysisInfo::AllTaxaHaveSpeciesNames() const
{
    for (const TOtuInfo &taxon : MyUsedOtuInfos)
        if (taxon.SpeciesName.trimmed().isEmpty())
            return false;
    return true;
}

// Leaves a list in place in either case: the trimmed names of the tree list, or no entries when
// there is no tree list. The names held before are lost both ways.
void TAnalysisInfo::SetTaxaNamesFromTreeList()
{
    if (!MyTaxaNames)
        MyTaxaNames = std::make_unique<QStringList>();
    MyTaxaNames->clear();
    if (!FMyOriTreeList)
        return;
    for (int i = 0; i < FMyOriTreeList->NoOfOTUs(); ++i)
        MyTaxaNames->append(FMyOriTreeList->OTUName(i).trimmed());
}

// A Newick text whose lengths give each tip the same depth. Human has 6.39 + 2.32 = 8.71, which is
// Gorilla's own length, and 8.71 + 7.53 = 16.24 is Orangutan's; Lamprey, joined at the root, has
// the full 608. Changing one length means adjusting its neighbours to keep this. Names after a
// closing bracket, such as Primates and Mammals, label inner nodes.
QString TAnalysisInfo::BuiltInSpeciesTree()
{
    return QStringLiteral(
        "(((((((((((((((((Human:6.39,Chimp:6.39):2.32,Gorilla:8.71):7.53,Orangutan:16.24):13.36,("
        "Rhesus:13.2,"
        "Baboon:13.2):16.4):14.6,Marmoset:44.2):26.9,Tarsier:71.1):6.4,(Mouse_Lemur:69.22,Bushbaby:"
        "69.22):8.28)"
        "Primates:11.6,Tree_Shrew:89.1):1.9,(((((Mouse:36.95,Rat:36.95):41.95,Kangaroo_Rat:78.9):3."
        "9,"
        "Guinea_Pig:82.8):2.34,Squirrel:85.14):1.26,(Rabbit:39.6,Pika:39.6):46.8):4.6):6.4,((("
        "Alpaca:67.3,"
        "(Dolphin:59.1,Cow:59.1):8.2):17.3,((Horse:82.5,(Cat:52.9,Dog:52.9):29.6):1.7,(Microbat:62."
        "0,"
        "Megabat:62.0):22.2):0.4):2.6,(Hedgehog:66.2,Shrew:66.2):21.0):10.2):7.3,(((Elephant:61.1,"
        "Rock_Hyrax:61.1):16.7,Tenrec:77.8):25.5,(Armadillo:70.5,Sloth:70.5):32.8):1.4):71.4,("
        "Opossum:70.6,"
        "Wallaby:70.6):105.5):44.1,Platypus:220.2)Mammals:104.3,((Chicken:97.3,Zebra_Finch:97.3):"
        "177.6,"
        "Lizard:274.9):49.6):36.5,X_tropicalis:361):94,(((Tetraodon:44.1,Fugu:44.1):79.8,("
        "Stickleback:62,"
        "Medaka:62):61.9):183.1,Zebrafish:307.0):148):153,Lamprey:608);");
}

// Replaces any Newick text held before; there is no failing path, so the result is true on each
// call.
bool TAnalysisInfo::UseBuiltInSpeciesTree()
{
    UserTreeNewick = BuiltInSpeciesTree();
    return true;
}

// ---- computed properties ---------------------------------------------------

void TAnalysisInfo::TakeCalibrations(std::unique_ptr<TCalibrations> ACalibrations)
{
    // Taking the new set frees the one held before, so MyCalibrations must be refreshed right here
    // or it would point at freed memory. A null argument leaves both null, and NumCalibrations
    // then gives 0.
    FSessionCalibrations = std::move(ACalibrations);
    MyCalibrations = FSessionCalibrations.get();
}

int TAnalysisInfo::NumCalibrations() const
{
    return MyCalibrations ? MyCalibrations->Count() : 0;
}

// The first source with entries wins: the used taxa, then the names, then the tree list. With 12
// used taxa and a tree list of 10 the answer is 12; with none of the three it is 0.
int TAnalysisInfo::NoOfTaxa() const
{
    if (!MyUsedOtuInfos.empty())
        return int(MyUsedOtuInfos.size());
    if (MyTaxaNames && !MyTaxaNames->isEmpty())
        return int(MyTaxaNames->size());
    if (FMyOriTreeList && FMyOriTreeList->NoOfOTUs() > 0)
        return FMyOriTreeList->NoOfOTUs();
    return 0;
}

// Not the opposite of IngroupDefined: with no used taxa both are false, and with a mix of the two
// kinds both are true.
bool TAnalysisInfo::OutgroupDefined() const
{
    for (const TOtuInfo &taxon : MyUsedOtuInfos)
        if (taxon.IsOutgroup)
            return true;
    return false;
}

bool TAnalysisInfo::IngroupDefined() const
{
    for (const TOtuInfo &taxon : MyUsedOtuInfos)
        if (!taxon.IsOutgroup)
            return true;
    return false;
}

// Works on the option's ordinal, so a change in the order of TDistTreeDlgOption must be carried
// over here. Ordinals 0 to 4, 6 to 14 and 18 to 24 count, and so do 26, 28, 39 and 44; 5, 15 to
// 17, 25 and 27 do not.
bool TAnalysisInfo::IsPairwiseStyleAnalysis() const
{
    const int op = int(InitialUsrOperation);
    return (op >= 0 && op <= 4) || (op >= 6 && op <= 14) || (op >= 18 && op <= 24) || op == 26 ||
           op == 28 || op == 39 || op == 44;
}

// Asks about the data open now, not about the data this record was made from. The tests stand in
// this order because IsNucleotideData may be asked only when sequence data is open.
bool TAnalysisInfo::IsCoding() const
{
    const IActiveDataInfo &data = ActiveDataInfo();
    return data.IsSeqDataLoaded() && data.IsNucleotideData() && data.IsCodingData();
}

// Joins the set positions in table order: FirstPos and ThirdPos give "1st+3rd". The result is
// empty when the open data is not coding, whatever the flags say.
QString TAnalysisInfo::CodonPositions() const
{
    if (!IsCoding())
        return QString();
    QString text;
    const std::pair<std::uint32_t, const char *> parts[] = {
        {FirstPos, "1st"}, {SecondPos, "2nd"}, {ThirdPos, "3rd"}, {NonCoding, "Noncoding"}};
    for (const auto &[bit, name] : parts) {
        if (!(Flags & bit))
            continue;
        if (!text.isEmpty())
            text += QLatin1Char('+');
        text += QLatin1String(name);
    }
    return text;
}

// The distance pack decides when there is one, then the process pack, which goes by the loaded
// data. Without packs only gene-duplication trees and dtdoRelTimeBLens have an answer, namely
// false; any other record raises an error, which AminoAcidForCaption catches for the property
// table.
bool TAnalysisInfo::isAminoAcid() const
{
    if (MyDistPack)
        return MyDistPack->DoesContain(gdAmino);
    if (FMyProcessPack)
        return TProcessPack::IsAminoOrCodingDataLoaded();
    if (IsGeneDupsTree() || InitialUsrOperation == dtdoRelTimeBLens)
        return false;
    throw EVexaError(QStringLiteral("AnalysisInfo is missing packs"));
}

QString TAnalysisInfo::DistComputationTypeTitleCaption() const
{
    if (!MyDistPack)
        return QString();
    switch (MyDistPack->DistComponent()) {
    case gdCommonSites:
        return QStringLiteral("Numbers of Common Sites used");
    case gdNoOfSynSites:
        return QStringLiteral("Estimates of the numbers of Synonymous Sites");
    case gdNoOfNonsynSites:
        return QStringLiteral("Estimates of the Numbers of Nonsynonymous Sites");
    case gdNoOf0FoldSites:
        return QStringLiteral("Estimates of the Numbers of Zerofold Degenerate Sites");
    case gdNoOf4FoldSites:
        return QStringLiteral("Estimates of the Numbers of Fourfold Degenerate Sites");
    default:
        break;
    }
    // A pack with gdThreeNuc and gdAmino together gets the plain wording, just as DistUnitCaption
    // describes it in amino acids.
    const bool codon = MyDistPack->DoesContain(gdThreeNuc) && !MyDistPack->DoesContain(gdAmino);
    struct TRow
    {
        TDistType Type;
        const char *Codon;
        const char *Plain;
    };
    static const TRow rows[] = {
        {gdPairwise, "Estimates of Codon-based Evolutionary Divergence between Sequences",
         "Estimates of Evolutionary Divergence between Sequences"},
        {gdOverallMean,
         "Estimates of Average Codon-based Evolutionary Divergence over all Sequence Pairs",
         "Estimates of Average Evolutionary Divergence over all Sequence Pairs"},
        {gdWithinGroupMean,
         "Estimates of Average Codon-based Evolutionary Divergence over Sequence Pairs within "
         "Groups",
         "Estimates of Average Evolutionary Divergence over Sequence Pairs within Groups"},
        {gdBetweenGroupMean,
         "Estimates of Codon-based Evolutionary Divergence over Sequence Pairs between Groups",
         "Estimates of Evolutionary Divergence over Sequence Pairs between Groups"},
        {gdNetGroupMean,
         "Estimates of Codon-based Net Evolutionary Divergence between Groups of Sequences",
         "Estimates of Net Evolutionary Divergence between Groups of Sequences"},
        {gdAvgDiversityWithinSubPops,
         "Estimates of Mean Codon-based Evolutionary Diversity within Subpopulations",
         "Estimates of the Mean Evolutionary Diversity within Subpopulations"},
        {gdAvgDiversityForEntirePop,
         "Estimate of the Mean Codon-based Evolutionary Diversity for the Entire Population",
         "Estimate of the Mean Evolutionary Diversity for the Entire Population"},
        {gdInterPopDiversity,
         "Estimates of Mean Codon-based Interpopulational Evolutionary Diversity",
         "Estimates of the Mean Interpopulational Evolutionary Diversity"},
        {gdPropOfInterPopDiversity,
         "Estimate of Codon-based Coefficient of Evolutionary Differentiation",
         "Estimate of the Coefficient of Evolutionary Differentiation"},
    };
    const TDistType type = MyDistPack->ComputationType();
    // With gdPairwise and a codon pack this gives "Estimates of Codon-based Evolutionary
    // Divergence between Sequences". A type without a row falls through to an empty title.
    for (const TRow &row : rows)
        if (row.Type == type)
            return QString::fromLatin1(codon ? row.Codon : row.Plain);
    return QString();
}

QString TAnalysisInfo::DistComputationTypeShortCaption() const
{
    if (!MyDistPack)
        return QString();
    switch (MyDistPack->ComputationType()) {
    case gdPairwise:
        return QStringLiteral("between sequences");
    case gdOverallMean:
        return QStringLiteral("averaging over all sequence pairs");
    case gdWithinGroupMean:
        return QStringLiteral("averaging over all sequence pairs within each group");
    case gdBetweenGroupMean:
        return QStringLiteral("averaging over all sequence pairs between groups");
    case gdNetGroupMean:
        return QStringLiteral("estimation of net average between groups of sequences");
    case gdAvgDiversityWithinSubPops:
        return QStringLiteral("mean diversity calculations within subpopulations");
    case gdAvgDiversityForEntirePop:
        return QStringLiteral("mean diversity calculations for the entire population");
    case gdInterPopDiversity:
        return QStringLiteral("mean interpopulational diversity calculations");
    case gdPropOfInterPopDiversity:
        return QStringLiteral("estimation of coefficient of evolutionary differentiation");
    default:
        return QString();
    }
}

namespace {

// The model picks the word: gdNoOfDiff and gdPropDist speak of differences, any other model of
// substitutions. gdPropDist with gdNucTsOnly gives "number of transitional differences per site",
// while gdNoOfDiff gives the same per sequence. gdCommonSites is tested first, because its caption
// holds for any model.
QString NucUnitCaption(TDistType AModel, TDistType AComponent)
{
    if (AComponent == gdCommonSites)
        return QStringLiteral("number of comparable sites between sequences");
    if (AModel == gdNoOfDiff || AModel == gdPropDist) {
        const bool perSite = AModel == gdPropDist;
        switch (AComponent) {
        case gdNucTsOnly:
            return perSite ? QStringLiteral("number of transitional differences per site")
                           : QStringLiteral("number of transitional differences per sequence");
        case gdNucTvOnly:
            return perSite ? QStringLiteral("number of transversional differences per site")
                           : QStringLiteral("number of transversional differences per sequence");
        case gdNucRatioTsTv:
            return QStringLiteral("ratio of transitional to transversional differences");
        default:
            return perSite ? QStringLiteral("number of base differences per site")
                           : QStringLiteral("number of base differences per sequence");
        }
    }
    switch (AComponent) {
    case gdNucTsOnly:
        return QStringLiteral("number of transitional substitutions per site");
    case gdNucTvOnly:
        return QStringLiteral("number of transversional substitutions per site");
    case gdNucRatioTsTv:
        return QStringLiteral("ratio of transitional to transversional distances per site (R)");
    default:
        return QStringLiteral("number of base substitutions per site");
    }
}

QString AminoUnitCaption(TDistType ACorrection)
{
    switch (ACorrection) {
    case gdNoOfDiff:
        return QStringLiteral("number of amino acid differences per sequence");
    case gdPropDist:
        return QStringLiteral("number of amino acid differences per site");
    case gdCommonSites:
        return QStringLiteral("number of comparable sites between sequences");
    default:
        return QStringLiteral("number of amino acid substitutions per site");
    }
}

QString CodonUnitCaption(TDistType AComponent, TDistType ACorrection)
{
    // Columns: number of differences, proportion, any other correction.
    struct TRow
    {
        TDistType Component;
        const char *Text[3];
    };
    static const TRow rows[] = {
        {gdSynOnly,
         {"number of synonymous differences per sequence",
          "number of synonymous differences per synonymous site",
          "number of synonymous substitutions per synonymous site"}},
        {gdNonsynOnly,
         {"number of nonsynonymous differences per sequence",
          "number of nonsynonymous differences per nonsynonymous site",
          "number of nonsynonymous substitutions per nonsynonymous site"}},
        {gdDiffSynNonsyn,
         {"", "difference between the synonymous and nonsynonymous differences per site",
          "difference between the synonymous and nonsynonymous distances per site"}},
        {gdDiffNonsynSyn,
         {"", "difference between the nonsynonymous and synonymous differences per site",
          "difference between the nonsynonymous and synonymous distances per site"}},
        {gdNoOfSynSites,
         {"number of synonymous sites", "number of synonymous sites",
          "number of synonymous sites"}},
        {gdNoOfNonsynSites,
         {"number of nonsynonymous sites", "number of nonsynonymous sites",
          "number of nonsynonymous sites"}},
        {gdNonsyn0Fold,
         {"number of differences at the zerofold-degenerate codon positions",
          "number of differences per site at the zerofold-degenerate codon positions",
          "number of substitutions per site at the zerofold-degenerate codon positions"}},
        {gdSyn4Fold,
         {"number of differences at the fourfold-degenerate codon positions",
          "number of differences per site at the fourfold-denegrate codon positions",
          "number of substitutions per site at the fourfold-degenerate codon positons"}},
        {gdNoOf0FoldSites,
         {"number of zerofold-degenerate sites", "number of zerofold-degenerate sites",
          "number of zerofold-degenerate sites"}},
        {gdNoOf4FoldSites,
         {"number of fourfold-degenerate sites", "number of fourfold-degenerate sites",
          "number of fourfold-degenerate sites"}},
    };
    // gdSynOnly with gdPropDist takes column 1, "number of synonymous differences per synonymous
    // site"; with a correction other than the two named here it takes column 2 and speaks of
    // substitutions.
    const int column = ACorrection == gdNoOfDiff ? 0 : (ACorrection == gdPropDist ? 1 : 2);
    for (const TRow &row : rows)
        if (row.Component == AComponent)
            return QString::fromLatin1(row.Text[column]);
    return QString();
}

} // namespace

// Hands over to the unit wording of the data kind. Nucleotides are judged by model and component,
// amino acids by the correction alone. A codon analysis that also contains gdAmino takes the
// amino-acid wording, the same split that DistComputationTypeTitleCaption makes.
QString TAnalysisInfo::DistUnitCaption() const
{
    if (!MyDistPack)
        return QString();
    const TDistPack &pack = *MyDistPack;
    switch (pack.BasicAnalysisType()) {
    case gdOneNuc:
        return NucUnitCaption(pack.DistModel(), pack.DistComponent());
    case gdAmino:
        return AminoUnitCaption(pack.DistCorrection());
    case gdThreeNuc:
        return pack.DoesContain(gdAmino)
                   ? AminoUnitCaption(pack.DistCorrection())
                   : CodonUnitCaption(pack.DistComponent(), pack.DistCorrection());
    default:
        return QString();
    }
}

QString TAnalysisInfo::DistGammaParaCaption() const
{
    if (MyDistPack && MyDistPack->GammaParameter() > 0)
        return QStringLiteral(
            "The rate variation among sites was modeled with a gamma distribution");
    return QString();
}

QString TAnalysisInfo::DistHeteroPatternCaption() const
{
    if (MyDistPack && MyDistPack->DoesContain(gdHetero))
        return QStringLiteral("The differences in the composition bias among sequences were "
                              "considered in evolutionary comparisons");
    return QString();
}

QString TAnalysisInfo::DistVariantCaption() const
{
    if (!MyDistPack || !MyDistPack->DoesContain(gdOneNuc))
        return QString();
    const TDistPack &pack = *MyDistPack;
    // Tested first, so a LogDet pack gets this text even when it contains other types. The closing
    // remark checks out in numbers: with four frequencies of 0.25, b = 1 - 4 x 0.0625 = 0.75 and
    // b/3 = 0.25, the 1/4 of the paralinear distance.
    if (pack.DoesContain(gdLogDet))
        return QStringLiteral(
            "The LogDet distance was computed as d = \u2212(b/3)[ln det F \u2212 "
            "\u00BD ln(det \u03A0\u2081 det \u03A0\u2082)], where F is the matrix of the "
            "relative frequencies of the site pairs of two sequences, \u03A0\u2081 and "
            "\u03A0\u2082 are the diagonal matrices of their base frequencies, and b = 1 "
            "\u2212 \u03A3\u03C0\u00B2 over the mean base frequencies \u03C0 of the pair: the "
            "paralinear distance with its factor 1/4 replaced by b/3, so that it counts "
            "substitutions per site; the two agree when the four bases are equally frequent.");
    QString what;
    if (pack.DoesContain(gdTamuraNei) || pack.DoesContain(gdTajimaNei))
        what = QStringLiteral("The base frequencies were");
    else if (pack.DoesContain(gdTamura))
        what = QStringLiteral("The G+C content was");
    else
        return QString();
    return what + (pack.DoesContain(gdHetero)
                       ? QStringLiteral(" estimated for each sequence of a pair separately.")
                       : QStringLiteral(" estimated separately for each pair of sequences, "
                                        "from the two sequences compared."));
}

QString TAnalysisInfo::DisparityInfoCaption() const
{
    if (!MyDistPack)
        return QString();
    // The test is asked for before the index, so a pack that contains both is named by the test.
    if (MyDistPack->DoesContain(gdDisparityIndexTest))
        return QStringLiteral("Disparity Index Test");
    if (MyDistPack->DoesContain(gdDisparityIndex))
        return QStringLiteral("Disparity Index");
    if (MyDistPack->DoesContain(gdCompositionDistance))
        return QStringLiteral("Composition Distance");
    return QString();
}

// A plain count or proportion of differences is not a substitution model, so it has no name here.
// For gdIna the assumed bias is added in brackets after the pack's name.
QString TAnalysisInfo::DistModelName() const
{
    if (!MyDistPack)
        return QString();
    const TDistType model = MyDistPack->DistModel();
    if (model == gdNoOfDiff || model == gdPropDist)
        return QString();
    QString name = MyDistPack->SimpleName();
    if (MyDistPack->DoesContain(gdIna))
        name += QStringLiteral(" (assumed transition/transversion bias = ") +
                FloatToStrGeneral(MyDistPack->InaRValue(), 15) + QLatin1Char(')');
    return name;
}

QStringList TAnalysisInfo::MyGpNames() const
{
    return FGroupInfo ? FGroupInfo->GroupNames() : QStringList();
}

void TAnalysisInfo::SetMyGpNames(const QStringList &ANames)
{
    GroupInfo().GroupNames() = ANames;
}

QStringList TAnalysisInfo::AnalysisPrefsChosen() const
{
    return GAnalysisPrefs ? GAnalysisPrefs->GetAnalysisPrefsChosen() : QStringList();
}

// ---- published properties --------------------------------------------------

namespace {

// One row of the name table. The getters and setters are lambdas without captures, which convert
// to these plain function pointers, so the table can be a constant array; a lambda that captures
// would not compile here.
struct TRecordProperty
{
    const char *Name;
    QVariant (*Get)(const TAnalysisInfo &);
    // Null for a read-only property; false when the value does not fit.
    bool (*Set)(TAnalysisInfo &, const QVariant &) = nullptr;
};

// canConvert asks whether the types can be converted, not whether this value can: text "abc"
// passes for an int and comes out as 0. Numbers that must be refused when unreadable go through
// ConvertInt or ConvertDouble instead.
template <typename T> bool Convert(const QVariant &AValue, T &AOut)
{
    if (!AValue.canConvert<T>())
        return false;
    AOut = AValue.value<T>();
    return true;
}

// Text "250" gives 250; "abc" gives false and leaves AOut as it was, so a refused write does not
// damage the field.
bool ConvertInt(const QVariant &AValue, std::int32_t &AOut)
{
    bool ok = false;
    const int v = AValue.toInt(&ok);
    if (ok)
        AOut = v;
    return ok;
}

bool ConvertDouble(const QVariant &AValue, double &AOut)
{
    bool ok = false;
    const double v = AValue.toDouble(&ok);
    if (ok)
        AOut = v;
    return ok;
}

// The property name is the field's own name as text, so renaming a field also renames its
// published property.
#define STR_FIELD(F)                                                                               \
    {                                                                                              \
#F, [](const TAnalysisInfo &                                                               \
                   r) { return QVariant(r.F); }, [](TAnalysisInfo & r,                             \
                                                    const QVariant &v) { return Convert(v, r.F); } \
    }
// EXPR is pasted into a lambda whose parameter is r, so it must name the record r. The null setter
// makes SetPublishedProperty refuse the name.
#define RO(NAME, EXPR)                                                                             \
    {                                                                                              \
        NAME, [](const TAnalysisInfo &r) { return QVariant(EXPR); }, nullptr                       \
    }
// Reading a record without gene-duplication info gives 0 and creates nothing; writing goes through
// EnsureGeneDupsInfo, because there must be an object to hold the field.
#define GENEDUP_INT(F)                                                                                           \
    {                                                                                                            \
#F, [](const TAnalysisInfo &r) { return QVariant(r.GeneDupsInfo() ? r.GeneDupsInfo()->F : 0); },               \
     [](TAnalysisInfo &r, const QVariant &v) { return ConvertInt(v, r.EnsureGeneDupsInfo().F); } \
    }
#define GENEDUP_BOOL(F)                                                                                          \
    {                                                                                                            \
#F, [](const TAnalysisInfo &r) { return QVariant(r.GeneDupsInfo() ? r.GeneDupsInfo()->F : false); },           \
     [](TAnalysisInfo &r, const QVariant &v) { return Convert(v, r.EnsureGeneDupsInfo().F); } \
    }

QStringList TaxaNamesOf(const TAnalysisInfo &r)
{
    QStringList names;
    for (const TOtuInfo &taxon : r.MyUsedOtuInfos)
        names << taxon.Name;
    return names;
}

bool AminoAcidForCaption(const TAnalysisInfo &r)
{
    // A caption is built whatever the record holds: a record that cannot
    // tell its data kind reads as not amino-acid instead of failing the caption.
    try {
        return r.isAminoAcid();
    } catch (const EVexaError &) {
        return false;
    }
}

// Rows are found by name without regard to case, and PublishedPropertyNames lists them in this
// order. A getter runs on request, so computed rows such as DistUnitCaption follow the record's
// present packs. AminoAcidForCaption stands in for isAminoAcid because that one can raise an
// error.
const TRecordProperty RecordProperties[] = {
    RO("MyUsedOtuInfos", TaxaNamesOf(r)),
    RO("MyOriTreeList", r.MyOriTreeList() ? r.MyOriTreeList()->NoOfOTUs() : 0),
    RO("NumCalibrations", r.NumCalibrations()),
    STR_FIELD(DataFilename),
    RO("OutgroupDefined", r.OutgroupDefined()),
    RO("IngroupDefined", r.IngroupDefined()),
    {"IsGeneDupsTree", [](const TAnalysisInfo &r) { return QVariant(r.IsGeneDupsTree()); },
     [](TAnalysisInfo &r, const QVariant &v) {
         bool b = false;
         if (!Convert(v, b))
             return false;
         r.SetIsGeneDupsTree(b);
         return true;
     }},
    GENEDUP_INT(NumSpeciations),
    GENEDUP_INT(NumGeneDups),
    {"GeneDupsRootIndex",
     [](const TAnalysisInfo &r) {
         // Missing info reads as -1 here, where the counts read as 0, so no root is told apart
         // from index 0.
         return QVariant(r.GeneDupsInfo() ? r.GeneDupsInfo()->GeneDupsRootIndex : -1);
     },
     [](TAnalysisInfo &r, const QVariant &v) {
         return ConvertInt(v, r.EnsureGeneDupsInfo().GeneDupsRootIndex);
     }},
    GENEDUP_BOOL(UsedSpeciesTree),
    GENEDUP_BOOL(GeneTreeRooted),
    GENEDUP_BOOL(SpeciesTreeRooted),
    GENEDUP_INT(NumSpecies),
    GENEDUP_INT(NumConfigs),
    RO("GeneDupsFound", r.GeneDupsFound()),
    {"IsDrovaAnalysis", [](const TAnalysisInfo &r) { return QVariant(r.IsDrovaAnalysis); },
     [](TAnalysisInfo &r, const QVariant &v) { return Convert(v, r.IsDrovaAnalysis); }},
    {"InitialUsrOperation",
     [](const TAnalysisInfo &r) { return QVariant(DistTreeDlgOptionName(r.InitialUsrOperation)); },
     [](TAnalysisInfo &r, const QVariant &v) {
         bool ok = false;
         const int ordinal = v.toInt(&ok);
         // Reading gives the option's name, but writing takes its ordinal. A number for which
         // DistTreeDlgOptionName has no name is refused, so no nameless option gets into the
         // record.
         if (!ok || ordinal < 0 || DistTreeDlgOptionName(TDistTreeDlgOption(ordinal)).isEmpty())
             return false;
         r.InitialUsrOperation = TDistTreeDlgOption(ordinal);
         return true;
     }},
    RO("NoOfSeqs", r.NoOfSeqs),
    RO("NoOfTaxa", r.NoOfTaxa()),
    RO("NoOfSites", r.NoOfSites),
    RO("NoOfStates", r.NoOfStates),
    RO("NoOfInfoSites", r.NoOfInfoSites),
    RO("NoOfGammaCat", r.NoOfGammaCat),
    RO("ConstContribute", r.ConstContribute),
    RO("TvWeight", r.TvWeight),
    RO("AnalysisPrefsChosen", r.AnalysisPrefsChosen()),
    RO("RecodeScheme", r.RecodeScheme),
    RO("RecodeSchemeName", r.RecodeSchemeName),
    RO("SearchFactor", r.SearchFactor),
    RO("SearchLevel", r.SearchLevel),
    RO("MaxNoOfTrees", r.MaxNoOfTrees),
    RO("NoOfGps", r.NoOfGps),
    {"BootReps", [](const TAnalysisInfo &r) { return QVariant(r.BootReps); },
     [](TAnalysisInfo &r, const QVariant &v) { return ConvertInt(v, r.BootReps); }},
    RO("NoOfReps", r.NoOfReps),
    RO("ValidReps", r.ValidReps),
    RO("IsPairwiseStyleAnalysis", r.IsPairwiseStyleAnalysis()),
    RO("IsCompleteDeletion", r.IsCompleteDeletion()),
    RO("IsPairwiseDeletion", r.IsPairwiseDeletion()),
    RO("IsPartialDeletion", r.IsPartialDeletion()),
    RO("SiteCoverage", r.SiteCoverage()),
    RO("SiteCoverageReverse", r.SiteCoverageReverse()),
    RO("CodonPositions", r.CodonPositions()),
    RO("SiteLabelsCaption", r.SiteLabelsCaption),
    RO("IsCoding", r.IsCoding()),
    RO("HasDistPack", r.HasDistPack()),
    RO("HasCalibrations", r.HasCalibrations()),
    RO("DistComputationTypeTitleCaption", r.DistComputationTypeTitleCaption()),
    RO("DistComputationTypeShortCaption", r.DistComputationTypeShortCaption()),
    RO("DistUnitCaption", r.DistUnitCaption()),
    RO("DistGammaParaCaption", r.DistGammaParaCaption()),
    RO("DistHeteroPatternCaption", r.DistHeteroPatternCaption()),
    RO("DistVariantCaption", r.DistVariantCaption()),
    RO("DisparityInfoCaption", r.DisparityInfoCaption()),
    RO("DistModelName", r.DistModelName()),
    RO("UserTreeFile", r.UserTreeFile),
    RO("isAminoAcid", AminoAcidForCaption(r)),
    STR_FIELD(LogLikelihoodWithClock),
    STR_FIELD(LogLikelihoodWithoutClock),
    STR_FIELD(MolecularClockTest),
    STR_FIELD(InvarWithClock),
    STR_FIELD(GammaWithClock),
    STR_FIELD(InvarWithoutClock),
    STR_FIELD(GammaWithoutClock),
    STR_FIELD(DegreesOfFreedom),
    STR_FIELD(FullModelName),
    STR_FIELD(CodonPositionsUsed),
    RO("MLBLensFilter", r.MLBLensFilter),
    {"ClockType", [](const TAnalysisInfo &r) { return QVariant(int(r.ClockType)); },
     [](TAnalysisInfo &r, const QVariant &v) {
         bool ok = false;
         const int value = v.toInt(&ok);
         // The cast would accept any number, so the range is tested first; it relies on ctGlobal
         // and ctUnknown being the first and last values of the type.
         if (!ok || value < ctGlobal || value > ctUnknown)
             return false;
         r.ClockType = TClockType(value);
         return true;
     }},
    {"ClockLevel", [](const TAnalysisInfo &r) { return QVariant(int(r.ClockLevel)); },
     [](TAnalysisInfo &r, const QVariant &v) {
         bool ok = false;
         const int value = v.toInt(&ok);
         if (!ok || value < clNoStdErr || value > clUnknown)
             return false;
         r.ClockLevel = TClockLevel(value);
         return true;
     }},
    {"MergeRates", [](const TAnalysisInfo &r) { return QVariant(r.MergeRates); },
     [](TAnalysisInfo &r, const QVariant &v) { return Convert(v, r.MergeRates); }},
    RO("ReltimeVarianceMethod", int(r.ReltimeVarianceMethod())),
    {"MaxRateRatio", [](const TAnalysisInfo &r) { return QVariant(r.MaxRateRatio); },
     [](TAnalysisInfo &r, const QVariant &v) { return ConvertDouble(v, r.MaxRateRatio); }},
    {"MyGpNames", [](const TAnalysisInfo &r) { return QVariant(r.MyGpNames()); },
     [](TAnalysisInfo &r, const QVariant &v) {
         if (!v.canConvert<QStringList>())
             return false;
         r.SetMyGpNames(v.toStringList());
         return true;
     }},
    RO("GroupInfo", r.MyGpNames()),
};

#undef STR_FIELD
#undef RO
#undef GENEDUP_INT
#undef GENEDUP_BOOL

const TRecordProperty *FindProperty(const QString &AName)
{
    for (const TRecordProperty &p : RecordProperties)
        if (SameTextAscii(AName, QString::fromLatin1(p.Name)))
            return &p;
    return nullptr;
}

} // namespace

QStringList TAnalysisInfo::PublishedPropertyNames()
{
    QStringList names;
    for (const TRecordProperty &p : RecordProperties)
        names << QString::fromLatin1(p.Name);
    return names;
}

// nullopt means that the name is unknown; a known property without content gives a QVariant that
// holds an empty or zero value.
std::optional<QVariant> TAnalysisInfo::PublishedProperty(const QString &AName) const
{
    if (const TRecordProperty *p = FindProperty(AName))
        return p->Get(*this);
    return std::nullopt;
}

// False covers three cases: an unknown name, a read-only row and a value that does not fit.
// PublishedProperty tells the first from the other two.
bool TAnalysisInfo::SetPublishedProperty(const QString &AName, const QVariant &AValue)
{
    const TRecordProperty *p = FindProperty(AName);
    return p && p->Set && p->Set(*this, AValue);
}

// ---- options and taxa ------------------------------------------------------

void TAnalysisInfo::PrepareTaxaAndGroups(TDistTreeDlgOption AOperation,
                                         const std::vector<TOtuInfo *> &ATaxa)
{
    // The old counts and indices go first, so a request refused below does not leave the numbers
    // of an earlier analysis behind.
    NoOfSeqs = 0;
    NoOfGps = 0;
    NoOfSites = 0;
    MyGroupIndices.clear();
    const bool needsGroups = OperationNeedsGroups(AOperation);
    MyUsedOtuInfos.clear();
    std::vector<TOtuInfo *> used;
    // Null entries are skipped. When the operation works on groups, a taxon without a group name
    // is left out as well, which lowers NoOfSeqs and can bring it under the minimum tested below.
    for (TOtuInfo *taxon : ATaxa)
        if (taxon && (!needsGroups || !taxon->GroupName.isEmpty())) {
            // Two lists grow in step: copies that the record keeps, and pointers for CountGroups
            // and NumberGroups. Entry i of both is the same taxon.
            MyUsedOtuInfos.push_back(*taxon);
            used.push_back(taxon);
        }
    MyTaxaNames = std::make_unique<QStringList>();
    for (const TOtuInfo &taxon : MyUsedOtuInfos)
        MyTaxaNames->append(taxon.Name);
    UpdateGroupsFromOtuInfos();

    NoOfSeqs = int(MyUsedOtuInfos.size());
    NoOfGps = CountGroups(used);

    // With one group defined, dtdoWithinGroupMean passes and dtdoBetweenGroupMean is refused. The
    // groups are tested before the number of taxa, because a low number may itself come from taxa
    // dropped for want of a group.
    auto needGroups = [&](int ANeeded, const QString &AMessage) {
        if (NoOfGps < ANeeded)
            RaiseErrorMessage(ErrorCodeTooFewGroups, AMessage, false);
    };
    switch (AOperation) {
    case dtdoWithinGroupMean:
    case dtdoSelectionZGpTest:
        needGroups(1, QStringLiteral("At least one group must be defined."));
        break;
    case dtdoBetweenGroupMean:
    case dtdoNetGroupMean:
        needGroups(2, QStringLiteral("At least two groups must be defined."));
        break;
    case dtdoAvgDiversityWithinSubPops:
    case dtdoInterPopDiversity:
    case dtdoPropOfInterPopDiversity:
        needGroups(2, QStringLiteral("At least two groups (subpopulations) must be defined."));
        break;
    case dtdoAvgDiversityForEntirePop:
        needGroups(1,
                   QStringLiteral(
                       "At least one group must be defined to use this option.  If you wish to "
                       "calculate mean distance, please use the \"Overall mean...\" option in the "
                       "Distances menu."));
        break;
    default:
        break;
    }

    const int minimum = MinTaxaForOperation(AOperation);
    if (NoOfSeqs < minimum) {
        const QString n = QString::number(minimum);
        if (AOperation == dtdoWithinGroupMean)
            RaiseWarningMessage(QStringLiteral("At least ") + n +
                                QStringLiteral(" taxa are required to be in the groups analyzed"));
        if (AOperation == dtdoMLCodonOmega)
            throw EVexaError(QStringLiteral("At least ") + n +
                             QStringLiteral(" taxa are required for the codon selection analysis"));
        RaiseWarningMessage(QStringLiteral("At least ") + n + QStringLiteral(" taxa are required"));
    }

    // For other operations the array stays empty, as cleared above. Here it gets one entry per
    // used taxon, in the order of MyUsedOtuInfos, before it goes to NumberGroups.
    if (needsGroups) {
        MyGroupIndices.assign(used.size(), 0);
        NumberGroups(used, MyGroupIndices);
    }
    if (MyProgress) {
        MyProgress->AddAnalysisOptions(QStringLiteral("No. of Taxa"), QString::number(NoOfSeqs));
        if (NoOfGps > 0)
            MyProgress->AddAnalysisOptions(QStringLiteral("No. of Groups"),
                                           QString::number(NoOfGps));
    }
}

// Takes the taxa marked as used in the current list. Without a list the set is empty, and the
// checks of the other overload decide whether the operation may go on.
void TAnalysisInfo::PrepareTaxaAndGroups(TDistTreeDlgOption AOperation)
{
    std::vector<TOtuInfo *> taxa;
    if (TAllOtuInfo *all = GetCurrentAllOtuInfo())
        for (int i = 0; i < all->NoOfOtus(); ++i)
            if (all->Otu(i) && all->Otu(i)->IsUsed)
                taxa.push_back(all->Otu(i));
    PrepareTaxaAndGroups(AOperation, taxa);
}

// Writes name=group lines into the group info's own list, replacing what it held. The outgroup
// mark wins over the group name: a marked taxon Human in group Apes gives "Human=outgroup". Taxa
// with neither get no line.
void TAnalysisInfo::UpdateGroupsFromOtuInfos()
{
    QStringList &lines = GroupInfo().GroupNames();
    lines.clear();
    for (const TOtuInfo &taxon : MyUsedOtuInfos) {
        const QString group = taxon.IsOutgroup ? QStringLiteral("outgroup") : taxon.GroupName;
        if (!group.isEmpty())
            lines << taxon.Name + QLatin1Char('=') + group;
    }
}

namespace {

bool ReadGroupsFileOutgroup(TGroupInfo &AGroups, const QString &AFileName,
                            const QStringList &ATaxaNames)
{
    if (!QFile::exists(AFileName))
        throw EVexaError(QStringLiteral("The specified groups file does not exist (") + AFileName +
                         QLatin1Char(')'));
    AGroups.LoadFromFile(AFileName);
    // The lines as read, before the refreshed list drops those without a
    // group: a taxon the file leaves without a group is reported, not skipped.
    for (const QString &line : AGroups.GroupNames())
        if (TrimBlanks(NamePart(line)).isEmpty() || TrimBlanks(ValuePart(line)).isEmpty())
            throw EVexaError(QStringLiteral("Invalid group information - ") + line);
    const QStringList lines = AGroups.GetTaxaGroupsList();
    if (lines.isEmpty())
        throw EVexaError(QStringLiteral("no group information found"));
    bool found = false;
    for (int i = 0; i < ATaxaNames.size(); ++i) {
        for (const QString &line : lines) {
            // The file's name is cleaned before the comparison and the given one is not, so
            // ATaxaNames must hold names in the form CleanedName gives. The position in ATaxaNames
            // then serves as the member index.
            if (!SameTextAscii(CleanedName(NamePart(line)), ATaxaNames[i]))
                continue;
            if (SameTextAscii(TrimBlanks(ValuePart(line)), QStringLiteral("outgroup"))) {
                AGroups.SetIsOutgroupMember(i, true);
                found = true;
            }
            break; // only the first line of a name counts
        }
    }
    return found;
}

} // namespace

bool TAnalysisInfo::LoadGroupsFile(const QString &AFileName, const QStringList &ATaxaNames)
{
    const QString prefix =
        QStringLiteral("An error occurred when loading the groups information: ");
    // Both handlers put the same opening before the reason. The one for EVexaError also passes on
    // the help context, which a standard exception does not have.
    try {
        return ReadGroupsFileOutgroup(GroupInfo(), AFileName, ATaxaNames);
    } catch (const EVexaError &E) {
        throw EVexaError(prefix + E.message(), E.helpContext());
    } catch (const std::exception &E) {
        throw EVexaError(prefix + QString::fromUtf8(E.what()));
    }
}

void TAnalysisInfo::TakeSiteLabelChoice(const IAnalysisPrefs &APrefs,
                                        const IAnalysisDataFacts &AFacts)
{
    // Both are emptied before the test for labels, so a record used again for data without labels
    // does not keep an old choice.
    SiteLabelsCaption.clear();
    MyIncludedLabels.reset();
    if (!AFacts.HasSiteLabels())
        return;
    if (APrefs.UnlabelledSitesChosen()) {
        Flags |= UnlabelledSites;
        SiteLabelsCaption = QStringLiteral("Unlabelled sites");
    } else if (APrefs.SelectedLabelsChosen()) {
        MyIncludedLabels = std::make_unique<QStringList>();
        Flags |= SelectedLabels;
        // Labels a, b and c with a and c checked give the list a, c and the caption "ac". The loop
        // runs over the labels of the data, so a check mark for a label that the data lacks has no
        // effect.
        for (QChar label : AFacts.SiteLabels()) {
            if (!APrefs.IsLabelChecked(label))
                continue;
            MyIncludedLabels->append(QString(label));
            SiteLabelsCaption += label;
        }
    }
}

// Translates the bits of the page: 1, 2 and 4 are the codon positions and 8 the noncoding sites,
// so 5 sets FirstPos and ThirdPos. Flags are only added, so the caller clears them beforehand, as
// GetAnalysisOptions does.
void TAnalysisInfo::SetCodonPositionFlags(const IAnalysisPrefs &APrefs)
{
    const int positions = APrefs.GetCodonPositions();
    Flags |= Nucleotide;
    if (positions & 1)
        Flags |= FirstPos;
    if (positions & 2)
        Flags |= SecondPos;
    if (positions & 4)
        Flags |= ThirdPos;
    if (positions & 8)
        Flags |= NonCoding;
}

// Returns true when the options were confirmed and taken over. On a cancel the taxa and groups may
// already have been prepared anew, but the packs, flags and clock settings are still the former
// ones.
bool TAnalysisInfo::GetAnalysisOptions(TDistTreeDlgOption AOperation)
{
    IAnalysisPrefs *prefs = GAnalysisPrefs;
    IAnalysisDataFacts *facts = AnalysisDataFacts();
    if (!prefs)
        throw EVexaError(QStringLiteral("The analysis preferences are not available."));
    // Missing facts count as not coding, so distance data is refused here too. This comes before
    // the taxa are prepared, so the record is still unchanged.
    if ((AOperation == dtdoSelectionZTest || AOperation == dtdoSelectionExactTest) &&
        !(facts && facts->IsNuc() && facts->IsCoding()))
        RaiseErrorMessage(
            ErrorCodeNotCodingData,
            QStringLiteral("Codon-based tests Of selection require coding sequences."), true);
    // Without any open taxa list the dispatcher has refused the request
    // already; the prototyper's template data choose their own taxa.
    const bool haveTaxa = GetCurrentAllOtuInfo() != nullptr;
    if (!IsPrototyper) {
        // Prepared before the window opens, because the preferences are told NoOfSeqs; without a
        // taxa list the number set earlier is passed.
        if (haveTaxa)
            PrepareTaxaAndGroups(AOperation);
        prefs->SetNoOfTaxa(NoOfSeqs);
    }
    prefs->SetOperation(AOperation, FMyProcessPack.get());
    if (facts) {
        prefs->SetIsNuc(facts->IsNuc());
        prefs->SetIsCoding(facts->IsNuc() && facts->IsCoding());
        prefs->SetHasGroups(facts->NoOfGroups() > 0 && (AOperation == dtdoSelectionZTest ||
                                                        AOperation == dtdoSelectionExactTest));
        prefs->SetHasSiteLabels(facts->HasSiteLabels());
        SiteLabelsCaption.clear();
        if (facts->HasSiteLabels())
            for (QChar label : facts->SiteLabels())
                prefs->AddSiteLabel(label);
    } else {
        // No sequence facts means distance data. The later block that depends on facts is then
        // skipped too, so the distance pack and flags keep their values.
        prefs->SetIsDist(true);
    }
    if (AOperation == dtdoTajimaClockTest)
        prefs->SetTaxaNames(MyTaxaNames ? *MyTaxaNames : QStringList());

    // A session test has no one to press OK, so the preferences run their OK step without a
    // window.
    if (IsSessionTest) {
        prefs->RunOkWithoutWaiting();
    } else {
        int result = prefs->ShowModal();
        while (result == IAnalysisPrefs::ResultRetry)
            result = prefs->ShowModal();
        if (result != IAnalysisPrefs::ResultOk)
            return false;
    }
    // The prototyper stops here after OK, before the answers are taken into the record; a session
    // test goes on to take them.
    if (IsPrototyper && !IsSessionTest)
        return false;

    // The run starts now; the user may have spent minutes in the options.
    StartTime = QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
    const QStringList chosen = prefs->GetAnalysisPrefsChosen();
    // Counted only when the user allowed it; counting never stops an analysis.
    try {
        TUsageStatistics().AddAnalysisOptions(chosen);
    } catch (...) {
    }
    if (MyProgress) {
        MyProgress->MarkStartTime();
        MyProgress->AddAnalysisOptionsFromStrings(nullptr, chosen);
    }
    if (FAnalysisSummary) {
        const TSnTokenCode type = !facts              ? snDistance
                                  : !facts->IsNuc()   ? snProtein
                                  : facts->IsCoding() ? snCoding
                                                      : snNucleotide;
        FAnalysisSummary->StartRun(type, GetActiveDataFileName());
        for (const QString &line : chosen)
            FAnalysisSummary->AddSetting(line);
    }

    // The answers can turn this test into one within groups, and that is known only after the
    // window has closed. The taxa were first prepared for dtdoSelectionZTest, so they are prepared
    // again; the second pass demands at least one group and may change NoOfSeqs and NoOfGps.
    if (AOperation == dtdoSelectionZTest && haveTaxa &&
        prefs->DistPack().DoesContain(gdWithinGroupMean))
        PrepareTaxaAndGroups(dtdoSelectionZGpTest);

    // The global clock test puts BootReps to 0. The local-clock operations take their level and
    // BootReps from the page, and MaxRateRatio is 20 unless the program runs for a developer.
    // Other operations leave these fields untouched.
    if (AOperation == dtdoMLClockTest) {
        ClockType = ctGlobal;
        BootReps = 0;
    } else if (IsOneOf(AOperation, {dtdoMLClockTestLocal, dtdoRelTimeML, dtdoRelTimeBLens,
                                    dtdoRelTimeLS, dtdoCorrTestBlens, dtdoCorrTestML})) {
        ClockType = ctLocal;
        ClockLevel = prefs->GetClockLevel();
        MergeRates = false;
        BootReps = prefs->GetBootReps();
        MaxRateRatio = IsDeveloper ? prefs->GetMaxRateRatio() : 20.0;
    }
    MLBLensFilter = prefs->GetBLensFilter();
    if (!MyTreePack)
        MyTreePack = std::make_unique<TTreePack>();
    MyTreePack->Assign(prefs->TreePack());

    if (facts) {
        // Flags are rebuilt from nothing. This has to precede the deletion choice,
        // TakeSiteLabelChoice and the operation branches, which add their bits with OR; a later
        // reset would lose them.
        Flags = 0;
        if (!MyDistPack)
            MyDistPack = std::make_unique<TDistPack>();
        MyDistPack->Assign(prefs->DistPack());
        // At most one deletion bit is set. SiteCoverageCutoff is read for partial deletion alone
        // and otherwise keeps its former value.
        if (prefs->IsCompleteDeletion()) {
            Flags |= CompleteDeletion;
        } else if (prefs->IsPartialDeletion()) {
            Flags |= PartialDeletion;
            SiteCoverageCutoff = prefs->GetSiteCoverageCutoff();
        } else if (prefs->IsPairwiseDeletion()) {
            Flags |= PairwiseDeletion;
        }
        if (facts->HasSiteLabels())
            TakeSiteLabelChoice(*prefs, *facts);
        const bool coding = facts->IsNuc() && facts->IsCoding();
        TDistPack &dist = *MyDistPack;
        // The operation is matched against three groups in the order distance, parsimony,
        // likelihood; dtdoMLCodonOmega has a branch of its own. An operation in none of them gets
        // just the deletion and label bits set so far. A new operation has to be added here, or
        // land inside one of the ranges, to get data flags.
        const bool distanceGroup =
            InRange(AOperation, dtdoPairwiseDist, dtdoNetGroupMean) ||
            InRange(AOperation, dtdoAvgDiversityWithinSubPops, dtdoTajimaClockTest) ||
            InRange(AOperation, dtdoCompositionDistance, dtdoMETree) ||
            IsOneOf(AOperation, {dtdoUPGMATree, dtdoOLSInteriorBranchTest,
                                 dtdoOLSComputeUserTreeBLens, dtdoRelTimeLS, dtdoSarvik});
        const bool parsimonyGroup =
            IsOneOf(AOperation, {dtdoMPTree, dtdoMPInferAncSeq, dtdoMPComputeUserTreeBLens,
                                 dtdoMPInferAncSeqDrova});
        const bool likelihoodGroup =
            IsOneOf(AOperation, {dtdoMLClockTest, dtdoMLClockTestLocal, dtdoMLModelTest, dtdoMLTree,
                                 dtdoMLInferAncSeq, dtdoMLPredictLivingSeq, dtdoMLComputePattern,
                                 dtdoMLTsTvBias, dtdoMLGammRates, dtdoMLInferSiteBySiteRates,
                                 dtdoMLComputeUserTreeBLens, dtdoRelTimeML, dtdoMLInferAncSeqDrova,
                                 dtdoCalTest, dtdoCorrTestML, dtdoEpML});
        if (distanceGroup) {
            if (IsOneOf(AOperation, {dtdoNJTree, dtdoMETree, dtdoUPGMATree}))
                NumThreads = prefs->GetNumThreads();
            // These operations need distances between the sequences of each pair, so the pack must
            // ask for them; the test keeps gdPairwise from being added twice.
            if (IsOneOf(AOperation, {dtdoNJTree, dtdoMETree, dtdoUPGMATree,
                                     dtdoOLSComputeUserTreeBLens, dtdoSarvik}) &&
                !dist.DoesContain(gdPairwise))
                dist.AddType(gdPairwise);
            Flags |= Distance;
            // Single nucleotides from coding data take the positions chosen on the page; other
            // nucleotide data has no codon positions and counts as noncoding sites.
            if (dist.DoesContain(gdOneNuc)) {
                if (coding)
                    SetCodonPositionFlags(*prefs);
                else
                    Flags |= Nucleotide | NonCoding;
            } else if (dist.DoesContain(gdThreeNuc)) {
                Flags |= CodonBased;
            }
            // Tested apart from the chain above, so gdThreeNuc with gdAmino sets CodonBased and
            // AminoAcid together, while gdAmino alone adds just AminoAcid.
            if (dist.DoesContain(gdAmino))
                Flags |= AminoAcid;
            if (prefs->IsRecodingChosen()) {
                Flags |= Recoded;
                RecodeScheme = prefs->GetRecodeScheme();
            }
        } else if (parsimonyGroup) {
            if (AOperation == dtdoMPTree)
                NumThreads = prefs->GetNumThreads();
            Flags |= Parsimony;
            // Coding data can be compared by nucleotide or by translated codon; the tree pack
            // tells which, since ttNucParsim stands for the first.
            if (coding) {
                if (MyTreePack->DoesContain(ttNucParsim))
                    SetCodonPositionFlags(*prefs);
                else
                    Flags |= CodonBased | AminoAcid;
            } else if (facts->IsNuc()) {
                Flags |= Nucleotide;
            } else {
                Flags |= AminoAcid;
            }
            // Looks at the flag just set, because transversions have a meaning for nucleotides
            // alone; amino-acid runs ignore ttTvParsim.
            if ((Flags & Nucleotide) && MyTreePack->DoesContain(ttTvParsim))
                Flags |= TransversionParsimony;
        } else if (likelihoodGroup) {
            if (AOperation == dtdoMLTree) {
                NumThreads = prefs->GetNumThreads();
                MLInitialTreeMethod = prefs->GetMLInitialTreeMethod();
            }
            if (IsOneOf(AOperation,
                        {dtdoMLComputeUserTreeBLens, dtdoMLModelTest, dtdoMLClockTestLocal,
                         dtdoMLClockTest, dtdoCalTest, dtdoCorrTestML, dtdoRelTimeML}))
                NumThreads = prefs->GetNumThreads();
            Flags |= Likelihood;
            // Unlike the distance branch, codons set AminoAcid here without a look at gdAmino, and
            // a pack with neither unit counts as amino acid.
            if (dist.DoesContain(gdOneNuc)) {
                if (coding)
                    SetCodonPositionFlags(*prefs);
                else
                    Flags |= Nucleotide | NonCoding;
            } else if (dist.DoesContain(gdThreeNuc)) {
                Flags |= CodonBased | AminoAcid;
            } else {
                Flags |= AminoAcid;
            }
        } else if (AOperation == dtdoMLCodonOmega) {
            if (!dist.DoesContain(gdPairwise))
                dist.AddType(gdPairwise);
            // Sets the three positions and the noncoding bit directly instead of calling
            // SetCodonPositionFlags, so the page's choice of positions has no influence on this
            // operation.
            Flags |= Likelihood | Nucleotide | FirstPos | SecondPos | ThirdPos | NonCoding;
        }
    }
    // Outside the facts block, so a user tree file is taken over for distance data as well.
    if (MyTreePack->DoesContain(ttUserTree))
        UserTreeFile = MyTreePack->TreeFile();
    return true;
}

// Appends pointers to the two compared taxa and the outgroup, in this order. They point into
// MyUsedOtuInfos and become invalid when it is rebuilt, as PrepareTaxaAndGroups does.
void TAnalysisInfo::GetRelativeRateTaxa(std::vector<const TOtuInfo *> &AList) const
{
    if (!GAnalysisPrefs)
        throw EVexaError(QStringLiteral("The analysis preferences are not available."));
    // The start value -1 fails the range test below, so a taxon that the preferences do not fill
    // in raises an error instead of reading outside the list.
    int a = -1, b = -1, outgroup = -1;
    GAnalysisPrefs->GetRelativeRateTaxa(a, b, outgroup);
    for (int index : {a, b, outgroup}) {
        if (index < 0 || index >= int(MyUsedOtuInfos.size()))
            throw EVexaError(QStringLiteral("The selected taxon ") + QString::number(index) +
                             QStringLiteral(" is not among the taxa of the analysis"));
        AList.push_back(&MyUsedOtuInfos[std::size_t(index)]);
    }
}

// ---- the placement record --------------------------------------------------

void TSarvikAnalysisInfo::LoadQueryFromDataFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw EVexaError(QStringLiteral("Unable to read the query sequence file ") + AFileName);
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.contains(QLatin1Char('>')))
            SarvikTargetName = line.mid(1);
        else
            SarvikTargetSequence = line;
    }
}

// Extends MyD from n to n + 1 taxa with the query at the end. The query enters as taxon 0 and then
// trades places with the last reference, so references r0, r1, r2 end up as r2, r0, r1, query.
// MyTaxaNames goes through the same steps to keep names and rows matched.
void TSarvikAnalysisInfo::AddQueryToDistanceMatrix()
{
    const std::size_t n = MyD.size();
    // A missing or surplus distance is refused before anything changes, so MyD and the names stay
    // in step.
    if (QueryDistances.size() != n)
        throw EVexaError(QStringLiteral("The query has ") + QString::number(QueryDistances.size()) +
                         QStringLiteral(" distances for ") + QString::number(n) +
                         QStringLiteral(" reference sequences"));
    std::vector<std::vector<double>> extended(n + 1, std::vector<double>(n + 1, 0.0));
    for (std::size_t i = 0; i < n; ++i) {
        // Written to row and column alike, so the query's distances are symmetric. With query
        // distances 1 and 2, and 3 between the two references, the rows are 0 1 2, 1 0 3 and 2 3 0
        // before the swaps and 0 3 2, 3 0 1 and 2 1 0 after them.
        extended[0][i + 1] = extended[i + 1][0] = QueryDistances[i];
        for (std::size_t j = 0; j < n; ++j)
            extended[i + 1][j + 1] = MyD[i][j];
    }
    // Move the query (taxon 0) to the last place: swap rows and columns.
    std::swap(extended[0], extended[n]);
    for (auto &row : extended)
        std::swap(row[0], row[n]);
    MyD = std::move(extended);
    if (!MyTaxaNames)
        MyTaxaNames = std::make_unique<QStringList>();
    MyTaxaNames->prepend(SarvikTargetName);
    // Same exchange as for the rows: the new first name trades places with the last. The list must
    // have held the n reference names before, or names and rows would no longer match.
    MyTaxaNames->swapItemsAt(0, MyTaxaNames->size() - 1);
}
