#pragma once

#include "foundation/ProcessTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

class TSessionReader;
class TSessionWriter;

// Method codes of the distance options. The ordinals are stored in tree
// sessions, so the order is fixed.
enum TDistType : std::uint8_t
{
    gdNone = 0,
    gdOneNuc = 1,
    gdThreeNuc = 2,
    gdAmino = 3,
    gdSynNonSyn = 4,
    gdNeiGojobori = 5,
    gdIna = 6,
    gdLWL = 7,
    gdPBL = 8,
    gdComeronSynNonsyn = 9,
    gdGamma = 10,
    gdInvar = 11,
    gdHetero = 12,
    gdNoOfDiff = 13,
    gdPropDist = 14,
    gdJukesCantor = 15,
    gdTajimaNei = 16,
    gdFelsenstein81 = 17,
    gdKimura2para = 18,
    gdTamura = 19,
    gdHKY = 20,
    gdREV = 21,
    gdTamuraNei = 22,
    gdLogDet = 23,
    gdMCL = 24,
    gdGlobalPara = 25,
    gdEmbryoWhole = 26,
    gdEmbryoExpression = 27,
    gdEmbryoWtd = 28,
    gdModel = 29,
    gdPoisson = 30,
    gdEqualInput = 31,
    gdJones = 32,
    gdJonesPi = 33,
    gdDayhoff = 34,
    gdDayhoffPi = 35,
    gdMtRev24 = 36,
    gdMtRev24Pi = 37,
    gdCpRev = 38,
    gdCpRevPi = 39,
    gdRtRev = 40,
    gdRtRevPi = 41,
    gdWAG = 42,
    gdWAGPi = 43,
    gdLG = 44,
    gdLGPi = 45,
    gdModelAAFreq = 46,
    gdDataAAFreq = 47,
    gdNJ = 48,
    gdUserSpecified = 49,
    gdAll = 50,
    gdNucTsOnly = 51,
    gdNucTvOnly = 52,
    gdNucRatioTsTv = 53,
    gdNucSeparateTsTv = 54,
    gdCommonSites = 55,
    gdTestRandom = 56,
    gdSynOnly = 57,
    gdNonsynOnly = 58,
    gdRatioSynNonsyn = 59,
    gdRatioNonsynSyn = 60,
    gdDiffSynNonsyn = 61,
    gdDiffNonsynSyn = 62,
    gdNoOfSynSites = 63,
    gdNoOfNonsynSites = 64,
    gdNonsyn0Fold = 65,
    gdSyn4Fold = 66,
    gdNoOf0FoldSites = 67,
    gdNoOf4FoldSites = 68,
    gdAlleleFreqDist = 69,
    gdBhattacharyaDist = 70,
    gdManhattanDist = 71,
    gdProvostiDist = 72,
    gdRogersDist = 73,
    gdNei1983Dist = 74,
    gdAlleleDisparityDist = 75,
    gdAlleleDisparityIndex = 76,
    gdChordDist = 77,
    gdFstDist = 78,
    gdNei1972Dist = 79,
    gdDeltaMuSqrDist = 80,
    gdPairwise = 81,
    gdOverallMean = 82,
    gdUpdate = 83,
    gdWithinGroupMean = 84,
    gdBetweenGroupMean = 85,
    gdNetGroupMean = 86,
    gdAvgDiversityWithinSubPops = 87,
    gdAvgDiversityForEntirePop = 88,
    gdInterPopDiversity = 89,
    gdPropOfInterPopDiversity = 90,
    gdAnalyticalVar = 91,
    gdBootstrapVar = 92,
    gdJacknifeVar = 93,
    gdMonteCarloTest = 94,
    gdExactTest = 95,
    gdZSelectionTest = 96,
    gdMcdonaldKreitmanTest = 97,
    gdNeutralEvolTest = 98,
    gdPosSelTest = 99,
    gdPurifySelTest = 100,
    gdChiSqrTajimaClockTest = 101,
    gdBinomialSelectionTest = 102,
    gdChiSqrSelectionTest = 103,
    gdTajimaNeutralityTest = 104,
    gdTajimaClockTest = 105,
    gdDisparityIndexTest = 106,
    gdCompositionDistance = 107,
    gdDisparityIndex = 108,
    gdMCLComputePattern = 109,
    gdMCLTsTvBias = 110,
};
inline constexpr int DistTypeCount = 111;

// The value name ("gdTamuraNei"); empty for an ordinal outside the enumeration.
QString DistTypeName(TDistType AType);

// How distances are to be estimated: a set of method flags plus numbers.
class TDistPack
{
public:
    static constexpr int SlotCount = 201;
    // Size of the session stream written by WriteToFile.
    static constexpr int StreamSize = 233;
    static constexpr std::int32_t StreamVersion = 1;

    TDistPack();

    void Clear();
    void AddType(TDistType AType);
    bool DoesContain(TDistType AType) const;
    int Count() const { return FCount; }
    TDistType TypeAt(int AIndex) const { return FTypes.at(static_cast<std::size_t>(AIndex)); }

    // Rebuilds the pack from the dialog's "name=value" lines for one operation.
    void SetupFromOptions(TDistTreeDlgOption AOperation, const QStringList &AOptions,
                          bool AIsCodingData);
    void Assign(const TDistPack &ASource);

    void WriteToFile(TSessionWriter &AWriter) const;
    // Refuses a damaged stream with EVexaError and then leaves the pack as it was.
    bool ReadFromFile(TSessionReader &AReader);

    bool IsValid() const { return FTypes[0] != gdNone; }
    TDistType BasicAnalysisType() const;
    TDistType ComputationType() const;
    TDistType DistModel() const;
    TDistType DistCorrection() const;
    TDistType DistComponent() const;
    TDistType SelectionTestType() const;
    TDistType VarType() const;
    bool ComputeGammaParameter() const { return DoesContain(gdGamma); }
    bool ComputeInvarParameter() const { return DoesContain(gdInvar); }

    int NoOfGammaCategories() const { return FNoOfGammaCategories; }
    double GammaParameter() const { return FGammaParameter; }
    void SetGammaParameter(double AValue) { FGammaParameter = AValue; }
    double InaRValue() const { return FInaRValue; }
    void SetInaRValue(double AValue) { FInaRValue = AValue; }
    int BootReps() const { return FBootReps; }
    void SetBootReps(int AValue) { FBootReps = AValue; }
    int RandSeed() const { return FRandSeed; }
    void SetRandSeed(int AValue) { FRandSeed = AValue; }
    // "N/A" while no table is set.
    QString GeneticCode() const;

    // Names and citation key for titles, tables and captions.
    QString Acronym() const;
    QString Name() const;
    QString NameWithoutDistComponent() const;
    QString SimpleName() const;
    QString FullDescription() const;
    QString MethodCitation() const;
    QString PatternAssumption() const;

    // Questions the preferences dialog and the launchers ask.
    bool IsSignedMeasure() const;
    bool AllowsHeterogeneousPattern() const;
    bool CanSeparateTsTv() const;
    bool IsNeiGojoboriFamily() const;
    bool UsesFixedTsTvRatio() const;
    bool SupportsGammaAndInvariant() const;
    bool SupportsGammaRates() const;
    bool OffersRatesForOperation(TDistTreeDlgOption AOperation) const;
    bool IsVarianceApplicable() const;
    bool HasAnalyticalVariance() const;

    // The published properties by name, as caption templates name them
    // ("MethodCitation"); the name is compared ignoring ASCII letter case.
    // Flags are given by their value names, numbers and texts as they are.
    static QStringList PublishedPropertyNames();
    std::optional<QVariant> PublishedProperty(const QString &AName) const;

private:
    TDistType FirstPresent(std::initializer_list<TDistType> ATypes) const;
    bool AnyPresent(std::initializer_list<TDistType> ATypes) const;
    void TranslateOption(const QString &AValue, bool AIsCodingData);
    QString RatePart() const;

    std::array<TDistType, SlotCount> FTypes;
    std::int32_t FCount = 0;
    std::int32_t FNoOfGammaCategories = 0;
    double FGammaParameter = 0.0;
    double FInaRValue = -1.0;
    QString FGeneticCode;
    std::int32_t FBootReps = 1000;
    std::int32_t FRandSeed = 1;
};
