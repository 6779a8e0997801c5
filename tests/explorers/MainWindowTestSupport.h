#pragma once

// The real main window under test: shown for analysis, with the modal
// windows of opening a FASTA file answered and every question answered No
// (or as CheckBoxAnswer says).
#include "app/ui/VexaForm.h"
#include "datafiles/ui/InputDataOptionsDlg.h"
#include "foundation/ProgramFlags.h"
#include "foundation/UserQuestions.h"

#include "app/ui/ProtoDataTypeDlg.h"

#include <QApplication>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

class TNoToEverything : public IUserQuestions
{
public:
    TNoToEverything() : FPrevious(SetUserQuestions(this)) {}
    ~TNoToEverything() override { SetUserQuestions(FPrevious); }
    TQuestionAnswer AskYesNo(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskYesNoCancel(const QString &) override { return TQuestionAnswer::No; }
    TQuestionAnswer AskWithCheckBox(const QString &, const QString &, const QString &, bool &,
                                    bool) override
    {
        return CheckBoxAnswer;
    }
    TQuestionAnswer CheckBoxAnswer = TQuestionAnswer::No;

private:
    IUserQuestions *FPrevious;
};

// Answers the modal windows that opening a FASTA file shows: the way to open
// it, then the kind of data (nucleotides).
inline void AnswerModals(int ACount)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    auto left = std::make_shared<int>(ACount);
    auto tries = std::make_shared<int>(0);
    auto last = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, left, tries, last] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != last->data()) {
            *last = modal;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                for (QAbstractButton *button : box->buttons())
                    if (button->text() == "Analyze")
                        button->click();
            } else if (auto *dialog = qobject_cast<TInputDataOptionsDlg *>(modal)) {
                dialog->DataTypeLBx->setCurrentRow(0);
                dialog->accept();
            }
            --*left;
        }
        if (*left <= 0 || ++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The main window shown, without its start-up timers, threads and
// examples, and switched to the analysis mode; nullptr when it did not show.
inline std::unique_ptr<TVexaForm> ShowMainWindowForAnalysis()
{
    IsPrototyper = false;
    IsDeveloper = false;
    TVexaForm::TOptions options;
    options.StartUpdateTimer = false;
    options.StartUnpackThreads = false;
    options.CopyExampleFiles = false;
    auto window = std::make_unique<TVexaForm>(options);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    QTest::mouseClick(window->AnalyzeBtn(), Qt::LeftButton);
    return window;
}
