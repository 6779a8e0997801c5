/*
 * Shows the progress of the two alignment stages in a window of fixed size and passes a request to
 * cancel on to a handler. InstallClustalWProgressWindows registers a factory, through which the
 * window is created and then used by way of its interface: SetUp sets the maxima and shows it,
 * SetPositions moves the bars. Cancel does not close the window; it only calls the handler, and
 * hiding is a separate call.
 */
#include "alignment/ui/ClustalWProgressDlg.h"

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
QProgressBar *Bar(QWidget *AParent, int x, int y, int w, int h, int AMaximum)
{
    auto *bar = new QProgressBar(AParent);
    bar->setGeometry(x, y, w, h);
    bar->setRange(0, AMaximum);
    bar->setValue(0);
    return bar;
}

void StepBy(QProgressBar *ABar, int AStep)
{
    // QProgressBar ignores a value outside its range, so the sum is capped: 28 plus 5 with a
    // maximum of 30 gives 30.
    ABar->setValue(std::min(ABar->maximum(), ABar->value() + AStep));
}
} // namespace

TClustalWProgressDlg::TClustalWProgressDlg(QWidget *AParent) : QDialog(AParent)
{
    setWindowTitle(QStringLiteral("ClustalW Progress"));
    // CustomizeWindowHint drops the default title bar buttons, so no close button is requested.
    // Escape ends in reject, which acts like Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(363, 201);
    auto *heading = new QLabel(QStringLiteral("Multiple Sequence Alignment by ClustalW"), this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setGeometry(0, 12, 363, 20);
    auto *pairwise = new QLabel(QStringLiteral("Pairwise Alignment"), this);
    pairwise->setGeometry(32, 42, 300, 16);
    PairwiseProgressBar = Bar(this, 32, 60, 300, 20, 100);
    auto *multiple = new QLabel(QStringLiteral("Multiple Alignment"), this);
    multiple->setGeometry(32, 92, 300, 16);
    MultipleProgressBar = Bar(this, 32, 110, 300, 20, 100);
    // On creation both main bars show their value as text.
    PairwiseProgressBar->setTextVisible(true);
    MultipleProgressBar->setTextVisible(true);
    ProgressBar1 = Bar(this, 4, 4, 24, 8, 30);
    ProgressBar2 = Bar(this, 335, 4, 24, 8, 30);
    ProgressBar1->setTextVisible(false);
    ProgressBar2->setTextVisible(false);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(144, 156, 75, 25);
    connect(CancelBtn, &QPushButton::clicked, this, &TClustalWProgressDlg::CancelBtnClick);
    Timer1 = new QTimer(this);
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TClustalWProgressDlg::Timer1Timer);
}

void TClustalWProgressDlg::SetUp(int APairwiseMaximum, int AMultipleMaximum)
{
    // A range from 0 to 0 would turn the bar into a busy indicator, hence a maximum of at least 1.
    PairwiseProgressBar->setRange(0, std::max(1, APairwiseMaximum));
    MultipleProgressBar->setRange(0, std::max(1, AMultipleMaximum));
    PairwiseProgressBar->setValue(0);
    MultipleProgressBar->setValue(0);
    show();
}

void TClustalWProgressDlg::SetPositions(int APairwise, int AMultiple)
{
    // A position past the maximum fills the bar instead of being ignored.
    PairwiseProgressBar->setValue(std::min(APairwise, PairwiseProgressBar->maximum()));
    MultipleProgressBar->setValue(std::min(AMultiple, MultipleProgressBar->maximum()));
}

// One full cycle takes 13 calls: six steps of 5 for each bar's 30, then the reset.
void TClustalWProgressDlg::Timer1Timer()
{
    if (ProgressBar2->value() < ProgressBar2->maximum())
        StepBy(ProgressBar2, 5);
    else if (ProgressBar1->value() < ProgressBar1->maximum())
        StepBy(ProgressBar1, 5);
    else {
        ProgressBar1->setValue(0);
        ProgressBar2->setValue(0);
    }
}

void TClustalWProgressDlg::CancelBtnClick()
{
    // Calling an empty std::function throws, so without a handler the click does nothing.
    if (FCancel)
        FCancel();
}

void InstallClustalWProgressWindows()
{
    SetClustalWProgressWindowFactory([]() { return std::make_unique<TClustalWProgressDlg>(); });
}

bool AskClustalWAbortOrIgnore(const QString &AMessage)
{
    QMessageBox box(QMessageBox::Critical, QString(), AMessage,
                    QMessageBox::Abort | QMessageBox::Ignore);
    // Plain text keeps angle brackets in the message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Ignore;
}
