#pragma once

#include <QString>
#include <cstdint>

// The data session format version written, and its two kinds.
inline constexpr std::int32_t DataSessionVersion = 1001;
inline constexpr std::int32_t SequenceSessionKind = 1;
inline constexpr std::int32_t DistanceSessionKind = 2;

// A font description (family, point size, weight, style, underline, strike-out,
// comma-separated as the grids keep it) in the fields a data session stores.
struct TSessionFont
{
    QString Name;
    std::int32_t Charset = 1; // the default character set
    std::int32_t Color = 0;   // black
    std::int32_t Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
};

// Fields the description does not give keep their defaults.
TSessionFont ParseSessionFont(const QString &AFontDescription);
// The font description of AFont, which ParseSessionFont reads back; empty for a font without a
// name.
QString FormatSessionFont(const TSessionFont &AFont);
