/*
 * Shows the progress of a long task in one of two layouts: overall and current-operation bars fed
 * with percentages, or a single bar that a timer keeps moving. StartMultiStage or StartMarquee
 * picks the layout, StartOperation resets the clock, bars and cancel state, and the Update methods
 * then feed the display. Cancelling only sets a flag and calls the owner's handler; the Update
 * methods return false from then on, which is how the working code learns of it. SetIdle clears
 * that flag again.
 */
#include "foundation/ui/MultiStageProgressForm.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

namespace {

constexpr int Margin = 8;
constexpr int Gap = 5;
constexpr int FormWidth = 619;
constexpr int FormHeight = 251;

QTableWidget *MakeGrid(int ARows, QWidget *AParent)
{
    auto *grid = new QTableWidget(ARows, 2, AParent);
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setFocusPolicy(Qt::NoFocus);
    // The second column takes all the width the first one leaves, so only column 0 needs a size.
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setColumnWidth(0, 90);
    return grid;
}

QString TwoDigits(qint64 AValue)
{
    // Two is the least width, not a limit: 5 gives "05" and 100 stays "100".
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatElapsedTime(qint64 AMilliseconds)
{
    // A clock set back during the run would give a negative time, which is shown as zero. For
    // example, 3725000 ms is 3725 s and gives "01:02:05".
    const qint64 seconds = std::max<qint64>(0, AMilliseconds / 1000);
    return TwoDigits(seconds / 3600) + QLatin1Char(':') + TwoDigits(seconds / 60 % 60) +
           QLatin1Char(':') + TwoDigits(seconds % 60);
}

// Lays out both groups at fixed positions and creates the timers without starting them. The window
// flags ask for a title but no close button, which leaves Cancel and Escape to the user.
TMultiStageProgressForm::TMultiStageProgressForm(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      FClock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setWindowTitle(QStringLiteral("Progress"));
    setFixedSize(FormWidth, FormHeight);
    const int innerWidth = FormWidth - 2 * Margin;

    FOverallGroup = new QGroupBox(QStringLiteral("Overall"), this);
    FOverallGroup->setGeometry(Margin, Margin, innerWidth, 112);
    FOverallPercent = new QLabel(QStringLiteral("0%"), FOverallGroup);
    FOverallPercent->setGeometry(innerWidth - 60, 20, 50, 20);
    FOverallPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FOverallBar = new QProgressBar(FOverallGroup);
    FOverallBar->setGeometry(8, 20, innerWidth - 76, 20);
    FOverallBar->setTextVisible(false);
    FOverallGrid = MakeGrid(2, FOverallGroup);
    FOverallGrid->setGeometry(8, 46, innerWidth - 16,
                              2 * FOverallGrid->verticalHeader()->defaultSectionSize() + 4);

    FCurrentGroup = new QGroupBox(QStringLiteral("Current Operation"), this);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: the first group covers
    // rows 8 to 119, so this one starts at 119 + 1 + 5 = 125.
    FCurrentGroup->setGeometry(Margin, FOverallGroup->geometry().bottom() + 1 + Gap, innerWidth,
                               80);
    FCurrentPercent = new QLabel(QStringLiteral("0%"), FCurrentGroup);
    FCurrentPercent->setGeometry(innerWidth - 60, 20, 50, 20);
    FCurrentPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FCurrentBar = new QProgressBar(FCurrentGroup);
    FCurrentBar->setGeometry(8, 20, innerWidth - 76, 20);
    FCurrentBar->setTextVisible(false);
    FCurrentGrid = MakeGrid(1, FCurrentGroup);
    FCurrentGrid->setGeometry(8, 46, innerWidth - 16,
                              FCurrentGrid->verticalHeader()->defaultSectionSize() + 4);

    FCancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Keeps the dialog from making Cancel its default button, which Enter would press.
    FCancelButton->setAutoDefault(false);
    FCancelButton->setGeometry((FormWidth - 83) / 2, FCurrentGroup->geometry().bottom() + 1 + Gap,
                               83, 28);
    connect(FCancelButton, &QPushButton::clicked, this,
            &TMultiStageProgressForm::CancelButtonClick);

    FOverallTimer = new QTimer(this);
    FOverallTimer->setInterval(1000);
    connect(FOverallTimer, &QTimer::timeout, this, &TMultiStageProgressForm::OverallTimerTick);
    FMarqueeTimer = new QTimer(this);
    // At one step per 100 ms the marquee needs ten seconds to cross its 100 positions.
    FMarqueeTimer->setInterval(100);
    connect(FMarqueeTimer, &QTimer::timeout, this, &TMultiStageProgressForm::MarqueeTimerTick);

    FStart = FClock();
    SetCell(FOverallGrid, 0, 0, QStringLiteral("Run Time"));
    SetCell(FOverallGrid, 0, 1, QStringLiteral("00:00:00"));
    SetCell(FOverallGrid, 1, 0, QStringLiteral("Status"));
    SetCell(FOverallGrid, 1, 1, QStringLiteral("Idle"));
    SetCell(FCurrentGrid, 0, 0, QStringLiteral("Status"));
    SetCell(FCurrentGrid, 0, 1, QStringLiteral("Idle"));
    // No cell is left current, so none is drawn as such.
    FOverallGrid->setCurrentItem(nullptr);
    FCurrentGrid->setCurrentItem(nullptr);
}

void TMultiStageProgressForm::SetClock(std::function<qint64()> AClock)
{
    FClock = std::move(AClock);
    // The start is taken anew because times from two different clocks cannot be subtracted. AClock
    // is called at once, so it must not be empty.
    FStart = FClock();
}

void TMultiStageProgressForm::SetCell(QTableWidget *AGrid, int ARow, int ACol, const QString &AText)
{
    auto *item = new QTableWidgetItem(AText);
    // Names on the button face, values on the window colour.
    item->setBackground(palette().brush(ACol == 0 ? QPalette::Button : QPalette::Base));
    // The table takes ownership of the item and deletes the one it replaces, so repeated updates
    // do not pile up.
    AGrid->setItem(ARow, ACol, item);
}

void TMultiStageProgressForm::SetCurrentGroupShown(bool AShown)
{
    // Without this check a repeated call would move the button and resize the window twice.
    // isHidden() reports the group's own state, so it also works before the dialog is on screen.
    if (FCurrentGroup->isHidden() == !AShown)
        return;
    // The group's 80 pixels and the gap make 85: hiding takes the window from 251 to 166 and the
    // button from 210 to 125, and showing reverses both.
    const int shift = FCurrentGroup->height() + Gap;
    if (AShown) {
        FCurrentGroup->show();
        setFixedSize(width(), height() + shift);
        FCancelButton->move(FCancelButton->x(), FCancelButton->y() + shift);
    } else {
        FCurrentGroup->hide();
        setFixedSize(width(), height() - shift);
        FCancelButton->move(FCancelButton->x(), FOverallGroup->geometry().bottom() + 1 + Gap);
    }
}

void TMultiStageProgressForm::StartMultiStage()
{
    FSingleBar = false;
    FOverallGroup->setTitle(QStringLiteral("Overall"));
    FCurrentGroup->setTitle(QStringLiteral("Current Operation"));
    SetCurrentGroupShown(true);
    FOverallBar->setRange(0, 100);
    FOverallPercent->setText(QStringLiteral("0%"));
    FOverallTimer->start();
    // The marquee timer has to stop, or its ticks would overwrite the percentages set by
    // UpdateOverallProgress.
    FMarqueeTimer->stop();
}

void TMultiStageProgressForm::StartMarquee()
{
    FSingleBar = true;
    FMarqueePosition = 0;
    FOverallPercent->clear();
    SetCurrentGroupShown(false);
    FOverallBar->setRange(0, 100);
    FOverallBar->setValue(0);
    FMarqueeTimer->start();
    // The marquee tick refreshes the run time itself, so the slower timer is not needed here.
    FOverallTimer->stop();
}

void TMultiStageProgressForm::StartOperation(const QString &AOverallStatus,
                                             const QString &ACurrentStatus)
{
    FOverallTimer->start();
    FCancelled = false;
    FCancelButton->setEnabled(true);
    // Run time counts from here, not from the choice of layout.
    FStart = FClock();
    FOverallBar->setValue(0);
    FCurrentBar->setValue(0);
    SetCell(FOverallGrid, 1, 1, AOverallStatus);
    SetCell(FCurrentGrid, 0, 1, ACurrentStatus);
}

void TMultiStageProgressForm::SetIdle()
{
    FOverallTimer->stop();
    FMarqueeTimer->stop();
    // Update calls succeed again after this, so the working code must have noticed a cancellation
    // before the form is set idle.
    FCancelled = false;
    FCancelButton->setEnabled(true);
    FStart = FClock();
    FOverallBar->setValue(0);
    FCurrentBar->setValue(0);
    SetCell(FOverallGrid, 1, 1, QStringLiteral("Idle"));
    SetCell(FCurrentGrid, 0, 1, QStringLiteral("Idle"));
}

bool TMultiStageProgressForm::UpdateOverallProgress(int APercent)
{
    // After a cancel the display is left alone and false tells the caller to stop.
    if (FCancelled)
        return false;
    // Values above 100 are cut to 100, so 150 shows as "100%".
    const int shown = APercent > 99 ? 100 : APercent;
    FOverallBar->setValue(shown);
    FOverallPercent->setText(QString::number(shown) + QLatin1Char('%'));
    return true;
}

bool TMultiStageProgressForm::UpdateCurrentOpProgress(int APercent)
{
    if (FCancelled)
        return false;
    const int shown = APercent > 99 ? 100 : APercent;
    FCurrentBar->setValue(shown);
    FCurrentPercent->setText(QString::number(shown) + QLatin1Char('%'));
    return true;
}

bool TMultiStageProgressForm::UpdateCurrentOpStatus(const QString &AStatus)
{
    if (FCancelled)
        return false;
    SetCell(FCurrentGrid, 0, 1, AStatus);
    // A new status begins a new step, so its bar starts over.
    FCurrentBar->setValue(0);
    return true;
}

void TMultiStageProgressForm::CancelButtonClick()
{
    // The flag is set before the handler runs, so an Update call made from inside it already
    // returns false. The timers go on, and the run time keeps counting while the work winds down.
    FCancelled = true;
    FCancelButton->setEnabled(false);
    SetCell(FOverallGrid, 1, 1, QStringLiteral("Cancelling, please wait..."));
    if (FOnCancel)
        FOnCancel(FCancelButton);
}

void TMultiStageProgressForm::ShowElapsed()
{
    SetCell(FOverallGrid, 0, 1, FormatElapsedTime(FClock() - FStart));
}

void TMultiStageProgressForm::OverallTimerTick()
{
    // StartOperation starts this timer in the marquee layout too; there MarqueeTimerTick already
    // shows the time.
    if (!FSingleBar)
        ShowElapsed();
}

void TMultiStageProgressForm::MarqueeTimerTick()
{
    // The position runs from 0 to 99 and wraps: 98 goes to 99, then 99 to 0.
    FMarqueePosition = FMarqueePosition + 1 > 99 ? 0 : FMarqueePosition + 1;
    FOverallBar->setValue(FMarqueePosition);
    ShowElapsed();
}

// QDialog::reject is not called, so the dialog stays open. Once cancelled, the button is disabled
// and a further Escape does nothing, which keeps the handler from running twice.
void TMultiStageProgressForm::reject()
{
    // Escape acts as the Cancel button; the owner closes the window.
    if (FCancelButton->isEnabled())
        CancelButtonClick();
}
