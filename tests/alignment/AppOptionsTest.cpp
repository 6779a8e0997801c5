/*
 * Loads sets of aligner options from JSON into a model, a grid window and a manager, and checks
 * what comes out: flags for the aligner's command line and lines of an analysis options file. The
 * sets are the shipped resource files, or small ones written to a temporary folder where a test
 * needs a chosen mix of settings or a broken file. Hooks set before the call stand in for modal
 * windows, save dialogs and overwrite questions; they play the user and record what was shown. The
 * manager tests open a scoped config folder first, because a saved set in the private folder takes
 * the place of the shipped one.
 */
#include "alignment/ui/AppOptions.h"
#include "alignment/MuscleLink.h"
#include "alignment/ui/ApplinkOptionsManager.h"

#include "../foundation/ScopedConfigFolder.h"
#include "TestFiles.h"

#include "datamodel/AnalysisSettings.h"
#include "datamodel/ProcessPack.h"
#include "foundation/PrivateFolder.h"
#include "foundation/ProcessTypes.h"
#include "launch/AnalysisOptionsFile.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The path starts from the test data folder fixed at build time and climbs to the resources, so
// the tests read the real option files and fail if a default there changes.
QString ShippedOptionFile(const char *AName)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/../../resources/Private/json/%1.json").arg(AName);
}

// Builds one integer setting with the range 0 to 100. The name is used three times:
// SettingJson("a", 1) gives the name and display name "a", the flag "-a" and the value 1.
// QString::arg fills the lowest marker left, so the value goes to %2 although that stands last in
// the text, and the last call fills %3 with read-only and %4 with applicable, the reverse of the
// parameter order.
QString SettingJson(const char *AName, int AValue, bool AApplicable = true, bool AReadOnly = false)
{
    return QStringLiteral(
               "{\"FName\":\"%1\",\"FDisplayName\":\"%1\",\"FSettingType\":\"stInteger\","
               "\"FIsReadOnly\":%3,\"FIsApplicable\":%4,\"FIndentLevel\":1,\"FShortCmdFlag\":\"\","
               "\"FLongCmdFlag\":\"-%1\",\"FIncrement\":1,\"FMax\":100,\"FMin\":0,\"FValue\":%2}")
        .arg(AName)
        .arg(AValue)
        .arg(AReadOnly ? "true" : "false", AApplicable ? "true" : "false");
}

// The order of the two calls matters: the options file is expected to list ppAlign before
// ppMuscle.
TProcessPack MusclePack()
{
    TProcessPack pack;
    pack.AddProcessType(ppAlign);
    pack.AddProcessType(ppMuscle);
    return pack;
}

} // namespace

TEST(AppOptions, TheShippedMuscleDnaDefaultsBecomeTheseCommandLines)
{
    TAppOptionsModel model;
    QString failure;
    ASSERT_TRUE(model.LoadSettingsFromJson(ShippedOptionFile("muscle_dna"), snNucleotide, failure))
        << failure.toStdString();
    QStringList lines;
    model.GetCommandLineSettings(lines);
    // Comparing whole lists also fixes the order of the flags, the two decimals of the gap
    // penalties and the absence of further flags.
    EXPECT_EQ(lines,
              (QStringList{"-gapopen=-400.00", "-gapextend=0.00", "-maxmb=2048", "-maxiters=16",
                           "-cluster1=upgma", "-cluster2=upgma", "-diaglength=24"}));
}

TEST(AppOptions, TheRealAlignerAcceptsTheDefaultsOfEverySet)
{
    // This test starts the external program, so a machine without it skips the test rather than
    // failing.
    if (FindMuscleProgram().isEmpty())
        GTEST_SKIP() << "muscle3 is not installed";
    // IsDNA describes the sequences handed to the aligner, not the option set, which is why the
    // codon set has it false and comes with protein input.
    const struct
    {
        const char *File;
        TSnTokenCode Type;
        bool IsDNA;
        const char *Input;
    } cases[] = {
        {"muscle_dna", snNucleotide, true,
         ">TX0\r\nACGTACGTTTGACCA\r\n>TX1\r\nACGTTCGTTGACCA\r\n>TX2\r\nAGGTACGATTGACA\r\n"},
        {"muscle_amino", snProtein, false,
         ">TX0\r\nMKVLAAGIVGLLLA\r\n>TX1\r\nMKVLAGIVGLLA\r\n>TX2\r\nMRVLAAGIVGMLLA\r\n"},
        // A codon run aligns the translation; the genetic code never reaches the aligner.
        {"muscle_codons", snCodingDna, false, ">TX0\r\nMKVLAAGIVGLLLA\r\n>TX1\r\nMKVLAGIVGLLA\r\n"},
    };
    for (const auto &c : cases) {
        TAppOptionsModel model;
        QString failure;
        ASSERT_TRUE(model.LoadSettingsFromJson(ShippedOptionFile(c.File), c.Type, failure))
            << c.File;
        TMuscleLink link;
        model.GetCommandLineSettings(link.Options);
        // The codon set also yields a genetic code line, which is not a flag of the aligner and
        // has to go before the run. For the other two sets the filter finds nothing to remove.
        link.Options.removeIf([](const QString &L) { return L.startsWith("Genetic Code Table="); });
        link.IsDNA = c.IsDNA;
        // The link names its own input file, and the sequences must be in it before Align() runs.
        WriteFileBytes(link.InputFile, c.Input);
        link.Align();
        // Messages, result code and exit code are checked separately, so a complaint from the
        // aligner fails the test even when the exit code is 0.
        EXPECT_TRUE(link.Messages.isEmpty())
            << c.File << ": " << link.Messages.join('\n').toStdString();
        EXPECT_EQ(link.ResultCode, 0) << c.File;
        EXPECT_EQ(link.ExitCode, 0) << c.File;
    }
}

TEST(AppOptions, LoadFailuresKeepWhatWasReadBefore)
{
    QTemporaryDir dir;
    // Loaded is the number of settings left in the model after the call, also when it fails. In
    // "fourth" the count promises 5, settings 0 to 2 are read and number 3 is a bare 7, so loading
    // stops with 3 kept. In "counttext" the count is the string "2", which is not taken as a
    // number. A null Failure leaves the wording of the message open.
    const struct
    {
        const char *Name;
        QString Text; // a null text: no file at all
        bool Ok;
        int Loaded;
        const char *Failure;
    } cases[] = {
        {"count0", "{\"Count\":0}", true, 0, ""},
        {"two",
         "{\"MUSCLE Settings\":\"DNA\",\"Count\":2,\"FSettings-0\":" + SettingJson("a", 1) +
             ",\"FSettings-1\":" + SettingJson("b", 2) + "}",
         true, 2, ""},
        {"counttext", "{\"Count\":\"2\"}", false, 0, "failed to parse JSON settings"},
        {"fourth",
         "{\"Count\":5,\"FSettings-0\":" + SettingJson("a", 1) +
             ",\"FSettings-1\":" + SettingJson("b", 2) + ",\"FSettings-2\":" + SettingJson("c", 3) +
             ",\"FSettings-3\":7}",
         false, 3, "failed to parse JSON settings"},
        {"notjson", "{\"Count\":", false, 0, "Failed to parse JSON file"},
        {"array", "[1,2]", false, 0, "Failed to parse JSON file"},
        {"badsetting", "{\"Count\":1,\"FSettings-0\":{\"FSettingType\":\"stNoSuchKind\"}}", false,
         0, nullptr},
        {"missing", QString(), false, 0, "Missing JSON file: "},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.Name) + ".json");
        // The test is for null, not empty: the "missing" row writes nothing, so its load meets a
        // path with no file.
        if (!c.Text.isNull())
            WriteFileBytes(path, c.Text.toUtf8());
        TAppOptions window;
        QStringList shown;
        // The hook takes the place of the message box, which would otherwise wait for a user.
        window.ShowFailure = [&shown](const QString &AMessage) { shown << AMessage; };
        EXPECT_EQ(window.LoadSettingsFromJson(path, snNucleotide), c.Ok) << c.Name;
        EXPECT_EQ(int(window.Model.Settings.size()), c.Loaded) << c.Name;
        // The grid must have a row for each setting kept, so the window and its model agree after
        // a failed load as well.
        EXPECT_EQ(window.OptionsGrid->rowCount(), c.Loaded) << c.Name;
        if (c.Ok) {
            EXPECT_TRUE(shown.isEmpty()) << c.Name;
        } else {
            // The size is asserted because the lines below index the list; it also shows that one
            // failure gives one message.
            ASSERT_EQ(shown.size(), 1) << c.Name;
            EXPECT_TRUE(shown[0].startsWith(
                "Oh no! Loading settings from JSON failed with the following message: "))
                << c.Name;
            if (c.Failure) {
                EXPECT_TRUE(shown[0].contains(c.Failure))
                    << c.Name << ": " << shown[0].toStdString();
            }
        }
    }
}

TEST(AppOptions, OptionLinesReadBackThroughTheAnalysisOptionsReader)
{
    // The file format has no data type for coding sequences: both coding types are written as
    // snNucleotide with containsCodingNuc set to True. Plain nucleotides write False, and protein
    // leaves the line out.
    const struct
    {
        const char *File;
        TSnTokenCode Type;
        const char *DataType;
        const char *Coding; // nullptr: no such line
        bool CodeTable;
    } cases[] = {
        {"muscle_dna", snNucleotide, "snNucleotide", "False", false},
        {"muscle_amino", snProtein, "snProtein", nullptr, false},
        {"muscle_codons", snCodingDna, "snNucleotide", "True", true},
        {"clustal_codons", snCoding, "snNucleotide", "True", true},
    };
    ScopedConfigFolder folders;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        TAppOptionsModel model;
        QString failure;
        ASSERT_TRUE(model.LoadSettingsFromJson(ShippedOptionFile(c.File), c.Type, failure));
        QStringList lines;
        model.GetOptionLines(lines, MusclePack());
        const TAnalysisOptionsFile read = TAnalysisOptionsFile::Parse(lines);
        EXPECT_EQ(TAnalysisOptionsFile::ValueOf(read.DataSettings, "datatype"), c.DataType);
        EXPECT_EQ(TAnalysisOptionsFile::ValueOf(read.DataSettings, "containsCodingNuc"),
                  c.Coding ? QString(c.Coding) : QString());
        EXPECT_EQ(TAnalysisOptionsFile::ValueOf(read.DataSettings, "missingBaseSymbol"), "?");
        EXPECT_EQ(TAnalysisOptionsFile::ValueOf(read.DataSettings, "gapSymbol"), "-");
        EXPECT_EQ(read.ProcessTypes, (std::vector<TProcessType>{ppAlign, ppMuscle}));
        // A coding set gets one more entry than the model has settings, the code table appended
        // after them. That is why the loop below can pair file entries and settings by index.
        ASSERT_EQ(read.AnalysisSettings.size(), model.Settings.size() + (c.CodeTable ? 1 : 0));
        for (std::size_t i = 0; i < model.Settings.size(); ++i) {
            // The reader must give back name and display value without the padding the writer
            // adds.
            EXPECT_EQ(read.AnalysisSettings[i].first, model.Settings[i]->GetName());
            EXPECT_EQ(read.AnalysisSettings[i].second, model.Settings[i]->GetDisplayValue());
        }
        if (c.CodeTable) {
            EXPECT_EQ(read.AnalysisSettings.back().first, "GeneticCodeTable");
            // The standard code, in TCAG order.
            EXPECT_EQ(read.AnalysisSettings.back().second,
                      "FFLLSSSSYY**CC*WLLLLPPPPHHQQRRRRIIIMTTTTNNKKSSRRVVVVAAAADDEEGGGG");
        }
        // Every body line pads its value to the longest name.
        const int w = GetLongestSettingNameLength(model.Settings);
        for (qsizetype i = lines.indexOf("[ AnalysisSettings ]") + 1; i < lines.size(); ++i)
            EXPECT_GE(lines[i].size(), 2 * w + 3) << lines[i].toStdString();
    }
}

TEST(AppOptions, ANonApplicableGeneticCodeAndAnEmptySetWriteTheirOwnLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("code.json");
    // One picklist setting named "Genetic Code" that has a value but is not applicable, to show
    // that the flag wins over the value.
    WriteFileBytes(
        path, "{\"Count\":1,\"FSettings-0\":{\"FName\":\"Genetic Code\",\"FDisplayName\":\"Genetic "
              "Code\","
              "\"FSettingType\":\"stPicklist\",\"FIsReadOnly\":false,\"FIsApplicable\":false,"
              "\"FIndentLevel\":1,\"FShortCmdFlag\":\"\",\"FLongCmdFlag\":\"Genetic Code Table\","
              "\"FPickListString\":\"Standard,Yeast Mitochondrial\",\"FItemIndex\":0,"
              "\"FShortCmdFlagPickList\":\"\",\"FLongCmdFlagPickList\":\"\","
              "\"FValue\":\"Standard\"}}");
    TAppOptionsModel model;
    QString failure;
    ASSERT_TRUE(model.LoadSettingsFromJson(path, snCoding, failure)) << failure.toStdString();
    QStringList lines;
    model.GetOptionLines(lines, MusclePack());
    // The entry is still written, with this text in place of the 64 letters of the table.
    EXPECT_EQ(TAnalysisOptionsFile::ValueOf(TAnalysisOptionsFile::Parse(lines).AnalysisSettings,
                                            "GeneticCodeTable"),
              "Not Applicable");
    QStringList commandLine;
    model.GetCommandLineSettings(commandLine);
    // The options file mentions a setting that does not apply, but the command line leaves it out.
    EXPECT_TRUE(commandLine.isEmpty());

    // The model and the list of lines are used again on purpose: the second load must drop the old
    // setting, and the second call must not leave the earlier entry in the list.
    WriteFileBytes(path, "{\"Count\":0}");
    ASSERT_TRUE(model.LoadSettingsFromJson(path, snProtein, failure));
    model.GetOptionLines(lines, MusclePack());
    // An empty set still gets its section header, as the last line, so the reader finds a section
    // with nothing in it.
    EXPECT_EQ(lines.last(), "[ AnalysisSettings ]");
    EXPECT_TRUE(TAnalysisOptionsFile::Parse(lines).AnalysisSettings.empty());
}

TEST(AppOptions, OnlyEditableNonStringSettingsGetAnEditor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("editors.json");
    // Row 0 is read-only, row 1 not applicable, row 2 a string and row 3 a plain integer.
    WriteFileBytes(
        path,
        ("{\"Count\":4,\"FSettings-0\":" + SettingJson("readonly", 1, true, true) +
         ",\"FSettings-1\":" + SettingJson("notapplicable", 2, false) +
         ",\"FSettings-2\":{\"FName\":\"s\",\"FDisplayName\":\"s\",\"FSettingType\":\"stString\","
         "\"FIsReadOnly\":false,\"FIsApplicable\":true,\"FIndentLevel\":1,\"FShortCmdFlag\":\"\","
         "\"FLongCmdFlag\":\"-s\",\"FStringValue\":\"text\"},\"FSettings-3\":" +
         SettingJson("plain", 3) + "}")
            .toUtf8());
    TAppOptions window;
    ASSERT_TRUE(window.LoadSettingsFromJson(path, snNucleotide));
    // Being not applicable does not prevent editing, so row 1 gets an editor; being read-only or a
    // string does.
    const struct
    {
        int Row;
        bool Editor;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    // Going through the delegate directly tests the editing steps in turn, create, fill and write
    // back, without mouse or keyboard events.
    QAbstractItemDelegate *delegate = window.OptionsGrid->itemDelegate();
    QWidget parent;
    for (const auto &c : cases) {
        const QModelIndex index = window.OptionsGrid->model()->index(c.Row, 1);
        QWidget *editor = delegate->createEditor(&parent, QStyleOptionViewItem(), index);
        EXPECT_EQ(editor != nullptr, c.Editor) << c.Row;
        // The cast gives null for a null editor, so the body runs for rows 1 and 3, whose values
        // start as 2 and 3.
        if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
            delegate->setEditorData(spin, index);
            EXPECT_EQ(spin->value(), c.Row == 1 ? 2 : 3);
            spin->setValue(42);
            delegate->setModelData(spin, window.OptionsGrid->model(), index);
            // Writing back has to reach both the setting and the cell text; if one were missed,
            // the grid would show a value other than the one used.
            EXPECT_EQ(window.Model.Settings[c.Row]->GetValueString(), "42") << c.Row;
            EXPECT_EQ(window.OptionsGrid->item(c.Row, 1)->text(),
                      window.Model.Settings[c.Row]->GetDisplayValue());
        }
        // Deleting null does nothing, so the rows without an editor need no check.
        delete editor;
    }
    // The names of the editable column-0 cells are never edited.
    EXPECT_EQ(delegate->createEditor(&parent, QStyleOptionViewItem(),
                                     window.OptionsGrid->model()->index(3, 0)),
              nullptr);
}

TEST(ApplinkOptionsManager, ASavedSetIsPreferredAndRestoreDefaultsLeavesItAlone)
{
    ScopedConfigFolder folders;
    const QString saved = GetPrivateFile("Private/json/muscle_dna_saved.json", false);
    // The saved set is the shipped one with a single value changed from 16 to 3, so -maxiters
    // tells which of the two was loaded.
    QByteArray savedBytes = ReadFileBytes(ShippedOptionFile("muscle_dna"));
    savedBytes.replace("\"FValue\": 16", "\"FValue\": 3");
    // The replacement depends on the exact spacing and value in the shipped file. If those change,
    // it does nothing, and this assertion stops the test before it compares two equal sets.
    ASSERT_TRUE(savedBytes.contains("\"FValue\": 3"));
    WriteFileBytes(saved, savedBytes);

    TApplinkOptionsManager manager;
    QList<QStringList> seen; // command lines of each showing
    // The answers are used up one per showing. Restore Defaults does not end the dialogue: the
    // manager shows the window again, so the first call needs two answers.
    QList<int> answers = {TAppOptions::ResultRestoreDefaults, TAppOptions::ResultOk};
    manager.ShowModal = [&](TAppOptions &AWindow) {
        QStringList lines;
        AWindow.GetCommandLineSettings(lines);
        seen << lines;
        const int answer = answers.takeFirst();
        // The hook carries out the restore itself before it returns the result, because no button
        // is pressed here.
        if (answer == TAppOptions::ResultRestoreDefaults)
            AWindow.RestoreDefaultsActionExecute();
        return answer;
    };
    QStringList settings;
    ASSERT_TRUE(manager.GetMuscleSettings(settings, snNucleotide));
    ASSERT_EQ(seen.size(), 2);
    // The first showing has the saved 3. After the restore the second has the shipped 16, and that
    // is what the accepted settings contain.
    EXPECT_TRUE(seen[0].contains("-maxiters=3"));
    EXPECT_TRUE(seen[1].contains("-maxiters=16"));
    EXPECT_TRUE(settings.contains("-maxiters=16"));
    // Restoring defaults changes the window's values alone; the saved file must keep every byte.
    EXPECT_EQ(ReadFileBytes(saved), savedBytes);

    // Restore Defaults and then Cancel: the show answers Cancel.
    answers = {TAppOptions::ResultRestoreDefaults, TAppOptions::ResultCancel};
    // ShowMuscleOptions takes no argument and reads the type from this field, while
    // GetMuscleSettings was given it as a parameter.
    manager.DataType = snNucleotide;
    EXPECT_EQ(manager.ShowMuscleOptions(), TAppOptions::ResultCancel);
}

TEST(ApplinkOptionsManager, SavingProposesANameAndAsksBeforeOverwriting)
{
    ScopedConfigFolder folders;
    QTemporaryDir dir;
    // The proposed name is built from the aligner and the data type. The names differ from row to
    // row, so in the shared folder each row starts with a target that does not exist yet.
    const struct
    {
        TApplinkOptionsManager::TAligner Aligner;
        TSnTokenCode Type;
        const char *Proposed;
        TProcessType Process;
    } cases[] = {
        {TApplinkOptionsManager::Muscle, snCodingDna, "muscle_align_coding_dna.vao", ppMuscle},
        {TApplinkOptionsManager::Muscle, snCoding, "muscle_align_coding.vao", ppMuscle},
        {TApplinkOptionsManager::Clustal, snProtein, "clustal_align_protein.vao", ppClustalW},
        {TApplinkOptionsManager::Clustal, snNucleotide, "clustal_align_nucleotide.vao", ppClustalW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Proposed);
        TApplinkOptionsManager manager;
        manager.ShowModal = [](TAppOptions &) { return TAppOptions::ResultOk; };
        QString proposed;
        const QString target = dir.filePath(c.Proposed);
        // The proposed name is recorded, but the answer is a path in the temporary folder, so
        // nothing is written to the working folder.
        manager.ChooseSaveFile = [&](const QString &AName) {
            proposed = AName;
            return target;
        };
        int asked = 0;
        // Counts the questions and refuses the first: asked becomes 1, and 1 > 1 is false. The
        // second makes it 2 and is accepted.
        manager.ConfirmOverwrite = [&asked](const QString &) { return ++asked > 1; };
        // Saving must leave the process's current folder alone, since relative paths elsewhere
        // depend on it.
        const QString cwd = QDir::currentPath();
        auto save = [&] {
            if (c.Aligner == TApplinkOptionsManager::Muscle)
                manager.SaveMuscleAnalysisOptions(c.Type);
            else
                manager.SaveClustalAnalysisOptions(c.Type);
        };
        save();
        EXPECT_EQ(proposed, c.Proposed);
        // A target that does not exist is written without a question.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(QDir::currentPath(), cwd);
        const TAnalysisOptionsFile read = TAnalysisOptionsFile::Read(target);
        EXPECT_EQ(read.ProcessTypes, (std::vector<TProcessType>{ppAlign, c.Process}));
        // The first overwrite question is refused and nothing changes; the second is accepted.
        WriteFileBytes(target, "keep");
        save();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(ReadFileBytes(target), "keep");
        save();
        EXPECT_EQ(asked, 2);
        // After the accepted overwrite the file has to be readable as an options file, no longer
        // the placeholder text.
        EXPECT_NO_THROW(TAnalysisOptionsFile::Read(target));
    }
}

// The MUSCLE window says which clustering its choices give (the defaults here
// are UPGMA in both passes, MUSCLE's own are UPGMB); ClustalW's says nothing.
TEST(ApplinkOptionsManager, TheMuscleWindowSaysWhichClusteringIsUsed)
{
    ScopedConfigFolder folders;
    TApplinkOptionsManager manager;
    QStringList notes;
    manager.ShowModal = [&](TAppOptions &AWindow) {
        // isHidden() tells whether the label itself was hidden. isVisible() would not do, as it is
        // also false while the window around the label is not shown.
        notes << (AWindow.NoteLabel->isHidden() ? QString() : AWindow.NoteLabel->text());
        // The ClustalW set has no setting of this name, so there the pointer is null and the hook
        // adds one note instead of two.
        if (auto *first = dynamic_cast<TPickListAnalysisSetting *>(
                AWindow.Model.FindSetting(QStringLiteral("Cluster Method (Iterations 1,2)")))) {
            // Index 1 is UPGMB in this list. Setting it on the model bypasses the grid, so
            // RefreshGrid() has to run before the note is read again.
            first->SetItemIndex(1);
            AWindow.RefreshGrid();
            notes << AWindow.NoteLabel->text();
        }
        return TAppOptions::ResultCancel;
    };
    manager.DataType = snNucleotide;
    EXPECT_EQ(manager.ShowMuscleOptions(), TAppOptions::ResultCancel);
    EXPECT_EQ(notes, (QStringList{"Guide trees are clustered by UPGMA in iterations 1 and 2 and by "
                                  "UPGMA in the other iterations "
                                  "(MUSCLE run on its own uses UPGMB).",
                                  "Guide trees are clustered by UPGMB in iterations 1 and 2 and by "
                                  "UPGMA in the other iterations "
                                  "(MUSCLE run on its own uses UPGMB)."}));
    notes.clear();
    EXPECT_EQ(manager.ShowClustalOptions(), TAppOptions::ResultCancel);
    // One empty entry: the window was shown once, with its note hidden.
    EXPECT_EQ(notes, QStringList{QString()});
}

// A choice accepted with OK is where the next showing starts, for each
// aligner; a cancelled edit is not. The window is titled after its aligner.
TEST(ApplinkOptionsManager, TheNextShowingStartsFromTheChoicesLastAccepted)
{
    ScopedConfigFolder folders;
    const struct
    {
        TApplinkOptionsManager::TAligner Aligner;
        TSnTokenCode Type;
        const char *Setting;
        const char *Title;
    } cases[] = {
        {TApplinkOptionsManager::Muscle, snNucleotide, "Cluster Method (Iterations 1,2)",
         "MUSCLE Options"},
        {TApplinkOptionsManager::Clustal, snProtein, "ProteinWeightMatrix", "ClustalW Options"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Title);
        // Each row has its own manager, kept for all three showings, because the manager is what
        // has to remember the accepted choice.
        TApplinkOptionsManager manager;
        manager.DataType = c.Type;
        QStringList shown; // the setting's value at each showing
        // A pick of -1 leaves the setting as it was shown; 1 and 2 are indexes into its list of
        // choices.
        int pick = -1, answer = TAppOptions::ResultOk;
        manager.ShowModal = [&](TAppOptions &AWindow) {
            EXPECT_EQ(AWindow.windowTitle(), QString::fromLatin1(c.Title));
            auto *setting = dynamic_cast<TPickListAnalysisSetting *>(
                AWindow.Model.FindSetting(QString::fromLatin1(c.Setting)));
            // A fatal assertion cannot be used in a lambda that returns a value, so the missing
            // setting is reported here and the hook then leaves with Cancel.
            EXPECT_NE(setting, nullptr);
            if (!setting)
                return int(TAppOptions::ResultCancel);
            // Recorded before the pick is applied, so the list holds what each showing started
            // from, not what was chosen in it.
            shown << setting->GetDisplayValue();
            if (pick >= 0)
                setting->SetItemIndex(pick);
            return answer;
        };
        auto show = [&] {
            return c.Aligner == TApplinkOptionsManager::Muscle ? manager.ShowMuscleOptions()
                                                               : manager.ShowClustalOptions();
        };
        // The first showing records the default and accepts index 1. The second records index 1,
        // picks 2 and is cancelled. The third must record index 1 again.
        pick = 1;
        show(); // accepted
        pick = 2;
        answer = TAppOptions::ResultCancel;
        show(); // cancelled
        pick = -1;
        show();
        ASSERT_EQ(shown.size(), 3);
        // If index 1 were already the default, the comparison below would prove nothing, so the
        // two values must differ.
        EXPECT_NE(shown[0], shown[1]);
        EXPECT_EQ(shown[2], shown[1]);
    }
}

// An editable setting's value has a box in the grid-line colour; boxes of
// editable settings one under the other share a line. The current row has
// red edges above and below, and they follow the selection.
TEST(AppOptions, EditableValuesAreBoxedAndTheCurrentRowIsEdgedRed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("boxes.json");
    WriteFileBytes(path, ("{\"Count\":5,\"FSettings-0\":" + SettingJson("readonly", 1, true, true) +
                          ",\"FSettings-1\":" + SettingJson("first", 2) +
                          ",\"FSettings-2\":" + SettingJson("second", 3) +
                          ",\"FSettings-3\":" + SettingJson("notapplicable", 4, false) +
                          ",\"FSettings-4\":" + SettingJson("third", 5) + "}")
                             .toUtf8());
    TAppOptions window;
    ASSERT_TRUE(window.LoadSettingsFromJson(path, snNucleotide));
    using E = TAppOptionsModel::TBoxEdges;
    // Row 2 lacks one edge because it lies directly under row 1, whose box already draws that
    // line. Row 3 does not apply and has no box, so row 4 begins a full one. The name column has
    // no box even where the value has one.
    const struct
    {
        int Row, Column;
        E Edges;
    } cases[] = {{0, 1, E{}}, {1, 1, E{true, true, true, true}}, {2, 1, E{true, true, false, true}},
                 {3, 1, E{}}, {4, 1, E{true, true, true, true}}, {1, 0, E{}}};
    for (const auto &c : cases)
        EXPECT_TRUE(window.Model.ValueBoxEdges(c.Row, c.Column) == c.Edges)
            << c.Row << "," << c.Column;

    window.resize(500, 400);
    window.show();
    // Row 3 is made current so that its red edges stay clear of the lines sampled in rows 0 to 2.
    window.OptionsGrid->setCurrentCell(3, 0);
    QCoreApplication::processEvents();
    // Takes a fresh picture of the grid on each call and reads one pixel: the middle of the cell's
    // top edge if ATop is set, else the middle of its left edge.
    auto pixel = [&](int ARow, int AColumn, bool ATop) {
        const QImage shot = window.OptionsGrid->viewport()->grab().toImage();
        const QRect r =
            window.OptionsGrid->visualRect(window.OptionsGrid->model()->index(ARow, AColumn));
        return ATop ? QColor(shot.pixel(r.center().x(), r.top()))
                    : QColor(shot.pixel(r.left(), r.center().y()));
    };
    const QColor line(197, 197, 197);
    EXPECT_EQ(pixel(1, 1, false), line) << "left edge of the box";
    EXPECT_EQ(pixel(1, 1, true), line) << "top edge of the first box";
    // White here means the second box did not draw a top line of its own, which would have made
    // the shared line double.
    EXPECT_EQ(pixel(2, 1, true), QColor(Qt::white)) << "the box below shares the line";
    EXPECT_EQ(pixel(0, 1, false), QColor(248, 248, 247)) << "no box on a read-only setting";
    // Both columns are sampled, as the edge has to run across the whole row and not just the
    // current cell.
    EXPECT_EQ(pixel(3, 0, true), QColor(Qt::red));
    EXPECT_EQ(pixel(3, 1, true), QColor(Qt::red));
    // The column changes along with the row, and the name cell must still show the edge, so it
    // belongs to the row.
    window.OptionsGrid->setCurrentCell(4, 1);
    QCoreApplication::processEvents();
    EXPECT_NE(pixel(3, 0, true), QColor(Qt::red)) << "the red edges follow the selection";
    EXPECT_EQ(pixel(4, 0, true), QColor(Qt::red));
}

// Every option set opens tall enough to show all its rows and its note
// without scrolling, where the screen has room for them.
TEST(ApplinkOptionsManager, TheWindowOpensShowingEveryRowOfTheSet)
{
    ScopedConfigFolder folders;
    for (const auto aligner : {TApplinkOptionsManager::Muscle, TApplinkOptionsManager::Clustal})
        for (const TSnTokenCode type : {snNucleotide, snCoding, snProtein}) {
            // The trace number holds both loop values: the aligner times ten plus the data type.
            SCOPED_TRACE(int(aligner) * 10 + int(type));
            TApplinkOptionsManager manager;
            manager.DataType = type;
            // The checks run inside the hook, because the window has its opening size there and
            // has not been closed yet. The hook must show it itself, since it replaces the modal
            // call.
            manager.ShowModal = [&](TAppOptions &AWindow) {
                AWindow.show();
                QCoreApplication::processEvents();
                QTableWidget *grid = AWindow.OptionsGrid;
                const int rows = grid->rowCount();
                // An empty grid would pass the checks below without showing anything, so a real
                // number of rows is required first.
                EXPECT_GT(rows, 5);
                // A window as tall as the available screen may need to scroll, so the remaining
                // checks do not apply to it.
                if (AWindow.height() >= AWindow.screen()->availableGeometry().height())
                    return int(TAppOptions::ResultCancel);
                EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
                // The rectangle is in viewport coordinates, so its bottom can be compared with the
                // viewport height directly.
                const QRect last = grid->visualRect(grid->model()->index(rows - 1, 0));
                EXPECT_LE(last.bottom(), grid->viewport()->height());
                if (!AWindow.NoteLabel->isHidden()) {
                    // The note wraps, so the height it needs depends on its width; a lower label
                    // would cut off its last line.
                    EXPECT_GE(AWindow.NoteLabel->height(),
                              AWindow.NoteLabel->heightForWidth(AWindow.NoteLabel->width()));
                }
                AWindow.hide();
                return int(TAppOptions::ResultCancel);
            };
            aligner == TApplinkOptionsManager::Muscle ? manager.ShowMuscleOptions()
                                                      : manager.ShowClustalOptions();
        }
}
