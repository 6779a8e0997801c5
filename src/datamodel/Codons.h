#pragma once

#include <QChar>
#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>

// One genetic code and questions about codons under it. A codon is one byte:
// two bits per base (T/U 0, C 1, A 2, G 3), the first position in bits 5-4,
// the second in 3-2, the third in 1-0, so TTT = 0 ... GGG = 63 in the order
// code tables list their letters. Codes above 63 mark invalid codons.
// Positions are numbered 0, 1, 2.
class TCodons
{
public:
    TCodons();

    // Stores the 64 letters upper-cased; anything but one of the 20 amino
    // acids is stored as "*". Raises when the text is not 64 characters long.
    void SetCodeTable(const QString &ACodeTable);
    bool IsTableSet() const { return FTableSet; }
    QString CodeTable() const;

    QChar GetAminoAcid(std::uint8_t ACodon) const;
    QChar GetAminoAcid(int ACodon) const;

    // Code of the first three characters (case-insensitive, U as T); a
    // character that is no base ORs 0xC0 into the result.
    static std::uint8_t StringToCodon(QStringView ABases);
    // Three letters from U, C, A, G.
    static QString CodonToString(std::uint8_t ACodon);
    static bool IsInvalidCodon(std::uint8_t ACodon) { return ACodon > CodonMask; }

    std::uint8_t ReplaceBaseAtPosition(std::uint8_t ACodon, std::uint8_t ASource,
                                       int APosition) const;
    int GetNoOfDiffs(std::uint8_t A, std::uint8_t B) const;
    bool DiffersAtPosition(std::uint8_t A, std::uint8_t B, int APosition) const;
    bool IsTransitionAt(std::uint8_t A, std::uint8_t B, int APosition) const;
    bool IsTransversionAt(std::uint8_t A, std::uint8_t B, int APosition) const;

    // Degeneracy of a codon position: 0, 2 or 4 (three-fold reported as 2).
    int GetRedundancy(std::uint8_t ACodon, int APosition) const;
    // 0 to 4: a two-fold position is 2 when its one synonymous change is a
    // transition and 1 when it is a transversion.
    int GetExtendedRedundancy(std::uint8_t ACodon, int APosition) const;
    // Synonymous sites of a codon, a transition weighing ATransitionWeight
    // and a transversion 1; changes to stop codons are left out.
    double GetNoOfSynSites(std::uint8_t ACodon, double ATransitionWeight) const;

    static constexpr std::uint8_t CodonMask = 0x3F;
    static constexpr std::uint8_t InvalidBaseBits = 0xC0;

protected:
    static constexpr int PositionShift[3] = {4, 2, 0};
    static constexpr std::uint8_t PositionMask[3] = {0x30, 0x0C, 0x03};

    static int BaseAt(std::uint8_t ACodon, int APosition)
    {
        return (ACodon & PositionMask[APosition]) >> PositionShift[APosition];
    }
    char Letter(int ACodon) const { return FLetters[ACodon]; }
    void CheckQuery(std::uint8_t ACodon, int APosition, const char *AMessage) const;
    int SimpleClass(int ACodon, int APosition) const;
    int ExtendedClass(int ACodon, int APosition) const;

private:
    std::array<char, 64> FLetters;
    mutable std::array<std::array<std::int32_t, 3>, 64> FRedundancy;
    bool FTableSet = false;
    mutable bool FRedundancyReady = false;
    mutable bool FExtendedRedundancyReady = false;
};

// A genetic code with the tables the synonymous/nonsynonymous distance
// methods query for every codon pair: synonymous sites per codon, and per pair
// the synonymous and nonsynonymous transitions and transversions counted over
// the mutational pathways that avoid stop codons.
class TCodonInfo : public TCodons
{
public:
    TCodonInfo();

    // Weight of a transition against a transversion (1) in GenerateSynSiteTable.
    double TransitionWeight = 1.0;

    bool GenerateSynSiteTable();
    bool SynSiteTableReady() const { return FSynSiteTableReady; }
    double GetSynSitesOfCodon(std::uint8_t ACodon) const;
    double GetNonsynSitesOfCodon(std::uint8_t ACodon) const;

    // Fills the pair counts still missing.
    bool GeneratePathwayTables();
    bool PathwayTablesReady() const { return FPathwayTablesReady; }
    // Number of differing positions times the number of counted pathways.
    int GetNoOfPathwayChanges(std::uint8_t A, std::uint8_t B) const;

    // Means per counted pathway; 0 for invalid codons or no counted pathway.
    double GetNoOfSynDiffs(std::uint8_t A, std::uint8_t B) const;
    double GetNoOfNonsynDiffs(std::uint8_t A, std::uint8_t B) const;
    double GetNoOfSynTransitions(std::uint8_t A, std::uint8_t B) const;
    double GetNoOfNonsynTransitions(std::uint8_t A, std::uint8_t B) const;
    double GetNoOfSynTransversions(std::uint8_t A, std::uint8_t B) const;
    double GetNoOfNonsynTransversions(std::uint8_t A, std::uint8_t B) const;

private:
    struct TPairCounts
    {
        int SynTransitions = 0;
        int NonsynTransitions = 0;
        int SynTransversions = 0;
        int NonsynTransversions = 0;
        int Sum() const
        {
            return SynTransitions + NonsynTransitions + SynTransversions + NonsynTransversions;
        }
        TPairCounts &operator+=(const TPairCounts &o);
    };
    // The pair's counts, computed first when they are not there yet, so a
    // query before GeneratePathwayTables still gives the right value.
    TPairCounts Counts(int A, int B) const;
    void StoreCounts(int AHi, int ALo, const TPairCounts &ACounts) const;
    TPairCounts ComputePair(int AHi, int ALo) const;
    double MeanPerPathway(std::uint8_t A, std::uint8_t B, int ACount) const;

    std::array<double, 64> FSynSites{};
    // [hi][lo] synonymous, [lo][hi] nonsynonymous; -1 in [hi][lo] of the
    // transition table: not computed yet.
    mutable std::int32_t FTransitions[64][64];
    mutable std::int32_t FTransversions[64][64];
    bool FSynSiteTableReady = false;
    bool FPathwayTablesReady = false;
};
