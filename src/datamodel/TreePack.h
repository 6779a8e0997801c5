#pragma once

#include "foundation/ProcessTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <optional>

class TSessionReader;
class TSessionWriter;

// Method codes of the tree options; the ordinals are stored in tree sessions.
enum TTreeType : std::uint8_t
{
    ttNone = 0,
    ttNJ,
    ttUPGMA,
    ttME,
    ttBioNJ,
    ttMP,
    ttML,
    ttMCL,
    ttInferTree,
    ttUseInitialTree,
    ttUserTree,
    ttBranchBound,
    ttMPMinMini,
    ttRandomAddition,
    ttRzhetskyNei,
    ttPurdomHeuristic,
    ttLeadingTaxon,
    ttFixedSearchFactor,
    ttPropSearchFactor,
    ttDtSearch,
    ttCNI,
    ttNNI,
    ttSPR,
    ttTBR,
    ttSPRFast,
    ttSPRExtensive,
    ttOptimizePreBLens,
    ttUseOLS,
    ttWtParsim,
    ttTvParsim,
    ttNucParsim,
    ttAminoParsim,
    ttBootstrap,
    ttCPTest,
    ttFourCluster,
    ttClock,
    ttClockTest,
    ttModelTest,
    ttBLens,
    ttAncState,
    ttPattern,
    ttTsTvBias,
    ttCodonOmega,
    ttSiteRates,
    ttGamma,
    ttEstimateVar,
    ttPredictLivingSeq,
    ttKeepUserTreeBLens,
    tt46SpeciesTree,
    ttTumorTree,
    ttEpML,
};
inline constexpr int TreeTypeCount = 51;

// How a tree is to be built or analysed: a short list of method flags plus numbers.
class TTreePack
{
public:
    static constexpr int SlotCount = 11;
    static constexpr std::int32_t StreamVersion = 2;
    // Sizes of the session stream of the current and of the first version.
    static constexpr int StreamSize = 56;
    static constexpr int StreamSizeVersion1 = 52;

    TTreePack();

    void Clear();
    // False when the pack is frozen or all slots are taken; nothing changes then.
    bool AddType(TTreeType AType);
    bool DoesContain(TTreeType AType) const;
    void ReplaceType(TTreeType AOld, TTreeType ANew);
    int Count() const { return FCount; }
    TTreeType TypeAt(int AIndex) const { return FTypes.at(static_cast<std::size_t>(AIndex)); }

    // Rebuilds the pack from the dialog's "name=value" lines for one operation.
    void SetupFromOptions(TDistTreeDlgOption AOperation, const QStringList &AOptions);
    // Copies everything except MLInitialTreesMethod.
    void Assign(const TTreePack &ASource);

    void WriteToFile(TSessionWriter &AWriter) const;
    // Refuses a damaged stream with EVexaError and then leaves the pack as it was.
    bool ReadFromFile(TSessionReader &AReader);

    bool IsValid() const { return FTypes[0] != ttNone; }
    bool IsInfered() const { return DoesContain(ttInferTree); }
    bool IsAncesteral() const { return DoesContain(ttAncState); }
    bool IsDoubleOptimized() const { return DoesContain(ttOptimizePreBLens); }
    bool KeepUserTreeBLens() const { return DoesContain(ttKeepUserTreeBLens); }
    TTreeType TestType() const;

    bool Frozen() const { return FFrozen; }
    void SetFrozen(bool AValue) { FFrozen = AValue; }
    int MaxTrees() const { return FMaxTrees; }
    void SetMaxTrees(int AValue) { FMaxTrees = AValue; }
    int SearchLevel() const { return FSearchLevel; }
    void SetSearchLevel(int AValue) { FSearchLevel = AValue; }
    int RandomAddReps() const { return FRandomAddReps; }
    void SetRandomAddReps(int AValue) { FRandomAddReps = AValue; }
    int BootReps() const { return FBootReps; }
    void SetBootReps(int AValue) { FBootReps = AValue; }
    int RandSeed() const { return FRandSeed; }
    void SetRandSeed(int AValue) { FRandSeed = AValue; }
    int TvWeight() const { return FTvWeight; }
    void SetTvWeight(int AValue) { FTvWeight = AValue; }
    double SearchFactor() const { return FSearchFactor; }
    void SetSearchFactor(double AValue) { FSearchFactor = AValue; }
    QString TreeFile() const { return FTreeFile; }
    void SetTreeFile(const QString &AValue) { FTreeFile = AValue; }
    int MLInitialTreesMethod() const { return FMLInitialTreesMethod; }
    // Accepts 0, 1, 3 and 4; any other value raises and keeps the old one.
    void SetMLInitialTreesMethod(int AValue);
    bool GlobalClock() const { return FGlobalClock; }
    void SetGlobalClock(bool AValue) { FGlobalClock = AValue; }
    int GlobalClockLevel() const { return FGlobalClockLevel; }
    void SetGlobalClockLevel(int AValue) { FGlobalClockLevel = AValue; }

    QString NameAcronym() const;
    QString TreeMethodName() const;
    QString TreeMethodCitation() const;
    QString DrovaTreeMethodCitation() const;
    QString SearchName() const;
    QString HeuristicMethod() const;
    QString FullName() const;
    QString TestAttributes() const;
    QString MPInitialTreesMethod() const;
    QString MPSearchName() const;
    // The rearrangements an ML search ran with, in the options page's words
    // (the search level follows the SPR flags, NNI otherwise); empty when no
    // ML tree was searched for.
    QString MLHeuristicMethod() const;
    // The figure-legend sentence on the initial trees of an ML search.
    QString InitialTreeCaption(bool AIsAminoAcid) const;

    // The published properties by name, as caption templates name them
    // ("MethodCitation"); the name is compared ignoring ASCII letter case.
    // Flags are given by their value names, numbers and texts as they are.
    static QStringList PublishedPropertyNames();
    std::optional<QVariant> PublishedProperty(const QString &AName) const;

private:
    std::array<TTreeType, SlotCount> FTypes;
    std::int32_t FBootReps = -1;
    std::int32_t FRandSeed = -1;
    std::int32_t FRandomAddReps = -1;
    bool FFrozen = false;
    std::int32_t FMaxTrees = 1;
    double FSearchFactor = -1.0;
    std::int32_t FSearchLevel = -1;
    std::int32_t FTvWeight = -1;
    QString FTreeFile;
    std::int32_t FCount = 0;
    bool FGlobalClock = false;
    std::int32_t FGlobalClockLevel = 0;
    std::int32_t FMLInitialTreesMethod = 0;
};

QString TreeTypeName(TTreeType AType);
