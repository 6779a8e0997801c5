/*
 * Asks the user, in a modal dialog with a countdown, whether to go on exploring evolutionary paths
 * at a site or move to the next one. Button clicks and timer ticks are judged by FModel, and their
 * answers meet in Finish, which closes the dialog only for an answer other than None. A small
 * prompt class wraps the dialog for the calculation, and InstallEvoPathsDialog registers the
 * factory that makes such prompts.
 */
#include "treesearch/ui/EvoPathsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

TEvoPathsDlg::TEvoPathsDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("Current site has many possible evolutionary paths"));
    setModal(true);
    auto *image1 = new QLabel(this);
    image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    auto *label2 = new QLabel(
        QStringLiteral("The number of possible evolutionary paths for the site configuration is "
                       "very large so the "
                       "current calculation may take a long time. You can continue analyzing "
                       "evolutionary paths for "
                       "this site or use the already explored paths and advance to the next site."),
        this);
    label2->setWordWrap(true);
    auto *label1 = new QLabel(QStringLiteral("Num Paths Before Prompt"), this);
    FNumPathsEdit = new QLineEdit(QStringLiteral("1000"), this);
    FNumPathsEdit->setAlignment(Qt::AlignRight);
    // Restricts typing to digits, but empty text and numbers too large for an int still match, so
    // the model gets the raw text to judge.
    FNumPathsEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    FNumPathsEdit->setToolTip(QStringLiteral(
        "The maximum number of evolutionay paths to explore before displaying this dialog again"));
    FAskAgain = new QCheckBox(QStringLiteral("Ask again"), this);
    FAskAgain->setChecked(true);
    auto *label3 = new QLabel(QStringLiteral("Continuing in"), this);
    FCountLabel = new QLabel(QString::number(FModel.SecondsLeft()), this);
    auto *label4 = new QLabel(QStringLiteral("seconds"), this);
    FInvalidPathsLabel = new QLabel(QStringLiteral("Invalid Number of Paths!"), this);
    FInvalidPathsLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // Stays hidden until Finish finds that the model wants it shown.
    FInvalidPathsLabel->hide();
    FContinueBtn = new QPushButton(QStringLiteral("Continue At This Site"), this);
    FSkipBtn = new QPushButton(QStringLiteral("Go To Next Site"), this);
    // Makes the Enter key choose to continue, the same course the countdown takes.
    FContinueBtn->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(image1, 0, Qt::AlignTop);
    top->addWidget(label2, 1);
    auto *limit = new QGridLayout;
    limit->addWidget(label1, 0, 0);
    limit->addWidget(FNumPathsEdit, 0, 1);
    limit->addWidget(FAskAgain, 0, 2);
    limit->addWidget(FInvalidPathsLabel, 1, 0, 1, 3);
    auto *countdown = new QHBoxLayout;
    countdown->addWidget(label3);
    countdown->addWidget(FCountLabel);
    countdown->addWidget(label4);
    countdown->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(FContinueBtn);
    buttons->addWidget(FSkipBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(limit);
    layout->addLayout(countdown);
    layout->addLayout(buttons);

    FTimer1 = new QTimer(this);
    // One tick a second, to match the unit shown beside the count.
    FTimer1->setInterval(1000);
    connect(FTimer1, &QTimer::timeout, this, &TEvoPathsDlg::Timer1Timer);
    connect(FContinueBtn, &QPushButton::clicked, this, &TEvoPathsDlg::ContinueBtnClick);
    connect(FSkipBtn, &QPushButton::clicked, this, &TEvoPathsDlg::SkipBtnClick);
    FTimer1->start();
}

void TEvoPathsDlg::SetMaxPaths(int N)
{
    FModel.SetMaxPaths(N);
    // Shows the limit as the model holds it rather than N itself, so the field and the model
    // agree.
    FNumPathsEdit->setText(FModel.LimitText());
}

void TEvoPathsDlg::Finish(TEvoPathsAnswer AAnswer)
{
    // Updated before the early return, so the message can appear while the dialog stays open for
    // another try.
    FInvalidPathsLabel->setVisible(FModel.InvalidPathsShown());
    if (AAnswer == TEvoPathsAnswer::None)
        return;
    FAnswer = AAnswer;
    // Ends exec with a code of its own for the next site: 3, apart from Accepted (1) and Rejected
    // (0).
    done(AAnswer == TEvoPathsAnswer::NextSite ? AbortResult : QDialog::Accepted);
}

void TEvoPathsDlg::ContinueBtnClick()
{
    Finish(FModel.ContinueClicked(FNumPathsEdit->text(), FAskAgain->isChecked()));
}

void TEvoPathsDlg::SkipBtnClick()
{
    Finish(FModel.SkipClicked(FNumPathsEdit->text(), FAskAgain->isChecked()));
}

void TEvoPathsDlg::Timer1Timer()
{
    // Only the check box is passed on; a number typed but not confirmed with a button does not
    // reach the model here.
    const TEvoPathsAnswer answer = FModel.TimerTick(FAskAgain->isChecked());
    FCountLabel->setText(QString::number(FModel.SecondsLeft()));
    if (answer != TEvoPathsAnswer::None)
        FTimer1->stop();
    Finish(answer);
}

namespace {

// One dialog per site, made at the first question of the site.
class TEvoPathsDlgPrompt : public IEvoPathsPrompt
{
public:
    // ANewMax and AAskAgain are written only for an answer other than None; otherwise the caller's
    // values stay as they were.
    TEvoPathsAnswer Ask(int AMaxPaths, int &ANewMax, bool &AAskAgain) override
    {
        // Made on first use, so its parent is the window active at that moment. Later questions to
        // this prompt reuse the dialog, including the state of its check box.
        if (!FDialog)
            FDialog = std::make_unique<TEvoPathsDlg>(QApplication::activeWindow());
        // Replaces text left in the field by an earlier question.
        FDialog->SetMaxPaths(AMaxPaths);
        // Blocks the caller, while the dialog's own event loop delivers the clicks and countdown
        // ticks.
        FDialog->exec();
        const TEvoPathsAnswer answer = FDialog->Answer();
        if (answer != TEvoPathsAnswer::None) {
            ANewMax = FDialog->MaxPaths();
            AAskAgain = FDialog->AskAgain();
        }
        return answer;
    }

private:
    std::unique_ptr<TEvoPathsDlg> FDialog;
};

} // namespace

void InstallEvoPathsDialog()
{
    // Each call of the factory makes a new prompt, which starts without a dialog.
    SetEvoPathsPromptFactory([] { return std::make_unique<TEvoPathsDlgPrompt>(); });
}
