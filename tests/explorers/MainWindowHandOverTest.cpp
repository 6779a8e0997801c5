// A second start hands its file to the running main window while the
// sequence data explorer shows one of its own modal dialogs: the file must
// wait for the dialog, or the explorer goes while its dialog still works for
// it. Likewise for an analysis that runs on the data.
#include "app/SingleInstanceGuard.h"
#include "app/ui/VexaForm.h"
#include "explorers/ui/SeqDataExplorer.h"
#include "explorers/ui/SeqDataExplorerWindows.h"
#include "explorers/ui/SeqGridView.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"
#include "launch/run/ThreadTerminators.h"

#include "../foundation/ScopedConfigFolder.h"
#include "MainWindowTestSupport.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

// "Use another?" Yes; every offer to save No.
class TYesToAnother : public IUserQuestions
{
public:
    TYesToAnother() : FPrevious(SetUserQuestions(this)) {}
    ~TYesToAnother() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &AText) override
    {
        return AText.contains(QLatin1String("Would you like to use another?"))
                   ? TQuestionAnswer::Yes
                   : TQuestionAnswer::No;
    }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return TQuestionAnswer::Yes;
    }

private:
    IUserQuestions *FPrevious;
};

bool WaitFor(const std::function<bool()> &ADone, int AMs = 10000)
{
    QDeadlineTimer deadline(AMs);
    while (!ADone() && !deadline.hasExpired())
        QTest::qWait(20);
    return ADone();
}

// While it lives, the dialogs of opening a file (the genetic code) are answered OK.
// AKeep (the dialog under test) is left alone.
class TAcceptDialogs
{
public:
    explicit TAcceptDialogs(QPointer<QWidget> AKeep = {})
    {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [AKeep] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (dialog && dialog != AKeep.data())
                dialog->accept();
        });
        FTimer.start();
    }

private:
    QTimer FTimer;
};

// The main window with the first of two small coding data sets open (so
// every command of the explorer is enabled) and a channel for later starts.
class THandOverWindow
{
public:
    ~THandOverWindow()
    {
        Window.reset();
        IsPrototyper = false;
    }
    // Empty when all is ready, else what went wrong.
    std::string Open(const QString &AChannel)
    {
        Config.Set("HOME", Config.Path("home"));
        QDir().mkpath(Config.Path("run"));
        QFile::setPermissions(Config.Path("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        Config.Set("XDG_RUNTIME_DIR", Config.Path("run"));
        for (const QString &file : Files)
            if (!QFile::copy(QStringLiteral(VEXA_TEST_DATA_DIR "/explorers/genes_domains.vex"),
                             file))
                return "no copy of the data";
        Explorers.Install();
        Window = ShowMainWindowForAnalysis();
        if (!Window)
            return "no main window";
        auto guard = std::make_unique<TSingleInstanceGuard>(AChannel, QStringLiteral("screen 1"));
        if (guard->Start({}) != TSingleInstanceGuard::TStart::First)
            return guard->ErrorText().toStdString();
        Window->SetSingleInstanceGuard(std::move(guard));
        {
            const TAcceptDialogs accept;
            Window->State().OpenCommandLineFile(Files[0]);
        }
        if (!WaitFor([&] { return Explorers.SeqDataExplorer() != nullptr; }))
            return Sink.shown.join('\n').toStdString();
        return {};
    }

    ScopedConfigFolder Config;
    const QString Files[2] = {Config.Path("first.vex"), Config.Path("second.vex")};
    RecordingMessageSink Sink;
    TSeqDataExplorerWindows Explorers;
    std::unique_ptr<TVexaForm> Window;
};

} // namespace

TEST(MainWindowHandOver, AFileHandedOverWaitsForEveryModalDialogOfTheExplorerAndForARun)
{
    THandOverWindow w;
    const QString id = QStringLiteral("hand-over-test");
    ASSERT_EQ(w.Open(id), std::string());
    TYesToAnother questions;
    const QString(&files)[2] = w.Files;
    TSeqDataExplorerWindows &explorers = w.Explorers;
    TVexaForm *window = w.Window.get();

    // Every command of the explorer that runs a dialog of its own.
    const char *actions[] = {
        "ActionSaveSession",          // the session's file name
        "ActionExportData",           // the export options
        "ActionSelectCodeTable",      // the genetic code
        "ActionEditGenesDomains",     // the genes/domains dialog
        "ActionEditGroups",           // the taxa/groups editor
        "ActionSelectHighlightColor", // the colour
        "ActionChangeFont",           // the font
        "ActionCoverage",             // the coverage percentage
        "ActionNucComposition",       // a statistics report's Save As
        "ActionAddGene",              // a gene's properties
        "ActionAddEditGroup",         // a group's name
        "ActionAddSpecies",           // a species name
    };
    for (const char *action : actions) {
        SCOPED_TRACE(action);
        QPointer<TV_SeqDataExplorer> explorer = explorers.SeqDataExplorer();
        ASSERT_TRUE(explorer);
        explorer->Grid()->setFocus();
        const QString before = window->State().DataFileName();
        const QString next = before == files[0] ? files[1] : files[0];
        QString dialogClass;
        bool explorerWhileOpen = false;
        QString fileWhileOpen;
        TSingleInstanceGuard::TStart handOver = TSingleInstanceGuard::TStart::First;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            if (dialogClass.isEmpty()) {
                dialogClass = QString::fromLatin1(modal->metaObject()->className());
                poll.stop();
                // A start from a shell, while the dialog is up.
                std::unique_ptr<QThread> later(QThread::create([&] {
                    TSingleInstanceGuard start(id, QStringLiteral("screen 1"));
                    handOver = start.Start({next}, 10000);
                }));
                // Should the file open now, the dialogs of its opening are answered.
                const TAcceptDialogs opening(modal);
                later->start();
                WaitFor([&] { return later->isFinished(); });
                later->wait();
                QTest::qWait(4 * TSingleInstanceGuard::WaitRetryMs);
                explorerWhileOpen = !explorer.isNull();
                fileWhileOpen = window->State().DataFileName();
                poll.start();
            }
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        QAction *command = explorer->Action(QLatin1String(action));
        ASSERT_TRUE(command);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        poll.stop();
        ASSERT_FALSE(dialogClass.isEmpty()) << "no dialog opened";
        SCOPED_TRACE(dialogClass.toStdString());
        EXPECT_EQ(handOver, TSingleInstanceGuard::TStart::HandedOver);
        EXPECT_TRUE(explorerWhileOpen) << "the explorer went while its dialog was open";
        EXPECT_EQ(fileWhileOpen, before) << "the data changed while the dialog was open";
        // Once the dialog has closed, the file handed over opens.
        const TAcceptDialogs accept;
        EXPECT_TRUE(WaitFor([&] { return window->State().DataFileName() == next; }))
            << window->State().DataFileName().toStdString();
        EXPECT_TRUE(WaitFor([&] { return explorers.SeqDataExplorer() != nullptr; }));
    }

    // While an analysis runs on the data, the file waits for the run's end.
    {
        SCOPED_TRACE("a running analysis");
        const QString before = window->State().DataFileName();
        const QString next = before == files[0] ? files[1] : files[0];
        auto run = std::make_unique<TMLThreadTerminator>(nullptr, TRunMarkerHold());
        const TAcceptDialogs accept; // the genetic code of the file when it opens
        TSingleInstanceGuard::TStart handOver = TSingleInstanceGuard::TStart::First;
        std::unique_ptr<QThread> later(QThread::create([&] {
            TSingleInstanceGuard start(id, QStringLiteral("screen 1"));
            handOver = start.Start({next}, 10000);
        }));
        later->start();
        WaitFor([&] { return later->isFinished(); });
        later->wait();
        QTest::qWait(4 * TSingleInstanceGuard::WaitRetryMs);
        EXPECT_EQ(handOver, TSingleInstanceGuard::TStart::HandedOver);
        EXPECT_EQ(window->State().DataFileName(), before) << "the data changed under the run";
        run.reset();
        EXPECT_TRUE(WaitFor([&] { return window->State().DataFileName() == next; }));
    }
}

// The notice that a handed-over file waits comes while a modal dialog holds it:
// it must show over that dialog, not hide blocked behind it, and say what holds the file.
TEST(MainWindowHandOver, TheWaitingNoticeShowsOverTheDialogThatHoldsTheFileAndSaysSo)
{
    ScopedConfigFolder config;
    config.Set("HOME", config.Path("home"));
    auto window = ShowMainWindowForAnalysis();
    ASSERT_TRUE(window);
    auto guard = std::make_unique<TSingleInstanceGuard>(QStringLiteral("notice-test"),
                                                        QStringLiteral("screen 1"));
    TSingleInstanceGuard *channel = guard.get();
    window->SetSingleInstanceGuard(std::move(guard));
    QPointer<QDialog> holder = new QDialog(window.get());
    holder->setModal(true);
    holder->show();
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeModalWidget() == holder; }));

    emit channel->HandOverWaiting({QStringLiteral("/data/other.fas")});
    QPointer<QMessageBox> notice = window->HandOverNotice();
    ASSERT_TRUE(notice);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notice.data()));
    EXPECT_TRUE(notice->text().contains(QLatin1String("/data/other.fas")));
    EXPECT_TRUE(notice->text().contains(QLatin1String("dialog"))) << notice->text().toStdString();
    // A window manager keeps a modal dialog above the windows it blocks; a window
    // that belongs to the dialog goes above it and is not blocked by it.
    ASSERT_TRUE(notice->windowHandle());
    EXPECT_EQ(notice->windowHandle()->transientParent(), holder->windowHandle())
        << "the notice hides behind the dialog and cannot be answered";
    delete holder.data();
    window.reset();
    IsPrototyper = false;
}

namespace {

// Yes to closing VEXA, after running AWhileAsked; No to every other question.
class TYesToClose : public IUserQuestions
{
public:
    explicit TYesToClose(std::function<void()> AWhileAsked)
        : FWhileAsked(std::move(AWhileAsked)), FPrevious(SetUserQuestions(this))
    {
    }
    ~TYesToClose() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &ACaption, const QString &,
                                    bool &, bool) override
    {
        if (ACaption == QLatin1String("Close VEXA?") && FWhileAsked)
            std::exchange(FWhileAsked, nullptr)();
        return TQuestionAnswer::Yes;
    }

private:
    std::function<void()> FWhileAsked;
    IUserQuestions *FPrevious;
};

} // namespace

// A file handed over while the user is asked whether to quit is not lost
// with the program: the quit gives way and the file opens.
TEST(MainWindowHandOver, AFileHandedOverDuringTheQuitQuestionOpensInsteadOfTheQuit)
{
    THandOverWindow w;
    const QString id = QStringLiteral("quit-hand-over-test");
    ASSERT_EQ(w.Open(id), std::string());
    const QString(&files)[2] = w.Files;
    TVexaForm *window = w.Window.get();
    TSingleInstanceGuard::TStart handOver = TSingleInstanceGuard::TStart::First;
    TYesToClose questions([&] {
        std::unique_ptr<QThread> later(QThread::create([&] {
            TSingleInstanceGuard start(id, QStringLiteral("screen 1"));
            handOver = start.Start({files[1]}, 10000);
        }));
        later->start();
        WaitFor([&] { return later->isFinished(); });
        later->wait();
        QTest::qWait(2 * TSingleInstanceGuard::WaitRetryMs);
    });
    const TAcceptDialogs accept;
    EXPECT_FALSE(window->close()) << "the program quit with a file handed over to it";
    EXPECT_EQ(handOver, TSingleInstanceGuard::TStart::HandedOver);
    EXPECT_TRUE(WaitFor([&] { return window->State().DataFileName() == files[1]; }))
        << window->State().DataFileName().toStdString();
}
