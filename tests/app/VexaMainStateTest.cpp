// The main window's state without a screen: the active data, the questions
// before it changes, the routes of files, the run modes and the close question.
#include "MainStateTestSupport.h"

#include "TestFiles.h"

#include "datafiles/DataFileInfo.h"
#include "datafiles/DataOpenHooks.h"
#include "datamodel/InputSeqData.h"

#include <QTemporaryDir>

#include <functional>
#include <sys/stat.h>

namespace {

using MainState = MainStateFixture;

TEST_F(MainState, OpensNexusAsDataAndReportsItsKind)
{
    OpenNexus();
    EXPECT_EQ(State->DataType, snNucleotide);
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
    EXPECT_EQ(State->GetDataKindName(), "nucleotide");
    EXPECT_EQ(State->GetDataFileNameOnly(), "ape_dna_sequential");
    EXPECT_EQ(State->ExploreActionImage(), 17);
    EXPECT_EQ(Ports.Recent, QStringList{"ape_dna_sequential.nex"});
    EXPECT_EQ(State->CodeTableName(), "Standard");
    EXPECT_EQ(State->CodeTable().size(), 64);
    State->FreeActiveData();
    EXPECT_FALSE(State->HasActiveData());
    EXPECT_TRUE(State->DataFileName().isEmpty());
    EXPECT_EQ(D_InputSeqData, nullptr);
}

TEST_F(MainState, AnsweringNoToAnotherFileKeepsTheActiveData)
{
    OpenNexus();
    Ports.Recent.clear();
    Ports.YesNoAnswers = {false};
    State->OpenFileByExtension(Fixture("nexus/ape_dna_interleaved.nex"), ".nex", 2);
    // The question names the file open and the one that would replace it.
    EXPECT_EQ(Ports.Questions.last(),
              "A file is already activated for analysis. Would you like to use another?\n\n"
              "Active data: " +
                  QDir::toNativeSeparators(Fixture("nexus/ape_dna_sequential.nex")) +
                  "\nFile to open: " +
                  QDir::toNativeSeparators(Fixture("nexus/ape_dna_interleaved.nex")));
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
    EXPECT_TRUE(Ports.Recent.isEmpty());
    Ports.YesNoAnswers = {true};
    State->OpenFileByExtension(Fixture("nexus/ape_dna_interleaved.nex"), ".nex", 2);
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_interleaved.nex"));
}

TEST_F(MainState, DropsUseTheFirstFileWithItsExtensionLowerCased)
{
    QTemporaryDir dir;
    const QString upper = dir.filePath("COPY.VEXA");
    ASSERT_TRUE(QFile::copy(Fixture("native/dist_JC69_lowerleft.vexa"), upper));
    State->DropFiles({upper, Fixture("nexus/ape_dna_interleaved.nex")});
    EXPECT_EQ(State->DataFileName(), upper);
    EXPECT_EQ(State->DataType, snDistance);
    // A vanished file and a folder give a message and change nothing.
    State->FreeActiveData();
    State->DropFiles({dir.filePath("gone.vex")});
    State->DropFiles({dir.path()});
    EXPECT_FALSE(State->HasActiveData());
    ASSERT_EQ(Ports.Messages.size(), 2) << Ports.Messages.join('\n').toStdString();
    EXPECT_TRUE(Ports.Messages[0].startsWith("Oh no! VEXA cannot open what was dropped"));
}

TEST_F(MainState, AlignmentSessionsAndFastaAskAndClosingTheBoxAnalyzes)
{
    QTemporaryDir dir;
    const QString vas = dir.filePath("aln.vas");
    WriteFileBytes(vas, "not really a session");
    OpenNexus();
    Ports.Opened.clear();
    Ports.AlignAnswer = true;
    Ports.WindowsAvailable = true;
    State->OpenFileByExtension(vas, ".vas", 2);
    EXPECT_EQ(Ports.Questions.last(), "How would you like to open this VAS file?");
    EXPECT_EQ(Ports.Opened, QStringList{"alignment aln.vas"});
    EXPECT_TRUE(State->HasActiveData()) << "aligning does not close the active data";
    // Closing the box analyses: the data question comes first.
    Ports.AlignAnswer = false;
    Ports.YesNoAnswers = {false};
    State->OpenFileByExtension(vas, ".vas", 2);
    EXPECT_TRUE(Ports.Questions.last().startsWith(
        "A file is already activated for analysis. Would you like to use another?"));
    EXPECT_EQ(Ports.Opened.size(), 1);
}

TEST_F(MainState, WindowsOfLaterPartsSaySoPlainly)
{
    QTemporaryDir dir;
    const std::pair<const char *, const char *> cases[] = {{"t.nwk", "tree explorer"},
                                                           {"t.aln", "text editor"},
                                                           {"t.ab1", "trace editor"},
                                                           {"t.faa", "alignment explorer"}};
    for (const auto &[file, window] : cases) {
        Ports.Messages.clear();
        const QString path = dir.filePath(file);
        WriteFileBytes(path, "x");
        State->OpenFileByExtension(path, LowerCaseExtension(path), 1);
        ASSERT_EQ(Ports.Messages.size(), 1) << file;
        EXPECT_TRUE(Ports.Messages[0].contains(window)) << Ports.Messages[0].toStdString();
        EXPECT_TRUE(Ports.Messages[0].contains("not part of this version")) << file;
    }
    // Unknown kinds ask first; No opens nothing.
    Ports.Messages.clear();
    const QString odd = dir.filePath("t.xyz");
    WriteFileBytes(odd, "x");
    State->OpenFileByExtension(odd, ".xyz", 2);
    EXPECT_EQ(Ports.Questions.last(), "Would you like to view the file in Text editor?");
    EXPECT_TRUE(Ports.Messages.isEmpty());
}

TEST_F(MainState, CommandLineAndSecondStartFiles)
{
    QTemporaryDir dir;
    // Missing and unknown files are reported and nothing opens.
    State->OpenCommandLineFile(dir.filePath("missing.vex"));
    WriteFileBytes(dir.filePath("notes.txt"), "x");
    State->OpenCommandLineFile(dir.filePath("notes.txt"));
    // A name that is there but is no file says what it is instead.
    const QString fifo = dir.filePath("pipe.fas");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    State->OpenCommandLineFile(fifo);
    State->OpenCommandLineFile(dir.path());
    ASSERT_EQ(Ports.Messages.size(), 4);
    EXPECT_TRUE(Ports.Messages[0].startsWith("Oh no! VEXA cannot find the file to open: "));
    EXPECT_TRUE(Ports.Messages[1].startsWith("VEXA does not know how to open this kind of file: "));
    EXPECT_EQ(Ports.Messages[2], "Oh no! VEXA cannot open " + fifo +
                                     ": it is not a plain file but a named pipe, a device or a "
                                     "socket, which VEXA does not read");
    EXPECT_EQ(Ports.Messages[3],
              "Oh no! VEXA cannot open " + dir.path() + ": it is a folder, not a file");
    EXPECT_FALSE(State->HasActiveData());
    // FASTA from the command line: the alignment explorer, or as data while it is not there.
    State->HandleOtherInstance({});
    State->HandleOtherInstance({Fixture("nexus/ape_dna_sequential.nex"), "ignored"});
    EXPECT_TRUE(State->HasActiveData());
    EXPECT_TRUE(Ports.Recent.isEmpty()) << "the command line adds no recent file";
}

// A trace named on the command line opens in the trace editor beside the
// user's data; a file of a format VEXA converts says how to convert it.
TEST_F(MainState, CommandLineTracesOpenAndConvertibleFormatsSayHow)
{
    QTemporaryDir dir;
    Ports.WindowsAvailable = true;
    State->AnalyzeBtnClick();
    OpenNexus();
    const TD_InputSeqData *before = D_InputSeqData;
    const struct
    {
        const char *File;
        const char *Opened;  // "" for nothing
        const char *Message; // the start of the one message; "" for none
    } cases[] = {
        {"run.ab1", "trace run.ab1", ""},
        {"RUN.ABI", "trace RUN.ABI", ""},
        {"pair.aln", "", "VEXA reads CLUSTAL files once they are converted to its own format: "},
        {"set.phylip", "", "VEXA reads PHYLIP files once they are converted"},
        {"set.phy", "", "VEXA reads PHYLIP files once they are converted"},
        {"set.msf", "", "VEXA reads MSF files once they are converted"},
        {"notes.txt", "", "VEXA does not know how to open this kind of file: "},
    };
    for (const auto &c : cases) {
        const QString file = dir.filePath(QLatin1String(c.File));
        WriteFileBytes(file, "x");
        Ports.Opened.clear();
        Ports.Messages.clear();
        Ports.Questions.clear();
        State->OpenCommandLineFile(file);
        EXPECT_EQ(Ports.Opened.join(','), QLatin1String(c.Opened)) << c.File;
        if (*c.Message) {
            ASSERT_EQ(Ports.Messages.size(), 1) << c.File;
            EXPECT_TRUE(Ports.Messages[0].startsWith(QLatin1String(c.Message)))
                << Ports.Messages[0].toStdString();
            EXPECT_TRUE(Ports.Messages[0].endsWith(QDir::toNativeSeparators(file))) << c.File;
        } else {
            EXPECT_TRUE(Ports.Messages.isEmpty()) << Ports.Messages.join('\n').toStdString();
        }
        EXPECT_TRUE(Ports.Questions.isEmpty()) << c.File;
        EXPECT_EQ(D_InputSeqData, before) << c.File;
    }
    State->OpenCommandLineFile(dir.filePath("pair.aln"));
    EXPECT_TRUE(Ports.Messages.last().contains(
        "choose Data > Convert File Format to VEXA, pick this file and save the converted .vex "
        "file, then open that with Data > Open A File/Session"));
    // The file's name stands apart, not where the menu command reads as taking it.
    EXPECT_TRUE(Ports.Messages.last().endsWith("Open A File/Session...\n\nThe file: " +
                                               QDir::toNativeSeparators(dir.filePath("pair.aln"))))
        << Ports.Messages.last().toStdString();
}

TEST_F(MainState, CommandLineFilesForOtherWindowsCloseTheTemplateFirst)
{
    // A file that goes to the alignment or tree explorer leaves no template
    // behind as the active data; the prototyper mode stays.
    QTemporaryDir dir;
    const QString tree = dir.filePath("t.nwk");
    WriteFileBytes(tree, "(a,b,(c,d));\n");
    const std::pair<QString, QString> cases[] = {
        {Fixture("opendata/ape_dna.fas"), "alignment ape_dna.fas"},
        {tree, "newick t.nwk"},
    };
    Ports.WindowsAvailable = true;
    for (const auto &[file, opened] : cases) {
        State->EnterPrototyperMode();
        ASSERT_TRUE(State->HasActiveData());
        Ports.Opened.clear();
        Ports.Questions.clear();
        State->OpenCommandLineFile(file);
        EXPECT_EQ(Ports.Opened, QStringList{opened});
        EXPECT_FALSE(State->HasActiveData()) << opened.toStdString();
        EXPECT_TRUE(State->DataFileName().isEmpty()) << State->DataFileName().toStdString();
        EXPECT_TRUE(IsPrototyper);
        EXPECT_TRUE(Ports.Questions.isEmpty()) << "the template goes without a question";
    }
    // With the user's data open a data file asks first; No opens nothing.
    State->AnalyzeBtnClick();
    OpenNexus();
    Ports.Opened.clear();
    Ports.YesNoAnswers = {false};
    State->OpenCommandLineFile(Fixture("nexus/ape_dna_interleaved.nex"));
    EXPECT_TRUE(Ports.Questions.last().startsWith(
        "A file is already activated for analysis. Would you like to use another?"));
    EXPECT_TRUE(Ports.Opened.isEmpty());
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
}

// A file handed over by a second start: one that opens in a window of its own
// leaves the user's data alone; a data file asks, says so when it is not
// opened, and a bad one after Yes leaves the data as it was.
TEST_F(MainState, ASecondStartsFileLeavesTheDataUnlessItReplacesIt)
{
    QTemporaryDir dir;
    const QString tree = dir.filePath("t.nwk");
    WriteFileBytes(tree, "(a,b,(c,d));\n");
    const QString trace = dir.filePath("read.ab1");
    WriteFileBytes(trace, "ABIF");
    const QString text = dir.filePath("notes.txt");
    WriteFileBytes(text, "notes");
    const QString bad = dir.filePath("broken.nex");
    WriteFileBytes(bad, "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; matrix a ACGT; end;\n");
    Ports.WindowsAvailable = true;
    const std::pair<QString, QString> ownWindows[] = {
        {tree, "newick t.nwk"},
        {trace, "trace read.ab1"},
        {text, "text notes.txt"},
        {Fixture("opendata/ape_dna.fas"), "alignment ape_dna.fas"},
    };
    OpenNexus();
    const TD_InputSeqData *before = D_InputSeqData;
    for (const auto &[file, opened] : ownWindows) {
        Ports.Opened.clear();
        Ports.Questions.clear();
        State->HandleOtherInstance({file});
        EXPECT_EQ(Ports.Opened, QStringList{opened});
        EXPECT_TRUE(Ports.Questions.isEmpty()) << opened.toStdString();
        EXPECT_EQ(D_InputSeqData, before) << opened.toStdString();
    }
    // No: a word, and nothing opened.
    Ports.Opened.clear();
    Ports.Messages.clear();
    Ports.YesNoAnswers = {false};
    State->HandleOtherInstance({Fixture("nexus/ape_dna_interleaved.nex")});
    EXPECT_TRUE(Ports.Opened.isEmpty());
    ASSERT_EQ(Ports.Messages.size(), 1);
    // The file not opened, and the data that stays.
    EXPECT_EQ(Ports.Messages[0],
              "The file " + QDir::toNativeSeparators(Fixture("nexus/ape_dna_interleaved.nex")) +
                  " was not opened, so the active data stays open: " +
                  QDir::toNativeSeparators(Fixture("nexus/ape_dna_sequential.nex")));
    EXPECT_EQ(D_InputSeqData, before);
    // Yes to a file that cannot be read: the data open before stays.
    Ports.YesNoAnswers = {true};
    State->HandleOtherInstance({bad});
    EXPECT_EQ(D_InputSeqData, before);
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
}

// The input-data options page: it keeps what it was asked until the test answers.
struct TPendingOptionsPage : IInputDataOptionsPage
{
    std::shared_ptr<TDataFileInfo> Info;
    bool ShowInputDataOptions(std::shared_ptr<TDataFileInfo> AInfo) override
    {
        Info = std::move(AInfo);
        return true;
    }
};

TEST_F(MainState, FileThatCannotBeReadKeepsTheDataBefore)
{
    OpenNexus();
    const TD_InputSeqData *before = D_InputSeqData;
    QTemporaryDir dir;
    const QString bad = dir.filePath("broken.nex");
    WriteFileBytes(bad, "#NEXUS\nbegin data; dimensions ntax=2 nchar=4; matrix a ACGT; end;\n");
    Ports.YesNoAnswers = {true};
    State->OpenFileByExtension(bad, ".nex", 2);
    EXPECT_FALSE(Ports.Sink.shown.isEmpty() && Ports.Messages.isEmpty());
    EXPECT_TRUE(State->HasActiveData()) << "the data open before is still open";
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
    EXPECT_EQ(D_InputSeqData, before);

    // Protein FASTA read as nucleotides through the options page: refused,
    // and the open data stays while the page is open and after.
    TPendingOptionsPage page;
    TDataOpenHooks hooks = DataOpenHooks();
    hooks.OptionsPage = &page;
    SetDataOpenHooks(hooks);
    Ports.YesNoAnswers = {true};
    State->OpenFileByExtension(Fixture("opendata/ape_protein.fas"), ".fas", 0);
    ASSERT_TRUE(page.Info);
    EXPECT_EQ(D_InputSeqData, before) << "nothing is closed before the answer";
    const qsizetype shown = Ports.Sink.shown.size();
    try {
        page.Info->InputDataOptionsReply(
            {"?", "-", ".", "?", "-", ".", "?", "true", "false", "true", "false", "false"});
    } catch (const EVexaError &) {
    }
    EXPECT_GT(Ports.Sink.shown.size(), shown) << "the failure is shown";
    EXPECT_EQ(D_InputSeqData, before);
    EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
    hooks.OptionsPage = nullptr;
    SetDataOpenHooks(hooks);
}

TEST_F(MainState, AUserFileOpenedInThePrototyperModeIsAnalysedAndKept)
{
    // The command line, a second start and a drop each leave the prototyper
    // mode for their file; Analyze then keeps it, closing asks first.
    const std::function<void(TVexaMainState &, const QString &)> routes[] = {
        [](TVexaMainState &S, const QString &F) { S.OpenCommandLineFile(F); },
        [](TVexaMainState &S, const QString &F) { S.HandleOtherInstance({F}); },
        [](TVexaMainState &S, const QString &F) { S.DropFiles({F}); },
    };
    for (const auto &route : routes) {
        State->EnterPrototyperMode();
        ASSERT_TRUE(IsPrototyper);
        ASSERT_FALSE(State->HasUserData()) << "the template is no user data";
        Ports.Questions.clear();
        route(*State, Fixture("nexus/ape_dna_sequential.nex"));
        EXPECT_FALSE(IsPrototyper);
        EXPECT_EQ(State->RunMode(), 0);
        EXPECT_TRUE(State->HasUserData());
        EXPECT_TRUE(State->DataFileName().endsWith("ape_dna_sequential.nex"));
        EXPECT_TRUE(Ports.Questions.isEmpty()) << "the template goes without a question";
        State->AnalyzeBtnClick();
        EXPECT_TRUE(State->HasUserData());
        State->FreeActiveData();
    }
    // The about box's mode choice can put user data under the prototyper
    // mode: Analyze keeps it and closing asks.
    OpenNexus();
    IsPrototyper = true;
    State->FollowModeFlags();
    State->AnalyzeBtnClick();
    EXPECT_FALSE(IsPrototyper);
    EXPECT_TRUE(State->HasUserData());
    IsPrototyper = true;
    State->FollowModeFlags();
    Ports.CheckAnswers = {TQuestionAnswer::No};
    EXPECT_FALSE(State->CloseQuery());
    EXPECT_TRUE(State->HasUserData());
}

TEST_F(MainState, PrototyperModeLoadsTheTemplateAndSwitchesBack)
{
    State->EnterPrototyperMode();
    EXPECT_TRUE(IsPrototyper);
    EXPECT_EQ(State->RunMode(), 1);
    EXPECT_EQ(State->DataType, snNucleotide);
    EXPECT_TRUE(State->DataFileName().endsWith("nuc.vex"));
    EXPECT_FALSE(State->CodingTemplate);
    EXPECT_EQ(State->AnalyzeBtnImage(), 0);
    EXPECT_EQ(State->PrototypeBtnImage(), 5);
    EXPECT_FALSE(State->RecentFilesVisible());
    EXPECT_TRUE(Ports.Recent.isEmpty()) << "templates are no recent files";
    State->AnalyzeBtnClick();
    EXPECT_FALSE(IsPrototyper);
    EXPECT_FALSE(State->HasActiveData());
    EXPECT_EQ(State->AnalyzeBtnImage(), 2);
    EXPECT_EQ(State->PrototypeBtnImage(), 3);
    EXPECT_TRUE(State->RecentFilesVisible());
    EXPECT_TRUE(Ports.Questions.isEmpty());
}

TEST_F(MainState, EveryPrototyperTemplate)
{
    const std::tuple<int, TSnTokenCode, bool, const char *> cases[] = {
        {0, snNucleotide, false, "nuc.vex"},
        {1, snNucleotide, true, "cnuc.vex"},
        {2, snProtein, true, "prot.vex"},
        {3, snDistance, true, "dist.vex"},
        {4, snTree, true, ""}};
    State->EnterPrototyperMode();
    for (const auto &[index, kind, coding, file] : cases) {
        State->SelectPrototyperDataType(index);
        EXPECT_EQ(State->DataType, kind) << index;
        EXPECT_EQ(State->CodingTemplate, coding) << index << " (unchanged after 1)";
        if (*file)
            EXPECT_TRUE(State->DataFileName().endsWith(file))
                << index << " " << State->DataFileName().toStdString();
        else
            EXPECT_TRUE(State->DataFileName().isEmpty()) << State->DataFileName().toStdString();
    }
    EXPECT_TRUE(Ports.Messages.isEmpty()) << Ports.Messages.join('\n').toStdString();
    EXPECT_TRUE(Ports.Sink.shown.isEmpty()) << Ports.Sink.shown.join('\n').toStdString();
}

TEST_F(MainState, SwitchingToPrototyperAsksAndCancelKeepsEverything)
{
    OpenNexus();
    // Cancel the closing question: mode, data and images stay.
    Ports.YesNoAnswers = {false};
    State->PrototypeBtnClick();
    EXPECT_EQ(State->RunMode(), 0);
    EXPECT_TRUE(State->HasActiveData());
    EXPECT_EQ(State->AnalyzeBtnImage(), 2);
    // Yes, then cancelling the data-type dialog: analysis mode without data.
    Ports.YesNoAnswers = {true};
    Ports.ProtoOk = false;
    State->PrototypeBtnClick();
    EXPECT_EQ(State->RunMode(), 0);
    EXPECT_FALSE(State->HasActiveData());
    EXPECT_EQ(State->AnalyzeBtnHoverImage(false), 2);
    EXPECT_EQ(State->AnalyzeBtnHoverImage(true), 1);
    EXPECT_EQ(State->PrototypeBtnHoverImage(false), 3);
    // OK with the tree item: no file, only the kind.
    Ports.ProtoOk = true;
    Ports.ProtoIndex = 4;
    State->PrototypeBtnClick();
    EXPECT_EQ(State->RunMode(), 1);
    EXPECT_EQ(State->DataType, snTree);
    EXPECT_EQ(State->PrototypeBtnHoverImage(false), 5);
    EXPECT_EQ(State->AnalyzeBtnHoverImage(false), 0);
}

TEST_F(MainState, CloseQuestionOnlyWithDataInTheAnalysisMode)
{
    // No data: nothing asked.
    EXPECT_TRUE(State->CloseQuery());
    EXPECT_TRUE(Ports.Questions.isEmpty());
    // Data: asked; No keeps the window and stores the box unticked with "False".
    OpenNexus();
    Ports.CheckAnswers = {TQuestionAnswer::No};
    EXPECT_FALSE(State->CloseQuery());
    EXPECT_EQ(Ports.Questions.last(),
              QString("Are you sure you want to close VEXA?") + QString(16, ' '));
    // The title says what is asked; the check box says what it remembers.
    EXPECT_EQ(Ports.Captions.last(), "Close VEXA? | Do not ask me when closing VEXA again.");
    EXPECT_TRUE(State->HasActiveData());
    bool checked = true;
    QString value;
    ASSERT_TRUE(GetYesNoSetting(ExitConfirmationSetting, checked, value));
    EXPECT_FALSE(checked);
    EXPECT_EQ(value, "False");
    // Yes with the box ticked: closes and frees the data; the next close does not ask.
    Ports.CheckAnswers = {TQuestionAnswer::Yes};
    Ports.CheckBoxTicked = true;
    EXPECT_TRUE(State->CloseQuery());
    EXPECT_FALSE(State->HasActiveData());
    OpenNexus();
    const int asked = Ports.Questions.size();
    EXPECT_TRUE(State->CloseQuery());
    EXPECT_EQ(Ports.Questions.size(), asked);
    // The prototyper mode's template is closed without a question.
    State->EnterPrototyperMode();
    EXPECT_TRUE(State->CloseQuery());
    EXPECT_EQ(Ports.Questions.size(), asked);
    EXPECT_FALSE(State->HasActiveData());
}

TEST(MainStateFiles, TemporaryResultsAreDeletedUpToTheFirstGap)
{
    QTemporaryDir dir;
    for (const char *name :
         {"VEXA-result0.xls", "VEXA-result2.xls", "VEXA-result0.xlsx", "VEXA-result1.xlsx"})
        WriteFileBytes(dir.filePath(name), "x");
    EXPECT_EQ(DeleteTempResultFiles(dir.path()), 3);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("VEXA-result0.xls")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("VEXA-result2.xls")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("VEXA-result1.xlsx")));
}

TEST_F(MainState, DeveloperSwitch)
{
    EXPECT_EQ(State->DeveloperLabelText(),
              "NOTICE: This developer version is for in-house use only! Dev mode OFF");
    State->ToggleDeveloper();
    EXPECT_TRUE(IsDeveloper);
    EXPECT_EQ(State->DeveloperLabelText(),
              "NOTICE: This developer version is for in-house use only! Dev mode ON");
}

} // namespace

namespace {

TEST_F(MainState, ReusingTheActiveDataForAnAnalysis)
{
    OpenNexus();
    // Not remembered: asked; Yes with the box ticked stores "True" and the next analysis asks
    // nothing.
    Ports.CheckAnswers = {TQuestionAnswer::Yes};
    Ports.CheckBoxTicked = true;
    EXPECT_TRUE(State->EnsureDataForAnalysis());
    EXPECT_EQ(Ports.Questions.last(),
              "Would you like to use the currently active data (ape_dna_sequential.nex)?");
    const int asked = Ports.Questions.size();
    EXPECT_TRUE(State->EnsureDataForAnalysis());
    EXPECT_EQ(Ports.Questions.size(), asked);
    // Remembered but stored "False": no question, the open dialog follows.
    SetYesNoSetting(ReuseActiveDataSetting, true, "False");
    Ports.DialogFile = Fixture("nexus/ape_dna_interleaved.nex");
    EXPECT_TRUE(State->EnsureDataForAnalysis());
    EXPECT_EQ(Ports.Questions.size(), asked);
    EXPECT_EQ(State->DataFileName(), Ports.DialogFile);
    // A cancelled open dialog leaves no data and no analysis.
    SetYesNoSetting(ReuseActiveDataSetting, true, "False");
    Ports.DialogFile.clear();
    EXPECT_FALSE(State->EnsureDataForAnalysis());
    EXPECT_FALSE(State->HasActiveData());
}

TEST_F(MainState, TheOpenDialogStartsAmongTheExamplesThenAtTheLastFile)
{
    Ports.DialogFile = Fixture("nexus/ape_dna_sequential.nex");
    State->PromptForDataFile("vex");
    EXPECT_TRUE(Ports.DialogStart.startsWith("vex|"));
    EXPECT_TRUE(Ports.DialogStart.endsWith("Examples|")) << Ports.DialogStart.toStdString();
    EXPECT_TRUE(State->HasActiveData());
    Ports.DialogFile.clear();
    State->PromptForDataFile("vdsx");
    EXPECT_EQ(Ports.DialogStart,
              "vdsx|" + QFileInfo(Fixture("nexus")).absoluteFilePath() + "|ape_dna_sequential.nex");
}

TEST_F(MainState, TheWizardsQuestionHasCancel)
{
    EXPECT_TRUE(State->EnsureDataForWizard()) << "without data the wizard asks for its own";
    OpenNexus();
    Ports.CheckAnswers = {TQuestionAnswer::Cancel};
    EXPECT_FALSE(State->EnsureDataForWizard());
    bool checked = false;
    QString value;
    GetYesNoSetting(ReuseActiveDataSetting, checked, value);
    EXPECT_NE(value, "True");
    EXPECT_TRUE(State->HasActiveData());
    Ports.CheckAnswers = {TQuestionAnswer::No};
    EXPECT_TRUE(State->EnsureDataForWizard());
    EXPECT_FALSE(State->HasActiveData());
}

TEST_F(MainState, ChangedDataIsOfferedAsASession)
{
    // A data session file: saving goes back to it, and Cancel is never offered.
    QTemporaryDir dir;
    OpenNexus();
    const QString session = dir.filePath("kept.vdsx");
    ASSERT_TRUE(D_InputSeqData->SaveSession(session, "t", "d"));
    State->FreeActiveData();
    State->OpenFileByExtension(session, ".vdsx", 2);
    ASSERT_EQ(State->DataFileName(), session) << Ports.Sink.shown.join('\n').toStdString();
    State->SetExplorerChangeFlags(true, false);
    Ports.YesNoAnswers = {true};
    EXPECT_TRUE(State->PromptSaveDataSession());
    EXPECT_EQ(Ports.Questions.last(),
              "Would you like to save your changes back to the open VDSX session file?");
    EXPECT_TRUE(Ports.CancelAnswers.empty());
    // Another file: Cancel keeps the window open when closing.
    State->FreeActiveData();
    OpenNexus();
    State->SetExplorerChangeFlags(false, true);
    SetYesNoSetting(ExitConfirmationSetting, true, "True");
    Ports.CancelAnswers = {TQuestionAnswer::Cancel};
    EXPECT_FALSE(State->CloseQuery());
    EXPECT_EQ(Ports.Questions.last(), "You can preserve your data view by creating a session "
                                      "file.\n\rWould you like to create one?");
    EXPECT_TRUE(State->HasActiveData());
    // Yes saves through the explorer's own action.
    State->SetExplorerChangeFlags(true, false);
    Ports.CancelAnswers = {TQuestionAnswer::Yes};
    EXPECT_TRUE(State->PromptSaveDataSession());
    EXPECT_EQ(Ports.SaveAsCalls, 1);
    EXPECT_TRUE(Ports.Questions.last().startsWith("Your data subset selection can be preserved"));
}

TEST_F(MainState, SavingWithoutDataAndTheUsedTaxa)
{
    State->SaveDataSession(false);
    EXPECT_EQ(Ports.Messages.last(), NoDataToSaveMessage);
    QStringList names;
    State->GetUsedTaxaNames(&names);
    EXPECT_TRUE(names.isEmpty());
    OpenNexus();
    State->GetUsedTaxaNames(&names);
    EXPECT_GT(names.size(), 1);
    EXPECT_THROW(State->GetUsedTaxaNames(nullptr), EVexaError);
}

// Quitting goes through every question before anything closes; a No, a
// Cancel or a save that did not happen at any step keeps the data and the
// other windows as they were. Running tasks the user agreed to stop stop first.
TEST_F(MainState, QuittingStopsAtTheFirstStepThatSaysNo)
{
    struct Case
    {
        const char *Name;
        int Running;
        bool Changed;
        std::vector<bool> YesNo;
        std::vector<TQuestionAnswer> Check;
        std::vector<TQuestionAnswer> Session;
        TSessionSaveResult SaveResult;
        bool WindowsClose;
        bool Closes;
        QStringList Steps;
    };
    const TQuestionAnswer Yes = TQuestionAnswer::Yes, No = TQuestionAnswer::No,
                          Cancel = TQuestionAnswer::Cancel;
    const TSessionSaveResult Saved = TSessionSaveResult::Saved,
                             NotSaved = TSessionSaveResult::NotSaved;
    const QStringList none, all{"close windows", "stop tasks"};
    const Case cases[] = {
        {"running task, No", 1, false, {false}, {}, {}, Saved, true, false, none},
        {"confirmation No", 0, false, {}, {No}, {}, Saved, true, false, none},
        {"session Cancel", 0, true, {}, {Yes}, {Cancel}, Saved, true, false, none},
        {"session dialog cancelled or write failed",
         0,
         true,
         {},
         {Yes},
         {Yes},
         NotSaved,
         true,
         false,
         none},
        {"a tree window's Cancel",
         1,
         true,
         {true},
         {},
         {No},
         Saved,
         false,
         false,
         {"stop tasks", "close windows"}},
        // The task stops before any other question: none of them leaves it computing.
        {"running task, Yes",
         1,
         false,
         {true},
         {},
         {},
         Saved,
         true,
         true,
         {"stop tasks", "close windows", "stop tasks"}},

        {"session saved", 0, true, {}, {Yes}, {Yes}, Saved, true, true, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        OpenNexus();
        State->SetExplorerChangeFlags(c.Changed, false);
        Ports.RunningTasks = c.Running;
        Ports.YesNoAnswers.assign(c.YesNo.begin(), c.YesNo.end());
        Ports.CheckAnswers.assign(c.Check.begin(), c.Check.end());
        Ports.CancelAnswers.assign(c.Session.begin(), c.Session.end());
        Ports.SaveAsResult = c.SaveResult;
        Ports.OtherWindowsClose = c.WindowsClose;
        Ports.QuitSteps.clear();
        Ports.Questions.clear();
        Ports.PausedWhenAsked.clear();
        Ports.TasksPaused = false;
        EXPECT_EQ(State->CloseQuery(), c.Closes);
        EXPECT_EQ(Ports.QuitSteps, c.Steps);
        EXPECT_EQ(State->HasActiveData(), !c.Closes);
        if (c.Running > 0) {
            EXPECT_EQ(Ports.Questions.first(), RunningTaskCloseQuestion(1));
            // Held while the user decides; a No lets them go on.
            EXPECT_TRUE(Ports.PausedWhenAsked.first());
            if (!c.YesNo.front())
                EXPECT_FALSE(Ports.TasksPaused);
        }
        EXPECT_TRUE(Ports.YesNoAnswers.empty() && Ports.CheckAnswers.empty() &&
                    Ports.CancelAnswers.empty());
        State->FreeActiveData();
    }
    EXPECT_EQ(RunningTaskCloseQuestion(1), "An analysis is still running. Closing VEXA stops it "
                                           "and discards its results.\n\nStop and close VEXA?");
    EXPECT_TRUE(RunningTaskCloseQuestion(2).startsWith(
        "2 analyses are still running. Closing VEXA stops them"));
}

// The changed subset belongs to the data that was changed: a failed or
// cancelled save keeps that data, a saved or declined one lets it go, and
// the next file is closed without the question.
TEST_F(MainState, TheSessionQuestionKeepsDataNotSavedAndForgetsClosedData)
{
    OpenNexus();
    State->SetExplorerChangeFlags(true, false);
    Ports.CancelAnswers = {TQuestionAnswer::Yes};
    Ports.SaveAsResult = TSessionSaveResult::NotSaved;
    State->CloseDataActionExecute();
    EXPECT_TRUE(State->HasActiveData());
    Ports.CancelAnswers = {TQuestionAnswer::No};
    State->CloseDataActionExecute();
    EXPECT_FALSE(State->HasActiveData());
    const int asked = Ports.Questions.size();
    OpenNexus();
    State->CloseDataActionExecute();
    EXPECT_FALSE(State->HasActiveData());
    EXPECT_EQ(Ports.Questions.size(), asked) << Ports.Questions.last().toStdString();
    // A saved session holds the changes: closing afterwards asks nothing.
    OpenNexus();
    State->SetExplorerChangeFlags(true, false);
    Ports.CancelAnswers = {TQuestionAnswer::Yes};
    Ports.SaveAsResult = TSessionSaveResult::Saved;
    EXPECT_TRUE(State->PromptSaveDataSession());
    EXPECT_FALSE(State->DataSubsetChanged());
    // Saving back into an open session file that can no longer be written
    // keeps the data and says which file and why.
    State->FreeActiveData();
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString session = dir.filePath("sub/kept.vdsx");
    OpenNexus();
    ASSERT_TRUE(D_InputSeqData->SaveSession(session, "t", "d"));
    State->FreeActiveData();
    State->OpenFileByExtension(session, ".vdsx", 2);
    ASSERT_EQ(State->DataFileName(), session);
    ASSERT_TRUE(QDir(dir.filePath("sub")).removeRecursively());
    State->SetExplorerChangeFlags(true, false);
    Ports.YesNoAnswers = {true};
    Ports.Sink.shown.clear();
    EXPECT_FALSE(State->PromptSaveDataSession());
    EXPECT_TRUE(State->HasActiveData());
    ASSERT_FALSE(Ports.Sink.shown.isEmpty());
    EXPECT_TRUE(Ports.Sink.shown.last().contains(QDir::toNativeSeparators(session)))
        << Ports.Sink.shown.last().toStdString();
}

} // namespace
