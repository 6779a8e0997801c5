/*
 * Checks how an external aligner is run and understood: the arguments it gets, the progress lines
 * it prints, the log that decides the result code, and the ways a run can fail or be stopped.
 * FakeAligner puts a shell script in the aligner's place, so a test chooses exactly what the
 * process logs, writes and returns, while Record copies what the link's callbacks deliver into a
 * Recorded. The parsing and log tests call single methods without starting a process. The run
 * tests call Align(), which returns when the run is over, and then read ExitCode, ResultCode,
 * Aborted and Messages.
 */
#include "alignment/MuscleLink.h"

#include "TestFiles.h"
#include "datamodel/Sequences.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/types.h>

namespace {

// A stand-in for the aligner: a shell script that sees the same arguments.
// It records its arguments beside itself (".args") and finds the log,
// input and output paths after "-log", "-in" and "-out".
class FakeAligner
{
public:
    // ABody runs after the argument loop and can therefore use $LOG, $IN and $OUT.
    explicit FakeAligner(const QByteArray &ABody)
    {
        Path = Dir.filePath("fake-aligner.sh");
        // The arguments are saved first, one to a line, because the loop uses them up. An option
        // with a path takes one extra shift for its value, and the shift after esac then drops
        // what is left of the pair.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                                  "while [ $# -gt 0 ]; do\n"
                                  "  case \"$1\" in\n"
                                  "    -log) LOG=\"$2\"; shift;;\n"
                                  "    -out) OUT=\"$2\"; shift;;\n"
                                  "    -in) IN=\"$2\"; shift;;\n"
                                  "  esac; shift\n"
                                  "done\n" +
                                  ABody;
        WriteFileBytes(Path, script);
        // The script is started as a program, which needs the execute bit for its owner; the bits
        // it already has are kept.
        QFile::setPermissions(Path, QFile::permissions(Path) | QFile::ExeOwner);
    }
    // The folder and everything in it go when this object does, so a FakeAligner must outlive the
    // run and the reading of its ".args" file.
    QTemporaryDir Dir;
    QString Path;
};

// Collects what a link reports, in order of arrival. Parameters holds only the latest list, since
// each report replaces the one before.
struct Recorded
{
    QStringList Lines;
    QList<int> Percents;
    QList<QPair<QString, QString>> Status;
    QStringList Parameters;
};

// The callbacks keep a reference to ARec, so it must live as long as the link can call them.
// Assigning a fresh value to it between two steps is fine, as the object stays the same.
void Record(TMuscleLink &ALink, Recorded &ARec)
{
    ALink.OnOutput = [&ARec](const QString &ALine) { ARec.Lines << ALine; };
    ALink.OnProgress = [&ARec](int APercent) { ARec.Percents << APercent; };
    ALink.OnStatus = [&ARec](const QString &AName, const QString &AValue) {
        ARec.Status << qMakePair(AName, AValue);
    };
    ALink.OnParameters = [&ARec](const QStringList &AList) { ARec.Parameters = AList; };
}

// A line in the aligner's layout: time, memory "n MB(p%)" right-aligned in
// 12 characters, "Iter " and 3 characters, the percent in 6, a description.
QString ProgressLine(int AMB, int AMemPct, int AIter, double APct, const QString &AText)
{
    // Memory 4 and 2, iteration 1 and 45.67 give "00:00:01      4 MB(2%)  Iter   1   45.67%  Align
    // node": "4 MB(2%)" has 8 characters and gets 4 blanks in front.
    return QStringLiteral("00:00:01  %1  Iter %2  %3%  %4")
        .arg(QStringLiteral("%1 MB(%2%)").arg(AMB).arg(AMemPct), 12)
        .arg(AIter, 3)
        .arg(APct, 6, 'f', 2)
        .arg(AText);
}

// Written as "name=value" lines, the form Options takes. The stored result of the hand run belongs
// to these values, so a change here calls for a new reference file.
const QStringList DefaultDnaOptions = {"-gapopen=-400.00", "-gapextend=0.00", "-maxmb=2048",
                                       "-maxiters=16",     "-cluster1=upgma", "-cluster2=upgma",
                                       "-diaglength=24"};

} // namespace

// Only the first '=' separates, so a path such as /tmp/a=b.txt survives whole. A value of nothing
// but blanks is dropped and leaves the bare option, while blanks in front of a real value are
// kept, as in " x y".
TEST(AppLink, ArgumentLinesSplitAtTheirFirstEquals)
{
    const struct
    {
        QStringList Lines;
        QStringList Args;
    } cases[] = {
        {{"-maxiters=16"}, {"-maxiters", "16"}},
        {{"-log=/tmp/a=b.txt"}, {"-log", "/tmp/a=b.txt"}},
        {{"-quiet=   "}, {"-quiet"}},
        {{"-stable"}, {"-stable"}},
        {{"-gapopen=-2.90", "-in= x y"}, {"-gapopen", "-2.90", "-in", " x y"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAppLink::SplitArgumentLines(c.Lines), c.Args) << c.Lines.join('|').toStdString();
}

// The element found by its name supplies its cmd text. For double and integer elements '=' and the
// value are appended, so Iterations with 16 gives "-maxiters=16"; the choice element returns
// "-stable" and ignores the value. A name that is not found gives an empty string.
TEST(AppLink, FindArgumentMatchesTheNameAttributeAndAddsValuesOfNumbers)
{
    const QString xml =
        QStringLiteral("<Algorithms version=\"1\"><group NAME=\" Gaps \"><double name=\"Gap Open\" "
                       "cmd=\"-gapopen\"/>"
                       "<integer name=\"Iterations\" cmd=\"-maxiters\"/>"
                       "<choice name=\"Stable\" cmd=\"-stable\"/></group>"
                       "<plain><double name=\"Hidden\" cmd=\"-hidden\"/></plain></Algorithms>");
    const struct
    {
        const char *Name, *Value, *Expected;
    } cases[] = {
        {"Gap Open", "-400", "-gapopen=-400"},
        {"Iterations", "16", "-maxiters=16"},
        {"Stable", "x", "-stable"},
        {"gap open", "1", ""}, // letter case of the name counts
        {"Hidden", "1", ""},   // children of an element without attributes are not searched
        {"Missing", "1", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TAppLink::FindArgument(xml, c.Name, c.Value), QString::fromLatin1(c.Expected))
            << c.Name;
}

TEST(MuscleLink, ProgressLinesAreReadFromTheAlignersLayout)
{
    TMuscleProgressLine p;
    // The layout the options describe, and a real line of muscle3 on a machine
    // whose memory it cannot read ("(-1%)" moves the later columns by one).
    ASSERT_TRUE(TMuscleLink::ParseProgressLine(ProgressLine(4, 2, 1, 45.67, "Align node"), p));
    EXPECT_EQ(p.MemoryPercent, 2);
    EXPECT_EQ(p.MemoryMB, 4);
    EXPECT_EQ(p.Iteration, 1);
    EXPECT_DOUBLE_EQ(p.PercentDone, 45.67);
    // The status keeps one blank in front: two blanks follow the percent sign and only the first
    // is skipped. The carriage return at the end of the second line is cut off.
    EXPECT_EQ(p.Status, " Align node");
    ASSERT_TRUE(TMuscleLink::ParseProgressLine(
        "00:00:00     15 MB(-1%)  Iter   2  100.00%  Refine biparts\r", p));
    EXPECT_EQ(p.MemoryPercent, -1);
    EXPECT_EQ(p.MemoryMB, 15);
    EXPECT_EQ(p.Iteration, 2);
    EXPECT_DOUBLE_EQ(p.PercentDone, 100.0);
    EXPECT_EQ(p.Status, " Refine biparts");
    // Rejected are the program's banner, its summary of the input, a line whose memory part lacks
    // the opening bracket, a percent that is no number, and an empty line. A caller can therefore
    // pass it any output line and go by the return value.
    for (const char *bad :
         {"MUSCLE v3.8.1551 by Robert C. Edgar", "in 3 seqs, lengths min 14, max 15, avg 14",
          "00:00:01      4 MB 2%)  Iter   1   45.67%  Align node",
          "00:00:01      4 MB(2%)  Iter   1   4x.67%  Align node", ""})
        EXPECT_FALSE(TMuscleLink::ParseProgressLine(bad, p)) << bad;
}

TEST(MuscleLink, OnlyTheNewestProgressLineOfAChunkIsReported)
{
    TMuscleLink link;
    Recorded rec;
    Record(link, rec);
    // The aligner redraws its line with a carriage return, so one chunk can hold several states.
    // The trailing "00:00:0" is the start of a line cut off by the end of the chunk and must not
    // hide the complete line before it. The middle line's 81 % gives no warning, since only the
    // newest line counts.
    const QString chunk = ProgressLine(4, 2, 1, 10.5, "Align node") + "\r" +
                          ProgressLine(5, 81, 1, 20.5, "Align node") + "\r\n" +
                          ProgressLine(6, 80, 2, 30.99, "Refine tree") + "\r00:00:0";
    link.ProcessOutput(chunk);
    EXPECT_EQ(rec.Lines, QStringList{ProgressLine(6, 80, 2, 30.99, "Refine tree")});
    // The fraction is cut off, not rounded: 30.99 is reported as 30.
    EXPECT_EQ(rec.Percents, QList<int>{30});
    // Memory at 80 % warns of nothing.
    const QList<QPair<QString, QString>> expected = {
        {"Memory Used (MB)", "6"}, {"Status", " Refine tree"}, {"Iteration:", "2"}};
    EXPECT_EQ(rec.Status, expected);

    rec = {};
    // With 81 % in use, 100 - 81 = 19 % are left. The warning comes ahead of the other status
    // entries.
    link.ProcessOutput(ProgressLine(5, 81, 1, 20.5, "Align node"));
    ASSERT_FALSE(rec.Status.isEmpty());
    EXPECT_EQ(rec.Status.first(),
              qMakePair(QString("Warning"), QString("Memory low, only 19% left")));

    rec = {};
    // Output without a progress line is dropped without calling the callbacks.
    link.ProcessOutput("no progress here\r\nnor here");
    EXPECT_TRUE(rec.Lines.isEmpty());
    EXPECT_TRUE(rec.Status.isEmpty());
}

TEST(MuscleLink, TheLogDecidesTheOutcome)
{
    // Where a log matches more than one outcome, the more telling one wins: out of memory (4)
    // beats the fatal error in the same log (8), and the exceeded memory limit (5) beats
    // "Finished". "Finished" is not enough by itself either, because without an output file the
    // code is 1. A log that is absent, empty or made of blank lines gives 6, and text that fits
    // nothing gives 3.
    const struct
    {
        const char *Log; // nullptr: no log at all
        bool Output;
        int Code;
    } cases[] = {
        {"Started\nmuscle3 -in x\nFinished Wed Dec 16 06:24:46 2026\n", true, 0},
        {"Started\nFinished Wed Dec 16 06:24:46 2026\n", false, 1},
        {"Started\nAlignment not completed because of an error\n", true, 2},
        {"Started\nsomething else\n", true, 3},
        {"Started\nFatal error, something\n*** OUT OF MEMORY ***\n", true, 4},
        {"Started\n*** Max MEMORY SPECIFIED EXCEEDED***\nFinished\n", true, 5},
        {"", true, 6},
        {"\r\n\r\n", true, 6},
        {nullptr, true, 6},
        {"Started\nFatal error, bad input\n", true, 8},
    };
    for (const auto &c : cases) {
        TMuscleLink link;
        // Keeps the wait for a log short, so that the cases that never get one do not hold up the
        // test.
        link.LogWaitMs = 60;
        link.LogFile = link.TempFolder + "MuscleRunLog.txt";
        // An empty text still creates an empty file, while nullptr creates none; both must end in
        // code 6.
        if (c.Log)
            WriteFileBytes(link.LogFile, c.Log);
        if (c.Output)
            WriteFileBytes(link.OutputFile, ">TX0\nACGT\n");
        link.CheckLogFile();
        EXPECT_EQ(link.ResultCode, c.Code) << (c.Log ? c.Log : "(no log)");
    }
}

TEST(MuscleLink, RunFilesLieInAFolderOfTheirOwnPerRun)
{
    TMuscleLink a, b;
    EXPECT_NE(a.TempFolder, b.TempFolder);
    EXPECT_TRUE(a.InputFile.startsWith(a.TempFolder));
    EXPECT_TRUE(a.OutputFile.startsWith(a.TempFolder));
    EXPECT_TRUE(QFileInfo(a.TempFolder).isDir());
    const QString folder = a.TempFolder;
    QString cFolder;
    {
        TMuscleLink c;
        // The name is copied out because the link is gone when the folder is looked for.
        cFolder = c.TempFolder;
        // Puts a file into the folder, so that its removal has to cope with contents and not just
        // with an empty folder.
        WriteFileBytes(c.InputFile, ">TX0\nA\n");
    }
    EXPECT_FALSE(QFileInfo::exists(cFolder));
    // The end of one link must leave the folders of other links alone.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

TEST(MuscleLink, TheProgramGetsOptionsThenLogSeqTypeInputAndOutput)
{
    // Writes a finished log and copies the input as the output, the least a run needs for result
    // code 0.
    FakeAligner fake("printf 'Finished\\n' > \"$LOG\"; cp \"$IN\" \"$OUT\"\n");
    // IscDNA outranks IsRNA: with both set the type is still Protein. IsRNA matters only for DNA
    // data that is not marked as cDNA.
    const struct
    {
        bool IsDNA, IscDNA, IsRNA;
        const char *SeqType;
    } cases[] = {{true, false, false, "DNA"},
                 {true, false, true, "RNA"},
                 {true, true, false, "Protein"},
                 {true, true, true, "Protein"},
                 {false, false, false, "Protein"}};
    for (const auto &c : cases) {
        TMuscleLink link;
        link.ProgramFile = fake.Path;
        link.IsDNA = c.IsDNA;
        link.IscDNA = c.IscDNA;
        link.IsRNA = c.IsRNA;
        link.Options = {"-maxiters=16", "-cluster1=upgma"};
        WriteFileBytes(link.InputFile, ">TX0\nACGT\n>TX1\nACGA\n");
        Recorded rec;
        Record(link, rec);
        link.Align();
        // The script overwrites its ".args" file on each start, so the file holds the arguments of
        // this run only.
        const QStringList args =
            QString::fromUtf8(ReadFileBytes(fake.Path + ".args")).split('\n', Qt::SkipEmptyParts);
        const QStringList expected = {"-maxiters", "16",           "-cluster1", "upgma",
                                      "-log",      link.LogFile,   "-seqtype",  c.SeqType,
                                      "-in",       link.InputFile, "-out",      link.OutputFile};
        EXPECT_EQ(args, expected) << c.SeqType;
        EXPECT_EQ(link.ResultCode, 0);
        EXPECT_EQ(link.ExitCode, 0);
        EXPECT_TRUE(link.Messages.isEmpty()) << link.Messages.join('\n').toStdString();
        // The list for the user has two heading entries, then the options without their leading
        // dash. The input and output paths are left out, although the log path is shown.
        const QStringList params = {"Analysis=MUSCLE Multiple Sequence Alignment[fsBold]",
                                    "Parameters=[fsBold]",
                                    "maxiters=16",
                                    "cluster1=upgma",
                                    "log=" + link.LogFile,
                                    QString("seqtype=") + c.SeqType};
        EXPECT_EQ(rec.Parameters, params);
    }
}

// The whole list is judged at once: at least one U, in either letter case, and no T anywhere. ACGU
// next to ACGT is therefore not RNA, and neither are rows that hold neither letter, such as ACGN
// and AC-G.
TEST(MuscleLink, NucleotidesWithUAndNoTAreRna)
{
    const struct
    {
        QStringList Texts;
        bool Rna;
    } cases[] = {
        {{"ACGU-A", "acgu"}, true}, {{"ACGU", "ACGT"}, false}, {{"ACGN", "AC-G"}, false},
        {{"ACGu", "NNNN"}, true},   {{"acgt", "ACGA"}, false},
    };
    for (const auto &c : cases) {
        TSequenceList list;
        for (const QString &text : c.Texts) {
            auto seq = std::make_unique<TSequence>();
            seq->SetSeqData(text);
            list.Add(std::move(seq));
        }
        EXPECT_EQ(SequencesAreRna(list), c.Rna) << c.Texts.join(',').toStdString();
    }
}

TEST(MuscleLink, ExitCodesCrashesAndMissingProgramsAreFailures)
{
    // Writes both the log and the output file, so in the cases that use it only the exit code
    // varies.
    const QByteArray finished =
        "printf 'Finished\\n' > \"$LOG\"; printf '>TX0\\nA\\n' > \"$OUT\"\n";
    // ExitCode comes from the process and ResultCode from the log, each without regard to the
    // other. Exit code 3 after a finished log gives 3 and 0, while exit code 0 after a fatal error
    // in the log gives 0 and 8. A process killed by a signal has no exit code of its own and is
    // reported as -1.
    const struct
    {
        QByteArray Body;
        int ExitCode;
        int ResultCode;
        const char *Message; // the last entry of Messages; "" for none
    } cases[] = {
        {finished + "exit 0\n", 0, 0, ""},
        {finished + "exit 3\n", 3, 0, "External process finished with exit code 3"},
        {"printf 'Started\\n' > \"$LOG\"; kill -SEGV $$\n", -1, 3,
         "External process ended abnormally (it crashed or was killed)"},
        {"printf 'Started\\nFatal error: bad option\\n' > \"$LOG\"; exit 0\n", 0, 8, ""},
        {"exit 1\n", 1, 6, "External process finished with exit code 1"},
    };
    for (const auto &c : cases) {
        FakeAligner fake(c.Body);
        TMuscleLink link;
        link.LogWaitMs = 60;
        link.ProgramFile = fake.Path;
        link.Align();
        EXPECT_EQ(link.ExitCode, c.ExitCode) << c.Body.constData();
        EXPECT_EQ(link.ResultCode, c.ResultCode) << c.Body.constData();
        EXPECT_EQ(link.Messages.isEmpty() ? QString() : link.Messages.last(),
                  QString::fromLatin1(c.Message))
            << c.Body.constData();
        EXPECT_FALSE(link.Aborted);
    }

    // A program that cannot be started leaves no log, so the result is the 6 of a missing log,
    // along with at least one message.
    TMuscleLink missing;
    missing.LogWaitMs = 60;
    missing.ProgramFile = missing.TempFolder + "no-such-aligner";
    missing.Align();
    EXPECT_FALSE(missing.Messages.isEmpty());
    EXPECT_EQ(missing.ResultCode, 6);
}

TEST(MuscleLink, AStopEndsTheProgramAndEverythingItStarted)
{
    // The program writes its process id, starts a child and never ends.
    FakeAligner fake("echo $$ > \"$LOG.pid\"\nsleep 1000 &\necho $! > \"$LOG.child\"\nwhile :; do "
                     "sleep 1; done\n");
    TMuscleLink link;
    link.ProgramFile = fake.Path;
    bool stop = false;
    link.StopRequested = [&stop] { return stop; };
    // Align() blocks this thread, so the stop has to come from another. The 400 ms give the script
    // time to write both process ids first.
    QThread *stopper = QThread::create([&stop] {
        QThread::msleep(400);
        stop = true;
    });
    stopper->start();
    QElapsedTimer timer;
    timer.start();
    link.Align();
    // The thread must have ended before it is deleted, and it writes to a local of this test.
    stopper->wait();
    delete stopper;
    // The script would loop forever by itself, so returning within 20 seconds shows that the stop
    // ended it.
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_TRUE(link.Aborted);
    EXPECT_EQ(link.ExitCode, 999);
    EXPECT_EQ(link.ResultCode, 0); // a stop skips the log check
    EXPECT_FALSE(link.ProcessRunning());
    // The script adds its suffixes to the log path, so the id files lie in the link's own folder
    // and can be read only while the link exists.
    const QString base = link.TempFolder + "MuscleRunLog.txt";
    for (const char *which : {".pid", ".child"}) {
        const pid_t pid = QString::fromLatin1(ReadFileBytes(base + which)).trimmed().toInt();
        ASSERT_GT(pid, 0) << which;
        QElapsedTimer gone;
        gone.start();
        // Signal 0 is not delivered; kill merely tells whether the process exists. A killed
        // process still counts until its parent, or init for an orphan, has collected it, hence
        // the wait of up to 5 seconds.
        while (::kill(pid, 0) == 0 && gone.elapsed() < 5000)
            QThread::msleep(20);
        EXPECT_NE(::kill(pid, 0), 0) << which << " is still running";
    }
}

TEST(MuscleLink, ACancelForTheFirstChunkStopsBeforeItIsParsed)
{
    FakeAligner fake("echo '00:00:01      4 MB(2%)  Iter   1   45.67%  Align node'\nsleep 1000\n");
    TMuscleLink link;
    link.ProgramFile = fake.Path;
    Recorded rec;
    Record(link, rec);
    int asked = 0;
    // Says yes to the first question already. A count of 1 after the run shows that the link does
    // not ask again once it is cancelled.
    link.OnCheckCancel = [&asked](const QString &) { return ++asked > 0; };
    link.Align();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(link.Aborted);
    EXPECT_EQ(link.ExitCode, 999);
    // The script's only line is valid progress, so the empty list shows that the cancel was looked
    // at before the parsing.
    EXPECT_TRUE(rec.Percents.isEmpty());
    EXPECT_EQ(link.ResultCode, 0);
}

TEST(MuscleLink, TheRealAlignerAcceptsTheDefaultsReportsProgressAndMatchesAHandRun)
{
    if (FindMuscleProgram().isEmpty())
        GTEST_SKIP() << "muscle3 is not installed";
    TMuscleLink link;
    link.IsDNA = true;
    link.Options = DefaultDnaOptions;
    // QFile::copy does not overwrite, so this needs a link whose input file has not been written
    // yet.
    QFile::copy(QStringLiteral(VEXA_TEST_DATA_DIR "/muscle/dna_gapped.fa"), link.InputFile);
    Recorded rec;
    Record(link, rec);
    link.Align();
    EXPECT_TRUE(link.Messages.isEmpty()) << link.Messages.join('\n').toStdString();
    EXPECT_EQ(link.ExitCode, 0);
    EXPECT_EQ(link.ResultCode, 0);
    EXPECT_FALSE(rec.Percents.isEmpty());
    EXPECT_FALSE(rec.Lines.isEmpty());
    // Each reported percent is the one its line printed, cut to an integer
    // (muscle3 itself prints up to 120 % while it refines).
    ASSERT_EQ(rec.Lines.size(), rec.Percents.size());
    // Two decimals and two blanks after the sign are required, so the memory share in brackets,
    // such as "(2%)", cannot match. From "45.67%  " the pattern captures 45.
    const QRegularExpression printed(QStringLiteral("(\\d+)\\.\\d\\d%  "));
    for (qsizetype i = 0; i < rec.Lines.size(); ++i) {
        const QRegularExpressionMatch m = printed.match(rec.Lines[i]);
        ASSERT_TRUE(m.hasMatch()) << rec.Lines[i].toStdString();
        EXPECT_EQ(m.captured(1).toInt(), rec.Percents[i]) << rec.Lines[i].toStdString();
    }
    bool sawIteration = false;
    for (const auto &s : rec.Status)
        sawIteration = sawIteration || s.first == "Iteration:";
    EXPECT_TRUE(sawIteration);
    // The output must equal the stored result of the hand run byte for byte.
    EXPECT_EQ(ReadFileBytes(link.OutputFile),
              ReadFileBytes(QStringLiteral(VEXA_TEST_DATA_DIR "/muscle/dna_gapped.muscle.fa")));
}

// A null link is allowed. The run then fails with a message, and the fields are read only after
// wait(), when the thread has finished.
TEST(MuscleLinkThread, AThreadWithoutALinkSaysSo)
{
    TMuscleLinkThread thread(nullptr);
    thread.Start();
    thread.wait();
    EXPECT_FALSE(thread.Succeeded);
    EXPECT_EQ(thread.Messages, QStringList{"MUSCLE application linker not initialized"});
}
