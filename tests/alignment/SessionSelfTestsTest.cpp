// The main window's session self-tests with the program's own windows: the
// alignment session, the data session and the likelihood tree's session each
// written and read back, and a damaged step stopping them with its message.
#include "alignment/ui/AlignmentWindows.h"
#include "app/ExampleFiles.h"
#include "app/ui/ProtoDataTypeDlg.h"
#include "launch/run/AnalysisLaunchers.h"
#include "launch/run/ThreadTerminators.h"
#include "results/present/ui/ResultPageWindow.h"
#include "treewindows/ui/TreeViewForm.h"

#include "../app/MainWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// What the program writes to its log while a test runs.
QStringList &LogLines()
{
    static QStringList lines;
    return lines;
}

void KeepLogLine(QtMsgType, const QMessageLogContext &, const QString &ALine)
{
    LogLines() << ALine;
}

const char *const AlignmentPassed = "VEXA: alignment session self-test passed";
const char *const DataPassed = "VEXA: data session self-test passed";
const char *const TreePassed = "VEXA: tree session self-test passed";

class SessionSelfTests : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        Window->CreateLastingWindows();
        InstallAlignmentWindows();
        InstallAnalysisLaunchers();
        InstallResultPresenterWindows();
        ASSERT_TRUE(TExampleFiles().CopyExampleFiles());
        ASSERT_TRUE(Temp.isValid());
        PreviousTemp = qgetenv("TEMP");
        qputenv("TEMP", Temp.path().toUtf8());
        LogLines().clear();
        PreviousHandler = qInstallMessageHandler(KeepLogLine);
    }
    void TearDown() override
    {
        WaitUntil([] { return TThreadTerminator::LiveCount() == 0; }, 300000);
        qInstallMessageHandler(PreviousHandler);
        qputenv("TEMP", PreviousTemp);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *explorer = qobject_cast<TTreeViewForm *>(w)) {
                explorer->AskToSaveOnClose = false;
                delete explorer;
            }
        IsSessionTest = false;
        if (Logged(TreePassed)) {
            // The tree window asked the program to end, which ends every event
            // loop started from then on; a loop of the application's own clears that.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }
        MainWindow::TearDown();
    }
    // Runs the tests; the message they stopped with, empty when none did.
    QString Run()
    {
        try {
            Window->RunSessionTests();
        } catch (const EVexaError &E) {
            return E.message();
        }
        return QString();
    }
    bool Logged(const char *ALine) const { return LogLines().contains(QLatin1String(ALine)); }
    // A folder nothing can be written to, whoever runs the test.
    QString Unwritable()
    {
        QFile blocker(Temp.filePath(QStringLiteral("a_file")));
        EXPECT_TRUE(blocker.open(QIODevice::WriteOnly));
        return blocker.fileName() + QStringLiteral("/below");
    }

    QTemporaryDir Temp;
    QByteArray PreviousTemp;
    QtMessageHandler PreviousHandler = nullptr;
};

} // namespace

TEST_F(SessionSelfTests, AllThreeRoundTripsPassInOrder)
{
    EXPECT_EQ(Run(), QString()) << Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(Questions.Asked.isEmpty()) << Questions.Asked.join('\n').toStdString();
    EXPECT_TRUE(IsSessionTest);
    EXPECT_TRUE(Logged(AlignmentPassed)) << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Logged(DataPassed)) << LogLines().join('\n').toStdString();
    // The likelihood tree is made on its thread; its window then tests its session.
    EXPECT_TRUE(WaitUntil([this] { return Logged(TreePassed) || !Sink.shown.isEmpty(); }, 300000))
        << LogLines().join('\n').toStdString();
    EXPECT_TRUE(Logged(TreePassed)) << Sink.shown.join('\n').toStdString();
    EXPECT_LT(LogLines().indexOf(AlignmentPassed), LogLines().indexOf(DataPassed));
    EXPECT_TRUE(Sink.shown.isEmpty()) << Sink.shown.join('\n').toStdString();
    // Each session file went again once it had been read.
    EXPECT_TRUE(QDir(Temp.path()).entryList(QDir::Files).isEmpty())
        << QDir(Temp.path()).entryList(QDir::Files).join(' ').toStdString();
}

TEST_F(SessionSelfTests, AMissingExampleStopsThemAll)
{
    const QString example =
        QDir(TExampleFiles().ExamplesFolder()).filePath(QStringLiteral("Drosophila_Adh.vex"));
    ASSERT_TRUE(QFile::remove(example));
    ASSERT_TRUE(QDir().mkpath(example)); // a folder of that name is no data file
    EXPECT_EQ(Run(), "session test failed - input data file not found");
    EXPECT_FALSE(Logged(AlignmentPassed));
    EXPECT_FALSE(Logged(DataPassed));
    EXPECT_EQ(TThreadTerminator::LiveCount(), 0);
}

TEST_F(SessionSelfTests, AnAlignmentSessionThatCannotBeWrittenStopsTheRest)
{
    // A folder where the session file would go.
    ASSERT_TRUE(QDir(Temp.path()).mkdir(QStringLiteral("vexa_session_test.vasx")));
    EXPECT_EQ(Run(), "session test failed - the alignment session could not be written");
    EXPECT_FALSE(Logged(DataPassed));
    EXPECT_EQ(TThreadTerminator::LiveCount(), 0) << "no tree was started";
}

TEST_F(SessionSelfTests, ATreeSessionThatCannotBeWrittenFailsTheLastTest)
{
    EXPECT_EQ(Run(), QString()) << Sink.shown.join('\n').toStdString();
    EXPECT_TRUE(Logged(DataPassed));
    // The tree window writes its session only once the run has ended.
    qputenv("TEMP", Unwritable().toUtf8());
    ASSERT_TRUE(WaitUntil([this] { return !Sink.shown.isEmpty() || Logged(TreePassed); }, 300000));
    EXPECT_FALSE(Logged(TreePassed));
    ASSERT_EQ(Sink.shown.size(), 1);
    EXPECT_TRUE(
        Sink.shown[0].startsWith("Oh no! An error occurred when finalizing the analysis: "));
    EXPECT_TRUE(Sink.shown[0].contains("vexa_tree_session_test.vtsx"))
        << Sink.shown[0].toStdString();
}
