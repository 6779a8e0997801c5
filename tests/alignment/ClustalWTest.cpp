/*
 * Drives the alignment component TClustalW from the outside: rows and options are set on it,
 * Align() starts a worker, and the outcome is read from Done(), Sequences() and the messages a
 * RecordingMessageSink has collected. The end of a run arrives through OnTerminate, so the tests
 * keep the Qt event loop turning until that callback fires or 60 seconds have passed. IsDeveloper,
 * the progress window factory and the installed IUserQuestions are shared by the whole process, so
 * the tests that change them set them back as their last steps. The last test deletes the
 * component from inside callbacks of its own run.
 */
#include "alignment/ClustalW.h"
#include "RecordingMessageSink.h"
#include "TestDataFiles.h"
#include "Watchdog.h"
#include "alignment/ui/ClustalWProgressDlg.h"
#include "foundation/ProgramFlags.h"

#include "datamodel/TreeData.h"
#include "foundation/UserQuestions.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <thread>

namespace {

// Runs the component and waits for its end; false when it never came.
bool AlignAndWait(TClustalW &AComponent)
{
    bool ended = false;
    AComponent.OnTerminate = [&](QObject *) { ended = true; };
    AComponent.Align();
    QElapsedTimer clock;
    clock.start();
    // The limit turns a run that never reports its end into a failed test. The short sleep keeps
    // the loop from spinning at full load while no events are pending and the worker computes.
    while (!ended && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return ended;
}

// Builds n rows of the given length from the 20 amino acid letters. Two calls with the same
// arguments return the same rows, which the cancel test relies on when it builds its expected rows
// a second time.
QStringList RandomProteins(int n, int length)
{
    // The fixed seed and the plain remainder below make the rows the same on each platform: the
    // standard fixes the numbers of mt19937, but not those of its distributions.
    std::mt19937 rng(7);
    const QString letters = QStringLiteral("ACDEFGHIKLMNPQRSTVWY");
    QStringList rows;
    for (int i = 0; i < n; ++i) {
        QString s;
        for (int k = 0; k < length; ++k)
            s += letters[int(rng() % 20)];
        rows << s;
    }
    return rows;
}

} // namespace

// The names are looked up without regard to letter case ("iub", "on"), and "id" is accepted for
// the identity matrix. OnOffToBool takes "yes" as false.
TEST(ClustalWComponent, DisplayNamesAndFlags)
{
    EXPECT_EQ(ProteinMatrixToDisplayName(blosum), QStringLiteral("BLOSUM"));
    EXPECT_EQ(ProteinMatrixToDisplayName(identity), QStringLiteral("Identity"));
    EXPECT_EQ(DisplayNameToProteinMatrix(QStringLiteral("PAM")), pam);
    EXPECT_EQ(DisplayNameToProteinMatrix(QStringLiteral("Gonnet")), gonnet);
    EXPECT_EQ(DisplayNameToProteinMatrix(QStringLiteral("id")), identity);
    EXPECT_EQ(DNAMatrixToDisplayName(clustalw), QStringLiteral("ClustalW (1,6)"));
    EXPECT_EQ(DisplayNameToDNAMatrix(QStringLiteral("iub")), iub);
    EXPECT_EQ(DisplayNameToDNAMatrix(QStringLiteral("ClustalW (1,6)")), clustalw);
    EXPECT_EQ(BoolToOnOff(true), QStringLiteral("ON"));
    EXPECT_TRUE(OnOffToBool(QStringLiteral("on")));
    EXPECT_FALSE(OnOffToBool(QStringLiteral("yes")));

    TClustalW c;
    EXPECT_EQ(c.ProteinMatrix, gonnet);
    EXPECT_DOUBLE_EQ(c.ProteinPWGapExtendPenalty, 0.1);
    EXPECT_DOUBLE_EQ(c.ProteinGapExtendPenalty, 0.2);
    c.SetSequences({"MKV", "MKL"});
    // An empty list does not clear the component: the two rows set before stay in place.
    c.SetSequences({});
    EXPECT_EQ(c.Sequences(), (QStringList{"MKV", "MKL"}));
}

// Characters the aligner cannot take are swapped for placeholders before the run and put back
// afterwards. ReplacedResidues() lists them in the order they are met, row by row: the first case
// meets B, Z and * in its first row and X in its second, which gives "BZ*X".
TEST(ClustalWComponent, ReplacedCharactersComeBackInPlace)
{
    struct Case
    {
        QStringList rows;
        bool dna, resetGaps;
        QStringList ungappedResult;
        QString replaced;
    };
    // In the DNA case the nucleotides come back in upper case, but the replaced n keeps the lower
    // case of the input: "acgtnacgtt" returns as "ACGTnACGTT".
    const Case cases[] = {
        {{"MKVBLAAZGIVGW*", "MKVLAXGIVGW"}, false, true, {"MKVBLAAZGIVGW*", "MKVLAXGIVGW"}, "BZ*X"},
        {{"acgtnacgtt", "ACG-TACGTT"}, true, true, {"ACGTnACGTT", "ACGTACGTT"}, "n"},
        // Without resetting, an input gap is aligned as a placeholder and put back.
        {{"MKVL-AAGIVGW", "MKVLAAGIVGW"}, false, false, {"MKVL-AAGIVGW", "MKVLAAGIVGW"}, "-"},
    };
    for (const Case &k : cases) {
        RecordingMessageSink sink;
        TClustalW c;
        c.SetShowProgress(false);
        c.IsDNA = k.dna;
        c.ResetGaps = k.resetGaps;
        c.SetSequences(k.rows);
        ASSERT_TRUE(AlignAndWait(c));
        ASSERT_TRUE(c.Done()) << sink.shown.join(QStringLiteral("; ")).toStdString();
        EXPECT_EQ(c.ReplacedResidues(), k.replaced);
        ASSERT_EQ(c.Sequences().size(), k.rows.size());
        for (int i = 0; i < k.rows.size(); ++i) {
            EXPECT_EQ(c.Sequences()[i].size(), c.Sequences()[0].size());
            // Both sides lose their gaps before the comparison, so the test fixes the residues and
            // their order but not where the aligner places gaps. This is also why a '-' may stand
            // in the expected rows.
            EXPECT_EQ(QString(c.Sequences()[i]).remove(QLatin1Char('-')),
                      QString(k.ungappedResult[i]).remove(QLatin1Char('-')));
            // Only the remembered characters come back where placeholders stood.
            if (!k.replaced.contains(QLatin1Char('X'))) {
                // The placeholder is N for DNA and X for protein. The first case never gets here,
                // because X is one of its own input characters and may rightly stand in the
                // result.
                EXPECT_FALSE(c.Sequences()[i].contains(QLatin1Char(k.dna ? 'N' : 'X')));
            }
        }
    }
}

// Input that cannot be aligned still ends the run through OnTerminate, so a caller waiting for the
// end is not left hanging; Done() stays false and one message gives the reason.
TEST(ClustalWComponent, BadInputEndsWithoutAResult)
{
    struct Case
    {
        QStringList rows;
        bool dna;
        QString message;
    };
    // The three cases are too few rows, rows of nothing but gaps, and protein passed as DNA.
    // Neither row of the last one holds a single A, C, G, T, U or N, so its share of nucleotides
    // is 0, well below the required half.
    const Case cases[] = {
        {{"MKVLAAGIVGW"}, false, "At least two sequences need to be provided for alignment."},
        {{"---", ""}, false, "The sequences hold no residues to align."},
        {{"MKVLEEFFIIPQ", "MKVLEEFFIPQ"},
         true,
         "Fewer than half of the residues are nucleotides (A, C, G, T, U, N): the sequences look "
         "like protein and "
         "cannot be aligned as DNA."},
    };
    for (const Case &k : cases) {
        RecordingMessageSink sink;
        TClustalW c;
        c.SetShowProgress(false);
        c.IsDNA = k.dna;
        c.SetSequences(k.rows);
        ASSERT_TRUE(AlignAndWait(c));
        EXPECT_FALSE(c.Done());
        // Comparing whole lists also checks that the message is shown exactly once.
        EXPECT_EQ(sink.shown, QStringList{k.message});
    }
}

TEST(ClustalWComponent, ProgressWindowAndCancel)
{
    // The factory has to be in place before a component is asked for its window; the cast below
    // then finds a TClustalWProgressDlg.
    InstallClustalWProgressWindows();
    RecordingMessageSink sink;
    {
        TClustalW c;
        auto *dlg = dynamic_cast<TClustalWProgressDlg *>(c.ProgressWindow());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("ClustalW Progress"));
        c.SetSequences({"MKVLAAGIVGW", "MKVLGIVGW", "MKVAAGIVGW"});
        ASSERT_TRUE(AlignAndWait(c));
        EXPECT_TRUE(c.Done());
        EXPECT_FALSE(dlg->isVisible());
    }
    {
        TClustalW c;
        auto *dlg = dynamic_cast<TClustalWProgressDlg *>(c.ProgressWindow());
        // Forty rows of 400 residues give the worker enough to do that the click below reaches a
        // run still in progress. Three short rows could be finished first.
        c.SetSequences(RandomProteins(40, 400));
        bool ended = false;
        c.OnTerminate = [&](QObject *) { ended = true; };
        c.Align();
        EXPECT_TRUE(c.Running());
        // click() calls the connected handlers before it returns, but the worker stops in its own
        // time, so the end is still awaited through the event loop.
        dlg->CancelBtn->click();
        QElapsedTimer clock;
        clock.start();
        while (!ended && clock.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_TRUE(ended);
        EXPECT_FALSE(c.Done());
        EXPECT_FALSE(c.Running());
        // A cancel by the user is no error and shows no message.
        EXPECT_TRUE(sink.shown.isEmpty());
        // The prepared rows stay, as they were handed to the engine.
        EXPECT_EQ(c.Sequences(), RandomProteins(40, 400));
    }
    // Takes the window factory out again, so that later tests in the same process do not inherit
    // it.
    SetClustalWProgressWindowFactory({});
}

// A guide tree file counts only while IsDeveloper is set, and only when its leaves carry the names
// of the rows. Whatever is wrong with the file, the alignment itself still completes.
TEST(ClustalWComponent, DeveloperGuideTreeFile)
{
    QTemporaryDir dir;
    auto write = [&](const QString &AName, const QByteArray &AText) {
        QFile f(dir.filePath(AName));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(AText);
        // The QFile closes as the lambda returns, so the text is on disk before a run reads it.
        return f.fileName();
    };
    // The good tree lists b before a while the rows are named a, b, c, so leaves must be matched
    // by name and not by position. The foreign tree has an x that no row is called, and the broken
    // one opens two brackets without closing them.
    const QString good = write(QStringLiteral("good.nwk"), "((b:0.05,a:0.05):0.05,c:0.05);");
    const QString foreign = write(QStringLiteral("foreign.nwk"), "((x:0.05,a:0.05):0.05,c:0.05);");
    const QString broken = write(QStringLiteral("broken.nwk"), "((a:0.05,b:0.05,c:0.05;");
    const QString notNewick = QStringLiteral(
        "The contents of the tree file do not conform to the Newick Format standard.\r\nVEXA will "
        "not be able to use "
        "this tree file.\r\nClustalW Alignment will continue without a user specified tree.");
    struct Case
    {
        bool developer;
        QString file;
        bool treeUsed;
        QStringList messages;
    };
    // Only the broken file brings a message. A file given without developer mode and a tree with
    // foreign names are both passed over silently.
    const Case cases[] = {
        {true, good, true, {}},
        {false, good, false, {}},
        {true, foreign, false, {}},
        {true, broken, false, {notNewick}},
    };
    const bool wasDeveloper = IsDeveloper;
    for (const Case &k : cases) {
        IsDeveloper = k.developer;
        RecordingMessageSink sink;
        TClustalW c;
        c.SetShowProgress(false);
        c.SetSequences({"MKVLAAGIVGW", "MKVLGIVGW", "MKVAAGIVGW"});
        c.SetSequenceNames({"a", "b", "c"});
        c.GuideTreeFile = k.file;
        ASSERT_TRUE(AlignAndWait(c));
        EXPECT_TRUE(c.Done());
        // A given tree makes the pairwise stage needless, so a count of zero pairwise steps is the
        // sign that the file was used.
        EXPECT_EQ(c.Worker()->PairwiseSteps() == 0, k.treeUsed) << k.file.toStdString();
        EXPECT_EQ(sink.shown, k.messages);
    }
    IsDeveloper = wasDeveloper;
}

namespace {

// Answers Yes to each question without showing a window. Only AskYesNo runs the WhileAsking hook,
// which lets a test act at the moment a question is open, for instance by deleting the component
// that asked.
class TAnswerYes : public IUserQuestions
{
public:
    // Runs before each Yes (a question's event loop may close windows).
    std::function<void(const QString &)> WhileAsking;
    TQuestionAnswer AskYesNo(const QString &AMessage) override
    {
        if (WhileAsking)
            WhileAsking(AMessage);
        return TQuestionAnswer::Yes;
    }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::Yes; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Yes;
    }
};

} // namespace

// The component closes while its worker's question is open (the user closed
// the window meanwhile): the question ends as cancelled, without a deadlock.
TEST(ClustalWComponent, ClosingDuringTheWorkersQuestionEndsTheRun)
{
    // The timed loop below cannot end a wait that hangs inside the delete or inside an event it is
    // handling, so a separate watchdog covers a deadlock.
    TWatchdog watchdog(120, "the component and its worker wait for each other");
    RecordingMessageSink sink;
    TAnswerYes yes;
    IUserQuestions *previous = SetUserQuestions(&yes);
    const bool wasDeveloper = IsDeveloper;
    QTemporaryDir dir;
    QFile foreign(dir.filePath(QStringLiteral("foreign.nwk")));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    foreign.write("((x:0.05,a:0.05):0.05,c:0.05);");
    foreign.close();
    // The rounds delete the component at three points: while it asks about divergent sequences,
    // while the tree names are being matched, and while its own question about the names is open.
    for (const char *path : {"too divergent", "guide tree names", "names question"}) {
        SCOPED_TRACE(path);
        auto *c = new TClustalW;
        c->SetShowProgress(false);
        bool asked = false;
        bool ended = false;
        bool matched = false;
        yes.WhileAsking = nullptr;
        c->OnTerminate = [&](QObject *) { ended = true; };
        if (std::string(path) == "too divergent") {
            IsDeveloper = false;
            // Some of these lie far apart on the guide tree.
            QStringList rows;
            for (const QString &line :
                 ReadTestDataLines(QStringLiteral("clustalw/protein_indel30.fa")))
                if (!line.startsWith(QLatin1Char('>')))
                    rows << line.trimmed();
            c->SetSequences(rows);
            c->OnAskIgnore = [&](const QString &) {
                // The flag is set before the delete because the running callback is stored in the
                // component. Once that is gone, the captured references must not be used, so only
                // the return follows.
                asked = true;
                delete c;
                return true;
            };
        } else {
            IsDeveloper = true;
            c->SetSequences({"MKVLAAGIVGW", "MKVLGIVGW", "MKVAAGIVGW"});
            c->SetSequenceNames({"a", "b", "c"});
            c->GuideTreeFile = foreign.fileName();
            if (std::string(path) == "guide tree names") {
                c->OnMatchGuideTreeNames = [&](const TCustomClustalW &) {
                    asked = true;
                    delete c;
                    return std::unique_ptr<TTreeData>();
                };
            } else {
                // Closed while the component's own question is open, and
                // answered Yes: nothing of the component is read afterwards.
                c->OnMatchGuideTreeNames = [&](const TCustomClustalW &) {
                    matched = true;
                    return std::unique_ptr<TTreeData>();
                };
                yes.WhileAsking = [&](const QString &AMessage) {
                    // Other questions pass through the same hook; only the one about the sequence
                    // names closes the component.
                    if (!AMessage.startsWith(QLatin1String("The sequence names")))
                        return;
                    asked = true;
                    delete c;
                };
            }
        }
        c->Align();
        QElapsedTimer clock;
        clock.start();
        while (!asked && clock.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        EXPECT_TRUE(asked);
        // Without a question no callback has deleted the component. After one, a delete here would
        // be the second.
        if (!asked)
            delete c;
        // One more pass delivers what the worker may still have queued, so that a late report
        // would show up in the checks below.
        QCoreApplication::processEvents();
        EXPECT_FALSE(ended) << "a closed component reports nothing";
        EXPECT_FALSE(matched) << "the matching window opened for a closed component";
    }
    // The hook holds references to locals of the last round, which no longer exist.
    yes.WhileAsking = nullptr;
    IsDeveloper = wasDeveloper;
    SetUserQuestions(previous);
    EXPECT_TRUE(sink.shown.isEmpty());
}
