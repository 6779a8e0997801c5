/*
 * Exercises the four kinds of analysis setting (integer, float, string and pick list) through
 * their setters, their display and command-line texts, and their JSON form. The early tests work
 * on single settings and show which inputs are refused and what a refusal leaves behind. The later
 * ones save settings to JSON, load them back, compare them with stored reference files, and damage
 * one member at a time to pin down the exact error message. Most checks compare whole saved texts,
 * so a change to the order or spelling of JSON members shows up here.
 */
#include "datamodel/AnalysisSettings.h"

#include "datamodel/AnalysisOptionTexts.h"
#include "foundation/ErrorMessages.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

// Returns the message of an EVexaError, or a fixed text when nothing was thrown, so that one
// comparison covers both outcomes. An exception of another type is not caught and fails the test
// by itself.
QString ErrorOf(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const EVexaError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Empty lines at the end are dropped so that a final line break does not count as a record; empty
// lines in between are kept. EXPECT is used because the ASSERT macros cannot be used in a function
// that returns a value.
QStringList ReadLines(const QString &AFile)
{
    QFile file(QStringLiteral(VEXA_TEST_DATA_DIR "/analysis_settings/") + AFile);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFile.toStdString();
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

TPickListAnalysisSetting PickList(const QString &AName, const QString &AItems)
{
    // Indent level 1 is what later shows as three blanks before the display names of settings made
    // here.
    TPickListAnalysisSetting s(1);
    s.SetNameAndPickList(AName, AItems);
    return s;
}

} // namespace

TEST(AnalysisSetting, NumericValuesFromText)
{
    TIntegerAnalysisSetting threads;
    EXPECT_EQ(threads.GetDisplayValue(), "0");
    threads.SetMin(1);
    threads.SetMax(8);
    struct Case
    {
        const char *text;
        bool accepted;
        int value;
    };
    // The cases share one setting and depend on their order, since a refused text must leave the
    // value of the case before. After "8" the four bad texts keep 8, " 3 " is trimmed and gives 3,
    // "0" lies below the minimum and keeps 3, and "1" is accepted on the boundary.
    const Case cases[] = {{"8", true, 8}, {"9", false, 8},  {"1.5", false, 8}, {"abc", false, 8},
                          {"", false, 8}, {" 3 ", true, 3}, {"0", false, 3},   {"1", true, 1}};
    for (const Case &c : cases) {
        EXPECT_EQ(threads.SetValueFromString(c.text), c.accepted) << c.text;
        EXPECT_EQ(threads.GetValue(), c.value) << c.text;
    }
    // Only the display text changes when a setting does not apply; the value string still holds
    // the last accepted number.
    threads.SetIsApplicable(false);
    EXPECT_EQ(threads.GetDisplayValue(), "Not Applicable");
    EXPECT_EQ(threads.GetValueString(), "1");
    // A refused text leaves the applicability alone; an accepted one too.
    EXPECT_TRUE(threads.SetValueFromString("2"));
    EXPECT_FALSE(threads.GetIsApplicable());

    TFloatAnalysisSetting gamma;
    gamma.SetPrecision(3);
    gamma.SetValue(0.5);
    EXPECT_EQ(gamma.GetDisplayValue(), "0.500");
    gamma.SetMin(0.05);
    gamma.SetMax(999);
    gamma.SetIsApplicable(false);
    // Both texts must be refused without touching the applicability: 1000 is above the maximum of
    // 999, and a comma is not taken as a decimal sign.
    EXPECT_FALSE(gamma.SetValueFromString("1000"));
    EXPECT_FALSE(gamma.SetValueFromString("1,5"));
    EXPECT_FALSE(gamma.GetIsApplicable());
    // Unlike the integer setting above, a float setting becomes applicable again once a text is
    // accepted.
    EXPECT_TRUE(gamma.SetValueFromString("1.25"));
    EXPECT_TRUE(gamma.GetIsApplicable());
    EXPECT_EQ(gamma.GetDisplayValue(), "1.250");
}

TEST(AnalysisSetting, NotApplicableText)
{
    TIntegerAnalysisSetting i;
    TFloatAnalysisSetting f;
    TPickListAnalysisSetting p;
    p.SetNameAndPickList("Scope", "\"a\",\"b\"");
    // The three kinds all accept the text and become read-only, but only the two numeric ones turn
    // inapplicable. The pick list keeps both its applicability and its current item "a".
    for (TAnalysisSetting *s : std::initializer_list<TAnalysisSetting *>{&i, &f, &p}) {
        EXPECT_TRUE(s->SetValueFromString("Not Applicable"));
        EXPECT_TRUE(s->GetIsReadOnly());
    }
    EXPECT_FALSE(i.GetIsApplicable());
    EXPECT_FALSE(f.GetIsApplicable());
    EXPECT_TRUE(p.GetIsApplicable());
    EXPECT_EQ(p.GetValueString(), "a");

    TStringAnalysisSetting s;
    // For a string setting the same words are an ordinary value, so neither flag changes.
    EXPECT_TRUE(s.SetValueFromString("Not Applicable"));
    EXPECT_EQ(s.GetDisplayValue(), "Not Applicable");
    EXPECT_TRUE(s.GetIsApplicable());
    EXPECT_FALSE(s.GetIsReadOnly());
}

TEST(AnalysisSetting, PickListChoices)
{
    // A list with a single item leaves nothing to choose, so the setting is read-only from the
    // start.
    TPickListAnalysisSetting one = PickList("Substitutions Type", "\"Nucleotide\"");
    EXPECT_TRUE(one.GetIsReadOnly());
    EXPECT_EQ(one.GetDisplayValue(), "Nucleotide");

    // This is one of the known lists with a default of its own, so the setting starts on the
    // second item, index 1, and not on the first.
    TPickListAnalysisSetting gaps =
        PickList("Gaps/Missing Data Treatment",
                 QuotedPickListText(AnalysisPickList::CompPairwisePartialDel));
    EXPECT_FALSE(gaps.GetIsReadOnly());
    EXPECT_EQ(gaps.GetValueString(), "Pairwise deletion");
    EXPECT_EQ(gaps.GetItemIndex(), 1);
    EXPECT_EQ(gaps.GetPickListItems(),
              (QStringList{"Complete deletion", "Pairwise deletion", "Partial deletion"}));

    // A text that is not in the list is kept as the value, and index -1 tells that no item matches
    // it.
    gaps.SetValue("Use all sites");
    EXPECT_EQ(gaps.GetItemIndex(), -1);
    EXPECT_EQ(gaps.GetDisplayValue(), "Use all sites");
    // Items are found whatever their letter case; the item's own spelling is shown.
    gaps.SetValue("partial DELETION");
    EXPECT_EQ(gaps.GetItemIndex(), 2);
    EXPECT_EQ(gaps.GetDisplayValue(), "Partial deletion");
    gaps.SetItemIndex(0);
    EXPECT_EQ(gaps.GetValueString(), "Complete deletion");
    // Valid indexes for three items are 0 to 2. The refused call must leave the earlier choice,
    // index 0, in place.
    EXPECT_EQ(
        ErrorOf([&] { gaps.SetItemIndex(3); }),
        "3 is not an item of the pick list of Gaps/Missing Data Treatment (which has 3 items)");
    EXPECT_EQ(gaps.GetItemIndex(), 0);

    // A new list keeps a value that is still an item and otherwise falls back to the list's
    // default.
    gaps.SetPickListString(QuotedPickListText(AnalysisPickList::CompAllPartialDel));
    EXPECT_EQ(gaps.GetValueString(), "Complete deletion");
    // The added "Sites" makes the text differ from the known list, so its special default no
    // longer applies and the fallback is "Complete deletion" instead of "Use all sites".
    gaps.SetValue("Pairwise deletion");
    gaps.SetPickListString(QuotedPickListText(AnalysisPickList::CompAllPartialDel) + ",\"Sites\"");
    EXPECT_EQ(gaps.GetValueString(), "Complete deletion");

    // Blanks around items and runs of commas do not make items.
    TPickListAnalysisSetting loose = PickList("Loose", " a ,, b");
    EXPECT_EQ(loose.GetPickListItems(), (QStringList{"a", "b"}));
    EXPECT_TRUE(loose.SetValueFromString("b"));
    EXPECT_EQ(loose.GetItemIndex(), 1);
}

TEST(AnalysisSetting, DefaultsOfTheKnownLists)
{
    namespace L = AnalysisPickList;
    struct Case
    {
        QString list;
        const char *value;
    };
    const Case cases[] = {
        {QuotedPickListText(L::DistNuc), "Maximum Composite Likelihood"},
        {QuotedPickListText(L::DistAmino), "Poisson model"},
        {QuotedPickListText(L::MLNuc), "Tamura-Nei model"},
        {QuotedPickListText(L::DistSynNonsyn), "Nei-Gojobori method (Jukes-Cantor)"},
        {QuotedPickListText(L::DistFisherSelTestModel), "Nei-Gojobori method (Proportion)"},
        {QuotedPickListText(L::MLAmino), "Jones-Taylor-Thornton (JTT) model"},
        {QuotedPickListText(L::CompPairwisePartialDel), "Pairwise deletion"},
        {QuotedPickListText(L::CompAllPartialDel), "Use all sites"},
        {QuotedPickListText(L::MLTsTvNuc), "Kimura 2-parameter model"},
        {QuotedPickListText(L::ZTestMethods), "Nei-Gojobori method (Proportion)"},
        // The known lists are recognised only with their items exactly so.
        {"\"Complete deletion\", \"Pairwise deletion\", \"Partial deletion\"", "Complete deletion"},
        {"", ""},
    };
    // A new setting starts on the default of its list, so both getters must give the same text.
    // The spaced list has the same items as a known one, yet it yields "Complete deletion" where
    // the exact form yields "Pairwise deletion". An empty list yields an empty value.
    for (const Case &c : cases) {
        TPickListAnalysisSetting s = PickList("Model/Method", c.list);
        EXPECT_EQ(s.GetDefaultValue(), QString(c.value)) << c.list.toStdString();
        EXPECT_EQ(s.GetValueString(), QString(c.value)) << c.list.toStdString();
    }
}

TEST(AnalysisSetting, CommandFlagsOfTheChosenItem)
{
    // The flag lists run parallel to the items. Item 2, "Neighbor Joining", picks "-c" from the
    // short list and "-cluster2=neighborjoining" from the long one, which is then split at its "="
    // into flag and value. These take precedence over the general flags "-x" and "-cluster".
    TPickListAnalysisSetting cluster = PickList("Cluster Method", "UPGMA,UPGMB,Neighbor Joining");
    cluster.SetShortCmdFlag("-x");
    cluster.SetLongCmdFlag("-cluster");
    cluster.SetShortCmdFlagPickList("-a,-b,-c");
    cluster.SetLongCmdFlagPickList("-cluster1=upgma,-cluster1=upgmb,-cluster2=neighborjoining");
    cluster.SetItemIndex(2);
    EXPECT_EQ(cluster.GetShortCmdFlag(), "-c");
    EXPECT_EQ(cluster.GetLongCmdFlag(), "-cluster2");
    EXPECT_EQ(cluster.GetLongCmdFlagValue(), "neighborjoining");
    // With no item chosen the flag value is empty, but the long flag stays that of the item chosen
    // last and does not return to "-cluster".
    cluster.SetValue("not an item");
    EXPECT_EQ(cluster.GetLongCmdFlagValue(), "");
    EXPECT_EQ(cluster.GetLongCmdFlag(), "-cluster2");
    cluster.SetValue("UPGMA");
    // Not being applicable empties the flag value only; the flag itself still follows the chosen
    // item, "-cluster1" for UPGMA.
    cluster.SetIsApplicable(false);
    EXPECT_EQ(cluster.GetLongCmdFlagValue(), "");
    EXPECT_EQ(cluster.GetLongCmdFlag(), "-cluster1");
}

TEST(AnalysisSetting, NamesAndLines)
{
    TIntegerAnalysisSetting threads(0);
    threads.SetName("Threads");
    threads.SetValue(4);
    // For a width of 10 the equals sign follows 12 characters: the 7 of "Threads" and five blanks.
    // The option line has no padding at all.
    EXPECT_EQ(threads.GetFormattedLine(10), "Threads     = 4");
    EXPECT_EQ(threads.GetOptionLine(), "Threads=4");
    // The format works as in printf: the first %s takes the name, the second the value, and %%
    // gives a percent sign. A format with a single %s shows the name alone.
    EXPECT_EQ(threads.FormatWithValue("%-10s = %-4s|"), "Threads    = 4   |");
    EXPECT_EQ(threads.FormatWithValue("100%% %s"), "100% Threads");

    struct Case
    {
        int indent;
        const char *display;
    };
    // Each indent level puts three blanks before the display name.
    for (const Case &c : {Case{0, "Gamma"}, Case{1, "   Gamma"}, Case{2, "      Gamma"}}) {
        TFloatAnalysisSetting s(c.indent);
        s.SetName("Gamma Parameter");
        s.SetDisplayName("Gamma");
        EXPECT_EQ(s.GetDisplayName(), QString(c.display));
    }

    // The name fills an empty display name only.
    TStringAnalysisSetting file(2);
    file.SetName("User Tree File");
    file.SetName("Initial Tree File");
    EXPECT_EQ(file.GetDisplayName(), "      User Tree File");

    std::vector<std::unique_ptr<TAnalysisSetting>> list;
    EXPECT_EQ(GetLongestSettingNameLength(list), 0);
    // The list owns its settings through unique_ptr, so clones go in and the originals remain
    // usable.
    list.push_back(threads.Clone());
    list.push_back(file.Clone());
    // The length is that of the longest name, without indentation and not of the display name:
    // "Initial Tree File" has 17 characters, while the display name still says "User Tree File".
    EXPECT_EQ(GetLongestSettingNameLength(list), 17);
}

TEST(AnalysisSetting, AssignCopiesValuesButNotDisplayNamesAndCloneCopiesAll)
{
    TPickListAnalysisSetting source =
        PickList("Model/Method", QuotedPickListText(AnalysisPickList::MLNuc));
    source.SetDisplayName("Model");
    source.SetDescription("hint");
    source.SetValue("General Time Reversible model");
    TPickListAnalysisSetting target(2);
    target.SetDisplayName("Shown");
    // Assign also takes over the indent level: the target was made with level 2 but now shows the
    // three blanks of level 1, the level of the source. Its own display name stays, and the
    // description is not copied.
    target.Assign(source);
    EXPECT_EQ(target.GetName(), "Model/Method");
    EXPECT_EQ(target.GetDisplayName(), "   Shown");
    EXPECT_EQ(target.GetDisplayValue(), "General Time Reversible model");
    EXPECT_EQ(target.GetItemIndex(), 5);
    EXPECT_EQ(target.GetDescription(), "");

    // Clone works through the base class yet must keep the concrete kind. Comparing the saved
    // texts covers the members that have no check of their own here.
    const std::unique_ptr<TAnalysisSetting> clone = source.Clone();
    EXPECT_EQ(clone->GetSettingType(), stPicklist);
    EXPECT_EQ(clone->GetDisplayName(), "   Model");
    EXPECT_EQ(clone->GetDescription(), "hint");
    EXPECT_EQ(clone->SaveToJson().ToJson(), source.SaveToJson().ToJson());

    TIntegerAnalysisSetting reps;
    reps.SetName("No. of Bootstrap Replications");
    reps.SetMax(10000);
    reps.SetValue(500);
    TIntegerAnalysisSetting other;
    // Name and value are copied without the range, so the value becomes 500 although the maximum
    // of the target stays at 100.
    other.CopyNameAndValue(reps);
    EXPECT_EQ(other.GetValue(), 500);
    EXPECT_EQ(other.GetMax(), 100);
}

TEST(AnalysisSetting, JsonTextIsTheGoldenFormAndPythonReadsItTheSameWay)
{
    // Each line of settings.jsonl is one saved setting. Each line of members.txt describes one
    // member in four tab-separated fields: the index of the setting, the member name, its kind and
    // its value.
    const QStringList lines = ReadLines("settings.jsonl");
    const QStringList members = ReadLines("members.txt");
    ASSERT_EQ(lines.size(), 4);
    // The row runs on across all settings, so the members must come in exactly the stored order;
    // the last check of the test ensures that no stored row is left over.
    int row = 0;
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // Loading and saving again must give the stored line back character for character.
        std::unique_ptr<TAnalysisSetting> setting = CreateAnalysisSettingFromJson(lines[i]);
        const TOrderedJsonObject json = setting->SaveToJson();
        EXPECT_EQ(json.ToJson(), lines[i]);
        for (const auto &[name, value] : json.Members()) {
            ASSERT_LT(row, members.size());
            const QStringList expected = members[row++].split(QLatin1Char('\t'));
            ASSERT_EQ(expected.size(), 4);
            EXPECT_EQ(expected[0].toInt(), i);
            EXPECT_EQ(expected[1], name);
            if (value.isBool()) {
                EXPECT_EQ(expected[2], "bool");
                EXPECT_EQ(expected[3], value.toBool() ? "true" : "false");
            } else if (value.isDouble()) {
                EXPECT_EQ(expected[2], "number");
                EXPECT_DOUBLE_EQ(expected[3].toDouble(), value.toDouble()) << name.toStdString();
            } else {
                EXPECT_EQ(expected[2], "string");
                // The expected string is stored as a JSON literal with its quotes and escapes. It
                // is wrapped in an array because QJsonDocument parses only an array or an object
                // at the top level.
                const QJsonDocument text =
                    QJsonDocument::fromJson(("[" + expected[3] + "]").toUtf8());
                EXPECT_EQ(text.array().at(0).toString(), value.toString()) << name.toStdString();
            }
        }
    }
    EXPECT_EQ(row, members.size());
}

TEST(AnalysisSetting, EveryKindSurvivesSavingAndLoading)
{
    TIntegerAnalysisSetting i(1);
    i.SetName("Max No. of Trees to Retain");
    i.SetMax(10000);
    i.SetMin(1);
    i.SetIncrement(100);
    i.SetValue(250);
    TFloatAnalysisSetting f(2);
    f.SetName("Gamma Parameter");
    f.SetMin(0.05);
    f.SetMax(999);
    f.SetIncrement(0.1);
    f.SetPrecision(4);
    // The value has more digits than the precision of 4 displays, and the path below contains
    // quotes that JSON must escape, so both put the round trip under some strain.
    f.SetValue(0.123456789);
    f.SetReadOnlyAndApplicable(true, false);
    TStringAnalysisSetting s(1);
    s.SetNameAndValue("Initial Tree File", "/path/with \"quotes\"/tree.nwk");
    TPickListAnalysisSetting p =
        PickList("Rates among Sites", "\"Uniform Rates\",\"Gamma Distributed (G)\"");
    p.SetItemIndex(1);
    for (TAnalysisSetting *setting : std::initializer_list<TAnalysisSetting *>{&i, &f, &s, &p}) {
        const QString text = setting->SaveToJson().ToJson();
        const std::unique_ptr<TAnalysisSetting> loaded = CreateAnalysisSettingFromJson(text);
        EXPECT_EQ(loaded->GetSettingType(), setting->GetSettingType());
        // Equal saved texts alone could hide a member that is never written, so some getters are
        // compared as well.
        EXPECT_EQ(loaded->SaveToJson().ToJson(), text);
        EXPECT_EQ(loaded->GetDisplayValue(), setting->GetDisplayValue());
        EXPECT_EQ(loaded->GetIndentLevel(), setting->GetIndentLevel());
    }
}

TEST(AnalysisSetting, MalformedJsonIsRefusedWithItsMessage)
{
    TPickListAnalysisSetting pick =
        PickList("Rates among Sites", "\"Uniform Rates\",\"Gamma Distributed (G)\"");
    // The good text holds "Uniform Rates" with item index 0. The two helpers below parse it afresh
    // each time, so each damaged text differs from it in one member only.
    const QString good = pick.SaveToJson().ToJson();
    auto without = [&good](const char *AMember) {
        QJsonObject o = QJsonDocument::fromJson(good.toUtf8()).object();
        o.remove(QLatin1String(AMember));
        return QString::fromUtf8(QJsonDocument(o).toJson());
    };
    auto replaced = [&good](const char *AMember, const QJsonValue &AValue) {
        QJsonObject o = QJsonDocument::fromJson(good.toUtf8()).object();
        o.insert(QLatin1String(AMember), AValue);
        return QString::fromUtf8(QJsonDocument(o).toJson());
    };
    // Each text is tried in two ways, with a message for each: creating a new setting from it, and
    // loading it into an existing pick list.
    struct Case
    {
        QString json;
        const char *loaderMessage;
        const char *loadMessage;
    };
    // The two messages differ where parsing, the indent level or the setting type is at issue.
    // With the type changed to stString, creation goes ahead as a string setting and stops at the
    // absent stringValue, whereas the existing pick list refuses the type itself. An index of 1 is
    // within the list but is refused because the value is the text of item 0.
    const Case cases[] = {
        {"{\"FName\": ", "Failed to parse JSON file", "failed to parse JSON data"},
        {"[1, 2]", "Failed to parse JSON file", "failed to parse JSON data"},
        {without("FIndentLevel"), "failed to parse JSON settings", "missing indent level"},
        {without("FSettingType"), "failed to parse JSON settings", "missing setting type"},
        {without("FName"), "missing setting name", "missing setting name"},
        {replaced("FName", 3), "missing setting name", "missing setting name"},
        {without("FDisplayName"), "missing setting display name", "missing setting display name"},
        {without("FIsApplicable"), "missing FIsApplicable", "missing FIsApplicable"},
        {replaced("FIsReadOnly", "false"), "missing FIsReadOnly", "missing FIsReadOnly"},
        {without("FShortCmdFlag"), "missing short command flag", "missing short command flag"},
        {without("FLongCmdFlag"), "missing long command flag", "missing long command flag"},
        {without("FValue"), "missing FValue", "missing FValue"},
        {without("FItemIndex"), "missing item index", "missing item index"},
        {without("FPickListString"), "missing picklist string", "missing picklist string"},
        {without("FShortCmdFlagPickList"), "missing short cmd picklist string",
         "missing short cmd picklist string"},
        {without("FLongCmdFlagPickList"), "missing long cmd picklist string",
         "missing long cmd picklist string"},
        {replaced("FItemIndex", 5),
         "item index 5 of Rates among Sites is outside its pick list of 2 items",
         "item index 5 of Rates among Sites is outside its pick list of 2 items"},
        {replaced("FItemIndex", 1),
         "the value \"Uniform Rates\" of Rates among Sites is not item 1 of its pick list",
         "the value \"Uniform Rates\" of Rates among Sites is not item 1 of its pick list"},
        {replaced("FItemIndex", 0.5), "FItemIndex must be a whole number",
         "FItemIndex must be a whole number"},
        {replaced("FIndentLevel", 3), "indent level 3 is not 0, 1 or 2",
         "indent level 3 is not 0, 1 or 2"},
        {replaced("FSettingType", "stNone"), "unknown setting type \"stNone\"",
         "setting type stNone does not match a setting of type stPicklist"},
        {replaced("FSettingType", "stBoolean"), "unknown setting type \"stBoolean\"",
         "setting type stBoolean does not match a setting of type stPicklist"},
        {replaced("FSettingType", "stString"), "missing stringValue",
         "setting type stString does not match a setting of type stPicklist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json.toStdString());
        EXPECT_EQ(ErrorOf([&] { CreateAnalysisSettingFromJson(c.json); }),
                  QString(c.loaderMessage));
        // The target stands on its second item, so a load that changed it before failing would
        // show. The saved text before and after must be equal, which means that a refused load
        // changes nothing.
        TPickListAnalysisSetting target = PickList("Kept", "\"x\",\"y\"");
        target.SetItemIndex(1);
        const QString before = target.SaveToJson().ToJson();
        EXPECT_EQ(ErrorOf([&] { target.LoadFromJson(c.json); }), QString(c.loadMessage));
        EXPECT_EQ(target.SaveToJson().ToJson(), before);
    }
}

TEST(AnalysisSetting, NumbersOutsideTheirRangeAreRefused)
{
    TIntegerAnalysisSetting i;
    i.SetName("Threads");
    i.SetMin(1);
    i.SetMax(8);
    i.SetValue(2);
    // The saved text is edited directly, so that the bad numbers reach the setting by way of
    // loading and not through its setters.
    QJsonObject o = QJsonDocument::fromJson(i.SaveToJson().ToJson().toUtf8()).object();
    o.insert("FValue", 9);
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(o).toJson()));
              }),
              "the value 9 of Threads lies outside its range 1 to 8");
    o.insert("FValue", 2);
    // With a minimum of 9 above the maximum of 8, even the value 2 that was fine before falls
    // outside, and the message quotes the bounds as they were read.
    o.insert("FMin", 9);
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(o).toJson()));
              }),
              "the value 2 of Threads lies outside its range 9 to 8");
    // The minimum is put back so that the increment is the only thing wrong. A number given as a
    // string counts as absent and is not converted.
    o.insert("FMin", 1);
    o.insert("FIncrement", "1");
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(o).toJson()));
              }),
              "missing increment");

    TFloatAnalysisSetting f;
    f.SetName("Gamma Parameter");
    QJsonObject fo = QJsonDocument::fromJson(f.SaveToJson().ToJson().toUtf8()).object();
    fo.insert("FPrecision", 40);
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(fo).toJson()));
              }),
              "the precision 40 of Gamma Parameter is not from 0 to 15");
    fo.remove("FPrecision");
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(fo).toJson()));
              }),
              "missing precision value");
    // A valid precision is restored first, as it would otherwise be reported in place of the
    // value. The range here is the default one, 0 to 100, which 100.5 just exceeds.
    fo.insert("FPrecision", 2);
    fo.insert("FValue", 100.5);
    EXPECT_EQ(ErrorOf([&] {
                  CreateAnalysisSettingFromJson(QString::fromUtf8(QJsonDocument(fo).toJson()));
              }),
              "the value 100.5 of Gamma Parameter lies outside its range 0 to 100");
}
