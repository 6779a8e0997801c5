#include "foundation/ui/PleaseWaitDlg.h"

#include "foundation/VexaFormat.h"
#include "foundation/ui/WindowOnScreen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

TPleaseWaitDlg::TPleaseWaitDlg(TPleaseWait &AWait, QWidget *AOwner)
    // Owned by its TPleaseWait, so the owner window does not become its parent.
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FWait(AWait)
{
    Q_UNUSED(AOwner);
    setWindowTitle(VexaCaption(QStringLiteral("Please Wait")));
    resize(517, 120);
    auto *layout = new QVBoxLayout(this);
    FAction = new QLabel(QStringLiteral("Please Wait..."), this);
    FAction->setFixedHeight(50);
    FAction->setAlignment(Qt::AlignCenter);
    QFont font = FAction->font();
    font.setItalic(true);
    font.setPointSize(10);
    FAction->setFont(font);
    FAction->setStyleSheet(QStringLiteral("color: navy;"));
    layout->addWidget(FAction);
    auto *row = new QHBoxLayout;
    FBar = new QProgressBar(this);
    FBar->setFixedHeight(20);
    FBar->setRange(0, 100);
    FBar->setTextVisible(false);
    FBar->setValue(0);
    row->addWidget(FBar, 1);
    FCancel = new QPushButton(QStringLiteral("Cancel"), this);
    FCancel->setAutoDefault(false);
    FCancel->hide();
    row->addWidget(FCancel);
    layout->addLayout(row);
    FTimer = new QTimer(this);
    FTimer->setInterval(500);
    connect(FTimer, &QTimer::timeout, this, &TPleaseWaitDlg::TimerTick);
    connect(FCancel, &QPushButton::clicked, this, [this] {
        FWait.Cancel();
        FCancel->setEnabled(false);
    });
    FTimer->start();
}

void TPleaseWaitDlg::TimerTick()
{
    FBar->setValue(FBar->value() >= 100 ? 0 : FBar->value() + 1);
}

void TPleaseWaitDlg::ShowWindow()
{
    show();
    raise();
    // The work that follows runs on this thread and lets no events through:
    // until the window system has put the window on screen, each step's
    // text would paint nothing and the window would stay an empty frame.
    WaitUntilOnScreen(*this);
    repaint();
}

void TPleaseWaitDlg::HideWindow()
{
    hide();
}

void TPleaseWaitDlg::SetCaption(const QString &ACaption)
{
    setWindowTitle(ACaption);
}

void TPleaseWaitDlg::SetAction(const QString &AText)
{
    FAction->setText(AText);
    FAction->repaint();
}

void TPleaseWaitDlg::SetCancelShown(bool AShown)
{
    FCancel->setVisible(AShown);
}

void TPleaseWaitDlg::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TPleaseWaitDlg::reject()
{
    // Escape cancels only where Cancel is offered; the window stays until its owner hides it.
    if (FCancel->isVisible())
        FCancel->click();
}

void InstallPleaseWaitWindow()
{
    SetPleaseWaitViewFactory([](TPleaseWait &AWait, QObject *AOwner) {
        return std::make_unique<TPleaseWaitDlg>(AWait, qobject_cast<QWidget *>(AOwner));
    });
}
