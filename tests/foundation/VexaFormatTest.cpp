/*
 * Pins down the exact texts made from numbers, labels and exceptions, and the values read back
 * from text. Most checks are rows of a table built with CASE and compared by ExpectAll, so one
 * wrong text does not hide the others. Length limits and refused values are checked through the
 * message of the raised error. A last test runs four of the number formats over a reference file,
 * which covers far more values than the handwritten rows.
 */
#include "foundation/VexaFormat.h"

#include "ErrorMessageOf.h"
#include "ReferenceTable.h"
#include "foundation/ErrorMessages.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// One row of a table: a text already produced by the call under test, the text it should equal,
// and the source line to report if they differ.
struct TextCase
{
    int line;
    QString got;
    QString expected;
};

// Uses EXPECT rather than ASSERT so that the remaining rows are still compared after a mismatch.
// The failure is reported from inside this loop, which is why each row has to carry its own line
// number.
void ExpectAll(const std::vector<TextCase> &cases)
{
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << "case at line " << c.line;
}

// It has to be a macro, since __LINE__ must expand where the row is written. The expression is
// evaluated while the table is being built, before ExpectAll compares anything, so a call that
// throws ends the test without a single comparison.
#define CASE(expr, text)                                                                           \
    TextCase                                                                                       \
    {                                                                                              \
        __LINE__, (expr), QString(text)                                                            \
    }

} // namespace

TEST(VexaFormat, EveryNumberFormat)
{
    // FormatDoubleSafe leaves fixed form when the decimals are too few: 0.0000004 with 3 decimals
    // would read 0.000, so it becomes "4.00E-007". An exact zero also takes exponent form there,
    // which keeps it apart from a rounded one. Widths are minimums: IntToStrWidth(12345, 3) keeps
    // its five digits, and a negative width adds nothing. In zero padding the sign is not counted,
    // so -7 at width 2 gives "-07".
    ExpectAll({
        // Fixed point with a precision: halves of the printed decimal go away from zero.
        CASE(FloatToStrFixed(3.14159, 15, 2), "3.14"),
        CASE(FloatToStrFixed(0.125, 15, 2), "0.13"),
        CASE(FloatToStrFixed(2.675, 15, 2), "2.68"),
        CASE(FloatToStrFixed(0.15, 15, 1), "0.2"),
        CASE(FloatToStrFixed(2.5, 15, 0), "3"),
        CASE(FloatToStrFixed(-2.5, 15, 0), "-3"),
        CASE(FloatToStrFixed(0.123456789, 15, 8), "0.12345679"),
        CASE(FloatToStrFixed(0.95, 8, 4), "0.9500"),
        CASE(FloatToStrFixed(123.456789, 4, 6), "123.500000"),
        CASE(FloatToStrFixed(9.9996, 15, 3), "10.000"),
        CASE(FloatToStrFixed(999.5, 15, 0), "1000"),
        CASE(FloatToStrFixed(0.0006, 15, 3), "0.001"),
        CASE(FloatToStrFixed(0.0004, 15, 3), "0.000"),
        CASE(FloatToStrFixed(-1234567.891, 15, 2), "-1234567.89"),
        CASE(FloatToStrFixed(3.7, 15, -1), "4"),
        CASE(FloatToStrFixed(0.1, 20, 20), "0.10000000000000000000"),
        CASE(FloatToStrFixed(5e-324, 15, 3), "0.000"),
        // Integer part longer than the precision: general form, here an exponent.
        CASE(FloatToStrFixed(12345.678, 3, 2), "1.23E+4"),
        CASE(FloatToStrFixed(1e20, 15, 2), "1E+20"),
        CASE(FloatToStrFixed(1.7976931348623157e308, 15, 0), "1.79769313486232E+308"),
        // Negative zero and values that round to zero carry no sign.
        CASE(FloatToStrFixed(-0.0, 15, 2), "0.00"),
        CASE(FloatToStrFixed(-0.0004, 15, 3), "0.000"),
        CASE(FloatToStrFixed(0.0, 15, 0), "0"),
        CASE(FloatToStrFixed(NaN, 15, 2), "NAN"),
        CASE(FloatToStrFixed(Inf, 15, 2), "INF"),
        CASE(FloatToStrFixed(-Inf, 15, 2), "-INF"),

        // Fixed point with digit grouping.
        CASE(FloatToStrNumber(2009.5, 20, 8), "2,009.50000000"),
        CASE(FloatToStrNumber(1234567.891, 15, 2), "1,234,567.89"),
        CASE(FloatToStrNumber(-999.999, 15, 2), "-1,000.00"),
        CASE(FloatToStrNumber(123, 15, 0), "123"),
        CASE(FloatToStrNumber(-0.0, 15, 1), "0.0"),
        CASE(FloatToStrNumber(Inf, 15, 1), "INF"),

        // General: shortest text up to the precision.
        CASE(FloatToStr(0.5), "0.5"),
        CASE(FloatToStr(100), "100"),
        CASE(FloatToStr(0.1 + 0.2), "0.3"),
        CASE(FloatToStr(1.23456789012345678), "1.23456789012346"),
        CASE(FloatToStr(123456789012345.0), "123456789012345"),
        CASE(FloatToStr(1e15), "1E+15"),
        CASE(FloatToStr(1e20), "1E+20"),
        CASE(FloatToStr(1e-4), "0.0001"),
        CASE(FloatToStr(1.5e-5), "1.5E-5"),
        CASE(FloatToStr(-1.5e-7), "-1.5E-7"),
        CASE(FloatToStr(-0.0), "0"),
        CASE(FloatToStr(NaN), "NAN"),
        CASE(FloatToStr(-Inf), "-INF"),
        CASE(FloatToStrGeneral(2.0 / 3.0, 4), "0.6667"),
        CASE(FloatToStrGeneral(99999.5, 5), "1E+5"),
        CASE(FloatToStrGeneral(-12.5, 2), "-13"),
        CASE(FloatToStrGeneral(2.5, 1), "3"),
        CASE(FloatToStrGeneral(0.125, 2), "0.13"),

        // Exponent form: sign and at least three exponent digits.
        CASE(FloatToStrExponent(4e-7, 3), "4.00E-007"),
        CASE(FloatToStrExponent(1.5e-7, 3), "1.50E-007"),
        CASE(FloatToStrExponent(0.0, 3), "0.00E+000"),
        CASE(FloatToStrExponent(-0.0, 3), "0.00E+000"),
        CASE(FloatToStrExponent(-4e-4, 3), "-4.00E-004"),
        CASE(FloatToStrExponent(9.999e5, 3), "1.00E+006"),
        CASE(FloatToStrExponent(1.2345e123, 3), "1.23E+123"),
        CASE(FloatToStrExponent(1.25, 2), "1.3E+000"),
        CASE(FloatToStrExponent(1e-310, 3), "1.00E-310"),
        CASE(FloatToStrExponent(12345, 1), "1E+004"),
        CASE(FloatToStrExponent(12345, 0), "1E+004"),
        CASE(FloatToStrExponent(1.5, 3, 1), "1.50E+0"),
        CASE(FloatToStrExponent(NaN, 3), "NAN"),
        CASE(FloatToStrExponent(Inf, 3), "INF"),

        // The "%w.df" and "%w.de" patterns.
        CASE(FormatFixed(0.5, 3, 8), "   0.500"),
        CASE(FormatFixed(95.4, 0), "95"),
        CASE(FormatFixed(-3.14159, 2, 3), "-3.14"),
        CASE(FormatFixed(-Inf, 2, 6), "  -INF"),
        CASE(FormatExponent(4e-7, 3, 12), "   4.00E-007"),

        // Never a non-zero value shown as zero.
        CASE(FormatDoubleSafe(0.0000004, 3, 8, false), "4.00E-007"),
        CASE(FormatDoubleSafe(0.5, 3, 8, false), "   0.500"),
        CASE(FormatDoubleSafe(-0.0004, 3, 8, false), "-4.00E-004"),
        CASE(FormatDoubleSafe(0.0, 3, 8, false), "0.00E+000"),
        CASE(FormatDoubleSafe(-0.0, 3, 8, false), "0.00E+000"),
        CASE(FormatDoubleSafe(123.4567, 3, 8, false), " 123.457"),
        CASE(FormatDoubleSafe(0.0000015, 7, 16, false), "       0.0000015"),
        CASE(FormatDoubleSafe(0.000001, 6, 10, false), " 1.00E-006"),
        CASE(FormatDoubleSafe(1.5e-7, 7, 16, false), "       1.50E-007"),
        CASE(FormatDoubleSafe(NaN, 3, 8, true), "NAN"),
        CASE(FormatDoubleSafe(Inf, 3, 8, false), "     INF"),
        CASE(FormatDoubleSafe(-Inf, 3, 8, false), "    -INF"),

        // Columns.
        CASE(IntToStrWidth(-42, 6), "   -42"),
        CASE(IntToStrWidth(12345, 3), "12345"),
        CASE(IntToStrWidth(0, 0), "0"),
        CASE(IntToStrWidth(7, -3), "7"),
        CASE(FloatToStrWidth(3.14159, 8, 2), "    3.14"),
        CASE(FloatToStrWidth(123456789.0, 4, 1), "1.235E+8"),
        CASE(FloatToStrWidth(2.5, 0, 0), "3"),
        CASE(FloatToStrWidth(-0.001, 6, 2), "  0.00"),
        CASE(FloatToStrWidth(NaN, 5, 2), "  NAN"),
        CASE(IntToStrZeroPadded(7, 2), "07"),
        CASE(IntToStrZeroPadded(-7, 2), "-07"),
        CASE(IntToStrZeroPadded(123, 2), "123"),
        CASE(DecimalFormatMask(3), "0.000"),
        CASE(DecimalFormatMask(1), "0.0"),
        CASE(DecimalFormatMask(0), "0"),
        CASE(DecimalFormatMask(-2), "0"),
    });
}

// Ties go to the even neighbour here, unlike in the text formats: 2.5 gives 2, while
// FloatToStrFixed prints the same value as "3". Code that mixes the two can therefore disagree by
// one on a tie.
TEST(VexaFormat, RoundsHalvesToEvenWhenRoundingToIntegers)
{
    // Values that no 64-bit integer can hold still have defined results: NaN gives 0, and 1e300
    // and -1e300 stop at the largest and smallest integer instead of overflowing.
    const std::vector<std::pair<double, std::int64_t>> cases = {
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {-3.5, -4},
        {0.5, 0},
        {1.5, 2},
        {-0.5, 0},
        {2.4999999, 2},
        {2.5000001, 3},
        {-7.2, -7},
        {NaN, 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(RoundHalfToEven(value), expected) << value;
}

// A width or a number of decimals that is too large raises an error naming the function that was
// asked, instead of returning a shortened text.
TEST(VexaFormat, TooLongATextRaisesQuietly)
{
    EXPECT_EQ(ErrorMessageOf([] { IntToStrWidth(1, 4096); }),
              "IntToStrWidth asked to write too long a string.");
    EXPECT_EQ(ErrorMessageOf([] { FloatToStrWidth(1.0, 4096, 2); }),
              "FloatToStrWidth asked to write too long a string.");
    EXPECT_EQ(ErrorMessageOf([] { FormatDoubleSafe(1.0, 3, 5000, false); }),
              "FormatDoubleSafe asked to write too long a string.");
    EXPECT_EQ(ErrorMessageOf([] { FloatToStrFixed(1.0, 15, 100000); }),
              "FloatToStrFixed asked to write too long a string.");
    // The longest width accepted, one below the 4096 refused above, so the pair fixes the limit
    // exactly.
    EXPECT_EQ(IntToStrWidth(1, 4095).size(), 4095);
    // The last argument decides what happens to NaN: false raises this error, while true returns
    // the plain text "NAN" without padding, as a row of the format table shows.
    EXPECT_EQ(ErrorMessageOf([] { FormatDoubleSafe(NaN, 3, 8, false); }),
              "A calculated value is NAN (Not a Number)");
}

// A text is read as a whole or not at all: "12a" gives the default, not 12. Blanks around the
// number and a single leading sign are accepted.
TEST(VexaFormat, ReadsNumbersOrGivesTheDefault)
{
    // The default 7 is not the value of any valid row, so a fallback cannot pass for a successful
    // read. The smallest int is written as -2147483647 - 1 because the literal 2147483648 does not
    // fit an int before it is negated. As a text, 2147483648 is one past the largest int and falls
    // back.
    const std::vector<std::pair<QString, int>> ints = {
        {"12", 12},
        {" 12 ", 12},
        {"+5", 5},
        {"-5", -5},
        {"-2147483648", -2147483647 - 1},
        {"12a", 7},
        {"", 7},
        {"  ", 7},
        {"+", 7},
        {"+-5", 7},
        {"2147483648", 7},
        {"1.0", 7},
        {"0x10", 7},
        {"1,000", 7},
        {"1 2", 7},
    };
    for (const auto &[text, expected] : ints)
        EXPECT_EQ(StrToIntWithDefault(text, 7), expected) << text.toStdString();

    // Only finite decimal notation is accepted. A decimal comma, hexadecimal, "NAN" and "inf" all
    // give the default -9.0, and so does 1e999, which is too large for a double.
    const std::vector<std::pair<QString, double>> floats = {
        {"1.5", 1.5},   {" 3.25 ", 3.25}, {"-2.5e-3", -0.0025}, {"+.5", 0.5},    {"1E3", 1000.0},
        {"1,5", -9.0},  {"NAN", -9.0},    {"inf", -9.0},        {"1e999", -9.0}, {"", -9.0},
        {"1.5x", -9.0}, {"0x1p3", -9.0},  {"+-1", -9.0},
    };
    for (const auto &[text, expected] : floats)
        EXPECT_EQ(StrToFloatWithDefault(text, -9.0), expected) << text.toStdString();

    // Rounds ties away from zero on the decimal value, as the fixed text format does: 2.675 gives
    // 2.68 although the stored double lies a little below the tie. The comparison tolerates a few
    // units in the last place, since the result is itself a binary approximation.
    EXPECT_DOUBLE_EQ(RoundToDecimals(2.675, 2), 2.68);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1.23456, 3), 1.235);
    EXPECT_DOUBLE_EQ(RoundToDecimals(1e20, 2), 1e20);
    // This comparison treats -0.0 and 0.0 as equal, so it fixes the value but not the sign of the
    // zero.
    EXPECT_EQ(RoundToDecimals(-0.0004, 3), 0.0);
    EXPECT_TRUE(std::isnan(RoundToDecimals(NaN, 2)));
}

TEST(VexaFormat, LaysOutLabels)
{
    // Letters in front and digits at the end let an expected text show which characters were kept
    // from each side.
    const QString twenty = QStringLiteral("abcdefghijklmnopqrst");
    const QString thirty = twenty + QStringLiteral("0123456789");
    const QString fortyFive(45, QLatin1Char('x'));
    // The ellipsis counts towards the width. At 12, "[...]" takes 5 and leaves 7 characters, 4
    // from the front and 3 from the end: "abcd[...]rst". Below 5 there is no room for it and the
    // text is simply cut. AbbreviateMiddle gives the extra character to the end instead, 3 and 4
    // around "..." at width 10, and returns the same ten characters at 11. PadRight adds nothing
    // at width 1024, and PadRightMax40 pads to 40 at most.
    ExpectAll({
        CASE(SpacesString(3), "   "),
        CASE(SpacesString(0), ""),
        CASE(SpacesString(-1), ""),
        CASE(PadRight("ab", 5), "ab   "),
        CASE(PadRight("ab", 1024), "ab"),
        CASE(PadRight("abcdef", 3), "abcdef"),
        CASE(PadRightAlt("ab", 4), "ab  "),
        CASE(PadRightMax40("ab", 5), "ab   "),
        CASE(PadRightMax40("ab", 50), QString("ab") + QString(38, QLatin1Char(' '))),
        CASE(PadRightMax40(fortyFive, 50), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
        CASE(FitStringWithEllipsis(twenty, 12), "abcd[...]rst"),
        CASE(FitStringWithEllipsis(twenty, 9), "ab[...]st"),
        CASE(FitStringWithEllipsis(twenty, 5), "[...]"),
        CASE(FitStringWithEllipsis(twenty, 3), "abc"),
        CASE(FitStringWithEllipsis("abc", 6), "abc   "),
        CASE(FitStringWithEllipsis("abcdef", 6), "abcdef"),
        CASE(AbbreviateMiddle(thirty, 10), "abc...6789"),
        CASE(AbbreviateMiddle(thirty, 11), "abc...6789"),
        CASE(AbbreviateMiddle("short", 10), "short"),
        CASE(AbbreviateMiddle(thirty, 3), "..."),
        CASE(AbbreviateMiddle(thirty, 2), "ab"),
        CASE(VexaCaption("  Datree Wizard "), "VX: Datree Wizard"),
        CASE(SpacesToUnderscores(" Homo sapiens  x "), "Homo_sapiens__x"),
        CASE(SpacesToUnderscores("\tHomo\tsapiens\r\n"), "Homo_sapiens"),
        CASE(FileNameFromDialog("/tmp/a b.txt"), "/tmp/a b.txt"),
    });
}

// The report has a fixed head: a title, the stack trace heading, an empty line, then the class and
// the message. Frames follow from index 5, and their text depends on the platform, so that line is
// only required not to be empty.
TEST(VexaFormat, ExceptionReportNamesClassMessageAndFrames)
{
    const EVexaError error(QStringLiteral("Tree has no root"));
    const QStringList lines = ExceptionReportLines(&error);
    // Stops the test if lines are missing, since indexes up to 5 are read next.
    ASSERT_GE(lines.size(), 6);
    EXPECT_EQ(lines[0], "Program exception! ");
    EXPECT_EQ(lines[1], "Stacktrace:");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Exception class: EVexaError");
    EXPECT_EQ(lines[4], "Message: Tree has no root");
    EXPECT_FALSE(lines[5].isEmpty());

    const std::runtime_error other("disk full");
    EXPECT_EQ(ExceptionReportLines(&other)[4], "Message: disk full");

    // Without an exception there is no class or message line, so index 3, where the class would
    // stand, already belongs to the part after the head.
    const QStringList bare = ExceptionReportLines(nullptr);
    ASSERT_GE(bare.size(), 4);
    EXPECT_FALSE(bare[3].startsWith("Exception class"));
}

// Random, tie and near-tie values against texts made with an independent decimal library.
TEST(VexaFormat, AgreesWithDecimalReference)
{
    // The six fields of a row are the value, the number of decimals, and the expected fixed,
    // grouped, exponent and general texts. The minimum row count keeps a shortened or empty table
    // from passing unnoticed.
    const auto rows = ReadReferenceTable(QStringLiteral("format/format_cases.tsv"), 6);
    EXPECT_GE(rows.size(), 280u);
    for (const QStringList &f : rows) {
        const std::string line = f.join(QLatin1Char('|')).toStdString();
        bool ok = false;
        const double value = f[0].toDouble(&ok);
        // A failed conversion returns 0, which would then be formatted and compared as if the row
        // had asked for zero.
        ASSERT_TRUE(ok) << line;
        const int decimals = f[1].toInt();
        EXPECT_EQ(FloatToStrFixed(value, 15, decimals), f[2]) << line;
        EXPECT_EQ(FloatToStrNumber(value, 15, decimals), f[3]) << line;
        // The decimals field applies only to the two fixed forms; the exponent text is made with 3
        // significant digits in each row, and the general one with its default precision.
        EXPECT_EQ(FloatToStrExponent(value, 3), f[4]) << line;
        EXPECT_EQ(FloatToStr(value), f[5]) << line;
    }
}
