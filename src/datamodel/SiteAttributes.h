#pragma once

#include <cstdint>
#include <cstring>

// Members of a site's attribute set. The set is 5 bytes, member k in bit
// k mod 8 of byte k div 8; data session files store it that way.
enum TSiteAttr : std::uint8_t
{
    saNone = 0,
    saNonCoding = 2,
    saFirstPos = 3,
    saSecondPos = 4,
    saThirdPos = 5,
    saGap = 6,
    saMissing = 7,
    saConserved = 8,
    saVariable = 9,
    saParsimInfo = 10,
    saSingleton = 11,
    saZeroFold = 13,
    saTwoFold = 14,
    saFourFold = 15,
    saCoverage = 16,
    saCpG = 17,
    saAminoConserved = 18,
    saAminoVariable = 19,
    saAminoParsimInfo = 20,
    saAminoSingleton = 21,
    saAminoGap = 23,
    saAminoMissing = 24,
    saNucConserved = 25,
    saNucGap = 26,
    saNucMissing = 27,
    saNucVariable = 28,
    saNucParsimInfo = 29,
    saNucSingleton = 30,
    saNucZeroFold = 32,
    saNucTwoFold = 33,
    saNucFourFold = 34,
};

inline constexpr int SiteAttrSetBytes = 5;
inline constexpr int NoOfAttrCounts = 36;

// A whole set as an integer: bit k is member k.
using TSiteAttrMask = std::uint64_t;
constexpr TSiteAttrMask AttrBit(int AMember)
{
    return TSiteAttrMask(1) << AMember;
}
constexpr TSiteAttrMask AttrRange(int AFirst, int ALast)
{
    return ((TSiteAttrMask(1) << (ALast + 1)) - 1) & ~((TSiteAttrMask(1) << AFirst) - 1);
}

inline TSiteAttrMask LoadAttrSet(const std::uint8_t *ASet)
{
    TSiteAttrMask m = 0;
    for (int i = 0; i < SiteAttrSetBytes; ++i)
        m |= TSiteAttrMask(ASet[i]) << (8 * i);
    return m;
}

inline void StoreAttrSet(std::uint8_t *ASet, TSiteAttrMask AMask)
{
    for (int i = 0; i < SiteAttrSetBytes; ++i)
        ASet[i] = std::uint8_t(AMask >> (8 * i));
}

inline bool HasAttr(const std::uint8_t *ASet, int AMember)
{
    return (ASet[AMember >> 3] >> (AMember & 7)) & 1;
}
inline void AddAttr(std::uint8_t *ASet, int AMember)
{
    ASet[AMember >> 3] |= std::uint8_t(1u << (AMember & 7));
}
inline void RemoveAttrs(std::uint8_t *ASet, TSiteAttrMask AMask)
{
    StoreAttrSet(ASet, LoadAttrSet(ASet) & ~AMask);
}

// Which derived data of the sequence data set are out of date.
enum TDirtyFlag : std::uint8_t
{
    dfPositionTypes = 0x01,
    dfNucVariability = 0x02,
    dfAminoVariability = 0x04,
    dfSummary = 0x08,
    dfDegeneracy = 0x10,
    dfCodons = 0x20,
    dfTranslation = 0x40,
    dfCoverage = 0x80,
};
