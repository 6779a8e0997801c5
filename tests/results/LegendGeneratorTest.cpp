/*
 * Turns small caption templates into HTML or plain text and compares the result with the exact
 * output the template language must give. The usual path runs through TCaption: a template is
 * written as case.htm and loaded, values are assigned or objects bound, a caption is generated,
 * and CaptionBody cuts it down to the template's own part. Loading comes first, since binding is
 * checked against the properties the template names. Values, selected branches and citation
 * numbers live on in a generator between generations, so a test either relies on that or starts
 * with a new TCaption. Warnings and parse errors land in its message recorder, while missing
 * template files raise an exception.
 */
#include "results/LegendGenerator.h"
#include "results/CaptionSource.h"
#include "results/StyleSheet.h"

#include "ErrorMessageOf.h"
#include "ResultsTestSupport.h"
#include "datamodel/AnalysisInfo.h"
#include "datamodel/DistPack.h"
#include "datamodel/TreePack.h"
#include "foundation/VexaVersion.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Starts the messages for parse errors and unknown properties. The message for an unreadable
// constants file is worded differently ("An error occurred while"), so that test spells its text
// out in full.
const QString CaptionError =
    QStringLiteral("Oh no! An error has occurred while generating a caption: ");

// The caption without the references and the disclaimer appended to it.
QString CaptionBody(const QString &AHtml)
{
    // The references stand before the disclaimer, so their mark is tried first; a caption without
    // citations has only the disclaimer. The leading line break belongs to both marks and is cut
    // off too, which lets tests compare with text that has no trailing newline.
    int end = int(AHtml.indexOf(QStringLiteral("\n<P class=\"reference\"")));
    if (end < 0)
        end = int(AHtml.indexOf(QStringLiteral("\n<div id=\"disclaimer\"")));
    // With neither mark present the text is returned whole, so a caption lacking both still
    // compares in full.
    return end < 0 ? AHtml : AHtml.left(end);
}

using TVariables = std::vector<std::pair<QString, QString>>;

// One generator with its own template folder and message recorder. Members are built in the order
// written and destroyed in reverse, so the folder exists before the generator and outlives it;
// keep that order.
struct TCaption
{
    TTemplateFolder Folder;
    TLegendGenerator Generator;
    RecordingMessageSink Shown;

    // Replaces case.htm and loads it. The result is false when the template does not parse or the
    // constants file cannot be read; a missing or self-including file throws instead, so those
    // tests go through ErrorMessageOf.
    bool Load(const QString &AText)
    {
        Folder.Write(QStringLiteral("case.htm"), AText);
        return Generator.LoadTemplate(QStringLiteral("case.htm"));
    }
    // Assigned values stay in the generator, so a later call without arguments generates again
    // from the earlier ones. It expects success; tests of a refused caption call GenerateLegend
    // directly.
    QString Generate(const TVariables &AVariables = {})
    {
        for (const auto &[name, value] : AVariables)
            Generator.AssignData(name, value);
        QString html;
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a QString.
        EXPECT_TRUE(Generator.GenerateLegend(html)) << Generator.LastError().toStdString();
        return html;
    }
};

// A published object of a class the templates do not know.
class TFakeSource : public ICaptionSource
{
public:
    QString CaptionClassName() const override { return QStringLiteral("TFakeResult"); }
    // Names match in any letter case, which the template tag {TFakeResult.ratio} depends on. An
    // empty optional means the class has no such property, which is different from a property that
    // exists but fails to read.
    std::optional<QVariant> CaptionProperty(const QString &AName) const override
    {
        if (AName.compare(QStringLiteral("Mode"), Qt::CaseInsensitive) == 0)
            return QVariant(Mode);
        if (AName.compare(QStringLiteral("Ratio"), Qt::CaseInsensitive) == 0)
            return QVariant(Ratio);
        if (AName.compare(QStringLiteral("Shown"), Qt::CaseInsensitive) == 0)
            return QVariant(Shown);
        // Stands for a property that exists but fails while it is read, so that binding has to
        // deal with an exception halfway through.
        if (AName.compare(QStringLiteral("Broken"), Qt::CaseInsensitive) == 0)
            throw EVexaError(QStringLiteral("The result cannot give Broken"));
        return std::nullopt;
    }
    // The order of this list gives the values their rank for > and <. With Mode at mdSecond, "Mode
    // > mdFirst" holds and "Mode > mdThird" does not. An empty list marks a property that is not
    // an enumeration.
    QStringList CaptionEnumValues(const QString &AName) const override
    {
        if (AName.compare(QStringLiteral("Mode"), Qt::CaseInsensitive) == 0)
            return {QStringLiteral("mdFirst"), QStringLiteral("mdSecond"),
                    QStringLiteral("mdThird")};
        return {};
    }
    // Left public and changeable so that a test can alter a value between two bindings.
    QString Mode = QStringLiteral("mdSecond");
    double Ratio = 0.25;
    bool Shown = true;
};

} // namespace

TEST(LegendGeneratorTest, TemplateLanguageCases)
{
    // One row of the table: the template, the values assigned before generating, and the body
    // expected once references and disclaimer are cut off. Name is printed when the row fails.
    struct Case
    {
        const char *Name;
        const char *Template;
        TVariables Variables;
        const char *Expected;
    };
    // Comparisons with > and < are numeric: 10 > 9 gives "big", although as text "10" sorts before
    // "9". In a chain only the first branch that holds is kept, so A = 1 and B = 1 give "one" and
    // not "onetwo". An if without endif loses its tag when selected but stays in the output, tag
    // included, when not. Inside an apostrophe text a doubled apostrophe stands for one, so
    // 'it''s' equals it's.
    const Case cases[] = {
        {"the template's carets and tabs never reach the output; a value's stay",
         "a^b\tc {TLegendGenerator.X}",
         {{"X", "d^e\tf"}},
         "abc d^e\tf"},
        {"blank after the brace stays visible",
         "{ TLegendGenerator.X} and {TLegendGenerator.X}",
         {{"X", "v"}},
         "{ TLegendGenerator.X} and v"},
        {"tag split over two lines stays",
         "{TLegendGenerator.X\n}",
         {{"X", "v"}},
         "{TLegendGenerator.X\n}"},
        {"unassigned value vanishes", "[{TLegendGenerator.Nothing}]", {}, "[]"},
        {"! '' keeps a non-empty text",
         "{if TLegendGenerator.X ! ''}kept{endif}.",
         {{"X", "a"}},
         "kept."},
        {"! '' drops the empty text", "{if TLegendGenerator.X ! ''}kept{endif}.", {{"X", ""}}, "."},
        {"= ignores letter case",
         "{if TLegendGenerator.X = True}yes{endif}",
         {{"X", "tRUE"}},
         "yes"},
        {"if and elseif both hold: only if",
         "{if TLegendGenerator.A = 1}one{elseif TLegendGenerator.B = 1}two{else}three{endif}",
         {{"A", "1"}, {"B", "1"}},
         "one"},
        {"elseif holds",
         "{if TLegendGenerator.A = 1}one{elseif TLegendGenerator.B = 1}two{else}three{endif}",
         {{"A", "0"}, {"B", "1"}},
         "two"},
        {"else when nothing holds",
         "{if TLegendGenerator.A = 1}one{elseif TLegendGenerator.B = 1}two{else}three{endif}",
         {{"A", "0"}, {"B", "0"}},
         "three"},
        {"chain without else keeps nothing",
         "<{if TLegendGenerator.A = 1}one{elseif TLegendGenerator.B = 1}two{endif}>",
         {{"A", "0"}},
         "<>"},
        {"nested chain in a dropped branch",
         "{if TLegendGenerator.A = 1}outer{if TLegendGenerator.B = 1}inner{endif}{endif}end",
         {{"A", "0"}, {"B", "1"}},
         "end"},
        {"nested chain in a kept branch",
         "{if TLegendGenerator.A = 1}outer{if TLegendGenerator.B = 1}inner{endif}{endif}end",
         {{"A", "1"}, {"B", "1"}},
         "outerinnerend"},
        {"nested else under a dropped branch",
         "{if TLegendGenerator.A = 1}o{if TLegendGenerator.B = 1}i{else}e{endif}{endif}.",
         {{"A", "0"}},
         "."},
        {"value in a dropped branch is not filled",
         "{if TLegendGenerator.A = 1}[{TLegendGenerator.X}]{endif}|",
         {{"A", "0"}, {"X", "v"}},
         "|"},
        {"selected if without endif: its tag vanishes",
         "x{if TLegendGenerator.A = 1}kept",
         {{"A", "1"}},
         "xkept"},
        {"unselected if without endif stays whole",
         "x{if TLegendGenerator.A = 1}kept",
         {{"A", "0"}},
         "x{if TLegendGenerator.A = 1}kept"},
        {"greater on integers",
         "{if TLegendGenerator.N > 9}big{else}small{endif}",
         {{"N", "10"}},
         "big"},
        {"greater on numbers",
         "{if TLegendGenerator.N > 0.5}big{else}small{endif}",
         {{"N", "0.25"}},
         "small"},
        {"NaN is never greater",
         "{if TLegendGenerator.N > 0.5}big{else}small{endif}",
         {{"N", "NaN"}},
         "small"},
        {"less on integers", "{if TLegendGenerator.N < 2}few{endif}", {{"N", "1"}}, "few"},
        {"blanks inside a condition do not matter",
         "{ if  TLegendGenerator.A  =  1 }a{ endif }.",
         {{"A", "1"}},
         "a."},
        {"HumanizeArrayIndex adds one",
         "site {TLegendGenerator.I:HumanizeArrayIndex}",
         {{"I", "0"}},
         "site 1"},
        {"HumanizeArrayIndex leaves text",
         "site {TLegendGenerator.I:HumanizeArrayIndex}",
         {{"I", "x"}},
         "site x"},
        {"ExtractCaptionInfo drops the window prefix",
         "{TLegendGenerator.W:ExtractCaptionInfo}",
         {{"W", "VX: Alignment Explorer"}},
         "Alignment Explorer"},
        {"apostrophe text holds a literal brace",
         "{if TLegendGenerator.X = 'a{b'}y{endif}",
         {{"X", "a{b"}},
         "y"},
        {"character codes in a compare value",
         "{if TLegendGenerator.X = 'it''s'}y{endif}",
         {{"X", "it's"}},
         "y"},
    };
    for (const Case &c : cases) {
        // A new generator for each row, because values and selected branches would otherwise carry
        // over into the next one.
        TCaption caption;
        // A template that fails to load ends the whole test and the remaining rows do not run; a
        // wrong result below is reported and the loop goes on.
        ASSERT_TRUE(caption.Load(QString::fromUtf8(c.Template))) << c.Name;
        TVariables variables;
        for (const auto &[name, value] : c.Variables)
            variables.emplace_back(name, value);
        EXPECT_EQ(CaptionBody(caption.Generate(variables)), QString::fromUtf8(c.Expected))
            << c.Name;
    }
}

// Assigned text and bound properties are escaped, while AssignHtml passes its markup through
// unchanged. Mixing them up would either show table tags as text or let a title inject elements
// into the page.
TEST(LegendGeneratorTest, EveryValueIsEscapedButTheProgramsOwnMarkup)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(
        QStringLiteral("<p>{TLegendGenerator.Title}</p>{TLegendGenerator.Table}"
                       "<i>{TAnalysisInfo.DataFilename}</i>{TLegendGenerator.Later}")));
    TAnalysisInfo record;
    // The file name spells out a tag that the template also uses. Its braces must become &#123;
    // and &#125;, or the name would be filled with "L" like the real tag at the end.
    record.DataFilename = QStringLiteral("a&b \"c\" {TLegendGenerator.Later}.fas");
    caption.Generator.BindData(record);
    caption.Generator.AssignHtml(QStringLiteral("Table"),
                                 QStringLiteral("<table><tr><td>1</td></tr></table>"));
    const QString body =
        CaptionBody(caption.Generate({{"Title", "<b>x</b><script>"}, {"Later", "L"}}));
    EXPECT_EQ(
        body,
        QStringLiteral("<p>&lt;b&gt;x&lt;/b&gt;&lt;script&gt;</p><table><tr><td>1</td></tr></table>"
                       "<i>a&amp;b &quot;c&quot; &#123;TLegendGenerator.Later&#125;.fas</i>L"));
}

// A reference gets its number when it is first expanded and keeps it as long as the generator
// lives. The number belongs to the reference and not to the variable, so two variables with the
// same key share one.
TEST(LegendGeneratorTest, CitationsAreNumberedInFirstUseOrderForTheGeneratorsLife)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(
        QStringLiteral("[{TLegendGenerator.NJCitation:ExpandCitation}] "
                       "[{TLegendGenerator.MLCitation:ExpandCitation}] "
                       "[{TLegendGenerator.Again:ExpandCitation}]"
                       "{if TLegendGenerator.A = "
                       "1}[{TLegendGenerator.BootstrapTestCitation:ExpandCitation}]{endif}")));
    // Again holds the same key that NJCitation expands to, so the third tag repeats [1] instead of
    // taking [3]. With A = 0 the bootstrap citation sits in a dropped branch.
    const QString first = caption.Generate({{"Again", "Saitou_Nei_1987"}, {"A", "0"}});
    EXPECT_EQ(CaptionBody(first), QStringLiteral("[1] [2] [1]"));
    ASSERT_EQ(caption.Generator.References().size(), 2);
    EXPECT_TRUE(first.contains(
        QStringLiteral("<P class=\"reference\" >1. <i>Saitou N. and Nei M.</i> (1987).")));
    EXPECT_TRUE(
        first.contains(QStringLiteral("<P class=\"reference\" >2. <i>Felsenstein J.</i> (1981).")));
    // A citation in a dropped branch must neither take a number nor appear in the list.
    EXPECT_FALSE(first.contains(QStringLiteral("1985")));
    EXPECT_TRUE(first.trimmed().endsWith(QStringLiteral("</div>")));
    EXPECT_TRUE(first.contains(QStringLiteral("<div id=\"disclaimer\"")));

    // A later generation keeps the numbers and lists every reference met so far.
    caption.Generator.AssignData(QStringLiteral("NJCitation"), QStringLiteral("Felsenstein_1985"));
    // NJCitation now names a new reference, which gets 3 because 1 and 2 are taken. MLCitation
    // keeps 2, and Again still holds the first key and keeps 1, so the text reads [3] [2] [1].
    const QString second = caption.Generate();
    EXPECT_EQ(CaptionBody(second), QStringLiteral("[3] [2] [1]"));
    EXPECT_EQ(caption.Generator.References().size(), 3);
    EXPECT_TRUE(second.contains(QStringLiteral(">1. <i>Saitou")));
    EXPECT_TRUE(second.contains(QStringLiteral(">3. <i>Felsenstein J.</i> (1985)")));
    EXPECT_TRUE(caption.Shown.shown.isEmpty()) << caption.Shown.shown.join(u'\n').toStdString();
}

// The function works on the stored value without changing it. The second generation assigns
// nothing and must still give 1; a result written back would give 2.
TEST(LegendGeneratorTest, HumanizeArrayIndexAddsOneOnEveryGeneration)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(QStringLiteral("{TLegendGenerator.I:HumanizeArrayIndex}")));
    EXPECT_EQ(CaptionBody(caption.Generate({{"I", "0"}})), QStringLiteral("1"));
    EXPECT_EQ(CaptionBody(caption.Generate()), QStringLiteral("1"));
    EXPECT_EQ(CaptionBody(caption.Generate({{"I", "4"}})), QStringLiteral("5"));
}

// A failed function is only a warning: the caption is still generated and the tag shows its value
// as assigned. This holds for a key without a citation and for a function name the generator does
// not know.
TEST(LegendGeneratorTest, MissingCitationWarnsAndShowsTheKey)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(
        QStringLiteral("[{TLegendGenerator.C:ExpandCitation}] {TLegendGenerator.X:Shout}")));
    EXPECT_EQ(CaptionBody(caption.Generate({{"C", "No_Such_Key"}, {"X", "v"}})),
              QStringLiteral("[No_Such_Key] v"));
    // ASSERT, because the checks below index both entries. The warnings come in the order of the
    // tags.
    ASSERT_EQ(caption.Shown.shown.size(), 2);
    EXPECT_EQ(caption.Shown.shown[0],
              QStringLiteral("Warning: Unable to load citation for C : No_Such_Key"));
    EXPECT_EQ(caption.Shown.shown[1],
              QStringLiteral("Warning: Caption Expert could not call the function \"Shout\" on "
                             "NameSpace:TLegendGenerator , Original Value: v"));
    // A key that would leave the citation folder is never looked up.
    caption.Shown.shown.clear();
    // X is not assigned again and still holds "v", so its unknown function warns a second time,
    // after the citation warning.
    EXPECT_EQ(CaptionBody(caption.Generate({{"C", "../Ini/TemplateConstants"}})),
              QStringLiteral("[../Ini/TemplateConstants] v"));
    EXPECT_EQ(caption.Shown.shown.value(0),
              QStringLiteral("Warning: Unable to load citation for C : ../Ini/TemplateConstants"));
}

// Four objects of different classes are bound to one template, and each fills only the tags that
// carry its class name. The template has a tag for every class, so a value landing under the wrong
// class would show.
TEST(LegendGeneratorTest, BoundObjectsFillTheirOwnClassOnly)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(QStringLiteral(
        "{TFakeResult.ratio} {if TFakeResult.Mode > mdFirst}after{endif}{if TFakeResult.Mode > "
        "mdThird}late{endif}"
        "{if TFakeResult.Mode < mdThird}<{endif}{if TFakeResult.Shown = True} shown{endif}"
        " {TTreePack.TreeMethodName} {TDistPack.Name} {TAnalysisInfo.NoOfSeqs}"
        "{if TAnalysisInfo.IsCoding = False} noncoding{endif}")));
    TFakeSource fake;
    caption.Generator.BindData(fake);
    TAnalysisInfo record;
    // Only the sequence count is set, so the "noncoding" branch rests on IsCoding being false in a
    // new record.
    record.NoOfSeqs = 12;
    caption.Generator.BindData(record);
    TTreePack trees;
    trees.AddType(ttNJ);
    caption.Generator.BindData(trees);
    TDistPack distances;
    distances.AddType(gdOneNuc);
    distances.AddType(gdKimura2para);
    caption.Generator.BindData(distances);
    const QString body = CaptionBody(caption.Generate());
    // The method names are taken from the objects themselves, so a change in their wording does
    // not break this test. Before them, ratio gives "0.25", the first Mode test "after", the third
    // "<" and Shown " shown"; the mdThird test drops "late".
    EXPECT_EQ(body, QStringLiteral("0.25 after< shown ") + trees.TreeMethodName() + u' ' +
                        distances.Name() + QStringLiteral(" 12 noncoding"));
    EXPECT_TRUE(caption.Shown.shown.isEmpty()) << caption.Shown.shown.join(u'\n').toStdString();

    // Unbinding clears the class's conditions; binding again re-evaluates them.
    fake.Shown = false;
    caption.Generator.UnbindData(fake);
    caption.Generator.BindData(fake);
    EXPECT_FALSE(CaptionBody(caption.Generate()).contains(QStringLiteral("shown")));
}

// Properties are read in template order and reading stops at the first failure. Mode comes before
// Broken and is filled; Ratio comes after it and stays empty although it could be read.
TEST(LegendGeneratorTest, PropertyThatCannotBeReadStopsBindingThatObject)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(
        QStringLiteral("{TFakeResult.Mode}|{TFakeResult.Broken}|{TFakeResult.Ratio}")));
    // The source is a temporary that is gone after this statement, yet Mode appears in the caption
    // later. Values are therefore read during BindData and not while generating.
    caption.Generator.BindData(TFakeSource());
    EXPECT_EQ(caption.Shown.shown, QStringList{QStringLiteral("The result cannot give Broken")});
    EXPECT_EQ(CaptionBody(caption.Generate()), QStringLiteral("mdSecond||"));
}

// A branch once selected normally stays selected when its condition later fails. That is why
// "other" survives the second generation although Other is then False, and why bound objects are
// unbound before a changed value is bound.
TEST(LegendGeneratorTest, DivergenceTimeSwitchesCanBeTurnedOff)
{
    TCaption caption;
    ASSERT_TRUE(
        caption.Load(QStringLiteral("{if TLegendGenerator.DisplayingDivTimes = True}times{endif}|"
                                    "{if TLegendGenerator.Other = True}other{endif}")));
    EXPECT_EQ(CaptionBody(caption.Generate({{"DisplayingDivTimes", "True"}, {"Other", "True"}})),
              QStringLiteral("times|other"));
    // A failed condition clears only the two display switches.
    EXPECT_EQ(CaptionBody(caption.Generate({{"DisplayingDivTimes", "false"}, {"Other", "False"}})),
              QStringLiteral("|other"));
}

// Positions count from 1. For the missing dot and the bad operator they point just past the
// offending token: "~" is character 24 of its line and 25 is reported. For an open quote they
// point at the apostrophe itself, 3 in "it's".
TEST(LegendGeneratorTest, ParseErrorsAreShownAndLoadingFails)
{
    struct Case
    {
        const char *Template;
        const char *Message;
    };
    const Case cases[] = {
        {"x{endif}", "Unexpected endif!"},
        {"a\n{if TLegendGenerator X = 1}", "Expecting \".\" on line 2 position 23"},
        {"{if TLegendGenerator.X ~ 1}", "Expecting valid operator on line 1 position 25"},
        {"{elseif TLegendGenerator.X = 1}", "Expected \"if\" but found \"elseif\""},
        {"it's", "Unterminated quoted text on line 1 position 3"},
    };
    for (const Case &c : cases) {
        TCaption caption;
        EXPECT_FALSE(caption.Load(QString::fromUtf8(c.Template))) << c.Template;
        ASSERT_EQ(caption.Shown.shown.size(), 1) << c.Template;
        EXPECT_EQ(caption.Shown.shown[0], CaptionError + QString::fromUtf8(c.Message))
            << c.Template;
        // Starts with old text to show that a refused caption empties the caller's string instead
        // of leaving an earlier caption in it.
        QString html = QStringLiteral("old");
        EXPECT_FALSE(caption.Generator.GenerateLegend(html));
        EXPECT_TRUE(html.isEmpty());
    }
}

// Loading accepts the template because the properties of a class are known only once an object of
// it is bound. BindData then reports the unknown name, and the generator refuses to generate from
// there on.
TEST(LegendGeneratorTest, UnknownPropertyRefusesTheCaption)
{
    TCaption caption;
    ASSERT_TRUE(
        caption.Load(QStringLiteral("{TAnalysisInfo.NoOfSeqs} {TAnalysisInfo.NoSuchThing}")));
    TAnalysisInfo record;
    caption.Generator.BindData(record);
    ASSERT_EQ(caption.Shown.shown.size(), 1);
    EXPECT_EQ(caption.Shown.shown[0],
              CaptionError + QStringLiteral("The caption template case.htm names the property "
                                            "TAnalysisInfo.NoSuchThing, which this result "
                                            "does not have."));
    QString html = QStringLiteral("old");
    EXPECT_FALSE(caption.Generator.GenerateLegend(html));
    EXPECT_TRUE(html.isEmpty());
    // The text variant treats its output differently on refusal: the caller's lines stay as they
    // were, while the HTML string is emptied.
    QStringList lines{QStringLiteral("old")};
    caption.Generator.GenerateLegendAsText(lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("old")});
}

// Each block uses its own generator and folder. The first four failures arrive as exceptions whose
// text names the file or the problem; the last, the constants file, is shown as a message and
// makes loading return false.
TEST(LegendGeneratorTest, MissingFilesGiveClearMessages)
{
    {
        TCaption caption;
        const QString message =
            ErrorMessageOf([&] { caption.Generator.LoadTemplate(QStringLiteral("absent.htm")); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Missing citation template: ")))
            << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("Private/Templates/absent.htm")))
            << message.toStdString();
        QString html;
        // After the exception no template is loaded, and generating fails quietly instead of
        // throwing again.
        EXPECT_FALSE(caption.Generator.GenerateLegend(html));
        EXPECT_TRUE(html.isEmpty());
    }
    {
        TCaption caption;
        caption.Folder.Write(QStringLiteral("case.htm"),
                             QStringLiteral("a {IncludeExternalFile=gone.htm} b"));
        const QString message =
            ErrorMessageOf([&] { caption.Generator.LoadTemplate(QStringLiteral("case.htm")); });
        EXPECT_TRUE(message.endsWith(QStringLiteral("Private/Templates/gone.htm")))
            << message.toStdString();
    }
    {
        // Without a check for files already being expanded, this include would expand itself
        // without end.
        TCaption caption;
        caption.Folder.Write(QStringLiteral("case.htm"),
                             QStringLiteral("a {IncludeExternalFile=case.htm} b"));
        EXPECT_EQ(
            ErrorMessageOf([&] { caption.Generator.LoadTemplate(QStringLiteral("case.htm")); }),
            QStringLiteral("The caption template case.htm includes itself through case.htm"));
    }
    {
        TCaption caption;
        // A name that climbs out of the template folder is reported in the same way as a missing
        // template.
        EXPECT_TRUE(ErrorMessageOf([&] {
                        caption.Generator.LoadTemplate(QStringLiteral("../Ini/Keywords.ini"));
                    }).startsWith(QStringLiteral("Missing citation template: ")));
    }
    {
        // A folder where the constants file belongs: it cannot be read.
        TCaption caption;
        QDir().mkpath(caption.Folder.Config.PrivateRoot() +
                      QString::fromLatin1(TemplateConstantsFileName));
        EXPECT_FALSE(caption.Load(QStringLiteral("x")));
        EXPECT_EQ(caption.Shown.shown.value(0),
                  QStringLiteral("Oh no! An error occurred while generating a caption: missing "
                                 "caption template file"));
    }
}

// Including middle.htm twice side by side is allowed, as only a file inside itself is an error.
// Each copy expands inner.htm in turn, giving <[v]> on both sides of the bar.
TEST(LegendGeneratorTest, IncludesAreExpandedRecursively)
{
    TCaption caption;
    // The included files must be written before Load, because includes are resolved while the
    // template is loaded.
    caption.Folder.Write(QStringLiteral("inner.htm"), QStringLiteral("[{TLegendGenerator.X}]"));
    caption.Folder.Write(QStringLiteral("middle.htm"),
                         QStringLiteral("<{IncludeExternalFile=inner.htm}>"));
    ASSERT_TRUE(caption.Load(
        QStringLiteral("{IncludeExternalFile=middle.htm}|{IncludeExternalFile=middle.htm}")));
    EXPECT_EQ(CaptionBody(caption.Generate({{"X", "v"}})), QStringLiteral("<[v]>|<[v]>"));
}

TEST(LegendGeneratorTest, StyleReachesThePageAfterARefresh)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(QStringLiteral("<style>{TLegendGenerator.Style}</style>")));
    EXPECT_TRUE(caption.Generate().startsWith(
        QStringLiteral("<style>body {font-family: 'Open Sans';font-size: 12px;")));
    // The change alone must not reach the page: the size stays at 12px until RefreshStyle hands
    // the style over, and then reads 13px.
    caption.Generator.StyleSheet().IncreaseFontSize();
    EXPECT_TRUE(caption.Generate().contains(QStringLiteral("font-size: 12px;")));
    caption.Generator.RefreshStyle();
    EXPECT_TRUE(caption.Generate().startsWith(
        QStringLiteral("<style>body {font-family: 'Open Sans';font-size: 13px;")));
}

// The first table is left out whatever the letter case of its tag, while the text on both sides
// and the disclaimer remain.
TEST(LegendGeneratorTest, TextOutputLeavesOutTheFirstTable)
{
    TCaption caption;
    ASSERT_TRUE(caption.Load(QStringLiteral(
        "<p>Before</p><TABLE><tr><td>cell</td></tr></TABLE><p>After {TLegendGenerator.X}</p>")));
    caption.Generator.AssignData(QStringLiteral("X"), QStringLiteral("<b>x</b>"));
    QStringList lines;
    caption.Generator.GenerateLegendAsText(lines);
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Before")));
    // The value was escaped for the HTML and must come back as the characters the user gave, not
    // as &lt;b&gt; and not as bold markup.
    EXPECT_TRUE(lines.contains(QStringLiteral("After <b>x</b>"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("cell")));
    EXPECT_TRUE(text.contains(QStringLiteral("Disclaimer:")));

    TCaption whole;
    ASSERT_TRUE(whole.Load(QStringLiteral("<p>One</p>\n<p>Two</p>")));
    // The list still holds the previous caption. "One" at index 0 shows that success replaces the
    // contents instead of appending, and that the line break between the paragraphs adds no blank
    // line.
    whole.Generator.GenerateLegendAsText(lines);
    EXPECT_EQ(lines.value(0), QStringLiteral("One"));
    EXPECT_EQ(lines.value(1), QStringLiteral("Two"));
}
