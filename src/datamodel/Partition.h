#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

// A bipartition of NoOfOTUs taxa as a bit set: taxon t is bit t mod 32 of
// word t div 32, a set bit puts the taxon on the "1" side. Stored splits are
// canonical: the last taxon's bit is clear.
class TPartition
{
public:
    TPartition() = default;

    int NoOfOTUs() const { return FNoOfOTUs; }
    void SetNoOfOTUs(int AValue);
    void SetBit(int t, bool AValue);
    bool Bit(int t) const { return (FWords[size_t(t >> 5)] >> (t & 31)) & 1u; }
    // Freq := 0 and every bit cleared; MeanBLen stays.
    void Reset();
    void Invert();
    void Normalize(int t);
    bool Equals(const TPartition &AOther) const { return FWords == AOther.FWords; }
    void UnionWith(const TPartition &AOther);
    void AddFreq(double x) { Freq += x; }
    void Assign(const TPartition &AOther);

    // Taxa on the "1" side.
    int CountOnes() const;
    // "1" or "0" for every taxon ("-" for a split of no taxa).
    QString Pattern() const;
    quint64 Hash() const;
    const std::vector<quint32> &Words() const { return FWords; }

    double Freq = 0.0;
    double MeanBLen = 0.0;

private:
    int FNoOfOTUs = 0;
    std::vector<quint32> FWords;
};

// A tree shape as the sorted indices of its n-3 splits in a partition list.
class TTopology
{
public:
    explicit TTopology(int ANoOfOTUs);
    void Assign(const TTopology &AOther);
    void AddFreq(double x) { Freq += x; }
    quint64 Hash() const;

    double Freq = 0.0;
    double Value = 0.0;
    double Value2 = 0.0;
    qint32 Reserved = 0;
    std::vector<qint32> Indices;
    int NoOfOTUs = 0;
};
