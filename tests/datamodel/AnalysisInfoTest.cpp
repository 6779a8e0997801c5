/*
 * Tests the analysis record: its named properties, deep copying, the checks on taxa and groups,
 * the taking of options, the variant with a query sequence, and the summary and usage counts a run
 * feeds. The record reaches its surroundings through program-wide hooks, so TTestPrefs answers for
 * the options dialog and TTestFacts describes the data, each putting the previous hook back when
 * it goes out of scope. Option tests install these first, call GetAnalysisOptions and compare the
 * record with the answers. Refusals are caught as exceptions by ErrorMessageOf or as shown
 * messages by TRecordingSink.
 */
#include "datamodel/AnalysisInfo.h"
#include "AnalysisTestSupport.h"
#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "SeqDataBuilder.h"
#include "TestDataFiles.h"
#include "UsageCountingAllowed.h"
#include "datamodel/CalibrationData.h"
#include "datamodel/DistPack.h"
#include "datamodel/GroupInfo.h"
#include "datamodel/InputSeqData.h"
#include "datamodel/InputSeqDataPrepare.h"
#include "datamodel/PartitionList.h"
#include "datamodel/ProcessPack.h"
#include "datamodel/TreeData.h"
#include "datamodel/TreeList.h"
#include "datamodel/TreePack.h"
#include "foundation/ProgramFlags.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/TextFileIO.h"
#include "foundation/UsageStatistics.h"
#include "foundation/VexaWindowInfo.h"
#include "foundation/YesNoSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>

using namespace AnalysisFlag;

namespace {

// The preferences dialog with canned answers; counts how often it was shown.
class TTestPrefs : public IAnalysisPrefs
{
public:
    // Installs itself for the whole program and remembers what was there. Objects of this class
    // must therefore end in reverse order of creation, as local variables do, or an older hook is
    // put back too early.
    TTestPrefs() { FPrevious = SetAnalysisPrefs(this); }
    ~TTestPrefs() override { SetAnalysisPrefs(FPrevious); }

    void SetNoOfTaxa(int ANoOfTaxa) override { NoOfTaxa = ANoOfTaxa; }
    void SetOperation(TDistTreeDlgOption AOperation, const TProcessPack *) override
    {
        Operation = AOperation;
    }
    void SetIsNuc(bool) override {}
    void SetIsCoding(bool) override {}
    void SetIsDist(bool AValue) override { IsDist = AValue; }
    void SetHasGroups(bool) override {}
    // Starts a new offer, so labels from an earlier preparation do not pile up. AddSiteLabel calls
    // count only when they come after this one.
    void SetHasSiteLabels(bool) override { OfferedLabels.clear(); }
    void AddSiteLabel(QChar ALabel) override { OfferedLabels += ALabel; }
    // Answers for one label at a time, which leaves the order of the result to the caller;
    // CheckedLabels may be in any order.
    bool IsLabelChecked(QChar ALabel) const override { return CheckedLabels.contains(ALabel); }
    // LabelChoice 1 means the checked labels and 2 the unlabelled sites; with the default 0 both
    // questions are answered no.
    bool SelectedLabelsChosen() const override { return LabelChoice == 1; }
    bool UnlabelledSitesChosen() const override { return LabelChoice == 2; }
    void SetTaxaNames(const QStringList &) override {}
    void GetRelativeRateTaxa(int &A, int &B, int &AOutgroup) const override
    {
        A = RelativeRate[0];
        B = RelativeRate[1];
        AOutgroup = RelativeRate[2];
    }
    // Positions among the taxa taking part, in the order first, second, outgroup. With taxa a, b,
    // c the default picks c, a and then b.
    int RelativeRate[3] = {2, 0, 1};
    // Plays back Results one per showing and repeats the last entry when they run out; with no
    // entries the answer is ResultOk. For {4, 4, 1} the third call has Shown = 3 and takes index
    // 2, which is 1.
    int ShowModal() override
    {
        ++Shown;
        return Results.empty() ? ResultOk
                               : Results[std::min<std::size_t>(Shown - 1, Results.size() - 1)];
    }
    void RunOkWithoutWaiting() override { ++RunWithoutWaiting; }
    // The first line also serves as the source of the usage key, and the summary must receive both
    // lines unchanged, indentation included.
    QStringList GetAnalysisPrefsChosen() const override
    {
        return {QStringLiteral("Analysis ===="), QStringLiteral("  Method  NJ")};
    }
    const TDistPack &DistPack() const override { return Dist; }
    const TTreePack &TreePack() const override { return Tree; }
    int GetNumThreads() const override { return 3; }
    int GetMLInitialTreeMethod() const override { return 1; }
    TClockLevel GetClockLevel() const override { return clTwoStdErr; }
    int GetBootReps() const override { return 100; }
    // Unlike the record's default of 20, so a test can see whether the dialog's ratio was taken or
    // ignored.
    double GetMaxRateRatio() const override { return 33.0; }
    double GetBLensFilter() const override { return 3.5; }
    // Gaps holds 0, 1 or 2 and so makes exactly one of the three deletion answers true.
    bool IsCompleteDeletion() const override { return Gaps == 0; }
    bool IsPartialDeletion() const override { return Gaps == 1; }
    bool IsPairwiseDeletion() const override { return Gaps == 2; }
    int GetSiteCoverageCutoff() const override { return 95; }
    int GetCodonPositions() const override { return CodonPositions; }
    // An empty scheme means no recoding; setting Recode is enough to switch it on.
    bool IsRecodingChosen() const override { return !Recode.isEmpty(); }
    QString GetRecodeScheme() const override { return Recode; }

    TDistPack Dist;
    TTreePack Tree;
    std::vector<int> Results;
    int Shown = 0;
    int RunWithoutWaiting = 0;
    int NoOfTaxa = -1;
    TDistTreeDlgOption Operation = dtdoUnknown;
    bool IsDist = false;
    int Gaps = 0;
    // The first and second codon positions. Expected flags for coding data contain FirstPos and
    // SecondPos because of this default.
    int CodonPositions = 1 | 2;
    int LabelChoice = 0;
    QString CheckedLabels;
    QString OfferedLabels;
    QString Recode;

private:
    IAnalysisPrefs *FPrevious;
};

// Describes the data set without one being open. Installed and taken back like TTestPrefs, so the
// same rule of nesting applies. Having labels follows from Labels itself, which keeps the two
// answers consistent.
class TTestFacts : public IAnalysisDataFacts
{
public:
    TTestFacts() { FPrevious = SetAnalysisDataFacts(this); }
    ~TTestFacts() override { SetAnalysisDataFacts(FPrevious); }
    bool IsNuc() const override { return Nuc; }
    bool IsCoding() const override { return Coding; }
    bool HasSiteLabels() const override { return !Labels.isEmpty(); }
    QString SiteLabels() const override { return Labels; }
    int NoOfGroups() const override { return 0; }
    bool Nuc = true;
    bool Coding = false;
    QString Labels;

private:
    IAnalysisDataFacts *FPrevious;
};

// Restores a program-wide flag when the test ends.
class TFlagScope
{
public:
    // FOld is read in the initializer list, before the body overwrites the flag. The flag is held
    // by reference and has to outlive this object.
    TFlagScope(bool &AFlag, bool AValue) : FFlag(AFlag), FOld(AFlag) { FFlag = AValue; }
    ~TFlagScope() { FFlag = FOld; }

private:
    bool &FFlag;
    bool FOld;
};

// Taxa t1, t2, ... with the given groups, owned by the returned list.
struct TTaxa
{
    // Keeps the taxa alive while List hands out plain pointers to them. Each taxon sits in its own
    // heap block, so moving or returning the structure leaves those pointers valid.
    std::vector<std::unique_ptr<TOtuInfo>> Owned;
    std::vector<TOtuInfo *> List;
};

// One used taxon per group name, numbered from 1; an empty string makes a taxon without a group.
// Taxa({"g", ""}) gives t1 in g and t2 in none.
TTaxa Taxa(std::initializer_list<const char *> AGroups)
{
    TTaxa taxa;
    int i = 0;
    for (const char *group : AGroups) {
        auto otu = std::make_unique<TOtuInfo>();
        otu->Name = QStringLiteral("t%1").arg(++i);
        otu->GroupName = QString::fromLatin1(group);
        otu->IsUsed = true;
        // The pointer is taken before the next line moves the owner away, after which otu is null.
        taxa.List.push_back(otu.get());
        taxa.Owned.push_back(std::move(otu));
    }
    return taxa;
}

} // namespace

TEST(AnalysisInfoProperties, EveryPublishedNameInDeclarationOrder)
{
    const QStringList expected = {"MyUsedOtuInfos",
                                  "MyOriTreeList",
                                  "NumCalibrations",
                                  "DataFilename",
                                  "OutgroupDefined",
                                  "IngroupDefined",
                                  "IsGeneDupsTree",
                                  "NumSpeciations",
                                  "NumGeneDups",
                                  "GeneDupsRootIndex",
                                  "UsedSpeciesTree",
                                  "GeneTreeRooted",
                                  "SpeciesTreeRooted",
                                  "NumSpecies",
                                  "NumConfigs",
                                  "GeneDupsFound",
                                  "IsDrovaAnalysis",
                                  "InitialUsrOperation",
                                  "NoOfSeqs",
                                  "NoOfTaxa",
                                  "NoOfSites",
                                  "NoOfStates",
                                  "NoOfInfoSites",
                                  "NoOfGammaCat",
                                  "ConstContribute",
                                  "TvWeight",
                                  "AnalysisPrefsChosen",
                                  "RecodeScheme",
                                  "RecodeSchemeName",
                                  "SearchFactor",
                                  "SearchLevel",
                                  "MaxNoOfTrees",
                                  "NoOfGps",
                                  "BootReps",
                                  "NoOfReps",
                                  "ValidReps",
                                  "IsPairwiseStyleAnalysis",
                                  "IsCompleteDeletion",
                                  "IsPairwiseDeletion",
                                  "IsPartialDeletion",
                                  "SiteCoverage",
                                  "SiteCoverageReverse",
                                  "CodonPositions",
                                  "SiteLabelsCaption",
                                  "IsCoding",
                                  "HasDistPack",
                                  "HasCalibrations",
                                  "DistComputationTypeTitleCaption",
                                  "DistComputationTypeShortCaption",
                                  "DistUnitCaption",
                                  "DistGammaParaCaption",
                                  "DistHeteroPatternCaption",
                                  "DistVariantCaption",
                                  "DisparityInfoCaption",
                                  "DistModelName",
                                  "UserTreeFile",
                                  "isAminoAcid",
                                  "LogLikelihoodWithClock",
                                  "LogLikelihoodWithoutClock",
                                  "MolecularClockTest",
                                  "InvarWithClock",
                                  "GammaWithClock",
                                  "InvarWithoutClock",
                                  "GammaWithoutClock",
                                  "DegreesOfFreedom",
                                  "FullModelName",
                                  "CodonPositionsUsed",
                                  "MLBLensFilter",
                                  "ClockType",
                                  "ClockLevel",
                                  "MergeRates",
                                  "ReltimeVarianceMethod",
                                  "MaxRateRatio",
                                  "MyGpNames",
                                  "GroupInfo"};
    // Stops here with a clear count if the list above was edited by mistake, before the long
    // comparison that follows.
    ASSERT_EQ(expected.size(), 75);
    EXPECT_EQ(TAnalysisInfo::PublishedPropertyNames(), expected);

    // Every one can be read on an empty record, none fails a caption.
    TRecordingSink sink;
    // An empty record is the hard case: it has no packs, trees or data, and still each property
    // has to give a value without raising or showing an error.
    TAnalysisInfo record;
    for (const QString &name : expected) {
        EXPECT_TRUE(record.PublishedProperty(name).has_value()) << name.toStdString();
        EXPECT_TRUE(record.PublishedProperty(name.toUpper()).has_value())
            << "letter case is ignored";
    }
    EXPECT_TRUE(sink.Shown.empty()) << "reading a property shows nothing";
    // An unknown name gives no value at all, which is how callers tell it from a property that
    // happens to be empty.
    EXPECT_FALSE(record.PublishedProperty(QStringLiteral("NoSuchProperty")).has_value());
    // Defaults that are not zero: a ratio limit of 20 and a root index of -1, so that index 0
    // stays available for a real node.
    EXPECT_EQ(record.PublishedProperty(QStringLiteral("MaxRateRatio"))->toDouble(), 20.0);
    EXPECT_EQ(record.PublishedProperty(QStringLiteral("GeneDupsRootIndex"))->toInt(), -1);
    EXPECT_EQ(record.PublishedProperty(QStringLiteral("InitialUsrOperation"))->toString(),
              QStringLiteral("dtdoPairwiseDist"));
    EXPECT_FALSE(record.IsGeneDupsTree()) << "reading gene-duplication values creates nothing";
}

TEST(AnalysisInfoProperties, WritableAndReadOnly)
{
    struct Case
    {
        const char *Name;
        QVariant Value;
        bool Accepted;
    } cases[] = {
        {"DataFilename", QStringLiteral("/data/a.vex"), true},
        {"FullModelName", QStringLiteral("Tamura-Nei"), true},
        {"GammaWithClock", QStringLiteral("0.52"), true},
        {"BootReps", 500, true},
        {"MaxRateRatio", 12.5, true},
        {"ClockType", int(ctLocal), true},
        {"ClockLevel", int(clOneStdErr), true},
        {"MergeRates", true, true},
        {"IsDrovaAnalysis", true, true},
        {"MyGpNames", QStringList{QStringLiteral("a=g1")}, true},
        {"NumGeneDups", 4, true},
        {"ClockType", 9, false},
        {"BootReps", QStringLiteral("many"), false},
        {"NoOfSeqs", 5, false},
        {"SiteCoverage", 5, false},
        {"GeneDupsFound", true, false},
        {"NoSuchProperty", 1, false},
    };
    // Each row gets a new record, so a value accepted in one row cannot make the next one pass.
    for (const Case &c : cases) {
        TAnalysisInfo record;
        const QString name = QString::fromLatin1(c.Name);
        // Holds nothing for NoSuchProperty, which is why the branch for refused values tests it
        // before comparing.
        const std::optional<QVariant> before = record.PublishedProperty(name);
        EXPECT_EQ(record.SetPublishedProperty(name, c.Value), c.Accepted) << c.Name;
        if (c.Accepted) {
            // Compared as text because the property may come back as another type than was
            // written. A QVariant turns a string list into text just when it has exactly one
            // entry, so keep the MyGpNames row at one; longer lists would compare as empty on both
            // sides.
            EXPECT_EQ(record.PublishedProperty(name)->toString(), c.Value.toString()) << c.Name;
        } else if (before) {
            EXPECT_EQ(record.PublishedProperty(name), before) << c.Name << " is left as it was";
        }
    }
}

TEST(AnalysisInfoProperties, GeneDuplicationValues)
{
    TAnalysisInfo record;
    EXPECT_FALSE(record.PublishedProperty(QStringLiteral("GeneDupsFound"))->toBool());
    ASSERT_TRUE(record.SetPublishedProperty(QStringLiteral("NumSpecies"), 46));
    ASSERT_NE(record.GeneDupsInfo(), nullptr) << "writing creates the gene-duplication record";
    EXPECT_EQ(record.GeneDupsInfo()->GeneDupsRootIndex, -1);
    EXPECT_FALSE(record.GeneDupsFound());
    // The number of duplications decides, not the presence of the record: after NumSpecies was
    // written the answer was still no, and it changes with this count.
    record.SetPublishedProperty(QStringLiteral("NumGeneDups"), 2);
    EXPECT_TRUE(record.PublishedProperty(QStringLiteral("GeneDupsFound"))->toBool());

    TAnalysisInfo other;
    // Both directions matter: clearing the property on a record without gene-duplication data must
    // not create any, while setting it has to.
    other.SetPublishedProperty(QStringLiteral("IsGeneDupsTree"), false);
    EXPECT_FALSE(other.IsGeneDupsTree()) << "writing false creates nothing";
    other.SetPublishedProperty(QStringLiteral("IsGeneDupsTree"), true);
    EXPECT_TRUE(other.IsGeneDupsTree());
}

TEST(AnalysisInfoProperties, NoOfTaxaFallsBackToNamesThenTrees)
{
    TAnalysisInfo record;
    EXPECT_EQ(record.NoOfTaxa(), 0);
    // Adds the sources of the count from the weakest to the strongest: nothing gives 0, the tree
    // 5, the names 3 and the used taxa 2. Each new source hides those before it.
    auto list = std::make_unique<TTreeList>();
    ASSERT_TRUE(list->ImportFromNewick(QStringLiteral("((a,b),(c,d),e);"), nullptr, false));
    record.SetMyOriTreeList(std::move(list));
    EXPECT_EQ(record.NoOfTaxa(), 5);
    record.MyTaxaNames = std::make_unique<QStringList>(QStringList{"x", "y", "z"});
    EXPECT_EQ(record.NoOfTaxa(), 3);
    // Only the length of this list counts here; its entries are left empty.
    record.MyUsedOtuInfos.resize(2);
    EXPECT_EQ(record.NoOfTaxa(), 2);
}

TEST(AnalysisInfoProperties, SiteCoverageAndCodonPositions)
{
    // The record is not handed this object and still answers by it: clearing Coding further down
    // empties the codon caption of a new record.
    TTestDataInfo data;
    data.Seq = data.Nucleotide = data.Coding = true;
    struct Case
    {
        std::uint32_t Flags;
        int Cutoff;
        // Coverage has a meaning for partial deletion only and is -1 otherwise. The reverse is 100
        // minus coverage: 95 gives 5 and 0 gives 100, while -1 gives the odd-looking 101.
        int Coverage, Reverse;
        const char *Positions;
    } cases[] = {
        {CompleteDeletion | FirstPos | SecondPos | ThirdPos, 95, -1, 101, "1st+2nd+3rd"},
        {PartialDeletion | SecondPos | NonCoding, 95, 95, 5, "2nd+Noncoding"},
        {PartialDeletion | ThirdPos, 0, 0, 100, "3rd"},
        {PairwiseDeletion, 50, -1, 101, ""},
    };
    for (const Case &c : cases) {
        TAnalysisInfo record;
        record.Flags = c.Flags;
        record.SiteCoverageCutoff = c.Cutoff;
        EXPECT_EQ(record.PublishedProperty(QStringLiteral("SiteCoverage"))->toInt(), c.Coverage)
            << c.Flags;
        EXPECT_EQ(record.PublishedProperty(QStringLiteral("SiteCoverageReverse"))->toInt(),
                  c.Reverse)
            << c.Flags;
        EXPECT_EQ(record.CodonPositions(), QString::fromLatin1(c.Positions)) << c.Flags;
    }
    data.Coding = false;
    TAnalysisInfo record;
    record.Flags = FirstPos | SecondPos;
    EXPECT_EQ(record.CodonPositions(), QString()) << "only coding data name codon positions";
}

TEST(AnalysisInfoProperties, AminoAcidKind)
{
    TAnalysisInfo plain;
    // Called directly, the question raises an error when no pack can answer it; read as a
    // property, as a caption does, the same record just says false.
    EXPECT_EQ(ErrorMessageOf([&] { plain.isAminoAcid(); }),
              QStringLiteral("AnalysisInfo is missing packs"));
    EXPECT_FALSE(plain.PublishedProperty(QStringLiteral("isAminoAcid"))->toBool())
        << "a caption still builds";

    // Gene-duplication records and timing from branch lengths have no packs either, but are
    // answered with false instead of an error.
    TAnalysisInfo geneDups;
    geneDups.SetIsGeneDupsTree(true);
    EXPECT_FALSE(geneDups.isAminoAcid());
    TAnalysisInfo reltime;
    reltime.InitialUsrOperation = dtdoRelTimeBLens;
    EXPECT_FALSE(reltime.isAminoAcid());

    TAnalysisInfo amino;
    amino.MyDistPack = std::make_unique<TDistPack>();
    amino.MyDistPack->AddType(gdAmino);
    EXPECT_TRUE(amino.isAminoAcid());
}

TEST(AnalysisInfoProperties, DistanceCaptions)
{
    struct Case
    {
        // The types combine: one names the sequence kind, one the scope of the average and one the
        // model or quantity. gdPairwise yields "between sequences" and gdOverallMean the average
        // over all pairs.
        std::vector<TDistType> Types;
        // Any caption about gamma depends on this value: 0.0 leaves it empty, and 1.5 brings it in
        // without a gamma type in the list.
        double Gamma;
        // A null Model means that the expected name is whatever the pack's own SimpleName says; an
        // empty string means that no model name may appear. In the row with gdCommonSites the
        // title changes while the short caption still follows the pairs.
        const char *Title, *Short, *Unit, *Gammas, *Hetero, *Model;
    } cases[] = {
        {{gdOneNuc, gdPairwise, gdKimura2para, gdNucTsOnly},
         0.0,
         "Estimates of Evolutionary Divergence between Sequences",
         "between sequences",
         "number of transitional substitutions per site",
         "",
         "",
         "Kimura 2-parameter"},
        {{gdOneNuc, gdOverallMean, gdPropDist, gdAll},
         0.0,
         "Estimates of Average Evolutionary Divergence over all Sequence Pairs",
         "averaging over all sequence pairs",
         "number of base differences per site",
         "",
         "",
         ""},
        {{gdOneNuc, gdPairwise, gdNoOfDiff, gdCommonSites},
         0.0,
         "Numbers of Common Sites used",
         "between sequences",
         "number of comparable sites between sequences",
         "",
         "",
         ""},
        {{gdAmino, gdWithinGroupMean, gdPoisson, gdHetero},
         1.5,
         "Estimates of Average Evolutionary Divergence over Sequence Pairs within Groups",
         "averaging over all sequence pairs within each group",
         "number of amino acid substitutions per site",
         "The rate variation among sites was modeled with a gamma distribution",
         "The differences in the composition bias among sequences were considered in evolutionary "
         "comparisons",
         nullptr},
    };
    for (const Case &c : cases) {
        TAnalysisInfo record;
        record.MyDistPack = std::make_unique<TDistPack>();
        for (TDistType t : c.Types)
            record.MyDistPack->AddType(t);
        record.MyDistPack->SetGammaParameter(c.Gamma);
        EXPECT_EQ(record.DistComputationTypeTitleCaption(), QString::fromLatin1(c.Title));
        EXPECT_EQ(record.DistComputationTypeShortCaption(), QString::fromLatin1(c.Short));
        EXPECT_EQ(record.DistUnitCaption(), QString::fromLatin1(c.Unit));
        EXPECT_EQ(record.DistGammaParaCaption(), QString::fromLatin1(c.Gammas));
        EXPECT_EQ(record.DistHeteroPatternCaption(), QString::fromLatin1(c.Hetero));
        if (c.Model)
            EXPECT_EQ(record.DistModelName(), QString::fromLatin1(c.Model));
        else
            EXPECT_EQ(record.DistModelName(), record.MyDistPack->SimpleName());
    }
    // Without a distance pack the captions are empty, not an error.
    TAnalysisInfo none;
    EXPECT_EQ(none.DistUnitCaption(), QString());
    EXPECT_EQ(none.DisparityInfoCaption(), QString());
}

namespace {

// An engine whose copies remember what the copied record gave them.
struct TTestEngine : IRecordEngine
{
    explicit TTestEngine(int AId) : Id(AId) {}
    // Receives the new record, not the one being copied, and notes the sequences that record has
    // by now. The copying test uses this to prove that sequences are copied before the analyzer;
    // in the reverse order SeqsSeen would be empty.
    std::unique_ptr<IRecordEngine> CopyForRecord(const TAnalysisInfo &ACopy) const override
    {
        auto copy = std::make_unique<TTestEngine>(Id);
        copy->SeqsSeen = ACopy.MyMLSeqs ? *ACopy.MyMLSeqs : QStringList();
        return copy;
    }
    int Id;
    QStringList SeqsSeen;
};

} // namespace

TEST(AnalysisInfoAssign, DeepCopyOutlivesItsSource)
{
    TAnalysisInfo copy;
    // Bit 19, just above the copied range of bits 0 to 18. The source sets bit 20 below, so the
    // result must keep 0x80000, gain the two low flags and lack 0x100000.
    copy.Flags = 0x80000; // bits beyond 18 are the copy's own
    TCalibrations calibrations;
    // Declared outside the block so that it outlives the source; the copy's pointer can then be
    // compared with its address to show that the list was duplicated.
    calibrations.Add(std::make_unique<TCalibrationTime>(false));
    {
        // The source ends with this block, before the checks. Anything the copy merely shared with
        // it would be gone by then.
        TAnalysisInfo source;
        source.NoOfSeqs = 2;
        source.NoOfSites = 3;
        // The length of 4 includes the closing NUL byte, which the copy has to keep as well.
        source.MySeqs = {QByteArray("ACG\0", 4), QByteArray("ATG\0", 4)};
        source.MyParsimSeqs = {QByteArray("\x01\x02\x04\x00", 4)};
        source.MyMLSeqs = std::make_unique<QStringList>(QStringList{"ACG", "ATG"});
        source.MyTaxaNames = std::make_unique<QStringList>(QStringList{"a", "b"});
        source.MyGroupIndices = {0, 1};
        source.MyOriD = {{0, 0.1}, {0.1, 0}};
        source.Flags = Nucleotide | CompleteDeletion | 0x100000;
        source.MyDistPack = std::make_unique<TDistPack>();
        source.MyDistPack->AddType(gdOneNuc);
        source.MyTreePack = std::make_unique<TTreePack>();
        source.MyTreePack->SetBootReps(250);
        source.EnsureGeneDupsInfo().NumGeneDups = 3;
        source.MyMLAnalyzer = std::make_unique<TTestEngine>(7);
        source.MyDistComputer = std::make_unique<TTestEngine>(8);
        source.RelTimeTable = std::make_unique<QStringList>(QStringList{"row"});
        auto list = std::make_unique<TTreeList>();
        ASSERT_TRUE(list->ImportFromNewick(QStringLiteral("((a:1,b:1):1,c:2);"), nullptr, false));
        source.SetMyOriTreeList(std::move(list));
        source.MyBootPartitions = std::make_unique<TPartitionList>(3, 10);
        source.MyBootPartitions->AddTreeList(*source.MyOriTreeList(), false);
        source.SetMyProcessPack(TProcessPack());
        source.UserTreeNewick = QStringLiteral("(a,b);");
        source.SetMyGpNames({QStringLiteral("a=apes")});
        source.MyCalibrations = &calibrations;
        copy.Assign(source);
        // Writing into the source's blocks must not reach the copy.
        source.MySeqs[0][0] = 'T';
        source.MyGroupIndices[0] = 9;
        (*source.MyMLSeqs)[0] = QStringLiteral("changed");
    }
    EXPECT_EQ(copy.MySeqs[0], QByteArray("ACG\0", 4));
    EXPECT_NE(copy.MySeqs[0].constData(), copy.MySeqs[1].constData());
    EXPECT_EQ(copy.MyParsimSeqs[0], QByteArray("\x01\x02\x04\x00", 4));
    EXPECT_EQ(copy.MyGroupIndices, (TIntArray{0, 1}));
    EXPECT_EQ(*copy.MyMLSeqs, (QStringList{"ACG", "ATG"}));
    EXPECT_EQ(*copy.MyTaxaNames, (QStringList{"a", "b"}));
    EXPECT_EQ(copy.MyOriD[0][1], 0.1);
    EXPECT_EQ(copy.Flags, std::uint32_t(Nucleotide | CompleteDeletion | 0x80000))
        << "bits 0 to 18 are added";
    ASSERT_NE(copy.MyDistPack, nullptr);
    EXPECT_TRUE(copy.MyDistPack->DoesContain(gdOneNuc));
    EXPECT_EQ(copy.MyTreePack->BootReps(), 250);
    EXPECT_EQ(copy.GeneDupsInfo()->NumGeneDups, 3);
    ASSERT_NE(copy.MyMLAnalyzer, nullptr);
    EXPECT_EQ(static_cast<TTestEngine &>(*copy.MyMLAnalyzer).Id, 7);
    // The cast holds because CopyForRecord of a test engine makes another test engine; the Id of 7
    // tells it from the distance engine, which has 8.
    EXPECT_EQ(static_cast<TTestEngine &>(*copy.MyMLAnalyzer).SeqsSeen, (QStringList{"ACG", "ATG"}))
        << "the analyzer copy is built on the copy's own sequences";
    EXPECT_EQ(copy.MyDistComputer, nullptr) << "the distance engine stays with its creator";
    EXPECT_EQ(*copy.RelTimeTable, QStringList{"row"});
    ASSERT_NE(copy.MyOriTreeList(), nullptr);
    EXPECT_EQ(copy.MyOriTreeList()->NoOfOTUs(), 3);
    ASSERT_NE(copy.MyBootPartitions, nullptr);
    EXPECT_EQ(copy.MyBootPartitions->NoOfTrees(), 1);
    EXPECT_EQ(copy.MyProcessPack(), nullptr) << "the copy has no request";
    EXPECT_EQ(copy.UserTreeNewick, QStringLiteral("(a,b);"));
    EXPECT_EQ(copy.MyGpNames(), QStringList{"a=apes"});
    ASSERT_NE(copy.MyCalibrations, nullptr);
    EXPECT_NE(copy.MyCalibrations, &calibrations) << "calibrations are copied, not shared";
    EXPECT_EQ(copy.PublishedProperty(QStringLiteral("NumCalibrations"))->toInt(), 1);
    EXPECT_TRUE(copy.HasCalibrations());
    EXPECT_EQ(copy.GroupInfo().TreeList(), copy.MyOriTreeList())
        << "groups follow the copy's own trees";
}

TEST(AnalysisInfoSpeciesTree, BuiltInTreeAsApeReadsIt)
{
    TAnalysisInfo record;
    ASSERT_TRUE(record.UseBuiltInSpeciesTree());
    EXPECT_EQ(record.UserTreeNewick + QLatin1Char('\n'),
              ReadTestDataLines(QStringLiteral("record/species_tree.nwk")).join(QLatin1Char('\n')) +
                  QLatin1Char('\n'))
        << "the file the reference script gives ape";
    // The reference table is read as name and value pairs, so the order of its rows does not
    // matter.
    std::map<QString, QString> expected;
    for (const QStringList &row :
         ReadReferenceTable(QStringLiteral("record/species_tree_expected.tsv"), 2))
        expected[row[0]] = row[1];

    TTreeList list;
    ASSERT_TRUE(list.ImportFromNewick(record.UserTreeNewick, nullptr, false))
        << list.NewickImportError().toStdString();
    const TTreeData &tree = *list[0];
    const int n = tree.NoOfOTUs();
    EXPECT_EQ(n, expected["tips"].toInt());
    // Depth of every tip below the root: all equal when ultrametric.
    std::vector<double> depth(std::size_t(2 * n - 1), 0.0);
    // Walks from the root, node 2n-2, down to node n, so that a node's depth is known before its
    // children add their branch lengths to it. With 5 tips the nodes visited are 8, 7, 6 and 5.
    // This relies on children having lower numbers than their parent.
    for (int k = n - 2; k >= 0; --k) {
        const int node = n + k;
        for (int child : {tree.NodeArray(k).des1, tree.NodeArray(k).des2})
            depth[std::size_t(child)] = depth[std::size_t(node)] + tree.BLen(child);
    }
    const double height = expected["root_height"].toDouble();
    for (int t = 0; t < n; ++t)
        EXPECT_NEAR(depth[std::size_t(t)], height, 1e-6) << list.OTUName(t).toStdString();
    // Checks the reference itself: the equal depths demanded above make sense only if the table,
    // too, calls the tree ultrametric.
    EXPECT_EQ(expected["ultrametric"], QStringLiteral("TRUE"));
    // ape names two labelled clades; the text carries them as clade names.
    const QStringList labels = expected["labelled_nodes"].split(QLatin1Char(','));
    EXPECT_EQ(labels, (QStringList{"Mammals", "Primates"}));
    // Looks for the label between a closing bracket and a colon, as in ")Primates:", which is
    // where Newick puts the name of a clade; a tip of that name would not match.
    for (const QString &label : labels)
        EXPECT_TRUE(record.UserTreeNewick.contains(QLatin1Char(')') + label + QLatin1Char(':')))
            << label.toStdString();
}

TEST(AnalysisInfoTaxa, TooFewTaxaOrGroupsAreRefusedWithTheirMessages)
{
    struct Case
    {
        TDistTreeDlgOption Operation;
        TTaxa Taxa;
        // Refusals take two forms. Where a box is shown, the exception that follows has an empty
        // text, so the user is not told twice; otherwise nothing is shown and the exception
        // carries the message.
        const char *Shown;  // the box the user sees, or empty
        const char *Raised; // the exception's own text
    } cases[] = {
        {dtdoMPTree, Taxa({"", "", ""}), "At least 4 taxa are required", ""},
        {dtdoBetweenGroupMean, Taxa({"g", "g", "", ""}), "At least two groups must be defined.",
         ""},
        {dtdoWithinGroupMean, Taxa({"", "", ""}), "At least one group must be defined.", ""},
        {dtdoAvgDiversityWithinSubPops, Taxa({"p", "p"}),
         "At least two groups (subpopulations) must be defined.", ""},
        {dtdoMLCodonOmega, Taxa({"", ""}), "",
         "At least 3 taxa are required for the codon selection analysis"},
    };
    for (const Case &c : cases) {
        // Created anew for each case and before the call, so the count of one message below
        // belongs to this refusal alone.
        TRecordingSink sink;
        TAnalysisInfo record;
        const QString raised =
            ErrorMessageOf([&] { record.PrepareTaxaAndGroups(c.Operation, c.Taxa.List); });
        EXPECT_EQ(raised, QString::fromLatin1(c.Raised))
            << DistTreeDlgOptionName(c.Operation).toStdString();
        if (*c.Shown) {
            ASSERT_EQ(sink.Shown.size(), 1u) << DistTreeDlgOptionName(c.Operation).toStdString();
            EXPECT_EQ(sink.Shown[0], QString::fromLatin1(c.Shown));
        } else {
            EXPECT_TRUE(sink.Shown.empty());
        }
    }
}

TEST(AnalysisInfoTaxa, GroupsOfTheUsedTaxa)
{
    TAnalysisInfo record;
    TTaxa taxa = Taxa({"apes", "", "Apes", "mice"});
    // The second taxon has no group name but is the outgroup. That does not make it a member of a
    // group analysis, yet it does appear as t2=outgroup in the names of the tree analysis.
    taxa.List[1]->IsOutgroup = true;
    record.PrepareTaxaAndGroups(dtdoBetweenGroupMean, taxa.List);
    EXPECT_EQ(record.NoOfSeqs, 3) << "only taxa with a group take part in group analyses";
    EXPECT_EQ(record.NoOfGps, 2) << "group names compare ignoring case";
    // t2 is left out, so the indices belong to t1, t3 and t4: apes and Apes share 0 and mice gets
    // 1.
    EXPECT_EQ(record.MyGroupIndices, (TIntArray{0, 0, 1}));
    EXPECT_EQ(*record.MyTaxaNames, (QStringList{"t1", "t3", "t4"}));

    TAnalysisInfo all;
    // A tree needs no groups: all four taxa stay and no indices are made, but the group names are
    // still noted, with their letter case as given.
    all.PrepareTaxaAndGroups(dtdoNJTree, taxa.List);
    EXPECT_EQ(all.NoOfSeqs, 4);
    EXPECT_TRUE(all.MyGroupIndices.empty());
    EXPECT_EQ(all.MyGpNames(), (QStringList{"t1=apes", "t2=outgroup", "t3=Apes", "t4=mice"}));
    EXPECT_TRUE(all.OutgroupDefined());
    EXPECT_TRUE(all.IngroupDefined());
}

TEST(AnalysisInfoOptions, DialogResults)
{
    TTestFacts facts;
    struct Case
    {
        bool Prototyper, SessionTest;
        // Dialog results in order of showing: 1 takes the options, 2 cancels and 4 asks for
        // another showing.
        std::vector<int> Results;
        bool Taken;
        int Shown, RunWithoutWaiting;
    } cases[] = {
        {false, false, {1}, true, 1, 0},
        {false, false, {4, 4, 1}, true, 3, 0}, // retry shows the dialog again
        {false, false, {2}, false, 1, 0},
        {true, false, {1}, false, 1, 0}, // the prototyper only shows the options
        {true, true, {2}, true, 0, 1},   // the self-test never waits
    };
    for (const Case &c : cases) {
        TFlagScope prototyper(IsPrototyper, c.Prototyper);
        TFlagScope sessionTest(IsSessionTest, c.SessionTest);
        // Lives for one row only, which resets both counters and the position in Results.
        TTestPrefs prefs;
        prefs.Results = c.Results;
        TAnalysisInfo record;
        EXPECT_EQ(record.GetAnalysisOptions(dtdoNJTree), c.Taken);
        EXPECT_EQ(prefs.Shown, c.Shown);
        EXPECT_EQ(prefs.RunWithoutWaiting, c.RunWithoutWaiting);
        EXPECT_EQ(record.MyTreePack != nullptr, c.Taken)
            << "a cancelled dialog leaves the options alone";
    }
}

TEST(AnalysisInfoOptions, FlagsByOperation)
{
    struct Case
    {
        TDistTreeDlgOption Operation;
        bool Nuc, Coding;
        std::vector<TDistType> DistTypes;
        std::vector<TTreeType> TreeTypes;
        // CompleteDeletion is in each row because the test dialog leaves Gaps at 0. NonCoding
        // marks nucleotide data without coding regions in the distance and likelihood rows, but
        // not in the parsimony ones; codon-based rows name no positions.
        std::uint32_t Flags;
    } cases[] = {
        {dtdoNJTree,
         true,
         false,
         {gdOneNuc},
         {},
         CompleteDeletion | Distance | Nucleotide | NonCoding},
        {dtdoNJTree,
         true,
         true,
         {gdOneNuc},
         {},
         CompleteDeletion | Distance | Nucleotide | FirstPos | SecondPos},
        {dtdoPairwiseDist, true, true, {gdThreeNuc}, {}, CompleteDeletion | Distance | CodonBased},
        {dtdoPairwiseDist, false, false, {gdAmino}, {}, CompleteDeletion | Distance | AminoAcid},
        {dtdoMPTree,
         true,
         false,
         {},
         {ttTvParsim},
         CompleteDeletion | Parsimony | Nucleotide | TransversionParsimony},
        {dtdoMPTree, true, true, {}, {}, CompleteDeletion | Parsimony | CodonBased | AminoAcid},
        {dtdoMPTree,
         true,
         true,
         {},
         {ttNucParsim},
         CompleteDeletion | Parsimony | Nucleotide | FirstPos | SecondPos},
        {dtdoMPTree, false, false, {}, {}, CompleteDeletion | Parsimony | AminoAcid},
        {dtdoMLTree,
         true,
         false,
         {gdOneNuc},
         {},
         CompleteDeletion | Likelihood | Nucleotide | NonCoding},
        {dtdoMLTree,
         true,
         true,
         {gdThreeNuc},
         {},
         CompleteDeletion | Likelihood | CodonBased | AminoAcid},
        {dtdoMLTree, false, false, {gdAmino}, {}, CompleteDeletion | Likelihood | AminoAcid},
        {dtdoMLCodonOmega,
         true,
         true,
         {},
         {},
         CompleteDeletion | Likelihood | Nucleotide | FirstPos | SecondPos | ThirdPos | NonCoding},
        {dtdoRelTimeBLens, true, false, {gdOneNuc}, {}, CompleteDeletion},
    };
    for (const Case &c : cases) {
        // Facts and dialog are rebuilt for each row, because types added to a pack would otherwise
        // stay for the rows after it.
        TTestFacts facts;
        facts.Nuc = c.Nuc;
        facts.Coding = c.Coding;
        TTestPrefs prefs;
        for (TDistType t : c.DistTypes)
            prefs.Dist.AddType(t);
        for (TTreeType t : c.TreeTypes)
            prefs.Tree.AddType(t);
        TAnalysisInfo record;
        ASSERT_TRUE(record.GetAnalysisOptions(c.Operation));
        EXPECT_EQ(record.Flags, c.Flags) << DistTreeDlgOptionName(c.Operation).toStdString()
                                         << " nuc " << c.Nuc << " coding " << c.Coding;
    }
}

TEST(AnalysisInfoOptions, SettingsTakenFromTheDialog)
{
    TTestFacts facts;
    // The data offers a, b, c and the user checks c and a; the record has to list them as "ac", in
    // the order of the data.
    facts.Labels = QStringLiteral("abc");
    TTestPrefs prefs;
    prefs.Dist.AddType(gdOneNuc);
    // Partial deletion is the choice that gives the site coverage of 95 its meaning, and the
    // record is expected to carry both.
    prefs.Gaps = 1;
    prefs.LabelChoice = 1;
    prefs.CheckedLabels = QStringLiteral("ca");
    prefs.Recode = QStringLiteral("(AG|CT)");
    TAnalysisInfo record;
    ASSERT_TRUE(record.GetAnalysisOptions(dtdoNJTree));
    EXPECT_EQ(prefs.OfferedLabels, QStringLiteral("abc"));
    EXPECT_EQ(record.SiteCoverageCutoff, 95);
    EXPECT_TRUE(record.IsPartialDeletion());
    EXPECT_EQ(record.SiteLabelsCaption, QStringLiteral("ac"))
        << "checked labels in the data set's order";
    ASSERT_NE(record.MyIncludedLabels, nullptr);
    EXPECT_EQ(*record.MyIncludedLabels, (QStringList{"a", "c"}));
    EXPECT_TRUE(record.Flags & SelectedLabels);
    EXPECT_TRUE(record.Flags & Recoded);
    EXPECT_EQ(record.RecodeScheme, QStringLiteral("(AG|CT)"));
    EXPECT_EQ(record.NumThreads, 3);
    // The dialog supplied gdOneNuc only; the pairwise type is added while the options are taken.
    EXPECT_TRUE(record.MyDistPack->DoesContain(gdPairwise))
        << "tree methods compute pairwise distances";
    EXPECT_EQ(record.MLBLensFilter, 3.5);

    TAnalysisInfo clock;
    {
        // Set explicitly, since the outcome depends on it: outside developer mode the dialog's
        // ratio of 33 is ignored and the record keeps its 20.
        TFlagScope developer(IsDeveloper, false);
        ASSERT_TRUE(clock.GetAnalysisOptions(dtdoRelTimeML));
    }
    EXPECT_EQ(clock.ClockType, ctLocal);
    EXPECT_EQ(clock.ClockLevel, clTwoStdErr);
    EXPECT_EQ(clock.BootReps, 100);
    EXPECT_EQ(clock.MaxRateRatio, 20.0) << "outside the developer mode";

    TAnalysisInfo global;
    // A leftover count from an earlier use: the clock test has no bootstrap and must reset it to
    // 0, not just leave it alone.
    global.BootReps = 9;
    ASSERT_TRUE(global.GetAnalysisOptions(dtdoMLClockTest));
    EXPECT_EQ(global.ClockType, ctGlobal);
    EXPECT_EQ(global.BootReps, 0);
}

TEST(AnalysisInfoOptions, SelectionTestsNeedCodingData)
{
    // Facts say nucleotide but not coding by default, which is what the selection test refuses.
    TTestFacts facts;
    TTestPrefs prefs;
    TAnalysisInfo record;
    EXPECT_EQ(ErrorMessageOf([&] { record.GetAnalysisOptions(dtdoSelectionZTest); }),
              QStringLiteral("Codon-based tests Of selection require coding sequences."));
    // The check comes before the dialog, so the user does not fill in options for a test that
    // cannot run.
    EXPECT_EQ(prefs.Shown, 0);
}

TEST(SarvikAnalysisInfo, QueryFromDataFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("query.fas"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(">q1\nACGT\nTTGG\n");
    // Closed by hand because the file object lives on to the end of the test; unwritten data could
    // otherwise be missed by the reader.
    file.close();
    TSarvikAnalysisInfo record;
    record.LoadQueryFromDataFile(path);
    EXPECT_EQ(record.SarvikTargetName, QStringLiteral("q1"));
    EXPECT_EQ(record.SarvikTargetSequence, QStringLiteral("TTGG"));
    EXPECT_NE(
        ErrorMessageOf([&] { record.LoadQueryFromDataFile(dir.filePath(QStringLiteral("none"))); }),
        QStringLiteral("<no error>"));
}

TEST(SarvikAnalysisInfo, QueryJoinsTheDistanceMatrixLast)
{
    TSarvikAnalysisInfo record;
    record.MyD = {{0, 1}, {1, 0}};
    record.MyTaxaNames = std::make_unique<QStringList>(QStringList{"r1", "r2"});
    record.SarvikTargetName = QStringLiteral("q");
    record.QueryDistances = {3, 4};
    // Exchanging the first and the last entry puts the query at the end but also turns the order
    // of the others: q, r1, r2 becomes r2, r1, q.
    record.AddQueryToDistanceMatrix();
    // Query first, then taxon 0 and the last one exchanged: r2, r1, q.
    EXPECT_EQ(*record.MyTaxaNames, (QStringList{"r2", "r1", "q"}));
    // Names and distances have to move together. The query was given 3 to r1 and 4 to r2, so with
    // r2 now first its row reads 4, 3, 0, and the 1 between r1 and r2 stays.
    const std::vector<std::vector<double>> expected = {{0, 1, 4}, {1, 0, 3}, {4, 3, 0}};
    EXPECT_EQ(record.MyD, expected);

    TSarvikAnalysisInfo wrong;
    wrong.MyD = {{0}};
    // Two distances for a matrix of one taxon; the lengths have to agree or the query is refused.
    wrong.QueryDistances = {1, 2};
    EXPECT_NE(ErrorMessageOf([&] { wrong.AddQueryToDistanceMatrix(); }),
              QStringLiteral("<no error>"));
}

TEST(AnalysisInfoOptions, TaxaOfTheOpenDataAreCheckedBeforeTheDialog)
{
    // Taxon d is marked as not used, which leaves three for the analysis: too few for parsimony,
    // enough for a distance tree.
    auto data = TSeqDataBuilder(TSeqDataBuilder::Nucleotide)
                    .Taxon(QStringLiteral("a"), "ACGT")
                    .Taxon(QStringLiteral("b"), "ACGA")
                    .Taxon(QStringLiteral("c"), "ACGG")
                    .Taxon(QStringLiteral("d"), "ACGG", QString(), false)
                    .Build();
    TD_InputSeqData *previous = D_InputSeqData;
    // The program-wide pointer does not own the data set; data does. The old value is put back at
    // the end, before data is released.
    D_InputSeqData = data.get();
    TTestFacts facts;
    TTestPrefs prefs;
    TRecordingSink sink;
    TAnalysisInfo parsimony;
    // An exception with an empty text is expected here, which differs from none at all; the reason
    // goes to the message box instead.
    EXPECT_EQ(ErrorMessageOf([&] { parsimony.GetAnalysisOptions(dtdoMPTree); }), QString());
    EXPECT_EQ(sink.Shown, (std::vector<QString>{QStringLiteral("At least 4 taxa are required")}));
    EXPECT_EQ(prefs.Shown, 0) << "refused before the options are asked for";

    TAnalysisInfo distance;
    {
        // Without facts of its own the record reads the open data set.
        IAnalysisDataFacts *own = SetAnalysisDataFacts(nullptr);
        // With the facts hook removed, what the record knows about the data can come only from the
        // open data set.
        EXPECT_TRUE(distance.GetAnalysisOptions(dtdoNJTree));
        SetAnalysisDataFacts(own);
    }
    EXPECT_TRUE(distance.Flags & Distance) << "sequence data were seen as open";
    std::vector<const TOtuInfo *> chosen;
    // Positions 2, 0 and 1 from the dialog become c, a and b, counted among the used taxa.
    distance.GetRelativeRateTaxa(chosen);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[0]->Name, QStringLiteral("c"));
    EXPECT_EQ(chosen[2]->Name, QStringLiteral("b"));
    // Position 3 would be d in the full data set, but the used taxa end at 2, so the request has
    // to fail.
    prefs.RelativeRate[1] = 3;
    EXPECT_NE(ErrorMessageOf([&] { distance.GetRelativeRateTaxa(chosen); }),
              QStringLiteral("<no error>"));
    EXPECT_EQ(prefs.NoOfTaxa, 3) << "only used taxa take part";
    EXPECT_EQ(*distance.MyTaxaNames, (QStringList{"a", "b", "c"}));
    D_InputSeqData = previous;
}

namespace {

// Collects the settings the options step hands to every new record's summary.
QStringList GSummarySettings;

// And the start of the run as the summary was told it: data type and file.
QStringList GSummaryStarts;

// Each record gets a summary of its own, so what they are told goes to the two global lists, where
// a test can read it after the record has gone. Tests that use a list clear it first.
class TRecordingSummary : public IAnalysisSummary
{
public:
    void AddSetting(const QString &AText) override { GSummarySettings << AText; }
    // Joins type and file into one text, such as the type's number, a blank and the path, so that
    // a single comparison covers both and also shows a second start.
    void StartRun(TSnTokenCode ADataType, const QString &ADataFileName) override
    {
        GSummaryStarts << QString::number(int(ADataType)) + u' ' + ADataFileName;
    }
};

std::unique_ptr<IAnalysisSummary> MakeRecordingSummary()
{
    return std::make_unique<TRecordingSummary>();
}

} // namespace

TEST(AnalysisInfoSummary, RecordOwnsItsSummaryAndReceivesTheChosenSettings)
{
    EXPECT_EQ(TAnalysisInfo().AnalysisSummary(), nullptr)
        << "no summary without an installed factory";
    // Has to come before the record is created: the record asks for its summary at that point, as
    // the null result above shows for a record made without a factory.
    const TAnalysisSummaryFactory previous = SetAnalysisSummaryFactory(&MakeRecordingSummary);
    GSummarySettings.clear();
    {
        TTestFacts facts;
        TTestPrefs prefs;
        prefs.Dist.AddType(gdOneNuc);
        TAnalysisInfo record;
        ASSERT_NE(record.AnalysisSummary(), nullptr);
        ASSERT_TRUE(record.GetAnalysisOptions(dtdoNJTree));
        // The lines must arrive once, in order and unaltered.
        EXPECT_EQ(GSummarySettings, prefs.GetAnalysisPrefsChosen());
    }
    // Put back after the block has destroyed the record, so records of later tests are made
    // without this factory.
    SetAnalysisSummaryFactory(previous);
}

TEST(AnalysisInfoSummary, TheRunStartsWhenItsOptionsAreTaken)
{
    const TAnalysisSummaryFactory previous = SetAnalysisSummaryFactory(&MakeRecordingSummary);
    const QString previousFile = GetActiveDataFileName();
    SetActiveDataFileName(QStringLiteral("/data/primates.vex"));
    struct Case
    {
        bool Nuc, Coding;
        TSnTokenCode Type;
    };
    // Coding data is also nucleotide data, so the second row shows that coding is the type
    // reported when both are true.
    for (const Case &c : {Case{true, false, snNucleotide}, Case{true, true, snCoding},
                          Case{false, false, snProtein}}) {
        GSummaryStarts.clear();
        TTestFacts facts;
        facts.Nuc = c.Nuc;
        facts.Coding = c.Coding;
        TTestPrefs prefs;
        prefs.Dist.AddType(gdOneNuc);
        TAnalysisInfo record;
        // The record only points to this object, which is why the pointer is set by hand here and
        // cleared again below.
        TRuntimeProgress progress;
        record.MyProgress = &progress;
        // As if the options page had been open since long before.
        record.StartTime = 0.0;
        // Plants a stale entry. Taking the options has to replace its value, so that the time
        // spent in the dialog does not count as running time.
        progress.UpdateRunStatusInfo(QStringLiteral("Start time"), QStringLiteral("long ago"));
        ASSERT_TRUE(record.GetAnalysisOptions(dtdoNJTree));
        // progress is declared after the record and destroyed before it; clearing the pointer
        // keeps the record from pointing to an object that is gone.
        record.MyProgress = nullptr;
        EXPECT_EQ(GSummaryStarts, QStringList{QString::number(int(c.Type)) +
                                              QStringLiteral(" /data/primates.vex")});
        // Times are fractions of a day: noon is 43200000 ms, or 0.5. The comparison allows one
        // minute, 60 of 86400 seconds.
        const double now = QTime::currentTime().msecsSinceStartOfDay() / 86400000.0;
        EXPECT_NEAR(record.StartTime, now, 60.0 / 86400.0);
        ASSERT_GE(progress.RunStatusCount(), 1);
        EXPECT_EQ(progress.RunStatusName(0).toStdString(), "Start time");
        EXPECT_NE(progress.RunStatusValue(0).toStdString(), "long ago");
    }
    SetActiveDataFileName(previousFile);
    SetAnalysisSummaryFactory(previous);
}

TEST(AnalysisInfoOptions, TheChosenOptionsAreCountedWhenTheUserAllowsIt)
{
    QTemporaryDir dir;
    // Comes before the options are taken, since counting depends on the permission it sets up; it
    // returns the path where the counts are to appear.
    const QString countsFile = AllowUsageCounting(dir.path());
    {
        TTestFacts facts;
        TTestPrefs prefs;
        prefs.Dist.AddType(gdOneNuc);
        TAnalysisInfo record;
        ASSERT_TRUE(record.GetAnalysisOptions(dtdoNJTree));
        // The key is derived from the same option line the dialog reports, so the test follows the
        // rule for keys instead of repeating it.
        const QString key = TUsageStatistics::OptionLineToKey(prefs.GetAnalysisPrefsChosen()[0]);
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(QFile::exists(countsFile)) << "the options were not counted";
        // A count of exactly 1: taking the options once must not count them twice.
        EXPECT_TRUE(ReadTextFileLines(countsFile).contains(key + QStringLiteral("=1")));
    }
    QFile::remove(countsFile);
    // Back to settings kept in memory only, with nothing allowed.
    LoadYesNoSettings(QString());
    // Confirms that the permission is gone, so that tests run after this one do not count
    // anything.
    EXPECT_FALSE(UsageDataCollectionAllowed());
}
