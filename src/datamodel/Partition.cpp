/*
 * Stores splits of the taxa as packed bits and tree shapes as lists of split indices, with hashes
 * for looking both up. A split has to be sized with SetNoOfOTUs before bits are set. The unused
 * bits of its last word are kept clear, because equality, counting and hashing work on whole
 * words.
 */
#include "datamodel/Partition.h"

#include <bit>

namespace {

quint64 Mix(quint64 h, quint64 x)
{
    // splitmix64 finaliser over the running value.
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 31;
    return h;
}

} // namespace

void TPartition::SetNoOfOTUs(int AValue)
{
    FNoOfOTUs = qMax(AValue, 0);
    // 33 taxa need (33 + 31) / 32 = 2 words, the second with one bit in use.
    FWords.resize(size_t((FNoOfOTUs + 31) / 32), 0u);
    // Bits past the last taxon stay clear, so equal splits have equal words.
    if (FNoOfOTUs % 32 != 0 && !FWords.empty())
        FWords.back() &= (1u << (FNoOfOTUs % 32)) - 1u;
}

void TPartition::SetBit(int t, bool AValue)
{
    if (t < 0 || t >= FNoOfOTUs)
        return;
    const quint32 mask = 1u << (t & 31);
    if (AValue)
        FWords[size_t(t >> 5)] |= mask;
    else
        FWords[size_t(t >> 5)] &= ~mask;
}

void TPartition::Reset()
{
    Freq = 0.0;
    std::fill(FWords.begin(), FWords.end(), 0u);
}

void TPartition::Invert()
{
    for (quint32 &w : FWords)
        w = ~w;
    // Inverting also sets the unused bits, so they are cleared again.
    if (FNoOfOTUs % 32 != 0 && !FWords.empty())
        FWords.back() &= (1u << (FNoOfOTUs % 32)) - 1u;
}

// A split and its inverse describe the same bipartition; clearing taxon t's bit picks one of the
// two.
void TPartition::Normalize(int t)
{
    if (t >= 0 && t < FNoOfOTUs && Bit(t))
        Invert();
}

void TPartition::UnionWith(const TPartition &AOther)
{
    const size_t count = qMin(FWords.size(), AOther.FWords.size());
    for (size_t i = 0; i < count; ++i)
        FWords[i] |= AOther.FWords[i];
}

void TPartition::Assign(const TPartition &AOther)
{
    FNoOfOTUs = AOther.FNoOfOTUs;
    FWords = AOther.FWords;
    Freq = AOther.Freq;
    MeanBLen = AOther.MeanBLen;
}

int TPartition::CountOnes() const
{
    int count = 0;
    for (quint32 w : FWords)
        count += std::popcount(w);
    return count;
}

QString TPartition::Pattern() const
{
    if (FNoOfOTUs == 0)
        return QStringLiteral("-");
    QString pattern(FNoOfOTUs, QLatin1Char('0'));
    for (int t = 0; t < FNoOfOTUs; ++t)
        if (Bit(t))
            pattern[t] = QLatin1Char('1');
    return pattern;
}

quint64 TPartition::Hash() const
{
    // Freq and MeanBLen stay out, so the same split from different trees has the same hash.
    quint64 h = quint64(FNoOfOTUs);
    for (quint32 w : FWords)
        h = Mix(h, w);
    return h;
}

TTopology::TTopology(int ANoOfOTUs)
    : Indices(size_t(qMax(ANoOfOTUs - 3, 0)), 0), NoOfOTUs(ANoOfOTUs)
{
}

void TTopology::Assign(const TTopology &AOther)
{
    Freq = AOther.Freq;
    Value = AOther.Value;
    Value2 = AOther.Value2;
    Reserved = AOther.Reserved;
    Indices = AOther.Indices;
    NoOfOTUs = AOther.NoOfOTUs;
}

quint64 TTopology::Hash() const
{
    // The result depends on the order of the indices, so they have to be sorted first.
    quint64 h = quint64(Indices.size());
    for (qint32 i : Indices)
        h = Mix(h, quint32(i));
    return h;
}
