#pragma once

#include <QChar>
#include <cstdint>

// Colours in which sequence grids and exports paint residues, as 0x00BBGGRR
// colour words.
using TColorWord = std::uint32_t;

constexpr TColorWord ColorWordFromRgb(std::uint32_t ARgb)
{
    return ((ARgb & 0xFF) << 16) | (ARgb & 0xFF00) | ((ARgb >> 16) & 0xFF);
}

// The grey of disabled text, for letters that are no residue.
inline constexpr TColorWord GrayTextColor = ColorWordFromRgb(0x6D6D6D);

TColorWord NucleotideBackColor(QChar C);
TColorWord AminoAcidBackColor(QChar C);
TColorWord NucleotideFontColor(QChar C);
TColorWord AminoAcidFontColor(QChar C);
TColorWord AminoAcidExportColor(QChar C);
