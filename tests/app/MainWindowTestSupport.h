#pragma once

// What the tests of the main window share: scripted answers to its
// questions, answers to its modal windows, and waiting for the event loop.
#include "app/ui/VexaForm.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"

#include "../foundation/ScopedConfigFolder.h"
#include "RecordingMessageSink.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

// Answers the questions the window asks, in the order the test scripts them.
class TScriptedQuestions : public IUserQuestions
{
public:
    TScriptedQuestions() : FPrevious(SetUserQuestions(this)) {}
    ~TScriptedQuestions() override { SetUserQuestions(FPrevious); }
    QStringList Asked;
    std::deque<TQuestionAnswer> Answers; // then No
    bool Tick = false;
    QStringList Captions;            // of the captioned questions
    std::function<void()> WhenAsked; // runs as each question is asked
    TQuestionAnswer AskYesNo(const QString &M) override { return Next(M); }
    TQuestionAnswer AskYesNoCaptioned(const QString &M, const QString &ACaption) override
    {
        Captions << ACaption;
        return Next(M);
    }
    TQuestionAnswer AskYesNoCancel(const QString &M) override { return Next(M); }
    TQuestionAnswer AskWithCheckBox(const QString &M, const QString &, const QString &,
                                    bool &AChecked, bool) override
    {
        AChecked = Tick;
        return Next(M);
    }

private:
    TQuestionAnswer Next(const QString &M)
    {
        Asked << M;
        if (WhenAsked)
            WhenAsked();
        if (Answers.empty())
            return TQuestionAnswer::No;
        const TQuestionAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    IUserQuestions *FPrevious;
};

// Runs AAnswer on the next modal window once it is open.
inline void AnswerNextModal(std::function<void(QWidget *)> AAnswer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, tries, AAnswer] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 250)
            return;
        timer->stop();
        timer->deleteLater();
        if (modal)
            AAnswer(modal);
    });
    timer->start();
}

// Runs the event loop until APredicate holds or AMs have passed.
inline bool WaitUntil(const std::function<bool()> &APredicate, int AMs = 10000)
{
    QDeadlineTimer deadline(AMs);
    while (!APredicate() && !deadline.hasExpired())
        QTest::qWait(20);
    return APredicate();
}

inline QString Fixture(const QString &ARelative)
{
    return QStringLiteral(VEXA_TEST_DATA_DIR "/") + ARelative;
}

// The main window shown, reaching nothing outside (no update check, no
// unpacking, no examples), with its messages and questions recorded.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Config.Set("HOME", Config.Path("home"));
        IsPrototyper = false;
        IsDeveloper = false;
        IsSessionTest = false;
        TVexaForm::TOptions options;
        options.StartUpdateTimer = false;
        options.StartUnpackThreads = false;
        options.CopyExampleFiles = false;
        Window = std::make_unique<TVexaForm>(options);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override
    {
        Window.reset();
        IsPrototyper = false;
        IsDeveloper = false;
    }
    void ToAnalysisMode()
    {
        QTest::mouseClick(Window->AnalyzeBtn(), Qt::LeftButton);
        ASSERT_FALSE(IsPrototyper);
    }
    void OpenNexus()
    {
        Window->State().OpenFileByExtension(Fixture("nexus/ape_dna_sequential.nex"), ".nex", 2);
        ASSERT_TRUE(Window->State().HasActiveData()) << Sink.shown.join('\n').toStdString();
    }
    static void Leave(QWidget *AWidget)
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(AWidget, &leave);
    }

    ScopedConfigFolder Config;
    RecordingMessageSink Sink;
    TScriptedQuestions Questions;
    std::unique_ptr<TVexaForm> Window;
};
