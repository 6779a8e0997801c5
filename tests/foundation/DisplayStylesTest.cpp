/*
 * Checks the conversions between display settings and their text forms: enum names, HTML and CSS
 * colours, marker symbols, fonts, a font-picker script, and small geometry helpers. Many of the
 * tests walk a table of cases and attach the input or a label to the expectation, so a failing row
 * can be told apart. The font tests take a family from QFontDatabase and one colour test reads the
 * application palette, so a QGuiApplication must exist before they run. The tests share no state.
 */
#include "foundation/DisplayStyles.h"

#include "foundation/ErrorMessages.h"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <gtest/gtest.h>

TEST(DisplayStyleNames, NamesConvertBothWaysIgnoringCase)
{
    // The two function members hide the different enum types behind int, so that one loop can test
    // all six pairs of converters.
    struct Case
    {
        const char *what;
        std::function<int(const QString &)> fromName;
        std::function<QString(int)> toName;
        std::vector<std::pair<const char *, int>> names; // name -> value
        // A value of -1 marks a converter without a fallback: the loop then skips the unknown-name
        // check, and the exception is tested after the loop.
        int unknownValue;
        // A number that has no name. The converter must answer it with outsideName, and the loop
        // expects the same answer for -1.
        int outside;
        const char *outsideName;
    };
    // The values are written as plain numbers rather than enum constants, so reordering an enum
    // makes these rows fail.
    const std::vector<Case> cases = {
        {"marker",
         [](const QString &n) { return int(StringToMarkerShape(n)); },
         MarkerShapeToString,
         {{"msNone", 0}, {"msOpenCircle", 1}, {"MSFILLEDCIRCLE", 2}, {"msfilleddiamond", 10}},
         msNone,
         11,
         "None"},
        {"bracket",
         [](const QString &n) { return int(StringToBracketStyle(n)); },
         BracketStyleToString,
         {{"brsSquare", 0}, {"BRSLINE", 1}, {"brsNone", 2}},
         brsNone,
         7,
         "brsNone"},
        {"brush",
         [](const QString &n) { return int(StringToBrushStyle(n)); },
         BrushStyleToString,
         {{"bsSolid", 0}, {"bsclear", 1}, {"bsDiagCross", 7}},
         bsClear,
         8,
         "bsClear"},
        {"pen",
         [](const QString &n) { return int(StringToPenStyle(n)); },
         PenStyleToString,
         {{"psSolid", 0}, {"PSINSIDEFRAME", 5}, {"psClear", 7}},
         psSolid,
         8,
         ""},
        {"align",
         [](const QString &n) { return int(StringToGraphicAlign(n)); },
         GraphicAlignToString,
         {{"gaLeft", 0}, {"gaBottom", 3}, {"GATOP", 2}},
         gaLeft,
         4,
         ""},
        {"branch",
         [](const QString &n) { return int(StringToBranchOption(n)); },
         BranchOptionToString,
         {{"boFullBranch", 0}, {"BOBRANCHONLY", 3}},
         -1,
         4,
         ""},
    };
    for (const Case &c : cases) {
        for (const auto &[name, value] : c.names) {
            EXPECT_EQ(c.fromName(name), value) << c.what << " " << name;
            // Both sides are lowered because the input may be spelled in another case:
            // "MSFILLEDCIRCLE" converts to 2, and 2 converts back to a name that matches it only
            // when case is ignored.
            EXPECT_EQ(c.toName(value).toLower(), QString(name).toLower()) << c.what;
        }
        if (c.unknownValue >= 0) {
            EXPECT_EQ(c.fromName("something else"), c.unknownValue) << c.what;
        }
        EXPECT_EQ(c.toName(c.outside), c.outsideName) << c.what;
        EXPECT_EQ(c.toName(-1), c.outsideName) << c.what;
    }
    // An unknown branch option has no default value. FAIL is reached only if the converter returns
    // instead of throwing.
    try {
        StringToBranchOption("boSomething");
        FAIL();
    } catch (const EVexaError &e) {
        EXPECT_EQ(e.message(), "invalid branch option string");
    }
    // The round trip above ignores case, so this line pins the exact spelling of one name.
    EXPECT_EQ(BrushStyleToString(bsClear), "bsClear");
    EXPECT_EQ(BoolToLowerStr(true), "true");
    EXPECT_EQ(BoolToLowerStr(false), "false");
}

TEST(DisplayStyleColors, ColoursAndHexTexts)
{
    EXPECT_EQ(ColorToHtmlHex(QColor(255, 0, 16)), "#FF0010");
    EXPECT_EQ(ColorToCssRgb(QColor(255, 0, 16)), "rgb(255, 0, 16);");
    // A default-constructed QColor is invalid. It must give empty text and not pass for black.
    EXPECT_EQ(ColorToHtmlHex(QColor()), "");
    EXPECT_EQ(ColorToCssRgb(QColor()), "");
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // rgb() holds the alpha value in its top byte. The mask keeps the 24 colour bits, and arg()
    // pads them with zeros to six hex digits.
    EXPECT_EQ(ColorToHtmlHex(window),
              QString("#%1").arg(window.rgb() & 0xFFFFFF, 6, 16, QChar('0')).toUpper());

    // HtmlHexToColor also changes its arguments: cut is the text it must leave behind, and length
    // is the number of characters in that text.
    struct Case
    {
        const char *in;
        const char *cut;
        int length;
        QColor color;
    };
    const QColor def(1, 2, 3);
    // The leading # is optional, and the text ends at a semicolon or a space. Three digits are
    // doubled, so "#abc def" is cut to "abc" and gives aa, bb, cc. Four digits, or a character
    // that is not a hex digit, give the default colour, but the cut text and its length are still
    // reported.
    const std::vector<Case> cases = {
        {"#FF0000", "FF0000", 6, Qt::red},
        {"#f00", "f00", 3, Qt::red},
        {"#ff00", "ff00", 4, def},
        {"#ff0000;", "ff0000", 6, Qt::red},
        {"00ff00", "00ff00", 6, Qt::green},
        {"#abc def", "abc", 3, QColor(0xaa, 0xbb, 0xcc)},
        {"#ggg", "ggg", 3, def},
        {"", "", 0, def},
        {"#1_2", "1_2", 3, def},
    };
    for (const Case &c : cases) {
        QString text = c.in;
        // Starts at -1 so that a call which never sets the length fails even for the empty input,
        // where 0 is expected.
        int length = -1;
        EXPECT_EQ(HtmlHexToColor(text, length, def), c.color) << c.in;
        EXPECT_EQ(text, c.cut) << c.in;
        EXPECT_EQ(length, c.length) << c.in;
    }
}

TEST(DisplayStyleColors, MarkerSymbolsAndLinks)
{
    // The key is an int because the last row, 11, lies outside the named shapes and must give an
    // empty symbol.
    const std::vector<std::pair<int, const char *>> symbols = {{msNone, "&emsp;"},
                                                               {msOpenCircle, "&#9675"},
                                                               {msFilledCircle, "&#9679"},
                                                               {msOpenSquare, "&#9633"},
                                                               {msFilledSquare, "&#9632"},
                                                               {msOpenUpTriangle, "&#9651"},
                                                               {msFilledUpTriangle, "&#9650"},
                                                               {msOpenDownTriangle, "&#9661"},
                                                               {msFilledDownTriangle, "&#9660"},
                                                               {msOpenDiamond, "&#9671"},
                                                               {msFilledDiamond, "&#9670"},
                                                               {11, ""}};
    for (const auto &[shape, symbol] : symbols)
        EXPECT_EQ(MarkerShapeHtmlSymbol(shape), symbol) << shape;
    EXPECT_EQ(MarkerShapeHtmlLink(msOpenCircle, Qt::red),
              "<a href=\"#\" style=\"color: rgb(255, 0, 0);\">&#9675</a>");
    // With no marker there is nothing to click or colour, so the bare space comes back without a
    // link around it.
    EXPECT_EQ(MarkerShapeHtmlLink(msNone, Qt::red), "&emsp;");
}

TEST(DisplayStyleFonts, FontsBecomeCssAndBack)
{
    const QStringList installed = QFontDatabase::families();
    ASSERT_FALSE(installed.isEmpty()) << "the test needs one installed font";
    const QString family = installed.first();

    struct Case
    {
        bool bold, italic, underline, strike;
        const char *tail;
    };
    // The style comes after the weight or the decoration. Underline and strike-out share one
    // declaration, because in CSS a second text-decoration would replace the first.
    const std::vector<Case> cases = {
        {false, false, false, false, ""},
        {true, true, false, false, " font-weight: bold;font-style: italic;"},
        {false, false, true, true, " text-decoration: underline line-through;"},
        {false, false, true, false, " text-decoration: underline;"},
        {false, true, false, true, " text-decoration: line-through;font-style: italic;"},
    };
    for (const Case &c : cases) {
        QFont font(family, 11);
        font.setBold(c.bold);
        font.setItalic(c.italic);
        font.setUnderline(c.underline);
        font.setStrikeOut(c.strike);
        const QString css = FontToCss(font);
        EXPECT_EQ(css, "font-family: '" + family + "'; font-size: 11pt;" + c.tail);
        // The target starts with another size and with bold and italic reversed, so a property
        // that CssToFont leaves untouched shows up as a failure.
        QFont back(family, 20);
        back.setBold(!c.bold);
        back.setItalic(!c.italic);
        ASSERT_TRUE(CssToFont(back, css)) << css.toStdString();
        EXPECT_EQ(back.family(), family);
        EXPECT_EQ(back.pointSize(), 11);
        EXPECT_EQ(back.bold(), c.bold);
        EXPECT_EQ(back.italic(), c.italic);
        EXPECT_EQ(back.underline(), c.underline);
        EXPECT_EQ(back.strikeOut(), c.strike);
    }
}

TEST(DisplayStyleFonts, DeclarationListsPickTheFirstInstalledFamily)
{
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    QFont font(family, 9);
    font.setItalic(true);
    // The first family is not installed and must be passed over. The second is double-quoted and
    // in upper case, yet must still be found. The 12px size is taken as 12 points without
    // conversion.
    ASSERT_TRUE(CssToFont(font, "font-family: 'No Such Family Here', \"" + family.toUpper() +
                                    "\"; font-size: 12px; font-weight: bold;"));
    EXPECT_EQ(font.family(), family) << "spelled as the system lists it";
    EXPECT_EQ(font.pointSize(), 12);
    EXPECT_TRUE(font.bold());
    EXPECT_FALSE(font.italic()) << "flags the list does not name are off";

    QFont kept(family, 9);
    kept.setBold(true);
    // A declaration without a colon makes the call return false, as does an empty list, and the
    // font keeps its size of 9.
    EXPECT_FALSE(CssToFont(kept, "font-size 12px; font-weight: bold;"));
    EXPECT_FALSE(CssToFont(kept, ""));
    EXPECT_EQ(kept.pointSize(), 9);
    EXPECT_TRUE(kept.bold());
    // A size that is not a number raises an exception, unlike the malformed lists above, which
    // only return false.
    EXPECT_THROW(CssToFont(kept, "font-size: twelve;"), EVexaError);
    // Neither an unknown family nor a property that fonts do not use counts as a failure; the font
    // simply keeps its family.
    EXPECT_TRUE(CssToFont(kept, "font-family: 'Nothing Installed'; color: red;"));
    EXPECT_EQ(kept.family(), family);

    EXPECT_EQ(FirstInstalledFont("'No Such Family', " + family.toLower()), family);
    EXPECT_EQ(FirstInstalledFont("'No Such Family'"), "");
}

TEST(DisplayStyleFonts, FontPickerScriptListsEveryFontInAScriptSafeForm)
{
    // The quote in the label must arrive as \" in the script, or it would end the string literal
    // early.
    const QString script = FontPickerScript("label\"Font");
    EXPECT_TRUE(script.startsWith("$(\"#label\\\"Font\").fontpicker({\r\n\tshowOn: 'all',"))
        << script.left(60).toStdString();
    EXPECT_TRUE(script.endsWith("\r\n});"));
    const QStringList families = QFontDatabase::families();
    EXPECT_EQ(script.count("{ name: "), families.size());
    // Inside an HTML page, "</" could close the script element, so no font name may bring it in
    // unescaped.
    EXPECT_FALSE(script.contains("</"));
}

TEST(DisplayStyleGeometry, RectanglesAndDistances)
{
    // QRect allows a negative width, here -30, and the helper must return its size without the
    // sign.
    EXPECT_EQ(AbsRectWidth(QRect(10, 5, -30, 8)), 30);
    EXPECT_EQ(AbsRectHeight(QRect(10, 5, 30, 8)), 8);
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(0, 0), QPoint(3, 4)), 5.0);
    // The differences overflow 32 bits.
    EXPECT_DOUBLE_EQ(PointDistance(QPoint(-2000000000, 0), QPoint(2000000000, 0)), 4e9);
}
