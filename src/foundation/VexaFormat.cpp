/*
 * Turns numbers into text and back without regard to the locale, fits strings to a width, and
 * builds the lines of an exception report. A double first passes SpecialText, which deals with NaN
 * and infinity; ToDecimal then splits it into decimal digits and an exponent, RoundToDigitCount
 * shortens these, and FixedText or GeneralText lays them out. Rounding thus works on decimal
 * digits and not on the binary value. Reading goes the other way through NumberBytes, and the
 * whole text has to be a number.
 */
#include "foundation/VexaFormat.h"

#include "foundation/ErrorMessages.h"
#include "foundation/VexaStrings.h"
#include "foundation/VexaVersion.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <execinfo.h>
#include <limits>
#include <string>

namespace {

// A double holds 15 decimal digits reliably; more would show binary noise.
constexpr int MaxSignificantDigits = 15;
// Texts this long are a caller's mistake, not a layout.
constexpr int MaxFormattedLength = 4096;

void CheckLength(int ALength, const char *ARoutine)
{
    // The bound is exclusive: 4095 is accepted and 4096 is not.
    if (ALength >= MaxFormattedLength)
        RaiseErrorMessage(ErrorCodeUnexpected,
                          QString::fromLatin1(ARoutine) +
                              QStringLiteral(" asked to write too long a string."),
                          true);
}

// A decimal: the significant digits (no leading or trailing zeros; empty for zero),
// the power of ten of the first digit, and the sign.
struct TDecimal
{
    bool Negative = false;
    std::string Digits;
    // Digits "123" mean 1.23 times ten to this power: 1230 has exponent 3 and 0.00123 has exponent
    // -3.
    int Exponent = 0;
};

void StripTrailingZeros(std::string &ADigits)
{
    while (!ADigits.empty() && ADigits.back() == '0')
        ADigits.pop_back();
}

// The finite value rounded correctly to 15 significant digits.
TDecimal ToDecimal(double AValue)
{
    TDecimal d;
    // The sign bit is also set for negative zero, so the layout routines check that digits remain
    // before they write a "-".
    d.Negative = std::signbit(AValue);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), std::fabs(AValue),
                                      std::chars_format::scientific, MaxSignificantDigits - 1);
    const char *p = buffer;
    for (; p != result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            d.Digits.push_back(*p);
    // from_chars accepts a leading "-" but no "+", so a plus sign is skipped along with the "e".
    if (p != result.ptr)
        std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, d.Exponent);
    StripTrailingZeros(d.Digits);
    if (d.Digits.empty())
        d.Exponent = 0;
    return d;
}

// Keeps the first ACount digits, rounding the decimal's half away from zero.
void RoundToDigitCount(TDecimal &d, int ACount)
{
    if (ACount >= static_cast<int>(d.Digits.size()))
        return;
    // A negative count means the first digit lies more than one place beyond the last one kept, so
    // the value rounds to zero. A count of 0 can still round up: 0.6 without decimals becomes 1,
    // while 0.06 becomes 0.
    if (ACount < 0) {
        d.Digits.clear();
        return;
    }
    const bool up = d.Digits[ACount] >= '5';
    d.Digits.resize(ACount);
    if (up) {
        // Carries through trailing nines. 9.96 cut to two digits turns "99" into "00", gets a "1"
        // in front and a higher exponent, and ends as "1" with exponent 1, which is 10.
        int i = ACount - 1;
        while (i >= 0 && d.Digits[i] == '9')
            d.Digits[i--] = '0';
        if (i < 0) {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        } else {
            ++d.Digits[i];
        }
    }
    StripTrailingZeros(d.Digits);
}

int ClampPrecision(int APrecision)
{
    return std::clamp(APrecision, 1, MaxSignificantDigits);
}

// Returns false and leaves AText alone for a finite value. Callers run this first because
// ToDecimal expects a finite number.
bool SpecialText(double AValue, QString &AText)
{
    if (std::isnan(AValue))
        AText = QStringLiteral("NAN");
    else if (std::isinf(AValue))
        AText = AValue > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    else
        return false;
    return true;
}

// Powers outside the stored digits read as "0", which supplies both the leading zeros of 0.05 and
// the trailing zeros of 1200.
char DigitAt(const TDecimal &d, int APower)
{
    const int i = d.Exponent - APower;
    return i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[i] : '0';
}

// Integer digits (grouped by "," when asked) and ADecimals decimals.
std::string FixedText(const TDecimal &d, int ADecimals, bool AGrouped)
{
    std::string text;
    // A value that was rounded to zero loses its sign: -0.004 with two decimals gives "0.00".
    if (d.Negative && !d.Digits.empty())
        text.push_back('-');
    // Starts at the units or higher, so a value below 1 still gets its "0" before the point.
    const int top = std::max(d.Exponent, 0);
    for (int power = top; power >= 0; --power) {
        text.push_back(DigitAt(d, power));
        if (AGrouped && power > 0 && power % 3 == 0)
            text.push_back(',');
    }
    if (ADecimals > 0) {
        text.push_back('.');
        for (int power = -1; power >= -ADecimals; --power)
            text.push_back(DigitAt(d, power));
    }
    return text;
}

std::string ExponentDigits(int AExponent, int AMinDigits)
{
    std::string text(1, AExponent < 0 ? '-' : '+');
    std::string digits = std::to_string(std::abs(AExponent));
    // The count is a minimum: with 3, exponent 5 gives "+005"; with 1, exponent 308 still gives
    // "+308".
    if (static_cast<int>(digits.size()) < AMinDigits)
        text.append(AMinDigits - digits.size(), '0');
    return text + digits;
}

std::string GeneralText(const TDecimal &d, int APrecision)
{
    if (d.Digits.empty())
        return "0";
    const int count = static_cast<int>(d.Digits.size());
    // 0.0001 has exponent -4 and stays in plain form, while 0.00001 becomes "1E-5". At the upper
    // end a number with more integer digits than the precision changes over.
    if (d.Exponent < -4 || d.Exponent >= APrecision) {
        std::string text;
        if (d.Negative)
            text.push_back('-');
        text.push_back(d.Digits[0]);
        if (count > 1)
            text += '.' + d.Digits.substr(1);
        return text + 'E' + ExponentDigits(d.Exponent, 1);
    }
    // Shows just the decimals that exist: 1.25 has three digits and exponent 0, so 3 - 1 - 0 = 2;
    // for 1200 the count would be negative and becomes 0.
    return FixedText(d, std::max(0, count - 1 - d.Exponent), false);
}

QString FixedOrGeneral(double AValue, int APrecision, int ADecimals, bool AGrouped,
                       const char *ARoutine)
{
    QString special;
    if (SpecialText(AValue, special))
        return special;
    ADecimals = std::max(ADecimals, 0);
    CheckLength(ADecimals, ARoutine);
    const int precision = ClampPrecision(APrecision);
    TDecimal d = ToDecimal(AValue);
    RoundToDigitCount(d, precision);
    // The precision cannot cover all the integer digits, so fixed notation would show made-up
    // zeros. 123456 with precision 4 gives "1.235E+5".
    if (d.Exponent + 1 > precision)
        return QString::fromLatin1(GeneralText(d, precision));
    // The integer digits plus the wanted decimals. 1.005 is stored slightly below that value, but
    // its 15 digits read 1.005, so two decimals give "1.01".
    RoundToDigitCount(d, d.Exponent + 1 + ADecimals);
    return QString::fromLatin1(FixedText(d, ADecimals, AGrouped));
}

QString RightAligned(const QString &AText, int AWidth)
{
    return AText.rightJustified(AWidth, QLatin1Char(' '));
}

// The whole text (blanks around it allowed) as UTF-8 without a leading "+",
// or empty when a "+" is not followed by a digit or a point.
QByteArray NumberBytes(const QString &AText)
{
    QByteArray bytes = AText.trimmed().toUtf8();
    // from_chars refuses a leading "+", so it is removed here. The check on the next character
    // keeps "+-5" from passing as -5.
    if (bytes.startsWith('+')) {
        bytes.remove(0, 1);
        if (bytes.isEmpty() ||
            !(std::isdigit(static_cast<unsigned char>(bytes[0])) || bytes[0] == '.'))
            return QByteArray();
    }
    return bytes;
}

} // namespace

QString FloatToStrFixed(double AValue, int APrecision, int ADecimals)
{
    return FixedOrGeneral(AValue, APrecision, ADecimals, false, "FloatToStrFixed");
}

QString FloatToStrNumber(double AValue, int APrecision, int ADecimals)
{
    // The grouping commas make this text for display only; TryStrToFloat does not accept them.
    return FixedOrGeneral(AValue, APrecision, ADecimals, true, "FloatToStrNumber");
}

QString FloatToStrGeneral(double AValue, int APrecision)
{
    QString special;
    if (SpecialText(AValue, special))
        return special;
    const int precision = ClampPrecision(APrecision);
    TDecimal d = ToDecimal(AValue);
    RoundToDigitCount(d, precision);
    return QString::fromLatin1(GeneralText(d, precision));
}

QString FloatToStr(double AValue)
{
    return FloatToStrGeneral(AValue, MaxSignificantDigits);
}

QString FloatToStrExponent(double AValue, int ADigits, int AExponentDigits)
{
    QString special;
    if (SpecialText(AValue, special))
        return special;
    const int digits = std::max(ADigits, 1);
    CheckLength(digits, "FloatToStrExponent");
    CheckLength(AExponentDigits, "FloatToStrExponent");
    TDecimal d = ToDecimal(AValue);
    // Digits asked for beyond the fifteenth come out as zeros, since ToDecimal delivers no more.
    RoundToDigitCount(d, digits);
    std::string text;
    // The sign has to be settled before the padding below, which gives zero a non-empty digit
    // string too.
    if (d.Negative && !d.Digits.empty())
        text.push_back('-');
    // Puts back the trailing zeros that rounding stripped: 1500 with three digits becomes
    // "1.50E+003".
    d.Digits.resize(digits, '0');
    text.push_back(d.Digits[0]);
    if (digits > 1)
        text += '.' + d.Digits.substr(1);
    text += 'E' + ExponentDigits(d.Exponent, AExponentDigits);
    return QString::fromLatin1(text);
}

QString FormatFixed(double AValue, int ADecimals, int AWidth)
{
    CheckLength(AWidth, "FormatFixed");
    // The width is a minimum; a longer text is returned whole.
    return RightAligned(FloatToStrFixed(AValue, MaxSignificantDigits, ADecimals), AWidth);
}

QString FormatExponent(double AValue, int ADigits, int AWidth)
{
    CheckLength(AWidth, "FormatExponent");
    return RightAligned(FloatToStrExponent(AValue, ADigits, 3), AWidth);
}

std::int64_t RoundHalfToEven(double AValue)
{
    if (std::isnan(AValue))
        return 0;
    // The largest int64 has no exact double and this literal rounds up to 2^63. Values from there
    // on must be caught before the cast, whose result would be undefined.
    constexpr double limit = 9223372036854775807.0; // 2^63
    if (AValue >= limit)
        return std::numeric_limits<std::int64_t>::max();
    if (AValue <= -limit)
        return std::numeric_limits<std::int64_t>::min();
    double whole = std::floor(AValue);
    const double fraction = AValue - whole;
    // An exact half goes up only when the lower neighbour is odd: 2.5 gives 2, 3.5 gives 4, and
    // -2.5 has floor -3 and gives -2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return static_cast<std::int64_t>(whole);
}

QString IntToStrZeroPadded(std::int64_t AValue, int ADigits)
{
    CheckLength(ADigits, "IntToStrZeroPadded");
    // Negating as unsigned also works for the smallest int64, whose magnitude does not fit the
    // signed type. The sign is not counted in ADigits: -5 with 3 gives "-005".
    const QString digits =
        QString::number(AValue < 0 ? -static_cast<quint64>(AValue) : static_cast<quint64>(AValue));
    return (AValue < 0 ? QStringLiteral("-") : QString()) +
           digits.rightJustified(ADigits, QLatin1Char('0'));
}

QString IntToStrWidth(std::int64_t AValue, int AWidth)
{
    CheckLength(AWidth, "IntToStrWidth");
    return RightAligned(QString::number(AValue), AWidth);
}

QString FloatToStrWidth(double AValue, int AWidth, int ADecimals)
{
    CheckLength(AWidth, "FloatToStrWidth");
    // The width doubles as the number of significant digits. 123456.7 in width 5 therefore becomes
    // "1.2346E+5", which is longer than the width and is not cut.
    const int precision = AWidth < 1 ? MaxSignificantDigits : AWidth;
    return RightAligned(FixedOrGeneral(AValue, precision, ADecimals, false, "FloatToStrWidth"),
                        AWidth);
}

QString FormatDoubleSafe(double AValue, int ADecimals, int AWidth, bool AAllowNaN)
{
    if (std::isnan(AValue)) {
        if (AAllowNaN)
            return QStringLiteral("NAN");
        throw EVexaError(QStringLiteral("A calculated value is NAN (Not a Number)"));
    }
    CheckLength(AWidth, "FormatDoubleSafe");
    const QString fixed = FormatFixed(AValue, ADecimals, AWidth);
    double readBack = 0.0;
    // Tests the formatted text and not AValue, so a value that its decimals would hide is caught:
    // 0.004 with two decimals reads back as 0 and is shown as "4.00E-003". Zero takes this path as
    // well.
    if (TryStrToFloat(fixed, readBack) && std::fabs(readBack) <= 1e-6)
        return FormatExponent(AValue, 3, AWidth);
    return fixed;
}

QString DecimalFormatMask(int ADecimals)
{
    if (ADecimals <= 0)
        return QStringLiteral("0");
    CheckLength(ADecimals, "DecimalFormatMask");
    return QStringLiteral("0.") + QString(ADecimals, QLatin1Char('0'));
}

bool TryStrToFloat(const QString &AText, double &AValue)
{
    const QByteArray bytes = NumberBytes(AText);
    if (bytes.isEmpty())
        return false;
    double value = 0.0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    // Refuses trailing characters, values out of range, and the words for infinity and NaN, which
    // from_chars would accept. AValue is then left unchanged.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

int StrToIntWithDefault(const QString &AText, int ADefault)
{
    const QByteArray bytes = NumberBytes(AText);
    if (bytes.isEmpty())
        return ADefault;
    int value = 0;
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value, 10);
    // The whole text must be an integer within the int range, so "12.5" yields the default.
    if (result.ec != std::errc() || result.ptr != end)
        return ADefault;
    return value;
}

double StrToFloatWithDefault(const QString &AText, double ADefault)
{
    double value = 0.0;
    return TryStrToFloat(AText, value) ? value : ADefault;
}

double RoundToDecimals(double AValue, int ADecimals)
{
    double value = 0.0;
    // Rounds by way of the text, so the result agrees with what FloatToStrFixed displays. NaN and
    // infinity do not read back and are returned as they came.
    return TryStrToFloat(FloatToStrFixed(AValue, MaxSignificantDigits, ADecimals), value) ? value
                                                                                          : AValue;
}

QString SpacesString(int N)
{
    return N > 0 ? QString(N, QLatin1Char(' ')) : QString();
}

QString PadRight(const QString &AText, int AWidth)
{
    // A width of 1024 or more is ignored and the text comes back unpadded.
    if (AText.size() < AWidth && AWidth < 1024)
        return AText + SpacesString(AWidth - AText.size());
    return AText;
}

QString PadRightAlt(const QString &AText, int AWidth)
{
    return PadRight(AText, AWidth);
}

QString PadRightMax40(const QString &AText, int AWidth)
{
    // Padding stops at 40 characters: a text of 10 becomes 40 long for width 60 and 30 long for
    // width 30. Longer texts are not cut.
    const int target = std::min<int>(AWidth, std::max<int>(40, AText.size()));
    return AText.size() < target ? AText + SpacesString(target - AText.size()) : AText;
}

QString FitStringWithEllipsis(const QString &AText, int AWidth)
{
    const QString ellipsis = QStringLiteral("[...]");
    if (AText.size() <= AWidth)
        return AText + SpacesString(AWidth - AText.size());
    // Too narrow for the mark: the width still holds.
    if (AWidth < ellipsis.size())
        return AText.left(std::max(AWidth, 0));
    // For width 20 the head takes 8 characters, the mark 5 and the tail the remaining 7, so the
    // result fills the width exactly.
    const int head = std::max(AWidth / 2 - 2, 0);
    const int tail = AWidth - head - ellipsis.size();
    return AText.left(head) + ellipsis + AText.right(tail);
}

QString AbbreviateMiddle(const QString &AText, int AMaxLength)
{
    if (AText.size() <= AMaxLength)
        return AText;
    // The tail gets one character more than the head: a limit of 10 gives 3 + 3 + 4 = 10, and a
    // limit of 9 gives 2 + 3 + 3 = 8.
    const int count = AMaxLength / 2 - 2;
    const QString result = AText.left(std::max(count, 0)) + QStringLiteral("...") +
                           AText.right(std::max(count + 1, 0));
    // Too short a limit for the mark: never return more than was allowed.
    return result.size() > AMaxLength ? AText.left(std::max(AMaxLength, 0)) : result;
}

QString VexaCaption(const QString &AText)
{
    return WindowCaptionPrefix() + QStringLiteral(": ") + AText.trimmed();
}

QString FileNameFromDialog(const QString &AFileName)
{
    return AFileName;
}

QString SpacesToUnderscores(const QString &AText)
{
    return ReplaceBlanks(AText, QLatin1Char('_'));
}

// A null E is allowed; the class and message lines are then left out and the stack trace still
// follows.
QStringList ExceptionReportLines(const std::exception *E)
{
    QStringList lines{QStringLiteral("Program exception! "), QStringLiteral("Stacktrace:"),
                      QString()};
    if (E) {
        lines << QStringLiteral("Exception class: ") + ExceptionClassName(*E);
        const auto *vexaError = dynamic_cast<const EVexaError *>(E);
        lines << QStringLiteral("Message: ") +
                     (vexaError ? vexaError->message() : QString::fromUtf8(E->what()));
    }
    void *frames[64];
    const int count = backtrace(frames, 64);
    // The names come in a single allocated block, so only the array itself is freed. When it
    // cannot be allocated, the report ends without frames.
    if (char **symbols = backtrace_symbols(frames, count)) {
        // Frame 0 is this routine itself.
        for (int i = 1; i < count; ++i)
            lines << QString::fromLocal8Bit(symbols[i]);
        std::free(symbols);
    }
    return lines;
}
