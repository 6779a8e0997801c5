/*
 * Runs the alignment explorer's MUSCLE command from selection to finished grid, with the real
 * aligner where it is installed and with small shell scripts in other tests. TMuscleFixture opens
 * the form and sends its messages, questions and dialogs to recorders; Load fills the grid from
 * FASTA text, and Run starts the command and waits for its end. FakeAligner puts a script on the
 * PATH and keeps its arguments and input, so a test can check what was sent as well as what came
 * back. PATH and question handler are process-wide, so their holders restore them.
 */
#include "alignment/AlignGrid.h"
#include "alignment/MuscleLink.h"
#include "alignment/ui/AlignEditMainForm.h"
#include "alignment/ui/AlignEditMuscleCommand.h"
#include "alignment/ui/AppOptions.h"

#include "../foundation/ScopedConfigFolder.h"
#include "AlignGridTestSupport.h"
#include "RecordingMessageSink.h"
#include "TestFiles.h"

#include "datamodel/Sequences.h"
#include "foundation/RuntimeProgress.h"
#include "foundation/UserQuestions.h"
#include "foundation/VexaConsts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <deque>

namespace {

// The fixture gives this list to the command in place of the options window's answer. Each entry
// is written name=value; the command splits it into two arguments for the aligner.
const QStringList DefaultDnaOptions = {"-gapopen=-400.00", "-gapextend=0.00", "-maxmb=2048",
                                       "-maxiters=16",     "-cluster1=upgma", "-cluster2=upgma",
                                       "-diaglength=24"};

// Answers from a queue (Yes when it runs dry), recording the questions.
class TQueuedQuestions : public IUserQuestions
{
public:
    // SetUserQuestions hands back the handler it replaces. It is kept so the destructor can
    // reinstall it, which works only if such objects are destroyed in the reverse order of their
    // making.
    TQueuedQuestions() : FPrevious(SetUserQuestions(this)) {}
    ~TQueuedQuestions() override { SetUserQuestions(FPrevious); }
    std::deque<TQuestionAnswer> Answers;
    QStringList Asked;
    QStringList Captions;
    TQuestionAnswer AskYesNo(const QString &AMessage) override { return Next(AMessage); }
    TQuestionAnswer AskYesNoCaptioned(const QString &AMessage, const QString &ACaption) override
    {
        Captions << ACaption;
        return Next(AMessage);
    }
    TQuestionAnswer AskYesNoCancel(const QString &AMessage) override { return Next(AMessage); }
    // The check box argument is left untouched, so a caller sees the value it passed in; only the
    // answer comes from the queue.
    TQuestionAnswer AskWithCheckBox(const QString &AMessage, const QString &, const QString &,
                                    bool &, bool) override
    {
        return Next(AMessage);
    }

private:
    // The question is noted before an answer is looked up, so Asked is complete even when the
    // queue is empty.
    TQuestionAnswer Next(const QString &AMessage)
    {
        Asked << AMessage;
        if (Answers.empty())
            return TQuestionAnswer::Yes;
        const TQuestionAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    IUserQuestions *FPrevious;
};

// Puts a folder first on the PATH for as long as it lives.
class ScopedPath
{
public:
    // The old PATH is read in the initializer, before the body overwrites it. With AFirst "/tmp/x"
    // and a PATH of "/usr/bin" the result is "/tmp/x:/usr/bin"; with AOnly it is "/tmp/x" alone,
    // which hides an installed aligner.
    explicit ScopedPath(const QString &AFirst, bool AOnly = false) : FSaved(qgetenv("PATH"))
    {
        qputenv("PATH",
                (AOnly ? AFirst : AFirst + ":" + QString::fromLocal8Bit(FSaved)).toLocal8Bit());
    }
    ~ScopedPath() { qputenv("PATH", FSaved); }

private:
    QByteArray FSaved;
};

// A stand-in aligner named like the real one, found on the PATH. It keeps
// its arguments and input beside itself; ABody sees $LOG, $IN and $OUT.
class FakeAligner
{
public:
    // The script writes its arguments first, because the loop that looks for -log, -out and -in
    // shifts them away. The input is copied before ABody runs, so it is kept even when the body
    // fails or kills the shell.
    explicit FakeAligner(const QByteArray &ABody)
        : Path(Dir.filePath(MuscleExeName())), OnPath(Dir.path())
    {
        WriteFileBytes(Path,
                       "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n"
                       "while [ $# -gt 0 ]; do case \"$1\" in -log) LOG=\"$2\"; shift;; -out) "
                       "OUT=\"$2\"; shift;;"
                       " -in) IN=\"$2\"; shift;; esac; shift; done\ncp \"$IN\" \"$0.input\"\n" +
                           ABody);
        // The file is written as plain data, so the owner's execute bit has to be added before it
        // can be started as a program.
        QFile::setPermissions(Path, QFile::permissions(Path) | QFile::ExeOwner);
    }
    // The script prints one argument per line, so splitting at line ends gives the list back;
    // skipping empty parts drops the piece after the last line end. It can be read only after a
    // run.
    QStringList Args() const
    {
        return QString::fromUtf8(ReadFileBytes(Path + ".args")).split('\n', Qt::SkipEmptyParts);
    }
    QByteArray Input() const { return ReadFileBytes(Path + ".input"); }
    // The order of these three members matters: Path and OnPath are built from Dir. They are
    // destroyed in reverse, so the PATH is restored before the folder is removed.
    QTemporaryDir Dir;
    QString Path;
    ScopedPath OnPath;
};

// Aligned as it came: the input copied to the output, and a log that ends well.
const QByteArray Identity = "cp \"$IN\" \"$OUT\"\nprintf 'Started\\nFinished\\n' > \"$LOG\"\n";

QStringList Texts(const TAlignGrid &AGrid)
{
    QStringList texts;
    for (int i = 0; i < AGrid.NoOfSeqs(); ++i)
        texts << AGrid.SeqText(i);
    return texts;
}

// The recorders are members and the form is deleted in the destructor's body, so they are in place
// before the form exists and still alive while it is torn down.
struct TMuscleFixture
{
    ScopedConfigFolder Folders;
    RecordingMessageSink Messages;
    TQueuedQuestions Questions;
    TTestDialogs Dialogs;
    QTemporaryDir Dir;
    TAlignEditMainForm *Form = nullptr;
    TAlignEditMuscleCommand *Command = nullptr;
    // Read each time the command asks for its options, so a test may replace the list at any point
    // before the run.
    QStringList Options = DefaultDnaOptions;
    // One entry for each time the options were asked for; an empty list shows that a run was
    // stopped before that step.
    QList<TSnTokenCode> AskedKinds;
    // The options window the command shows when no test answers for it.
    std::function<bool(QStringList &, TSnTokenCode)> RealOptionsWindow;

    TMuscleFixture()
    {
        Form = GetAlignEditMainForm(false);
        Form->DnaGrid().Dialogs = &Dialogs;
        Form->ProteinGrid().Dialogs = &Dialogs;
        Form->ChooseDataType = [] { return 0; };
        Command = MuscleCommandOf(*Form);
        // Saved before the next statement replaces it. Taken later, it would hold the test's own
        // answer, and the test of the real options window would never open one.
        RealOptionsWindow = Command->GetMuscleSettings;
        Command->GetMuscleSettings = [this](QStringList &ASettings, TSnTokenCode AKind) {
            AskedKinds << AKind;
            ASettings << Options;
            return true;
        };
    }
    ~TMuscleFixture()
    {
        Form->DnaGrid().IsModified = false;
        delete Form;
    }
    // A failed ASSERT leaves only this function, so the calling test goes on. Comparing with Form
    // also proves that the file went into the fixture's own window and not into a new one.
    void Load(const QByteArray &AFasta)
    {
        const QString path = Dir.filePath("data.fas");
        WriteFileBytes(path, AFasta);
        ASSERT_EQ(OpenAlignmentFile(path), Form);
    }
    // Runs the command over everything and waits for its end.
    bool Run(bool ACodons = false)
    {
        Form->DnaGrid().SelectAll();
        // The spy is connected before the command starts, so the end of a very short run cannot be
        // missed.
        QSignalSpy finished(Command, &TAlignEditMuscleCommand::Finished);
        Command->ActionMuscleAlignExecute(ACodons);
        // A command refused by its checks, or by an answer, is no longer running when the call
        // returns. False therefore means that no run was started, not that an alignment failed.
        if (!Command->Running())
            return false;
        EXPECT_FALSE(Form->isEnabled());
        EXPECT_TRUE(Form->AlignmentRunning);
        // Waiting runs the event loop, which the command needs to report its end; a run still
        // going after 60 seconds counts as a failure here.
        EXPECT_TRUE(finished.wait(60000));
        EXPECT_TRUE(Form->isEnabled());
        EXPECT_FALSE(Form->AlignmentRunning);
        EXPECT_FALSE(Command->Running());
        return true;
    }
};

// Lines under one header are joined, so ">a", "AC", "GT" gives a = "ACGT". Trimming also removes a
// carriage return. Lookups go by name, since the aligner may write its records in another order
// than the grid.
QMap<QString, QString> FastaByName(const QByteArray &AText)
{
    QMap<QString, QString> map;
    QString name;
    for (const QString &line : QString::fromLatin1(AText).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith('>'))
            name = line.mid(1).trimmed();
        else
            map[name] += line.trimmed();
    }
    return map;
}

// Aligns the test data <AStem>.fa with the real aligner; gives the rows a hand
// run of it made, by name (<AStem>.muscle.fa), or none when the run did not start.
QMap<QString, QString> AlignTestData(TMuscleFixture &AFixture, const char *AStem)
{
    const QString base = QStringLiteral(VEXA_TEST_DATA_DIR "/muscle/") + QLatin1String(AStem);
    AFixture.Load(ReadFileBytes(base + QStringLiteral(".fa")));
    if (!AFixture.Run()) {
        // ASSERT macros need a void function, so the failure is only recorded here; the empty map
        // tells the caller to stop.
        ADD_FAILURE() << "the aligner did not run on " << AStem;
        return {};
    }
    return FastaByName(ReadFileBytes(base + QStringLiteral(".muscle.fa")));
}

} // namespace

TEST(AlignEditMuscle, TheRealAlignerGivesWhatAHandRunGivesAndADroppedGapRowComesBack)
{
    if (FindMuscleProgram().isEmpty())
        GTEST_SKIP() << "muscle3 is not installed";
    TMuscleFixture f;
    const QMap<QString, QString> expected = AlignTestData(f, "dna_gapped");
    ASSERT_FALSE(expected.isEmpty());
    const TAlignGrid &grid = f.Form->DnaGrid();
    const QStringList order = {"alpha", "beta", "gamma", "delta", "epsilon"};
    // Must hold before the loop, which reads five sequences by index.
    ASSERT_EQ(grid.NoOfSeqs(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(grid.GetSequence(i)->SeqName, order[i]);
        // The aligner leaves out a row of nothing but gaps, so gamma is not compared with the hand
        // run. It returns as 37 gaps, as many as the first row has characters before the run.
        if (order[i] == "gamma")
            EXPECT_EQ(grid.SeqText(i), QString(37, '-'));
        else
            EXPECT_EQ(grid.SeqText(i), expected.value(order[i])) << order[i].toStdString();
    }
    EXPECT_EQ(f.AskedKinds, QList<TSnTokenCode>{snNucleotide});
    // Exactly one message box: the dropped row is a warning, and the other rows are still taken
    // over. The checks below read entry 0, so this one must stop the test.
    ASSERT_EQ(f.Messages.boxes.size(), 1u) << f.Messages.shown.join('\n').toStdString();
    EXPECT_EQ(f.Messages.boxes[0].kind, "warning");
    EXPECT_TRUE(f.Messages.shown[0].startsWith(
        "Warning: The number of taxa which MUSCLE returned differs"));
    EXPECT_TRUE(
        f.Messages.shown[0].contains("The selection for sequence named 'gamma' was removed"));
    // One undo takes the alignment back.
    f.Form->DnaGrid().Undo();
    EXPECT_EQ(f.Form->DnaGrid().SeqText(0), "ATGGCGTACGTTAGCCGATAGGCTAACGTTAGCAATG");
}

// RNA goes to the aligner as RNA: told it is DNA, it scores every U as an
// unknown base and places other gaps.
TEST(AlignEditMuscle, RnaIsAlignedAsRnaAsAHandRunAlignsIt)
{
    if (FindMuscleProgram().isEmpty())
        GTEST_SKIP() << "muscle3 is not installed";
    TMuscleFixture f;
    const QMap<QString, QString> expected = AlignTestData(f, "rna_set");
    ASSERT_FALSE(expected.isEmpty());
    const TAlignGrid &grid = f.Form->DnaGrid();
    ASSERT_EQ(grid.NoOfSeqs(), 9);
    for (int i = 0; i < grid.NoOfSeqs(); ++i) {
        const QString name = grid.GetSequence(i)->SeqName;
        // Converted to std::string so that a mismatch is printed as readable text.
        EXPECT_EQ(grid.SeqText(i).toStdString(), expected.value(name).toStdString())
            << name.toStdString();
    }
    EXPECT_TRUE(f.Messages.shown.isEmpty()) << f.Messages.shown.join('\n').toStdString();
}

// In the first case "ACnGT?A" is sent as "ACNGTNA", in the second "MKV*LBZX" as "MKVXLXXX". Names
// travel as TX and the row's index. The script returns the input unchanged, so the original
// characters can only come back from what the command kept.
TEST(AlignEditMuscle, ForeignCharactersTravelAsNOrXAndComeBack)
{
    const struct
    {
        QByteArray Fasta;
        QByteArray Sent; // the input the aligner saw
    } cases[] = {
        {">a\nACnGT?A\n>b\nACNGTTA\n", ">TX0\r\nACNGTNA\r\n>TX1\r\nACNGTTA\r\n"},
        {">a\nMKV*LBZX\n>b\nMKVQLAAW\n>c\nMK?VLAAW\n",
         ">TX0\r\nMKVXLXXX\r\n>TX1\r\nMKVQLAAW\r\n>TX2\r\nMKXVLAAW\r\n"},
    };
    for (const auto &c : cases) {
        FakeAligner fake(Identity);
        TMuscleFixture f;
        f.Load(c.Fasta);
        f.Dialogs.Answers = {true}; // ignore the stop codon
        // Taken before the run, since equality with this copy is what shows that lower case, '?'
        // and '*' were all put back.
        const QStringList before = Texts(f.Form->DnaGrid());
        ASSERT_TRUE(f.Run()) << f.Messages.shown.join('\n').toStdString();
        EXPECT_EQ(fake.Input(), c.Sent);
        EXPECT_EQ(Texts(f.Form->DnaGrid()), before);
        EXPECT_TRUE(f.Messages.shown.isEmpty()) << f.Messages.shown.join('\n').toStdString();
    }
}

// The script answers TX2, TX1, TX0. Rows must be matched by the number in the name, not by their
// place in the output; the three texts differ, so any swap would show.
TEST(AlignEditMuscle, RowsComeBackInSelectionOrderWhateverOrderTheAlignerUses)
{
    // Writes the records last first.
    FakeAligner fake("awk '/^>/{n++} {r[n]=r[n] $0 \"\\n\"} END{for(i=n;i>0;i--) printf \"%s\", "
                     "r[i]}' \"$IN\" > \"$OUT\"\n"
                     "printf 'Finished\\n' > \"$LOG\"\n");
    TMuscleFixture f;
    f.Load(">a\nAAAA\n>b\nCCCC\n>c\nGGGG\n");
    ASSERT_TRUE(f.Run());
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"AAAA", "CCCC", "GGGG"}));
}

// The aligner answers in upper case; the rows keep the case they had, and a
// gap it puts in moves nothing else.
TEST(AlignEditMuscle, AlignedRowsKeepTheLetterCaseOfTheGrid)
{
    // The first two rows become "ACG-TAC" and the third "ACGT---", so all have 7 characters. The
    // pattern for the short row includes the carriage return, because the input lines end in one.
    FakeAligner fake("tr acgt ACGT < \"$IN\" | sed 's/^ACGTAC/ACG-TAC/; s/^ACGT\\r/ACGT---\\r/' "
                     "> \"$OUT\"\nprintf 'Finished\\n' > \"$LOG\"\n");
    TMuscleFixture f;
    f.Load(">a\nacgTac\n>b\nACGTAC\n>c\nacgt\n");
    ASSERT_TRUE(f.Run()) << f.Messages.shown.join('\n').toStdString();
    // The case follows the residue and not the column: the capital T of "acgTac" moves from
    // position 4 to 5 behind the new gap.
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"acg-Tac", "ACG-TAC", "acgt---"}));
}

// In each case the aligner does start, and the fault shows only in its log or output. Several
// scripts leave no output as well as a bad log; the messages expected for them show that the log
// is judged first.
TEST(AlignEditMuscle, FailuresSayWhatWentWrongAndLeaveTheAlignmentAlone)
{
    const struct
    {
        QByteArray Body;
        const char *Message;
    } cases[] = {
        {"printf 'Started\\nFatal error: bad\\n' > \"$LOG\"\n",
         "Error-Alignment Failed: MUSCLE has encountered a Fatal Exception."},
        {"printf 'Started\\n' > \"$LOG\"; kill -SEGV $$\n",
         "Error-Alignment Failed: MUSCLE Log file did not end properly, suggesting an unhandled "
         "exception."},
        {"printf 'Finished\\n' > \"$LOG\"\n",
         "Error-Alignment Failed: MUSCLE application did not produce any output!"},
        {"printf '>TXabc\\nAC\\n' > \"$OUT\"; printf 'Finished\\n' > \"$LOG\"\n",
         "MUSCLE returned a sequence that was not sent to it: \"TXabc\"."},
        {"printf '>TX0\\nAC-GT\\n>TX1\\nACG\\n' > \"$OUT\"; printf 'Finished\\n' > \"$LOG\"\n",
         "MUSCLE returned aligned sequences of different lengths."},
        {"printf 'Started\\nAlignment not completed\\n' > \"$LOG\"\n",
         "Error-Alignment Failed: An error has occurred during the Alignment Process."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Message);
        FakeAligner fake(c.Body);
        TMuscleFixture f;
        // Rows of unequal length, so that even padding them to one width would count as a change.
        f.Load(">a\nACGT\n>b\nACT\n");
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ACGT", "ACT"}));
        EXPECT_EQ(f.Messages.shown, QStringList{c.Message});
    }
}

// The script never ends by itself and prints a progress line every second. Run cannot be used
// here, because it would wait for an end that only the stop brings.
TEST(AlignEditMuscle, StopEndsTheAlignerAndChangesNothing)
{
    FakeAligner fake("echo $$ > \"$0.pid\"\nwhile :; do echo '00:00:01      4 MB(2%)  Iter   1   "
                     "45.67%  Align node'; "
                     "sleep 1; done\n");
    TMuscleFixture f;
    f.Load(">a\nACGT\n>b\nACT\n");
    f.Form->DnaGrid().SelectAll();
    QSignalSpy finished(f.Command, &TAlignEditMuscleCommand::Finished);
    f.Command->ActionMuscleAlignExecute(false);
    ASSERT_TRUE(f.Command->Running());
    // The path is read while the run is going, so that the file's removal can be checked after the
    // end.
    const QString input = f.Command->MuscleThread()->Link->InputFile;
    // Stop once the aligner is under way.
    for (int i = 0; i < 200 && !QFile::exists(fake.Path + ".pid"); ++i)
        QThread::msleep(20);
    // By now the script has written its process number, or the wait has given up after 200 turns
    // of 20 ms, about 4 seconds.
    f.Command->Progress()->StopBitBtnClick();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(f.Messages.shown.isEmpty()) << f.Messages.shown.join('\n').toStdString();
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ACGT", "ACT"}));
    EXPECT_TRUE(f.Form->isEnabled());
    EXPECT_FALSE(QFile::exists(input));
    const pid_t pid = QString::fromLatin1(ReadFileBytes(fake.Path + ".pid")).trimmed().toInt();
    // A missing or unreadable number gives 0, and signalling process 0 would reach the test's own
    // process group and succeed.
    ASSERT_GT(pid, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended process that
    // was not yet waited for still exists, so the command must also have collected it.
    EXPECT_NE(::kill(pid, 0), 0) << "the aligner is still running";
}

TEST(AlignEditMuscle, SelectionChecksAndAMissingAlignerStopBeforeAnythingRuns)
{
    {
        // The block ends before FakeAligner is made, so the emptied PATH is restored first and the
        // two changes do not overlap.
        QTemporaryDir empty;
        ScopedPath only(empty.path(), true);
        TMuscleFixture f;
        f.Load(">a\nACGT\n>b\nACT\n");
        f.Command->ActionMuscleAlignExecute(false);
        EXPECT_EQ(f.Messages.shown, QStringList{MuscleMissingMessage()});
        EXPECT_TRUE(f.Messages.shown[0].contains("muscle3"));
        EXPECT_TRUE(f.AskedKinds.isEmpty());
    }
    // With a working aligner on the PATH, a refusal below can only come from the selection or the
    // answer.
    FakeAligner fake(Identity);
    const struct
    {
        QByteArray Fasta;
        bool SelectAll;
        TQuestionAnswer Answer;
        QStringList Shown;
    } cases[] = {
        {">a\nACGT\n",
         true,
         TQuestionAnswer::Yes,
         {"At least two sequences need to be selected for alignment."}},
        {">a\n----\n>b\n--\n",
         true,
         TQuestionAnswer::Yes,
         {"Alignable data not found. Cannot align only indels"}},
        {">a\nACGT\n>b\nACT\n", false, TQuestionAnswer::No, {}},
    };
    for (const auto &c : cases) {
        TMuscleFixture f;
        f.Load(c.Fasta);
        if (c.SelectAll)
            f.Form->DnaGrid().SelectAll();
        else
            f.Form->DnaGrid().CollapseSelection();
        f.Questions.Answers = {c.Answer};
        f.Command->ActionMuscleAlignExecute(false);
        EXPECT_FALSE(f.Command->Running());
        EXPECT_EQ(f.Messages.shown, c.Shown);
        EXPECT_TRUE(f.Form->isEnabled());
        // Declining to select everything ends the command without a message, so only the recorded
        // question shows why it stopped.
        if (!c.SelectAll) {
            EXPECT_EQ(f.Questions.Asked,
                      QStringList{"Nothing selected for alignment. Select all?"});
        }
    }
}

// Row b goes from "ATG---GTC" to "ATGGTC" when gaps are removed, is sent as "MV", returns as "M-V"
// and becomes "ATG---GTC" again, the residue gap widened to three bases.
TEST(AlignEditMuscle, ACodonRunAlignsTheTranslationAndPutsTheCodonsBack)
{
    FakeAligner fake(
        // The translation, with one gap put into the second sequence, as an aligner might.
        "printf '>TX0\\nMKV\\n>TX1\\nM-V\\n' > \"$OUT\"; printf 'Finished\\n' > \"$LOG\"\n");
    TMuscleFixture f;
    // The genetic code entry serves the translation. It is no aligner option, and the checks below
    // make sure it is not passed on.
    f.Options = QStringList{"-gapopen=-2.90", "Genetic Code Table=Standard", "-maxiters=16"};
    f.Load(">a\nATGAAAGTT\n>b\nATG---GTC\n");
    f.Questions.Answers = {TQuestionAnswer::Yes}; // remove gaps first
    ASSERT_TRUE(f.Run(true)) << f.Messages.shown.join('\n').toStdString();
    EXPECT_EQ(f.AskedKinds, QList<TSnTokenCode>{snCodingDna});
    EXPECT_EQ(f.Questions.Asked, QStringList{"Would you like to remove gaps before alignment?"});
    EXPECT_EQ(f.Questions.Captions, QStringList{"Remove Gaps"});
    EXPECT_EQ(fake.Input(), ">TX0\r\nMKV\r\n>TX1\r\nMV\r\n");
    const QStringList args = fake.Args();
    EXPECT_FALSE(args.join('|').contains("Genetic Code"));
    EXPECT_EQ(args.mid(0, 4), (QStringList{"-gapopen", "-2.90", "-maxiters", "16"}));
    // The position is looked up because the command adds arguments of its own after the options;
    // the value must follow its name directly.
    const qsizetype seqtype = args.indexOf("-seqtype");
    ASSERT_GE(seqtype, 0);
    EXPECT_EQ(args.value(seqtype + 1), "Protein");
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ATGAAAGTT", "ATG---GTC"}));
    EXPECT_TRUE(f.Messages.shown.isEmpty()) << f.Messages.shown.join('\n').toStdString();
}

// Codons without gaps leave nothing to remove: the run asks nothing.
TEST(AlignEditMuscle, ACodonRunOnDataWithoutGapsAsksNothing)
{
    FakeAligner fake(Identity);
    TMuscleFixture f;
    f.Options = QStringList{"Genetic Code Table=Standard"};
    f.Load(">a\nATGAAAGTT\n>b\nATGAAAGTC\n");
    ASSERT_TRUE(f.Run(true)) << f.Messages.shown.join('\n').toStdString();
    EXPECT_TRUE(f.Questions.Asked.isEmpty()) << f.Questions.Asked.join('\n').toStdString();
    // GTT and GTC both translate to V, so the aligner sees two equal rows. The last codons still
    // differ afterwards because they are taken from the DNA.
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ATGAAAGTT", "ATGAAAGTC"}));
}

// Removing the gaps of a codon run can leave a sequence with nothing to
// translate: the run stops and names it.
TEST(AlignEditMuscle, ACodonRunStopsOnASequenceThatIsOnlyGaps)
{
    FakeAligner fake(Identity);
    TMuscleFixture f;
    f.Options = QStringList{"Genetic Code Table=Standard"};
    f.Load(">a\nATGAAAGTT\n>b\n---------\n>c\nATG---GTC\n");
    f.Questions.Answers = {TQuestionAnswer::Yes}; // remove gaps first
    EXPECT_FALSE(f.Run(true));
    EXPECT_EQ(
        f.Messages.shown,
        QStringList{"Oh no! An error occurred when doing MUSCLE sequence alignment: Could not "
                    "remove gaps.  Sequence #2 contains only gaps."});
    EXPECT_TRUE(f.Form->isEnabled());
    EXPECT_FALSE(f.Form->AlignmentRunning);
    // Row c keeps its gaps although their removal was agreed to, so a run that stops halfway must
    // leave no row changed.
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ATGAAAGTT", "---------", "ATG---GTC"}));
}

TEST(AlignEditMuscle, AStopCodonInsideATranslationCanEndTheCodonRun)
{
    FakeAligner fake(Identity);
    TMuscleFixture f;
    f.Options = QStringList{"Genetic Code Table=Standard"};
    // The second codon, TAA, is a stop codon in the standard table and stands before the end of
    // the sequence.
    f.Load(">a\nATGTAAGTT\n>b\nATGAAAGTC\n");
    f.Questions.Answers = {TQuestionAnswer::No};
    f.Dialogs.Answers = {false}; // Abort
    f.Form->DnaGrid().SelectAll();
    f.Command->ActionMuscleAlignExecute(true);
    EXPECT_FALSE(f.Command->Running());
    EXPECT_EQ(f.Dialogs.Asked.size(), 1);
    // value(0) gives an empty string when nothing was asked, so the check fails without reading
    // past the list.
    EXPECT_TRUE(f.Dialogs.Asked.value(0).startsWith("Stop Codon(s) are found"));
    EXPECT_TRUE(f.Form->isEnabled());
    EXPECT_EQ(Texts(f.Form->DnaGrid()), (QStringList{"ATGTAAGTT", "ATGAAAGTC"}));
}

// Each residue takes the next codon and each gap becomes three: "M-KV" turns ATG AAA GTT into ATG
// --- AAA GTT. Gaps already in the DNA are not added again. Bases left over after the last whole
// codon, such as GT, go to the end.
TEST(AlignEditMuscle, CodonsFollowTheirResiduesIntoTheAlignment)
{
    const struct
    {
        const char *Dna, *Protein, *Expected;
    } cases[] = {
        {"ATGAAAGTT", "M-KV", "ATG---AAAGTT"},
        {"ATG---GTC", "M-V", "ATG---GTC"},
        {"ATGAAAGT", "MK--", "ATGAAA------GT"},
        {"", "--", "------"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAlignEditMuscleCommand::CodonsForAlignedProtein(c.Dna, c.Protein), c.Expected)
            << c.Dna;
}

// The options window is the explorer's child: a second run, after an undo,
// must find it answering like the first (a window disabled before it opened
// took its options window with it).
TEST(AlignEditMuscle, TheOptionsWindowAnswersOnEveryRun)
{
    FakeAligner fake(Identity);
    TMuscleFixture f;
    // Puts the form's own options window back in place of the fixture's prepared answer.
    f.Command->GetMuscleSettings = f.RealOptionsWindow;
    f.Load(">a\nACGTAC\n>b\nACTAC\n");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        bool shown = false, usable = false;
        // Run does not return while the options window is open, so the window has to be answered
        // from a timer that fires in its event loop.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *window = f.Form->findChild<TAppOptions *>();
            if (!window || !window->isVisible())
                return;
            // Stopped first, so that no later tick can answer the window a second time.
            poll.stop();
            shown = true;
            // Clicking a disabled button does nothing, so an unusable window is closed by its
            // result instead; otherwise the test would hang.
            usable = window->isEnabled() && window->OkBtn->isEnabled();
            if (usable)
                window->OkBtn->click();
            else
                window->done(TAppOptions::ResultCancel); // what only the title bar's close could do
        });
        poll.start();
        const bool ran = f.Run();
        poll.stop();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(usable) << "the options window opened disabled";
        EXPECT_TRUE(ran);
        EXPECT_TRUE(f.Form->isEnabled());
        // Takes the alignment back, so that each of the three runs starts from the same rows.
        f.Form->DnaGrid().Undo();
    }
}
