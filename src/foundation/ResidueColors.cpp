/*
 * Picks the colour word in which a residue letter is painted, as cell background, as text or in an
 * export. The functions handle a special letter first where they have one, then pass a small
 * palette to one of two shared switches, which fold case and map the letter to a colour class.
 * Adding a letter to a switch therefore changes every scheme built on it. Nothing is stored
 * between calls.
 */
#include "foundation/ResidueColors.h"

namespace {

constexpr TColorWord White = ColorWordFromRgb(0xFFFFFF);
constexpr TColorWord Black = ColorWordFromRgb(0x000000);
constexpr TColorWord OtherBack = ColorWordFromRgb(0xEFEFEF);
constexpr TColorWord Green = ColorWordFromRgb(0x008000);
// Constants are written as RGB and stored with red and blue swapped: 0x0000FF here becomes
// 0xFF0000.
constexpr TColorWord Blue = ColorWordFromRgb(0x0000FF);
constexpr TColorWord Fuchsia = ColorWordFromRgb(0xFF00FF);
constexpr TColorWord Red = ColorWordFromRgb(0xFF0000);
constexpr TColorWord Olive = ColorWordFromRgb(0x808000);
constexpr TColorWord Teal = ColorWordFromRgb(0x008080);
constexpr TColorWord Lime = ColorWordFromRgb(0x00FF00);
constexpr TColorWord Yellow = ColorWordFromRgb(0xFFFF00);

char Upper(QChar C)
{
    // A character beyond ASCII becomes '\0', which matches no case label, so it ends in the Other
    // colour.
    const char16_t c = C.unicode();
    if (c >= u'a' && c <= u'z')
        return static_cast<char>(c - u'a' + 'A');
    return c < 128 ? static_cast<char>(c) : '\0';
}

// The amino-acid colour classes that the three amino-acid schemes share.
struct AminoScheme
{
    // Palettes are filled by position, so reordering these fields would silently recolour the
    // schemes below.
    TColorWord Hydrophobic; // A F I L M V
    TColorWord Cys, Acidic, Gly, His, Basic, Polar, Tyr, Other;
};

TColorWord AminoColor(QChar C, const AminoScheme &S)
{
    switch (Upper(C)) {
    case 'A':
    case 'F':
    case 'I':
    case 'L':
    case 'M':
    case 'V':
        return S.Hydrophobic;
    case 'C':
        return S.Cys;
    case 'D':
    case 'E':
        return S.Acidic;
    case 'G':
        return S.Gly;
    case 'H':
        return S.His;
    case 'K':
    case 'P':
    case 'R':
        return S.Basic;
    case 'N':
    case 'Q':
    case 'S':
    case 'T':
    case 'W':
        return S.Polar;
    case 'Y':
        return S.Tyr;
    default:
        return S.Other;
    }
}

struct NucleotideScheme
{
    TColorWord A, C, G, T, Other;
};

TColorWord NucleotideColor(QChar C, const NucleotideScheme &S)
{
    switch (Upper(C)) {
    case 'A':
        return S.A;
    case 'C':
        return S.C;
    case 'G':
        return S.G;
    case 'T':
    // U shares the colour of T, so RNA and DNA look alike.
    case 'U':
        return S.T;
    default:
        return S.Other;
    }
}

} // namespace

TColorWord NucleotideBackColor(QChar C)
{
    // A gap would otherwise fall into Other and get the light grey 0xEFEFEF.
    if (C == QLatin1Char('-'))
        return White;
    return NucleotideColor(C, {ColorWordFromRgb(0x3CC63C), ColorWordFromRgb(0x55D7FF),
                               ColorWordFromRgb(0xB652F7), ColorWordFromRgb(0xF46060), OtherBack});
}

TColorWord NucleotideFontColor(QChar C)
{
    if (C == QLatin1Char('-'))
        return Black;
    return NucleotideColor(C, {Green, Blue, Fuchsia, Red, GrayTextColor});
}

TColorWord AminoAcidBackColor(QChar C)
{
    if (C == QLatin1Char('-'))
        return White;
    return AminoColor(C, {ColorWordFromRgb(0xFFEE52), ColorWordFromRgb(0xD3D385),
                          ColorWordFromRgb(0xF46060), ColorWordFromRgb(0xB652F7),
                          ColorWordFromRgb(0x61F8FF), ColorWordFromRgb(0x55D7FF),
                          ColorWordFromRgb(0x3CC63C), ColorWordFromRgb(0xB9FF55), OtherBack});
}

TColorWord AminoAcidFontColor(QChar C)
{
    if (C == QLatin1Char('-'))
        return Black;
    return AminoColor(C, {ColorWordFromRgb(0xC9BC04), Olive, Red, Fuchsia, Teal, Blue, Green, Lime,
                          GrayTextColor});
}

TColorWord AminoAcidExportColor(QChar C)
{
    // U is painted with the polar residues here, and only here.
    if (Upper(C) == 'U')
        return Green;
    // Gaps have no test of their own here: '-' reaches Other, which is white in this palette.
    return AminoColor(C, {Yellow, Olive, Red, Fuchsia, Teal, Blue, Green, Lime, White});
}
