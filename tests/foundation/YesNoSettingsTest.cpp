/*
 * Checks a store of yes/no settings kept in a two-section text file, the menu that shows its
 * items, and a file of usage counts. Load turns the [checked] section into items and the
 * [settings] section into answers; Set, ItemClicked and Save change them and write them back, and
 * a second object loaded from the same path shows what really reached the disk. The usage counter
 * touches its file only when it was created as allowed, and its counts are in the file as soon as
 * a call returns.
 */
#include "foundation/YesNoSettings.h"

#include "FoundationTestHelpers.h"
#include "foundation/ErrorMessages.h"
#include "foundation/TextFileIO.h"
#include "foundation/UsageStatistics.h"
#include "foundation/ui/YesNoSettingsMenu.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString ExitText = "Main Form: Don't ask for confirmation that I want to exit.";

// The default file as the bundle ships it: 0 is false and -1 is true.
const QByteArray DefaultFile = "[settings]\n"
                               "Main Form: Don't ask for confirmation that I want to exit.=0\n"
                               "Main Form: Remember to reuse currently active data.=0\n"
                               "Global: Allow VEXA to collect anonymous usage data.=-1\n"
                               "\n[checked]\n"
                               "Main Form: Don't ask for confirmation that I want to exit.=0\n"
                               "Main Form: Remember to reuse currently active data.=-1\n"
                               "Global: Allow VEXA to collect anonymous usage data.=-1\n";

} // namespace

TEST(YesNoSettings, CheckedValuesReadAsBooleans)
{
    // A number is true unless it is 0, so 2 and -1 both count. Of the words only "true" does, with
    // blanks around it allowed; "yes" and the empty text are false.
    const std::vector<std::pair<const char *, bool>> cases = {
        {"True", true}, {"true", true}, {"FALSE", false}, {"-1", true},    {"0", false},
        {"2", true},    {"", false},    {"yes", false},   {" True ", true}};
    for (const auto &[text, value] : cases)
        EXPECT_EQ(TYesNoSettings::CheckedValueToBool(text), value) << text;
}

TEST(YesNoSettings, LoadsTheCheckedSectionAsItemsInFileOrder)
{
    QTemporaryDir dir;
    TYesNoSettings settings;
    // The [checked] section holds 0, -1, -1, yet only the second item loads as ticked: the usage
    // item stays off until the user ticks it.
    settings.Load(WriteTestFile(dir, "Settings.ini", DefaultFile));
    ASSERT_EQ(settings.Count(), 3);
    EXPECT_EQ(settings.Item(0).Caption, ExitText);
    EXPECT_FALSE(settings.Item(0).Checked);
    EXPECT_TRUE(settings.Item(1).Checked);
    EXPECT_FALSE(settings.Item(2).Checked) << "a default file is not the user's consent";
    EXPECT_FALSE(settings.UsageDataCollectionAllowed());

    TYesNoSettings oneSection;
    oneSection.Load(WriteTestFile(dir, "half.ini", "[checked]\nk=True\n"));
    EXPECT_EQ(oneSection.Count(), 0) << "both sections are needed";
}

TEST(YesNoSettings, AnswersAndCheckedStatesRoundTrip)
{
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, "Settings.ini", DefaultFile);
    {
        TYesNoSettings settings;
        settings.Load(path);
        bool checked = true;
        // Get must leave both outputs alone for an unknown name, so they start with values that a
        // reset would change.
        QString value = "untouched";
        EXPECT_FALSE(settings.Get("No such setting", checked, value));
        EXPECT_TRUE(checked);
        EXPECT_EQ(value, "untouched");

        // A name not in the file is appended as a new item, so the count goes from 3 to 4.
        settings.Set("Always close Text Editor without warning.", true, "True");
        EXPECT_EQ(settings.Count(), 4);
        EXPECT_TRUE(settings.Get("Always close Text Editor without warning.", checked, value));
        EXPECT_TRUE(checked);
        EXPECT_EQ(value, "True");

        value = "kept when missing";
        // The two sections treat this name differently: [checked] gets "New one=False", without
        // the &, while [settings] gets "&New one=x".
        settings.Set("&New one", false, "x");
        EXPECT_TRUE(settings.Get(ExitText, checked, value));
        EXPECT_EQ(value, "0");
        settings.Save();
    }
    // A new object, so what it answers can only come from the file.
    TYesNoSettings again;
    again.Load(path);
    bool checked = false;
    QString value;
    ASSERT_TRUE(again.Get("Always close Text Editor without warning.", checked, value));
    EXPECT_TRUE(checked);
    EXPECT_EQ(value, "True");
    ASSERT_TRUE(again.Get("New one", checked, value))
        << "the first & is dropped from the written caption";
    EXPECT_FALSE(checked);
    EXPECT_TRUE(ReadTextFileLines(path).contains("New one=False"));
    EXPECT_TRUE(ReadTextFileLines(path).contains("&New one=x")) << "answers keep the name as given";
}

TEST(YesNoSettings, UsageDataIsCollectedOnlyAfterTheUserTicksIt)
{
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir, "Settings.ini", DefaultFile);
    TYesNoSettings settings;
    settings.Load(path);
    const int usage = settings.IndexOf(TYesNoSettings::UsageDataText);
    ASSERT_GE(usage, 0) << "the key matches whatever the letter case of the program name";
    EXPECT_FALSE(settings.UsageDataCollectionAllowed());
    settings.ItemClicked(usage, true);
    EXPECT_TRUE(settings.UsageDataCollectionAllowed());
    settings.Save();
    TYesNoSettings reloaded;
    reloaded.Load(path);
    EXPECT_TRUE(reloaded.UsageDataCollectionAllowed());
    // The index found in the first object still fits here, because items keep their file order
    // through Save and Load.
    reloaded.ItemClicked(usage, false);
    reloaded.Save();
    TYesNoSettings off;
    off.Load(path);
    EXPECT_FALSE(off.UsageDataCollectionAllowed());
}

TEST(YesNoSettings, PrototyperNoticeIsFalseWhenMissingAndEnablesItsItem)
{
    TYesNoSettings settings;
    QTemporaryDir dir;
    settings.Load(WriteTestFile(dir, "Settings.ini", DefaultFile));
    // The default file has no line for this notice, so the answer is false until Set adds one.
    EXPECT_FALSE(settings.IsPrototyperNoticeSuppressed());
    settings.Set(TYesNoSettings::PrototyperNoticeText, true, "True");
    EXPECT_TRUE(settings.IsPrototyperNoticeSuppressed());
}

TEST(YesNoSettings, UnreadableOrUnwritableFilesAreReportedAndLeftAlone)
{
    QTemporaryDir dir;
    // The literal is split after \x7f because the E that follows is a hex digit and would be read
    // as part of the escape. The length is given because the zero bytes would otherwise cut the
    // data short.
    const QByteArray binary("\x7f"
                            "ELF\0\0\x01",
                            7);
    const QString path = WriteTestFile(dir, "Settings.ini", binary);
    RecordingMessageSink sink;
    TYesNoSettings settings;
    settings.Load(path);
    EXPECT_EQ(settings.Count(), 0);
    ASSERT_EQ(sink.shown.size(), 1);
    EXPECT_TRUE(sink.shown[0].contains("Settings.ini"));
    // After the failed load, changes stay in memory: neither Set nor Save touches the file or adds
    // a second message.
    settings.Set(ExitText, true, "True");
    settings.Save();
    bool checked = false;
    QString value;
    EXPECT_TRUE(settings.Get(ExitText, checked, value));
    EXPECT_EQ(value, "True") << "kept in memory";
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), binary) << "a file that could not be read is never overwritten";
    EXPECT_EQ(sink.shown.size(), 1);

    TYesNoSettings nowhere;
    // The parent folders do not exist, so no write can succeed. The sink already holds one
    // message, and two Set calls bring it to 2, not 3.
    nowhere.Load(dir.filePath("missing/folder/Settings.ini"));
    nowhere.Set(ExitText, true, "True");
    nowhere.Set(ExitText, false, "False");
    EXPECT_EQ(sink.shown.size(), 2) << "a failing write is reported once";
    EXPECT_TRUE(nowhere.Get(ExitText, checked, value));
    EXPECT_FALSE(checked);
}

TEST(YesNoSettingsMenu, ShowsTheItemsAndHandsTicksBack)
{
    QTemporaryDir dir;
    TYesNoSettings settings;
    settings.Load(WriteTestFile(dir, "Settings.ini", DefaultFile));
    QMenu menu;
    // Declared after the settings and the menu, so it is destroyed before the two objects it was
    // given.
    TYesNoSettingsMenu binder(settings, &menu);
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions()[1]->text(), "Main Form: Remember to reuse currently active data.");
    EXPECT_TRUE(menu.actions()[1]->isChecked());
    // The menu has to follow later changes: the new setting appears as a fourth action although
    // the test does not rebuild anything.
    settings.Set("Always close Text Editor without warning.", true, "True");
    ASSERT_EQ(menu.actions().size(), 4);
    EXPECT_TRUE(menu.actions()[3]->isChecked());
    // trigger() flips a checkable action as a click does, so item 0 goes from unticked to ticked.
    menu.actions()[0]->trigger();
    EXPECT_TRUE(settings.Item(0).Checked);
}

// ---------------------------------------------------------------------------

namespace {

// The folder ends in a slash because the file name follows it directly. The blank in "VEXA X"
// becomes an underscore both in the file name and in the __version line.
TUsageIdentity TestIdentity(const QTemporaryDir &dir)
{
    return {"VEXA X", ".0.4", "10180807-x86_64", "{00000000-1111-2222-3333-444444444444}",
            dir.path() + "/"};
}

} // namespace

TEST(UsageStatistics, OptionLinesBecomeKeys)
{
    // Both = and a run of two or more hyphens part the name from the value, while a single hyphen
    // stays, as in -maxiters and Neighbor-joining. Values that look like file paths give no key,
    // which keeps folder names out of the statistics; the slash in "Gaps/Missing" does not count
    // as a path.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"Gaps/Missing Data Treatment=Complete deletion",
         "Gaps/Missing_Data_Treatment;;Complete_deletion"},
        {"  Method = Neighbor-joining  ", "Method;;Neighbor-joining"},
        {"a=b=c", "a;;b;;c"},
        {"Test of Phylogeny=", "Test_of_Phylogeny;;"},
        {"=value", "value"},
        {"-maxiters --16", "-maxiters;;16"},
        {"gap open ----- 3", "gap_open;;3"},
        {"no separator at all", ""},
        {"Tree File=C:\\Users\\me\\tree.nwk", ""},
        {"Tree File=/home/me/tree.nwk", ""},
        {"Output=~/results", ""},
    };
    for (const auto &[line, key] : cases)
        EXPECT_EQ(TUsageStatistics::OptionLineToKey(line), key) << line;
    EXPECT_TRUE(TUsageStatistics::IsExcludedKey("Substitution_Model;;"));
    EXPECT_TRUE(TUsageStatistics::IsExcludedKey("tree_to_use;;x"));
    EXPECT_FALSE(TUsageStatistics::IsExcludedKey("Model/Method;;x"));
}

TEST(UsageStatistics, NothingIsCountedOrWrittenUnlessAllowed)
{
    QTemporaryDir dir;
    TUsageStatistics off(TestIdentity(dir), false);
    off.AddAnalysisOptions({"Method=NJ"});
    off.IncrementCount("clustalWAlign", "dna");
    // Even the header lines that an allowed object writes when it is created must be absent.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(UsageStatistics, CountsStartAtOneAndGrowSorted)
{
    QTemporaryDir dir;
    // Three of these lines are counted. "Substitution Model=====" gives an excluded key and the
    // last line has no pair; a run of = acts as one separator, so the first becomes "Analysis;;".
    const QStringList options = {
        "Analysis==========", "Substitution Model=====", "Model/Method=p-distance",
        "Gaps/Missing Data Treatment=Complete deletion", "heading without pair"};
    QString file;
    {
        TUsageStatistics stats(TestIdentity(dir), true);
        file = stats.FileName();
        EXPECT_EQ(file, dir.path() + "/VEXA_X.0.4_10180807-x86_64_UsageStatistics.txt");
        EXPECT_EQ(
            ReadTextFileLines(file),
            QStringList({"__build=10180807-x86_64", "__id={00000000-1111-2222-3333-444444444444}",
                         "__version=VEXA_X.0.4"}));
        stats.AddAnalysisOptions(options);
    }
    TUsageStatistics again(TestIdentity(dir), true);
    again.AddAnalysisOptions(options);
    again.IncrementCount(" clustalWAlign ", "coding Dna");
    // Sorting ignores letter case, which puts clustalWAlign between Analysis and Gaps. The options
    // stand at 2 because the second object goes on from the counts in the file.
    EXPECT_EQ(ReadTextFileLines(file),
              QStringList({"__build=10180807-x86_64", "__id={00000000-1111-2222-3333-444444444444}",
                           "__version=VEXA_X.0.4", "Analysis;;=2", "clustalWAlign;;coding_Dna=1",
                           "Gaps/Missing_Data_Treatment;;Complete_deletion=2",
                           "Model/Method;;p-distance=2"}));
}

TEST(UsageStatistics, ADamagedCountStartsAgainAndAnUnreadableFileIsLeftAlone)
{
    QTemporaryDir dir;
    RecordingMessageSink sink;
    TUsageStatistics stats(TestIdentity(dir), true);
    // Replaces the header the constructor wrote. "lots" is no number, so that count restarts at 1,
    // while 4 goes on to 5.
    WriteTextFileLines(stats.FileName(), {"Method;;NJ=lots", "Other;;x=4"});
    stats.AddAnalysisOptions({"Method=NJ", "Other=x"});
    EXPECT_EQ(ReadTextFileLines(stats.FileName()), QStringList({"Method;;NJ=1", "Other;;x=5"}));

    // The length is given because the data start with a zero byte, which would otherwise end them
    // at once.
    const QByteArray binary("\0\x01\x02", 3);
    QFile f(stats.FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(binary);
    f.close();
    stats.IncrementCount("clustalWAlign", "dna");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), binary);
    EXPECT_LE(sink.shown.size(), 1);
}
