/*
 * Shows a running task in a window and hands the user's Stop and menu choices back to the
 * TRuntimeProgress on display. Percentages, captions and switches arrive through the overridden
 * view calls, while status rows, options and the time are read from the progress object when they
 * are needed. The bars are repainted at once instead of waiting for the event loop, and the status
 * table is repainted at intervals because its rows may change often. Release cuts the link to the
 * progress object before the window goes, so calls that read that object belong before it.
 */
#include "foundation/ui/RuntimeProgressDlg.h"

#include "foundation/VexaVersion.h"
#include "foundation/ui/WindowOnScreen.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>

namespace {

// The bars are placed by hand in the scroll content, so these numbers must agree with FNextBarTop:
// the main bar ends at 24 + 20 = 44, just above the first secondary label at 50.
constexpr int GaugeLeft = 8;
constexpr int GaugeTop = 24;
constexpr int GaugeHeight = 20;

// A framed label filled with the button colour serves as the heading of one half of the status
// page.
QWidget *HeaderPanel(const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    label->setFrameShape(QFrame::StyledPanel);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setContentsMargins(4, 2, 4, 2);
    return label;
}

} // namespace

// Handle through which the progress object drives one secondary bar. It only points at the bar and
// label, which belong to the scroll content as its children.
class TRuntimeProgressDlg::PanelView : public IProgressPanelView
{
public:
    PanelView(QProgressBar *ABar, QLabel *ALabel) : Bar(ABar), Label(ALabel) {}
    void SetBarPosition(int APercent) override
    {
        // Values outside 0 to 100 are pulled to the nearer end, so 130 shows as 100. The repaint
        // is immediate because the caller may not return to the event loop soon.
        Bar->setValue(std::clamp(APercent, 0, 100));
        Bar->repaint();
    }
    QString LabelText() const override { return Label->text(); }
    void SetLabelText(const QString &AText) override
    {
        Label->setText(AText);
        // Placed by hand, outside any layout: only its own size hint keeps a longer status whole.
        Label->adjustSize();
        Label->repaint();
    }
    QProgressBar *Bar;
    QLabel *Label;
};

// Builds all widgets, connects the handlers and then copies in the status rows. The last repaint
// time starts at a quarter of the smallest qint64: far enough back that the first row change
// repaints, yet not so far that subtracting it from the current time overflows.
TRuntimeProgressDlg::TRuntimeProgressDlg(TRuntimeProgress &AProgress, QWidget *AOwner)
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowMinimizeButtonHint),
      FProgress(&AProgress), FLastTableRepaint(std::numeric_limits<qint64>::min() / 4)
{
    Q_UNUSED(AOwner);
    setObjectName(QStringLiteral("RuntimeProgressDlg"));
    setWindowTitle(WindowCaptionPrefix() + QStringLiteral(": Progress"));
    resize(616, 506);

    auto *top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);

    FGaugePanel = new QWidget(this);
    FGaugePanel->setObjectName(QStringLiteral("GaugePanel"));
    FGaugePanel->setFixedHeight(88);
    auto *gaugeLayout = new QVBoxLayout(FGaugePanel);
    gaugeLayout->setContentsMargins(4, 2, 4, 2);
    gaugeLayout->setSpacing(2);
    FScrollBox = new QScrollArea(FGaugePanel);
    FScrollBox->setFrameShape(QFrame::NoFrame);
    FScrollBox->setWidgetResizable(true);
    FScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget makes the scroll area its owner.
    FScrollContent = new QWidget;
    // No layout reports the size of the hand-placed bars, so this minimum height is what makes the
    // scroll area offer scrolling to them.
    FScrollContent->setMinimumHeight(FNextBarTop);
    FProgressLabel = new QLabel(QStringLiteral("Progress"), FScrollContent);
    FProgressLabel->move(GaugeLeft, 4);
    FPercentGauge = new QProgressBar(FScrollContent);
    FPercentGauge->setObjectName(QStringLiteral("PercentGauge"));
    FPercentGauge->setRange(0, 100);
    FPercentGauge->setValue(0);
    FPercentGauge->setGeometry(GaugeLeft, GaugeTop, 560, GaugeHeight);
    FScrollBox->setWidget(FScrollContent);
    // The viewport can change width without the window doing so, for instance when a vertical
    // scroll bar appears, so its own resize events are watched too.
    FScrollBox->viewport()->installEventFilter(this);
    gaugeLayout->addWidget(FScrollBox, 1);
    auto *buttons = new QHBoxLayout;
    FStopBitBtn = new QPushButton(QStringLiteral("&Stop"), FGaugePanel);
    FStopBitBtn->setObjectName(QStringLiteral("StopBitBtn"));
    FStopBitBtn->setAutoDefault(false);
    FDetailsMenuBtn = new QToolButton(FGaugePanel);
    FDetailsMenuBtn->setObjectName(QStringLiteral("DetailsMenuBtn"));
    FDetailsMenuBtn->setText(QStringLiteral("Details"));
    FDetailsMenu = new QMenu(FDetailsMenuBtn);
    FShowRunStatus = FDetailsMenu->addAction(QStringLiteral("Show &Run Status"));
    FShowRunStatus->setCheckable(true);
    FShowRunStatus->setChecked(true);
    FShowOptions = FDetailsMenu->addAction(QStringLiteral("Show &Analysis Options"));
    FShowOptions->setCheckable(true);
    FShowOptions->setChecked(true);
    FDetailsMenuBtn->setMenu(FDetailsMenu);
    FDetailsMenuBtn->setPopupMode(QToolButton::InstantPopup);
    buttons->addStretch(1);
    buttons->addWidget(FStopBitBtn);
    buttons->addWidget(FDetailsMenuBtn);
    gaugeLayout->addLayout(buttons);
    top->addWidget(FGaugePanel);

    FTabs = new QTabWidget(this);
    FStatusPage = new QWidget;
    auto *pageLayout = new QVBoxLayout(FStatusPage);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    FSplitter = new QSplitter(Qt::Vertical, FStatusPage);
    FStatusHalf = new QWidget(FSplitter);
    auto *statusLayout = new QVBoxLayout(FStatusHalf);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(HeaderPanel(QStringLiteral("Run Status"), FStatusHalf));
    FRunStatusStrGrid = new QTableWidget(1, 2, FStatusHalf);
    FRunStatusStrGrid->setObjectName(QStringLiteral("RunStatusStrGrid"));
    FRunStatusStrGrid->horizontalHeader()->hide();
    FRunStatusStrGrid->verticalHeader()->hide();
    FRunStatusStrGrid->horizontalHeader()->setStretchLastSection(true);
    FRunStatusStrGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    FRunStatusStrGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FRunStatusStrGrid->setSelectionMode(QAbstractItemView::NoSelection);
    statusLayout->addWidget(FRunStatusStrGrid);
    FOptionsHalf = new QWidget(FSplitter);
    auto *optionsLayout = new QVBoxLayout(FOptionsHalf);
    optionsLayout->setContentsMargins(0, 0, 0, 0);
    optionsLayout->addWidget(HeaderPanel(QStringLiteral("Analysis Options"), FOptionsHalf));
    FAnalysisOptRichEdit = new QPlainTextEdit(FOptionsHalf);
    FAnalysisOptRichEdit->setObjectName(QStringLiteral("AnalysisOptRichEdit"));
    FAnalysisOptRichEdit->setReadOnly(true);
    FAnalysisOptRichEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
    FAnalysisOptRichEdit->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    optionsLayout->addWidget(FAnalysisOptRichEdit);
    pageLayout->addWidget(FSplitter);
    FTabs->addTab(FStatusPage, QStringLiteral("Status/Options"));
    FStdOut = new QListWidget;
    FStdOut->setObjectName(QStringLiteral("StdOut"));
    FStdOut->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FTabs->addTab(FStdOut, QStringLiteral("Command Line Output"));
    // The output tab stays hidden until ShowWindow or SetCommandLineOutputVisible applies the
    // remembered flag.
    FTabs->setTabVisible(1, false);
    top->addWidget(FTabs, 1);

    FStatusBar = new QStatusBar(this);
    FStatusBar->setSizeGripEnabled(false);
    top->addWidget(FStatusBar);

    FStatusUpdateTimer = new QTimer(this);
    FStatusUpdateTimer->setObjectName(QStringLiteral("StatusUpdateTimer"));

    // The window can outlive its progress object until the deferred deletion runs, so this handler
    // and the next two test the pointer first.
    connect(FStopBitBtn, &QPushButton::clicked, this, [this] {
        if (FProgress)
            FProgress->StopBitBtnClick();
    });
    connect(FStatusUpdateTimer, &QTimer::timeout, this, [this] {
        if (FProgress)
            FProgress->MarqueeTick();
    });
    // The signal triggered comes from the user's choice and not from setChecked, so the progress
    // object can set the check mark without starting this handler again.
    connect(FShowOptions, &QAction::triggered, this, [this](bool AOn) {
        if (!FProgress)
            return;
        if (AOn)
            FProgress->ShowAnalysisOptions();
        else
            FProgress->HideAnalysisOptions();
    });
    // Unlike the options half, this half is the window's own matter and the progress object is not
    // told.
    connect(FShowRunStatus, &QAction::triggered, this,
            [this](bool AOn) { SetRunStatusShown(AOn); });

    // Rows that existed before the window did are caught up here. The progress object must
    // therefore already answer its row queries and Now while this constructor runs.
    for (int i = 0; i < FProgress->RunStatusCount(); ++i)
        StatusRowChanged(i, true);
}

// Defined here because destroying the panel views needs the complete PanelView type, which the
// header only declares.
TRuntimeProgressDlg::~TRuntimeProgressDlg() = default;

// The pointer is cleared first so that a late click or timer tick does nothing. Deletion waits for
// the event loop, which lets a call made from one of the window's own handlers return before the
// window is destroyed.
void TRuntimeProgressDlg::Release()
{
    FProgress = nullptr;
    FStatusUpdateTimer->stop();
    hide();
    deleteLater();
}

// AIndex counts panels in the order they were added and must be below ProgressPanelBarCount.
QProgressBar *TRuntimeProgressDlg::ProgressPanelBar(int AIndex) const
{
    return FPanelViews[AIndex]->Bar;
}

QLabel *TRuntimeProgressDlg::ProgressPanelLabel(int AIndex) const
{
    return FPanelViews[AIndex]->Label;
}

// Measured in the grid's own font, so the result can be used directly as a column width.
int TRuntimeProgressDlg::TextWidth(const QString &AText) const
{
    return FRunStatusStrGrid->fontMetrics().horizontalAdvance(AText);
}

void TRuntimeProgressDlg::SetCaption(const QString &ACaption)
{
    setWindowTitle(ACaption);
}

// Applies the state that was set while the window was hidden: marquee, output tab and options
// text. It needs a live progress object.
void TRuntimeProgressDlg::ShowWindow()
{
    if (FMarquee)
        FStatusUpdateTimer->start();
    else
        FStatusUpdateTimer->stop();
    FTabs->setTabVisible(1, FCommandLineShown);
    FTabs->setCurrentIndex(0);
    FormatOptions();
    if (FProgress->AnalysisOptions().isEmpty())
        FProgress->HideAnalysisOptions();
    // Only a hidden window is centred, so one the user has moved stays put when shown again. With
    // 1920 by 1040 available from the origin and a 616 by 506 window, the corner goes to (959 -
    // 307, 519 - 252) = (652, 267).
    if (!isVisible()) {
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    show();
    raise();
    activateWindow();
}

// Clears the output list so that the next showing starts empty; the status rows and bars keep
// their contents.
void TRuntimeProgressDlg::HideWindow()
{
    hide();
    FStdOut->clear();
}

bool TRuntimeProgressDlg::IsWindowVisible() const
{
    return isVisible();
}

void TRuntimeProgressDlg::SetGaugePosition(int APercent)
{
    FPercentGauge->setValue(std::clamp(APercent, 0, 100));
    FPercentGauge->repaint();
}

void TRuntimeProgressDlg::Refresh()
{
    if (isVisible())
        repaint();
}

// The row must already exist in the grid. The table owns the new items and deletes the ones they
// replace.
void TRuntimeProgressDlg::FillStatusRow(int ARow)
{
    const auto item = [](const QString &AText) { return new QTableWidgetItem(AText); };
    FRunStatusStrGrid->setItem(ARow, 0, item(FProgress->RunStatusName(ARow)));
    FRunStatusStrGrid->setItem(ARow, 1, item(FProgress->RunStatusValue(ARow)));
}

// Grows the table to hold ARow, refills that row, and limits width changes and repaints so that
// frequent updates stay cheap.
void TRuntimeProgressDlg::StatusRowChanged(int ARow, bool AAdded)
{
    if (FRunStatusStrGrid->rowCount() < ARow + 1)
        FRunStatusStrGrid->setRowCount(ARow + 1);
    FillStatusRow(ARow);
    const QString &name = FProgress->RunStatusName(ARow);
    const int width = TextWidth(name);
    // A tie counts as longest: the flag falls only when another name is strictly wider.
    bool longest = true;
    for (int i = 0; i < FProgress->RunStatusCount(); ++i)
        if (i != ARow && TextWidth(FProgress->RunStatusName(i)) > width)
            longest = false;
    // A new longest name widens the column at once, with 10 pixels to spare; a changed one waits
    // for the timed repaint below.
    if (AAdded && longest)
        FRunStatusStrGrid->setColumnWidth(0, width + 10);
    const qint64 now = FProgress->Now();
    // After a repaint at 5000, a change at 5999 is only stored in the table, while one at 6000
    // repaints again.
    if (now - FLastTableRepaint > 999) {
        if (longest)
            FRunStatusStrGrid->setColumnWidth(0, width + 10);
        FLastTableRepaint = now;
        FRunStatusStrGrid->viewport()->repaint();
    }
}

// Surplus rows are dropped and the rest refilled. At least one row stays, as in the constructor,
// so an empty status still shows a blank line.
void TRuntimeProgressDlg::StatusRowsRebuilt()
{
    FRunStatusStrGrid->setRowCount(std::max(1, FProgress->RunStatusCount()));
    FRunStatusStrGrid->clearContents();
    for (int i = 0; i < FProgress->RunStatusCount(); ++i)
        FillStatusRow(i);
}

void TRuntimeProgressDlg::FormatOptions()
{
    FAnalysisOptRichEdit->setPlainText(
        FormatAnalysisOptions(FProgress->AnalysisOptions()).join(QLatin1Char('\n')));
}

// Changes the window height along with the half and remembers what was really lost. If a 506 high
// window hides a 200 high half but the layout stops it at 330, then 506 - 330 = 176 is kept, and
// showing the half again gives 330 + 176 = 506.
void TRuntimeProgressDlg::SetHalfShown(QWidget *AHalf, bool AShown, int &ARememberedHeight)
{
    // Idempotent: showing what is shown (or hiding what is hidden) changes nothing.
    if (AHalf->isHidden() == !AShown)
        return;
    const int start = height();
    if (AShown) {
        AHalf->show();
        FTabs->show();
        layout()->activate();
        resize(width(), start + ARememberedHeight);
    } else {
        int shrink = AHalf->height();
        AHalf->hide();
        // With both halves gone the tab widget would be an empty frame, so it is hidden too and
        // its whole height is given up. Showing either half brings it back.
        if (FStatusHalf->isHidden() && FOptionsHalf->isHidden()) {
            shrink = FTabs->height();
            FTabs->hide();
        }
        // The layout must take in the hidden half before the resize, or its old minimum height
        // would hold the window open.
        layout()->activate();
        resize(width(), start - shrink);
        // The layout's minimum may refuse part of the shrink.
        ARememberedHeight = start - height();
    }
}

// Keeps the menu's check mark in step with the half, whichever side asked for the change. The text
// is formatted anew on showing, since the options may have changed meanwhile.
void TRuntimeProgressDlg::SetAnalysisOptionsShown(bool AShown)
{
    QSignalBlocker block(FShowOptions);
    FShowOptions->setChecked(AShown);
    SetHalfShown(FOptionsHalf, AShown, FOptionsHalfHeight);
    if (AShown)
        FormatOptions();
}

void TRuntimeProgressDlg::SetRunStatusShown(bool AShown)
{
    QSignalBlocker block(FShowRunStatus);
    FShowRunStatus->setChecked(AShown);
    SetHalfShown(FStatusHalf, AShown, FStatusHalfHeight);
}

// While the window is hidden only the flag is kept, and ShowWindow applies it.
void TRuntimeProgressDlg::SetCommandLineOutputVisible(bool AVisible)
{
    FCommandLineShown = AVisible;
    if (isVisible())
        FTabs->setTabVisible(1, AVisible);
}

void TRuntimeProgressDlg::AddCommandLineOutput(const QString &ALine)
{
    // The newest line goes on top, so it is in view without scrolling.
    FStdOut->insertItem(0, ALine);
}

// The flag is kept besides the timer because ShowWindow starts or stops the timer from it.
void TRuntimeProgressDlg::SetMarqueeEnabled(bool AEnabled)
{
    FMarquee = AEnabled;
    if (AEnabled)
        FStatusUpdateTimer->start();
    else
        FStatusUpdateTimer->stop();
}

void TRuntimeProgressDlg::SetTimerInterval(int AMilliseconds)
{
    FStatusUpdateTimer->setInterval(AMilliseconds);
}

void TRuntimeProgressDlg::SetStopEnabled(bool AEnabled)
{
    FStopBitBtn->setEnabled(AEnabled);
}

// Adds a label with a bar 18 pixels below it, indented by 30, and returns a handle that this
// window owns. The handle's address stays the same as further panels are added, because the vector
// holds pointers. The first label sits at 50 with its bar at 68, and the next label at 82.
IProgressPanelView *TRuntimeProgressDlg::AddProgressPanel(const QString &ACaption, int APosition)
{
    auto *bar = new QProgressBar(FScrollContent);
    bar->setRange(0, 100);
    bar->setGeometry(GaugeLeft + 30, APosition, FPercentGauge->width() - 30, 14);
    auto *label = new QLabel(ACaption, FScrollContent);
    label->move(FPercentGauge->x() + 30, FNextBarTop);
    bar->move(label->x(), FNextBarTop + 18);
    // Children added to a window that is already visible stay hidden until shown explicitly.
    label->show();
    bar->show();
    FNextBarTop += 32;
    FScrollContent->setMinimumHeight(FNextBarTop + 4);
    const int height = FGaugePanel->height();
    // The panel grows by 36 for each bar, plus 4 for the first, up to 350: 88 becomes 128, then
    // 164, and so on to 344 with the seventh and 350 with the eighth. Further bars are reached by
    // scrolling.
    FGaugePanel->setFixedHeight(height < 314 ? height + 36 : 350);
    if (FPanelViews.empty())
        FGaugePanel->setFixedHeight(FGaugePanel->height() + 4);
    FPanelViews.push_back(std::make_unique<PanelView>(bar, label));
    // Growing the panel may already have refitted the bars, before this one was listed.
    FitBarsToScrollBox();
    repaint();
    return FPanelViews.back().get();
}

// Stop clicks and timer ticks are delivered inside this call, so their handlers may run before it
// returns.
void TRuntimeProgressDlg::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TRuntimeProgressDlg::SetWindowModal(bool AModal)
{
    // Leaving early when nothing changes spares the window a needless hide and show.
    const Qt::WindowModality modality = AModal ? Qt::ApplicationModal : Qt::NonModal;
    if (windowModality() == modality)
        return;
    // Qt takes a new modality only when the window is shown again. Under a
    // window manager a window hidden before it reached the screen may never
    // reach it when shown again: it is let reach the screen first.
    const bool shown = isVisible();
    if (shown) {
        WaitUntilOnScreen(*this);
        hide();
    }
    setWindowModality(modality);
    if (shown) {
        show();
        WaitUntilOnScreen(*this);
    }
}

void TRuntimeProgressDlg::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    FitBarsToScrollBox();
}

bool TRuntimeProgressDlg::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == FScrollBox->viewport() && AEvent->type() == QEvent::Resize)
        FitBarsToScrollBox();
    // The event is only observed: the base class decides, so the viewport still handles its own
    // resize.
    return QDialog::eventFilter(AWatched, AEvent);
}

// Secondary bars are 30 narrower because they start 30 further right, which lines up the right
// edges: a 600 wide viewport gives 584 and 554, both ending at 592. The floor of 60 keeps a
// secondary bar at least 30 wide.
void TRuntimeProgressDlg::FitBarsToScrollBox()
{
    const int width = std::max(60, FScrollBox->viewport()->width() - 2 * GaugeLeft);
    FPercentGauge->resize(width, GaugeHeight);
    for (const auto &panel : FPanelViews)
        panel->Bar->resize(width - 30, 14);
}

void TRuntimeProgressDlg::closeEvent(QCloseEvent *AEvent)
{
    // The task is ended with Stop, not by closing its window.
    AEvent->ignore();
}

// An owner that is not a widget becomes null in the cast, which the constructor accepts because it
// does not use the owner.
void InstallRuntimeProgressWindow()
{
    SetRuntimeProgressViewFactory([](TRuntimeProgress &AProgress, QObject *AOwner) {
        return std::make_unique<TRuntimeProgressDlg>(AProgress, qobject_cast<QWidget *>(AOwner));
    });
}
