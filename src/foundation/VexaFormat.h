#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>

// The one place where numbers become text for files, captions and tables.
//
// Every routine here is locale-independent: "." is always the decimal separator
// and "," the only digit-grouping character. Floating-point values are first
// rounded to at most 15 significant digits (what a double reliably holds) and that
// decimal is then rounded to the asked-for digits with halves away from zero, so
// 0.125 gives 0.13 and 2.675 gives 2.68, as the value reads when printed in full.
//
// Special values: NaN is written "NAN", infinities "INF" and "-INF" in every
// format. A text whose digits are all zero never carries a minus sign (-0.0 and
// -0.0004 at three decimals both give 0.000).

// ---- Formats --------------------------------------------------------------

// Fixed point with ADecimals decimals (negative counts as 0) after rounding to
// APrecision significant digits (1..15; larger values count as 15). A value whose
// integer part has more than APrecision digits is written in the general format
// with APrecision digits instead, which is then an exponent form.
QString FloatToStrFixed(double AValue, int APrecision, int ADecimals);

// The same with the integer digits grouped by "," in threes (2,009.50000000).
QString FloatToStrNumber(double AValue, int APrecision, int ADecimals);

// The shortest text with up to APrecision significant digits (1..15): fixed point
// without trailing zeros while the decimal exponent lies in -4 .. APrecision-1,
// otherwise mantissa, "E", the exponent's sign and its digits (1.5E-7, 1E+20).
QString FloatToStrGeneral(double AValue, int APrecision = 15);

// FloatToStrGeneral with 15 digits: the plain text of a number.
QString FloatToStr(double AValue);

// Exponent form with ADigits significant digits (at least 1), the letter E, the
// exponent's sign and at least AExponentDigits exponent digits: 4.00E-007.
QString FloatToStrExponent(double AValue, int ADigits, int AExponentDigits = 3);

// The "%w.df" pattern: FloatToStrFixed with 15 digits, right-aligned in AWidth.
QString FormatFixed(double AValue, int ADecimals, int AWidth = 0);

// The "%w.de" pattern: FloatToStrExponent with ADigits digits and three exponent
// digits, right-aligned in AWidth.
QString FormatExponent(double AValue, int ADigits, int AWidth = 0);

// Round to the nearest integer with halves to even (2.5 gives 2, 3.5 gives 4).
// NaN gives 0; values beyond the 64-bit range give its nearest end.
std::int64_t RoundHalfToEven(double AValue);

// The decimal text of AValue with at least ADigits digits, zeros in front
// ("%.2d": 7 gives 07, -7 gives -07).
QString IntToStrZeroPadded(std::int64_t AValue, int ADigits);

// ---- Numbers in columns ---------------------------------------------------

// The decimal text of AValue right-aligned in AWidth characters; a longer text is
// returned unchanged. AWidth of 4096 or more raises.
QString IntToStrWidth(std::int64_t AValue, int AWidth);

// AValue fixed point with ADecimals decimals and at most AWidth significant
// digits (a width below 1 leaves 15), right-aligned in AWidth characters.
// AWidth of 4096 or more raises.
QString FloatToStrWidth(double AValue, int AWidth, int ADecimals);

// "%w.df", switched to "%w.3e" when the fixed text reads as zero (within 1e-6),
// so that a non-zero value is never shown as zero; exact zero gives 0.00E+000.
// NaN gives "NAN" when AAllowNaN, otherwise raises "A calculated value is NAN
// (Not a Number)".
QString FormatDoubleSafe(double AValue, int ADecimals, int AWidth, bool AAllowNaN);

// Spreadsheet number format with ADecimals decimals: "0", or "0." and zeros.
QString DecimalFormatMask(int ADecimals);

// The number the whole of AText spells (surrounding blanks allowed), or ADefault.
// Integers must fit in 32 bits; floats use "." and may carry an exponent; NaN,
// infinities, grouping characters and out-of-range values give the default.
int StrToIntWithDefault(const QString &AText, int ADefault);
double StrToFloatWithDefault(const QString &AText, double ADefault);

// Reads the whole of AText as a finite number with "." as decimal separator.
bool TryStrToFloat(const QString &AText, double &AValue);

// AValue written fixed point with ADecimals decimals and read back.
double RoundToDecimals(double AValue, int ADecimals);

// ---- Labels and layout ----------------------------------------------------

QString SpacesString(int N);
// Blanks appended up to AWidth when AText is shorter and AWidth < 1024.
QString PadRight(const QString &AText, int AWidth);
QString PadRightAlt(const QString &AText, int AWidth);
// Blanks appended up to AWidth, but the text never grows beyond 40 characters.
QString PadRightMax40(const QString &AText, int AWidth);
// Exactly AWidth characters: padded, or head + "[...]" + tail when too long
// (the first AWidth characters when AWidth is narrower than the mark).
QString FitStringWithEllipsis(const QString &AText, int AWidth);
// AText when it fits in AMaxLength, otherwise head + "..." + tail; never longer
// than AMaxLength.
QString AbbreviateMiddle(const QString &AText, int AMaxLength);
// Window title: the program's caption prefix, ": " and the trimmed text.
QString VexaCaption(const QString &AText);
QString FileNameFromDialog(const QString &AFileName);
// AText trimmed, each remaining blank (space, TAB, CR, LF) made "_": names
// written into exported files.
QString SpacesToUnderscores(const QString &AText);

// ---- Exception report -----------------------------------------------------

// "Program exception! ", "Stacktrace:", an empty line, the exception's class and
// message when E is given, then one line per frame of the current call stack.
QStringList ExceptionReportLines(const std::exception *E);
